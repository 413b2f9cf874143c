// The sample booster pack of the generated data set: its entries in order,
// each one the file the game reads (battlefields that load, designs that
// build, clips that are AVI files), and the generator writes the same
// bytes again.
#include "tools/booster_pack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "battlefield/terrain_set.h"
#include "engine/datafile.h"
#include "engine/palette.h"
#include "modules/module.h"
#include "shell/game_doc.h"
#include "support/data_files.h"
#include "support/ground_providers.h"
#include "support/temp_dir.h"
#include "units/unit.h"
#include "units/unit_design.h"

namespace {

namespace fs = std::filesystem;

const std::string kPack = kDataDir + "/Booster/boost01.dta";

class BoosterPackTest : public ::testing::Test {
protected:
    TestBattleClock clock;   // the pack's designs and battlefields are read with no main frame
    void SetUp() override
    {
        if (!fs::exists(kDataDir + "/.generated")) GTEST_SKIP() << "the data set was not generated in this build";
        // Battle files keep the players' colours in the screen's pixel format.
        BuildPixelTables(nullptr, 0xF800, 0x07E0, 0x001F);
    }
};

TEST_F(BoosterPackTest, TwoBattlefieldsThreeDesignsAndTwoClipsThatTheGameReads)
{
    const std::vector<std::string> names = {"Scrap Yard.BFD",   "Red Mesa.BFD",         "Road Warden.UNV",
                                            "Scrap Hauler.UNV", "Street Sweeper.UNV", "GCVANT.AVI",
                                            "GCPICKUP.AVI"};
    EXPECT_EQ(datagen::BoosterPackEntries(), names);
    Datafile pack;
    ASSERT_EQ(pack.Open(kPack, "rb"), int(names.size()));
    TempDir dir;
    fs::create_directories(dir.Join("Units"));
    for (int i = 0; i < pack.GetCount(); ++i) {
        const DatafileEntry* e = pack.GetEntry(i);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->name, names[size_t(i)]);
        const bool map = i < 2;
        ASSERT_GT(pack.ExtractFile(e->name, dir.Join((map ? "" : "Units/") + names[size_t(i)])), 0) << e->name;
    }
    pack.CloseNoSort();

    const std::string savedTerrain = GetTerrainDataDirectory();
    SetTerrainDataDirectory(kDataDir);
    g_skipModuleArt = 1;
    for (const char* name : {"Scrap Yard", "Red Mesa"}) {
        EXPECT_EQ(g_gameDoc.LoadBattlefield(dir.Join(std::string(name) + ".BFD"), name), 1) << g_gameDoc.LastError();
        EXPECT_EQ(g_gameDoc.players, 2) << name;
        EXPECT_FALSE(g_gameDoc.briefing.empty()) << name;
    }
    g_gameDoc.ResetForNewGame();
    SetTerrainDataDirectory(savedTerrain);
    {
        DesignFolderScope designs(dir.path());
        for (const char* name : {"Road Warden", "Scrap Hauler", "Street Sweeper"}) {
            std::unique_ptr<CUnit> unit(LoadUnitFromFile(name));
            ASSERT_NE(unit, nullptr) << name;
            EXPECT_TRUE(unit->IsBuildable()) << name;
        }
    }
    g_skipModuleArt = 0;
    for (const char* clip : {"GCVANT.AVI", "GCPICKUP.AVI"}) {
        const std::vector<char> bytes = ReadWholeFile<char>(dir.Join(std::string("Units/") + clip));
        ASSERT_GT(bytes.size(), 12u) << clip;
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF") << clip;
        EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "AVI ") << clip;
    }
}

// Written again from the same terrain sets and designs, the pack comes out
// byte for byte the same, and no scratch files stay behind.
TEST_F(BoosterPackTest, WritingIsRepeatable)
{
    TempDir dir;
    fs::create_directories(dir.path() + "/Maps");
    for (const auto& f : fs::directory_iterator(kDataDir + "/Maps"))
        if (f.path().extension() == ".TER") fs::copy_file(f.path(), dir.path() + "/Maps/" + f.path().filename().string());
    fs::copy(kDataDir + "/Units", dir.path() + "/Units", fs::copy_options::recursive);
    ASSERT_TRUE(datagen::WriteBoosterPack(dir.path()));
    EXPECT_TRUE(ReadWholeFile<char>(dir.path() + "/Booster/boost01.dta") == ReadWholeFile<char>(kPack));
    std::vector<std::string> left;
    for (const auto& f : fs::directory_iterator(dir.path() + "/Booster")) left.push_back(f.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"boost01.dta"});
}

}  // namespace
