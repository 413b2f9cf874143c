// The ENet backend of the session transport: every node runs one ENet host
// and is connected to every other node of its session (a full mesh).
//
// Channel 0 carries the transport's own control messages (reliable), channel
// 1 guaranteed game messages (reliable, ordered) and channel 2 the others
// (unreliable, unsequenced).  A game message on the wire is the addressee's
// id (u32) followed by the game's bytes; the sender is the peer it came from.
// The player announcements (5 and 6 below) travel on channel 1 behind
// addressee 0, so that they keep their order with the game messages: a
// player's goodbye comes after everything it sent.  What arrives on channel
// 1 over a connection not yet bound to an id waits (kMaxEarlyPerPeer) and is
// taken when it is bound, and a node announces its player to every
// connection bound after it made it, so every node learns of every player.
//
// Control messages, first byte the kind, little-endian:
//   1 hello       joiner -> host   u32 magic, u64 instance, u16 listen port
//   2 welcome     host -> joiner   u32 your id, u32 host id, session, u8 n,
//                                  n x (u32 id, u8 has player, name, u32 ip, u16 port),
//                                  u8 host has player, host name, u64 your secret
//   3 refuse      host -> joiner   u32 result
//   4 mesh hello  node -> node     u32 magic, u64 instance, u32 id, u16 listen port,
//                                  u64 secret
//   5 player      node -> all      u32 id, name
//   6 player gone node -> all      u32 id
//   7 session     host -> all      session
//   8 expect      host -> all      u32 id, u64 secret (a joiner about to say hello)
// A name is u8 length + bytes; a session is u64 instance, u32 flags, max,
// current, user1, user2, next id, name.
//
// A node that leaves disconnects with kGoodbye once its last messages are
// acknowledged (within kCloseWaitMs); a connection that ends otherwise is
// reported as lost.
//
// Ids are bound to connections.  The host's connection is the one a joiner
// opened and was welcomed over; everybody else's id is taken from a mesh
// hello only when it carries the secret the host handed that joiner with its
// welcome and announced to the others ("expect"), and only once.  So nobody
// who merely knows the session (its instance is public) can speak for an
// existing player or for the host.  Per connection at most
// kMaxInboxBytesPerPeer bytes of game messages (each counted with
// kInboxOverhead more) wait to be received; more are dropped.  One Pump
// handles at most kMaxEventsPerPump events; the rest wait in ENet's queues
// for the next.
//
// Sessions are found by a raw datagram outside ENet's protocol ("GVNQ" + u32
// magic) that the host answers ("GVNR" + u32 magic + session) from its ENet
// socket; ENet's intercept hook hands such datagrams to us.  Each address is
// answered at most kQueryAnswersPerSecond times a second.
#include <enet/enet.h>
#include <enet/time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <random>

#include "platform/clock.h"
#include "platform/net_transport.h"

namespace plat {

namespace {

constexpr uint32_t kMagic = 0x314E5647;   // "GVN1"
constexpr int kChannels = 3;
constexpr int kJoinTimeoutMs = 5000;
// A join whose host never answered (the connection or its confirmation lost
// on the way) is tried this often before it fails.
constexpr int kJoinAttempts = 3;
constexpr uint32_t kPeerTimeoutMs = 8000;  // a silent peer is gone after this
// A reliable message not yet acknowledged goes again at least this often:
// ENet's doubling wait would otherwise grow to seconds on a link that loses
// a third of its datagrams.  ENet's own give-up is pushed far out; a peer is
// declared gone by kPeerTimeoutMs of silence instead.
constexpr uint32_t kMaxResendWaitMs = 150;
constexpr uint32_t kEnetGiveUpMs = 60000;
constexpr size_t kMaxInboxBytesPerPeer = 2u << 20;   // game message bytes waiting from one peer
constexpr size_t kInboxOverhead = 64;                // what a waiting message costs besides its bytes
constexpr int kMaxEventsPerPump = 1024;
constexpr int kQueryAnswersPerSecond = 4;  // session query answers per address
constexpr size_t kMaxExpected = 64;        // announced joiners not yet met
constexpr size_t kMaxEarlyPerPeer = 256;   // channel 1 messages before binding
constexpr uint32_t kGoodbye = 1;           // disconnect data of a node that leaves
constexpr int kCloseWaitMs = 2000;         // for the last messages when leaving

enum : uint8_t {
    kHello = 1,
    kWelcome = 2,
    kRefuse = 3,
    kMeshHello = 4,
    kPlayer = 5,
    kPlayerGone = 6,
    kSessionUpdate = 7,
    kExpect = 8,
};

// ---- byte helpers ----

struct Writer {
    std::vector<uint8_t> b;
    void U8(uint8_t v) { b.push_back(v); }
    void U16(uint16_t v) { U8(v & 0xFF); U8(v >> 8); }
    void U32(uint32_t v) { U16(v & 0xFFFF); U16(v >> 16); }
    void U64(uint64_t v) { U32(static_cast<uint32_t>(v)); U32(static_cast<uint32_t>(v >> 32)); }
    void Name(const std::string& s) {
        const size_t n = std::min(s.size(), kNetMaxNameLength);
        U8(static_cast<uint8_t>(n));
        b.insert(b.end(), s.begin(), s.begin() + static_cast<long>(n));
    }
};

struct Reader {
    const uint8_t* p;
    size_t n;
    size_t at = 0;
    bool ok = true;
    bool Need(size_t k) {
        if (!ok || n - at < k) ok = false;
        return ok;
    }
    uint8_t U8() { return Need(1) ? p[at++] : 0; }
    uint16_t U16() { uint16_t lo = U8(); return static_cast<uint16_t>(lo | U8() << 8); }
    uint32_t U32() { uint32_t lo = U16(); return lo | static_cast<uint32_t>(U16()) << 16; }
    uint64_t U64() { uint64_t lo = U32(); return lo | static_cast<uint64_t>(U32()) << 32; }
    std::string Name() {
        const size_t k = U8();
        if (!Need(k)) return {};
        std::string s(reinterpret_cast<const char*>(p + at), k);
        at += k;
        return s;
    }
};

void WriteSession(Writer& w, const NetSessionDesc& d, uint32_t nextId)
{
    w.U64(d.instance);
    w.U32(d.flags);
    w.U32(d.maxPlayers);
    w.U32(d.currentPlayers);
    w.U32(d.user1);
    w.U32(d.user2);
    w.U32(nextId);
    w.Name(d.name);
}

NetSessionDesc ReadSession(Reader& r, uint32_t* nextId)
{
    NetSessionDesc d;
    d.instance = r.U64();
    d.flags = r.U32();
    d.maxPlayers = std::min<uint32_t>(r.U32(), kNetMaxPlayers);
    d.currentPlayers = std::min<uint32_t>(r.U32(), kNetMaxPlayers);
    d.user1 = r.U32();
    d.user2 = r.U32();
    const uint32_t next = r.U32();
    if (nextId) *nextId = next;
    d.name = r.Name();
    return d;
}

// A host's answer to a session query; false for anything else.
bool ReadQueryReply(const uint8_t* data, size_t size, NetSessionDesc* d)
{
    Reader r{data, size};
    const bool tagged = r.U8() == 'G' && r.U8() == 'V' && r.U8() == 'N' && r.U8() == 'R';
    if (!tagged || r.U32() != kMagic) return false;
    *d = ReadSession(r, nullptr);
    return r.ok;
}

// The host's answer to a joiner.
struct Welcome {
    struct Other {
        uint32_t id = 0;
        bool hasPlayer = false;
        std::string name;
        uint32_t ip = 0;
        uint16_t port = 0;
    };
    uint32_t you = 0;
    uint32_t hostId = 0;
    uint32_t nextId = 0;
    NetSessionDesc session;
    std::vector<Other> others;
    bool hostHasPlayer = false;
    std::string hostName;
    uint64_t secret = 0;
};

// False for a truncated message, ids of 0, repeated ids, or more nodes than
// a session holds.
bool ReadWelcome(Reader& r, Welcome* w)
{
    w->you = r.U32();
    w->hostId = r.U32();
    w->session = ReadSession(r, &w->nextId);
    const int count = r.U8();
    if (count > kNetMaxPlayers - 2) return false;
    std::vector<uint32_t> ids{w->you, w->hostId};
    for (int i = 0; i < count && r.ok; ++i) {
        Welcome::Other o;
        o.id = r.U32();
        o.hasPlayer = r.U8() != 0;
        o.name = r.Name();
        o.ip = r.U32();
        o.port = r.U16();
        ids.push_back(o.id);
        w->others.push_back(o);
    }
    w->hostHasPlayer = r.U8() != 0;
    w->hostName = r.Name();
    w->secret = r.U64();
    if (!r.ok) return false;
    std::sort(ids.begin(), ids.end());
    return ids.front() != 0 && std::adjacent_find(ids.begin(), ids.end()) == ids.end();
}

std::string AddressText(const ENetAddress& a)
{
    char ip[64] = {};
    enet_address_get_host_ip(&a, ip, sizeof ip);
    return std::string(ip) + ":" + std::to_string(a.port);
}

// "host" or "host:port"; false when the host name does not resolve.
bool ParseAddress(const std::string& text, uint16_t defaultPort, ENetAddress* out)
{
    std::string host = text;
    uint16_t port = defaultPort;
    const size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        host = text.substr(0, colon);
        const std::string digits = text.substr(colon + 1);
        if (digits.empty() || digits.size() > 5 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const unsigned long v = std::stoul(digits);
        if (v == 0 || v > 65535) return false;
        port = static_cast<uint16_t>(v);
    }
    if (host.empty()) return false;
    if (enet_address_set_host(out, host.c_str()) != 0) return false;
    out->port = port;
    return true;
}

// A secret no peer can guess, from the system's random source.
uint64_t NewSecret()
{
    std::random_device rd;
    uint64_t v = 0;
    while (v == 0) v = static_cast<uint64_t>(rd()) << 32 ^ rd();
    return v;
}

bool InitEnet()
{
    static bool ok = enet_initialize() == 0;
    return ok;
}

struct PeerInfo {
    uint32_t id = 0;        // 0 until it said who it is
    bool hasPlayer = false;
    std::string name;
    uint16_t listenPort = 0;
    // A mesh hello that came before the host announced its sender.
    uint32_t claimedId = 0;
    uint64_t claimedSecret = 0;
    // Channel 1 messages that came before the connection was bound.
    std::vector<std::vector<uint8_t>> early;
};

// The bad link of NetLinkFaults, on the receiving side: datagrams held back
// are handed to ENet later in place of a wake-up datagram the node sends to
// itself (a tag and a secret token), with their own sender's address.
struct LinkFaults {
    struct Held {
        uint32_t due = 0;
        uint64_t order = 0;
        ENetAddress from{};
        std::vector<uint8_t> data;
    };
    explicit LinkFaults(const NetLinkFaults& f) : faults(f), rng(f.seed) {}
    NetLinkFaults faults;
    std::mt19937 rng;
    std::vector<Held> held;
    uint64_t order = 0;
    uint64_t token = 0;
    ENetSocket wake = ENET_SOCKET_NULL;
    std::vector<uint8_t> release;   // the datagram ENet is reading now
    std::vector<ENetAddress> cut;   // nodes whose datagrams are all lost
    int Draw(int n) { return n <= 0 ? 0 : static_cast<int>(rng() % static_cast<uint32_t>(n)); }
    bool IsCut(const ENetAddress& a) const {
        return std::any_of(cut.begin(), cut.end(), [&a](const ENetAddress& c) { return c.host == a.host && c.port == a.port; });
    }
};

uint32_t RealMs()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

class EnetTransport;
// The transport behind each ENet host, for the intercept hook.  Never
// destroyed: a transport still open when the program ends (the game's
// session, a static object itself) leaves it at exit, whatever the order in
// which static objects go.
struct Registry {
    std::mutex mutex;
    std::map<ENetHost*, EnetTransport*> hosts;
};
Registry& TheRegistry()
{
    static Registry* registry = new Registry;
    return *registry;
}

int InterceptThunk(ENetHost* host, ENetEvent* event);

class EnetTransport final : public NetTransport {
public:
    explicit EnetTransport(uint16_t port) : m_port(port) {}
    EnetTransport(uint16_t port, const NetLinkFaults& faults)
        : m_port(port), m_faults(std::make_unique<LinkFaults>(faults)) {
        m_faults->token = NewSecret();
    }
    ~EnetTransport() override {
        Close();
        if (m_faults && m_faults->wake != ENET_SOCKET_NULL) enet_socket_destroy(m_faults->wake);
    }

    // ---- set-up ----

    uint32_t Host(const NetSessionDesc& desc) override {
        if (m_inSession) return kNetAlreadyInitialised;
        if (desc.maxPlayers < 1 || desc.maxPlayers > kNetMaxPlayers) return kNetInvalidParams;
        if (!OpenHost(m_port ? m_port : kNetDefaultPort)) return kNetNoConnection;
        m_desc = desc;
        m_desc.name = desc.name.substr(0, kNetMaxNameLength);
        // Unique enough between hostings: the tick count and the port.
        m_desc.instance = (static_cast<uint64_t>(GetTickCount()) << 16 | m_host->address.port) ^
                          (reinterpret_cast<uintptr_t>(this) << 24);
        m_desc.currentPlayers = 1;
        m_localId = 1;
        m_hostId = 1;
        m_nextId = 2;
        m_inSession = true;
        return kNetOk;
    }

    uint32_t EnumSessions(const std::string& address, int timeoutMs,
                          std::vector<NetSessionDesc>* out) override {
        if (!out) return kNetInvalidParams;
        out->clear();
        if (!InitEnet()) return kNetFail;
        ENetAddress to{};
        const bool broadcast = address.empty();
        if (broadcast) {
            to.host = ENET_HOST_BROADCAST;
            to.port = m_port ? m_port : kNetDefaultPort;
        } else if (!ParseAddress(address, m_port ? m_port : kNetDefaultPort, &to)) {
            return kNetInvalidParams;
        }
        ENetSocket s = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
        if (s == ENET_SOCKET_NULL) return kNetFail;
        enet_socket_set_option(s, ENET_SOCKOPT_NONBLOCK, 1);
        if (broadcast) enet_socket_set_option(s, ENET_SOCKOPT_BROADCAST, 1);
        Writer q;
        q.U8('G'); q.U8('V'); q.U8('N'); q.U8('Q');
        q.U32(kMagic);
        ENetBuffer buf{q.b.data(), q.b.size()};
        enet_socket_send(s, &to, &buf, 1);
        // Answers take real time, whatever clock the game runs on.
        const uint32_t start = RealMs();
        do {
            uint8_t data[1024];
            ENetAddress from{};
            ENetBuffer rb{data, sizeof data};
            const int n = enet_socket_receive(s, &from, &rb, 1);
            if (n > 0) {
                NetSessionDesc d;
                if (ReadQueryReply(data, static_cast<size_t>(n), &d)) {
                    d.address = AddressText(from);
                    const bool seen = std::any_of(out->begin(), out->end(), [&](const NetSessionDesc& e) {
                        return e.instance == d.instance;
                    });
                    if (!seen) out->push_back(d);
                }
                continue;
            }
            if (n < 0) break;
            enet_uint32 wait = ENET_SOCKET_WAIT_RECEIVE;
            enet_socket_wait(s, &wait, 10);
        } while (static_cast<int>(RealMs() - start) < timeoutMs);
        enet_socket_destroy(s);
        return kNetOk;
    }

    uint32_t Join(const NetSessionDesc& session) override {
        if (m_inSession) return kNetAlreadyInitialised;
        ENetAddress to{};
        if (!ParseAddress(session.address, kNetDefaultPort, &to)) return kNetInvalidParams;
        for (int attempt = 1;; ++attempt) {
            if (!OpenHost(m_port)) return kNetNoConnection;
            ENetPeer* host = enet_host_connect(m_host, &to, kChannels, 0);
            if (!host) return kNetNoConnection;
            enet_peer_timeout(host, 1u << 20, kEnetGiveUpMs, kEnetGiveUpMs);
            m_joinResult = kNetNoConnection;
            m_joining = true;
            m_joinAnswered = false;
            m_wantInstance = session.instance;
            m_joinHost = host;
            const uint32_t start = RealMs();
            while (m_joining && static_cast<int>(RealMs() - start) < kJoinTimeoutMs) Pump(10);
            m_joining = false;
            if (m_joinResult == kNetOk) break;
            DropHost();
            // A refusal is final; silence is tried again.
            if (m_joinAnswered || attempt >= kJoinAttempts) return m_joinResult;
        }
        // Mesh: connect to everybody else the host named, and wait for them.
        const uint32_t meshStart = RealMs();
        while (!MeshComplete() && static_cast<int>(RealMs() - meshStart) < kJoinTimeoutMs)
            Pump(10);
        m_inSession = true;
        return kNetOk;
    }

    uint32_t CreatePlayer(const std::string& name, uint32_t* id) override {
        Pump(0);
        if (!m_inSession) return kNetFail;
        if (m_hasPlayer) return kNetAlreadyInitialised;
        m_hasPlayer = true;
        m_name = name.substr(0, kNetMaxNameLength);
        for (auto& [peer, info] : m_peers)
            if (info.id != 0) Announce(peer);
        enet_host_flush(m_host);
        if (id) *id = m_localId;
        return kNetOk;
    }

    uint32_t DestroyPlayer(uint32_t id) override {
        Pump(0);
        if (!m_inSession) return kNetFail;
        if (!m_hasPlayer || id != m_localId) return kNetInvalidPlayer;
        m_hasPlayer = false;
        Writer w;
        w.U8(kPlayerGone);
        w.U32(id);
        for (auto& [peer, info] : m_peers)
            if (info.id != 0) SendOrdered(peer, w);
        enet_host_flush(m_host);
        return kNetOk;
    }

    uint32_t EnumPlayers(std::vector<NetPlayer>* out) override {
        Pump(0);
        if (!m_inSession || !out) return kNetFail;
        out->clear();
        if (m_hasPlayer) out->push_back(NetPlayer{m_localId, m_name});
        for (auto& [peer, info] : m_peers)
            if (info.id != 0 && info.hasPlayer) out->push_back(NetPlayer{info.id, info.name});
        std::sort(out->begin(), out->end(),
                  [](const NetPlayer& a, const NetPlayer& b) { return a.id < b.id; });
        return kNetOk;
    }

    uint32_t GetSessionDesc(NetSessionDesc* out) override {
        Pump(0);
        if (!m_inSession || !out) return kNetFail;
        *out = m_desc;
        return kNetOk;
    }

    uint32_t SetSessionDesc(const NetSessionDesc& desc) override {
        Pump(0);
        if (!m_inSession || !IsHost()) return kNetFail;
        if (desc.maxPlayers < 1 || desc.maxPlayers > kNetMaxPlayers) return kNetInvalidParams;
        m_desc.name = desc.name.substr(0, kNetMaxNameLength);
        m_desc.flags = desc.flags;
        m_desc.maxPlayers = desc.maxPlayers;
        m_desc.user1 = desc.user1;
        m_desc.user2 = desc.user2;
        SendSessionUpdate();
        return kNetOk;
    }

    uint32_t GetMessageCount(uint32_t player, int* count) override {
        if (!count) return kNetInvalidParams;
        *count = -1;
        Pump(0);
        if (!m_inSession && m_inbox.empty()) return kNetFail;
        if (player != 0 && player != m_localId) return kNetInvalidPlayer;
        *count = static_cast<int>(m_inbox.size());
        return kNetOk;
    }

    uint32_t Receive(NetMessage* out) override {
        if (!out) return kNetInvalidParams;
        Pump(0);
        if (m_inbox.empty()) return m_inSession ? kNetNoMessages : kNetFail;
        *out = std::move(m_inbox.front());
        m_inbox.pop_front();
        if (out->from != 0) {
            auto it = m_inboxBytes.find(out->from);
            if (it != m_inboxBytes.end()) {
                it->second -= std::min(it->second, out->data.size() + kInboxOverhead);
                if (it->second == 0) m_inboxBytes.erase(it);
            }
        }
        return kNetOk;
    }

    uint32_t Send(uint32_t from, uint32_t to, const void* data, size_t size,
                  bool guaranteed) override {
        Pump(0);
        if (!m_inSession) return kNetFail;
        if (!m_hasPlayer || from != m_localId) return kNetInvalidPlayer;
        if ((size != 0 && !data) || size > kNetMaxMessageSize) return kNetInvalidParams;
        bool found = to == 0;
        for (auto& [peer, info] : m_peers) {
            if (info.id == 0 || !info.hasPlayer) continue;
            if (to != 0 && info.id != to) continue;
            found = true;
            std::vector<uint8_t> wire(4 + size);
            for (int i = 0; i < 4; ++i) wire[static_cast<size_t>(i)] = static_cast<uint8_t>(info.id >> (8 * i));
            if (size) std::memcpy(wire.data() + 4, data, size);
            ENetPacket* p = enet_packet_create(wire.data(), wire.size(),
                                               guaranteed ? ENET_PACKET_FLAG_RELIABLE
                                                          : ENET_PACKET_FLAG_UNSEQUENCED);
            if (p && enet_peer_send(peer, guaranteed ? 1 : 2, p) != 0) enet_packet_destroy(p);
        }
        enet_host_flush(m_host);
        return found ? kNetOk : kNetInvalidPlayer;
    }

    bool IsHost() const override { return m_inSession && m_hostId == m_localId; }
    uint32_t HostPlayerId() const override { return m_inSession ? m_hostId : 0; }
    uint32_t LocalPlayerId() const override { return m_hasPlayer ? m_localId : 0; }

    void Close() override {
        if (m_host) {
            // The goodbye goes once everything sent before it has been
            // acknowledged, so that the others have it all.
            for (size_t i = 0; i < m_host->peerCount; ++i)
                if (m_host->peers[i].state == ENET_PEER_STATE_CONNECTED)
                    enet_peer_disconnect_later(&m_host->peers[i], kGoodbye);
                else if (m_host->peers[i].state != ENET_PEER_STATE_DISCONNECTED)
                    enet_peer_disconnect(&m_host->peers[i], kGoodbye);
            enet_host_flush(m_host);
            const uint32_t start = RealMs();
            while (AnyPeerConnected() && static_cast<int>(RealMs() - start) < kCloseWaitMs) {
                SendWakes();
                ENetEvent e;
                if (enet_host_service(m_host, &e, 5) > 0 && e.type == ENET_EVENT_TYPE_RECEIVE)
                    enet_packet_destroy(e.packet);
            }
        }
        DropHost();
        m_inSession = false;
        m_hasPlayer = false;
        m_localId = m_hostId = 0;
        m_inbox.clear();
        m_inboxBytes.clear();
        m_expected.clear();
        m_secret = 0;
    }

    // Raw datagrams: session queries, answered by the host.
    int Intercept(ENetHost* host, ENetEvent*) {
        Reader r{host->receivedData, host->receivedDataLength};
        if (r.n < 8) return Faulty(host);
        if (!(r.U8() == 'G' && r.U8() == 'V' && r.U8() == 'N' && r.U8() == 'Q')) return Faulty(host);
        if (r.U32() != kMagic) return 1;
        if (IsHost() && MayAnswer(host->receivedAddress.host)) {
            Writer w;
            w.U8('G'); w.U8('V'); w.U8('N'); w.U8('R');
            w.U32(kMagic);
            WriteSession(w, m_desc, m_nextId);
            ENetBuffer buf{w.b.data(), w.b.size()};
            enet_socket_send(host->socket, &host->receivedAddress, &buf, 1);
        }
        return 1;
    }

    // See CutNetLink.
    bool Cut(uint32_t id) {
        if (!m_faults || id == 0) return false;
        for (auto& [peer, info] : m_peers)
            if (info.id == id) {
                m_faults->cut.push_back(peer->address);
                return true;
            }
        return false;
    }

    // See FeedNetControlForCheck.
    void FeedForCheck(const uint8_t* data, size_t size) {
        if (size < 1) return;
        if (!m_host && !OpenHost(0)) return;
        m_checkOnly = true;
        constexpr uint64_t kInstance = 0x1234567890ULL;
        const bool host = (data[0] & 1) == 0;
        m_desc = NetSessionDesc{};
        m_desc.maxPlayers = 8;
        m_desc.flags = 0;
        m_desc.instance = kInstance;
        m_desc.currentPlayers = 1;
        m_hasPlayer = true;
        m_name = "local";
        m_inSession = host;
        m_localId = host ? 1 : 0;
        m_hostId = host ? 1 : 0;
        m_nextId = 2;
        m_joining = !host;
        m_wantInstance = kInstance;
        ENetPeer* peers[4];
        for (int i = 0; i < 4; ++i) peers[i] = &m_host->peers[i];
        m_joinHost = host ? nullptr : peers[0];
        size_t at = 1;
        while (at + 2 <= size) {
            const uint8_t route = data[at];
            const size_t n = std::min<size_t>(data[at + 1], size - at - 2);
            const uint8_t* msg = data + at + 2;
            at += 2 + n;
            ENetPeer* peer = peers[route & 3];
            if (route & 0x80) {
                // A raw datagram on the socket: a session query.
                m_host->receivedData = const_cast<uint8_t*>(msg);
                m_host->receivedDataLength = n;
                m_host->receivedAddress = ENetAddress{};
                // From 127.0.0.x: the answer goes to this machine's discard port.
                m_host->receivedAddress.host = ENET_HOST_TO_NET_32(0x7F000000u | (route & 0x3Fu));
                m_host->receivedAddress.port = 9;
                Intercept(m_host, nullptr);
                NetSessionDesc d;
                (void)ReadQueryReply(msg, n, &d);
            } else if (route & 0x40) {
                HandleGame(peer, msg, n);
            } else {
                HandleControl(peer, msg, n);
            }
            if (!m_joining && !host) m_inSession = m_joinResult == kNetOk;
        }
        NetMessage m;
        while (Receive(&m) == kNetOk) {
        }
        for (size_t i = 0; i < m_host->peerCount; ++i) enet_peer_reset(&m_host->peers[i]);
        m_peers.clear();
        m_pendingMesh.clear();
        m_inbox.clear();
        m_inboxBytes.clear();
        m_expected.clear();
        m_queries.clear();
        m_inSession = m_joining = false;
        m_joinHost = nullptr;
        m_secret = 0;
    }

private:
    // A datagram from a peer over the bad link: 0 to let ENet read it now
    // (host->received* may then name one held back earlier), 1 to drop it.
    int Faulty(ENetHost* host) {
        if (!m_faults) return 0;
        LinkFaults& f = *m_faults;
        const uint8_t* d = host->receivedData;
        const size_t n = host->receivedDataLength;
        if (n == 12 && d[0] == 'G' && d[1] == 'V' && d[2] == 'N' && d[3] == 'W') {
            Reader r{d + 4, 8};
            if (r.U64() != f.token) return 1;
            // Wake-up: the earliest datagram due takes its place.
            const uint32_t now = RealMs();
            auto best = f.held.end();
            for (auto it = f.held.begin(); it != f.held.end(); ++it)
                if (static_cast<int32_t>(it->due - now) <= 0 &&
                    (best == f.held.end() || static_cast<int32_t>(it->due - best->due) < 0 ||
                     (it->due == best->due && it->order < best->order)))
                    best = it;
            if (best == f.held.end()) return 1;
            if (f.IsCut(best->from)) {
                f.held.erase(best);
                return 1;
            }
            f.release = std::move(best->data);
            host->receivedAddress = best->from;
            f.held.erase(best);
            host->receivedData = f.release.data();
            host->receivedDataLength = f.release.size();
            return 0;
        }
        if (f.IsCut(host->receivedAddress)) return 1;
        const NetLinkFaults& c = f.faults;
        if (f.Draw(100) < c.lossPercent) return 1;
        const int copies = f.Draw(100) < c.duplicatePercent ? 2 : 1;
        const int lo = std::max(0, c.minDelayMs), hi = std::max(lo, c.maxDelayMs);
        bool passNow = false;
        for (int k = 0; k < copies; ++k) {
            int delay = lo + f.Draw(hi - lo + 1);
            if (f.Draw(100) < c.reorderPercent) delay += hi + 20;
            if (delay == 0 && !passNow) {
                passNow = true;
                continue;
            }
            f.held.push_back(LinkFaults::Held{RealMs() + static_cast<uint32_t>(delay), f.order++,
                                              host->receivedAddress, std::vector<uint8_t>(d, d + n)});
        }
        return passNow ? 0 : 1;
    }

    // One wake-up datagram to this node for every held datagram now due.
    void SendWakes() {
        if (!m_faults || !m_host) return;
        LinkFaults& f = *m_faults;
        const uint32_t now = RealMs();
        int due = 0;
        for (const auto& h : f.held)
            if (static_cast<int32_t>(h.due - now) <= 0) ++due;
        if (due == 0) return;
        if (f.wake == ENET_SOCKET_NULL) f.wake = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
        if (f.wake == ENET_SOCKET_NULL) return;
        Writer w;
        w.U8('G'); w.U8('V'); w.U8('N'); w.U8('W');
        w.U64(f.token);
        ENetAddress self{};
        self.host = ENET_HOST_TO_NET_32(0x7F000001u);
        self.port = ListenPort();
        for (int i = 0; i < due; ++i) {
            ENetBuffer buf{w.b.data(), w.b.size()};
            enet_socket_send(f.wake, &self, &buf, 1);
        }
    }

    // The answer budget of a querying address: kQueryAnswersPerSecond in
    // every second.  The table is emptied when it grows beyond reason.
    bool MayAnswer(uint32_t address) {
        const uint32_t now = GetTickCount();
        if (m_queries.size() > 1024) m_queries.clear();
        auto& [since, count] = m_queries[address];
        if (count == 0 || now - since >= 1000) {
            since = now;
            count = 0;
        }
        return ++count <= kQueryAnswersPerSecond;
    }

    bool OpenHost(uint16_t port) {
        if (!InitEnet()) return false;
        ENetAddress a{};
        a.host = ENET_HOST_ANY;
        a.port = port;
        m_host = enet_host_create(&a, kNetMaxPlayers * 2, kChannels, 0, 0);
        if (!m_host) return false;
        m_host->intercept = InterceptThunk;
        m_host->maximumPacketSize = kNetMaxMessageSize + 64;
        ENetAddress bound{};
        if (enet_socket_get_address(m_host->socket, &bound) == 0) m_host->address.port = bound.port;
        std::lock_guard<std::mutex> lock(TheRegistry().mutex);
        TheRegistry().hosts[m_host] = this;
        return true;
    }

    void DropHost() {
        if (!m_host) return;
        {
            std::lock_guard<std::mutex> lock(TheRegistry().mutex);
            TheRegistry().hosts.erase(m_host);
        }
        enet_host_destroy(m_host);
        m_host = nullptr;
        m_peers.clear();
        m_joinHost = nullptr;
    }

    uint16_t ListenPort() const { return m_host ? m_host->address.port : 0; }

    void System(uint32_t type, uint32_t id = 0, const std::string& name = {}, uint32_t how = kNetLeftOrderly) {
        NetMessage m;
        m.to = m_localId;
        m.data = MakeNetSystemMessage(type, id, name, how);
        m_inbox.push_back(std::move(m));
    }

    void SendControl(ENetPeer* peer, const Writer& w) {
        ENetPacket* p = enet_packet_create(w.b.data(), w.b.size(), ENET_PACKET_FLAG_RELIABLE);
        if (p && enet_peer_send(peer, 0, p) != 0) enet_packet_destroy(p);
    }

    // A control message in order with the game messages (channel 1).
    void SendOrdered(ENetPeer* peer, const Writer& w) {
        std::vector<uint8_t> wire(4, 0);
        wire.insert(wire.end(), w.b.begin(), w.b.end());
        ENetPacket* p = enet_packet_create(wire.data(), wire.size(), ENET_PACKET_FLAG_RELIABLE);
        if (p && enet_peer_send(peer, 1, p) != 0) enet_packet_destroy(p);
    }

    // Tells a connection just bound about this node's player.
    void Announce(ENetPeer* peer) {
        if (!m_hasPlayer) return;
        Writer w;
        w.U8(kPlayer);
        w.U32(m_localId);
        w.Name(m_name);
        SendOrdered(peer, w);
    }

    void BroadcastControl(const Writer& w) {
        for (auto& [peer, info] : m_peers)
            if (info.id != 0) SendControl(peer, w);
        enet_host_flush(m_host);
    }

    void SendSessionUpdate() {
        m_desc.currentPlayers = 1;
        for (auto& [peer, info] : m_peers)
            if (info.id != 0) ++m_desc.currentPlayers;
        Writer w;
        w.U8(kSessionUpdate);
        WriteSession(w, m_desc, m_nextId);
        BroadcastControl(w);
    }

    bool AnyPeerConnected() const {
        for (size_t i = 0; i < m_host->peerCount; ++i)
            if (m_host->peers[i].state != ENET_PEER_STATE_DISCONNECTED) return true;
        return false;
    }

    bool MeshComplete() const {
        for (auto& [peer, info] : m_peers)
            if (info.id == 0) return false;
        return true;
    }

    void Pump(uint32_t waitMs) {
        if (!m_host) return;
        SendWakes();
        ENetEvent e;
        int r = enet_host_service(m_host, &e, waitMs);
        for (int handled = 1; r > 0; ++handled) {
            Handle(e);
            if (!m_host) return;
            // The rest waits for the next pump: a flood does not hold the game.
            if (handled >= kMaxEventsPerPump) break;
            r = enet_host_service(m_host, &e, 0);
        }
        if (r < 0 && m_inSession) {
            // The socket failed: the session is gone for this machine.
            System(kNetSysSessionLost);
            DropHost();
            m_inSession = false;
            return;
        }
        KeepLinks();
    }

    // Peers silent for kPeerTimeoutMs are gone; no reliable message waits
    // longer than kMaxResendWaitMs to go again.
    void KeepLinks() {
        if (!m_host) return;
        const enet_uint32 now = enet_time_get();
        for (size_t i = 0; i < m_host->peerCount; ++i) {
            ENetPeer* peer = &m_host->peers[i];
            if (peer->state == ENET_PEER_STATE_DISCONNECTED) continue;
            // (ENet notes the time of the last acknowledgement it got.)
            if (peer->state == ENET_PEER_STATE_CONNECTED && peer->lastReceiveTime == 0) peer->lastReceiveTime = now;
            if (peer->state == ENET_PEER_STATE_CONNECTED && ENET_TIME_DIFFERENCE(now, peer->lastReceiveTime) > kPeerTimeoutMs) {
                enet_peer_reset(peer);
                HandleGone(peer, kNetLeftLost);
                if (!m_host) return;
                continue;
            }
            for (ENetListIterator it = enet_list_begin(&peer->sentReliableCommands);
                 it != enet_list_end(&peer->sentReliableCommands); it = enet_list_next(it)) {
                auto* command = reinterpret_cast<ENetOutgoingCommand*>(it);
                if (command->roundTripTimeout > kMaxResendWaitMs) command->roundTripTimeout = kMaxResendWaitMs;
            }
        }
    }

    void Handle(ENetEvent& e) {
        switch (e.type) {
        case ENET_EVENT_TYPE_CONNECT:
            enet_peer_timeout(e.peer, 1u << 20, kEnetGiveUpMs, kEnetGiveUpMs);
            e.peer->lastReceiveTime = enet_time_get();
            m_peers[e.peer];   // not identified yet
            if (e.peer == m_joinHost) {
                Writer w;
                w.U8(kHello);
                w.U32(kMagic);
                w.U64(m_wantInstance);
                w.U16(ListenPort());
                SendControl(e.peer, w);
            } else if (m_pendingMesh.count(e.peer)) {
                Writer w;
                w.U8(kMeshHello);
                w.U32(kMagic);
                w.U64(m_desc.instance);
                w.U32(m_localId);
                w.U16(ListenPort());
                w.U64(m_secret);
                SendControl(e.peer, w);
                m_peers[e.peer] = m_pendingMesh[e.peer];
                m_pendingMesh.erase(e.peer);
                Announce(e.peer);
            }
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            if (e.channelID == 0)
                HandleControl(e.peer, e.packet->data, e.packet->dataLength);
            else
                HandleGame(e.peer, e.packet->data, e.packet->dataLength);
            enet_packet_destroy(e.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            HandleGone(e.peer, e.data == kGoodbye ? kNetLeftOrderly : kNetLeftLost);
            break;
        default:
            break;
        }
    }

    void HandleGame(ENetPeer* peer, const uint8_t* data, size_t n) {
        auto it = m_peers.find(peer);
        if (it == m_peers.end() || n < 4) return;
        if (it->second.id == 0) {
            // Not bound yet (its announcement by the host is on the way).
            if (it->second.early.size() < kMaxEarlyPerPeer) it->second.early.emplace_back(data, data + n);
            return;
        }
        Reader r{data, n};
        const uint32_t to = r.U32();
        if (to == 0) {
            const uint8_t kind = n > 4 ? data[4] : 0;
            if (kind == kPlayer || kind == kPlayerGone) HandleControl(peer, data + 4, n - 4);
            return;
        }
        if (to != m_localId || !m_hasPlayer) return;
        size_t& waiting = m_inboxBytes[it->second.id];
        const size_t cost = n - 4 + kInboxOverhead;
        if (waiting + cost > kMaxInboxBytesPerPeer) return;
        waiting += cost;
        NetMessage m;
        m.from = it->second.id;
        m.to = to;
        m.data.assign(data + 4, data + n);
        m_inbox.push_back(std::move(m));
    }

    void HandleControl(ENetPeer* peer, const uint8_t* data, size_t n) {
        Reader r{data, n};
        const uint8_t kind = r.U8();
        PeerInfo& info = m_peers[peer];
        switch (kind) {
        case kHello: {
            const uint32_t magic = r.U32();
            const uint64_t instance = r.U64();
            const uint16_t port = r.U16();
            if (!r.ok || !IsHost() || info.id != 0) return;
            uint32_t refuse = kNetOk;
            if (magic != kMagic) refuse = kNetWrongVersion;
            else if (instance != m_desc.instance) refuse = kNetNoConnection;
            else if (!m_desc.IsOpen()) refuse = kNetSessionFull;
            if (refuse != kNetOk) {
                Writer w;
                w.U8(kRefuse);
                w.U32(refuse);
                SendControl(peer, w);
                enet_peer_disconnect_later(peer, 0);
                return;
            }
            // The members learn the newcomer's secret before it can reach
            // them: their connections to this host were made earlier.
            const uint64_t secret = NewSecret();
            Writer expect;
            expect.U8(kExpect);
            expect.U32(m_nextId);
            expect.U64(secret);
            for (auto& [p, i] : m_peers)
                if (p != peer && i.id != 0) SendControl(p, expect);
            Writer w;
            w.U8(kWelcome);
            w.U32(m_nextId);
            w.U32(m_localId);
            info.id = m_nextId++;
            info.listenPort = port;
            WriteSession(w, m_desc, m_nextId);
            std::vector<std::pair<ENetPeer*, PeerInfo*>> others;
            for (auto& [p, i] : m_peers)
                if (p != peer && i.id != 0) others.emplace_back(p, &i);
            w.U8(static_cast<uint8_t>(others.size()));
            for (auto& [p, i] : others) {
                w.U32(i->id);
                w.U8(i->hasPlayer ? 1 : 0);
                w.Name(i->name);
                w.U32(p->address.host);
                w.U16(i->listenPort);
            }
            w.U8(m_hasPlayer ? 1 : 0);
            w.Name(m_name);
            w.U64(secret);
            SendControl(peer, w);
            SendSessionUpdate();
            break;
        }
        case kWelcome: {
            if (peer != m_joinHost || !m_joining) return;
            m_joinAnswered = true;
            Welcome w;
            if (!ReadWelcome(r, &w)) {
                m_joinResult = kNetFail;
                m_joining = false;
                return;
            }
            m_localId = w.you;
            m_hostId = w.hostId;
            m_secret = w.secret;
            m_nextId = std::max(w.nextId, w.you + 1);
            m_desc = w.session;
            info.id = w.hostId;
            info.hasPlayer = w.hostHasPlayer;
            info.name = w.hostName;
            for (const Welcome::Other& o : w.others) {
                ENetAddress a{};
                a.host = o.ip;
                a.port = o.port;
                ENetPeer* p = m_checkOnly ? nullptr : enet_host_connect(m_host, &a, kChannels, 0);
                if (!p) continue;
                enet_peer_timeout(p, 1u << 20, kEnetGiveUpMs, kEnetGiveUpMs);
                PeerInfo pi;
                pi.id = o.id;
                pi.hasPlayer = o.hasPlayer;
                pi.name = o.name;
                pi.listenPort = o.port;
                m_pendingMesh[p] = pi;
                m_peers[p];   // counted as not yet identified until it connects
            }
            m_joinResult = kNetOk;
            m_joining = false;
            break;
        }
        case kRefuse:
            if (peer == m_joinHost && m_joining) {
                m_joinAnswered = true;
                m_joinResult = r.U32();
                if (!r.ok || m_joinResult == kNetOk) m_joinResult = kNetFail;
                m_joining = false;
            }
            break;
        case kMeshHello: {
            const uint32_t magic = r.U32();
            const uint64_t instance = r.U64();
            const uint32_t id = r.U32();
            const uint16_t port = r.U16();
            const uint64_t secret = r.U64();
            if (!r.ok || magic != kMagic || instance != m_desc.instance || id == 0 || secret == 0 ||
                id == m_localId || IdBound(id) || info.id != 0 || info.claimedId != 0) {
                enet_peer_disconnect(peer, 0);
                return;
            }
            info.listenPort = port;
            info.claimedId = id;
            info.claimedSecret = secret;
            auto it = m_expected.find(id);
            if (it != m_expected.end()) Bind(peer, info, it->second);
            break;
        }
        case kExpect: {
            const uint32_t id = r.U32();
            const uint64_t secret = r.U64();
            if (!r.ok || info.id == 0 || info.id != m_hostId || id == 0 || secret == 0 || IdBound(id) ||
                id == m_localId)
                return;
            if (m_expected.size() >= kMaxExpected) m_expected.erase(m_expected.begin());
            m_expected[id] = secret;
            // The newcomer may have said hello already (and others in its name).
            for (auto& [p, i] : m_peers)
                if (i.id == 0 && i.claimedId == id) Bind(p, i, secret);
            break;
        }
        case kPlayer: {
            const uint32_t id = r.U32();
            const std::string name = r.Name();
            if (!r.ok || info.id == 0 || id != info.id || info.hasPlayer) return;
            info.hasPlayer = true;
            info.name = name;
            System(kNetSysCreatePlayer, id, name);
            break;
        }
        case kPlayerGone: {
            const uint32_t id = r.U32();
            if (!r.ok || info.id == 0 || id != info.id || !info.hasPlayer) return;
            info.hasPlayer = false;
            System(kNetSysDestroyPlayer, id);
            break;
        }
        case kSessionUpdate: {
            uint32_t next = 0;
            NetSessionDesc d = ReadSession(r, &next);
            if (!r.ok || info.id == 0 || info.id != m_hostId) return;
            d.instance = m_desc.instance;
            m_desc = d;
            m_nextId = std::max(m_nextId, next);
            break;
        }
        default:
            break;
        }
    }

    bool IdBound(uint32_t id) const {
        for (auto& [p, i] : m_peers)
            if (i.id == id) return true;
        return false;
    }

    // A peer that claimed an announced id gets it when its secret is the
    // announced one; otherwise it is sent away.
    void Bind(ENetPeer* peer, PeerInfo& info, uint64_t secret) {
        const uint32_t id = info.claimedId;
        info.claimedId = 0;
        if (info.claimedSecret != secret || IdBound(id)) {
            enet_peer_disconnect(peer, 0);
            return;
        }
        m_expected.erase(id);
        info.id = id;
        m_nextId = std::max(m_nextId, id + 1);
        Announce(peer);
        // What it sent before it was known, in its order.
        std::vector<std::vector<uint8_t>> early;
        early.swap(info.early);
        for (const auto& m : early) {
            HandleGame(peer, m.data(), m.size());
            if (!m_host || !m_peers.count(peer)) return;
        }
    }

    void HandleGone(ENetPeer* peer, uint32_t how) {
        if (peer == m_joinHost && m_joining) {
            m_joining = false;
            m_joinResult = kNetNoConnection;
        }
        m_pendingMesh.erase(peer);
        auto it = m_peers.find(peer);
        if (it == m_peers.end()) return;
        const PeerInfo info = it->second;
        m_peers.erase(it);
        if (!m_inSession || info.id == 0) return;
        if (info.hasPlayer) System(kNetSysDestroyPlayer, info.id, {}, how);
        if (info.id == m_hostId) {
            uint32_t lowest = m_localId;
            for (auto& [p, i] : m_peers)
                if (i.id != 0 && i.id < lowest) lowest = i.id;
            m_hostId = lowest;
            if (lowest == m_localId) {
                System(kNetSysHost);
                SendSessionUpdate();
            }
        } else if (IsHost()) {
            SendSessionUpdate();
        }
    }

    uint16_t m_port;
    std::unique_ptr<LinkFaults> m_faults;
    ENetHost* m_host = nullptr;
    std::map<ENetPeer*, PeerInfo> m_peers;
    std::map<ENetPeer*, PeerInfo> m_pendingMesh;
    std::deque<NetMessage> m_inbox;
    std::map<uint32_t, size_t> m_inboxBytes;   // bytes of waiting game messages by sender
    std::map<uint32_t, uint64_t> m_expected;   // announced joiners by id: their secrets
    std::map<uint32_t, std::pair<uint32_t, int>> m_queries;   // address: since, answers
    uint64_t m_secret = 0;                     // this joiner's, from the welcome
    bool m_checkOnly = false;                  // fed by FeedNetControlForCheck: connects nowhere
    NetSessionDesc m_desc;
    bool m_inSession = false;
    bool m_hasPlayer = false;
    std::string m_name;
    uint32_t m_localId = 0;
    uint32_t m_hostId = 0;
    uint32_t m_nextId = 1;
    // While joining.
    bool m_joining = false;
    bool m_joinAnswered = false;   // the host welcomed or refused this join
    uint32_t m_joinResult = kNetOk;
    uint64_t m_wantInstance = 0;
    ENetPeer* m_joinHost = nullptr;
};

int InterceptThunk(ENetHost* host, ENetEvent* event)
{
    EnetTransport* t = nullptr;
    {
        std::lock_guard<std::mutex> lock(TheRegistry().mutex);
        auto it = TheRegistry().hosts.find(host);
        if (it != TheRegistry().hosts.end()) t = it->second;
    }
    return t ? t->Intercept(host, event) : 0;
}

}  // namespace

int DecodeNetControlForCheck(const uint8_t* data, size_t size)
{
    Reader r{data, size};
    int fields = 0;
    switch (r.U8()) {
    case kWelcome: {
        Welcome w;
        fields = ReadWelcome(r, &w) ? static_cast<int>(w.others.size()) + 1 : 0;
        break;
    }
    case kSessionUpdate: {
        uint32_t next = 0;
        const NetSessionDesc d = ReadSession(r, &next);
        fields = r.ok ? static_cast<int>(d.name.size()) : 0;
        break;
    }
    case kPlayer:
        r.U32();
        fields = static_cast<int>(r.Name().size());
        break;
    default:
        break;
    }
    return r.ok ? fields : -1;
}

void FeedNetControlForCheck(const uint8_t* data, size_t size)
{
    static EnetTransport* node = new EnetTransport(0);
    node->FeedForCheck(data, size);
}

std::unique_ptr<NetTransport> CreateEnetTransport(uint16_t port)
{
    return std::make_unique<EnetTransport>(port);
}

std::unique_ptr<NetTransport> CreateFaultyNetTransport(uint16_t port, const NetLinkFaults& faults)
{
    return std::make_unique<EnetTransport>(port, faults);
}

bool CutNetLink(NetTransport& transport, uint32_t id)
{
    auto* t = dynamic_cast<EnetTransport*>(&transport);
    return t && t->Cut(id);
}

}  // namespace plat
