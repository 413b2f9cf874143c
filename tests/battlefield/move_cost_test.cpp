// Movement cost, the footprint test and line of sight over pictured maps.
#include <map>

#include <gtest/gtest.h>

#include "support/ascii_map.h"
#include "battlefield/map.h"
#include "battlefield/move_cost.h"
#include "battlefield/terrain_set.h"
#include "units/unit_table.h"

namespace {

// Effect slots used by the tests and their flags.
constexpr int kSmokeSlot = 3;       // conceals (blocks sight)
constexpr int kBarrierSlot = 4;     // blocks movement
// EffectFlagsOfSlot receives only a slot number, so the table it looks in is a global, refilled by
// SetUp for each test.
std::map<int, int> g_effectFlags;

int EffectFlagsOfSlot(int slot)
{
    // Uses find and not operator[], so asking about an unlisted slot gives 0 without adding an
    // entry.
    auto it = g_effectFlags.find(slot);
    return it == g_effectFlags.end() ? 0 : it->second;
}

// Fixture for tests on the global g_map. It swaps in the effect flags above and afterwards
// restores the provider and empties the unit table. The map itself is not reset here; each test
// loads its own picture first.
class MoveCostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_effectFlags = {{kSmokeSlot, kEffectConcealsFlag}, {kBarrierSlot, kEffectBlocksFlag}};
        m_previousFlags = SetEffectFlagsProvider(&EffectFlagsOfSlot);
    }
    void TearDown() override
    {
        SetEffectFlagsProvider(m_previousFlags);
        g_unitTable.ClearAll();
    }
    EffectFlagsFn m_previousFlags = nullptr;
    // Writes the low effect plane, whose entries are single bytes, so only slots below 256 fit.
    static void PutEffect(int x, int y, int slot) { g_map.m_lowEffects[MapIndex(x, y)] = static_cast<uint8_t>(slot); }
    // A square in pixels around the cell's centre. With half 0 it shrinks to one point, (48, 48)
    // for cell (1, 1), so the footprint test looks at that cell alone.
    static MapRect CellRect(int x, int y, int half)
    {
        return MapRect{x * 32 + 16 - half, y * 32 + 16 - half, x * 32 + 16 + half, y * 32 + 16 + half};
    }
};

TEST_F(MoveCostTest, TerrainCostsByMode)
{
    LoadAsciiMap(R"(
        . # ~ ^
        T , . .
        . . . .
    )");
    // A tree item (cost 30) on rough ground (40) costs the smaller, 30.
    g_map.m_tiles[MapIndex(3, 1)] = kAsciiRoughTile;
    g_map.m_items[MapIndex(3, 1)] = kAsciiTreeItem;

    // A cost of 0 means the cell cannot be entered. An item can only lower the cost of its tile: a
    // wall gives min(0, 10) = 0, a tree on open ground min(30, 10) = 10 and a tree on rough ground
    // min(30, 40) = 30. Cells off the battlefield give 0 as well.
    struct Case {
        int x, y, mode, expected;
        const char* what;
    } cases[] = {
        {0, 0, MOVE_FOOT, 10, "open ground"},
        {0, 0, MOVE_NONE, 10, "mode 255 reads as foot"},
        {0, 0, 200, 10, "an unknown mode reads as foot"},
        {1, 0, MOVE_FOOT, 0, "wall item of cost 0 on a ground tile of cost 10"},
        {1, 0, MOVE_TRACKED, 0, "wall for tracks"},
        {1, 0, MOVE_FLIGHT, 10, "flyers cross walls"},
        {2, 0, MOVE_FOOT, 0, "water on foot"},
        {2, 0, MOVE_HOVER, 10, "water for hover"},
        {2, 0, MOVE_SUBMARINE, 10, "water for submarines"},
        {3, 0, MOVE_FOOT, 20, "high ground"},
        {0, 1, MOVE_FOOT, 10, "tree item (30) on ground (10): the smaller"},
        {1, 1, MOVE_WALKER, 40, "rough ground"},
        {3, 1, MOVE_FOOT, 30, "tree item (30) on rough ground (40)"},
        {-1, 0, MOVE_FOOT, 0, "left of the battlefield"},
        {0, -1, MOVE_FOOT, 0, "above the battlefield"},
        {4, 0, MOVE_FOOT, 0, "right of the battlefield"},
        {0, 3, MOVE_FOOT, 0, "below the battlefield"},
    };
    for (const Case& c : cases) EXPECT_EQ(g_map.GetMoveCost(c.x, c.y, c.mode, 0), c.expected) << c.what;
}

TEST_F(MoveCostTest, ItemCapAppliesToMoveCostOnly)
{
    LoadAsciiMap(R"(
        . . . .
        . . . .
        . . . .
    )");
    // Tile info cost 255 without an item: 250 for a cell, 255 for a footprint.
    g_terrainSet.m_infos[1].m_cost[MOVE_FOOT] = 255;
    // The cell cost stops at 250, while the footprint test on the next line returns the table's
    // 255 unchanged. Code comparing the two results has to allow for this.
    EXPECT_EQ(g_map.GetMoveCost(1, 1, MOVE_FOOT, 0), 250);
    EXPECT_EQ(g_map.IsUnitRectFree(CellRect(1, 1, 0), MOVE_FOOT, 0), 255);
    // An item of cost 255 is capped at 250 by the cell cost, not by the
    // footprint test.
    g_terrainSet.m_infos[5].m_cost[MOVE_FOOT] = 255;
    // Tile and item both cost 255 now, so taking the smaller one changes nothing and only the cap
    // can bring the value down.
    g_map.m_items[MapIndex(1, 1)] = kAsciiTreeItem;
    EXPECT_EQ(g_map.GetMoveCost(1, 1, MOVE_FOOT, 0), 250);
    EXPECT_EQ(g_map.IsUnitRectFree(CellRect(1, 1, 0), MOVE_FOOT, 0), 255);
}

TEST_F(MoveCostTest, TallTileCoversTheCellAbove)
{
    LoadAsciiMap(R"(
        . . .
        . . .
        . . .
    )");
    // A tall tile (253..336) in (1, 1) makes (1, 0) read as the code 28 lower.
    const int tall = 260;
    g_terrainSet.m_tiles[tall].m_info = 1;           // ground
    // The lower code, 232, is what the cell above reads. Making it water gives that cell the cost
    // 0, while the tall tile's own cell stays ground at 10.
    g_terrainSet.m_tiles[tall - 28].m_info = 3;      // water
    g_map.m_tiles[MapIndex(1, 1)] = tall;
    EXPECT_EQ(g_map.GetMoveCost(1, 0, MOVE_FOOT, 0), 0);
    EXPECT_EQ(g_map.GetMoveCost(1, 1, MOVE_FOOT, 0), 10);
    EXPECT_EQ(g_map.IsUnitRectFree(CellRect(1, 0, 0), MOVE_FOOT, 0), 0);
    // The last row has no lower neighbour: it reads its own tile, whatever the
    // plane holds below the battlefield.
    g_map.m_tiles[MapIndex(1, 3)] = tall;
    EXPECT_EQ(g_map.GetMoveCost(1, 2, MOVE_FOOT, 0), 10);
    EXPECT_EQ(g_map.IsUnitRectFree(CellRect(1, 2, 0), MOVE_FOOT, 0), 10);
}

TEST_F(MoveCostTest, UnitsAndEffectsInTheWay)
{
    LoadAsciiMap(R"(
        . . . .
        . . . .
        . . . .
    )");
    // Two ids in two planes: each mode must see only its own one.
    g_map.m_groundUnits[MapIndex(1, 1)] = 7;
    g_map.m_airUnits[MapIndex(2, 1)] = 9;
    PutEffect(3, 1, kBarrierSlot);
    PutEffect(0, 1, kSmokeSlot);
    g_map.m_groundUnits[MapIndex(3, 2)] = 8;  // a unit standing in a barrier
    PutEffect(3, 2, kBarrierSlot);

    // A unit in the way is reported as its negated id, which keeps it apart from 0 for terrain or
    // a blocking effect. Units are looked at before effects, so the cell with unit 8 and a barrier
    // gives -8. The unit's own id never blocks it.
    struct Case {
        int x, y, mode, unitId, expected;
        const char* what;
    } cases[] = {
        {1, 1, MOVE_FOOT, 3, -7, "another ground unit"},
        {1, 1, MOVE_FOOT, 7, 10, "the unit's own cell"},
        {1, 1, MOVE_FLIGHT, 3, 10, "flyers ignore the ground plane"},
        {2, 1, MOVE_FLIGHT, 3, -9, "another air unit"},
        {2, 1, MOVE_FLIGHT, 9, 10, "own air cell"},
        {2, 1, MOVE_FOOT, 3, 10, "ground units ignore the air plane"},
        {3, 1, MOVE_FOOT, 3, 0, "a blocking effect"},
        {3, 1, MOVE_FLIGHT, 3, 10, "flyers ignore effects"},
        {0, 1, MOVE_FOOT, 3, 10, "smoke does not block movement"},
        {3, 2, MOVE_FOOT, 3, -8, "the unit is named before the effect"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(g_map.GetMoveCost(c.x, c.y, c.mode, c.unitId), c.expected) << c.what;
        // For a footprint of one cell both functions must agree, including on the sign.
        EXPECT_EQ(g_map.IsUnitRectFree(CellRect(c.x, c.y, 0), c.mode, c.unitId), c.expected) << c.what;
    }
}

TEST_F(MoveCostTest, FootprintRect)
{
    LoadAsciiMap(R"(
        . . . . .
        . . , . .
        . . . # .
        . . . . .
    )");
    g_map.m_groundUnits[MapIndex(3, 1)] = 5;
    g_map.m_groundUnits[MapIndex(1, 2)] = 6;

    // The picture is 160 by 128 pixels. A footprint must start at pixel 1 or later and end at 159
    // and 127 at most. Cells are visited row by row from the left, and the first obstacle decides
    // the result: {70, 40, 120, 90} covers columns 2 to 3 and rows 1 to 2, so it meets unit 5 at
    // (3, 1) before the wall at (3, 2). Without an obstacle the smallest cost counts.
    struct Case {
        MapRect rect;
        int mode, unitId, expected;
        const char* what;
    } cases[] = {
        {{1, 1, 31, 31}, MOVE_FOOT, 0, 10, "one cell at the margin"},
        {{0, 1, 31, 31}, MOVE_FOOT, 0, 0, "touching column 0"},
        {{1, 0, 31, 31}, MOVE_FOOT, 0, 0, "touching row 0"},
        {{100, 100, 160, 120}, MOVE_FOOT, 0, 0, "right edge past the battlefield"},
        {{100, 100, 120, 128}, MOVE_FOOT, 0, 0, "bottom edge past the battlefield"},
        {{130, 100, 159, 127}, MOVE_FOOT, 0, 10, "last column and row inside"},
        {{40, 40, 90, 60}, MOVE_FOOT, 0, 10, "ground and rough: the smallest cost"},
        {{70, 40, 90, 60}, MOVE_FOOT, 0, 40, "rough alone"},
        {{70, 40, 120, 90}, MOVE_FOOT, 0, -5, "unit met in the top row first"},
        {{40, 70, 120, 90}, MOVE_FOOT, 0, -6, "unit met before the wall in its row"},
        {{70, 70, 120, 90}, MOVE_FOOT, 0, 0, "the wall"},
        {{70, 40, 120, 90}, MOVE_FOOT, 5, 0, "own unit passed, then the wall"},
        {{70, 40, 120, 90}, MOVE_FLIGHT, 0, 10, "flyers cross units and walls"},
        {{120, 90, 70, 40}, MOVE_FOOT, 0, -5, "a reversed rect is put in order"},
    };
    for (const Case& c : cases) EXPECT_EQ(g_map.IsUnitRectFree(c.rect, c.mode, c.unitId), c.expected) << c.what;
}

// One picture and one call. HasLineOfSight moves its start point along the line, so endX and endY
// tell where the walk stopped: the blocking cell on failure, the last cell before the target on
// success, or the start if nothing was walked.
struct SightCase {
    const char* picture;
    int x0, y0, x1, y1, range, height;
    int expected;
    int endX, endY;  // the start point after the call
    const char* what;
};

TEST_F(MoveCostTest, LineOfSight)
{
    // Height acts as a budget that each blocker lowers by one, and sight ends when it is used up:
    // height 1 stops at the first tree, height 2 at the second. A viewer on high ground with
    // height 1 stops only at the fourth, and a target on high ground moves the stop to the third.
    // The target's own cell is not tested, and a start equal to the target succeeds before range
    // or bounds are checked.
    const SightCase cases[] = {
        {"S...G", 0, 0, 4, 0, 4, 1, 1, 3, 0, "clear line: ends before the target"},
        {"S...G", 0, 0, 4, 0, 3, 1, 0, 0, 0, "out of range"},
        {"S...G", 2, 0, 2, 0, 0, 1, 1, 2, 0, "same cell, even with range 0"},
        {"S.T.G", 0, 0, 4, 0, 9, 1, 0, 2, 0, "one blocker stops a ground viewer"},
        {"S.T.G", 0, 0, 4, 0, 9, 2, 1, 3, 0, "height 2 sees past one"},
        {"S.#TG", 0, 0, 4, 0, 9, 2, 0, 3, 0, "two blockers stop height 2"},
        {"^TTTG", 0, 0, 4, 0, 2, 1, 1, 3, 0, "high ground: twice the range, past three"},
        {"^TTTTG", 0, 0, 5, 0, 3, 1, 0, 4, 0, "high ground: the fourth blocker stops"},
        {"^...G", 0, 0, 4, 0, 1, 1, 0, 0, 0, "high ground: range 2 still short"},
        {"STT^", 0, 0, 3, 0, 9, 1, 1, 2, 0, "a target on high ground is seen past two"},
        {"STTT^", 0, 0, 4, 0, 9, 1, 0, 3, 0, "but not past three"},
        {"T..G", 0, 0, 3, 0, 9, 1, 0, 0, 0, "a viewer in a tree spends its height there"},
        {"T..G", 0, 0, 3, 0, 9, 2, 1, 2, 0, "height 2 in a tree"},
        {"G...S", 4, 0, 0, 0, 9, 1, 1, 1, 0, "walking left"},
        {"ST\n.G", 0, 0, 1, 1, 9, 1, 0, 1, 0, "diagonal: y-major walk steps x first"},
        {"S.\nTG", 0, 0, 1, 1, 9, 1, 1, 1, 0, "diagonal: the other corner is not passed"},
        {"S..\nT..\n..G", 0, 0, 2, 2, 9, 1, 1, 2, 1, "diagonal walk: upper side of the diagonal"},
        {"S..\n..T\n..G", 0, 0, 2, 2, 9, 1, 0, 2, 1, "diagonal walk tests the minor step's cell"},
        {"S....\n...TG", 0, 0, 4, 1, 9, 1, 0, 3, 1, "x-major walk"},
        {"S...G", 0, 0, 9, 0, 20, 1, 0, 0, 0, "target right of the battlefield"},
        {"S...G", 0, 0, -3, 0, 20, 1, 0, 0, 0, "target left of the battlefield"},
        {"S...G", 0, 0, 2, 5, 20, 1, 0, 0, 0, "target below the battlefield"},
        {"S...G", 0, 0, 200, 300, 400, 1, 0, 0, 0, "target off the planes"},
        {"S...G", 9, 0, 9, 0, 0, 1, 1, 9, 0, "same cell off the battlefield"},
        {"S...G", -3, 200, -3, 200, 0, 1, 1, -3, 200, "same cell off the planes"},
    };
    for (const SightCase& c : cases) {
        LoadAsciiMap(c.picture);
        // The call writes to its first two arguments, so it gets copies and the case table stays
        // constant.
        int x = c.x0, y = c.y0;
        EXPECT_EQ(g_map.HasLineOfSight(x, y, c.x1, c.y1, c.range, c.height), c.expected) << c.what;
        EXPECT_EQ(x, c.endX) << c.what;
        EXPECT_EQ(y, c.endY) << c.what;
    }
}

TEST_F(MoveCostTest, TallTileAboveBlocksSightOnTheLine)
{
    // The upper part of a tall tile (code - 28, a sight-blocking face) covers
    // the cell above the tall tile; the battlefield's last row reads its own.
    const int tall = 260;
    // The line runs along row y from column 0 to 3, so column 2 is the last cell tested. It is the
    // end point both when the face blocks there and when the target is seen; only the return value
    // separates the two.
    struct Case {
        MapPoint tallCell;
        int y;  // row of the line
        int expected, endX;
        const char* what;
    } cases[] = {
        {{2, 1}, 0, 0, 2, "the cell above a tall tile blocks"},
        {{2, 2}, 1, 1, 2, "the last row reads its own tile"},
        {{2, 0}, 0, 1, 2, "the tall tile's own cell does not block"},
    };
    for (const Case& c : cases) {
        LoadAsciiMap(R"(
            . . . .
            . . . .
        )");
        g_terrainSet.m_tiles[tall].m_info = 1;       // ground
        g_terrainSet.m_tiles[tall - 28].m_info = 2;  // a face that blocks sight
        // The tall cell (2, 2) lies below the two rows of the battlefield but still inside the
        // planes, so the write is valid and must simply have no influence on row 1.
        g_map.m_tiles[MapIndex(c.tallCell.x, c.tallCell.y)] = tall;
        int x = 0, y = c.y;
        EXPECT_EQ(g_map.HasLineOfSight(x, y, 3, c.y, 9, 1), c.expected) << c.what;
        EXPECT_EQ(x, c.endX) << c.what;
    }
}

TEST_F(MoveCostTest, SmokeOnTheLineAndAtTheViewer)
{
    // With smoke at the viewer, height 1 becomes 1 + 2 = 3 and the smoke itself takes one, leaving
    // 2. One tree leaves 1 and the target is seen; a second tree uses up the rest.
    struct Case {
        int smokeX;  // cell of row 0 holding smoke
        const char* picture;
        int height, expected;
        const char* what;
    } cases[] = {
        {2, "S...G", 1, 0, "smoke on the line blocks"},
        {2, "S...G", 2, 1, "height 2 sees through smoke"},
        // Smoke at the viewer raises the height by 2 and counts once on its
        // own cell: one more blocker is still seen past, two are not.
        {0, "S.T.G", 1, 1, "smoke at the viewer and a tree"},
        {0, "STT.G", 1, 0, "smoke at the viewer and two trees"},
    };
    for (const Case& c : cases) {
        LoadAsciiMap(c.picture);
        PutEffect(c.smokeX, 0, kSmokeSlot);
        int x = 0, y = 0;
        EXPECT_EQ(g_map.HasLineOfSight(x, y, 4, 0, 9, c.height), c.expected) << c.what;
    }
}

TEST_F(MoveCostTest, LineOfSightBetweenUnits)
{
    LoadAsciiMap("S.T.G");
    TestUnit* viewer = PlaceTestUnit({.id = 1, .cell = {0, 0}, .player = 1});
    // The target is 4 cells away, so 6 leaves room and only the tree can decide the first results.
    viewer->view_range = 6;
    PlaceTestUnit({.id = 2, .cell = {4, 0}, .player = 2});
    EXPECT_EQ(g_map.LineOfSightUnits(1, 2), 0) << "ground viewer behind a tree";

    viewer->move_mode = MOVE_FLIGHT;
    // Mode and speed together make the viewer airborne, and only then does it see past one blocker
    // like a viewer of height 2. At speed 50 the same unit is back to ground height and the tree
    // stops it.
    viewer->speed = 100.0f;
    EXPECT_EQ(g_map.LineOfSightUnits(1, 2), 1) << "airborne viewer sees past one";
    viewer->speed = 50.0f;
    EXPECT_EQ(g_map.LineOfSightUnits(1, 2), 0) << "a flyer on the ground does not";

    viewer->speed = 100.0f;
    // The speed is raised again first, so the tree no longer matters and the failure comes from
    // the range alone: 3 is less than the distance of 4.
    viewer->view_range = 3;
    EXPECT_EQ(g_map.LineOfSightUnits(1, 2), 0) << "out of view range";
    // Negative or unknown ids read as the default unit, which is not on the map.
    EXPECT_EQ(g_map.LineOfSightUnits(-4, 2), 0);
    EXPECT_EQ(g_map.LineOfSightUnits(1, -1), 0);
}

}  // namespace
