// An open battlefield for the unit benchmarks: width x height cells of
// terrain tile 1 (plain ground of the default terrain values), no items,
// an empty unit table.
#pragma once

#include "battlefield/map.h"
#include "battlefield/terrain_set.h"
#include "units/unit_table.h"

namespace bench {

inline void OpenField(int width, int height)
{
    g_terrainSet.Reset();
    g_terrainSet.m_infos[1].Reset();
    g_terrainSet.m_tiles[1].m_info = 1;
    g_unitTable.ClearAll();
    g_map.ClearPlanes();
    g_map.m_width = width;
    g_map.m_height = height;
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) g_map.m_tiles[MapIndex(x, y)] = 1;
}

}  // namespace bench
