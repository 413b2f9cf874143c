// Fuzz target: a terrain set loaded from its data directory.  The first
// input byte picks which file the rest of the input replaces: the
// description text, the tile picture, the item picture, the gradients or
// the set's .TER file; the other files are small, sound sources.  Loading
// either fails or gives a set whose tiles and items the game can draw, and a
// set saved to its file loads again from it alone.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "battlefield/terrain_set.h"
#include "engine/pcx_writer.h"
#include "fuzz_files.h"
#include "platform/files.h"

namespace {

const char kDesc[] =
    "Terrain infos: 2\n"
    "Open ground: 0\n 100 100 100 100 100 100 100 100 100 100\n 0\n"
    "Rock: 1 0 0 0 0 0 0 0 0 0 0 1\n"
    "Items: 4\n"
    "1 1 64 0 200 0 0 808080\n"
    "2 1 0 7 255 0 0 102030\n"
    "3 1 0 7 255 0 0 102030\n"
    "4 0 37 0 10 2 0 00ff00\n";

std::vector<uint8_t> Sheet(int columns)
{
    std::vector<uint8_t> px(size_t(columns) * 32 * 32);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = static_cast<uint8_t>((i % (size_t(columns) * 32)) / 32 + 1 + (i & 1));
    return px;
}

// The sound sources, as a game path and its bytes.
struct Source {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<Source> Sources()
{
    std::vector<uint8_t> palette(768);
    for (int i = 0; i < 768; ++i)
        palette[size_t(i)] = static_cast<uint8_t>(i * 7);
    const std::vector<uint8_t> tiles = Sheet(28), items = Sheet(12), gradients = Sheet(16);
    return {
        {"FUZZDesc.TXT", std::vector<uint8_t>(kDesc, kDesc + sizeof kDesc - 1)},
        {"FUZZBase.PCX", EncodePcx(28 * 32, 32, tiles.data(), 28 * 32, palette.data())},
        {"FUZZItem.PCX", EncodePcx(12 * 32, 32, items.data(), 12 * 32, palette.data())},
        {"gradients.pcx", EncodePcx(16 * 32, 32, gradients.data(), 16 * 32, palette.data())},
    };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::ScratchDir scratch("terrain_sources");
    static const std::vector<Source> sources = [] {
        SetTerrainDataDirectory(scratch.Path());
        return Sources();
    }();
    if (size == 0)
        return 0;
    const int which = data[0] % 5;
    for (size_t i = 0; i < sources.size(); ++i) {
        const Source& s = sources[i];
        if (int(i) == which)
            scratch.Write("Maps/" + s.name, data + 1, size - 1);
        else
            scratch.Write("Maps/" + s.name, s.bytes.data(), s.bytes.size());
    }
    const std::string ter = scratch.Join("Maps/FUZZ.TER");
    if (which == 4)
        scratch.Write("Maps/FUZZ.TER", data + 1, size - 1);
    else
        plat::DeleteFile(ter);
    plat::ClearPathCache();

    g_terrainSet.Reset();
    if (!LoadTerrainSet("FUZZ"))
        return 0;
    for (const CTerrainTile& t : g_terrainSet.m_tiles)
        if (t.m_info >= kTerrainInfoCount || t.m_pix.Width() > 32 || t.m_pix.Height() > 32)
            std::abort();
    for (const CTerrainItemTile& i : g_terrainSet.m_items)
        if (i.m_info >= kTerrainInfoCount || i.m_pix.Width() > 32 || i.m_pix.Height() > 32)
            std::abort();
    // What was loaded is in the set's file now (read or saved there): it
    // loads again with every source gone.
    if (plat::FileExists(ter)) {
        for (const Source& s : sources)
            plat::DeleteFile(scratch.Join("Maps/" + s.name));
        plat::ClearPathCache();
        g_terrainSet.Reset();
        if (!LoadTerrainSet("FUZZ"))
            std::abort();
    }
    return 0;
}
