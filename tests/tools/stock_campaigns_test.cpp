// The stock campaigns of the generated data set: the set-up lists a small, a
// medium and a large one; each loads as a new campaign of its size with
// every side of its own tribe on its start zone, the player's seat without
// a name, and its zones on the stock campaign battlefields; the generator
// writes the same bytes again.
#include "tools/stock_campaigns.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "battlefield/terrain_set.h"
#include "campaign/campaign.h"
#include "campaign/campaign_dialogs.h"
#include "engine/palette.h"
#include "frontend/screen_skin.h"
#include "modules/module.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "shell/game_app.h"
#include "shell/game_doc.h"
#include "support/data_files.h"
#include "support/ground_providers.h"
#include "support/headless.h"
#include "support/temp_dir.h"
#include "units/player.h"
#include "units/roster.h"
#include "units/unit_design.h"

namespace {

namespace fs = std::filesystem;

// A file's bytes (none when it is missing).
std::vector<uint8_t> Bytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    plat::ReadWholeFile(path, bytes);
    return bytes;
}

// The start zone of side i, (i - 1) mod 8, as column and row.
int StartZone(int side, int columns, int rows)
{
    const int cells[8][2] = {{0, rows / 2},         {columns - 1, rows / 2}, {columns / 2, 0}, {columns / 2, rows - 1},
                             {columns - 1, rows - 1}, {0, 0},                {columns - 1, 0}, {0, rows - 1}};
    const int* c = cells[(side - 1) % 8];
    return c[0] + columns * c[1];
}

class StockCampaigns : public ::testing::Test {
protected:
    TestBattleClock clock;   // the campaigns are written and read with no main frame
    HeadlessPlatform platform;
    TempDir work;            // the front end's data folder: the zones' working copies
    std::string savedTerrainDir;
    std::unique_ptr<DesignFolderScope> designs;
    void SetUp() override
    {
        if (!fs::exists(kDataDir + "/.generated")) GTEST_SKIP() << "the data set was not generated in this build";
        BuildPixelTables(nullptr, 0xF800, 0x07E0, 0x001F);
        savedTerrainDir = GetTerrainDataDirectory();
        SetTerrainDataDirectory(kDataDir);
        designs = std::make_unique<DesignFolderScope>(kDataDir);
        g_archiveVersion = 1;
        LoadFactionNames();
        SetSkinDirectories(work.path(), work.path());
        g_playerRoster.Clear();
        for (CPlayer& p : g_playerTable) p.Init();
    }
    void TearDown() override
    {
        g_campaign.DeleteLiftedUnits();
        g_gameDoc.ResetForNewGame();
        designs.reset();
        SetTerrainDataDirectory(savedTerrainDir);
        SetSkinDirectories("", "");
    }
};

TEST_F(StockCampaigns, TheSetUpListsASmallAMediumAndALargeOne)
{
    EXPECT_EQ(CampaignNamesIn(kDataDir + "/Maps/Campaign/"), (std::vector<std::string>{"Large", "Medium", "Small"}));
    const int sizes[datagen::kStockCampaigns] = {16, 20, 25};
    for (int i = 0; i < datagen::kStockCampaigns; ++i) EXPECT_EQ(datagen::StockCampaignPlanOf(i).zones, sizes[i]);
}

TEST_F(StockCampaigns, EachLoadsAsANewCampaignOfItsSize)
{
    for (int i = 0; i < datagen::kStockCampaigns; ++i) {
        const datagen::StockCampaignPlan& plan = datagen::StockCampaignPlanOf(i);
        SCOPED_TRACE(plan.name);
        auto c = std::make_unique<CCampaign>();
        plat::ClearMessageBoxLog();
        ASSERT_EQ(c->Load(kDataDir + "/Maps/Campaign/" + plan.name + ".CMP", "Camp"), 1);
        EXPECT_TRUE(plat::MessageBoxLog().empty());
        EXPECT_EQ(c->zoneCount, plan.zones);
        EXPECT_EQ(c->columns, plan.zones == 16 ? 4 : 5);
        EXPECT_EQ(c->rows, plan.zones == 25 ? 5 : 4);
        EXPECT_EQ(c->tribeCount, plan.tribes);
        EXPECT_EQ(c->difficulty, plan.difficulty);
        EXPECT_EQ(c->timeValue, 36000000);
        EXPECT_EQ(c->prefix, "Camp");
        // The player's seat: the tribe chosen for it, human, no name yet.
        const CPlayer& seat = c->sides[c->localSide];
        EXPECT_EQ(seat.faction, plan.playerTribe);
        EXPECT_EQ(seat.controller, kControllerHuman);
        EXPECT_EQ(seat.GetName(), "");
        std::set<int> tribes;
        for (int s = 1; s <= c->tribeCount; ++s) {
            const CPlayer& side = c->sides[s];
            tribes.insert(side.faction);
            EXPECT_GE(side.faction, 1);
            EXPECT_LE(side.faction, 6);
            if (s != c->localSide) {
                EXPECT_EQ(side.controller, kControllerAiFirst) << s;
                EXPECT_NE(side.GetName(), "") << s;
            }
            // Each side holds its start zone and nothing else.
            const int start = StartZone(s, c->columns, c->rows);
            EXPECT_EQ(c->zones[start].owner, s);
            EXPECT_EQ(c->zones[start].treasury, 150000 - 10000 * plan.difficulty) << s;
            int held = 0;
            for (int z = 0; z < c->zoneCount; ++z) held += c->zones[z].owner == s;
            EXPECT_EQ(held, 1) << s;
            if (s == c->localSide) {
                EXPECT_EQ(c->currentZone, start);
            }
        }
        EXPECT_EQ(static_cast<int>(tribes.size()), c->tribeCount) << "every side its own tribe";
        for (int z = 0; z < c->zoneCount; ++z) {
            const CampaignZone& zone = c->zones[z];
            EXPECT_EQ(zone.attacker, 0);
            if (zone.owner == 0) {
                EXPECT_GE(zone.treasury, 20000);
                EXPECT_LE(zone.treasury, 20000 + 10000 * (19 - plan.difficulty));
                EXPECT_EQ(zone.treasury % 10000, 0);
            }
            // The zone's battlefield is the stock copy of its owner's tribe.
            const int faction = zone.owner ? c->sides[zone.owner].faction : 0;
            char stock[64];
            std::snprintf(stock, sizeof stock, "%s%02d.BFD", g_factionNames[faction].c_str(), zone.battlefield);
            EXPECT_TRUE(Bytes(work.path() + "/Maps/Campaign/Save/" + c->ZoneEntryName(z)) ==
                        Bytes(kDataDir + "/Maps/Campaign/" + stock))
                << "zone " << z;
        }
    }
}

TEST_F(StockCampaigns, WritingIsRepeatable)
{
    TempDir dir;
    fs::create_directories(dir.path() + "/Maps/Campaign");
    for (const auto& f : fs::directory_iterator(kDataDir + "/Maps"))
        if (f.path().extension() == ".TER") fs::copy_file(f.path(), dir.path() + "/Maps/" + f.path().filename().string());
    for (const auto& f : fs::directory_iterator(kDataDir + "/Maps/Campaign"))
        if (f.path().extension() == ".BFD")
            fs::copy_file(f.path(), dir.path() + "/Maps/Campaign/" + f.path().filename().string());
    fs::copy(kDataDir + "/Units", dir.path() + "/Units", fs::copy_options::recursive);
    // Written in a program whose player's folder lies over that data set,
    // as the game's own layers it: the data set gets the campaigns all the
    // same, and the layering stays.
    TempDir elsewhere;
    const std::string player = elsewhere.PlayerDir();
    plat::SetPlayerLayer(dir.path(), player);
    const bool written = datagen::WriteStockCampaigns(dir.path());
    EXPECT_EQ(plat::LayerDataSet(), dir.path());
    EXPECT_EQ(plat::LayerPlayerFolder(), player);
    plat::SetPlayerLayer("", "");
    ASSERT_TRUE(written);
    for (int i = 0; i < datagen::kStockCampaigns; ++i) {
        const std::string file = std::string("/Maps/Campaign/") + datagen::StockCampaignPlanOf(i).name + ".CMP";
        ASSERT_FALSE(Bytes(kDataDir + file).empty()) << file;
        EXPECT_TRUE(Bytes(dir.path() + file) == Bytes(kDataDir + file)) << file;
    }
    // Nothing of the campaign's working copies is left in the data set,
    // and nothing at all in the player's folder.
    EXPECT_FALSE(fs::exists(dir.path() + "/Maps/Campaign/Save"));
    EXPECT_FALSE(fs::exists(player));
}

}  // namespace
