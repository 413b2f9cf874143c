// Loading a full battle: a 128 x 128 battlefield holding 255 warriors and
// vehicles of real modules, read from its battle file, against the floor a
// load has to pay for the same bytes: the file's entry read and unpacked by
// the LZ coder, and each unit object decoded from its own archive.  Printed
// after the run: the ratio of the load to that floor.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_field.h"
#include "bench/bench_util.h"
#include "battlefield/battle_clock.h"
#include "battlefield/map.h"
#include "engine/archive.h"
#include "engine/datafile.h"
#include "engine/palette.h"
#include "modules/module.h"
#include "modules/module_catalog.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "shell/game_doc.h"
#include "units/player.h"
#include "units/unit_design.h"
#include "units/unit_table.h"
#include "units/vehicle.h"
#include "units/warrior.h"

namespace {

constexpr int kUnits = 255;

// The battle clock before any battle: game time 0 at the default speed.
EffectClock Clock() { return EffectClock{0, 0.001f}; }

std::string Dir()
{
    static const std::string dir = plat::TempDirectory() + "bench-battle-load";
    plat::CreateDirectory(dir);
    return dir;
}

// The battle, saved once; the unit objects' own archives beside it.
struct Battle {
    DesignFolderScope scope{Dir()};
    std::vector<std::vector<uint8_t>> units;
    Battle()
    {
        plat::UseManualClock(0x10000);
        BuildPixelTables(nullptr, 0xF800, 0x07E0, 0x001F);
        SetEffectClockProvider(&Clock);
        g_moduleCatalog.Fill();
        g_skipModuleArt = 1;
        bench::Rng rng{7};
        bench::FullBattlefield(rng);
        const int chassis[] = {1, 2, 3, 4, 9, 12, 13, 17, 22, 26, 30};
        const int turrets[] = {100, 105, 108, 109, 118, 119};
        const int kinds[] = {310, 311, 312, 316, 317, 322, 323, 327, 333, 340};
        for (int id = 1; id <= kUnits; ++id) {
            CUnit* u;
            if (id % 2) {
                auto* w = new CWarrior;
                w->AddModule(kinds[id % std::size(kinds)]);
                w->AddModule(400);
                u = w;
            } else {
                auto* v = new CVehicle;
                v->AddModule(chassis[id % std::size(chassis)]);
                v->AddModule(turrets[id % std::size(turrets)]);
                u = v;
            }
            u->SetPlayer(1 + id % 8);
            g_unitTable.PutUnitAt(id, u);
            u->SetPos(16 + 32 * (id % 120), 16 + 32 * (id / 120 * 3));
            units.push_back(StoreObjectToBytes(u));
        }
        if (!g_gameDoc.SaveBattlefield(Dir() + "/full", "FULL")) std::fprintf(stderr, "the battle was not saved\n");
    }
};

Battle& TheBattle()
{
    static Battle battle;
    return battle;
}

void BM_LoadBattle(benchmark::State& state)
{
    TheBattle();
    for (auto _ : state) {
        if (!g_gameDoc.LoadBattlefield(Dir() + "/full", "FULL")) state.SkipWithError(g_gameDoc.LastError().c_str());
    }
    state.counters["units"] = g_unitTable.GetHighestId();
}
BENCHMARK(BM_LoadBattle)->Unit(benchmark::kMillisecond);

// The floor: the entry read and unpacked, and every unit object decoded.
void BM_UnpackAndDecodeUnits(benchmark::State& state)
{
    Battle& battle = TheBattle();
    std::vector<uint8_t> image;
    for (auto _ : state) {
        Datafile df;
        if (df.Open(Dir() + "/full.BFD", "rb") < 0) state.SkipWithError("no battle file");
        const DatafileEntry* e = df.GetEntry(0);
        image.resize(e->unpackedSize);
        df.GetData(e, image.data());
        df.Close(0);
        benchmark::DoNotOptimize(image.data());
        for (std::vector<uint8_t>& bytes : battle.units) {
            CMemFile file;
            file.Attach(bytes.data(), bytes.size());
            CArchive ar(&file, CArchive::load);
            std::unique_ptr<CObject> unit(ar.ReadObject(RUNTIME_CLASS(CUnit)));
            if (!unit) state.SkipWithError("a unit did not decode");
            file.Detach();
        }
    }
}
BENCHMARK(BM_UnpackAndDecodeUnits)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return bench::RunWithRatios(argc, argv, [](const bench::TimesReporter& times) {
        const double floor = times.Time("BM_UnpackAndDecodeUnits");
        std::printf("Load of a %d-unit battle / unpack and unit decoding: %.2f\n", kUnits,
                    floor > 0 ? times.Time("BM_LoadBattle") / floor : 0.0);
    });
}
