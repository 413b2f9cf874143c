// The network battle's screens: host, join and the waiting room.
//
// The host screen names the game, picks a network battlefield (a file of
// "\Maps\" whose name begins with '['), the number of humans and whether
// computer players fill the empty places, sets up the sides and opens the
// session (game mode 2).  The join screen lists the sessions found every
// two seconds (at the address typed on it, "host" or "host:port", which
// the settings remember once a session there is joined; empty, on the
// local network and this machine), shows the chosen one's version and players,
// and joins it (game mode 1); sessions are told apart by their instance,
// the chosen one staying chosen through every look that lists it again,
// and a full session, one closed to newcomers or one of another version is
// not offered for joining.  A callsign already taken in the session plays
// with " X" appended, derived once from the player's own callsign, which
// is what the settings keep.  Both set the battle-start state, whose
// waiting room polls the session every 50 ms until every human place is
// connected or the host starts; its abort leaves the battle state.
#pragma once

#include <string>
#include <vector>

#include "frontend/screen_skin.h"
#include "platform/net_transport.h"
#include "shell/net_session.h"

enum : int {
    kJoinTemplate = 143,
    kJnSessionList = 1038, kJnSessionName = 1156, kJnVersion = 1153, kJnPlayers = 1154, kJnPlayerList = 1044,
    kJnTribeList = 1222, kJnTribeLabel = 1335, kJnConfirm = 1338, kJnAbort = 1339, kJnCallsign = 1230,
    kJnCallsignButton = 1002, kJnRankingsButton = 1004,
    kJnListPanel = 1199, kJnInfoPanel = 1200, kJnTribePanel = 1331, kJnConfirmPanel = 1201, kJnAbortPanel = 1202,
    kJnStaticFrame = 1198,
    // Where to look for sessions: a host name or address, with ":port" when
    // not the default one.
    kJnAddressLabel = 1157, kJnAddress = 1158,
    kJoinTimer = 105,

    kHostTemplate = 147,
    kHsNameLabel = 1050, kHsName = 1051, kHsOptionsLabel = 1134, kHsMaxPlayers = 1236, kHsComputers = 1052,
    kHsBattlefieldLabel = 1055, kHsBattlefieldList = 1044, kHsBriefing = 1268, kHsTribeList = 1222,
    kHsTribeLabel = 1335, kHsConfirm = 1338, kHsAbort = 1339,
    kHsNamePanel = 1200, kHsOptionsPanel = 1201, kHsListPanel = 1202, kHsTribePanel = 1331, kHsConfirmPanel = 1203,
    kHsAbortPanel = 1204,

    kStartTemplate = 198,
    kStPlayerList = 1406, kStStart = 1407, kStAbort = 1405,
    kStartTimer = 104,
};

// String-table ids.
enum : unsigned {
    kStrNetworkFailed = 62019, kStrPlayers = 62065, kStrVersion = 62066, kStrConnecting = 62067,
    kStrGame = 62068, kStrWaiting = 57346, kStrReady = 57347,
};

// The protocol version sessions carry in their first user field, shown as
// major.minor (1.1).
constexpr uint32_t kSessionVersion = NetSession::kProtocolVersion;

ui::DialogTemplate JoinTemplate();
ui::DialogTemplate HostTemplate();
ui::DialogTemplate StartBattleTemplate();

// The battlefields the host may offer: names of "<data>\Maps\*.BFD"
// beginning with '['.
std::vector<std::string> NetworkBattlefieldNames(const std::string& dataDir);
// How many humans a host plays with for the typed number m: 2 below 2,
// else m, at most the open places.
int HostPlayerLimit(int typed, int openPlaces);
// A session a newcomer may join: this version, room left, not closed.
bool SessionJoinable(const plat::NetSessionDesc& session);
// The callsign to play under in a session whose players are `taken`: the
// player's own callsign, or it with " X" when a player of that name
// (ignoring case) is there.
std::string SessionCallsign(const std::string& own, const std::vector<std::string>& taken);
// The player's own callsign once a session ended (the one kept in the
// settings), undoing a session's suffix.
void RestoreOwnCallsign();
// The address the join screen opens with: the command line's, else the
// one the settings remember, else "" (the local network).
std::string JoinAddress();
// Creates the session's transport for the connection of the settings
// file; the options screen is offered once when that fails.  False when
// there is still none.
bool EnsureNetTransport(bool offerOptions, bool say);

class CJoinBattleDialog : public CSkinDialog {
public:
    CJoinBattleDialog();
    bool OnInitDialog() override;
    void OnFirstPaint() override;
    void OnTimer(int id) override;

    const std::vector<plat::NetSessionDesc>& Sessions() const { return m_sessions; }
    bool Joinable() const { return m_joinable; }

protected:
    void DeclareItems() override;
    void OnSkinCommand(int id, int code) override;

private:
    bool RefreshSessions();
    void SelectSession();
    void ChooseTribe();
    void Confirm();
    void Abort();
    const plat::NetSessionDesc* Selected() const;

    bool m_inSession = false;
    bool m_joinable = false;
    std::string m_address;       // as typed, spaces trimmed
    std::string m_unresolved;    // an address that names no machine: not looked up again
    bool m_infoOpened = false;
    int m_listItem = -1, m_infoItem = -1, m_tribeItem = -1, m_confirmItem = -1;
    std::vector<plat::NetSessionDesc> m_sessions;
    uint64_t m_selected = 0;   // instance of the chosen session (kept while a look misses it), 0 none
};

class CHostBattleDialog : public CSkinDialog {
public:
    CHostBattleDialog();
    bool OnInitDialog() override;

protected:
    void DeclareItems() override;
    void OnSkinCommand(int id, int code) override;

private:
    void FillName();
    void UpdatePanels();
    void ChooseBattlefield();
    void ChooseTribe();
    void Confirm();
    int TribeChoice() const;

    std::string m_name;
    bool m_acceptEdits = false;
    int m_selected = -1;
    int m_tribeItem = -1, m_confirmItem = -1;
};

class CStartBattleDialog : public ui::Dialog {
public:
    CStartBattleDialog();
    bool OnInitDialog() override;
    void OnTimer(int id) override;
    void OnCommand(int id, int code) override;
    void PaintBackground(ui::Painter&) override {}
    // The list's text; counts the ready and the waiting places.
    static std::string PlayerListText(int* ready, int* waiting);

private:
    void Start();
};
