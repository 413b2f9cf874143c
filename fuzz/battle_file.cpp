// Fuzz target: a battle image as a battle file's entry holds it (archive
// version, document, grid, players, effects, units).  Whatever the bytes, the
// load either succeeds, with unit planes that name only units on the map,
// or leaves an empty battle.
#include <cstdint>

#include "battlefield/map.h"
#include "fuzz/fuzz_files.h"
#include "platform/clock.h"
#include "shell/game_doc.h"
#include "units/unit_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::UseClockBeforeAnyBattle();
    plat::UseManualClock(0x10000);
    if (!g_gameDoc.LoadImage(data, size)) {
        if (g_map.GetWidth() != 0 || g_unitTable.GetHighestId() != 0) __builtin_trap();
    } else {
        // The unit planes name only units standing on the map.
        for (int i = 0; i < kMapPlaneSize; ++i)
            for (int id : {int(g_map.m_groundUnits[i]), int(g_map.m_airUnits[i])}) {
                const CUnit* u = id ? g_unitTable.GetSlot(id) : nullptr;
                if (id && (!u || u->pos.x < 0 || u->IsAboard())) __builtin_trap();
            }
        // What loaded saves again and loads again.
        const auto image = g_gameDoc.StoreImage();
        if (!g_gameDoc.LoadImage(image.data(), image.size())) __builtin_trap();
    }
    g_gameDoc.ResetForNewGame();
    return 0;
}
