// Terrain painting: corner points rewrite the four pairs around them into
// transition tiles, terrains that cannot border each other are kept apart by
// the terrains between them, the draws come in a fixed order, and the stamps
// write their pieces.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "battlefield/map.h"
#include "engine/gamemath.h"
#include "support/terrain_check.h"

namespace {

class TerrainPaintTest : public ::testing::Test {
protected:
    void SetUp() override { LayPlainField(40, 30); }
    void TearDown() override { g_map.ClearPlanes(); }
    static void Fill(int group, int variant)
    {
        for (int y = 0; y < g_map.m_height; ++y)
            for (int x = 0; x < g_map.m_width; x += 2) PutPair(x, y, group, variant);
    }
};

// Water painted corner by corner onto plain ground: the shore pairs take the
// corner masks in the order of the four pairs, each look by one draw, and the
// pair whose four corners are water becomes full water.
TEST_F(TerrainPaintTest, WaterCornersBuildShoreMasksInOrder)
{
    g_randomSeed = 1234;
    TestDraws d{1234};

    g_map.PaintBrush(10, 10, kWater, 0);
    const struct { int x, y, mask; } first[] = {{8, 10, 2}, {10, 10, 1}, {8, 9, 8}, {10, 9, 4}};
    for (const auto& p : first) {
        const int look = d.Rand(2);
        EXPECT_EQ(PairAt(p.x, p.y), (TilePair{look, p.mask})) << p.x << "," << p.y;
    }
    EXPECT_EQ(g_randomSeed, d.seed);

    // The next corner to the right: the shared pairs gain a corner, the new
    // ones (12, 10) and (12, 9) draw their looks.
    const TilePair shore1010 = PairAt(10, 10), shore109 = PairAt(10, 9);
    // An odd x paints the same corner point as the even one below it.
    g_map.PaintBrush(13, 10, kWater, 0);
    EXPECT_EQ(PairAt(10, 10), (TilePair{shore1010.group, 3}));
    EXPECT_EQ(PairAt(10, 9), (TilePair{shore109.group, 12}));
    EXPECT_EQ(PairAt(12, 10), (TilePair{d.Rand(2), 1}));
    EXPECT_EQ(PairAt(12, 9), (TilePair{d.Rand(2), 4}));
    EXPECT_EQ(g_randomSeed, d.seed);

    // The two corners below: (8, 11) and (10, 11) are new shore, then at the
    // second corner (12, 11) is new and (10, 10) becomes full water, whose
    // variant takes two draws.
    g_map.PaintBrush(10, 11, kWater, 0);
    d.Rand(2);
    d.Rand(2);
    g_map.PaintBrush(12, 11, kWater, 0);
    d.Rand(2);
    const int r1 = static_cast<int>(d.Next());
    const int fullVariant = ((static_cast<int64_t>(r1) * 5) >> 20) < 4 ? 1 + d.Rand(7) : 8 + d.Rand(7);
    EXPECT_EQ(PairAt(10, 10), (TilePair{kWater, fullVariant}));
    EXPECT_EQ(g_randomSeed, d.seed);

    EXPECT_EQ(CornerPicture(g_map, 6, 8, 16, 12), Picture(R"(
        ......
        ......
        ..~~..
        ..~~..
        ......
    )"));
    EXPECT_TRUE(DisagreeingCorners(g_map).empty());
    EXPECT_TRUE(BadPairs(g_map).empty());
}

// A terrain painted into one it cannot border is ringed by the terrains
// between them: inner patch into water goes through patch ground and plain.
TEST_F(TerrainPaintTest, PaintingGoesThroughIntermediateTerrains)
{
    LayPlainField(20, 12);
    Fill(kWater, 1);
    g_map.PaintBrush(10, 6, kInner, 0);
    EXPECT_EQ(CornerPicture(g_map, 0, 0, 20, 12), Picture(R"(
        ~~~~~~~~~~~
        ~~~~~~~~~~~
        ~~~~~~~~~~~
        ~~~~~~~~~~~
        ~~~.....~~~
        ~~~.,,,.~~~
        ~~~.,;,.~~~
        ~~~.,,,.~~~
        ~~~.....~~~
        ~~~~~~~~~~~
        ~~~~~~~~~~~
        ~~~~~~~~~~~
        ~~~~~~~~~~~
    )"));
    EXPECT_TRUE(BadPairs(g_map).empty());

    // Roads and mesas border only on plain ground: painted side by side onto
    // patch ground, plain ground comes between them.
    LayPlainField(20, 12);
    Fill(kPatch, 2);
    g_map.PaintBrush(8, 6, kRoad, 0);
    g_map.PaintBrush(12, 6, kMesa, 0);
    EXPECT_EQ(CornerPicture(g_map, 2, 3, 18, 9), Picture(R"(
        ,,,,,,,,,
        ,,,,,,,,,
        ,,.....,,
        ,,.=.^.,,
        ,,.....,,
        ,,,,,,,,,
        ,,,,,,,,,
    )"));
    EXPECT_TRUE(DisagreeingCorners(g_map).empty());
}

// Plain ground painted onto a fixed piece replaces the piece and repaints its
// corners, so no piece is left half covered.
TEST_F(TerrainPaintTest, PlainGroundReplacesFixedPieces)
{
    PutPair(10, 10, 12, 3);
    PutPair(10, 11, 13, 3);
    PutPair(12, 10, 12, 4);
    g_map.PaintBrush(10, 10, kPlain, 0);
    EXPECT_EQ(PairAt(10, 10).group, kPlain);
    EXPECT_EQ(PairAt(10, 11).group, kPlain);  // shares the corners (10, 11) and (12, 11)
    EXPECT_EQ(PairAt(12, 10).group, kPlain);  // shares the corners (12, 10) and (12, 11)
    EXPECT_EQ(CountPairs(g_map, {12, 13}), 0);
    EXPECT_TRUE(DisagreeingCorners(g_map).empty());
}

// Tiles that do not join up (a battlefield file may hold anything) must not
// make painting convert two neighbours into each other without end.
TEST_F(TerrainPaintTest, PaintingOverTilesThatDoNotJoinEnds)
{
    for (int group = 14; group <= 19; ++group)
        for (int y = 0; y < 30; ++y) {
            LayPlainField(40, 30);
            for (int x = 0; x < 40; x += 2) PutPair(x, y, 17 + 2 * ((x / 2 + y) % 2), 1 + (x % 14));
            g_map.PaintBrush(10, y, group, 0);
            g_map.PaintBrush(12, y + 1, group, 0);
        }
    SUCCEED();
}

TEST_F(TerrainPaintTest, MesaMarksTheCellsAboveAndStopsBelowTheField)
{
    g_map.ClearCellFlags(0xFF);
    g_map.PaintBrush(10, 10, kMesa, 0);
    // The touched pairs (8..11, 9..10) and the cells above them (row 8).
    for (int x = 8; x <= 11; ++x)
        for (int y = 8; y <= 10; ++y) EXPECT_EQ(g_map.GetCellFlags(x, y) & 0x18, 0x18) << x << "," << y;
    EXPECT_EQ(g_map.GetCellFlags(12, 9), 0);
    EXPECT_EQ(g_map.GetCellFlags(8, 7), 0);

    // Plain ground painted back over the mesa marks the cells above too.
    g_map.ClearCellFlags(0xFF);
    g_map.PaintBrush(10, 10, kPlain, 0);
    EXPECT_EQ(g_map.GetCellFlags(10, 8) & 0x18, 0x18);

    // Below the last row a mesa paints nothing and draws nothing.
    LayPlainField(40, 30);
    const std::vector<uint16_t> before(g_map.m_tiles, g_map.m_tiles + kMapPlaneSize);
    g_randomSeed = 77;
    g_map.PaintBrush(10, 30, kMesa, 0);
    g_map.PaintBrush(10, 10, 20, 0);  // no such terrain
    g_map.PaintBrush(10, 10, 13, 0);
    EXPECT_EQ(g_randomSeed, 77u);
    EXPECT_EQ(std::vector<uint16_t>(g_map.m_tiles, g_map.m_tiles + kMapPlaneSize), before);
}

// A caller's variant is what full pairs get; only its low four bits count,
// and a variant whose low bits are 0 or 15 still names a tile of the group.
TEST_F(TerrainPaintTest, CallerVariantsStayWithinTheGroup)
{
    const struct {
        int fill, paint, variant;
        TilePair expected;
    } cases[] = {
        {kRoad, kRoad, 10, {kRoad, 10}},
        {kRoad, kRoad, 13, {kRoad, 13}},
        {kRoad, kRoad, 16 + 12, {kRoad, 12}},
        {kWater, kWater, 15, {kWater, 14}},
        {kWater, kWater, 16, {kWater, 1}},
        {kMesa, kMesa, 31, {kMesa, 14}},
    };
    for (const auto& c : cases) {
        Fill(c.fill, 5);
        g_map.PaintBrush(10, 10, c.paint, c.variant);
        for (const MapPoint p : {MapPoint{8, 10}, MapPoint{10, 10}, MapPoint{8, 9}, MapPoint{10, 9}})
            EXPECT_EQ(PairAt(p.x, p.y), c.expected) << "variant " << c.variant << " at " << p.x << "," << p.y;
        EXPECT_TRUE(BadPairs(g_map).empty()) << c.variant;
    }

    // A mesa edge takes its look from the caller's variant: odd 11, even 9.
    for (const auto& [variant, edge] : {std::pair{3, 11}, std::pair{4, 9}}) {
        Fill(kPlain, 1);
        g_map.PaintBrush(10, 10, kMesa, variant);
        EXPECT_EQ(PairAt(10, 10), (TilePair{edge, 1})) << variant;
        g_map.PaintBrush(10, 10, kPlain, variant);
        EXPECT_EQ(PairAt(10, 10), (TilePair{kPlain, variant}));
    }
}

TEST_F(TerrainPaintTest, SetTilePairWritesOnlyCellsOfTheField)
{
    LayPlainField(128, 30);
    g_map.SetTilePair(127, 5, 3, kPatch);
    EXPECT_EQ(g_map.GetTile(127, 5), 16 * 28 + 5);  // the left code in the last column
    g_map.SetTilePair(-1, 6, 3, kPatch);
    EXPECT_EQ(g_map.GetTile(0, 6), 16 * 28 + 6);    // only the right cell is inside
    g_map.SetTilePair(10, 30, 3, kPatch);
    EXPECT_EQ(g_map.GetTile(10, 30), 0);
    // Variants with low bits 0 or 15 stay within the group.
    g_map.SetTilePair(20, 7, 15, 13);
    EXPECT_EQ(PairAt(20, 7), (TilePair{13, 14}));
    g_map.SetTilePair(20, 8, 0, 13);
    EXPECT_EQ(PairAt(20, 8), (TilePair{13, 1}));
    EXPECT_EQ(g_map.GetCellFlags(21, 8) & 0x18, 0x18);
}

// Random strokes of every terrain, anywhere on and around the field, with and
// without variants, and discs: the terrain always joins up at every corner.
TEST_F(TerrainPaintTest, RandomPaintingKeepsEveryCornerJoined)
{
    for (uint32_t seed = 1; seed <= 120; ++seed) {
        LayPlainField(24 + static_cast<int>(seed % 3), 16);
        std::mt19937 strokes(seed);
        g_randomSeed = seed * 7919u & 0xFFFFF;
        for (int i = 0; i < 300; ++i) {
            const int group = 14 + static_cast<int>(strokes() % 6);
            const int x = static_cast<int>(strokes() % 30) - 3;
            const int y = static_cast<int>(strokes() % 20) - 2;
            const int pick = static_cast<int>(strokes() % 10);
            if (pick == 0)
                g_map.FillCircleRandomVariant(x, y, static_cast<int>(strokes() % 5), group);
            else
                g_map.PaintBrush(x, y, group, pick < 8 ? 0 : static_cast<int>(strokes() % 16));
        }
        const auto corners = DisagreeingCorners(g_map);
        ASSERT_TRUE(corners.empty()) << "seed " << seed << ": " << corners.front() << "\n"
                                     << CornerPicture(g_map, 0, 0, g_map.m_width, g_map.m_height);
        const auto pairs = BadPairs(g_map);
        ASSERT_TRUE(pairs.empty()) << "seed " << seed << ": " << pairs.front();
    }
}

TEST_F(TerrainPaintTest, DiscsStayWithinTheirRadius)
{
    g_randomSeed = 5;
    g_map.FillCircleRandomVariant(20, 15, 0, kPatch);
    EXPECT_EQ(g_randomSeed, 5u);  // no radius: no draws
    EXPECT_EQ(CountPairs(g_map, {2, 3, kPatch}), 0);

    for (int radius = 1; radius <= 6; ++radius)
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            LayPlainField(40, 30);
            g_randomSeed = seed;
            g_map.FillCircleRandomVariant(20, 15, radius, kPatch);
            // Rows y - radius .. y + radius; columns up to the half width plus
            // the random start and end, rounded to corner points.
            for (int x = 0; x < 40; x += 2)
                for (int y = 0; y < 30; ++y) {
                    if (PairAt(x, y).group == kPlain) continue;
                    EXPECT_GE(y, 15 - radius - 1);
                    EXPECT_LE(y, 15 + radius);
                    EXPECT_GE(x, 20 - 1 - radius - 2 - 2);
                    EXPECT_LE(x, 20 + radius + 2);
                }
        }
}

struct PieceWrite {
    int dx, dy, variant, group;
};

// The stamps write their pieces at the listed offsets.
TEST_F(TerrainPaintTest, StampsWriteTheirPieces)
{
    const struct {
        const char* name;
        std::function<void(int, int)> stamp;
        int x, y, ax, ay;  // stamp point; where the offsets start
        std::vector<PieceWrite> pieces;
    } cases[] = {
        {"1000", [](int x, int y) { g_map.StampShape1000(x, y); }, 10, 10, 10, 10,
         {{0, -1, 1, 12}, {0, 0, 1, 13}, {2, -1, 2, 12}, {2, 0, 2, 13}}},
        {"1000 low", [](int x, int y) { g_map.StampShape1000(x, y); }, 10, 29, 10, 28,
         {{0, -1, 1, 12}, {0, 0, 1, 13}, {2, -1, 2, 12}, {2, 0, 2, 13}}},
        {"1001", [](int x, int y) { g_map.StampShape1001(x, y); }, 10, 10, 10, 10,
         {{0, -1, 3, 12}, {0, 0, 3, 13}, {2, -1, 4, 12}, {2, 0, 4, 13}}},
        {"1001 low", [](int x, int y) { g_map.StampShape1001(x, y); }, 10, 28, 10, 25,
         {{0, -1, 3, 12}, {0, 0, 3, 13}, {2, -1, 4, 12}, {2, 0, 4, 13}}},
        {"1002", [](int x, int y) { g_map.StampShape1002(x, y); }, 10, 10, 10, 10,
         {{0, -1, 5, 12}, {0, 0, 5, 13}, {2, -1, 6, 12}, {2, 0, 6, 13}}},
        {"1003", [](int x, int y) { g_map.StampShape1003(x, y); }, 21, 14, 20, 14,
         {{-2, -1, 11, 13}, {-4, 0, 11, 13}, {-4, -1, 11, 12}, {-2, -2, 7, 12}, {-6, 0, 7, 13},
          {-2, 1, 12, 12}, {0, 0, 12, 12}, {0, 1, 12, 13}, {-2, 2, 8, 12}, {2, 0, 8, 13},
          {-2, 0, 14, 18}, {-4, 1, 14, 18}, {0, -1, 14, 18}, {0, -2, 14, 6}, {2, -1, 7, 6},
          {-6, 1, 14, 6}, {-4, 2, 7, 6}}},
        {"1004", [](int x, int y) { g_map.StampShape1004(x, y); }, 20, 14, 20, 14,
         {{0, -1, 14, 13}, {2, 0, 14, 13}, {2, -1, 14, 12}, {0, -2, 10, 12}, {4, 0, 10, 13},
          {0, 1, 13, 12}, {-2, 0, 13, 12}, {-2, 1, 13, 13}, {0, 2, 9, 12}, {-4, 0, 9, 13},
          {-2, -1, 13, 18}, {0, 0, 13, 18}, {2, 1, 13, 18}, {-2, -2, 13, 6}, {-4, -1, 11, 6},
          {4, 1, 13, 6}, {2, 2, 11, 6}}},
    };
    for (const auto& c : cases) {
        LayPlainField(40, 30);
        c.stamp(c.x, c.y);
        for (const PieceWrite& p : c.pieces)
            EXPECT_EQ(PairAt(c.ax + p.dx, c.ay + p.dy), (TilePair{p.group, p.variant}))
                << c.name << " at " << p.dx << "," << p.dy;
        EXPECT_TRUE(BadPairs(g_map).empty()) << c.name;
    }
}

// Ramps cut into the lower (1000, 1002) and upper (1001) edge of a mesa: mesa
// on one side of the piece, plain ground on the other.
TEST_F(TerrainPaintTest, RampsSitBetweenMesaAndPlain)
{
    g_map.StampShape1000(10, 10);
    EXPECT_EQ(PairAt(10, 8).group, kMesa);
    EXPECT_EQ(PairAt(10, 11).group, 15);
    LayPlainField(40, 30);
    g_map.StampShape1001(10, 10);
    EXPECT_EQ(PairAt(10, 11).group, kMesa);
    EXPECT_EQ(PairAt(10, 8).group, 15);
}

// A road piece keeps the road around it as it was.
TEST_F(TerrainPaintTest, RoadPieceRestoresTheRoadAround)
{
    // A road two pairs wide down columns 8..11 with pieces of every variant.
    const int variants[] = {11, 12, 13, 14, 10, 3, 8, 11, 12, 13, 14};
    for (int y = 5; y <= 15; ++y) {
        PutPair(8, y, kRoad, variants[y - 5]);
        PutPair(10, y, kRoad, variants[15 - y]);
    }
    // On road already: only the piece is written, nothing drawn.
    const std::vector<uint16_t> before(g_map.m_tiles, g_map.m_tiles + kMapPlaneSize);
    g_randomSeed = 99;
    g_map.StampShapeSet(10, 10, 12);
    EXPECT_EQ(g_randomSeed, 99u);
    EXPECT_EQ(PairAt(10, 9), (TilePair{kRoad, 12}));
    std::vector<uint16_t> after(g_map.m_tiles, g_map.m_tiles + kMapPlaneSize);
    after[MapIndex(10, 9)] = before[MapIndex(10, 9)];
    after[MapIndex(11, 9)] = before[MapIndex(11, 9)];
    EXPECT_EQ(after, before);

    // Beside the road: the piece is painted in and every road pair among the
    // three columns and five rows around keeps its variant.
    std::vector<TilePair> noted;
    for (int y = 8; y <= 12; ++y) noted.push_back(PairAt(10, y));
    g_map.StampShapeSet(12, 10, 14);
    EXPECT_EQ(PairAt(12, 9), (TilePair{kRoad, 14}));
    for (int y = 8; y <= 12; ++y) EXPECT_EQ(PairAt(10, y), noted[y - 8]) << y;
    EXPECT_EQ(PairAt(12, 10), (TilePair{6, 3}));  // road edge at its upper corners
}

}  // namespace
