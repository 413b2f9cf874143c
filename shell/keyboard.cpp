// The keyboard side of the battlefield view: arrow keys scroll on key down,
// every hotkey acts on key up, characters fill the chat line of a network
// battle (sent as the chat message) and give the editor's unit keys.
//
// Keys arrive as virtual-key codes with repeats and the characters between
// a key's press and its release (platform/keys.h).  What a hotkey changes in
// shared battle state goes through the orders or, for a player record,
// through the network session, so that in a network battle it takes effect
// in its turn on every machine.

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "battlefield/map.h"
#include "battlefield/view.h"
#include "engine/game_message.h"
#include "engine/gamemath.h"
#include "engine/messages.h"
#include "engine/sound_manager.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "shell/campaign_seam.h"
#include "shell/game_app.h"
#include "shell/game_doc.h"
#include "shell/game_view.h"
#include "shell/main_frame.h"
#include "shell/net_session.h"
#include "units/building.h"
#include "units/player.h"
#include "units/roster.h"
#include "units/unit.h"
#include "units/unit_hooks.h"
#include "units/unit_orders.h"
#include "units/unit_table.h"
#include "units/vehicle.h"

namespace {

constexpr unsigned kStrEnemyNow = 62075;
constexpr unsigned kStrAllyNow = 62076;
constexpr unsigned kStrQuickSave = 62083;
constexpr unsigned kStrQuickLoad = 62084;
constexpr unsigned kStrQuickSaveFailed = 63101;
constexpr unsigned kStrQuickLoadFailed = 63102;
const StringTableEntries kKeyboardStrings{
    {kStrEnemyNow, "is now an enemy."},
    {kStrAllyNow, "is now an ally."},
    {kStrQuickSave, "Quick Save Game?"},
    {kStrQuickLoad, "Load Game?"},
    {kStrQuickSaveFailed, "Quick save failed"},
    {kStrQuickLoadFailed, "Quick load failed"},
};

constexpr int kBtnBuild = 1;
constexpr int kBtnChatLine = 19;
constexpr int kSoundPause = 1;
constexpr int kSoundRefused = 13;
constexpr int kSoundEnemy = 133;
constexpr int kSoundAlly = 134;
constexpr int kEnemyVolume = -1000;
constexpr int kResultKeyDelay = 500;
constexpr int kUnloadAll = 30;
constexpr int kEditorEjectLimit = 20;
constexpr int kCheatCredits = 10000;
constexpr uint32_t kPlayerGoalMet = 0x100;
// The 10 are 6 bytes before the text and 4 zero bytes after it, the first of which ends the
// string.
constexpr int kChatLengthExtra = 10;   // the transport's length: text + 10
constexpr int kHeadingStep = 10;

const int kDefault = CSoundManager::kDefault;

bool IsNetworkMode() { return g_gameMode == kModeJoin || g_gameMode == kModeHost; }
// Wider than a comparison with kModeSingle: every mode other than join and host counts. The A key
// and the Ctrl+Shift digits compare with kModeSingle itself.
bool IsSingleMode() { return !IsNetworkMode(); }
bool InBattle() { return g_appState == kStateBattle; }
bool InEditor() { return g_appState == kStateEditor; }
int LocalPlayer() { return GetUnitHooks().LocalPlayer(); }
// The result can be null, so callers test it before use.
CUnit* CurrentUnit(int local) { return g_unitTable.GetSlot(GetUnitHooks().CurrentUnit(local)); }

// `value` is both the reaction handed to OrderReaction and the index into kReactionWords, so a new
// entry needs a word at that index too.
struct ReactionKey {
    int key;
    int value;
};
constexpr ReactionKey kReactionKeys[] = {
    {'H', REACT_HOLD}, {'N', REACT_NORMAL}, {'P', REACT_PATROL}, {'R', REACT_REACT}, {'S', REACT_SCOUT},
};

}  // namespace

// ---------------------------------------------------------------- default services

void GameViewServices::ShowPanel(bool on)
{
    if (g_mainFrame) g_mainFrame->LoadPanel(on ? 1 : 0);
}

void GameViewServices::StartClock()
{
    if (g_mainFrame && !g_mainFrame->m_running) g_mainFrame->SetGameRunning(1);
}

void GameViewServices::RefreshPanel()
{
    if (g_mainFrame) g_mainFrame->Services().RefreshPanel();
}

void GameViewServices::RefreshEditorPanel()
{
    if (g_mainFrame) g_mainFrame->Services().EditorDrawPanel();
}

void GameViewServices::RefreshCampaignPanel()
{
    if (g_mainFrame) g_mainFrame->Services().CampaignDrawStatusPanel();
}

void GameViewServices::QuitCampaign() { GetCampaignScreen().QuitCampaign(); }
void GameViewServices::SetCampaignEvent(int event) { GetCampaignScreen().SetPendingEvent(event); }

void GameViewServices::ToCampaign(MouseMessage m, unsigned flags, int x, int y)
{
    GetCampaignScreen().Mouse(m, flags, x, y);
}

// Shares m_pauseStart with CMainFrame::SetGameRunning, where 0 means that no pause is being
// measured. On at tick 5000 and off at 8000 adds 3000 to m_pausedTotal; game time is the tick
// count less that total, so it goes on from where it stood. Off without a preceding on adds
// nothing.
void GameViewServices::PauseClock(bool on)
{
    if (!g_mainFrame) return;
    const int now = static_cast<int>(plat::GetTickCount());
    if (on) {
        g_mainFrame->m_pauseStart = now;
    } else {
        if (g_mainFrame->m_pauseStart > 0) g_mainFrame->m_pausedTotal += now - g_mainFrame->m_pauseStart;
        g_mainFrame->m_pauseStart = 0;
    }
}

void GameViewServices::SetCornerMinimap(bool on)
{
    if (!g_mainFrame) return;
    // The choice is stored even while the panel is shown. RenderFrame draws the minimap only with
    // the panel hidden, so it then shows up once the panel goes.
    g_mainFrame->m_minimapOverlay = on ? 1 : 0;
    if (g_mainFrame->m_panelShown) return;
    // The rectangle's right and bottom edges are inclusive: a map 128 wide takes x 512 to 639,
    // against the screen's lower right corner.
    if (on)
        g_map.SetMinimapRect(MapRect{640 - g_map.GetWidth(), 480 - g_map.GetHeight(), 639, 479});
    g_map.ReapplyScroll();
}

bool GameViewServices::QuickSave(std::string* why)
{
    const bool ok = g_gameDoc.QuickSave() != 0;
    // `why` may be null, and it is written only on failure; after a success the caller's string is
    // unchanged.
    if (!ok && why) *why = g_gameDoc.LastError();
    return ok;
}

bool GameViewServices::QuickLoad(std::string* why)
{
    const bool ok = g_gameDoc.QuickLoad() != 0;
    if (!ok && why) *why = g_gameDoc.LastError();
    return ok;
}

std::vector<uint8_t> MakeChatMessage(const std::string& text)
{
    std::vector<uint8_t> msg = MakeGameMessage(kGmChat);
    // Replaces the whole content of the message just made, so the type has to be written again
    // below. "Red: hi" has 7 characters and gives 17 bytes: the text in bytes 6 to 12 and zeros
    // from 13 on, which end the string.
    msg.assign(text.size() + kChatLengthExtra, 0);
    msg[0] = static_cast<uint8_t>(kGmChat);
    std::copy(text.begin(), text.end(), msg.begin() + 6);
    return msg;
}

void GameViewServices::SendChat(int to, const std::string& text)
{
    const std::vector<uint8_t> msg = MakeChatMessage(g_callsign + ": " + text);
    if (to == 0) {
        g_netSession.SendGameMessage(msg, 0);
        return;
    }
    // To some players only: outside the turns, to each of them alone, so
    // that nobody else holds the line or misses a number of the sender's
    // turn.
    std::vector<uint8_t> line = msg;
    // Only the type byte differs from the public message; the layout stays the same.
    line[0] = static_cast<uint8_t>(kGmPrivateChat);
    const int local = LocalPlayer();
    const CPlayer& me = GetPlayer(local);
    for (int p = 1; p < kPlayerCount; ++p) {
        const CPlayer& other = GetPlayer(p);
        // (A network id of 0 would address everybody.)
        if (p == local || other.GetName().empty() || other.controller != kControllerHuman || other.network_id == 0)
            continue;
        // The two truth values must agree: an ally gets the line when `to` is 2, a player who is
        // not an ally when it is 1. The local player's own alliance mask decides, whatever the
        // other side has set.
        if (me.IsAlliedWith(p) == (to == 2)) g_netSession.SendGameMessage(line, static_cast<uint32_t>(other.network_id));
    }
}

// ---------------------------------------------------------------- key down

void CGameView::OnKeyDown(int virtualKey)
{
    // A pause stops only the scrolling. The switch below runs for any key, not just for the
    // arrows.
    if (g_appState != kStatePaused) ScrollMapForKey(virtualKey);
    switch (g_appState) {
    case kStateBattle: m_services->RefreshPanel(); break;
    case kStateCampaign: m_services->RefreshCampaignPanel(); break;
    case kStateEditor: m_services->RefreshEditorPanel(); break;
    case kStateResult:
        // Held keys repeat, so a key still down from the battle would otherwise close the result
        // screen as soon as it opened.
        if (g_gameDoc.lastEvaluation - g_gameDoc.startTime > kResultKeyDelay) m_services->LeaveResultScreen();
        break;
    default: break;
    }
}

// ---------------------------------------------------------------- key up

void CGameView::OnKeyUp(int key, unsigned mods)
{
    // On the chat page the keys are text for OnChar; without this exit, each letter typed would
    // also run its hotkey when released.
    if (g_appState == kStateResult || m_page == kPageChat) return;
    const bool ctrl = (mods & plat::kKeyCtrl) != 0;
    const bool shift = (mods & plat::kKeyShift) != 0;
    if (GlobalKey(key, ctrl, shift)) return;
    // The virtual-key codes of digits and letters equal their ASCII capitals, so character ranges
    // can sort them, whether or not Shift is held.
    if (key >= '0' && key <= '9') {
        DigitKey(key, ctrl, shift);
        return;
    }
    if (key >= 'A' && key <= 'Z') {
        LetterKey(key, ctrl, shift);
        return;
    }
    FunctionKey(key, shift);
}

// Returns true when the key belongs to this group, even if it does nothing in the present state,
// so that OnKeyUp looks no further.
bool CGameView::GlobalKey(int key, bool /*ctrl*/, bool /*shift*/)
{
    const int local = LocalPlayer();
    switch (key) {
    case plat::VK_TAB:
    case plat::VK_F12:
        // The clock starts first because the panel's opening and closing art advances with the
        // rendered frames, and the battle's regular rendering needs a running clock.
        m_services->StartClock();
        m_services->ShowPanel(!m_services->PanelShown());
        if (InBattle()) RefreshBuildList();
        if (InEditor()) m_services->EditorResetPanel();
        return true;
    case plat::VK_PAUSE:
        // The paused state runs no game steps, while a network battle needs this machine to keep
        // executing its turns.
        if (IsSingleMode()) TogglePause();
        return true;
    case plat::VK_ESCAPE:
        for (int id = 1; id <= g_unitTable.GetHighestId(); ++id) {
            CUnit* u = g_unitTable.GetSlot(id);
            if (u && u->player_id == local && u->IsSelected()) u->Select(0);
        }
        // Unit 0 stands for no current unit; clearing the selection flags alone would leave the
        // old one in place.
        GetUnitHooks().SetCurrentUnit(local, 0);
        return true;
    case plat::VK_HOME:
        if (InBattle() || InEditor()) {
            const CUnit* u = CurrentUnit(local);
            // A current unit with a negative x has no place on the map, so the base is used
            // instead. CentreOn ignores the base as well if its x is negative.
            const MapPoint p = u && u->pos.x >= 0 ? u->pos : GetUnitHooks().BasePosition(local);
            CentreOn(p.x, p.y);
        }
        return true;
    case plat::VK_DELETE:
        if (InEditor()) DeleteSelectedInEditor();
        return true;
    default: return false;
    }
}

// The frame's m_running stays on during the pause, so frames are still drawn, now with the pause
// text. PauseClock keeps the paused span out of game time; in other states the key does nothing.
void CGameView::TogglePause()
{
    if (g_appState == kStateBattle) {
        m_services->PlaySound(kSoundPause, kDefault, kDefault);
        m_pausedState = kStateBattle;
        g_appState = kStatePaused;
        m_services->PauseClock(true);
        g_map.ReapplyScroll();
    } else if (g_appState == kStatePaused) {
        m_services->PlaySound(kSoundPause, kDefault, kDefault);
        g_appState = m_pausedState;
        m_services->PauseClock(false);
        g_map.ReapplyScroll();
    }
}

void CGameView::CentreOn(int x, int y)
{
    if (x < 0) return;
    // Turns pixels into cells and steps back half a view to get the top left cell: a point in
    // column 50 of a view 20 columns wide scrolls to column 40.
    g_map.ScrollTo(x / kCellPixels - g_map.m_viewCols / 2, y / kCellPixels - g_map.m_viewRows / 2);
}

void CGameView::DeleteSelectedInEditor()
{
    const int local = LocalPlayer();
    for (int id = 1; id <= g_unitTable.GetHighestId(); ++id) {
        CUnit* u = g_unitTable.GetSlot(id);
        if (!u || u->player_id != local || !u->IsSelected()) continue;
        if (CBuilding* b = AsBuilding(u)) {
            // Takes out the first occupant each time, as the others move up. The limit and the
            // break on a refused ejection keep a building that cannot be emptied from looping
            // forever.
            for (int i = 0; i < kEditorEjectLimit && b->CountOccupants() > 0; ++i)
                if (!b->Eject(0)) break;
        } else if (auto* v = dynamic_cast<CVehicle*>(u)) {
            v->UnloadPassengers(v->carry_counter);
        }
        // The refund is taken while the unit still exists. The absolute value makes it a credit
        // even where a cost is held as a negative number.
        AddPlayerCredits(local, std::abs(u->GetCost()));
        g_unitTable.RemoveUnit(id);
    }
    m_services->EditorMarkChanged();
    GetUnitHooks().SetCurrentUnit(local, 0);
}

bool CGameView::DigitKey(int key, bool ctrl, bool shift)
{
    const int n = key - '0';
    UnitHooks& hooks = GetUnitHooks();
    // In the editor a digit switches to that player if it has a controller. Other digits fall
    // through and act on unit groups, as in battle.
    if (InEditor() && n >= 1 && n <= 8 && hooks.Controller(n) != 0) {
        g_localPlayer = n;
        const MapPoint base = hooks.BasePosition(n);
        CentreOn(base.x, base.y);
        return true;
    }
    if (ctrl) {
        if (shift && n >= 1 && n <= 8 && InBattle() && g_gameMode == kModeSingle) {
            if (!GetPlayer(n).GetName().empty()) g_localPlayer = n;
            // Returns even when the player has no name, so that a failed switch does not assign a
            // group instead.
            return true;
        }
        // Ctrl+0 does reach AssignGroup, though 0 without Ctrl selects nothing.
        g_unitTable.AssignGroup(n);
    } else if (n != 0) {
        g_unitTable.SelectGroup(n);
    }
    return true;
}

void CGameView::OpenBuildPage()
{
    // Without a headquarters the page stays closed and only the refusal sound is played.
    if (g_unitTable.FindPlayerHQ(LocalPlayer())) {
        if (!m_services->PanelShown()) m_services->OpenPanel();
        m_services->Button(kBtnBuild).colour = kBuildButtonReady;
        ShowPanelPage(kPageBuild);
    } else {
        m_services->PlaySound(kSoundRefused, kDefault, kDefault);
    }
}

void CGameView::ToggleAlliance()
{
    const CUnit* hovered = g_unitTable.GetSlot(m_hovered);
    const int local = LocalPlayer();
    // The unit under the pointer names the other player. Nothing happens for no unit, an own unit,
    // one of player 0, or when no more than two players have joined.
    if (!hovered || hovered->player_id == local || hovered->player_id == 0 || CountJoinedPlayers() <= 2) return;
    const int owner = hovered->player_id;
    CPlayer& me = GetPlayer(local);
    const uint32_t before = me.alliance_mask;
    const bool allied = me.IsAlliedWith(owner);
    char line[128];
    std::snprintf(line, sizeof line, "[%s %s]", GetPlayer(owner).GetName().c_str(),
                  ResourceString(allied ? kStrEnemyNow : kStrAllyNow).c_str());
    m_services->AddMessageLine(line);
    if (allied) {
        // Each player's bit number is the player number: for owner 3 the bit is 0x8, so a mask of
        // 0xA becomes 0x2.
        me.alliance_mask &= ~(1u << owner);
        m_services->PlaySound(kSoundEnemy, kEnemyVolume, kDefault);
    } else {
        me.alliance_mask |= 1u << owner;
        m_services->PlaySound(kSoundAlly, kDefault, kDefault);
    }
    // In a network battle the change travels as the player record and takes
    // effect in its turn, here as everywhere.
    if (!InEditor() && IsNetworkMode()) {
        // The record must be sent while it holds the new mask, and only then be put back. Without
        // the restore this machine would play the turns in between with other alliances than its
        // peers.
        me.SendToPeers(0);
        me.alliance_mask = before;
    }
}

bool CGameView::LetterKey(int key, bool ctrl, bool shift)
{
    const int local = LocalPlayer();
    const bool battle = InBattle();
    const bool battleOrEditor = battle || InEditor();
    const bool both = ctrl && shift;
    switch (key) {
    case 'A':
        if (g_gameMode != kModeSingle) {
            ToggleAlliance();
        } else if (both && battle) {
            CPlayer& me = GetPlayer(local);
            // Any controller other than the human one counts as an AI here, so the key then
            // returns the player to human control.
            const bool toAi = me.controller == kControllerHuman;
            GetUnitHooks().SetController(local, toAi ? kControllerAiFirst : kControllerHuman);
            m_services->AddMessageLine(toAi ? "[YOU ARE NOW AN AI!]" : "[YOU ARE NOW HUMAN!]");
        }
        return true;
    case 'B':
        if (battle) OpenBuildPage();
        return true;
    case 'C':
        if (battle) ShowPanelPage(kPageReactions);
        return true;
    case 'E':
        if (both && g_appState == kStateCampaign) {
            RandomNext();
            // Scales the seed to an event number: a seed below 2^20 gives 0 to 11, for example
            // 524288 * 12 >> 20 = 6. The product is formed in 64 bits so that it cannot overflow.
            m_services->SetCampaignEvent(static_cast<int>((static_cast<uint64_t>(g_randomSeed) * 12) >> 20));
        }
        return true;
    case 'L':
        if (battleOrEditor) m_services->SetCornerMinimap(!m_services->CornerMinimapShown());
        return true;
    case 'M':
        if (battle) ShowPanelPage(kPageMain);
        return true;
    case 'O':
        if (battle) ShowPanelPage(kPageOptions);
        return true;
    case 'Q':
        if (battle)
            QuitBattle();
        else if (InEditor())
            m_services->EditorExit();
        else if (g_appState == kStateCampaign)
            m_services->QuitCampaign();
        return true;
    case 'T':
        // Hotkeys act on release, after the key's character has gone through OnChar, so the T that
        // opens the page does not land in the chat line.
        if (battle && IsNetworkMode()) ShowPanelPage(kPageChat);
        return true;
    case 'V':
        // Writes the player record directly instead of through an order, hence only outside
        // network battles.
        if (both && battle && IsSingleMode()) GetPlayer(local).flags |= kPlayerGoalMet;
        return true;
    case 'X':
        if (battle) OrderUnload(0, kUnloadAll);
        return true;
    case 'Z':
        if (both && battle && IsSingleMode()) AddPlayerCredits(local, kCheatCredits);
        return true;
    default: break;
    }
    // Has to come before the reaction table, where R alone gives the React order; the return keeps
    // one key press from doing both.
    if (key == 'R' && both && battleOrEditor) {
        g_map.GenerateRandom(2, 6, 3, 9, 6, 3, 3, 8, 8);
        return true;
    }
    for (const ReactionKey& r : kReactionKeys) {
        if (r.key != key || !battleOrEditor) continue;
        m_services->AddMessageLine(ResourceString(kReactionWords[r.value]));
        OrderReaction(0, r.value);
        if (CUnit* u = CurrentUnit(local)) u->Invalidate();
    }
    return true;
}

bool CGameView::FunctionKey(int key, bool shift)
{
    const bool singleBattle = InBattle() && IsSingleMode();
    // Puts the clock back as it was found: if it was already stopped, it stays stopped after the
    // dialog.
    const auto withClockStopped = [this](auto fn) {
        const bool running = m_services->StopClock();
        fn();
        m_services->RestoreClock(running);
    };
    switch (key) {
    case plat::VK_F1:
        if (singleBattle) withClockStopped([this] { m_services->BriefingDialog(); });
        return true;
    case plat::VK_F3:
        if (singleBattle)
            withClockStopped([this] {
                std::string why;
                // Answering No skips the save and the message; the line appears only when a save
                // was tried and failed.
                if (m_services->AskYesNo(ResourceString(kStrQuickSave)) && !m_services->QuickSave(&why))
                    m_services->AddMessageLine("[" + ResourceString(kStrQuickSaveFailed) + ": " + why + "]");
            });
        return true;
    case plat::VK_F4:
        if (singleBattle) {
            withClockStopped([this] {
                std::string why;
                if (m_services->AskYesNo(ResourceString(kStrQuickLoad)) && !m_services->QuickLoad(&why))
                    m_services->AddMessageLine("[" + ResourceString(kStrQuickLoadFailed) + ": " + why + "]");
            });
            // Runs whatever the answer or the outcome.
            g_map.SetCellFlags(CELL_REDRAW_BOTH);
            ResetPanel();
        }
        return true;
    // On a US keyboard this is the slash key, so with Shift it is the question mark.
    case plat::VK_OEM_2: {
        const CUnit* u = g_unitTable.GetSlot(m_hovered);
        if (!shift || !(InBattle() || InEditor()) || !u) return true;
        // Warriors also show their faction. The clamp keeps an odd clan_id from reading outside
        // the name table.
        std::string text = IsUnitOfKind(u, UnitKind::Warrior)
                               ? "[" + g_factionNames[std::clamp<int>(u->clan_id, 0, kFactionCount - 1)] + " w/ " +
                                     u->GetDescription() + "]"
                               : "[" + u->GetDescription() + "]";
        // AddMessageLine separates its lines by newlines, so one inside a description would split
        // the message in two. The unsigned cast keeps characters above 127 from counting as
        // negative and being blanked.
        for (char& c : text)
            if (static_cast<unsigned char>(c) < 32) c = ' ';
        m_services->AddMessageLine(text);
        return true;
    }
    default: return false;
    }
}

// ---------------------------------------------------------------- characters

void CGameView::OnChar(int c)
{
    if (m_services->PanelShown() && InBattle() && IsNetworkMode()) {
        if (m_page != kPageChat) {
            // Outside the chat page Enter only opens it; other characters are dropped.
            if (c == '\r') ShowPanelPage(kPageChat);
            return;
        }
        if (c == '\b') {
            if (!m_chat.empty()) m_chat.pop_back();
        } else if (c == '\r') {
            // Enter on an empty line sends nothing and just returns to the main page.
            SendChat(0);
            ShowPanelPage(kPageMain);
        } else if (c >= 32 && m_chat.size() < kMaxChatLine) {
            m_chat.push_back(static_cast<char>(c));
        }
        // The trailing underscore is a text cursor for display only; m_chat never contains it from
        // here.
        m_services->Button(kBtnChatLine).caption = m_chat + "_";
        m_services->RedrawButton(kBtnChatLine);
        return;
    }
    if (!InEditor()) return;
    CUnit* u = CurrentUnit(LocalPlayer());
    if (!u || u->player_id != LocalPlayer()) return;
    // The rank is a bit field inside `flags` that moves in steps of 0x800. The tests for the full
    // mask and for zero stop a step from carrying into, or borrowing from, the neighbouring bits.
    const uint32_t rank = u->flags & UNIT_RANK_MASK;
    switch (c) {
    case '+':
    case '=':
        if (rank != UNIT_RANK_MASK) {
            u->flags = (u->flags & ~UNIT_RANK_MASK) | (rank + 0x800);
            u->Recalculate();
            // Follows Recalculate so that health is filled to the maximum of the new rank.
            u->health_curr = u->health_max;
        }
        break;
    case '-':
    case '_':
        if (rank != 0) u->flags = (u->flags & ~UNIT_RANK_MASK) | (rank - 0x800);
        break;
    case ',':
    case '<': u->SetHeading(u->GetHeading() - kHeadingStep); break;
    case '.':
    case '>': u->SetHeading(u->GetHeading() + kHeadingStep); break;
    // Leaves before Invalidate, as a key without a meaning has changed nothing on the unit.
    default: return;
    }
    u->Invalidate();
}

void CGameView::SendChat(int audience)
{
    if (m_chat.empty()) return;
    m_services->SendChat(audience, m_chat);
    m_chat.clear();
    m_services->Button(kBtnChatLine).caption.clear();
}
