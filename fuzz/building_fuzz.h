// The steps the building and vehicle record fuzz targets share: the record's
// fields are read from the input over a 24 x 20 battlefield holding a unit
// of another player; what was read must store and load back to the same
// bytes and keep its owner and tribe bounded; then it is put into the table,
// runs its behaviour for a few seconds, is shot at and destroyed, and every
// grid entry must name a unit of the table throughout.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "battlefield/map.h"
#include "battlefield/terrain_set.h"
#include "engine/archive.h"
#include "engine/gamemath.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/unit_fuzz.h"
#include "modules/module_catalog.h"
#include "platform/msgbox.h"
#include "units/unit.h"
#include "units/unit_table.h"

namespace fuzz {

inline void SetUpRecordField()
{
    static const bool ready = [] {
        plat::UseHeadlessMessageBoxes(true);
        g_skipModuleArt = 1;
        g_moduleCatalog.Fill();
        return true;
    }();
    (void)ready;
    g_terrainSet.Reset();
    g_unitTable.ClearAll();
    g_map.ClearPlanes();
    g_map.m_width = 24;
    g_map.m_height = 20;
    auto* other = new CUnit;
    other->player_id = 2;
    other->move_mode = MOVE_FOOT;
    other->footprint = 8;
    other->health_max = other->health_curr = 60;
    other->vis_flags = 255;
    g_unitTable.PutUnitAt(1, other);
    other->SetPos(400, 300);
}

// `make` builds an empty record of the class under test (by the input's
// first byte, for families of several classes); null ends the run.
inline int RunRecord(const std::function<std::unique_ptr<CUnit>(uint8_t)>& make, const uint8_t* data,
                     size_t size)
{
    constexpr int kLoadedId = 5;
    if (size < 1) return 0;
    UseClockBeforeAnyBattle();
    SetUpRecordField();
    g_archiveVersion = 1;
    g_randomSeed = 21;
    std::unique_ptr<CUnit> unit = make(data[0]);
    if (!unit) return 0;
    if (!LoadFields(*unit, std::vector<uint8_t>(data + 1, data + size))) {
        g_unitTable.ClearAll();
        g_archiveVersion = 1;
        return 0;
    }
    if (unit->player_id > 8 || unit->clan_id > 6 || unit->footprint > 63) __builtin_trap();
    const std::vector<uint8_t> stored = StoreFields(*unit);
    std::unique_ptr<CUnit> again = make(data[0]);
    if (!LoadFields(*again, stored) || StoreFields(*again) != stored) __builtin_trap();
    again.reset();

    CUnit* placed = unit.release();
    if (g_unitTable.PutUnitAt(kLoadedId, placed) == 0) return 0;
    CheckGridNamesOnlyTableUnits();
    placed->SetDest(300, 200, 1);
    placed->SetTarget(-2, 1);
    for (int now = 20; now <= 3000; now += 20) {
        g_unitTable.UpdateAll(now);
        if (now % 500 == 0) CheckGridNamesOnlyTableUnits();
    }
    if (CUnit* u = g_unitTable.GetSlot(kLoadedId)) {
        u->TakeDamage(0x10101010u, 1);
        uint16_t crc = 0;
        u->SyncChecksum(&crc);
        u->TakeDamage(0xFFFFFFFFu, 1);
    }
    for (int now = 3020; now <= 3400; now += 20) g_unitTable.UpdateAll(now);
    CheckGridNamesOnlyTableUnits();
    g_unitTable.ClearAll();
    CheckGridNamesOnlyTableUnits();
    g_archiveVersion = 1;
    return 0;
}

}  // namespace fuzz
