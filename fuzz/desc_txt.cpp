// Fuzz target: the Desc.TXT reader of terrain sets.  Whatever the text holds,
// the reader ends, stays inside the set's tables and reports an item count
// and join groups that index them safely.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "battlefield/terrain_set.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TerrainSet* set = new TerrainSet;   // large: built once
    set->Reset();
    auto result = std::make_unique<TerrainDescResult>();
    ParseTerrainDesc(reinterpret_cast<const char*>(data), data ? size : 0, *set, *result);
    if (result->itemCount < 0 || result->itemCount >= kTerrainItemCount)
        std::abort();
    for (int n = 0; n < kTerrainItemCount; ++n) {
        if (set->m_items[n].m_info >= kTerrainInfoCount)
            std::abort();
        // An item without a line keeps no join group.
        if (!result->itemListed[n] && result->joinGroup[n] != -1)
            std::abort();
    }
    return 0;
}
