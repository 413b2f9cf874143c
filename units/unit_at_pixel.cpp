#include "units/unit_at_pixel.h"

#include "battlefield/map.h"

int UnitAtPixel(int x, int y)
{
    auto cell = [](int p, int size) {
        int c = p >> kCellShift;
        if (c > size - 1) c = size - 1;
        return c < 0 ? 0 : c;
    };
    const int cx = cell(x, g_map.GetWidth());
    const int cy = cell(y, g_map.GetHeight());
    const int ground = g_map.GetGroundUnit(cx, cy);
    return ground ? ground : g_map.GetAirUnit(cx, cy);
}
