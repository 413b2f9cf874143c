// Pieces the benchmark programs share: a random sequence for test data, the
// memcpy reference loop, the mean time of a hand-timed loop, a summary of
// per-step times, the median, and a console reporter that keeps each
// benchmark's time so a program can print its ratios after the run.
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

// Mean, 99th percentile and worst of per-step times in seconds (all 0 when
// there are none).  Sorts `seconds`.
struct StepTimes {
    double mean = 0, p99 = 0, worst = 0;
};
inline StepTimes SummarizeSteps(std::vector<double>& seconds)
{
    StepTimes t;
    if (seconds.empty()) return t;
    std::sort(seconds.begin(), seconds.end());
    double sum = 0;
    for (double s : seconds) sum += s;
    t.mean = sum / static_cast<double>(seconds.size());
    t.p99 = seconds[std::min(seconds.size() - 1, seconds.size() * 99 / 100)];
    t.worst = seconds.back();
    return t;
}

// The median of `values` (the mean of the middle two for an even count);
// 0 when there are none.  Reorders `values`.
inline double Median(std::vector<double>& values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The console output plus each benchmark's real time a run in its display
// unit, by registered name.  With repetitions the median run counts: the
// fastest would show only the luckiest moment of a shared machine.  When
// only the aggregates of repetitions are reported
// (--benchmark_report_aggregates_only or --benchmark_display_aggregates_only)
// the library's median stands in.  Counters are the medians of the runs'
// own the same way.
class TimesReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            const std::string name = r.run_name.function_name;
            const double t = r.GetAdjustedRealTime();
            if (r.run_type == Run::RT_Iteration) {
                m_times[name].push_back(t);
                for (const auto& [counter, value] : r.counters) m_counters[name][counter].push_back(value.value);
            } else if (r.aggregate_name == "median") {
                m_medians[name] = t;
                m_medianCounters[name] = r.counters;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // 0 for a benchmark that did not run.
    double Time(const std::string& name) const
    {
        auto it = m_times.find(name);
        if (it != m_times.end()) {
            std::vector<double> runs = it->second;
            return Median(runs);
        }
        auto m = m_medians.find(name);
        return m == m_medians.end() ? 0.0 : m->second;
    }
    // The median of a counter over the runs; 0 when missing.
    double Counter(const std::string& name, const std::string& counter) const
    {
        if (auto it = m_counters.find(name); it != m_counters.end()) {
            if (auto c = it->second.find(counter); c != it->second.end()) {
                std::vector<double> values = c->second;
                return Median(values);
            }
        }
        if (auto it = m_medianCounters.find(name); it != m_medianCounters.end()) {
            if (auto c = it->second.find(counter); c != it->second.end()) return c->second.value;
        }
        return 0.0;
    }
    std::map<std::string, double> Times() const
    {
        std::map<std::string, double> all = m_medians;
        for (const auto& entry : m_times) all[entry.first] = Time(entry.first);
        return all;
    }

private:
    std::map<std::string, std::vector<double>> m_times;
    std::map<std::string, std::map<std::string, std::vector<double>>> m_counters;
    std::map<std::string, double> m_medians;
    std::map<std::string, benchmark::UserCounters> m_medianCounters;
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
