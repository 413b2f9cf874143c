// Units on a full 128 x 128 battlefield: the computer players' target scan of
// 255 units at view range 25 in one periodic pass, beside a plain loop that
// reads the same cells' unit planes.  All units belong to one player, so no
// scan stops early: the worst case of a pass.  At the end the times are
// printed as ratios to the plain loop (the fastest of the repetitions, e.g.
// --benchmark_repetitions=5).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "battlefield/map.h"
#include "bench/bench_util.h"
#include "engine/gamemath.h"
#include "units/unit.h"
#include "units/unit_table.h"

namespace {

constexpr int kSize = 128;
constexpr int kUnits = 255;
constexpr int kViewRange = 25;

void FillBattlefield()
{
    g_unitTable.ClearAll();
    g_map.ClearPlanes();
    g_map.m_width = kSize;
    g_map.m_height = kSize;
    bench::Rng rng{12345};
    for (int id = 1; id <= kUnits; ++id) {
        auto* u = new CUnit;
        u->player_id = 1;
        u->health_curr = 100;
        u->move_mode = MOVE_FOOT;
        u->view_range = kViewRange;
        int x = 0, y = 0;
        do {
            x = rng.Below(kSize);
            y = rng.Below(kSize);
        } while (g_map.GetGroundUnit(x, y) != 0);
        u->pos = MapPoint{x * kCellPixels + 16, y * kCellPixels + 16};
        g_unitTable.PutUnitAt(id, u);
    }
}

void BM_ScanForTarget2(benchmark::State& state)
{
    FillBattlefield();
    int hits = 0;
    for (auto _ : state) {
        for (int id = 1; id <= kUnits; ++id) hits += g_unitTable.GetUnit(id)->ScanForTarget2();
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
}

// The same cells without the scan's tests: every cell of the clamped square
// of radius 25 around each unit is read, and one random number drawn, as the
// scan draws one for each empty cell.
void BM_PlainLoop(benchmark::State& state)
{
    FillBattlefield();
    unsigned sum = 0;
    for (auto _ : state) {
        for (int id = 1; id <= kUnits; ++id) {
            const MapPoint c = g_unitTable.GetUnit(id)->cell;
            const int left = std::max(c.x - kViewRange, 0), right = std::min(c.x + kViewRange, kSize - 1);
            const int top = std::max(c.y - kViewRange, 0), bottom = std::min(c.y + kViewRange, kSize - 1);
            for (int x = left; x <= right; ++x)
                for (int y = top; y <= bottom; ++y) {
                    const int i = MapIndex(x, y);
                    sum += g_map.m_airUnits[i] ? g_map.m_airUnits[i] : g_map.m_groundUnits[i];
                    sum += RandomNext() & 1;
                }
        }
        benchmark::DoNotOptimize(sum);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("scan_for_target2_pass", BM_ScanForTarget2)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("plain_cell_loop", BM_PlainLoop)->Unit(benchmark::kMicrosecond);
    return bench::RunWithRatios(argc, argv, [](const bench::TimesReporter& times) {
        const double scan = times.Time("scan_for_target2_pass");
        const double plain = times.Time("plain_cell_loop");
        std::printf("\n%-28s %12s %12s\n", "pass (255 units, range 25)", "time (us)", "ratio");
        std::printf("%-28s %12.1f %12.2f\n", "ScanForTarget2", scan, plain > 0 ? scan / plain : 0.0);
        std::printf("%-28s %12.1f %12.2f\n", "plain loop (reference)", plain, 1.0);
        std::printf("%-28s %12.1f\n", "budget of a pass (1 ms)", 1000.0);
    });
}
