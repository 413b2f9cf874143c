// The default terrain sets: every set is generated, built by the game's own
// builder into its .TER file and into MAIN.TER, and loads back from them;
// transition tiles join along their edges, wall pieces by their connection
// masks; a contact sheet per set is written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "battlefield/terrain_set.h"
#include "engine/archive.h"
#include "engine/datafile.h"
#include "engine/pix.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "support/archive_bytes.h"
#include "support/headless.h"
#include "support/temp_dir.h"
#include "tools/terrain_gen.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCell = 32;
constexpr uint8_t kItemKey = 255;   // (255, 0, 255) in the item sheet's palette

struct Sheet {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    int At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Sheet ReadSheet(const std::string& path)
{
    Sheet s;
    EXPECT_EQ(ReadPcxFile(path, &s.width, &s.height, &s.pixels, nullptr), 0) << path;
    return s;
}

std::vector<uint8_t> EntryBytes(const TerrainSet& set)
{
    return ArchiveBytes([&](CArchive& ar) { set.StoreEntry(ar); });
}

// One generation shared by the tests of this file (it takes a few seconds).
class TerrainGenerator : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new TempDir;
        UseHeadlessPlatform();
        s_generated = datagen::GenerateTerrainSets(Data(), Sheets());
    }
    static void TearDownTestSuite()
    {
        g_terrainSet.Reset();
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_generated);
        UseHeadlessPlatform();
        SetTerrainDataDirectory(Data());
        plat::ClearPathCache();
    }
    void TearDown() override { g_terrainSet.Reset(); }

    static std::string Data() { return s_dir->path() + "/data"; }
    static std::string Sheets() { return s_dir->path() + "/sheets"; }
    static std::string Maps(const std::string& name) { return Data() + "/Maps/" + name; }

    static TempDir* s_dir;
    static bool s_generated;
};

TempDir* TerrainGenerator::s_dir = nullptr;
bool TerrainGenerator::s_generated = false;

TEST_F(TerrainGenerator, EverySetLoadsFromItsFileAndFromTheMainFile)
{
    Datafile main;
    ASSERT_EQ(main.Open(Maps("MAIN.TER"), "rb"), 4);
    for (const char* name : datagen::kTerrainSetNames) EXPECT_NE(main.Find(name), nullptr) << name;
    main.CloseNoSort();
    // Without the shared gradients a build would fail: what loads below was
    // read from the .TER files.
    const std::string gradients = Maps("gradients.pcx");
    const std::string moved = Maps("gradients.keep");
    fs::rename(gradients, moved);
    plat::ClearPathCache();

    for (const char* name : datagen::kTerrainSetNames) {
        SCOPED_TRACE(name);
        Datafile own;
        ASSERT_EQ(own.Open(Maps(std::string(name) + ".TER"), "rb"), 1);
        own.CloseNoSort();

        g_terrainSet.Reset();
        plat::ClearMessageBoxLog();
        ASSERT_EQ(LoadTerrainSet(name), 1);
        EXPECT_TRUE(plat::MessageBoxLog().empty());
        EXPECT_EQ(g_terrainSet.m_name, name);
        const std::vector<uint8_t> fromOwn = EntryBytes(g_terrainSet);

        // Infos named, ground tiles on every row of the sheet, the items the
        // game gives fixed numbers, gradients.
        for (int i = 0; i < 17; ++i) EXPECT_FALSE(g_terrainSet.m_infos[i].m_name.empty()) << "info " << i;
        EXPECT_EQ(g_terrainSet.m_infos[1].m_cost[0], 0) << "the rivers' terrain is not for walking";
        for (int code = 1; code <= 20 * 28; ++code) {
            const CTerrainTile& t = g_terrainSet.m_tiles[code];
            ASSERT_EQ(t.m_pix.Width(), kCell) << "tile " << code;
            ASSERT_EQ(t.m_pix.Height(), kCell) << "tile " << code;
            EXPECT_LT(t.m_info, 8) << "tile " << code;
        }
        EXPECT_EQ(g_terrainSet.m_tiles[20 * 28 + 1].m_pix.Width(), 0);
        for (int n : {1, 16, 17, 32, 33, 37, 41, 42, 43, 50, 54, 55, 100, 113, 130, 132, 139, 144}) {
            // Run-length pictures keep only the rows and columns that show.
            EXPECT_GT(g_terrainSet.m_items[n].m_pix.Width(), 0) << "item " << n;
            EXPECT_LE(g_terrainSet.m_items[n].m_pix.Width(), kCell) << "item " << n;
            EXPECT_NE(g_terrainSet.m_items[n].m_colour, 0) << "item " << n;
        }
        for (int n = 1; n <= 32; ++n) EXPECT_TRUE(g_terrainSet.m_items[n].m_kind & ITEM_WALL_JOINT) << n;
        for (int n = 37; n <= 41; ++n) {
            EXPECT_EQ(g_terrainSet.m_items[n].Kind(), n - 36) << n;
            EXPECT_TRUE(g_terrainSet.m_items[n].m_kind & ITEM_HIDDEN) << n;
            EXPECT_EQ(GetTerrainItemName(n), "Mine");
        }
        EXPECT_EQ(GetTerrainItemName(131), "Ore");
        // A 2 x 2 object joins its four pieces.
        const CTerrainItemTile* items = g_terrainSet.m_items;
        EXPECT_EQ(items[100].m_joinRight, 101);
        EXPECT_EQ(items[100].m_joinDown, 112);
        EXPECT_EQ(items[113].m_joinLeft, 112);
        EXPECT_EQ(items[113].m_joinUp, 101);
        EXPECT_EQ(items[100].m_joinLeft, 0);
        for (const CPix& g : g_terrainSet.m_gradients) EXPECT_EQ(g.Width(), kCell);

        // MAIN.TER holds the same set.
        g_terrainSet.Reset();
        ASSERT_EQ(LoadTerrainSet("MAIN", name), 1);
        EXPECT_EQ(EntryBytes(g_terrainSet), fromOwn);
    }
    fs::rename(moved, gradients);
}

TEST_F(TerrainGenerator, ContactSheetsExist)
{
    for (const char* name : datagen::kTerrainSetNames) {
        const fs::path sheet = fs::path(Sheets()) / (std::string("terrain-") + name + ".png");
        ASSERT_TRUE(fs::exists(sheet)) << sheet;
        EXPECT_GT(fs::file_size(sheet), 1000u) << sheet;
    }
    EXPECT_TRUE(fs::exists(fs::path(Sheets()) / "terrain-gradients.png"));
}

TEST_F(TerrainGenerator, SameInputSameBytes)
{
    TempDir again;
    ASSERT_TRUE(datagen::GenerateTerrainSets(again.path()));
    int files = 0;
    for (const auto& entry : fs::directory_iterator(again.path() + "/Maps")) {
        ++files;
        const std::string name = entry.path().filename().string();
        std::vector<uint8_t> a, b;
        ASSERT_TRUE(plat::ReadWholeFile(entry.path().string(), a)) << name;
        ASSERT_TRUE(plat::ReadWholeFile(Maps(name), b)) << name;
        EXPECT_TRUE(a == b) << name;
    }
    EXPECT_EQ(files, 4 * 4 + 2);   // sources and .TER of each set, gradients, MAIN.TER
}

// Along each edge of a transition pair the pixels depend only on the two
// corners of that edge, so two pairs of a group that agree on the corners
// they share meet without a seam.
TEST_F(TerrainGenerator, TransitionsJoinCornerByCorner)
{
    for (const char* name : datagen::kTerrainSetNames) {
        SCOPED_TRACE(name);
        const Sheet s = ReadSheet(Maps(std::string(name) + "Base.PCX"));
        ASSERT_EQ(s.width, 28 * kCell);
        ASSERT_GE(s.height, 20 * kCell);
        // Edges: the corner bits they depend on and the pixels along them.
        struct Edge {
            const char* what;
            int corners;
            int x0, y0, dx, dy, length;
        } edges[] = {
            {"left", 1 | 4, 0, 0, 0, 1, kCell},
            {"right", 2 | 8, 2 * kCell - 1, 0, 0, 1, kCell},
            {"top", 1 | 2, 0, 0, 1, 0, 2 * kCell},
            {"bottom", 4 | 8, 0, kCell - 1, 1, 0, 2 * kCell},
        };
        for (int group : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}) {
            // The tall mesa edges (9, 11, with their tops 8, 10) lift the
            // mesa by part of a cell: their cliff faces cross the top and
            // bottom rows, so only their sides follow the corners alone.
            const bool tall = group >= 8;
            for (const Edge& e : edges) {
                if (tall && e.dy == 0) continue;
                auto pixels = [&](int variant) {
                    std::vector<uint8_t> out;
                    for (int k = 0; k < e.length; ++k)
                        out.push_back(static_cast<uint8_t>(
                            s.At((variant - 1) * 2 * kCell + e.x0 + k * e.dx, group * kCell + e.y0 + k * e.dy)));
                    return out;
                };
                for (int a = 1; a <= 14; ++a)
                    for (int b = a + 1; b <= 14; ++b)
                        if ((a & e.corners) == (b & e.corners)) {
                            EXPECT_EQ(pixels(a), pixels(b))
                                << "group " << group << " variants " << a << " and " << b << ", " << e.what << " edge";
                        }
            }
        }
    }
}

// The variants of a full terrain share their border pixels, so any of them
// sits beside any other (or beside a transition) without a seam, and differ
// inside by whole patches, not a speck or two, so that ground laid from
// random variants shows no repeating picture.
TEST_F(TerrainGenerator, FullVariantsJoinSeamlesslyAndLookDifferent)
{
    for (const char* name : datagen::kTerrainSetNames) {
        SCOPED_TRACE(name);
        const Sheet s = ReadSheet(Maps(std::string(name) + "Base.PCX"));
        ASSERT_GE(s.height, 20 * kCell);
        for (int group = 14; group <= 19; ++group) {
            // The road's variants 11 to 14 are marked pieces, not ground.
            const int variants = group == 18 ? 10 : 14;
            auto at = [&](int variant, int x, int y) { return s.At((variant - 1) * 2 * kCell + x, group * kCell + y); };
            for (int a = 1; a <= variants; ++a)
                for (int b = a + 1; b <= variants; ++b) {
                    int border = 0, inside = 0;
                    double difference = 0;
                    for (int y = 0; y < kCell; ++y)
                        for (int x = 0; x < 2 * kCell; ++x) {
                            const bool edge = x == 0 || y == 0 || x == 2 * kCell - 1 || y == kCell - 1;
                            if (edge) border += at(a, x, y) != at(b, x, y);
                            else {
                                difference += std::abs(at(a, x, y) - at(b, x, y));
                                ++inside;
                            }
                        }
                    EXPECT_EQ(border, 0) << "group " << group << " variants " << a << " and " << b;
                    EXPECT_GE(difference / inside, 0.5) << "group " << group << " variants " << a << " and " << b << " look alike";
                }
        }
    }
}

// A wall piece with a connection towards a side meets the piece beside it
// that connects back over the same rows (or columns); a side without one
// stays clear at the edge.
TEST_F(TerrainGenerator, WallPiecesJoinByTheirConnectionMasks)
{
    for (const char* name : datagen::kTerrainSetNames) {
        SCOPED_TRACE(name);
        const Sheet s = ReadSheet(Maps(std::string(name) + "Item.PCX"));
        auto edge = [&](int item, int side) {   // side: 1 up, 2 left, 4 right, 8 down
            const int ox = (item - 1) % 12 * kCell, oy = (item - 1) / 12 * kCell;
            std::vector<bool> solid;
            for (int k = 0; k < kCell; ++k) {
                const int x = side == 2 ? 0 : side == 4 ? kCell - 1 : k;
                const int y = side == 1 ? 0 : side == 8 ? kCell - 1 : k;
                solid.push_back(s.At(ox + x, oy + y) != kItemKey);
            }
            return solid;
        };
        const std::vector<bool> clear(kCell, false);
        for (int style : {0, 16}) {
            for (int m = 1; m <= 16; ++m) {
                const int mask = m == 16 ? 0 : m;
                for (int side : {1, 2, 4, 8}) {
                    const std::vector<bool> here = edge(style + m, side);
                    if (!(mask & side)) {
                        EXPECT_EQ(here, clear) << "item " << style + m << " side " << side;
                        continue;
                    }
                    // The piece that connects back: only that side.
                    const int back = side == 1 ? 8 : side == 8 ? 1 : side == 2 ? 4 : 2;
                    EXPECT_NE(here, clear) << "item " << style + m << " side " << side;
                    EXPECT_EQ(here, edge(style + back, back))
                        << "item " << style + m << " side " << side;
                }
            }
        }
    }
}

}  // namespace
