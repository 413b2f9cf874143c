// The game in test mode under a real X server, on the data set the build
// generates: start-up loads the cursors, the heads-up and panel art, the
// game font and the sound bank without one message box or complaint about
// a missing file.  Skipped when the build made no data set or no X server
// can be started.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "engine/sound_manager.h"
#include "platform/app.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "shell/game_app.h"
#include "shell/main_frame.h"
#include "shell/screens.h"
#include "support/temp_dir.h"
#include "support/xserver.h"

namespace {

namespace fs = std::filesystem;

TEST(GeneratedDataWindow, TestModeStartsWithoutAMissingFile)
{
    XServer xserver;
    if (const std::string why = PrepareGameWindowTest(xserver); !why.empty())
        GTEST_SKIP() << why;
    TempDir config;   // fresh settings: every path takes its default
    Screens().Clear();

    testing::internal::CaptureStderr();
    {
        CGameApp app;
        // The build directory: grimvast with its data directory beside it.
        app.SetProgramDir(GRIMVAST_BINARY_DIR);
        ASSERT_TRUE(app.InitInstance({"-T"}));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (g_appState != kStateIdle && std::chrono::steady_clock::now() < end && app.PumpOnce()) {
        }
        EXPECT_EQ(g_appState, kStateIdle);
        ASSERT_NE(g_mainFrame, nullptr);

        // Sound bank: every id present.
        EXPECT_EQ(g_soundManager.GetBankCount(), CSoundManager::kSoundCount);
        // Cursors: every animation has frames.
        for (int i = 0; i < kCursorCount; ++i)
            EXPECT_GT(g_mainFrame->CursorAnimation(i).FramesPerDirection(), 0) << "cursor " << i;
        // Game font: added from the data directory's UI folder.
        EXPECT_TRUE(plat::FileExists(app.FontFile())) << app.FontFile();
        EXPECT_FALSE(app.FontFace().empty());
        // Panel art: opened and closed once.
        g_mainFrame->LoadPanel(1);
        g_mainFrame->LoadPanel(0);

        app.CloseMainWindow();
        while (app.PumpOnce()) {
        }
        app.ExitWork();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(plat::MessageBoxLog().empty()) << plat::MessageBoxLog()[0];
    for (const char* word : {"missing", "cannot", "not found", "No such file"})
        EXPECT_EQ(err.find(word), std::string::npos) << err;
    Screens().Clear();
    plat::UseHeadlessApp(true);
}

}  // namespace
