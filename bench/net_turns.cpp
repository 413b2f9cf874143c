// The lockstep turn protocol with 8 peers on the in-process loopback
// network: one turn of all eight (receive everything, execute the turn, send
// the end of turn and two orders each), with no loss and with 5% loss.
//
// Counters: messages and bytes sent per turn over all links, and
// "of_turn" = the CPU time of one turn of all eight peers divided by the
// turn's length (100 ms): the share of a turn the protocol costs a machine
// that ran every peer.  Goal: well below 0.01.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench_peer.h"
#include "platform/clock.h"
#include "platform/net_loopback.h"

namespace {

constexpr int kPeers = 8;

struct Peer : bench::PeerBase {
    explicit Peer(int player) : PeerBase(player) {}
    uint64_t executed = 0;

    void Execute(const uint8_t*, size_t) override { ++executed; }
    uint32_t StateChecksum() override { return static_cast<uint32_t>(executed); }
    std::string PlayerName(int p) const override { return p >= 1 && p <= kPeers ? "P" : ""; }
    int PlayerController(int p) const override { return p >= 1 && p <= kPeers ? 1 : 0; }
    int PickOpenSlot() override { return 0; }
    void AdmitPlayer(int, const std::string&, uint32_t) override {}
};

void Turns(benchmark::State& state, int lossPercent)
{
    plat::UseManualClock(0x10000);
    plat::LoopbackNetwork net(3);
    plat::LoopbackConditions c;
    c.lossPercent = lossPercent;
    c.maxDelayMs = 10;
    net.SetConditions(c);
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < kPeers; ++i) {
        auto p = std::make_unique<Peer>(i + 1);
        p->session.SetClient(p.get());
        p->session.Create(net.CreateTransport());
        if (i == 0) {
            p->session.HostSession("bench", 8);
        } else {
            std::vector<plat::NetSessionDesc> found;
            p->session.EnumSessions("", 0, &found);
            p->session.JoinSession(found.at(0));
        }
        uint32_t id = 0;
        p->session.CreatePlayer(&id, "P");
        peers.push_back(std::move(p));
    }
    for (auto& p : peers) {
        for (int i = 0; i < kPeers; ++i) p->ids[static_cast<size_t>(i + 1)] = peers[static_cast<size_t>(i)]->session.LocalId();
        p->session.ReceiveAll();
        p->turn = 255;
        p->session.SendEndOfTurn();
        p->turn = 0;
    }
    int turns = 0;
    const uint64_t messages0 = net.MessagesSent(), bytes0 = net.BytesSent();
    double cpu = 0;
    for (auto _ : state) {
        // One turn: everyone runs it (stepping the clock until all have).
        const int target = turns + 1;
        for (;;) {
            bool all = true;
            const auto t0 = std::chrono::steady_clock::now();
            for (auto& p : peers) {
                p->session.ReceiveAll();
                if (p->turn == (target & 0xFF)) continue;
                if (p->session.ExecuteTurn(p->turn)) {
                    p->session.SendGameMessage(MakeGameMessage(kGmMove, 1, 100, 100));
                    p->session.SendGameMessage(MakeGameMessage(kGmSelect, 2, 1));
                }
                all &= p->turn == (target & 0xFF);
            }
            cpu += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (all) break;
            plat::AdvanceManualClock(5);
        }
        turns = target;
    }
    const double n = std::max(1, turns);
    state.counters["messages"] = static_cast<double>(net.MessagesSent() - messages0) / n;
    state.counters["bytes"] = static_cast<double>(net.BytesSent() - bytes0) / n;
    state.counters["of_turn"] = cpu / n / 0.100;
    plat::UseRealClock();
}

void BM_TurnEightPeers(benchmark::State& state) { Turns(state, 0); }
void BM_TurnEightPeersLossy(benchmark::State& state) { Turns(state, 5); }

BENCHMARK(BM_TurnEightPeers)->Iterations(2000);
BENCHMARK(BM_TurnEightPeersLossy)->Iterations(2000);

}  // namespace
