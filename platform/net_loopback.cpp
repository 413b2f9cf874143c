/*
 * Simulates a network inside one process: transports made by one LoopbackNetwork share a single
 * LoopbackState, and sending means putting a message into another node's inbox. Each inbox entry
 * carries a due time in GetTickCount milliseconds, and Receive hands it out only once the clock
 * has reached that time. Send applies the configured delay, loss and duplication, while system
 * messages about players, hosts and lost sessions are made by the state itself and skip those
 * draws. A node hosts or joins a session first, then creates its player, and only then can it
 * send. Crash and LoseSession force the departures that Close does in an orderly way.
 */
#include "platform/net_loopback.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <random>

#include "platform/clock.h"

namespace plat {

namespace {

// One message waiting in an inbox. The order value comes from a counter shared by the whole
// network and breaks ties between equal due times, so such messages come out in the order they
// were delivered.
struct Pending {
    uint32_t due = 0;
    uint64_t order = 0;
    NetMessage msg;
};

struct Node {
    bool crashed = false;
    uint64_t session = 0;      // 0 = in no session
    uint32_t id = 0;           // node id in its session = its player's id
    bool hasPlayer = false;
    std::string name;
    std::vector<Pending> inbox;
    std::map<uint32_t, uint32_t> lastGuaranteedDue;   // by sender id
};

// Ids are given out from nextId, which only grows, so an id is not used again within a session
// even after its owner leaves. The per-sender entries in lastGuaranteedDue rely on this.
struct Session {
    NetSessionDesc desc;
    std::vector<int> members;   // node indices, in joining order
    uint32_t hostId = 0;
    uint32_t nextId = 1;
};

// Compares through a signed difference so it still works when the 32-bit tick count wraps. With
// due 0xFFFFFFFB and now 5 the difference is -10, so the message is due; a plain due <= now would
// say it is not. The two times must be less than 2^31 ms apart.
bool DueBy(uint32_t due, uint32_t now) { return static_cast<int32_t>(due - now) <= 0; }

}  // namespace

// Owned jointly by the network and its transports, so a transport goes on working after the
// LoopbackNetwork object is gone.
struct LoopbackState {
    explicit LoopbackState(uint32_t seed) : rng(seed) {}
    std::mt19937 rng;
    LoopbackConditions conditions;
    std::vector<Node> nodes;
    std::map<uint64_t, Session> sessions;
    uint64_t order = 0;
    // Starts at 1 because a node marks "no session" with 0; SessionOf depends on no session being
    // stored under that key.
    uint64_t nextInstance = 1;
    uint64_t messages = 0;
    uint64_t bytes = 0;

    Session* SessionOf(int node) {
        auto it = sessions.find(nodes[node].session);
        return it == sessions.end() ? nullptr : &it->second;
    }
    // Gives 0 to n - 1. For n of zero or less it returns 0 without advancing the generator, and
    // the same seed with the same sequence of calls repeats the same draws.
    int Draw(int n) { return n <= 0 ? 0 : static_cast<int>(rng() % static_cast<uint32_t>(n)); }
    // Both ends are inclusive: limits of 20 and 50 give 20 + Draw(31), so 20 to 50. A negative
    // minimum counts as 0, and a maximum below the minimum gives the minimum.
    uint32_t Delay() {
        const int lo = std::max(0, conditions.minDelayMs);
        const int hi = std::max(lo, conditions.maxDelayMs);
        return static_cast<uint32_t>(lo + Draw(hi - lo + 1));
    }
    void Deliver(int node, uint32_t due, NetMessage msg) {
        nodes[node].inbox.push_back(Pending{due, order++, std::move(msg)});
    }
    void System(int node, uint32_t type, uint32_t id = 0, const std::string& name = {},
                uint32_t how = kNetLeftOrderly, uint32_t due = GetTickCount()) {
        NetMessage m;
        m.from = 0;
        m.to = nodes[node].id;
        m.data = MakeNetSystemMessage(type, id, name, how);
        Deliver(node, due, std::move(m));
    }
    // When `node` learns that `from` has left: after everything `from` sent
    // it guaranteed, as a connection delivers what it carried before it ends.
    uint32_t LeaveDue(int node, uint32_t from) {
        uint32_t due = GetTickCount();
        const auto& last = nodes[node].lastGuaranteedDue;
        if (auto it = last.find(from); it != last.end() && static_cast<int32_t>(it->second - due) > 0) due = it->second;
        return due;
    }
    // Takes node out of its session: the others see its player leave, and a
    // new host is chosen when it hosted.
    void Leave(int node, uint32_t how = kNetLeftOrderly) {
        Session* s = SessionOf(node);
        Node& n = nodes[node];
        if (s) {
            // Removed before the loops below, so the leaving node neither gets its own notice nor
            // can be picked as the new host.
            s->members.erase(std::remove(s->members.begin(), s->members.end(), node),
                             s->members.end());
            for (int other : s->members)
                if (n.hasPlayer) System(other, kNetSysDestroyPlayer, n.id, {}, how, LeaveDue(other, n.id));
            // The remaining member with the lowest id takes over, whether or not it has a player.
            // Only that member is told; the others see the change through HostPlayerId.
            if (s->hostId == n.id && !s->members.empty()) {
                int lowest = s->members.front();
                for (int other : s->members)
                    if (nodes[other].id < nodes[lowest].id) lowest = other;
                s->hostId = nodes[lowest].id;
                // Uses the same due time as the destroy notice but a later order, so the new host
                // first learns that the old one left.
                System(lowest, kNetSysHost, 0, {}, kNetLeftOrderly, LeaveDue(lowest, n.id));
            }
            s->desc.currentPlayers = static_cast<uint32_t>(s->members.size());
            // Must come before n.session is reset, since that is the key, and after the last use
            // of s, which points into the erased entry.
            if (s->members.empty()) sessions.erase(n.session);
        }
        n.session = 0;
        n.hasPlayer = false;
        // Ids start again at 1 in another session, so an old entry would hold back messages from
        // an unrelated sender with the same id.
        n.lastGuaranteedDue.clear();
    }
};

namespace {

class LoopTransport final : public NetTransport {
public:
    LoopTransport(std::shared_ptr<LoopbackState> state, int node)
        : m_state(std::move(state)), m_node(node) {}
    ~LoopTransport() override { Close(); }

    // Looked up on each call rather than kept as a reference, because CreateTransport can
    // reallocate the node vector. Nodes are not removed from it, so the index stays valid.
    Node& Me() const { return m_state->nodes[m_node]; }
    bool Usable() const { return !Me().crashed; }

    uint32_t Host(const NetSessionDesc& desc) override {
        if (!Usable()) return kNetFail;
        if (Me().session != 0) return kNetAlreadyInitialised;
        if (desc.maxPlayers < 1 || desc.maxPlayers > kNetMaxPlayers) return kNetInvalidParams;
        Session s;
        s.desc = desc;
        s.desc.name = desc.name.substr(0, kNetMaxNameLength);
        s.desc.instance = m_state->nextInstance++;
        s.desc.address.clear();
        s.members.push_back(m_node);
        // Counts member nodes, not created players: the host takes up a place before it calls
        // CreatePlayer.
        s.desc.currentPlayers = 1;
        s.hostId = s.nextId++;
        Me().session = s.desc.instance;
        Me().id = s.hostId;
        m_state->sessions[s.desc.instance] = std::move(s);
        return kNetOk;
    }

    uint32_t EnumSessions(const std::string&, int, std::vector<NetSessionDesc>* out) override {
        if (!Usable() || !out) return kNetFail;
        out->clear();
        for (auto& [instance, s] : m_state->sessions) out->push_back(s.desc);
        return kNetOk;
    }

    uint32_t Join(const NetSessionDesc& session) override {
        if (!Usable()) return kNetFail;
        if (Me().session != 0) return kNetAlreadyInitialised;
        auto it = m_state->sessions.find(session.instance);
        if (it == m_state->sessions.end()) return kNetNoConnection;
        Session& s = it->second;
        // Tests the stored description, not the caller's copy, which may date from an earlier
        // EnumSessions.
        if (!s.desc.IsOpen()) return kNetSessionFull;
        s.members.push_back(m_node);
        s.desc.currentPlayers = static_cast<uint32_t>(s.members.size());
        Me().session = s.desc.instance;
        Me().id = s.nextId++;
        return kNetOk;
    }

    uint32_t CreatePlayer(const std::string& name, uint32_t* id) override {
        Session* s = Usable() ? m_state->SessionOf(m_node) : nullptr;
        if (!s) return kNetFail;
        if (Me().hasPlayer) return kNetAlreadyInitialised;
        Me().hasPlayer = true;
        Me().name = name.substr(0, kNetMaxNameLength);
        // Only present members are told. A node that joins later finds this player through
        // EnumPlayers.
        for (int other : s->members)
            if (other != m_node) m_state->System(other, kNetSysCreatePlayer, Me().id, Me().name);
        if (id) *id = Me().id;
        return kNetOk;
    }

    uint32_t DestroyPlayer(uint32_t id) override {
        Session* s = Usable() ? m_state->SessionOf(m_node) : nullptr;
        if (!s) return kNetFail;
        if (!Me().hasPlayer || id != Me().id) return kNetInvalidPlayer;
        // The node stays in the session and keeps its id, so a later CreatePlayer returns the same
        // id.
        Me().hasPlayer = false;
        for (int other : s->members)
            if (other != m_node)
                m_state->System(other, kNetSysDestroyPlayer, id, {}, kNetLeftOrderly, m_state->LeaveDue(other, id));
        return kNetOk;
    }

    uint32_t EnumPlayers(std::vector<NetPlayer>* out) override {
        Session* s = Usable() ? m_state->SessionOf(m_node) : nullptr;
        if (!s || !out) return kNetFail;
        out->clear();
        for (int member : s->members)
            if (m_state->nodes[member].hasPlayer)
                out->push_back(NetPlayer{m_state->nodes[member].id, m_state->nodes[member].name});
        std::sort(out->begin(), out->end(),
                  [](const NetPlayer& a, const NetPlayer& b) { return a.id < b.id; });
        return kNetOk;
    }

    uint32_t GetSessionDesc(NetSessionDesc* out) override {
        Session* s = Usable() ? m_state->SessionOf(m_node) : nullptr;
        if (!s || !out) return kNetFail;
        *out = s->desc;
        return kNetOk;
    }

    uint32_t SetSessionDesc(const NetSessionDesc& desc) override {
        Session* s = Usable() ? m_state->SessionOf(m_node) : nullptr;
        if (!s) return kNetFail;
        if (s->hostId != Me().id) return kNetFail;
        if (desc.maxPlayers < 1 || desc.maxPlayers > kNetMaxPlayers) return kNetInvalidParams;
        // Copies only the fields the host may change; the instance, address and player count
        // remain under the network's control.
        s->desc.name = desc.name.substr(0, kNetMaxNameLength);
        s->desc.flags = desc.flags;
        s->desc.maxPlayers = desc.maxPlayers;
        s->desc.user1 = desc.user1;
        s->desc.user2 = desc.user2;
        return kNetOk;
    }

    uint32_t GetMessageCount(uint32_t player, int* count) override {
        if (!count) return kNetInvalidParams;
        *count = -1;
        if (!Usable()) return kNetFail;
        if (player != 0 && player != Me().id) return kNetInvalidPlayer;
        const uint32_t now = GetTickCount();
        int n = 0;
        for (const Pending& p : Me().inbox)
            if (DueBy(p.due, now)) ++n;
        *count = n;
        return kNetOk;
    }

    uint32_t Receive(NetMessage* out) override {
        if (!Usable() || !out) return kNetFail;
        const uint32_t now = GetTickCount();
        // Needs no session, so a node can still read the notice that LoseSession leaves for it.
        auto& inbox = Me().inbox;
        auto best = inbox.end();
        for (auto it = inbox.begin(); it != inbox.end(); ++it) {
            if (!DueBy(it->due, now)) continue;
            // Picks the earliest due time, not the earliest sent, so an unguaranteed message with
            // a short delay can overtake an older one.
            if (best == inbox.end() || static_cast<int32_t>(it->due - best->due) < 0 ||
                (it->due == best->due && it->order < best->order))
                best = it;
        }
        if (best == inbox.end()) return kNetNoMessages;
        *out = std::move(best->msg);
        inbox.erase(best);
        return kNetOk;
    }

    uint32_t Send(uint32_t from, uint32_t to, const void* data, size_t size,
                  bool guaranteed) override {
        Session* s = Usable() ? m_state->SessionOf(m_node) : nullptr;
        if (!s) return kNetFail;
        if (!Me().hasPlayer || from != Me().id) return kNetInvalidPlayer;
        if ((size != 0 && !data) || size > kNetMaxMessageSize) return kNetInvalidParams;
        // A broadcast (to 0) succeeds even with no other player present. A direct send to an
        // unknown id, to the sender itself or to a member without a player fails.
        bool found = to == 0;
        const uint32_t now = GetTickCount();
        for (int other : s->members) {
            Node& n = m_state->nodes[other];
            if (other == m_node || !n.hasPlayer) continue;
            if (to != 0 && n.id != to) continue;
            found = true;
            NetMessage m;
            m.from = from;
            m.to = n.id;
            m.data.assign(static_cast<const uint8_t*>(data),
                          static_cast<const uint8_t*>(data) + size);
            // Counted per recipient, before loss and duplication: 100 bytes broadcast to three
            // players adds 3 messages and 300 bytes.
            ++m_state->messages;
            m_state->bytes += size;
            if (guaranteed) {
                uint32_t due = now + m_state->Delay();
                auto last = n.lastGuaranteedDue.find(from);
                // Keeps guaranteed messages from one sender in order. If the first is due at 1050
                // and the next, sent at 1010, draws a delay of 10, its 1020 is raised to 1050 and
                // the order value puts it second.
                if (last != n.lastGuaranteedDue.end() && static_cast<int32_t>(due - last->second) < 0)
                    due = last->second;
                n.lastGuaranteedDue[from] = due;
                m_state->Deliver(other, due, std::move(m));
                continue;
            }
            const auto& c = m_state->conditions;
            // The draw is 0 to 99, so 0 percent drops nothing and 100 drops everything. The sender
            // still gets kNetOk for a dropped message.
            if (m_state->Draw(100) < c.lossPercent) continue;
            const bool twice = m_state->Draw(100) < c.duplicatePercent;
            // Each copy draws its own delay, so the two can arrive apart with other messages
            // between them.
            if (twice) m_state->Deliver(other, now + m_state->Delay(), m);
            m_state->Deliver(other, now + m_state->Delay(), std::move(m));
        }
        return found ? kNetOk : kNetInvalidPlayer;
    }

    bool IsHost() const override {
        Session* s = Usable() ? m_state->SessionOf(m_node) : nullptr;
        return s && s->hostId == Me().id;
    }

    uint32_t HostPlayerId() const override {
        Session* s = Usable() ? m_state->SessionOf(m_node) : nullptr;
        return s ? s->hostId : 0;
    }

    uint32_t LocalPlayerId() const override { return Me().hasPlayer ? Me().id : 0; }

    // Leaves the node usable: it can host or join again afterwards. Calling it twice is harmless,
    // since Leave does nothing to other nodes when there is no session.
    void Close() override {
        if (Me().crashed) return;
        m_state->Leave(m_node);
        Me().inbox.clear();
        Me().id = 0;
    }

    int NodeIndex() const { return m_node; }

private:
    std::shared_ptr<LoopbackState> m_state;
    int m_node;
};

}  // namespace

LoopbackNetwork::LoopbackNetwork(uint32_t seed) : m_state(std::make_shared<LoopbackState>(seed)) {}
LoopbackNetwork::~LoopbackNetwork() = default;

void LoopbackNetwork::SetConditions(const LoopbackConditions& conditions)
{
    m_state->conditions = conditions;
}

std::unique_ptr<NetTransport> LoopbackNetwork::CreateTransport()
{
    m_state->nodes.emplace_back();
    return std::make_unique<LoopTransport>(m_state, static_cast<int>(m_state->nodes.size() - 1));
}

// Permanent for this node: its transport's calls fail from then on, and nothing here resets the
// flag. The others see its player leave as lost rather than orderly.
void LoopbackNetwork::Crash(NetTransport* node)
{
    auto* t = dynamic_cast<LoopTransport*>(node);
    if (!t) return;
    const int i = t->NodeIndex();
    if (i < 0 || i >= static_cast<int>(m_state->nodes.size()) || m_state->nodes[i].crashed) return;
    m_state->Leave(i, kNetLeftLost);
    m_state->nodes[i].crashed = true;
    m_state->nodes[i].inbox.clear();
}

// Unlike a crash, the node survives and may host or join again. Without a session the call does
// nothing.
void LoopbackNetwork::LoseSession(NetTransport* node)
{
    auto* t = dynamic_cast<LoopTransport*>(node);
    if (!t) return;
    const int i = t->NodeIndex();
    if (i < 0 || i >= static_cast<int>(m_state->nodes.size()) || m_state->nodes[i].crashed) return;
    if (m_state->nodes[i].session == 0) return;
    const uint32_t id = m_state->nodes[i].id;
    m_state->Leave(i, kNetLeftLost);
    // Cleared before the notice is queued, so the session-lost message is the only one left to
    // receive.
    m_state->nodes[i].inbox.clear();
    NetMessage m;
    m.to = id;
    m.data = MakeNetSystemMessage(kNetSysSessionLost);
    m_state->Deliver(i, GetTickCount(), std::move(m));
}

uint64_t LoopbackNetwork::MessagesSent() const { return m_state->messages; }
uint64_t LoopbackNetwork::BytesSent() const { return m_state->bytes; }

LoopbackNetwork& LoopbackNetwork::Default()
{
    // Created on first use and shared by every caller in the process, with a fixed seed so that
    // its draws repeat from run to run.
    static LoopbackNetwork network(1);
    return network;
}

}  // namespace plat
