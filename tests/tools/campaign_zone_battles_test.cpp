// Zone battles of a small campaign generated from the data set's stock
// battlefields and designs, played without a window: the raider of a
// defence battle comes for the zone's headquarters, the civilians of an
// attacked zone defend it with their own designs, and a player who brings
// what the campaign lets him buy and sends it at the zone's headquarters
// takes a civilian zone and a computer tribe's zone within the quarter of
// an hour a zone battle is meant to take.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "campaign/campaign.h"
#include "campaign/campaign_screen.h"
#include "shell/game_app.h"
#include "shell/game_doc.h"
#include "shell/game_view.h"
#include "support/campaign_on_data_set.h"
#include "support/data_files.h"
#include "support/temp_dir.h"
#include "tools/battle_runner.h"
#include "units/player.h"
#include "units/unit_catalog.h"
#include "units/unit_orders.h"
#include "units/unit_table.h"
#include "units/vehicle.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiveMinutes = 15000;   // steps of 20 ms

class CampaignZoneBattles : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(kDataDir + "/.generated")) GTEST_SKIP() << "no generated data set at " << kDataDir;
        battle = SetUpCampaignOnDataSet(dir);
        NewCampaign(123457);
    }
    // A new campaign of four tribes on 16 zones, generated at `clock`.
    void NewCampaign(int32_t clock, int tribe = 2)
    {
        CCampaign::SetClock([clock] { return clock; });
        CCampaign& c = g_campaign;
        c.tribeCount = 4;
        c.zoneCount = 16;
        c.difficulty = 4;
        g_playerTable[0].faction = tribe;   // the set-up's tribe choice
        g_localPlayer = 0;
        g_gameMode = kModeSingle;
        c.NewCampaign();
        ASSERT_EQ(c.zones[c.currentZone].owner, c.localSide);
    }
    void TearDown() override
    {
        CCampaign::SetClock(nullptr);
        g_campaign.DeleteLiftedUnits();
        g_callsign.clear();
        g_gameMode = kModeSingle;
        g_appState = kStateIdle;
    }

    // The live units of `player` other than its headquarters.
    static int MobileUnitsOf(int player)
    {
        int n = 0;
        for (int id = 1; id <= g_unitTable.GetHighestId(); ++id)
            if (const CUnit* u = g_unitTable.GetSlot(id); u && u->player_id == player && u->health_curr > 0 && !u->IsHQ())
                ++n;
        return n;
    }

    void DefendAndWaitForTheRaider();
    int CarryInto(int target, int dx, int dy, int playedSteps = 0);
    void AttackFromTheStartZone(int target, int dx, int dy);
    // A civilian zone beside the start zone and the side to enter it from;
    // -1 when there is none.
    static int CivilianNeighbour(int* dx, int* dy);

    CGameApp app;
    TempDir dir;
    std::unique_ptr<HeadlessBattle> battle;
};

TEST_F(CampaignZoneBattles, RaiderOfADefenceComesForTheHeadquarters)
{
    // Campaigns of other clocks: other battlefields, sides and raiders.
    for (const int32_t clock : {123457, 65536, 900001}) {
        SCOPED_TRACE("campaign of clock " + std::to_string(clock));
        NewCampaign(clock);
        DefendAndWaitForTheRaider();
    }
}

void CampaignZoneBattles::DefendAndWaitForTheRaider()
{
    CCampaign& c = g_campaign;
    const int zone = c.currentZone;
    c.zones[zone].attacker = c.localSide == 1 ? 2 : 1;
    g_gameMode = kModeCampaign;
    c.StartZoneBattle(zone, 0, 0);
    g_appState = kStateBattle;
    ASSERT_EQ(g_localPlayer, 2);
    ASSERT_GT(MobileUnitsOf(1), 0) << "the raider brought no force";
    const CUnit* hq = nullptr;
    for (int id = 1; id <= g_unitTable.GetHighestId() && !hq; ++id)
        if (const CUnit* u = g_unitTable.GetSlot(id); u && u->player_id == 2 && u->IsHQ()) hq = u;
    ASSERT_NE(hq, nullptr);
    const int hqX = hq->pos.x, hqY = hq->pos.y;
    // The raider's base is 256 pixels from an edge, the zone's headquarters
    // in the middle: a raider within eight cells of them has come.
    const auto arrived = [&] {
        for (int id = 1; id <= g_unitTable.GetHighestId(); ++id) {
            const CUnit* u = g_unitTable.GetSlot(id);
            if (!u || u->player_id != 1 || u->IsHQ() || u->pos.x < 0) continue;
            const int64_t dx = u->pos.x - hqX, dy = u->pos.y - hqY;
            if (dx * dx + dy * dy < int64_t{256} * 256) return true;
        }
        return false;
    };
    int steps = 0;
    for (; steps < kFiveMinutes && !arrived(); steps += 50) battle->Run(50);
    EXPECT_TRUE(arrived()) << "no raider came within eight cells of the headquarters in five minutes";
}

int CampaignZoneBattles::CivilianNeighbour(int* dx, int* dy)
{
    const CCampaign& c = g_campaign;
    for (int d = campmap::kUp; d <= campmap::kRight; ++d) {
        const int n = campmap::Neighbour(c, c.currentZone, d);
        if (n != c.currentZone && c.zones[n].owner == 0) {
            campmap::EntrySide(d, dx, dy);
            return n;
        }
    }
    return -1;
}

TEST_F(CampaignZoneBattles, CiviliansDefendTheirZoneWithCivilianDesigns)
{
    CCampaign& c = g_campaign;
    int dx = 0, dy = 0;
    const int target = CivilianNeighbour(&dx, &dy);
    ASSERT_GE(target, 0) << "no civilian zone beside the start zone";
    g_gameMode = kModeCampaign;
    c.StartZoneBattle(target, dx, dy);
    const int local = g_localPlayer;
    const int defender = local == 1 ? 2 : 1;
    ASSERT_EQ(GetPlayer(defender).GetName(), "Civilian");
    EXPECT_EQ(GetPlayer(defender).faction, 0);
    // Three minutes of the civilians spending their zone's treasury.
    battle->Run(9000);
    int units = 0;
    for (int id = 1; id <= g_unitTable.GetHighestId(); ++id) {
        const CUnit* u = g_unitTable.GetSlot(id);
        if (!u || u->player_id != defender) continue;
        ++units;
        EXPECT_EQ(u->clan_id, 0) << "unit " << id << " is of tribe " << int{u->clan_id};
    }
    EXPECT_GT(units, 4) << "the civilians bought nothing";
}

// The designs the local player may buy (his tribe's warriors, vehicles of
// his tribe or none), dearest first.
std::vector<UnitCatalogEntry> Purchasable(int tribe)
{
    g_unitCatalog.Build();
    std::vector<UnitCatalogEntry> list;
    for (const UnitCatalogEntry& e : g_unitCatalog.Entries()) {
        const bool warrior = e.extension == ".UNW";
        if (e.cost > 0 && e.extension != ".UNB" && (e.tribe == tribe || (!warrior && e.tribe == 0))) list.push_back(e);
    }
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.cost > b.cost; });
    return list;
}

// Buys the dearest designs `player` can pay for while his credits stay at
// `keep` or above.
void BuyDearest(const std::vector<UnitCatalogEntry>& list, int player, int keep)
{
    for (const UnitCatalogEntry& e : list)
        while (GetPlayer(player).credits - e.cost >= keep && BuyUnit(e.name, player)) g_unitCatalog.SetPurchaseReady(1);
}

// As a player would: in the start zone the treasury buys the dearest units
// the campaign allows and at most twelve of them (a box selects no more)
// are carried into `target`, entered from (dx, dy), after `playedSteps`
// of the start zone's battle.  The number carried.
int CampaignZoneBattles::CarryInto(int target, int dx, int dy, int playedSteps)
{
    CCampaign& c = g_campaign;
    const int home = c.currentZone;
    g_gameMode = kModeCampaign;
    c.StartZoneBattle(home, 0, 0);
    const std::vector<UnitCatalogEntry> list = Purchasable(c.sides[c.localSide].faction);
    EXPECT_FALSE(list.empty());
    BuyDearest(list, g_localPlayer, GetPlayer(g_localPlayer).credits / 5);
    if (playedSteps > 0) battle->Run(playedSteps);
    int selected = 0;
    for (int id = 1; id <= g_unitTable.GetHighestId() && selected < 12; ++id)
        if (CUnit* u = g_unitTable.GetSlot(id); u && u->player_id == g_localPlayer && u->GetMoveMode() != MOVE_NONE) {
            u->SetSelected(1);
            ++selected;
        }
    g_gameDoc.winner = 0;
    c.SettleBattle();
    c.LiftSelectedUnits(home);
    c.currentZone = target;
    c.StartZoneBattle(target, dx, dy);
    return selected;
}

// The units carried into `target`, what the attack's credits buy joins
// them, and every five seconds all of them go for the zone's headquarters,
// then for its other buildings.
void CampaignZoneBattles::AttackFromTheStartZone(int target, int dx, int dy)
{
    CCampaign& c = g_campaign;
    ASSERT_GT(CarryInto(target, dx, dy), 0);
    const int local = g_localPlayer;
    BuyDearest(Purchasable(c.sides[c.localSide].faction), local, 0);
    const auto enemyBuilding = [&](bool headquarters) -> const CUnit* {
        for (int id = 1; id <= g_unitTable.GetHighestId(); ++id)
            if (const CUnit* u = g_unitTable.GetSlot(id); u && u->player_id != local && u->health_curr > 0 && u->pos.x >= 0 &&
                                                          IsUnitOfKind(u, UnitKind::Building) && u->IsHQ() == headquarters)
                return u;
        return nullptr;
    };
    g_appState = kStateBattle;
    constexpr int kQuarterHour = 45000;   // steps of 20 ms
    HeadlessBattle::Result result;
    for (int steps = 0; steps < kQuarterHour && result.winner == 0; steps += 250) {
        const CUnit* goal = enemyBuilding(true);
        if (!goal) goal = enemyBuilding(false);
        for (int id = 1; goal && id <= g_unitTable.GetHighestId(); ++id) {
            const CUnit* u = g_unitTable.GetSlot(id);
            if (!u || u->player_id != local || u->health_curr == 0 || u->GetMoveMode() == MOVE_NONE || u->IsAboard()) continue;
            if (goal->IsVisibleTo(local)) ExecAttack(id, goal->pos.x, goal->pos.y, local);
            else ExecMove(id, goal->pos.x, goal->pos.y, local);
        }
        result = battle->RunToResult(250);
    }
    ASSERT_EQ(result.winner, local) << "the zone was not taken within a quarter of an hour";
    c.SettleBattle();
    EXPECT_EQ(c.zones[target].owner, c.localSide);
}

TEST_F(CampaignZoneBattles, AnAttackIsWonWithinAQuarterOfAnHour)
{
    // A civilian zone beside the start zone, entered from the side the
    // units come from, and a computer tribe's start zone from a side drawn.
    const struct {
        int32_t clock;
        int tribe;
        bool civilian;
    } cases[] = {{65536, 6, true}, {123457, 3, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.civilian ? "civilian" : "tribe") + " zone, clock " + std::to_string(k.clock));
        NewCampaign(k.clock, k.tribe);
        CCampaign& c = g_campaign;
        int dx = 0, dy = 0;
        int target = k.civilian ? CivilianNeighbour(&dx, &dy) : -1;
        for (int z = 0; z < c.zoneCount && !k.civilian && target < 0; ++z)
            if (c.zones[z].owner != 0 && c.zones[z].owner != c.localSide) target = z;
        ASSERT_GE(target, 0);
        AttackFromTheStartZone(target, dx, dy);
    }
}

TEST_F(CampaignZoneBattles, UnitsCarriedOutOfALongBattleSetOffAtOnce)
{
    // Units that spent five minutes in the start zone's battle are carried
    // into a zone whose battle has just begun: each vehicle keeps a charged
    // engine, and every one of them walks or drives off toward the zone's
    // headquarters on its first move order, none waiting for the new
    // battle's clock to reach the one it left.
    NewCampaign(65536, 6);
    int dx = 0, dy = 0;
    const int target = CivilianNeighbour(&dx, &dy);
    ASSERT_GE(target, 0);
    ASSERT_GT(CarryInto(target, dx, dy, kFiveMinutes), 0);
    const int local = g_localPlayer;
    g_appState = kStateBattle;
    struct Start {
        int id;
        MapPoint pos;
    };
    std::vector<Start> carried;
    int vehicles = 0;
    for (int id = 1; id <= g_unitTable.GetHighestId(); ++id) {
        const CUnit* u = g_unitTable.GetSlot(id);
        if (!u || u->player_id != local || u->IsHQ() || u->pos.x < 0) continue;
        carried.push_back({id, u->pos});
        if (const auto* v = dynamic_cast<const CVehicle*>(u)) {
            ++vehicles;
            EXPECT_GT(v->power, 0) << "vehicle " << id << " came without power";
        }
    }
    ASSERT_GT(vehicles, 0) << "no vehicle was carried";
    const CUnit* hq = nullptr;
    for (int id = 1; id <= g_unitTable.GetHighestId() && !hq; ++id)
        if (const CUnit* u = g_unitTable.GetSlot(id); u && u->player_id != local && u->IsHQ()) hq = u;
    ASSERT_NE(hq, nullptr);
    for (const Start& s : carried) ExecMove(s.id, hq->pos.x, hq->pos.y, local);
    battle->Run(500);   // ten seconds
    for (const Start& s : carried) {
        const CUnit* u = g_unitTable.GetSlot(s.id);
        ASSERT_NE(u, nullptr);
        EXPECT_TRUE(u->pos.x != s.pos.x || u->pos.y != s.pos.y)
            << "unit " << s.id << " stood still; its clock " << u->last_time << ", the battle's " << battle->GameClock();
    }
}

// Quitting as a player does, through the battle view's quit and the box it
// asks (a box without a display answers yes), then the battle's clock
// until it ends: the winner and the end text.
HeadlessBattle::Result Quit(HeadlessBattle& battle)
{
    g_appState = kStateBattle;
    CGameView view;
    view.QuitBattle();
    const HeadlessBattle::Result result = battle.RunToResult(500);   // ten seconds of the game
    // The result screen took the document's clock: the map screen starts
    // the zone's afresh before settling.
    g_gameDoc.startTime = 0;
    return result;
}

TEST_F(CampaignZoneBattles, QuittingAnAttackLosesItWithTheUnitsCarriedIn)
{
    // Quitting gives up the battle: the units brought in are killed by the
    // quit and none comes home, the zone stays its owner's.  The text says
    // that the player left, the score table has his side's row.
    NewCampaign(65536, 6);
    CCampaign& c = g_campaign;
    const int home = c.currentZone;
    int dx = 0, dy = 0;
    const int target = CivilianNeighbour(&dx, &dy);
    ASSERT_GE(target, 0);
    const int carried = CarryInto(target, dx, dy);
    const int local = g_localPlayer;
    ASSERT_GT(carried, 0);
    ASSERT_EQ(MobileUnitsOf(local), carried);
    const int leftHome = c.zones[home].warriors + c.zones[home].vehicles;
    battle->Run(1500);   // half a minute into the battle
    const HeadlessBattle::Result result = Quit(*battle);
    ASSERT_NE(result.winner, 0) << "the quit ended nothing";
    EXPECT_NE(result.winner, local);
    EXPECT_EQ(result.reason, "Tester has left game.");
    EXPECT_EQ(GetPlayer(local).GetName(), "Tester");   // a named player has a row
    EXPECT_LE(local, g_gameDoc.players);
    EXPECT_EQ(MobileUnitsOf(local), 0);
    c.SettleBattle();
    EXPECT_EQ(c.zones[target].owner, 0);
    EXPECT_EQ(c.zones[target].attacker, 0);
    for (const CUnit* u : c.lifted) EXPECT_EQ(u, nullptr);
    // The zone's file keeps only their wrecks, the start zone what stayed.
    ASSERT_EQ(g_gameDoc.LoadBattlefield(c.ZoneFilePath(target), "Nothing"), 1) << g_gameDoc.LastError();
    EXPECT_EQ(g_unitTable.CountLiveUnits(local), 0);
    c.VisitZone(home);
    EXPECT_EQ(c.zones[home].warriors + c.zones[home].vehicles, leftHome);
}

TEST_F(CampaignZoneBattles, QuittingADefenceLeavesTheZoneToTheRaider)
{
    CCampaign& c = g_campaign;
    const int zone = c.currentZone;
    const int raider = c.localSide == 1 ? 2 : 1;
    c.zones[zone].attacker = raider;
    g_gameMode = kModeCampaign;
    c.StartZoneBattle(zone, 0, 0);
    const HeadlessBattle::Result result = Quit(*battle);
    EXPECT_EQ(result.winner, 1);
    EXPECT_EQ(result.reason, "Tester has left game.");
    c.SettleBattle();
    EXPECT_EQ(c.zones[zone].owner, raider);
    EXPECT_EQ(c.zones[zone].attacker, 0);
}

}  // namespace
