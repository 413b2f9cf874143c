// The stock battlefields of the generated data set: every one loads with
// the battle document, has a headquarters at every player's base with ore
// and starting units near it and a way on foot to every other base, carries
// its scenario texts and no effect under way, and the generator writes the
// same bytes again.
#include "tools/stock_battlefields.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "battlefield/map.h"
#include "battlefield/terrain_set.h"
#include "effects/effect.h"
#include "engine/palette.h"
#include "frontend/battle_setup.h"
#include "modules/module.h"
#include "shell/game_doc.h"
#include "support/data_files.h"
#include "support/ground_providers.h"
#include "support/temp_dir.h"
#include "units/player.h"
#include "units/roster.h"
#include "units/unit_catalog.h"
#include "units/unit_design.h"
#include "units/unit_table.h"

namespace {

namespace fs = std::filesystem;

class StockBattlefields : public ::testing::Test {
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
    }
    void TearDown() override
    {
        g_gameDoc.ResetForNewGame();
        SetTerrainDataDirectory(savedTerrainDir);
        g_skipModuleArt = 0;
    }

    // The cells a warrior reaches on foot from (x, y).
    static std::vector<bool> OnFootFrom(int x, int y)
    {
        const int w = g_map.GetWidth(), h = g_map.GetHeight();
        std::vector<bool> reached(static_cast<size_t>(w) * h, false);
        std::vector<int> stack{y * w + x};
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            const int cx = i % w, cy = i / w;
            if (reached[i] || g_map.GetMoveCost(cx, cy, MOVE_FOOT, 0) <= 0) continue;
            reached[i] = true;
            if (cx > 0) stack.push_back(i - 1);
            if (cx + 1 < w) stack.push_back(i + 1);
            if (cy > 0) stack.push_back(i - w);
            if (cy + 1 < h) stack.push_back(i + w);
        }
        return reached;
    }
    // A walkable cell next to the headquarters standing at pixel (x, y).
    static int Beside(int x, int y)
    {
        const int w = g_map.GetWidth();
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                const int cx = x / kCellPixels + dx, cy = y / kCellPixels + dy;
                if (g_map.IsInside(cx, cy) && g_map.GetMoveCost(cx, cy, MOVE_FOOT, 0) > 0) return cy * w + cx;
            }
        return -1;
    }
};

TEST_F(StockBattlefields, EveryOneLoadsReadyToPlay)
{
    const auto& plans = datagen::StockBattlefieldPlans();
    int network = 0, sets[4] = {};
    for (const datagen::StockBattlefieldPlan& s : plans) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(g_gameDoc.LoadBattlefield(kDataDir + "/Maps/" + s.name + ".BFD", s.name), 1) << g_gameDoc.LastError();
        EXPECT_EQ(g_gameDoc.players, s.players);
        EXPECT_EQ(g_map.GetWidth(), s.width);
        EXPECT_EQ(g_map.GetHeight(), s.height);
        EXPECT_EQ(g_map.GetSetName(), s.set);
        EXPECT_FALSE(g_gameDoc.briefing.empty());
        EXPECT_FALSE(g_gameDoc.author.empty());
        EXPECT_GT(g_gameDoc.timeLimit, 0);
        EXPECT_GT(g_gameDoc.startingCredits, 0);
        // Setting the units down set nothing off: no explosion, fire or
        // smoke is under way when the battle starts.
        for (int slot = 1; slot < kEffectSlots; ++slot) {
            if (slot == kEffectHighBase) continue;
            EXPECT_EQ(g_effectList.Find(slot), nullptr) << "effect " << slot;
        }
        for (int k = 0; k < 4; ++k) sets[k] += std::string(s.set) == std::vector<std::string>{"SAND", "URBN", "NUKE", "TMPR"}[k];
        if (s.name[0] == '[') {
            ++network;
            EXPECT_EQ(std::string(s.name).substr(0, 3), "[" + std::to_string(s.players) + "]");
        }

        std::vector<int> bases;
        for (int p = 1; p <= s.players; ++p) {
            SCOPED_TRACE(p);
            const CPlayer& player = GetPlayer(p);
            EXPECT_EQ(player.controller, kControllerHuman);   // an open place
            EXPECT_EQ(player.GetName(), "");
            EXPECT_NE(player.flags & (kPlayerGoalUnits | kPlayerGoalBuildings), 0u);
            ASSERT_GE(player.base_x, 0);
            int hqs = 0, others = 0;
            for (int id = 1; id <= g_unitTable.GetHighestId(); ++id) {
                const CUnit* u = g_unitTable.GetSlot(id);
                if (!u || u->player_id != p) continue;
                if (u->IsHQ() && u->pos.x == player.base_x && u->pos.y == player.base_y) ++hqs;
                else if (!u->IsHQ() && std::abs(u->pos.x - player.base_x) < 8 * kCellPixels) ++others;
            }
            EXPECT_EQ(hqs, 1);
            EXPECT_GE(others, 2);
            int ore = 0;
            const int bx = player.base_x / kCellPixels, by = player.base_y / kCellPixels;
            for (int y = by - 14; y <= by + 14; ++y)
                for (int x = bx - 14; x <= bx + 14; ++x) ore += g_map.GetItem(x, y) >= 130 && g_map.GetItem(x, y) <= 132;
            EXPECT_GE(ore, 4);
            bases.push_back(Beside(player.base_x, player.base_y));
            ASSERT_GE(bases.back(), 0);
        }
        // Every player reaches every other base on foot.
        const std::vector<bool> reached = OnFootFrom(bases[0] % g_map.GetWidth(), bases[0] / g_map.GetWidth());
        for (int i : bases) EXPECT_TRUE(reached[i]);
        // Any player beyond the battle's count has no place in it.
        for (int p = s.players + 1; p < kPlayerCount; ++p) EXPECT_EQ(GetPlayer(p).controller, kControllerNone);
    }
    EXPECT_GE(network, 4);
    for (int n : sets) EXPECT_GE(n, 2);
}

// Set up as the single-player set-up does (each open place a computer player
// of a tribe, its placeholder replaced by the tribe's headquarters), every
// player of every battlefield can buy the cheapest designs of its tribe's
// three series with the starting credits.
TEST_F(StockBattlefields, ComputerPlayersBuyTheirTribesDesignsOnEveryOne)
{
    const DesignFolderScope designs(kDataDir);
    LoadFactionNames();
    for (const datagen::StockBattlefieldPlan& s : datagen::StockBattlefieldPlans()) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(g_gameDoc.LoadBattlefield(kDataDir + "/Maps/" + s.name + ".BFD", s.name), 1) << g_gameDoc.LastError();
        g_unitCatalog.SetPurchaseReady(1);
        for (int p = 1; p <= s.players; ++p) {
            SCOPED_TRACE(p);
            const int tribe = 1 + (p - 1) % 6;
            GetPlayer(p).SetFaction(tribe);
            MakeComputerPlayer(p);
            ASSERT_EQ(GetPlayer(p).controller, kControllerAiFirst);
            ASSERT_TRUE(g_unitTable.FindPlayerHQ(p));
            for (const char* series : {"Attack00", "Defend00", "Scout00"}) {
                const int id = BuyUnit(g_factionNames[tribe] + "\\" + series, p);
                ASSERT_NE(id, 0) << series;
                EXPECT_EQ(g_unitTable.GetSlot(id)->player_id, p);
            }
        }
    }
}

// Written again from the same terrain sets and designs, every battlefield
// comes out byte for byte the same.
TEST_F(StockBattlefields, WritingIsRepeatable)
{
    TempDir dir;
    fs::create_directories(dir.path() + "/Maps");
    for (const auto& f : fs::directory_iterator(kDataDir + "/Maps"))
        if (f.path().extension() == ".TER") fs::copy_file(f.path(), dir.path() + "/Maps/" + f.path().filename().string());
    fs::copy(kDataDir + "/Units", dir.path() + "/Units", fs::copy_options::recursive);
    ASSERT_TRUE(datagen::WriteStockBattlefields(dir.path()));
    for (const datagen::StockBattlefieldPlan& s : datagen::StockBattlefieldPlans()) {
        const std::string file = std::string("/Maps/") + s.name + ".BFD";
        EXPECT_TRUE(ReadWholeFile<char>(dir.path() + file) == ReadWholeFile<char>(kDataDir + file)) << s.name;
    }
}

}  // namespace
