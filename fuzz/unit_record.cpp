// Fuzz target for a unit record read from a battle file or a unit message:
// the bytes are loaded with the unit's Serialize over a 24 x 20 battlefield
// holding two other units, then the unit is put into the table and asked to
// move, aim, scan, look for a free cell and take damage.  Whatever was read,
// the owner, tribe and footprint must come out bounded, every grid entry must
// name a unit of the table, and the stored record must load back to the same
// bytes.
#include <cstdint>
#include <vector>

#include "battlefield/map.h"
#include "battlefield/terrain_set.h"
#include "engine/archive.h"
#include "engine/gamemath.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/unit_fuzz.h"
#include "units/unit.h"
#include "units/unit_table.h"

namespace {

constexpr int kLoadedId = 5;

void AddUnit(int id, int x, int y, int player)
{
    auto* u = new CUnit;
    u->health_curr = 60;
    u->footprint = 8;
    u->move_mode = MOVE_FOOT;
    u->view_range = 6;
    u->vis_flags = 255;
    u->player_id = static_cast<uint8_t>(player);
    u->pos = MapPoint{x, y};
    g_unitTable.PutUnitAt(id, u);
}

void SetUpField()
{
    g_terrainSet.Reset();
    g_unitTable.ClearAll();
    g_map.ClearPlanes();
    g_map.m_width = 24;
    g_map.m_height = 20;
    g_map.m_items[MapIndex(6, 6)] = 43;
    AddUnit(1, 200, 200, 1);
    AddUnit(2, 400, 300, 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::UseClockBeforeAnyBattle();
    SetUpField();
    g_archiveVersion = 1;
    g_randomSeed = 21;
    auto* unit = new CUnit;
    if (!LoadFields(*unit, std::vector<uint8_t>(data, data + size))) {
        delete unit;
        return 0;
    }
    if (unit->player_id > 8 || unit->clan_id > 6 || unit->footprint > 63) __builtin_trap();
    const std::vector<uint8_t> stored = StoreFields(*unit);
    CUnit again;
    if (!LoadFields(again, stored) || StoreFields(again) != stored) __builtin_trap();

    // A record with a wild exact position is refused (and the unit freed).
    if (!g_unitTable.PutUnitAt(kLoadedId, unit)) return 0;
    CheckGridNamesOnlyTableUnits();
    unit->ResolvePoint(unit->pos.x, unit->pos.y);
    unit->SetDest(unit->dest.x, unit->dest.y, 0);
    unit->SetTarget(unit->target.x, unit->target.y);
    unit->IsEnemyAt(unit->target.x, unit->target.y);
    unit->ScanForTarget();
    unit->ScanForTarget2();
    MapPoint found{};
    FindFreeCellNear(*unit, unit->pos.x, unit->pos.y, &found);
    MapPoint item{};
    unit->FindInRange(&item, 43, 8);
    unit->SetPos(300, 100);
    CheckGridNamesOnlyTableUnits();
    uint16_t crc = 0;
    unit->SyncChecksum(&crc);
    unit->TakeDamage(0xFFFFFFFFu, 1);
    g_unitTable.GetUnit(1)->TakeDamage(0x01010101u, kLoadedId);
    g_unitTable.ClearAll();
    CheckGridNamesOnlyTableUnits();
    return 0;
}
