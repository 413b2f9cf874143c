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
constexpr uint32_t kProtocolVersion = 10;
constexpr size_t kPlayerNameLength = 16;

bool Passed(uint32_t now, uint32_t deadline) { return static_cast<int32_t>(now - deadline) > 0; }

// A numbered message that no peer may act on (a player record for a player
// outside 1..8).  It still counts in its sender's turn, on every peer
// alike: dropping it where it arrives would leave that turn incomplete for
// good, while its sender counted it.
bool Ignored(const GameMessageView& v) { return v.Type() == kGmPlayerRecord && (v.Arg1() < 1 || v.Arg1() > 8); }

uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    if (b.size() < at + 4) return 0;
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}


}  // namespace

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
    d.user1 = kProtocolVersion;
    d.user2 = static_cast<uint32_t>(m_interval);
    const uint32_t r = m_transport->Host(d);
    if (r == plat::kNetOk) {
        m_host = true;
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
    d.user1 = kProtocolVersion;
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
    const uint32_t r = m_transport->Join(session);
    if (r == plat::kNetOk) {
        m_host = false;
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
        if (found.empty())
            why = "No session answers at " + (address.empty() ? std::string("this network") : address) + ".";
        else if (open == found.end())
            why = "The session at " + address + " is full or closed to newcomers.";
        else if (JoinSession(*open) != plat::kNetOk)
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
    for (;;) {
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
    case plat::kNetSysDestroyPlayer: {
        const uint32_t id = Le32(msg, 4);
        for (int p = 1; p <= 8; ++p) {
            if (c.PlayerNetworkId(p) != id || id == 0) continue;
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
        }
        break;
    }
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
        c.SetGameMode(2);
        c.PlaySound(kSoundHostMigrated);
        m_waiting = false;
        const int local = c.LocalPlayer();
        for (int p = 0; p < kRows; ++p) {
            m_highest[p] = 0;
            m_retries[p] = 0;
            m_deadline[p] = 0;
            if (p != local) FreeRow(p);
        }
        // The new host's own messages stay where every other peer has them:
        // with its row kept but its highest slot cleared it would pass over
        // what it sent for the current turn while the others execute it.
        if (local >= 0 && local < kRows) {
            m_highest[local] = kSlots - 1;
            LowerHighest(local);
        }
        break;
    }
    default:
        break;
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
    m_held.clear();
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
    if (!m_transport || !m_client || msg.size() < 4) return 0;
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
        break;
    default: {
        // Keep room for the end of the turn, in the turn's numbering and in
        // the sender's row: what does not fit goes out after the next turn.
        const int freeSlots = kSlots - StoredCount(local);
        if (m_sequence >= kMaxOrdersPerTurn || (local != 0 && freeSlots <= 1)) {
            m_held.emplace_back(std::move(msg), to);
            return 0;
        }
        msg[3] = static_cast<uint8_t>(++m_sequence);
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
    // are already being sent: T - 1 .. T + 2 of this peer's turn T.
    const int d = (stamp - m_client->DocumentTurn()) & 0xFF;
    return d <= 2 || d == 0xFF;
}

void NetSession::HandleGameMessage(uint32_t from, const uint8_t* data, size_t size)
{
    if (!m_client || !data) return;
    NetSessionClient& c = *m_client;
    const GameMessageView v{data, size};
    if (!v.IsWellFormed()) {
        c.Log("network: malformed message dropped (type " + std::to_string(v.Type()) + ", " +
              std::to_string(size) + " bytes)");
        return;
    }
    const int type = v.Type();
    const bool fromHost = m_transport && from == m_transport->HostPlayerId();
    if ((type == kGmGameState || type == kGmReject) && !fromHost) {
        c.Log("network: game state or reject from a peer that is not the host dropped");
        return;
    }
    if (!IsUnnumberedType(type)) {
        const int sender = v.Sender();
        if (sender < 1 || sender > 8 || c.PlayerNetworkId(sender) != from) return;
        if (!StampInWindow(v.Turn())) return;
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
        if (local >= 1 && local <= 8) {
            for (int s = 0; s <= m_highest[local]; ++s) {
                const auto& m = m_slots[local][s];
                if (m.size() < 4 || m[1] != turn) continue;
                if (want != 0 && m[3] != want) continue;
                found = true;
                Transmit(m, from, false);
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
    default: {
        const int row = v.Sender();
        for (int s = 0; s <= m_highest[row]; ++s) {
            const auto& m = m_slots[row][s];
            if (m.size() >= 4 && m[1] == v.Turn() && m[3] == v.Sequence()) return;   // a duplicate
        }
        if (!Store(row, msg)) {
            char line[256];
            std::snprintf(line, sizeof line, "%s (%s %d:%d)", ResourceString(kStrReceiveFull).c_str(),
                          ResourceString(kStrPlayer).c_str(), row, c.LocalPlayer());
            c.Log(line);
        }
        break;
    }
    }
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
    if (!m_client || !m_transport) return 0;
    const uint32_t now = Now();
    // Waiting ends with the next game message, or when the answers are
    // overdue (the requests themselves may have been lost).
    if (m_waiting && !Passed(now, m_waitUntil)) return 0;
    m_waiting = false;
    NetSessionClient& c = *m_client;
    const int T = turn & 0xFF;
    const int local = c.LocalPlayer();

    for (auto& row : m_received) std::fill(std::begin(row), std::end(row), false);
    std::fill(std::begin(m_endCount), std::end(m_endCount), 0);
    for (int row = 1; row <= 8; ++row) {
        for (int s = 0; s <= m_highest[row]; ++s) {
            const auto& m = m_slots[row][s];
            if (m.size() < 4) continue;
            const int stamp = m[1];
            if (stamp == T) {
                m_received[row - 1][m[3] & 63] = true;
                if (m[0] == kGmEndOfTurn) m_endCount[row - 1] = m[3];
            } else if (stamp == ((T - 2) & 0xFF) || (stamp == ((T - 1) & 0xFF) && row != local)) {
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
        const int end = m_endCount[j - 1];
        bool complete = end != 0;
        for (int k = 1; complete && k <= end; ++k) complete = m_received[j - 1][k];
        if (complete) {
            m_retries[j] = 0;
            continue;
        }
        incomplete = true;
        if (!Passed(now, m_deadline[j])) continue;
        if (m_retries[j] > 2) m_trouble = true;
        ++m_retries[j];
        if (m_retries[j] > (m_host ? 8 : 10)) {
            m_retries[j] = 0;
            m_deadline[j] = now + 10000;
            const bool running = c.StopGameClock();
            bool answeredNo = true;
            if (m_host) {
                char q[256];
                std::snprintf(q, sizeof q, "%s %d. %s: %d. %s", ResourceString(kStrSyncPlayer).c_str(), j,
                              ResourceString(kStrTurn).c_str(), T, ResourceString(kStrKick).c_str());
                if (c.AskYesNo(q)) {
                    answeredNo = false;
                    SendGameMessage(MakeGameMessage(kGmReject), c.PlayerNetworkId(j));
                    c.SendPlayerRecordAs(j, 0);
                    FreeRow(j);
                }
            } else {
                char q[256];
                std::snprintf(q, sizeof q, "%s %d. %s", ResourceString(kStrSyncTurn).c_str(), T,
                              ResourceString(kStrQuit).c_str());
                if (c.AskYesNo(q)) {
                    answeredNo = false;
                    c.SetAppState(10);
                }
            }
            if (answeredNo) RequestAll(j, T);
            c.RestoreGameClock(running);
            continue;
        }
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

    for (auto& row : m_received) std::fill(std::begin(row), std::end(row), false);
    for (int p = 1; p <= 8; ++p) {
        if (c.PlayerController(p) != 1 || c.PlayerName(p).empty()) continue;
        const int end = m_endCount[p - 1];
        for (int k = 1; k <= end; ++k) {
            for (int s = 0; s <= m_highest[p]; ++s) {
                const auto& m = m_slots[p][s];
                if (m.size() < 4 || m[1] != T || m[3] != k || m_executed[p][s]) continue;
                m_executed[p][s] = true;
                // Execution may send (a player record); work on a copy.
                const std::vector<uint8_t> copy = m;
                const GameMessageView v{copy.data(), copy.size()};
                if (Ignored(v))
                    c.Log("network: message of player " + std::to_string(p) + " ignored (type " +
                          std::to_string(v.Type()) + ")");
                else
                    c.Execute(copy.data(), copy.size());
                break;
            }
        }
    }

    SendEndOfTurn();
    c.SetDocumentTurn((T + 1) & 0xFF);
    m_trouble = false;
    // Orders over the last turn's cap go out now, for the next turn.
    std::vector<std::pair<std::vector<uint8_t>, uint32_t>> held;
    held.swap(m_held);
    for (auto& [msg, to] : held) SendGameMessage(std::move(msg), to);
    return 1;
}
