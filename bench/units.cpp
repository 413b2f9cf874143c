// Units on a full 128 x 128 battlefield, 255 of them:
//   - the computer players' target scan of every unit at view range 25 in one
//     periodic pass, beside a plain loop that reads the same cells' unit
//     planes (all units belong to one player, so no scan stops early: the
//     worst case of a pass), as a ratio to the plain loop;
//   - the unit table's update pass over walking units of mixed footprints
//     and move modes (each update moves its unit one pixel on the grid), its
//     mean and 99th percentile per 20 ms simulation step as a share of the
//     step;
//   - the periodic pass of two sides with shroud and fog against the same
//     pass without them, with the units standing and with them moving a
//     cell between passes.
// Times count the median of the repetitions, e.g. --benchmark_repetitions=5.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "battlefield/map.h"
#include "bench/bench_util.h"
#include "engine/gamemath.h"
#include "units/unit.h"
#include "units/unit_hooks.h"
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

// The cells the scan visits, in its order: rings 1..25 clamped to the
// battlefield, so that near an edge the edge cells are visited once per
// ring beyond it.  Each cell's unit planes and item are read and one random
// number drawn, without the scan's tests.
void BM_RingLoop(benchmark::State& state)
{
    FillBattlefield();
    unsigned sum = 0;
    long cells = 0;
    for (auto _ : state) {
        cells = 0;
        for (int id = 1; id <= kUnits; ++id) {
            const MapPoint c = g_unitTable.GetUnit(id)->cell;
            const auto visit = [&](int x, int y) {
                const int i = MapIndex(x, y);
                sum += g_map.m_airUnits[i] ? g_map.m_airUnits[i] : g_map.m_groundUnits[i];
                sum += g_map.m_items[i];
                sum += RandomNext() & 1;
                ++cells;
            };
            for (int r = 1; r <= kViewRange; ++r) {
                const int left = std::clamp(c.x - r, 0, kSize - 1), right = std::clamp(c.x + r, 0, kSize - 1);
                const int top = std::clamp(c.y - r, 0, kSize - 1), bottom = std::clamp(c.y + r, 0, kSize - 1);
                for (int y = top; y <= bottom; ++y) visit(left, y);
                for (int y = top; y <= bottom; ++y) visit(right, y);
                for (int x = left + 1; x < right; ++x) {
                    visit(x, top);
                    visit(x, bottom);
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["cells"] = double(cells);
}

// A unit that walks to and fro along a row: every update moves it one pixel
// through SetPos (its footprint leaves and enters the grid).
class Walker : public CUnit {
public:
    int step = 1;
    float speed = 0.0f;
    int Update(int now) override
    {
        last_time = now;
        int x = pos.x + step;
        if (x < 40 || x > kSize * kCellPixels - 40) {
            step = -step;
            x = pos.x + step;
        }
        SetPos(x, pos.y);
        return 1;
    }
    float GetSpeed() const override { return speed; }
    int GetWeaponRange() const override { return 64; }
    // A target found is dropped again, so that every pass has idle units to
    // scan.
    int ScanForTarget() override
    {
        ++g_scans;
        const int found = CUnit::ScanForTarget();
        ClearTarget();
        return found;
    }
    static inline int g_scans = 0;
};

void FillWalkers(int players)
{
    g_unitTable.ClearAll();
    g_map.ClearPlanes();
    g_map.m_width = kSize;
    g_map.m_height = kSize;
    bench::Rng rng{777};
    const int footprints[] = {0, 8, 16};
    const int modes[] = {MOVE_FOOT, MOVE_TRACKED, MOVE_FLIGHT};
    for (int id = 1; id <= kUnits; ++id) {
        auto* u = new Walker;
        u->player_id = static_cast<uint8_t>(1 + id % players);
        u->health_curr = 100;
        u->footprint = static_cast<uint8_t>(footprints[id % 3]);
        u->move_mode = static_cast<uint8_t>(modes[id % 3]);
        u->speed = u->move_mode == MOVE_FLIGHT ? 100.0f : 0.0f;
        u->view_range = 8;
        u->pos = MapPoint{64 + rng.Below(kSize * kCellPixels - 128), 64 + rng.Below(kSize * kCellPixels - 128)};
        g_unitTable.PutUnitAt(id, u);
    }
}

// The mean and 99th percentile step of every repetition.
std::vector<double> g_stepMeans, g_stepP99s;

void BM_UpdateAll(benchmark::State& state)
{
    FillWalkers(4);
    std::vector<double> seconds;
    int now = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        g_unitTable.UpdateAll(now += 20);
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    const bench::StepTimes times = bench::SummarizeSteps(seconds);
    state.counters["mean_us"] = times.mean * 1e6;
    state.counters["p99_us"] = times.p99 * 1e6;
    g_stepMeans.push_back(times.mean);
    g_stepP99s.push_back(times.p99);
}

// Two sides, the local player's units reveal their circles, the others spot.
struct PassHooks : UnitHooks {
    int flags = 0;
    int DocumentFlags() const override { return flags; }
    int LocalPlayer() const override { return 1; }
};

// `moving`: every unit steps a cell along its diagonal between passes (not
// timed), so each pass sees and uncovers new cells.
void BM_TurnPass(benchmark::State& state, int documentFlags, bool moving)
{
    FillWalkers(2);
    PassHooks hooks;
    hooks.flags = documentFlags;
    SetUnitHooks(&hooks);
    int step = 0;
    for (auto _ : state) {
        if (moving) {
            state.PauseTiming();
            ++step;
            for (int id = 1; id <= kUnits; ++id) {
                CUnit* u = g_unitTable.GetSlot(id);
                const int d = (step / 40 % 2 ? -1 : 1) * kCellPixels * (id % 2 ? 1 : -1);
                u->SetPos(std::clamp(u->pos.x + d, 64, kSize * kCellPixels - 64),
                          std::clamp(u->pos.y + d, 64, kSize * kCellPixels - 64));
            }
            state.ResumeTiming();
        }
        g_unitTable.TurnPass();
        benchmark::ClobberMemory();
    }
    SetUnitHooks(nullptr);
    state.counters["scans"] = Walker::g_scans;
    Walker::g_scans = 0;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("scan_for_target2_pass", BM_ScanForTarget2)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("plain_cell_loop", BM_PlainLoop)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ring_cell_loop", BM_RingLoop)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("update_all_step", BM_UpdateAll)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("turn_pass_shroud_fog", BM_TurnPass, 0x30, false)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("turn_pass_plain", BM_TurnPass, 0, false)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("turn_pass_shroud_fog_moving", BM_TurnPass, 0x30, true)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("turn_pass_plain_moving", BM_TurnPass, 0, true)->Unit(benchmark::kMicrosecond);
    return bench::RunWithRatios(argc, argv, [](const bench::TimesReporter& times) {
        const double scan = times.Time("scan_for_target2_pass");
        const double plain = times.Time("plain_cell_loop");
        const double ring = times.Time("ring_cell_loop");
        std::printf("\n%-28s %12s %12s\n", "pass (255 units, range 25)", "time (us)", "ratio");
        std::printf("%-28s %12.1f %12.2f\n", "ScanForTarget2", scan, plain > 0 ? scan / plain : 0.0);
        std::printf("%-28s %12.1f %12.2f\n", "plain loop (reference)", plain, 1.0);
        std::printf("%-28s %12.1f %12.2f\n", "ScanForTarget2 / ring loop", scan, ring > 0 ? scan / ring : 0.0);
        std::printf("%-28s %12.1f %12.2f\n", "ring loop (same cells)", ring, 1.0);
        std::printf("%-28s %12.1f\n", "budget of a pass (1 ms)", 1000.0);

        const double stepMean = bench::Median(g_stepMeans), stepP99 = bench::Median(g_stepP99s);
        std::printf("\n%-28s %12s %12s\n", "update pass (255 units)", "time (us)", "of 20 ms");
        std::printf("%-28s %12.1f %12.4f\n", "mean", stepMean * 1e6, stepMean / 0.020);
        std::printf("%-28s %12.1f %12.4f\n", "99th percentile", stepP99 * 1e6, stepP99 / 0.020);

        const double fog = times.Time("turn_pass_shroud_fog");
        const double plainPass = times.Time("turn_pass_plain");
        std::printf("\n%-28s %12s %12s\n", "periodic pass (255 units)", "time (us)", "ratio");
        std::printf("%-28s %12.1f %12.2f\n", "shroud and fog", fog, plainPass > 0 ? fog / plainPass : 0.0);
        std::printf("%-28s %12.1f %12.2f\n", "neither (reference)", plainPass, 1.0);
        const double fogMoving = times.Time("turn_pass_shroud_fog_moving");
        const double plainMoving = times.Time("turn_pass_plain_moving");
        std::printf("%-28s %12.1f %12.2f\n", "shroud and fog, moving", fogMoving,
                    plainMoving > 0 ? fogMoving / plainMoving : 0.0);
        std::printf("%-28s %12.1f %12.2f\n", "neither, moving (reference)", plainMoving, 1.0);
    });
}
