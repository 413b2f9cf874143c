// Route search on a 128 x 128 field: an open diagonal, a U-shaped trap, a
// walled goal (the budget runs out) and 30% random obstacles.  Each scenario
// runs the game's search and, beside it, a fair textbook A* (binary heap,
// lazy deletion, nothing cleared between searches, each cell tested once,
// the same budget of closed nodes).  Every benchmark reports its closed
// nodes; at the end the times are printed per closed cell and in total as
// ratios to A*, and to a 64 KiB memcpy measured in the same run (the median
// of the repetitions, e.g. --benchmark_repetitions=5).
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

// The textbook search, written fairly: g scores, parents, closed flags and
// the cell test are kept per cell under the number of the search that wrote
// them (nothing is cleared between searches), the cell test runs once per
// cell and search, and a binary min-heap of (f, cell) skips stale entries.
// It stops after the same number of closed nodes as the game's search.
class TextbookAStar {
public:
    int Run(int sx, int sy, int gx, int gy)
    {
        ++m_search;
        m_heap.clear();
        auto h = [&](int x, int y) {
            const int dx = 10 * (gx - x), dy = 10 * (gy - y);
            return static_cast<int>(ISqrt(static_cast<unsigned>(dx * dx + dy * dy)));
        };
        const int width = g_map.GetWidth(), height = g_map.GetHeight();
        auto passable = [&](int x, int y) {
            if (x < 0 || y < 0 || x >= width || y >= height) return false;
            Cell& c = m_cells[MapIndex(x, y)];
            if (c.testedIn != m_search) {
                c.testedIn = m_search;
                c.passable = PathCostInfantry(x, y, 0, 0) > 0;
            }
            return c.passable;
        };
        auto visit = [&](int cell) -> Cell& {
            Cell& c = m_cells[cell];
            if (c.search != m_search) {
                c.search = m_search;
                c.g = INT32_MAX;
                c.closed = false;
            }
            return c;
        };
        const int startCell = MapIndex(sx, sy);
        visit(startCell).g = 0;
        m_cells[startCell].parent = -1;
        Push(h(sx, sy), startCell);
        int closed = 0;
        while (!m_heap.empty()) {
            std::pop_heap(m_heap.begin(), m_heap.end(), std::greater<Entry>());
            const int cell = m_heap.back().second;
            m_heap.pop_back();
            Cell& c = m_cells[cell];
            if (c.closed) continue;
            c.closed = true;
            if (++closed > kPathNodeBudget) break;
            const int x = cell / kMapMaxCells, y = cell % kMapMaxCells;
            if (x == gx && y == gy) break;
            for (int d = 0; d < kPathDirections; ++d) {
                const int nx = x + kPathDirX[d], ny = y + kPathDirY[d];
                if (!passable(nx, ny)) continue;
                if (d >= 4 && (!passable(nx, y) || !passable(x, ny))) continue;
                const int next = MapIndex(nx, ny);
                Cell& n = visit(next);
                const int g = c.g + kPathStepCost[d];
                if (n.closed || g >= n.g) continue;
                n.g = g;
                n.parent = cell;
                Push(g + h(nx, ny), next);
            }
        }
        return closed;
    }

private:
    using Entry = std::pair<int, int>;
    struct Cell {
        uint32_t search = 0;    // the search that set g, parent and closed
        uint32_t testedIn = 0;  // the search that set passable
        int g = 0;
        int parent = -1;
        bool closed = false;
        bool passable = false;
    };
    void Push(int f, int cell)
    {
        m_heap.push_back({f, cell});
        std::push_heap(m_heap.begin(), m_heap.end(), std::greater<Entry>());
    }

    uint32_t m_search = 0;
    std::vector<Cell> m_cells = std::vector<Cell>(kMapPlaneSize);
    std::vector<Entry> m_heap;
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
        // The game's search closes about twice the cells of A* on open ground
        // (it keeps no closed set ordered by f): compared per closed cell, and
        // in total for the search that fails (the walled goal).
        const double memcpyTime = times.Time("memcpy_64k");
        std::printf("\n%-12s %10s %7s %10s %7s %13s %13s %12s\n", "scenario", "ours (us)", "closed", "A* (us)",
                    "closed", "per cell o/A", "total o/A", "ours/memcpy");
        for (const Scenario& s : Scenarios()) {
            const std::string oursName = std::string("find_path/") + s.name;
            const std::string astarName = std::string("textbook/") + s.name;
            const double ours = times.Time(oursName), astar = times.Time(astarName);
            const double oursClosed = times.Counter(oursName, "closed");
            const double astarClosed = times.Counter(astarName, "closed");
            const double perCell = (oursClosed > 0 && astarClosed > 0 && astar > 0)
                                       ? (ours / oursClosed) / (astar / astarClosed)
                                       : 0.0;
            // Times are in the benchmarks' unit (microseconds).
            std::printf("%-12s %10.1f %7.0f %10.1f %7.0f %13.2f %13.2f %12.2f\n", s.name, ours, oursClosed, astar,
                        astarClosed, perCell, astar > 0 ? ours / astar : 0.0,
                        memcpyTime > 0 ? ours / memcpyTime : 0.0);
        }
        std::printf("targets: per cell o/A at most 1.00; total o/A of walled_goal at most 1.00\n");
    });
}
