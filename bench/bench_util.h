// Pieces the benchmark programs share: a random sequence for test data, the
// memcpy reference loop, the mean time of a hand-timed loop, and a console
// reporter that keeps each benchmark's time so a program can print its
// ratios after the run.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

// A fixed sequence of pseudo-random numbers for building test data: a linear
// congruential generator giving the top 24 bits of its state.
struct Rng {
    uint32_t x;
    uint32_t Next()
    {
        x = x * 1664525u + 1013904223u;
        return x >> 8;
    }
    int Below(int n) { return (int)(Next() % (uint32_t)n); }
};

// Benchmark body: one memcpy of `bytes` bytes an iteration, the reference
// the other benchmarks of a program are measured against.
inline void CopyLoop(benchmark::State& state, size_t bytes)
{
    std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

// Runs `fn` once an iteration, timing each call by itself; returns the mean
// seconds of one call.
template <typename Fn>
double MeanSecondsPerCall(benchmark::State& state, Fn&& fn)
{
    double total = 0;
    int64_t n = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        const auto t1 = std::chrono::steady_clock::now();
        total += std::chrono::duration<double>(t1 - t0).count();
        ++n;
    }
    return total / static_cast<double>(std::max<int64_t>(n, 1));
}

// The console output plus each benchmark's real time a run in its display
// unit, by registered name.  With repetitions the fastest run counts: on a
// shared machine the slower ones measure the other load.
class TimesReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration) continue;
            const std::string name = r.run_name.function_name;
            const double t = r.GetAdjustedRealTime();
            auto it = m_times.find(name);
            if (it == m_times.end() || t < it->second) m_times[name] = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // 0 for a benchmark that did not run.
    double Time(const std::string& name) const
    {
        auto it = m_times.find(name);
        return it == m_times.end() ? 0.0 : it->second;
    }
    const std::map<std::string, double>& Times() const { return m_times; }

private:
    std::map<std::string, double> m_times;
};

// main() of a program that prints a ratio table: runs the registered
// benchmarks as the command line asks, then `printRatios` with their times.
inline int RunWithRatios(int argc, char** argv, const std::function<void(const TimesReporter&)>& printRatios)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
