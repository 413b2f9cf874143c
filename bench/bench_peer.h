// A machine of the network benchmarks: its session, its turn counter, its
// player and the players' transport ids, with a screen that answers
// nothing.  What it executes and how it names players is the benchmark's.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "shell/net_session.h"

namespace bench {

struct PeerBase : HeadlessNetSessionClient {
    explicit PeerBase(int player) : HeadlessNetSessionClient(player == 1 ? 2 : 1, player) {}
    NetSession session;
    std::array<uint32_t, 9> ids{};

    void PointerMapPosition(int* x, int* y) const override { *x = *y = 16; }
    uint32_t PlayerNetworkId(int p) const override { return p >= 1 && p <= 8 ? ids[static_cast<size_t>(p)] : 0; }
    void SetPlayerController(int, int) override {}
    void MakeComputerPlayer(int) override {}
};

}  // namespace bench
