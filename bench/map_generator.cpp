// The random battlefield generator on the largest battlefield (128 x 128)
// with the largest values the new-battlefield screen offers, in the open and
// the urban body; beside it a plain fill of the same planes (a tile code, no
// item and the redraw bits into every cell), measured in the same run.  The
// table at the end gives each generation in milliseconds (the target is under
// 100) and as a ratio to the plain fill.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "battlefield/map.h"
#include "battlefield/terrain_set.h"
#include "bench/bench_util.h"
#include "engine/gamemath.h"

namespace {

constexpr int kSize = 128;
const char* const kSets[] = {"SAND", "URBN"};

void Prepare(const char* set)
{
    g_terrainSet.ClearTiles();
    g_map.ClearPlanes();
    g_map.m_setName = set;
    g_map.m_width = kSize;
    g_map.m_height = kSize;
}

void BM_Generate(benchmark::State& state, const char* set)
{
    Prepare(set);
    uint32_t seed = 1;
    for (auto _ : state) {
        g_randomSeed = seed++ & 0xFFFFF;
        g_map.GenerateRandom(4, 16, 4, 25, 80, 80, 16, 32, 32);
        benchmark::DoNotOptimize(g_map.m_tiles);
        benchmark::ClobberMemory();
    }
}

void BM_PlainFill(benchmark::State& state)
{
    Prepare("SAND");
    uint16_t code = 421;
    for (auto _ : state) {
        for (int x = 0; x < kSize; ++x)
            for (int y = 0; y < kSize; ++y) {
                const int i = MapIndex(x, y);
                g_map.m_tiles[i] = code;
                g_map.m_items[i] = 0;
                g_map.m_cellFlags[i] |= CELL_REDRAW_BOTH;
            }
        code ^= 2;
        benchmark::DoNotOptimize(g_map.m_tiles);
        benchmark::ClobberMemory();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("plain_fill", BM_PlainFill)->Unit(benchmark::kMicrosecond);
    for (const char* set : kSets)
        benchmark::RegisterBenchmark((std::string("generate/") + set).c_str(), BM_Generate, set)
            ->Unit(benchmark::kMicrosecond);
    return bench::RunWithRatios(argc, argv, [](const bench::TimesReporter& times) {
        const double fill = times.Time("plain_fill");
        std::printf("\n%-10s %12s %14s\n", "set", "ms", "/plain_fill");
        for (const char* set : kSets) {
            const double t = times.Time(std::string("generate/") + set);  // microseconds
            std::printf("%-10s %12.2f %14.1f\n", set, t / 1000.0, fill > 0 ? t / fill : 0.0);
        }
    });
}
