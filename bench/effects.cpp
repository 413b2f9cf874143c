// Effects in flight: every effect slot (255 low, 255 high) holds a moving
// effect (pixel trails, thick lines and directional animations with trails)
// over a 128 x 128 field.
//   update_step  one 20 ms battle step of the whole list (target: < 0.5 ms)
//   draw_all     a full repaint of all of them into a 640 x 480 16-bit
//                back buffer (target: < 2 ms)
// Both are also printed as ratios to a 64 KiB memcpy measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "battlefield/effect.h"
#include "battlefield/map.h"
#include "battlefield/terrain_set.h"
#include "bench/bench_util.h"
#include "engine/anim_pix.h"
#include "engine/draw16.h"
#include "engine/gamemath.h"
#include "engine/palette.h"
#include "engine/pix.h"
#include "units/unit_table.h"

namespace {

constexpr int kArt = 29;          // a directional art type
constexpr int kRelaunchSteps = 150;
int g_now = 1000;

EffectClock Clock() { return EffectClock{g_now, 0.001f}; }

// 13 stored directions x 4 frames of a 16 x 16 dot, played once.
CAnimPix* MakeArt()
{
    auto* pal = new CPal;
    for (int i = 1; i < 256; ++i) pal->SetEntry(i, 255, i, 255 - i);
    pal->MarkNearColours(PAL_TRANSPARENT, 0, 0, 0, 8);
    auto* a = new CAnimPix;
    a->SetPalette(pal, true);
    a->SetLayout(ANIM_ONCE | ANIM_MIRROR_X, 24, 13, 4, 60);
    std::vector<uint8_t> px(16 * 16);
    for (int f = 0; f < 13 * 4; ++f) {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const int dx = x - 8 + f % 3, dy = y - 8;
                px[static_cast<size_t>(y * 16 + x)] = dx * dx + dy * dy < 30 ? static_cast<uint8_t>(10 + f) : 0;
            }
        a->Frames().emplace_back();
        a->Frames().back().Create(16, 16, px.data(), 16, pal, PIX_RLE);
        a->Frames().back().m_hotX = a->Frames().back().m_hotY = 8;
    }
    return a;
}

// Fills every slot with an effect starting on screen and flying far away.
void Launch()
{
    g_effectList.Reset();
    g_effectList.art[kArt] = MakeArt();
    g_randomSeed = 21;
    for (int i = 0; i < 255; ++i) {
        const int sx = 20 + (i * 37) % 600, sy = 20 + (i * 53) % 440;
        const int kind = i % 3 == 0 ? 1 : (i % 3 == 1 ? 3 : 5);
        const int length = kind == 1 ? 4 : (kind == 3 ? 6 : 2);
        g_effectList.Launch(new CEffect, sx, sy, sx + 2000, sy + 1500 + i, kind, kArt, 0, 0, 0, 0, -1,
                            MakePixel16(255, 255, 0), MakePixel16(255, 0, 0), length, 4, 100, 0, 0, 1, 0, 0, 0);
        g_effectList.LaunchEx(new CEffect, sy, sx, sy + 1500 + i, sx + 2000, 0, 4000, kind == 5 ? 6 : kind, kArt,
                              0, 0, 0, 0, -1, MakePixel16(0, 255, 255), MakePixel16(0, 0, 255), length, 4, 150, 0,
                              0, 100, 1, 0, 0, 0, -1);
    }
    // One step starts them all.
    g_now += 20;
    g_effectList.UpdateAll(g_now);
}

void SetUpField()
{
    g_unitTable.ClearAll();
    g_map.ClearPlanes();
    g_map.m_width = kMapMaxCells;
    g_map.m_height = kMapMaxCells;
    SetEffectClockProvider(&Clock);
    // Art files are not read: the one art type is supplied in memory, and
    // every other type falls back to an empty animation.
    SetTerrainDataDirectory("/nonexistent");
}

void BM_UpdateStep(benchmark::State& state)
{
    SetUpField();
    Launch();
    int steps = 0;
    for (auto _ : state) {
        if (++steps % kRelaunchSteps == 0) {
            state.PauseTiming();
            Launch();
            state.ResumeTiming();
        }
        g_now += 20;
        g_effectList.UpdateAll(g_now);
    }
    int live = 0;
    for (int i = 1; i < kEffectSlots; ++i) live += g_effectList.Find(i) && i != kEffectHighBase;
    state.counters["effects"] = live;
    g_effectList.Reset();
}

void BM_DrawAll(benchmark::State& state)
{
    BuildPixelTables(nullptr, 0xF800, 0x07E0, 0x001F);
    SetUpField();
    Launch();
    std::vector<uint16_t> back(640 * 480, 0);
    g_drawState.surface = back.data();
    CDraw16::SetSurface(640, 480, 640);
    int drawn = 0;
    for (auto _ : state) {
        g_map.SetCellFlags(CELL_REDRAW_BOTH);
        g_effectList.ClearDrawnFlags();
        drawn = 0;
        for (int i = 1; i < kEffectSlots; ++i)
            if (CEffect* e = g_effectList.Find(i)) drawn += e->Draw(g_now);
        benchmark::DoNotOptimize(back.data());
    }
    state.counters["drawn"] = drawn;
    g_drawState.surface = nullptr;
    g_effectList.Reset();
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("memcpy_64k", bench::CopyLoop, size_t{65536})->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("update_step", BM_UpdateStep)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("draw_all", BM_DrawAll)->Unit(benchmark::kMicrosecond);
    return bench::RunWithRatios(argc, argv, [](const bench::TimesReporter& times) {
        const double ref = times.Time("memcpy_64k");
        std::printf("\n%-12s %10s %10s %14s\n", "benchmark", "time (us)", "target", "ratio/memcpy64k");
        for (auto [name, target] : {std::pair<const char*, double>{"update_step", 500.0}, {"draw_all", 2000.0}}) {
            const double t = times.Time(name);
            std::printf("%-12s %10.1f %10.0f %14.2f\n", name, t, target, ref > 0 ? t / ref : 0.0);
        }
    });
}
