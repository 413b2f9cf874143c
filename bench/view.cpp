// Terrain drawing of the 20 x 15 cell main view (640 x 480 pixels): a full
// repaint, a frame with 10% of the cells dirty, a full repaint in which every
// cell has shroud and fog gradient edges, the battle minimap of a 128 x 128
// field, and a full repaint with 255 warriors on the view (each selected,
// with its sprite, circle, health bar, armed box, rank chevrons and group
// number); beside them a memcpy of the view's 614,400 bytes measured in the
// same run.  The table at the end gives every time as a ratio to that
// memcpy, and the units' frame as a ratio to the terrain-only frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "battlefield/terrain_set.h"
#include "battlefield/view.h"
#include "bench/bench_scene.h"
#include "bench/bench_util.h"
#include "engine/draw16.h"
#include "engine/anim_pix.h"
#include "engine/palette.h"
#include "platform/text.h"
#include "units/player.h"
#include "units/unit_draw.h"
#include "units/unit_table.h"
#include "units/warrior.h"

namespace {

constexpr int kScreenW = 640, kScreenH = 480;
constexpr int kTiles = 60;

std::vector<uint16_t> g_screen(size_t(kScreenW) * kScreenH);
bool g_gradients = false;

MapDrawContext BenchContext()
{
    MapDrawContext c;
    c.shroudOn = c.fogOn = g_gradients;
    return c;
}

// A gradient like the set's own: set near the hidden corners of n (bit 1
// top-left, 2 top-right, 4 bottom-left, 8 bottom-right), with a dithered rim.
CPix GradientPix(int n)
{
    std::vector<uint8_t> px(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            bool set = false;
            for (int c = 0; c < 4; ++c) {
                if (!(n >> c & 1)) continue;
                const int cx = (c & 1) ? 31 - x : x, cy = (c & 2) ? 31 - y : y;
                set |= cx + cy < 28 + (x * 7 + y * 13) % 8;
            }
            px[y * 32 + x] = set ? 1 : 0;
        }
    CPix pix;
    pix.Create(32, 32, px.data(), 32, nullptr, PIX_RAW);
    return pix;
}

void Setup()
{
    static bool done = false;
    if (done) return;
    done = true;
    BuildPixelTables(nullptr, 0xF800, 0x07E0, 0x001F);
    std::mt19937 rng(7);
    g_map.ClearPlanes();
    g_map.m_width = g_map.m_height = kMapMaxCells;
    bench::RandomTerrain(rng, kTiles);
    for (int n = 0; n < kTerrainGradientCount; ++n) g_terrainSet.m_gradients[n] = GradientPix(n);
    g_map.SetViewRect(MapRect{0, 0, kScreenW - 1, kScreenH - 1});
    g_map.SetMinimapRect(MapRect{kScreenW - 128, kScreenH - 128, kScreenW - 1, kScreenH - 1});
    g_map.ScrollTo(40, 50);
    SetMapDrawContextProvider(&BenchContext);

    g_drawState.surface = g_screen.data();
    CDraw16::SetSurface(kScreenW, kScreenH, kScreenW);
}

// Edge codes for the gradient frame: every cell gets a fog and a shroud
// nibble that is neither 0 nor 15, so each tile goes through the masks.
void SetEdges(bool gradients)
{
    g_gradients = gradients;
    for (int x = 0; x < kMapMaxCells; ++x)
        for (int y = 0; y < kMapMaxCells; ++y)
            g_map.m_edges[MapIndex(x, y)] = gradients ? uint8_t((1 + (x + y) % 14) | (1 + (x * 3 + y) % 14) << 4) : 0;
}

void MarkView(int percent, std::mt19937& rng)
{
    for (int x = g_map.m_scrollX; x < g_map.m_scrollX + g_map.m_viewCols; ++x)
        for (int y = g_map.m_scrollY; y < g_map.m_scrollY + g_map.m_viewRows; ++y)
            if (percent >= 100 || int(rng() % 100) < percent) g_map.m_cellFlags[MapIndex(x, y)] |= CELL_REDRAW_BOTH;
}

void BM_Terrain(benchmark::State& state, int percent, bool gradients)
{
    Setup();
    SetEdges(gradients);
    std::mt19937 rng(11);
    for (auto _ : state) {
        MarkView(percent, rng);
        g_map.DrawTerrain(1);
        benchmark::DoNotOptimize(g_screen.data());
        benchmark::ClobberMemory();
    }
    SetEdges(false);
}

void BM_Minimap(benchmark::State& state)
{
    Setup();
    for (auto _ : state) {
        g_map.DrawMinimap();
        benchmark::DoNotOptimize(g_screen.data());
        benchmark::ClobberMemory();
    }
}

void BM_Units(benchmark::State& state)
{
    Setup();
    bench::PlaceWarriors(255);
    std::mt19937 rng(11);
    for (auto _ : state) {
        MarkView(100, rng);
        g_map.DrawTerrain(1);
        benchmark::DoNotOptimize(g_screen.data());
        benchmark::ClobberMemory();
    }
    g_unitTable.ClearAll();
    SetUnitDrawContextProvider(nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("memcpy_view", bench::CopyLoop, g_screen.size() * sizeof(uint16_t))
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("terrain_full", BM_Terrain, 100, false)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("terrain_dirty10", BM_Terrain, 10, false)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("terrain_gradients", BM_Terrain, 100, true)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("minimap_128", BM_Minimap)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("units_255_full", BM_Units)->Unit(benchmark::kMicrosecond);
    return bench::RunWithRatios(argc, argv, [](const bench::TimesReporter& times) {
        const double ref = times.Time("memcpy_view");
        if (ref <= 0) return;
        std::printf("\n%-22s %12s %14s\n", "frame", "time (us)", "ratio/memcpy");
        for (const auto& [name, t] : times.Times())
            std::printf("%-22s %12.1f %14.2f\n", name.c_str(), t, t / ref);
        const double terrain = times.Time("terrain_full"), units = times.Time("units_255_full");
        if (terrain > 0 && units > 0)
            std::printf("\n255 units in a full repaint: %.2f ms, %.2f x the terrain-only frame (target: under 4 ms)\n",
                        units / 1000.0, units / terrain);
    });
}
