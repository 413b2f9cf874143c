// Fuzz target: the grid section of a battle file, read through an archive
// at version 1.  The terrain set it names is looked for in an empty data
// directory, so nothing is found, built or written; whatever loads keeps
// the grid's planes in range and stores back to a section that loads again.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "battlefield/map.h"
#include "battlefield/terrain_set.h"
#include "engine/archive.h"
#include "fuzz_files.h"

namespace {

bool Load(CMap& map, const uint8_t* data, size_t size)
{
    return fuzz::LoadThroughArchive(data, size, [&](CArchive& ar) {
        g_archiveVersion = 1;
        map.Serialize(ar);
        return !ar.Failed();
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::ScratchDir scratch("grid_section");
    static const bool ready = [] {
        SetTerrainDataDirectory(scratch.Path());
        // A battle with shroud and fog whose settings are not stored: every
        // cell's flags are rebuilt on load.
        SetMapLoadContextProvider([] { return MapLoadContext{false, false, true, true}; });
        return true;
    }();
    (void)ready;
    CMap& map = g_map;
    if (!Load(map, data ? data : reinterpret_cast<const uint8_t*>(""), data ? size : 0))
        return 0;
    CMemFile out;
    {
        CArchive ar(&out, CArchive::store);
        map.Serialize(ar);
    }
    const std::vector<uint8_t> stored(out.GetBuffer(), out.GetBuffer() + out.GetLength());
    if (!Load(map, stored.data(), stored.size()))
        std::abort();
    g_archiveVersion = 1;
    return 0;
}
