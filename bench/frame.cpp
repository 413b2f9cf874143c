// The frame loop on the headless display: one idle pass of an empty battle
// (a 20 ms step, a render and the present of its dirty cells), one busy
// frame (255 warriors moving and turning and 300 effects in flight over the
// whole view, drawn and presented), and the dirty-cell present alone with
// every cell and with one cell in ten dirty, beside memcpy of one 640 x 480
// 16-bit frame, all measured in the same run.
//
// Counter "of_memcpy" = the time of one operation divided by the time of
// memcpy of a whole frame (1.0: as costly as copying the frame once), the
// copy timed in a warm loop right before and after each case ("memcpy_us").
// Goals: a full dirty present within 2 frame copies, a 10% present within
// 0.5, an idle pass of an empty battle within 1.
//
// The SDL presentation (SDL's off-screen driver, at scale 1 and 2): one
// frame in which one cell in ten changed, scaled and converted into the
// window's pixels and sent to it, beside the same with every cell changed.
// Counter "of_draw" = its time divided by the time of drawing the busy
// frame above: what showing a frame costs against drawing it.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "effects/effect.h"
#include "battlefield/map.h"
#include "bench/bench_scene.h"
#include "bench/bench_util.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "shell/frame_services.h"
#include "shell/game_app.h"
#include "shell/main_frame.h"

namespace {

constexpr size_t kFrameBytes = 640 * 480 * 2;

// The reference: memcpy of one 640 x 480 16-bit frame in a warm loop, the
// median per copy of five loops of 200.
double MemcpySeconds()
{
    static std::vector<uint8_t> in(kFrameBytes, 0x5A), out(kFrameBytes);
    std::vector<double> loops;
    for (int loop = 0; loop < 5; ++loop) {
        constexpr int kCopies = 200;
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kCopies; ++i) {
            std::memcpy(out.data(), in.data(), in.size());
            benchmark::ClobberMemory();
        }
        loops.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / kCopies);
    }
    return bench::Median(loops);
}

// The reference of one case, measured right before and right after its
// timed loop (never once for the whole run: a shared machine's load drifts).
class BesideReference {
public:
    BesideReference() : m_before(MemcpySeconds()) {}
    // Sets "of_memcpy" (the mean seconds of a call over the reference) and
    // "memcpy_us".
    void SetRatio(benchmark::State& state, double seconds) const
    {
        const double reference = (m_before + MemcpySeconds()) / 2;
        state.counters["of_memcpy"] = reference > 0 ? seconds / reference : 0.0;
        state.counters["memcpy_us"] = reference * 1e6;
    }

private:
    double m_before;
};

// Times `fn` once an iteration; sets the ratio to the reference and returns
// the mean seconds of one call.
template <typename Fn>
double Measure(benchmark::State& state, Fn fn)
{
    const BesideReference reference;
    const double seconds = bench::MeanSecondsPerCall(state, fn);
    reference.SetRatio(state, seconds);
    return seconds;
}

void SetUpBattlefield()
{
    g_map.ClearPlanes();
    g_map.m_width = 20;
    g_map.m_height = 15;
    g_map.m_viewCols = 20;
    g_map.m_viewRows = 15;
    g_map.m_scrollX = g_map.m_scrollY = 0;
}

struct EmptyBattle : FrameServices {
    bool IsDocumentNamed() override { return true; }
    bool GetCursorPoint(int*, int*) override { return false; }
    bool LoadCursors() override { return true; }
    void ShowMouseCursor(bool) override {}
};

// A main frame on the headless display in a running battle, handed to
// `use`; false when the display cannot open.
template <typename Use>
bool WithBattleFrame(Use use)
{
    plat::UseManualClock(0x10000);
    SetUpBattlefield();
    g_testMode = 1;
    g_gameMode = kModeSingle;
    g_appState = kStateBattle;
    auto frame = std::make_unique<CMainFrame>();
    frame->SetServices(std::make_unique<EmptyBattle>());
    frame->m_displayOptions.backend = plat::DisplayBackend::Headless;
    const bool opened = frame->InitDisplay();
    if (opened) {
        frame->ResetGameClock();
        frame->SetGameRunning(1);
        use(*frame);
    }
    frame.reset();
    g_map.m_width = g_map.m_height = 0;
    plat::UseRealClock();
    return opened;
}

// Calls `use` with one idle pass of an empty battle (a 20 ms step, a render
// and the present of its dirty cells on the headless display) as a
// callable; false when the display cannot open.
template <typename Use>
bool WithEmptyBattle(Use use)
{
    return WithBattleFrame([&](CMainFrame& frame) {
        plat::Display* display = frame.GetDisplay();
        use([&] {
            plat::AdvanceManualClock(21);
            frame.TickBattle();
            display->Present();
        });
    });
}

int g_effectNow = 1000;
EffectClock BusyEffectClock() { return EffectClock{g_effectNow, 0.001f}; }

// Calls `use` with two callables for a busy frame: `move` (every warrior
// a pixel on and a turn further, the effects a 20 ms step on, launched
// again when they have flown off) and `draw` (the frame drawn and its cells
// presented on the headless display).  Units and effects cover every cell
// of the view, so all of it is drawn.  False when the display cannot open.
template <typename Use>
bool WithBusyBattle(Use use)
{
    constexpr int kWarriors = 255, kEffectPairs = 150, kRelaunchPasses = 150;
    return WithBattleFrame([&](CMainFrame& frame) {
        g_map.m_width = g_map.m_height = 64;
        g_map.m_scrollX = g_map.m_scrollY = 20;
        std::mt19937 rng(7);
        bench::RandomTerrain(rng, 60);
        g_unitTable.ClearAll();
        bench::PlaceWarriors(kWarriors);
        SetEffectClockProvider(&BusyEffectClock);
        bench::LaunchEffects(kEffectPairs, &g_effectNow);
        plat::Display* display = frame.GetDisplay();
        int pass = 0;
        auto move = [&] {
            const int dx = (pass & 16) ? -1 : 1;
            for (int id = 1; id <= kWarriors; ++id)
                if (auto* u = static_cast<CWarrior*>(g_unitTable.GetUnit(id))) {
                    u->SetPos(u->pos.x + dx, u->pos.y);
                    u->heading = static_cast<uint8_t>(u->heading + 32);
                }
            if (++pass % kRelaunchPasses == 0)
                bench::LaunchEffects(kEffectPairs, &g_effectNow);
            g_effectNow += 20;
            g_effectList.UpdateAll(g_effectNow);
            g_map.SetCellFlags(CELL_REDRAW_BOTH);
        };
        auto draw = [&] {
            frame.RenderFrame(nullptr);
            display->Present();
        };
        use(move, draw);
        g_effectList.Reset();
        SetEffectClockProvider(nullptr);
        g_unitTable.ClearAll();
        SetUnitDrawContextProvider(nullptr);
    });
}

// The mean seconds of `draw` over the state's iterations, each after a
// `move` that is not timed; sets the ratio to the reference.
template <typename Move, typename Draw>
double MeanDrawSeconds(benchmark::State& state, Move& move, Draw& draw)
{
    const BesideReference reference;
    double total = 0;
    int64_t n = 0;
    for (auto _ : state) {
        move();
        const auto t0 = std::chrono::steady_clock::now();
        draw();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++n;
    }
    const double seconds = total / static_cast<double>(std::max<int64_t>(n, 1));
    reference.SetRatio(state, seconds);
    return seconds;
}

// The mean time of drawing one busy frame over warm runs.
double DrawSeconds()
{
    static const double seconds = [] {
        double total = 0;
        WithBusyBattle([&](auto& move, auto& draw) {
            constexpr int kRuns = 1000;
            for (int i = 0; i < kRuns / 10; ++i) {
                move();
                draw();
            }
            for (int i = 0; i < kRuns; ++i) {
                move();
                const auto t0 = std::chrono::steady_clock::now();
                draw();
                total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            }
            total /= kRuns;
        });
        return total;
    }();
    return seconds;
}

// Range 0: the scale (1 or 2); range 1: per cent of the cells changed.
void BM_SdlPresent(benchmark::State& state)
{
    const double draw = DrawSeconds();
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    plat::DisplayOptions options;
    options.backend = plat::DisplayBackend::Sdl;
    std::string error;
    auto display = plat::Display::Create(options, &error);
    plat::Surface *primary = nullptr, *back = nullptr;
    if (!display || display->CreatePrimarySurface(0, &primary) != plat::DD_OK ||
        display->CreateSurface(640, 480, &back) != plat::DD_OK) {
        state.SkipWithError(("no SDL display: " + error).c_str());
        return;
    }
    const int scale = static_cast<int>(state.range(0));
    SDL_SetWindowSize(static_cast<SDL_Window*>(display->NativeWindow()), 640 * scale, 480 * scale);
    display->PresentNow();
    const int percent = static_cast<int>(state.range(1));
    std::vector<plat::Rect> cells;
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 20; ++x)
            if ((x * 7 + y * 13) % 100 < percent) cells.push_back({x * 32, y * 32, x * 32 + 32, y * 32 + 32});
    uint32_t colour = 0;
    const double present = Measure(state, [&] {
        back->ColorFill(nullptr, ++colour & 0xFFFF);
        for (const plat::Rect& r : cells) primary->Blt(&r, back, &r);
        display->PresentNow();
    });
    state.counters["of_draw"] = draw > 0 ? present / draw : 0;
    state.counters["changed_cells"] = double(cells.size());
}

void BM_Memcpy(benchmark::State& state)
{
    std::vector<uint8_t> in(kFrameBytes, 0x5A), out(kFrameBytes);
    Measure(state, [&] {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::ClobberMemory();
    });
}

void BM_IdlePassEmptyBattle(benchmark::State& state)
{
    if (!WithEmptyBattle([&](auto pass) { Measure(state, pass); })) state.SkipWithError("no display");
}

void BM_BusyFrame(benchmark::State& state)
{
    const bool opened = WithBusyBattle([&](auto& move, auto& draw) { MeanDrawSeconds(state, move, draw); });
    if (!opened) state.SkipWithError("no display");
}

// Every cell (range 100) or one in ten (range 10) stays dirty: it carries the
// other frame's bit, which the present leaves set.
void BM_DirtyCellPresent(benchmark::State& state)
{
    plat::DisplayOptions options;
    options.backend = plat::DisplayBackend::Headless;
    auto display = plat::Display::Create(options);
    plat::Surface *primary = nullptr, *back = nullptr;
    if (!display || display->CreatePrimarySurface(0, &primary) != plat::DD_OK ||
        display->CreateSurface(640, 480, &back) != plat::DD_OK) {
        state.SkipWithError("no display");
        return;
    }
    back->ColorFill(nullptr, 0x1234);
    SetUpBattlefield();
    const int percent = static_cast<int>(state.range(0));
    int dirty = 0;
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 20; ++x)
            if ((x * 7 + y * 13) % 100 < percent) {
                g_map.m_cellFlags[MapIndex(x, y)] = CELL_REDRAW_B;
                ++dirty;
            }
    g_map.m_redrawMask = CELL_REDRAW_A;
    Measure(state, [&] {
        benchmark::DoNotOptimize(CopyDirtyCells(g_map, primary, back, 0, 20, 0, 15, 0, 0));
    });
    state.counters["dirty_cells"] = dirty;
    g_map.ClearPlanes();
    g_map.m_width = g_map.m_height = 0;
}

}  // namespace

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_IdlePassEmptyBattle);
BENCHMARK(BM_BusyFrame);
BENCHMARK(BM_DirtyCellPresent)->Arg(100)->Arg(10);
BENCHMARK(BM_SdlPresent)->Args({1, 10})->Args({1, 100})->Args({2, 10})->Args({2, 100});
