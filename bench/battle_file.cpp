// Saving and loading a full battle: a 128 x 128 battlefield, 255 units and
// 510 effects in flight, through the battle file (archive image, LZ-packed
// Datafile entry, written beside the old file and renamed over it) and back.
//
// Counters: "of_copy" = the time of one save or load divided by the time of a
// plain copy of the same image bytes into a file and back;
// "image" and "file" = the image's and the file's size in bytes.  The plain
// copy writes the image to a file and reads it back with stdio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "battlefield/effect.h"
#include "battlefield/map.h"
#include "bench/bench_field.h"
#include "bench/bench_util.h"
#include "engine/archive.h"
#include "engine/palette.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "shell/game_doc.h"
#include "units/player.h"
#include "units/unit.h"
#include "units/unit_table.h"

namespace {

EffectClock g_clock{1000, 0.001f};
EffectClock Clock() { return g_clock; }

std::string Dir()
{
    static const std::string dir = plat::TempDirectory() + "bench-battle";
    plat::CreateDirectory(dir);
    return dir;
}

void Populate()
{
    plat::UseManualClock(0x10000);
    BuildPixelTables(nullptr, 0xF800, 0x07E0, 0x001F);
    SetEffectClockProvider(&Clock);
    bench::Rng rng{7};
    bench::FullBattlefield(rng);
    for (int id = 1; id <= 255; ++id) {
        auto* u = new CUnit;
        u->health_max = u->health_curr = 100;
        u->footprint = 8;
        u->move_mode = MOVE_FOOT;
        u->player_id = static_cast<uint8_t>(1 + id % 8);
        g_unitTable.PutUnitAt(id, u);
        u->SetPos(16 + 32 * (id % 120), 16 + 32 * (id / 120 * 3));
    }
    for (int n = 0; n < 510; ++n) {
        const int x = 16 + rng.Below(4000), y = 16 + rng.Below(4000);
        if (n % 2)
            g_effectList.LaunchEx(new CEffect, x, y, x + 300, y + 200, 8, 500, 5, 3, 0, 1, 0, 0, -1, 0, 0, 0,
                                  8, 60, 5000, 0, 4, 10, 0, 0, 0, -1);
        else
            g_effectList.Launch(new CEffect, x, y, x + 200, y, 5, 3, 0, 1, 0, 0, -1, 0, 0, 0, 8, 60, 5000, 0, 10, 0,
                                0, 0);
    }
    g_map.ReapplyScroll();
}

// The plain copy: the image written to a file and read back with stdio.
double CopySeconds(const std::vector<uint8_t>& image)
{
    const std::string path = plat::ResolvePath(Dir() + "/copy.bin");
    std::vector<uint8_t> back(image.size());
    const auto t0 = std::chrono::steady_clock::now();
    constexpr int kRuns = 50;
    for (int i = 0; i < kRuns; ++i) {
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(image.data(), 1, image.size(), f);
        std::fclose(f);
        f = std::fopen(path.c_str(), "rb");
        const size_t n = std::fread(back.data(), 1, back.size(), f);
        std::fclose(f);
        benchmark::DoNotOptimize(n);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / kRuns;
}

void BM_SaveFullBattle(benchmark::State& state)
{
    Populate();
    const auto image = g_gameDoc.StoreImage();
    const double copy = CopySeconds(image);
    const double t = bench::MeanSecondsPerCall(state, [] { g_gameDoc.SaveBattlefield(Dir() + "/full", "FULL"); });
    state.counters["of_copy"] = t / copy;
    state.counters["image"] = static_cast<double>(image.size());
    state.counters["file"] = static_cast<double>(plat::FileSize(Dir() + "/full.BFD"));
}

void BM_LoadFullBattle(benchmark::State& state)
{
    Populate();
    const auto image = g_gameDoc.StoreImage();
    g_gameDoc.SaveBattlefield(Dir() + "/full", "FULL");
    const double copy = CopySeconds(image);
    const double t = bench::MeanSecondsPerCall(state, [] { g_gameDoc.LoadBattlefield(Dir() + "/full", "FULL"); });
    state.counters["of_copy"] = t / copy;
    state.counters["units"] = g_unitTable.GetHighestId();
}

BENCHMARK(BM_SaveFullBattle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFullBattle)->Unit(benchmark::kMillisecond);

}  // namespace
