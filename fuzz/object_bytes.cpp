// Fuzz target: an object read from arbitrary bytes by the game's own object
// loader, any of the game's archived classes (pictures, palettes,
// animations, FLIC players, terrain pieces, and the units, players,
// effects, grid and campaign, with the battle clock they read) or one
// asked for by the first byte.  An object that loads is of the class asked
// for and stores again.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "battlefield/terrain_set.h"
#include "engine/anim_pix.h"
#include "engine/archive.h"
#include "engine/flic.h"
#include "engine/palette.h"
#include "engine/pix.h"
#include "fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const CRuntimeClass* const classes[] = {
        nullptr,
        RUNTIME_CLASS(CPix),
        RUNTIME_CLASS(CPal),
        RUNTIME_CLASS(CAnimPix),
        RUNTIME_CLASS(CFlic),
        RUNTIME_CLASS(CTerrainInfo),
        RUNTIME_CLASS(CTerrainTile),
        RUNTIME_CLASS(CTerrainItemTile),
    };
    if (size == 0)
        return 0;
    fuzz::UseClockBeforeAnyBattle();
    const CRuntimeClass* expected = classes[data[0] % (sizeof classes / sizeof classes[0])];
    g_archiveVersion = 1;
    std::unique_ptr<CObject> object(LoadObjectFromBytes(data + 1, size - 1, expected));
    g_archiveVersion = 1;
    if (!object)
        return 0;
    if (expected && !object->IsKindOf(expected))
        std::abort();
    (void)StoreObjectToBytes(object.get());
    return 0;
}
