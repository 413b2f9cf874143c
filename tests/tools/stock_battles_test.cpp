// Every stock battlefield of the data set played by computer players on
// every side, with no window: the battle comes to a result within its time
// limit, or runs to the limit without error.  One test per battlefield, so
// that they run side by side.  The test's copy of a battlefield has a time
// limit of five minutes at most (the stock limits run to an hour and a
// half): the same evaluation decides, in a bounded number of steps.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "shell/game_app.h"
#include "shell/game_doc.h"
#include "support/data_files.h"
#include "tools/battle_runner.h"
#include "units/unit_table.h"

namespace {

namespace fs = std::filesystem;

constexpr int kStepMs = 20;
constexpr int kChunk = 1500;   // thirty seconds of game time
constexpr int kTestTimeLimitMs = 5 * 60000;
// The limit, then the minute past it in which the evaluation decides, and a
// chunk for the passes in between.
constexpr int kMostSteps = (kTestTimeLimitMs + 60000) / kStepMs + kChunk;

const char* const kStockBattlefields[] = {
    "Canyon Run",      "Concrete Jungle",  "Dust Bowl",     "Fallout Flats",  "Ghost Town",
    "Green Valley",    "[2] Duel",         "[3] River Fork", "[4] Crossroads", "[5] Badlands",
    "[6] Wasteland",   "[7] Seven Hills",  "[8] Free For All",
};

class StockBattle : public ::testing::TestWithParam<const char*> {};

TEST_P(StockBattle, ComputerPlayersFightToAResultOrTheTimeLimit)
{
    const std::string file = kDataDir + "/Maps/" + GetParam() + ".BFD";
    if (!fs::exists(kDataDir + "/.generated")) GTEST_SKIP() << "no generated data set at " << kDataDir;
    HeadlessBattle battle(kDataDir);
    std::string error;
    ASSERT_TRUE(battle.Load(file, &error)) << error;
    battle.GiveSidesToComputerPlayers(2);
    const int sides = static_cast<int>(battle.Sides().size());
    ASSERT_GE(sides, 2);
    ASSERT_GT(g_gameDoc.timeLimit, 0);
    g_gameDoc.timeLimit = std::min(g_gameDoc.timeLimit, kTestTimeLimitMs);
    // As in a battle on screen: the clock's evaluation decides only there.
    g_appState = kStateBattle;
    const int start = battle.GameClock();
    // The evaluation starts the battle's time at its first pass and decides
    // at the pass after the limit: a minute past it at most.
    const auto over = [&] {
        const int from = g_gameDoc.startTime > 0 ? g_gameDoc.startTime : start;
        return battle.GameClock() - from > g_gameDoc.timeLimit + 60000;
    };
    int steps = 0;
    while (g_gameDoc.winner == 0 && !over() && steps < kMostSteps) {
        battle.Run(kChunk);
        steps += kChunk;
    }
    std::printf("%s: %s after %d s of game time\n", GetParam(),
                g_gameDoc.winner ? ("player " + std::to_string(g_gameDoc.winner) + " won").c_str() : "time up",
                (battle.GameClock() - g_gameDoc.startTime) / 1000);
    // Two sides with units standing when time is up: the higher score wins.
    ASSERT_NE(g_gameDoc.winner, 0) << "undecided at the time limit";
    {
        EXPECT_GE(g_gameDoc.winner, 1);
        EXPECT_LE(g_gameDoc.winner, sides);
    }
    // The battle went on: somebody still stands, and the table holds
    // nothing but the sides' units and no one else's.
    int live = 0;
    for (int id = 1; id <= g_unitTable.GetHighestId(); ++id)
        if (const CUnit* u = g_unitTable.GetSlot(id)) {
            EXPECT_LE(u->player_id, sides) << "unit " << id;
            live += u->GetHealth() > 0;
        }
    EXPECT_GT(live, 0);
}

INSTANTIATE_TEST_SUITE_P(Maps, StockBattle, ::testing::ValuesIn(kStockBattlefields),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name;
                             for (const char* c = info.param; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

// The list above is every battlefield the data set holds.
TEST(StockBattles, TheListIsTheDataSetsBattlefields)
{
    if (!fs::exists(kDataDir + "/.generated")) GTEST_SKIP() << "no generated data set at " << kDataDir;
    std::set<std::string> found, listed(std::begin(kStockBattlefields), std::end(kStockBattlefields));
    for (const fs::directory_entry& e : fs::directory_iterator(kDataDir + "/Maps"))
        if (e.path().extension() == ".BFD") found.insert(e.path().stem().string());
    EXPECT_EQ(found, listed);
}

}  // namespace
