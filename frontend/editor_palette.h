// The battlefield editor's terrain palette and Shift lines, as plain
// functions of their inputs.
//
// The palette has 12 columns and 28 rows (two in view at a time, from an
// even top row 0..26).  Each entry names a brush id: 256..999 a terrain
// brush of type id - 256, 1000..1008 a fixed terrain stamp, below 256 a
// terrain item code (0 clears the item).
//
// A Shift drag paints along a straight line: once the pointer has moved
// more than 10 pixels (|dx| + |dy|) from where the drag began, a direction
// is fixed (1 down, 3 right, 5 up, 7 left; 2 right and up, 4 right and
// down, 6 left and up, 8 left and down) and every later point is held to
// that line.
#pragma once

// Brush ids.
enum : int { kBrushFirstTerrain = 256, kBrushFirstStamp = 1000, kBrushLastStamp = 1008 };

inline constexpr int kPaletteColumns = 12;
inline constexpr int kPaletteRows = 28;
inline constexpr int kPaletteLastTop = 26;

// The brush id of palette entry (absolute row, column); 0 outside the
// palette.
int PaletteBrushId(int row, int column);

// The top row after the up and down buttons: two rows a press, the up
// button while the top is above 0, the down button while it is below 25.
int PaletteScrollUp(int top);
int PaletteScrollDown(int top);

// The palette entry a click at panel point (x, y) chooses with `top` in
// view; false outside the palette's twelve columns and two rows.
bool PaletteEntryAt(int x, int y, int top, int* row, int* column);

struct ShiftLinePoint {
    int direction = 0;   // 0 while none is fixed: nothing is painted
    int x = 0, y = 0;    // the point held to the line
};
// The direction of a Shift drag from (startX, startY) now at (x, y), given
// the direction fixed so far (0 none), and the point held to its line.
ShiftLinePoint ConstrainShiftLine(int startX, int startY, int x, int y, int direction);
