// Drawing speed of the 16-bit drawing context, one primitive per call, and
// of presenting a whole 640x480 frame (the window's pixels sent to a window
// twice the size), each beside memcpy of the same number of bytes,
// measured in the same run.
//
// Primitives come from fixed tables of random shapes that reach past a clip
// rectangle narrowed by 16 pixels on every side, so the clipping paths are
// part of every figure.  Counters:
//   px         pixels one call writes, on average (text: its box; presenting:
//              the 640x480 frame)
//   of_memcpy  time of one call / memcpy time for those bytes (1 = as fast
//              as copying the pixels it writes, 10 = ten times slower)
//   Mpx_per_s  millions of pixels written per second
// Presenting runs on SDL's X11 video driver only, so that every figure of it
// comes from one driver: it needs an X server (xvfb-run works) and is skipped
// without one.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "engine/draw16.h"
#include "engine/palette.h"
#include "platform/display.h"
#include "platform/text.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kShapes = 256;
constexpr uint16_t kColour = 0x07E0;

struct Rng {
    uint32_t x;
    int Below(int n)
    {
        x = x * 1664525u + 1013904223u;
        return static_cast<int>((x >> 8) % static_cast<uint32_t>(n));
    }
    int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
};

// Median time of five runs of `reps` calls, in nanoseconds per call.
template <typename Fn>
double MedianNsPerCall(int reps, Fn fn)
{
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < reps; ++i) fn(i);
        const auto t1 = std::chrono::steady_clock::now();
        runs.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / reps);
    }
    return bench::Median(runs);
}

double MemcpyNs(size_t bytes)
{
    static std::vector<uint8_t> from(kWidth * kHeight * 2, 0x5A), to(kWidth * kHeight * 2);
    bytes = std::clamp<size_t>(bytes, 1, from.size());
    const int reps = static_cast<int>(std::clamp<size_t>((64u << 20) / bytes, 16, 100000));
    return MedianNsPerCall(reps, [&](int) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    });
}

using Clock = std::chrono::steady_clock;

// Sets the counters from the wall time of the whole timed loop: pixels per
// call, speed beside memcpy of the same bytes, millions of pixels a second.
void SetCounters(benchmark::State& state, Clock::time_point start, double pixelsPerCall, double copyNs)
{
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double perCallNs = 1e9 * seconds / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.SetItemsProcessed(state.iterations());
    state.counters["px"] = pixelsPerCall;
    state.counters["of_memcpy"] = copyNs > 0 ? perCallNs / copyNs : 0.0;
    state.counters["Mpx_per_s"] = pixelsPerCall * 1e3 / perCallNs;
}

// A 640x480 16-bit canvas published in g_drawState, clip rectangle 16 pixels
// in from every edge.
class Canvas {
public:
    Canvas() : m_pixels(static_cast<size_t>(kWidth) * kHeight, 0)
    {
        BuildPixelTables(nullptr, 0xF800, 0x07E0, 0x001F);
        g_drawState.surface = m_pixels.data();
        CDraw16::SetSurface(kWidth, kHeight, kWidth);
        g_drawState.clipLeft = 16;
        g_drawState.clipTop = 16;
        g_drawState.clipRight = kWidth - 17;
        g_drawState.clipBottom = kHeight - 17;
    }
    ~Canvas() { g_drawState.surface = nullptr; }
    void Clear() { std::fill(m_pixels.begin(), m_pixels.end(), 0); }
    int64_t CountDrawn() const
    {
        return std::count_if(m_pixels.begin(), m_pixels.end(), [](uint16_t p) { return p != 0; });
    }

private:
    std::vector<uint16_t> m_pixels;
};

// Runs draw(i) over the shape table and sets the counters; `draw` must write
// non-zero pixels only.
template <typename Draw>
void MeasureShapes(benchmark::State& state, Draw draw)
{
    Canvas canvas;
    int64_t pixels = 0;
    for (int i = 0; i < kShapes; ++i) {
        canvas.Clear();
        draw(i);
        pixels += canvas.CountDrawn();
    }
    const double perCall = static_cast<double>(pixels) / kShapes;
    const double copyNs = MemcpyNs(static_cast<size_t>(perCall * 2));

    int i = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        draw(i);
        i = (i + 1) % kShapes;
        benchmark::ClobberMemory();
    }
    SetCounters(state, start, perCall, copyNs);
}

void BM_ClippedLine(benchmark::State& state)
{
    struct Line { int x1, y1, x2, y2; };
    std::vector<Line> lines(kShapes);
    Rng rng{7};
    for (Line& l : lines)
        l = {rng.Between(-200, kWidth + 200), rng.Between(-200, kHeight + 200), rng.Between(-200, kWidth + 200),
             rng.Between(-200, kHeight + 200)};
    MeasureShapes(state, [&](int i) {
        const Line& l = lines[static_cast<size_t>(i)];
        CDraw16::DrawClippedLine(l.x1, l.y1, l.x2, l.y2, kColour);
    });
}

struct Box { int x, y, w, h; };

// The same table of rectangles for every rectangle primitive; the template
// argument keeps the call direct, as in the game.
template <void (*Rect)(int, int, int, int, uint16_t)>
void MeasureRects(benchmark::State& state)
{
    std::vector<Box> boxes(kShapes);
    Rng rng{11};
    for (Box& b : boxes) b = {rng.Between(-64, kWidth), rng.Between(-64, kHeight), rng.Between(8, 160), rng.Between(8, 120)};
    MeasureShapes(state, [&](int i) {
        const Box& b = boxes[static_cast<size_t>(i)];
        Rect(b.x, b.y, b.w, b.h, kColour);
    });
}

void BM_FillRect(benchmark::State& state) { MeasureRects<CDraw16::FillRect>(state); }
void BM_BlendFillRect(benchmark::State& state) { MeasureRects<CDraw16::BlendFillRect>(state); }
void BM_FrameRect(benchmark::State& state) { MeasureRects<CDraw16::FrameRect>(state); }

// Filled and outlined polygons of 3 to 8 vertices around a centre, some
// reaching past the clip rectangle.
void BM_Polygon(benchmark::State& state)
{
    std::vector<std::vector<int>> polygons(kShapes);
    Rng rng{23};
    for (auto& poly : polygons) {
        const int n = rng.Between(3, 8);
        const int cx = rng.Between(-40, kWidth + 40), cy = rng.Between(-40, kHeight + 40);
        const int radius = rng.Between(20, 120);
        for (int k = 0; k < n; ++k) {
            const double a = 6.283185307179586 * (k + rng.Below(50) / 100.0) / n;
            const int r = radius / 2 + rng.Below(radius / 2 + 1);
            poly.push_back(cx + static_cast<int>(r * std::cos(a)));
            poly.push_back(cy + static_cast<int>(r * std::sin(a)));
        }
    }
    MeasureShapes(state, [&](int i) {
        const auto& poly = polygons[static_cast<size_t>(i)];
        CDraw16::FillPolygon(static_cast<int>(poly.size() / 2), poly.data(), kColour, kColour);
    });
}

void BM_Circle(benchmark::State& state)
{
    std::vector<Box> circles(kShapes);
    Rng rng{31};
    for (Box& c : circles) c = {rng.Between(-40, kWidth + 40), rng.Between(-40, kHeight + 40), rng.Between(2, 80), 0};
    MeasureShapes(state, [&](int i) {
        const Box& c = circles[static_cast<size_t>(i)];
        CDraw16::DrawCircle(c.x, c.y, c.w, kColour, kColour);
    });
}

// One line of panel text through a device context, as the game draws its
// status lines: transparent, then opaque on a background colour.
void Text(benchmark::State& state, bool transparent)
{
    if (plat::FontFileForFace("Arial", false, false).empty()) {
        state.SkipWithError("no font file for Arial (fonts-liberation2)");
        return;
    }
    plat::DisplayOptions options;
    options.backend = plat::DisplayBackend::Headless;
    auto display = plat::Display::Create(options);
    if (!display) {
        state.SkipWithError("no display");
        return;
    }
    BuildPixelTables(nullptr, 0xF800, 0x07E0, 0x001F);
    plat::Surface* surface = nullptr;
    display->CreateSurface(kWidth, kHeight, &surface);
    plat::DC* dc = nullptr;
    surface->GetDC(&dc);
    std::unique_ptr<plat::Font, void (*)(plat::Font*)> font(CreateGameFont("Arial", -14, false, false, false),
                                                             plat::DeleteFont);
    const std::string line = "Credits: 001250  Units: 17/40";
    const int width = CDraw16::DrawText(dc, font.get(), 20, 20, line, 0x00FFFFFF, 1, 0, plat::TA_LEFT);
    plat::TextMetrics metrics;
    dc->SelectFont(font.get());
    dc->GetTextMetrics(&metrics);
    dc->SelectFont(nullptr);
    // Every pixel of the text's box is read and may be written.
    const double boxPixels = static_cast<double>(width) * metrics.height;
    const double copyNs = MemcpyNs(static_cast<size_t>(boxPixels * 2));

    int i = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        const int x = 20 + (i & 63) * 8, y = 20 + (i & 31) * 12;
        benchmark::DoNotOptimize(
            CDraw16::DrawText(dc, font.get(), x, y, line, 0x00FFFFFF, transparent ? 1 : 0, 0x00400000, plat::TA_LEFT));
        ++i;
    }
    SetCounters(state, start, boxPixels, copyNs);
    surface->ReleaseDC(dc);
}

void BM_TextTransparent(benchmark::State& state) { Text(state, true); }
void BM_TextOpaque(benchmark::State& state) { Text(state, false); }

// The real display on SDL's X11 driver, opened once for the whole run with a
// test pattern on its primary surface: opening a new X connection for every
// repetition now and then fails on a busy X server, and a repetition that
// fails cannot be summed up with the others.
struct Window {
    std::unique_ptr<plat::Display> display;
    plat::Surface* primary = nullptr;
    std::string error;
};

Window& TheWindow()
{
    static Window w = [] {
        Window w;
        plat::DisplayOptions options;
        options.backend = plat::DisplayBackend::Sdl;
        options.title = "Grimvast drawing benchmark";
        setenv("SDL_VIDEODRIVER", "x11", 1);
        w.display = plat::Display::Create(options, &w.error);
        const char* driver = SDL_GetCurrentVideoDriver();
        if (w.display && (!driver || std::strcmp(driver, "x11") != 0)) {
            w.error = std::string("the video driver is ") + (driver ? driver : "none") + ", not x11";
            w.display.reset();
        }
        if (w.display && w.display->CreatePrimarySurface(0, &w.primary) != plat::DD_OK) {
            w.error = "no primary surface";
            w.display.reset();
        }
        if (!w.display) return w;
        // A test pattern, so the upload carries real pixels.
        plat::SurfaceDesc desc;
        w.primary->Lock(&desc);
        for (int y = 0; y < kHeight; ++y) {
            auto* row =
                reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(desc.memory) + static_cast<size_t>(y) * desc.pitch);
            for (int x = 0; x < kWidth; ++x)
                row[x] = static_cast<uint16_t>((x * 31 / kWidth) << 11 | (y * 63 / kHeight) << 5 | ((x ^ y) & 31));
        }
        w.primary->Unlock();
        return w;
    }();
    return w;
}

// Presenting one full frame: the window's pixels, the picture scaled to
// `scale` times 640x480, sent to the window whole.
void BM_PresentFrame(benchmark::State& state)
{
    const int scale = static_cast<int>(state.range(0));
    Window& w = TheWindow();
    if (!w.display) {
        state.SkipWithError(("no X11 display (run under X or xvfb-run): " + w.error).c_str());
        return;
    }
    plat::Display* display = w.display.get();
    SDL_SetWindowSize(static_cast<SDL_Window*>(display->NativeWindow()), kWidth * scale, kHeight * scale);
    SDL_PumpEvents();
    display->PresentNow();

    const double copyNs = MemcpyNs(static_cast<size_t>(kWidth) * kHeight * 2);
    const auto start = Clock::now();
    for (auto _ : state) display->PresentNow();
    SetCounters(state, start, static_cast<double>(kWidth) * kHeight, copyNs);

    int outW = 0, outH = 0;
    SDL_GetWindowSizeInPixels(static_cast<SDL_Window*>(display->NativeWindow()), &outW, &outH);
    state.SetLabel(std::string(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "?") + " " +
                   std::to_string(outW) + "x" + std::to_string(outH));
}

void BM_MemcpyFrame(benchmark::State& state)
{
    const size_t bytes = static_cast<size_t>(kWidth) * kHeight * 2;
    bench::CopyLoop(state, bytes);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

}  // namespace

BENCHMARK(BM_ClippedLine);
BENCHMARK(BM_FillRect);
BENCHMARK(BM_BlendFillRect);
BENCHMARK(BM_FrameRect);
BENCHMARK(BM_Polygon);
BENCHMARK(BM_Circle);
BENCHMARK(BM_TextTransparent);
BENCHMARK(BM_TextOpaque);
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();
