// Sprite and FLIC drawing speed on a 640 x 480 16-bit frame.
//
// Every sprite benchmark draws one frame of sprites: 20 x 15 sprites of
// 32 x 32 pixels, or 16 x 15 sprites of an odd 37 x 29 pixels laid on a
// 40 x 32 grid moved 5 pixels left and 3 up, so that the first and last
// column and row are cut by the screen's edges.  Sprites are raw, run-length
// coded, or raw 8-bit images with a transparent key (as the FLIC player
// draws them), in mode 0 and in the blended modes.  Each runs on every
// drawing path the processor has: 512-bit, 256-bit and the plain loops.
// The FLIC benchmarks decode and draw one 640 x 480 frame.
//
// Counter "x_memcpy" = time of the frames / time of a memcpy of the bytes
// each frame actually writes (the drawn pixels), the copy run right after
// every frame and timed the same way.
// Goals: mode 0 within 5 x memcpy and every blend within 10 x on the vector
// paths; the plain loops within twice that.  A table after the run puts the
// paths side by side.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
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

// The same sprites cut to an odd size: 37 x 29.
constexpr int kOddW = 37, kOddH = 29;

std::vector<uint8_t> OddPixels(uint32_t seed, bool keyedBackground)
{
    std::vector<uint8_t> px(size_t(kOddW) * kOddH);
    Rng rng{seed};
    for (int y = 0; y < kOddH; ++y)
        for (int x = 0; x < kOddW; ++x) {
            const int dx = 2 * x - (kOddW - 1), dy = 2 * y - (kOddH - 1);
            const bool inside = dx * dx * kOddH * kOddH + dy * dy * kOddW * kOddW <= kOddW * kOddW * kOddH * kOddH;
            uint8_t c = uint8_t(16 + (x + y) / 5 + (rng.Next() % 7 == 0 ? 2 : 0));
            if (keyedBackground && !inside) c = 0;
            px[size_t(y) * kOddW + x] = c;
        }
    return px;
}

const std::vector<CPix>& OddSprites(bool rle)
{
    static const auto make = [](bool r) {
        CPal pal = ArtPalette();
        pal.m_entries[0].flags = PAL_TRANSPARENT;
        std::vector<CPix> v(8);
        for (size_t i = 0; i < v.size(); ++i) {
            const std::vector<uint8_t> px = OddPixels(uint32_t(21 + i), r);
            v[i].Create(kOddW, kOddH, px.data(), kOddW, &pal, r ? PIX_RLE : PIX_RAW);
        }
        return v;
    };
    static const std::vector<CPix> raw = make(false), runs = make(true);
    return rle ? runs : raw;
}

// Raw 8-bit images with index 0 as the transparent key.
const std::vector<std::vector<uint8_t>>& KeyedImages()
{
    static const std::vector<std::vector<uint8_t>> images = [] {
        std::vector<std::vector<uint8_t>> v;
        for (uint32_t i = 0; i < 8; ++i) v.push_back(OddPixels(31 + i, true));
        return v;
    }();
    return images;
}

const CPal& KeyPalette()
{
    static const CPal pal = [] {
        CPal p = ArtPalette();
        p.m_entries[0].flags = PAL_TRANSPARENT;
        return p;
    }();
    return pal;
}

enum class Art { Raw32, Rle32, RawOdd, RleOdd, KeyedOdd };

// Draws one frame of `art` through `table` with `flags`.
void DrawArtFrame(Art art, const uint16_t* table, int flags)
{
    int k = 0;
    if (art == Art::Raw32 || art == Art::Rle32) {
        const std::vector<CPix>& sprites = art == Art::Raw32 ? RawSprites() : RleSprites();
        for (int y = 0; y < kScreenH; y += kSide)
            for (int x = 0; x < kScreenW; x += kSide) sprites[size_t(k++) % sprites.size()].Draw(x, y, table, flags);
        return;
    }
    for (int y = -3; y < kScreenH; y += 32)
        for (int x = -5; x < kScreenW; x += 40) {
            if (art == Art::KeyedOdd) {
                const std::vector<uint8_t>& img = KeyedImages()[size_t(k++) % KeyedImages().size()];
                DrawIndexedImage(x, y, kOddW, kOddH, img.data(), kOddW, table, flags & (PIX_MIRROR_X | PIX_MIRROR_Y),
                                 &KeyPalette());
            } else {
                const std::vector<CPix>& sprites = OddSprites(art == Art::RleOdd);
                sprites[size_t(k++) % sprites.size()].Draw(x, y, table, flags);
            }
        }
}

// Bytes one frame of `art` writes: the pixels a mode 0 draw changes on a
// cleared screen with a table of all ones (every blend writes the same
// pixels).
double BytesWritten(Art art, int flags)
{
    Screen& screen = TheScreen();
    std::fill(screen.pixels.begin(), screen.pixels.end(), 0);
    std::vector<uint16_t> ones(256, 0xFFFF);
    DrawArtFrame(art, ones.data(), flags & (PIX_MIRROR_X | PIX_MIRROR_Y));
    const size_t written = size_t(std::count(screen.pixels.begin(), screen.pixels.end(), 0xFFFF));
    std::fill(screen.pixels.begin(), screen.pixels.end(), 0x1234);
    return double(written * sizeof(uint16_t));
}

struct Case {
    const char* name;
    Art art;
    int flags;
    double goal;  // on the vector paths; twice that for the plain loops
};

const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = {
        {"raw32_m0", Art::Raw32, 0, 5},
        {"raw32_m0_mirrored", Art::Raw32, PIX_MIRROR_X | PIX_MIRROR_Y, 5},
        {"rle32_m0", Art::Rle32, 0, 5},
        {"rle32_m0_mirrored", Art::Rle32, PIX_MIRROR_X, 5},
        {"raw37x29_clipped_m0", Art::RawOdd, 0, 5},
        {"rle37x29_clipped_m0", Art::RleOdd, 0, 5},
        {"keyed_raw37x29_clipped_m0", Art::KeyedOdd, 0, 5},
        {"keyed_raw37x29_clipped_mirrored", Art::KeyedOdd, PIX_MIRROR_X, 5},
        {"raw32_m12_average", Art::Raw32, 12, 10},
        {"rle32_m12_average", Art::Rle32, 12, 10},
        {"rle37x29_clipped_m12", Art::RleOdd, 12 | PIX_MIRROR_X, 10},
        {"rle32_m8_additive", Art::Rle32, 8, 10},
        {"rle32_m10_weighted", Art::Rle32, 10, 10},
        {"rle32_m3_darkened", Art::Rle32, 3, 10},
        {"rle32_m7_tinted", Art::Rle32, 7, 10},
        {"rle32_m9_solid", Art::Rle32, 9, 10},
        {"rle32_m11_shadow", Art::Rle32, 11, 10},
        {"rle32_m13_refraction", Art::Rle32, 13, 10},
        {"raw32_m14_black_key", Art::Raw32, 14, 10},
    };
    return cases;
}

void BM_Sprites(benchmark::State& state, Case c, int path)
{
    const int before = SetPixVectorLimit(path);
    if (PixVectorWidth() != path) {
        SetPixVectorLimit(before);
        state.SkipWithError("this processor lacks the path");
        return;
    }
    const double written = BytesWritten(c.art, c.flags);
    Screen& screen = TheScreen();
    const uint16_t* table = ArtPalette().m_pixels;
    g_pixTint = 0x39E7;
    // Every frame is followed by a memcpy of as many bytes as it wrote, timed
    // alike, so that both sides see the same load of a shared machine.
    std::vector<uint8_t> from(kFrameBytes, 0x5A), to(kFrameBytes, 0);
    const size_t copyBytes = size_t(written);
    double total = 0, copies = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        DrawArtFrame(c.art, table, c.flags);
        benchmark::ClobberMemory();
        const auto t1 = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from.data(), copyBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        const auto t2 = std::chrono::steady_clock::now();
        total += std::chrono::duration<double>(t1 - t0).count();
        copies += std::chrono::duration<double>(t2 - t1).count();
    }
    benchmark::DoNotOptimize(screen.pixels.data());
    SetPixVectorLimit(before);
    state.counters["x_memcpy"] = copies > 0 ? total / copies : 0;
    state.counters["written_kB"] = written / 1024;
    state.counters["goal"] = path ? c.goal : 2 * c.goal;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(written));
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
    const double per = state.iterations() ? total / double(state.iterations()) : 0;
    state.counters["x_memcpy"] = per / MemcpySeconds();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}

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
    const double per = state.iterations() ? total / double(state.iterations()) : 0;
    state.counters["x_memcpy"] = per / MemcpySeconds();
    state.counters["goal"] = 10;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}

void BM_FlicDecodeAndDraw(benchmark::State& s) { FlicFrames(s, false, 0); }
void BM_FlicDecodeAndDrawKeyedMirrored(benchmark::State& s) { FlicFrames(s, true, PIX_MIRROR_X); }

const int kPaths[3] = {512, 256, 0};

std::string BenchName(const Case& c, int path)
{
    return std::string(c.name) + "/" + (path ? std::to_string(path) : std::string("plain"));
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("memcpy_frame", BM_Memcpy)->Unit(benchmark::kMicrosecond);
    for (const Case& c : Cases())
        for (int path : kPaths)
            benchmark::RegisterBenchmark(BenchName(c, path).c_str(), BM_Sprites, c, path)
                ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("flic_decode_and_draw", BM_FlicDecodeAndDraw)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("flic_decode_and_draw_keyed_mirrored", BM_FlicDecodeAndDrawKeyedMirrored)
        ->Unit(benchmark::kMicrosecond);
    return bench::RunWithRatios(argc, argv, [](const bench::TimesReporter& times) {
        // Per byte written, as multiples of memcpy; "-" where the path did not run.
        std::printf("\n%-34s %8s %8s %8s %6s\n", "sprites (x memcpy per byte)", "512-bit", "256-bit", "plain",
                    "goal");
        for (const Case& c : Cases()) {
            std::printf("%-34s", c.name);
            for (int path : kPaths) {
                const double v = times.Counter(BenchName(c, path), "x_memcpy");
                if (v > 0)
                    std::printf(" %8.2f", v);
                else
                    std::printf(" %8s", "-");
            }
            std::printf(" %6.0f\n", c.goal);
        }
        std::printf("goals: the vector paths within the goal, the plain loops within twice it\n");
    });
}
