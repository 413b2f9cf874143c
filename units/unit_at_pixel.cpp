/*
 * Converts pixels to map cells and looks up ids there, lower plane before upper.
 */
#include "units/unit_at_pixel.h"

#include "battlefield/map.h"
#include "units/unit.h"
#include "units/unit_table.h"

int UnitAtPixel(int x, int y)
{
    // Unit 0 lends its clamping conversion: (70, -5) gives cell (2, 0).
    const MapPoint c = g_unitTable.GetUnit(0)->PixelToCell(x, y);
    const int ground = g_map.GetGroundUnit(c.x, c.y);
    return ground ? ground : g_map.GetAirUnit(c.x, c.y);
}

int UnitAtScreen(int x, int y)
{
    // The scroll is in pixels, so it is added before cell conversion.
    return UnitAtPixel(x + g_map.m_scrollXPx, y + g_map.m_scrollYPx);
}

int EffectAtPixel(int x, int y)
{
    const MapPoint c = g_unitTable.GetUnit(0)->PixelToCell(x, y);
    const int low = g_map.GetLowEffect(c.x, c.y);
    return low ? low : g_map.GetHighEffect(c.x, c.y);
}
