// The random battlefield generator: one seed, size and set give one
// battlefield; the urban set has its own body; what it paints joins up; the
// parameters switch features off; every size stays within the battlefield.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battlefield/map.h"
#include "battlefield/terrain_set.h"
#include "engine/gamemath.h"
#include "support/terrain_check.h"

namespace {

struct Params {
    int rivers, mesas, roads, goodies, craters, hazards, ore, plants, rocks;
};
constexpr Params kHotkeyParams{2, 6, 3, 9, 6, 3, 3, 8, 8};
constexpr Params kLargest{4, 16, 4, 25, 80, 80, 16, 32, 32};

struct Planes {
    std::vector<uint16_t> tiles;
    std::vector<uint8_t> items, flags;
    bool operator==(const Planes&) const = default;
};

class MapGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override { g_terrainSet.ClearTiles(); }
    void TearDown() override
    {
        g_map.ClearPlanes();
        g_map.m_setName.clear();
    }

    // Generates on a cleared grid (or over what the grid holds, keepPlanes).
    static void Generate(const std::string& set, int width, int height, uint32_t seed, const Params& p,
                         bool keepPlanes = false)
    {
        if (!keepPlanes) g_map.ClearPlanes();
        g_map.m_setName = set;
        g_map.m_width = width;
        g_map.m_height = height;
        g_randomSeed = seed;
        g_map.GenerateRandom(p.rivers, p.mesas, p.roads, p.goodies, p.craters, p.hazards, p.ore, p.plants,
                             p.rocks);
    }
    // The planes over the battlefield only.
    static Planes Field()
    {
        Planes out;
        for (int x = 0; x < g_map.m_width; ++x)
            for (int y = 0; y < g_map.m_height; ++y) {
                out.tiles.push_back(g_map.m_tiles[MapIndex(x, y)]);
                out.items.push_back(g_map.m_items[MapIndex(x, y)]);
                out.flags.push_back(g_map.m_cellFlags[MapIndex(x, y)]);
            }
        return out;
    }
    static Planes GenerateField(const std::string& set, uint32_t seed, const Params& p = kHotkeyParams)
    {
        Generate(set, 100, 80, seed, p);
        return Field();
    }
};

TEST_F(MapGeneratorTest, SameSeedSizeAndSetGiveTheSameBattlefield)
{
    for (const char* set : {"SAND", "URBN"}) {
        const Planes first = GenerateField(set, 777);
        EXPECT_EQ(GenerateField(set, 777), first) << set;
        EXPECT_NE(GenerateField(set, 778), first) << set;
        // Whatever an earlier, larger battlefield left in the planes does not
        // change the new one's tiles and items (the cell flags keep their
        // other bits).
        Generate(set, 128, 128, 5, kLargest);
        Generate(set, 100, 80, 777, kHotkeyParams, true);
        const Planes again = Field();
        EXPECT_EQ(again.tiles, first.tiles) << set;
        EXPECT_EQ(again.items, first.items) << set;
    }
}

TEST_F(MapGeneratorTest, OnlyTheWholeNameUrbnInAnyCaseSelectsTheUrbanBody)
{
    const Planes urban = GenerateField("URBN", 4242);
    const Planes open = GenerateField("SAND", 4242);
    ASSERT_NE(urban, open);
    EXPECT_EQ(GenerateField("urbn", 4242), urban);
    EXPECT_EQ(GenerateField("UrBn", 4242), urban);
    EXPECT_EQ(GenerateField("URBNX", 4242), open);
    EXPECT_EQ(GenerateField("URB", 4242), open);
    EXPECT_EQ(GenerateField("TMPR", 4242), open);
}

// With every feature off, a battlefield is base ground, the large and medium
// patches and the draws of the river, road and ramp steps, in this order.
// Rebuilt here step by step from the painting operations, it must match.
TEST_F(MapGeneratorTest, DrawsOfTheBareBattlefieldComeInOrder)
{
    constexpr int W = 71, H = 66;
    auto patches = [](int times, int divisor, int extra, int group) {
        for (int i = 0; i < times; ++i) {
            const int x = RandomInt(W);
            const int y = RandomInt(H);
            RandomNext();
            const int64_t r = RandomNext();
            const int radius = static_cast<int>((r * (H / divisor)) >> 20) + static_cast<int>((r * (W / divisor)) >> 20) + extra;
            g_map.FillCircleRandomVariant(x, y, radius, group);
        }
    };
    for (const bool urban : {false, true})
        for (uint32_t seed : {3u, 500u, 99999u}) {
            Generate(urban ? "URBN" : "SAND", W, H, seed, {0, 0, 0, 0, 0, 0, 0, 0, 0});
            const Planes generated = Field();
            const uint32_t seedAfter = g_randomSeed;

            g_map.ClearPlanes();
            g_randomSeed = seed;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; x += 2) {
                    const int r1 = static_cast<int>(RandomNext());
                    const int v = ((static_cast<int64_t>(r1) * 5) >> 20) < 4 ? 1 + RandomInt(7) : 8 + RandomInt(7);
                    g_map.m_tiles[MapIndex(x, y)] = static_cast<uint16_t>(419 + 2 * v);
                    g_map.m_tiles[MapIndex(x + 1, y)] = static_cast<uint16_t>(420 + 2 * v);
                    g_map.m_cellFlags[MapIndex(x, y)] |= 0x18;
                    g_map.m_cellFlags[MapIndex(x + 1, y)] |= 0x18;
                }
            patches(12, 12, 1, 16);
            if (urban)
                patches(14, 18, 0, 17);
            else
                patches(16, 20, 0, 17);
            RandomNext();  // river crossings: rand(4), or rand(1) in the urban body
            RandomNext();  // roads: rand(3)
            for (int y = 1; y < H; ++y)
                for (int x = 0; x < W; x += 2) RandomNext();  // the ramp pass: rand(3) a pair
            EXPECT_EQ(Field(), generated) << (urban ? "urban " : "open ") << seed;
            EXPECT_EQ(g_randomSeed, seedAfter);
        }
}

// Over many seeds, sizes and parameters in both bodies: every pair is a
// proper pair of a group painting leaves, no transition has lost all or
// gained all its corners, and the terrain agrees at every corner point.
TEST_F(MapGeneratorTest, GeneratedTerrainJoinsUp)
{
    const Params params[] = {kHotkeyParams, kLargest, {4, 2, 0, 0, 0, 0, 0, 0, 0}, {0, 16, 4, 0, 0, 0, 0, 32, 0}};
    for (uint32_t seed = 1; seed <= 40; ++seed)
        for (const char* set : {"SAND", "URBN"}) {
            const Params& p = params[seed % 4];
            Generate(set, 64 + static_cast<int>(seed * 13 % 65), 64 + static_cast<int>(seed * 29 % 65), seed * 2654435u & 0xFFFFF, p);
            const auto pairs = BadPairs(g_map);
            ASSERT_TRUE(pairs.empty()) << set << " seed " << seed << ": " << pairs.front();
            const auto corners = DisagreeingCorners(g_map);
            ASSERT_TRUE(corners.empty()) << set << " seed " << seed << ": " << corners.front() << " of "
                                         << corners.size();
        }
}

TEST_F(MapGeneratorTest, ParametersOfZeroLeaveFeaturesOut)
{
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        for (const char* set : {"SAND", "URBN"}) {
            Generate(set, 96, 96, seed, {0, 6, 3, 9, 6, 3, 3, 8, 8});
            EXPECT_EQ(CountPairs(g_map, {0, 1, 14}), 0) << set << " seed " << seed;  // no water
        }
        Generate("SAND", 96, 96, seed, {3, 0, 3, 9, 6, 3, 3, 8, 8});
        EXPECT_EQ(CountPairs(g_map, {9, 11, 19}), 0) << "seed " << seed;  // no mesa
        // No roads to decorate, nothing to scatter, no plants and no rocks:
        // no items at all.
        Generate("SAND", 96, 96, seed, {0, 4, 0, 0, 0, 0, 0, 0, 0});
        int items = 0;
        for (int i = 0; i < kMapPlaneSize; ++i) items += g_map.m_items[i] != 0;
        EXPECT_EQ(items, 0) << "seed " << seed;
    }
}

// Every width and height the generator can be given, in both bodies, under
// the sanitizers: nothing is read or written outside the battlefield (the
// planes around it hold markers that must survive).  Each width is run with
// a spread of heights and each height with a spread of widths; the corners
// of the range in full.
TEST_F(MapGeneratorTest, EverySizeStaysWithinTheBattlefield)
{
    constexpr uint16_t kMarkerTile = 599;
    constexpr uint8_t kMarkerItem = 255;
    auto run = [&](const char* set, int w, int h, uint32_t seed) {
        g_map.ClearPlanes();
        for (int i = 0; i < kMapPlaneSize; ++i) {
            g_map.m_tiles[i] = kMarkerTile;
            g_map.m_items[i] = kMarkerItem;
        }
        Generate(set, w, h, seed, kLargest, true);
        // An odd width's last pair has its right cell in column w.
        const int pairEnd = w + (w & 1);
        for (int x = 0; x < kMapMaxCells; ++x)
            for (int y = 0; y < kMapMaxCells; ++y) {
                if (x < pairEnd && y < h) continue;
                ASSERT_EQ(g_map.m_tiles[MapIndex(x, y)], kMarkerTile) << set << " " << w << "x" << h << " at " << x << "," << y;
                ASSERT_EQ(g_map.m_items[MapIndex(x, y)], kMarkerItem) << set << " " << w << "x" << h << " at " << x << "," << y;
            }
        ASSERT_TRUE(BadPairs(g_map).empty()) << set << " " << w << "x" << h;
    };
    for (const char* set : {"SAND", "URBN"}) {
        for (int w = 64; w <= 128; ++w)
            for (int k = 0; k < 3; ++k) run(set, w, 64 + (w * 7 + k * 22) % 65, static_cast<uint32_t>(w * 131 + k));
        for (int h = 64; h <= 128; ++h) run(set, 64 + (h * 11) % 65, h, static_cast<uint32_t>(h * 17));
        for (int w : {64, 65, 126, 127, 128})
            for (int h : {64, 65, 127, 128}) run(set, w, h, static_cast<uint32_t>(w + h));
        // Fields far smaller than the screen offers still generate safely.
        for (int w : {1, 2, 3, 4, 5, 6, 9})
            for (int h : {1, 2, 4, 5, 6}) run(set, w, h, static_cast<uint32_t>(w * 10 + h));
    }
}

TEST_F(MapGeneratorTest, NoBattlefieldNothingGenerated)
{
    Generate("SAND", 0, 50, 5, kLargest);
    Generate("SAND", 50, 0, 5, kLargest);
    EXPECT_EQ(g_randomSeed, 5u);
    for (int i = 0; i < kMapPlaneSize; ++i) ASSERT_EQ(g_map.m_tiles[i], 0);
}

}  // namespace
