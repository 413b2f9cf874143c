// Sprite and FLIC drawing speed on a full 640 x 480 16-bit frame.
//
// Every benchmark fills the whole frame: 20 x 15 sprites of 32 x 32 pixels
// (raw or run-length coded, in mode 0 and in blended modes), or one
// 640 x 480 FLIC frame decoded and drawn.  Beside them, memcpy of the same
// 614,400 bytes is measured in the same run.
//
// Counter "x_memcpy" = mean time per frame / mean time of a memcpy of the
// frame's bytes (in a steady loop, so both sides are measured alike).
// Goals: mode 0 within 5 x memcpy, blended modes within 10 x.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_util.h"
#include "engine/draw16.h"
#include "engine/flic.h"
#include "engine/flic_writer.h"
#include "engine/palette.h"
#include "engine/pix.h"

namespace {

constexpr int kScreenW = 640, kScreenH = 480;
constexpr int kSide = 32;
constexpr size_t kFrameBytes = size_t(kScreenW) * kScreenH * sizeof(uint16_t);

using bench::Rng;

// The screen: published in g_drawState with the clip covering it.
struct Screen {
    std::vector<uint16_t> pixels = std::vector<uint16_t>(size_t(kScreenW) * kScreenH, 0x1234);
    Screen()
    {
        BuildPixelTables(nullptr, 0xF800, 0x07E0, 0x001F);
        g_drawState.surface = pixels.data();
        CDraw16::SetSurface(kScreenW, kScreenH, kScreenW);
    }
};

Screen& TheScreen()
{
    static Screen screen;
    g_drawState.surface = screen.pixels.data();
    return screen;
}

// memcpy of one frame's bytes, the reference of every counter: the mean
// time of a copy in a steady loop (as the drawing benchmarks measure
// theirs), the median of five such loops.
double MemcpySeconds()
{
    static const double seconds = [] {
        std::vector<uint16_t> from(kFrameBytes / 2, 0x5555), to(kFrameBytes / 2, 0);
        std::vector<double> means;
        for (int round = 0; round < 5; ++round) {
            const int copies = 2000;
            const auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < copies; ++i) {
                std::memcpy(to.data(), from.data(), kFrameBytes);
                benchmark::DoNotOptimize(to.data());
                benchmark::ClobberMemory();
            }
            means.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / copies);
        }
        std::sort(means.begin(), means.end());
        return means[2];
    }();
    return seconds;
}

// `total`: seconds spent on all iterations' frames.
void Report(benchmark::State& state, double total, double goal)
{
    const double per = state.iterations() ? total / double(state.iterations()) : 0;
    state.counters["x_memcpy"] = per / MemcpySeconds();
    state.counters["goal"] = goal;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}

CPal& ArtPalette()
{
    static CPal pal = [] {
        CPal p;
        uint8_t rgb[768];
        for (int i = 0; i < 256; ++i) {
            rgb[i * 3] = uint8_t(i);
            rgb[i * 3 + 1] = uint8_t((i * 5) & 255);
            rgb[i * 3 + 2] = uint8_t(255 - i);
        }
        p.SetRgbTable(rgb);
        return p;
    }();
    return pal;
}

// Opaque art (terrain-like: short runs and dither), stored raw.
const std::vector<CPix>& RawSprites()
{
    static const std::vector<CPix> sprites = [] {
        std::vector<CPix> v(8);
        Rng rng{7};
        for (CPix& pix : v) {
            std::vector<uint8_t> px(size_t(kSide) * kSide);
            for (size_t i = 0; i < px.size(); ++i)
                px[i] = uint8_t(16 + (i % kSide) / 4 + (rng.Next() % 4 == 0 ? rng.Next() % 8 : 0));
            pix.Create(kSide, kSide, px.data(), kSide, nullptr, PIX_RAW);
        }
        return v;
    }();
    return sprites;
}

// Unit-like art: a shaded disc with an outline on a transparent background
// (index 0), run-length coded.  About three quarters of the square is
// drawn; the bounding box still fills the square.
const std::vector<CPix>& RleSprites()
{
    static const std::vector<CPix> sprites = [] {
        CPal pal = ArtPalette();
        pal.m_entries[0].flags = PAL_TRANSPARENT;
        std::vector<CPix> v(8);
        Rng rng{11};
        for (CPix& pix : v) {
            std::vector<uint8_t> px(size_t(kSide) * kSide);
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x) {
                    const int dx = 2 * x - (kSide - 1), dy = 2 * y - (kSide - 1);
                    const int d = dx * dx + dy * dy;
                    uint8_t c = 0;
                    if (d <= kSide * kSide + 2 * kSide)
                        c = d > kSide * kSide - 4 * kSide ? 1 : uint8_t(40 + (x + y) / 6 + (rng.Next() % 9 == 0 ? 3 : 0));
                    px[size_t(y) * kSide + x] = c;
                }
            pix.Create(kSide, kSide, px.data(), kSide, &pal, PIX_RLE);
        }
        return v;
    }();
    return sprites;
}

void DrawFrame(benchmark::State& state, const std::vector<CPix>& sprites, int flags, double goal)
{
    Screen& screen = TheScreen();
    const uint16_t* table = ArtPalette().m_pixels;
    g_pixTint = 0x39E7;
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        int k = 0;
        for (int y = 0; y < kScreenH; y += kSide)
            for (int x = 0; x < kScreenW; x += kSide)
                sprites[size_t(k++) % sprites.size()].Draw(x, y, table, flags);
        benchmark::ClobberMemory();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    benchmark::DoNotOptimize(screen.pixels.data());
    Report(state, total, goal);
}

void BM_Memcpy(benchmark::State& state)
{
    std::vector<uint16_t> from(kFrameBytes / 2, 0x5555), to(kFrameBytes / 2, 0);
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from.data(), kFrameBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    Report(state, total, 1);
}

// The plain loops (processors without the wide lookups).
void DrawFramePlain(benchmark::State& state, const std::vector<CPix>& sprites, int flags, double goal)
{
    const bool before = SetPixWideDrawing(false);
    DrawFrame(state, sprites, flags, goal);
    SetPixWideDrawing(before);
}

void BM_RawMode0(benchmark::State& s) { DrawFrame(s, RawSprites(), 0, 5); }
void BM_RawMode0Plain(benchmark::State& s) { DrawFramePlain(s, RawSprites(), 0, 5); }
void BM_RleMode0Plain(benchmark::State& s) { DrawFramePlain(s, RleSprites(), 0, 5); }
void BM_RleMode12AveragePlain(benchmark::State& s) { DrawFramePlain(s, RleSprites(), 12, 10); }
void BM_RawMode0Mirrored(benchmark::State& s) { DrawFrame(s, RawSprites(), PIX_MIRROR_X | PIX_MIRROR_Y, 5); }
void BM_RleMode0(benchmark::State& s) { DrawFrame(s, RleSprites(), 0, 5); }
void BM_RleMode0Mirrored(benchmark::State& s) { DrawFrame(s, RleSprites(), PIX_MIRROR_X, 5); }
void BM_RawMode12Average(benchmark::State& s) { DrawFrame(s, RawSprites(), 12, 10); }
void BM_RleMode12Average(benchmark::State& s) { DrawFrame(s, RleSprites(), 12, 10); }
void BM_RleMode8Additive(benchmark::State& s) { DrawFrame(s, RleSprites(), 8, 10); }
void BM_RleMode10Weighted(benchmark::State& s) { DrawFrame(s, RleSprites(), 10, 10); }
void BM_RleMode3Darkened(benchmark::State& s) { DrawFrame(s, RleSprites(), 3, 10); }
void BM_RleMode7Tinted(benchmark::State& s) { DrawFrame(s, RleSprites(), 7, 10); }
void BM_RleMode11Shadow(benchmark::State& s) { DrawFrame(s, RleSprites(), 11, 10); }
void BM_RleMode13Refraction(benchmark::State& s) { DrawFrame(s, RleSprites(), 13, 10); }

// A full-screen FLC: a first picture of bands and noise, then frames in
// which a few blocks move (delta frames), looping through the ring frame.
const std::vector<uint8_t>& FullScreenFlic()
{
    static const std::vector<uint8_t> file = [] {
        FlicWriter writer(kScreenW, kScreenH, FlicWriter::Format::Flc, 40);
        std::vector<uint8_t> picture(size_t(kScreenW) * kScreenH);
        Rng rng{3};
        for (int y = 0; y < kScreenH; ++y)
            for (int x = 0; x < kScreenW; ++x)
                picture[size_t(y) * kScreenW + x] = uint8_t(32 + y / 16 + (x / 64) * 3 + (rng.Next() % 16 == 0 ? 1 : 0));
        uint8_t rgb[768];
        for (int i = 0; i < 768; ++i)
            rgb[i] = uint8_t((i * 7) & 255);
        writer.AddFrame(picture.data(), kScreenW, rgb);
        for (int f = 1; f < 12; ++f) {
            for (int b = 0; b < 24; ++b) {
                const int bx = int(rng.Next() % (kScreenW - 48)), by = int(rng.Next() % (kScreenH - 48));
                for (int y = by; y < by + 48; ++y)
                    for (int x = bx; x < bx + 48; ++x)
                        picture[size_t(y) * kScreenW + x] = uint8_t(100 + f + (x ^ y) % 5);
            }
            writer.AddFrame(picture.data(), kScreenW, nullptr);
        }
        return writer.Finish();
    }();
    return file;
}

// Decodes and draws one frame per iteration; with `keyed` the first
// frame's top-left colour is left out, as the player's transparent mode does.
void FlicFrames(benchmark::State& state, bool keyed, int flags)
{
    TheScreen();
    const std::vector<uint8_t>& file = FullScreenFlic();
    CFlic flic;
    if (!flic.OpenMemory(file.data(), file.size(), keyed)) {
        state.SkipWithError("the FLIC did not open");
        return;
    }
    std::vector<uint8_t> buffer(size_t(kScreenW) * kScreenH, 0);
    if (keyed) {
        flic.NextFrame(buffer.data(), kScreenW);
        const PalEntry& key = flic.Palette().Entry(buffer[0]);
        flic.Palette().MarkNearColours(PAL_TRANSPARENT, key.red, key.green, key.blue, 8);
    }
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        flic.NextFrame(buffer.data(), kScreenW);
        DrawIndexedImage(0, 0, kScreenW, kScreenH, buffer.data(), kScreenW, flic.Palette().m_pixels, flags,
                         keyed ? &flic.Palette() : nullptr);
        benchmark::ClobberMemory();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    Report(state, total, 10);
}

void BM_FlicDecodeAndDraw(benchmark::State& s) { FlicFrames(s, false, 0); }
void BM_FlicDecodeAndDrawKeyedMirrored(benchmark::State& s) { FlicFrames(s, true, PIX_MIRROR_X); }

}  // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawMode0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawMode0Mirrored)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawMode0Plain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RleMode0Plain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RleMode12AveragePlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RleMode0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RleMode0Mirrored)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawMode12Average)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RleMode12Average)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RleMode8Additive)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RleMode10Weighted)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RleMode3Darkened)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RleMode7Tinted)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RleMode11Shadow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RleMode13Refraction)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlicDecodeAndDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlicDecodeAndDrawKeyedMirrored)->Unit(benchmark::kMicrosecond);
