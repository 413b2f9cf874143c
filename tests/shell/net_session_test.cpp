#include "shell/net_session.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <array>
#include <functional>
#include <random>
#include <string>

#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/net_loopback.h"
#include "support/headless.h"
#include "support/relay_transport.h"
#include "support/test_process.h"

namespace {

// ---- A toy battle behind each peer ----
//
// Every executed message is written to the peer's log and folded into a
// checksum together with draws of a generator seeded from the turn, as the
// battle seeds the shared generator with turn + 1 every turn.

struct Peer : NetSessionClient {
    NetSession session;
    int turn = 0;
    int local = 0;
    int mode = 1;
    std::array<std::string, 9> names{};
    std::array<int, 9> controller{};
    std::array<uint32_t, 9> netId{};
    std::vector<std::string> executed;
    std::vector<std::string> lines;
    std::vector<int> sounds;
    std::vector<std::string> asked;
    std::vector<std::pair<int, int>> recordsSent;   // (player, controller)
    std::vector<uint32_t> statesSentTo;
    std::vector<int> admitted;
    std::array<int, 9> leftAt{-1, -1, -1, -1, -1, -1, -1, -1, -1};   // the turn a player left at
    bool answer = false;
    int appState = 8;
    bool clockRunning = true;
    uint32_t checksum = 0;
    uint32_t seed = 0;
    uint32_t skew = 0;      // added to the checksum this peer reports
    bool running = true;    // the battle runs (past the waiting room)

    int DocumentTurn() const override { return turn; }
    void SetDocumentTurn(int t) override { turn = t; }
    bool DocumentHasName() const override { return true; }
    int LocalPlayer() const override { return local; }
    void SendGameState(uint32_t to) override { statesSentTo.push_back(to); }
    void ReceiveGameState(const uint8_t*, size_t) override {}
    void Execute(const uint8_t* msg, size_t size) override
    {
        const GameMessageView v{msg, size};
        executed.push_back(std::to_string(v.Turn()) + ":" + std::to_string(v.Sender()) + ":" +
                           std::to_string(v.Sequence()) + ":" + std::to_string(v.Type()) + ":" +
                           std::to_string(v.Arg1()) + ":" + std::to_string(v.Arg2()) + ":" +
                           std::to_string(v.Arg3()));
        seed = static_cast<uint32_t>(v.Turn()) + 1;
        for (size_t i = 0; i < size; ++i) {
            seed = (seed * 3877 + 29573) & 0xFFFFF;
            checksum = checksum * 31 + msg[i] + seed;
        }
    }
    void PointerMapPosition(int* x, int* y) const override
    {
        *x = 32 * local;
        *y = turn;
    }
    uint32_t StateChecksum() override { return checksum + skew; }
    bool BattleRunning() const override { return running; }
    std::string PlayerName(int p) const override { return names.at(static_cast<size_t>(p)); }
    int PlayerController(int p) const override { return controller.at(static_cast<size_t>(p)); }
    uint32_t PlayerNetworkId(int p) const override { return netId.at(static_cast<size_t>(p)); }
    int PickOpenSlot() override
    {
        for (int p = 1; p <= 8; ++p)
            if (controller[static_cast<size_t>(p)] == 0 && names[static_cast<size_t>(p)].empty()) return p;
        return 0;
    }
    void AdmitPlayer(int p, const std::string& name, uint32_t id) override
    {
        names[static_cast<size_t>(p)] = name;
        netId[static_cast<size_t>(p)] = id;
        controller[static_cast<size_t>(p)] = 1;
        admitted.push_back(p);
    }
    void SetPlayerController(int p, int c) override
    {
        if (controller[static_cast<size_t>(p)] == 1 && c == 0) leftAt[static_cast<size_t>(p)] = turn;
        controller[static_cast<size_t>(p)] = c;
    }
    void MakeComputerPlayer(int p) override
    {
        controller[static_cast<size_t>(p)] = 2;
        names[static_cast<size_t>(p)] += " AI";
    }
    void SendPlayerRecordAs(int p, int c) override
    {
        recordsSent.emplace_back(p, c);
        session.SendGameMessage(MakeGameMessage(kGmPlayerRecord, p, 0, 0));
    }
    int GameMode() const override { return mode; }
    void SetGameMode(int m) override { mode = m; }
    void SetAppState(int s) override { appState = s; }
    bool StopGameClock() override
    {
        const bool was = clockRunning;
        clockRunning = false;
        return was;
    }
    void RestoreGameClock(bool running) override { clockRunning = running; }
    void AddMessageLine(const std::string& text) override { lines.push_back(text); }
    void PlaySound(int id) override { sounds.push_back(id); }
    void ShowMessage(const std::string& text) override { lines.push_back("box: " + text); }
    bool AskYesNo(const std::string& text) override
    {
        asked.push_back(text);
        return answer;
    }
    void Log(const std::string& text) override { lines.push_back("log: " + text); }
};

// Wraps a transport and can drop chosen outgoing messages.
class DroppingTransport : public RelayTransport {
public:
    using RelayTransport::RelayTransport;
    std::function<bool(const uint8_t*, size_t, uint32_t)> drop;   // true: lose it
    std::vector<std::vector<uint8_t>> sent;
    std::vector<plat::NetMessage> extra;   // received before anything else
    // While set, system messages wait here, and the host is `hostSeen`: this
    // machine has not yet seen what they tell.
    bool holdSystem = false;
    uint32_t hostSeen = 0;
    std::vector<plat::NetMessage> heldSystem;
    // Lets what was held come, the system messages first.
    void Release()
    {
        holdSystem = false;
        hostSeen = 0;
        extra.insert(extra.begin(), heldSystem.begin(), heldSystem.end());
        heldSystem.clear();
    }

    uint32_t Receive(plat::NetMessage* o) override
    {
        for (;;) {
            if (extra.empty()) {
                const uint32_t r = Inner()->Receive(o);
                if (r != plat::kNetOk || !holdSystem || o->from != 0) return r;
                heldSystem.push_back(*o);
                continue;
            }
            *o = extra.front();
            extra.erase(extra.begin());
            return plat::kNetOk;
        }
    }
    uint32_t Send(uint32_t from, uint32_t to, const void* data, size_t size, bool g) override
    {
        const auto* b = static_cast<const uint8_t*>(data);
        sent.emplace_back(b, b + size);
        if (drop && drop(b, size, to)) return plat::kNetOk;
        return Inner()->Send(from, to, data, size, g);
    }
    uint32_t HostPlayerId() const override { return hostSeen ? hostSeen : Inner()->HostPlayerId(); }
};

class Lockstep : public ::testing::Test {
protected:
    HeadlessPlatform headless_;
    std::unique_ptr<plat::LoopbackNetwork> net_;
    std::vector<std::unique_ptr<Peer>> peers_;
    std::vector<DroppingTransport*> wires_;

    // `count` peers in one session, players 1..count, all human, every one
    // having announced turn 0.
    void Start(int count, uint32_t seed, const plat::LoopbackConditions& conditions = {})
    {
        net_ = std::make_unique<plat::LoopbackNetwork>(seed);
        net_->SetConditions(conditions);
        for (int i = 0; i < count; ++i) {
            auto p = std::make_unique<Peer>();
            p->local = i + 1;
            p->mode = i == 0 ? 2 : 1;
            auto wire = std::make_unique<DroppingTransport>(net_->CreateTransport());
            wires_.push_back(wire.get());
            p->session.SetClient(p.get());
            ASSERT_EQ(p->session.Create(std::move(wire)), plat::kNetOk);
            if (i == 0) {
                ASSERT_EQ(p->session.HostSession("field", 8), plat::kNetOk);
            } else {
                std::vector<plat::NetSessionDesc> found;
                ASSERT_EQ(p->session.EnumSessions("", 0, &found), plat::kNetOk);
                ASSERT_EQ(p->session.JoinSession(found.at(0)), plat::kNetOk);
            }
            uint32_t id = 0;
            ASSERT_EQ(p->session.CreatePlayer(&id, "P" + std::to_string(i + 1)), plat::kNetOk);
            peers_.push_back(std::move(p));
        }
        // The players' creation notices are of no interest here.
        for (auto* w : wires_) {
            plat::NetMessage m;
            while (w->Inner()->Receive(&m) == plat::kNetOk) {}
        }
        for (auto& p : peers_) {
            for (int i = 0; i < count; ++i) {
                p->names[static_cast<size_t>(i + 1)] = "P" + std::to_string(i + 1);
                p->controller[static_cast<size_t>(i + 1)] = 1;
                p->netId[static_cast<size_t>(i + 1)] = peers_[static_cast<size_t>(i)]->session.LocalId();
            }
            // As after the game state: announce turn 0, then stand at it.
            p->turn = 255;
            p->session.SendEndOfTurn();
            p->turn = 0;
        }
    }

    // What every peer executed, up to the shortest log, is the same.
    void ExpectSameExecution()
    {
        size_t n = peers_[0]->executed.size();
        for (auto& p : peers_) n = std::min(n, p->executed.size());
        for (size_t k = 1; k < peers_.size(); ++k)
            EXPECT_EQ(std::vector<std::string>(peers_[k]->executed.begin(), peers_[k]->executed.begin() + n),
                      std::vector<std::string>(peers_[0]->executed.begin(), peers_[0]->executed.begin() + n));
    }

    // Everyone receives and tries its turn once; the clock moves on 5 ms.
    // Returns how many peers executed a turn.
    int Tick(const std::vector<bool>& silent = {})
    {
        plat::AdvanceManualClock(5);
        int ran = 0;
        for (size_t i = 0; i < peers_.size(); ++i) {
            if (i < silent.size() && silent[i]) continue;
            Peer& p = *peers_[i];
            p.session.ReceiveAll();
            if (p.session.ExecuteTurn(p.turn)) ++ran;
        }
        return ran;
    }
};

TEST(GameMessage, HeaderLayoutAndWellFormedness)
{
    const auto m = MakeGameMessage(kGmMove, 0x1234, -2, 0x01020304);
    EXPECT_EQ(m, (std::vector<uint8_t>{14, 0, 0, 0, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1}));
    EXPECT_EQ(MakeGameMessage(kGmSelect, 7, 1).size(), 10u);
    EXPECT_EQ(MakeGameMessage(kGmChat).size(), 10u);
    EXPECT_EQ(MakeGameMessage(kGmEndOfTurn).size(), 14u);
    EXPECT_TRUE(MakeGameMessage(99).empty());
    // The checksum (22) and the out-of-step word (24): checksum in the
    // second argument, the battle turn (a turn counted without wrapping)
    // in the third; the private chat line (25), text from byte 6.
    EXPECT_EQ(MakeGameMessage(kGmChecksum, 0, static_cast<int32_t>(0xA1B2C3D4u), 0x00010208),
              (std::vector<uint8_t>{22, 0, 0, 0, 0, 0, 0xD4, 0xC3, 0xB2, 0xA1, 0x08, 0x02, 0x01, 0x00}));
    EXPECT_EQ(MakeGameMessage(kGmOutOfStep, 0, 0x11223344, 264),
              (std::vector<uint8_t>{24, 0, 0, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 0x08, 0x01, 0x00, 0x00}));
    EXPECT_EQ(MakeGameMessage(kGmPrivateChat), (std::vector<uint8_t>{25, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    const std::vector<uint8_t> whisper{25, 3, 2, 0, 0, 0, 'h', 'i', 0, 'x'};
    EXPECT_EQ(ChatMessageText(whisper.data(), whisper.size()), "hi");
    EXPECT_EQ(ChatMessageText(whisper.data(), 7), "h");
    for (int type = 1; type <= 25; ++type)
        EXPECT_EQ(IsUnnumberedType(type), type == 1 || type == 2 || type == 11 || type == 20 || type == 23 ||
                                              type == 24 || type == 25)
            << type;

    struct Row { std::vector<uint8_t> bytes; bool ok; };
    const Row rows[] = {
        {{14, 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
        {{14, 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},       // one byte short
        {{14, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},    // numbered without a sequence
        {{14, 1, 2, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},   // sequence past 63
        {{14, 1, 9, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},    // sender past 8
        {{11, 1, 2, 0, 3, 0, 5, 0, 0, 0}, true},                 // resend request, unnumbered
        {{22, 1, 2, 1, 0, 0, 4, 3, 2, 1, 8, 0, 0, 0}, true},     // checksum of battle turn 8, numbered
        {{22, 1, 2, 0, 0, 0, 4, 3, 2, 1, 8, 0, 0, 0}, false},
        {{22, 1, 2, 1, 0, 0, 4, 3, 2, 1, 8, 0, 0}, false},       // one byte short of the battle turn
        {{23, 1, 1, 0, 2, 0, 9, 0, 0, 0}, true},                 // player 2 leaves at turn 9
        {{24, 1, 1, 0, 0, 0, 4, 3, 2, 1, 8, 0, 0, 0}, true},     // out of step at battle turn 8
        {{24, 1, 1, 0, 0, 0, 4, 3, 2, 1, 8, 0, 0}, false},       // one byte short
        {{25, 1, 3, 0, 0, 0, 'h', 'i', 0, 0}, true},             // a private chat line, unnumbered
        {{25, 1, 3, 0, 0, 0, 'h', 'i', 0}, false},
        {{26, 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},    // no such type
        {{0, 1, 2, 1}, false},
        {{17, 1, 2, 1}, true},
    };
    for (const Row& r : rows)
        EXPECT_EQ((GameMessageView{r.bytes.data(), r.bytes.size()}.IsWellFormed()), r.ok)
            << ::testing::PrintToString(r.bytes);
}

TEST_F(Lockstep, AnOrderStampedNowRunsNextTurnOnEveryPeerAndNowhereEarlier)
{
    Start(2, 1);
    // Turn 0 runs with nothing but the announcements.
    while (peers_[0]->turn == 0 || peers_[1]->turn == 0) Tick();
    ASSERT_EQ(peers_[0]->turn, 1);
    peers_[1]->session.SendGameMessage(MakeGameMessage(kGmMove, 5, 100, 200));
    // Stamped with the turn after the current one, in the sender's own row
    // beside turn 0's and 1's announcements and turn 0's checksum.
    EXPECT_EQ(peers_[1]->session.StoredCount(2), 4);
    while (peers_[0]->turn < 3 || peers_[1]->turn < 3) Tick();
    for (auto& p : peers_) {
        std::vector<std::string> moves;
        for (auto& e : p->executed)
            if (e.find(":14:") != std::string::npos) moves.push_back(e);
        EXPECT_EQ(moves, (std::vector<std::string>{"2:2:1:14:5:100:200"}));
    }
    ExpectSameExecution();
}

// Three peers over links that lose, double, delay and reorder messages play
// 600 turns (through two wraps of the turn counter), each giving random
// orders: all execute the same messages in the same order.
TEST_F(Lockstep, ThreePeersOverABadNetworkExecuteAlike)
{
    plat::LoopbackConditions c;
    c.lossPercent = 10;
    c.duplicatePercent = 10;
    c.minDelayMs = 0;
    c.maxDelayMs = 40;
    Start(3, 5, c);
    std::mt19937 orders(99);
    std::array<int, 3> turnsRun{};
    for (int i = 0; i < 400000 && *std::min_element(turnsRun.begin(), turnsRun.end()) < 600; ++i) {
        plat::AdvanceManualClock(5);
        for (size_t k = 0; k < peers_.size(); ++k) {
            Peer& p = *peers_[k];
            // A peer that is done still answers the others' requests.
            p.session.ReceiveAll();
            if (turnsRun[k] >= 600 || !p.session.ExecuteTurn(p.turn)) continue;
            ++turnsRun[k];
            const int n = static_cast<int>(orders() % 4);
            for (int o = 0; o < n; ++o) {
                const int type = kGmAttack + static_cast<int>(orders() % 3);
                p.session.SendGameMessage(MakeGameMessage(type, static_cast<int>(orders() % 256),
                                                          static_cast<int32_t>(orders() % 4096),
                                                          static_cast<int32_t>(orders() % 4096)));
            }
        }
    }
    ASSERT_EQ(turnsRun, (std::array<int, 3>{600, 600, 600}));
    EXPECT_GT(peers_[0]->executed.size(), 600u * 3);
    ExpectSameExecution();
    for (size_t k = 1; k < 3; ++k) {
        EXPECT_EQ(peers_[k]->turn, peers_[0]->turn);
        EXPECT_EQ(peers_[k]->executed.size(), peers_[0]->executed.size());
        EXPECT_EQ(peers_[k]->checksum, peers_[0]->checksum);
        EXPECT_EQ(peers_[k]->seed, peers_[0]->seed);
    }
    for (auto& p : peers_) EXPECT_TRUE(p->asked.empty());
}

TEST_F(Lockstep, ALostEndOfTurnIsRecoveredByOneRequestForAll)
{
    Start(2, 3);
    while (peers_[0]->turn < 2 || peers_[1]->turn < 2) Tick();
    // Player 2 gives an order; its end of turn (turn 3's announcement) is lost once.
    int dropped = 0;
    wires_[1]->drop = [&](const uint8_t* m, size_t, uint32_t) {
        if (m[0] == kGmEndOfTurn && m[1] == 4 && dropped == 0) {
            ++dropped;
            return true;
        }
        return false;
    };
    peers_[1]->session.SendGameMessage(MakeGameMessage(kGmMove, 1, 2, 3));
    wires_[0]->sent.clear();
    while (peers_[0]->turn < 6 || peers_[1]->turn < 6) Tick();
    EXPECT_EQ(dropped, 1);
    int requests = 0;
    for (auto& m : wires_[0]->sent)
        if (m[0] == kGmResendRequest) {
            ++requests;
            EXPECT_EQ(GameMessageView({m.data(), m.size()}).Arg1(), 0);   // for all
            EXPECT_EQ(GameMessageView({m.data(), m.size()}).Arg2(), 4);
        }
    EXPECT_EQ(requests, 1);
    ExpectSameExecution();
    // The duplicate that the resend brings to player 2's row is not stored twice.
    EXPECT_LE(peers_[0]->session.StoredCount(2), 3);
}

// A peer whose turns stop coming while its machine stays connected is
// asked again and waited for, with no question to the player, until the
// host drops it: it is told it is rejected, and the others go on without it
// from the turn the host names.
TEST_F(Lockstep, ASilentPeerIsWaitedForWithoutAQuestionThenDroppedByTheHost)
{
    Start(3, 4);
    while (peers_[0]->turn < 1 || peers_[1]->turn < 1 || peers_[2]->turn < 1) Tick();
    const std::vector<bool> silent{false, false, true};
    // Just short of the host's patience: nothing but waiting.
    const int ticks = static_cast<int>(NetSession::kStallDrop / 5) - 20;
    for (int i = 0; i < ticks; ++i) Tick(silent);
    EXPECT_TRUE(peers_[0]->session.Trouble());
    EXPECT_EQ(peers_[0]->session.LeaveTurn(3), -1);
    const int stuck = peers_[0]->turn;
    EXPECT_LE(stuck, 3);
    for (int i = 0; i < 200; ++i) Tick(silent);
    const int at = peers_[0]->session.LeaveTurn(3);
    ASSERT_GE(at, 0);
    EXPECT_EQ(peers_[1]->session.LeaveTurn(3), at);
    for (int i = 0; i < 400 && (peers_[0]->turn < stuck + 10 || peers_[1]->turn < stuck + 10); ++i) Tick(silent);
    for (size_t k = 0; k < 2; ++k) {
        Peer& p = *peers_[k];
        EXPECT_GE(p.turn, stuck + 10);
        EXPECT_TRUE(p.asked.empty());
        EXPECT_EQ(p.controller[3], 0);
        // At the turn the host named, on both: not when each heard of it.
        EXPECT_EQ(p.leftAt[3], at) << "peer " << k + 1;
        EXPECT_NE(std::find(p.lines.begin(), p.lines.end(), "[P3 has left game.]"), p.lines.end());
    }
    ExpectSameExecution();
    // The dropped peer hears that it is out.
    peers_[2]->session.ReceiveAll();
    EXPECT_EQ(peers_[2]->appState, 10);
    EXPECT_NE(std::find(peers_[2]->lines.begin(), peers_[2]->lines.end(), "box: Network: You are rejected from game!"),
              peers_[2]->lines.end());
}

// A peer whose end of turn never comes is asked for everything again one
// deadline of six turn lengths after the last request; from the fourth
// request on (more than two retries) the session is in trouble.
TEST_F(Lockstep, ASilentPeerIsAskedForAllEverySixTurnLengthsAndTroubleFollowsTwoRetries)
{
    Start(2, 5);
    while (peers_[0]->turn < 1 || peers_[1]->turn < 1) Tick();
    NetSession& host = peers_[0]->session;
    ASSERT_EQ(host.Interval(), 100);
    std::vector<uint32_t> times;
    std::vector<bool> trouble;
    wires_[0]->drop = [&](const uint8_t* m, size_t, uint32_t) {
        if (m[0] == kGmResendRequest) {
            times.push_back(plat::GetTickCount());
            trouble.push_back(host.Trouble());
        }
        return false;
    };
    const std::vector<bool> silent{false, true};
    for (int i = 0; i < 1000 && times.size() < 6; ++i) Tick(silent);
    ASSERT_EQ(times.size(), 6u);
    // Ticks of 5 ms: the first one past now + 600.
    for (size_t k = 1; k < times.size(); ++k) EXPECT_EQ(times[k] - times[k - 1], 605u) << k;
    EXPECT_EQ(trouble, (std::vector<bool>{false, false, false, true, true, true}));
}

// A peer asks for the game state at most once in 90 turn lengths.
TEST_F(Lockstep, StateRequestsAreSentAtMostOnceInNinetyTurnLengths)
{
    Start(2, 6);
    NetSession& client = peers_[1]->session;
    ASSERT_EQ(client.Interval(), 100);
    std::vector<uint32_t> sentAt;
    wires_[1]->drop = [&](const uint8_t* m, size_t, uint32_t) {
        if (m[0] == kGmStateRequest) sentAt.push_back(plat::GetTickCount());
        return true;
    };
    for (int ms = 0; ms < 30000; ++ms) {
        client.SendGameMessage(MakeGameMessage(kGmStateRequest));
        EXPECT_TRUE(client.Trouble());
        plat::AdvanceManualClock(1);
    }
    ASSERT_GE(sentAt.size(), 3u);
    for (size_t k = 1; k < sentAt.size(); ++k) EXPECT_EQ(sentAt[k] - sentAt[k - 1], 9001u) << k;
}

TEST_F(Lockstep, HostSeatsNewcomersAndRejectsATakenName)
{
    Start(1, 6);
    peers_[0]->running = false;   // in the waiting room
    peers_[0]->names = {};
    peers_[0]->controller = {};
    peers_[0]->names[1] = "P1";
    peers_[0]->controller[1] = 1;
    auto second = net_->CreateTransport();
    auto third = net_->CreateTransport();
    std::vector<plat::NetSessionDesc> found;
    second->EnumSessions("", 0, &found);
    ASSERT_EQ(second->Join(found.at(0)), plat::kNetOk);
    ASSERT_EQ(third->Join(found.at(0)), plat::kNetOk);
    uint32_t id2 = 0, id3 = 0;
    ASSERT_EQ(second->CreatePlayer("Bravo", &id2), plat::kNetOk);
    ASSERT_EQ(third->CreatePlayer("Bravo", &id3), plat::kNetOk);
    peers_[0]->session.ReceiveAll();
    EXPECT_EQ(peers_[0]->admitted, (std::vector<int>{2}));
    EXPECT_EQ(peers_[0]->netId[2], id2);
    EXPECT_EQ(peers_[0]->statesSentTo, (std::vector<uint32_t>{0, 0}));
    // The second "Bravo" is told it is rejected.
    plat::NetMessage m;
    bool rejected = false;
    while (third->Receive(&m) == plat::kNetOk)
        if (m.from != 0 && !m.data.empty() && m.data[0] == kGmReject) rejected = true;
    EXPECT_TRUE(rejected);
}

// The host's machine is lost: one survivor becomes the host and names the
// turn from which the old host is gone; both survivors drop it at that turn
// and go on alike.
TEST_F(Lockstep, WhenTheHostLeavesOneNewHostTakesOverAndNamesTheTurnItLeaves)
{
    Start(3, 8);
    while (peers_[2]->turn < 2) Tick();
    net_->Crash(wires_[0]->Inner());
    for (int k = 1; k < 3; ++k) peers_[static_cast<size_t>(k)]->session.ReceiveAll();
    EXPECT_TRUE(peers_[1]->session.IsHost());
    EXPECT_EQ(peers_[1]->mode, 2);
    EXPECT_FALSE(peers_[2]->session.IsHost());
    EXPECT_EQ(peers_[2]->mode, 1);
    EXPECT_EQ(peers_[1]->sounds, (std::vector<int>{130}));
    EXPECT_NE(std::find(peers_[1]->lines.begin(), peers_[1]->lines.end(), "Host has migrated to this machine."),
              peers_[1]->lines.end());
    const int at = peers_[1]->session.LeaveTurn(1);
    ASSERT_GE(at, 0);
    EXPECT_EQ(peers_[2]->session.LeaveTurn(1), at);
    EXPECT_GT(peers_[1]->session.StoredCount(2), 0);   // its own row stays
    // Until that turn runs the old host is still a player on both.
    EXPECT_EQ(peers_[1]->controller[1], 1);
    EXPECT_EQ(peers_[2]->controller[1], 1);
    const int from = peers_[1]->turn;
    std::vector<bool> gone{true, false, false};
    for (int i = 0; i < 2000 && (peers_[1]->turn < from + 5 || peers_[2]->turn < from + 5); ++i) Tick(gone);
    for (size_t k = 1; k < 3; ++k) {
        EXPECT_GE(peers_[k]->turn, from + 5);
        EXPECT_EQ(peers_[k]->controller[1], 0);
        EXPECT_NE(std::find(peers_[k]->lines.begin(), peers_[k]->lines.end(), "[P1 has left game.]"),
                  peers_[k]->lines.end());
    }
    EXPECT_EQ(peers_[1]->executed, peers_[2]->executed);
    EXPECT_EQ(peers_[1]->checksum, peers_[2]->checksum);
}

// A player who quits while its orders for the coming turns are already out
// leaves at the first turn the host lacks of it, named by the host: every
// machine executes what it sent up to there and drops it at that turn, not
// when each hears of it.
TEST_F(Lockstep, APlayerWhoQuitsLeavesEverywhereAtTheTurnTheHostNames)
{
    Start(3, 14);
    for (int i = 0; i < 400 && !(peers_[0]->turn >= 3 && peers_[0]->turn == peers_[1]->turn &&
                                 peers_[1]->turn == peers_[2]->turn);
         ++i)
        Tick();
    const int T = peers_[0]->turn;
    ASSERT_GE(T, 3);
    ASSERT_EQ(peers_[2]->turn, T);
    // The third runs its turn ahead of the others with an order for the next.
    Peer& quitter = *peers_[2];
    quitter.session.SendGameMessage(MakeGameMessage(kGmMove, 555, 1, 2));
    for (int i = 0; i < 50 && quitter.turn == T; ++i) Tick({true, true, false});
    ASSERT_EQ(quitter.turn, T + 1);
    quitter.session.Close();
    const std::vector<bool> gone{false, false, true};
    for (int i = 0; i < 2000 && (peers_[0]->turn < T + 6 || peers_[1]->turn < T + 6); ++i) Tick(gone);
    const int at = peers_[0]->session.LeaveTurn(3);
    EXPECT_GT(at, T + 1);
    for (size_t k = 0; k < 2; ++k) {
        Peer& p = *peers_[k];
        SCOPED_TRACE("peer " + std::to_string(k + 1));
        EXPECT_GE(p.turn, T + 6);
        EXPECT_EQ(p.session.LeaveTurn(3), at);
        EXPECT_EQ(p.leftAt[3], at);
        EXPECT_EQ(std::count_if(p.executed.begin(), p.executed.end(),
                                [](const std::string& e) { return e.find(":14:555:") != std::string::npos; }),
                  1);
    }
    EXPECT_EQ(peers_[0]->executed, peers_[1]->executed);
    EXPECT_EQ(peers_[0]->checksum, peers_[1]->checksum);
}

// Of two, the joiner that loses the host is not more than half and stops
// with "connection lost"; the host that loses the joiner is half, the
// deciding half, and goes on alone.
TEST_F(Lockstep, OfTwoTheHostGoesOnAndTheJoinerStopsWhenTheLinkBreaks)
{
    for (const bool hostLost : {true, false}) {
        SCOPED_TRACE(hostLost ? "the host is lost" : "the joiner is lost");
        peers_.clear();
        wires_.clear();
        Start(2, hostLost ? 21 : 22);
        while (peers_[0]->turn < 3 || peers_[1]->turn < 3) Tick();
        const size_t lost = hostLost ? 0 : 1, left = 1 - lost;
        net_->Crash(wires_[lost]->Inner());
        std::vector<bool> silent{lost == 0, lost == 1};
        Peer& p = *peers_[left];
        const int from = p.turn;
        for (int i = 0; i < 200; ++i) Tick(silent);
        if (hostLost) {
            EXPECT_TRUE(p.session.Stopped());
            EXPECT_EQ(p.appState, 10);
            EXPECT_EQ(p.lines.back(), "box: Network: connection lost. The battle ends.");
            EXPECT_FALSE(p.session.IsHost());
            EXPECT_LE(p.turn, from + 1);
        } else {
            EXPECT_FALSE(p.session.Stopped());
            EXPECT_GE(p.turn, from + 10);
            EXPECT_EQ(p.controller[2], 0);
        }
    }
}

// Every few turns the peers compare the battle's checksum.  One machine
// whose battle differs makes all of them end it at the same turn, named in
// the message; nobody executes another turn.
TEST_F(Lockstep, ADifferentBattleOnOneMachineEndsItEverywhereAtOneTurn)
{
    Start(3, 14);
    while (peers_[2]->turn < 10) Tick();
    peers_[2]->skew = 1;
    for (int i = 0; i < 2000 && !(peers_[0]->session.Stopped() && peers_[1]->session.Stopped() &&
                                  peers_[2]->session.Stopped()); ++i)
        Tick();
    const int at = peers_[0]->turn;
    // The first turn with a checksum after the change is 16, carried in 17.
    EXPECT_EQ(at, 17);
    for (auto& p : peers_) {
        EXPECT_TRUE(p->session.Stopped());
        EXPECT_EQ(p->turn, at);
        EXPECT_EQ(p->appState, 10);
        // The one machine whose checksum differs from the others' is named.
        EXPECT_EQ(p->lines.back(), "box: Network: the machines no longer agree about the battle: it differs on the "
                                   "machine of P3 (turn 16). The battle ends.");
    }
    const size_t ran = peers_[0]->executed.size();
    for (int i = 0; i < 200; ++i) Tick();
    EXPECT_EQ(peers_[0]->executed.size(), ran);
    EXPECT_EQ(peers_[0]->session.SendGameMessage(MakeGameMessage(kGmMove, 1, 2, 3)), 0u);
}

// A peer that tells each of the others something else under one number:
// the two it lied to part ways and the checksum says so to all.
TEST_F(Lockstep, AnOrderSentDifferentlyToEachPeerIsCaughtByTheChecksum)
{
    Start(3, 15);
    while (peers_[2]->turn < 3) Tick();
    const uint32_t second = peers_[1]->session.LocalId();
    wires_[2]->drop = [&](const uint8_t* m, size_t size, uint32_t to) {
        if (m[0] != kGmMove || to != 0) return false;
        // Sent to all: the first peer gets it as it is, the second another.
        std::vector<uint8_t> other(m, m + size);
        other[4] ^= 0x55;
        wires_[2]->Inner()->Send(peers_[2]->session.LocalId(), peers_[0]->session.LocalId(), m, size, true);
        wires_[2]->Inner()->Send(peers_[2]->session.LocalId(), second, other.data(), other.size(), true);
        return true;
    };
    peers_[2]->session.SendGameMessage(MakeGameMessage(kGmMove, 7, 8, 9));
    for (int i = 0; i < 4000 && !(peers_[0]->session.Stopped() && peers_[1]->session.Stopped()); ++i) Tick();
    EXPECT_TRUE(peers_[0]->session.Stopped());
    EXPECT_TRUE(peers_[1]->session.Stopped());
    EXPECT_EQ(peers_[0]->lines.back(), peers_[1]->lines.back());
    EXPECT_LE(peers_[0]->turn, 9);
}

// Once the battle runs, a newcomer is refused: it alone hears so, and no
// battle goes out to the players in the middle of their turns.
TEST_F(Lockstep, ANewcomerIsRefusedOnceTheBattleRuns)
{
    Start(2, 16);
    while (peers_[1]->turn < 3) Tick();
    auto late = net_->CreateTransport();
    std::vector<plat::NetSessionDesc> found;
    late->EnumSessions("", 0, &found);
    ASSERT_EQ(late->Join(found.at(0)), plat::kNetOk);
    uint32_t id = 0;
    ASSERT_EQ(late->CreatePlayer("Charlie", &id), plat::kNetOk);
    for (int i = 0; i < 50; ++i) Tick();
    EXPECT_TRUE(peers_[0]->admitted.empty());
    EXPECT_TRUE(peers_[0]->statesSentTo.empty());
    plat::NetMessage m;
    bool rejected = false;
    while (late->Receive(&m) == plat::kNetOk)
        if (m.from != 0 && !m.data.empty() && m.data[0] == kGmReject) rejected = true;
    EXPECT_TRUE(rejected);
    // The announcement of a player already seated, come late, refuses
    // nobody.
    for (auto* w : wires_) w->sent.clear();
    plat::NetMessage again;
    again.data = plat::MakeNetSystemMessage(plat::kNetSysCreatePlayer, peers_[1]->session.LocalId(), "P2");
    wires_[0]->extra.push_back(again);
    Tick();
    for (const auto& sent : wires_[0]->sent) EXPECT_NE(sent.at(0), kGmReject);
    const int from = peers_[1]->turn;
    for (int i = 0; i < 200; ++i) Tick();
    EXPECT_GE(peers_[1]->turn, from + 10);
    ExpectSameExecution();
}

// The host of three leaves while the others have already sent their orders
// for the coming turn: the new host executes its own orders of that turn
// just as the other survivor does, and the two go on alike.
TEST_F(Lockstep, WhenTheHostLeavesMidTurnTheSurvivorsExecuteTheSameMessages)
{
    Start(3, 12);
    std::mt19937 orders(7);
    const auto order = [&](Peer& p) {
        p.session.SendGameMessage(MakeGameMessage(kGmMove, static_cast<int>(orders() % 200),
                                                  static_cast<int32_t>(orders() % 4096), p.turn));
    };
    while (peers_[1]->turn < 3 || peers_[2]->turn < 3) Tick();
    // Both survivors-to-be have orders out for the next turn; then the host dies.
    for (Peer* p : {peers_[1].get(), peers_[1].get(), peers_[2].get()})
        p->session.SendGameMessage(MakeGameMessage(kGmMove, 777, 1, 2));
    net_->Crash(wires_[0]->Inner());
    const std::vector<bool> gone{true, false, false};
    const int from = std::max(peers_[1]->turn, peers_[2]->turn);
    for (int i = 0; i < 20000 && (peers_[1]->turn < from + 12 || peers_[2]->turn < from + 12); ++i) {
        plat::AdvanceManualClock(5);
        for (size_t k = 1; k < 3; ++k) {
            Peer& p = *peers_[k];
            p.session.ReceiveAll();
            if (p.turn < from + 12 && p.session.ExecuteTurn(p.turn) && orders() % 2 == 0) order(p);
        }
    }
    ASSERT_TRUE(peers_[1]->session.IsHost());
    ASSERT_GE(peers_[1]->turn, from + 12);
    ASSERT_GE(peers_[2]->turn, from + 12);
    EXPECT_EQ(peers_[1]->executed, peers_[2]->executed);
    EXPECT_EQ(peers_[1]->checksum, peers_[2]->checksum);
    // The orders sent just before the host left were executed, on both.
    for (size_t k = 1; k < 3; ++k) {
        int moves = 0;
        for (const std::string& e : peers_[k]->executed)
            if (e.find(":14:777:") != std::string::npos) ++moves;
        EXPECT_EQ(moves, 3) << "peer " << k + 1;
    }
}

// A numbered message no peer may act on (a record of player 12) still
// completes its sender's turn everywhere: every peer, its sender included,
// counts it, executes it nowhere and goes on.
TEST_F(Lockstep, AMessageThePeersRejectNeitherStallsTheTurnNorSplitsTheGame)
{
    Start(3, 13);
    while (peers_[0]->turn < 2 || peers_[1]->turn < 2 || peers_[2]->turn < 2) Tick();
    peers_[1]->session.SendGameMessage(MakeGameMessage(kGmPlayerRecord, 12, 0, 0));
    peers_[1]->session.SendGameMessage(MakeGameMessage(kGmMove, 4, 5, 6));
    for (int i = 0; i < 20000 && (peers_[0]->turn < 8 || peers_[1]->turn < 8 || peers_[2]->turn < 8); ++i) Tick();
    for (auto& p : peers_) {
        ASSERT_GE(p->turn, 8) << "peer " << p->local << " froze";
        for (const std::string& e : p->executed) EXPECT_EQ(e.find(":4:12:"), std::string::npos) << e;
        EXPECT_NE(std::find(p->lines.begin(), p->lines.end(),
                            "log: network: message of player 2 ignored (type 4): it names no player"),
                  p->lines.end());
        EXPECT_TRUE(p->asked.empty());
    }
    ExpectSameExecution();
    EXPECT_EQ(peers_[1]->checksum, peers_[0]->checksum);
    EXPECT_EQ(peers_[2]->checksum, peers_[0]->checksum);
}

TEST_F(Lockstep, ALostSessionTurnsTheOthersIntoComputerPlayers)
{
    Start(3, 9);
    net_->LoseSession(wires_[1]->Inner());
    Peer& cut = *peers_[1];
    cut.session.ReceiveAll();
    EXPECT_EQ(cut.mode, 0);
    EXPECT_FALSE(cut.session.IsHost());
    EXPECT_EQ(cut.names[1], "P1 AI");
    EXPECT_EQ(cut.names[3], "P3 AI");
    EXPECT_EQ(cut.names[2], "P2");
    EXPECT_EQ(cut.controller[1], 2);
    EXPECT_EQ(cut.controller[2], 1);
    EXPECT_EQ(cut.sounds, (std::vector<int>{131}));
    EXPECT_EQ(cut.lines, (std::vector<std::string>{"Network session lost. Setting all other players to AI."}));
    // In single play nothing is sent or received any more.
    EXPECT_EQ(cut.session.SendGameMessage(MakeGameMessage(kGmMove, 1, 2, 3)), 0u);
}

// The fields of an executed message: turn, sender, sequence, type and the
// three arguments.
std::vector<std::string> Fields(const std::string& e)
{
    std::vector<std::string> f;
    for (size_t at = 0, next; at <= e.size(); at = next + 1) {
        next = e.find(':', at);
        if (next == std::string::npos) next = e.size();
        f.push_back(e.substr(at, next - at));
    }
    return f;
}

// The messages of a type a peer executed, as "sender:first argument".
std::vector<std::string> Executed(const Peer& p, int type)
{
    std::vector<std::string> out;
    for (const std::string& e : p.executed)
        if (const auto f = Fields(e); std::stoi(f.at(3)) == type) out.push_back(f.at(1) + ":" + f.at(4));
    return out;
}

// The checksum a peer sent of a battle turn, from its wire.
bool SentChecksum(const DroppingTransport& wire, uint32_t battleTurn, uint32_t* sum, int* stamp = nullptr)
{
    for (const auto& m : wire.sent) {
        const GameMessageView v{m.data(), m.size()};
        if (v.Type() != kGmChecksum || static_cast<uint32_t>(v.Arg3()) != battleTurn) continue;
        *sum = static_cast<uint32_t>(v.Arg2());
        if (stamp) *stamp = v.Turn();
        return true;
    }
    return false;
}

// Orders past a turn's cap wait for the next turns, in order; the turn's
// checksum does not wait behind them.
TEST_F(Lockstep, OrdersPastTheTurnsCapWaitForTheNextTurn)
{
    Start(2, 10);
    // Just before the turn whose checksum goes out.
    while (peers_[0]->turn < 8) Tick();
    for (int i = 0; i < 70; ++i) peers_[0]->session.SendGameMessage(MakeGameMessage(kGmSelect, i + 1, 1));
    EXPECT_GE(peers_[0]->session.HeldCount(), 70u - NetSession::kMaxOrdersPerTurn);
    EXPECT_EQ(peers_[0]->appState, 8);   // the battle goes on
    while (peers_[0]->turn < 16 || peers_[1]->turn < 16) Tick();
    EXPECT_EQ(peers_[0]->session.HeldCount(), 0u);
    uint32_t sum = 0;
    int stamp = 0;
    ASSERT_TRUE(SentChecksum(*wires_[0], 8, &sum, &stamp));
    EXPECT_EQ(stamp, 9);
    std::vector<int> selected;
    for (auto& e : peers_[1]->executed)
        if (const auto f = Fields(e); f.at(3) == "12") selected.push_back(std::stoi(f.at(4)));
    ASSERT_EQ(selected.size(), 70u);
    for (int i = 0; i < 70; ++i) EXPECT_EQ(selected[static_cast<size_t>(i)], i + 1);
    ExpectSameExecution();
}

// Orders past what may wait (kMaxHeld) are dropped, the player told once;
// the others run in order, and a message that is no order still waits.
TEST_F(Lockstep, OrdersPastTheHeldBoundAreDroppedWithOneLineAndTheRestRunInOrder)
{
    Start(2, 25);
    while (peers_[0]->turn < 1 || peers_[1]->turn < 1) Tick();
    Peer& p = *peers_[0];
    const int kept = NetSession::kMaxOrdersPerTurn + static_cast<int>(NetSession::kMaxHeld);
    for (int i = 0; i < kept + 100; ++i) p.session.SendGameMessage(MakeGameMessage(kGmSelect, i + 1, 1));
    p.session.SendGameMessage(MakeGameMessage(kGmPlayerRecord, 1));
    EXPECT_EQ(p.session.HeldCount(), NetSession::kMaxHeld + 1);
    EXPECT_EQ(std::count(p.lines.begin(), p.lines.end(),
                         "Network: too many orders at once; the last ones were not sent."),
              1);
    for (int i = 0; i < 20000 && (p.session.HeldCount() > 0 || peers_[1]->turn < 30); ++i) Tick();
    EXPECT_EQ(p.session.HeldCount(), 0u);
    std::vector<int> selected;
    for (const std::string& e : Executed(*peers_[1], kGmSelect)) selected.push_back(std::stoi(e.substr(2)));
    ASSERT_EQ(selected.size(), static_cast<size_t>(kept));
    for (int i = 0; i < kept; ++i) EXPECT_EQ(selected[static_cast<size_t>(i)], i + 1);
    EXPECT_EQ(Executed(*peers_[1], kGmPlayerRecord), (std::vector<std::string>{"1:1"}));
    ExpectSameExecution();
}

TEST_F(Lockstep, MessagesThatLieAboutTheirSenderOrTurnAreDropped)
{
    Start(3, 11);
    Peer& host = *peers_[0];
    const uint32_t from = peers_[1]->session.LocalId();
    auto send = [&](std::vector<uint8_t> m) { host.session.HandleGameMessage(from, m.data(), m.size()); };
    auto move = [](int turn, int sender, int seq) {
        auto m = MakeGameMessage(kGmMove, 1, 2, 3);
        m[1] = static_cast<uint8_t>(turn);
        m[2] = static_cast<uint8_t>(sender);
        m[3] = static_cast<uint8_t>(seq);
        return m;
    };
    host.session.ReceiveAll();
    const int own = host.session.StoredCount(1);
    const int theirs = host.session.StoredCount(2);
    const int third = host.session.StoredCount(3);
    // Player 2's machine speaks for players 1 and 3 with the very numbers
    // their first messages of turn 1 will have: only who sent them is wrong.
    send(move(1, 3, 1));
    send(move(1, 1, 1));
    EXPECT_EQ(host.session.StoredCount(3), third);
    EXPECT_EQ(host.session.StoredCount(1), own);
    send(move(1, 9, 5));     // no such player
    send(move(1, 2, 0));     // no sequence
    send(move(100, 2, 1));   // far from any turn in play
    auto gs = MakeGameMessage(kGmGameState);
    send(gs);                // a game state from someone who is not the host
    EXPECT_EQ(host.session.StoredCount(1), own);
    EXPECT_EQ(host.session.StoredCount(2), theirs);
    EXPECT_EQ(host.session.StoredCount(3), third);
    send(move(1, 2, 5));     // before the sender's messages 1 to 4 of that turn
    EXPECT_EQ(host.session.StoredCount(2), theirs);
    send(move(1, 2, 1));
    send(move(1, 2, 1));     // the duplicate is dropped
    EXPECT_EQ(host.session.StoredCount(2), theirs + 1);
    // Larger than any order, a player record or a unit: dropped.
    auto big = move(1, 2, 2);
    big.resize(NetSession::kMaxNumberedSize + 1);
    send(big);
    EXPECT_EQ(host.session.StoredCount(2), theirs + 1);
    // A turn holds kMaxPerTurn messages of a sender, its end of turn among
    // them; more are dropped.
    for (int k = 2; k <= 40; ++k) send(move(1, 2, k));
    EXPECT_EQ(host.session.StoredCount(2), theirs + NetSession::kMaxPerTurn);
}

// A message about a player (its record, a reset) is acted on only when it
// comes from that player or the host; the battlefield and effects only from
// the host.  The others, numbered right by their sender, still complete its
// turn everywhere and run nowhere.
TEST_F(Lockstep, MessagesAboutAPlayerRunOnlyFromThatPlayerOrTheHost)
{
    Start(3, 17);
    while (peers_[0]->turn < 2 || peers_[1]->turn < 2 || peers_[2]->turn < 2) Tick();
    // Player 3, numbering them as its own: about players 1 and 2, about the
    // whole battle, and about itself.
    for (const auto& m : {MakeGameMessage(kGmPlayerRecord, 1), MakeGameMessage(kGmResetPlayer, 2),
                          MakeGameMessage(kGmBattlefield), MakeGameMessage(kGmEffect, 5),
                          MakeGameMessage(kGmRemoveEffect, 5), MakeGameMessage(kGmPlayerRecord, 3),
                          MakeGameMessage(kGmResetPlayer, 3)})
        peers_[2]->session.SendGameMessage(m);
    // The host, about player 2, player 3 and the battle.
    for (const auto& m : {MakeGameMessage(kGmPlayerRecord, 2), MakeGameMessage(kGmResetPlayer, 3),
                          MakeGameMessage(kGmBattlefield), MakeGameMessage(kGmRemoveEffect, 7)})
        peers_[0]->session.SendGameMessage(m);
    for (int i = 0; i < 2000 && (peers_[0]->turn < 8 || peers_[1]->turn < 8 || peers_[2]->turn < 8); ++i) Tick();
    for (auto& p : peers_) {
        SCOPED_TRACE("peer " + std::to_string(p->local));
        ASSERT_GE(p->turn, 8);
        EXPECT_EQ(p->session.HostPlayer(), 1);
        EXPECT_EQ(Executed(*p, kGmPlayerRecord), (std::vector<std::string>{"1:2", "3:3"}));
        EXPECT_EQ(Executed(*p, kGmResetPlayer), (std::vector<std::string>{"1:3", "3:3"}));
        EXPECT_EQ(Executed(*p, kGmBattlefield), (std::vector<std::string>{"1:0"}));
        EXPECT_TRUE(Executed(*p, kGmEffect).empty());
        EXPECT_EQ(Executed(*p, kGmRemoveEffect), (std::vector<std::string>{"1:7"}));
        EXPECT_EQ(std::count(p->lines.begin(), p->lines.end(),
                             "log: network: message of player 3 ignored (type 4): it is about another player"),
                  1);
        EXPECT_EQ(std::count(p->lines.begin(), p->lines.end(),
                             "log: network: message of player 3 ignored (type 3): it is the host's to send"),
                  1);
    }
    ExpectSameExecution();
}

// The host's machine is lost, and one survivor sees that long after the
// other: the new host's word on the turn the old host leaves at waits on
// that machine until it sees the loss too.  Both go on alike; nobody is
// dropped, and from the old host's departure on the new one is the turns'
// host.
TEST_F(Lockstep, TheNewHostsWordWaitsUntilTheHostsLossIsSeenToo)
{
    Start(3, 18);
    while (peers_[1]->turn < 3 || peers_[2]->turn < 3) Tick();
    DroppingTransport& late = *wires_[2];
    late.holdSystem = true;
    late.hostSeen = peers_[0]->session.LocalId();
    net_->Crash(wires_[0]->Inner());
    const std::vector<bool> gone{true, false, false};
    const int from = std::max(peers_[1]->turn, peers_[2]->turn);
    // Two seconds: the new host has named the turn, and its word has come.
    for (int i = 0; i < 400; ++i) Tick(gone);
    ASSERT_TRUE(peers_[1]->session.IsHost());
    const int at = peers_[1]->session.LeaveTurn(1);
    ASSERT_GE(at, 0);
    EXPECT_EQ(peers_[2]->session.LeaveTurn(1), -1);   // not taken here yet
    ASSERT_FALSE(peers_[2]->session.Stopped());
    late.Release();
    for (int i = 0; i < 4000 && (peers_[1]->turn < from + 10 || peers_[2]->turn < from + 10); ++i) Tick(gone);
    for (size_t k = 1; k < 3; ++k) {
        Peer& p = *peers_[k];
        SCOPED_TRACE("peer " + std::to_string(k + 1));
        EXPECT_GE(p.turn, from + 10);
        EXPECT_FALSE(p.session.Stopped()) << p.session.StopReason();
        EXPECT_EQ(p.session.LeaveTurn(1), at);
        EXPECT_EQ(p.leftAt[1], at);
        EXPECT_EQ(p.controller[2], 1);
        EXPECT_EQ(p.controller[3], 1);
        EXPECT_EQ(p.session.HostPlayer(), 2);
    }
    EXPECT_EQ(peers_[1]->executed, peers_[2]->executed);
}

// A word on the host's departure kept from a peer that is not the host
// counts only while fresh: one sent long before the host's loss (a peer
// speaking out of turn) is not taken for the decision about that loss.
TEST_F(Lockstep, AWordOnTheHostsDepartureFromLongBeforeItsLossIsNotTaken)
{
    Start(3, 27);
    while (std::min({peers_[0]->turn, peers_[1]->turn, peers_[2]->turn}) < 3) Tick();
    auto early = MakeGameMessage(kGmPlayerLeaves, 1, 2);   // "player 1 left at turn 2"
    early[1] = static_cast<uint8_t>(peers_[1]->turn + 1);
    early[2] = 2;
    ASSERT_EQ(wires_[1]->Inner()->Send(peers_[1]->session.LocalId(), peers_[2]->session.LocalId(), early.data(),
                                       early.size(), true),
              plat::kNetOk);
    // Half a minute of play, then the host's machine is lost.
    for (int i = 0; i < 6000; ++i) Tick();
    ASSERT_FALSE(peers_[2]->session.Stopped()) << peers_[2]->session.StopReason();
    net_->Crash(wires_[0]->Inner());
    const std::vector<bool> gone{true, false, false};
    const int from = std::max(peers_[1]->turn, peers_[2]->turn);
    for (int i = 0; i < 4000 && (peers_[1]->turn < from + 10 || peers_[2]->turn < from + 10); ++i) Tick(gone);
    for (size_t k = 1; k < 3; ++k) {
        SCOPED_TRACE("peer " + std::to_string(k + 1));
        EXPECT_FALSE(peers_[k]->session.Stopped()) << peers_[k]->session.StopReason();
        EXPECT_GE(peers_[k]->turn, from + 10);
    }
    EXPECT_EQ(peers_[2]->session.LeaveTurn(1), peers_[1]->session.LeaveTurn(1));
    EXPECT_EQ(peers_[1]->executed, peers_[2]->executed);
}

// Four machines split two and two, the host with the second: the host's
// side (the host and the machine still linked to it) plays on with both;
// the other side's battle ends with "connection lost", whichever of its
// losses a machine sees first.
TEST_F(Lockstep, InATwoTwoSplitTheHostsSidePlaysOnWithBoth)
{
    for (const bool hostFirst : {true, false}) {
        SCOPED_TRACE(hostFirst ? "the host's loss seen first" : "the second's loss seen first");
        peers_.clear();
        wires_.clear();
        Start(4, hostFirst ? 19 : 20);
        while (std::min({peers_[0]->turn, peers_[1]->turn, peers_[2]->turn, peers_[3]->turn}) < 3) Tick();
        std::array<uint32_t, 4> id{};
        for (size_t k = 0; k < 4; ++k) id[k] = peers_[k]->session.LocalId();
        const auto side = [id](uint32_t node) { return node == id[0] || node == id[1] ? 0 : 1; };
        for (size_t k = 0; k < 4; ++k) {
            DroppingTransport* w = wires_[k];
            const uint32_t self = id[k];
            w->drop = [w, self, id, side](const uint8_t* m, size_t size, uint32_t to) {
                if (to != 0) return side(to) != side(self);
                // To all: to this side only.
                for (const uint32_t other : id)
                    if (other != self && side(other) == side(self)) w->Inner()->Send(self, other, m, size, true);
                return true;
            };
        }
        const auto lost = [](uint32_t who) {
            plat::NetMessage m;
            m.data = plat::MakeNetSystemMessage(plat::kNetSysDestroyPlayer, who, {}, plat::kNetLeftLost);
            return m;
        };
        for (size_t k : {0u, 1u}) wires_[k]->extra = {lost(id[2]), lost(id[3])};
        for (size_t k : {2u, 3u}) {
            wires_[k]->extra = hostFirst ? std::vector<plat::NetMessage>{lost(id[0]), lost(id[1])}
                                         : std::vector<plat::NetMessage>{lost(id[1]), lost(id[0])};
            wires_[k]->hostSeen = id[2];
        }
        plat::NetMessage becomesHost;
        becomesHost.data = plat::MakeNetSystemMessage(plat::kNetSysHost);
        wires_[2]->extra.push_back(becomesHost);
        const int from = std::max(peers_[0]->turn, peers_[1]->turn);
        for (int i = 0; i < 4000 && (peers_[0]->turn < from + 10 || peers_[1]->turn < from + 10); ++i) Tick();
        for (size_t k : {0u, 1u}) {
            Peer& p = *peers_[k];
            SCOPED_TRACE("peer " + std::to_string(k + 1));
            EXPECT_FALSE(p.session.Stopped()) << p.session.StopReason();
            EXPECT_GE(p.turn, from + 10);
            EXPECT_EQ(p.controller[3], 0);
            EXPECT_EQ(p.controller[4], 0);
        }
        EXPECT_EQ(peers_[0]->executed, peers_[1]->executed);
        for (size_t k : {2u, 3u}) {
            SCOPED_TRACE("peer " + std::to_string(k + 1));
            EXPECT_TRUE(peers_[k]->session.Stopped());
            EXPECT_EQ(peers_[k]->session.StopReason(), "Network: connection lost. The battle ends.");
        }
    }
}

// A chat line to one player goes to that player alone, outside the turns:
// nobody else receives it or waits for it, and a line in another player's
// name is dropped.
TEST_F(Lockstep, APrivateChatLineReachesItsAddresseeAloneAndHoldsUpNobody)
{
    Start(3, 21);
    while (peers_[0]->turn < 2 || peers_[1]->turn < 2 || peers_[2]->turn < 2) Tick();
    auto line = MakeGameMessage(kGmPrivateChat);
    line.resize(6);
    for (char c : std::string("P3: psst")) line.push_back(static_cast<uint8_t>(c));
    line.push_back(0);
    const int stored = peers_[2]->session.StoredCount(3);
    peers_[2]->session.SendGameMessage(line, peers_[1]->session.LocalId());
    EXPECT_EQ(peers_[2]->session.StoredCount(3), stored);   // no message of its turn
    auto posing = line;
    posing[2] = 1;   // in player 1's name
    wires_[2]->Inner()->Send(peers_[2]->session.LocalId(), peers_[1]->session.LocalId(), posing.data(), posing.size(),
                             true);
    const int from = peers_[0]->turn;
    for (int i = 0; i < 2000 && std::min({peers_[0]->turn, peers_[1]->turn, peers_[2]->turn}) < from + 10; ++i) Tick();
    for (auto& p : peers_) EXPECT_GE(p->turn, from + 10);
    EXPECT_EQ(std::count(peers_[1]->lines.begin(), peers_[1]->lines.end(), "P3: psst"), 1);
    EXPECT_EQ(std::count(peers_[0]->lines.begin(), peers_[0]->lines.end(), "P3: psst"), 0);
    EXPECT_EQ(std::count(peers_[2]->lines.begin(), peers_[2]->lines.end(), "P3: psst"), 0);
    EXPECT_TRUE(Executed(*peers_[0], kGmPrivateChat).empty());
    ExpectSameExecution();
}

// A peer's word that the battle is out of step ends nothing where its
// checksum agrees with this machine's, nor for a turn of which this machine
// keeps no checksum (one 256 turns on, one without a checksum).
TEST_F(Lockstep, AClaimThatTheBattleDiffersEndsNothingWhereTheChecksumsAgree)
{
    Start(3, 22);
    while (std::min({peers_[0]->turn, peers_[1]->turn, peers_[2]->turn}) < 10) Tick();
    uint32_t sum = 0;
    ASSERT_TRUE(SentChecksum(*wires_[2], 8, &sum));
    const auto claim = [&](uint32_t s, uint32_t battleTurn) {
        auto m = MakeGameMessage(kGmOutOfStep, 0, static_cast<int32_t>(s), static_cast<int32_t>(battleTurn));
        m[1] = static_cast<uint8_t>(peers_[2]->turn + 1);
        m[2] = 3;
        wires_[2]->Inner()->Send(peers_[2]->session.LocalId(), 0, m.data(), m.size(), true);
    };
    claim(sum, 8);
    claim(sum + 1, 8 + 256);
    claim(sum + 1, 7);
    for (int i = 0; i < 2000 && std::min(peers_[0]->turn, peers_[1]->turn) < 20; ++i) Tick();
    for (size_t k : {0u, 1u}) {
        EXPECT_FALSE(peers_[k]->session.Stopped()) << peers_[k]->session.StopReason();
        EXPECT_GE(peers_[k]->turn, 20);
    }
    ExpectSameExecution();
}

// The machine that finds the battle out of step tells the others its
// checksum: a peer whose link lost that machine's last turn, and so cannot
// reach the turn that shows the difference, compares it with its own and
// ends the battle too, in the same words, instead of waiting until the
// connection counts as lost.
TEST_F(Lockstep, APeerThatCannotReachTheComparingTurnIsToldAndStopsAlike)
{
    Start(2, 23);
    while (peers_[1]->turn < 10) Tick();
    peers_[1]->skew = 1;
    // Everything numbered of turn 17 from the host to the other is lost,
    // sent again or not.
    wires_[0]->drop = [](const uint8_t* m, size_t, uint32_t) { return !IsUnnumberedType(m[0]) && m[1] == 17; };
    for (int i = 0; i < 8000 && !(peers_[0]->session.Stopped() && peers_[1]->session.Stopped()); ++i) Tick();
    const std::string text = "Network: the machines no longer agree about the battle: it differs on the machines "
                             "of P1 and P2 (turn 16). The battle ends.";
    ASSERT_TRUE(peers_[0]->session.Stopped());
    EXPECT_EQ(peers_[0]->session.StopReason(), text);
    ASSERT_TRUE(peers_[1]->session.Stopped());
    EXPECT_EQ(peers_[1]->session.StopReason(), text);
    EXPECT_EQ(peers_[1]->turn, 17);   // it never ran turn 17
}

// A checksum compared long after its turn, when the turn counter has come
// round (256 turns later), is not taken for the newer turn's: the battle
// turn it carries does not match, nothing is compared, the battle goes on.
TEST_F(Lockstep, AChecksumOfATurnLongGoneIsNotComparedWithANewerOne)
{
    Start(2, 24);
    std::array<int, 2> ran{};
    bool sent = false;
    uint32_t sum8 = 0;
    for (int i = 0; i < 200000 && std::min(ran[0], ran[1]) < 280; ++i) {
        plat::AdvanceManualClock(5);
        for (size_t k = 0; k < 2; ++k) {
            Peer& p = *peers_[k];
            p.session.ReceiveAll();
            if (ran[k] < 280 && p.session.ExecuteTurn(p.turn)) ++ran[k];
        }
        if (!sent && ran[1] >= 266) {
            ASSERT_TRUE(SentChecksum(*wires_[1], 8, &sum8));
            peers_[1]->session.SendGameMessage(MakeGameMessage(kGmChecksum, 0, static_cast<int32_t>(sum8), 8));
            sent = true;
        }
    }
    ASSERT_TRUE(sent);
    uint32_t sum264 = 0;
    ASSERT_TRUE(SentChecksum(*wires_[1], 264, &sum264));
    ASSERT_NE(sum264, sum8);   // the newer turn's checksum is another
    for (auto& p : peers_) {
        EXPECT_FALSE(p->session.Stopped()) << p->session.StopReason();
        EXPECT_NE(std::find(p->lines.begin(), p->lines.end(), "log: network: no checksum of turn 8 here to compare"),
                  p->lines.end());
    }
    EXPECT_EQ(ran, (std::array<int, 2>{280, 280}));
}

// One ReceiveAll takes at most kMaxReceivedPerCall messages: a flood waits
// for the next calls instead of holding the game thread.
TEST_F(Lockstep, OneReceiveTakesABoundedShareOfAFlood)
{
    Start(2, 26);
    Peer& host = *peers_[0];
    host.session.ReceiveAll();
    for (int i = 0; i < NetSession::kMaxReceivedPerCall + 100; ++i)
        ASSERT_EQ(wires_[1]->Inner()->Send(peers_[1]->session.LocalId(), host.session.LocalId(), "xyz", 3, true),
                  plat::kNetOk);
    host.session.ReceiveAll();
    EXPECT_EQ(host.session.GetMessageCount(), 100);
    host.session.ReceiveAll();
    EXPECT_EQ(host.session.GetMessageCount(), 0);
}

// A message too short to be a game message is dropped without holding up
// the ones behind it, and the host answers one peer's state requests (each a
// whole game state) at most once a spacing.
TEST_F(Lockstep, ShortMessagesAreSkippedAndStateRequestsAreSpaced)
{
    Start(2, 12);
    Peer& host = *peers_[0];
    const uint32_t from = peers_[1]->session.LocalId();
    const uint32_t to = host.session.LocalId();
    auto request = MakeGameMessage(kGmStateRequest);
    request[1] = 1;
    request[2] = 2;
    auto raw = [&](const std::vector<uint8_t>& m) {
        ASSERT_EQ(wires_[1]->Inner()->Send(from, to, m.data(), m.size(), true), plat::kNetOk);
    };
    host.session.ReceiveAll();
    host.statesSentTo.clear();
    for (size_t n = 0; n < 4; ++n) raw(std::vector<uint8_t>(n, 7));
    raw(request);
    raw(request);   // at once again: not answered
    host.session.ReceiveAll();
    EXPECT_EQ(host.session.GetMessageCount(), 0);
    EXPECT_EQ(host.statesSentTo, (std::vector<uint32_t>{from}));
    plat::AdvanceManualClock(NetSession::kStateAnswerSpacing + 1);
    raw(request);
    host.session.ReceiveAll();
    EXPECT_EQ(host.statesSentTo, (std::vector<uint32_t>{from, from}));
}

}  // namespace

namespace {

TEST(LobbyLaunch, HostsOrJoinsAndSaysWhyWhenItCannot)
{
    HeadlessPlatform headless;
    plat::ClearMessageBoxLog();
    // Nobody hosts yet: joining fails with the reason and leaves nothing open.
    NetSession joiner;
    EXPECT_EQ(joiner.StartFromLobby(false, "", "Bravo", plat::NetProvider::Loopback), 0);
    EXPECT_FALSE(joiner.HasSession());
    ASSERT_EQ(plat::MessageBoxLog().size(), 1u);
    EXPECT_EQ(plat::MessageBoxLog()[0], "Network: Failed to connect to lobby. No session answers at this network.");

    NetSession host;
    ASSERT_EQ(host.StartFromLobby(true, "", "Alpha", plat::NetProvider::Loopback), 1);
    EXPECT_TRUE(host.IsHost());
    EXPECT_EQ(host.SessionDesc().name, "Alpha");
    EXPECT_EQ(host.SessionDesc().maxPlayers, 8u);
    EXPECT_EQ(host.SessionDesc().flags, 0xc4u);
    EXPECT_EQ(host.SessionDesc().user1, 11u);   // the protocol's version, 1.1
    ASSERT_EQ(joiner.StartFromLobby(false, "", "Bravo", plat::NetProvider::Loopback), 1);
    EXPECT_FALSE(joiner.IsHost());
    EXPECT_EQ(joiner.SessionDesc().name, "Alpha");
    host.Close();
    joiner.Close();
}

// A session of another protocol version is not joined, and the player is
// told why: versions are shown as major.minor (10 is 1.0, 11 is 1.1).
TEST(LobbyLaunch, ASessionOfAnotherVersionIsRefusedSayingWhy)
{
    HeadlessPlatform headless;
    plat::ClearMessageBoxLog();
    auto old = plat::LoopbackNetwork::Default().CreateTransport();
    plat::NetSessionDesc d;
    d.name = "Old";
    d.maxPlayers = 4;
    d.user1 = 10;
    ASSERT_EQ(old->Host(d), plat::kNetOk);
    const std::string why =
        "The session is of another version of the game (network version 1.0, this game's is 1.1): it cannot be "
        "joined.";
    NetSession joiner;
    ASSERT_EQ(joiner.Create(plat::NetProvider::Loopback), plat::kNetOk);
    std::vector<plat::NetSessionDesc> found;
    ASSERT_EQ(joiner.EnumSessions("", 0, &found), plat::kNetOk);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(joiner.JoinSession(found[0]), plat::kNetWrongVersion);
    EXPECT_EQ(SessionVersionText(found[0]), why);
    joiner.Close();
    EXPECT_EQ(joiner.StartFromLobby(false, "", "Bravo", plat::NetProvider::Loopback), 0);
    EXPECT_FALSE(joiner.HasSession());
    ASSERT_EQ(plat::MessageBoxLog().size(), 1u);
    EXPECT_EQ(plat::MessageBoxLog()[0], "Network: Failed to connect to lobby. " + why);
    old->Close();
}

}  // namespace

namespace {

// ---- A game that hosts battle after battle over the real backend ----

// How a joiner's machine goes: its player quits the battle (the session
// closed), its program exits with the session still open, or it is killed.
enum class JoinerEnd { Quits, Exits, Killed };

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

constexpr const char* kHostedRole = "GRIMVAST_HOSTED_BATTLES_ROLE";
constexpr const char* kHostedAddress = "GRIMVAST_HOSTED_BATTLES_ADDRESS";

// Starts this test again in a process of its own as one machine: `role` is
// "host" or how a joiner ends, `address` the session a joiner looks for.
pid_t StartRole(const std::string& role, const std::string& address = std::string())
{
    return StartTestProcess("HostedBattles.*",
                            {std::string(kHostedRole) + "=" + role, std::string(kHostedAddress) + "=" + address});
}

pid_t StartJoiner(const std::string& address, JoinerEnd how)
{
    return StartRole(how == JoinerEnd::Quits ? "quits" : how == JoinerEnd::Exits ? "exits" : "killed", address);
}

// A joiner's machine: joins the session at `address` through the game's own
// session, talks a little, then ends as `how` says.
[[noreturn]] void RunJoiner(const std::string& address, JoinerEnd how)
{
    static Peer peer;
    peer.local = 2;
    g_netSession.SetClient(&peer);
    std::vector<plat::NetSessionDesc> found;
    if (g_netSession.Create(plat::NetProvider::Internet) != plat::kNetOk) _exit(2);
    for (int i = 0; i < 300 && found.empty(); ++i) g_netSession.EnumSessions(address, 100, &found);
    uint32_t id = 0;
    if (found.empty() || g_netSession.JoinSession(found[0]) != plat::kNetOk ||
        g_netSession.CreatePlayer(&id, "Bravo") != plat::kNetOk)
        _exit(2);
    for (int i = 0; i < 30; ++i) {
        g_netSession.ReceiveAll();
        SleepMs(10);
    }
    switch (how) {
    case JoinerEnd::Quits: g_netSession.Close(); _exit(0);
    case JoinerEnd::Exits: std::exit(0);
    case JoinerEnd::Killed: raise(SIGKILL);
    }
    _exit(3);
}

// The host's process: three battles, each with a joiner that ends another
// way; after the third it closes with the session open, as a player closes
// the game's window.  0 when every joiner came and the first two were seen
// leaving; 10 + battle when a joiner never came, 20 + battle when it was not
// seen leaving, 30 + battle for a joiner that did not end as it should.
int HostThreeBattles()
{
    static Peer peer;
    peer.local = 1;
    peer.mode = 2;
    peer.running = false;   // the waiting room: players come and go at once
    g_netSession.SetClient(&peer);
    std::mt19937 pick(static_cast<uint32_t>(getpid()));
    const JoinerEnd ends[] = {JoinerEnd::Quits, JoinerEnd::Exits, JoinerEnd::Killed};
    for (int battle = 0; battle < 3; ++battle) {
        peer.names = {};
        peer.controller = {};
        peer.netId = {};
        peer.admitted.clear();
        uint16_t port = 0;
        for (int attempt = 0; attempt < 20 && port == 0; ++attempt) {
            const auto p = static_cast<uint16_t>(20000 + pick() % 40000);
            if (g_netSession.Create(plat::NetProvider::Internet, p) == plat::kNetOk &&
                g_netSession.HostSession("field", 2) == plat::kNetOk)
                port = p;
        }
        uint32_t id = 0;
        if (port == 0 || g_netSession.CreatePlayer(&id, "Alpha") != plat::kNetOk) return 9;
        peer.names[1] = "Alpha";
        peer.controller[1] = 1;
        peer.netId[1] = id;
        const pid_t joiner = StartJoiner("127.0.0.1:" + std::to_string(port), ends[battle]);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (peer.admitted.empty() && std::chrono::steady_clock::now() < until) {
            g_netSession.ReceiveAll();
            SleepMs(5);
        }
        if (peer.admitted.empty()) return 10 + battle;
        int status = 0;
        waitpid(joiner, &status, 0);
        const bool ended = ends[battle] == JoinerEnd::Killed ? WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL
                                                             : WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!ended) return 30 + battle;
        if (battle == 2) break;
        while (peer.controller[2] == 1 && std::chrono::steady_clock::now() < until) {
            g_netSession.ReceiveAll();
            SleepMs(5);
        }
        if (peer.controller[2] == 1) return 20 + battle;
        g_netSession.Close();
    }
    return 0;
}

TEST(HostedBattles, ThreeInOneProcessThenTheGameClosesWhileHosting)
{
    if (const char* role = std::getenv(kHostedRole)) {
        const std::string r = role;
        if (r == "host") std::exit(HostThreeBattles());
        const char* address = std::getenv(kHostedAddress);
        RunJoiner(address ? address : "", r == "quits" ? JoinerEnd::Quits : r == "exits" ? JoinerEnd::Exits : JoinerEnd::Killed);
    }
    const pid_t host = StartRole("host");
    int status = 0;
    ASSERT_EQ(waitpid(host, &status, 0), host);
    ASSERT_TRUE(WIFEXITED(status)) << "the host's process ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
