// The game as a player starts it (no test switch) under a real X server on
// the generated data set: the start-up movies play one after another (each
// skipped by a click once it shows), the main menu opens panel by panel,
// and the picture on the screen shows it drawn.  Skipped when the build
// made no data set or no X server can be started.
#include <gtest/gtest.h>

#include <SDL.h>
#include <dlfcn.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/avi_clip.h"
#include "frontend/front_end.h"
#include "frontend/main_menu.h"
#include "platform/app.h"
#include "platform/display.h"
#include "platform/msgbox.h"
#include "shell/game_app.h"
#include "shell/screens.h"
#include "support/game_window.h"
#include "support/temp_dir.h"
#include "support/window_input.h"
#include "support/xserver.h"

namespace {

namespace fs = std::filesystem;

TEST(GameWindow, StartUpPlaysTheLogosAndOpensTheMainMenu)
{
    XServer xserver;
    if (const std::string why = PrepareGameWindowTest(xserver); !why.empty())
        GTEST_SKIP() << why;
    GameWindowScope scope(GRIMVAST_DATA_DIR);
    // The clips play as in the game, which installs its movie reader.
    ui::SetMovieOpener(ui::OpenAviClip);

    ScreenShots shots(fs::path(GRIMVAST_BINARY_DIR) / "artefacts" / "game_window");
    int greenPixels = 0, pixelCount = 0;
    {
        CGameApp app;
        app.SetProgramDir(GRIMVAST_BINARY_DIR);
        ASSERT_TRUE(app.InitInstance({}));
        int clickedDevice = -1;   // the clip already skipped
        const auto step = [&] {
            ui::Dialog* top = ui::Dialog::Active();
            if (SkipMovie(top, &clickedDevice, &shots)) return;
            auto* menu = dynamic_cast<CMainMenuDialog*>(top);
            if (menu && menu->Skin().m_finished) {
                std::vector<uint32_t> pixels;
                int w = 0, h = 0;
                if (plat::Display::Current() && plat::Display::Current()->CaptureFrame(&pixels, &w, &h)) {
                    pixelCount = w * h;
                    for (uint32_t p : pixels) greenPixels += (p >> 8 & 0xFF) > 150 && (p >> 16 & 0xFF) < 100;
                }
                app.CloseMainWindow();
            }
        };
        RunGameWindow(app, std::chrono::seconds(240), step, [] { return std::string("the main menu did not open in time"); });
    }
    EXPECT_EQ(shots.Seen(), (std::vector<std::string>{"Logo1.avi", "Logo2.avi", "Title.avi"}));
    EXPECT_GT(pixelCount, 0);
    EXPECT_GT(greenPixels, 2000) << "the menu's panels and buttons are on the screen";
    EXPECT_TRUE(plat::MessageBoxLog().empty()) << plat::MessageBoxLog()[0];
}

}  // namespace
