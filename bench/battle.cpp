// A whole battle step: eight computer players of the attacking
// personality, each with its headquarters and a full id block of armed
// warriors (254 units on a 64 x 64 battlefield), fight on the headless
// battle clock.  Every 20 ms step updates the effects and units; every
// 500 ms the periodic pass runs the visibility, the target scans, the clock
// evaluation and the computer players' think.  After fifty seconds, when
// the first attacks are under way and nearly every unit still stands, each
// of the next 3000 steps is timed by itself.
//
// Reported: the mean and 99th percentile step as a share of the 20 ms step
// budget (target: mean under 1 ms, a share of 0.05), and the peak resident
// memory of the process (target: under 64 MB).
//
// A stock battle: "[8] Free For All" played for ten minutes of game time by
// computer players on every side (as the stock battle tests play it), each
// of its 30000 steps timed in CPU time of this thread, so that the other
// load of a shared machine does not count.  Reported: the worst step
// (target: under 1 ms of CPU), the 99th percentile and the mean, and the
// game time of the worst step.  The battle plays the same way every time, so
// each step's fastest time over the repetitions is its own work; the worst
// of those is reported as well: a virtual machine's thread time still counts
// the moments its processor was lent elsewhere, and the slowest single step
// of a run is mostly such a moment.
//
// The data set (terrain sets, art, stock battlefields) comes from
// GRIMVAST_BENCH_DATA, else from "data" beside the build's bench directory.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "shell/game_app.h"
#include "tools/battle_runner.h"
#include "units/unit_table.h"

namespace {

constexpr double kStepBudgetSeconds = 0.020;
constexpr int kWarmupSteps = 2500;   // fifty seconds: the first attacks are under way

std::string g_dataDir;
double g_meanShare = 0, g_p99Share = 0, g_peakMb = 0;
int g_units = 0;

std::string DataDir()
{
    if (const char* d = std::getenv("GRIMVAST_BENCH_DATA")) return d;
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (self.parent_path().parent_path() / "data").string();
}

double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;   // kilobytes on Linux
}

void BM_BattleStep(benchmark::State& state)
{
    HeadlessBattle battle(g_dataDir);
    const std::string file = (std::filesystem::temp_directory_path() / "gv_bench_battle.bfd").string();
    SkirmishSetup setup;
    setup.width = setup.height = 64;
    setup.players = 8;
    setup.warriors = 31;   // fills each player's block of 32 ids
    std::string error;
    if (!WriteSkirmishBattle(setup, file, &error) || !battle.Load(file, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::filesystem::remove(file);
    battle.GiveSidesToComputerPlayers(3);   // the attacking personality
    battle.Run(kWarmupSteps);
    g_units = 0;
    for (int id = 1; id <= g_unitTable.GetHighestId(); ++id) g_units += g_unitTable.GetSlot(id) != nullptr;

    std::vector<double> steps;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        battle.Run(1);
        steps.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    const bench::StepTimes times = bench::SummarizeSteps(steps);
    g_meanShare = times.mean / kStepBudgetSeconds;
    g_p99Share = times.p99 / kStepBudgetSeconds;
    g_peakMb = PeakMegabytes();
    state.counters["units"] = g_units;
    state.counters["mean_share"] = g_meanShare;
    state.counters["p99_share"] = g_p99Share;
    state.counters["peak_MB"] = g_peakMb;
}
BENCHMARK(BM_BattleStep)->Iterations(3000)->Unit(benchmark::kMicrosecond);

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

constexpr int kStockSteps = 30000;   // ten minutes of game time
// The worst, 99th percentile and mean step of every repetition, and the game
// second of the worst.
std::vector<double> g_stockWorst, g_stockP99, g_stockMean, g_stockWorstAt;
// Each step's fastest time over the repetitions.
std::vector<double> g_stockFastest;

void BM_FreeForAllTenMinutes(benchmark::State& state)
{
    const std::string file = g_dataDir + "/Maps/[8] Free For All.BFD";
    for (auto _ : state) {
        state.PauseTiming();
        HeadlessBattle battle(g_dataDir);
        std::string error;
        if (!battle.Load(file, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        battle.GiveSidesToComputerPlayers(2);
        g_appState = kStateBattle;
        state.ResumeTiming();
        std::vector<double> steps;
        steps.reserve(kStockSteps);
        double worst = 0, worstAt = 0;
        for (int step = 0; step < kStockSteps; ++step) {
            const double t0 = ThreadCpuSeconds();
            battle.Run(1);
            const double t = ThreadCpuSeconds() - t0;
            steps.push_back(t);
            if (t > worst) {
                worst = t;
                worstAt = (step + 1) * 0.020;
            }
        }
        if (g_stockFastest.empty()) g_stockFastest = steps;
        for (int step = 0; step < kStockSteps; ++step) g_stockFastest[step] = std::min(g_stockFastest[step], steps[step]);
        const bench::StepTimes times = bench::SummarizeSteps(steps);
        g_stockWorst.push_back(times.worst);
        g_stockP99.push_back(times.p99);
        g_stockMean.push_back(times.mean);
        g_stockWorstAt.push_back(worstAt);
        state.counters["worst_ms"] = times.worst * 1e3;
        state.counters["p99_ms"] = times.p99 * 1e3;
        state.counters["mean_ms"] = times.mean * 1e3;
        state.counters["worst_at_s"] = worstAt;
    }
}
BENCHMARK(BM_FreeForAllTenMinutes)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    g_dataDir = DataDir();
    return bench::RunWithRatios(argc, argv, [](const bench::TimesReporter&) {
        std::printf("\nBattle step, %d units, 8 computer players (budget 20 ms a step):\n", g_units);
        std::printf("  mean  %.3f ms  = %.4f of the budget (target under 1 ms, 0.05)\n", g_meanShare * 20.0, g_meanShare);
        std::printf("  p99   %.3f ms  = %.4f of the budget\n", g_p99Share * 20.0, g_p99Share);
        std::printf("  peak resident memory %.1f MB (target under 64 MB)\n", g_peakMb);
        if (!g_stockWorst.empty()) {
            std::printf("\n\"[8] Free For All\", ten minutes, CPU time of a step (medians of the repetitions):\n");
            std::printf("  worst %.3f ms (target under 1 ms), at %.1f s of game time\n",
                        bench::Median(g_stockWorst) * 1e3, bench::Median(g_stockWorstAt));
            std::printf("  p99   %.3f ms\n", bench::Median(g_stockP99) * 1e3);
            std::printf("  mean  %.3f ms\n", bench::Median(g_stockMean) * 1e3);
            const auto worst = std::max_element(g_stockFastest.begin(), g_stockFastest.end());
            std::printf("  worst of each step's fastest of %zu repetitions %.3f ms, at %.1f s of game time\n",
                        g_stockWorst.size(), *worst * 1e3, double(worst - g_stockFastest.begin() + 1) * 0.020);
        }
    });
}
