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

CPix RandomPix(std::mt19937& rng, int n)
{
    std::vector<uint8_t> px(32 * 32);
    for (uint8_t& p : px) p = uint8_t(rng() % n);
    CPix pix;
    pix.Create(32, 32, px.data(), 32, nullptr, PIX_RAW);
    return pix;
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
    TerrainSet& ts = g_terrainSet;
    for (int i = 0; i < 256; ++i) ts.m_tilePal.SetEntry(i, int(rng() % 256), int(rng() % 256), int(rng() % 256));
    ts.m_itemPal = ts.m_tilePal;
    ts.MakeShades();
    ts.RebuildColours();
    for (int c = 1; c <= kTiles; ++c) {
        ts.m_tiles[c].m_pix = RandomPix(rng, 256);
        ts.m_tiles[c].SetColourRgb(rng() & 0xFFFFFF);
    }
    for (int n = 0; n < kTerrainGradientCount; ++n) ts.m_gradients[n] = GradientPix(n);

    g_map.ClearPlanes();
    g_map.m_width = g_map.m_height = kMapMaxCells;
    for (int x = 0; x < kMapMaxCells; ++x)
        for (int y = 0; y < kMapMaxCells; ++y) g_map.m_tiles[MapIndex(x, y)] = uint16_t(1 + rng() % kTiles);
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

// A 24 x 32 figure in 8 directions, magenta parts for the owner's colour.
CAnimPix& UnitArt()
{
    static CAnimPix anim;
    static CPal pal;
    if (anim.FrameCount() > 0) return anim;
    for (int i = 0; i < 256; ++i) pal.SetEntry(i, i, 255 - i, (i * 7) & 255);
    pal.SetEntry(0, 0, 0, 0);
    pal.SetEntry(200, 255, 0, 255);
    anim.SetPalette(&pal, false);
    anim.SetLayout(0, 8, 8, 1, 100);
    for (int d = 0; d < 8; ++d) {
        std::vector<uint8_t> px(24 * 32, 0);
        for (int y = 2; y < 30; ++y)
            for (int x = 12 - y / 4; x < 12 + y / 4; ++x) px[y * 24 + x] = uint8_t(y % 3 == 0 ? 200 : 20 + d * 10 + x);
        CPix pix;
        pix.Create(24, 32, px.data(), 24, nullptr, PIX_RLE);
        pix.m_hotX = 12;
        pix.m_hotY = 24;
        anim.Frames().push_back(std::move(pix));
    }
    return anim;
}

plat::Font* g_labelFont = nullptr;

UnitDrawContext UnitsContext()
{
    UnitDrawContext c;
    c.localPlayer = 1;
    c.battle = true;
    c.labelFont = g_labelFont;
    return c;
}

// 255 selected warriors of player 1 on the cells of the view, row by row.
void PlaceUnits()
{
    SetDefaultPlayerColours();
    SetUnitDrawContextProvider(&UnitsContext);
    if (!g_labelFont) g_labelFont = plat::CreateFont(-10, 0, plat::FW_NORMAL, false, false, false, "Small Fonts");
    for (int i = 0; i < 255; ++i) {
        auto* w = new CWarrior;
        w->player_id = 1;
        w->health_max = 100;
        w->health_curr = static_cast<uint8_t>(1 + i % 100);
        w->flags = UNIT_SELECTED | (uint32_t(i % 4) << 11);
        w->group = static_cast<uint8_t>(i % 10);
        w->reaction_mode = static_cast<uint8_t>(i % 5);
        w->weapon_range = 96;
        w->heading = static_cast<uint8_t>(i * 32);
        w->SetArt(&UnitArt());
        g_unitTable.PutUnitAt(i + 1, w);
        w->SetPos((g_map.m_scrollX + i % 20) * kCellPixels + 16, (g_map.m_scrollY + i / 20) * kCellPixels + 16);
    }
}

void BM_Units(benchmark::State& state)
{
    Setup();
    PlaceUnits();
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
