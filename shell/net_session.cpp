#include "shell/net_session.h"

#include <algorithm>
#include <cstdio>

#include "engine/messages.h"
#include "platform/clock.h"

NetSession g_netSession;

namespace {

enum : unsigned {
    kStrDestroyFailed = 62022,
    kStrLobbyConnect = 62027,
    kStrPlayer = 62030,
    kStrHasLeft = 62032,
    kStrHostMigrated = 62033,
    kStrSessionLost = 62034,
    kStrRejected = 62035,
    kStrRetransFailed = 62036,
    kStrReceiveFull = 62037,
    kStrTooMany = 62038,
    kStrSendOverrun = 62039,
    kStrSyncPlayer = 62040,
    kStrTurn = 62041,
    kStrKick = 62042,
    kStrSyncTurn = 62043,
    kStrQuit = 62044,
};

const StringTableEntries kStrings{
    {kStrDestroyFailed, "Network: Failed to destroy player %1."},
    {kStrLobbyConnect, "Network: Failed to connect to lobby. %1"},
    {kStrPlayer, "Player"},
    {kStrHasLeft, "has left game"},
    {kStrHostMigrated, "Host has migrated to this machine."},
    {kStrSessionLost, "Network session lost. Setting all other players to AI."},
    {kStrRejected, "Network: You are rejected from game!"},
    {kStrRetransFailed, "Network: Failure to retrans specific msg."},
    {kStrReceiveFull, "Network: Message list full on receive!"},
    {kStrTooMany, "Network: Trying to send too many messages in a single turn."},
    {kStrSendOverrun, "Network: Message list overrun on send."},
    {kStrSyncPlayer, "Sync problems with player"},
    {kStrTurn, "Turn"},
    {kStrKick, "Kick player?"},
    {kStrSyncTurn, "Sync problem on turn"},
    {kStrQuit, "Quit game?"},
};

// Sounds of the session's events.
constexpr int kSoundResendFailed = 13;
constexpr int kSoundPlayerLeft = 129;
constexpr int kSoundHostMigrated = 130;
constexpr int kSoundSessionLost = 131;

constexpr uint32_t kSessionFlags = plat::kNetSessionMigrateHost | plat::kNetSessionKeepAlive |
                                   plat::kNetSessionNoDataMessages;   // 0xc4
constexpr size_t kPlayerNameLength = 16;

bool Passed(uint32_t now, uint32_t deadline) { return static_cast<int32_t>(now - deadline) > 0; }

// Turn `turn` is `at` or later, within the half of the counter's circle
// ahead of `at`.
bool FromTurnOn(int turn, int at) { return ((turn - at) & 0xFF) < 128; }

std::string OutOfStepText(uint32_t turn)
{
    return "Network: the machines no longer agree about the battle (turn " + std::to_string(turn) +
           "). The battle ends.";
}

const char* const kConnectionLostText = "Network: connection lost. The battle ends.";
const char* const kTooManyOrdersText = "Network: too many orders at once; the last ones were not sent.";

uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    if (b.size() < at + 4) return 0;
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}


}  // namespace

std::string SessionVersionText(const plat::NetSessionDesc& session)
{
    const auto version = [](uint32_t v) { return std::to_string(v / 10) + "." + std::to_string(v % 10); };
    return "The session is of another version of the game (network version " + version(session.user1) +
           ", this game's is " + version(NetSession::kProtocolVersion) + "): it cannot be joined.";
}

NetSession::NetSession() = default;
NetSession::~NetSession() = default;

uint32_t NetSession::Now() const { return plat::GetTickCount(); }

// ---- Session set-up ----

uint32_t NetSession::Create(plat::NetProvider provider, uint16_t port)
{
    return Create(plat::CreateNetTransport(provider, port));
}

uint32_t NetSession::Create(std::unique_ptr<plat::NetTransport> transport)
{
    if (m_transport) m_transport->Close();
    m_transport = std::move(transport);
    return m_transport ? plat::kNetOk : plat::kNetFail;
}

uint32_t NetSession::HostSession(const std::string& name, int maxPlayers)
{
    if (!m_transport) return plat::kNetFail;
    plat::NetSessionDesc d;
    d.flags = kSessionFlags;
    d.name = name;
    d.maxPlayers = static_cast<uint32_t>(std::clamp(maxPlayers, 1, plat::kNetMaxPlayers));
    d.user1 = NetSession::kProtocolVersion;
    d.user2 = static_cast<uint32_t>(m_interval);
    const uint32_t r = m_transport->Host(d);
    if (r == plat::kNetOk) {
        m_host = true;
        m_hostId = m_transport->HostPlayerId();
        GetSessionDesc();
    }
    return r;
}

uint32_t NetSession::UpdateSessionDesc(const std::string& name, int maxPlayers, bool closed)
{
    if (!m_transport) return plat::kNetFail;
    uint32_t r = m_transport->GetSessionDesc(&m_sessionDesc);
    if (r != plat::kNetOk) return r;
    plat::NetSessionDesc d = m_sessionDesc;
    d.flags = kSessionFlags | (closed ? uint32_t{plat::kNetSessionJoinDisabled} : 0u);
    if (!name.empty()) d.name = name;
    if (maxPlayers > 0) d.maxPlayers = static_cast<uint32_t>(std::min(maxPlayers, plat::kNetMaxPlayers));
    d.user1 = NetSession::kProtocolVersion;
    d.user2 = static_cast<uint32_t>(m_interval);
    r = m_transport->SetSessionDesc(d);
    if (r == plat::kNetOk) {
        m_host = true;
        GetSessionDesc();
    }
    return r;
}

uint32_t NetSession::JoinSession(const plat::NetSessionDesc& session)
{
    if (!m_transport) return plat::kNetFail;
    if (session.user1 != kProtocolVersion) return plat::kNetWrongVersion;
    const uint32_t r = m_transport->Join(session);
    if (r == plat::kNetOk) {
        m_host = false;
        m_hostId = m_transport->HostPlayerId();
        // Every peer steps by the host's turn length, whatever connection
        // this one was set up for.
        if (session.user2 >= kMinInterval && session.user2 <= kMaxInterval)
            m_interval = static_cast<int>(session.user2);
        GetSessionDesc();
    }
    return r;
}

uint32_t NetSession::EnumSessions(const std::string& address, int timeoutMs,
                                  std::vector<plat::NetSessionDesc>* out)
{
    if (!m_transport) return plat::kNetFail;
    return m_transport->EnumSessions(address, timeoutMs, out);
}

uint32_t NetSession::EnumPlayers(std::vector<plat::NetPlayer>* out)
{
    if (!m_transport) return plat::kNetFail;
    return m_transport->EnumPlayers(out);
}

uint32_t NetSession::GetSessionDesc()
{
    if (!m_transport) return plat::kNetFail;
    return m_transport->GetSessionDesc(&m_sessionDesc);
}

uint32_t NetSession::CreatePlayer(uint32_t* id, const std::string& name)
{
    if (!m_transport) return plat::kNetFail;
    uint32_t made = 0;
    const uint32_t r = m_transport->CreatePlayer(name.substr(0, kPlayerNameLength), &made);
    if (r == plat::kNetOk) {
        m_localId = made;
        if (id) *id = made;
    }
    m_deadline[0] = Now() + 90u * static_cast<uint32_t>(m_interval);
    return r;
}

int NetSession::StartFromLobby(bool host, const std::string& address, const std::string& name,
                               plat::NetProvider provider)
{
    std::string why;
    if (Create(provider) != plat::kNetOk) {
        why = "The network cannot be used.";
    } else if (host) {
        if (HostSession(name.empty() ? std::string("Grimvast") : name, plat::kNetMaxPlayers) != plat::kNetOk)
            why = "No session could be opened here (is the port in use?).";
    } else {
        std::vector<plat::NetSessionDesc> found;
        EnumSessions(address, 2000, &found);
        const auto open = std::find_if(found.begin(), found.end(),
                                       [](const plat::NetSessionDesc& d) { return d.IsOpen(); });
        const auto ours = std::find_if(found.begin(), found.end(), [](const plat::NetSessionDesc& d) {
            return d.IsOpen() && d.user1 == kProtocolVersion;
        });
        if (found.empty())
            why = "No session answers at " + (address.empty() ? std::string("this network") : address) + ".";
        else if (open == found.end())
            why = "The session at " + address + " is full or closed to newcomers.";
        else if (ours == found.end())
            why = SessionVersionText(*open);
        else if (JoinSession(*ours) != plat::kNetOk)
            why = "The session at " + address + " could not be joined.";
    }
    if (why.empty()) return 1;
    Close();
    MessageBoxFormat1(kStrLobbyConnect, why.c_str());
    return 0;
}

int NetSession::GetMessageCount(uint32_t player)
{
    if (!m_transport) return -1;
    int count = -1;
    if (m_transport->GetMessageCount(player, &count) != plat::kNetOk) return -1;
    return count;
}

uint32_t NetSession::ReceiveAll()
{
    if (!m_transport || !m_client) return 0;
    const int mode = m_client->GameMode();
    if (mode == 0 || mode == 3) return 0;
    for (int taken = 0;; ++taken) {
        // What is left waits for the next call.
        if (taken >= kMaxReceivedPerCall) return plat::kNetOk;
        plat::NetMessage m;
        const uint32_t r = m_transport->Receive(&m);
        if (r != plat::kNetOk) return r;
        if (m.data.size() < 4) continue;   // no message of ours: dropped, the others still come
        if (m.from == 0)
            HandleSystemMessage(m.data);
        else
            HandleGameMessage(m.from, m.data.data(), m.data.size());
        // A handler may have closed the session.
        if (!m_transport) return 0;
    }
}

void NetSession::HandleSystemMessage(const std::vector<uint8_t>& msg)
{
    if (m_stopped) return;
    NetSessionClient& c = *m_client;
    const uint32_t type = Le32(msg, 0);
    const uint32_t now = Now();
    switch (type) {
    case plat::kNetSysCreatePlayer: {
        if (!m_host) return;
        const uint32_t id = Le32(msg, 4);
        std::string name;
        for (size_t i = 8; i < msg.size() && msg[i] != 0; ++i) name.push_back(static_cast<char>(msg[i]));
        name = name.substr(0, kPlayerNameLength);
        // A player already seated (its announcement overtaken by the player
        // list) is no newcomer.
        if (PlayerOfNetworkId(id) != 0) return;
        // A battle under way takes nobody new: its state would have to go to
        // everybody in the middle of the turns.  The newcomer alone is told.
        if (c.BattleRunning() || (m_sessionDesc.flags & plat::kNetSessionJoinDisabled)) {
            c.Log("network: " + name + " came after the battle started and is refused");
            SendGameMessage(MakeGameMessage(kGmReject), id);
            return;
        }
        const int slot = c.PickOpenSlot();
        bool taken = false;
        for (int p = 1; p <= 8; ++p)
            if (c.PlayerName(p) == name) taken = true;
        if (slot >= 1 && slot <= 8 && !taken) {
            c.AdmitPlayer(slot, name, id);
            m_deadline[slot] = now + 90u * static_cast<uint32_t>(m_interval);
            c.SendGameState(0);
        } else {
            c.SendGameState(0);
            SendGameMessage(MakeGameMessage(kGmReject), id);
        }
        break;
    }
    case plat::kNetSysDestroyPlayer:
        PlayerGone(Le32(msg, 4), Le32(msg, 8));
        break;
    case plat::kNetSysSessionLost: {
        c.AddMessageLine(ResourceString(kStrSessionLost));
        c.PlaySound(kSoundSessionLost);
        c.SetGameMode(0);
        const int local = c.LocalPlayer();
        for (int p = 1; p <= 8; ++p)
            if (p != local && c.PlayerController(p) == 1) c.MakeComputerPlayer(p);
        m_host = false;
        break;
    }
    case plat::kNetSysHost: {
        c.AddMessageLine(ResourceString(kStrHostMigrated));
        m_host = true;
        m_hostId = m_localId;
        c.SetGameMode(2);
        c.PlaySound(kSoundHostMigrated);
        m_waiting = false;
        // Every row stays: the survivors hold the same messages of the turns
        // in play, and the departed host's are executed up to the turn this
        // machine now names for it.
        for (int p = 0; p < kRows; ++p) {
            m_retries[p] = 0;
            m_deadline[p] = 0;
        }
        m_heldDecisions.clear();
        DecideLeaves();
        break;
    }
    default:
        break;
    }
}

int NetSession::PlayerOfNetworkId(uint32_t id) const
{
    if (id == 0) return 0;
    for (int p = 1; p <= 8; ++p)
        if (m_client->PlayerNetworkId(p) == id) return p;
    return 0;
}

int NetSession::HostPlayer() const
{
    if (m_hostPlayer != 0 || !m_client) return m_hostPlayer;
    return PlayerOfNetworkId(m_hostId);
}

void NetSession::PlayerGone(uint32_t id, uint32_t how)
{
    NetSessionClient& c = *m_client;
    const bool hostGone = id == m_hostId && m_transport;
    if (hostGone) m_hostId = m_transport->HostPlayerId();
    const int p = PlayerOfNetworkId(id);
    if (p == 0) {
        if (hostGone) ApplyHeldDecisions();
        return;
    }
    if (!c.BattleRunning()) {
        Depart(p);
        return;
    }
    if (m_gone[p] || m_leaveAt[p] >= 0) {
        m_gone[p] = true;
        return;
    }
    m_gone[p] = true;
    m_lost[p] = how == plat::kNetLeftLost;
    m_goneSince[p] = Now();
    c.Log("network: the machine of player " + std::to_string(p) + (m_lost[p] ? " is lost" : " has left"));
    if (m_lost[p] && !KeepsMajority()) {
        Stop(kConnectionLostText);
        return;
    }
    if (m_host) DecideLeaves();
    // The new host's word may have come before this machine saw the old
    // host go.
    if (hostGone) ApplyHeldDecisions();
}

void NetSession::ApplyHeldDecisions()
{
    std::vector<HeldDecision> held;
    held.swap(m_heldDecisions);
    const uint32_t now = Now();
    for (const HeldDecision& d : held) {
        if (m_stopped) return;
        if (m_host) break;   // this machine decides for itself now
        // A word older than a host's loss takes to be seen is of no loss.
        if (Passed(now, d.came + kLeaveDecisionWait)) continue;
        if (d.from == m_hostId)
            ApplyLeaveDecision(d.player, d.turn);
        else
            m_heldDecisions.push_back(d);
    }
}

bool NetSession::KeepsMajority() const
{
    // Players who left in good order are no longer counted; the lost ones
    // are, as absent.
    const int local = m_client->LocalPlayer();
    int players = 1, with = 1;
    for (int p = 1; p <= 8; ++p) {
        if (p == local || m_client->PlayerName(p).empty() || m_client->PlayerController(p) != 1) continue;
        if ((m_gone[p] || m_leaveAt[p] >= 0) && !m_lost[p]) continue;
        ++players;
        if (!m_lost[p]) ++with;
    }
    // The host's side (the host and every machine still linked to it) goes
    // on with half; any other needs more than half, so that two parts of a
    // broken session never both go on.  A machine that became the host by
    // losing the old one is not on its side.
    const int host = HostPlayer();
    const bool hostSide = host != 0 && (host == local || !m_lost[host]);
    return hostSide ? 2 * with >= players : 2 * with > players;
}

void NetSession::DecideLeaves()
{
    if (!m_host || m_stopped) return;
    const int T = m_client->DocumentTurn() & 0xFF;
    for (int p = 1; p <= 8; ++p) {
        if (!m_gone[p] || m_leaveAt[p] >= 0) continue;
        // The first turn whose messages of the player this machine has not
        // all: everything before it, which every machine can have, runs.
        int at = (T + 3) & 0xFF;
        for (int d = 0; d <= 2; ++d)
            if (!TurnComplete(p, (T + d) & 0xFF)) {
                at = (T + d) & 0xFF;
                break;
            }
        m_leaveAt[p] = at;
        m_client->Log("network: player " + std::to_string(p) + " leaves at turn " + std::to_string(at));
        SendGameMessage(MakeGameMessage(kGmPlayerLeaves, p, at), 0);
    }
}

void NetSession::ApplyLeaveDecision(int player, int turn)
{
    NetSessionClient& c = *m_client;
    if (player < 1 || player > 8) return;
    if (player == c.LocalPlayer()) {
        // The host goes on without this machine.
        Stop(kConnectionLostText);
        return;
    }
    if (m_leaveAt[player] >= 0) return;
    const int T = c.DocumentTurn() & 0xFF;
    if (FromTurnOn(T, turn) && T != turn) {
        // This machine has already executed that turn with the player in it.
        c.Log("network: player " + std::to_string(player) + " leaves at turn " + std::to_string(turn) +
              ", which ran here with it");
        Stop(OutOfStepText(BattleTurn(T) - static_cast<uint32_t>((T - turn) & 0xFF)));
        return;
    }
    m_leaveAt[player] = turn;
}

void NetSession::Depart(int p)
{
    NetSessionClient& c = *m_client;
    if (p == HostPlayer()) {
        // The transport makes the node with the lowest id the host.
        int next = 0;
        for (int q = 1; q <= 8; ++q) {
            if (q == p || c.PlayerName(q).empty() || c.PlayerController(q) != 1 || c.PlayerNetworkId(q) == 0) continue;
            if (next == 0 || c.PlayerNetworkId(q) < c.PlayerNetworkId(next)) next = q;
        }
        m_hostPlayer = next;
    }
    std::string line = "[";
    line.append(c.PlayerName(p)).append(" ").append(ResourceString(kStrHasLeft)).append(".]");
    c.AddMessageLine(line);
    c.SetPlayerController(p, 0);
    m_highest[p] = 0;
    m_retries[p] = 0;
    m_deadline[p] = 0;
    c.PlaySound(kSoundPlayerLeft);
    m_waiting = false;
    FreeRow(p);
    m_gone[p] = m_lost[p] = false;
    m_incompleteSince[p] = 0;
}

void NetSession::Stop(const std::string& reason, int64_t checksumTurn)
{
    if (m_stopped || !m_client) return;
    NetSessionClient& c = *m_client;
    uint32_t own = 0;
    if (checksumTurn >= 0 && m_transport && OwnChecksum(static_cast<uint32_t>(checksumTurn), &own)) {
        // Everybody hears of it, also a peer that cannot reach the turn that
        // showed the difference: it compares this checksum with its own.
        auto m = MakeGameMessage(kGmOutOfStep, 0, static_cast<int32_t>(own), static_cast<int32_t>(checksumTurn));
        m[1] = static_cast<uint8_t>((c.DocumentTurn() + 1) & 0xFF);
        m[2] = static_cast<uint8_t>(std::clamp(c.LocalPlayer(), 0, 8));
        Transmit(m, 0, true);
    }
    m_stopped = true;
    m_stopReason = reason;
    m_waiting = false;
    m_trouble = false;
    c.Log("network: " + reason);
    c.StopGameClock();
    c.AddMessageLine(reason);
    c.ShowMessage(reason);
    c.SetAppState(10);
}

bool NetSession::OwnChecksum(uint32_t battleTurn, uint32_t* sum) const
{
    const Checksum& k = m_checksums[battleTurn & 0xFF];
    if (!k.kept || k.turn != battleTurn) return false;
    *sum = k.sum;
    return true;
}

void NetSession::CompareChecksums(uint32_t battleTurn, const std::vector<std::pair<int, uint32_t>>& sums)
{
    NetSessionClient& c = *m_client;
    uint32_t own = 0;
    if (!OwnChecksum(battleTurn, &own)) {
        c.Log("network: no checksum of turn " + std::to_string(battleTurn) + " here to compare");
        return;
    }
    const int local = c.LocalPlayer();
    std::vector<std::pair<int, uint32_t>> all;   // (player, checksum), one each, in player order
    all.emplace_back(local, own);
    for (const auto& [player, sum] : sums)
        if (player != local && std::none_of(all.begin(), all.end(), [p = player](const auto& e) { return e.first == p; }))
            all.emplace_back(player, sum);
    std::sort(all.begin(), all.end());
    if (std::all_of(all.begin(), all.end(), [own](const auto& e) { return e.second == own; })) return;
    // The players named are those whose checksum differs from the one most
    // share; all of them when no checksum is shared by more than any other.
    std::map<uint32_t, int> count;
    for (const auto& e : all) ++count[e.second];
    int most = 0, shared = 0;
    uint32_t reference = 0;
    for (const auto& [sum, n] : count) {
        if (n > most) {
            most = n;
            shared = 1;
            reference = sum;
        } else if (n == most) {
            ++shared;
        }
    }
    std::vector<std::string> names;
    for (const auto& [player, sum] : all) {
        if (shared == 1 && sum == reference) continue;
        c.Log("network: player " + std::to_string(player) + " has another battle at turn " + std::to_string(battleTurn));
        const std::string name = c.PlayerName(player);
        names.push_back(name.empty() ? ResourceString(kStrPlayer) + " " + std::to_string(player) : name);
    }
    std::string who;
    for (size_t i = 0; i < names.size(); ++i)
        who += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    Stop("Network: the machines no longer agree about the battle: it differs on the machine" +
             std::string(names.size() > 1 ? "s" : "") + " of " + who + " (turn " + std::to_string(battleTurn) +
             "). The battle ends.",
         battleTurn);
}

void NetSession::HandleOutOfStepClaim(int player, const GameMessageView& v)
{
    NetSessionClient& c = *m_client;
    const uint32_t turn = static_cast<uint32_t>(v.Arg3());
    uint32_t own = 0;
    if (!OwnChecksum(turn, &own)) {
        c.Log("network: player " + std::to_string(player) + " finds the battle out of step at turn " +
              std::to_string(turn) + ", of which this machine keeps no checksum");
        return;
    }
    // What the players sent of that turn in their turns counts before any
    // claim: the checksum messages already here, of every player.
    std::vector<std::pair<int, uint32_t>> sums;
    for (int row = 1; row <= 8; ++row)
        for (int s = 0; s <= m_highest[row]; ++s) {
            const auto& m = m_slots[row][s];
            const GameMessageView k{m.data(), m.size()};
            if (m.size() >= kGameMessageHeader && k.Type() == kGmChecksum && static_cast<uint32_t>(k.Arg3()) == turn)
                sums.emplace_back(row, static_cast<uint32_t>(k.Arg2()));
        }
    if (std::none_of(sums.begin(), sums.end(), [player](const auto& e) { return e.first == player; }))
        sums.emplace_back(player, static_cast<uint32_t>(v.Arg2()));
    const auto theirs = std::find_if(sums.begin(), sums.end(), [player](const auto& e) { return e.first == player; });
    if (theirs->second == own) {
        c.Log("network: player " + std::to_string(player) + " finds the battle out of step at turn " +
              std::to_string(turn) + "; its checksum agrees with this machine's");
        return;
    }
    CompareChecksums(turn, sums);
}

const char* NetSession::Refusal(const GameMessageView& v) const
{
    const int sender = v.Sender();
    switch (v.Type()) {
    case kGmPlayerRecord:
    case kGmResetPlayer:
        // About a player: from that player or the host.  A record of no
        // player is refused too; it still counts in its sender's turn, on
        // every peer alike (dropped where it arrives, it would leave that
        // turn incomplete for good, while its sender counted it).
        if (v.Arg1() < 1 || v.Arg1() > 8) return "names no player";
        return v.Arg1() == sender || sender == HostPlayer() ? nullptr : "is about another player";
    case kGmBattlefield:
    case kGmEffect:
    case kGmRemoveEffect:
        return sender == HostPlayer() ? nullptr : "is the host's to send";
    default:
        return nullptr;
    }
}

void NetSession::Reset()
{
    m_host = false;
    m_localId = 0;
    for (int p = 0; p < kRows; ++p) {
        m_highest[p] = 0;
        m_retries[p] = 0;
        m_deadline[p] = 0;
        FreeRow(p);
    }
    m_sequence = 0;
    m_waiting = false;
    m_trouble = false;
    m_stateAnswered.clear();
    m_resendAnswered.clear();
    m_held.clear();
    m_stopped = false;
    m_stopReason.clear();
    std::fill(std::begin(m_checksums), std::end(m_checksums), Checksum{});
    m_wraps = 0;
    m_hostPlayer = 0;
    m_heldDecisions.clear();
    m_toldHeldFull = false;
    std::fill(std::begin(m_leaveAt), std::end(m_leaveAt), -1);
    std::fill(std::begin(m_gone), std::end(m_gone), false);
    std::fill(std::begin(m_lost), std::end(m_lost), false);
    std::fill(std::begin(m_incompleteSince), std::end(m_incompleteSince), 0u);
    m_hostId = 0;
}

void NetSession::Close()
{
    if (m_transport && m_localId != 0) {
        if (m_transport->DestroyPlayer(m_localId) != plat::kNetOk)
            MessageBoxFormat1(kStrDestroyFailed, std::to_string(m_localId).c_str());
    }
    Reset();
    if (m_transport) m_transport->Close();
    m_transport.reset();
    m_sessionDesc = plat::NetSessionDesc();
}

// ---- Slot table ----

void NetSession::FreeSlot(int row, int slot)
{
    m_slots[row][slot].clear();
    m_slots[row][slot].shrink_to_fit();
    m_executed[row][slot] = false;
}

void NetSession::FreeRow(int row)
{
    if (row < 0 || row >= kRows) return;
    for (int s = 0; s < kSlots; ++s) FreeSlot(row, s);
    m_highest[row] = 0;
}

void NetSession::LowerHighest(int row)
{
    while (m_highest[row] > 0 && m_slots[row][m_highest[row]].empty()) --m_highest[row];
}

int NetSession::StoredCount(int row) const
{
    if (row < 0 || row >= kRows) return 0;
    int n = 0;
    for (int s = 0; s < kSlots; ++s)
        if (!m_slots[row][s].empty()) ++n;
    return n;
}

bool NetSession::Store(int row, const std::vector<uint8_t>& msg)
{
    for (int s = 0; s < kSlots; ++s) {
        if (!m_slots[row][s].empty()) continue;
        m_slots[row][s] = msg;
        m_executed[row][s] = false;
        m_highest[row] = std::max(m_highest[row], s);
        return true;
    }
    return false;
}

// ---- Sending ----

uint32_t NetSession::Transmit(const std::vector<uint8_t>& msg, uint32_t to, bool guaranteed)
{
    if (!m_transport) return plat::kNetFail;
    return m_transport->Send(m_localId, to, msg.data(), msg.size(), guaranteed);
}

uint32_t NetSession::SendGameMessage(std::vector<uint8_t> msg, uint32_t to)
{
    if (!m_transport || !m_client || msg.size() < 4 || m_stopped) return 0;
    NetSessionClient& c = *m_client;
    const int mode = c.GameMode();
    if (mode == 0 || mode == 3) return 0;
    const int local = std::clamp(c.LocalPlayer(), 0, 8);
    msg[1] = static_cast<uint8_t>((c.DocumentTurn() + 1) & 0xFF);
    msg[2] = static_cast<uint8_t>(local);
    msg[3] = 0;
    bool guaranteed = false;
    const uint32_t now = Now();
    switch (msg[0]) {
    case kGmGameState:
        if (!m_host) return 0;
        guaranteed = Guaranteed();
        break;
    case kGmReject:
    case kGmPlayerLeaves:
    case kGmOutOfStep:
    case kGmPrivateChat:
        guaranteed = Guaranteed();
        break;
    case kGmStateRequest:
        m_trouble = true;
        if (!Passed(now, m_deadline[0])) return 0;
        m_deadline[0] = now + 90u * static_cast<uint32_t>(m_interval);
        guaranteed = Guaranteed();
        break;
    case kGmResendRequest:
        break;
    case kGmEndOfTurn:
        msg[3] = static_cast<uint8_t>(++m_sequence);
        if (m_sequence > kMaxSequence) {
            // Not reached: orders past the cap wait for the next turn.
            const bool running = c.StopGameClock();
            (void)running;
            c.SetAppState(10);
            c.ShowMessage(ResourceString(kStrTooMany));
        }
        m_sequence = 0;
        guaranteed = Guaranteed();
        break;
    default: {
        // Keep room for the end of the turn, and for the turn's checksum, in
        // the turn's numbering and in the sender's row: what does not fit
        // goes out after the next turn.  The checksum never waits: it is of
        // this turn.
        const bool checksum = msg[0] == kGmChecksum;
        const int freeSlots = kSlots - StoredCount(local);
        if (!checksum && (m_sequence >= kMaxOrdersPerTurn || (local != 0 && freeSlots <= 2))) {
            if (m_held.size() >= kMaxHeld && msg[0] >= kGmSelect && msg[0] <= kGmUnload) {
                // An order too many: dropped, and the player told once a turn.
                if (!m_toldHeldFull) c.AddMessageLine(kTooManyOrdersText);
                m_toldHeldFull = true;
                return 0;
            }
            m_held.emplace_back(std::move(msg), to);
            return 0;
        }
        msg[3] = static_cast<uint8_t>(++m_sequence);
        // Numbered messages go guaranteed: a lost order is sent again by the
        // transport at once rather than after a turn's wait for a request.
        guaranteed = Guaranteed();
        break;
    }
    }
    if (!IsUnnumberedType(msg[0]) && local != 0) {
        if (!Store(local, msg)) {
            c.StopGameClock();
            c.SetAppState(10);
            c.ShowMessage(ResourceString(kStrSendOverrun));
        }
    }
    return Transmit(msg, to, guaranteed);
}

void NetSession::SendEndOfTurn()
{
    if (!m_client) return;
    int x = 0, y = 0;
    m_client->PointerMapPosition(&x, &y);
    SendGameMessage(MakeGameMessage(kGmEndOfTurn, 0, x, y), 0);
}

// ---- Receiving ----

bool NetSession::StampInWindow(int stamp) const
{
    // Peers are at most a turn apart, and messages for the turn after next
    // are already being sent: T .. T + 2 of this peer's turn T.  Nothing of
    // a turn executed here is wanted any more.
    const int d = (stamp - m_client->DocumentTurn()) & 0xFF;
    return d <= 2;
}

void NetSession::HandleGameMessage(uint32_t from, const uint8_t* data, size_t size)
{
    if (!m_client || !data || m_stopped) return;
    NetSessionClient& c = *m_client;
    const GameMessageView v{data, size};
    if (!v.IsWellFormed()) {
        c.Log("network: malformed message dropped (type " + std::to_string(v.Type()) + ", " +
              std::to_string(size) + " bytes)");
        return;
    }
    const int type = v.Type();
    const bool fromHost = m_transport && from == m_transport->HostPlayerId();
    if (type == kGmPlayerLeaves && !fromHost && !m_host && PlayerOfNetworkId(from) != 0) {
        // A peer this machine does not yet take for the host: it may have
        // seen the host's machine go before this one has.  Its word waits
        // until this machine sees that too.
        if (m_heldDecisions.size() >= kMaxHeldDecisions) m_heldDecisions.erase(m_heldDecisions.begin());
        m_heldDecisions.push_back(HeldDecision{from, v.Arg1(), v.Arg2() & 0xFF, Now()});
        c.Log("network: player " + std::to_string(v.Arg1()) + " leaves at turn " + std::to_string(v.Arg2() & 0xFF) +
              " says a peer that is not the host here; kept until it is");
        return;
    }
    if ((type == kGmGameState || type == kGmReject || type == kGmPlayerLeaves) && !fromHost) {
        c.Log("network: a message only the host sends (type " + std::to_string(type) +
              ") from a peer that is not the host dropped");
        return;
    }
    if (!IsUnnumberedType(type)) {
        const int sender = v.Sender();
        if (sender < 1 || sender > 8 || c.PlayerNetworkId(sender) != from) return;
        if (!StampInWindow(v.Turn())) return;
        if (size > kMaxNumberedSize) {
            c.Log("network: a message of " + std::to_string(size) + " bytes from player " + std::to_string(sender) +
                  " dropped");
            return;
        }
    }
    m_waiting = false;
    const uint32_t now = Now();
    std::vector<uint8_t> msg(data, data + size);
    switch (type) {
    case kGmGameState: {
        if (m_host) return;
        const int local = c.LocalPlayer();
        for (int p = 1; p <= 8; ++p) {
            m_highest[p] = 0;
            m_retries[p] = 0;
            m_deadline[p] = 0;
            if (p != local) FreeRow(p);
        }
        // A new battle: its turns are counted afresh.
        m_wraps = 0;
        m_hostPlayer = 0;
        std::fill(std::begin(m_checksums), std::end(m_checksums), Checksum{});
        c.ReceiveGameState(data, size);
        break;
    }
    case kGmStateRequest:
        if (!m_host) return;
        for (int p = 1; p <= 8; ++p)
            if (c.PlayerNetworkId(p) == from)
                m_deadline[p] = now + 90u * static_cast<uint32_t>(m_interval);
        m_trouble = true;
        // A whole game state is large: one sender gets at most one a spacing.
        if (auto it = m_stateAnswered.find(from); it != m_stateAnswered.end() && !Passed(now, it->second))
            return;
        if (m_stateAnswered.size() > 64) m_stateAnswered.clear();
        m_stateAnswered[from] = now + kStateAnswerSpacing;
        c.SendGameState(from);
        break;
    case kGmResendRequest: {
        const int want = v.Arg1();
        const int turn = v.Arg2() & 0xFF;
        const int local = c.LocalPlayer();
        bool found = false;
        // One requester gets at most so many messages again per turn length:
        // requests cost little to send and their answers much.
        if (m_resendAnswered.size() > 64) m_resendAnswered.clear();
        auto& [since, answered] = m_resendAnswered[from];
        if (answered == 0 || Passed(now, since + static_cast<uint32_t>(m_interval))) {
            since = now;
            answered = 0;
        }
        if (local >= 1 && local <= 8) {
            for (int s = 0; s <= m_highest[local]; ++s) {
                const auto& m = m_slots[local][s];
                if (m.size() < 4 || m[1] != turn) continue;
                if (want != 0 && m[3] != want) continue;
                found = true;
                if (answered++ < kResendAnswersPerInterval) Transmit(m, from, true);
            }
        }
        if (!found && want != 0) {
            c.PlaySound(kSoundResendFailed);
            c.AddMessageLine(ResourceString(kStrRetransFailed));
        }
        if (local == 0 && !c.DocumentHasName()) SendGameMessage(MakeGameMessage(kGmStateRequest), 0);
        break;
    }
    case kGmReject:
        c.StopGameClock();
        c.SetAppState(10);
        c.ShowMessage(ResourceString(kStrRejected));
        break;
    case kGmPlayerLeaves:
        if (m_host) return;
        ApplyLeaveDecision(v.Arg1(), v.Arg2() & 0xFF);
        break;
    case kGmOutOfStep:
        if (const int player = PlayerOfNetworkId(from); player != 0 && player != c.LocalPlayer())
            HandleOutOfStepClaim(player, v);
        break;
    case kGmPrivateChat:
        // To this machine alone, from the player whose machine sent it.
        if (const int player = PlayerOfNetworkId(from); player != 0 && player == v.Sender())
            c.ShowChat(player, ChatMessageText(data, size));
        break;
    default:
        StoreReceived(v, msg);
        break;
    }
}

void NetSession::StoreReceived(const GameMessageView& v, const std::vector<uint8_t>& msg)
{
    NetSessionClient& c = *m_client;
    const int row = v.Sender();
    int stored = 0;
    bool ended = false;
    for (int s = 0; s <= m_highest[row]; ++s) {
        const auto& m = m_slots[row][s];
        if (m.size() < 4 || m[1] != v.Turn()) continue;
        if (m[3] == v.Sequence()) return;   // a duplicate
        ++stored;
        ended = ended || m[0] == kGmEndOfTurn;
    }
    // A sender's messages of a turn come in order and end with its end of
    // turn.  Anything else (early, past the end, past the turn's share)
    // would hold a slot that the sender's real message needs.
    if (ended || v.Sequence() != stored + 1 || stored >= kMaxPerTurn) {
        c.Log("network: message " + std::to_string(v.Turn()) + ":" + std::to_string(v.Sequence()) + " of player " +
              std::to_string(row) + " out of order, dropped");
        return;
    }
    if (!Store(row, msg)) {
        char line[256];
        std::snprintf(line, sizeof line, "%s (%s %d:%d)", ResourceString(kStrReceiveFull).c_str(),
                      ResourceString(kStrPlayer).c_str(), row, c.LocalPlayer());
        c.Log(line);
    }
}

bool NetSession::TurnComplete(int row, int turn) const
{
    int end = 0;
    bool have[kSlots] = {};
    for (int s = 0; s <= m_highest[row]; ++s) {
        const auto& m = m_slots[row][s];
        if (m.size() < 4 || m[1] != turn) continue;
        have[m[3] & 63] = true;
        if (m[0] == kGmEndOfTurn) end = m[3];
    }
    if (end == 0) return false;
    for (int k = 1; k <= end; ++k)
        if (!have[k]) return false;
    return true;
}

// ---- Turn execution ----

void NetSession::RequestAll(int player, int turn)
{
    m_waiting = true;
    m_deadline[player] = Now() + 6u * static_cast<uint32_t>(m_interval);
    m_waitUntil = m_deadline[player];
    SendGameMessage(MakeGameMessage(kGmResendRequest, 0, turn), m_client->PlayerNetworkId(player));
}

int NetSession::ExecuteTurn(int turn)
{
    if (!m_client || !m_transport || m_stopped) return 0;
    const uint32_t now = Now();
    // Waiting ends with the next game message, or when the answers are
    // overdue (the requests themselves may have been lost).
    if (m_waiting && !Passed(now, m_waitUntil)) return 0;
    m_waiting = false;
    NetSessionClient& c = *m_client;
    const int T = turn & 0xFF;
    const int local = c.LocalPlayer();
    // Whom the turns take for the host, from the first turn on.
    if (m_hostPlayer == 0) m_hostPlayer = PlayerOfNetworkId(m_hostId);

    for (auto& row : m_received) std::fill(std::begin(row), std::end(row), false);
    std::fill(std::begin(m_endCount), std::end(m_endCount), 0);
    for (int row = 1; row <= 8; ++row) {
        for (int s = 0; s <= m_highest[row]; ++s) {
            const auto& m = m_slots[row][s];
            if (m.size() < 4) continue;
            const int stamp = m[1];
            const int ahead = (stamp - T) & 0xFF;
            if (stamp == T) {
                m_received[row - 1][m[3] & 63] = true;
                if (m[0] == kGmEndOfTurn) m_endCount[row - 1] = m[3];
            } else if (stamp == ((T - 2) & 0xFF) || (row != local && ahead > 2)) {
                FreeSlot(row, s);
            }
        }
        LowerHighest(row);
    }

    bool incomplete = false;
    for (int j = 1; j <= 8; ++j) {
        if (j == local || c.PlayerName(j).empty() || c.PlayerController(j) != 1) {
            m_retries[j] = 0;
            m_deadline[j] = 0;
            continue;
        }
        // From the turn the host named on, a departed player is not waited for.
        if (m_leaveAt[j] >= 0 && FromTurnOn(T, m_leaveAt[j])) continue;
        const int end = m_endCount[j - 1];
        bool complete = end != 0;
        for (int k = 1; complete && k <= end; ++k) complete = m_received[j - 1][k];
        if (complete) {
            m_retries[j] = 0;
            m_incompleteSince[j] = 0;
            continue;
        }
        incomplete = true;
        if (m_incompleteSince[j] == 0) m_incompleteSince[j] = now | 1;
        const bool stalled = !m_gone[j] && Passed(now, m_incompleteSince[j] + (m_host ? kStallDrop : kLeaveDecisionWait));
        if (stalled && m_host) {
            c.Log("network: player " + std::to_string(j) + " holds up turn " + std::to_string(T) + " and is dropped");
            SendGameMessage(MakeGameMessage(kGmReject), c.PlayerNetworkId(j));
            m_gone[j] = m_lost[j] = true;
            m_goneSince[j] = now;
            DecideLeaves();
            if (m_leaveAt[j] >= 0 && FromTurnOn(T, m_leaveAt[j])) continue;
        } else if (stalled && c.PlayerNetworkId(j) == m_hostId) {
            Stop(kConnectionLostText);
            return 0;
        }
        if (m_gone[j]) {
            // Its machine has gone: what it sent has all arrived, and nothing
            // more will.  Without the host's word this machine waits; with it,
            // a turn it still lacks can never run as it did elsewhere.
            if (m_leaveAt[j] >= 0) {
                c.Log("network: the messages of player " + std::to_string(j) + " for turn " + std::to_string(T) +
                      " never came");
                Stop(OutOfStepText(BattleTurn(T)));
                return 0;
            }
            if (Passed(now, m_goneSince[j] + kLeaveDecisionWait)) {
                Stop(kConnectionLostText);
                return 0;
            }
            continue;
        }
        if (!Passed(now, m_deadline[j])) continue;
        // A player who stays silent is waited for (the transport drops a
        // machine that is gone); the waiting pointer tells the player.
        if (m_retries[j] > 2) m_trouble = true;
        ++m_retries[j];
        if (end != 0) {
            m_waiting = true;
            m_deadline[j] = now + 4u * static_cast<uint32_t>(m_interval);
            for (int k = 1; k <= end; ++k) {
                if (m_received[j - 1][k]) continue;
                m_deadline[j] += static_cast<uint32_t>(m_interval);
                SendGameMessage(MakeGameMessage(kGmResendRequest, k, T), c.PlayerNetworkId(j));
            }
            m_waitUntil = m_deadline[j];
        } else {
            RequestAll(j, T);
        }
    }
    if (incomplete) return 0;

    // Departures take effect at the start of their turn, on every machine.
    for (int p = 1; p <= 8; ++p)
        if (m_leaveAt[p] >= 0 && FromTurnOn(T, m_leaveAt[p]) && c.PlayerController(p) == 1) Depart(p);
    // The battle as it stands before this turn's messages, for comparing.
    if (T % kChecksumSpacing == 0) {
        const uint32_t battleTurn = BattleTurn(T);
        const uint32_t sum = c.StateChecksum();
        m_checksums[battleTurn & 0xFF] = Checksum{true, battleTurn, sum};
        SendGameMessage(MakeGameMessage(kGmChecksum, 0, static_cast<int32_t>(sum), static_cast<int32_t>(battleTurn)));
    }

    for (auto& row : m_received) std::fill(std::begin(row), std::end(row), false);
    // The checksums this turn carries, by the battle turn they are of.
    std::map<uint32_t, std::vector<std::pair<int, uint32_t>>> sums;
    for (int p = 1; p <= 8 && !m_stopped; ++p) {
        if (c.PlayerController(p) != 1 || c.PlayerName(p).empty()) continue;
        const int end = m_endCount[p - 1];
        for (int k = 1; k <= end && !m_stopped; ++k) {
            for (int s = 0; s <= m_highest[p]; ++s) {
                const auto& m = m_slots[p][s];
                if (m.size() < 4 || m[1] != T || m[3] != k || m_executed[p][s]) continue;
                m_executed[p][s] = true;
                // Execution may send (a player record); work on a copy.
                const std::vector<uint8_t> copy = m;
                const GameMessageView v{copy.data(), copy.size()};
                if (v.Type() == kGmChecksum)
                    sums[static_cast<uint32_t>(v.Arg3())].emplace_back(p, static_cast<uint32_t>(v.Arg2()));
                else if (Refusal(v))
                    c.Log("network: message of player " + std::to_string(p) + " ignored (type " +
                          std::to_string(v.Type()) + "): it " + Refusal(v));
                else
                    c.Execute(copy.data(), copy.size());
                break;
            }
        }
    }
    for (const auto& [battleTurn, of] : sums)
        if (!m_stopped) CompareChecksums(battleTurn, of);
    if (m_stopped) return 0;
    // What others sent for this turn is done with; this machine's own stays
    // a turn longer for peers that ask for it again.
    for (int row = 1; row <= 8; ++row) {
        if (row == local) continue;
        for (int s = 0; s <= m_highest[row]; ++s)
            if (m_slots[row][s].size() >= 4 && m_slots[row][s][1] == T) FreeSlot(row, s);
        LowerHighest(row);
    }

    SendEndOfTurn();
    c.SetDocumentTurn((T + 1) & 0xFF);
    if (T == 255) ++m_wraps;
    m_trouble = false;
    m_toldHeldFull = false;
    // Orders over the last turn's cap go out now, for the next turn.
    std::vector<std::pair<std::vector<uint8_t>, uint32_t>> held;
    held.swap(m_held);
    for (auto& [msg, to] : held) SendGameMessage(std::move(msg), to);
    return 1;
}
