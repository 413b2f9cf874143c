// Random terrain features: scatterers, plant patches, rivers, roads with
// their decorated ends, mesa shapes and the searches that place them.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

#include "battlefield/map.h"
#include "engine/gamemath.h"
#include "support/terrain_check.h"

namespace {

class TerrainFeaturesTest : public ::testing::Test {
protected:
    void SetUp() override { LayPlainField(40, 30); }
    void TearDown() override { g_map.ClearPlanes(); }
    static void Fill(int group, int variant, int fromX = 0)
    {
        for (int y = 0; y < g_map.m_height; ++y)
            for (int x = fromX; x < g_map.m_width; x += 2) PutPair(x, y, group, variant);
    }
    static int ItemCount(const std::function<bool(int x, int y, int item)>& pick = nullptr)
    {
        int n = 0;
        for (int x = 0; x < kMapMaxCells; ++x)
            for (int y = 0; y < kMapMaxCells; ++y) {
                const int item = g_map.GetItem(x, y);
                if (item && (!pick || pick(x, y, item))) ++n;
            }
        return n;
    }
};

// On water nothing is picked up: every try draws its cell and nothing else,
// and the scatterer gives up after 10000 tries.
TEST_F(TerrainFeaturesTest, PickupsOnWaterGiveUpAfterTheirTries)
{
    Fill(kWater, 3);
    g_randomSeed = 4321;
    g_map.ScatterPickups(5);
    TestDraws d{4321};
    d.Skip(2 * 10000);
    EXPECT_EQ(g_randomSeed, d.seed);
    EXPECT_EQ(ItemCount(), 0);

    // Craters and ore find no ground on water either, and stop all the same.
    g_map.ScatterCraters(5);
    g_map.ScatterOre(5);
    EXPECT_EQ(ItemCount(), 0);
    // Single hazards lie on any ground; mine clusters never on water.
    g_map.ScatterHazards(30);
    EXPECT_GE(ItemCount(), 30);
    EXPECT_EQ(ItemCount([](int, int, int item) { return item != 56 && item != 57; }), 0);
}

// On plain ground the draws come as: cell x, cell y, the kind by rand(7) and,
// for the rarer kinds, a further draw that must fall low enough.
TEST_F(TerrainFeaturesTest, PickupDrawsComeInOrder)
{
    for (uint32_t seed : {1u, 2u, 300u, 77777u, 1048575u}) {
        SetUp();
        g_randomSeed = seed;
        g_map.ScatterPickups(1);
        TestDraws d{seed};
        int x = 0, y = 0, item = 0;
        while (item == 0) {
            x = d.Rand(40);
            y = d.Rand(30);
            switch (d.Rand(7)) {
            case 0: item = d.Next() < 0x80000 ? 49 : 0; break;
            case 1: item = 50; break;
            case 2: item = d.Next() < 0x40000 ? 51 : 0; break;
            case 3: item = 52; break;
            case 4: item = d.Next() < 0x80000 ? 53 : 0; break;
            case 5: item = d.Next() < 0x40000 ? 54 : 0; break;
            default: item = 55; break;
            }
        }
        EXPECT_EQ(g_map.GetItem(x, y), item) << seed;
        EXPECT_EQ(ItemCount(), 1) << seed;
        EXPECT_EQ(g_randomSeed, d.seed) << seed;
    }
}

// The cluster scatterers on plain ground: each try draws its cell, then the
// cluster's own values in their order, then every step a coin for x, a coin
// for y and, for craters, the crater's draw.  Rebuilt here from those rules,
// the items must land where the scatterer put them.
TEST_F(TerrainFeaturesTest, ClusterDrawsComeInOrder)
{
    struct Placed {
        int x, y, item;
    };
    using Walk = std::function<void(TestDraws&, int x, int y, std::vector<Placed>&)>;
    auto walk = [](TestDraws& d, int x, int y, int n, int s, const std::function<int()>& item,
                   std::vector<Placed>& out) {
        for (int i = 0; i < n; ++i) {
            x = std::clamp(d.Coin() ? x + s : x - s, 0, 39);
            y = std::clamp(d.Coin() ? y + s : y - s, 0, 29);
            out.push_back({x, y, item()});
        }
    };
    const struct {
        const char* name;
        void (CMap::*scatter)(int);
        Walk tryAt;
    } cases[] = {
        {"craters", &CMap::ScatterCraters,
         [&](TestDraws& d, int x, int y, std::vector<Placed>& out) {
             const int bases[4] = {97, 102, 109, 114};
             const int base = bases[d.Rand(4)];
             const int n = d.Rand(5);
             const int s = 1 + d.Rand(2);
             walk(d, x, y, n, s, [&] { return base + d.Rand(3); }, out);
         }},
        {"hazards", &CMap::ScatterHazards,
         [&](TestDraws& d, int x, int y, std::vector<Placed>& out) {
             if (d.Coin()) {
                 out.push_back({x, y, d.Coin() ? 56 : 57});
                 return;
             }
             const int n = d.Rand(5);
             const int k = d.Rand(10);
             const int item = k < 4 ? 38 + k : 37;
             const int s = 1 + d.Rand(3);
             walk(d, x, y, n, s, [&] { return item; }, out);
         }},
        {"ore", &CMap::ScatterOre,
         [&](TestDraws& d, int x, int y, std::vector<Placed>& out) {
             const int n = d.Rand(3);
             const int item = 130 + d.Rand(3);
             const int s = 1 + d.Rand(5);
             walk(d, x, y, n, s, [&] { return item; }, out);
         }},
    };
    for (const auto& c : cases)
        for (uint32_t seed : {11u, 4096u, 654321u}) {
            SetUp();
            g_randomSeed = seed;
            (g_map.*c.scatter)(4);
            TestDraws d{seed};
            std::vector<Placed> placed;
            while (placed.size() < 4) {
                const int x = d.Rand(40);
                const int y = d.Rand(30);
                c.tryAt(d, x, y, placed);
            }
            std::vector<uint8_t> expected(kMapPlaneSize);
            for (const Placed& p : placed) expected[MapIndex(p.x, p.y)] = static_cast<uint8_t>(p.item);
            EXPECT_EQ(std::vector<uint8_t>(g_map.m_items, g_map.m_items + kMapPlaneSize), expected)
                << c.name << " seed " << seed;
            EXPECT_EQ(g_randomSeed, d.seed) << c.name << " seed " << seed;
        }
}

// Items land only on the ground they belong on: the right half is water.
TEST_F(TerrainFeaturesTest, ScatteredItemsKeepToTheirGround)
{
    int clusterTriesPlacedMore = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SetUp();
        Fill(kWater, 2, 20);
        g_randomSeed = seed;
        g_map.ScatterCraters(1);
        const int craters = ItemCount();
        EXPECT_GE(craters, 1);
        if (craters > 1) ++clusterTriesPlacedMore;
        g_map.ScatterPickups(10);
        g_map.ScatterOre(5);
        g_map.ScatterHazards(10);
        EXPECT_EQ(ItemCount([](int x, int, int item) { return x >= 20 && item != 56 && item != 57; }), 0) << seed;
        EXPECT_EQ(ItemCount([](int, int, int item) {
                      const bool known = (item >= 37 && item <= 41) || (item >= 49 && item <= 57) ||
                                         (item >= 97 && item <= 99) || (item >= 102 && item <= 104) ||
                                         (item >= 109 && item <= 111) || (item >= 114 && item <= 116) ||
                                         (item >= 130 && item <= 132);
                      return !known;
                  }),
                  0);
    }
    // A cluster walk may place several items in its one try.
    EXPECT_GT(clusterTriesPlacedMore, 0);
}

TEST_F(TerrainFeaturesTest, PlantPatchesStayAroundTheirClampedCentre)
{
    const struct {
        int x, y, size;
        int left, top, right, bottom;  // where plants may grow
    } cases[] = {
        {20, 15, 8, 16, 11, 23, 18},  // 4 cells left or up, 3 right or down
        {-7, -3, 8, 1, 1, 4, 4},      // centre clamped to (1, 1); never on the outer cells
        {60, 40, 8, 35, 25, 38, 28},  // centre clamped to (39, 29)
        {20, 15, -1, 20 - 22, 15 - 22, 20 + 22, 15 + 22},
    };
    for (const auto& c : cases) {
        int planted = 0;
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            SetUp();
            g_randomSeed = seed;
            g_map.PlantPatch(c.x, c.y, c.size);
            planted += ItemCount();
            EXPECT_EQ(ItemCount([&](int x, int y, int item) {
                          const bool plant = (item >= 67 && item <= 72) || (item >= 79 && item <= 84);
                          return !plant || x < std::max(c.left, 1) || x > std::min(c.right, 38) ||
                                 y < std::max(c.top, 1) || y > std::min(c.bottom, 28);
                      }),
                      0)
                << c.x << "," << c.y << " seed " << seed;
        }
        EXPECT_GT(planted, 0) << c.x << "," << c.y;
    }

    // Inner patch ground grows the third kind; size 0 plants and draws nothing.
    SetUp();
    Fill(kInner, 4);
    g_map.PlantPatch(20, 15, 8);
    EXPECT_EQ(ItemCount([](int, int, int item) { return item < 91 || item > 96; }), 0);
    EXPECT_GT(ItemCount(), 0);
    SetUp();
    g_randomSeed = 9;
    g_map.PlantPatch(20, 15, 0);
    EXPECT_EQ(g_randomSeed, 9u);
    EXPECT_EQ(ItemCount(), 0);
}

// A road heading into a river stops before the shore, whatever the draws,
// and its end there is decorated: worn road edges and roadside items only
// around the end.
TEST_F(TerrainFeaturesTest, RoadIntoRiverStopsBeforeTheShore)
{
    int worn = 0;
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        LayPlainField(48, 16);
        for (int x = 32; x <= 48; x += 2)
            for (int y = 0; y <= 16; ++y) g_map.PaintBrush(x, y, kWater, 0);
        const std::vector<uint16_t> water(g_map.m_tiles + MapIndex(30, 0), g_map.m_tiles + MapIndex(48, 0));
        g_randomSeed = seed;
        g_map.PaintRoad(4, 8, 1, 0, 0, 1);
        EXPECT_EQ(CornerPicture(g_map, 0, 6, 46, 11), Picture(R"(
            ................~~~~~~~~
            ................~~~~~~~~
            ..===========...~~~~~~~~
            ..===========...~~~~~~~~
            ................~~~~~~~~
            ................~~~~~~~~
        )")) << seed;
        EXPECT_EQ(std::vector<uint16_t>(g_map.m_tiles + MapIndex(30, 0), g_map.m_tiles + MapIndex(48, 0)), water);
        // The end at corner (26, 8): worn edges (7) only within three cells of
        // it, roadside items only within two.
        for (int x = 0; x < 48; x += 2)
            for (int y = 0; y < 16; ++y)
                if (PairAt(x, y).group == 7) {
                    EXPECT_GE(x, 22) << seed;
                    EXPECT_GE(y, 5);
                    EXPECT_LE(y, 11);
                }
        EXPECT_EQ(ItemCount([](int x, int y, int) { return x < 24 || x > 28 || y < 6 || y > 10; }), 0);
        EXPECT_TRUE(DisagreeingCorners(g_map).empty()) << seed;
        worn += CountPairs(g_map, {7});
    }
    EXPECT_GT(worn, 0);
}

TEST_F(TerrainFeaturesTest, RoadCellIsPlainBesideRoadOrTheEdge)
{
    const struct {
        int x, y, direction;
        MapPoint road;  // a road pair laid first; x < 0: none
        int expected;
    } cases[] = {
        {20, 14, 11, {-1, 0}, 11},  {20, 14, 12, {-1, 0}, 12}, {20, 14, 13, {-1, 0}, 13},
        {20, 14, 14, {-1, 0}, 14},  {20, 14, 11, {20, 16}, 10}, {20, 14, 12, {16, 14}, 10},
        {20, 14, 13, {24, 12}, 10}, {20, 14, 14, {24, 16}, 10}, {2, 14, 12, {-1, 0}, 10},
        {20, 1, 11, {-1, 0}, 10},
    };
    for (const auto& c : cases) {
        SetUp();
        if (c.road.x >= 0) PutPair(c.road.x, c.road.y, kRoad, 3);
        // Road at the pair's other three corners, so that the cell's corner
        // completes a full road pair that shows the variant.
        g_map.PaintBrush(c.x + 2, c.y, kRoad, 0);
        g_map.PaintBrush(c.x, c.y + 1, kRoad, 0);
        g_map.PaintBrush(c.x + 2, c.y + 1, kRoad, 0);
        g_map.PaintRoadCell(c.x, c.y, c.direction);
        EXPECT_EQ(PairAt(c.x, c.y), (TilePair{kRoad, c.expected})) << c.direction << " road " << c.road.x;
    }
}

TEST_F(TerrainFeaturesTest, NearestRoadPieceWithinEightRows)
{
    const struct {
        std::vector<std::pair<MapPoint, int>> pieces;
        int expected;
    } cases[] = {
        {{{{20, 23}, 12}}, 12},
        {{{{20, 28}, 12}}, 12},                  // eight rows away
        {{{{20, 29}, 12}}, 0},                   // nine rows away
        {{{{20, 18}, 10}}, 0},                   // plain road is no piece
        {{{{14, 20}, 13}, {{24, 22}, 11}}, 11},  // the nearer
        {{{{16, 18}, 13}, {{24, 22}, 14}}, 13},  // a tie: the first found (columns left to right)
    };
    for (const auto& c : cases) {
        SetUp();
        for (const auto& [at, variant] : c.pieces) PutPair(at.x, at.y, kRoad, variant);
        int variant = -1;
        EXPECT_EQ(g_map.FindNearestRoadPiece(20, 20, &variant), c.expected ? 1 : 0);
        EXPECT_EQ(variant, c.expected);
    }
}

TEST_F(TerrainFeaturesTest, OpenGroundSearch)
{
    // Open all round: the point itself, rounded down to even.
    int x = 21, y = 15;
    g_map.FindOpenGround(&x, &y);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 15);

    // Water everywhere but one island: the candidate on it.
    Fill(kWater, 1);
    for (int i = 22; i <= 28; i += 2)
        for (int j = 9; j <= 13; ++j) PutPair(i, j, kPlain, 1);
    x = 20, y = 15;
    g_map.FindOpenGround(&x, &y);
    EXPECT_EQ(x, 24);
    EXPECT_EQ(y, 11);

    // No open ground at all: the last candidate, clamped to the field.
    Fill(kWater, 1);
    x = 37, y = 28;
    g_map.FindOpenGround(&x, &y);
    EXPECT_EQ(x, 39);
    EXPECT_EQ(y, 29);
}

TEST_F(TerrainFeaturesTest, MesaShapes)
{
    auto IsMesa = [](int g) { return g == 9 || g == 11 || g == 19; };
    g_randomSeed = 3;
    g_map.PaintMesaShape(20, 15, 15);  // no such shape
    g_map.PaintMesaShape(20, 15, 10);
    EXPECT_EQ(g_randomSeed, 3u);
    EXPECT_EQ(CountPairs(g_map, {9, 11, 19}), 0);

    for (uint32_t seed = 1; seed <= 30; ++seed)
        for (int shape : {0, 11, 12, 13, 14}) {
            SetUp();
            g_randomSeed = seed;
            g_map.PaintMesaShape(20, 15, shape);
            EXPECT_GT(CountPairs(g_map, {9, 11, 19}), 0) << shape;
            EXPECT_TRUE(DisagreeingCorners(g_map).empty());
            // Blobs lean the way of their shape: nothing reaches further than
            // two pairs to the other side.
            for (int px = 0; px < 40; px += 2)
                for (int py = 0; py < 30; ++py) {
                    if (!IsMesa(PairAt(px, py).group)) continue;
                    if (shape == 13) {
                        EXPECT_GE(px, 16);
                    }
                    if (shape == 14) {
                        EXPECT_LE(px, 22);
                    }
                }
        }
}

TEST_F(TerrainFeaturesTest, RiversRunOffTheField)
{
    for (uint32_t seed = 1; seed <= 20; ++seed)
        for (const auto& [dx, dy] : {std::pair{1, 1}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, 0}}) {
            SetUp();
            g_randomSeed = seed;
            g_map.PaintRiver(20, 15, dx, dy, 1, 1);
            EXPECT_GT(CountPairs(g_map, {0, 1, kWater}), 0);
            EXPECT_TRUE(DisagreeingCorners(g_map).empty());
            EXPECT_TRUE(BadPairs(g_map).empty());
        }
}

}  // namespace
