// The game under a real X server: started in test mode it opens its window,
// draws the test menu bar, answers the menu with the mouse and ends its loop
// cleanly on a close request, doing the exit work.  Uses $DISPLAY when set,
// otherwise starts its own Xvfb; skipped when neither is possible.
#include <gtest/gtest.h>

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "fake_services.h"
#include "platform/app.h"
#include "platform/display.h"
#include "platform/msgbox.h"
#include "shell/game_app.h"
#include "shell/main_frame.h"
#include "shell/screens.h"
#include "support/temp_dir.h"
#include "support/x_input.h"
#include "support/xserver.h"
#include "units/player.h"
#include "units/unit.h"
#include "units/unit_table.h"

namespace {

std::string ReadHostFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// 16-bit pixel of a COLORREF in 5-6-5.
uint16_t Pixel565(uint32_t colorRef)
{
    const uint32_t r = colorRef & 0xFF, g = (colorRef >> 8) & 0xFF, b = (colorRef >> 16) & 0xFF;
    return uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// Queues a left click at a point of the window.
void Click(uint32_t windowId, int x, int y)
{
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = windowId;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
}

class GameWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!xserver.Start(&why))
            GTEST_SKIP() << "no X server: " << why;
        const std::string font = ReadHostFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        if (font.empty())
            GTEST_SKIP() << "no TrueType font to stand in for the game font";
        dir.WriteFile("prog/data/UI/Gamefont.ttf", font);
        // SDL and the GL library load the software renderer themselves and
        // unload it when the window closes; a reference of our own keeps it
        // mapped, so that the leak checker can still name it (and apply its
        // suppressions) at exit.
        for (const char* lib : {"libGL.so.1", "libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
            ::dlopen(lib, RTLD_LAZY);
        ::unsetenv("GRIMVAST_DISPLAY");
        ::setenv("SDL_AUDIODRIVER", "dummy", 0);
        // The real window and event loop; message boxes stay headless so
        // that nothing waits for a click.
        plat::UseHeadlessApp(false);
        plat::UseHeadlessMessageBoxes(true);
        plat::ClearMessageBoxLog();
        plat::ResetAppLoop();
        Screens().Clear();
    }
    void TearDown() override
    {
        Screens().Clear();
        plat::UseHeadlessApp(true);
        plat::ResetAppLoop();
    }

    // Pumps the loop until `done` holds or a few seconds pass.
    template <class Done>
    bool PumpUntil(CGameApp& app, Done done, bool* loopEnded = nullptr)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            if (done())
                return true;
            if (!app.PumpOnce()) {
                if (loopEnded)
                    *loopEnded = true;
                return done();
            }
        }
        return done();
    }

    // The main menu only records that it was opened.
    void RecordMainMenu()
    {
        Screens().Register(screen::kMainMenuDialog, [this](const ScreenCall&) {
            opened.push_back("main menu");
            return 1;
        });
    }

    XServer xserver;
    TempDir dir;
    std::vector<std::string> opened;
};

TEST_F(GameWindowTest, StartsInTestModeShowsWindowAndMenuBarAndClosesCleanly)
{
    RecordMainMenu();

    CGameApp app;
    app.SetProgramDir(dir.Join("prog"));
    ASSERT_TRUE(app.InitInstance({"-T"}));
    ASSERT_EQ(g_testMode, 1);
    ASSERT_FALSE(app.IsClosing()) << (plat::MessageBoxLog().empty() ? "" : plat::MessageBoxLog()[0]);

    // Display set-up, then the intro without movies, then idle.
    ASSERT_TRUE(PumpUntil(app, [] { return g_appState == kStateIdle; }));
    plat::Display* display = plat::Display::Current();
    ASSERT_NE(display, nullptr);
    EXPECT_FALSE(display->IsHeadless());
    auto* window = static_cast<SDL_Window*>(display->NativeWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN);
    EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Grimvast");
    if (std::system("command -v xwininfo >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system("xwininfo -name Grimvast >/dev/null 2>&1"), 0) << "no X window named Grimvast";
    }

    // The menu bar is on a strip of its own above the picture: the face
    // colour, its shadow line, and text in the "File" title; the picture
    // keeps all its rows.
    ASSERT_NE(app.MenuBar(), nullptr);
    ASSERT_NE(g_mainFrame, nullptr);
    plat::Surface* band = display->BandSurface();
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->Height(), plat::MenuBar::kBarHeight);
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    EXPECT_EQ(ww, 640);
    EXPECT_EQ(wh, 480 + plat::MenuBar::kBarHeight);
    auto at = [&](int x, int y) {
        return reinterpret_cast<const uint16_t*>(band->Memory() + y * band->PitchBytes())[x];
    };
    const int shadowRow = plat::MenuBar::kBarHeight - 1;
    int shadow = 0, textPixels = 0;
    for (int x = 0; x < 640; ++x)
        shadow += at(x, shadowRow) == Pixel565(0x808080);
    const plat::Rect file = app.MenuBar()->TitleRect(0);
    for (int y = file.top; y < shadowRow; ++y)
        for (int x = file.left; x < file.right; ++x)
            textPixels += at(x, y) != Pixel565(0xC0C0C0);
    EXPECT_EQ(shadow, 640);
    EXPECT_EQ(at(639, 1), Pixel565(0xC0C0C0));
    EXPECT_GT(textPixels, 5);
    plat::Surface* primary = g_mainFrame->PrimarySurface();
    ASSERT_NE(primary, nullptr);
    int picturePainted = 0;
    for (int x = 0; x < 640; ++x)
        picturePainted += primary->PixelRgb(x, shadowRow) == 0x808080u;
    EXPECT_EQ(picturePainted, 0) << "the menu bar was drawn over the picture";

    // "Game Start" from the Game menu opens the main menu.
    const uint32_t id = SDL_GetWindowID(window);
    const plat::Rect game = app.MenuBar()->TitleRect(3);
    Click(id, (game.left + game.right) / 2, plat::MenuBar::kBarHeight / 2);
    ASSERT_TRUE(PumpUntil(app, [&] { return app.MenuBar()->IsOpen(); }));
    const plat::Rect start = app.MenuBar()->ItemRect(3, 0);
    Click(id, (start.left + start.right) / 2, (start.top + start.bottom) / 2);
    ASSERT_TRUE(PumpUntil(app, [&] { return !opened.empty(); }));
    EXPECT_FALSE(app.MenuBar()->IsOpen());

    // Closing the window ends the loop; the state machine runs no more.
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.windowID = id;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&close);
    bool ended = false;
    PumpUntil(app, [&] { return ended; }, &ended);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(app.IsClosing());
    EXPECT_FALSE(app.OnIdle(0));

    g_options.m_gameSpeed = 5;
    app.ExitWork();
    EXPECT_EQ(plat::Display::Current(), nullptr);
    EXPECT_EQ(g_mainFrame, nullptr);
    EXPECT_EQ(ProfileInt(app.GetIniPath(), "Options", "GameSpeed", -1), 5);
    // The program directory holds no sound bank: that, and only that, is said.
    ASSERT_EQ(plat::MessageBoxLog().size(), 1u);
    EXPECT_NE(plat::MessageBoxLog()[0].find("MAIN.SND: the sound bank is missing"), std::string::npos)
        << plat::MessageBoxLog()[0];
}

// Whatever size the window ends up with, the picture fills it and a click
// reaches what is drawn under the pointer: the menu bar's titles and items
// in a window larger and one smaller than the picture.
TEST_F(GameWindowTest, ClicksFollowThePictureInAWindowOfAnotherSize)
{
    RecordMainMenu();
    g_appState = kStateDisplay;
    CGameApp app;
    app.SetProgramDir(dir.Join("prog"));
    ASSERT_TRUE(app.InitInstance({"-T"}));
    ASSERT_TRUE(PumpUntil(app, [] { return g_appState == kStateIdle; })) << g_appState;
    plat::Display* display = plat::Display::Current();
    ASSERT_NE(display, nullptr);
    auto* window = static_cast<SDL_Window*>(display->NativeWindow());
    const uint32_t id = SDL_GetWindowID(window);
    const int fullH = 480 + plat::MenuBar::kBarHeight;
    struct Size {
        int w, h;
    };
    for (const Size size : {Size{1000, 800}, Size{400, 300}}) {
        SCOPED_TRACE(size.w);
        SDL_SetWindowSize(window, size.w, size.h);
        int w = 0, h = 0;
        for (int i = 0; i < 50 && (w != size.w || h != size.h); ++i) {
            app.PumpOnce();
            SDL_GetWindowSize(window, &w, &h);
            SDL_Delay(20);
        }
        if (w != size.w || h != size.h) GTEST_SKIP() << "the window keeps " << w << "x" << h;
        // Whole multiples when the window is at least the picture's size,
        // scaled down to fit otherwise; centred.
        double scale = std::min(double(w) / 640, double(h) / fullH);
        if (scale >= 1) scale = std::floor(scale);
        const double left = std::floor((w - 640 * scale) / 2), top = std::floor((h - fullH * scale) / 2);
        // A point of the bar (its own coordinates, from the strip's top) in the window.
        auto clickBar = [&](int x, int y) {
            Click(id, int(left + (x + 0.5) * scale), int(top + (y + 0.5) * scale));
        };
        opened.clear();
        const plat::Rect game = app.MenuBar()->TitleRect(3);
        clickBar((game.left + game.right) / 2, plat::MenuBar::kBarHeight / 2);
        ASSERT_TRUE(PumpUntil(app, [&] { return app.MenuBar()->IsOpen(); }));
        const plat::Rect start = app.MenuBar()->ItemRect(3, 0);
        clickBar((start.left + start.right) / 2, (start.top + start.bottom) / 2);
        ASSERT_TRUE(PumpUntil(app, [&] { return !opened.empty(); }));
        EXPECT_FALSE(app.MenuBar()->IsOpen());
        // The captured window: the bar's face colour at its top, black bars
        // only outside the picture.
        std::vector<uint32_t> frame;
        int fw = 0, fh = 0;
        ASSERT_TRUE(display->CaptureFrame(&frame, &fw, &fh));
        const int barY = int(top + 2 * scale), barX = int(left + 630 * scale);
        EXPECT_EQ(frame[size_t(barY) * fw + barX] & 0xF0F0F0, 0xC0C0C0u & 0xF0F0F0);
    }
    app.ExitWork();
}

// Ctrl with a digit, typed on the keyboard: the strokes go through the X
// server, SDL and the game's key messages to the view.  A quick Ctrl+digit,
// whose Ctrl comes up a moment before the digit, assigns the selected units
// to the group as a slow one does; the digit alone then selects the group.
TEST_F(GameWindowTest, AQuickCtrlDigitAssignsTheSelectionToTheGroup)
{
    g_appState = kStateDisplay;
    CGameApp app;
    app.SetProgramDir(dir.Join("prog"));
    ASSERT_TRUE(app.InitInstance({"-T"}));
    ASSERT_TRUE(PumpUntil(app, [] { return g_appState == kStateIdle; }));
    XInput keys;
    std::string why;
    if (!keys.Open(&why)) {
        app.ExitWork();
        GTEST_SKIP() << why;
    }
    keys.Move(320, 240);   // the pointer over the window gives it the keys
    const int savedLocal = g_localPlayer;
    g_localPlayer = 1;
    CUnit* units[3] = {};
    for (int i = 0; i < 3; ++i) {
        units[i] = new CUnit;
        units[i]->player_id = 1;
        g_unitTable.PutUnitAt(i + 1, units[i]);
    }
    auto groups = [&] { return std::vector<int>{units[0]->group, units[1]->group, units[2]->group}; };
    auto selected = [&] {
        return std::vector<int>{units[0]->IsSelected(), units[1]->IsSelected(), units[2]->IsSelected()};
    };
    struct Stroke {
        const char* what;
        std::vector<std::pair<const char*, bool>> keys;   // key symbol, pressed
        std::vector<int> select;                           // before the stroke
        std::vector<int> groups, selected;                 // after it
    };
    const Stroke strokes[] = {
        {"quick Ctrl+3", {{"Control_L", true}, {"3", true}, {"Control_L", false}, {"3", false}}, {1, 1, 0},
         {3, 3, 0}, {1, 1, 0}},
        {"slow Ctrl+4", {{"Control_L", true}, {"4", true}, {"4", false}, {"Control_L", false}}, {0, 0, 1},
         {3, 3, 4}, {0, 0, 1}},
        {"3 alone", {{"3", true}, {"3", false}}, {0, 0, 1}, {3, 3, 4}, {1, 1, 0}},
    };
    for (const Stroke& s : strokes) {
        SCOPED_TRACE(s.what);
        for (int i = 0; i < 3; ++i) units[i]->SetSelected(s.select[size_t(i)]);
        for (const auto& [key, down] : s.keys) {
            if (down)
                keys.KeyDown(key);
            else
                keys.KeyUp(key);
        }
        EXPECT_TRUE(PumpUntil(app, [&] { return groups() == s.groups && selected() == s.selected; }))
            << "groups " << groups()[0] << groups()[1] << groups()[2] << ", selected " << selected()[0]
            << selected()[1] << selected()[2];
    }
    g_unitTable.ClearAll();
    g_localPlayer = savedLocal;
    app.ExitWork();
}

}  // namespace
