// Fuzz target for effects read from a battle file and then left to act: the
// bytes are read as the effect section over a 40 x 30 battlefield with two
// units of different players, a wall cell and breakable, flammable items; the
// list is then stepped for a few seconds of game time (short steps and long
// pauses) and every effect is drawn after each step.  Whatever was read may
// fly, hit, burn and draw, but must stay on the battlefield's planes and the
// screen, and every effect plane entry must name a live effect.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "effects/effect.h"
#include "battlefield/map.h"
#include "battlefield/terrain_set.h"
#include "engine/archive.h"
#include "engine/draw16.h"
#include "engine/gamemath.h"
#include "units/unit.h"
#include "units/unit_table.h"
#include "effect_fuzz.h"

namespace {

EffectClock g_clock;
EffectClock Clock() { return g_clock; }

void AddUnit(int id, int x, int y, int player)
{
    auto* u = new CUnit;
    u->health_curr = 60;
    u->footprint = 6;
    u->move_mode = MOVE_FOOT;
    u->player_id = static_cast<uint8_t>(player);
    u->pos = MapPoint{x, y};
    g_unitTable.PutUnitAt(id, u);
}

void SetUpField()
{
    g_terrainSet.Reset();
    g_unitTable.ClearAll();
    g_map.ClearPlanes();
    g_map.m_width = 40;
    g_map.m_height = 30;
    // Tile 5 blocks sight; item 60 is brush (flammable, soft), item 40 a
    // crate (hard), item 67 a burning stage.
    g_terrainSet.m_infos[1].m_flags = TERRAIN_BLOCKS_SIGHT;
    g_terrainSet.m_tiles[5].m_info = 1;
    g_terrainSet.m_items[60].m_kind = 0x10;
    g_terrainSet.m_items[60].m_triggerValue = 5;
    g_terrainSet.m_items[40].m_triggerValue = 40;
    g_map.m_tiles[MapIndex(12, 12)] = 5;
    for (int x = 4; x < 16; ++x)
        for (int y = 4; y < 16; ++y)
            if ((x + y) % 3 == 0) g_map.m_items[MapIndex(x, y)] = 60;
    g_map.m_items[MapIndex(20, 9)] = 40;
    g_map.m_items[MapIndex(9, 20)] = 67;
    AddUnit(1, 300, 300, 1);
    AddUnit(2, 600, 300, 2);
    g_map.SetCellFlags(CELL_REDRAW_BOTH);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::vector<uint16_t> screen(640 * 480);
    g_drawState.surface = screen.data();
    if (!CDraw16::SetSurface(640, 480, 640)) std::abort();
    g_clock = EffectClock{1000, 0.001f};
    SetEffectClockProvider(&Clock);
    g_archiveVersion = 1;
    g_randomSeed = 7;
    SetUpField();

    LoadEffectSection(data, size);
    CheckEffectPlanes();

    static const int kSteps[] = {20, 20, 20, 100, 20, 1500, 20, 20, 20, 500, 20, 20, 3000, 20, 20};
    for (int dt : kSteps) {
        g_clock.gameTime += dt;
        g_effectList.UpdateAll(g_clock.gameTime);
        CheckEffectPlanes();
        g_map.SetCellFlags(CELL_REDRAW_BOTH);
        g_effectList.ClearDrawnFlags();
        for (int slot = 1; slot < kEffectSlots; ++slot)
            if (CEffect* e = g_effectList.Find(slot)) e->Draw(g_clock.gameTime);
    }

    g_effectList.Reset();
    g_unitTable.ClearAll();
    g_map.ClearPlanes();
    g_terrainSet.Reset();
    SetEffectClockProvider(nullptr);
    g_drawState.surface = nullptr;
    g_archiveVersion = 1;
    return 0;
}
