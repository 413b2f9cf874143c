// Fuzz target for the battle file's effect section: the bytes are read as the
// section (slot count, then slot numbers and archived effects) into the effect
// list over a 40 x 30 battlefield.  Whatever is read must leave the effect
// planes naming only live effects, and must store and load again.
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

    LoadEffectSection(data, size);
    CheckEffectPlanes();

    // What was loaded stores and loads back in full.
    CMemFile out(1024);
    {
        CArchive ar(&out, CArchive::store);
        g_effectList.SerializeSection(ar);
    }
    std::vector<uint8_t> saved(out.GetBuffer(), out.GetBuffer() + out.GetLength());
    {
        CMemFile file(1024);
        file.Attach(saved.data(), saved.size());
        CArchive ar(&file, CArchive::load);
        g_effectList.SerializeSection(ar);
        if (ar.Failed()) std::abort();
        file.Detach();
    }
    CheckEffectPlanes();
    g_effectList.Reset();
    g_archiveVersion = 1;
    return 0;
}
