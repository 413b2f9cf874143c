// The campaign's stock battlefields of the generated data set: every tribe's
// copy of every number loads with its holder's headquarters and defenders
// in the middle and an open place for the side that enters, the four
// arrival points are reachable on foot, the copies of a number share their
// ground, the generator writes the same bytes again, and a new campaign on
// them sets up its first zone battle ready to play.
#include "tools/campaign_battlefields.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "battlefield/map.h"
#include "battlefield/path_finder.h"
#include "battlefield/terrain_set.h"
#include "campaign/campaign.h"
#include "engine/palette.h"
#include "frontend/screen_skin.h"
#include "modules/module.h"
#include "platform/msgbox.h"
#include "shell/game_doc.h"
#include "support/data_files.h"
#include "support/ground_providers.h"
#include "support/headless.h"
#include "support/temp_dir.h"
#include "tools/stock_battlefields.h"
#include "units/headquarters.h"
#include "units/player.h"
#include "units/roster.h"
#include "units/unit_design.h"
#include "units/unit_table.h"

namespace {

namespace fs = std::filesystem;

std::string FileName(int faction, int number)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s%02d.BFD", g_factionNames[faction].c_str(), number);
    return name;
}

class CampaignBattlefields : public ::testing::Test {
protected:
    TestBattleClock clock;   // the battlefields are written and read with no main frame
    std::string savedTerrainDir;
    void SetUp() override
    {
        if (!fs::exists(kDataDir + "/.generated")) GTEST_SKIP() << "the data set was not generated in this build";
        BuildPixelTables(nullptr, 0xF800, 0x07E0, 0x001F);
        savedTerrainDir = GetTerrainDataDirectory();
        SetTerrainDataDirectory(kDataDir);
        g_skipModuleArt = 1;
        g_archiveVersion = 1;
        LoadFactionNames();
    }
    void TearDown() override
    {
        g_gameDoc.ResetForNewGame();
        SetTerrainDataDirectory(savedTerrainDir);
        g_skipModuleArt = 0;
    }
    // A copy of what the campaign battlefields are made from (terrain sets, designs).
    static void CopySources(const TempDir& dir)
    {
        fs::create_directories(dir.path() + "/Maps");
        for (const auto& f : fs::directory_iterator(kDataDir + "/Maps"))
            if (f.path().extension() == ".TER") fs::copy_file(f.path(), dir.path() + "/Maps/" + f.path().filename().string());
        fs::copy(kDataDir + "/Units", dir.path() + "/Units", fs::copy_options::recursive);
    }
};

TEST_F(CampaignBattlefields, EveryTribesCopyOfEveryNumberIsReadyToPlay)
{
    for (int n = 1; n <= datagen::kCampaignBattlefieldNumbers; ++n) {
        const datagen::CampaignBattlefieldPlan& plan = datagen::CampaignBattlefieldPlanOf(n);
        std::vector<int> firstTiles;
        for (int f = 0; f < kFactionCount; ++f) {
            SCOPED_TRACE(FileName(f, n));
            ASSERT_EQ(g_gameDoc.LoadBattlefield(kDataDir + "/Maps/Campaign/" + FileName(f, n), "x"), 1)
                << g_gameDoc.LastError();
            EXPECT_EQ(g_gameDoc.players, 2);
            EXPECT_EQ(g_map.GetWidth(), plan.size);
            EXPECT_EQ(g_map.GetSetName(), plan.set);
            EXPECT_EQ(GetPlayer(1).controller, kControllerHuman);   // the side entering
            EXPECT_EQ(GetPlayer(1).GetName(), "");
            const CPlayer& holder = GetPlayer(2);
            EXPECT_GE(holder.controller, kControllerAiFirst);
            EXPECT_EQ(holder.faction, f);
            int hqs = 0, defenders = 0, entrants = 0;
            for (int id = 1; id <= g_unitTable.GetHighestId(); ++id) {
                const CUnit* u = g_unitTable.GetSlot(id);
                if (!u) continue;
                entrants += u->player_id == 1;
                if (u->player_id != 2) continue;
                if (const auto* hq = dynamic_cast<const CHeadquarters*>(u)) {
                    EXPECT_EQ(hq->Traits().tribe, f);
                    EXPECT_EQ(u->pos.x, holder.base_x);
                    EXPECT_EQ(u->pos.y, holder.base_y);
                    ++hqs;
                } else {
                    ++defenders;
                }
            }
            EXPECT_EQ(hqs, 1);
            EXPECT_GE(defenders, 3);
            EXPECT_EQ(entrants, 0);
            // The entering side arrives 256 pixels from an edge, in the middle
            // of it: from there the holder's base is reachable on foot.
            const std::vector<uint8_t> walk =
                datagen::WalkableFrom(datagen::DoorOf(MapPoint{holder.base_x, holder.base_y}));
            const int c = plan.size * kCellPixels / 2, r = c - 256;
            for (const MapPoint at : {MapPoint{c + r, c}, MapPoint{c - r, c}, MapPoint{c, c + r}, MapPoint{c, c - r}}) {
                bool near = false;
                for (int dy = -4; dy <= 4 && !near; ++dy)
                    for (int dx = -4; dx <= 4 && !near; ++dx) {
                        const int x = at.x / kCellPixels + dx, y = at.y / kCellPixels + dy;
                        near = g_map.IsInside(x, y) && walk[y * plan.size + x];
                    }
                EXPECT_TRUE(near) << at.x << "," << at.y;
            }
            // Every tribe's copy stands on the same ground.
            std::vector<int> tiles;
            for (int y = 0; y < g_map.GetHeight(); ++y)
                for (int x = 0; x < g_map.GetWidth(); ++x) tiles.push_back(g_map.GetTile(x, y));
            if (f == 0) {
                firstTiles = tiles;
            } else {
                EXPECT_TRUE(tiles == firstTiles);
            }
        }
    }
    // Faction names keep their spaces.
    EXPECT_TRUE(fs::exists(kDataDir + "/Maps/Campaign/Death Cult07.BFD"));
    EXPECT_TRUE(fs::exists(kDataDir + "/Maps/Campaign/Trailer Trash25.BFD"));
}

// A unit of the entering side's force in the route search: a warrior or a
// vehicle of one move mode.
class ForceUnit : public CUnit {
public:
    explicit ForceUnit(int mode)
    {
        footprint = mode == MOVE_FOOT ? 0 : 16;
        move_mode = static_cast<uint8_t>(mode);
    }
};

// The side entering a zone arrives 256 pixels from an edge, in the middle of
// it: its headquarters are raised there and its force is put down around
// them.  From every place the force is put down, warriors and vehicles of
// every move mode find their way to the holder's headquarters in one route
// search (a unit whose search gives up stops where it got to).
TEST_F(CampaignBattlefields, TheEnteringForceFindsItsWayFromEveryEdge)
{
    for (int n = 1; n <= datagen::kCampaignBattlefieldNumbers; ++n) {
        const datagen::CampaignBattlefieldPlan& plan = datagen::CampaignBattlefieldPlanOf(n);
        const int c = plan.size * kCellPixels / 2, r = c - 256;
        for (const MapPoint at : {MapPoint{c + r, c}, MapPoint{c - r, c}, MapPoint{c, c + r}, MapPoint{c, c - r}}) {
            SCOPED_TRACE(FileName(0, n) + " from " + std::to_string(at.x) + "," + std::to_string(at.y));
            ASSERT_EQ(g_gameDoc.LoadBattlefield(kDataDir + "/Maps/Campaign/" + FileName(0, n), "x"), 1)
                << g_gameDoc.LastError();
            int holderHQ = 0;
            for (int id = 1; id <= g_unitTable.GetHighestId() && !holderHQ; ++id)
                if (const CUnit* u = g_unitTable.GetSlot(id); u && u->player_id == 2 && u->IsHQ()) holderHQ = id;
            ASSERT_NE(holderHQ, 0);
            CPlayer& entrant = GetPlayer(1);
            entrant.faction = 1;
            entrant.base_x = at.x;
            entrant.base_y = at.y;
            ASSERT_EQ(PlacePlayerHQ(1, 1), 1);
            std::vector<int> force;
            for (int k = 0; k < 10; ++k) {
                auto* unit = new ForceUnit(MOVE_TRACKED);
                unit->SetPlayer(1);
                MapPoint cell{0, 0};
                ASSERT_TRUE(FindFreeCellNear(*unit, at.x, at.y, &cell));
                const int id = g_unitTable.AddUnit(unit);
                ASSERT_NE(id, 0);
                unit->SetPos(cell.x, cell.y);
                force.push_back(id);
            }
            std::vector<MapPoint> starts;
            for (const int id : force) {
                starts.push_back(g_unitTable.GetSlot(id)->cell);
                g_unitTable.RemoveUnit(id);
            }
            const MapPoint goal = g_unitTable.GetSlot(holderHQ)->cell;
            for (const int mode : {MOVE_FOOT, MOVE_TRACKED, MOVE_TWO_WHEEL, MOVE_WALKER, MOVE_ALL_WHEEL})
                for (const MapPoint& s : starts) {
                    ForceUnit unit(mode);
                    unit.player_id = 1;
                    unit.dest = MapPoint{-2, holderHQ};
                    EXPECT_EQ(FindPath(&unit, s.x, s.y, goal.x, goal.y), 1)
                        << "mode " << mode << " from cell " << s.x << "," << s.y;
                }
        }
    }
}

TEST_F(CampaignBattlefields, WritingIsRepeatable)
{
    TempDir dir;
    CopySources(dir);
    // A screen that ran before in this process left its view behind (the
    // editor's, say): the files do not show it, and it is there afterwards.
    const int cols = g_map.m_viewCols, rows = g_map.m_viewRows;
    g_map.m_viewCols = 17;
    g_map.m_viewRows = 12;
    const bool written = datagen::WriteCampaignBattlefields(dir.path());
    EXPECT_EQ(g_map.m_viewCols, 17);
    EXPECT_EQ(g_map.m_viewRows, 12);
    g_map.m_viewCols = cols;
    g_map.m_viewRows = rows;
    ASSERT_TRUE(written);
    for (int n = 1; n <= datagen::kCampaignBattlefieldNumbers; ++n)
        for (int f = 0; f < kFactionCount; ++f) {
            const std::string file = "/Maps/Campaign/" + FileName(f, n);
            EXPECT_TRUE(ReadWholeFile<char>(dir.path() + file) == ReadWholeFile<char>(kDataDir + file)) << file;
        }
}

// A new campaign on the stock battlefields: every zone's working copy is
// its owner's copy, and the local side's first battle has the local tribe's
// headquarters and the holder's defenders as its own.
TEST_F(CampaignBattlefields, NewCampaignStartsOnThem)
{
    HeadlessPlatform platform;
    TempDir dir;
    CopySources(dir);
    fs::copy(kDataDir + "/Maps/Campaign", dir.path() + "/Maps/Campaign", fs::copy_options::recursive);
    SetSkinDirectories(dir.path(), dir.path());
    SetTerrainDataDirectory(dir.path());
    const DesignFolderScope designs(dir.path());
    g_playerRoster.Clear();
    for (int p = 0; p < kPlayerCount; ++p) g_playerTable[p].Init();
    g_playerTable[0].faction = 4;
    CCampaign::SetClock([] { return int32_t{123456}; });
    g_campaign.tribeCount = 4;
    g_campaign.zoneCount = 20;
    g_campaign.difficulty = 5;
    plat::ClearMessageBoxLog();
    g_campaign.NewCampaign();
    EXPECT_TRUE(plat::MessageBoxLog().empty()) << plat::MessageBoxLog()[0];
    for (int z = 0; z < 20; ++z) {
        const CampaignZone& zone = g_campaign.zones[z];
        const int faction = zone.owner ? g_campaign.sides[zone.owner].faction : 0;
        EXPECT_TRUE(ReadWholeFile<char>(dir.path() + "/Maps/Campaign/Save/" + g_campaign.ZoneEntryName(z)) ==
                    ReadWholeFile<char>(dir.path() + "/Maps/Campaign/" + FileName(faction, zone.battlefield)))
            << "zone " << z;
    }
    // The first battle was set up and saved; load it back as it will be played.
    g_campaign.StartZoneBattle(g_campaign.currentZone, 0, 0);
    EXPECT_EQ(g_localPlayer, 2);
    int hqs = 0, units = 0;
    for (int id = 1; id <= g_unitTable.GetHighestId(); ++id) {
        const CUnit* u = g_unitTable.GetSlot(id);
        if (!u || u->player_id != 2) continue;
        if (const auto* hq = dynamic_cast<const CHeadquarters*>(u)) {
            EXPECT_EQ(hq->Traits().tribe, 4);
            ++hqs;
        } else {
            ++units;
        }
    }
    EXPECT_EQ(hqs, 1);
    EXPECT_GE(units, 3);
    EXPECT_EQ(GetPlayer(2).faction, 4);
    CCampaign::SetClock(nullptr);
    SetSkinDirectories("", "");
}

}  // namespace
