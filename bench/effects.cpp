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
#include "bench/bench_scene.h"
#include "bench/bench_util.h"
#include "engine/anim_pix.h"
#include "engine/draw16.h"
#include "engine/gamemath.h"
#include "engine/palette.h"
#include "engine/pix.h"
#include "units/unit_table.h"

namespace {

constexpr int kRelaunchSteps = 150;
int g_now = 1000;

EffectClock Clock() { return EffectClock{g_now, 0.001f}; }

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
    bench::LaunchEffects(255, &g_now);
    int steps = 0;
    for (auto _ : state) {
        if (++steps % kRelaunchSteps == 0) {
            state.PauseTiming();
            bench::LaunchEffects(255, &g_now);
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
    bench::LaunchEffects(255, &g_now);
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
