// Defences in the stock campaigns of the generated data set, entered as a
// player enters them: the campaign loaded and seated as its set-up does, the
// map screen entered, a computer side's attack pending on a zone of the
// player, the zone picked on the map and its battle entered with a double
// click, then the battle played on the manual clock.  Within a minute of
// game time every armed unit of the raider's force comes near the zone's
// headquarters (or the force hits them first), from whichever edge it
// arrives, on the battlefields of several zones of every stock campaign;
// and the force is not sent into the headquarters to take them.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "battlefield/map.h"
#include "campaign/campaign.h"
#include "campaign/campaign_screen.h"
#include "platform/files.h"
#include "shell/game_app.h"
#include "shell/game_doc.h"
#include "support/campaign_on_data_set.h"
#include "support/data_files.h"
#include "support/temp_dir.h"
#include "tools/battle_runner.h"
#include "units/player.h"
#include "units/unit_table.h"

namespace {

namespace fs = std::filesystem;

constexpr int kOneMinute = 3000;    // steps of 20 ms
constexpr int kSecond = 50;
constexpr int kNear = 10;           // cells from the zone's headquarters
constexpr int kTries = 40;          // clocks tried to bring the raider from every edge

class StockCampaignDefences : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(kDataDir + "/.generated")) GTEST_SKIP() << "no generated data set at " << kDataDir;
        battle = SetUpCampaignOnDataSet(dir);
    }
    void TearDown() override
    {
        CCampaign::SetClock(nullptr);
        TheCampaignMapScreen().ReleaseObjects();
        g_campaign.DeleteLiftedUnits();
        g_callsign.clear();
        g_gameMode = kModeSingle;
        g_appState = kStateIdle;
    }

    // The stock campaign as its set-up starts it, and the map entered.
    void Start(const std::string& name)
    {
        // Whatever battle was entered before is left unsettled.
        TheCampaignMapScreen().ReleaseObjects();
        CCampaign::SetClock(nullptr);
        ASSERT_EQ(g_campaign.Load(dir.Join("Maps/Campaign/" + name + ".CMP"), g_campaign.prefix), 1);
        g_campaign.SeatPlayer(g_callsign);
        g_gameMode = kModeCampaign;
        g_appState = kStateCampaign;
        TheCampaignMapScreen().EnterScreen();
    }

    // Zone z made the player's as a conquest makes it (his tribe's copy of
    // the zone's stock battlefield), and a computer side's attack on it
    // pending as the campaign's step leaves one: a neighbour's owner, else
    // the first computer side.
    static int HoldAndAttack(int z)
    {
        CCampaign& c = g_campaign;
        CampaignZone& zone = c.zones[z];
        if (zone.owner != c.localSide) {
            zone.owner = c.localSide;
            EXPECT_TRUE(plat::CopyFile(CCampaign::StockBattlefieldPath(c.sides[c.localSide].faction, zone.battlefield),
                                       c.ZoneFilePath(z), false));
        }
        int attacker = 0;
        for (int d = campmap::kUp; d <= campmap::kRight && !attacker; ++d) {
            const int owner = c.zones[campmap::Neighbour(c, z, d)].owner;
            if (owner > 0 && owner != c.localSide) attacker = owner;
        }
        for (int s = 1; s <= c.tribeCount && !attacker; ++s)
            if (s != c.localSide) attacker = s;
        zone.attacker = attacker;
        c.sides[attacker].current_unit = z + 1;
        return attacker;
    }

    // The zone picked on the map and its battle entered with a double click,
    // as the shell then starts it.
    static void EnterFromTheMap(int z)
    {
        const campmap::ScreenRect r = campmap::ZoneRect(g_campaign, z, g_map.m_scrollX, g_map.m_scrollY);
        const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        CampaignMapScreen& screen = TheCampaignMapScreen();
        screen.OnLButtonDown(x, y);
        screen.OnLButtonUp(x, y);
        ASSERT_EQ(g_campaign.currentZone, z);
        screen.OnLButtonDblClk(x, y);
        ASSERT_TRUE(screen.BattlePending());
        ASSERT_EQ(g_appState, kStateLeaveCampaign);
        g_appState = kStateBattle;
    }

    // The edge the raider arrives from: 0 up, 1 down, 2 left, 3 right.
    static int RaiderEdge()
    {
        const CPlayer& raider = GetPlayer(1);
        const int dx = raider.base_x - g_map.GetWidth() * kCellPixels / 2;
        const int dy = raider.base_y - g_map.GetHeight() * kCellPixels / 2;
        if (std::abs(dy) > std::abs(dx)) return dy < 0 ? 0 : 1;
        return dx < 0 ? 2 : 3;
    }

    // The armed units of the raider's force that can move.
    static std::vector<int> ArmedForce()
    {
        std::vector<int> force;
        for (int id = 1; id <= g_unitTable.GetHighestId(); ++id)
            if (const CUnit* u = g_unitTable.GetSlot(id);
                u && u->player_id == 1 && !u->IsHQ() && u->HasWeapon() && u->GetMoveMode() != MOVE_NONE)
                force.push_back(id);
        return force;
    }

    static int ZoneHeadquarters()
    {
        for (int id = 1; id <= g_unitTable.GetHighestId(); ++id)
            if (const CUnit* u = g_unitTable.GetSlot(id); u && u->player_id == g_localPlayer && u->IsHQ()) return id;
        return 0;
    }

    static int CellsBetween(MapPoint a, MapPoint b)
    {
        return std::max(std::abs(a.x - b.x), std::abs(a.y - b.y)) / kCellPixels;
    }

    // Plays up to a minute of game time and says what did not happen in
    // it (empty when all did): every armed unit of the raider's force came
    // within kNear cells of the zone's headquarters (or was beaten on the
    // way), or the headquarters were hit or taken.  One unit that never
    // leaves its base (its order dropped, its way given up at the start)
    // fails it unless the rest of the force hits the headquarters.
    std::string WhatTheRaiderFailedToDo()
    {
        const int hqId = ZoneHeadquarters();
        if (!hqId) return "the zone has no headquarters";
        const MapPoint target = g_unitTable.GetSlot(hqId)->pos;
        const int health = g_unitTable.GetSlot(hqId)->health_curr;
        const std::vector<int> force = ArmedForce();
        if (force.empty()) return "the raider brought no armed unit";
        std::vector<bool> near(force.size(), false);
        for (int steps = 0; steps < kOneMinute; steps += kSecond) {
            battle->Run(kSecond);
            const CUnit* hq = g_unitTable.GetSlot(hqId);
            if (!hq || hq->player_id != g_localPlayer || hq->health_curr < health) return "";
            for (size_t k = 0; k < force.size(); ++k) {
                const CUnit* u = g_unitTable.GetSlot(force[k]);
                if (!u || u->player_id != 1 || u->health_curr == 0) near[k] = true;
                else if (u->pos.x >= 0 && !u->IsAboard() && CellsBetween(u->pos, target) <= kNear) near[k] = true;
            }
            if (std::all_of(near.begin(), near.end(), [](bool b) { return b; })) return "";
        }
        std::string missed = "the headquarters were not hit, and not every armed unit came within " +
                             std::to_string(kNear) + " cells of them:";
        for (size_t k = 0; k < force.size(); ++k)
            if (const CUnit* u = g_unitTable.GetSlot(force[k]); !near[k] && u)
                missed += " unit " + std::to_string(force[k]) + " (move mode " + std::to_string(u->GetMoveMode()) +
                          ") " + std::to_string(CellsBetween(u->pos, target)) + " cells off;";
        return missed;
    }

    // The stock campaign's zones the tests enter: the player's start zone
    // and two zones of other battlefields.
    static std::vector<int> ZonesToDefend()
    {
        const CCampaign& c = g_campaign;
        std::vector<int> zones = {c.currentZone, 0, c.zoneCount - 1};
        std::sort(zones.begin(), zones.end());
        zones.erase(std::unique(zones.begin(), zones.end()), zones.end());
        return zones;
    }

    TempDir dir;
    CGameApp app;
    std::unique_ptr<HeadlessBattle> battle;
};

TEST_F(StockCampaignDefences, TheWholeForceComesWithinAMinuteFromEveryEdge)
{
    for (const std::string name : {"Small", "Medium", "Large"}) {
        Start(name);
        const CCampaign& c = g_campaign;
        for (const int z : ZonesToDefend()) {
            bool edges[4] = {};
            const auto everyEdge = [&] { return edges[0] && edges[1] && edges[2] && edges[3]; };
            for (int clock = 1; clock <= kTries && !everyEdge(); ++clock) {
                Start(name);
                const int attacker = HoldAndAttack(z);
                // The clock the zone battle draws its raider's edge from.
                CCampaign::SetClock([clock] { return 7919 * clock; });
                EnterFromTheMap(z);
                const int edge = RaiderEdge();
                if (edges[edge]) continue;
                edges[edge] = true;
                SCOPED_TRACE(name + " zone " + std::to_string(z) + " (battlefield " +
                             std::to_string(c.zones[z].battlefield) + "), raider from edge " + std::to_string(edge));
                ASSERT_EQ(g_localPlayer, 2);
                EXPECT_EQ(GetPlayer(1).GetName(), c.sides[attacker].GetName());
                EXPECT_EQ(WhatTheRaiderFailedToDo(), "") << "in a minute of game time";
            }
            EXPECT_TRUE(everyEdge()) << name << " zone " << z << ": a raider from every edge";
        }
    }
}

// The force the set-up gives the raider is not sent into the zone's empty
// headquarters: a computer player's warrior sent onto a building walks in
// and takes it, and taking the headquarters wins the battle, which then
// ended some 12 to 55 seconds in, before the player had seen the raider.
// No armed unit of the force is bound for the building, nor told to attack
// it, as the battle starts: it comes to stand before them.
TEST_F(StockCampaignDefences, TheForceIsNotSentIntoTheHeadquarters)
{
    for (const std::string name : {"Small", "Medium", "Large"}) {
        Start(name);
        for (const int z : ZonesToDefend()) {
            for (int clock = 1; clock <= 2; ++clock) {
                Start(name);
                HoldAndAttack(z);
                CCampaign::SetClock([clock] { return 7919 * clock; });
                EnterFromTheMap(z);
                SCOPED_TRACE(name + " zone " + std::to_string(z) + ", clock " + std::to_string(clock));
                const int hqId = ZoneHeadquarters();
                ASSERT_NE(hqId, 0);
                const MapPoint building{-2, hqId};
                const std::vector<int> force = ArmedForce();
                ASSERT_FALSE(force.empty());
                for (const int id : force) {
                    const CUnit* u = g_unitTable.GetSlot(id);
                    const auto named = [&](MapPoint p) { return p.x == building.x && p.y == building.y; };
                    EXPECT_FALSE(named(u->dest)) << "unit " << id << " is bound for the headquarters";
                    EXPECT_FALSE(named(u->PeekWaypoint())) << "unit " << id << " is bound for the headquarters";
                    EXPECT_FALSE(named(u->target)) << "unit " << id << " attacks the headquarters";
                }
            }
        }
    }
}

}  // namespace
