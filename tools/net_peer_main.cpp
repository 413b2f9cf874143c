// gvnetpeer: one side of a two-machine network battle, without a window or
// sound, for testing the session and the lockstep turns over the real
// network backend.
//
//   gvnetpeer --host [--port P] [--data DIR] [--turns N] [--timeout S]
//   gvnetpeer --join ADDRESS[:P] [--data DIR] [--turns N] [--quit-at T] [--timeout S]
//
// The host opens a session for two; the joiner finds it at the address and
// joins.  Both then write the same skirmish (two sides of four warriors on a
// 20 x 20 battlefield, from one seed), play N turns in lockstep, each sending
// move and attack orders for its own warriors from a generator of its own,
// run the turn's five 20 ms steps after every executed turn, and print
// "checksum XXXX" (the battle checksum of tools/battle_runner.h) and the
// number of orders executed.  A peer that notices the other has left prints
// "left: <line>" and ends with exit code 3; --quit-at T makes a peer drop out
// at turn T without a word, as a killed process does.  A peer whose turns
// stall (or that has not finished) S seconds after it started (default 120)
// says so on standard error and ends with exit code 4.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

#include "engine/game_message.h"
#include "engine/gamemath.h"
#include "platform/clock.h"
#include "platform/net_transport.h"
#include "shell/battle_net_client.h"
#include "shell/main_frame.h"
#include "shell/net_session.h"
#include "tools/battle_runner.h"
#include "units/player.h"
#include "units/unit.h"
#include "units/unit_orders.h"
#include "units/unit_table.h"

namespace {

constexpr int kSides = 2;
constexpr int kSize = 20;
constexpr int kStepsPerTurn = 5;
constexpr int kSetUpSeconds = 20;
constexpr int kDefaultTimeoutSeconds = 120;
constexpr int kStalledExit = 4;

std::string SideName(int p) { return "Side " + std::to_string(p); }

void SleepRealMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// This machine's side of the session: players 1 (the host) and 2.
struct PeerClient : QuietNetSessionClient {
    explicit PeerClient(int mode, int local) : QuietNetSessionClient(mode), local(local) {}
    int local;
    int turn = 0;
    uint32_t netId[kSides + 1] = {};
    bool admitted[kSides + 1] = {};
    int ordersRun = 0;
    std::string left;   // the line that said the other side has gone

    int DocumentTurn() const override { return turn; }
    void SetDocumentTurn(int t) override { turn = t; }
    bool DocumentHasName() const override { return true; }
    int LocalPlayer() const override { return local; }
    void SendGameState(uint32_t) override {}
    void ReceiveGameState(const uint8_t*, size_t) override {}
    void Execute(const uint8_t* msg, size_t size) override
    {
        if (msg[0] >= kGmSelect && msg[0] <= kGmUnload) ordersRun += ExecuteUnitOrderMessage(msg, size);
    }
    void PointerMapPosition(int* x, int* y) const override { *x = *y = 0; }
    uint32_t StateChecksum() override { return BattleStateChecksum(); }
    std::string PlayerName(int p) const override
    {
        return p >= 1 && p <= kSides && (p == local || admitted[p] || netId[p]) ? SideName(p) : std::string();
    }
    int PlayerController(int p) const override { return p >= 1 && p <= kSides && netId[p] ? 1 : 0; }
    uint32_t PlayerNetworkId(int p) const override { return p >= 1 && p <= kSides ? netId[p] : 0; }
    int PickOpenSlot() override
    {
        for (int p = 1; p <= kSides; ++p)
            if (p != local && !admitted[p]) return p;
        return 0;
    }
    void AdmitPlayer(int p, const std::string&, uint32_t id) override
    {
        admitted[p] = true;
        netId[p] = id;
    }
    void SetPlayerController(int p, int c) override
    {
        if (p >= 1 && p <= kSides && c == 0 && p != local) netId[p] = 0;
    }
    void AddMessageLine(const std::string& text) override
    {
        if (left.empty()) left = text;
    }
    void MakeComputerPlayer(int p) override
    {
        if (left.empty()) left = SideName(p) + " is played by the computer";
    }
    void SendPlayerRecordAs(int, int) override {}
    void Log(const std::string& text) override
    {
        if (std::getenv("GVNETPEER_TRACE")) std::fprintf(stderr, "[%d] %s\n", local, text.c_str());
    }
};

int Usage()
{
    std::fprintf(stderr,
                 "usage: gvnetpeer --host [--port P] | --join ADDRESS[:P]  [--data DIR] [--turns N] [--quit-at T]"
                 " [--timeout S]\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    bool host = false;
    std::string address, data;
    int port = 0, turns = 100, quitAt = -1, timeout = kDefaultTimeoutSeconds;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--host") {
            host = true;
        } else if (a == "--join" && more) {
            address = argv[++i];
        } else if (a == "--port" && more) {
            port = std::atoi(argv[++i]);
        } else if (a == "--data" && more) {
            data = argv[++i];
        } else if (a == "--turns" && more) {
            turns = std::atoi(argv[++i]);
        } else if (a == "--quit-at" && more) {
            quitAt = std::atoi(argv[++i]);
        } else if (a == "--timeout" && more) {
            timeout = std::atoi(argv[++i]);
        } else {
            return Usage();
        }
    }
    if (host == !address.empty() || port < 0 || port > 65535 || turns < 1 || timeout < 1) return Usage();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
    setvbuf(stdout, nullptr, _IOLBF, 0);

    const int local = host ? 1 : 2;
    // The joiner finds and joins the session first, on the real clock the
    // network's waits count on; the host opens it once its battle is ready.
    PeerClient client(host ? 2 : 1, local);
    NetSession session;
    session.SetClient(&client);
    if (session.Create(plat::NetProvider::Internet, static_cast<uint16_t>(host ? port : 0)) != plat::kNetOk) {
        std::fprintf(stderr, "gvnetpeer: the network cannot be used\n");
        return 1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kSetUpSeconds);
    const auto late = [&] { return std::chrono::steady_clock::now() > deadline; };
    if (!host) {
        std::vector<plat::NetSessionDesc> found;
        while (found.empty() && !late()) {
            session.EnumSessions(address, 500, &found);
            if (found.empty()) SleepRealMs(100);
        }
        if (found.empty() || session.JoinSession(found.front()) != plat::kNetOk) {
            std::fprintf(stderr, "gvnetpeer: no session to join at %s\n", address.c_str());
            return 1;
        }
    }
    // The same battle on both machines.  It runs on the manual clock, and
    // so do the session's deadlines from here on: they count in game time,
    // which moves 5 ms a pass below.
    HeadlessBattle battle(data);
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("gvnetpeer-" + std::to_string(getpid()) + ".bfd")).string();
    SkirmishSetup setup;
    setup.width = setup.height = kSize;
    setup.players = kSides;
    setup.warriors = 4;
    std::string error;
    const bool ready = WriteSkirmishBattle(setup, file, &error) && battle.Load(file, &error);
    std::error_code ec;
    std::filesystem::remove(file, ec);
    if (!ready) {
        std::fprintf(stderr, "gvnetpeer: %s\n", error.c_str());
        return 1;
    }

    g_localPlayer = local;
    g_randomSeed = 1;
    if (host && session.HostSession("gvnetpeer", kSides) != plat::kNetOk) {
        std::fprintf(stderr, "gvnetpeer: no session could be opened on port %d\n", port);
        return 1;
    }
    // The joiner knows the host's player before it makes its own: the host
    // announces its turns as soon as it has admitted the joiner, and a
    // message from a sender not known yet would be dropped.
    while (!host && !late() && !client.netId[1]) {
        session.ReceiveAll();
        std::vector<plat::NetPlayer> players;
        session.EnumPlayers(&players);
        for (const plat::NetPlayer& p : players)
            if (p.name == SideName(1)) client.netId[1] = p.id;
        if (!client.netId[1]) {
            plat::AdvanceManualClock(10);
            SleepRealMs(10);
        }
    }
    uint32_t id = 0;
    if (session.CreatePlayer(&id, SideName(local)) != plat::kNetOk) {
        std::fprintf(stderr, "gvnetpeer: cannot take part in the session\n");
        return 1;
    }
    client.netId[local] = id;
    // The host admits the joiner when its player appears.
    while (!late() && !(client.netId[1] && client.netId[2])) {
        session.ReceiveAll();
        plat::AdvanceManualClock(10);
        SleepRealMs(10);
    }
    if (!client.netId[1] || !client.netId[2]) {
        std::fprintf(stderr, "gvnetpeer: the other side did not arrive\n");
        return 1;
    }

    // Announce turn 0, then play.
    client.turn = 255;
    session.SendEndOfTurn();
    client.turn = 0;
    std::mt19937 orders(static_cast<uint32_t>(10 + local));
    int played = 0;
    while (played < turns) {
        if (played == quitAt) _exit(0);
        plat::AdvanceManualClock(5);
        session.ReceiveAll();
        if (!client.left.empty()) {
            std::printf("left: %s\n", client.left.c_str());
            return 3;
        }
        if (session.ExecuteTurn(client.turn) == 0) {
            if (std::chrono::steady_clock::now() > giveUp) {
                std::fprintf(stderr, "gvnetpeer: turn %d stalled: %d of %d turns played in %d s\n", client.turn,
                             played, turns, timeout);
                return kStalledExit;
            }
            SleepRealMs(1);
            continue;
        }
        ++played;
        if (std::getenv("GVNETPEER_TRACE")) std::fprintf(stderr, "[%d] turn %d ran (%d)\n", local, client.turn, played);
        g_randomSeed = static_cast<uint32_t>(client.turn + 1);
        for (int s = 0; s < kStepsPerTurn; ++s) g_mainFrame->StepHeadless();
        if (orders() % 2 != 0) continue;
        // Move or attack with one of this side's warriors; an attack goes
        // for an enemy where it stands.
        int first = 0;
        for (int u = 1; u <= g_unitTable.GetHighestId() && !first; ++u)
            if (const CUnit* w = g_unitTable.GetSlot(u); w && w->player_id == local && w->GetMoveMode() != MOVE_NONE)
                first = u;
        const int unit = first ? first + static_cast<int>(orders() % 4) : 0;
        int x = static_cast<int>(orders() % (kSize * 32)), y = static_cast<int>(orders() % (kSize * 32));
        const bool attack = orders() % 2 == 0;
        const CUnit* enemy = g_unitTable.GetSlot(static_cast<int>(1 + orders() % g_unitTable.GetHighestId()));
        if (attack && enemy && enemy->player_id != local && enemy->pos.x >= 0) {
            x = enemy->pos.x;
            y = enemy->pos.y;
        }
        session.SendGameMessage(MakeGameMessage(attack ? kGmAttack : kGmMove, unit, x, y));
    }
    // Stay a moment so that the other side gets this side's last turn.
    for (int i = 0; i < 500; ++i) {
        plat::AdvanceManualClock(5);
        session.ReceiveAll();
        SleepRealMs(2);
    }
    std::printf("checksum %04X\norders %d\nturns %d\n", BattleChecksum(), client.ordersRun, played);
    session.Close();
    return 0;
}
