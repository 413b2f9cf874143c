// Whole battles without a window: two computer players fight a skirmish on
// a generated battlefield for ten minutes of game time, and the battle ends
// with the same checksum however often it is run, and when it is saved and
// loaded on the way.  The gvbattle program says the same.
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "effects/effect.h"
#include "engine/gamemath.h"
#include "engine/palette.h"
#include "shell/game_doc.h"
#include "support/data_files.h"
#include "support/stock_battle_names.h"
#include "support/temp_dir.h"
#include "tools/battle_runner.h"
#include "units/player.h"
#include "units/unit_table.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTenMinutes = 30000;   // steps of 20 ms

class BattleRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(kDataDir + "/.generated")) GTEST_SKIP() << "no generated data set at " << kDataDir;
        battle = dir.path() + "/skirmish.bfd";
        HeadlessBattle maker(kDataDir);
        std::string error;
        ASSERT_TRUE(WriteSkirmishBattle(SkirmishSetup{}, battle, &error)) << error;
    }

    struct Outcome {
        uint16_t checksum = 0;
        std::vector<HeadlessBattle::Side> sides;
        int clock = 0;
        HeadlessBattle::Result result;
    };
    // The battle run for `steps` as gvbattle runs it (until it is decided),
    // saved and loaded after `saveAt` (-1: never).
    Outcome Play(int steps, int saveAt = -1, int personality = 2)
    {
        HeadlessBattle run(kDataDir);
        std::string error;
        EXPECT_TRUE(run.Load(battle, &error)) << error;
        run.GiveSidesToComputerPlayers(personality);
        HeadlessBattle::Result result;
        if (saveAt >= 0) {
            result = run.RunToResult(saveAt);
            EXPECT_TRUE(run.SaveAndLoad(dir.path() + "/midway.bfd", &error)) << error;
            if (result.winner == 0) result = run.RunToResult(steps - saveAt);
        } else {
            result = run.RunToResult(steps);
        }
        return Outcome{BattleChecksum(), run.Sides(), run.GameClock(), result};
    }

    TempDir dir;
    std::string battle;
};

TEST_F(BattleRunnerTest, TenMinutesOfTwoComputerPlayersEndAlikeAcrossRunsAndASaveAtMinuteFive)
{
    const Outcome first = Play(kTenMinutes);
    // The battle went on: the computer players took over and time passed.
    ASSERT_EQ(first.sides.size(), 2u);
    for (const HeadlessBattle::Side& s : first.sides) EXPECT_EQ(s.name, "Side " + std::to_string(s.player));
    const Outcome second = Play(kTenMinutes);
    EXPECT_EQ(second.checksum, first.checksum);
    EXPECT_EQ(second.clock - first.clock, 0);
    const Outcome saved = Play(kTenMinutes, kTenMinutes / 2);
    EXPECT_EQ(saved.checksum, first.checksum);
    for (size_t i = 0; i < first.sides.size(); ++i) {
        EXPECT_EQ(saved.sides[i].score, first.sides[i].score);
        EXPECT_EQ(saved.sides[i].credits, first.sides[i].credits);
        EXPECT_EQ(saved.sides[i].units, first.sides[i].units);
    }
    // A battle that ran differently gives another checksum.
    EXPECT_NE(Play(kTenMinutes / 2).checksum, first.checksum);
}

// Machines draw on screens of different pixel formats, or on none (a
// dedicated peer, gvbattle), and a process may have drawn with another
// format before: what the machines compare of a battle is the same.  The
// sides' and the shots' colours are kept in the screen's format and are not
// compared.
TEST_F(BattleRunnerTest, TheScreensPixelFormatChangesNothingTheMachinesCompare)
{
    const PixelFormat kept = g_pixelFormat;
    const auto checksums = [&] {
        HeadlessBattle run(kDataDir);
        std::string error;
        EXPECT_TRUE(run.Load(battle, &error)) << error;
        run.GiveSidesToComputerPlayers(2);
        // The sides in their colours, as the editor gives them.
        SetDefaultPlayerColours();
        // A shot in the air, in the colours a new effect takes.
        const int slot = g_effectList.AddLow(new CEffect);
        const uint16_t withShot = BattleChecksum();
        g_effectList.Remove(slot);
        run.RunToResult(1000);
        return std::array<uint16_t, 2>{withShot, BattleChecksum()};
    };
    g_pixelFormat = PixelFormat{};
    const std::array<uint16_t, 2> none = checksums();
    const struct {
        uint32_t red, green, blue;
    } formats[] = {{0xF800, 0x07E0, 0x001F}, {0x7C00, 0x03E0, 0x001F}, {0x001F, 0x07E0, 0xF800}};
    for (const auto& f : formats) {
        BuildPixelTables(nullptr, f.red, f.green, f.blue);
        EXPECT_EQ(checksums(), none) << std::hex << f.red << " " << f.green << " " << f.blue;
    }
    BuildPixelTables(nullptr, kept.red.mask, kept.green.mask, kept.blue.mask);
    g_pixelFormat = kept;
}

TEST_F(BattleRunnerTest, ComputerPlayersTakeOverEverySideAndThink)
{
    HeadlessBattle run(kDataDir);
    std::string error;
    ASSERT_TRUE(run.Load(battle, &error)) << error;
    GetPlayer(2).SetName("");
    GetPlayer(2).controller = kControllerAiFirst + 3;
    run.GiveSidesToComputerPlayers(3);
    EXPECT_EQ(GetPlayer(1).controller, 3);
    EXPECT_EQ(GetPlayer(2).controller, 5);   // a computer player keeps its personality
    EXPECT_EQ(GetPlayer(2).GetName(), "Computer 2");
    EXPECT_EQ(g_localPlayer, 0);
    const int positionBefore = GetPlayer(1).script_pos;
    run.Run(500);   // ten seconds
    EXPECT_NE(GetPlayer(1).script_pos, positionBefore);
}

TEST_F(BattleRunnerTest, ProgramPrintsTheChecksumAndEverySide)
{
    const std::string program = std::string(GRIMVAST_BINARY_DIR) + "/tools/gvbattle";
    const auto output = [](const std::string& command) {
        std::string text;
        if (FILE* f = ::popen(command.c_str(), "r")) {
            std::array<char, 256> buffer{};
            while (std::fgets(buffer.data(), buffer.size(), f)) text += buffer.data();
            const int status = ::pclose(f);
            text += "exit " + std::to_string(WEXITSTATUS(status)) + "\n";
        }
        return text;
    };
    const std::string run = output(program + " --data " + kDataDir + " --steps 1000 " + battle);
    const Outcome expected = Play(1000);
    char line[32];
    std::snprintf(line, sizeof line, "checksum %04X\n", expected.checksum);
    EXPECT_EQ(run.rfind(line, 0), 0u) << run;
    EXPECT_NE(run.find("player 1 \"Side 1\" score "), std::string::npos) << run;
    EXPECT_NE(run.find("player 2 \"Side 2\" score "), std::string::npos) << run;
    EXPECT_NE(run.find("exit 0\n"), std::string::npos) << run;
    // Undecided after twenty seconds: the time counts from the clock's first
    // evaluation of the battle.
    EXPECT_NE(run.find("result undecided after 19."), std::string::npos) << run;
    // Saved and loaded midway: the same checksum.
    const std::string midway = output(program + " --data " + kDataDir + " --steps 1000 --save-at 400 --save-to " +
                                      dir.path() + "/m.bfd " + battle);
    EXPECT_EQ(midway.rfind(line, 0), 0u) << midway;
    // With no file named, the midway save goes to the temporary folder and
    // never beside the battle, which may be a stock one of the data set.
    TempDir temp;
    const auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& f : fs::directory_iterator(dir.path())) names.push_back(f.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = listing();
    const std::string unnamed =
        output("TMPDIR=" + temp.path() + " " + program + " --data " + kDataDir + " --steps 1000 --save-at 400 " +
               battle);
    EXPECT_EQ(unnamed.rfind(line, 0), 0u) << unnamed;
    EXPECT_TRUE(fs::exists(temp.path() + "/grimvast-" + std::to_string(::getuid()) + "/skirmish.bfd.midway.bfd"));
    EXPECT_EQ(listing(), before);
    // A battle that is not there, and a bad option.
    EXPECT_NE(output(program + " " + dir.path() + "/missing.bfd 2>&1").find("exit 1\n"), std::string::npos);
    EXPECT_NE(output(program + " --steps many " + battle + " 2>&1").find("exit 1\n"), std::string::npos);
}

// The same on a stock battlefield of the data set, where the computer
// players start with units of the stock designs, buy more and drive
// vehicles.
class StockBattleTest : public BattleRunnerTest {
protected:
    void SetUp() override
    {
        battle = kDataDir + "/Maps/Dust Bowl.BFD";
        if (!fs::exists(battle)) GTEST_SKIP() << "no stock battlefield at " << battle;
    }
};

TEST_F(StockBattleTest, TenMinutesEndAlikeAcrossRunsAndASaveAtMinuteFive)
{
    const Outcome first = Play(kTenMinutes);
    ASSERT_EQ(first.sides.size(), 2u);
    EXPECT_EQ(Play(kTenMinutes).checksum, first.checksum);
    const Outcome saved = Play(kTenMinutes, kTenMinutes / 2);
    EXPECT_EQ(saved.checksum, first.checksum);
    for (size_t i = 0; i < first.sides.size(); ++i) {
        EXPECT_EQ(saved.sides[i].score, first.sides[i].score);
        EXPECT_EQ(saved.sides[i].units, first.sides[i].units);
    }
}

// A battle plays step for step alike whatever this process played before
// it: the stock battle, then another with eight computer players, then the
// first one again.
TEST_F(StockBattleTest, ABattlePlaysAlikeAfterAnotherInTheSameProcess)
{
    const std::string other = kDataDir + "/Maps/[8] Free For All.BFD";
    if (!fs::exists(other)) GTEST_SKIP() << "no stock battlefield at " << other;
    HeadlessBattle run(kDataDir);
    const auto play = [&](const std::string& file) {
        std::string error;
        EXPECT_TRUE(run.Load(file, &error)) << error;
        run.GiveSidesToComputerPlayers(kControllerAiFirst);
        std::vector<uint16_t> sums;
        for (int i = 0; i < 8; ++i) {
            run.Run(250);
            sums.push_back(BattleChecksum());
        }
        return sums;
    };
    const std::vector<uint16_t> first = play(battle);
    play(other);
    EXPECT_EQ(play(battle), first);
}

// A battle saved and loaded on the way by gvbattle goes on as the battle
// that ran straight through, on every stock battlefield and with two
// computer personalities: every side's credits, units, score and first
// fights, and the result.  Each run is a process of its own, as a saved
// battle is loaded afresh.  The whole stored state (the battle checksum) is
// the same for two such runs; against the straight run it may differ: an
// install stamps the module prototype it runs on (modules/module.h), the
// battle file does not keep those stamps, and a loaded battle starts from
// the prototypes as their classes make them, as every battle does.
class StockSaveAtTest : public ::testing::TestWithParam<std::string> {};

TEST_P(StockSaveAtTest, SavedAndLoadedMidwayEndsAsTheBattleThatRanThrough)
{
    const std::string battle = kDataDir + "/Maps/" + GetParam() + ".BFD";
    if (!fs::exists(battle)) GTEST_SKIP() << "no stock battlefield at " << battle;
    TempDir dir;
    const std::string program = std::string(GRIMVAST_BINARY_DIR) + "/tools/gvbattle --data " + kDataDir;
    const auto output = [](const std::string& command) {
        std::string text;
        if (FILE* f = ::popen(command.c_str(), "r")) {
            std::array<char, 256> buffer{};
            while (std::fgets(buffer.data(), buffer.size(), f)) text += buffer.data();
            ::pclose(f);
        }
        return text;
    };
    for (const char* personality : {"2", "4"}) {
        const std::string common = program + " --steps 9000 --personality " + personality + " ";
        const std::string straight = output(common + "\"" + battle + "\"");
        const std::string saved =
            output(common + "--save-at 6000 --save-to " + dir.path() + "/midway.bfd \"" + battle + "\"");
        const std::string again =
            output(common + "--save-at 6000 --save-to " + dir.path() + "/again.bfd \"" + battle + "\"");
        ASSERT_EQ(straight.rfind("checksum ", 0), 0u) << straight;
        EXPECT_EQ(saved, again) << "personality " << personality;
        const auto sides = [](const std::string& report) { return report.substr(report.find('\n') + 1); };
        EXPECT_EQ(sides(saved), sides(straight)) << "personality " << personality;
    }
}

INSTANTIATE_TEST_SUITE_P(Stock, StockSaveAtTest, ::testing::ValuesIn(StockBattlefieldNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return TestNameOf(info.param); });

}  // namespace
