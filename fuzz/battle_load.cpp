// Fuzz target for loading a battle file whole, as the game opens one: the
// input is written as a .BFD file and read with CGameDoc::LoadBattlefield
// (the Datafile, the entry named or the only one, the battle image).  The
// load either succeeds, with unit planes that name only units standing on
// those cells, or leaves an empty battle with a reason.
#include <cstdint>
#include <string>

#include "battlefield/map.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/unit_fuzz.h"
#include "platform/clock.h"
#include "shell/game_doc.h"
#include "units/unit_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::UseClockBeforeAnyBattle();
    static const fuzz::ScratchDir dir("battle_load");
    plat::UseManualClock(0x10000);
    const std::string path = dir.Write("Battle.BFD", data, size);
    if (!g_gameDoc.LoadBattlefield(path, "FIELD")) {
        if (g_map.GetWidth() != 0 || g_unitTable.GetHighestId() != 0 || g_gameDoc.LastError().empty())
            __builtin_trap();
    } else {
        CheckGridNamesOnlyTableUnits();
        for (int i = 0; i < kMapPlaneSize; ++i)
            for (int id : {int(g_map.m_groundUnits[i]), int(g_map.m_airUnits[i])}) {
                const CUnit* u = id ? g_unitTable.GetSlot(id) : nullptr;
                if (id && (u->pos.x < 0 || u->IsAboard())) __builtin_trap();
            }
    }
    g_gameDoc.ResetForNewGame();
    return 0;
}
