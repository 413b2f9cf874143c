#include "platform/display.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "engine/draw16.h"
#include "platform/text.h"
#include "support/png_read.h"
#include "support/temp_dir.h"
#include "support/test_process.h"

namespace {

using namespace plat;

std::unique_ptr<Display> OpenHeadless(bool format555 = false, uint32_t videoMemory = 0)
{
    DisplayOptions options;
    options.backend = DisplayBackend::Headless;
    options.format555 = format555;
    options.videoMemoryBytes = videoMemory;
    std::string error;
    auto display = Display::Create(options, &error);
    EXPECT_TRUE(display) << error;
    return display;
}

uint16_t Pixel(Surface* s, int x, int y)
{
    uint16_t v;
    std::memcpy(&v, s->Memory() + static_cast<size_t>(y) * s->PitchBytes() + 2 * x, 2);
    return v;
}

void SetPixel(Surface* s, int x, int y, uint16_t v)
{
    std::memcpy(s->Memory() + static_cast<size_t>(y) * s->PitchBytes() + 2 * x, &v, 2);
}

TEST(DisplayTest, HeadlessFormatsModesAndOneDisplayAtATime)
{
    {
        auto d = OpenHeadless();
        ASSERT_TRUE(d);
        EXPECT_TRUE(d->IsHeadless());
        EXPECT_EQ(Display::Current(), d.get());
        EXPECT_EQ(d->PixelFormat().redMask, 0xF800u);
        EXPECT_EQ(d->PixelFormat().greenMask, 0x07E0u);
        EXPECT_EQ(d->SetDisplayMode(640, 480, 16), DD_OK);
        EXPECT_EQ(d->SetDisplayMode(800, 600, 16), DDERR_UNSUPPORTED);
        EXPECT_EQ(d->SetDisplayMode(640, 480, 8), DDERR_UNSUPPORTED);
        DisplayOptions again;
        again.backend = DisplayBackend::Headless;
        std::string error;
        EXPECT_FALSE(Display::Create(again, &error));
        EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(Display::Current(), nullptr);
    auto d = OpenHeadless(true);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->PixelFormat().redMask, 0x7C00u);
    EXPECT_EQ(d->PixelFormat().greenMask, 0x03E0u);
    EXPECT_EQ(d->PixelFormat().blueMask, 0x001Fu);
    Surface* s = nullptr;
    ASSERT_EQ(d->CreateSurface(4, 4, &s), DD_OK);
    EXPECT_EQ(s->Format().redMask, 0x7C00u);
}

TEST(DisplayTest, VideoMemoryShrinksWithSurfaces)
{
    auto d = OpenHeadless(false, 1228800 + 1000);
    ASSERT_TRUE(d);
    uint32_t total = 0, freeBytes = 0;
    d->GetAvailableVidMem(&total, &freeBytes);
    EXPECT_EQ(total, 1228800u + 1000u);
    EXPECT_EQ(freeBytes, total);
    Surface* primary = nullptr;
    ASSERT_EQ(d->CreatePrimarySurface(1, &primary), DD_OK);
    d->GetAvailableVidMem(&total, &freeBytes);
    EXPECT_EQ(freeBytes, 1000u);
    Surface* more = nullptr;
    ASSERT_EQ(d->CreateSurface(640, 480, &more), DD_OK);
    d->GetAvailableVidMem(nullptr, &freeBytes);
    EXPECT_EQ(freeBytes, 0u);
    Surface* second = nullptr;
    EXPECT_NE(d->CreatePrimarySurface(0, &second), DD_OK);
}

TEST(DisplayTest, LockRulesAndLostSurfaces)
{
    auto d = OpenHeadless();
    ASSERT_TRUE(d);
    Surface* s = nullptr;
    ASSERT_EQ(d->CreateSurface(33, 7, &s), DD_OK);
    SurfaceDesc desc;
    ASSERT_EQ(s->Lock(&desc), DD_OK);
    EXPECT_EQ(desc.width, 33);
    EXPECT_EQ(desc.height, 7);
    EXPECT_GE(desc.pitch, 66);
    EXPECT_EQ(desc.format.bitCount, 16);
    EXPECT_EQ(s->Lock(&desc), DDERR_SURFACEBUSY);
    DC* dc = nullptr;
    EXPECT_EQ(s->GetDC(&dc), DDERR_SURFACEBUSY);
    EXPECT_EQ(s->ColorFill(nullptr, 1), DDERR_SURFACEBUSY);
    EXPECT_EQ(s->Unlock(), DD_OK);
    EXPECT_EQ(s->Unlock(), DDERR_NOTLOCKED);

    ASSERT_EQ(s->ColorFill(nullptr, 0x1234), DD_OK);
    s->InjectLost();
    EXPECT_EQ(s->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(s->Lock(&desc), DDERR_SURFACELOST);
    EXPECT_EQ(s->Restore(), DD_OK);
    EXPECT_EQ(s->IsLost(), DD_OK);
    EXPECT_EQ(Pixel(s, 3, 3), 0);  // contents gone

    s->InjectStillDrawing(2);
    EXPECT_EQ(s->Lock(&desc), DDERR_WASSTILLDRAWING);
    EXPECT_EQ(s->Lock(&desc), DDERR_WASSTILLDRAWING);
    EXPECT_EQ(s->Lock(&desc), DD_OK);
    s->Unlock();

    d->LoseAllSurfaces();
    EXPECT_EQ(s->IsLost(), DDERR_SURFACELOST);
}

TEST(DisplayTest, DrawingContextLockRestoresLostSurfacesAndRefuses8Bit)
{
    auto d = OpenHeadless();
    ASSERT_TRUE(d);
    Surface* s = nullptr;
    ASSERT_EQ(d->CreateSurface(40, 30, &s), DD_OK);
    s->InjectLost();
    EXPECT_EQ(CDraw16::Lock(s), 0);  // restored, but this lock fails
    EXPECT_EQ(s->IsLost(), DD_OK);
    EXPECT_EQ(g_drawState.surface, nullptr);
    s->InjectStillDrawing(5);  // waited out
    ASSERT_EQ(CDraw16::Lock(s), 1);
    EXPECT_EQ(g_drawState.width, 40);
    EXPECT_EQ(g_drawState.pitch, s->PitchBytes() / 2);
    EXPECT_EQ(g_drawState.clipRight, 39);
    EXPECT_EQ(g_drawState.clipBottom, 29);
    CDraw16::FillRect(0, 0, 2, 1, 0x0F0F);
    EXPECT_EQ(CDraw16::Unlock(s), DD_OK);
    EXPECT_EQ(g_drawState.surface, nullptr);
    EXPECT_EQ(Pixel(s, 1, 0), 0x0F0F);

    Surface* eight = nullptr;
    ASSERT_EQ(d->CreateSurface(16, 16, &eight, 8), DD_OK);
    EXPECT_EQ(CDraw16::Lock(eight), 0);
    SurfaceDesc desc;
    EXPECT_EQ(eight->Lock(&desc), DD_OK);  // left unlocked by the refusal
    eight->Unlock();
    CDraw16::FreeRowTable();
}

TEST(DisplayTest, BltCopiesRectanglesAndHandlesOverlap)
{
    auto d = OpenHeadless();
    ASSERT_TRUE(d);
    Surface *a = nullptr, *b = nullptr, *eight = nullptr;
    ASSERT_EQ(d->CreateSurface(20, 10, &a), DD_OK);
    ASSERT_EQ(d->CreateSurface(20, 10, &b), DD_OK);
    ASSERT_EQ(d->CreateSurface(20, 10, &eight, 8), DD_OK);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) SetPixel(a, x, y, static_cast<uint16_t>(y * 100 + x));

    Rect src{2, 1, 7, 4}, dst{10, 5, 15, 8};
    ASSERT_EQ(b->Blt(&dst, a, &src), DD_OK);
    EXPECT_EQ(Pixel(b, 10, 5), 102);
    EXPECT_EQ(Pixel(b, 14, 7), 306);
    EXPECT_EQ(Pixel(b, 15, 7), 0);
    EXPECT_EQ(Pixel(b, 9, 5), 0);

    // Overlapping copies within one surface behave as if through a copy.
    struct Case {
        Rect s, d;
    };
    const Case overlaps[] = {
        {{0, 0, 15, 8}, {3, 2, 18, 10}},  // down and right
        {{3, 2, 18, 10}, {0, 0, 15, 8}},  // up and left
        {{0, 3, 20, 4}, {0, 4, 20, 5}},   // one row down
        {{0, 0, 16, 10}, {4, 0, 20, 10}}, // right within rows
    };
    for (const Case& c : overlaps) {
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x) SetPixel(a, x, y, static_cast<uint16_t>(y * 100 + x));
        std::vector<uint16_t> want(200);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x) want[y * 20 + x] = static_cast<uint16_t>(y * 100 + x);
        for (int y = 0; y < c.s.Height(); ++y)
            for (int x = 0; x < c.s.Width(); ++x)
                want[(c.d.top + y) * 20 + c.d.left + x] = static_cast<uint16_t>((c.s.top + y) * 100 + c.s.left + x);
        ASSERT_EQ(a->Blt(&c.d, a, &c.s), DD_OK);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x) ASSERT_EQ(Pixel(a, x, y), want[y * 20 + x]) << x << "," << y;
    }

    Rect outside{15, 5, 25, 8}, bad{5, 5, 2, 8}, small{0, 0, 3, 3};
    EXPECT_EQ(b->Blt(&outside, a, nullptr), DDERR_INVALIDRECT);
    EXPECT_EQ(b->Blt(nullptr, a, &bad), DDERR_INVALIDRECT);
    EXPECT_EQ(b->Blt(&small, a, &src), DDERR_UNSUPPORTED);
    EXPECT_EQ(b->Blt(nullptr, eight, nullptr), DDERR_UNSUPPORTED);
    EXPECT_EQ(b->Blt(nullptr, nullptr, nullptr), DDERR_INVALIDPARAMS);
    a->InjectLost();
    EXPECT_EQ(b->Blt(nullptr, a, nullptr), DDERR_SURFACELOST);
    b->InjectStillDrawing(1);
    a->Restore();
    EXPECT_EQ(b->Blt(nullptr, a, nullptr), DDERR_WASSTILLDRAWING);
    b->InjectStillDrawing(3);
    EXPECT_EQ(b->Blt(nullptr, a, nullptr, DDBLT_WAIT), DD_OK);
}

TEST(DisplayTest, FlipExchangesBuffersAndPresents)
{
    auto d = OpenHeadless();
    ASSERT_TRUE(d);
    Surface* primary = nullptr;
    ASSERT_EQ(d->CreatePrimarySurface(1, &primary), DD_OK);
    Surface* back = primary->GetAttachedSurface();
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(primary->IsPrimary());
    EXPECT_EQ(back->Flip(), DDERR_NOTFLIPPABLE);
    back->ColorFill(nullptr, 0x1111);
    const int before = d->PresentCount();
    ASSERT_EQ(primary->Flip(), DD_OK);
    EXPECT_EQ(Pixel(primary, 5, 5), 0x1111);
    EXPECT_EQ(Pixel(back, 5, 5), 0);
    EXPECT_EQ(d->PresentCount(), before + 1);
    d->Present();  // nothing changed since
    EXPECT_EQ(d->PresentCount(), before + 1);
    Rect r{0, 0, 8, 8};
    primary->Blt(&r, back, &r);
    d->Present();
    EXPECT_EQ(d->PresentCount(), before + 2);
    d->ReleaseSurface(back);  // belongs to the chain: stays
    EXPECT_EQ(primary->GetAttachedSurface(), back);
    d->ReleaseSurface(primary);
    ASSERT_EQ(d->CreatePrimarySurface(0, &primary), DD_OK);
    EXPECT_EQ(primary->GetAttachedSurface(), nullptr);
}

TEST(DisplayTest, SurfacesSaveAsPng)
{
    TempDir dir;
    for (bool is555 : {false, true}) {
        auto d = OpenHeadless(is555);
        ASSERT_TRUE(d);
        Surface* s = nullptr;
        ASSERT_EQ(d->CreateSurface(5, 3, &s), DD_OK);
        const uint16_t white = is555 ? 0x7FFF : 0xFFFF, red = is555 ? 0x7C00 : 0xF800;
        SetPixel(s, 0, 0, white);
        SetPixel(s, 4, 2, red);
        SetPixel(s, 2, 1, ColorRefToPixel(0x00804020, s->Format()));
        const std::string path = dir.Join(is555 ? "s555.png" : "s565.png");
        ASSERT_TRUE(SaveSurfacePng(*s, path));
        int w = 0, h = 0;
        std::vector<uint8_t> rgb = ReadPngRgb(path, &w, &h);
        ASSERT_EQ(w, 5);
        ASSERT_EQ(h, 3);
        ASSERT_EQ(rgb.size(), 45u);
        EXPECT_EQ(rgb[0], 255);
        EXPECT_EQ(rgb[1], 255);
        EXPECT_EQ(rgb[2], 255);
        const size_t last = (2 * 5 + 4) * 3;
        EXPECT_EQ(rgb[last], 255);
        EXPECT_EQ(rgb[last + 1], 0);
        const size_t mid = (1 * 5 + 2) * 3;
        EXPECT_NEAR(rgb[mid], 0x20, 8);
        EXPECT_NEAR(rgb[mid + 1], 0x40, 8);
        EXPECT_NEAR(rgb[mid + 2], 0x80, 8);
        Surface* eight = nullptr;
        ASSERT_EQ(d->CreateSurface(2, 2, &eight, 8), DD_OK);
        EXPECT_FALSE(SaveSurfacePng(*eight, dir.Join("eight.png")));
        EXPECT_FALSE(SaveSurfacePng(*s, dir.Join("no/such/dir/x.png")));
    }
}

// Without any display the real backend refuses to open rather than run in a
// window nobody can see; only a driver asked for by name may show nothing.
// Each attempt runs in a process of its own: SDL's video drivers leave their
// libraries, connections and environment behind.
TEST(SdlDisplayTest, NoDisplayIsRefusedWithTheReason)
{
    constexpr const char* kAttempt = "GRIMVAST_DISPLAY_ATTEMPT";
    if (std::getenv(kAttempt)) {
        DisplayOptions options;
        options.backend = DisplayBackend::Sdl;
        std::string error;
        const bool opened = Display::Create(options, &error) != nullptr;
        std::_Exit(opened ? 1 : error.empty() ? 2 : 0);
    }
    // 0: refused with a reason; 1: opened; 2: refused without a reason.
    auto attempt = [&](const char* driver) {
        std::vector<std::string> set = {std::string(kAttempt) + "=" + (driver ? driver : "")};
        std::vector<std::string> unset = {"DISPLAY", "WAYLAND_DISPLAY"};
        if (driver)
            set.push_back(std::string("SDL_VIDEODRIVER=") + driver);
        else
            unset.push_back("SDL_VIDEODRIVER");
        const pid_t child = StartTestProcess("SdlDisplayTest.NoDisplayIsRefusedWithTheReason", set, unset);
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(attempt(nullptr), 0);
    // Asked for by name, the driver that shows nothing is the caller's
    // choice (when this SDL has it).
    EXPECT_NE(attempt("offscreen"), 2);
}

// The real backend: opens a window (under Xvfb in CI) and shows a pattern.
TEST(SdlDisplayTest, WindowShowsTheDrawnPattern)
{
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    if ((!x || !*x) && (!wl || !*wl)) GTEST_SKIP() << "no X server or Wayland display";
    // Keeps SDL's dynamically loaded video libraries mapped until exit, so
    // that the leak checker can name (and ignore) what they leave behind.
    static const bool keepVideoLoaded = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    (void)keepVideoLoaded;
    DisplayOptions options;
    options.backend = DisplayBackend::Sdl;
    options.title = "display test";
    std::string error;
    auto d = Display::Create(options, &error);
    if (!d) GTEST_SKIP() << "no video device: " << error;
    EXPECT_FALSE(d->IsHeadless());
    EXPECT_NE(d->WindowId(), 0u);
    EXPECT_EQ(d->PixelFormat().redMask, 0xF800u);
    Surface* primary = nullptr;
    ASSERT_EQ(d->CreatePrimarySurface(0, &primary), DD_OK);

    // Four vertical colour bars, and a white frame at the surface's edges.
    SurfaceDesc desc;
    ASSERT_EQ(primary->Lock(&desc), DD_OK);
    const uint16_t bars[4] = {0xF800, 0x07E0, 0x001F, 0xFFE0};
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            uint16_t v = bars[x / 160];
            if (x == 0 || y == 0 || x == 639 || y == 479) v = 0xFFFF;
            std::memcpy(static_cast<uint8_t*>(desc.memory) + y * desc.pitch + 2 * x, &v, 2);
        }
    primary->Unlock();
    d->Present();
    EXPECT_EQ(d->PresentCount(), 1);

    // Checks the captured frame: the pattern at a whole-multiple scale,
    // centred, with black bars around it.
    auto check = [&](int expectScale) {
        std::vector<uint32_t> frame;
        int w = 0, h = 0;
        ASSERT_TRUE(d->CaptureFrame(&frame, &w, &h));
        ASSERT_GE(w, 640);
        ASSERT_GE(h, 480);
        const int scale = std::min(w / 640, h / 480);
        if (expectScale) {
            EXPECT_EQ(scale, expectScale) << w << "x" << h;
        }
        const int ox = (w - 640 * scale) / 2, oy = (h - 480 * scale) / 2;
        auto at = [&](int x, int y) { return frame[static_cast<size_t>(oy + y * scale) * w + ox + x * scale]; };
        // 5 and 6 bits widen to 8 in the renderer's own way: allow the low bits.
        auto near = [](uint32_t got, uint32_t want) {
            for (int shift : {0, 8, 16})
                if (std::abs(int((got >> shift) & 255) - int((want >> shift) & 255)) > 7) return false;
            return true;
        };
        EXPECT_PRED2(near, at(80, 240), 0xFF0000u);
        EXPECT_PRED2(near, at(240, 240), 0x00FF00u);
        EXPECT_PRED2(near, at(400, 240), 0x0000FFu);
        EXPECT_PRED2(near, at(560, 240), 0xFFFF00u);
        EXPECT_PRED2(near, at(0, 0), 0xFFFFFFu);
        EXPECT_PRED2(near, at(639, 479), 0xFFFFFFu);
        EXPECT_PRED2(near, at(1, 1), 0xFF0000u);
        if (ox > 0) {
            EXPECT_EQ(frame[static_cast<size_t>(h / 2) * w + ox / 2], 0u);  // side bar
        }
        if (oy > 0) {
            EXPECT_EQ(frame[static_cast<size_t>(oy / 2) * w + w / 2], 0u);  // top bar
        }
    };
    check(0);

    // A larger window: twice the size, centred between black bars.
    SDL_Window* window = static_cast<SDL_Window*>(d->NativeWindow());
    ASSERT_NE(window, nullptr);
    SDL_SetWindowSize(window, 1400, 1000);
    for (int i = 0; i < 50; ++i) {
        SDL_PumpEvents();
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        if (w == 1400 && h == 1000) break;
        SDL_Delay(20);
    }
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    if (w == 1400 && h == 1000) check(2);
    else std::printf("window kept %dx%d; larger scale not checked\n", w, h);
}

// Resizes the window and waits until the system has done it; false when it
// keeps another size.
bool ResizeWindow(SDL_Window* window, int width, int height)
{
    SDL_SetWindowSize(window, width, height);
    for (int i = 0; i < 50; ++i) {
        SDL_PumpEvents();
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        if (w == width && h == height) return true;
        SDL_Delay(20);
    }
    return false;
}

// A window smaller than the picture shows all of it, scaled down, and maps
// window points back through the same scale; only the cells changed since
// the last present are uploaded, and they do show.
TEST(SdlDisplayTest, SmallWindowShowsTheWholePictureAndChangedCellsShow)
{
    const char* x = std::getenv("DISPLAY");
    if (!x || !*x) GTEST_SKIP() << "no X server";
    static const bool keepVideoLoaded = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    (void)keepVideoLoaded;
    DisplayOptions options;
    options.backend = DisplayBackend::Sdl;
    options.title = "display test small";
    std::string error;
    auto d = Display::Create(options, &error);
    if (!d) GTEST_SKIP() << "no video device: " << error;
    Surface *primary = nullptr, *back = nullptr;
    ASSERT_EQ(d->CreatePrimarySurface(0, &primary), DD_OK);
    ASSERT_EQ(d->CreateSurface(640, 480, &back), DD_OK);
    // Left half red, right half blue; the bottom-right cell white.
    const Rect left{0, 0, 320, 480}, right{320, 0, 640, 480}, corner{608, 448, 640, 480};
    ASSERT_EQ(primary->ColorFill(&left, 0xF800), DD_OK);
    ASSERT_EQ(primary->ColorFill(&right, 0x001F), DD_OK);
    ASSERT_EQ(primary->ColorFill(&corner, 0xFFFF), DD_OK);
    SDL_Window* window = static_cast<SDL_Window*>(d->NativeWindow());
    if (!ResizeWindow(window, 320, 240)) GTEST_SKIP() << "the window keeps its size";
    d->PresentNow();

    std::vector<uint32_t> frame;
    int w = 0, h = 0;
    ASSERT_TRUE(d->CaptureFrame(&frame, &w, &h));
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 240);
    auto at = [&](int px, int py) { return frame[static_cast<size_t>(py) * w + px]; };
    auto channel = [](uint32_t c, int shift) { return int(c >> shift & 255); };
    // Half size: the red half, the blue half and the white corner all show.
    EXPECT_GT(channel(at(40, 120), 16), 200);
    EXPECT_GT(channel(at(280, 120), 0), 200);
    EXPECT_GT(channel(at(316, 236), 8), 200);
    int px = 0, py = 0;
    d->WindowToPicture(160, 120, &px, &py);
    EXPECT_EQ(px, 320);
    EXPECT_EQ(py, 240);
    d->WindowToPicture(319, 239, &px, &py);
    EXPECT_EQ(px, 638);
    EXPECT_EQ(py, 478);
    // A picture point shown at a window point maps back to itself (even
    // ones only: a half-size window shows one of every two pixels).
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{320, 240}, std::pair{638, 478}, std::pair{100, 400}}) {
        int wx = 0, wy = 0;
        d->PictureToWindow(x, y, &wx, &wy);
        d->WindowToPicture(wx, wy, &px, &py);
        EXPECT_EQ(px, x) << x << "," << y;
        EXPECT_EQ(py, y) << x << "," << y;
    }

    // One changed cell (top-left, turned green) shows at the next present.
    const Rect cell{0, 0, 32, 32};
    ASSERT_EQ(back->ColorFill(nullptr, 0x07E0), DD_OK);
    d->TakeChanges();
    ASSERT_EQ(primary->Blt(&cell, back, &cell), DD_OK);
    d->Present();
    ASSERT_TRUE(d->CaptureFrame(&frame, &w, &h));
    EXPECT_GT(channel(at(8, 8), 8), 200);
    EXPECT_LT(channel(at(8, 8), 16), 60);
    EXPECT_GT(channel(at(40, 120), 16), 200);

    // The same pixels drawn again (a paused battle's frame) show nothing
    // new: the window is not touched; a real change is shown.
    const int shown = d->PresentCount();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(primary->Blt(&cell, back, &cell), DD_OK);
        ASSERT_EQ(primary->ColorFill(&corner, 0xFFFF), DD_OK);
        d->Present();
    }
    EXPECT_EQ(d->PresentCount(), shown);
    ASSERT_EQ(primary->ColorFill(&corner, 0x001F), DD_OK);
    d->Present();
    EXPECT_EQ(d->PresentCount(), shown + 1);
    ASSERT_TRUE(d->CaptureFrame(&frame, &w, &h));
    EXPECT_LT(channel(at(316, 236), 8), 60);
    EXPECT_GT(channel(at(316, 236), 0), 200);
}

// The display records which 32-pixel cells of the primary surface changed:
// copies and fills mark the cells they touch, a lock or a flip the whole.
TEST(DisplayTest, ChangedCellsFollowWhatWasDrawn)
{
    DisplayOptions options;
    options.backend = DisplayBackend::Headless;
    auto d = Display::Create(options);
    ASSERT_NE(d, nullptr);
    Surface *primary = nullptr, *back = nullptr;
    ASSERT_EQ(d->CreatePrimarySurface(0, &primary), DD_OK);
    ASSERT_EQ(d->CreateSurface(640, 480, &back), DD_OK);
    EXPECT_EQ(d->TakeChanges().Count(), Display::kCellCols * Display::kCellRows);   // all new
    EXPECT_EQ(d->TakeChanges().Count(), 0);
    struct Case {
        Rect rect;
        std::vector<int> cells;   // row * 20 + column
    };
    const Case cases[] = {
        {{0, 0, 32, 32}, {0}},
        {{31, 0, 33, 1}, {0, 1}},
        {{600, 450, 640, 480}, {298, 299}},
        {{64, 32, 65, 96}, {22, 42}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rect.left);
        ASSERT_EQ(primary->Blt(&c.rect, back, &c.rect), DD_OK);
        Display::Changes changes = d->TakeChanges();
        std::vector<int> got;
        for (int i = 0; i < int(changes.cells.size()); ++i)
            if (changes.cells[size_t(i)]) got.push_back(i);
        EXPECT_EQ(got, c.cells);
        ASSERT_EQ(primary->ColorFill(&c.rect, 0x1234), DD_OK);
        EXPECT_EQ(d->TakeChanges().Count(), int(c.cells.size()));
    }
    // Drawing off screen changes nothing shown.
    ASSERT_EQ(back->ColorFill(nullptr, 0x1234), DD_OK);
    EXPECT_EQ(d->TakeChanges().Count(), 0);
    SurfaceDesc desc;
    ASSERT_EQ(primary->Lock(&desc), DD_OK);
    primary->Unlock();
    EXPECT_EQ(d->TakeChanges().Count(), Display::kCellCols * Display::kCellRows);
    const Rect one{100, 100, 101, 101};
    primary->MarkChanged(&one);
    EXPECT_EQ(d->TakeChanges().Count(), 1);
}

}  // namespace
