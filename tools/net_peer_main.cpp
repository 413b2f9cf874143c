// gvnetpeer: one machine of a network battle of 2 to 4 players, without a
// window or sound, for testing the session and the lockstep turns over the
// real network backend.
//
//   gvnetpeer --host [--port P] --peers N [options]
//   gvnetpeer --join ADDRESS:P [--player K] [options]
//
// The host opens a session for N players on port P (0 or none: a free port
// it picks) and says "listening P" on standard output; each joiner finds it
// at the address and takes part as player K (2..N, 2 by default).  All write the same
// skirmish (N sides of four warriors on a 20 x 20 battlefield, from one
// seed), play in lockstep, each sending move and attack orders for its own
// warriors from a generator of its own, and after every executed turn run
// what the game runs: the periodic pass on its turns (the battle's
// evaluation among it) and the turn's five 20 ms steps.  After each turn a
// peer prints "turn <n> <checksum>" (the checksum the peers compare); at the
// end "turns <n>", "orders <n>", "gap <ms>" (the longest wait between two
// executed turns), "forged <n>" (orders executed that a peer sent in
// another's name, see --hostile forge), "result <how>", "left: <line>" for
// each other player's leaving announced, and "name <player> <name>" for
// every side's record; when the game ended the battle with its victory or
// defeat screen, also "winner <player>" and "end <text>" as the game decided
// them.  A chat line shown here is printed as "chat <text>" when it comes.
//
// Options:
//   --turns N        turns to play (default 100)
//   --timeout S      longest wait for a turn, in seconds (default 120)
//   --pace           a turn at most every turn length, as in the game
//   --loss P, --dup P, --reorder P   percent of received datagrams lost,
//                    doubled, held back behind later ones
//   --delay MIN:MAX  every received datagram waits MIN..MAX ms
//   --seed S         the bad link's generator (default: the player)
//   --hostile junk   every turn also sends malformed, oversized, early,
//                    out-of-turn and flooding messages to everyone
//   --hostile lie T  at turn T sends one order differently to each peer
//   --hostile forge T  at turn T sends, numbered as its own, a record of
//                    player 1 renamed "Forged" and an order for one of
//                    player 1's units, and in player 1's name orders with
//                    every sequence number of the turn after next
//   --chat-at T --chat-to K  at turn T sends a chat line to player K alone
//   --cut-at T --cut K[@MS],L[@MS]...  after turn T (and MS ms more, 0
//                    unless given) this machine loses everything players
//                    K, L... send from then on, acknowledgements included,
//                    as when the network splits
//   --quit-at T      quits the battle at turn T as a player does
//   --kill-at T      vanishes at turn T without a word, as a killed process
//   --first FILE     before the session, plays the battle file FILE in this
//                    process with every side a computer player, as a
//                    machine that has played a battle before this one
//   --first-steps N  the steps of 20 ms that battle runs (default 3000)
//
// Exit codes: 0 all turns played; 3 the game ended the battle ("result
// victory" or "result defeat"); 4 a turn did not come within the time-out; 5 the
// peers went out of step (the turn is in the message); 6 the connection was
// lost; 7 the host dropped this machine; 1 a set-up failure.  A peer that
// quits ends with 0 after the game's result.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/game_message.h"
#include "engine/gamemath.h"
#include "platform/clock.h"
#include "platform/net_transport.h"
#include "shell/battle_net_client.h"
#include "shell/game_app.h"
#include "shell/game_clock.h"
#include "shell/game_doc.h"
#include "shell/main_frame.h"
#include "shell/net_session.h"
#include "tools/battle_runner.h"
#include "units/player.h"
#include "units/unit.h"
#include "units/unit_orders.h"
#include "units/unit_table.h"

namespace {

constexpr int kMaxSides = 4;
constexpr int kSize = 20;
// How long finding the session and meeting every side may take: a loaded
// machine starts slowly.
constexpr int kSetUpSeconds = 90;
constexpr int kDefaultTimeoutSeconds = 120;
// Where the forged orders send a unit: off the battlefield, where no honest
// order goes.
constexpr int kForgedX = 9999;
enum Exit { kDone = 0, kFailed = 1, kDecided = 3, kStalled = 4, kOutOfStep = 5, kLost = 6, kDropped = 7 };

std::string SideName(int p) { return "Side " + std::to_string(p); }
int SideOf(const std::string& name)
{
    for (int p = 1; p <= kMaxSides; ++p)
        if (name == SideName(p)) return p;
    return 0;
}

using Clock = std::chrono::steady_clock;
void SleepRealMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
long RealMs() { return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count(); }

// This machine's view of the players 1..sides: the battle's player records,
// each named once its machine is known.
struct PeerClient : HeadlessNetSessionClient {
    PeerClient(int mode, int localPlayer, int sides) : HeadlessNetSessionClient(mode, localPlayer), sides(sides) {}
    int sides;
    bool running = false;
    uint32_t netId[kMaxSides + 1] = {};
    int ordersRun = 0;
    int forgedRun = 0;
    std::vector<std::string> left;   // the lines that said another side has gone
    std::string stopped;   // the message that ended the battle here

    void Execute(const uint8_t* msg, size_t size) override
    {
        const GameMessageView v{msg, size};
        if (v.Type() >= kGmSelect && v.Type() <= kGmUnload) {
            const int ran = ExecuteUnitOrderMessage(msg, size);
            ordersRun += ran;
            if (ran && v.Arg2() == kForgedX) ++forgedRun;
        } else if (v.Type() == kGmChat) {
            if (v.Sender() != local) ShowChat(v.Sender(), ChatMessageText(msg, size));
        } else if (v.Type() == kGmPlayerRecord || v.Type() == kGmUnit || v.Type() == kGmResetPlayer ||
                   v.Type() == kGmRemoveUnit) {
            // What the game does with them.
            g_battleNetClient.Execute(msg, size);
        }
    }
    void ShowChat(int, const std::string& text) override { std::printf("chat %s\n", text.c_str()); }
    void PointerMapPosition(int* x, int* y) const override { *x = *y = 0; }
    uint32_t StateChecksum() override { return BattleStateChecksum(); }
    bool BattleRunning() const override { return running; }
    // A side is named once its player is known.
    std::string PlayerName(int p) const override
    {
        return p >= 1 && p <= sides && (p == local || netId[p]) ? SideName(p) : std::string();
    }
    int PlayerController(int p) const override { return p >= 1 && p <= sides ? GetPlayer(p).controller : 0; }
    uint32_t PlayerNetworkId(int p) const override { return p >= 1 && p <= sides ? netId[p] : 0; }
    int PickOpenSlot() override
    {
        for (int p = 1; p <= sides; ++p)
            if (p != local && !netId[p]) return p;
        return 0;
    }
    // The host seats a newcomer at the side its name gives.
    void AdmitPlayer(int, const std::string& name, uint32_t id) override
    {
        if (const int side = SideOf(name); side >= 1 && side <= sides) netId[side] = id;
    }
    void SetPlayerController(int p, int c) override
    {
        if (p >= 1 && p <= sides) GetPlayer(p).controller = c;
    }
    void AddMessageLine(const std::string& text) override
    {
        if (text.find("has left") != std::string::npos) left.push_back(text);
    }
    void ShowMessage(const std::string& text) override
    {
        if (stopped.empty()) stopped = text;
    }
    void MakeComputerPlayer(int p) override
    {
        if (stopped.empty()) stopped = SideName(p) + " is played by the computer: the session was lost";
    }
    void Log(const std::string& text) override
    {
        if (const char* t = std::getenv("GVNETPEER_TRACE"); t && *t) std::fprintf(stderr, "[%d] %s\n", local, text.c_str());
    }
};

// A numbered message stamped as this machine's session would stamp it.
std::vector<uint8_t> Stamped(std::vector<uint8_t> m, int turn, int sender, int seq)
{
    m[1] = static_cast<uint8_t>(turn & 0xFF);
    m[2] = static_cast<uint8_t>(sender);
    m[3] = static_cast<uint8_t>(seq);
    return m;
}

// What a misbehaving machine sends besides its turns; none of it may take a
// turn's place on the others.
void SendJunk(plat::NetTransport& t, uint32_t id, int turn, int local, std::mt19937& rng)
{
    auto send = [&](const std::vector<uint8_t>& m, bool guaranteed) { t.Send(id, 0, m.data(), m.size(), guaranteed); };
    for (size_t n = 1; n < 4; ++n) send(std::vector<uint8_t>(n, static_cast<uint8_t>(rng())), rng() % 2 == 0);
    send(Stamped(MakeGameMessage(kGmMove, 1, 2, 3), turn + 1, local, 0), true);         // numbered without a number
    std::vector<uint8_t> unknown(14, 0);
    unknown[0] = 99;
    send(unknown, true);
    auto big = Stamped(MakeGameMessage(kGmMove, 1, 2, 3), turn + 2, local, 1);
    big.resize(60 * 1024, 0xEE);                                                         // oversized
    send(big, true);
    send(Stamped(MakeGameMessage(kGmMove, 1, 2, 3), turn + 2, local, 63), true);        // long before its turn
    send(Stamped(MakeGameMessage(kGmEndOfTurn, 0, 0, 0), turn + 2, local, 5), true);    // an end before its messages
    send(Stamped(MakeGameMessage(kGmMove, 1, 2, 3), turn - 1, local, 1), true);         // a turn that has run
    send(Stamped(MakeGameMessage(kGmMove, 1, 2, 3), turn + 1, (local % 4) + 1, 1), true); // in another's name
    send(Stamped(MakeGameMessage(kGmGameState), turn + 1, local, 0), true);             // only the host sends it
    send(Stamped(MakeGameMessage(kGmPlayerLeaves, 1, turn), turn + 1, local, 0), true); // only the host decides
    // A flood: requests of every kind and orders for turns far away.
    for (int k = 0; k < 60; ++k) {
        send(Stamped(MakeGameMessage(kGmResendRequest, 0, turn), turn + 1, local, 0), false);
        send(Stamped(MakeGameMessage(kGmStateRequest), turn + 1, local, 0), false);
        send(Stamped(MakeGameMessage(kGmAttack, static_cast<int>(rng() % 64), 5, 5), turn + 5 + static_cast<int>(rng() % 200),
                     local, 1 + static_cast<int>(rng() % 63)),
             rng() % 2 == 0);
    }
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: gvnetpeer --host [--port P] --peers N | --join ADDRESS:P --player K\n"
                 "       [--data DIR] [--turns N] [--timeout S] [--pace] [--loss P] [--dup P] [--reorder P]\n"
                 "       [--delay MIN:MAX] [--seed S] [--hostile junk|lie T|forge T] [--chat-at T --chat-to K]\n"
                 "       [--cut-at T --cut K[@MS],L[@MS]...] [--quit-at T] [--kill-at T]\n"
                 "       [--first FILE [--first-steps N]]\n");
    return kFailed;
}

}  // namespace

int main(int argc, char** argv)
{
    bool host = false, pace = false, junk = false;
    std::string address, data, first;
    int port = 0, sides = 2, local = 0, turns = 100, quitAt = -1, killAt = -1, lieAt = -1, forgeAt = -1;
    int chatAt = -1, chatTo = 0, cutAt = -1, firstSteps = 3000;
    struct Cut {
        int player = 0;
        int delayMs = 0;
        long when = -1;   // -1 not yet due, -2 done
    };
    std::vector<Cut> cut;
    int timeout = kDefaultTimeoutSeconds;
    plat::NetLinkFaults faults;
    bool faulty = false, seeded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        const auto number = [&] { return std::atoi(argv[++i]); };
        if (a == "--host") {
            host = true;
        } else if (a == "--join" && more) {
            address = argv[++i];
        } else if (a == "--port" && more) {
            port = number();
        } else if (a == "--peers" && more) {
            sides = number();
        } else if (a == "--player" && more) {
            local = number();
        } else if (a == "--data" && more) {
            data = argv[++i];
        } else if (a == "--turns" && more) {
            turns = number();
        } else if (a == "--timeout" && more) {
            timeout = number();
        } else if (a == "--pace") {
            pace = true;
        } else if (a == "--loss" && more) {
            faults.lossPercent = number();
            faulty = true;
        } else if (a == "--dup" && more) {
            faults.duplicatePercent = number();
            faulty = true;
        } else if (a == "--reorder" && more) {
            faults.reorderPercent = number();
            faulty = true;
        } else if (a == "--delay" && more) {
            const std::string d = argv[++i];
            faults.minDelayMs = std::atoi(d.c_str());
            faults.maxDelayMs = d.find(':') != std::string::npos ? std::atoi(d.c_str() + d.find(':') + 1) : faults.minDelayMs;
            faulty = true;
        } else if (a == "--seed" && more) {
            faults.seed = static_cast<uint32_t>(number());
            seeded = true;
        } else if (a == "--hostile" && more) {
            const std::string mode = argv[++i];
            if (mode == "junk") junk = true;
            else if (mode == "lie" && i + 1 < argc) lieAt = number();
            else if (mode == "forge" && i + 1 < argc) forgeAt = number();
            else return Usage();
        } else if (a == "--chat-at" && more) {
            chatAt = number();
        } else if (a == "--chat-to" && more) {
            chatTo = number();
        } else if (a == "--cut-at" && more) {
            cutAt = number();
        } else if (a == "--cut" && more) {
            for (const char* at = argv[++i]; *at;) {
                char* end = nullptr;
                Cut c;
                c.player = static_cast<int>(std::strtol(at, &end, 10));
                if (end == at) return Usage();
                if (*end == '@') {
                    at = end + 1;
                    c.delayMs = static_cast<int>(std::strtol(at, &end, 10));
                    if (end == at) return Usage();
                }
                cut.push_back(c);
                at = *end == ',' ? end + 1 : end;
            }
            faulty = true;
        } else if (a == "--quit-at" && more) {
            quitAt = number();
        } else if (a == "--kill-at" && more) {
            killAt = number();
        } else if (a == "--first" && more) {
            first = argv[++i];
        } else if (a == "--first-steps" && more) {
            firstSteps = number();
        } else {
            return Usage();
        }
    }
    if (host) local = 1;
    if (local == 0) local = 2;
    if (host == !address.empty() || port < 0 || port > 65535 || turns < 1 || timeout < 1 || local < 1 ||
        local > kMaxSides || (host && (sides < 2 || sides > kMaxSides)) || (chatAt >= 0 && chatTo < 1) ||
        (cutAt >= 0) != !cut.empty() || firstSteps < 0)
        return Usage();
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!seeded) faults.seed = static_cast<uint32_t>(local);
    const auto transportFor = [&](uint16_t p) {
        return faulty ? plat::CreateFaultyNetTransport(p, faults) : plat::CreateNetTransport(plat::NetProvider::Internet, p);
    };

    const auto setUpEnds = Clock::now() + std::chrono::seconds(kSetUpSeconds);
    const auto late = [&] { return Clock::now() > setUpEnds; };

    std::unique_ptr<PeerClient> client;
    // The game's own session: the battle's evaluation closes it.
    NetSession& session = g_netSession;
    plat::NetTransport* wire = nullptr;
    std::vector<plat::NetSessionDesc> found;
    if (!host) {
        // The session says how many sides the battle has.
        auto t = transportFor(0);
        wire = t.get();
        session.Create(std::move(t));
        while (found.empty() && !late()) {
            session.EnumSessions(address, 500, &found);
            if (found.empty()) SleepRealMs(100);
        }
        if (found.empty()) {
            std::fprintf(stderr, "gvnetpeer: no session to join at %s\n", address.c_str());
            return kFailed;
        }
        sides = static_cast<int>(found.front().maxPlayers);
        if (local < 2 || local > sides) return Usage();
    }
    // From here everything runs on the manual clock, moved on by the real
    // time that passes, so the session's deadlines are those of a machine in
    // play.  The battle is ready before this machine joins: a machine that
    // stays silent while it loads would be taken for gone.
    HeadlessBattle battle(data);
    if (!first.empty()) {
        std::string error;
        if (!battle.Load(first, &error)) {
            std::fprintf(stderr, "gvnetpeer: %s\n", error.c_str());
            return kFailed;
        }
        battle.GiveSidesToComputerPlayers(kControllerAiFirst);
        battle.Run(firstSteps);
        std::printf("first %s %d %08X\n", first.c_str(), firstSteps, BattleStateChecksum());
    }
    long lastReal = RealMs();
    const auto moveClock = [&] {
        const long now = RealMs();
        if (now > lastReal) plat::AdvanceManualClock(static_cast<uint32_t>(now - lastReal));
        lastReal = now;
    };
    client = std::make_unique<PeerClient>(host ? 2 : 1, local, sides);
    session.SetClient(client.get());

    // The same battle on every machine.
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("gvnetpeer-" + std::to_string(getpid()) + ".bfd")).string();
    SkirmishSetup setup;
    setup.width = setup.height = kSize;
    setup.players = sides;
    setup.warriors = 4;
    std::string error;
    const bool ready = WriteSkirmishBattle(setup, file, &error) && battle.Load(file, &error);
    std::error_code ec;
    std::filesystem::remove(file, ec);
    if (!ready) {
        std::fprintf(stderr, "gvnetpeer: %s\n", error.c_str());
        return kFailed;
    }
    g_localPlayer = local;
    g_gameMode = host ? kModeHost : kModeJoin;
    g_randomSeed = 1;
    if (!host && session.JoinSession(found.front()) != plat::kNetOk) {
        std::fprintf(stderr, "gvnetpeer: the session at %s could not be joined\n", address.c_str());
        return kFailed;
    }

    if (host) {
        // A port of its own choosing when none is given: tests run side by side.
        std::mt19937 pick(static_cast<uint32_t>(getpid()));
        bool open = false;
        for (int attempt = 0; attempt < 40 && !open; ++attempt) {
            const uint16_t p = static_cast<uint16_t>(port ? port : 20000 + static_cast<int>(pick() % 40000));
            auto t = transportFor(p);
            wire = t.get();
            session.Create(std::move(t));
            open = session.HostSession("gvnetpeer", sides) == plat::kNetOk;
            if (open) port = p;
            if (port && !open) break;
        }
        if (!open) {
            std::fprintf(stderr, "gvnetpeer: no session could be opened\n");
            return kFailed;
        }
        std::printf("listening %d\n", port);
    }
    uint32_t id = 0;
    if (session.CreatePlayer(&id, SideName(local)) != plat::kNetOk) {
        std::fprintf(stderr, "gvnetpeer: cannot take part in the session\n");
        return kFailed;
    }
    client->netId[local] = id;
    // Every side learns every other's player, then the battle starts.  A
    // side whose machine left meanwhile is not there: the set-up fails.
    const auto allKnown = [&] {
        for (int p = 1; p <= sides; ++p)
            if (!client->netId[p] || GetPlayer(p).controller != 1) return false;
        return true;
    };
    while (!late() && !allKnown()) {
        moveClock();
        // The host seats the newcomers as their players arrive.  A joiner
        // learns the others' players only from the list below, and a side
        // that knows everybody starts at once: its first end of turn may
        // come right behind its player.  Handled before the player is named
        // here, the session would drop it as from a stranger (and a peer
        // that misbehaves could take its place), so a joiner leaves the
        // messages waiting until it knows every side.
        if (host) session.ReceiveAll();
        std::vector<plat::NetPlayer> players;
        session.EnumPlayers(&players);
        for (const plat::NetPlayer& p : players)
            if (const int side = SideOf(p.name); side && side <= sides) client->netId[side] = p.id;
        SleepRealMs(10);
    }
    if (!allKnown()) {
        std::fprintf(stderr, "gvnetpeer: not every side arrived\n");
        return kFailed;
    }
    if (host) session.UpdateSessionDesc("", sides, true);
    client->running = true;
    g_appState = kStateBattle;
    g_mainFrame->SetTurnInterval(session.Interval());
    client->turn = 255;
    session.SendEndOfTurn();
    client->turn = 0;

    std::mt19937 orders(static_cast<uint32_t>(10 + local));
    std::mt19937 junkRng(static_cast<uint32_t>(77 + local));
    int played = 0;
    long lastTurnAt = RealMs(), longestGap = 0;
    const int interval = session.Interval();
    const auto finish = [&](const char* result, int code) {
        std::printf("turns %d\norders %d\nforged %d\ngap %ld\nresult %s\n", played, client->ordersRun,
                    client->forgedRun, longestGap, result);
        for (const std::string& line : client->left) std::printf("left: %s\n", line.c_str());
        for (int p = 1; p <= sides; ++p) std::printf("name %d %s\n", p, GetPlayer(p).GetName().c_str());
        session.Close();
        return code;
    };
    // The battle's end as the game decided and showed it.
    const auto decided = [&](int code) {
        std::printf("winner %d\nend %s\n", g_gameDoc.winner, g_gameDoc.endText.c_str());
        return finish(g_mainFrame->BattleResultVictory() ? "victory" : "defeat", code);
    };
    while (played < turns) {
        if (played == killAt) _exit(0);
        if (played == quitAt) {
            GameClockServices services;
            LeaveNetworkBattle(g_gameDoc, services);
            return decided(kDone);
        }
        moveClock();
        // The links break once this machine has played that many turns and
        // the delay after has passed, turns coming or not.
        for (Cut& c : cut) {
            if (cutAt < 0 || played < cutAt || c.when == -2) continue;
            if (c.when == -1) c.when = RealMs() + c.delayMs;
            if (RealMs() < c.when) continue;
            if (c.player < 1 || c.player > sides || c.player == local || !plat::CutNetLink(*wire, client->netId[c.player]))
                std::fprintf(stderr, "gvnetpeer: no link to player %d to cut\n", c.player);
            c.when = -2;
        }
        session.ReceiveAll();
        if (!client->stopped.empty()) {
            std::printf("stopped: %s\n", client->stopped.c_str());
            if (client->stopped.find("no longer agree") != std::string::npos) return finish("out-of-step", kOutOfStep);
            if (client->stopped.find("rejected") != std::string::npos) return finish("dropped", kDropped);
            return finish("connection-lost", kLost);
        }
        const long now = RealMs();
        if (pace && now - lastTurnAt < interval) {
            SleepRealMs(1);
            continue;
        }
        if (session.ExecuteTurn(client->turn) == 0) {
            if (now - lastTurnAt > timeout * 1000L) {
                std::fprintf(stderr, "gvnetpeer: turn %d stalled: %d of %d turns played\n", client->turn, played, turns);
                return finish("stalled", kStalled);
            }
            SleepRealMs(1);
            continue;
        }
        ++played;
        longestGap = std::max(longestGap, now - lastTurnAt);
        lastTurnAt = now;
        g_mainFrame->BeginNetworkTurn(client->turn);
        if (g_appState == kStateResult) return decided(kDecided);
        while (g_mainFrame->m_stepsLeft > 0) g_mainFrame->StepNetworkTurn();
        std::printf("turn %d %08X\n", played, BattleStateChecksum());
        if (junk) SendJunk(*wire, id, client->turn, local, junkRng);
        // One of this side's warriors.
        int first = 0;
        for (int u = 1; u <= g_unitTable.GetHighestId() && !first; ++u)
            if (const CUnit* w = g_unitTable.GetSlot(u); w && w->player_id == local && w->GetMoveMode() != MOVE_NONE)
                first = u;
        if (played == chatAt && chatTo <= sides && client->netId[chatTo]) {
            auto line = MakeGameMessage(kGmPrivateChat);
            line.resize(6);
            for (char c : SideName(local) + ": for " + SideName(chatTo) + " only") line.push_back(static_cast<uint8_t>(c));
            line.push_back(0);
            session.SendGameMessage(line, client->netId[chatTo]);
        }
        if (played == forgeAt && local != 1) {
            // Numbered as this machine's own, every field right but whom
            // they are about: player 1's record, one of player 1's units.
            CPlayer record = GetPlayer(1);
            record.SetName("Forged");
            record.network_id = static_cast<int32_t>(id);
            session.SendGameMessage(record.BuildRecordMessage(1));
            int theirs = 0;
            for (int u = 1; u <= g_unitTable.GetHighestId() && !theirs; ++u)
                if (const CUnit* w = g_unitTable.GetSlot(u); w && w->player_id == 1 && w->GetMoveMode() != MOVE_NONE) theirs = u;
            session.SendGameMessage(MakeGameMessage(kGmMove, theirs, kForgedX, kForgedX));
            // In player 1's name, for the turn after next (player 1 cannot
            // have sent its own for it before this machine's for the coming
            // one), with whichever number its first message will have.
            for (int k = 1; k <= NetSession::kMaxPerTurn; ++k) {
                auto other = Stamped(MakeGameMessage(kGmMove, theirs, kForgedX, kForgedX), client->turn + 2, 1, k);
                wire->Send(id, 0, other.data(), other.size(), true);
            }
        }
        if (played == lieAt) {
            // One order, told differently to each of the others.
            auto order = MakeGameMessage(kGmMove, first, 64, 64);
            bool first = true;
            for (int p = 1; p <= sides; ++p) {
                if (p == local || !client->netId[p]) continue;
                if (first) {
                    session.SendGameMessage(order, client->netId[p]);
                    first = false;
                    continue;
                }
                auto other = Stamped(MakeGameMessage(kGmMove, first, 320, 320), client->turn + 1, local, 1);
                wire->Send(id, client->netId[p], other.data(), other.size(), true);
            }
            continue;
        }
        if (orders() % 2 != 0) continue;
        // Move or attack with one of this side's warriors; an attack goes
        // for an enemy where it stands.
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
    // Stay until the others are done too (they may still need this side's
    // last turns and answers), 10 s at most.
    const long until = RealMs() + 10000;
    for (std::vector<plat::NetPlayer> players{{}, {}}; players.size() > 1 && RealMs() < until; SleepRealMs(2)) {
        moveClock();
        session.ReceiveAll();
        if (!client->stopped.empty()) break;
        session.EnumPlayers(&players);
    }
    return finish("done", kDone);
}
