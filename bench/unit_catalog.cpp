// The unit catalogue and purchase: Build over 150 design files (warriors,
// vehicles and gun places of real modules) in a temporary data folder,
// against reading the same files' bytes, the floor any scan has to pay; and
// one purchase with BuyUnit, and one it refuses for want of credits,
// against the same purchase made by hand from design bytes already in
// memory.  Printed after the run: each ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/bench_field.h"
#include "bench/bench_util.h"
#include "battlefield/battle_clock.h"
#include "engine/palette.h"
#include "modules/module.h"
#include "modules/module_catalog.h"
#include "platform/files.h"
#include "units/headquarters.h"
#include "units/player.h"
#include "units/unit_catalog.h"
#include "units/unit_design.h"
#include "units/unit_table.h"
#include "units/vehicle.h"
#include "units/warrior.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDesigns = 150;
constexpr int kSize = 64;

// The battle clock before any battle: game time 0 at the default speed.
EffectClock Clock() { return EffectClock{0, 0.001f}; }

struct Folder {
    fs::path root = fs::temp_directory_path() / ("gv_bench_catalog_" + std::to_string(::getpid()));
    std::vector<std::string> files;   // host paths of the designs
    DesignFolderScope scope{root.string()};
    Folder()
    {
        fs::create_directories(root / "Units");
        BuildPixelTables(nullptr, 0xF800, 0x07E0, 0x001F);
        SetEffectClockProvider(&Clock);
        g_moduleCatalog.Fill();
        g_skipModuleArt = 1;
        const int chassis[] = {1, 2, 3, 4, 5, 9, 12, 13, 17, 22, 26, 30};
        const int turrets[] = {100, 105, 108, 109, 118, 119};
        const int kinds[] = {310, 311, 312, 316, 317, 322, 323, 327, 333, 340};
        for (int i = 0; i < kDesigns; ++i) {
            std::unique_ptr<CUnit> unit;
            if (i % 3 == 0) {
                auto* w = new CWarrior;
                w->AddModule(kinds[i / 3 % std::size(kinds)]);
                if (i % 2) w->AddModule(400);
                unit.reset(w);
            } else {
                auto* v = new CVehicle;
                v->AddModule(chassis[i % std::size(chassis)]);
                v->AddModule(turrets[i % std::size(turrets)]);
                unit.reset(v);
            }
            unit->Recalculate();
            char name[16];
            std::snprintf(name, sizeof name, "D%03d", i);
            SaveUnitFile(name, name, *unit);
            files.push_back((root / "Units" / (name + std::string(UnitDesignExtension(*unit)))).string());
        }
    }
    ~Folder()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Folder& Designs()
{
    static Folder folder;
    return folder;
}

void Field()
{
    bench::OpenField(kSize, kSize);
    ResetPlayer(1);
    GetPlayer(1).credits = 999999;
    CBuilding* hq = CreateHQForTribe(2).release();
    hq->player_id = 1;
    g_unitTable.PutUnitAt(1, hq);
    hq->SetPos(32 * 32, 32 * 32);
    GetPlayer(1).base_x = hq->pos.x;
    GetPlayer(1).base_y = hq->pos.y;
    g_unitCatalog.SetPurchaseReady(1);
}

void BM_ReadDesignFiles(benchmark::State& state)
{
    Folder& f = Designs();
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        for (const std::string& path : f.files) {
            plat::ReadWholeFile(path, bytes);
            benchmark::DoNotOptimize(bytes.data());
        }
    }
}
BENCHMARK(BM_ReadDesignFiles);

void BM_CatalogueBuild(benchmark::State& state)
{
    Designs();
    for (auto _ : state) {
        g_unitCatalog.Build();
        benchmark::DoNotOptimize(g_unitCatalog.Entries().data());
    }
    state.counters["entries"] = static_cast<double>(g_unitCatalog.Entries().size());
    g_unitCatalog.Clear();
}
BENCHMARK(BM_CatalogueBuild);

// The vehicle bought is removed again after each purchase.
void BM_BuyUnit(benchmark::State& state)
{
    Designs();
    Field();
    g_unitCatalog.Build();
    for (auto _ : state) {
        const int id = BuyUnit("D001", 1);
        if (id == 0) state.SkipWithError("purchase refused");
        g_unitTable.RemoveUnit(id);
        GetPlayer(1).credits = 999999;
    }
    g_unitTable.ClearAll();
    g_unitCatalog.Clear();
}
BENCHMARK(BM_BuyUnit);

// A purchase beyond the buyer's credits.
void BM_BuyUnitRefused(benchmark::State& state)
{
    Designs();
    Field();
    g_unitCatalog.Build();
    GetPlayer(1).credits = 1;
    for (auto _ : state) {
        if (BuyUnit("D001", 1) != 0) state.SkipWithError("purchase made");
    }
    g_unitTable.ClearAll();
    g_unitCatalog.Clear();
}
BENCHMARK(BM_BuyUnitRefused);

// The same purchase with the design's bytes held in memory: read, owner,
// table entry, placement next to the base, credits.
void BM_BuyFromCachedBytes(benchmark::State& state)
{
    Designs();
    Field();
    std::unique_ptr<CUnit> design(LoadUnitFromFile("D001"));
    const std::vector<uint8_t> bytes = StoreUnitDesign(*design);
    const MapPoint base{GetPlayer(1).base_x, GetPlayer(1).base_y};
    for (auto _ : state) {
        CUnit* unit = ReadUnitDesign(bytes.data(), bytes.size());
        unit->SetPlayer(1);
        const int cost = std::abs(unit->GetCost());
        const int id = g_unitTable.AddUnit(unit);
        MapPoint at{0, 0};
        FindFreeCellNear(*unit, base.x, base.y, &at);
        unit->SetPos(at.x, at.y);
        GetPlayer(1).credits -= cost;
        g_unitTable.RemoveUnit(id);
        GetPlayer(1).credits = 999999;
    }
    g_unitTable.ClearAll();
}
BENCHMARK(BM_BuyFromCachedBytes);

}  // namespace

int main(int argc, char** argv)
{
    return bench::RunWithRatios(argc, argv, [](const bench::TimesReporter& times) {
        auto ratio = [&](const char* a, const char* b) {
            const double tb = times.Time(b);
            return tb > 0 ? times.Time(a) / tb : 0.0;
        };
        std::printf("Build of %d designs / reading their files: %.2f\n", kDesigns,
                    ratio("BM_CatalogueBuild", "BM_ReadDesignFiles"));
        std::printf("BuyUnit / by hand from cached bytes: %.2f\n", ratio("BM_BuyUnit", "BM_BuyFromCachedBytes"));
        std::printf("BuyUnit refused for credits / by hand from cached bytes: %.3f\n",
                    ratio("BM_BuyUnitRefused", "BM_BuyFromCachedBytes"));
    });
}
