// The in-process session network: several NetTransport nodes in one process,
// for tests and for playing against oneself.
//
// Each message between two nodes is given a delivery time on the platform
// tick count (a manual clock in tests).  Link conditions decide, from the
// network's own seeded generator (never the game's), whether an unguaranteed
// message is lost or duplicated and how long any message is delayed;
// unguaranteed messages may overtake each other, guaranteed ones keep their
// order per sender and are never lost.  System messages (players created and
// leaving, the host moving, the session lost) are delivered at once.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/net_transport.h"

namespace plat {

struct LoopbackConditions {
    int lossPercent = 0;        // unguaranteed messages dropped
    int duplicatePercent = 0;   // unguaranteed messages delivered twice
    int minDelayMs = 0;         // every message waits at least this long
    int maxDelayMs = 0;         // ... and at most this long
};

struct LoopbackState;

class LoopbackNetwork {
public:
    explicit LoopbackNetwork(uint32_t seed = 1);
    ~LoopbackNetwork();
    LoopbackNetwork(const LoopbackNetwork&) = delete;
    LoopbackNetwork& operator=(const LoopbackNetwork&) = delete;

    // Conditions of every link from now on.
    void SetConditions(const LoopbackConditions& conditions);
    // A new node, not yet in a session.  It may outlive the network object's
    // other nodes but not the network itself.
    std::unique_ptr<NetTransport> CreateTransport();

    // Faults for tests.  Crash: the node vanishes without closing (the others
    // see its player leave, lost, once what it had sent them has arrived,
    // and, when it hosted, a new host appears); it
    // answers kNetFail from then on.  LoseSession: the node gets the
    // session-lost system message and is cut off from the others.
    void Crash(NetTransport* node);
    void LoseSession(NetTransport* node);
    // Messages sent so far on all links, and their bytes (for benchmarks).
    uint64_t MessagesSent() const;
    uint64_t BytesSent() const;

    // The process-wide network behind NetProvider::Loopback.
    static LoopbackNetwork& Default();

private:
    std::shared_ptr<LoopbackState> m_state;
};

}  // namespace plat
