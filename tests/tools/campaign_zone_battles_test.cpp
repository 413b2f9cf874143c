// Zone battles of a small campaign generated from the data set's stock
// battlefields and designs, played without a window and with nobody giving
// orders: the raider of a defence battle comes for the zone's headquarters,
// and the civilians of an attacked zone defend it with their own designs.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "campaign/campaign.h"
#include "campaign/campaign_screen.h"
#include "engine/palette.h"
#include "frontend/screen_skin.h"
#include "shell/game_app.h"
#include "shell/game_doc.h"
#include "support/temp_dir.h"
#include "tools/battle_runner.h"
#include "units/player.h"
#include "units/roster.h"
#include "units/unit_table.h"

namespace {

namespace fs = std::filesystem;

const std::string kData = GRIMVAST_DATA_DIR;
constexpr int kFiveMinutes = 15000;   // steps of 20 ms

class CampaignZoneBattles : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(kData + "/.generated")) GTEST_SKIP() << "no generated data set at " << kData;
        // The campaign writes its zones under its data directory: a copy of
        // the stock battlefields, the data set itself stays as it is.
        fs::create_directories(dir.Join("Maps/Campaign/Save"));
        for (const fs::directory_entry& e : fs::directory_iterator(kData + "/Maps/Campaign"))
            if (e.is_regular_file()) fs::copy_file(e.path(), fs::path(dir.Join("Maps/Campaign")) / e.path().filename());
        battle = std::make_unique<HeadlessBattle>(kData);
        BuildPixelTables(nullptr, 0xF800, 0x07E0, 0x001F);
        SetSkinDirectories(dir.path(), dir.path());
        g_callsign = "Tester";
        g_playerRoster.Clear();
        NewCampaign(123457);
    }
    // A new campaign of four tribes on 16 zones, generated at `clock`.
    void NewCampaign(int32_t clock)
    {
        CCampaign::SetClock([clock] { return clock; });
        CCampaign& c = g_campaign;
        c.tribeCount = 4;
        c.zoneCount = 16;
        c.difficulty = 4;
        g_playerTable[0].faction = 2;   // the set-up's tribe choice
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

TEST_F(CampaignZoneBattles, CiviliansDefendTheirZoneWithCivilianDesigns)
{
    CCampaign& c = g_campaign;
    int target = -1, direction = 0;
    for (int d = campmap::kUp; d <= campmap::kRight && target < 0; ++d) {
        const int n = campmap::Neighbour(c, c.currentZone, d);
        if (n != c.currentZone && c.zones[n].owner == 0) {
            target = n;
            direction = d;
        }
    }
    ASSERT_GE(target, 0) << "no civilian zone beside the start zone";
    int dx = 0, dy = 0;
    campmap::EntrySide(direction, &dx, &dy);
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

}  // namespace
