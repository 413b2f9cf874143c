// The main road of a new player, as the game runs under a real X server on
// the generated data set from a fresh settings folder: the logos, the main
// menu, the callsign asked for, the single-player set-up on the first
// stock battlefield, the briefing, the battle (lost by time), the result
// screen, back to the menu and out through the credits.  Every screen is
// kept as a picture under <build>/artefacts/main_road/.  Skipped when the
// build made no data set or no X server can be started.
#include <gtest/gtest.h>

#include <SDL.h>
#include <dlfcn.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "battlefield/terrain_set.h"
#include "frontend/avi_clip.h"
#include "frontend/front_end.h"
#include "frontend/main_menu.h"
#include "frontend/settings_screens.h"
#include "frontend/single_player.h"
#include "platform/app.h"
#include "platform/display.h"
#include "platform/msgbox.h"
#include "shell/game_app.h"
#include "shell/game_doc.h"
#include "shell/main_frame.h"
#include "shell/screens.h"
#include "support/game_window.h"
#include "support/temp_dir.h"
#include "support/window_input.h"
#include "support/xserver.h"
#include "units/player.h"

namespace {

namespace fs = std::filesystem;

TEST(MainRoad, NewPlayerPlaysABattleAndLeaves)
{
    if (!fs::exists(std::string(GRIMVAST_DATA_DIR) + "/Maps") ||
        fs::is_empty(std::string(GRIMVAST_DATA_DIR) + "/Maps"))
        GTEST_SKIP() << "the data set has no battlefields";
    XServer xserver;
    if (const std::string why = PrepareGameWindowTest(xserver); !why.empty())
        GTEST_SKIP() << why;
    GameWindowScope scope(GRIMVAST_DATA_DIR);
    // The clips play as in the game, which installs its movie reader.
    ui::SetMovieOpener(ui::OpenAviClip);
    ScreenShots shots(fs::path(GRIMVAST_BINARY_DIR) / "artefacts" / "main_road");
    const std::vector<std::string>& seen = shots.Seen();   // the road as it went
    {
        CGameApp app;
        app.SetProgramDir(GRIMVAST_BINARY_DIR);
        ASSERT_TRUE(app.InitInstance({}));
        int skippedDevice = -1;
        int stage = 0;
        auto keep = [&](const std::string& name) { shots.Keep(name); };
        auto after = [&](int ms) { return shots.After(ms); };
        // The battle's clock stands still but where the test lets it run:
        // no computer side decides the battle however slowly the machine
        // runs the test.
        BattleClockGate battleClock;
        int heldClock = -1;   // game time when the battle was first seen
        std::function<void()> step = [&] {
            battleClock.Pass();
            ui::Dialog* top = ui::Dialog::Active();
            auto* skin = dynamic_cast<CSkinDialog*>(top);
            const bool opened = skin && skin->Skin().m_finished;
            if (SkipMovie(top, &skippedDevice, &shots)) return;
            switch (stage) {
            case 0:
                if (dynamic_cast<CMainMenuDialog*>(top) && opened && after(300)) {
                    keep("menu");
                    ClickControl(top, kMenuSinglePlayer);
                    stage = 1;
                }
                break;
            case 1:
                if (dynamic_cast<CCallsignDialog*>(top) && opened && after(300)) {
                    ClickControl(top, kCsCombo);
                    PushText("Roadrunner");
                    stage = 2;
                }
                break;
            case 2:
                if (dynamic_cast<CCallsignDialog*>(top) && Shown(top, kCsConfirm) && g_callsign == "Roadrunner") {
                    keep("callsign");
                    ClickControl(top, kCsConfirm);
                    stage = 3;
                }
                break;
            case 3:
                if (dynamic_cast<CSinglePlayerDialog*>(top) && opened && after(300)) {
                    ClickRow(top, kSpBattlefieldList, 0);
                    stage = 4;
                }
                break;
            case 4:
                if (Shown(top, kSpTribeList) && after(300)) {
                    ClickRow(top, kSpTribeList, 0);
                    stage = 5;
                }
                break;
            case 5:
                if (Shown(top, kSpConfirm) && after(500)) {
                    keep("single-player");
                    ClickControl(top, kSpConfirm);
                    stage = 6;
                }
                break;
            case 6:
                if (dynamic_cast<CBriefingDialog*>(top) && after(500)) {
                    keep("briefing");
                    ClickControl(top, kBriefingContinue);
                    stage = 7;
                }
                break;
            case 7:
                if (!top && g_appState == kStateBattle && heldClock < 0) heldClock = g_mainFrame->m_gameClock;
                if (!top && g_appState == kStateBattle && after(1500)) {
                    keep("battle");
                    // Seconds went by on the screen; none in the battle.
                    EXPECT_EQ(g_mainFrame->m_gameClock, heldClock) << "the battle's clock ran while held";
                    // Lost by time: the battle's clock runs out at once.
                    g_gameDoc.timeLimit = 1;
                    battleClock.RunUntil([] { return g_appState != kStateBattle; });
                    stage = 8;
                }
                break;
            case 8:
                // The result screen takes no click in its first half second
                // on its own clock: the click waits for that clock, not for
                // the test's (a slow battle's end may take longer than any
                // wait measured from the battle's picture).
                if (!top && g_appState == kStateResult && g_gameDoc.lastEvaluation - g_gameDoc.startTime > 1000) {
                    keep("result");
                    PushClick(320, 240);
                    stage = 9;
                }
                break;
            case 9:
                if (!top && g_appState == kStateResult && after(10000)) {
                    shots.Note("result-held");
                    app.CloseMainWindow();
                    stage = 10;
                }
                if (dynamic_cast<CMainMenuDialog*>(top) && opened && after(300)) {
                    keep("menu-again");
                    ClickControl(top, kMenuExit);
                    stage = 10;
                }
                break;
            default: break;
            }
        };
        RunGameWindow(app, std::chrono::seconds(450), step, [&] {
            ui::Dialog* d = ui::Dialog::Active();
            return "the road stopped after " + (seen.empty() ? std::string("nothing") : seen.back()) + " at stage " +
                   std::to_string(stage) + " in state " + std::to_string(g_appState) + " under " +
                   (d ? d->Template().caption : std::string("no dialog"));
        });
        EXPECT_EQ(GetPlayer(g_localPlayer).GetName(), "Roadrunner");
    }
    for (const std::string& line : plat::MessageBoxLog()) ADD_FAILURE() << line;
    const std::vector<std::string> toTheResult = {"Logo1.avi", "Logo2.avi", "Title.avi", "menu", "callsign",
                                                  "single-player", "briefing", "battle", "result"};
    std::vector<std::string> whole = toTheResult;
    whole.insert(whole.end(), {"menu-again", "Credits.AVI"});
    EXPECT_EQ(seen, whole);
}

}  // namespace
