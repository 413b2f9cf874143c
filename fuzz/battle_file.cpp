// Fuzz target: a battle image as a battle file's entry holds it (archive
// version, document, grid, players, effects, units).  Whatever the bytes, the
// load either succeeds or leaves an empty battle.
#include <cstdint>

#include "battlefield/map.h"
#include "platform/clock.h"
#include "shell/game_doc.h"
#include "units/unit_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    plat::UseManualClock(0x10000);
    if (!g_gameDoc.LoadImage(data, size)) {
        if (g_map.GetWidth() != 0 || g_unitTable.GetHighestId() != 0) __builtin_trap();
    } else {
        // What loaded saves again and loads again.
        const auto image = g_gameDoc.StoreImage();
        if (!g_gameDoc.LoadImage(image.data(), image.size())) __builtin_trap();
    }
    g_gameDoc.ResetForNewGame();
    return 0;
}
