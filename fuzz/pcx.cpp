// Fuzz target: the PCX reader over a file in memory and, for pictures that
// decode, sprites built from them (run-length and raw, cropped by a key
// colour) drawn clipped and mirrored in several blend modes.
#include <cstdint>
#include <vector>

#include "engine/draw16.h"
#include "engine/palette.h"
#include "engine/pix.h"

namespace {

// Pictures larger than this are decoded but not drawn, to keep runs quick.
constexpr int64_t kDrawLimit = 1 << 18;

void DrawAround(const CPix& pix, const uint16_t* table)
{
    static std::vector<uint16_t> surface(size_t(48) * 40);
    g_drawState.surface = surface.data();
    if (!CDraw16::SetSurface(48, 40, 48))
        return;
    // Inside, across each edge, and a narrowed clip rectangle.
    const int spots[][2] = {{10, 10}, {-3, 5}, {45, 38}, {20, -2}, {0, 39}};
    const int flags[] = {0, 1 | PIX_MIRROR_X, 8 | PIX_MIRROR_Y, 10, 12 | PIX_MIRROR_X | PIX_MIRROR_Y, 13,
                         13 | PIX_MIRROR_X | PIX_MIRROR_Y, 14};
    for (const auto& s : spots)
        for (int f : flags)
            pix.Draw(s[0], s[1], table, f);
    g_drawState.clipLeft = 5;
    g_drawState.clipTop = 3;
    g_drawState.clipRight = 30;
    g_drawState.clipBottom = 20;
    pix.Draw(6, 4, table, 13 | PIX_MIRROR_X);
    pix.Draw(29, 19, table, 4 | PIX_MIRROR_Y);
    g_drawState.surface = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool formatReady = [] {
        BuildPixelTables(nullptr, 0xF800, 0x07E0, 0x001F);
        return true;
    }();
    (void)formatReady;

    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    uint8_t rgb[768];
    const int result = DecodePcx(data, size, &width, &height, &pixels, rgb);
    // The palette alone (a reader that asks for nothing else).
    uint8_t paletteOnly[768];
    DecodePcx(data, size, nullptr, nullptr, nullptr, paletteOnly);
    if (result != 0)
        return 0;
    if (width < 1 || height < 1 || pixels.size() != size_t(width) * size_t(height))
        __builtin_trap();
    if (int64_t(width) * height > kDrawLimit)
        return 0;

    CPal palette;
    palette.SetRgbTable(rgb);
    (void)AverageColour16(width, height, pixels.data(), width, &palette);
    for (int mode : {PIX_RAW, PIX_RLE}) {
        CPix pix;
        if (!pix.Create(width, height, pixels.data(), width, &palette, mode))
            __builtin_trap();
        DrawAround(pix, palette.m_pixels);
    }
    // The top-left colour as a transparent key: cropped run-length sprites.
    const PalEntry& key = palette.Entry(pixels[0]);
    palette.MarkNearColours(PAL_TRANSPARENT, key.red, key.green, key.blue, 8);
    CPix keyed;
    if (!keyed.Create(width, height, pixels.data(), width, &palette, PIX_RLE))
        __builtin_trap();
    if (keyed.Width() > width || keyed.Height() > height)
        __builtin_trap();
    std::vector<uint8_t> decoded;
    keyed.Decode(decoded, 0);
    if (decoded.size() != size_t(keyed.Width()) * size_t(keyed.Height()))
        __builtin_trap();
    DrawAround(keyed, palette.m_pixels);
    (void)AverageColour16(width, height, pixels.data(), width, &palette);
    return 0;
}
