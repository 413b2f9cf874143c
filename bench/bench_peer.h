// A machine of the network benchmarks: its session, its turn counter, its
// player and the players' transport ids, with a screen that answers
// nothing.  What it executes and how it names players is the benchmark's.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "shell/net_session.h"

namespace bench {

struct PeerBase : QuietNetSessionClient {
    explicit PeerBase(int player) : QuietNetSessionClient(player == 1 ? 2 : 1), local(player) {}
    NetSession session;
    int turn = 0;
    int local = 0;
    std::array<uint32_t, 9> ids{};

    int DocumentTurn() const override { return turn; }
    void SetDocumentTurn(int t) override { turn = t; }
    bool DocumentHasName() const override { return true; }
    int LocalPlayer() const override { return local; }
    void SendGameState(uint32_t) override {}
    void ReceiveGameState(const uint8_t*, size_t) override {}
    void PointerMapPosition(int* x, int* y) const override { *x = *y = 16; }
    uint32_t PlayerNetworkId(int p) const override { return p >= 1 && p <= 8 ? ids[static_cast<size_t>(p)] : 0; }
    void SetPlayerController(int, int) override {}
    void MakeComputerPlayer(int) override {}
    void SendPlayerRecordAs(int, int) override {}
};

}  // namespace bench
