// Which unit stands on the cell of a map pixel.
#pragma once

// The unit id on the cell (x >> 5, y >> 5), each clamped to the battlefield:
// the ground unit plane's id, else the air unit plane's, else 0.
int UnitAtPixel(int x, int y);
