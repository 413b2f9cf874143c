// Terrain item placement: wall shapes from the neighbours, companion items of
// multi-cell objects, neighbouring walls reshaped.

#include <gtest/gtest.h>

#include "battlefield/map.h"
#include "battlefield/terrain_set.h"

namespace {

constexpr int kJointItem = 40;   // not a wall piece, but walls join to it
constexpr int kObjectLeft = 100; // a two-cell object: 100 | 101
constexpr int kObjectRight = 101;
constexpr int kCarpet = 50;      // joins itself to the right and below

class SetItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_terrainSet.ClearTiles();
        for (int i = 1; i <= 32; ++i) g_terrainSet.m_items[i].m_kind = ITEM_WALL_JOINT;
        g_terrainSet.m_items[kJointItem].m_kind = ITEM_WALL_JOINT;
        g_terrainSet.m_items[kObjectLeft].m_joinRight = kObjectRight;
        g_terrainSet.m_items[kObjectRight].m_joinLeft = kObjectLeft;
        g_terrainSet.m_items[kCarpet].m_joinRight = kCarpet;
        g_terrainSet.m_items[kCarpet].m_joinDown = kCarpet;
        g_map.ClearPlanes();
        g_map.m_width = 40;
        g_map.m_height = 30;
    }
    void TearDown() override
    {
        g_terrainSet.ClearTiles();
        g_map.ClearPlanes();
    }
    static int Item(int x, int y) { return g_map.GetItem(x, y); }
    static void Put(int x, int y, int item) { g_map.m_items[MapIndex(x, y)] = static_cast<uint8_t>(item); }
};

// Every combination of joining neighbours, in both wall styles: the shape is
// the sum of 1 up, 2 left, 4 right, 8 down, or the lone piece.
TEST_F(SetItemTest, WallShapeFollowsJoiningNeighbours)
{
    for (int style = 0; style < 2; ++style) {
        for (int m = 0; m < 16; ++m) {
            SetUp();
            if (m & 1) Put(10, 9, kJointItem);
            if (m & 2) Put(9, 10, kJointItem);
            if (m & 4) Put(11, 10, kJointItem);
            if (m & 8) Put(10, 11, kJointItem);
            g_map.ClearCellFlags(CELL_CHAIN_MARK);
            g_map.SetItem(10, 10, style * 16 + 5, 1);
            const int expected = style * 16 + (m ? m : 16);
            EXPECT_EQ(Item(10, 10), expected) << "style " << style << " mask " << m;
            // The non-wall neighbours keep their item.
            if (m & 1) {
                EXPECT_EQ(Item(10, 9), kJointItem);
            }
        }
    }
}

TEST_F(SetItemTest, ExamplesBetweenLeftAndRightJoints)
{
    const struct {
        int item, left, right, expected;
    } cases[] = {
        {5, kJointItem, kJointItem, 6}, {5, 0, 0, 16}, {21, kJointItem, kJointItem, 22}, {21, 0, 0, 32},
        {1, 0, kJointItem, 4},          {17, kJointItem, 0, 18},
    };
    for (const auto& c : cases) {
        SetUp();
        Put(19, 20, c.left);
        Put(21, 20, c.right);
        g_map.SetItem(20, 20, c.item, 0);
        EXPECT_EQ(Item(20, 20), c.expected) << "item " << c.item;
    }
}

TEST_F(SetItemTest, NeighbouringWallsAreReshaped)
{
    g_map.SetItem(10, 10, 1, 1);
    EXPECT_EQ(Item(10, 10), 16);  // alone
    g_map.ClearCellFlags(CELL_CHAIN_MARK);
    g_map.SetItem(11, 10, 1, 1);
    EXPECT_EQ(Item(11, 10), 2);   // joins left
    EXPECT_EQ(Item(10, 10), 4);   // now joins right
    g_map.ClearCellFlags(CELL_CHAIN_MARK);
    g_map.SetItem(10, 11, 17, 1);
    EXPECT_EQ(Item(10, 11), 17);  // style two, joins up
    EXPECT_EQ(Item(10, 10), 12);  // right and down
    // Clearing the middle takes the connection away from both neighbours.
    g_map.ClearCellFlags(CELL_CHAIN_MARK);
    g_map.SetItem(10, 10, 0, 1);
    EXPECT_EQ(Item(10, 10), 0);
    EXPECT_EQ(Item(11, 10), 16);
    EXPECT_EQ(Item(10, 11), 32);
    // The reshaped cells were marked for redraw in both frames.
    EXPECT_EQ(g_map.GetCellFlags(11, 10) & 0x58, 0x58);
}

TEST_F(SetItemTest, EdgeCellStandsInForMissingNeighbour)
{
    // Left edge: the cell's own joining item counts as the left neighbour.
    Put(0, 10, kJointItem);
    g_map.SetItem(0, 10, 1, 0);
    EXPECT_EQ(Item(0, 10), 2);
    // A corner counts itself for two sides.
    Put(39, 29, kJointItem);
    g_map.SetItem(39, 29, 1, 0);
    EXPECT_EQ(Item(39, 29), 4 + 8);
    // Coordinates beyond the field are clamped onto it.
    g_map.SetItem(-5, 500, 60, 0);
    EXPECT_EQ(Item(0, 29), 60);
}

TEST_F(SetItemTest, CompanionsArePlacedAndRemovedTogether)
{
    g_map.ClearCellFlags(CELL_CHAIN_MARK);
    g_map.SetItem(20, 20, kObjectLeft, 1);
    EXPECT_EQ(Item(20, 20), kObjectLeft);
    EXPECT_EQ(Item(21, 20), kObjectRight);

    // Removing either half removes the whole object.
    for (const MapPoint at : {MapPoint{20, 20}, MapPoint{21, 20}}) {
        g_map.ClearCellFlags(CELL_CHAIN_MARK);
        g_map.SetItem(20, 20, kObjectLeft, 1);
        g_map.ClearCellFlags(CELL_CHAIN_MARK);
        g_map.SetItem(at.x, at.y, 0, 1);
        EXPECT_EQ(Item(20, 20), 0) << at.x;
        EXPECT_EQ(Item(21, 20), 0) << at.x;
    }

    // A marked neighbour is left alone; without companions nothing spreads.
    g_map.ClearCellFlags(CELL_CHAIN_MARK);
    g_map.m_cellFlags[MapIndex(21, 20)] |= CELL_CHAIN_MARK;
    g_map.SetItem(20, 20, kObjectLeft, 1);
    EXPECT_EQ(Item(21, 20), 0);
    g_map.ClearCellFlags(CELL_CHAIN_MARK);
    g_map.SetItem(5, 5, kObjectLeft, 0);
    EXPECT_EQ(Item(6, 5), 0);

    // A marked cell only has its item written.
    g_map.SetItem(5, 5, 60, 1);
    EXPECT_EQ(Item(5, 5), 60);
}

TEST_F(SetItemTest, FixTilesAroundPlacesTheSameWay)
{
    g_map.ClearCellFlags(CELL_CHAIN_MARK);
    g_map.FixTilesAround(20, 20, kObjectLeft, 1);
    EXPECT_EQ(Item(21, 20), kObjectRight);
    g_map.ClearCellFlags(CELL_CHAIN_MARK);
    g_map.FixTilesAround(22, 20, 1, 1);
    EXPECT_EQ(Item(22, 20), 16);  // the object's halves are no wall joints
    g_map.ClearCellFlags(CELL_CHAIN_MARK);
    g_map.FixTilesAround(21, 20, 0, 1);
    EXPECT_EQ(Item(20, 20), 0);
    EXPECT_EQ(Item(21, 20), 0);
}

TEST_F(SetItemTest, ObjectReplacedByAnotherLosesItsCompanions)
{
    g_map.ClearCellFlags(CELL_CHAIN_MARK);
    g_map.SetItem(20, 20, kObjectLeft, 1);
    g_map.ClearCellFlags(CELL_CHAIN_MARK);
    g_map.SetItem(21, 20, 60, 1);  // overwrite the right half
    EXPECT_EQ(Item(21, 20), 60);
    EXPECT_EQ(Item(20, 20), 0);
}

TEST_F(SetItemTest, SelfJoiningItemCoversTheFieldAndIsRemovedWhole)
{
    // Every placement marks its cell, so even an item that asks for itself
    // on two sides ends, having filled everything right of and below it.
    g_map.ClearCellFlags(CELL_CHAIN_MARK);
    g_map.SetItem(0, 0, kCarpet, 1);
    int covered = 0;
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 30; ++y) covered += Item(x, y) == kCarpet;
    EXPECT_EQ(covered, 40 * 30);
    g_map.ClearCellFlags(CELL_CHAIN_MARK);
    g_map.SetItem(0, 0, 0, 1);
    int left = 0;
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 30; ++y) left += Item(x, y) != 0;
    EXPECT_EQ(left, 0);
}

TEST_F(SetItemTest, EmptyItemBringsNoCompanionsEvenFromABadSet)
{
    g_terrainSet.m_items[0].m_joinRight = kCarpet;
    g_terrainSet.m_items[0].m_joinDown = kCarpet;
    g_map.ClearCellFlags(CELL_CHAIN_MARK);
    g_map.SetItem(10, 10, 0, 1);
    EXPECT_EQ(Item(11, 10), 0);
    EXPECT_EQ(Item(10, 11), 0);
}

}  // namespace
