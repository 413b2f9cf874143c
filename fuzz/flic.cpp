// Fuzz target: the FLIC decoder over a file in memory: the header, every
// frame of two passes (through the ring frame and round again) with a
// padded pitch that must stay untouched, and drawing of the frame buffer
// clipped and mirrored with the key colour left out.
#include <cstdint>
#include <vector>

#include "engine/draw16.h"
#include "engine/flic.h"
#include "engine/palette.h"
#include "engine/pix.h"

namespace {

// Frames larger than this are not decoded, to keep runs quick.
constexpr int64_t kDecodeLimit = 1 << 18;
constexpr int kPad = 3;
constexpr uint8_t kGuard = 0xA5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool formatReady = [] {
        BuildPixelTables(nullptr, 0x7C00, 0x03E0, 0x001F);
        return true;
    }();
    (void)formatReady;

    CFlic flic;
    if (!flic.OpenMemory(data, size, (size & 1) != 0))
        return 0;
    const int w = flic.Width(), h = flic.Height();
    if (w < 1 || h < 1 || w > kMaxImageSide || h > kMaxImageSide || flic.Delay() < 1 || flic.FrameCount() < 1)
        __builtin_trap();
    if (int64_t(w) * h > kDecodeLimit)
        return 0;
    const int pitch = w + kPad;
    std::vector<uint8_t> buffer(size_t(pitch) * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = w; x < pitch; ++x)
            buffer[size_t(y) * pitch + size_t(x)] = kGuard;

    static std::vector<uint16_t> surface(size_t(40) * 30);
    const int passes = 2 * flic.FrameCount() + 2;
    for (int i = 0; i < passes && i < 600; ++i) {
        if (!flic.NextFrame(buffer.data(), pitch))
            break;
        if (flic.CurrentFrame() < 0 || flic.CurrentFrame() > flic.FrameCount())
            __builtin_trap();
        if (i < 4) {
            g_drawState.surface = surface.data();
            if (CDraw16::SetSurface(40, 30, 40)) {
                const CPal* skip = flic.TransparentKey() ? &flic.Palette() : nullptr;
                DrawIndexedImage(-2, -1, w, h, buffer.data(), pitch, flic.Palette().m_pixels, 0, skip);
                DrawIndexedImage(35, 25, w, h, buffer.data(), pitch, flic.Palette().m_pixels,
                                 PIX_MIRROR_X | PIX_MIRROR_Y, skip);
            }
            g_drawState.surface = nullptr;
        }
    }
    for (int y = 0; y < h; ++y)
        for (int x = w; x < pitch; ++x)
            if (buffer[size_t(y) * pitch + size_t(x)] != kGuard)
                __builtin_trap();
    return 0;
}
