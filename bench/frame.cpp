// The frame loop on the headless display: one idle pass of an empty battle
// (a 20 ms step, a render and the present of its dirty cells), and the
// dirty-cell present alone with every cell and with one cell in ten dirty,
// beside memcpy of one 640 x 480 16-bit frame, all measured in the same run.
//
// Counter "of_memcpy" = the time of one operation divided by the time of
// memcpy of a whole frame (1.0: as costly as copying the frame once).
// Goals: a full dirty present within 2 frame copies, a 10% present within
// 0.5, an idle pass of an empty battle within 1.
//
// The SDL presentation (software renderer on SDL's off-screen driver, at
// scale 1 and 2): one frame in which one cell in ten changed, uploaded
// and drawn to the window, beside the same with every cell changed.
// Counter "of_draw" = its time divided by the time of the idle pass above
// (drawing the battle's frame): what showing a frame costs against
// drawing it.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "battlefield/map.h"
#include "bench/bench_util.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "shell/frame_services.h"
#include "shell/game_app.h"
#include "shell/main_frame.h"

namespace {

constexpr size_t kFrameBytes = 640 * 480 * 2;

// The mean time of one frame's memcpy over many warm runs.
double MemcpySeconds()
{
    static const double seconds = [] {
        std::vector<uint8_t> in(kFrameBytes, 0x5A), out(kFrameBytes);
        constexpr int kRuns = 4000;
        for (int i = 0; i < kRuns / 10; ++i) {
            std::memcpy(out.data(), in.data(), in.size());
            benchmark::ClobberMemory();
        }
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kRuns; ++i) {
            std::memcpy(out.data(), in.data(), in.size());
            benchmark::ClobberMemory();
        }
        auto t1 = std::chrono::steady_clock::now();
        return std::chrono::duration<double>(t1 - t0).count() / kRuns;
    }();
    return seconds;
}

template <typename Fn>
void Measure(benchmark::State& state, Fn fn)
{
    const double reference = MemcpySeconds();
    state.counters["of_memcpy"] = bench::MeanSecondsPerCall(state, fn) / reference;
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

// Calls `use` with one idle pass of an empty battle (a 20 ms step, a render
// and the present of its dirty cells on the headless display) as a
// callable; false when the display cannot open.
template <typename Use>
bool WithEmptyBattle(Use use)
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
        plat::Display* display = frame->GetDisplay();
        use([&] {
            plat::AdvanceManualClock(21);
            frame->TickBattle();
            display->Present();
        });
    }
    frame.reset();
    g_map.m_width = g_map.m_height = 0;
    plat::UseRealClock();
    return opened;
}

// The mean time of one idle pass of an empty battle over warm runs.
double DrawSeconds()
{
    static const double seconds = [] {
        double mean = 0;
        WithEmptyBattle([&](auto pass) {
            constexpr int kRuns = 2000;
            for (int i = 0; i < kRuns / 10; ++i) pass();
            const auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < kRuns; ++i) pass();
            mean = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / kRuns;
        });
        return mean;
    }();
    return seconds;
}

// Range 0: the scale (1 or 2); range 1: per cent of the cells changed.
void BM_SdlPresent(benchmark::State& state)
{
    const double draw = DrawSeconds();
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ::setenv("SDL_RENDER_DRIVER", "software", 1);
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
    Measure(state, [&] {
        back->ColorFill(nullptr, ++colour & 0xFFFF);
        for (const plat::Rect& r : cells) primary->Blt(&r, back, &r);
        display->PresentNow();
    });
    state.counters["of_draw"] = draw > 0 ? state.counters["of_memcpy"] * MemcpySeconds() / draw : 0;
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
BENCHMARK(BM_DirtyCellPresent)->Arg(100)->Arg(10);
BENCHMARK(BM_SdlPresent)->Args({1, 10})->Args({1, 100})->Args({2, 10})->Args({2, 100});
