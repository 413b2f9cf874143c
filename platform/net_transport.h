// Session transport: the connection layer under a network battle.
//
// A session is hosted by one machine and joined by up to seven others.  Each
// machine is one node; after joining it creates its one player, whose 32-bit
// id the host hands out (ids count up from 1 and are never reused within a
// session).  Messages go from a player to one player or to all others (never
// back to the sender), guaranteed (delivered once, in order per sender) or
// not (may be lost, duplicated or reordered).  The transport also reports
// system messages, which arrive with sender 0:
//
//   type 3     a player was created:   u32 type, u32 id, name, NUL
//   type 5     a player left:          u32 type, u32 id, u32 how (kNetLeft...)
//   type 0x31  the session was lost:   u32 type
//   type 0x101 this machine became the host: u32 type
//
// (all little-endian).  When the host leaves, the node with the lowest id
// still present becomes the host; every node works this out for itself, so
// exactly one new host appears.
//
// Two backends:
//   ENet      UDP, a full mesh of peers: guaranteed messages on a reliable
//             channel, the rest on an unreliable one.  Sessions are found at a
//             given address or by LAN broadcast.
//   loopback  in-process nodes of one LoopbackNetwork, whose links drop,
//             duplicate, delay and reorder messages under a seed, on the
//             platform tick count (manual in tests).
// Everything is polled from the game thread; nothing here blocks except
// Join and EnumSessions, for at most their time-outs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

// Results.  0 is success; the errors keep the values the session code tests.
enum : uint32_t {
    kNetOk = 0,
    kNetFail = 0x80004005u,          // generic failure, or no session
    kNetNoMessages = 0x8A470001u,    // the receive queue is empty
    kNetInvalidPlayer = 0x8A470002u, // unknown player id
    kNetInvalidParams = 0x8A470003u, // bad arguments
    kNetNoConnection = 0x8A470004u,  // the session cannot be reached
    kNetSessionFull = 0x8A470005u,   // no room, or joining disabled
    kNetWrongVersion = 0x8A470006u,  // the session is of another game version
    kNetAlreadyInitialised = 0x8A470007u,  // already in a session / player made
};

// System message types (first 32 bits of a message from sender 0).
enum : uint32_t {
    kNetSysCreatePlayer = 0x3,
    kNetSysDestroyPlayer = 0x5,
    kNetSysSessionLost = 0x31,
    kNetSysHost = 0x101,
};

// How a player left (the third field of a type 5 system message).
enum : uint32_t {
    kNetLeftOrderly = 0,   // it said goodbye: everything it sent has arrived
    kNetLeftLost = 1,      // its connection broke off (a crash, a cut link)
};

// Session flags kept in NetSessionDesc::flags.
enum : uint32_t {
    kNetSessionNewPlayersDisabled = 0x1,
    kNetSessionMigrateHost = 0x4,
    kNetSessionKeepAlive = 0x40,
    kNetSessionNoDataMessages = 0x80,
    kNetSessionJoinDisabled = 0x20,
};

// Limits.
constexpr int kNetMaxPlayers = 8;
constexpr size_t kNetMaxNameLength = 63;        // longer names are cut
constexpr size_t kNetMaxMessageSize = 64 * 1024; // larger messages are refused

struct NetSessionDesc {
    uint64_t instance = 0;     // unique per hosting; set by the host
    std::string name;
    uint32_t flags = 0;
    uint32_t maxPlayers = 0;   // 1..8
    uint32_t currentPlayers = 0;
    uint32_t user1 = 0;        // free for the game (its protocol version)
    uint32_t user2 = 0;
    std::string address;       // where it was found ("127.0.0.1:28800"; loopback: "")

    // True when a newcomer may join: room left and joining not disabled.
    bool IsOpen() const;
};

struct NetPlayer {
    uint32_t id = 0;
    std::string name;
};

struct NetMessage {
    uint32_t from = 0;         // 0 = system message
    uint32_t to = 0;           // the local player
    std::vector<uint8_t> data;
};

class NetTransport {
public:
    virtual ~NetTransport() = default;

    // Opens a new session with this machine as host.  desc's name, flags,
    // maxPlayers and user fields are taken; the instance is made here.
    virtual uint32_t Host(const NetSessionDesc& desc) = 0;
    // Sessions answering at `address` ("host" or "host:port"), or, with an
    // empty address, on the local network by broadcast, waiting up to
    // timeoutMs for answers.  Full sessions are listed too (IsOpen tells).
    virtual uint32_t EnumSessions(const std::string& address, int timeoutMs,
                                  std::vector<NetSessionDesc>* out) = 0;
    // Joins a session found by EnumSessions (matched by instance).  Refused
    // with kNetSessionFull when it has no room or is closed to newcomers.
    virtual uint32_t Join(const NetSessionDesc& session) = 0;
    // Creates the local player (one per node) and announces it to the others.
    virtual uint32_t CreatePlayer(const std::string& name, uint32_t* id) = 0;
    // Removes the local player; the others get a type 5 system message.
    virtual uint32_t DestroyPlayer(uint32_t id) = 0;
    // Every player of the session, the local one included, by id.
    virtual uint32_t EnumPlayers(std::vector<NetPlayer>* out) = 0;
    virtual uint32_t GetSessionDesc(NetSessionDesc* out) = 0;
    // Host only: changes name, flags, maxPlayers and user fields for everyone.
    virtual uint32_t SetSessionDesc(const NetSessionDesc& desc) = 0;
    // Messages waiting for the local player (0 = the local player).
    virtual uint32_t GetMessageCount(uint32_t player, int* count) = 0;
    // The next waiting message, or kNetNoMessages.
    virtual uint32_t Receive(NetMessage* out) = 0;
    // From the local player to `to` (0 = every other player).
    virtual uint32_t Send(uint32_t from, uint32_t to, const void* data, size_t size,
                          bool guaranteed) = 0;
    virtual bool IsHost() const = 0;
    // The id of the host's node (its player's id once created); 0 outside a
    // session.
    virtual uint32_t HostPlayerId() const = 0;
    virtual uint32_t LocalPlayerId() const = 0;
    // Leaves the session (the others see the player leave).  Safe to repeat.
    virtual void Close() = 0;
};

// The ways this system connects machines.
enum class NetProvider { Internet, Loopback };

// A transport for a provider: ENet over UDP on `port` for Internet (0 = the
// default port, kNetDefaultPort, for hosting), or a node of the process-wide
// loopback network.
constexpr uint16_t kNetDefaultPort = 28800;
std::unique_ptr<NetTransport> CreateNetTransport(NetProvider provider, uint16_t port = 0);

// A bad link, for testing the real backend: every UDP datagram this node
// receives from its peers is lost, doubled, delayed or held back behind later
// ones by the given shares, from a generator seeded with `seed`.  Under the
// connection layer, so what the layer sends again or in order stays so.
struct NetLinkFaults {
    int lossPercent = 0;
    int duplicatePercent = 0;
    int minDelayMs = 0;          // every datagram waits at least this long
    int maxDelayMs = 0;          // ... and at most this long
    int reorderPercent = 0;      // held back a further maxDelayMs + 20 ms
    uint32_t seed = 1;
};
// An ENet transport (as for NetProvider::Internet) over such a link.
std::unique_ptr<NetTransport> CreateFaultyNetTransport(uint16_t port, const NetLinkFaults& faults);
// Breaks such a transport's link to player `id` for good, as when a network
// splits: every datagram from that player's node is lost from now on.
// False for another transport or a player it is not linked to.
bool CutNetLink(NetTransport& transport, uint32_t id);

// Builds a system message of the layout above.
std::vector<uint8_t> MakeNetSystemMessage(uint32_t type, uint32_t id = 0,
                                          const std::string& name = std::string(),
                                          uint32_t how = kNetLeftOrderly);

// Runs the ENet backend's decoders of its control messages over raw bytes
// (for the fuzz target): the number of names or nodes read, -1 when the
// message is cut short or malformed.
int DecodeNetControlForCheck(const uint8_t* data, size_t size);
// Hands raw bytes to the ENet backend's handlers as they would arrive (for
// the fuzz target), on one node that listens on a port of its own but
// connects nowhere.  Byte 0: even for a host, odd for a node joining a host
// on connection 0.  Then messages: u8 route, u8 length, bytes.  Route bit
// 0x80: a datagram on the socket (a session query, read as a query's reply
// too); bit 0x40: a game message; else a control message; bits 0..1 the
// connection it came over.
void FeedNetControlForCheck(const uint8_t* data, size_t size);

}  // namespace plat
