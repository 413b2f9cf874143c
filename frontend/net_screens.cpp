/*
 * Takes the player from choosing a network battle to the moment it begins. The host and join
 * screens both get a transport from EnsureNetTransport first, then collect the choices and keep
 * confirm held until these suffice. Their Confirm methods open or join the session, create the
 * network player and leave the outcome in g_gameMode and g_appState. The player table is the
 * shared state: record 0 stands in until a real place is taken, and a human place with a name
 * counts as connected. The waiting room watches that table as messages arrive, and the host
 * settles the places still empty before the battle starts.
 */
#include "frontend/net_screens.h"

#include <algorithm>
#include <cstdlib>
#include <strings.h>

#include "engine/game_message.h"
#include "engine/gamemath.h"
#include "engine/messages.h"
#include "frontend/battle_setup.h"
#include "frontend/settings_screens.h"
#include "frontend/single_player.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "shell/game_app.h"
#include "shell/game_doc.h"
#include "shell/main_frame.h"
#include "shell/net_session.h"
#include "shell/screens.h"
#include "units/headquarters.h"
#include "units/player.h"
#include "units/unit_table.h"

namespace {

const StringTableEntries kStrings{
    {kStrNetworkFailed, "Network failed. %1"},
    {kStrPlayers, "Players"},
    {kStrVersion, "Version"},
    {kStrConnecting, "Connecting to game..."},
    {kStrGame, "game"},
    {kStrWaiting, "Waiting for connect..."},
    {kStrReady, "Ready to Start"},
};

// How long one look for sessions may wait for answers.
constexpr int kEnumWaitMs = 150;

// Empty while no session callsign is in force. The join screen's Confirm fills it and
// RestoreOwnCallsign empties it again.
std::string s_ownCallsign;   // the callsign before a session's suffix

// The second argument of the message box fills the %1 of the text, so "Create 1" reads "Network
// failed. Create 1".
void NetworkFailed(const char* where) { ui::SkinMessageBox(ResourceString(kStrNetworkFailed), where); }

// The tribe picked in list `id` of dialog `d`. A missing list and a list without a selection both
// go on as selection -1 with item data 0, so callers need no check of their own.
int TribeOfList(ui::Dialog* d, int id)
{
    auto* list = dynamic_cast<ui::ListBoxControl*>(d->Item(id));
    const int sel = list ? list->GetCurSel() : -1;
    return TribeFromSelection(sel, sel >= 0 ? list->GetItemData(sel) : 0);
}

// Clears player p's units off the battlefield, for a place that is being closed. Slots are visited
// by id from 1, and empty ones are skipped.
void RemoveUnitsOf(int p)
{
    for (int id = 1; id <= g_unitTable.GetHighestId(); ++id)
        if (CUnit* u = g_unitTable.GetSlot(id); u && u->player_id == p) g_unitTable.RemoveUnit(id);
}

}  // namespace

// ---- shared -------------------------------------------------------------------------------

std::vector<std::string> NetworkBattlefieldNames(const std::string& dataDir)
{
    std::vector<std::string> names;
    plat::FindFile find;
    plat::FindData data;
    for (bool more = find.FindFirst(dataDir + "\\Maps\\*.BFD", data); more; more = find.FindNext(data)) {
        // Directories and files without the leading '[' are passed over; the name is tested for
        // emptiness before its first character is read.
        if (data.isDirectory || data.name.empty() || data.name[0] != '[') continue;
        // The last dot is the one cut at, so "[4] St. Ives.BFD" becomes "[4] St. Ives". Callers
        // put ".BFD" back when they load the file.
        const size_t dot = data.name.rfind('.');
        names.push_back(dot == std::string::npos ? data.name : data.name.substr(0, dot));
    }
    return names;
}

// The lower bound is tested first and wins: with 6 open places, typing 4 gives 4, typing 12 gives
// 6, and typing 0 or no number at all gives 2.
int HostPlayerLimit(int typed, int openPlaces) { return typed < 2 ? 2 : std::min(typed, openPlaces); }

// Tested when a session is picked, on each timer look and once more in Confirm, since a session
// can fill up or close between those moments.
bool SessionJoinable(const plat::NetSessionDesc& s)
{
    return s.user1 == kSessionVersion && s.IsOpen();
}

std::string SessionCallsign(const std::string& own, const std::vector<std::string>& taken)
{
    // The name is cut by two characters before " X" is added, so the result stays within
    // kMaxPlayerName. "Bob" against a taken "bob" gives "Bob X".
    for (const std::string& name : taken)
        if (strcasecmp(name.c_str(), own.c_str()) == 0) return own.substr(0, kMaxPlayerName - 2) + " X";
    return own;
}

// With nothing stored the current callsign is left alone, so a call after no joined session, or a
// second call, changes nothing.
void RestoreOwnCallsign()
{
    if (!s_ownCallsign.empty()) g_callsign = s_ownCallsign;
    s_ownCallsign.clear();
}

std::string JoinAddress()
{
    CGameApp* app = GameApp();
    if (!app) return std::string();
    return app->CommandLine().lobby.address.empty() ? app->ReadJoinAddress() : app->CommandLine().lobby.address;
}

// An existing session is kept as it is. `offerOptions` allows one visit to the options screen and
// a second try; `say` is false for callers that report the failure themselves.
bool EnsureNetTransport(bool offerOptions, bool say)
{
    if (g_netSession.HasSession()) return true;
    // The connection setting is read anew at each try, so a change made on the options screen
    // counts for the second one. The turn interval is set from the same setting as the provider,
    // before the transport is created.
    auto create = [] {
        const std::string comm = GameApp() ? GameApp()->ReadCommGuid() : std::string();
        g_netSession.SetInterval(TurnIntervalForCommGuid(comm));
        return g_netSession.Create(NetProviderForCommGuid(comm)) == plat::kNetOk;
    };
    if (create()) return true;
    if (offerOptions) {
        Screens().Run(screen::kOptionsDialog);
        if (create()) return true;
    }
    if (say) NetworkFailed("Create 1");
    return false;
}

// ---- join -------------------------------------------------------------------------------

ui::DialogTemplate JoinTemplate()
{
    // Controls with id 0 are plain captions that no code looks up. The panel entries are the areas
    // DeclareItems hands to the skin, and the controls drawn on them lie within their rectangles.
    ui::DialogTemplate t;
    t.id = kJoinTemplate;
    t.caption = "Join battle";
    t.controls = {
        {kJnListPanel, "Static", "", 8, 12, 136, 104, 0},
        {kJnInfoPanel, "Static", "", 8, 120, 136, 104, 0},
        {kJnTribePanel, "Static", "", 176, 12, 101, 71, 0},
        {kJnConfirmPanel, "Static", "", 176, 160, 52, 26, 0},
        {kJnAbortPanel, "Static", "", 234, 200, 52, 26, 0},
        {kJnStaticFrame, "Static", "", 160, 96, 120, 40, ui::kFrame},
        {0, "Static", "multiplayer games", 16, 19, 100, 9, 0},
        {kJnSessionList, "ListBox", "", 16, 30, 120, 52, ui::kTabStop},
        {kJnAddressLabel, "Static", "host address", 16, 85, 120, 9, 0},
        {kJnAddress, "Edit", "", 16, 95, 120, 12, ui::kTabStop},
        {kJnSessionName, "Static", "", 16, 127, 120, 9, 0},
        {kJnVersion, "Static", "", 16, 137, 120, 9, 0},
        {kJnPlayers, "Static", "", 16, 147, 120, 9, 0},
        {kJnPlayerList, "ListBox", "", 16, 158, 120, 58, 0},
        {kJnTribeLabel, "Static", "select preferred tribe", 184, 14, 90, 9, 0},
        {kJnTribeList, "ListBox", "", 184, 24, 82, 54, ui::kTabStop},
        ui::FancyButtonTemplate(kJnConfirm, "^confirm", 182, 168, 40),
        ui::FancyButtonTemplate(kJnAbort, "@abort", 240, 208, 40),
        {kJnCallsign, "Static", "", 166, 100, 100, 9, 0},
        ui::FancyButtonTemplate(kJnCallsignButton, ">callsign", 166, 112, 50),
        ui::FancyButtonTemplate(kJnRankingsButton, ">rankings", 222, 112, 50),
    };
    return t;
}

CJoinBattleDialog::CJoinBattleDialog() : CSkinDialog(JoinTemplate()) {}

void CJoinBattleDialog::DeclareItems()
{
    // The indexes stay -1 when the screen opens inside an existing session: there is nothing to
    // choose then, and SelectSession takes a negative m_infoItem as its sign to do nothing.
    m_listItem = m_infoItem = -1;
    if (!m_inSession) {
        m_listItem = m_skin.AddButton(Item(kJnListPanel), "pd25lnb", 9, 9);
        m_infoItem = m_skin.AddButton(Item(kJnInfoPanel), "pd25lnb", 9, 9);
        // A held panel stays shut until ReleaseButton is called for it. Session details wait for a
        // first selection, the tribe list for a session, and confirm for both choices.
        m_skin.m_held[m_infoItem] = 1;
    }
    m_tribeItem = m_skin.AddButton(Item(kJnTribePanel), "pd13rnb", 9, 9);
    m_skin.m_held[m_tribeItem] = 1;
    m_confirmItem = m_skin.AddButton(Item(kJnConfirmPanel), "pd12bsb", 11, 11);
    m_skin.m_held[m_confirmItem] = 1;
    m_skin.AddButton(Item(kJnAbortPanel), "pd12bsb", 11, 11);
}

bool CJoinBattleDialog::OnInitDialog()
{
    // Record 0 carries the tribe choice while no place in a battle is assigned yet; faction 0
    // means nothing chosen, so a choice from an earlier visit is wiped here.
    g_localPlayer = 0;
    GetPlayer(0).SetFaction(0);
    m_joinable = false;
    m_infoOpened = false;
    m_selected = 0;
    m_sessions.clear();
    m_address = JoinAddress();
    m_unresolved.clear();
    if (g_callsign.empty()) {
        Screens().Run(screen::kCallsignDialog);
        Screens().Run(screen::kOptionsDialog);
    }
    // Silent here, because the failure is reported further down, once the base class has set up
    // the dialog that is then ended.
    const bool transport = EnsureNetTransport(true, false);
    // Must be settled before the base class set-up below, since DeclareItems decides by
    // m_inSession which panels exist. A transport that already describes a session means the
    // player is in one and only has to pick a tribe.
    m_inSession = transport && g_netSession.GetSessionDesc() == plat::kNetOk;
    m_joinable = m_inSession;
    CSkinDialog::OnInitDialog();
    FillFactionList(dynamic_cast<ui::ListBoxControl*>(Item(kJnTribeList)));
    if (ui::Window* c = Item(kJnCallsign)) c->SetText(g_callsign);
    if (ui::Window* a = Item(kJnAddress)) a->SetText(m_address);
    if (!transport) {
        NetworkFailed("Create 1");
        EndDialog(0);
        return true;
    }
    // The first look is made at once, so the list is not empty until the timer first fires.
    if (!m_inSession) RefreshSessions();
    return true;
}

void CJoinBattleDialog::OnFirstPaint()
{
    CSkinDialog::OnFirstPaint();
    SetTimer(kJoinTimer, 2000);
}

// The pointer leads into m_sessions and is good only until the next RefreshSessions replaces that
// list. Null when the last look missed the chosen session.
const plat::NetSessionDesc* CJoinBattleDialog::Selected() const
{
    for (const plat::NetSessionDesc& s : m_sessions)
        if (s.instance == m_selected) return &s;
    return nullptr;
}

// Looks for sessions once and rebuilds the list. False means the look failed and Abort has already
// ended the dialog, so the caller must leave the screen's state alone.
bool CJoinBattleDialog::RefreshSessions()
{
    std::vector<plat::NetSessionDesc> found;
    const std::string& address = m_address;
    uint32_t r = plat::kNetOk;
    // An address that failed to resolve is skipped while it stays unchanged, which spares a lookup
    // every two seconds. Any edit makes it differ from m_unresolved and it is tried again; the
    // empty address is always looked up.
    if (address.empty() || address != m_unresolved) r = g_netSession.EnumSessions(address, kEnumWaitMs, &found);
    if (r == plat::kNetInvalidParams && !address.empty()) {
        // Typed, not (yet) the name of a machine: no sessions there.
        m_unresolved = address;
        r = plat::kNetOk;
    }
    const std::string comm = GameApp() ? GameApp()->ReadCommGuid() : std::string();
    if (r == plat::kNetOk && found.empty() && address.empty() &&
        NetProviderForCommGuid(comm) == plat::NetProvider::Internet)
        // Nothing answered the local network's broadcast: a session on this machine.
        g_netSession.EnumSessions("127.0.0.1", kEnumWaitMs, &found);
    // The result of the extra look at this machine is not kept in r, so finding nothing there does
    // not count as a failure.
    if (r != plat::kNetOk) {
        NetworkFailed("EnumSessions 1");
        Abort();
        return false;
    }
    // A session without a name would be a blank line in the list, so it is dropped before the
    // indexes are handed out.
    found.erase(std::remove_if(found.begin(), found.end(), [](const plat::NetSessionDesc& s) { return s.name.empty(); }),
                found.end());
    m_sessions = found;
    auto* list = dynamic_cast<ui::ListBoxControl*>(Item(kJnSessionList));
    if (!list) return true;
    // The list follows the sessions by instance, keeping the chosen one
    // selected wherever it now stands.  A look that misses it (its answer
    // came too late) shows no selection, but the choice stays: the next
    // answer from that hosting selects it again.
    list->ResetContent();
    for (size_t i = 0; i < m_sessions.size(); ++i) {
        // Each line carries its index in m_sessions as item data. List and vector are rebuilt
        // together, which keeps those indexes valid.
        const int index = list->AddString(m_sessions[i].name, uint32_t(i));
        if (m_sessions[i].instance == m_selected) list->SetCurSel(index);
    }
    return true;
}

void CJoinBattleDialog::SelectSession()
{
    if (m_infoItem < 0) return;
    auto* list = dynamic_cast<ui::ListBoxControl*>(Item(kJnSessionList));
    const int sel = list ? list->GetCurSel() : -1;
    // The item data is checked against the vector before it is used as an index.
    if (sel < 0 || list->GetItemData(sel) >= m_sessions.size()) return;
    PlayClickSound();
    // The details panel is released once, at the first selection; later selections only change its
    // text.
    if (!m_infoOpened) {
        m_infoOpened = true;
        m_skin.ReleaseButton(m_infoItem);
    }
    const plat::NetSessionDesc& s = m_sessions[list->GetItemData(sel)];
    m_selected = s.instance;
    char version[64], players[64];
    // The version is one number with the minor part in its last digit: 11 is shown as "1.1".
    std::snprintf(version, sizeof version, "%s:  %u.%u", ResourceString(kStrVersion).c_str(), s.user1 / 10, s.user1 % 10);
    std::snprintf(players, sizeof players, "%s:  %u / %u", ResourceString(kStrPlayers).c_str(), s.currentPlayers,
                  s.maxPlayers);
    if (ui::Window* w = Item(kJnSessionName)) w->SetText(s.name);
    if (ui::Window* w = Item(kJnVersion)) w->SetText(version);
    if (ui::Window* w = Item(kJnPlayers)) w->SetText(players);
    if (auto* pl = dynamic_cast<ui::ListBoxControl*>(Item(kJnPlayerList))) pl->ResetContent();
    m_joinable = SessionJoinable(s);
    // A session of another version cannot be joined: the player is told why.
    if (s.user1 != kSessionVersion) ui::SkinMessageBox(ResourceString(kStrNetworkFailed), SessionVersionText(s));
    if (GetPlayer(g_localPlayer).faction)
        m_skin.HideItemControls(m_tribeItem);
    else
        m_skin.ReleaseButton(m_tribeItem);
    // Confirm is only taken away here. Giving it back is left to ChooseTribe and the timer, which
    // also require a tribe.
    if (!m_joinable) m_skin.HideItemControls(m_confirmItem);
}

// Stores the choice in the local player's record, where OnTimer and Confirm read it. Without a
// valid selection the faction becomes 0 and confirm is hidden again.
void CJoinBattleDialog::ChooseTribe()
{
    GetPlayer(g_localPlayer).SetFaction(TribeOfList(this, kJnTribeList));
    if (m_joinable && GetPlayer(g_localPlayer).faction)
        m_skin.ReleaseButton(m_confirmItem);
    else
        m_skin.HideItemControls(m_confirmItem);
}

void CJoinBattleDialog::OnTimer(int id)
{
    if (id != kJoinTimer || !g_netSession.HasSession()) return;
    // Inside an existing session there is nothing to look up; the tick just opens the panel for
    // the next step, tribe first and then confirm.
    if (m_inSession) {
        if (GetPlayer(g_localPlayer).faction)
            m_skin.ReleaseButton(m_confirmItem);
        else
            m_skin.ReleaseButton(m_tribeItem);
        return;
    }
    // After a failed look the dialog has been ended, so nothing more may be done to its panels.
    if (!RefreshSessions()) return;
    const plat::NetSessionDesc* s = Selected();
    // Worked out afresh at each tick: a session that fills up, closes or is missed by a look takes
    // confirm away, and its return gives it back if a tribe is chosen.
    m_joinable = s && SessionJoinable(*s);
    if (m_joinable) {
        if (GetPlayer(g_localPlayer).faction) m_skin.ReleaseButton(m_confirmItem);
    } else {
        m_skin.HideItemControls(m_confirmItem);
    }
}

void CJoinBattleDialog::Confirm()
{
    // Stopped first, because a tick during the join or a message box could replace m_sessions
    // while `s` still points into it.
    KillTimer(kJoinTimer);
    if (!g_netSession.HasSession()) {
        NetworkFailed("Not Ready 2");
        g_appState = kStateMainMenu;
        EndDialog(0);
        return;
    }
    // Mode and state are set in advance for the successful case; the failure branch below returns
    // the state to the main menu.
    g_gameMode = kModeJoin;
    g_appState = kStateBattleStart;
    if (!m_inSession) {
        const plat::NetSessionDesc* s = Selected();
        // A chosen session that has vanished or become unjoinable is treated as full without
        // asking the network. A null `s` can therefore only meet kNetSessionFull, and the version
        // text below never dereferences it.
        const uint32_t r = s && SessionJoinable(*s) ? g_netSession.JoinSession(*s) : plat::kNetSessionFull;
        if (r != plat::kNetOk) {
            ui::SkinMessageBox(ResourceString(kStrNetworkFailed),
                               r == plat::kNetWrongVersion ? SessionVersionText(*s)
                               : r == plat::kNetSessionFull ? "The session is full or closed to newcomers."
                                                            : "The session could not be joined.");
            g_appState = kStateMainMenu;
            g_netSession.Close();
            EndDialog(0);
            return;
        }
        // The address that found it, for next time.
        if (GameApp() && !m_address.empty()) GameApp()->WriteJoinAddress(m_address);
    }
    // A callsign the session already has gets its suffix, once.
    std::vector<plat::NetPlayer> players;
    g_netSession.EnumPlayers(&players);
    std::vector<std::string> taken;
    // The local player's own entry is left out, or its name would count as taken and earn a suffix
    // against itself.
    for (const plat::NetPlayer& p : players)
        if (p.id != g_netSession.LocalId()) taken.push_back(p.name);
    // Kept only if nothing is stored yet. Deriving from the stored name, not from g_callsign,
    // stops a second join from turning "Bob X" into "Bob X X".
    if (s_ownCallsign.empty()) s_ownCallsign = g_callsign;
    g_callsign = SessionCallsign(s_ownCallsign, taken);
    uint32_t id = 0;
    g_netSession.CreatePlayer(&id, g_callsign);
    // A last look at the list, for a tribe that is selected there but not yet in the record.
    if (GetPlayer(g_localPlayer).faction == 0) GetPlayer(g_localPlayer).SetFaction(TribeOfList(this, kJnTribeList));
    EndDialog(1);
}

// Also the way out for RefreshSessions when a look fails, so it can run from the timer and from
// OnInitDialog as well as from the button.
void CJoinBattleDialog::Abort()
{
    KillTimer(kJoinTimer);
    g_appState = kStateMainMenu;
    EndDialog(0);
}

void CJoinBattleDialog::OnSkinCommand(int id, int code)
{
    switch (id) {
    case kJnSessionList:
        if (code == ui::kLbnSelChange) SelectSession();
        break;
    case kJnTribeList:
        if (code == ui::kLbnSelChange) ChooseTribe();
        break;
    case kJnAddress:
        if (code == ui::kEnChange) {
            // Only m_address changes here; the next timer look uses it. Spaces and tabs at both
            // ends are cut, and a field holding nothing else gives the empty address.
            const std::string text = Item(kJnAddress)->Text();
            const size_t first = text.find_first_not_of(" \t");
            m_address = first == std::string::npos ? std::string()
                                                   : text.substr(first, text.find_last_not_of(" \t") - first + 1);
        }
        break;
    case kJnConfirm: Confirm(); break;
    case kJnAbort: Abort(); break;
    case kJnCallsignButton:
        PlayClickSound();
        Screens().Run(screen::kCallsignDialog);
        if (ui::Window* c = Item(kJnCallsign)) c->SetText(g_callsign);
        break;
    case kJnRankingsButton:
        PlayClickSound();
        Screens().Run(screen::kRankingsDialog);
        break;
    default: break;
    }
}

// ---- host -------------------------------------------------------------------------------

ui::DialogTemplate HostTemplate()
{
    // The battlefield list is sorted, so a line's position says nothing about the order in which
    // names were added. The code therefore reads the chosen name back from the list by its index.
    ui::DialogTemplate t;
    t.id = kHostTemplate;
    t.caption = "Host battle";
    t.controls = {
        {kHsNamePanel, "Static", "", 8, 12, 110, 36, 0},
        {kHsOptionsPanel, "Static", "", 8, 54, 110, 36, 0},
        {kHsListPanel, "Static", "", 8, 96, 136, 104, 0},
        {kHsTribePanel, "Static", "", 176, 12, 101, 71, 0},
        {kHsConfirmPanel, "Static", "", 176, 160, 52, 26, 0},
        {kHsAbortPanel, "Static", "", 234, 200, 52, 26, 0},
        {kHsNameLabel, "Static", "game name", 16, 16, 90, 9, 0},
        {kHsName, "Edit", "", 16, 27, 94, 12, ui::kTabStop},
        {kHsOptionsLabel, "Static", "game options", 16, 57, 90, 9, 0},
        {0, "Static", "max. players:", 16, 67, 56, 9, 0},
        {kHsMaxPlayers, "Edit", "", 74, 66, 20, 11, ui::kTabStop},
        {kHsComputers, "Button", "AI players", 16, 78, 80, 9, ui::kCheckBox | ui::kTabStop},
        {kHsBattlefieldLabel, "Static", "battlefield", 16, 103, 100, 9, 0},
        {kHsBattlefieldList, "ListBox", "", 16, 113, 120, 40, ui::kSorted | ui::kTabStop},
        {kHsBriefing, "Edit", "", 16, 155, 120, 40, ui::kMultiLine | ui::kReadOnly},
        {kHsTribeLabel, "Static", "select tribe", 184, 14, 80, 9, 0},
        {kHsTribeList, "ListBox", "", 184, 24, 82, 54, ui::kTabStop},
        ui::FancyButtonTemplate(kHsConfirm, "^confirm", 182, 168, 40),
        ui::FancyButtonTemplate(kHsAbort, "@abort", 240, 208, 40),
    };
    return t;
}

CHostBattleDialog::CHostBattleDialog() : CSkinDialog(HostTemplate()) {}

void CHostBattleDialog::DeclareItems()
{
    m_skin.AddButton(Item(kHsNamePanel), "pd12lnb", 9, 9);
    m_skin.AddButton(Item(kHsOptionsPanel), "pd12lnb", 9, 9);
    m_skin.AddButton(Item(kHsListPanel), "pd25rnb", 9, 9);
    m_tribeItem = m_skin.AddButton(Item(kHsTribePanel), "pd13rnb", 9, 9);
    m_skin.m_held[m_tribeItem] = 1;
    m_confirmItem = m_skin.AddButton(Item(kHsConfirmPanel), "pd12bsb", 11, 11);
    m_skin.m_held[m_confirmItem] = 1;
    m_skin.AddButton(Item(kHsAbortPanel), "pd12bsb", 11, 11);
}

// Fills in a name only when there is none: that of a session already open, else one like "game -
// Bob". UpdatePanels calls it after each edit, so clearing the field brings the default back in
// m_name while the field stays blank. The join screen drops nameless sessions from its list.
void CHostBattleDialog::FillName()
{
    if (!m_name.empty()) return;
    if (g_netSession.GetSessionDesc() == plat::kNetOk)
        m_name = g_netSession.SessionDesc().name;
    else
        m_name = ResourceString(kStrGame) + " - " + g_callsign;
}

bool CHostBattleDialog::OnInitDialog()
{
    // While this is false, change notices from the name field are ignored, so the text put in
    // below is not taken for typing.
    m_acceptEdits = false;
    m_selected = -1;
    CSkinDialog::OnInitDialog();
    g_localPlayer = 0;
    GetPlayer(0).SetFaction(0);
    if (g_callsign.empty()) {
        Screens().Run(screen::kCallsignDialog);
        Screens().Run(screen::kOptionsDialog);
    }
    const bool transport = EnsureNetTransport(true, false);
    if (ui::Window* w = Item(kHsMaxPlayers)) w->SetText(std::to_string(CountOpenSlots()));
    if (auto* list = dynamic_cast<ui::ListBoxControl*>(Item(kHsBattlefieldList))) {
        list->ResetContent();
        for (const std::string& name : NetworkBattlefieldNames(FrontEndDataDir())) list->AddString(name);
    }
    FillName();
    if (ui::Window* w = Item(kHsName)) w->SetText(m_name);
    m_acceptEdits = true;
    if (auto* box = dynamic_cast<ui::ButtonControl*>(Item(kHsComputers))) box->SetCheck(g_options.m_aiPlayers != 0);
    if (!transport) {
        NetworkFailed("Create 1");
        EndDialog(0);
    }
    return true;
}

// The cast is needed because TribeOfList takes a non-const dialog; the list is only read.
int CHostBattleDialog::TribeChoice() const { return TribeOfList(const_cast<CHostBattleDialog*>(this), kHsTribeList); }

void CHostBattleDialog::UpdatePanels()
{
    // Change notices can arrive before DeclareItems has run, when there is no panel to update yet.
    if (m_confirmItem < 0) return;
    FillName();
    FillFactionList(dynamic_cast<ui::ListBoxControl*>(Item(kHsTribeList)));
    // Here the tribe is the one the battlefield gives to the place picked for the host. With a
    // fixed tribe the tribe panel is hidden and confirm depends on the battlefield alone;
    // otherwise confirm waits for ChooseTribe.
    const bool hasTribe = GetPlayer(g_localPlayer).faction != 0;
    if (hasTribe)
        m_skin.HideItemControls(m_tribeItem);
    else
        m_skin.ReleaseButton(m_tribeItem);
    if (m_selected >= 0 && hasTribe && CountOpenSlots() > 1)
        m_skin.ReleaseButton(m_confirmItem);
    else
        m_skin.HideItemControls(m_confirmItem);
}

// Loads the battlefield straight away, so that its open places, briefing and the host's likely
// place can be shown before confirming.
void CHostBattleDialog::ChooseBattlefield()
{
    auto* list = dynamic_cast<ui::ListBoxControl*>(Item(kHsBattlefieldList));
    const int sel = list ? list->GetCurSel() : -1;
    if (sel < 0) return;
    PlayClickSound();
    m_selected = sel;
    const std::string name = list->GetText(sel);
    int loaded;
    {
        // The wait cursor is raised by 1 and lowered by 1 around the load; the two calls must stay
        // paired.
        if (CGameApp* app = GameApp()) app->DoWaitCursor(1);
        loaded = g_gameDoc.LoadBattlefield(FrontEndDataDir() + "\\Maps\\" + name + ".BFD", name);
        if (CGameApp* app = GameApp()) app->DoWaitCursor(-1);
    }
    g_localPlayer = 0;
    GetPlayer(0).SetFaction(0);
    // Picked after the load, because the open places are those of the new battlefield. A result of
    // 0 leaves record 0 in use, whose faction was just cleared.
    g_localPlayer = PickOpenSlot();
    if (loaded) {
        if (ui::Window* w = Item(kHsMaxPlayers)) w->SetText(std::to_string(CountOpenSlots()));
        if (ui::Window* w = Item(kHsBriefing)) w->SetText(g_gameDoc.briefing);
    } else {
        if (ui::Window* w = Item(kHsBriefing)) w->SetText(g_gameDoc.LastError());
        // A battlefield that fails to load is not a choice: -1 keeps confirm hidden and makes
        // Confirm return at once. The error takes the place of the briefing.
        m_selected = -1;
    }
    UpdatePanels();
}

// Reads the tribe from the list and leaves the player record alone; Confirm applies it later, and
// only to a place without a tribe of its own.
void CHostBattleDialog::ChooseTribe()
{
    if (m_selected >= 0 && TribeChoice() != 0 && CountOpenSlots() > 1)
        m_skin.ReleaseButton(m_confirmItem);
    else
        m_skin.HideItemControls(m_confirmItem);
}

// Sets up the sides first and opens the session afterwards. Returns before the session part leave
// the screen open; later failures end it and go back to the main menu.
void CHostBattleDialog::Confirm()
{
    auto* list = dynamic_cast<ui::ListBoxControl*>(Item(kHsBattlefieldList));
    if (!list || m_selected < 0 || m_selected >= list->Count()) return;
    FillName();
    const int chosenTribe = TribeChoice();
    const std::string name = list->GetText(m_selected);
    ResetBattleClock();
    // Loaded again, so the set-up below starts from the file's own sides. This replaces the player
    // table, hence the places are counted and picked anew afterwards.
    if (!g_gameDoc.LoadBattlefield(FrontEndDataDir() + "\\Maps\\" + name + ".BFD", name)) {
        ui::SkinMessageBox(g_gameDoc.LastError());
        return;
    }
    g_localPlayer = 0;
    GetPlayer(0).SetFaction(0);

    // Computer players take the places beyond the number of humans.
    const std::string typed = Item(kHsMaxPlayers) ? Item(kHsMaxPlayers)->Text() : std::string();
    const int limit = HostPlayerLimit(std::atoi(typed.c_str()), CountOpenSlots());
    int open = CountOpenSlots();
    // Places are drawn at random from 1 to 8, and a draw that hits one not open is simply
    // repeated. With 6 open places and a limit of 4, two of them go to computer players.
    while (open > limit) {
        const int p = RandomInt(8) + 1;
        const CPlayer& record = GetPlayer(p);
        if (record.controller == kControllerHuman && record.GetName().empty()) {
            MakeComputerPlayer(p);
            --open;
        }
    }
    auto* computers = dynamic_cast<ui::ButtonControl*>(Item(kHsComputers));
    // With the box unchecked, every named computer player is closed and its units removed. This
    // runs after the loop above, so it also covers places that loop turned into named computer
    // players. A missing box counts as checked.
    if (computers && !computers->Checked()) {
        g_options.m_aiPlayers = 0;
        for (int p = 1; p <= 8; ++p) {
            CPlayer& record = GetPlayer(p);
            if (record.GetName().empty() || record.controller < kControllerAiFirst) continue;
            record.SetAIType(kControllerNone);
            RemoveUnitsOf(p);
        }
    } else {
        g_options.m_aiPlayers = 1;
    }

    const int local = PickOpenSlot();
    // No place is left for the host: the screen stays open for another choice.
    if (local == 0) return;
    g_localPlayer = local;
    CPlayer& me = GetPlayer(local);
    me.flags |= kPlayerProtected;
    me.SetAIType(kControllerHuman);
    TakeLocalPlayerFromRoster(local, g_callsign);
    for (int p = 1; p <= 8; ++p) {
        CPlayer& record = GetPlayer(p);
        // A negative base_y marks a place whose headquarters was taken away because its tribe is
        // not known yet: 40 becomes -40. Once the tribe is set, the sign is turned back and
        // PlacePlayerHQ puts a headquarters there. The host's own tribe must be set after this
        // loop, or its place would miss the mark.
        if (record.faction == 0 && KillOwnHeadquartersAtBase(p)) record.base_y = -record.base_y;
    }
    if (me.faction == 0) me.SetFaction(chosenTribe);
    AssignUniquePlayerColour(local, me);
    ReclaimLocalUnits(local);

    if (!g_netSession.HasSession()) {
        NetworkFailed("Not Ready 3");
        g_appState = kStateMainMenu;
        EndDialog(0);
        return;
    }
    g_gameMode = kModeHost;
    g_appState = kStateBattleStart;
    // An open session is used as it stands; only without one is HostSession tried, with the human
    // limit as its size.
    if (g_netSession.GetSessionDesc() != plat::kNetOk &&
        g_netSession.HostSession(m_name, limit) != plat::kNetOk) {
        ui::SkinMessageBox(ResourceString(kStrNetworkFailed), "No session could be opened here (is the port in use?).");
        g_appState = kStateMainMenu;
        EndDialog(0);
        return;
    }
    // The battle steps by the session's turn length, as every joiner will.
    if (g_mainFrame) g_mainFrame->SetTurnInterval(g_netSession.Interval());
    uint32_t id = 0;
    g_netSession.CreatePlayer(&id, g_callsign);
    // Ties the host's place in the player table to the id the session has just given out.
    me.network_id = int32_t(id);
    // The mark set above is undone here for the host's own place only; the empty places keep
    // theirs until Start fills them.
    if (me.base_y < 0) {
        me.base_y = -me.base_y;
        PlacePlayerHQ(local, 0);
    } else {
        CentreViewOnBase(local);
    }
    EndDialog(1);
}

void CHostBattleDialog::OnSkinCommand(int id, int code)
{
    switch (id) {
    case kHsName:
        if (code == ui::kEnChange && m_acceptEdits) {
            m_name = Item(kHsName)->Text();
            UpdatePanels();
        }
        break;
    case kHsBattlefieldList:
        if (code == ui::kLbnSelChange) ChooseBattlefield();
        break;
    case kHsTribeList:
        if (code == ui::kLbnSelChange) ChooseTribe();
        break;
    // Only the click is heard here; Confirm reads the box itself.
    case kHsComputers: PlayClickSound(); break;
    case kHsConfirm: Confirm(); break;
    case kHsAbort:
        g_appState = kStateMainMenu;
        EndDialog(1);
        break;
    default: break;
    }
}

// ---- waiting room ---------------------------------------------------------------------------

ui::DialogTemplate StartBattleTemplate()
{
    ui::DialogTemplate t;
    t.id = kStartTemplate;
    t.caption = "Waiting room";
    t.width = 181;
    t.height = 127;
    t.controls = {
        {0, "PixButton", "Pod_SML", 0, 0, 181, 127, 0},
        {0, "Static", "players", 4, 2, 80, 8, 0},
        {kStPlayerList, "Edit", "", 4, 12, 173, 96, ui::kMultiLine | ui::kReadOnly},
        ui::FancyButtonTemplate(kStStart, "^start", 20, 113, 59),
        ui::FancyButtonTemplate(kStAbort, "@abort", 110, 113, 59),
    };
    return t;
}

CStartBattleDialog::CStartBattleDialog() : ui::Dialog(StartBattleTemplate()) {}

// A human place with a name is ready, one without is waiting and shown as "-"; other places are
// left out. Either count may be null when the caller needs only the text.
std::string CStartBattleDialog::PlayerListText(int* ready, int* waiting)
{
    std::string text;
    int r = 0, w = 0;
    for (int p = 1; p <= 8; ++p) {
        const CPlayer& record = GetPlayer(p);
        if (record.controller != kControllerHuman) continue;
        const bool named = !record.GetName().empty();
        (named ? r : w)++;
        text += (named ? record.GetName() : std::string("-")) + "    " +
                ResourceString(named ? kStrReady : kStrWaiting) + "\r\n";
    }
    if (ready) *ready = r;
    if (waiting) *waiting = w;
    return text;
}

bool CStartBattleDialog::OnInitDialog()
{
    std::vector<ui::Window*> children;
    for (const auto& w : Children()) children.push_back(w.get());
    for (ui::Window* w : children) ScaleChildTo362x254(this, w);
    // The dialog is 181 by 127 in its template and is shown at twice that, 362 by 254, matching
    // the scaling of its children just above.
    MoveWindow({141, 80, 141 + 362, 80 + 254}, false);
    ClearScreenBehindPopup();
    SetTimer(kStartTimer, 50);
    if (ui::Window* list = Item(kStPlayerList)) list->SetText(PlayerListText(nullptr, nullptr));
    if (g_netSession.IsHost()) {
        g_netSession.ExecuteTurn(g_gameDoc.turn);
    } else if (ui::Window* start = Item(kStStart)) {
        // A joiner has no say in starting, so the button is moved out of view as well as hidden;
        // Start checks for the host again.
        start->Move({-500, 0, -100, 100}, false);
        start->Show(false);
    }
    return true;
}

void CStartBattleDialog::OnTimer(int id)
{
    if (id != kStartTimer) return;
    if (g_netSession.GetMessageCount() > 0) {
        if (g_mainFrame) g_mainFrame->m_lastStep = int(plat::GetTickCount());
        // Must come before the list text is built, because received messages are what put names
        // into the player records.
        g_netSession.ReceiveAll();
        int ready = 0, waiting = 0;
        const std::string text = PlayerListText(&ready, &waiting);
        if (ui::Window* list = Item(kStPlayerList)) list->SetText(text);
        // At least two players are needed and no human place may be empty: with three places and
        // two names one is waiting, so the room stays open.
        if (ready > 1 && waiting == 0) EndDialog(1);
        return;
    }
    // A joiner without a place or a named battle asks for the state again at each tick that finds
    // no messages, so a lost request or answer is made good by the next one.
    if (!g_netSession.IsHost() && g_localPlayer == 0 && !g_gameDoc.IsNamed())
        g_netSession.SendGameMessage(MakeGameMessage(kGmStateRequest), 0);
}

// Starts without waiting for the rest: empty human places become computer players or are closed,
// depending on the option stored by the host screen.
void CStartBattleDialog::Start()
{
    if (!g_netSession.IsHost()) return;
    int humans = 0;
    for (int p = 1; p <= 8; ++p) {
        CPlayer& record = GetPlayer(p);
        if (record.controller != kControllerHuman) continue;
        if (!record.GetName().empty()) {
            ++humans;
            continue;
        }
        if (g_options.m_aiPlayers) {
            RandomSeedGuard keep;
            // Seeded from the clock, so the tribe and name drawn below differ from one battle to
            // the next.
            g_randomSeed = plat::GetTickCount();
            record.SetAIType(kControllerAiFirst);
            // A tribe fixed by the battlefield is kept; otherwise one of 1 to 6 is drawn. It must
            // be set before the name, which depends on it, and before the headquarters is placed.
            if (record.faction == 0) record.SetFaction(RandomInt(6) + 1);
            const int k = record.faction ? RandomInt(3) : 0;
            record.SetName(ComputerPlayerName(record.faction, k));
            if (record.base_y < 0) {
                record.base_y = -record.base_y;
                PlacePlayerHQ(p, 0);
            }
        } else {
            record.SetAIType(kControllerNone);
            RemoveUnitsOf(p);
        }
    }
    // Sent only after the loop has settled every place, so the joiners receive the final sides.
    // The session description then carries the number of places that really have a person.
    g_gameDoc.SendGameState(0);
    g_netSession.UpdateSessionDesc("", humans, true);
    EndDialog(1);
}

void CStartBattleDialog::OnCommand(int id, int code)
{
    switch (id) {
    case kStStart: Start(); break;
    case kStAbort:
    case ui::IDCANCEL:
        // Out of the battle start for good: state 7 would open this again.
        g_appState = kStateLeaveBattle;
        EndDialog(0);
        break;
    default: ui::Dialog::OnCommand(id, code); break;
    }
}
