// The host, join and waiting-room screens over the in-process loopback
// network: one side through the screens, the other a session of its own.
#include "setup_fixture.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <thread>

#include "engine/game_message.h"
#include "frontend/net_screens.h"
#include "frontend/settings_screens.h"
#include "platform/msgbox.h"
#include "platform/net_loopback.h"
#include "shell/net_session.h"
#include "support/game_port.h"
#include "support/idle_session_client.h"
#include "support/relay_transport.h"
#include "units/unit_table.h"

namespace {

// The far side of the network: records every game message it receives.
struct RecordingClient : IdleSessionClient {
    void ReceiveGameState(const uint8_t* msg, size_t size) override { states.emplace_back(msg, msg + size); }
    std::vector<std::vector<uint8_t>> states;
};

// The joiner's side of a busy network: answers to a look for sessions come
// in any order, and one that comes too late misses the look.
class LookingTransport : public RelayTransport {
public:
    using RelayTransport::RelayTransport;
    std::set<std::string> late;   // sessions, by name, whose answers miss the looks
    bool newestFirst = false;     // the latest hosting answers first
    int looks = 0;

    uint32_t EnumSessions(const std::string& a, int t, std::vector<plat::NetSessionDesc>* o) override
    {
        ++looks;
        const uint32_t r = Inner()->EnumSessions(a, t, o);
        std::erase_if(*o, [&](const plat::NetSessionDesc& s) { return late.count(s.name) > 0; });
        if (newestFirst) std::reverse(o->begin(), o->end());
        return r;
    }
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
    // The join screen lists a session.
    static bool Listed()
    {
        auto* j = dynamic_cast<CJoinBattleDialog*>(ui::Dialog::Active());
        return j && !j->Sessions().empty();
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
            .Until(Listed, 4100, "the session")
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
        .Until(Listed, 4100, "the session within two timer ticks")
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
// The screen's broadcast goes to a game port of the test's own, where no
// other test hosts.
TEST_F(NetScreensTest, JoinsASessionAtATypedAddressAndRemembersIt)
{
    UseInProcessNetwork(false);
    const OwnGamePort gamePort;
    ASSERT_NE(gamePort.Port(), 0) << "no free network port";
    farClient.local = 1;
    uint16_t port = 0;
    for (int attempt = 0; attempt < 20 && port == 0; ++attempt) {
        const uint16_t p = FreeUdpPort(gamePort.Port());
        if (p != 0 && far.Create(plat::NetProvider::Internet, p) == plat::kNetOk &&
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
    // The screen asks the far machine again every two seconds of the test's
    // time, waiting a moment of real time for the answer each time: on a
    // busy machine an answer may come too late for one asking (the session
    // then leaves the list until the next), so the waits leave room for
    // many.
    constexpr uint32_t kRealNetworkMs = 60000;
    bool listedBeforeTyping = true;
    UiDriver d;
    d.Until([&] { return Opened(); }, 5000, "the join screen")
        .Wait(2500)
        .Do([&] { listedBeforeTyping = !dynamic_cast<CJoinBattleDialog*>(ui::Dialog::Active())->Sessions().empty(); })
        .Click(kJnAddress)
        .Type(address)
        .Until(Listed, kRealNetworkMs, "the session at the address")
        .ClickRow(kJnSessionList, 0)
        .Until([&] { return Shown(kJnTribeList); }, kRealNetworkMs, "the tribe panel")
        .ClickRow(kJnTribeList, 1)
        .Until([&] { return Shown(kJnConfirm); }, kRealNetworkMs, "the confirm panel")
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


// The session the player chose stays chosen, with its confirm panel, through
// every look that lists it, wherever it stands in the list; a look it misses
// clears both, and the next answer from that hosting brings them back.
TEST_F(NetScreensTest, TheChosenSessionStaysChosenThroughEveryLookThatListsIt)
{
    HostFar("Far game", 4, "Owner");
    auto wire = std::make_unique<LookingTransport>(plat::LoopbackNetwork::Default().CreateTransport());
    LookingTransport* look = wire.get();
    ASSERT_EQ(g_netSession.Create(std::move(wire)), plat::kNetOk);
    auto other = plat::LoopbackNetwork::Default().CreateTransport();

    struct Seen {
        std::vector<std::string> rows;
        std::string chosen;   // the selected row's text
        bool joinable = false, confirm = false;
    };
    std::vector<Seen> seen;
    auto record = [&] {
        auto* j = dynamic_cast<CJoinBattleDialog*>(ui::Dialog::Active());
        auto* list = dynamic_cast<ui::ListBoxControl*>(j->Item(kJnSessionList));
        Seen now;
        for (int i = 0; i < list->Count(); ++i) now.rows.push_back(list->GetText(i));
        now.chosen = list->GetText(list->GetCurSel());
        now.joinable = j->Joinable();
        now.confirm = Shown(kJnConfirm);
        seen.push_back(now);
    };
    // Changes what the next look finds, lets one look answer and the panels
    // settle (well before the next look), and records the screen.
    int looksBefore = 0;
    UiDriver d;
    auto nextLook = [&](std::function<void()> change) {
        d.Do([&, change] {
             change();
             looksBefore = look->looks;
         })
            .Until([&] { return look->looks > looksBefore; }, 2500, "a look for sessions")
            .Wait(1000)
            .Do(record);
    };
    d.Until([&] { return Opened(); }, 5000, "the join screen")
        .Until(Listed, 4100, "the session")
        .ClickRow(kJnSessionList, 0)
        .Until([&] { return Shown(kJnTribeList); }, 10000, "the tribe panel")
        .ClickRow(kJnTribeList, 1)
        .Until([&] { return Shown(kJnConfirm); }, 10000, "the confirm panel");
    nextLook([] {});
    nextLook([&] {
        // A new session answers before the chosen one.
        plat::NetSessionDesc desc;
        desc.name = "Other game";
        desc.maxPlayers = 4;
        desc.user1 = kSessionVersion;
        ASSERT_EQ(other->Host(desc), plat::kNetOk);
        look->newestFirst = true;
    });
    nextLook([&] { look->late = {"Far game"}; });
    nextLook([&] { look->late.clear(); });
    d.Click(kJnConfirm);
    const int ended = Screens().Run(screen::kJoinBattleDialog);
    const std::vector<Seen> expected{
        {{"Far game"}, "Far game", true, true},
        {{"Other game", "Far game"}, "Far game", true, true},
        {{"Other game"}, "", false, false},
        {{"Other game", "Far game"}, "Far game", true, true},
    };
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(seen[i].rows, expected[i].rows) << "look " << i;
        EXPECT_EQ(seen[i].chosen, expected[i].chosen) << "look " << i;
        EXPECT_EQ(seen[i].joinable, expected[i].joinable) << "look " << i;
        EXPECT_EQ(seen[i].confirm, expected[i].confirm) << "look " << i;
    }
    // The confirm joins the chosen session, not the row it first stood in.
    ASSERT_EQ(ended, 1);
    ASSERT_EQ(g_netSession.GetSessionDesc(), plat::kNetOk);
    EXPECT_EQ(g_netSession.SessionDesc().name, "Far game");
    other->Close();
}


}  // namespace
