/*
 * Turns mouse messages into game actions, choosing by g_appState whether the battle, campaign map,
 * editor or result screen gets them. A left press records where a drag began and the release
 * decides what it meant: a box selection, a click on an own unit, an order, or a panel button.
 * Panel buttons run through RunButton, and ShowPanelPage decides which of them are visible.
 * Handlers share m_hovered, the press and drag points and m_page, so a release makes sense only
 * after its press. Sounds, panel access, dialogs and the clock go through GameViewServices, whose
 * default versions mostly tolerate a missing main frame.
 */
#include "shell/game_view.h"

#include <algorithm>
#include <cstdlib>

#include "battlefield/map.h"
#include "battlefield/terrain_set.h"
#include "battlefield/view.h"
#include "engine/messages.h"
#include "engine/music.h"
#include "engine/sound_manager.h"
#include "platform/display.h"
#include "platform/msgbox.h"
#include "shell/control_panel.h"
#include "shell/editor_screen.h"
#include "shell/game_app.h"
#include "shell/game_clock.h"
#include "shell/game_doc.h"
#include "shell/main_frame.h"
#include "shell/net_session.h"
#include "shell/options.h"
#include "shell/screens.h"
#include "units/player.h"
#include "units/unit.h"
#include "units/unit_at_pixel.h"
#include "units/unit_catalog.h"
#include "units/unit_hooks.h"
#include "units/unit_orders.h"
#include "units/unit_table.h"

CGameView* g_mainView = nullptr;

namespace {

// String-table ids. The reaction words below take theirs from kReactionWords, so the message line
// in RunButton finds the same entries.
constexpr unsigned kStrQuitGame = 62044;
constexpr unsigned kStrNewHq = 62086;
const StringTableEntries kViewStrings{
    {kStrQuitGame, "Quit game?"},
    {kStrNewHq, "Transferred to new HQ."},
    {kReactionWords[REACT_NORMAL], "Normal"},
    {kReactionWords[REACT_HOLD], "Hold"},
    {kReactionWords[REACT_SCOUT], "Scout"},
    {kReactionWords[REACT_REACT], "React"},
    {kReactionWords[REACT_PATROL], "Patrol"},
};

constexpr int kSoundClick = 3;
constexpr int kSoundRefused = 13;
constexpr int kSoundNewHq = 135;
constexpr int kNewHqVolume = -1000;
constexpr int kSelectVolume = -1000;
// The result screen ignores clicks until the document's evaluation time is more than this past its
// start time: a difference of 500 still waits, 501 leaves.
constexpr int kResultLeaveDelay = 500;
// Time limit written to the document when the player confirms quitting outside a network battle.
constexpr int kQuitLimitSingle = 1500;
// A player with none of these flag bits leaves the battle at once; one or more set bits lead to
// the network exit or the confirmation question in QuitBattle.
constexpr uint32_t kQuitGoalFlags = 0x13e;
constexpr int kVolumeMax = 10;
constexpr int kBuildPageStep = 4;

// Buttons of the panel.
enum : int {
    kBtnOptions = 0, kBtnBuild = 1, kBtnChat = 2, kBtnReactions = 4, kBtnReactNormal = 5,
    kBtnReactPatrol = 6, kBtnReactHold = 7, kBtnReactScout = 8, kBtnReactReact = 9, kBtnBack = 10,
    kBtnSave = 11, kBtnLoad = 12, kBtnRestart = 13, kBtnBriefing = 14, kBtnQuit = 15, kBtnBack2 = 16,
    kBtnQuitNetwork = 17, kBtnBack3 = 18, kBtnChatLine = 19, kBtnTabVehicles = 20, kBtnTabWarriors = 21,
    kBtnTabBuildings = 22, kBtnBack4 = 23, kBtnListUp = 24, kBtnListDown = 25, kBtnChatAll = 26,
    kBtnChatEnemies = 27, kBtnChatAllies = 28, kBtnChatClear = 29, kBtnSoundFirst = 30, kBtnMusicFirst = 41,
    kBtnBuyFirst = 52, kBtnBuyLast = 61,
};

struct ReactionButton {
    int button;
    int value;
};
// Pairs each reaction button with its order value, so the button numbering need not follow the
// reaction numbering. RunButton searches this table before its other cases, and the value also
// picks the word in kReactionWords.
constexpr ReactionButton kReactionButtons[] = {
    {kBtnReactNormal, REACT_NORMAL}, {kBtnReactHold, REACT_HOLD},   {kBtnReactScout, REACT_SCOUT},
    {kBtnReactReact, REACT_REACT},   {kBtnReactPatrol, REACT_PATROL},
};

bool IsNetworkMode() { return g_gameMode == kModeJoin || g_gameMode == kModeHost; }

int LocalPlayer() { return GetUnitHooks().LocalPlayer(); }

// May be null when the player has no current unit, so callers test the result before using it.
CUnit* CurrentUnit(int local) { return g_unitTable.GetSlot(GetUnitHooks().CurrentUnit(local)); }

// Converts a screen pixel to a map pixel by removing the view's offset and adding the scroll
// position. With the view's left edge at 10 and a scroll of 640, screen x 110 becomes map x 740.
// Nothing is clamped, so a point outside the view gives a position outside the visible part of the
// map.
MapPoint ToMap(int x, int y)
{
    return MapPoint{x + g_map.m_scrollXPx - g_map.m_viewLeft, y + g_map.m_scrollYPx - g_map.m_viewTop};
}

GameViewServices& DefaultServices()
{
    // Built on first use and shared by each view that has not been given services of its own.
    static GameViewServices services;
    return services;
}

}  // namespace

// ---------------------------------------------------------------- default services

GameViewServices::GameViewServices()
{
    // These buttons stand in for the panel's while no main frame exists; they start hidden, as
    // ShowPanelPage leaves those that are not on its page.
    for (CTextButton& b : m_buttons) b.visible = 0;
}

CTextButton& GameViewServices::Button(int index)
{
    if (g_mainFrame) return g_mainFrame->Panel().Button(index);
    return m_buttons[std::clamp(index, 0, kPanelButtonCount - 1)];
}

void GameViewServices::RedrawButton(int index)
{
    if (!g_mainFrame) return;
    CControlPanel& panel = g_mainFrame->Panel();
    // Drawing is skipped while the panel is hidden, has no picture or is being redrawn. Changes to
    // the button's fields are kept and only the immediate drawing is left out.
    if (!panel.Picture() || !g_mainFrame->m_panelShown || g_mainFrame->m_panelRedraw) return;
    const CTextButton& b = panel.Button(index);
    b.Draw(panel.Picture());
    panel.MarkDirty(b.left, b.top, b.right + 1, b.bottom + 1);
}

bool GameViewServices::PanelShown() const { return g_mainFrame && g_mainFrame->m_panelShown; }
void GameViewServices::OpenPanel()
{
    if (g_mainFrame) g_mainFrame->LoadPanel(1);
}
bool GameViewServices::CornerMinimapShown() const { return g_mainFrame && g_mainFrame->m_minimapOverlay; }

bool GameViewServices::BuyUnit(const std::string& design, int player) { return ::BuyUnit(design, player) != 0; }

// Writes one page of designs into the buy buttons and returns how many lines hold text. Empty
// lines are written too, which wipes captions left from a longer page. RunButton relies on a
// return of 0 to notice that it paged past the end.
int GameViewServices::FillBuyList(int tab, int start)
{
    static const char* const kTabExtension[] = {".UNV", ".UNW", ".UNB"};
    BuildListLines lines;
    // Tabs 0, 1 and 2 choose the extension; other values fall to the nearest end, and a negative
    // start counts as 0.
    g_unitCatalog.FillBuildList(kTabExtension[std::clamp(tab, 0, 2)], std::max(start, 0), lines);
    int shown = 0;
    for (int i = 0; i < kBuildListLines; ++i) {
        Button(kBtnBuyFirst + i).caption = lines[size_t(i)];
        shown += !lines[size_t(i)].empty();
        RedrawButton(kBtnBuyFirst + i);
    }
    return shown;
}

void GameViewServices::AddMessageLine(const std::string& text)
{
    if (g_mainFrame) g_mainFrame->AddMessageLine(text);
}

void GameViewServices::SetTooltip(const std::string& text)
{
    if (g_mainFrame) g_mainFrame->m_tooltip = text;
}

std::string GameViewServices::TerrainItemName(int item) const { return GetTerrainItemName(item); }

void GameViewServices::UpdateMusic() { g_musicChooser.Update(); }

void GameViewServices::SetCursor(int index)
{
    if (g_mainFrame) g_mainFrame->m_cursorIndex = index;
}

void GameViewServices::PlaySound(int id, int volume, int pan)
{
    g_soundManager.Play(id, CSoundManager::kDefault, volume, CSoundManager::kDefault, pan);
}

int GameViewServices::GameClock() const { return g_mainFrame ? g_mainFrame->m_gameClock : 0; }

// Returns whether the clock was running before the stop. Pass that to RestoreClock, so a clock
// that was already stopped stays stopped after a dialog.
bool GameViewServices::StopClock()
{
    if (!g_mainFrame) return false;
    const bool running = g_mainFrame->m_running != 0;
    g_mainFrame->SetGameRunning(0);
    return running;
}

void GameViewServices::RestoreClock(bool running)
{
    if (g_mainFrame) g_mainFrame->SetGameRunning(running ? 1 : 0);
}

bool GameViewServices::FullScreen() const
{
    return g_mainFrame && g_mainFrame->GetDisplay() && g_mainFrame->GetDisplay()->IsFullScreen();
}
bool GameViewServices::PanelAnimating() const { return g_mainFrame && g_mainFrame->m_panelRedraw; }

bool GameViewServices::AskYesNo(const std::string& text)
{
    return plat::MessageBox(text, "Grimvast", plat::MB_YESNO) == plat::IDYES;
}

void GameViewServices::BriefingDialog() { Screens().Run(screen::kBriefingDialog); }
void GameViewServices::SaveDialog() { Screens().Run(screen::kSaveGameDialog); }
void GameViewServices::LoadDialog() { Screens().Run(screen::kLoadGameDialog); }
bool GameViewServices::LoadRestart() { return g_gameDoc.LoadRestartSnapshot() != 0; }
// Without a main frame there is nothing to carry out the exit, so the application state is set
// directly.
void GameViewServices::LeaveResultScreen()
{
    if (g_mainFrame)
        g_mainFrame->LeaveBattle();
    else
        g_appState = kStateLeaveBattle;
}
bool GameViewServices::NetworkTrouble() const { return g_netSession.Trouble(); }
int GameViewServices::SoundVolume() const { return g_options.m_soundVolume; }
void GameViewServices::SetSoundVolume(int v) { g_options.SetSoundVolume(v); }
int GameViewServices::MusicVolume() const { return g_options.m_musicVolume; }
void GameViewServices::SetMusicVolume(int v) { g_options.SetMusicVolume(v); }
void GameViewServices::EditorResetPanel() { TheEditorScreen().ResetButtons(); }
void GameViewServices::EditorExit() { TheEditorScreen().Exit(); }
void GameViewServices::EditorMarkChanged() { TheEditorScreen().MarkChanged(); }
void GameViewServices::ToEditor(MouseMessage m, unsigned flags, int x, int y) { TheEditorScreen().OnMouse(m, flags, x, y); }
int GameViewServices::EditorMode() const { return TheEditorScreen().Mode(); }

// ---------------------------------------------------------------- the view

CGameView::CGameView() : m_services(&DefaultServices()) { g_mainView = this; }

CGameView::~CGameView()
{
    // The test keeps an older view's destruction from clearing the pointer to a newer one.
    if (g_mainView == this) g_mainView = nullptr;
}

// Null goes back to the default services. The view stores just the pointer and does not delete it,
// so the object must stay alive while the view uses it.
void CGameView::SetServices(GameViewServices* services) { m_services = services ? services : &DefaultServices(); }

bool CGameView::InView(int x, int y) const
{
    const MapRect r = g_map.GetViewRect();
    // Left and top edges belong to the view, right and bottom do not: a view from 0 to 640
    // contains x 639 but not 640.
    return x >= r.left && y >= r.top && x < r.right && y < r.bottom;
}

// While the panel is still animating it counts as not ready, and presses and releases do not reach
// its buttons.
bool CGameView::PanelReady() const { return m_services->PanelShown() && !m_services->PanelAnimating(); }

// Returns the first button hit that is not passive, or -1. Buttons use panel coordinates, hence
// the subtraction of kViewPanelTop from y.
int CGameView::PanelButtonAt(int x, int y)
{
    for (int i = 0; i < kPanelButtonCount; ++i) {
        const CTextButton& b = m_services->Button(i);
        if (b.state != CTextButton::kPassive && b.HitTest(x, y - kViewPanelTop)) return i;
    }
    return -1;
}

// Tells whether a screen point lies on the minimap and which map point it stands for. The panel's
// minimap takes precedence over the corner one, which uses screen coordinates unshifted. A
// negative x marks a miss, and then the outputs are left untouched.
bool CGameView::MinimapAt(int x, int y, int* mx, int* my) const
{
    MapPoint p{-1, 0};
    if (m_services->PanelShown())
        p = g_map.MinimapToMapPoint(x, y - kViewPanelTop);
    else if (m_services->CornerMinimapShown())
        p = g_map.MinimapToMapPoint(x, y);
    if (p.x < 0) return false;
    *mx = p.x;
    *my = p.y;
    return true;
}

void CGameView::CenterOnMinimap(int x, int y)
{
    int hit = 0;
    if (m_services->PanelShown())
        hit = g_map.CenterOnMinimapPoint(x, y - kViewPanelTop);
    else if (m_services->CornerMinimapShown())
        hit = g_map.CenterOnMinimapPoint(x, y);
    // A press used for scrolling is spent, so letting the button go afterwards gives no attack
    // order.
    if (hit) m_rightPress = 0;
}

// ---------------------------------------------------------------- left button

void CGameView::OnLButtonDown(unsigned flags, int x, int y)
{
    // Recorded in every state, even when the press goes on to another screen, since OnLButtonUp
    // ignores a release without it and the box test needs both points.
    m_leftDrag = 1;
    m_pressX = m_dragX = x;
    m_pressY = m_dragY = y;
    // The press only shows the button as pushed; its action waits for the release. In battle the
    // rest of the click is also left to OnLButtonUp.
    if (g_appState == kStateBattle && PanelReady()) {
        const int hit = PanelButtonAt(x, y);
        if (hit >= 0) {
            m_services->Button(hit).state = CTextButton::kPressed;
            m_services->PlaySound(kSoundClick, CSoundManager::kDefault, CSoundManager::kDefault);
            m_services->RedrawButton(hit);
        }
        return;
    }
    if (g_appState == kStateCampaign) {
        m_services->ToCampaign(MouseMessage::LeftDown, flags, x, y);
    } else if (g_appState == kStateEditor) {
        m_services->ToEditor(MouseMessage::LeftDown, flags, x, y);
    } else if (g_appState == kStateResult) {
        if (g_gameDoc.lastEvaluation - g_gameDoc.startTime > kResultLeaveDelay) m_services->LeaveResultScreen();
    }
}

void CGameView::OnLButtonUp(unsigned flags, int x, int y)
{
    // A release whose press never reached this view must not select units or give orders.
    if (!m_leftDrag) return;
    if (g_appState == kStateEditor || g_appState == kStateCampaign) {
        if (g_appState == kStateEditor)
            m_services->ToEditor(MouseMessage::LeftUp, flags, x, y);
        else
            m_services->ToCampaign(MouseMessage::LeftUp, flags, x, y);
    } else if (g_appState == kStateBattle) {
        const int local = LocalPlayer();
        const bool inView = InView(x, y);
        m_hovered = UnitAtScreen(x, y);
        const CUnit* hovered = g_unitTable.GetSlot(m_hovered);
        // Small movements of the hand still count as a click; the distance must exceed
        // kBoxThreshold.
        const bool box = (inView && std::abs(m_pressX - m_dragX) > kBoxThreshold) ||
                         std::abs(m_pressY - m_dragY) > kBoxThreshold;
        // The order of the tests matters: a drag wins over whatever is under the pointer, then an
        // own unit is selected. Holding Ctrl skips that selection, so a click on an own unit
        // becomes an order to its position. Clicks over the panel also come through here, since
        // they may lie on its minimap.
        if (box)
            SelectByBox(local);
        else if (inView && hovered && !(flags & kMouseCtrl) && hovered->player_id == local)
            ClickOwnUnit(flags, local);
        else
            OrderAtPointer(flags, x, y, local);

        // A click over the ready panel goes to its buttons, which choose the page themselves;
        // otherwise an open sub-page closes back to the main one.
        if (!inView && PanelReady()) {
            ReleasePanelButtons(x, y);
        } else if (m_page != kPageMain) {
            ShowPanelPage(kPageMain);
        }
    }
    // Shrinks the box to a point, so the finished drag leaves no distance behind.
    m_pressX = m_dragX;
    m_pressY = m_dragY;
    m_leftDrag = 0;
}

// Makes the own units inside the dragged box the new selection. Buildings and units aboard another
// are passed over, and once kMaxSelection units are taken the higher ids are left out.
void CGameView::SelectByBox(int local)
{
    UnitHooks& hooks = GetUnitHooks();
    // Sorting the corners first lets the player drag in any direction.
    const MapPoint a = ToMap(std::min(m_pressX, m_dragX), std::min(m_pressY, m_dragY));
    const MapPoint b = ToMap(std::max(m_pressX, m_dragX), std::max(m_pressY, m_dragY));
    int taken = 0;
    for (int id = 1; id <= g_unitTable.GetHighestId(); ++id) {
        CUnit* u = g_unitTable.GetSlot(id);
        if (!u || u->player_id != local) continue;
        const bool inside = u->pos.x >= a.x && u->pos.x <= b.x && u->pos.y >= a.y && u->pos.y <= b.y;
        if (inside && taken < kMaxSelection && !IsUnitOfKind(u, UnitKind::Building) && !u->IsAboard()) {
            // Each unit taken replaces the one before as current: with ids 3, 5 and 9 in the box,
            // 9 ends up current.
            hooks.SetCurrentUnit(local, id);
            u->Select(1);
            ++taken;
        } else if (u->IsSelected()) {
            // Units not taken lose their selection. The current unit is cleared only if it is this
            // one, so a unit already taken from the box stays current.
            u->Select(0);
            if (hooks.CurrentUnit(local) == id) hooks.SetCurrentUnit(local, 0);
        }
    }
}

// Selects the unit under the pointer. The caller has already checked that m_hovered names a unit
// of the local player, so it is used here without a null test. Shift adds or removes one unit; a
// plain click replaces the whole selection.
void CGameView::ClickOwnUnit(unsigned flags, int local)
{
    UnitHooks& hooks = GetUnitHooks();
    CUnit* hovered = g_unitTable.GetSlot(m_hovered);
    if (flags & kMouseShift) {
        // Removal comes before the size check, so a full group can still be reduced. If the
        // removed unit was current, the player is left with no current unit even when others
        // remain selected.
        if (hovered->IsSelected()) {
            hovered->Select(0);
            if (hooks.CurrentUnit(local) == m_hovered) hooks.SetCurrentUnit(local, 0);
            return;
        }
        int selected = 0;
        for (int id = 1; id <= g_unitTable.GetHighestId(); ++id)
            if (const CUnit* u = g_unitTable.GetSlot(id); u && u->player_id == local && u->IsSelected()) ++selected;
        // A full group takes no further unit, and the current unit and its voice stay as they
        // were.
        if (selected >= kMaxSelection) return;
        hovered->Select(1);
    } else {
        hovered->Select(1);
        for (int id = 1; id <= g_unitTable.GetHighestId(); ++id) {
            CUnit* u = g_unitTable.GetSlot(id);
            if (u && id != m_hovered && u->player_id == local && u->IsSelected()) u->Select(0);
        }
    }
    hooks.SetCurrentUnit(local, m_hovered);
    SpeakSelected(m_hovered);
}

void CGameView::SpeakSelected(int unitId)
{
    const CUnit* u = g_unitTable.GetSlot(unitId);
    // Units that cannot move stay silent, as do those whose voice lookup gives a negative id.
    if (!u || u->GetMoveMode() == MOVE_NONE) return;
    const int voice = u->VoiceSound(kVoiceSelected);
    if (voice < 0) return;
    const MapSoundPlace place = MapSoundPlaceAt(u->pos.x, u->pos.y);
    // The unit's place on the map sets loudness and pan: an attenuation of -300 gives a volume of
    // -1300.
    m_services->PlaySound(voice, place.attenuation + kSelectVolume, place.pan);
}

// Sends a move order, or with Shift a point order, to the map position under the pointer. The
// minimap is tried first, so a click on it means the distant place it shows rather than the ground
// drawn behind it. Points on neither the minimap nor the view do nothing.
void CGameView::OrderAtPointer(unsigned flags, int x, int y, int local)
{
    int mx = 0, my = 0;
    if (!MinimapAt(x, y, &mx, &my)) {
        if (!InView(x, y)) return;
        const MapPoint p = ToMap(x, y);
        mx = p.x;
        my = p.y;
    }
    if (flags & kMouseShift)
        OrderPointOrder(0, mx, my, local);
    else
        OrderMove(0, mx, my, local);
}

// Ends a click over the panel. The release point decides which button runs, whichever one was
// pressed, and the other buttons that are not passive go back to normal.
void CGameView::ReleasePanelButtons(int x, int y)
{
    int hit = -1;
    for (int i = 0; i < kPanelButtonCount; ++i) {
        CTextButton& b = m_services->Button(i);
        if (b.state == CTextButton::kPassive) continue;
        if (hit < 0 && b.HitTest(x, y - kViewPanelTop)) {
            hit = i;
            b.state = CTextButton::kHighlighted;
            m_services->RedrawButton(i);
        } else {
            b.state = CTextButton::kNormal;
        }
    }
    // The action runs after the loop because it may switch pages or open a dialog. A click that
    // hits no button goes to the current unit, in panel coordinates.
    if (hit >= 0) {
        RunButton(hit);
    } else if (CUnit* u = CurrentUnit(LocalPlayer())) {
        u->OnPanelClick(x, y - kViewPanelTop);
    }
}

void CGameView::OnLButtonDblClk(unsigned flags, int x, int y)
{
    if (g_appState == kStateEditor) {
        m_services->ToEditor(MouseMessage::LeftDouble, flags, x, y);
        return;
    }
    if (g_appState == kStateCampaign) {
        m_services->ToCampaign(MouseMessage::LeftDouble, flags, x, y);
        return;
    }
    if (g_appState != kStateBattle || !InView(x, y)) return;
    m_hovered = UnitAtScreen(x, y);
    const CUnit* u = g_unitTable.GetSlot(m_hovered);
    const int local = LocalPlayer();
    if (!u || u->player_id != local) return;
    // An own headquarters becomes the base and opens the build page, while a vehicle carrying
    // something gets an unload order. Other units ignore a double click.
    if (u->IsHQ())
        DoubleClickOwnUnit(m_hovered, local);
    else if (IsUnitOfKind(u, UnitKind::Vehicle) && u->IsCarrying())
        OrderUnload(m_hovered, 1);
}

// Makes the clicked headquarters the player's base if it is not already, then shows the build
// page. The caller passes the id of an existing headquarters owned by the local player.
void CGameView::DoubleClickOwnUnit(int unitId, int local)
{
    UnitHooks& hooks = GetUnitHooks();
    const CUnit* hq = g_unitTable.GetSlot(unitId);
    const MapPoint base = hooks.BasePosition(local);
    // A negative x means there is no base yet. Otherwise the unit standing at the base position is
    // compared, so double-clicking the present base just opens the page, with no message or sound.
    if (base.x < 0 || UnitAtPixel(base.x, base.y) != unitId) {
        m_services->AddMessageLine(ResourceString(kStrNewHq));
        m_services->PlaySound(kSoundNewHq, kNewHqVolume, CSoundManager::kDefault);
        // A tribe byte from a file or a peer becomes a faction only within 0..6.
        const int tribe = std::clamp<int>(hq->clan_id, 0, kMaxClan);
        const int faction = hooks.Faction(local);
        // Tribe 0 keeps the player's faction: with faction 2, a headquarters of tribe 0 leaves 2,
        // while one of tribe 5 changes it to 5.
        hooks.MoveBase(local, hq->pos, tribe != 0 && tribe != faction ? tribe : faction);
    }
    // The panel is opened before its page is chosen, as the page can also be asked for while the
    // panel is closed.
    if (!m_services->PanelShown()) m_services->OpenPanel();
    ShowPanelPage(kPageBuild);
}

// ---------------------------------------------------------------- right button

void CGameView::OnRButtonDown(unsigned flags, int x, int y)
{
    m_rightPress = 1;
    // The campaign screen takes the press whole, so the battle minimap is not consulted there.
    if (g_appState == kStateCampaign) {
        m_services->ToCampaign(MouseMessage::RightDown, flags, x, y);
        return;
    }
    CenterOnMinimap(x, y);
    if (g_appState == kStateEditor) m_services->ToEditor(MouseMessage::RightDown, flags, x, y);
}

void CGameView::OnRButtonUp(unsigned flags, int x, int y)
{
    // The attack order is given on release and only if the press still stands; one spent on the
    // minimap does nothing here.
    if (g_appState == kStateBattle && m_rightPress) {
        m_hovered = UnitAtScreen(x, y);
        // A release outside the view gives no order, though the press is still cleared below.
        if (InView(x, y)) {
            const MapPoint p = ToMap(x, y);
            OrderAttack(0, p.x, p.y, LocalPlayer());
        }
    } else if (g_appState == kStateCampaign) {
        m_services->ToCampaign(MouseMessage::RightUp, flags, x, y);
    } else if (g_appState == kStateEditor) {
        m_services->ToEditor(MouseMessage::RightUp, flags, x, y);
    }
    m_rightPress = 0;
}

// ---------------------------------------------------------------- pointer

void CGameView::OnMouseMove(unsigned flags, int x, int y)
{
    if (g_appState == kStatePaused || g_appState == kStateResult) return;
    if (g_appState == kStateCampaign) {
        m_services->ToCampaign(MouseMessage::Move, flags, x, y);
        // The start is moved up to the last drag point before the new one is stored, so the two
        // points span just the latest movement. Going from x 100 to 104 gives a start of 100 and
        // an end of 104.
        m_pressX = m_dragX;
        m_pressY = m_dragY;
    } else if (m_rightPress) {
        CenterOnMinimap(x, y);
        m_rightPress = 1;   // dragging over the minimap keeps the press
    }
    if (m_leftDrag) {
        m_dragX = x;
        m_dragY = y;
    }
    MapPointerMoved(x, y, m_leftDrag != 0, m_services->FullScreen() || !m_services->PanelAnimating());
    if (g_appState == kStateEditor) {
        m_services->ToEditor(MouseMessage::Move, flags, x, y);
        // Here the start follows after the drag point is updated, so the two coincide and no box
        // grows in the editor.
        m_pressX = m_dragX;
        m_pressY = m_dragY;
    }
}

// Gives the drag's start and present end in screen pixels, unsorted, so the end may lie left of or
// above the start. Without a drag it returns false and leaves the outputs alone.
bool CGameView::GetDragPoints(int* x0, int* y0, int* x1, int* y1) const
{
    if (!m_leftDrag) return false;
    *x0 = m_pressX;
    *y0 = m_pressY;
    *x1 = m_dragX;
    *y1 = m_dragY;
    return true;
}

void CGameView::UpdateScrollAndCursor(unsigned flags, int x, int y)
{
    MapScrollTick(m_services->FullScreen() || !m_services->PanelAnimating());
    if (g_appState == kStateBattle && m_services->MusicVolume() > 0) m_services->UpdateMusic();
    if (g_appState == kStateCampaign) return;
    if (InView(x, y)) {
        // The old unit's mark must go before m_hovered is overwritten, or that unit would keep it
        // with nothing left to clear it.
        if (CUnit* before = g_unitTable.GetSlot(m_hovered)) before->SetHovered(0);
        m_hovered = UnitAtScreen(x, y);
        ChooseCursor(flags, x, y);
    } else {
        // Off the battlefield (over the panel) no unit is under the pointer:
        // the last one's name tag goes.
        if (CUnit* before = g_unitTable.GetSlot(m_hovered)) before->SetHovered(0);
        m_hovered = 0;
        m_services->SetTooltip(std::string());
        if (!m_services->Button(kBtnBuild).visible) m_services->SetCursor(kPointerArrow);
    }
    // Comes last so that the waiting pointer overrides whatever was chosen above.
    if (m_services->NetworkTrouble()) m_services->SetCursor(kPointerWait);
}

// Picks the pointer and tooltip for a position inside the view, and turns the guns of selected
// vehicles towards it. It expects m_hovered to be up to date, which UpdateScrollAndCursor sees to
// just before the call.
void CGameView::ChooseCursor(unsigned flags, int x, int y)
{
    const int local = LocalPlayer();
    const MapPoint p = ToMap(x, y);
    const CUnit* current = CurrentUnit(local);
    CUnit* hovered = g_unitTable.GetSlot(m_hovered);
    // Shroud is tested first, so neither units nor terrain names show through it.
    if (g_map.GetCellFlags(p.x >> kCellShift, p.y >> kCellShift) & CELL_SHROUD) {
        m_services->SetTooltip(std::string());
        m_services->SetCursor(kPointerNoGo);
    } else if (hovered) {
        // Another player's stealthed unit is not marked as hovered, while one's own always is.
        if (!hovered->IsStealthed() || hovered->player_id == local) hovered->SetHovered(1);
        if (hovered->player_id == local) {
            // Ctrl over an own unit shows the enter pointer only when the current unit can go in;
            // otherwise it is the ordinary pointer for own units.
            const bool enter = (flags & kMouseCtrl) && current && current->CanEnter(m_hovered);
            m_services->SetCursor(enter ? kPointerEnter : kPointerOwn);
        } else if (!GetPlayer(local).IsAlliedWith(hovered->player_id)) {
            m_services->SetCursor(current && current->IsEnemyAt(p.x, p.y) ? kPointerTarget : kPointerEnemy);
        }
        m_services->SetTooltip(std::string());
    } else {
        m_services->SetCursor(current && current->CanOccupy(p.x, p.y) ? kPointerGo : kPointerNoGo);
        const int cx = p.x >> kCellShift, cy = p.y >> kCellShift;
        // The name of a hidden terrain item is withheld in play, but the editor shows it.
        const bool hidden = (g_map.GetCellFlags(cx, cy) & CELL_ITEM_HIDDEN) && g_appState != kStateEditor;
        m_services->SetTooltip(hidden ? std::string() : m_services->TerrainItemName(g_map.GetItem(cx, cy)));
    }
    // Vehicles turn their guns after the pointer; in a network battle the
    // end-of-turn message carries the point instead.
    if (!IsNetworkMode()) {
        for (int id = 1; id <= g_unitTable.GetHighestId(); ++id) {
            CUnit* u = g_unitTable.GetSlot(id);
            // Vehicles already attacking keep their target, which following the pointer would
            // otherwise replace.
            if (u && u->player_id == local && u->IsSelected() && !u->IsAttacking() &&
                IsUnitOfKind(u, UnitKind::Vehicle))
                u->SetTarget(p.x, p.y);
        }
    }
    // The editor overrides the battle pointers chosen above, except in its mode 2.
    if (g_appState == kStateEditor && m_services->EditorMode() != 2) m_services->SetCursor(kPointerArrow);
}

// ---------------------------------------------------------------- panel

void CGameView::LightVolumeRow(int first, int volume)
{
    const int v = std::min(volume, kVolumeMax);
    for (int i = 0; i <= kVolumeMax; ++i) {
        const bool lit = v < 0 ? i == 0 : i <= v;
        m_services->Button(first + i).colour = lit ? kButtonTextNormal : 0;
    }
}

void CGameView::RefreshBuildList() { m_services->FillBuyList(m_buildTab, m_buildStart); }

// Switches the panel to a page by hiding all buttons and then showing those that belong to it, so
// no button of the previous page can linger. Pages that show changing content refill it here.
void CGameView::ShowPanelPage(int page)
{
    for (int i = 0; i < kPanelButtonCount; ++i) m_services->Button(i).visible = 0;
    const auto show = [this](std::initializer_list<int> buttons) {
        for (int b : buttons) m_services->Button(b).visible = 1;
    };
    switch (page) {
    case kPageBuild:
        show({kBtnTabVehicles, kBtnTabWarriors, kBtnTabBuildings, kBtnBack4, kBtnListUp, kBtnListDown});
        for (int b = kBtnBuyFirst; b <= kBtnBuyLast; ++b) show({b});
        RefreshBuildList();
        break;
    case kPageChat:
        // The underscore marks the typing position and is in the caption only; m_chat stays
        // without it.
        m_services->Button(kBtnChatLine).caption = m_chat + "_";
        show({kBtnChatLine, kBtnChatAll, kBtnChatEnemies, kBtnChatAllies, kBtnChatClear});
        break;
    case kPageOptions:
        // Saving, loading and restarting are offered in single mode only. Modes other than single
        // and campaign get the network quit button.
        if (g_gameMode == kModeSingle)
            show({kBtnSave, kBtnLoad, kBtnRestart, kBtnBriefing, kBtnQuit, kBtnBack2});
        else if (g_gameMode == kModeCampaign)
            show({kBtnBriefing, kBtnQuit, kBtnBack2});
        else
            show({kBtnQuitNetwork, kBtnBack3});
        for (int i = 0; i <= kVolumeMax; ++i) show({kBtnSoundFirst + i, kBtnMusicFirst + i});
        LightVolumeRow(kBtnSoundFirst, m_services->SoundVolume());
        LightVolumeRow(kBtnMusicFirst, m_services->MusicVolume());
        break;
    case kPageReactions:
        show({kBtnReactNormal, kBtnReactPatrol, kBtnReactHold, kBtnReactScout, kBtnReactReact, kBtnBack});
        break;
    default:
        // An unknown page number is turned into the main page, so m_page holds a page that was
        // really shown.
        page = kPageMain;
        show({kBtnOptions, kBtnBuild, kBtnReactions});
        if (IsNetworkMode()) show({kBtnChat});
        break;
    }
    m_page = page;
}

// Called after loading or restarting, when the open page and the build button's colour may no
// longer fit the battle.
void CGameView::ResetPanel()
{
    ShowPanelPage(kPageMain);
    if (g_unitTable.FindPlayerHQ(LocalPlayer())) m_services->Button(kBtnBuild).colour = kBuildButtonReady;
}

// Carries out the action of a panel button. Reactions, volumes and buy lines are handled first by
// table or range, and the rest by the switch; an unknown index does nothing.
void CGameView::RunButton(int index)
{
    // Wraps modal dialogs so the game stands still meanwhile, then puts the clock back as it was,
    // running or not.
    const auto withClockStopped = [this](auto fn) {
        const bool running = m_services->StopClock();
        fn();
        m_services->RestoreClock(running);
    };
    for (const ReactionButton& r : kReactionButtons) {
        if (r.button != index) continue;
        // The word as a string-table message line: "[Normal]".
        m_services->AddMessageLine("[" + ResourceString(kReactionWords[r.value]) + "]");
        OrderReaction(0, r.value);
        return;
    }
    if (index >= kBtnSoundFirst && index < kBtnSoundFirst + 11) {
        // The position in the row is the volume: button 37 sets sound volume 7. The row is lit
        // from the value read back, so it shows what was actually stored.
        m_services->SetSoundVolume(index - kBtnSoundFirst);
        LightVolumeRow(kBtnSoundFirst, m_services->SoundVolume());
        // Played after the change, so the click is heard with the new setting.
        m_services->PlaySound(kSoundClick, CSoundManager::kDefault, CSoundManager::kDefault);
        return;
    }
    if (index >= kBtnMusicFirst && index < kBtnMusicFirst + 11) {
        m_services->SetMusicVolume(index - kBtnMusicFirst);
        LightVolumeRow(kBtnMusicFirst, m_services->MusicVolume());
        return;
    }
    if (index >= kBtnBuyFirst && index <= kBtnBuyLast) {
        const std::string& caption = m_services->Button(index).caption;
        // The design name is the part of the caption before the tab. An empty line has no tab, so
        // clicking it gives the refusal sound, just as a failed purchase does.
        const size_t tab = caption.find('\t');
        if (tab == std::string::npos || !m_services->BuyUnit(caption.substr(0, tab), LocalPlayer()))
            m_services->PlaySound(kSoundRefused, CSoundManager::kDefault, CSoundManager::kDefault);
        return;
    }
    switch (index) {
    case kBtnOptions: ShowPanelPage(kPageOptions); break;
    case kBtnBuild:
        // Building needs a headquarters, and its presence is checked at each click because it can
        // be lost or gained during the battle.
        if (g_unitTable.FindPlayerHQ(LocalPlayer())) {
            m_services->Button(kBtnBuild).colour = kBuildButtonReady;
            ShowPanelPage(kPageBuild);
        } else {
            m_services->PlaySound(kSoundRefused, CSoundManager::kDefault, CSoundManager::kDefault);
        }
        break;
    case kBtnChat: ShowPanelPage(kPageChat); break;
    case kBtnReactions: ShowPanelPage(kPageReactions); break;
    case kBtnBack:
    case kBtnBack2:
    case kBtnBack3:
    case kBtnBack4: ShowPanelPage(kPageMain); break;
    case kBtnSave:
        if (g_gameMode == kModeSingle) withClockStopped([this] { m_services->SaveDialog(); });
        break;
    case kBtnLoad:
        if (g_gameMode == kModeSingle) {
            withClockStopped([this] { m_services->LoadDialog(); });
            // The loaded battle may differ in mode or headquarters, so the panel is set up afresh.
            ResetPanel();
        }
        break;
    case kBtnRestart:
        m_services->LoadRestart();
        ResetPanel();
        break;
    case kBtnBriefing: withClockStopped([this] { m_services->BriefingDialog(); }); break;
    case kBtnQuit:
    case kBtnQuitNetwork: QuitBattle(); break;
    case kBtnTabVehicles:
    case kBtnTabWarriors:
    case kBtnTabBuildings:
        for (int b = kBtnTabVehicles; b <= kBtnTabBuildings; ++b)
            m_services->Button(b).colour = b == index ? kButtonTextLit : kButtonTextNormal;
        m_buildTab = index - kBtnTabVehicles;
        // Each tab starts at its first design, as an offset from a longer list could lie past the
        // end of this one.
        m_buildStart = 0;
        ShowPanelPage(kPageBuild);
        break;
    case kBtnListUp:
        if (m_buildStart > 1) m_buildStart -= kBuildPageStep;
        RefreshBuildList();
        break;
    case kBtnListDown:
        // Tries the next page and steps back if it is empty. From start 8 it asks for 12, and if
        // nothing comes it returns to 8 and refills, because the failed try has already blanked
        // the captions.
        m_buildStart += kBuildPageStep;
        if (m_services->FillBuyList(m_buildTab, m_buildStart) == 0) {
            m_buildStart -= kBuildPageStep;
            RefreshBuildList();
        }
        break;
    case kBtnChatAll:
    case kBtnChatEnemies:
    case kBtnChatAllies:
        // The three buttons become 0 for all, 1 for enemies and 2 for allies.
        SendChat(index - kBtnChatAll);
        ShowPanelPage(kPageMain);
        break;
    case kBtnChatClear:
        m_chat.clear();
        m_services->Button(kBtnChatLine).caption.clear();
        ShowPanelPage(kPageMain);
        break;
    default: break;
    }
}

// Leaves the battle for the local player in one of three ways: at once when none of the quit flags
// is set, through the shared network exit, or after a confirmation that turns the battle into a
// loss of all the player's units. Outside the battle state it does nothing.
void CGameView::QuitBattle()
{
    if (g_appState != kStateBattle) return;
    const int local = LocalPlayer();
    CPlayer& player = GetPlayer(local);
    if (!(player.flags & kQuitGoalFlags)) {
        g_appState = kStateLeaveBattle;
        return;
    }
    if (IsNetworkMode()) {
        // The battle is shared: this machine leaves it and the others drop
        // its player at one turn, rather than its score and clock changing
        // here alone.
        GameClockServices services;
        LeaveNetworkBattle(g_gameDoc, services);
        return;
    }
    // The time is read before the clock is stopped for the question, and it becomes the new start
    // time if the answer is yes.
    const int now = m_services->GameClock();
    const bool running = m_services->StopClock();
    if (m_services->AskYesNo(ResourceString(kStrQuitGame))) {
        g_unitTable.KillAllOfPlayer(local);
        player.score = -1;
        // Setting both times to the same moment makes the elapsed time zero, so the new limit
        // counts from the quit and not from the start of the battle.
        g_gameDoc.startTime = g_gameDoc.lastEvaluation = now;
        g_gameDoc.timeLimit = kQuitLimitSingle;
    }
    // Runs for either answer; after a refusal this is the only thing left to undo.
    m_services->RestoreClock(running);
}
