/*
 * Runs the campaign's map screen: it draws the zones, takes mouse input on the map and the panel
 * buttons, and advances the campaign in timed steps. EnterScreen must come first, since Tick, Draw
 * and the mouse handlers do nothing until it has set the screen up. Step pays income, starts and
 * settles computer attacks, draws events and tests for the end; clicks select zones, move units or
 * credits, or start a battle. All of this works on the shared CCampaign, while g_map supplies the
 * scroll. Leaving for a battle sets a pending flag, which the next EnterScreen uses to settle the
 * result.
 */
#include "campaign/campaign_screen.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "battlefield/map.h"
#include "engine/draw16.h"
#include "engine/gamemath.h"
#include "engine/messages.h"
#include "engine/palette.h"
#include "engine/sound_manager.h"
#include "frontend/battle_setup.h"
#include "frontend/screen_skin.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/sys_colors.h"
#include "shell/text_button.h"
#include "shell/control_panel.h"
#include "shell/game_clock.h"
#include "shell/game_app.h"
#include "shell/game_doc.h"
#include "shell/main_frame.h"
#include "shell/options.h"
#include "shell/screens.h"
#include "units/player.h"
#include "units/roster.h"
#include "units/unit_catalog.h"
#include "units/unit_table.h"

namespace {

const StringTableEntries kStrings{
    {campmap::kStrVehicles, "vehicles"},
    {campmap::kStrWarriors, "warriors"},
    {campmap::kStrSaveCampaign, "Save campaign?"},
    {campmap::kStrZone, "Zone"},
    {campmap::kStrCreditsLost, "credits lost."},
};

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kFrameWidth = 8;            // owner frame
constexpr int kArrowOutside = 4;          // arrows stand this far outside the edge
// The distance test is strict, so 16 accepts up to 15 pixels either way.
constexpr int kArrowHalfAlong = 16;       // hit box: along the edge
constexpr int kArrowHalfAcross = 24;      // hit box: across the edge
// Keeps markers of different zones out of step: zone 3 runs 300 ms ahead of zone 0.
constexpr int kMarkerStagger = 100;       // ms of animation between two zones' markers
constexpr int kLabelTop = 8;              // owner name below the zone's top
constexpr int kLineStep = 15;             // the current zone's lines
constexpr int kMoveSound = 142;           // + 18 x (faction - 1)
constexpr int kAttackSound = 144;
constexpr int kFactionSoundStep = 18;
constexpr int kNoRoomInTemp = 62061;

// Coordinates are relative to the panel, so hit tests subtract kPanelTop from the mouse's y first.
struct ButtonRow {
    const char* caption;
    int left, top, right, bottom;
    bool pageColour;
};
// The rows stand in the order of the kBtn constants, which index both this table and the
// campaign's buttons. The first four form one page and the last five the other; the pages share
// rectangles, as main and options do, so one page is made visible at a time.
constexpr ButtonRow kButtonRows[kCampaignButtons] = {
    {">main", 443, 19, 551, 49, true},       {"^save", 334, 50, 442, 80, false},
    {"^load", 334, 19, 442, 49, false},      {"@quit", 443, 50, 551, 80, true},
    {">options", 443, 19, 551, 49, true},    {"^warrior", 443, 50, 551, 80, false},
    {"^vehicle", 334, 50, 442, 80, false},   {"^buy tech", 334, 19, 442, 49, false},
    {"^enter zone", 225, 50, 333, 80, false},
};

constexpr const char* kMapPictures[3] = {"cm_sml1.PCX", "cm_med1.PCX", "cm_lrg1.PCX"};
// Ordered up, down, left, right like the direction constants that index it; the attack list below
// follows the same order.
constexpr const char* kMoveArrowFiles[4] = {"MVUP.FLC", "MVDOWN.FLC", "MVLEFT.FLC", "MVRIGHT.FLC"};
constexpr const char* kAttackArrowFiles[4] = {"ATUP.FLC", "ATDOWN.FLC", "ATLEFT.FLC", "ATRIGHT.FLC"};
constexpr const char* kBattleMarkerFile = "CM_BATTLE.FLC";

int32_t ClampCredits(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 999999)); }
// Subtracting as unsigned keeps the result right when the millisecond counter wraps: from
// 2147483647 to -2147483648 is 1 ms.
int32_t ElapsedMs(int32_t now, int32_t since)
{
    return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(since));
}

std::string DataDir() { return FrontEndDataDir(); }
std::string MediaDir() { return SkinMediaDir(); }

void PlaySound(int id) { g_soundManager.Play(id, 0, -32000, -32000, -32000); }

// Factions own blocks of 18 sounds: the move sound 142 becomes 178 for faction 3, and faction 0 or
// less uses the base number.
int FactionSound(int base, int faction) { return faction > 0 ? base + kFactionSoundStep * (faction - 1) : base; }

// Both limits are tested because the zone count comes from the campaign while the array has a
// fixed length.
bool ValidZone(const CCampaign& c, int zone) { return zone >= 0 && zone < c.zoneCount && zone < kCampaignZones; }

// An index out of range is clamped to the first or last side rather than read beyond the array.
const CPlayer& Side(const CCampaign& c, int side) { return c.sides[std::clamp(side, 0, kCampaignSides - 1)]; }

std::string FactionName(int faction)
{
    return faction >= 0 && faction < kFactionCount ? g_factionNames[faction] : std::string();
}

// A side on the map: its own name (two sides may share a tribe), its
// tribe's when it has none.
std::string SideLabel(const CPlayer& side)
{
    const std::string name = side.GetName();
    return name.empty() ? FactionName(side.faction) : name;
}

// A side's labels are written in its colour, made light enough to read
// over their black shadow when the colour is dark.
uint32_t SideTextColour(const CPlayer& side)
{
    return TextColourOnDark(static_cast<uint32_t>(PixelToRgb32(side.color)));
}

// The grid shows one screen: 20 x 15 cells at the saved scroll.
void ResetMapGrid(const CCampaign& c)
{
    g_map.ClearPlanes();
    g_map.m_width = 20;
    g_map.m_height = 15;
    g_map.m_scrollX = c.savedScrollX;
    g_map.m_scrollY = c.savedScrollY;
    g_map.ReapplyScroll();
}

// Restores the drawing clip rectangle when it goes.
struct ClipGuard {
    // The whole state is copied but only the four clip edges are put back, so other changes made
    // while drawing stay.
    DrawState saved = g_drawState;
    ~ClipGuard()
    {
        g_drawState.clipLeft = saved.clipLeft;
        g_drawState.clipTop = saved.clipTop;
        g_drawState.clipRight = saved.clipRight;
        g_drawState.clipBottom = saved.clipBottom;
    }
};

void DrawAnimAt(CAnimPix& anim, int x, int y, uint32_t time)
{
    int flags = 0;
    CPix* frame = anim.GetFrame(&flags, 0, time, 100);
    const uint16_t* table = anim.ColourTable();
    if (frame && table) frame->Draw(x, y, table, flags);
}

}  // namespace

// ---- Geometry ------------------------------------------------------------------

namespace campmap {

// Gives a zone's rectangle on the screen, with the scroll taken off. On a 5 x 4 map zones are 128
// x 120 pixels, so zone 7 is column 2, row 1 and starts at 256, 120 unscrolled. A campaign without
// columns or rows gives an empty rectangle instead of a division by zero.
ScreenRect ZoneRect(const CCampaign& c, int zone, int scrollX, int scrollY)
{
    if (c.columns <= 0 || c.rows <= 0) return {};
    const int w = kScreenWidth / c.columns, h = kScreenHeight / c.rows;
    const int col = zone % c.columns, row = zone / c.columns;
    const int left = col * w - scrollX * kCellPixels, top = row * h - scrollY * kCellPixels;
    return {left, top, left + w, top + h};
}

// The reverse of ZoneRect: on an unscrolled 5 x 4 map the point 300, 130 is column 2, row 1, zone
// 7. The result is clamped, so a point past the last zone selects that zone; -1 means there is no
// grid at all.
int ZoneAt(const CCampaign& c, int x, int y, int scrollX, int scrollY)
{
    if (c.columns <= 0 || c.rows <= 0 || c.zoneCount <= 0) return -1;
    const int column = (x + scrollX * kCellPixels) / (kScreenWidth / c.columns);
    const int row = (y + scrollY * kCellPixels) / (kScreenHeight / c.rows);
    return std::clamp(column + c.columns * row, 0, std::min(c.zoneCount, kCampaignZones) - 1);
}

// Returns the zone itself where the map ends, and callers compare the two to detect an edge. Down
// and right also test the zone count, since the last row may not be full.
int Neighbour(const CCampaign& c, int zone, int direction)
{
    if (c.columns <= 0 || c.rows <= 0) return zone;
    const int col = zone % c.columns, row = zone / c.columns;
    switch (direction) {
    case kUp: return row > 0 ? zone - c.columns : zone;
    case kDown: return row < c.rows - 1 && zone + c.columns < c.zoneCount ? zone + c.columns : zone;
    case kLeft: return col > 0 ? zone - 1 : zone;
    case kRight: return col < c.columns - 1 && zone + 1 < c.zoneCount ? zone + 1 : zone;
    default: return zone;
    }
}

// Recomputes the arrows of the current zone alone and returns them. The flags are stored in the
// zone because ArrowAt reads them there, so this has to run before a hit test whenever the owner,
// the selection or an attack may have changed.
int UpdateArrowFlags(CCampaign& c)
{
    if (!ValidZone(c, c.currentZone)) return 0;
    CampaignZone& zone = c.zones[c.currentZone];
    // Cleared before the owner test so that a zone the player has lost keeps no old arrows.
    zone.flags &= ~(kZoneArrowUp | kZoneArrowDown | kZoneArrowLeft | kZoneArrowRight);
    if (zone.owner != c.localSide) return 0;
    for (int d = kUp; d <= kRight; ++d) {
        const int n = Neighbour(c, c.currentZone, d);
        if (n == c.currentZone) continue;
        const CampaignZone& other = c.zones[n];
        // An own neighbour stays open even under attack, since units may move in between battles;
        // a foreign one is closed while another attack is pending on it.
        if (other.attacker != 0 && other.owner != c.localSide) continue;
        zone.flags |= kArrowFlag[d];
    }
    return zone.flags & (kZoneArrowUp | kZoneArrowDown | kZoneArrowLeft | kZoneArrowRight);
}

void ArrowPoint(const CCampaign& c, int zone, int direction, int scrollX, int scrollY, int* x, int* y)
{
    const ScreenRect r = ZoneRect(c, zone, scrollX, scrollY);
    const int midX = (r.left + r.right) / 2, midY = (r.top + r.bottom) / 2;
    switch (direction) {
    case kUp: *x = midX, *y = r.top - kArrowOutside; break;
    case kDown: *x = midX, *y = r.bottom + kArrowOutside; break;
    case kLeft: *x = r.left - kArrowOutside, *y = midY; break;
    default: *x = r.right + kArrowOutside, *y = midY; break;
    }
}

// The hit boxes are centred on the zone's edges, not on the arrows drawn four pixels outside, so
// both sides of an edge respond. With zone 7 at 256 to 384 by 120 to 240, the up arrow takes x 305
// to 335 and y 97 to 143. Where boxes overlap, up wins, then down, left and right.
int ArrowAt(const CCampaign& c, int zone, int x, int y, int scrollX, int scrollY)
{
    if (!ValidZone(c, zone)) return -1;
    const ScreenRect r = ZoneRect(c, zone, scrollX, scrollY);
    const int midX = (r.left + r.right) / 2, midY = (r.top + r.bottom) / 2;
    const int flags = c.zones[zone].flags;
    const auto near = [](int a, int b, int within) { return std::abs(a - b) < within; };
    if ((flags & kZoneArrowUp) && near(x, midX, kArrowHalfAlong) && near(y, r.top, kArrowHalfAcross)) return kUp;
    if ((flags & kZoneArrowDown) && near(x, midX, kArrowHalfAlong) && near(y, r.bottom, kArrowHalfAcross))
        return kDown;
    if ((flags & kZoneArrowLeft) && near(y, midY, kArrowHalfAlong) && near(x, r.left, kArrowHalfAcross))
        return kLeft;
    if ((flags & kZoneArrowRight) && near(y, midY, kArrowHalfAlong) && near(x, r.right, kArrowHalfAcross))
        return kRight;
    return -1;
}

// Moves up to kTransferMax credits and returns the amount moved, 0 for an invalid zone or the same
// zone twice. A negative treasury is clamped to 0 and gives nothing.
int TransferCredits(CCampaign& c, int from, int to)
{
    if (!ValidZone(c, from) || !ValidZone(c, to) || from == to) return 0;
    const int32_t amount = std::clamp(c.zones[from].treasury, 0, kTransferMax);
    c.zones[from].treasury -= amount;
    // Added in 64 bits and capped, so a nearly full treasury cannot overflow into a negative one.
    c.zones[to].treasury = static_cast<int32_t>(std::min<int64_t>(int64_t{c.zones[to].treasury} + amount, INT32_MAX));
    return amount;
}

// Gives the side of the target zone the attackers come from, opposite to their direction of
// travel: moving up enters from below, which is dy = 1 because y grows downwards.
void EntrySide(int direction, int* dx, int* dy)
{
    switch (direction) {
    case kUp: *dx = 0, *dy = 1; break;
    case kDown: *dx = 0, *dy = -1; break;
    case kLeft: *dx = 1, *dy = 0; break;
    default: *dx = -1, *dy = 0; break;
    }
}

// Picks the scroll row the map opens on, moving as little as possible from the given row. It first
// tries to show all the player's zones, the pending battles and the current zone together; if they
// span more than the view it settles for the current zone, and if that fails too the row stays as
// it was, clamped to the map.
int OpeningScrollRow(const CCampaign& c, int scrollY, int viewRows)
{
    // With 32-pixel cells the map has 15 rows; a view of 11 leaves rows 0 to 4 to scroll to. Zero
    // or less means the whole map is visible.
    const int lastRow = kScreenHeight / kCellPixels - viewRows;
    if (c.columns <= 0 || c.rows <= 0 || lastRow <= 0) return 0;
    const int view = viewRows * kCellPixels;
    // The nearest row to `row` whose view holds top..bottom (pixels of the
    // unscrolled map); -1 when they are higher than the view.
    const auto rowShowing = [&](int row, int top, int bottom) {
        if (bottom - top > view) return -1;
        if (top < row * kCellPixels) row = top / kCellPixels;
        // Rounded up so that the bottom edge is fully inside: for bottom 480 and a view of 352
        // pixels this is (128 + 31) / 32 = 4.
        if (bottom > row * kCellPixels + view) row = (bottom - view + kCellPixels - 1) / kCellPixels;
        return std::clamp(row, 0, lastRow);
    };
    // Started the wrong way round so that top >= bottom below means no zone was gathered.
    int top = kScreenHeight, bottom = 0;
    const int count = std::min(c.zoneCount, kCampaignZones);
    for (int z = 0; z < count; ++z) {
        const CampaignZone& zone = c.zones[z];
        if (z != c.currentZone && zone.owner != c.localSide && zone.attacker == 0) continue;
        const ScreenRect r = ZoneRect(c, z, 0, 0);
        top = std::min(top, r.top);
        bottom = std::max(bottom, r.bottom);
    }
    const int row = std::clamp(scrollY, 0, lastRow);
    if (top >= bottom) return row;
    if (const int all = rowShowing(row, top, bottom); all >= 0) return all;
    if (!ValidZone(c, c.currentZone)) return row;
    const ScreenRect current = ZoneRect(c, c.currentZone, 0, 0);
    const int own = rowShowing(row, current.top, current.bottom);
    return own >= 0 ? own : row;
}

}  // namespace campmap

using namespace campmap;

// ---- The screen -----------------------------------------------------------------

CampaignMapScreen::CampaignMapScreen(CCampaign& campaign) : m_c(campaign) {}

CampaignMapScreen::~CampaignMapScreen()
{
    if (m_font) plat::DeleteFont(m_font);
}

// Called on the first entry and after every battle or load. The pending flag tells the two cases
// apart and is cleared before the screen is rebuilt, so one battle is settled once.
void CampaignMapScreen::EnterScreen()
{
    if (m_battlePending) {
        // The battle's end left its start time on the result screen's
        // clock; the zone is saved to be fought again from a fresh start.
        g_gameDoc.startTime = 0;
        m_c.SettleBattle();
    } else {
        // Straight from the set-up or a load: no battle was fought, and the
        // player table holds the sides rather than a battle's players.
        g_unitCatalog.Build();
        m_c.DeleteLiftedUnits();
        m_c.lastTick = CCampaign::Now();
    }
    m_battlePending = false;
    LoadArt();
    BuildButtons();
    ResetMapGrid(m_c);
    // The opening scroll is left to Tick, because the view's final height is known only once the
    // panel is up.
    m_openingScroll = true;
    m_entered = true;
    UpdateZoneButtons();
}

void CampaignMapScreen::LoadArt()
{
    const std::string ui = DataDir() + "\\UI\\";
    // Sizes other than 16 and 20 zones use the large picture.
    const int size = m_c.zoneCount == 16 ? 0 : m_c.zoneCount == 20 ? 1 : 2;
    // The picture is emptied and read on every call because a loaded campaign may differ in size;
    // the animations below do not depend on it and are read only while they have no frames.
    m_c.mapPicture = CPix{};
    m_c.mapPalette.LoadFromPcx(ui + kMapPictures[size]);
    m_c.mapPicture.LoadPcx(ui + kMapPictures[size], nullptr, false, 1);
    for (int d = 0; d < 4; ++d) {
        if (m_c.moveArrows[d].FrameCount() == 0) m_c.moveArrows[d].LoadFlc(ui + kMoveArrowFiles[d], 1, 0, ANIM_LOOP, true, true);
        if (m_c.attackArrows[d].FrameCount() == 0) {
            // The down arrow of an attack is the one piece of the map's art
            // kept with the media.
            const std::string dir = d == kDown ? MediaDir() + "\\UI\\" : ui;
            m_c.attackArrows[d].LoadFlc(dir + kAttackArrowFiles[d], 1, 0, ANIM_LOOP, true, true);
        }
    }
    if (m_c.battleMarker.FrameCount() == 0) m_c.battleMarker.LoadFlc(ui + kBattleMarkerFile, 1, 0, ANIM_LOOP, true, true);
}

void CampaignMapScreen::BuildButtons()
{
    m_c.buttonPage = 0;
    m_c.leftDown = m_c.rightDown = 0;
    m_pressedButton = -1;
    for (int i = 0; i < kCampaignButtons; ++i) {
        const ButtonRow& row = kButtonRows[i];
        CTextButton& b = m_c.buttons[i];
        // Starts from a fresh button so that no pressed or passive state survives from an earlier
        // visit.
        b = CTextButton{};
        b.SetCaption(row.caption);
        b.SetRect(row.left, row.top, row.right, row.bottom);
        if (row.pageColour) b.colour = kPageButtonColour;
    }
    ShowPage(0);
}

// Page 0 shows options to enter zone, the other page main to quit. The ranges rely on the button
// constants being consecutive within a page.
void CampaignMapScreen::ShowPage(int page)
{
    m_c.buttonPage = page;
    for (CTextButton& b : m_c.buttons) b.visible = 0;
    const int first = page == 0 ? kBtnOptions : kBtnMain;
    const int last = page == 0 ? kBtnEnterZone : kBtnQuit;
    for (int i = first; i <= last; ++i) m_c.buttons[i].visible = 1;
}

// Opens or closes the buy and enter buttons for the current zone. Call it whenever the current
// zone changes, because EnterZone trusts the button's state instead of checking the zone's owner
// again.
void CampaignMapScreen::UpdateZoneButtons()
{
    bool enabled = false;
    if (ValidZone(m_c, m_c.currentZone)) {
        const CampaignZone& z = m_c.zones[m_c.currentZone];
        bool ownNeighbour = false;
        for (int d = kUp; d <= kRight; ++d) {
            const int n = Neighbour(m_c, m_c.currentZone, d);
            if (n != m_c.currentZone && m_c.zones[n].owner == m_c.localSide) ownNeighbour = true;
        }
        // An own zone may be entered even under attack; another's needs a bordering zone of the
        // player's and no attack already pending.
        enabled = z.owner == m_c.localSide || (ownNeighbour && z.attacker == 0);
    }
    // A passive button returns to normal, while a highlighted or pressed one keeps its state.
    for (int i : {kBtnBuyTech, kBtnEnterZone}) {
        CTextButton& b = m_c.buttons[i];
        if (!enabled)
            b.state = CTextButton::kPassive;
        else if (b.state == CTextButton::kPassive)
            b.state = CTextButton::kNormal;
    }
}

// ---- Clock and panel ----------------------------------------------------------------

void CampaignMapScreen::StopClock()
{
    if (g_mainFrame) g_mainFrame->SetGameRunning(0);
}

void CampaignMapScreen::StartClock()
{
    if (g_mainFrame) g_mainFrame->SetGameRunning(1);
}

// True once the panel stands and has no redraw outstanding. It also proves that g_mainFrame
// exists, which DrawStatusPanel relies on when it reads the cursor.
bool CampaignMapScreen::PanelReady() const
{
    return g_mainFrame && g_mainFrame->m_panelShown && !g_mainFrame->m_panelRedraw;
}

// While the panel is not shown the whole screen counts as map.
bool CampaignMapScreen::InMap(int y) const
{
    return !(g_mainFrame && g_mainFrame->m_panelShown && y >= kPanelTop);
}

// ---- The step ----------------------------------------------------------------------

void CampaignMapScreen::Tick(int now)
{
    if (m_entered && m_openingScroll && g_map.m_viewRows * kCellPixels < kScreenHeight) {
        // Once the panel is up (the view is shorter than the map; while the
        // panel's clip still plays the view is the whole screen), a map
        // taller than the view opens on the player's zones and the battles
        // pending.
        m_openingScroll = false;
        m_c.savedScrollY = OpeningScrollRow(m_c, g_map.m_scrollY, g_map.m_viewRows);
        g_map.ScrollTo(g_map.m_scrollX, m_c.savedScrollY);
    }
    // At most one step runs per tick; time beyond the interval is not made up, since Step restarts
    // the count from its own end.
    if (!m_entered || ElapsedMs(now, m_c.lastTick) <= kStepInterval) return;
    Step(now);
}

// One turn of the campaign: income, then attacks, then events, then the end test. Own and enemy
// zones are counted before attacks are settled, so a last zone lost in this step ends the campaign
// in the next.
void CampaignMapScreen::Step(int now)
{
    const int count = std::min(m_c.zoneCount, kCampaignZones);
    int own = 0, enemy = 0;
    for (int z = 0; z < count; ++z) {
        CampaignZone& zone = m_c.zones[z];
        // Summed in 64 bits and clamped, as income may be added for a long time or be negative.
        zone.treasury = static_cast<int32_t>(std::clamp<int64_t>(int64_t{zone.treasury} + zone.income, INT32_MIN, INT32_MAX));
        if (zone.owner == m_c.localSide)
            ++own;
        else if (zone.owner != 0)
            ++enemy;
    }
    // The chance for a zone to act is one in g per step: difficulty 4 gives 12, and a higher
    // difficulty makes attacks start and settle sooner.
    const int g = 14 - m_c.difficulty / 2;
    for (int z = 0; z < count; ++z) {
        CampaignZone& zone = m_c.zones[z];
        if (zone.attacker != 0) {
            if (RandomInt(g) == 0) ResolveAttack(z, zone.attacker);
            continue;
        }
        if (RandomInt(g) != 0) continue;
        for (int d = kUp; d <= kRight; ++d) {
            const int n = Neighbour(m_c, z, d);
            const int side = m_c.zones[n].owner;
            // At the map's edge the neighbour is the zone itself, whose owner matches, so it drops
            // out here with neutral neighbours and those of the same side.
            if (side <= 0 || side >= kCampaignSides || side == zone.owner) continue;
            CPlayer& attacker = m_c.sides[side];
            // A computer side runs one attack at a time: current_unit is non-zero while it is
            // busy, and ResolveAttack clears it. The player's side never attacks by itself.
            if (attacker.current_unit != 0 || attacker.controller < kControllerAiFirst) continue;
            zone.attacker = side;
            // Stored plus one because zero means the side is free.
            attacker.current_unit = z + 1;
            break;
        }
    }

    // Events come more often to a player with more zones: at difficulty 4 the chance is one in 14
    // with three zones and one in 12 with eight.
    const int h = m_c.difficulty / 2 - own / 4 + 12;
    // The step ends now, or when the event dialog closes: the time it was
    // open does not count towards the next step.
    int32_t end = now;
    if (ValidZone(m_c, m_c.currentZone)) {
        CampaignZone& current = m_c.zones[m_c.currentZone];
        // The flag stops further draws once one has succeeded; clicking the zone on the map clears
        // it.
        if (!(current.flags & kZoneEventDrawn) && RandomInt(h) == 0) {
            m_c.pendingEvent = RandomInt(12);
            current.flags |= kZoneEventDrawn;
        }
        // An event drawn while the current zone is not the player's stays pending until one of his
        // zones is current.
        if (current.owner == m_c.localSide && m_c.pendingEvent >= 0) {
            Screens().Run(screen::kCampaignEventDialog);
            end = CCampaign::Now();
        }
    }

    // Neutral zones count for neither side, so the campaign is won with some of them still
    // unowned.
    if (own == 0) {
        EndCampaign(false);
    } else if (enemy == 0) {
        EndCampaign(true);
    }
    m_c.lastTick = end;
}

// Settles a computer attack without a battle by comparing luck plus strength. Equal totals leave
// the zone with its owner: 30000 + 50000 against 20000 + 60000 holds. Either way the treasury
// shrinks and both the zone and the attacker become free for new attacks.
void CampaignMapScreen::ResolveAttack(int zone, int attacker)
{
    CampaignZone& z = m_c.zones[zone];
    // Read before Conquer changes the owner, as is the treasury, since the report needs the state
    // before the attack.
    const bool own = z.owner == m_c.localSide;
    const int32_t before = z.treasury;
    const int64_t attack = 10000 * int64_t{RandomInt(10)} + m_c.GatherAttackStrength(attacker);
    // A neutral zone's treasury does not help it; it defends by the draw alone, at most 90000.
    const int64_t defence = 10000 * int64_t{RandomInt(10)} + (z.owner != 0 ? z.treasury : 0);
    if (defence < attack) Conquer(zone, attacker);
    // The fighting costs up to 90000 credits even when the zone holds, but never takes the
    // treasury below zero.
    z.treasury = std::max<int32_t>(0, z.treasury - 10000 * RandomInt(10));
    if (attacker > 0 && attacker < kCampaignSides) m_c.sides[attacker].current_unit = 0;
    z.attacker = 0;
    // A zone taken from the player takes all its credits with it.
    if (own) ReportSettledAttack(zone, z.owner, z.owner == m_c.localSide ? before - z.treasury : before);
}

void CampaignMapScreen::ReportSettledAttack(int zone, int winner, int32_t creditsLost)
{
    if (!g_mainFrame) return;
    const std::string where = ResourceString(kStrZone) + " " + std::to_string(zone + 1) + ": ";
    // The battle's own end texts: the raider took the zone, or the player's
    // side held it.
    const unsigned outcome = winner == m_c.localSide ? kStrSurvived : kStrEliminatedBuildings;
    std::string text = ResourceString(outcome);
    // The name is put in by searching for the placeholder, so a text without one is shown
    // unchanged.
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, SideLabel(Side(m_c, winner)));
    g_mainFrame->AddMessageLine("[" + where + text + "]");
    // Credits are shown in tens, as everywhere on the map.
    g_mainFrame->AddMessageLine("[" + where + std::to_string(creditsLost / 10) + " " + ResourceString(kStrCreditsLost) + "]");
}

// Hands the zone to the attacker and puts the stock battlefield of his faction in place of the
// zone's file. It is then loaded, because the new income is counted from the units it contains,
// and the map grid is restored last.
void CampaignMapScreen::Conquer(int zone, int attacker)
{
    CampaignZone& z = m_c.zones[zone];
    z.owner = attacker;
    const std::string path = m_c.ZoneFilePath(zone);
    if (!plat::CopyFile(CCampaign::StockBattlefieldPath(Side(m_c, attacker).faction, z.battlefield), path, false))
        MessageBoxPrintf("%s", ResourceString(kNoRoomInTemp).c_str());
    const std::string entry = m_c.ZoneEntryName(zone);
    // The entry name is passed without its last four characters, the extension.
    g_gameDoc.LoadBattlefield(path, entry.substr(0, entry.size() - 4));
    // The local side has nothing there now; the buildings' income is the
    // new owner's, whose computer player holds the stock battlefield.
    z.warriors = z.selectedWarriors = z.vehicles = z.selectedVehicles = z.buildings = 0;
    z.income = 0;
    // The first computer player found supplies the income, and the loop ends there; with none it
    // stays 0.
    for (int p = 1; p < kPlayerCount; ++p)
        if (GetPlayer(p).controller >= kControllerAiFirst) {
            g_unitTable.CountByKind(p, nullptr, nullptr, nullptr, nullptr, nullptr, &z.income);
            break;
        }
    m_c.CopySidesOut();
    ResetMapGrid(m_c);
}

// The music starts before the dialog and is stopped by ReleaseObjects after it closes. The state
// change then takes the shell out of the campaign.
void CampaignMapScreen::EndCampaign(bool won)
{
    const int volume = std::min(g_options.m_musicVolume, 10);
    if (volume >= 1) g_soundManager.PlayStream(MediaDir() + "\\Music\\" + (won ? "victory.WAV" : "defeat.WAV"));
    StopClock();
    Screens().Run(won ? screen::kCampaignWonDialog : screen::kCampaignLostDialog);
    ReleaseObjects();
    g_gameMode = kModeSingle;
    g_appState = kStateLeaveCampaign;
}

// Clearing the entered flag silences Tick, drawing and mouse input until EnterScreen runs again.
// The font and the map art are kept for that.
void CampaignMapScreen::ReleaseObjects()
{
    m_c.DeleteLiftedUnits();
    g_map.ClearPlanes();
    g_soundManager.StopStream();
    m_entered = false;
    m_battlePending = false;
}

// ---- Drawing ----------------------------------------------------------------------

void CampaignMapScreen::Draw()
{
    if (!m_entered || m_c.mapPicture.IsEmpty() || !g_drawState.surface) return;
    const int sx = g_map.m_scrollX, sy = g_map.m_scrollY;
    const uint32_t t = static_cast<uint32_t>(ElapsedMs(CCampaign::Now(), m_c.clockOrigin));
    // The map fills the view (above the panel while it shows).  The arrows
    // animate and the labels are drawn over the picture: the whole view is
    // drawn every frame.
    const MapRect view = g_map.GetViewRect();
    const ClipGuard keep;
    // The view is intersected with the clip already set, so drawing can shrink the area but not
    // widen it.
    g_drawState.clipLeft = std::max(g_drawState.clipLeft, view.left);
    g_drawState.clipTop = std::max(g_drawState.clipTop, view.top);
    g_drawState.clipRight = std::min(g_drawState.clipRight, view.right);
    g_drawState.clipBottom = std::min(g_drawState.clipBottom, view.bottom);
    g_map.InvalidateViewRect(view, CELL_REDRAW_BOTH);
    m_c.mapPicture.Draw(-sx * kCellPixels, -sy * kCellPixels, m_c.mapPalette.m_pixels, 0);

    const int count = std::min(m_c.zoneCount, kCampaignZones);
    if (ValidZone(m_c, m_c.currentZone)) {
        const ScreenRect r = ZoneRect(m_c, m_c.currentZone, sx, sy);
        // Blended before the frames so that the current zone's owner colour is drawn over the
        // highlight.
        CDraw16::BlendFillRect(r.left, r.top, r.right - r.left, r.bottom - r.top, g_colorWhite);
    }
    for (int z = 0; z < count; ++z) {
        const CampaignZone& zone = m_c.zones[z];
        if (zone.owner == 0) continue;
        const uint16_t colour = Side(m_c, zone.owner).color;
        const ScreenRect r = ZoneRect(m_c, z, sx, sy);
        const int w = r.right - r.left, h = r.bottom - r.top;
        CDraw16::BlendFillRect(r.left, r.top, w, kFrameWidth, colour);
        CDraw16::BlendFillRect(r.left, r.bottom - kFrameWidth, w, kFrameWidth, colour);
        // The side strips start below the top strip and end above the bottom one; blending the
        // corners twice would make them stand out.
        CDraw16::BlendFillRect(r.left, r.top + kFrameWidth, kFrameWidth, h - 2 * kFrameWidth, colour);
        CDraw16::BlendFillRect(r.right - kFrameWidth, r.top + kFrameWidth, kFrameWidth, h - 2 * kFrameWidth, colour);
    }
    for (int z = 0; z < count; ++z) {
        if (m_c.zones[z].attacker == 0) continue;
        const ScreenRect r = ZoneRect(m_c, z, sx, sy);
        DrawAnimAt(m_c.battleMarker, (r.left + r.right) / 2, (r.top + r.bottom) / 2, t + kMarkerStagger * z);
    }
    // The flags are refreshed on every frame, so the arrows drawn follow a zone that changed hands
    // or came under attack since the last click.
    const int arrows = UpdateArrowFlags(m_c);
    for (int d = kUp; d <= kRight; ++d) {
        if (!(arrows & kArrowFlag[d])) continue;
        const int n = Neighbour(m_c, m_c.currentZone, d);
        // An own neighbour gets the move arrow, any other owner the attack arrow, matching what a
        // click does.
        CAnimPix& anim = m_c.zones[n].owner == m_c.localSide ? m_c.moveArrows[d] : m_c.attackArrows[d];
        int x = 0, y = 0;
        ArrowPoint(m_c, m_c.currentZone, d, sx, sy, &x, &y);
        DrawAnimAt(anim, x, y, t);
    }
}

void CampaignMapScreen::ShadowText(plat::DC* dc, int x, int y, const std::string& text, uint32_t colour)
{
    // Text is not clipped: a line that would reach into the panel (or off
    // the view's top) waits until the map is scrolled to it.
    const MapRect view = g_map.GetViewRect();
    // A line at the bottom may overshoot the view by one pixel before it is held back.
    if (y < view.top || y + kLineStep > view.bottom + 1) return;
    const unsigned align = plat::TA_CENTER | plat::TA_TOP;
    CDraw16::DrawText(dc, m_font, x + 1, y + 1, text, plat::Rgb(0, 0, 0), 1, 0, align);
    CDraw16::DrawText(dc, m_font, x, y, text, colour, 1, 0, align);
}

void CampaignMapScreen::DrawText(plat::DC* dc)
{
    if (!m_entered || !dc || m_c.mapPicture.IsEmpty()) return;
    // Created at the first use and kept until the destructor deletes it.
    if (!m_font) m_font = CreateGameFont("MS Sans Serif", -10, true, false, false);
    const int sx = g_map.m_scrollX, sy = g_map.m_scrollY;
    const uint32_t white = plat::Rgb(255, 255, 255);
    const int count = std::min(m_c.zoneCount, kCampaignZones);
    for (int z = 0; z < count; ++z) {
        const CampaignZone& zone = m_c.zones[z];
        const ScreenRect r = ZoneRect(m_c, z, sx, sy);
        const int midX = (r.left + r.right) / 2;
        if (zone.owner > 0) {
            const CPlayer& owner = Side(m_c, zone.owner);
            ShadowText(dc, midX, r.top + kLabelTop, SideLabel(owner), SideTextColour(owner));
        } else {
            ShadowText(dc, midX, r.top + kLabelTop, ResourceString(kStrCivilian), white);
        }
        if (z != m_c.currentZone) continue;
        if (zone.owner == m_c.localSide) {
            char line[128];
            int y = r.top + kLabelTop + kLineStep;
            std::snprintf(line, sizeof line, "%s: %02d (%02d)", ResourceString(kStrWarriors).c_str(), zone.warriors,
                          zone.selectedWarriors);
            ShadowText(dc, midX, y, line, white);
            y += kLineStep;
            std::snprintf(line, sizeof line, "%s: %02d (%02d)", ResourceString(kStrVehicles).c_str(), zone.vehicles,
                          zone.selectedVehicles);
            ShadowText(dc, midX, y, line, white);
            y += kLineStep;
            // Treasury and income are shown in tens: 12340 credits read as 01234.
            std::snprintf(line, sizeof line, "%s: %05d (%d)", ResourceString(campmap::kStrCredits).c_str(), zone.treasury / 10,
                          zone.income / 10);
            ShadowText(dc, midX, y, line, white);
        }
        if (zone.attacker != 0) {
            const CPlayer& attacker = Side(m_c, zone.attacker);
            // Set 24 pixels below the zone's centre, where the battle marker is drawn.
            ShadowText(dc, midX, (r.top + r.bottom) / 2 + kArrowHalfAcross, SideLabel(attacker),
                       SideTextColour(attacker));
        }
    }
}

void CampaignMapScreen::DrawStatusPanel()
{
    if (!m_entered || !PanelReady()) return;
    plat::Surface* picture = ControlPanelPicture();
    if (!picture) return;
    const CPlayer& local = Side(m_c, m_c.localSide);
    // Filling needs the surface locked, and the lock must be gone before GetDC below: DirectDraw
    // gives no device context for a locked surface.
    if (CDraw16::Lock(picture)) {
        CDraw16::FillRect(kPanelTextLeft, kPanelTextTop, kPanelTextWidth, kPanelTextHeight, g_colorPanelBack);
        CDraw16::FillRect(9, 19, 109, 30, local.color);
        CDraw16::FrameRect(9, 19, 109, 30, g_colorWhite);
        CDraw16::Unlock(picture);
    }
    plat::DC* dc = nullptr;
    if (picture->GetDC(&dc) == plat::DD_OK && dc) {
        CGameApp* app = GameApp();
        plat::Font* font = app ? app->GameFont() : nullptr;
        const unsigned align = plat::TA_CENTER | plat::TA_TOP;
        // A long name is shortened to the box rather than written past it.
        dc->SelectFont(font);
        // The box is 109 pixels wide; six are kept free as a margin.
        const std::string name = ShortenToWidth(*dc, local.GetName(), 109 - 6);
        dc->SetTextBounds({9, 19, 9 + 109, 19 + 30});
        CDraw16::DrawText(dc, font, 64, 27, name, plat::Rgb(0, 0, 0), 1, 0, align);
        CDraw16::DrawText(dc, font, 63, 26, name, plat::Rgb(255, 255, 255), 1, 0, align);
        dc->ClearTextBounds();
        picture->ReleaseDC(dc);
    }
    const int px = g_mainFrame->m_cursorX, py = g_mainFrame->m_cursorY - kPanelTop;
    for (CTextButton& b : m_c.buttons) {
        if (b.state != CTextButton::kPassive) {
            if (b.HitTest(px, py)) {
                // A pressed button under the pointer stays pressed; moving off it returns it to
                // normal, so hover is followed here at drawing time and not by mouse messages.
                if (b.state == CTextButton::kNormal) b.state = CTextButton::kHighlighted;
            } else {
                b.state = CTextButton::kNormal;
            }
        }
        b.Draw(picture);
    }
    MarkControlPanelDirty(kPanelTextLeft, kPanelTextTop, kPanelTextLeft + kPanelTextWidth,
                          kPanelTextTop + kPanelTextHeight);
}

// ---- Mouse ---------------------------------------------------------------------------

void CampaignMapScreen::Mouse(MouseMessage m, unsigned /*flags*/, int x, int y)
{
    if (!m_entered) return;
    switch (m) {
    case MouseMessage::LeftDown: OnLButtonDown(x, y); break;
    case MouseMessage::LeftUp: OnLButtonUp(x, y); break;
    case MouseMessage::LeftDouble: OnLButtonDblClk(x, y); break;
    case MouseMessage::RightDown: OnRButtonDown(x, y); break;
    case MouseMessage::RightUp: OnRButtonUp(x, y); break;
    case MouseMessage::Move: break;
    }
}

// Handles panel buttons and the map. On the panel it marks a button pressed, and the action waits
// for the release. On the map it makes the clicked zone current, and a hit on an arrow also moves
// units to an own neighbour or attacks a foreign one.
void CampaignMapScreen::OnLButtonDown(int x, int y)
{
    m_c.leftDown = 1;
    if (!InMap(y)) {
        m_pressedButton = -1;
        if (!PanelReady()) return;
        for (int i = 0; i < kCampaignButtons; ++i) {
            CTextButton& b = m_c.buttons[i];
            if (b.state == CTextButton::kPassive || !b.HitTest(x, y - kPanelTop)) continue;
            b.state = CTextButton::kPressed;
            m_pressedButton = i;
            PlaySound(kSoundPanelClick);
            if (plat::Surface* picture = ControlPanelPicture()) {
                b.Draw(picture);
                MarkControlPanelDirty(b.left, b.top, b.right + 1, b.bottom + 1);
            }
            break;
        }
        return;
    }
    const int sx = g_map.m_scrollX, sy = g_map.m_scrollY;
    // Kept before the current zone changes, because arrows belong to the zone that was current
    // when the mouse went down.
    const int source = m_c.currentZone;
    int zone = ZoneAt(m_c, x, y, sx, sy);
    if (zone < 0) return;
    UpdateArrowFlags(m_c);
    const int direction = ArrowAt(m_c, source, x, y, sx, sy);
    // An arrow straddles the edge: whichever side of it was hit, it leads
    // into its neighbour.
    if (direction >= 0) zone = Neighbour(m_c, source, direction);
    m_c.currentZone = zone;
    // A click lets the zone draw a new event, even when it was already the current one.
    m_c.zones[zone].flags &= ~kZoneEventDrawn;

    if (direction >= 0 && zone != source) {
        const CampaignZone& from = m_c.zones[source];
        CampaignZone& to = m_c.zones[zone];
        const int faction = Side(m_c, m_c.localSide).faction;
        int dx = 0, dy = 0;
        EntrySide(direction, &dx, &dy);
        if (to.owner == m_c.localSide) {
            // Without selected units the arrow merely changes the current zone.
            if (from.selectedWarriors > 0 || from.selectedVehicles > 0) {
                PlaySound(FactionSound(kMoveSound, faction));
                // Moved in between battles: an attack pending on either
                // zone waits for its own battle.
                m_c.MoveSelectedUnits(source, zone);
                g_map.ReapplyScroll();
            }
        } else if (to.attacker == 0) {
            PlaySound(FactionSound(kAttackSound, faction));
            // Units that cannot leave their zone (it was not saved without
            // them) call the attack off; the player has been told why.
            if ((from.selectedWarriors > 0 || from.selectedVehicles > 0) && !m_c.LiftSelectedUnits(source)) {
                UpdateZoneButtons();
                return;
            }
            StopClock();
            m_c.StartZoneBattle(zone, dx, dy);
            CentreViewOnBase(g_localPlayer);
            // Tells the next EnterScreen to settle this battle rather than start afresh.
            m_battlePending = true;
            g_appState = kStateLeaveCampaign;
            return;
        }
    }
    UpdateZoneButtons();
}

void CampaignMapScreen::OnLButtonUp(int x, int y)
{
    if (!m_c.leftDown) return;
    m_c.leftDown = 0;
    // Taken and cleared before the early return, so a release over the map forgets the pressed
    // button instead of leaving it armed.
    const int pressed = m_pressedButton;
    m_pressedButton = -1;
    if (InMap(y) || !PanelReady()) return;
    int hit = -1;
    for (int i = 0; i < kCampaignButtons; ++i) {
        CTextButton& b = m_c.buttons[i];
        if (b.state == CTextButton::kPassive) continue;
        if (hit < 0 && b.HitTest(x, y - kPanelTop)) {
            b.state = CTextButton::kHighlighted;
            hit = i;
        } else {
            b.state = CTextButton::kNormal;
        }
    }
    // A button acts when it was pressed and released under the pointer.
    if (hit >= 0 && hit == pressed) RunButton(hit);
}

// The presses before it have made the zone current, so this needs no position of its own.
void CampaignMapScreen::OnLButtonDblClk(int /*x*/, int y)
{
    if (InMap(y)) EnterZone();
}

void CampaignMapScreen::OnRButtonDown(int /*x*/, int y)
{
    if (InMap(y)) m_c.rightDown = 1;
}

// A right click on an arrow sends credits to that neighbour. Both zones must be the player's, and
// each click moves one amount of up to kTransferMax.
void CampaignMapScreen::OnRButtonUp(int x, int y)
{
    if (!m_c.rightDown) return;
    m_c.rightDown = 0;
    const int zone = m_c.currentZone;
    if (!ValidZone(m_c, zone)) return;
    UpdateArrowFlags(m_c);
    const int direction = ArrowAt(m_c, zone, x, y, g_map.m_scrollX, g_map.m_scrollY);
    if (direction < 0) return;
    const int n = Neighbour(m_c, zone, direction);
    if (m_c.zones[n].owner != m_c.localSide || m_c.zones[zone].owner != m_c.localSide || m_c.zones[zone].treasury <= 0)
        return;
    PlaySound(kSoundTransfer);
    TransferCredits(m_c, zone, n);
}

// ---- Buttons ------------------------------------------------------------------------

void CampaignMapScreen::RunButton(int index)
{
    switch (index) {
    case kBtnMain: ShowPage(0); break;
    case kBtnSave: RunFileDialog(false); break;
    case kBtnLoad: RunFileDialog(true); break;
    case kBtnQuit: QuitCampaign(); break;
    case kBtnOptions: ShowPage(1); break;
    case kBtnWarrior: RunDesignScreen(false); break;
    case kBtnVehicle: RunDesignScreen(true); break;
    case kBtnBuyTech: BuyTechnology(); break;
    case kBtnEnterZone: EnterZone(); break;
    default: break;
    }
}

// Used by the button and the double click alike, so the passive state has to be tested here.
void CampaignMapScreen::EnterZone()
{
    if (m_c.buttons[kBtnEnterZone].state == CTextButton::kPassive || !ValidZone(m_c, m_c.currentZone)) {
        PlaySound(kSoundRefused);
        return;
    }
    StopClock();
    // Zero for both directions because the zone is entered without an arrow and so from no
    // particular side.
    m_c.StartZoneBattle(m_c.currentZone, 0, 0);
    // The battle opens on the local side's base, not on the corner the
    // map screen's scroll left.
    CentreViewOnBase(g_localPlayer);
    m_battlePending = true;
    g_appState = kStateLeaveCampaign;
}

// The shop spends the local player's credits, so the zone's treasury is lent to him for the dialog
// and what remains is written back. The player is then copied into the campaign's record of the
// side, which would otherwise miss what was bought.
void CampaignMapScreen::BuyTechnology()
{
    if (!ValidZone(m_c, m_c.currentZone) || m_c.zones[m_c.currentZone].owner != m_c.localSide) {
        PlaySound(kSoundRefused);
        return;
    }
    CampaignZone& zone = m_c.zones[m_c.currentZone];
    CPlayer& local = GetPlayer(g_localPlayer);
    local.credits = ClampCredits(zone.treasury);
    StopClock();
    Screens().Run(screen::kBuyTechDialog);
    zone.treasury = GetPlayer(g_localPlayer).credits;
    StartClock();
    CopyCampaignPlayer(m_c.sides[std::clamp(m_c.localSide, 0, kCampaignSides - 1)], GetPlayer(g_localPlayer));
}

void CampaignMapScreen::RunDesignScreen(bool vehicle)
{
    // Copies the other way than after the shop: the design screens work on the player table, so it
    // is filled from the campaign's record first.
    CopyCampaignPlayer(GetPlayer(g_localPlayer), Side(m_c, m_c.localSide));
    StopClock();
    Screens().Run(vehicle ? screen::kVehicleDesignDialog : screen::kWarriorDesignDialog);
    StartClock();
    g_unitCatalog.Build();
    // Time spent designing does not count towards the next step.
    m_c.lastTick = CCampaign::Now();
}

// A result of 1 means a campaign was loaded; after a cancelled or failed load the picture, the
// grid and the buttons stay as they are.
void CampaignMapScreen::RunFileDialog(bool load)
{
    StopClock();
    const int result = Screens().Run(load ? screen::kLoadCampaignDialog : screen::kSaveCampaignDialog);
    if (load && result == 1) {
        // Another campaign may have another size: its own picture, and the
        // buttons for its current zone.
        LoadArt();
        ResetMapGrid(m_c);
        UpdateZoneButtons();
    }
    StartClock();
    if (load) g_unitCatalog.Build();
}

// Yes opens the save dialog and then leaves, no leaves at once, and cancel restarts the clock that
// was stopped for the question.
void CampaignMapScreen::QuitCampaign()
{
    if (!m_entered) return;
    StopClock();
    switch (AskFormat1(kStrSaveCampaign, "", plat::MB_YESNOCANCEL)) {
    case plat::IDYES:
        Screens().Run(screen::kSaveCampaignDialog);
        Leave();
        break;
    case plat::IDNO:
        Leave();
        break;
    default:
        StartClock();
        break;
    }
}

void CampaignMapScreen::Leave()
{
    ReleaseObjects();
    g_gameMode = kModeSingle;
    g_appState = kStateLeaveCampaign;
}

// -1 stands for no event; other values are held to the valid 0 to 11.
void CampaignMapScreen::SetPendingEvent(int event) { m_c.pendingEvent = std::clamp(event, -1, 11); }

// ---- Start-up -------------------------------------------------------------------------

CampaignMapScreen& TheCampaignMapScreen()
{
    // Never destroyed: the shell may still ask while objects are torn down.
    static CampaignMapScreen* screen = new CampaignMapScreen(g_campaign);
    return *screen;
}

// Installs the one screen object with the shell and registers its entry, so both reach the same
// state.
void RegisterCampaignMapScreen()
{
    InstallCampaignScreen(&TheCampaignMapScreen());
    Screens().Register(screen::kCampaignEnterScreen, [](const ScreenCall&) {
        TheCampaignMapScreen().EnterScreen();
        return 1;
    });
}
