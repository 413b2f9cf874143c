// 40 vehicles in battle: two sides of 20 on a 64 x 48 battlefield with a
// broken wall across the middle, each side 14 cars with turrets or fixed
// guns and 6 flyers with turrets, all sent across to the other side with attack orders
// on the enemy facing them.  The effects fly (untimed) so shots land; the
// unit table's update pass runs every 20 ms of game time for 60 s and is
// timed.  Reported: the mean pass, the 99th percentile and the worst as a
// share of the 20 ms step it has to fit into, with how many vehicles are
// left.  Times count the median of the repetitions, e.g.
// --benchmark_repetitions=3.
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
#include "modules/module_services.h"
#include "units/player.h"
#include "units/unit_table.h"
#include "units/vehicle.h"

namespace {

constexpr int kWidth = 64, kHeight = 48;
constexpr int kWallX = 32;
constexpr int kPerSide = 20;
constexpr int kFlyersPerSide = 6;
constexpr int kSteps = 3000;   // 60 s of game time
constexpr int kStepMs = 20;
constexpr int kSedan = 1, kGyro = 8;
constexpr int kTurret = 100, kFixedGun = 102;

int g_clock = 0;

// The game's module services on the benchmark's clock (there is no main
// frame to keep one).
class ClockServices : public ModuleServices {
public:
    int GameClock() override { return g_clock; }
};

void BuildField()
{
    g_skipModuleArt = 1;
    static const bool filled = (g_moduleCatalog.Fill(), true);
    (void)filled;
    g_terrainSet.Reset();
    g_terrainSet.m_infos[1].Reset();
    g_terrainSet.m_infos[2].Reset();
    for (int m = 0; m < kMoveModeCount; ++m) g_terrainSet.m_infos[2].m_cost[m] = m == MOVE_FLIGHT ? 100 : 0;
    g_terrainSet.m_infos[2].m_flags = TERRAIN_BLOCKS_SIGHT;
    g_terrainSet.m_tiles[1].m_info = 1;
    g_terrainSet.m_items[1].m_info = 2;
    g_unitTable.ClearAll();
    g_effectList.Reset();
    g_map.ClearPlanes();
    g_map.m_width = kWidth;
    g_map.m_height = kHeight;
    for (int x = 0; x < kWidth; ++x)
        for (int y = 0; y < kHeight; ++y) g_map.m_tiles[MapIndex(x, y)] = 1;
    // A wall with three gaps.
    for (int y = 0; y < kHeight; ++y)
        if (y % 16 < 12) g_map.m_items[MapIndex(kWallX, y)] = 1;
    for (int p = 1; p < kPlayerCount; ++p) ResetPlayer(p);
}

void PlaceSides()
{
    g_randomSeed = 21;
    for (int side = 0; side < 2; ++side) {
        for (int i = 0; i < kPerSide; ++i) {
            auto* v = new CVehicle;
            v->player_id = static_cast<uint8_t>(1 + side);
            const bool flyer = i < kFlyersPerSide;
            v->AddModule(flyer ? kGyro : kSedan);
            v->AddModule(flyer || i % 2 ? kTurret : kFixedGun);
            v->Recalculate();
            v->vis_flags = 0xFF;
            const int id = 1 + side * kPerSide + i;
            g_unitTable.PutUnitAt(id, v);
            const int cx = side == 0 ? 4 + (i % 4) * 3 : kWidth - 5 - (i % 4) * 3;
            const int cy = 3 + (i / 4) * 9;
            v->SetPos(cx * kCellPixels, cy * kCellPixels);
            v->last_time = g_clock;
        }
    }
    for (int id = 1; id <= 2 * kPerSide; ++id) {
        CUnit* v = g_unitTable.GetSlot(id);
        const int enemy = id <= kPerSide ? id + kPerSide : id - kPerSide;
        const int goalX = id <= kPerSide ? kWidth - 12 : 12;
        v->SetDest(goalX * kCellPixels, v->pos.y, 1);
        v->SetAttacking(1);
        v->SetTarget(-2, enemy);
    }
}

// The mean, 99th percentile and worst step of every repetition.
std::vector<double> g_means, g_p99s, g_worsts;
int g_left = 0;

void BM_FortyVehicles(benchmark::State& state)
{
    SetEffectClockProvider([] { return EffectClock{g_clock, 0.001f}; });
    SetModuleServices(std::make_unique<ClockServices>());
    std::vector<double> seconds;
    int left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        g_clock = 1000;
        BuildField();
        PlaceSides();
        seconds.clear();
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step) {
            g_clock += kStepMs;
            g_effectList.UpdateAll(g_clock);
            const auto t0 = std::chrono::steady_clock::now();
            g_unitTable.UpdateAll(g_clock);
            seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        state.PauseTiming();
        left = 0;
        for (int id = 1; id <= 2 * kPerSide; ++id)
            if (g_unitTable.GetSlot(id)) ++left;
        state.ResumeTiming();
    }
    const bench::StepTimes times = bench::SummarizeSteps(seconds);
    state.counters["left"] = left;
    g_means.push_back(times.mean);
    g_p99s.push_back(times.p99);
    g_worsts.push_back(times.worst);
    g_left = left;
    g_unitTable.ClearAll();
    g_effectList.Reset();
    SetModuleServices(nullptr);
    SetEffectClockProvider(nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("forty_vehicles_60s", BM_FortyVehicles)->Unit(benchmark::kMillisecond)->Iterations(1);
    return bench::RunWithRatios(argc, argv, [](const bench::TimesReporter&) {
        const double mean = bench::Median(g_means), p99 = bench::Median(g_p99s), worst = bench::Median(g_worsts);
        const double step = kStepMs / 1000.0;
        std::printf("\n%-34s %12s %12s\n", "update pass (40 vehicles)", "time (us)", "of 20 ms");
        std::printf("%-34s %12.1f %12.4f\n", "mean", mean * 1e6, mean / step);
        std::printf("%-34s %12.1f %12.4f\n", "99th percentile", p99 * 1e6, p99 / step);
        std::printf("%-34s %12.1f %12.4f\n", "worst", worst * 1e6, worst / step);
        std::printf("%-34s %12d\n", "vehicles left after 60 s", g_left);
    });
}
