// Route search on a 128 x 128 field: an open diagonal, a U-shaped trap, a
// walled goal (the budget runs out) and 30% random obstacles.  Each scenario
// runs the game's search and, beside it, a textbook A* (binary heap, lazy
// deletion, the same cell test and the same budget of closed nodes).  Every
// benchmark reports its closed nodes; at the end the times are printed as
// ratios to the textbook search and to a 64 KiB memcpy measured in the same run
// (the fastest of the repetitions, e.g. --benchmark_repetitions=5).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "battlefield/map.h"
#include "battlefield/path_finder.h"
#include "battlefield/terrain_set.h"
#include "bench/bench_util.h"
#include "engine/gamemath.h"
#include "units/unit.h"

namespace {

constexpr int kSize = 128;
constexpr int kWallItem = 1;

struct Scenario {
    const char* name;
    MapPoint start, goal;
    std::function<bool(int x, int y)> wall;
};

void LayField(const Scenario& s)
{
    CTerrainInfo& ground = g_terrainSet.m_infos[1];
    CTerrainInfo& wall = g_terrainSet.m_infos[2];
    for (int m = 0; m < kMoveModeCount; ++m) {
        ground.m_cost[m] = 10;
        wall.m_cost[m] = 0;
    }
    g_terrainSet.m_tiles[1].m_info = 1;
    g_terrainSet.m_items[kWallItem].m_info = 2;
    g_map.ClearPlanes();
    g_map.m_width = kSize;
    g_map.m_height = kSize;
    for (int x = 0; x < kSize; ++x)
        for (int y = 0; y < kSize; ++y) {
            g_map.m_tiles[MapIndex(x, y)] = 1;
            const bool keep = (x == s.start.x && y == s.start.y) || (x == s.goal.x && y == s.goal.y);
            if (!keep && s.wall(x, y)) g_map.m_items[MapIndex(x, y)] = kWallItem;
        }
}

const std::vector<Scenario>& Scenarios()
{
    static const std::vector<Scenario> scenarios = [] {
        std::vector<Scenario> v;
        v.push_back({"open", {1, 1}, {126, 126}, [](int, int) { return false; }});
        // A U open towards the start; the goal lies behind its base.
        v.push_back({"u_trap", {30, 64}, {90, 64}, [](int x, int y) {
                         const bool base = x == 70 && y >= 40 && y <= 88;
                         const bool arm = (y == 40 || y == 88) && x >= 40 && x <= 70;
                         return base || arm;
                     }});
        v.push_back({"walled_goal", {10, 10}, {100, 100}, [](int x, int y) {
                         return x >= 99 && x <= 101 && y >= 99 && y <= 101;
                     }});
        auto walls = std::make_shared<std::vector<bool>>(kSize * kSize);
        std::mt19937 rng(7);
        for (size_t i = 0; i < walls->size(); ++i) (*walls)[i] = rng() % 100 < 30;
        v.push_back({"random30", {1, 1}, {126, 126}, [walls](int x, int y) { return (*walls)[x * kSize + y]; }});
        return v;
    }();
    return scenarios;
}

// The textbook search: g scores and closed flags by cell, a binary min-heap of
// (f, cell) with stale entries skipped, stopping after the same number of
// closed nodes as the game's search.
class TextbookAStar {
public:
    int Run(int sx, int sy, int gx, int gy)
    {
        std::fill(m_g.begin(), m_g.end(), INT32_MAX);
        std::fill(m_closed.begin(), m_closed.end(), 0);
        using Entry = std::pair<int, int>;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
        auto h = [&](int x, int y) {
            const int dx = 10 * (gx - x), dy = 10 * (gy - y);
            return static_cast<int>(ISqrt(static_cast<unsigned>(dx * dx + dy * dy)));
        };
        auto passable = [](int x, int y) { return PathCostInfantry(x, y, 0, 0) > 0; };
        const int startCell = MapIndex(sx, sy);
        m_g[startCell] = 0;
        m_parent[startCell] = -1;
        open.push({h(sx, sy), startCell});
        int closed = 0;
        while (!open.empty()) {
            const int cell = open.top().second;
            open.pop();
            if (m_closed[cell]) continue;
            m_closed[cell] = 1;
            if (++closed > kPathNodeBudget) break;
            const int x = cell / kMapMaxCells, y = cell % kMapMaxCells;
            if (x == gx && y == gy) break;
            for (int d = 0; d < kPathDirections; ++d) {
                const int nx = x + kPathDirX[d], ny = y + kPathDirY[d];
                if (!passable(nx, ny)) continue;
                if (d >= 4 && (!passable(nx, y) || !passable(x, ny))) continue;
                const int next = MapIndex(nx, ny);
                const int g = m_g[cell] + kPathStepCost[d];
                if (m_closed[next] || g >= m_g[next]) continue;
                m_g[next] = g;
                m_parent[next] = cell;
                open.push({g + h(nx, ny), next});
            }
        }
        return closed;
    }

private:
    std::vector<int> m_g = std::vector<int>(kMapPlaneSize);
    std::vector<int> m_parent = std::vector<int>(kMapPlaneSize);
    std::vector<uint8_t> m_closed = std::vector<uint8_t>(kMapPlaneSize);
};

CUnit& SearchUnit()
{
    static CUnit unit;
    unit.id = 1;
    unit.player_id = 1;
    unit.move_mode = MOVE_FOOT;
    unit.footprint = 0;
    return unit;
}

void BM_FindPath(benchmark::State& state, const Scenario& s)
{
    LayField(s);
    CUnit& unit = SearchUnit();
    int result = 0;
    for (auto _ : state) {
        unit.dest = MapPoint{s.goal.x * 32, s.goal.y * 32};
        result = FindPath(&unit, s.start.x, s.start.y, s.goal.x, s.goal.y);
        benchmark::DoNotOptimize(result);
    }
    state.counters["closed"] = PathLastClosedCount();
    state.counters["reached"] = result;
    state.counters["route"] = static_cast<double>(PathLastRoute().size());
}

void BM_Textbook(benchmark::State& state, const Scenario& s)
{
    LayField(s);
    SetPathUnit(&SearchUnit());
    TextbookAStar search;
    int closed = 0;
    for (auto _ : state) {
        closed = search.Run(s.start.x, s.start.y, s.goal.x, s.goal.y);
        benchmark::DoNotOptimize(closed);
    }
    SetPathUnit(nullptr);
    state.counters["closed"] = closed;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("memcpy_64k", bench::CopyLoop, size_t{65536})->Unit(benchmark::kMicrosecond);
    for (const Scenario& s : Scenarios()) {
        benchmark::RegisterBenchmark((std::string("find_path/") + s.name).c_str(), BM_FindPath, s)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("textbook/") + s.name).c_str(), BM_Textbook, s)
            ->Unit(benchmark::kMicrosecond);
    }
    return bench::RunWithRatios(argc, argv, [](const bench::TimesReporter& times) {
        const double memcpyTime = times.Time("memcpy_64k");
        std::printf("\n%-14s %12s %12s %14s %14s\n", "scenario", "ours (us)", "textbook", "ours/textbook",
                    "ours/memcpy64k");
        for (const Scenario& s : Scenarios()) {
            const double ours = times.Time(std::string("find_path/") + s.name);
            const double textbook = times.Time(std::string("textbook/") + s.name);
            // Times are in the benchmarks' unit (microseconds).
            std::printf("%-14s %12.1f %12.1f %14.2f %14.2f\n", s.name, ours, textbook,
                        textbook > 0 ? ours / textbook : 0.0, memcpyTime > 0 ? ours / memcpyTime : 0.0);
        }
    });
}
