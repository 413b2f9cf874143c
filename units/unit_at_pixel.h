// Which unit stands on the cell of a map pixel or under a screen point, and
// which effect covers the cell.
#pragma once

// The unit id on the cell (x >> 5, y >> 5), each clamped to the battlefield:
// the ground unit plane's id, else the air unit plane's, else 0.
int UnitAtPixel(int x, int y);
// UnitAtPixel of a screen point: the view's scroll offsets added.
int UnitAtScreen(int x, int y);

// The effect id in the cell of the map pixel (clamped to the battlefield):
// the low plane's id, else the high plane's id (257..511), else 0.
int EffectAtPixel(int x, int y);
