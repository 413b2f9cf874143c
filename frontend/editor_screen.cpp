/*
 * Drives the editor's screen: it paints and clears terrain, buys, selects and places units, and
 * draws the panel with its buttons, palette, unit list and preview. m_mode names the open panel
 * page, and the mouse handlers and DrawPanel branch on it. A press marks a button, and the release
 * runs its command through ReleaseOnPanel and RunButton; in the battlefield view a release paints,
 * or selects or places a unit. g_localPlayer decides whose credits are shown and who buys. Init
 * must run before the screen is used and RestoreOptions when it ends, because Init switches the
 * voices option off.
 */
#include "frontend/editor_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "battlefield/map.h"
#include "battlefield/map_draw.h"
#include "battlefield/terrain_set.h"
#include "engine/draw16.h"
#include "engine/gamemath.h"
#include "engine/messages.h"
#include "engine/palette.h"
#include "engine/sound_manager.h"
#include "frontend/battle_setup.h"
#include "frontend/editor_dialogs.h"
#include "frontend/editor_files.h"
#include "frontend/editor_palette.h"
#include "frontend/screen_skin.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "shell/control_panel.h"
#include "shell/game_app.h"
#include "shell/game_doc.h"
#include "shell/main_frame.h"
#include "shell/options.h"
#include "shell/screens.h"
#include "units/building.h"
#include "units/headquarters.h"
#include "units/player.h"
#include "units/roster.h"
#include "units/unit.h"
#include "units/unit_at_pixel.h"
#include "units/unit_catalog.h"
#include "units/unit_design.h"
#include "units/unit_hooks.h"
#include "units/unit_table.h"

MapEditor g_mapEditor;

namespace {

const StringTableEntries kStrings{
    {kStrClearAllUnits, "Clear all units?"},
    {kStrClearAllTerrain, "Clear all terrain?"},
};

constexpr uint32_t kNavigationColour = 0xC0FF0A;
constexpr int kMaxPlayerCredits = 999999;

// The button table: label, rectangle in panel coordinates.
struct ButtonRow {
    const char* label;
    int left, top, right, bottom;
};
// Row i belongs to button i, so the order here must stay that of the kEd button constants. Pages
// reuse the same places: ">menu" and "@exit" both sit at (478, 17), so two such buttons must not
// be visible together.
const ButtonRow kButtonRows[kEdButtonCount] = {
    {">menu", 478, 17, 551, 38},     {"^new", 330, 39, 403, 60},      {"^open", 404, 39, 477, 60},
    {"^save", 330, 17, 403, 38},     {"^scenario", 330, 61, 403, 82}, {"^players", 404, 61, 477, 82},
    {"@exit", 478, 17, 551, 38},     {">terrain", 404, 17, 477, 38},  {"^clear", 478, 61, 551, 82},
    {"^random", 404, 61, 477, 82},   {"\xE1", 407, 17, 477, 38},      {"\xE0", 407, 39, 477, 60},
    {">unit", 478, 39, 551, 60},     {"^clear", 478, 39, 551, 60},    {"^warrior", 404, 39, 477, 60},
    {"^vehicle", 404, 61, 477, 82},  {"^building", 478, 61, 551, 82}, {"^effect", 330, 61, 403, 82},
    {"\xE1", 338, 17, 403, 38},      {"\xE0", 338, 39, 403, 60},
};

// Palette cells: 12 columns of 33 pixels from panel (7, 17).
constexpr int kPaletteLeft = 7, kPaletteTop = 17, kPaletteCell = 33;

// The panel's text area.
constexpr int kAreaLeft = 7, kAreaTop = 17, kAreaWidth = 545, kAreaHeight = 66;

bool PanelShown() { return g_mainFrame && g_mainFrame->m_panelShown; }
// The panel picture while it can be drawn into (shown and not opening).
plat::Surface* PanelPicture()
{
    if (!g_mainFrame || !g_mainFrame->m_panelShown || g_mainFrame->m_panelRedraw) return nullptr;
    return g_mainFrame->Panel().Picture();
}

CTextButton& FrameButton(int index)
{
    // Without a main frame, callers still get a real button to write to, so they need no null
    // test. The spares are static because a reference to one is returned.
    static CTextButton spare[kPanelButtonCount];
    if (g_mainFrame) return g_mainFrame->Panel().Button(index);
    return spare[std::clamp(index, 0, kPanelButtonCount - 1)];
}

bool InView(int x, int y)
{
    const MapRect r = g_map.GetViewRect();
    return x >= r.left && y >= r.top && x < r.right && y < r.bottom;
}

MapPoint ToMap(int x, int y)
{
    // Removes the view's offset and adds the scroll: with the view starting at 0 and a scroll of
    // 640, screen x 100 is map x 740. ClickInView and PaintTerrainAt apply the reverse to get back
    // to the screen.
    return MapPoint{x + g_map.m_scrollXPx - g_map.m_viewLeft, y + g_map.m_scrollYPx - g_map.m_viewTop};
}

void PlaySound(int id, int volume = CSoundManager::kDefault, int pan = CSoundManager::kDefault)
{
    if (id >= 0) PlaySkinSound(id, 0, volume, CSoundManager::kDefault, pan);
}

bool AskOkCancel(unsigned id)
{
    return plat::MessageBox(ResourceString(id), "Grimvast", plat::MB_OKCANCEL) == plat::IDOK;
}

// A dragged item becomes a random member of its group.
int ItemVariant(int d)
{
    // Codes outside the groups below come back unchanged, so items without variants, and 0 for
    // clearing, pass through.
    const auto in = [d](int first, int last) { return d >= first && d <= last; };
    if (in(34, 36)) return 34 + RandomInt(3);
    if (in(46, 48)) return 46 + RandomInt(3);
    // Groups of six favour their first member: with a draw from 0 to 9, results 0 to 4 all become
    // offset 0, and 5 to 9 become offsets 1 to 5.
    for (int first : {61, 73, 85})
        if (in(first, first + 5)) return first + std::max(0, RandomInt(10) - 4);
    for (int first : {67, 79, 91})
        if (in(first, first + 5)) return first + std::max(0, RandomInt(9) - 3);
    const auto pair = [&](int a, int b) {
        // One random bit picks between two runs of three that lie 12 codes apart, which is one
        // palette row. So an item from 97..99 may turn into one from 109..111, and the other way
        // round.
        const bool high = (RandomNext() & 0x80000u) != 0;
        return (high ? a : b) + RandomInt(3);
    };
    if (in(97, 99) || in(109, 111)) return pair(97, 109);
    if (in(102, 104) || in(114, 116)) return pair(102, 114);
    return d;
}

// Gives player p a headquarters of its tribe at its base when it has none.
void GiveHeadquartersAtBase(int p)
{
    if (g_unitTable.FindPlayerHQ(p)) return;
    std::unique_ptr<CBuilding> hq = CreateHQForTribe(GetPlayer(p).faction);
    if (!hq) return;
    hq->SetPlayer(p);
    // The unique_ptr lets go before AddUnit, since the table deletes the unit itself when it
    // cannot take it. After a result of 0 the pointer must not be touched again.
    CBuilding* placed = hq.release();
    if (g_unitTable.AddUnit(placed) == 0) return;   // the table deleted it
    placed->SetPos(GetPlayer(p).base_x, GetPlayer(p).base_y);
    placed->Invalidate();
}

}  // namespace

MapEditor::MapEditor() { SetUpButtons(); }

void MapEditor::SetUpButtons()
{
    for (int i = 0; i < kEdButtonCount; ++i) {
        const ButtonRow& row = kButtonRows[i];
        CTextButton& b = m_buttons[i];
        b = CTextButton{};
        b.SetRect(row.left, row.top, row.right, row.bottom);
        b.caption = row.label;
        b.visible = 0;
        const bool navigation = i == kEdMenu || i == kEdExit || i == kEdTerrain || i == kEdUnit;
        b.colour = navigation ? kNavigationColour : kButtonTextNormal;
    }
    // LitTab reads the chosen tab from the button colours, so one of the three tabs has to start
    // lit for the unit list to fill.
    m_buttons[kEdVehicles].colour = kButtonTextLit;
    m_listFirst = 0;
}

MapEditor::~MapEditor() = default;

CTextButton& MapEditor::Button(int index) { return m_buttons[std::clamp(index, 0, kEdButtonCount - 1)]; }

void MapEditor::MarkChanged() { g_editorChanged = 1; }

// ---------------------------------------------------------------- entering and leaving

void MapEditor::Init()
{
    m_mode = kEdMainPanel;
    g_editorChanged = 0;
    m_selectedRow = m_selectedColumn = 0;
    m_leftDragging = m_rightDragging = 0;
    m_lineActive = m_lineDirection = 0;
    m_lastCellX = m_lastCellY = -1;
    // The player's setting is saved before it is switched off. A second Init without
    // RestoreOptions in between would save the 0 set here and lose the real value.
    m_savedVoices = g_options.m_voices;
    g_options.m_voices = 0;
    m_hoveredLine = m_previewLine = -1;
    m_preview.reset();

    SetUpButtons();
    ResetButtons();
    RefreshUnitList();

    const std::string last = EditorLastFile();
    bool usable = false;
    if (!last.empty()) {
        // The title is the file name without folder or last extension: "maps\ridge.two.map" gives
        // "ridge.two". With no separator, find_last_of returns npos, and adding 1 wraps to 0, so
        // the whole string is kept.
        std::string title = last.substr(last.find_last_of("\\/") + 1);
        if (const size_t dot = title.rfind('.'); dot != std::string::npos) title.erase(dot);
        ResetBattleClock();
        g_randomSeed = 1;
        usable = EditorLoadBattlefield(last, title) == EditorFileResult::Loaded;
        // Loading is not an edit, so the flag is cleared again; otherwise Exit would ask to save a
        // battlefield nobody has touched.
        g_editorChanged = 0;
        if (usable) {
            g_unitTable.RevealAllToLocal();
            if (g_localPlayer == 0) g_localPlayer = PickOpenSlot();
            SetEditorLastFile(last);
        }
    }
    // Reached both when no last file is remembered and when loading it failed, so the editor opens
    // with a new battlefield in either case.
    if (!usable) EditorNewCommand();
    RefreshUnitList();
}

// Undoes what Init and the unit page changed outside this class: the voices option and the list
// lines, which are buttons of the main frame's panel and would otherwise stay visible there.
void MapEditor::RestoreOptions()
{
    g_options.m_voices = m_savedVoices;
    m_preview.reset();
    m_previewLine = m_hoveredLine = -1;
    for (int i = kEdListFirst; i <= kEdListLast; ++i) FrameButton(i).visible = 0;
}

void MapEditor::Exit()
{
    if (g_editorChanged) {
        // "No" leaves and drops the changes, "Yes" leaves if the save succeeded, and "Cancel"
        // stays. The flag g_editorChanged is what brings up the question, so each command that
        // edits the battlefield has to set it.
        const int answer =
            plat::MessageBox(ResourceString(kStrSaveCurrentBattlefield), "Grimvast", plat::MB_YESNOCANCEL);
        // A save that did not happen keeps the editor open: leaving now would
        // lose the battlefield the player asked to keep.
        const bool kept = answer != plat::IDYES || EditorSaveCommand();
        g_map.ReapplyScroll();
        if (answer == plat::IDCANCEL || !kept) return;
    }
    g_appState = kStateLeaveEditor;
}

// ---------------------------------------------------------------- panels

void MapEditor::HideAll(int mode)
{
    // The page methods start here and then show their own buttons. Hiding the whole set first
    // matters because buttons of different pages share rectangles.
    for (CTextButton& b : m_buttons) b.visible = 0;
    m_mode = mode;
    SyncFrameButtons();
}

void MapEditor::SyncFrameButtons()
{
    // The battle's buttons have no place here; the list lines belong to the
    // unit panel.
    for (int i = 0; i < kPanelButtonCount; ++i)
        FrameButton(i).visible = m_mode == kEdUnitPanel && i >= kEdListFirst && i <= kEdListLast;
}

void MapEditor::ResetButtons()
{
    HideAll(kEdMainPanel);
    for (int i : {kEdNew, kEdOpen, kEdSave, kEdScenario, kEdPlayers, kEdExit, kEdTerrain, kEdUnit})
        m_buttons[i].visible = 1;
}

void MapEditor::ShowTerrainPanel()
{
    HideAll(kEdTerrainPanel);
    for (int i : {kEdMenu, kEdClearTerrain, kEdRandom, kEdPaletteUp, kEdPaletteDown, kEdUnit})
        m_buttons[i].visible = 1;
}

void MapEditor::ShowUnitPanel()
{
    HideAll(kEdUnitPanel);
    for (int i : {kEdMenu, kEdTerrain, kEdClearUnits, kEdWarriors, kEdVehicles, kEdBuildings, kEdListUp, kEdListDown})
        m_buttons[i].visible = 1;
    RefreshUnitList();
}

int MapEditor::LitTab() const
{
    // The colour is the sole record of the chosen tab, so recolouring a tab button elsewhere would
    // also change which designs are listed.
    for (int i : {kEdWarriors, kEdVehicles, kEdBuildings})
        if (m_buttons[i].colour == kButtonTextLit) return i;
    return -1;
}

void MapEditor::ChooseTab(int button)
{
    for (int i : {kEdWarriors, kEdVehicles, kEdBuildings})
        m_buttons[i].colour = i == button ? kButtonTextLit : kButtonTextNormal;
    // The old offset may lie past the end of the new tab's list, so the list starts again from its
    // first line.
    m_listFirst = 0;
    RefreshUnitList();
}

int MapEditor::RefreshUnitList()
{
    // Fills the frame's list lines with the lit tab's designs, starting at m_listFirst, and
    // returns how many lines got text. RunButton uses a result of 0 to notice that it scrolled
    // past the end.
    const int tab = LitTab();
    if (tab < 0) return 0;
    const char* extension = tab == kEdVehicles ? ".UNV" : tab == kEdWarriors ? ".UNW" : ".UNB";
    BuildListLines lines;
    g_unitCatalog.FillBuildList(extension, std::max(m_listFirst, 0), lines);
    int filled = 0;
    for (int i = 0; i < kBuildListLines; ++i) {
        FrameButton(kEdListFirst + i).caption = lines[size_t(i)];
        filled += !lines[size_t(i)].empty();
    }
    return filled;
}

void MapEditor::Choose(int row, int column)
{
    m_selectedRow = row;
    m_selectedColumn = column;
}

int MapEditor::SelectedBrush() const { return PaletteBrushId(m_selectedRow, m_selectedColumn); }

// ---------------------------------------------------------------- commands

void MapEditor::ClearTerrain()
{
    if (!AskOkCancel(kStrClearAllTerrain)) return;
    for (int y = 0; y < g_map.m_height; ++y) {
        for (int x = 0; x < g_map.m_width; x += 2) {
            const uint32_t s = RandomNext();
            // Tiles are laid as left and right pairs, so the left code must be odd here: the mask
            // 30 leaves an even offset from 0 to 30. A shifted value of 5 becomes 7, masked to 6,
            // giving codes 425 and 426.
            const int b = 419 + ((static_cast<int>((7 * s) >> 19) + 2) & 30);
            // The bounds test is made for both halves of the pair, so a map of odd width does not
            // get a write beyond its last column.
            for (int k = 0; k < 2 && CMap::IsInPlanes(x + k, y); ++k) {
                const int i = MapIndex(x + k, y);
                g_map.m_tiles[i] = static_cast<uint16_t>(b + k);
                g_map.m_items[i] = 0;
                g_map.m_cellFlags[i] |= CELL_REDRAW_BOTH;
            }
        }
    }
    g_map.ReapplyScroll();
    g_editorChanged = 1;
}

void MapEditor::RandomTerrain()
{
    // Runs at once with the current generator settings; unlike the two clear commands it asks for
    // no confirmation.
    const GeneratorSettings& g = g_editorGenerator;
    g_map.GenerateRandom(g[0], g[1], g[2], g[3], g[4], g[5], g[6], 8, 8);
    g_map.ReapplyScroll();
    g_editorChanged = 1;
}

void MapEditor::ClearUnits()
{
    if (!AskOkCancel(kStrClearAllUnits)) return;
    // Clearing comes first because GiveHeadquartersAtBase skips a player who still has a
    // headquarters. Afterwards players 1 up to the battlefield's count get their starting credits
    // and a new headquarters; slot 0 is left out.
    g_unitTable.ClearAll();
    g_editorChanged = 1;
    for (int p = 1; p <= g_gameDoc.players && p < kPlayerCount; ++p) {
        GetPlayer(p).credits = std::clamp(g_gameDoc.startingCredits, 0, kMaxPlayerCredits);
        GiveHeadquartersAtBase(p);
    }
    g_map.ReapplyScroll();
}

void MapEditor::RunButton(int index)
{
    switch (index) {
    case kEdMenu: ResetButtons(); break;
    case kEdNew: EditorNewCommand(); RefreshUnitList(); break;
    case kEdOpen: EditorOpenCommand(); RefreshUnitList(); break;
    case kEdSave: EditorSaveCommand(); break;
    case kEdScenario: EditorScenarioCommand(); break;
    case kEdPlayers:
        EditorPlayersCommand();
        RefreshUnitList();
        break;
    case kEdExit: Exit(); break;
    case kEdTerrain: ShowTerrainPanel(); break;
    case kEdClearTerrain: ClearTerrain(); break;
    case kEdRandom: RandomTerrain(); break;
    case kEdPaletteUp: m_paletteTop = PaletteScrollUp(m_paletteTop); break;
    case kEdPaletteDown: m_paletteTop = PaletteScrollDown(m_paletteTop); break;
    case kEdUnit: ShowUnitPanel(); break;
    case kEdClearUnits: ClearUnits(); break;
    case kEdWarriors:
    case kEdVehicles:
    case kEdBuildings: ChooseTab(index); break;
    case kEdListUp:
        // The offset moves in steps of 4 from 0, so the test for more than 1 keeps it from going
        // below 0.
        if (m_listFirst > 1) m_listFirst -= 4;
        RefreshUnitList();
        break;
    case kEdListDown:
        m_listFirst += 4;
        // Tries the next page and goes back if it is empty: from 8 the offset becomes 12, and with
        // no lines found it returns to 8. The second refresh is needed because the first one has
        // already blanked the captions.
        if (RefreshUnitList() == 0) {
            m_listFirst -= 4;
            RefreshUnitList();
        }
        break;
    default: break;
    }
}

// ---------------------------------------------------------------- painting

void MapEditor::PaintAt(int x, int y, bool variation)
{
    const int brush = SelectedBrush();
    if (brush >= kBrushFirstTerrain && brush < kBrushFirstStamp) {
        // Adding 16 before the shift rounds to the nearest cell edge instead of taking the cell
        // under the pointer: x = 40 gives 1, x = 50 gives 2.
        g_map.PaintBrush((x + 16) >> 5, (y + 16) >> 5, brush - kBrushFirstTerrain, 0);
    } else if (brush >= kBrushFirstStamp && brush <= kBrushLastStamp) {
        // Stamps start on even columns, so x is rounded in steps of 64 pixels: x = 47 gives column
        // 0 and x = 48 gives column 2. PaintTerrainAt rounds the same way, and the two must agree
        // for the frame to show where paint lands.
        const int row = (y + 16) >> 5, column = 2 * ((x + 16) >> 6);
        switch (brush) {
        case 1000: g_map.StampShape1000(column - 2, row); break;
        case 1001: g_map.StampShape1001(column - 2, row); break;
        case 1002: g_map.StampShape1002(column - 2, row); break;
        case 1003: g_map.StampShape1003(column, row); break;
        case 1004: g_map.StampShape1004(column, row); break;
        // Ids 1005 to 1008 become variants 11 to 14, the same numbers DrawPalette uses to draw
        // these pieces.
        default: g_map.StampShapeSet(column, row, brush - 1005 + 11); break;
        }
    } else {
        // A drag varies the item from cell to cell, while a plain click places exactly the chosen
        // one. Brush 0 passes through as item 0 and so clears the cell.
        const int item = variation ? ItemVariant(brush) : brush;
        // The calls of FixTilesAround in this class are each preceded by this clearing, so that
        // marks from an earlier call are gone when a new one starts. Keep the two together.
        g_map.ClearCellFlags(CELL_CHAIN_MARK);
        g_map.FixTilesAround(x >> 5, y >> 5, item, 1);
    }
}

// ---------------------------------------------------------------- mouse

void MapEditor::OnMouse(MouseMessage message, unsigned flags, int x, int y)
{
    switch (message) {
    case MouseMessage::LeftDown: OnLButtonDown(flags, x, y); break;
    case MouseMessage::LeftUp: OnLButtonUp(flags, x, y); break;
    case MouseMessage::LeftDouble: OnLButtonDblClk(flags, x, y); break;
    case MouseMessage::RightDown: OnRButtonDown(flags, x, y); break;
    case MouseMessage::RightUp: OnRButtonUp(flags, x, y); break;
    case MouseMessage::Move: OnMouseMove(flags, x, y); break;
    }
}

void MapEditor::RedrawButton(CTextButton& button)
{
    plat::Surface* picture = PanelPicture();
    if (!picture) return;
    button.Draw(picture);
    g_mainFrame->Panel().MarkDirty(button.left, button.top, button.right + 1, button.bottom + 1);
}

void MapEditor::OnLButtonDown(unsigned, int x, int y)
{
    // Set for presses on the panel too, because OnLButtonUp ignores a release without it and no
    // button command would run.
    m_leftDragging = 1;
    m_lineActive = 0;
    // No cell inside the map has x = -1, so the first move of the drag is sure to paint even if it
    // stays in the last drag's final cell.
    m_lastCellX = -1;
    if (InView(x, y) || !PanelShown()) return;
    const int py = y - kViewPanelTop;
    const auto press = [&](CTextButton& b) {
        // A press changes the look and plays the click; the command waits for the release. A
        // palette entry, by contrast, is chosen as soon as it is pressed.
        if (!b.HitTest(x, py)) return;
        b.state = CTextButton::kPressed;
        PlayClickSound();
        RedrawButton(b);
    };
    for (CTextButton& b : m_buttons) press(b);
    if (m_mode == kEdUnitPanel)
        for (int i = kEdListFirst; i <= kEdListLast; ++i) press(FrameButton(i));
    int row = 0, column = 0;
    if (m_mode == kEdTerrainPanel && PaletteEntryAt(x, py, m_paletteTop, &row, &column)) Choose(row, column);
}

void MapEditor::OnMouseMove(unsigned flags, int x, int y)
{
    if (!InView(x, y) || m_mode != kEdTerrainPanel) return;
    MapPoint p = ToMap(x, y);
    if (m_leftDragging) {
        // The line starts at the first move with Shift held, not where the button went down.
        // Letting go of Shift drops the line, and pressing it again in the same drag starts a new
        // one from that point.
        if (!(flags & kMouseShift)) {
            m_lineActive = 0;
        } else if (!m_lineActive) {
            m_lineActive = 1;
            m_lineDirection = 0;
            m_lineStartX = p.x;
            m_lineStartY = p.y;
            m_lineStartCellX = p.x >> kCellShift;
            m_lineStartCellY = p.y >> kCellShift;
        }
        if (m_lineActive) {
            // From (100, 100), a pointer at (108, 102) has moved 10 pixels, so the direction stays
            // 0 and nothing is painted. At (112, 103) it has moved 15 and 12 exceeds 3 times 3, so
            // direction 3 is fixed and y is held at 100.
            const ShiftLinePoint held = ConstrainShiftLine(m_lineStartX, m_lineStartY, p.x, p.y, m_lineDirection);
            m_lineDirection = held.direction;
            p = {held.x, held.y};
            if (m_lineDirection == 0) return;
        }
        const int cx = p.x >> kCellShift, cy = p.y >> kCellShift;
        // Paints once on entering a cell. Without this test each small move inside it would draw a
        // new random variant.
        if (cx == m_lastCellX && cy == m_lastCellY) return;
        PaintAt(p.x, p.y, true);
        m_lastCellX = cx;
        m_lastCellY = cy;
        g_editorChanged = 1;
    } else if (m_rightDragging) {
        const int cx = p.x >> kCellShift, cy = p.y >> kCellShift;
        if (cx == m_lastCellX && cy == m_lastCellY) return;
        g_map.ClearCellFlags(CELL_CHAIN_MARK);
        // Dragging with the right button erases by placing item 0. The brush plays no part, and
        // terrain tiles are not chosen here.
        g_map.FixTilesAround(cx, cy, 0, 1);
        m_lastCellX = cx;
        m_lastCellY = cy;
        g_editorChanged = 1;
    }
}

void MapEditor::Refuse() { PlaySound(kEdSoundRefused); }

void MapEditor::ClickInView(unsigned flags, int x, int y)
{
    UnitHooks& hooks = GetUnitHooks();
    const int id = UnitAtScreen(x, y);
    if (CUnit* unit = g_unitTable.GetSlot(id); id != 0 && unit) {
        // Selection in the view is exclusive across all players, since the click may also change
        // the local player to the unit's owner. From then on the credits shown and units bought
        // are that player's.
        for (int other = 1; other <= g_unitTable.GetHighestId(); ++other)
            if (CUnit* u = g_unitTable.GetSlot(other); u && other != id && u->IsSelected()) u->SetSelected(0);
        unit->SetSelected(1);
        g_localPlayer = unit->player_id;
        hooks.SetCurrentUnit(unit->player_id, id);
        if (!IsUnitOfKind(unit, UnitKind::Building)) {
            const int sx = unit->pos.x - g_map.m_scrollXPx + g_map.m_viewLeft;
            const int sy = unit->pos.y - g_map.m_scrollYPx + g_map.m_viewTop;
            // Distance from the screen centre (320, 240) sets volume and pan. For a unit at (480,
            // 240), dx is 125 and dy is 0, giving volume -1125 and pan 625.
            const int dx = ((4 * sx - 1280) * 125) / 640, dy = ((4 * sy - 960) * 125) / 480;
            PlaySound(unit->VoiceSound(kEdVoiceSelected), -1000 - std::abs(dx) - std::abs(dy), 5 * dx);
        }
        return;
    }
    // The current unit moves; with none there is nothing to put down (the
    // default unit must never stand on the battlefield).
    const int currentId = hooks.CurrentUnit(g_localPlayer);
    CUnit* current = currentId > 0 ? g_unitTable.GetSlot(currentId) : nullptr;
    const MapPoint p = ToMap(x, y);
    if (!current || current->IsAboard()) {
        Refuse();
        return;
    }
    // With Shift the unit gets a move order and stays where it is; the code below, which puts it
    // down at once, is not reached.
    if (flags & kMouseShift) {
        current->QueueMove(p.x, p.y);
        return;
    }
    // Both steps can fail, and either failure plays the refusal sound and leaves the headquarters'
    // base and the unit's orders as they were.
    if (!current->CanOccupy(p.x, p.y) || !current->SetPos(p.x, p.y)) {
        Refuse();
        return;
    }
    if (current->IsHQ()) {
        // A player's base follows its headquarters. The values are read back from the unit, so
        // they match where it stands, and ClearUnits later uses them to place a new one.
        CPlayer& owner = GetPlayer(current->player_id);
        owner.base_x = current->pos.x;
        owner.base_y = current->pos.y;
    }
    // Orders given at the old place are dropped, so that the unit does not set off from its new
    // position towards an old goal.
    current->SetDest(-1, 0, 0);
    current->ClearWaypoints();
    current->Invalidate();
    g_editorChanged = 1;
}

void MapEditor::BuyFromLine(int line)
{
    const std::string& caption = FrameButton(line).caption;
    // The design's name is the text before the tab. An empty line, or one that starts with a tab,
    // names no design and is ignored without a sound.
    const size_t tab = caption.find('\t');
    if (caption.empty() || tab == 0) return;
    const int local = g_localPlayer;
    const int id = BuyUnit(caption.substr(0, tab), local);
    CUnit* unit = id ? g_unitTable.GetSlot(id) : nullptr;
    if (!unit) {
        Refuse();
        return;
    }
    // Only this player's units are deselected. Making the new unit the current one lets the next
    // click on open ground put it down there.
    for (int other = 1; other <= g_unitTable.GetHighestId(); ++other)
        if (CUnit* u = g_unitTable.GetSlot(other); u && u->player_id == local && u->IsSelected()) u->SetSelected(0);
    GetUnitHooks().SetCurrentUnit(local, id);
    MapPoint free{};
    // Looks for room near the middle of the screen, (320, 240) turned into map pixels. If none is
    // found the unit keeps the position it already has.
    if (FindFreeCellNear(*unit, g_map.m_scrollXPx + 320 - g_map.m_viewLeft, g_map.m_scrollYPx + 240 - g_map.m_viewTop,
                         &free))
        unit->SetPos(free.x, free.y);
    unit->SetSelected(1);
    // Buildings bought in the editor stand finished at once.
    if (CBuilding* building = AsBuilding(unit)) building->SetUnderConstruction(0);
    unit->Invalidate();
    g_editorChanged = 1;
}

void MapEditor::ReleaseOnPanel(int x, int y)
{
    const int py = y - kViewPanelTop;
    int hit = -1;
    // Runs over the whole set rather than stopping at the hit, so a button pressed earlier and
    // then left returns to normal. The command belongs to the button under the release, whichever
    // one was pressed.
    const auto release = [&](CTextButton& b, int index) {
        if (b.HitTest(x, py)) {
            b.state = CTextButton::kHighlighted;
            RedrawButton(b);
            hit = index;
        } else {
            b.state = CTextButton::kNormal;
        }
    };
    for (int i = 0; i < kEdButtonCount; ++i) release(m_buttons[i], i);
    if (m_mode == kEdUnitPanel)
        for (int i = kEdListFirst; i <= kEdListLast; ++i) release(FrameButton(i), i);
    // One number carries both kinds of button, which requires the list line indices to lie above
    // those of the editor's own buttons. The command runs after the loops because it may switch
    // pages and change which buttons are visible.
    if (hit >= kEdListFirst)
        BuyFromLine(hit);
    else if (hit >= 0)
        RunButton(hit);
}

void MapEditor::OnLButtonUp(unsigned flags, int x, int y)
{
    // A release whose press this screen did not see does nothing.
    if (!m_leftDragging) return;
    if (InView(x, y)) {
        if (m_mode == kEdTerrainPanel) {
            // With a Shift line active, the moves have already painted it; painting here would use
            // the raw pointer position, which may lie off the line.
            if (!m_lineActive) {
                const MapPoint p = ToMap(x, y);
                PaintAt(p.x, p.y, false);
            }
            g_editorChanged = 1;
        } else {
            ClickInView(flags, x, y);
        }
    } else if (PanelShown()) {
        ReleaseOnPanel(x, y);
    }
    m_leftDragging = m_rightDragging = 0;
    m_lineActive = m_lineDirection = 0;
}

void MapEditor::OnRButtonDown(unsigned, int, int)
{
    m_rightDragging = 1;
    m_lastCellX = -1;
    m_lineActive = m_lineDirection = 0;
}

void MapEditor::OnRButtonUp(unsigned, int x, int y)
{
    // Erases on release as well, so a right click without movement still clears the cell under the
    // pointer. The drag flag is dropped below even when the release falls outside the view.
    if (m_rightDragging && m_mode == kEdTerrainPanel && InView(x, y)) {
        const MapPoint p = ToMap(x, y);
        g_map.ClearCellFlags(CELL_CHAIN_MARK);
        g_map.FixTilesAround(p.x >> kCellShift, p.y >> kCellShift, 0, 1);
        g_editorChanged = 1;
    }
    m_rightDragging = 0;
}

void MapEditor::OnLButtonDblClk(unsigned, int x, int y)
{
    if (!InView(x, y)) return;
    const CUnit* unit = g_unitTable.GetSlot(UnitAtScreen(x, y));
    // Id 0 means that no unit was hit, yet its slot may still hold a unit, so the pointer alone is
    // not enough to decide.
    if (!unit || UnitAtScreen(x, y) == 0) return;
    g_localPlayer = unit->player_id;
    if (unit->IsHQ()) {
        EditorPlayersCommand();
        // If the panel is no longer shown once the players dialog returns, it is loaded again.
        if (g_mainFrame && !g_mainFrame->m_panelShown) g_mainFrame->LoadPanel(1);
    }
    RefreshUnitList();
}

// ---------------------------------------------------------------- drawing

void MapEditor::DrawPreview()
{
    // The design under the pointer turns in the minimap's box.
    if (m_hoveredLine != m_previewLine) {
        // The design is loaded when the hovered line changes, not on each draw. If the load fails,
        // m_preview stays null, the minimap is drawn instead, and no new attempt is made until the
        // pointer moves to another line.
        m_previewLine = m_hoveredLine;
        m_preview.reset();
        if (m_hoveredLine >= 0) {
            const std::string& caption = FrameButton(m_hoveredLine).caption;
            const size_t tab = caption.find('\t');
            if (tab != std::string::npos && tab > 0) m_preview.reset(LoadUnitFromFile(caption.substr(0, tab)));
            if (m_preview) m_preview->SetPlayer(g_localPlayer);
        }
    }
    if (!m_preview) {
        g_map.DrawMinimapCells();
        return;
    }
    {
        const mapdraw::SavedClip saved;
        mapdraw::SetClip(kPanelMiniLeft, kPanelMiniTop, kPanelMiniLeft + kPanelMiniSide - 1,
                         kPanelMiniTop + kPanelMiniSide - 1);
        CDraw16::FillRect(kPanelMiniLeft, kPanelMiniTop, kPanelMiniSide, kPanelMiniSide, MakePixel16(0, 12, 0));
        // The angle advances by 10 per draw and wraps within 0 to 255: 250 is followed by 4.
        m_previewAngle = (m_previewAngle + 10) & 255;
        m_preview->DrawSprite(kPreviewX, kPreviewY - m_preview->GetHeight(), m_previewAngle, 0);
    }
    g_mainFrame->Panel().MarkDirty(kPanelMiniLeft, kPanelMiniTop, kPanelMiniLeft + kPanelMiniSide,
                                   kPanelMiniTop + kPanelMiniSide);
}

void MapEditor::DrawPalette()
{
    // Draws straight into the panel picture, so it has to be called while DrawPanel holds the
    // lock.
    const TerrainSet& set = g_terrainSet;
    const uint16_t* tiles = set.m_tilePal.m_pixels;
    const uint16_t* items = set.m_itemPal.m_pixels;
    const auto tile = [&](int code, int sx, int sy) {
        if (code > 0 && code < kTerrainTileCount && set.m_tiles[code].m_pix.Width() > 0)
            set.m_tiles[code].m_pix.Draw(sx, sy, tiles, set.m_tiles[code].m_drawMode);
    };
    // A piece of 4 x 2 cells: the pairs `upper` and `lower` (left codes), twice each.
    const auto piece = [&](int upper, int lower, int sx) {
        for (int k = 0; k < 4; ++k) {
            tile(upper + k % 2, sx + 32 * k, kPaletteTop);
            tile(lower + k % 2, sx + 32 * k, kPaletteTop + 32);
        }
    };
    // Gives the left code of a tile pair, with variants counted from 1: variant 1 is the group's
    // first code plus 1, and the right half is one higher.
    const auto pair = [](int group, int variant) { return group * kTilesPerGroup + variant * 2 - 1; };
    const mapdraw::SavedClip saved;
    mapdraw::SetClip(kAreaLeft, kAreaTop, kPaletteLeft + kPaletteColumns * kPaletteCell - 1,
                     kAreaTop + kAreaHeight - 1);
    // The top row moves in steps of two, so a block is the pair of rows in view: top 6 is block 3.
    // Blocks 0 to 3 have their own layouts, and later ones are plain item cells.
    const int block = m_paletteTop / 2;
    const int pieceX[3] = {7, 136, 265};
    if (block <= 1) {
        // Three painted terrains a block: 14..16, then 17..19.
        for (int k = 0; k < 3; ++k) {
            // These groups match the brush ids less 256: block 0 draws 14, 15 and 16 for ids 270
            // to 272, and block 1 draws 17 to 19 for 273 to 275.
            const int group = 14 + 3 * block + k;
            piece(pair(group, 1), pair(group, 2), pieceX[k]);
        }
    } else if (block == 2) {
        // The ramps set into a mesa's edge.
        for (int k = 0; k < 3; ++k) {
            const int upper = 12 * kTilesPerGroup + 1 + 4 * k, lower = 13 * kTilesPerGroup + 1 + 4 * k;
            for (int c = 0; c < 4; ++c) {
                tile(upper + c, pieceX[k] + 32 * c, kPaletteTop);
                tile(lower + c, pieceX[k] + 32 * c, kPaletteTop + 32);
            }
        }
    } else if (block == 3) {
        // The two river crossings, then the four road pieces.
        for (int k = 0; k < 2; ++k) {
            const int upper = 12 * kTilesPerGroup + 13 + 4 * k, lower = 13 * kTilesPerGroup + 13 + 4 * k;
            for (int c = 0; c < 4; ++c) {
                tile(upper + c, pieceX[k] + 32 * c, kPaletteTop);
                tile(lower + c, pieceX[k] + 32 * c, kPaletteTop + 32);
            }
        }
        for (int k = 0; k < 4; ++k) {
            const int code = pair(18, 11 + k);
            tile(code, 7 + 33 * (8 + k), kPaletteTop + (k < 2 ? 0 : 32));
            tile(code + 1, 7 + 33 * (8 + k), kPaletteTop + (k < 2 ? 32 : 0));
        }
    } else {
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < kPaletteColumns; ++c) {
                const int id = PaletteBrushId(m_paletteTop + r, c);
                const int sx = kPaletteLeft + kPaletteCell * c, sy = kPaletteTop + kPaletteCell * r;
                // Id 0 marks an empty place in the palette, so nothing is drawn there.
                if (id <= 0 || id >= kTerrainItemCount) continue;
                const CTerrainItemTile& item = set.m_items[id];
                if (item.m_pix.Width() > 0) item.m_pix.Draw(sx, sy, items, item.m_drawMode);
            }
        }
    }
    // The chosen entry, framed: a whole piece in the first rows, else its cell.
    if (m_selectedRow / 2 == block) {
        const int r = m_selectedRow - m_paletteTop, c = m_selectedColumn;
        if (m_selectedRow < 6) {
            const int k = c < 4 ? 0 : c < 8 ? 1 : 2;
            CDraw16::FrameRect(pieceX[k], kPaletteTop, 128, 64, g_colorYellow);
        } else {
            CDraw16::FrameRect(kPaletteLeft + kPaletteCell * c, kPaletteTop + kPaletteCell * r, 32, 32, g_colorYellow);
        }
    }
}

void MapEditor::DrawTexts()
{
    // Text goes through a device context, which cannot be had while the surface is locked. So
    // DrawPanel unlocks before calling this, and the context is released below before the colour
    // box takes the lock again.
    plat::Surface* picture = PanelPicture();
    plat::DC* dc = nullptr;
    if (!picture || picture->GetDC(&dc) != plat::DD_OK || !dc) return;
    CGameApp* app = GameApp();
    plat::Font* font = app ? app->GameFont() : nullptr;
    const CPlayer& player = GetPlayer(g_localPlayer);
    char text[96];
    if (m_mode == kEdMainPanel) {
        const int faction = std::clamp(player.faction, 0, kFactionCount - 1);
        CDraw16::DrawText(dc, font, 9, 19, player.GetName(), kButtonTextNormal, 1, 0, plat::TA_LEFT);
        CDraw16::DrawText(dc, font, 9, 34, g_factionNames[faction], kButtonTextNormal, 1, 0, plat::TA_LEFT);
        // Credits are stored in tenths of the shown unit: 12345 appears as 001234.
        std::snprintf(text, sizeof text, "%s: %06d", ResourceString(kStrCredits).c_str(), player.credits / 10);
        CDraw16::DrawText(dc, font, 9, 49, text, kButtonTextNormal, 1, 0, plat::TA_LEFT);
    } else if (m_mode == kEdUnitPanel) {
        const CTextButton& down = m_buttons[kEdListDown];
        std::snprintf(text, sizeof text, "%06d", player.credits / 10);
        CDraw16::DrawText(dc, font, down.left + 2, down.bottom + 4, text, kButtonTextNormal, 1, 0, plat::TA_LEFT);
    }
    picture->ReleaseDC(dc);
    if (m_mode == kEdMainPanel && CDraw16::Lock(picture)) {
        CDraw16::FillRect(9, 64, 16, 16, player.color);
        CDraw16::FrameRect(9, 64, 16, 16, g_colorGreen);
        CDraw16::Unlock(picture);
    }
}

void MapEditor::DrawPanel()
{
    // Runs before the picture test, so the frame's buttons match the page even while the panel
    // cannot be drawn.
    SyncFrameButtons();
    plat::Surface* picture = PanelPicture();
    if (!picture) return;
    const int px = g_mainFrame->m_cursorX, py = g_mainFrame->m_cursorY - kViewPanelTop;
    if (!CDraw16::Lock(picture)) return;
    if (m_mode == kEdUnitPanel)
        DrawPreview();
    else
        g_map.DrawMinimapCells();
    CDraw16::FillRect(kAreaLeft, kAreaTop, kAreaWidth, kAreaHeight, g_colorPanelBack);
    if (m_mode == kEdTerrainPanel) DrawPalette();
    CDraw16::Unlock(picture);

    const auto hover = [&](CTextButton& b, int index, int* hovered) {
        if (b.visible && b.HitTest(px, py)) {
            // Only a normal button lights up under the pointer, so a pressed one keeps its pressed
            // look until the release or until the pointer leaves it.
            if (b.state == CTextButton::kNormal) b.state = CTextButton::kHighlighted;
            *hovered = index;
        } else if (b.state != CTextButton::kPassive) {
            b.state = CTextButton::kNormal;
        }
        b.Draw(picture);
    };
    // The page's framed buttons share one font, the small one when a caption
    // of theirs needs it.
    ShareFramedFont(m_buttons, kEdButtonCount, picture);
    int hovered = -1;
    for (int i = 0; i < kEdButtonCount; ++i) hover(m_buttons[i], i, &hovered);
    int line = -1;
    if (m_mode == kEdUnitPanel)
        for (int i = kEdListFirst; i <= kEdListLast; ++i) hover(FrameButton(i), i, &line);
    // DrawPreview ran earlier in this call, so it picks up this line at the next draw. On other
    // pages the value is -1, which ends the preview when the unit page is next drawn.
    m_hoveredLine = line;
    DrawTexts();
    g_mainFrame->Panel().MarkDirty(kAreaLeft, kAreaTop, kAreaLeft + kAreaWidth, kAreaTop + kAreaHeight);
}

void MapEditor::PaintTerrainAt(int x, int y)
{
    if (m_mode != kEdTerrainPanel || !InView(x, y)) return;
    const MapPoint p = ToMap(x, y);
    const int brush = SelectedBrush();
    int left = 0, top = 0, right = 0, bottom = 0;   // map pixels, right and bottom exclusive
    if (brush >= kBrushFirstTerrain) {
        // Rounds as PaintAt does for stamps: x = 100 gives 116, cut to 64, which is the left edge
        // of column 2.
        left = (p.x + 16) & ~63;
        top = (p.y + 16) & ~31;
        right = left + 64;
        bottom = top + 32;
    } else {
        // The cells an item covers: each of its tiles may continue to a
        // neighbour, traced over an 11 x 11 mask around the pointer's cell.
        constexpr int kMask = 11, kCentre = 5;
        int codes[kMask][kMask] = {};
        int x0 = kCentre, y0 = kCentre, x1 = kCentre, y1 = kCentre;
        int stack[kMask * kMask][2];
        int depth = 0;
        // 0 in the mask means "not visited", so the clearing brush, whose id is 0, is traced as
        // code 1.
        codes[kCentre][kCentre] = std::max(brush, 1);
        stack[depth][0] = kCentre;
        stack[depth++][1] = kCentre;
        while (depth > 0) {
            --depth;
            const int cx = stack[depth][0], cy = stack[depth][1], code = codes[cy][cx];
            x0 = std::min(x0, cx), x1 = std::max(x1, cx), y0 = std::min(y0, cy), y1 = std::max(y1, cy);
            const CTerrainItemTile& item = g_terrainSet.m_items[code & 0xFF];
            const struct { bool on; int dx, dy, step; } next[4] = {
                {item.m_joinRight != 0, 1, 0, 1}, {item.m_joinLeft != 0, -1, 0, -1},
                {item.m_joinUp != 0, 0, -1, -12}, {item.m_joinDown != 0, 0, 1, 12}};
            for (const auto& n : next) {
                // Neighbouring parts of an item differ by 1 sideways and by 12 up or down, as the
                // palette has 12 columns.
                const int nx = cx + n.dx, ny = cy + n.dy, nc = code + n.step;
                if (!n.on || nx < 0 || ny < 0 || nx >= kMask || ny >= kMask || codes[ny][nx] != 0) continue;
                if (nc <= 0 || nc >= kTerrainItemCount) continue;
                // The code is stored before the cell is pushed, so no cell enters the stack twice
                // and its 121 places are enough.
                codes[ny][nx] = nc;
                stack[depth][0] = nx;
                stack[depth++][1] = ny;
            }
        }
        const int cellX = p.x >> kCellShift, cellY = p.y >> kCellShift;
        // Turns mask positions back into map cells: with the pointer in cell 10 and x0 = 4, the
        // left edge is cell 9. The right and bottom edges add 1 because they are exclusive.
        left = (cellX + x0 - kCentre) * kCellPixels;
        top = (cellY + y0 - kCentre) * kCellPixels;
        right = (cellX + x1 - kCentre + 1) * kCellPixels;
        bottom = (cellY + y1 - kCentre + 1) * kCellPixels;
    }
    const int sx = left - g_map.m_scrollXPx + g_map.m_viewLeft, sy = top - g_map.m_scrollYPx + g_map.m_viewTop;
    const int w = right - left, h = bottom - top;
    const MapRect view = g_map.GetViewRect();
    {
        const mapdraw::SavedClip saved;
        // Narrows the clip already in force to the view, so the frame spills neither onto the
        // panel nor outside the area being drawn. Clip edges are inclusive, hence the 1 taken from
        // the view's right and bottom.
        mapdraw::SetClip(std::max(g_drawState.clipLeft, view.left), std::max(g_drawState.clipTop, view.top),
                         std::min(g_drawState.clipRight, view.right - 1),
                         std::min(g_drawState.clipBottom, view.bottom - 1));
        CDraw16::FrameRect(sx, sy, w, h, g_colorYellow);
    }
    // Marks the framed cells for redraw, so that the old frame is wiped when the pointer moves on.
    g_map.InvalidateViewRect(MapRect{sx, sy, sx + w - 1, sy + h - 1}, CELL_REDRAW_BOTH);
}

// ---------------------------------------------------------------- registration

void RegisterMapEditor()
{
    // The handlers refer to the global editor directly and capture nothing, so they stay valid for
    // as long as the program runs.
    InstallEditorScreen(&g_mapEditor);
    Screens().Register(screen::kMapEditorInit, [](const ScreenCall&) {
        g_mapEditor.Init();
        return 1;
    });
    Screens().Register(screen::kMapEditorRestoreOptions, [](const ScreenCall&) {
        g_mapEditor.RestoreOptions();
        return 1;
    });
}
