// Fuzz target: the terrain set entry of a .TER file (archive version, name,
// palettes, infos, tiles, item tiles, gradients).  An entry that loads holds
// only indices and pictures the game can use, and stores back to bytes that
// load again to the same set; a refused entry leaves the archive version.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "battlefield/terrain_set.h"
#include "engine/archive.h"
#include "fuzz_files.h"

namespace {

bool Load(TerrainSet& set, const uint8_t* data, size_t size)
{
    return fuzz::LoadThroughArchive(data, size, [&](CArchive& ar) { return set.LoadEntry(ar); });
}

std::vector<uint8_t> Store(const TerrainSet& set)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        set.StoreEntry(ar);
    }
    return std::vector<uint8_t>(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TerrainSet* set = new TerrainSet;
    static TerrainSet* again = new TerrainSet;
    set->Reset();
    g_archiveVersion = 1;
    const bool loaded = Load(*set, data, data ? size : 0);
    if (g_archiveVersion != 1)
        std::abort();   // a refused entry changes nothing that later loads use
    if (!loaded)
        return 0;
    for (const CTerrainTile& t : set->m_tiles)
        if (t.m_info >= kTerrainInfoCount || t.m_pix.Width() > 32 || t.m_pix.Height() > 32)
            std::abort();
    for (const CTerrainItemTile& i : set->m_items)
        if (i.m_info >= kTerrainInfoCount || i.m_pix.Width() > 32 || i.m_pix.Height() > 32)
            std::abort();
    set->MakeShades();
    const std::vector<uint8_t> stored = Store(*set);
    again->Reset();
    if (!Load(*again, stored.data(), stored.size()))
        std::abort();
    g_archiveVersion = 1;
    if (Store(*again) != stored)
        std::abort();
    return 0;
}
