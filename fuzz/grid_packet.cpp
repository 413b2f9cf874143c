// Fuzz target: the grid packet (network message type 3).  A packet is either
// rejected with the grid unchanged or loaded whole; a loaded grid stays within
// the planes and travels again as a packet that loads to the same grid.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "battlefield/map.h"
#include "battlefield/terrain_set.h"
#include "engine/archive.h"
#include "platform/msgbox.h"

namespace {

// The terrain set a packet names is looked for in an empty data directory,
// so nothing is found, built or written.
struct Scratch {
    std::filesystem::path dir;
    Scratch()
    {
        dir = std::filesystem::temp_directory_path() / ("gv_fuzz_grid_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        SetTerrainDataDirectory(dir.string());
        plat::UseHeadlessMessageBoxes(true);
    }
    ~Scratch()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

std::vector<uint8_t> Planes(const CMap& map)
{
    std::vector<uint8_t> out;
    auto add = [&](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    };
    add(map.m_tiles, sizeof map.m_tiles);
    add(map.m_items, sizeof map.m_items);
    add(map.m_groundUnits, sizeof map.m_groundUnits);
    add(map.m_highEffects, sizeof map.m_highEffects);
    add(map.m_lowEffects, sizeof map.m_lowEffects);
    add(map.m_airUnits, sizeof map.m_airUnits);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Scratch scratch;
    plat::ClearMessageBoxLog();
    g_map.ClearPlanes();
    g_map.m_setName.clear();
    g_map.m_width = g_map.m_height = 0;
    g_archiveVersion = 1;
    const std::vector<uint8_t> before = Planes(g_map);

    const int ok = g_map.LoadFromPacket(data, data ? size : 0);
    const int32_t version = g_archiveVersion;
    g_archiveVersion = 1;
    if (!ok) {
        if (Planes(g_map) != before || g_map.m_width != 0 || version != 1)
            std::abort();
        return 0;
    }
    if (g_map.m_width < 0 || g_map.m_width > kMapMaxCells || g_map.m_height < 0 ||
        g_map.m_height > kMapMaxCells)
        std::abort();
    for (uint16_t code : g_map.m_tiles)
        if (code >= kTerrainTileCount)
            std::abort();
    if (g_map.m_scrollX < 0 || g_map.m_scrollX >= kMapMaxCells || g_map.m_scrollY < 0 ||
        g_map.m_scrollY >= kMapMaxCells)
        std::abort();

    const std::vector<uint8_t> loaded = Planes(g_map);
    const std::string name = g_map.m_setName;
    for (bool compress : {false, true}) {
        const std::string packet = g_map.BuildPacket(compress);
        if (!g_map.LoadFromPacket(reinterpret_cast<const uint8_t*>(packet.data()), packet.size()))
            std::abort();
        if (Planes(g_map) != loaded || g_map.m_setName != name)
            std::abort();
    }
    return 0;
}
