/*
 * Turns positions into values the editor can use: a palette cell into a brush id, a panel point
 * into a palette cell, and a drag into a point on a straight line. The functions keep no state, so
 * the caller holds the top row and the fixed direction and passes them back in on the next call.
 */
#include "frontend/editor_palette.h"

#include <algorithm>
#include <cstdlib>

int PaletteBrushId(int row, int column)
{
    if (row < 0 || row >= kPaletteRows || column < 0 || column >= kPaletteColumns) return 0;
    // In the first eight rows columns 0-3, 4-7, 8-9 and 10-11 are one
    // piece or stamp each.
    static constexpr int kPieces[8][4] = {
        {270, 271, 272, 272},     {270, 271, 272, 272},     {273, 274, 275, 275},     {273, 274, 275, 275},
        {1000, 1001, 1002, 1002}, {1000, 1001, 1002, 1002}, {1003, 1004, 1005, 1006}, {1003, 1004, 1007, 1008},
    };
    if (row < 8) return kPieces[row][column < 4 ? 0 : column < 8 ? 1 : column < 10 ? 2 : 3];
    if (row == 8) {
        if (column == 0) return 16;
        if (column == 1) return 32;
        return column >= 8 ? 33 + column - 8 : 0;
    }
    // Continues the count from row 8, which ends at 36: row 9 column 0 gives 37. Row 27 reaches
    // 255 at column 2, and the cap holds the columns after it there.
    return std::min(column + 12 * row - 71, 255);
}

int PaletteScrollUp(int top) { return top > 0 ? top - 2 : top; }
int PaletteScrollDown(int top) { return top < 25 ? top + 2 : top; }

bool PaletteEntryAt(int x, int y, int top, int* row, int* column)
{
    const int c = (x - 7) / 33, r = (y - 17) / 33;
    if (c < 0 || c >= kPaletteColumns || r < 0 || r > 1) return false;
    *row = r + top;
    *column = c;
    return true;
}

ShiftLinePoint ConstrainShiftLine(int startX, int startY, int x, int y, int direction)
{
    const int dx = x - startX, dy = y - startY;
    if (direction == 0 && std::abs(dx) + std::abs(dy) > 10) {
        if (std::abs(dx) > 3 * std::abs(dy))
            direction = dx > 0 ? 3 : 7;
        else if (std::abs(dy) > 3 * std::abs(dx))
            direction = dy < 0 ? 5 : 1;
        else if (dx > 0)
            direction = dy < 0 ? 2 : 4;
        else
            direction = dy < 0 ? 6 : 8;
    }
    ShiftLinePoint out{direction, x, y};
    switch (direction) {
    case 3:
    case 7: out.y = startY; break;
    case 1:
    case 5: out.x = startX; break;
    case 2:
    // Diagonals change y by half the change in x: from (100, 100) in direction 2, x = 140 gives y
    // = 80.
    case 8: out.y = startY + (startX - x) / 2; break;
    case 4:
    case 6: out.y = startY + (x - startX) / 2; break;
    default: break;
    }
    return out;
}
