#include "platform/net_transport.h"

#include <enet/enet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <map>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/net_loopback.h"
#include "support/headless.h"

namespace {

using plat::NetMessage;
using plat::NetPlayer;
using plat::NetSessionDesc;
using plat::NetTransport;

// The flags 0xc4 leave the session open as long as there is room. The value 10 in user1 is a
// marker that tests look for on the searching side, to see that the field travelled.
NetSessionDesc Desc(const std::string& name, uint32_t max)
{
    NetSessionDesc d;
    d.name = name;
    d.maxPlayers = max;
    d.flags = 0xc4;
    d.user1 = 10;
    return d;
}

// Reads four bytes, lowest first: 5, 0, 0, 0 gives 5. A buffer that is too short gives 0xFFFFFFFF,
// so a truncated message shows up in a trace as an odd number instead of being read past its end.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at)
{
    return b.size() < at + 4 ? 0xFFFFFFFFu
                             : static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                                                     b[at + 3] << 24);
}

// Any result other than kNetOk ends the loop, so an error looks the same here as an empty queue.
std::vector<NetMessage> Drain(NetTransport& t)
{
    std::vector<NetMessage> out;
    NetMessage m;
    while (t.Receive(&m) == plat::kNetOk) out.push_back(m);
    return out;
}

// "from:type" of the system messages and "from:payload" of the others.
std::vector<std::string> Trace(const std::vector<NetMessage>& msgs)
{
    std::vector<std::string> out;
    for (const NetMessage& m : msgs) {
        // A player 1 that left is 5,0,0,0, 1,0,0,0 and a reason, which becomes "sys5/1"; the
        // reason is left out. A message of only four bytes has no second part: type 0x101 becomes
        // "sys257" and 0x31 becomes "sys49".
        if (m.from == 0) {
            std::string s = "sys" + std::to_string(U32At(m.data, 0));
            if (m.data.size() >= 8) s += "/" + std::to_string(U32At(m.data, 4));
            out.push_back(s);
        } else {
            out.push_back(std::to_string(m.from) + ":" + std::string(m.data.begin(), m.data.end()));
        }
    }
    return out;
}

// Creation carries the id and the name with its NUL, departure carries the id and a four-byte
// reason, and the session-lost and host notices are the type alone. Other tests compare or trace
// these same bytes.
TEST(NetSystemMessage, LayoutsAreLittleEndianWithTheNameNulTerminated)
{
    EXPECT_EQ(plat::MakeNetSystemMessage(plat::kNetSysCreatePlayer, 7, "ab"),
              (std::vector<uint8_t>{3, 0, 0, 0, 7, 0, 0, 0, 'a', 'b', 0}));
    // Four different bytes in the id make a swapped order visible: 0x01020304 must come out as 4,
    // 3, 2, 1. With no reason given, the last word is 0.
    EXPECT_EQ(plat::MakeNetSystemMessage(plat::kNetSysDestroyPlayer, 0x01020304),
              (std::vector<uint8_t>{5, 0, 0, 0, 4, 3, 2, 1, 0, 0, 0, 0}));
    EXPECT_EQ(plat::MakeNetSystemMessage(plat::kNetSysDestroyPlayer, 9, "", plat::kNetLeftLost),
              (std::vector<uint8_t>{5, 0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(plat::MakeNetSystemMessage(plat::kNetSysSessionLost),
              (std::vector<uint8_t>{0x31, 0, 0, 0}));
    EXPECT_EQ(plat::MakeNetSystemMessage(plat::kNetSysHost),
              (std::vector<uint8_t>{0x01, 0x01, 0, 0}));
}

TEST(NetSessionDesc, OpenOnlyWithRoomAndJoiningAllowed)
{
    struct Row { uint32_t flags, current, max; bool open; };
    // The count must be strictly below the maximum: 1 of 2 is open, 2 of 2 is not. Either bit 0x20
    // or bit 0x01 closes a session that has room, while 0xc4 alone does not.
    const Row rows[] = {
        {0xc4, 1, 2, true}, {0xc4, 2, 2, false}, {0xc4 | 0x20, 1, 8, false},
        {0xc4 | 0x01, 1, 8, false}, {0, 7, 8, true},
    };
    for (const Row& r : rows) {
        NetSessionDesc d;
        d.flags = r.flags;
        d.currentPlayers = r.current;
        d.maxPlayers = r.max;
        EXPECT_EQ(d.IsOpen(), r.open) << r.flags << " " << r.current << "/" << r.max;
    }
}

// ---- loopback ----

class Loopback : public ::testing::Test {
protected:
    // Declared before the network, so it is set up first and torn down last.
    HeadlessPlatform headless_;
    // The argument is the seed for the link conditions.
    plat::LoopbackNetwork net_{7};

    // A host and `joiners` players, all created; their system messages read.
    std::vector<std::unique_ptr<NetTransport>> Session(int joiners, uint32_t max = 8)
    {
        std::vector<std::unique_ptr<NetTransport>> nodes;
        nodes.push_back(net_.CreateTransport());
        EXPECT_EQ(nodes[0]->Host(Desc("war", max)), plat::kNetOk);
        uint32_t id = 0;
        EXPECT_EQ(nodes[0]->CreatePlayer("host", &id), plat::kNetOk);
        std::vector<NetSessionDesc> found;
        // Joiners come in one at a time, so ids follow the order of joining: the host is 1 and the
        // first joiner is 2, named "p2". Each searches first, because Join takes a description
        // that a search returned.
        for (int i = 0; i < joiners; ++i) {
            nodes.push_back(net_.CreateTransport());
            EXPECT_EQ(nodes.back()->EnumSessions("", 0, &found), plat::kNetOk);
            EXPECT_EQ(found.size(), 1u);
            // at() throws when the search found nothing, since the size check above it does not
            // stop the function.
            EXPECT_EQ(nodes.back()->Join(found.at(0)), plat::kNetOk);
            EXPECT_EQ(nodes.back()->CreatePlayer("p" + std::to_string(i + 2), &id), plat::kNetOk);
        }
        // Read only once everybody is in, so that notices of later joiners do not turn up in a
        // test's first trace.
        for (auto& n : nodes) Drain(*n);
        return nodes;
    }
};

TEST_F(Loopback, HostHandsOutIdsAndEveryoneSeesTheNewcomer)
{
    auto host = net_.CreateTransport();
    ASSERT_EQ(host->Host(Desc("war", 3)), plat::kNetOk);
    uint32_t hostId = 0;
    ASSERT_EQ(host->CreatePlayer("Alpha", &hostId), plat::kNetOk);
    EXPECT_EQ(hostId, 1u);
    EXPECT_TRUE(host->IsHost());

    auto joiner = net_.CreateTransport();
    std::vector<NetSessionDesc> found;
    ASSERT_EQ(joiner->EnumSessions("", 0, &found), plat::kNetOk);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "war");
    EXPECT_EQ(found[0].user1, 10u);
    // The count is taken before the join, so it holds the host's player alone.
    EXPECT_EQ(found[0].currentPlayers, 1u);
    ASSERT_EQ(joiner->Join(found[0]), plat::kNetOk);
    uint32_t joinerId = 0;
    ASSERT_EQ(joiner->CreatePlayer("Bravo", &joinerId), plat::kNetOk);
    EXPECT_EQ(joinerId, 2u);
    EXPECT_FALSE(joiner->IsHost());

    // The host hears of the newcomer but gets no notice of its own player, which is why exactly
    // one message waits.
    auto msgs = Drain(*host);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].from, 0u);
    EXPECT_EQ(msgs[0].data, plat::MakeNetSystemMessage(plat::kNetSysCreatePlayer, 2, "Bravo"));

    // The joiner's list holds its own player as well as the one that was there before it, in order
    // of id.
    std::vector<NetPlayer> players;
    ASSERT_EQ(joiner->EnumPlayers(&players), plat::kNetOk);
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(players[0].name, "Alpha");
    EXPECT_EQ(players[1].id, 2u);
}

TEST_F(Loopback, FullOrClosedSessionsRefuseNewcomers)
{
    // A maximum of 2 with one joiner leaves no room. The full session is still found by a search;
    // it is the join that fails.
    auto nodes = Session(1, 2);
    auto third = net_.CreateTransport();
    std::vector<NetSessionDesc> found;
    ASSERT_EQ(third->EnumSessions("", 0, &found), plat::kNetOk);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_FALSE(found[0].IsOpen());
    EXPECT_EQ(third->Join(found[0]), plat::kNetSessionFull);

    // Raising the maximum to 8 makes room again, so the second refusal can only come from the
    // join-disabled flag. Both causes give the same result code.
    NetSessionDesc d = Desc("war", 8);
    d.flags |= plat::kNetSessionJoinDisabled;
    EXPECT_EQ(nodes[1]->SetSessionDesc(d), plat::kNetFail);   // only the host may
    ASSERT_EQ(nodes[0]->SetSessionDesc(d), plat::kNetOk);
    // The vector still holds the earlier result, so reading 8 at index 0 also shows that a search
    // replaces what was in it.
    ASSERT_EQ(third->EnumSessions("", 0, &found), plat::kNetOk);
    EXPECT_EQ(found[0].maxPlayers, 8u);
    EXPECT_EQ(third->Join(found[0]), plat::kNetSessionFull);
}

TEST_F(Loopback, BadSendsAreRefused)
{
    auto nodes = Session(1);
    const char x = 'x';
    // There is no player 9 in this session. In the next call player 2 does exist, but it belongs
    // to the other node.
    EXPECT_EQ(nodes[0]->Send(1, 9, &x, 1, true), plat::kNetInvalidPlayer);
    EXPECT_EQ(nodes[0]->Send(2, 0, &x, 1, true), plat::kNetInvalidPlayer);   // not its player
    // One byte over the largest size allowed.
    std::vector<uint8_t> big(plat::kNetMaxMessageSize + 1);
    EXPECT_EQ(nodes[0]->Send(1, 0, big.data(), big.size(), true), plat::kNetInvalidParams);
    // A node that neither hosts nor has joined cannot send, yet asking for its message count
    // succeeds and gives 0.
    auto lone = net_.CreateTransport();
    EXPECT_EQ(lone->Send(1, 0, &x, 1, true), plat::kNetFail);
    int count = 0;
    EXPECT_EQ(lone->GetMessageCount(0, &count), plat::kNetOk);
    EXPECT_EQ(count, 0);
}

TEST_F(Loopback, MessagesWaitForTheirDelayAndNeverReturnToTheSender)
{
    plat::LoopbackConditions c;
    // Equal bounds make the delay exactly 30 ms, so the test can step to either side of it.
    c.minDelayMs = c.maxDelayMs = 30;
    // Set before the session is built, with the clock standing still until after the send. The
    // traces below hold only "1:hi", so the join notices must have been drained in Session without
    // waiting out the delay.
    net_.SetConditions(c);
    auto nodes = Session(2);
    ASSERT_EQ(nodes[0]->Send(1, 0, "hi", 2, true), plat::kNetOk);
    int count = -1;
    // A message still on its way is not counted.
    ASSERT_EQ(nodes[1]->GetMessageCount(0, &count), plat::kNetOk);
    EXPECT_EQ(count, 0);
    // At 29 ms the message is one short of due; the next single step delivers it.
    plat::AdvanceManualClock(29);
    EXPECT_TRUE(Drain(*nodes[1]).empty());
    plat::AdvanceManualClock(1);
    EXPECT_EQ(Trace(Drain(*nodes[1])), (std::vector<std::string>{"1:hi"}));
    EXPECT_EQ(Trace(Drain(*nodes[2])), (std::vector<std::string>{"1:hi"}));
    // Recipient 0 means everybody but the sender.
    EXPECT_TRUE(Drain(*nodes[0]).empty());
}

// Under heavy loss, duplication and jitter: guaranteed messages arrive once
// each and in order; the others are lost, doubled and overtaken; and the same
// seed gives the same deliveries.
TEST_F(Loopback, LinkConditionsSpareGuaranteedMessagesAndRepeatUnderASeed)
{
    // Each run builds its own network and session, so the seed is what differs between runs. The
    // clock is shared and has moved on by the second run, so deliveries must not depend on its
    // absolute value.
    auto run = [](uint32_t seed) {
        plat::LoopbackNetwork net(seed);
        plat::LoopbackConditions c;
        c.lossPercent = 30;
        c.duplicatePercent = 20;
        c.minDelayMs = 0;
        c.maxDelayMs = 80;
        net.SetConditions(c);
        auto a = net.CreateTransport();
        auto b = net.CreateTransport();
        a->Host(Desc("s", 2));
        uint32_t id;
        a->CreatePlayer("a", &id);
        std::vector<NetSessionDesc> found;
        b->EnumSessions("", 0, &found);
        b->Join(found.at(0));
        b->CreatePlayer("b", &id);
        Drain(*a);
        std::vector<std::string> got;
        // Sends are 5 ms apart and delays reach 80 ms, so a message with the longest delay is
        // still under way when the next 15 are sent. That is what gives the unguaranteed ones the
        // chance to overtake each other.
        for (int i = 0; i < 200; ++i) {
            const std::string g = "g" + std::to_string(i);
            const std::string u = "u" + std::to_string(i);
            a->Send(1, 2, g.data(), g.size(), true);
            a->Send(1, 2, u.data(), u.size(), false);
            plat::AdvanceManualClock(5);
            for (auto& s : Trace(Drain(*b))) got.push_back(s);
        }
        // Far beyond the longest delay, so whatever is still under way arrives before the final
        // drain.
        plat::AdvanceManualClock(1000);
        for (auto& s : Trace(Drain(*b))) got.push_back(s);
        return got;
    };
    const auto got = run(11);
    std::vector<int> guaranteed;
    std::map<int, int> unguaranteed;
    int lastU = -1;
    bool overtaken = false;
    for (const std::string& s : got) {
        // Entries look like "1:g17": the letter at index 2 tells the kind and the number starts at
        // index 3. A system message would begin with "sys" and stop the test here.
        ASSERT_EQ(s.substr(0, 2) == "1:", true) << s;
        const int n = std::stoi(s.substr(3));
        if (s[2] == 'g') {
            guaranteed.push_back(n);
        } else {
            ++unguaranteed[n];
            // Compared with the highest number so far, so 5 after 7 counts. A late second copy
            // counts too, as in 7, 8, 7.
            if (n < lastU) overtaken = true;
            lastU = std::max(lastU, n);
        }
    }
    ASSERT_EQ(guaranteed.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(guaranteed[static_cast<size_t>(i)], i);
    int lost = 0, doubled = 0;
    for (int i = 0; i < 200; ++i) {
        // count() leaves the map alone, where indexing would insert an entry for the lost number.
        // The second branch indexes only numbers that are present.
        if (unguaranteed.count(i) == 0) ++lost;
        else if (unguaranteed[i] == 2) ++doubled;
    }
    // At 30 percent about 60 of 200 should be lost. The bounds are wide so that they test the rate
    // and not one particular random sequence.
    EXPECT_GT(lost, 30);
    EXPECT_LT(lost, 90);
    EXPECT_GT(doubled, 10);
    EXPECT_TRUE(overtaken);
    // The whole sequence must match, order and copies included, not just the totals.
    EXPECT_EQ(run(11), got);
    EXPECT_NE(run(12), got);
}

TEST_F(Loopback, WhenTheHostGoesTheLowestRemainingIdTakesOverOnce)
{
    auto nodes = Session(3);   // ids 1..4
    net_.Crash(nodes[0].get());
    // Everyone left behind learns that player 1 is gone; only the new host also gets the host
    // notice, and after the departure, not before it.
    EXPECT_EQ(Trace(Drain(*nodes[1])), (std::vector<std::string>{"sys5/1", "sys257"}));
    EXPECT_EQ(Trace(Drain(*nodes[2])), (std::vector<std::string>{"sys5/1"}));
    EXPECT_EQ(Trace(Drain(*nodes[3])), (std::vector<std::string>{"sys5/1"}));
    EXPECT_TRUE(nodes[1]->IsHost());
    EXPECT_FALSE(nodes[2]->IsHost());
    // The crashed node no longer counts itself as host, and it cannot send.
    EXPECT_FALSE(nodes[0]->IsHost());
    EXPECT_EQ(nodes[2]->HostPlayerId(), 2u);
    const char x = 'x';
    EXPECT_EQ(nodes[0]->Send(1, 0, &x, 1, true), plat::kNetFail);

    // A player that closes also leaves; the host stays where it is.
    nodes[3]->Close();
    EXPECT_EQ(Trace(Drain(*nodes[1])), (std::vector<std::string>{"sys5/4"}));
    EXPECT_EQ(Trace(Drain(*nodes[2])), (std::vector<std::string>{"sys5/4"}));
    // The host role moves on an orderly close just as it did after a crash. Player 3 is now the
    // only one left.
    nodes[1]->Close();
    EXPECT_EQ(Trace(Drain(*nodes[2])), (std::vector<std::string>{"sys5/2", "sys257"}));
    EXPECT_TRUE(nodes[2]->IsHost());
}

TEST_F(Loopback, ALostSessionIsReportedToThatMachineAlone)
{
    auto nodes = Session(2);
    net_.LoseSession(nodes[2].get());
    // The machine that dropped out gets the session-lost notice and no list of departures. The
    // others see an ordinary departure of player 3 and go on talking.
    EXPECT_EQ(Trace(Drain(*nodes[2])), (std::vector<std::string>{"sys49"}));
    EXPECT_EQ(Trace(Drain(*nodes[0])), (std::vector<std::string>{"sys5/3"}));
    const char x = 'x';
    EXPECT_EQ(nodes[2]->Send(3, 0, &x, 1, true), plat::kNetFail);
    ASSERT_EQ(nodes[0]->Send(1, 0, &x, 1, true), plat::kNetOk);
    EXPECT_EQ(Trace(Drain(*nodes[1])), (std::vector<std::string>{"sys5/3", "1:x"}));
}

// ---- ENet over 127.0.0.1 ----

class Enet : public ::testing::Test {
protected:
    // These tests sleep while socket traffic arrives, so they need time that passes by itself; the
    // loopback tests step it by hand.
    void SetUp() override { plat::UseRealClock(); }

    // A port unlikely to be taken by a parallel test run.
    static uint16_t TestPort()
    {
        // The remainder keeps the port between 40000 and 59999: process 3000 gives 21000,
        // remainder 1000, port 41000. Tests add up to 30 for ports of their own, which stays below
        // 65536.
        return static_cast<uint16_t>(40000 + (static_cast<unsigned>(getpid()) * 7 % 20000));
    }

    // Runs a blocking call (a search or a join) on a thread of its own while
    // this thread keeps the running nodes serviced, as their own processes
    // would.
    template <typename F>
    static void WhileServicing(const std::vector<NetTransport*>& running, F call)
    {
        // Written by the second thread and read by the loop below, hence atomic. The node that
        // makes the blocking call must not be among the running ones, or two threads would use it
        // at once.
        std::atomic<bool> done{false};
        std::thread t([&] {
            call();
            done = true;
        });
        while (!done) {
            int dummy;
            // Called for its side effect of servicing the node. The count is ignored, and messages
            // stay queued for a later Drain.
            for (NetTransport* n : running) n->GetMessageCount(0, &dummy);
            plat::SleepMs(2);
        }
        // Needed even though the call has finished: destroying a thread that was not joined ends
        // the program.
        t.join();
    }

    // Polls every node until `done` holds or two seconds pass.
    template <typename F>
    static bool PollUntil(std::vector<NetTransport*> nodes, std::vector<std::vector<NetMessage>>& got,
                          F done)
    {
        // Existing contents are kept and added to. Callers that want only new messages must clear
        // the lists first.
        got.resize(nodes.size());
        for (int i = 0; i < 400; ++i) {
            for (size_t n = 0; n < nodes.size(); ++n)
                for (auto& m : Drain(*nodes[n])) got[n].push_back(m);
            // Tested after every node was drained, so the condition sees the messages of the
            // current round.
            if (done()) return true;
            plat::SleepMs(5);
        }
        return false;
    }

    // "Bravo" and then "Charlie" find the session at `address` and join it
    // while the nodes already in it are serviced (`seen` looks at what each
    // found before joining); then polls until every node knows all three
    // players.
    static void JoinTwo(NetTransport* host, const std::string& address,
                        std::vector<std::unique_ptr<NetTransport>>* joiners,
                        const std::function<void(int, const NetSessionDesc&)>& seen = {})
    {
        for (int i = 0; i < 2; ++i) {
            auto j = plat::CreateNetTransport(plat::NetProvider::Internet, 0);
            // The earlier joiner is serviced too, because a newcomer connects to every member and
            // not only to the host.
            std::vector<NetTransport*> running{host};
            for (auto& other : *joiners) running.push_back(other.get());
            std::vector<NetSessionDesc> found;
            WhileServicing(running, [&] { j->EnumSessions(address, 300, &found); });
            // A failed ASSERT here leaves only this function. Callers have to wrap the call in
            // ASSERT_NO_FATAL_FAILURE to stop as well.
            ASSERT_EQ(found.size(), 1u);
            if (seen) seen(i, found[0]);
            uint32_t r = plat::kNetFail;
            WhileServicing(running, [&] { r = j->Join(found[0]); });
            ASSERT_EQ(r, plat::kNetOk);
            uint32_t id = 0;
            ASSERT_EQ(j->CreatePlayer(i == 0 ? "Bravo" : "Charlie", &id), plat::kNetOk);
            joiners->push_back(std::move(j));
        }
        std::vector<NetTransport*> all{host, (*joiners)[0].get(), (*joiners)[1].get()};
        // The notices of the joins end up in this local list, so the caller starts with them
        // already read.
        std::vector<std::vector<NetMessage>> got;
        ASSERT_TRUE(PollUntil(all, got, [&] {
            std::vector<NetPlayer> p0, p1, p2;
            all[0]->EnumPlayers(&p0);
            all[1]->EnumPlayers(&p1);
            all[2]->EnumPlayers(&p2);
            return p0.size() == 3 && p1.size() == 3 && p2.size() == 3;
        }));
    }
};

TEST_F(Enet, FindJoinAndTalkInAMeshOfThree)
{
    const uint16_t port = TestPort();
    auto host = plat::CreateNetTransport(plat::NetProvider::Internet, port);
    ASSERT_EQ(host->Host(Desc("field", 3)), plat::kNetOk);
    uint32_t id = 0;
    ASSERT_EQ(host->CreatePlayer("Alpha", &id), plat::kNetOk);
    EXPECT_EQ(id, 1u);

    const std::string address = "127.0.0.1:" + std::to_string(port);
    std::vector<std::unique_ptr<NetTransport>> joiners;
    // Everyone learns of everyone.
    ASSERT_NO_FATAL_FAILURE(JoinTwo(host.get(), address, &joiners, [](int i, const NetSessionDesc& found) {
        EXPECT_EQ(found.name, "field");
        EXPECT_EQ(found.user1, 10u);
        EXPECT_EQ(found.maxPlayers, 3u);
        // The first joiner finds only the host's player, the second finds two.
        EXPECT_EQ(found.currentPlayers, static_cast<uint32_t>(i + 1));
    }));
    EXPECT_EQ(joiners[0]->LocalPlayerId(), 2u);
    EXPECT_EQ(joiners[1]->LocalPlayerId(), 3u);

    std::vector<NetTransport*> all{host.get(), joiners[0].get(), joiners[1].get()};
    std::vector<std::vector<NetMessage>> got(3);

    // Joiner to joiner goes straight through the mesh; guaranteed keeps order.
    for (int i = 0; i < 20; ++i) {
        const std::string s = "m" + std::to_string(i);
        ASSERT_EQ(joiners[0]->Send(2, 3, s.data(), s.size(), true), plat::kNetOk);
    }
    ASSERT_EQ(host->Send(1, 0, "all", 3, false), plat::kNetOk);
    // Player 3 expects the 20 messages and the host's one, player 2 just the host's.
    ASSERT_TRUE(PollUntil(all, got, [&] { return got[2].size() >= 21 && got[1].size() >= 1; }));
    std::vector<std::string> fromTwo;
    // The host's message is unguaranteed and comes over another connection, so it may land
    // anywhere among the 20. Filtering by sender leaves the order that is promised.
    for (auto& s : Trace(got[2]))
        if (s.rfind("2:", 0) == 0) fromTwo.push_back(s);
    ASSERT_EQ(fromTwo.size(), 20u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(fromTwo[static_cast<size_t>(i)], "2:m" + std::to_string(i));
    EXPECT_EQ(Trace(got[1]), (std::vector<std::string>{"1:all"}));
    EXPECT_TRUE(got[0].empty());

    // The session is full now.
    auto fourth = plat::CreateNetTransport(plat::NetProvider::Internet, 0);
    std::vector<NetSessionDesc> found;
    // A full session still answers a search; it reports itself as not open.
    WhileServicing(all, [&] { fourth->EnumSessions(address, 300, &found); });
    ASSERT_EQ(found.size(), 1u);
    EXPECT_FALSE(found[0].IsOpen());

    // The host leaves: exactly one new host, the lowest id.
    host->Close();
    // Clears out the earlier talk. Polling two nodes then shrinks the list to two, so index 0 is
    // now player 2 and index 1 is player 3.
    got.assign(3, {});
    std::vector<NetTransport*> rest{joiners[0].get(), joiners[1].get()};
    ASSERT_TRUE(PollUntil(rest, got, [&] {
        return got[0].size() >= 2 && got[1].size() >= 1;
    })) << ::testing::PrintToString(Trace(got[0])) << ::testing::PrintToString(Trace(got[1]));
    EXPECT_EQ(Trace(got[0]), (std::vector<std::string>{"sys5/1", "sys257"}));
    EXPECT_EQ(Trace(got[1]), (std::vector<std::string>{"sys5/1"}));
    EXPECT_TRUE(joiners[0]->IsHost());
    EXPECT_FALSE(joiners[1]->IsHost());
    EXPECT_EQ(joiners[1]->HostPlayerId(), 2u);
}

// A stranger that knows the session (its instance is public) connects to the
// host and to a joiner and says hello as an existing player and as the host,
// with a guessed secret.  Neither node takes its word: its game messages,
// session update and "player gone" come to nothing, and the real players
// still talk.
TEST_F(Enet, AStrangerCannotSpeakForAPlayerOrTheHost)
{
    // The joiner gets a fixed port here, so that the stranger can connect to it directly.
    const uint16_t port = TestPort() + 10, joinerPort = TestPort() + 11;
    auto host = plat::CreateNetTransport(plat::NetProvider::Internet, port);
    ASSERT_EQ(host->Host(Desc("field", 4)), plat::kNetOk);
    uint32_t id = 0;
    ASSERT_EQ(host->CreatePlayer("Alpha", &id), plat::kNetOk);
    auto joiner = plat::CreateNetTransport(plat::NetProvider::Internet, joinerPort);
    std::vector<NetSessionDesc> found;
    const std::string address = "127.0.0.1:" + std::to_string(port);
    WhileServicing({host.get()}, [&] { joiner->EnumSessions(address, 300, &found); });
    ASSERT_EQ(found.size(), 1u);
    uint32_t r = plat::kNetFail;
    WhileServicing({host.get()}, [&] { r = joiner->Join(found[0]); });
    ASSERT_EQ(r, plat::kNetOk);
    ASSERT_EQ(joiner->CreatePlayer("Bravo", &id), plat::kNetOk);
    std::vector<NetTransport*> both{host.get(), joiner.get()};
    std::vector<std::vector<NetMessage>> got;
    ASSERT_TRUE(PollUntil(both, got, [&] {
        std::vector<NetPlayer> a, b;
        host->EnumPlayers(&a);
        joiner->EnumPlayers(&b);
        return a.size() == 2 && b.size() == 2;
    }));

    // The test uses ENet itself below, so it makes its own call to set the library up.
    ASSERT_TRUE(enet_initialize() == 0);
    // With a null address the ENet host only makes outgoing connections. It allows 4 peers and 3
    // channels, and zero means no bandwidth limit.
    ENetHost* stranger = enet_host_create(nullptr, 4, 3, 0, 0);
    ASSERT_NE(stranger, nullptr);
    // The handshake needs both ends to run, so each round services the stranger and then the two
    // nodes. After 400 rounds it gives up and returns the peer as it is, which is why the callers
    // check its state.
    auto connect = [&](uint16_t to) {
        ENetAddress a{};
        enet_address_set_host(&a, "127.0.0.1");
        a.port = to;
        ENetPeer* p = enet_host_connect(stranger, &a, 3, 0);
        for (int i = 0; i < 400 && p && p->state != ENET_PEER_STATE_CONNECTED; ++i) {
            ENetEvent e;
            // A received packet belongs to whoever took the event and has to be destroyed there.
            if (enet_host_service(stranger, &e, 2) > 0 && e.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(e.packet);
            int dummy;
            for (NetTransport* n : both) n->GetMessageCount(0, &dummy);
        }
        return p;
    };
    auto send = [&](ENetPeer* p, int channel, std::vector<uint8_t> bytes) {
        // ENet copies the bytes into the packet, so the vector may go when this returns. The flush
        // sends the packet at once instead of at the next service call.
        ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
        enet_peer_send(p, static_cast<uint8_t>(channel), packet);
        enet_host_flush(stranger);
    };
    // Writes the lowest byte first: 0x1234 in 8 bytes is 34 12 followed by six zeros.
    auto put = [](std::vector<uint8_t>& b, uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto meshHello = [&](uint32_t as) {
        std::vector<uint8_t> b{4};
        put(b, 0x314E5647, 4);   // "GVN1"
        put(b, found[0].instance, 8);
        put(b, as, 4);
        put(b, 0, 2);
        put(b, 0x1234, 8);       // a guessed secret
        return b;
    };
    // A game message names its recipient but not its sender, so the receiver has to take the
    // sender from the connection it came over. That is why the hello goes first.
    auto game = [&](uint32_t to, const std::string& text) {
        std::vector<uint8_t> b;
        put(b, to, 4);
        b.insert(b.end(), text.begin(), text.end());
        return b;
    };
    ENetPeer* toHost = connect(port);
    ENetPeer* toJoiner = connect(joinerPort);
    ASSERT_TRUE(toHost && toHost->state == ENET_PEER_STATE_CONNECTED);
    ASSERT_TRUE(toJoiner && toJoiner->state == ENET_PEER_STATE_CONNECTED);
    // Player 2 is the real joiner and player 1 the real host, so each node hears a hello in the
    // name of the other. Hellos and session news use channel 0, game messages channel 1.
    send(toHost, 0, meshHello(2));
    send(toHost, 1, game(1, "forged"));
    send(toJoiner, 0, meshHello(1));
    std::vector<uint8_t> update{7};
    // The update has the right session instance, six numbers and a name with its length in front.
    // Had it been taken, the joiner would report the name "taken" further down.
    put(update, found[0].instance, 8);
    for (int i = 0; i < 6; ++i) put(update, 9, 4);
    update.push_back(5);
    for (char c : std::string("taken")) update.push_back(static_cast<uint8_t>(c));
    send(toJoiner, 0, update);
    std::vector<uint8_t> gone{6};
    // Had this been taken, the joiner would have dropped Alpha and looked for a new host; the
    // checks on the host id and the player count would show it.
    put(gone, 1, 4);
    send(toJoiner, 0, gone);
    send(toJoiner, 1, game(2, "forged"));

    // The real players still talk; by then the stranger's messages are in.
    got.assign(2, {});
    // About 100 ms in which the stranger and both nodes are serviced. Nothing is received yet, so
    // a forged message that got in would still be queued for the traces.
    for (int i = 0; i < 50; ++i) {
        ENetEvent e;
        while (enet_host_service(stranger, &e, 0) > 0)
            if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
        plat::SleepMs(2);
        int dummy;
        for (NetTransport* n : both) n->GetMessageCount(0, &dummy);
    }
    ASSERT_EQ(joiner->Send(2, 1, "real", 4, true), plat::kNetOk);
    ASSERT_EQ(host->Send(1, 2, "also", 4, true), plat::kNetOk);
    ASSERT_TRUE(PollUntil(both, got, [&] { return !got[0].empty() && !got[1].empty(); }));
    // Exact comparison: one extra message, game or system, would fail it.
    EXPECT_EQ(Trace(got[0]), (std::vector<std::string>{"2:real"}));
    EXPECT_EQ(Trace(got[1]), (std::vector<std::string>{"1:also"}));
    NetSessionDesc d;
    ASSERT_EQ(joiner->GetSessionDesc(&d), plat::kNetOk);
    EXPECT_EQ(d.name, "field");
    EXPECT_EQ(joiner->HostPlayerId(), 1u);
    std::vector<NetPlayer> players;
    joiner->EnumPlayers(&players);
    EXPECT_EQ(players.size(), 2u);
    enet_host_destroy(stranger);
}

// A UDP relay on 127.0.0.1 between one node and the host, through which
// that node joins: what the host sends the node can be held back, as over
// a link that has stalled one way, and let through later.
class Relay {
public:
    explicit Relay(uint16_t hostPort)
    {
        enet_address_set_host(&m_host, "127.0.0.1");
        m_host.port = hostPort;
        m_socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
        // Port 0 lets the system choose a free one, which is read back after the bind for Port()
        // to hand out.
        ENetAddress any{};
        enet_address_set_host(&any, "127.0.0.1");
        enet_socket_bind(m_socket, &any);
        // Without this, Pump would block on an empty socket and stop the nodes serviced by the
        // same loop.
        enet_socket_set_option(m_socket, ENET_SOCKOPT_NONBLOCK, 1);
        ENetAddress bound{};
        enet_socket_get_address(m_socket, &bound);
        m_port = bound.port;
    }
    ~Relay() { enet_socket_destroy(m_socket); }
    uint16_t Port() const { return m_port; }
    // Turning the hold off sends what was kept, in the order it arrived. Turning it on affects
    // only later datagrams from the host; the node's own still pass.
    void Hold(bool on)
    {
        m_holding = on;
        if (on) return;
        for (auto& d : m_held) Send(m_node, d);
        m_held.clear();
    }
    void Pump()
    {
        for (;;) {
            // ENet's datagrams do not exceed 4096 bytes, so one fits whole. The buffer is then cut
            // to the size received, because Send forwards the entire vector.
            std::vector<uint8_t> d(4096);
            ENetAddress from{};
            ENetBuffer b{d.data(), d.size()};
            const int n = enet_socket_receive(m_socket, &from, &b, 1);
            // Zero means that nothing is waiting and a negative value is an error; both end this
            // round.
            if (n <= 0) return;
            d.resize(static_cast<size_t>(n));
            if (from.host == m_host.host && from.port == m_host.port) {
                if (m_holding)
                    m_held.push_back(d);
                else
                    Send(m_node, d);
            } else {
                // Anything that did not come from the host is taken to be from the node, whose
                // address is learned here. The node must therefore speak first, and one relay can
                // serve only one node.
                m_node = from;
                Send(m_host, d);
            }
        }
    }

private:
    void Send(const ENetAddress& to, std::vector<uint8_t>& d)
    {
        ENetBuffer b{d.data(), d.size()};
        enet_socket_send(m_socket, &to, &b, 1);
    }
    ENetSocket m_socket;
    ENetAddress m_host{}, m_node{};
    uint16_t m_port = 0;
    bool m_holding = false;
    std::vector<std::vector<uint8_t>> m_held;
};

// Every node learns of every player also when the host's word that a
// member may take a newcomer comes late (the host's link to it stalled):
// the newcomer's hello and its player's announcement reach the member
// first, and the member makes its own player before the newcomer is bound
// there.  Once the word arrives each tells the other.
TEST_F(Enet, PlayerListsConvergeWhenTheHostsWordComesLate)
{
    const uint16_t port = TestPort() + 20;
    auto host = plat::CreateNetTransport(plat::NetProvider::Internet, port);
    ASSERT_EQ(host->Host(Desc("field", 3)), plat::kNetOk);
    uint32_t id = 0;
    ASSERT_EQ(host->CreatePlayer("Alpha", &id), plat::kNetOk);
    Relay relay(port);
    auto member = plat::CreateNetTransport(plat::NetProvider::Internet, 0);
    auto newcomer = plat::CreateNetTransport(plat::NetProvider::Internet, 0);
    // Sorted, so that the lists of different nodes can be compared whatever order the players
    // became known in.
    const auto players = [](NetTransport& t) {
        std::vector<NetPlayer> list;
        t.EnumPlayers(&list);
        std::vector<std::string> names;
        for (const NetPlayer& p : list) names.push_back(p.name);
        std::sort(names.begin(), names.end());
        return names;
    };
    // Services the nodes and the relay for `ms` or until `done` holds.
    const auto serve = [&](std::vector<NetTransport*> nodes, int ms, std::function<bool()> done) {
        // Counts only the 2 ms sleeps, so the real wait is somewhat longer than asked. The
        // condition is tested before the first round, too.
        for (int waited = 0; waited < ms && !done(); waited += 2) {
            int count = 0;
            for (NetTransport* n : nodes) n->GetMessageCount(0, &count);
            relay.Pump();
            plat::SleepMs(2);
        }
        return done();
    };
    // A blocking call on a thread of its own, the others serviced meanwhile.
    const auto during = [&](std::vector<NetTransport*> nodes, std::function<void()> call) {
        std::atomic<bool> finished{false};
        std::thread t([&] {
            call();
            finished = true;
        });
        // The limit ends only the servicing. The join after it still waits for the call to return.
        serve(nodes, 30000, [&] { return finished.load(); });
        t.join();
    };
    std::vector<NetSessionDesc> found;
    const std::string address = "127.0.0.1:" + std::to_string(port);
    during({host.get()}, [&] { member->EnumSessions(address, 300, &found); });
    ASSERT_EQ(found.size(), 1u);
    // Only this copy leads through the relay. The newcomer later uses the address as found and
    // reaches the host directly.
    NetSessionDesc viaRelay = found[0];
    viaRelay.address = "127.0.0.1:" + std::to_string(relay.Port());
    uint32_t r = plat::kNetFail;
    during({host.get()}, [&] { r = member->Join(viaRelay); });
    ASSERT_EQ(r, plat::kNetOk);

    // Held only now, because the member's own join needs the host's replies.
    relay.Hold(true);
    // The join succeeds although the host's word to the member is stuck in the relay. Player
    // creation is a separate step, so the member is in the session but has no player yet.
    during({host.get(), member.get()}, [&] { r = newcomer->Join(found[0]); });
    ASSERT_EQ(r, plat::kNetOk);
    ASSERT_EQ(newcomer->CreatePlayer("Charlie", &id), plat::kNetOk);
    std::vector<NetTransport*> all{host.get(), member.get(), newcomer.get()};
    // The condition is never met, so this runs the full 400 ms and gives the announcement time to
    // arrive.
    serve(all, 400, [] { return false; });
    // The newcomer's announcement has come, but it is not bound there yet.
    EXPECT_EQ(players(*member), (std::vector<std::string>{"Alpha"}));
    ASSERT_EQ(member->CreatePlayer("Bravo", &id), plat::kNetOk);
    serve(all, 300, [] { return false; });
    // The same holds in the other direction: Bravo was created while the two were not yet bound to
    // each other, so the newcomer does not know of it.
    EXPECT_EQ(players(*newcomer), (std::vector<std::string>{"Alpha", "Charlie"}));

    relay.Hold(false);
    const std::vector<std::string> everyone{"Alpha", "Bravo", "Charlie"};
    // All three lists must be complete at the same moment. Bravo and Charlie were announced too
    // early to be taken, so this passes only if they are announced again after the binding.
    EXPECT_TRUE(serve(all, 4000, [&] {
        return players(*host) == everyone && players(*member) == everyone && players(*newcomer) == everyone;
    })) << ::testing::PrintToString(players(*host)) << ::testing::PrintToString(players(*member))
        << ::testing::PrintToString(players(*newcomer));
}

// What waits to be received from one peer is bounded in bytes: large
// messages sent faster than they are taken are kept only up to the bound,
// while another peer's messages still come, and the peer is heard again
// once what waited was taken.
TEST_F(Enet, WhatWaitsFromOnePeerIsBoundedInBytes)
{
    const uint16_t port = TestPort() + 30;
    auto host = plat::CreateNetTransport(plat::NetProvider::Internet, port);
    ASSERT_EQ(host->Host(Desc("field", 3)), plat::kNetOk);
    uint32_t id = 0;
    ASSERT_EQ(host->CreatePlayer("Alpha", &id), plat::kNetOk);
    const std::string address = "127.0.0.1:" + std::to_string(port);
    std::vector<std::unique_ptr<NetTransport>> joiners;
    ASSERT_NO_FATAL_FAILURE(JoinTwo(host.get(), address, &joiners));
    std::vector<NetTransport*> all{host.get(), joiners[0].get(), joiners[1].get()};
    std::vector<std::vector<NetMessage>> got;
    Drain(*host);
    // 48 messages of 60 KB (2.9 MB) from player 2, none taken.
    const std::vector<uint8_t> big(60 * 1024, 0x5A);
    constexpr int kBig = 48;
    // The host is not serviced inside this loop, so every send has to be accepted before it has
    // taken anything in.
    for (int i = 0; i < kBig; ++i) ASSERT_EQ(joiners[0]->Send(2, 1, big.data(), big.size(), true), plat::kNetOk);
    // Serviced, never received, until what waits stays the same for a second.
    int waiting = 0, still = 0;
    for (int i = 0; i < 4000 && still < 200; ++i) {
        int now = 0, dummy = 0;
        host->GetMessageCount(0, &now);
        for (auto& j : joiners) j->GetMessageCount(0, &dummy);
        // Counts rounds in a row with the same number waiting; 200 of them at 5 ms make the
        // second. Requiring more than zero keeps the quiet before the first arrival from passing
        // as settled.
        still = now == waiting && now > 0 ? still + 1 : 0;
        waiting = now;
        plat::SleepMs(5);
    }
    // Some messages got through and some were kept back, without fixing the bound itself.
    EXPECT_GT(waiting, 0);
    EXPECT_LT(waiting, kBig);
    // Player 3 still gets through.
    ASSERT_EQ(joiners[1]->Send(3, 1, "hi", 2, true), plat::kNetOk);
    got.assign(3, {});
    ASSERT_TRUE(PollUntil(all, got, [&] {
        // Polling also takes the large messages of player 2 into the same list, so the sender has
        // to be looked for.
        return std::any_of(got[0].begin(), got[0].end(), [](const NetMessage& m) { return m.from == 3; });
    }));
    // Once taken, player 2 is heard again.
    ASSERT_EQ(joiners[0]->Send(2, 1, "ok", 2, true), plat::kNetOk);
    got.assign(3, {});
    ASSERT_TRUE(PollUntil(all, got, [&] {
        // The size tells "ok" from the 60 KB messages still coming in. Guaranteed messages keep
        // their order, so it arrives behind all 48 and shows that the held-back rest was
        // delivered.
        return std::any_of(got[0].begin(), got[0].end(),
                           [](const NetMessage& m) { return m.from == 2 && m.data.size() == 2; });
    }));
}

TEST_F(Enet, NothingAnswersWhereNoSessionIsHosted)
{
    auto j = plat::CreateNetTransport(plat::NetProvider::Internet, 0);
    std::vector<NetSessionDesc> found;
    // Silence is not an error: the search succeeds with an empty list. No other node needs
    // servicing, so the blocking calls can run on the test's own thread.
    EXPECT_EQ(j->EnumSessions("127.0.0.1:" + std::to_string(TestPort() + 1), 100, &found),
              plat::kNetOk);
    EXPECT_TRUE(found.empty());
    // A port above 65535 is refused as a bad parameter and not searched for.
    EXPECT_EQ(j->EnumSessions("127.0.0.1:99999", 10, &found), plat::kNetInvalidParams);
    NetSessionDesc nowhere;
    nowhere.address = "127.0.0.1:" + std::to_string(TestPort() + 2);
    // A join, unlike a search, reports that nobody answered.
    EXPECT_EQ(j->Join(nowhere), plat::kNetNoConnection);
}

}  // namespace
