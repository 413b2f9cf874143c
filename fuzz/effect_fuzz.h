// Shared steps of the effect fuzz targets.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "effects/effect.h"
#include "battlefield/map.h"
#include "engine/archive.h"

// Aborts unless every effect plane entry names a live effect and both
// placeholders are there.
inline void CheckEffectPlanes()
{
    for (int i = 0; i < kMapPlaneSize; ++i) {
        const int low = g_map.m_lowEffects[i];
        const int high = g_map.m_highEffects[i];
        if (low && !g_effectList.Find(low)) std::abort();
        if (high && !g_effectList.Find(high + 256)) std::abort();
    }
    if (!g_effectList.Find(0) || !g_effectList.Find(kEffectHighBase)) std::abort();
}

// Reads the bytes as the battle file's effect section into g_effectList;
// false when the archive failed.
inline bool LoadEffectSection(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    CMemFile file(1024);
    file.Attach(bytes.data(), bytes.size());
    bool ok = false;
    {
        CArchive ar(&file, CArchive::load);
        g_effectList.SerializeSection(ar);
        ok = !ar.Failed();
    }
    file.Detach();
    return ok;
}
