// The editor's terrain palette (entries, scrolling, clicks) and the Shift
// line's direction and held point.
#include <gtest/gtest.h>

#include "frontend/editor_palette.h"

namespace {

TEST(EditorPalette, EntriesNameTheirBrushes)
{
    struct Case {
        int row, column, id;
    } cases[] = {
        {0, 0, 270},   {1, 3, 270},   {0, 4, 271},   {1, 7, 271},   {0, 8, 272},   {1, 11, 272},
        {2, 0, 273},   {3, 5, 274},   {2, 9, 275},   {3, 10, 275},  {4, 0, 1000},  {5, 6, 1001},
        {4, 8, 1002},  {5, 11, 1002}, {6, 3, 1003},  {6, 4, 1004},  {6, 8, 1005},  {6, 10, 1006},
        {7, 0, 1003},  {7, 7, 1004},  {7, 9, 1007},  {7, 11, 1008}, {8, 0, 16},    {8, 1, 32},
        {8, 2, 0},     {8, 7, 0},     {8, 8, 33},    {8, 9, 34},    {8, 10, 35},   {8, 11, 36},
        {9, 0, 37},    {9, 11, 48},   {10, 0, 49},   {26, 8, 249},  {26, 11, 252}, {27, 0, 253},
        {27, 2, 255},  {27, 3, 255},  {27, 11, 255},   // item codes stop at 255
        {28, 0, 0},    {-1, 0, 0},    {0, 12, 0},    {0, -1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(PaletteBrushId(c.row, c.column), c.id) << c.row << "," << c.column;
}

TEST(EditorPalette, ScrollsTwoRowsWithinItsBounds)
{
    EXPECT_EQ(PaletteScrollDown(0), 2);
    EXPECT_EQ(PaletteScrollDown(24), 26);
    EXPECT_EQ(PaletteScrollDown(26), 26);
    EXPECT_EQ(PaletteScrollUp(2), 0);
    EXPECT_EQ(PaletteScrollUp(0), 0);
    int top = 0;
    for (int i = 0; i < 20; ++i) top = PaletteScrollDown(top);
    EXPECT_EQ(top, kPaletteLastTop);
}

TEST(EditorPalette, ClicksChooseAnEntryOfTheRowsInView)
{
    int row = -1, column = -1;
    ASSERT_TRUE(PaletteEntryAt(7, 17, 4, &row, &column));
    EXPECT_EQ(row, 4);
    EXPECT_EQ(column, 0);
    ASSERT_TRUE(PaletteEntryAt(7 + 33 * 11 + 32, 17 + 33 + 32, 24, &row, &column));
    EXPECT_EQ(row, 25);
    EXPECT_EQ(column, 11);
    EXPECT_FALSE(PaletteEntryAt(7 + 33 * 12, 20, 0, &row, &column));   // beyond the last column
    EXPECT_FALSE(PaletteEntryAt(20, 17 + 66, 0, &row, &column));       // a third row
}

TEST(EditorShiftLine, DirectionIsFixedBeyondTenPixelsAndHoldsThePoint)
{
    struct Case {
        int dx, dy;
        int direction;
        int heldDx, heldDy;
    } cases[] = {
        {5, 5, 0, 5, 5},      // |dx| + |dy| = 10: no direction, nothing painted
        {-10, 0, 0, -10, 0},
        {11, 0, 3, 11, 0},    // right
        {40, 13, 3, 40, 0},   // more than three times: horizontal, y held
        {-40, -13, 7, -40, 0},
        {13, 40, 1, 0, 40},   // down
        {-13, -40, 5, 0, -40},
        {30, -12, 2, 30, -15},   // right and up: y follows half of x
        {30, 10, 4, 30, 15},     // exactly three times is diagonal
        {-30, -14, 6, -30, -15},
        {-31, 20, 8, -31, 15},   // half of 31 is 15
    };
    for (const Case& c : cases) {
        const ShiftLinePoint p = ConstrainShiftLine(100, 200, 100 + c.dx, 200 + c.dy, 0);
        EXPECT_EQ(p.direction, c.direction) << c.dx << "," << c.dy;
        EXPECT_EQ(p.x - 100, c.heldDx) << c.dx << "," << c.dy;
        EXPECT_EQ(p.y - 200, c.heldDy) << c.dx << "," << c.dy;
    }
    // Once fixed, the direction stays whatever the pointer does.
    const ShiftLinePoint later = ConstrainShiftLine(100, 200, 90, 300, 3);
    EXPECT_EQ(later.direction, 3);
    EXPECT_EQ(later.x, 90);
    EXPECT_EQ(later.y, 200);
}

}  // namespace
