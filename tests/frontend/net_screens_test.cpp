// The host, join and waiting-room screens over the in-process loopback
// network: one side through the screens, the other a session of its own.
#include "setup_fixture.h"

#include <SDL.h>

#include <atomic>
#include <random>
#include <thread>

#include "engine/game_message.h"
#include "frontend/net_screens.h"
#include "frontend/settings_screens.h"
#include "platform/msgbox.h"
#include "platform/net_loopback.h"
#include "shell/net_session.h"
#include "support/idle_session_client.h"
#include "units/unit_table.h"

namespace {

// The far side of the network: records every game message it receives.
struct RecordingClient : IdleSessionClient {
    void ReceiveGameState(const uint8_t* msg, size_t size) override { states.emplace_back(msg, msg + size); }
    std::vector<std::vector<uint8_t>> states;
};

class NetScreensTest : public SetupFixture {
protected:
    NetScreensTest()
    {
        UseInProcessNetwork(true);
        g_netSession.Close();
        far.SetClient(&farClient);
    }
    ~NetScreensTest() override
    {
        far.Close();
        g_netSession.Close();
        UseInProcessNetwork(false);
        RestoreOwnCallsign();
    }
    bool Opened()
    {
        auto* d = dynamic_cast<CSkinDialog*>(ui::Dialog::Active());
        return d && d->Skin().m_finished == 1;
    }
    bool Shown(int id)
    {
        ui::Dialog* d = ui::Dialog::Active();
        return d && d->Item(id) && d->Item(id)->IsVisible();
    }
    // A network battlefield: places 1 and 2 open, 3 a computer player with
    // a warrior of its own.
    void Duel()
    {
        WriteBattlefield("Maps", "[2] Duel", 3, [] {
            GetPlayer(1).controller = kControllerHuman;
            GetPlayer(2).controller = kControllerHuman;
            GetPlayer(3).SetAIType(2);
            GetPlayer(3).SetName("Raider");
            GetPlayer(3).SetFaction(2);
            auto* u = new CUnit;
            u->health_max = u->health_curr = 50;
            u->player_id = 3;
            u->SetPos(200, 200);
            g_unitTable.PutUnitAt(170, u);
        });
    }
    void HostFar(const std::string& name, int maxPlayers, const std::string& player)
    {
        ASSERT_EQ(far.Create(plat::NetProvider::Loopback), plat::kNetOk);
        ASSERT_EQ(far.HostSession(name, maxPlayers), plat::kNetOk);
        uint32_t id = 0;
        if (!player.empty()) {
            ASSERT_EQ(far.CreatePlayer(&id, player), plat::kNetOk);
        }
    }

    // The join screen: the first session listed and a tribe picked, a
    // while waited, then left.  Whether it offered to join (the confirm
    // button showed); the screen ends with 0.
    bool JoinOffered()
    {
        bool confirmShown = true;
        UiDriver d;
        d.Until([&] { return Opened(); }, 5000, "the join screen")
            .Until([&] {
                auto* j = dynamic_cast<CJoinBattleDialog*>(ui::Dialog::Active());
                return j && !j->Sessions().empty();
            }, 4100, "the session")
            .ClickRow(kJnSessionList, 0)
            .ClickRow(kJnTribeList, 0)
            .Wait(2500)
            .Do([&] {
                confirmShown = Shown(kJnConfirm);
                EXPECT_FALSE(dynamic_cast<CJoinBattleDialog*>(ui::Dialog::Active())->Joinable());
            })
            .Click(kJnAbort);
        EXPECT_EQ(Screens().Run(screen::kJoinBattleDialog), 0);
        return confirmShown;
    }

    NetSession far;
    RecordingClient farClient;
};

TEST(NetScreenRules, PlayerLimitTable)
{
    const struct {
        int typed, open, limit;
    } cases[] = {{0, 4, 2}, {1, 4, 2}, {2, 4, 2}, {3, 4, 3}, {6, 4, 4}, {8, 8, 8}, {-5, 3, 2}};
    for (const auto& c : cases) EXPECT_EQ(HostPlayerLimit(c.typed, c.open), c.limit) << c.typed << " " << c.open;
}

TEST(NetScreenRules, TakenCallsignGetsItsSuffixOnce)
{
    EXPECT_EQ(SessionCallsign("Tester", {"Alpha"}), "Tester");
    EXPECT_EQ(SessionCallsign("Tester", {"Alpha", "TESTER"}), "Tester X");
    // Derived from the own callsign every time: never "Tester X X".
    EXPECT_EQ(SessionCallsign("Tester", {"Tester", "Tester X"}), "Tester X");
    EXPECT_EQ(SessionCallsign("Abcdefghijklmnop", {"abcdefghijklmnop"}), "Abcdefghijklmn X");
}

TEST(NetScreenRules, SessionsOfAnotherVersionOrWithoutRoomAreNotJoinable)
{
    plat::NetSessionDesc s;
    s.user1 = 11, s.maxPlayers = 4, s.currentPlayers = 2;   // version 1.1, this game's
    EXPECT_TRUE(SessionJoinable(s));
    s.user1 = 10;
    EXPECT_FALSE(SessionJoinable(s));
    s.user1 = 11, s.currentPlayers = 4;
    EXPECT_FALSE(SessionJoinable(s));
    s.currentPlayers = 1, s.flags = plat::kNetSessionJoinDisabled;
    EXPECT_FALSE(SessionJoinable(s));
}

TEST_F(NetScreensTest, HostListsOnlyNetworkBattlefields)
{
    Duel();
    WriteBattlefield("Maps", "Desert", 2, [] { GetPlayer(1).controller = kControllerHuman; });
    EXPECT_EQ(NetworkBattlefieldNames(dir.path()), std::vector<std::string>{"[2] Duel"});
}

TEST_F(NetScreensTest, HostThenAFarPlayerJoinsAndBothHoldTheBattle)
{
    Duel();
    std::string maxShown;
    UiDriver d;
    d.Until([&] { return Opened(); }, 5000, "the host screen")
        .ClickRow(kHsBattlefieldList, 0)
        .Do([&] { maxShown = ui::Dialog::Active()->Item(kHsMaxPlayers)->Text(); })
        .Until([&] { return Shown(kHsTribeList); }, 10000, "the tribe panel")
        .ClickRow(kHsTribeList, 0)
        .Until([&] { return Shown(kHsConfirm); }, 10000, "the confirm panel")
        .Click(kHsConfirm);
    ASSERT_EQ(Screens().Run(screen::kHostBattleDialog), 1);
    EXPECT_EQ(maxShown, "2");
    EXPECT_EQ(g_gameMode, kModeHost);
    EXPECT_EQ(g_appState, kStateBattleStart);
    ASSERT_TRUE(g_netSession.IsHost());
    EXPECT_EQ(g_netSession.SessionDesc().name, "game - Tester");
    EXPECT_EQ(g_netSession.SessionDesc().maxPlayers, 2u);
    const int local = g_localPlayer;
    EXPECT_EQ(GetPlayer(local).GetName(), "Tester");
    EXPECT_EQ(GetPlayer(local).faction, 1);
    EXPECT_EQ(GetPlayer(3).GetName(), "Raider");
    EXPECT_NE(g_unitTable.GetSlot(170), nullptr) << "computer players were on";

    // The far machine joins; the waiting room seats it and ends.
    std::vector<plat::NetSessionDesc> found;
    ASSERT_EQ(far.Create(plat::NetProvider::Loopback), plat::kNetOk);
    ASSERT_EQ(far.EnumSessions("", 0, &found), plat::kNetOk);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(far.JoinSession(found[0]), plat::kNetOk);
    uint32_t farId = 0;
    ASSERT_EQ(far.CreatePlayer(&farId, "Remote"), plat::kNetOk);
    UiDriver w;
    w.Until([] { return ui::Dialog::Active() == nullptr; }, 5000, "the waiting room's end")
        .Do([&] { far.ReceiveAll(); });
    EXPECT_EQ(Screens().Run(screen::kStartBattleDialog), 1);
    EXPECT_EQ(g_appState, kStateBattleStart);
    EXPECT_EQ(FindPlayerByName("Remote"), 3 - local);
    far.ReceiveAll();
    ASSERT_FALSE(farClient.states.empty());
    // The battle the far side received is the host's (past the stamped
    // turn, sender and sequence).
    const std::vector<uint8_t> sent = g_gameDoc.MakeGameStateMessage();
    const std::vector<uint8_t>& got = farClient.states.back();
    ASSERT_EQ(got.size(), sent.size());
    EXPECT_TRUE(std::equal(got.begin() + 4, got.end(), sent.begin() + 4));
    EXPECT_EQ(got[0], kGmGameState);
}

TEST_F(NetScreensTest, ComputerPlayersOffTakesThemAndTheirUnitsAway)
{
    Duel();
    UiDriver d;
    d.Until([&] { return Opened(); }, 5000, "the host screen")
        .ClickRow(kHsBattlefieldList, 0)
        .Click(kHsComputers)
        .Until([&] { return Shown(kHsTribeList); }, 10000, "the tribe panel")
        .ClickRow(kHsTribeList, 0)
        .Until([&] { return Shown(kHsConfirm); }, 10000, "the confirm panel")
        .Click(kHsConfirm);
    ASSERT_EQ(Screens().Run(screen::kHostBattleDialog), 1);
    EXPECT_EQ(g_options.m_aiPlayers, 0);
    EXPECT_EQ(GetPlayer(3).controller, kControllerNone);
    EXPECT_EQ(g_unitTable.GetSlot(170), nullptr);
}

TEST_F(NetScreensTest, JoinListsTheSessionJoinsItAndTakesASuffixOnce)
{
    HostFar("Far game", 4, "Tester");
    int listedAfter = -1;
    UiDriver d;
    d.Until([&] { return Opened(); }, 5000, "the join screen")
        .Until([&] {
            auto* j = dynamic_cast<CJoinBattleDialog*>(ui::Dialog::Active());
            return j && !j->Sessions().empty();
        }, 4100, "the session within two timer ticks")
        .Do([&] { listedAfter = 1; })
        .ClickRow(kJnSessionList, 0)
        .Until([&] { return Shown(kJnTribeList); }, 10000, "the tribe panel")
        .ClickRow(kJnTribeList, 1)
        .Until([&] { return Shown(kJnConfirm); }, 10000, "the confirm panel")
        .Click(kJnConfirm);
    ASSERT_EQ(Screens().Run(screen::kJoinBattleDialog), 1);
    EXPECT_EQ(listedAfter, 1);
    EXPECT_EQ(g_gameMode, kModeJoin);
    EXPECT_EQ(g_appState, kStateBattleStart);
    EXPECT_EQ(g_callsign, "Tester X");
    EXPECT_EQ(GetPlayer(0).faction, 2);
    std::vector<plat::NetPlayer> players;
    far.EnumPlayers(&players);
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(players[1].name, "Tester X");
    // Back at the menu the player is "Tester" again, and that is what is kept.
    RestoreOwnCallsign();
    EXPECT_EQ(g_callsign, "Tester");
}

// Players on different networks meet by address: the join screen finds
// the session at the typed "host:port" (a port no broadcast asks at), joins
// it over the real backend and remembers the address for the next time.
TEST_F(NetScreensTest, JoinsASessionAtATypedAddressAndRemembersIt)
{
    UseInProcessNetwork(false);
    farClient.local = 1;
    std::mt19937 pick(static_cast<uint32_t>(getpid()));
    uint16_t port = 0;
    for (int attempt = 0; attempt < 20 && port == 0; ++attempt) {
        const auto p = static_cast<uint16_t>(20000 + pick() % 40000);
        if (p != plat::kNetDefaultPort && far.Create(plat::NetProvider::Internet, p) == plat::kNetOk &&
            far.HostSession("Far game", 4) == plat::kNetOk)
            port = p;
    }
    ASSERT_NE(port, 0);
    uint32_t id = 0;
    ASSERT_EQ(far.CreatePlayer(&id, "Owner"), plat::kNetOk);
    // The far machine answers on its own, as another machine does.
    std::atomic<bool> stop{false};
    std::thread farMachine([&] {
        while (!stop) {
            far.ReceiveAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const std::string address = "127.0.0.1:" + std::to_string(port);
    bool listedBeforeTyping = true;
    UiDriver d;
    d.Until([&] { return Opened(); }, 5000, "the join screen")
        .Wait(2500)
        .Do([&] { listedBeforeTyping = !dynamic_cast<CJoinBattleDialog*>(ui::Dialog::Active())->Sessions().empty(); })
        .Click(kJnAddress)
        .Type(address)
        .Until([&] {
            auto* j = dynamic_cast<CJoinBattleDialog*>(ui::Dialog::Active());
            return j && !j->Sessions().empty();
        }, 6000, "the session at the address")
        .ClickRow(kJnSessionList, 0)
        .Until([&] { return Shown(kJnTribeList); }, 10000, "the tribe panel")
        .ClickRow(kJnTribeList, 1)
        .Until([&] { return Shown(kJnConfirm); }, 10000, "the confirm panel")
        .Click(kJnConfirm);
    const int ended = Screens().Run(screen::kJoinBattleDialog);
    stop = true;
    farMachine.join();
    ASSERT_EQ(ended, 1);
    EXPECT_FALSE(listedBeforeTyping);
    EXPECT_TRUE(g_netSession.HasSession());
    EXPECT_FALSE(g_netSession.IsHost());
    EXPECT_EQ(g_netSession.SessionDesc().name, "Far game");
    EXPECT_EQ(app.ReadJoinAddress(), address);
    g_netSession.Close();

    // The next time the screen opens with it.
    std::string shown;
    UiDriver again;
    again.Until([&] { return Opened(); }, 5000, "the join screen again")
        .Do([&] { shown = ui::Dialog::Active()->Item(kJnAddress)->Text(); })
        .Click(kJnAbort);
    EXPECT_EQ(Screens().Run(screen::kJoinBattleDialog), 0);
    EXPECT_EQ(shown, address);
}

TEST_F(NetScreensTest, FullSessionIsNotOfferedForJoining)
{
    HostFar("Full game", 1, "Owner");
    EXPECT_FALSE(JoinOffered());
    EXPECT_EQ(g_appState, kStateMainMenu);
}

// A session of another version is listed but not offered for joining, and
// the player who picks it is told why (10 is version 1.0, this game's 11 is
// 1.1).
TEST_F(NetScreensTest, ASessionOfAnotherVersionIsRefusedSayingWhy)
{
    auto old = plat::LoopbackNetwork::Default().CreateTransport();
    plat::NetSessionDesc desc;
    desc.name = "Old game";
    desc.maxPlayers = 4;
    desc.user1 = 10;
    ASSERT_EQ(old->Host(desc), plat::kNetOk);
    plat::ClearMessageBoxLog();
    EXPECT_FALSE(JoinOffered());
    EXPECT_EQ(plat::MessageBoxLog(),
              (std::vector<std::string>{"Network failed. The session is of another version of the game (network "
                                        "version 1.0, this game's is 1.1): it cannot be joined."}));
    old->Close();
}

TEST_F(NetScreensTest, WaitingRoomAbortLeavesTheBattleStart)
{
    ASSERT_EQ(g_netSession.Create(plat::NetProvider::Loopback), plat::kNetOk);
    ASSERT_EQ(g_netSession.HostSession("Alone", 2), plat::kNetOk);
    g_gameMode = kModeHost;
    g_appState = kStateBattleStart;
    UiDriver d;
    d.Until([] { return ui::Dialog::Active() != nullptr; }, 1000, "the waiting room").Click(kStAbort);
    EXPECT_EQ(Screens().Run(screen::kStartBattleDialog), 0);
    EXPECT_EQ(g_appState, kStateLeaveBattle);
}

}  // namespace
