// Fuzz target for the network effect message (type 6): the bytes are the
// whole message; its 16-bit argument (bytes 4 and 5) names the slot, as the
// turn protocol passes it.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "effects/effect.h"
#include "battlefield/map.h"
#include "engine/archive.h"
#include "effect_fuzz.h"
#include "fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::UseClockBeforeAnyBattle();
    g_map.ClearPlanes();
    g_map.m_width = 40;
    g_map.m_height = 30;
    g_archiveVersion = 1;

    // An exactly sized copy, so that the sanitizers see any stray read.
    std::vector<uint8_t> msg(data, data + size);
    const int slot = size >= 6 ? (msg[4] | (msg[5] << 8)) : 0;
    const int stored = g_effectList.ReceiveEffect(slot, msg.empty() ? nullptr : msg.data(), msg.size());
    if (stored && !g_effectList.Find(slot)) std::abort();
    CheckEffectPlanes();
    g_effectList.Reset();
    g_archiveVersion = 1;
    return 0;
}
