// Fuzz target: the game-state message a network host sends (header, packed
// and raw lengths, the LZ-packed battle image).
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
    if (!g_gameDoc.ReceiveGameState(data, size) && g_map.GetWidth() != 0 && g_unitTable.GetHighestId() != 0)
        __builtin_trap();
    g_gameDoc.ResetForNewGame();
    return 0;
}
