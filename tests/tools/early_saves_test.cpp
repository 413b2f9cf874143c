// A single battle on a stock battlefield, with nobody at the controls of the
// player's place, saved and loaded at one of its first thirty steps (before
// the battle's clock has started and before the computer players have done
// much) goes on exactly as the battle that was never saved: the same battle
// checksum and the same view of the player at this machine (the shroud,
// fog and hidden items its units uncover, which the computer players' scouts
// read) a second later.  Every battlefield is saved after its first step,
// around the step of the first periodic pass (the 26th: the battle's clock
// starts there) and after the 30th; one of them after each of the thirty.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "battlefield/map.h"
#include "engine/gamemath.h"
#include "support/data_files.h"
#include "support/stock_battle_names.h"
#include "support/temp_dir.h"
#include "tools/battle_runner.h"
#include "units/player.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLastSaveStep = 30;
constexpr int kFirstPassStep = 26;   // 520 ms: the first periodic pass
constexpr int kSteps = 60;           // steps of 20 ms: past two periodic passes
const char* const kEverySaveStep = "Dust Bowl";
constexpr int kPlace = 1;        // the player's place
constexpr int kTribe = 1;

// What this machine's player sees of the battlefield, as a CRC-16 of the
// view bits of every cell.
uint16_t ViewChecksum()
{
    unsigned short crc = 0;
    for (int y = 0; y < g_map.GetHeight(); ++y)
        for (int x = 0; x < g_map.GetWidth(); ++x) {
            const unsigned char bits =
                static_cast<unsigned char>(g_map.GetCellFlags(x, y) & (CELL_FOG | CELL_SHROUD | CELL_ITEM_HIDDEN));
            Crc16Update(&crc, &bits, 1);
        }
    return crc;
}

struct Outcome {
    uint16_t battle = 0;
    uint16_t view = 0;
    int local = 0;
};

class EarlySave : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        if (!fs::exists(kDataDir + "/.generated")) GTEST_SKIP() << "no generated data set at " << kDataDir;
    }

    // The battle set up with the player's place idle, run kSteps steps,
    // saved and loaded after `saveAt` of them (0: never).
    Outcome Play(int saveAt)
    {
        HeadlessBattle battle(kDataDir);
        std::string error;
        EXPECT_TRUE(battle.Load(kDataDir + "/Maps/" + GetParam() + ".BFD", &error)) << error;
        EXPECT_TRUE(battle.SetUpWithIdleSide(kPlace, kTribe, kControllerAiFirst));
        if (saveAt > 0) {
            battle.Run(saveAt);
            EXPECT_TRUE(battle.SaveAndLoad(dir.path() + "/early.bfd", &error)) << error;
        }
        battle.Run(kSteps - saveAt);
        EXPECT_EQ(battle.Elapsed(), kSteps * 20);
        return Outcome{BattleChecksum(), ViewChecksum(), g_localPlayer};
    }

    TempDir dir;
};

TEST_P(EarlySave, GoesOnAsTheBattleThatWasNeverSaved)
{
    const Outcome unbroken = Play(0);
    EXPECT_EQ(unbroken.local, kPlace);
    std::vector<int> steps{1, kFirstPassStep - 1, kFirstPassStep, kFirstPassStep + 1, kLastSaveStep};
    if (GetParam() == kEverySaveStep) {
        steps.clear();
        for (int step = 1; step <= kLastSaveStep; ++step) steps.push_back(step);
    }
    for (const int step : steps) {
        SCOPED_TRACE("saved after step " + std::to_string(step));
        const Outcome saved = Play(step);
        EXPECT_EQ(saved.battle, unbroken.battle);
        EXPECT_EQ(saved.view, unbroken.view);
        EXPECT_EQ(saved.local, kPlace);
    }
}

INSTANTIATE_TEST_SUITE_P(Maps, EarlySave, ::testing::ValuesIn(StockBattlefieldNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return TestNameOf(info.param); });

}  // namespace
