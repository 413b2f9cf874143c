// Helpers shared by the sprite, FLIC and animation tests: a memory surface
// published in g_drawState, pixel formats and small picture makers
// (archive round trips: support/archive_bytes.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/draw16.h"
#include "engine/palette.h"
#include "support/archive_bytes.h"
#include "support/headless.h"

namespace sprite_test {

constexpr uint32_t kR565 = 0xF800, kG565 = 0x07E0, kB565 = 0x001F;
constexpr uint32_t kR555 = 0x7C00, kG555 = 0x03E0, kB555 = 0x001F;

inline void Use565() { BuildPixelTables(nullptr, kR565, kG565, kB565); }
inline void Use555() { BuildPixelTables(nullptr, kR555, kG555, kB555); }

// Fixture of the FLIC and animation tests: 5:6:5 pixels, archive version 1
// (set back afterwards) and a headless platform.
class SpriteFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Use565();
        g_archiveVersion = 1;
    }
    void TearDown() override { g_archiveVersion = 1; }
    HeadlessPlatform platform{0x10000};
};

// A 16-bit surface in memory, published as the drawing target while alive.
class MemorySurface {
public:
    MemorySurface(int width, int height, int pitch = 0)
        : m_width(width), m_height(height), m_pitch(pitch ? pitch : width),
          m_pixels(size_t(m_pitch) * size_t(height), 0)
    {
        g_drawState.surface = m_pixels.data();
        CDraw16::SetSurface(width, height, m_pitch);
    }
    ~MemorySurface() { g_drawState.surface = nullptr; }
    MemorySurface(const MemorySurface&) = delete;
    MemorySurface& operator=(const MemorySurface&) = delete;

    void SetClip(int left, int top, int right, int bottom)
    {
        g_drawState.clipLeft = left;
        g_drawState.clipTop = top;
        g_drawState.clipRight = right;
        g_drawState.clipBottom = bottom;
    }
    void Fill(uint16_t v) { std::fill(m_pixels.begin(), m_pixels.end(), v); }
    void FillRandom(std::mt19937& rng)
    {
        for (auto& p : m_pixels)
            p = static_cast<uint16_t>(rng());
    }
    uint16_t At(int x, int y) const { return m_pixels[size_t(y) * m_pitch + x]; }
    uint16_t& At(int x, int y) { return m_pixels[size_t(y) * m_pitch + x]; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Pitch() const { return m_pitch; }
    std::vector<uint16_t>& Pixels() { return m_pixels; }

private:
    int m_width, m_height, m_pitch;
    std::vector<uint16_t> m_pixels;
};

// A colour table whose entry i is a distinct 16-bit value.
inline std::vector<uint16_t> DistinctTable()
{
    std::vector<uint16_t> t(256);
    for (int i = 0; i < 256; ++i)
        t[size_t(i)] = static_cast<uint16_t>(i * 257 + 1);
    return t;
}

// A palette of 256 different colours (each value a multiple of 4 so that
// 6-bit palettes keep it).
inline void FillPalette(CPal& pal, uint8_t* rgb768 = nullptr)
{
    uint8_t rgb[768];
    for (int i = 0; i < 256; ++i) {
        rgb[i * 3] = static_cast<uint8_t>((i * 4) & 0xFC);
        rgb[i * 3 + 1] = static_cast<uint8_t>((255 - i) & 0xFC);
        rgb[i * 3 + 2] = static_cast<uint8_t>((i * 52) & 0xFC);
    }
    pal.SetRgbTable(rgb);
    if (rgb768)
        std::memcpy(rgb768, rgb, 768);
}

}  // namespace sprite_test
