// 200 warriors crowding through a one-cell gap in a wall: all are sent from
// the left half of a 48 x 32 battlefield to one point beyond the gap, and
// the unit table's update pass runs every 20 ms of game time for 60 s (the
// crowd re-plans, waits for each other and squeezes through).  The time of
// each pass is reported, mean, 99th percentile and worst, as a share of the
// 20 ms step it has to fit into, with how many warriors got through.
// Times count the median of the repetitions, e.g. --benchmark_repetitions=3.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "effects/effect.h"
#include "battlefield/map.h"
#include "battlefield/terrain_set.h"
#include "bench/bench_util.h"
#include "engine/gamemath.h"
#include "modules/module_catalog.h"
#include "families/warrior/warrior_kind.h"
#include "units/unit_table.h"
#include "units/warrior.h"

namespace {

constexpr int kWidth = 48, kHeight = 32;
constexpr int kWallX = 24, kGapY = 16;
constexpr int kWarriors = 200;
constexpr int kSteps = 3000;   // 60 s of game time
constexpr int kKindType = 311;

int g_clock = 0;

void BindKind()
{
    static WarriorKindTraits traits = [] {
        WarriorKindTraits s;
        s.className = "CModBikerShotgun";
        s.clan = 2;
        s.maxHealth = 40;
        s.capacity = 30;
        s.weight = 20;
        s.speed = 28;
        s.viewRange = 6;
        s.range = 96;
        s.magazine = 24;
        return s;
    }();
    static CAnimPix art;
    static const WarriorKindBehaviour behaviour(traits, art);
    static const bool bound = [] {
        g_skipModuleArt = 1;
        RegisterWarriorKind(behaviour);
        g_moduleCatalog.Fill();
        return true;
    }();
    (void)bound;
}

void BuildField()
{
    g_terrainSet.Reset();
    g_terrainSet.m_infos[1].Reset();
    g_terrainSet.m_infos[2].Reset();
    for (int m = 0; m < kMoveModeCount; ++m) g_terrainSet.m_infos[2].m_cost[m] = 0;
    g_terrainSet.m_infos[2].m_flags = TERRAIN_BLOCKS_SIGHT;
    g_terrainSet.m_tiles[1].m_info = 1;
    g_terrainSet.m_items[1].m_info = 2;
    g_unitTable.ClearAll();
    g_map.ClearPlanes();
    g_map.m_width = kWidth;
    g_map.m_height = kHeight;
    for (int x = 0; x < kWidth; ++x)
        for (int y = 0; y < kHeight; ++y) g_map.m_tiles[MapIndex(x, y)] = 1;
    for (int y = 0; y < kHeight; ++y)
        if (y != kGapY) g_map.m_items[MapIndex(kWallX, y)] = 1;
}

void PlaceCrowd()
{
    bench::Rng rng{2026};
    g_randomSeed = 21;
    for (int id = 1; id <= kWarriors; ++id) {
        auto* w = new CWarrior;
        w->player_id = 1;
        w->AddModule(kKindType);
        w->Recalculate();
        int x = 0, y = 0;
        do {
            x = 2 + rng.Below(kWallX - 4);
            y = 2 + rng.Below(kHeight - 4);
        } while (g_map.GetGroundUnit(x, y) != 0);
        g_unitTable.PutUnitAt(id, w);
        w->SetPos(x * kCellPixels + 16, y * kCellPixels + 16);
        w->last_time = g_clock;
    }
    for (int id = 1; id <= kWarriors; ++id)
        g_unitTable.GetSlot(id)->SetDest((kWallX + 12) * kCellPixels + 16, kGapY * kCellPixels + 16, 1);
}

// The mean, 99th percentile and worst step of every repetition.
std::vector<double> g_means, g_p99s, g_worsts;
int g_through = 0;

void BM_CrowdThroughGap(benchmark::State& state)
{
    BindKind();
    SetEffectClockProvider([] { return EffectClock{g_clock, 0.001f}; });
    std::vector<double> seconds;
    int through = 0;
    for (auto _ : state) {
        state.PauseTiming();
        g_clock = 1000;
        BuildField();
        PlaceCrowd();
        seconds.clear();
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step) {
            g_clock += 20;
            const auto t0 = std::chrono::steady_clock::now();
            g_unitTable.UpdateAll(g_clock);
            seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        state.PauseTiming();
        through = 0;
        for (int id = 1; id <= kWarriors; ++id)
            if (const CUnit* u = g_unitTable.GetSlot(id); u && u->cell.x > kWallX) ++through;
        state.ResumeTiming();
    }
    const bench::StepTimes times = bench::SummarizeSteps(seconds);
    state.counters["through"] = through;
    g_means.push_back(times.mean);
    g_p99s.push_back(times.p99);
    g_worsts.push_back(times.worst);
    g_through = through;
    g_unitTable.ClearAll();
    SetEffectClockProvider(nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("crowd_through_gap_60s", BM_CrowdThroughGap)->Unit(benchmark::kMillisecond)->Iterations(1);
    return bench::RunWithRatios(argc, argv, [](const bench::TimesReporter&) {
        const double mean = bench::Median(g_means), p99 = bench::Median(g_p99s), worst = bench::Median(g_worsts);
        std::printf("\n%-34s %12s %12s\n", "update pass (200 warriors)", "time (us)", "of 20 ms");
        std::printf("%-34s %12.1f %12.4f\n", "mean", mean * 1e6, mean / 0.020);
        std::printf("%-34s %12.1f %12.4f\n", "99th percentile", p99 * 1e6, p99 / 0.020);
        std::printf("%-34s %12.1f %12.4f\n", "worst", worst * 1e6, worst / 0.020);
        std::printf("%-34s %12d\n", "through the gap after 60 s", g_through);
    });
}
