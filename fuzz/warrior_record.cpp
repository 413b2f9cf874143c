// Fuzz target for a warrior record read from a unit design, a battle file or
// a unit message: the bytes are loaded with the warrior's Serialize over a
// 24 x 20 battlefield holding another warrior, with one warrior kind bound
// so that module records can install.  Whatever was read must store and load
// back to the same bytes, keep its owner and tribe bounded and its waypoint
// entries unpackable; then the warrior is put into the table, walked and
// shot at for a few seconds, and every grid entry must name a unit of the
// table.
#include <cstdint>
#include <vector>

#include "battlefield/map.h"
#include "battlefield/terrain_set.h"
#include "engine/archive.h"
#include "engine/gamemath.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/unit_fuzz.h"
#include "modules/module_catalog.h"
#include "families/warrior/warrior_kind.h"
#include "units/unit_table.h"
#include "units/warrior.h"

namespace {

constexpr int kLoadedId = 5;

WarriorKindTraits FuzzKind()
{
    WarriorKindTraits s;
    s.className = "CModBikerShotgun";
    s.clan = 2;
    s.maxHealth = 40;
    s.capacity = 30;
    s.weight = 20;
    s.speed = 28;
    s.viewRange = 6;
    s.range = 96;
    s.fireInterval = 1000;
    s.magazine = 24;
    return s;
}

void BindKind()
{
    static const WarriorKindTraits traits = FuzzKind();
    static CAnimPix art;
    static const WarriorKindBehaviour behaviour(traits, art);
    static const bool bound = [] {
        g_skipModuleArt = 1;
        RegisterWarriorKind(behaviour);
        g_moduleCatalog.Fill();
        return true;
    }();
    (void)bound;
}

void SetUpField()
{
    g_terrainSet.Reset();
    g_unitTable.ClearAll();
    g_map.ClearPlanes();
    g_map.m_width = 24;
    g_map.m_height = 20;
    auto* other = new CWarrior;
    other->player_id = 2;
    other->AddModule(311);
    other->Recalculate();
    other->vis_flags = 255;
    g_unitTable.PutUnitAt(1, other);
    other->SetPos(400, 300);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::UseClockBeforeAnyBattle();
    BindKind();
    SetUpField();
    g_archiveVersion = 1;
    g_randomSeed = 21;
    auto* unit = new CWarrior;
    if (!LoadFields(*unit, std::vector<uint8_t>(data, data + size))) {
        delete unit;
        g_unitTable.ClearAll();
        return 0;
    }
    if (unit->player_id > 8 || unit->clan_id > 6) __builtin_trap();
    const std::vector<uint8_t> stored = StoreFields(*unit);
    CWarrior again;
    if (!LoadFields(again, stored) || StoreFields(again) != stored) __builtin_trap();

    // A record with a wild exact position is refused (and the unit freed).
    if (!g_unitTable.PutUnitAt(kLoadedId, unit)) {
        g_unitTable.ClearAll();
        return 0;
    }
    CheckGridNamesOnlyTableUnits();
    for (int i = 0; i < 12; ++i) unit->NextWaypoint();
    unit->QueueMove(100, 100);
    unit->SetDest(300, 200, 1);
    unit->SetAttacking(1);
    unit->SetTarget(-2, 1);
    for (int now = 20; now <= 4000; now += 20) {
        g_unitTable.UpdateAll(now);
        CheckGridNamesOnlyTableUnits();
    }
    if (CUnit* u = g_unitTable.GetSlot(kLoadedId)) u->TakeDamage(0xFFFFFFFFu, 1);
    g_unitTable.ClearAll();
    CheckGridNamesOnlyTableUnits();
    return 0;
}
