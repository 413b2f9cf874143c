#include "shell/battle_net_client.h"

#include <gtest/gtest.h>

#include "battlefield/map.h"
#include "effects/effect.h"
#include "engine/archive.h"
#include "engine/game_message.h"
#include "engine/gamemath.h"
#include "engine/palette.h"
#include "platform/clock.h"
#include "platform/net_loopback.h"
#include "shell/game_app.h"
#include "shell/game_doc.h"
#include "shell/main_frame.h"
#include "support/ascii_map.h"
#include "support/headless.h"
#include "support/loopback_battle.h"
#include "units/player.h"
#include "units/unit_hooks.h"
#include "units/unit_orders.h"
#include "units/unit_table.h"

namespace {

// The client as the turn protocol drives it, with a session of two loopback
// machines (this one and a peer that records what it receives).
class BattleClientTest : public LoopbackBattleTest {
protected:
    static std::vector<uint8_t> Stamped(std::vector<uint8_t> m, int sender)
    {
        m[1] = 1;
        m[2] = static_cast<uint8_t>(sender);
        m[3] = 1;
        return m;
    }
};

TEST_F(BattleClientTest, ChatShowsOnTheOtherMachinesOnlyAndIsBoundedByTheMessage)
{
    std::vector<uint8_t> chat = Stamped(MakeGameMessage(kGmChat), 2);
    chat.resize(6);
    for (char c : std::string("Bravo: hi")) chat.push_back(static_cast<uint8_t>(c));   // no terminator
    CMainFrame frame;
    g_battleNetClient.Execute(chat.data(), chat.size());
    EXPECT_EQ(frame.m_messageText, "Bravo: hi\n");
    // The sender's own line is not shown again.
    const auto own = Stamped(chat, 1);
    g_battleNetClient.Execute(own.data(), own.size());
    EXPECT_EQ(frame.m_messageText, "Bravo: hi\n");
}

// Lines beyond the twenty shown wait their turn; the oldest goes once more
// than 5000 ms have passed since the last change.
TEST_F(BattleClientTest, MessageLinesWaitBeyondTheShownOnesAndExpireOldestFirstAfterFiveSeconds)
{
    CMainFrame frame;
    for (int i = 0; i < 25; ++i) frame.AddMessageLine("line " + std::to_string(i));
    EXPECT_EQ(std::count(frame.m_messageText.begin(), frame.m_messageText.end(), '\n'), 25);
    EXPECT_EQ(frame.m_messageText.rfind("line 0\n", 0), 0u);
    frame.AddMessageLine("");   // no time has passed: nothing goes
    EXPECT_EQ(frame.m_messageText.rfind("line 0\n", 0), 0u);
    plat::AdvanceManualClock(5000);
    frame.AddMessageLine("");   // exactly 5000 ms: still there
    EXPECT_EQ(frame.m_messageText.rfind("line 0\n", 0), 0u);
    plat::AdvanceManualClock(1);
    frame.AddMessageLine("");
    EXPECT_EQ(frame.m_messageText.rfind("line 1\n", 0), 0u);
    EXPECT_EQ(std::count(frame.m_messageText.begin(), frame.m_messageText.end(), '\n'), 24);
    plat::AdvanceManualClock(5000);
    frame.AddMessageLine("");   // the change just now restarts the wait
    EXPECT_EQ(frame.m_messageText.rfind("line 1\n", 0), 0u);
}

TEST_F(BattleClientTest, EndOfTurnAimsTheSendersSelectedUnitsThatAreNotAttacking)
{
    auto unit = [](int id, int player, uint32_t flags) {
        auto* u = new CUnit;
        u->health_max = u->health_curr = 50;
        u->footprint = 4;
        u->move_mode = MOVE_FOOT;
        u->player_id = static_cast<uint8_t>(player);
        g_unitTable.PutUnitAt(id, u);
        u->SetPos(16 + 32 * id, 16);
        u->flags |= flags;
        return u;
    };
    CUnit* aimed = unit(1, 2, UNIT_SELECTED);
    CUnit* idle = unit(2, 2, 0);
    CUnit* busy = unit(3, 2, UNIT_SELECTED | UNIT_ATTACKING);
    CUnit* foreign = unit(4, 1, UNIT_SELECTED);
    const auto eot = Stamped(MakeGameMessage(kGmEndOfTurn, 0, 100, 40), 2);
    g_battleNetClient.Execute(eot.data(), eot.size());
    EXPECT_EQ(aimed->target.x, 100);
    EXPECT_EQ(aimed->target.y, 40);
    EXPECT_EQ(idle->target.x, -1);
    EXPECT_NE(busy->target.x, 100);
    EXPECT_EQ(foreign->target.x, -1);
}

TEST_F(BattleClientTest, RemovalsAndResetsNameTheirTargetWithinRange)
{
    auto* u = new CUnit;
    u->player_id = 2;
    g_unitTable.PutUnitAt(7, u);
    GetPlayer(2).credits = 900;
    for (auto m : {MakeGameMessage(kGmRemoveUnit, 300), MakeGameMessage(kGmResetPlayer, 9),
                   MakeGameMessage(kGmRemoveEffect, 600)}) {
        m = Stamped(m, 2);
        g_battleNetClient.Execute(m.data(), m.size());
    }
    EXPECT_NE(g_unitTable.GetSlot(7), nullptr);
    EXPECT_EQ(GetPlayer(2).credits, 900);
    for (auto m : {MakeGameMessage(kGmRemoveUnit, 7), MakeGameMessage(kGmResetPlayer, 2)}) {
        m = Stamped(m, 2);
        g_battleNetClient.Execute(m.data(), m.size());
    }
    EXPECT_EQ(g_unitTable.GetSlot(7), nullptr);
    EXPECT_EQ(GetPlayer(2).credits, 0);
}

// The local player's record arriving with its base still to be set places
// its headquarters there: at once in single play, sent to the peers as a
// unit message in a network battle.
TEST_F(BattleClientTest, TheLocalRecordWithAnOpenBasePlacesTheHeadquarters)
{
    struct SendingHooks : UnitHooks {
        bool network = false;
        std::vector<std::string> sent;   // class names
        bool IsNetworkGame() const override { return network; }
        bool SendUnit(int id) override
        {
            sent.push_back(g_unitTable.GetSlot(id)->GetRuntimeClass()->m_lpszClassName);
            return true;
        }
    } hooks;
    SetUnitHooks(&hooks);
    // Player 1's record as the host's set-up marks a headquarters still to
    // be placed, as a message.
    const auto markedRecord = [] {
        CPlayer record = GetPlayer(1);
        record.base_x = 320;
        record.base_y = -320;
        record.SetFaction(1);
        std::swap(record, GetPlayer(1));
        std::vector<uint8_t> m = GetPlayer(1).BuildRecordMessage(1);
        std::swap(record, GetPlayer(1));
        return m;
    };
    for (bool network : {false, true}) {
        SCOPED_TRACE(network);
        hooks.network = network;
        g_unitTable.ClearAll();
        std::string field;
        for (int y = 0; y < 16; ++y) field += std::string(16, '.') + "\n";
        LoadAsciiMap(field);
        const std::vector<uint8_t> m = markedRecord();
        g_battleNetClient.Execute(m.data(), m.size());
        // The headquarters stands on the free cell the search found (one up
        // and to the left), but the base stays as the host gave it: the other
        // peers, who execute the same record, do not know that cell.
        EXPECT_EQ(GetPlayer(1).base_x, 320);
        EXPECT_EQ(GetPlayer(1).base_y, 320);
        if (network) {
            EXPECT_EQ(hooks.sent, (std::vector<std::string>{"CEnforcerHQ"}));
            EXPECT_EQ(g_unitTable.GetHighestId(), 0);
        } else {
            const int hq = g_unitTable.FindPlayerHQ(1);
            ASSERT_NE(hq, 0);
            EXPECT_EQ(g_unitTable.GetSlot(hq)->pos.x, 288);
            EXPECT_EQ(g_unitTable.GetSlot(hq)->pos.y, 288);
        }
    }
    // Another peer executing the record takes the same base and places
    // nothing.
    g_unitTable.ClearAll();
    hooks.sent.clear();
    const int local = g_localPlayer;
    g_localPlayer = 2;
    const std::vector<uint8_t> m = markedRecord();
    g_battleNetClient.Execute(m.data(), m.size());
    EXPECT_EQ(GetPlayer(1).base_x, 320);
    EXPECT_EQ(GetPlayer(1).base_y, 320);
    EXPECT_TRUE(hooks.sent.empty());
    EXPECT_EQ(g_unitTable.FindPlayerHQ(1), 0);
    g_localPlayer = local;
    SetUnitHooks(nullptr);
}

// A joining machine receives the battle: it finds itself by its callsign,
// announces its record and the end of the turn before the battle's turn,
// and stands at the battle's turn.
TEST_F(BattleClientTest, AGameStateSeatsTheJoinerByItsCallsign)
{
    g_gameDoc.turn = 40;
    const auto state = g_gameDoc.MakeGameStateMessage();
    g_gameDoc.ResetForNewGame();
    g_callsign = "Bravo";
    g_localPlayer = 0;
    g_gameMode = kModeJoin;
    g_battleNetClient.ReceiveGameState(state.data(), state.size());
    EXPECT_EQ(g_localPlayer, 2);
    EXPECT_EQ(g_gameDoc.turn, 40);
    EXPECT_EQ(g_map.GetWidth(), 8);
    EXPECT_EQ(g_randomSeed, 1u);
    const auto got = PeerReceived();
    // A player record is not sent to a peer whose player is this one's; the
    // end of turn announces turn 40.
    bool endOfTurn = false;
    for (const auto& m : got)
        if (!m.empty() && m[0] == kGmEndOfTurn) {
            endOfTurn = true;
            EXPECT_EQ(m[1], 40);
            EXPECT_EQ(m[2], 2);
        }
    EXPECT_TRUE(endOfTurn);
}

}  // namespace

namespace {

CUnit* PlaceOrderUnit(int id, int player, MapPoint at)
{
    auto* u = new CUnit;
    u->health_max = u->health_curr = 50;
    u->footprint = 4;
    u->move_mode = MOVE_FOOT;
    u->player_id = static_cast<uint8_t>(player);
    u->pos = at;
    g_unitTable.PutUnitAt(id, u);
    return u;
}

TEST_F(BattleClientTest, OrdersAndUnitsOfATurnReachTheUnitsOfTheirSender)
{
    CUnit* own = PlaceOrderUnit(1, 1, {16, 16});
    CUnit* theirs = PlaceOrderUnit(129, 2, {80, 48});
    own->SetSelected(1);
    theirs->SetSelected(1);

    const auto move = Stamped(MakeGameMessage(kGmMove, 0, 200, 48), 1);
    g_battleNetClient.Execute(move.data(), move.size());
    EXPECT_EQ(own->dest.x, 200);
    EXPECT_EQ(theirs->dest.x, -1);
    const auto deselect = Stamped(MakeGameMessage(kGmSelect, 129, 0), 1);
    g_battleNetClient.Execute(deselect.data(), deselect.size());
    EXPECT_TRUE(theirs->IsSelected());   // not the sender's unit

    auto unit = Stamped(BuildUnitMessage(1), 1);
    unit[4] = 5;   // stored at id 5 on every machine
    g_battleNetClient.Execute(unit.data(), unit.size());
    ASSERT_NE(g_unitTable.GetSlot(5), nullptr);
    EXPECT_EQ(g_unitTable.GetSlot(5)->player_id, 1);
    g_unitTable.ClearAll();
}

// A unit message and a removal speak for their sender: its own units, into
// an empty slot or one of its own; the host (this machine's player 1) for
// anybody's.
TEST_F(BattleClientTest, UnitsAndRemovalsComeFromTheirOwnerOrTheHost)
{
    ASSERT_EQ(g_netSession.HostPlayer(), 1);
    struct Case {
        const char* what;
        int sender, owner, occupant;   // occupant 0: the slot is empty
        bool taken;
    };
    const Case cases[] = {
        {"its own unit into an empty slot", 2, 2, 0, true},
        {"its own unit over one of its own", 2, 2, 2, true},
        {"another's unit", 2, 1, 0, false},
        {"its own unit over another's", 2, 2, 1, false},
        {"the host, anybody's unit over anybody's", 1, 2, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_unitTable.ClearAll();
        PlaceOrderUnit(1, c.owner, {16, 16});
        auto msg = Stamped(BuildUnitMessage(1), c.sender);
        msg[4] = 9;   // for slot 9
        g_unitTable.ClearAll();
        if (c.occupant) PlaceOrderUnit(9, c.occupant, {80, 16})->health_curr = 7;
        g_battleNetClient.Execute(msg.data(), msg.size());
        ASSERT_NE(g_unitTable.GetSlot(9) != nullptr, !c.taken && !c.occupant);
        if (c.taken) {
            EXPECT_EQ(g_unitTable.GetSlot(9)->player_id, c.owner);
        } else if (c.occupant) {
            EXPECT_EQ(g_unitTable.GetSlot(9)->health_curr, 7);   // the unit that was there
        }
    }
    struct Removal {
        int sender, owner;
        bool removed;
    };
    for (const Removal& r : {Removal{2, 2, true}, Removal{2, 1, false}, Removal{1, 2, true}}) {
        SCOPED_TRACE("player " + std::to_string(r.sender) + " removes a unit of player " + std::to_string(r.owner));
        g_unitTable.ClearAll();
        PlaceOrderUnit(9, r.owner, {80, 16});
        const auto remove = Stamped(MakeGameMessage(kGmRemoveUnit, 9), r.sender);
        g_battleNetClient.Execute(remove.data(), remove.size());
        EXPECT_EQ(g_unitTable.GetSlot(9) == nullptr, r.removed);
    }
    g_unitTable.ClearAll();
}

// Which machine speaks for a player is this machine's own knowledge, from
// the host's battle: a record that arrives changes the player, never its
// network id.
TEST_F(BattleClientTest, ARecordNeverChangesThePlayersNetworkId)
{
    const int32_t id = GetPlayer(2).network_id;
    ASSERT_NE(id, 0);
    CPlayer record = GetPlayer(2);
    record.SetName("Bravo Two");
    record.network_id = id + 40;
    const auto msg = Stamped(record.BuildRecordMessage(2), 2);
    g_battleNetClient.Execute(msg.data(), msg.size());
    EXPECT_EQ(GetPlayer(2).GetName(), "Bravo Two");
    EXPECT_EQ(GetPlayer(2).network_id, id);
}

TEST_F(BattleClientTest, SelectionsPastATurnsCapWaitInsteadOfEndingTheBattle)
{
    g_appState = kStateBattle;
    for (int id = 1; id <= 70; ++id) PlaceOrderUnit(id, 1, {-1, 0})->SetSelected(1);
    g_unitTable.SelectAllOfPlayer(0, 1);   // 70 deselections in one turn
    EXPECT_GE(g_netSession.HeldCount(), 70u - NetSession::kMaxOrdersPerTurn);
    EXPECT_EQ(g_appState, kStateBattle);
    EXPECT_TRUE(g_unitTable.GetSlot(70)->IsSelected());   // until its turn runs
    g_unitTable.ClearAll();
    g_appState = kStateDisplay;
}

}  // namespace
