// Class tests over 255 units (warriors, vehicles, buildings in turn), the
// questions the update passes ask of every unit: "is it a vehicle, is it a
// building" and "its vehicle fields, if any".  Each way of asking is timed
// beside the floor every class test pays, one virtual call for the unit's
// class record, and printed after the run as a ratio to it: by name
// (IsUnitOfClass) and by record (IsUnitOfKind); a cross-cast and AsVehicle.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/bench_util.h"
#include "modules/vehicle_fields.h"
#include "units/building.h"
#include "units/unit.h"
#include "units/vehicle.h"
#include "units/warrior.h"

namespace {

constexpr int kUnits = 255;

std::vector<std::unique_ptr<CUnit>>& Units()
{
    static std::vector<std::unique_ptr<CUnit>> units = [] {
        std::vector<std::unique_ptr<CUnit>> all;
        for (int i = 0; i < kUnits; ++i) {
            if (i % 3 == 0) all.emplace_back(new CWarrior);
            else if (i % 3 == 1) all.emplace_back(new CVehicle);
            else all.emplace_back(new CBuilding);
        }
        return all;
    }();
    return units;
}

void BM_ClassRecordFloor(benchmark::State& state)
{
    auto& units = Units();
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (auto& u : units) sum += reinterpret_cast<uintptr_t>(u->GetRuntimeClass()) >> 4;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ClassRecordFloor);

void BM_ByName(benchmark::State& state)
{
    auto& units = Units();
    for (auto _ : state) {
        int n = 0;
        for (auto& u : units) n += IsUnitOfClass(u.get(), "CVehicle") + IsUnitOfClass(u.get(), "CBuilding");
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_ByName);

void BM_ByRecord(benchmark::State& state)
{
    auto& units = Units();
    for (auto _ : state) {
        int n = 0;
        for (auto& u : units) n += IsUnitOfKind(u.get(), UnitKind::Vehicle) + IsUnitOfKind(u.get(), UnitKind::Building);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_ByRecord);

void BM_CrossCast(benchmark::State& state)
{
    auto& units = Units();
    for (auto _ : state) {
        int n = 0;
        for (auto& u : units) n += dynamic_cast<VehicleFields*>(u.get()) != nullptr;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_CrossCast);

void BM_AsVehicle(benchmark::State& state)
{
    auto& units = Units();
    for (auto _ : state) {
        int n = 0;
        for (auto& u : units) n += AsVehicle(*u) != nullptr;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_AsVehicle);

}  // namespace

int main(int argc, char** argv)
{
    return bench::RunWithRatios(argc, argv, [](const bench::TimesReporter& times) {
        const double floor = times.Time("BM_ClassRecordFloor");
        auto ratio = [&](const char* name) { return floor > 0 ? times.Time(name) / floor : 0.0; };
        std::printf("Two kind tests of %d units / reading their class records:\n", kUnits);
        std::printf("  by name (IsUnitOfClass)   %.2f\n", ratio("BM_ByName"));
        std::printf("  by record (IsUnitOfKind)  %.2f\n", ratio("BM_ByRecord"));
        std::printf("Vehicle fields of %d units / reading their class records:\n", kUnits);
        std::printf("  cross-cast                %.2f\n", ratio("BM_CrossCast"));
        std::printf("  AsVehicle                 %.2f\n", ratio("BM_AsVehicle"));
    });
}
