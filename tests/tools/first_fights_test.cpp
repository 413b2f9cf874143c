// A player who takes a place on a single-player stock battlefield and gives
// no orders is attacked within the first five minutes of game time: a unit
// of a computer player hits one of the player's units or buildings.  Two
// rows per battlefield: the place the single-battle set-up picks when the
// battlefield is chosen, with the tribe at the top of its list; and the
// place attacked last in the full table of scripts/first_fights.sh, the
// tribes in turn.  The battle stops at the first hit.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/data_files.h"
#include "support/stock_battle_names.h"
#include "tools/battle_runner.h"
#include "units/player.h"
#include "units/unit.h"
#include "units/unit_table.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiveMinutesMs = 5 * 60 * 1000;
constexpr int kStepsBetweenLooks = 50;   // steps of 20 ms between two looks

struct Row {
    const char* battlefield;
    int place;   // 0: the place the set-up picks
    int tribe;
};
constexpr int kSetUpsPlace = 0;
constexpr int kFirstTribe = 1;
const Row kRows[] = {
    {"Canyon Run", kSetUpsPlace, kFirstTribe},    {"Concrete Jungle", kSetUpsPlace, kFirstTribe},
    {"Dust Bowl", kSetUpsPlace, kFirstTribe},     {"Fallout Flats", kSetUpsPlace, kFirstTribe},
    {"Ghost Town", kSetUpsPlace, kFirstTribe},    {"Green Valley", kSetUpsPlace, kFirstTribe},
    {"Canyon Run", 3, 1},    {"Concrete Jungle", 3, 2}, {"Dust Bowl", 2, 3},
    {"Fallout Flats", 4, 4}, {"Ghost Town", 6, 5},      {"Green Valley", 1, 6},
};

class FirstFight : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override
    {
        if (!fs::exists(kDataDir + "/.generated")) GTEST_SKIP() << "no generated data set at " << kDataDir;
    }
};

TEST_P(FirstFight, AComputerPlayerHitsTheIdlePlayerWithinFiveMinutes)
{
    const Row row = GetParam();
    HeadlessBattle battle(kDataDir);
    std::string error;
    ASSERT_TRUE(battle.Load(kDataDir + "/Maps/" + row.battlefield + ".BFD", &error)) << error;
    // As the set-up does when the battlefield is chosen, on the runner's clock.
    const int place = row.place == kSetUpsPlace ? PickOpenSlot() : row.place;
    ASSERT_GE(place, 1);
    ASSERT_TRUE(battle.SetUpWithIdleSide(place, row.tribe, kControllerAiFirst));
    const auto player = [&] { return battle.Sides()[place - 1]; };
    while (player().firstHitTaken < 0 && battle.Elapsed() < kFiveMinutesMs && battle.Winner() == 0)
        battle.Run(kStepsBetweenLooks);

    const std::vector<HeadlessBattle::Side> sides = battle.Sides();
    const HeadlessBattle::Side& idle = sides[place - 1];
    std::printf("%s place %d tribe %d: first hit taken at %d s\n", row.battlefield, place, row.tribe,
                idle.firstHitTaken / 1000);
    ASSERT_GE(idle.firstHitTaken, 0) << "not attacked in " << battle.Elapsed() / 1000 << " s";
    EXPECT_LE(idle.firstHitTaken, kFiveMinutesMs);
    EXPECT_EQ(idle.controller, kControllerHuman);
    EXPECT_EQ(idle.firstAttack, -1);   // it gave no order
    // The hit came from a computer player's unit, within the last look.
    int firstComputerHit = -1;
    for (const HeadlessBattle::Side& s : sides) {
        if (s.player == place) continue;
        EXPECT_EQ(s.controller, kControllerAiFirst) << s.player;
        if (s.firstHit >= 0 && (firstComputerHit < 0 || s.firstHit < firstComputerHit)) firstComputerHit = s.firstHit;
    }
    EXPECT_GE(firstComputerHit, 0);
    EXPECT_LE(firstComputerHit, idle.firstHitTaken);
    EXPECT_GE(battle.Elapsed() - idle.firstHitTaken, 0);
    EXPECT_LT(battle.Elapsed() - idle.firstHitTaken, kStepsBetweenLooks * 20);
    // With two sides every hit is between the two: what one dealt first the
    // other took first.
    if (sides.size() == 2) {
        const HeadlessBattle::Side& computer = sides[2 - place];
        EXPECT_EQ(computer.firstHit, idle.firstHitTaken);
        EXPECT_EQ(computer.firstHitTaken, idle.firstHit);
    }
}

INSTANTIATE_TEST_SUITE_P(Maps, FirstFight, ::testing::ValuesIn(kRows), [](const ::testing::TestParamInfo<Row>& info) {
    const int place = info.param.place;
    return TestNameOf(info.param.battlefield) + (place == kSetUpsPlace ? "SetUpsPlace" : "Place" + std::to_string(place));
});

// What the runner reports of a hit: the attacker's side hit first, the
// victim's side was hit first, at the game time of the hit; a hit within
// one side or by no unit is not a fight.
TEST(FirstFightReport, NamesTheSideThatHitAndTheSideThatWasHit)
{
    if (!fs::exists(kDataDir + "/.generated")) GTEST_SKIP() << "no generated data set at " << kDataDir;
    HeadlessBattle battle(kDataDir);
    std::string error;
    ASSERT_TRUE(battle.Load(kDataDir + "/Maps/Dust Bowl.BFD", &error)) << error;
    ASSERT_TRUE(battle.SetUpWithIdleSide(1, 1, kControllerAiFirst));
    battle.Run(5);
    // Two live units of each side.
    std::vector<CUnit*> own[3];
    for (int id = 1; id <= g_unitTable.GetHighestId(); ++id)
        if (CUnit* u = g_unitTable.GetSlot(id); u && u->GetHealth() > 2 && u->player_id >= 1 && u->player_id <= 2)
            own[u->player_id].push_back(u);
    ASSERT_GE(own[1].size(), 2u);
    ASSERT_GE(own[2].size(), 2u);
    const auto report = [&](int p) { return battle.Sides()[p - 1]; };

    own[1][1]->TakeDamage(1, own[1][0]->id);   // within one side
    own[2][0]->TakeDamage(1, 0);               // by no unit
    for (int p : {1, 2}) {
        EXPECT_EQ(report(p).firstHit, -1) << p;
        EXPECT_EQ(report(p).firstHitTaken, -1) << p;
    }
    own[2][0]->TakeDamage(1, own[1][0]->id);
    const int at = battle.Elapsed();
    battle.Run(5);
    own[1][1]->TakeDamage(1, own[2][1]->id);   // the other way, later
    own[2][1]->TakeDamage(1, own[1][1]->id);   // and again, which changes nothing
    EXPECT_EQ(report(1).firstHit, at);
    EXPECT_EQ(report(2).firstHitTaken, at);
    EXPECT_EQ(report(2).firstHit, at + 100);
    EXPECT_EQ(report(1).firstHitTaken, at + 100);
}

// Every single-player stock battlefield has its rows above: the set-up's
// place and one other.
TEST(FirstFightTable, CoversEverySinglePlayerBattlefield)
{
    for (const std::string& name : StockBattlefieldNames(true)) {
        int setUps = 0, others = 0;
        for (const Row& r : kRows)
            if (r.battlefield == name) ++(r.place == kSetUpsPlace ? setUps : others);
        EXPECT_EQ(setUps, 1) << name;
        EXPECT_EQ(others, 1) << name;
    }
}

}  // namespace
