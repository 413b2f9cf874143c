// 50 headquarters updating: the unit table's update pass runs every 20 ms of
// game time over 50 HQs of all seven tribes on a 64 x 64 battlefield, each
// with occupants to service and some damaged (smoke), so every update marks
// its footprint on the grid again and every second runs the service step.
// Reported: the mean time of a pass as a share of the 20 ms step budget.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/bench_field.h"
#include "effects/effect.h"
#include "battlefield/map.h"
#include "battlefield/terrain_set.h"
#include "units/headquarters.h"
#include "units/player.h"
#include "units/unit_table.h"

namespace {

constexpr int kSize = 64;
constexpr int kBuildings = 50;
constexpr int kStepMs = 20;
int g_clock = 1000;

void Setup()
{
    SetEffectClockProvider([] { return EffectClock{g_clock, 0.001f}; });
    bench::OpenField(kSize, kSize);
    for (int p = 1; p < kPlayerCount; ++p) {
        ResetPlayer(p);
        GetPlayer(p).credits = 999999;
    }
    for (int i = 0; i < kBuildings; ++i) {
        CBuilding* hq = CreateHQForTribe(i % 7).release();
        hq->player_id = static_cast<uint8_t>(1 + i % 8);
        if (i % 3 == 0) hq->health_curr = 150;
        const int id = g_unitTable.AddUnit(hq);
        if (id) g_unitTable.GetSlot(id)->SetPos((4 + (i % 8) * 7) * 32, (4 + (i / 8) * 8) * 32);
    }
}

void BM_FiftyBuildingsStep(benchmark::State& state)
{
    Setup();
    double seconds = 0.0;
    for (auto _ : state) {
        g_clock += kStepMs;
        const auto t0 = std::chrono::steady_clock::now();
        g_unitTable.UpdateAll(g_clock);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    // Mean pass time over the 20 ms it has to fit into.
    state.counters["share_of_step"] = seconds / static_cast<double>(state.iterations()) / (kStepMs / 1000.0);
    g_unitTable.ClearAll();
    g_effectList.Reset();
    SetEffectClockProvider(nullptr);
}
BENCHMARK(BM_FiftyBuildingsStep);

}  // namespace
