// A new player on a single-player stock battlefield who gives no orders at
// all, set up as the single-player set-up does (the first open place, the
// others computer players of the default personality): the battle is still
// undecided after ten minutes of game time and the idle side still has
// units, while every computer player has sent units after an enemy target
// within those ten minutes.  The battle runner prints when each did.
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/data_files.h"
#include "support/stock_battle_names.h"
#include "tools/battle_runner.h"
#include "units/player.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTenMinuteSteps = 30000;   // steps of 20 ms
constexpr int kIdlePlace = 1;        // the place the set-up gives the player

class IdleSide : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        if (!fs::exists(kDataDir + "/.generated")) GTEST_SKIP() << "no generated data set at " << kDataDir;
    }
};

TEST_P(IdleSide, StandsTenMinutesWhileEveryComputerPlayerAttacks)
{
    HeadlessBattle battle(kDataDir);
    std::string error;
    ASSERT_TRUE(battle.Load(kDataDir + "/Maps/" + GetParam() + ".BFD", &error)) << error;
    ASSERT_TRUE(battle.SetUpWithIdleSide(kIdlePlace, 1, kControllerAiFirst));
    battle.Run(kTenMinuteSteps);
    EXPECT_EQ(battle.Winner(), 0) << "decided after " << battle.DecidedAt() / 1000 << " s";
    EXPECT_EQ(battle.Elapsed(), kTenMinuteSteps * 20);
    const std::vector<HeadlessBattle::Side> sides = battle.Sides();
    ASSERT_GE(sides.size(), 2u);
    for (const HeadlessBattle::Side& s : sides) {
        SCOPED_TRACE(s.name);
        std::printf("%s: player %d %s units %d headquarters %s first attack %s\n", GetParam().c_str(), s.player,
                    s.name.c_str(), s.units, s.headquarters ? "yes" : "no",
                    s.firstAttack < 0 ? "none" : (std::to_string(s.firstAttack / 1000) + " s").c_str());
        if (s.player == kIdlePlace) {
            EXPECT_EQ(s.controller, kControllerHuman);
            EXPECT_GT(s.units, 0);
            EXPECT_EQ(s.firstAttack, -1);
        } else {
            EXPECT_EQ(s.controller, kControllerAiFirst);
            EXPECT_GE(s.firstAttack, 0) << "never attacked";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Maps, IdleSide, ::testing::ValuesIn(StockBattlefieldNames(true)),
                         [](const ::testing::TestParamInfo<std::string>& info) { return TestNameOf(info.param); });

// The set-up refuses a place that is not open, and the outcome is decided
// and reported once a side has nothing left: the runner stops there.
TEST(IdleSideSetUp, RefusesPlacesThatAreNotOpenAndStopsAtTheDecision)
{
    if (!fs::exists(kDataDir + "/.generated")) GTEST_SKIP() << "no generated data set at " << kDataDir;
    HeadlessBattle battle(kDataDir);
    std::string error;
    ASSERT_TRUE(battle.Load(kDataDir + "/Maps/Dust Bowl.BFD", &error)) << error;
    EXPECT_FALSE(battle.SetUpWithIdleSide(0, 1, kControllerAiFirst));
    EXPECT_FALSE(battle.SetUpWithIdleSide(3, 1, kControllerAiFirst));   // a battle of two
    ASSERT_TRUE(battle.SetUpWithIdleSide(2, 4, kControllerAiFirst + 1));
    EXPECT_FALSE(battle.SetUpWithIdleSide(2, 4, kControllerAiFirst));   // taken now
    EXPECT_EQ(GetPlayer(1).controller, kControllerAiFirst + 1);
    EXPECT_EQ(GetPlayer(2).faction, 4);
    EXPECT_NE(GetPlayer(1).faction, 0);
    battle.Run(50);
    EXPECT_EQ(battle.Winner(), 0);
    // The computer player reaches its goal: the battle is decided at the
    // next evaluation, and nothing runs after it.
    GetPlayer(1).flags |= kPlayerGoalReached;
    battle.Run(500);
    EXPECT_EQ(battle.Winner(), 1);
    EXPECT_GT(battle.DecidedAt(), 1000);
    EXPECT_EQ(battle.Elapsed(), battle.DecidedAt());
}

// gvbattle --idle prints when each computer player first attacked and who
// stands at the end.
TEST(IdleSideProgram, PrintsFirstAttacksAndTheOutcome)
{
    if (!fs::exists(kDataDir + "/.generated")) GTEST_SKIP() << "no generated data set at " << kDataDir;
    const std::string command = std::string(GRIMVAST_BINARY_DIR) + "/tools/gvbattle --data " + kDataDir +
                                " --idle 1 --steps " + std::to_string(kTenMinuteSteps) + " \"" + kDataDir +
                                "/Maps/Dust Bowl.BFD\"";
    std::string text;
    if (FILE* f = ::popen(command.c_str(), "r")) {
        std::array<char, 256> buffer{};
        while (std::fgets(buffer.data(), buffer.size(), f)) text += buffer.data();
        EXPECT_EQ(::pclose(f), 0) << text;
    }
    // The line of player p, without its end.
    const auto line = [&](int p) {
        const size_t from = text.find("player " + std::to_string(p) + " \"");
        return from == std::string::npos ? std::string() : text.substr(from, text.find('\n', from) - from);
    };
    EXPECT_EQ(line(1).rfind("player 1 \"Idle\" score ", 0), 0u) << text;
    EXPECT_EQ(line(1).find("first attack"), std::string::npos) << text;   // it never gives an order
    const std::string computer = line(2);
    const size_t attack = computer.find(" first attack ");
    ASSERT_NE(attack, std::string::npos) << text;
    EXPECT_NE(computer.substr(attack + 14), "none") << text;
    EXPECT_NE(text.find("undecided after 10:00\n"), std::string::npos) << text;
}

}  // namespace
