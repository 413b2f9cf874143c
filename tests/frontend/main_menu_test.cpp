// The movie screen and the main menu on fake clips: the start-up movies
// from the state machine, short movies, the menu's buttons and states, and
// the catalogue clip.
#include "skin_fixture.h"

#include <SDL.h>

#include "frontend/front_end.h"
#include "frontend/main_menu.h"
#include "shell/fake_services.h"
#include "shell/game_app.h"
#include "shell/screens.h"
#include "support/temp_dir.h"

namespace {

// Drives the real movie screen and main menu over clips the tests make up. UiDriver steps are
// queued first and run while the blocking call that follows them (OnIdle, RunMovie or
// Screens().Run) keeps a screen open, so checks inside Do see the live dialog and checks after the
// call see its outcome. Screens() and g_appState are global, so a test sets the state it starts
// from and the fixture clears the registry on both sides.
class MainMenuTest : public SkinFixture {
protected:
    MainMenuTest()
    {
        // Clearing comes before RegisterFrontEnd, so stubs left by an earlier test are gone and
        // the front end's own screens stay in.
        Screens().Clear();
        RegisterFrontEnd();
        app.SetProgramDir(dir.path());
        app.SetServices(std::make_unique<RecordingServices>(&log));
        // Five frames of 60 by 40, 20 ms apart: a panel runs about 100 ms, so the menu opens well
        // inside the 2000 ms the tests allow.
        for (const char* panel : {"pd14lnb.avi", "pd13rnb.avi", "pd13lnb.avi", "pd12bsb.avi"})
            clips[panel] = {5, 60, 40, 20};
    }
    ~MainMenuTest() override
    {
        Screens().Clear();
        // The catalogue test's artFor captures its local list by reference; the global must not
        // keep it for the next test.
        g_catalogClips = {};
    }
    // Null when no dialog is active or another kind is on top, so waits test it before using it.
    CMovieDialog* ActiveMovie() { return dynamic_cast<CMovieDialog*>(ui::Dialog::Active()); }
    CMainMenuDialog* ActiveMenu() { return dynamic_cast<CMainMenuDialog*>(ui::Dialog::Active()); }
    // A button is clicked only after this holds: the menu is on top and its opening has finished.
    bool MenuOpened()
    {
        CMainMenuDialog* menu = ActiveMenu();
        return menu && menu->Skin().m_finished == 1;
    }

    TempDir dir;
    // The services held by app point at this list, so it is declared before app and destroyed
    // after it.
    std::vector<std::string> log;
    CGameApp app;
};

// A single OnIdle call takes the state machine through all three movies. It ends with the state
// set to the main menu; no menu is opened here.
TEST_F(MainMenuTest, IntroPlaysTheThreeMoviesInOrderThenTheMenu)
{
    for (const char* movie : {"logo1.avi", "logo2.avi", "title.avi"}) clips[movie] = {40, 320, 240, 20};
    g_appState = kStateIntro;
    UiDriver d;
    // Both flags start opposite to the expected values, so a step that never ran fails the test.
    bool noticeOnLogo = true, noticeOnTitle = false;
    d.Until([&] { return ActiveMovie() && ActiveMovie()->Pane().IsOpen(); }, 1000, "the first logo")
        .Do([&] {
            noticeOnLogo = ActiveMovie()->Item(kMovieNotice)->IsVisible();
            // Centred: the source size inside the full-screen frame.
            EXPECT_EQ(ActiveMovie()->Pane().X(), (ActiveMovie()->Item(kMovieFrame)->Rect().Width() - 320) / 2);
        })
        .ClickAt(10, 10)   // a click skips
        .Until([&] { return opened.size() == 2 && ActiveMovie() && ActiveMovie()->Pane().IsOpen(); }, 1000, "logo 2")
        // The second plays to its end (40 frames of 20 ms).
        .Until([&] { return opened.size() == 3 && ActiveMovie() && ActiveMovie()->Pane().IsOpen(); }, 2000, "the title")
        .Do([&] { noticeOnTitle = ActiveMovie()->Item(kMovieNotice)->IsVisible(); })
        .Key(SDLK_ESCAPE);   // Escape ends the movie screen too
    app.OnIdle(0);
    EXPECT_EQ(opened, (std::vector<std::string>{"logo1.avi", "logo2.avi", "title.avi"}));
    EXPECT_FALSE(noticeOnLogo);
    EXPECT_TRUE(noticeOnTitle);
    EXPECT_EQ(g_appState, kStateMainMenu);
}

TEST_F(MainMenuTest, MovieScreenResultByLength)
{
    // One frame apart, to pin the boundary: 29 frames (580 ms) give 0, 30 frames (600 ms) give 1.
    clips["short.avi"] = {29, 64, 48, 20};
    clips["long.avi"] = {30, 64, 48, 20};
    UiDriver d;
    EXPECT_EQ(Screens().RunMovie("short.avi"), 0);
    EXPECT_EQ(Screens().RunMovie("long.avi"), 1);   // plays to its end
    // A movie that cannot be opened is said, then waits for a click.
    d.Until([&] { return ActiveMovie() != nullptr; }, 1000, "the movie screen").Wait(2000).ClickAt(320, 240);
    // The name has no entry in clips, so opening fails; the result is still 1, as for a long
    // movie.
    EXPECT_EQ(Screens().RunMovie("missing.avi"), 1);
    EXPECT_TRUE(LogHas("missing.avi"));
}

struct ButtonCase {
    int id;
    int state;
    std::string_view screen;   // the screen the state opens ("" none)
};

class MenuButtonTest : public MainMenuTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(MenuButtonTest, ButtonSetsItsStateAndEndsTheMenu)
{
    g_appState = kStateMainMenu;
    // The screen needs a stub because a button whose screen is missing leaves the menu open, and
    // Run would not return. Exit opens no screen and gets none.
    if (!GetParam().screen.empty()) Screens().Register(GetParam().screen, [](const ScreenCall&) { return 1; });
    UiDriver d;
    d.Until([&] { return MenuOpened(); }, 2000, "the menu's opening")
        .Key(SDLK_RETURN)
        .Key(SDLK_ESCAPE)
        .Wait(50)
        .Do([&] { EXPECT_TRUE(ActiveMenu()) << "Enter and Escape never close the menu"; })
        .Click(GetParam().id);
    EXPECT_EQ(Screens().Run(screen::kMainMenuDialog), 1);
    EXPECT_EQ(g_appState, GetParam().state);
}

INSTANTIATE_TEST_SUITE_P(States, MenuButtonTest,
                         ::testing::Values(ButtonCase{kMenuVehicle, 5, screen::kVehicleDesignDialog},
                                           ButtonCase{kMenuWarrior, 6, screen::kWarriorDesignDialog},
                                           ButtonCase{kMenuBattlefield, 11, screen::kMapEditorInit},
                                           ButtonCase{kMenuExit, 17, ""}));

// A screen missing from the registry (here the editor's): its button says
// so and the menu stays, ready for the next choice.
TEST_F(MainMenuTest, ButtonsOfMissingScreensSaySoAndTheMenuStays)
{
    Screens().Unregister(screen::kMapEditorInit);
    g_appState = kStateMainMenu;
    UiDriver d;
    d.Until([&] { return MenuOpened(); }, 2000, "the menu's opening");
    for (int id : {kMenuBattlefield}) {
        // The log is emptied before the click, so the message found can only come from this
        // button. The steps run after the loop has ended, hence id is captured by value.
        d.Do([] { plat::ClearMessageBoxLog(); })
            .Click(id)
            .Wait(30)
            .Do([this, id] {
                EXPECT_TRUE(LogHas("not part of this version")) << id;
                EXPECT_TRUE(ActiveMenu()) << id;
                EXPECT_EQ(g_appState, kStateMainMenu) << id;
            });
    }
    // Ends the menu, which the missing screen left open; without it Run would go on.
    d.Click(kMenuExit);
    EXPECT_EQ(Screens().Run(screen::kMainMenuDialog), 1);
    EXPECT_EQ(g_appState, kStateExit);
}

TEST_F(MainMenuTest, SubScreensReturnToTheMenuOrEndIt)
{
    g_appState = kStateMainMenu;
    int optionsRuns = 0;
    Screens().Register(screen::kOptionsDialog, [&](const ScreenCall&) {
        ++optionsRuns;
        // The stub opens no dialog of its own, so ActiveMenu() still finds the menu underneath.
        EXPECT_FALSE(ActiveMenu()->HasTimer(kMenuTimer)) << "the clip stops under another screen";
        return 1;
    });
    // Returns 1 just like the options stub; the changed g_appState is the only difference, and it
    // is what makes the menu end.
    Screens().Register(screen::kSinglePlayerDialog, [&](const ScreenCall&) {
        g_appState = kStateBattleStart;
        return 1;
    });
    UiDriver d;
    d.Until([&] { return MenuOpened(); }, 2000, "the menu's opening")
        .Click(kMenuOptions)
        .Wait(30)
        .Do([&] {
            EXPECT_EQ(optionsRuns, 1);
            EXPECT_TRUE(ActiveMenu()->HasTimer(kMenuTimer));
            EXPECT_TRUE(ActiveMenu()->IsEnabled());
        })
        .Click(kMenuCampaign)   // no such screen yet: said so, menu stays
        .Wait(30)
        .Do([&] { EXPECT_TRUE(LogHas("not part of this version")); })
        .Click(kMenuSinglePlayer);
    EXPECT_EQ(Screens().Run(screen::kMainMenuDialog), 1);
    EXPECT_EQ(g_appState, kStateBattleStart);
}

TEST_F(MainMenuTest, IdleMenuPlaysCatalogueClipsAndRemembersFailures)
{
    clips["bchog.avi"] = {8, 100, 60, 20};
    // The last value, false, makes this clip fail to play although it has an entry.
    clips["broken.avi"] = {8, 100, 60, 20, 0x00FF00, false};
    std::vector<int> asked;
    // Ids above 222 have no art; below that, odd ones play and even ones fail. So 7 gives
    // BCHOG.AVI, 8 gives broken.avi and 300 gives nothing. The paths carry folders and capitals,
    // while the keys in clips are bare lower-case names.
    g_catalogClips.artFor = [&](int id, std::string* path) {
        asked.push_back(id);
        if (id > 222) return false;
        *path = id % 2 ? "data\\Units\\Art\\BCHOG.AVI" : "data\\Units\\Art\\broken.avi";
        return true;
    };
    g_appState = kStateMainMenu;
    UiDriver d;
    int played = 0;
    d.Until([&] { return MenuOpened(); }, 2000, "the menu's opening")
        .Until([&] { return ActiveMenu()->Pane().IsOpen(); }, 3000, "a catalogue clip")
        .Do([&] {
            // Only an odd id up to 222 can be behind an open pane, whatever ids were tried before
            // it.
            const int id = ActiveMenu()->LastClipId();
            EXPECT_TRUE(id >= 1 && id <= 222 && id % 2 == 1) << id;
            ++played;
        })
        .Until([&] { return !ActiveMenu()->Pane().IsOpen(); }, 1000, "its end")
        .Wait(3000)
        .Do([&] { ActiveMenu()->EndDialog(0); });
    Screens().Run(screen::kMainMenuDialog);
    // Shows that the step ran, not how many clips played: the menu may start more during the 3000
    // ms wait.
    EXPECT_EQ(played, 1);
    for (int id : asked) EXPECT_TRUE(id >= 1 && id <= 444) << id;
    int failures = 0;
    for (const std::string& line : plat::MessageBoxLog()) failures += line.find("cannot be played") != std::string::npos;
    // At most one rather than exactly one, since the menu picks the ids and may never have come to
    // an even one.
    EXPECT_LE(failures, 1) << "a clip that will not play is said once";
}

}  // namespace
