// Fuzz target: the archive readers of sprites, animations and preloaded
// FLIC players.  The first byte picks the reader; a record that loads is
// used (drawn, its frames selected or decoded) and stored again, and the
// stored record must load back.
#include <cstdint>
#include <vector>

#include "engine/anim_pix.h"
#include "engine/archive.h"
#include "engine/draw16.h"
#include "engine/flic.h"
#include "engine/palette.h"
#include "engine/pix.h"

namespace {

template <class T>
bool Load(T& object, const uint8_t* data, size_t size)
{
    // Load needs a writable buffer; the vector keeps ownership of it, so the file is detached
    // before both go away.
    std::vector<uint8_t> bytes(data, data + size);
    CMemFile file;
    file.Attach(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    object.Serialize(ar);
    const bool ok = !ar.Failed();
    file.Detach();
    return ok;
}

template <class T>
std::vector<uint8_t> Store(T& object)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    object.Serialize(ar);
    return std::vector<uint8_t>(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

// Reloads into a fresh object, so nothing left in the first can help. Only success is checked, not
// equal contents.
template <class T>
void StoreAndReload(T& object)
{
    const std::vector<uint8_t> bytes = Store(object);
    T again;
    if (!Load(again, bytes.data(), bytes.size()))
        __builtin_trap();
}

void DrawPix(const CPix& pix, const uint16_t* table)
{
    static std::vector<uint16_t> surface(size_t(32) * 24);
    g_drawState.surface = surface.data();
    if (CDraw16::SetSurface(32, 24, 32)) {
        for (int f : {0, 7 | PIX_MIRROR_X, 8, 11 | PIX_MIRROR_Y, 12 | PIX_MIRROR_X, 13, 14 | PIX_MIRROR_X})
            pix.Draw(4, 3, table, f);
        // Only two columns and two rows remain here on the 32 by 24 surface, so a larger sprite is
        // clipped right and below.
        pix.Draw(30, 22, table, 13 | PIX_MIRROR_X | PIX_MIRROR_Y);
    }
    // Cleared even when SetSurface refuses, so the global state keeps no pointer to this surface.
    g_drawState.surface = nullptr;
}

uint16_t g_table[256];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool formatReady = [] {
        BuildPixelTables(nullptr, 0xF800, 0x07E0, 0x001F);
        // Both bytes of an entry equal its index: 0x12 gives 0x1212, and 255 gives 0xFFFF, which
        // still fits.
        for (int i = 0; i < 256; ++i)
            g_table[i] = uint16_t(i * 257);
        return true;
    }();
    (void)formatReady;
    if (size < 1)
        return 0;
    // The version is global, so each input starts from the same value whatever an earlier one
    // left.
    g_archiveVersion = 1;
    const uint8_t kind = data[0] % 3;
    ++data;
    --size;
    if (kind == 0) {
        CPix pix;
        if (!Load(pix, data, size)) {
            // A refused sprite must be left empty, not half filled.
            if (!pix.IsEmpty())
                __builtin_trap();
            return 0;
        }
        // The limit is 262144 pixels, such as 512 by 512; the 64-bit product cannot overflow.
        // Larger sprites are still stored and reloaded.
        if (int64_t(pix.Width()) * pix.Height() <= (1 << 18)) {
            std::vector<uint8_t> decoded;
            pix.Decode(decoded, 0);
            DrawPix(pix, g_table);
        }
        StoreAndReload(pix);
    } else if (kind == 1) {
        CAnimPix anim;
        if (!Load(anim, data, size)) {
            if (anim.FrameCount() != 0)
                __builtin_trap();
            return 0;
        }
        const uint16_t* table = anim.ColourTable() ? anim.ColourTable() : g_table;
        // Seven angles, 0 to 222, each with times that include both ends of the 32-bit range.
        for (int angle = 0; angle < 256; angle += 37) {
            for (uint32_t time : {0u, 1u, 999u, 123456789u, 0xFFFFFFFFu}) {
                int flags = 0;
                const int index = anim.SelectFrame(&flags, angle, time, 100);
                // With no frames, any index that is not negative passes, and GetFrame may then
                // give null.
                if (index < 0 || (anim.FrameCount() > 0 && index >= anim.FrameCount()))
                    __builtin_trap();
                const CPix* pix = anim.GetFrame(&flags, angle, time, -7);
                // Drawing at angle 0 alone means at most five draws per animation, one for each
                // time.
                if (pix && angle == 0 && int64_t(pix->Width()) * pix->Height() <= (1 << 18))
                    DrawPix(*pix, table);
            }
        }
        StoreAndReload(anim);
    } else {
        CFlic flic;
        if (!Load(flic, data, size))
            return 0;
        if (flic.IsPreloaded() && int64_t(flic.Width()) * flic.Height() <= (1 << 18)) {
            std::vector<uint8_t> buffer(size_t(flic.Width()) * size_t(flic.Height()));
            // Two passes and two frames more, so playback goes past the end: 10 frames give up to
            // 22 calls. The cap of 300 bounds long animations.
            for (int i = 0; i < 300 && i < 2 * int64_t(flic.FrameCount()) + 2; ++i)
                if (!flic.NextFrame(buffer.data(), flic.Width()))
                    break;
        }
        StoreAndReload(flic);
    }
    return 0;
}
