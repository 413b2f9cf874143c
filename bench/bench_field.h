// An open battlefield for the unit benchmarks: width x height cells of
// terrain tile 1 (plain ground of the default terrain values), no items,
// an empty unit table; and the full 128 x 128 battlefield of the battle file
// benchmarks, its tiles drawn from the benchmarks' random sequence.
#pragma once

#include "battlefield/map.h"
#include "battlefield/terrain_set.h"
#include "bench/bench_util.h"
#include "engine/archive.h"
#include "shell/game_doc.h"
#include "units/player.h"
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

// A new battle (the document reset) on the full battlefield, tiles 1..40
// drawn from `rng`; the unit table is left as the reset leaves it.
inline void FullBattlefield(Rng& rng)
{
    g_archiveVersion = 1;
    g_gameDoc.ResetForNewGame();
    g_map.ClearPlanes();
    g_map.m_width = 128;
    g_map.m_height = 128;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) g_map.m_tiles[MapIndex(x, y)] = static_cast<uint16_t>(1 + rng.Below(40));
    g_gameDoc.name = "FULL";
    SetBattlePlayerCount(8);
}

}  // namespace bench
