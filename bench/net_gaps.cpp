// Network turns over bad links: three peers on the real network backend on
// this machine (each on a thread of its own, as on a machine of its own),
// each losing 0, 10 or 30 % of the datagrams it receives, play 150 turns of
// the game's turn length for the Internet protocol (200 ms), a turn at most
// every turn length as in the game, each giving an order every other turn.
//
// Counters: "gap_of_turn" = the longest wait between two executed turns on
// any peer divided by the turn length (1 = no wait beyond the turn's own);
// "gap_ms" the same in milliseconds; "splits" = 1 when the peers executed
// different messages or one of them ended the battle, else 0.
// Goals: at 10 % loss no gap over 1.5 s (gap_of_turn at most 7.5); at 30 %
// no split.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_peer.h"
#include "platform/net_transport.h"

namespace {

constexpr int kPeers = 3;
constexpr int kTurns = 150;
constexpr int kTurnMs = 200;

using Clock = std::chrono::steady_clock;
long Ms() { return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count(); }
void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// One machine: every executed message folded into a running hash, kept per
// turn, so that two machines that executed differently differ.
struct Peer : bench::PeerBase {
    explicit Peer(int player) : PeerBase(player) {}
    uint64_t hash = 1469598103934665603ull;
    std::vector<uint64_t> perTurn;
    bool stopped = false;
    bool running = false;   // past the set-up: newcomers are refused
    long longestGap = 0;

    void Execute(const uint8_t* msg, size_t size) override
    {
        for (size_t i = 0; i < size; ++i) hash = (hash ^ msg[i]) * 1099511628211ull;
    }
    uint32_t StateChecksum() override { return static_cast<uint32_t>(hash); }
    std::string PlayerName(int p) const override { return p >= 1 && p <= kPeers && ids[static_cast<size_t>(p)] ? "P" : ""; }
    int PlayerController(int p) const override { return p >= 1 && p <= kPeers ? 1 : 0; }
    int PickOpenSlot() override
    {
        for (int k = 1; k <= kPeers; ++k)
            if (k != local && !ids[static_cast<size_t>(k)]) return k;
        return 0;
    }
    // The host seats a newcomer at the place its name gives.
    void AdmitPlayer(int, const std::string& name, uint32_t id) override
    {
        if (name.size() == 2 && name[1] >= '1' && name[1] < '1' + kPeers) ids[static_cast<size_t>(name[1] - '0')] = id;
    }
    bool BattleRunning() const override { return running; }
    void ShowMessage(const std::string&) override { stopped = true; }
};

// One machine's whole run; the host says its port through `port`.
void Play(Peer& p, int loss, std::atomic<int>& port)
{
    plat::NetLinkFaults faults;
    faults.lossPercent = loss;
    faults.seed = static_cast<uint32_t>(p.local);
    p.session.SetClient(&p);
    p.session.SetInterval(kTurnMs);
    if (p.local == 1) {
        std::mt19937 pick(std::random_device{}());
        for (int attempt = 0; attempt < 40 && port == 0; ++attempt) {
            const auto at = static_cast<uint16_t>(20000 + pick() % 40000);
            p.session.Create(plat::CreateFaultyNetTransport(at, faults));
            if (p.session.HostSession("bench", kPeers) == plat::kNetOk) port = at;
        }
        if (port == 0) port = -1;
    } else {
        while (port == 0) Sleep(5);
        if (port < 0) return;
        p.session.Create(plat::CreateFaultyNetTransport(0, faults));
        std::vector<plat::NetSessionDesc> found;
        for (int i = 0; i < 40 && found.empty(); ++i)
            p.session.EnumSessions("127.0.0.1:" + std::to_string(port.load()), 250, &found);
        if (found.empty() || p.session.JoinSession(found.front()) != plat::kNetOk) return;
    }
    uint32_t id = 0;
    if (p.session.CreatePlayer(&id, "P" + std::to_string(p.local)) != plat::kNetOk) return;
    p.ids[static_cast<size_t>(p.local)] = id;
    // Every machine knows every player before the first turn.
    const long setUpEnds = Ms() + 30000;
    for (bool all = false; !all && Ms() < setUpEnds; Sleep(5)) {
        p.session.ReceiveAll();
        std::vector<plat::NetPlayer> players;
        p.session.EnumPlayers(&players);
        for (const plat::NetPlayer& n : players)
            if (n.name.size() == 2 && n.name[1] >= '1' && n.name[1] < '1' + kPeers)
                p.ids[static_cast<size_t>(n.name[1] - '0')] = n.id;
        all = true;
        for (int k = 1; k <= kPeers; ++k) all = all && p.ids[static_cast<size_t>(k)] != 0;
    }
    if (p.local == 1) p.session.UpdateSessionDesc("", kPeers, true);
    p.running = true;
    p.turn = 255;
    p.session.SendEndOfTurn();
    p.turn = 0;
    long last = Ms();
    while (static_cast<int>(p.perTurn.size()) < kTurns && !p.stopped && Ms() - last < 60000) {
        p.session.ReceiveAll();
        const long now = Ms();
        if (now - last < kTurnMs || !p.session.ExecuteTurn(p.turn)) {
            Sleep(1);
            continue;
        }
        if (!p.perTurn.empty()) p.longestGap = std::max(p.longestGap, now - last);
        last = now;
        p.perTurn.push_back(p.hash);
        if (p.perTurn.size() % 2 == 0) p.session.SendGameMessage(MakeGameMessage(kGmMove, p.local, 100, 100));
    }
    if (static_cast<int>(p.perTurn.size()) < kTurns) p.stopped = true;
    // The others may still ask for this machine's last turns.
    for (const long until = Ms() + 3000; Ms() < until; Sleep(2)) p.session.ReceiveAll();
    p.session.Close();
}

void Gaps(benchmark::State& state)
{
    const int loss = static_cast<int>(state.range(0));
    long gap = 0;
    bool split = false;
    for (auto _ : state) {
        std::vector<std::unique_ptr<Peer>> peers;
        for (int k = 1; k <= kPeers; ++k) peers.push_back(std::make_unique<Peer>(k));
        std::atomic<int> port{0};
        std::vector<std::thread> machines;
        for (auto& p : peers) machines.emplace_back([&p, loss, &port] { Play(*p, loss, port); });
        for (auto& m : machines) m.join();
        for (auto& p : peers) {
            gap = std::max(gap, p->longestGap);
            split = split || p->stopped || p->perTurn != peers[0]->perTurn;
        }
    }
    state.counters["gap_ms"] = static_cast<double>(gap);
    state.counters["gap_of_turn"] = static_cast<double>(gap) / kTurnMs;
    state.counters["splits"] = split ? 1 : 0;
}

BENCHMARK(Gaps)->Arg(0)->Arg(10)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
