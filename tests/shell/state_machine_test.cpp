// The application state machine driven with recording services and fake
// screens: the state traces of a battle, a campaign round and the editor,
// the intro in both modes, the waiting room, failures and the exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "fake_services.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "shell/game_app.h"
#include "shell/screens.h"
#include "support/headless.h"
#include "support/temp_dir.h"

namespace {

class StateMachineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Screens().Clear();
        app.SetProgramDir(dir.path());
        auto owned = std::make_unique<RecordingServices>(&log);
        services = owned.get();
        app.SetServices(std::move(owned));
    }
    void TearDown() override { Screens().Clear(); }

    // A fake screen: records its call, then does `action` and returns `result`.
    void Fake(std::string_view name, int result = 1, std::function<void(const ScreenCall&)> action = {})
    {
        const std::string n(name);
        Screens().Register(name, [this, n, result, action](const ScreenCall& call) {
            log.push_back(call.movieName.empty() ? n : n + "(" + call.movieName + "," +
                                                             std::to_string(call.titleFlag) + ")");
            ++runs[n];
            if (action)
                action(call);
            return result;
        });
    }
    void SetsState(std::string_view name, int state, int result = 1)
    {
        Fake(name, result, [state](const ScreenCall&) { g_appState = state; });
    }

    // Runs idle passes and returns the state seen at the start of each.
    std::vector<int> Trace(int passes)
    {
        std::vector<int> states;
        for (int i = 0; i < passes; ++i) {
            states.push_back(g_appState);
            if (!app.OnIdle(i))
                break;
        }
        return states;
    }
    bool Logged(const std::string& entry) const
    {
        return std::find(log.begin(), log.end(), entry) != log.end();
    }
    // Index of an entry in the log; a call that never happened fails the
    // test (so an order check cannot pass on a missing call).
    int At(const std::string& entry) const
    {
        auto it = std::find(log.begin(), log.end(), entry);
        if (it == log.end()) {
            ADD_FAILURE() << "never called: " << entry;
            return -1;
        }
        return int(it - log.begin());
    }

    TempDir dir;
    HeadlessPlatform platform;
    CGameApp app;
    std::vector<std::string> log;
    RecordingServices* services = nullptr;
    std::map<std::string, int> runs;
};

TEST_F(StateMachineTest, SingleBattleGoesThroughBriefingBattleResultAndBack)
{
    int menus = 0;
    Fake(screen::kMainMenuDialog, 1, [&](const ScreenCall&) {
        if (menus++ == 0)
            g_appState = kStateBattleStart;
    });
    Fake(screen::kBriefingDialog, 0);   // its answer does not matter
    services->onTick = [](const char* tick) {
        if (std::string(tick) == "TickBattle")
            g_appState = kStateResult;
        else if (std::string(tick) == "TickResultScreen")
            g_appState = kStateLeaveBattle;
    };
    g_appState = kStateMainMenu;
    g_gameMode = kModeSingle;

    EXPECT_EQ(Trace(6), (std::vector<int>{4, 7, 8, 9, 10, 4}));

    // The menu loop starts in the menu and stops when the battle begins;
    // the clock, panel and music start in that order.
    EXPECT_LT(At("PlaySound(18,1,-1500,-32000,-32000)"), At("StopSound(100)"));
    EXPECT_LT(At("StopSound(100)"), At(std::string(screen::kBriefingDialog)));
    EXPECT_LT(At(std::string(screen::kBriefingDialog)), At("SetGameRunning(1)"));
    EXPECT_LT(At("SetGameRunning(1)"), At("LoadPanel(1)"));
    EXPECT_LT(At("LoadPanel(1)"), At("StartMusic"));
    EXPECT_LT(At("StopMusic"), At("SetGameRunning(0)"));
    EXPECT_LT(At("SetGameRunning(0)"), At("InvalidateView"));
    EXPECT_EQ(g_menuSound, 101);   // the menu plays again after the battle
}

TEST_F(StateMachineTest, CampaignRoundReturnsToTheCampaignScreen)
{
    int seenByEnterScreen = -1;
    Fake(screen::kCampaignEnterScreen, 0, [&](const ScreenCall&) { seenByEnterScreen = g_appState; });
    services->onTick = [](const char* tick) {
        if (std::string(tick) == "TickCampaign")
            g_appState = kStateLeaveCampaign;
        else if (std::string(tick) == "TickBattle")
            g_appState = kStateLeaveBattle;
    };
    g_menuSound = 7;
    g_appState = kStateEnterCampaign;
    g_gameMode = kModeCampaign;

    EXPECT_EQ(Trace(7), (std::vector<int>{14, 15, 16, 7, 8, 10, 14}));
    EXPECT_EQ(seenByEnterScreen, kStateCampaign);
    EXPECT_EQ(log.front(), "StopSound(7)");
    EXPECT_TRUE(Logged("SetCursorIndex(7)"));
    // A campaign battle begins at once, without a briefing.
    EXPECT_EQ(runs.count(std::string(screen::kBriefingDialog)), 0u);
    EXPECT_EQ(std::count(log.begin(), log.end(), "StartMusic"), 1);

    // Leaving the campaign for good (mode 0) goes to the main menu.
    g_gameMode = kModeSingle;
    g_appState = kStateLeaveCampaign;
    EXPECT_EQ(Trace(2), (std::vector<int>{16, 4}));
}

TEST_F(StateMachineTest, EditorEntersRunsAndLeaves)
{
    int seenByInit = -1;
    Fake(screen::kMapEditorInit, 0, [&](const ScreenCall&) { seenByInit = g_appState; });
    Fake(screen::kMapEditorRestoreOptions, 0);
    services->onTick = [](const char* tick) {
        if (std::string(tick) == "TickEditor")
            g_appState = kStateLeaveEditor;
    };
    Fake(screen::kMainMenuDialog, 1);
    g_appState = kStateEnterEditor;

    EXPECT_EQ(Trace(4), (std::vector<int>{11, 12, 13, 4}));
    EXPECT_EQ(seenByInit, kStateEditor);
    EXPECT_LT(At("SetLocalPlayer(0)"), At(std::string(screen::kMapEditorInit)));
    EXPECT_LT(At(std::string(screen::kMapEditorInit)), At("SetGameRunning(1)"));
    EXPECT_LT(At("SetGameRunning(0)"), At(std::string(screen::kMapEditorRestoreOptions)));
}

TEST_F(StateMachineTest, WaitingRoomThatReturnsZeroNeverStartsTheClock)
{
    // Its abort command sets state 10 and ends the dialog with 0.
    SetsState(screen::kStartBattleDialog, kStateLeaveBattle, 0);
    g_appState = kStateBattleStart;
    g_gameMode = kModeHost;

    EXPECT_EQ(Trace(3), (std::vector<int>{7, 10, 4}));
    EXPECT_FALSE(Logged("SetGameRunning(1)"));
    EXPECT_FALSE(Logged("StartMusic"));
    EXPECT_TRUE(Logged("SetGameRunning(0)"));
}

TEST_F(StateMachineTest, WaitingRoomSuccessBeginsTheNetworkBattle)
{
    Fake(screen::kStartBattleDialog, 1);
    g_appState = kStateBattleStart;
    g_gameMode = kModeJoin;
    EXPECT_EQ(Trace(2), (std::vector<int>{7, 8}));
    EXPECT_TRUE(Logged("StartMusic"));
}

TEST_F(StateMachineTest, ScreenThatCannotOpenIsRetriedWithoutSpinning)
{
    // No waiting room registered: the battle must not start, and the step
    // is tried again only after the retry interval, sleeping meanwhile.
    g_appState = kStateBattleStart;
    g_gameMode = kModeHost;
    const uint32_t start = plat::GetTickCount();
    int attempts = 0;
    for (int i = 0; i < 40; ++i) {
        const size_t before = log.size();
        ASSERT_TRUE(app.OnIdle(i));
        attempts += std::count(log.begin() + long(before), log.end(), "ClearMessageText");
    }
    EXPECT_EQ(g_appState, kStateBattleStart);
    EXPECT_FALSE(Logged("SetGameRunning(1)"));
    const uint32_t elapsed = plat::GetTickCount() - start;
    EXPECT_GE(elapsed, 2 * CGameApp::kScreenRetryMs);
    EXPECT_LE(attempts, int(elapsed / CGameApp::kScreenRetryMs) + 1);
    EXPECT_GE(attempts, 2);
}

TEST_F(StateMachineTest, MenuSoundRestartsEachMenuPassButNotWhileTheMenuCannotOpen)
{
    g_appState = kStateMainMenu;
    Fake(screen::kMainMenuDialog, 1);   // returns without changing the state
    Trace(2);
    EXPECT_EQ(std::count(log.begin(), log.end(), "PlaySound(18,1,-1500,-32000,-32000)"), 2);
    EXPECT_TRUE(Logged("StopSound(100)"));

    log.clear();
    Screens().Clear();
    for (int i = 0; i < 60; ++i)
        app.OnIdle(i);
    EXPECT_EQ(std::count(log.begin(), log.end(), "PlaySound(18,1,-1500,-32000,-32000)"), 1);
    EXPECT_EQ(g_appState, kStateMainMenu);
}

TEST_F(StateMachineTest, TestModeIntroSkipsMoviesButStillStartsSound)
{
    Fake(screen::kMovieDialog, 1);
    g_testMode = 1;
    g_appState = kStateIntro;
    EXPECT_EQ(Trace(2), (std::vector<int>{3, 2}));
    EXPECT_EQ(runs.count(std::string(screen::kMovieDialog)), 0u);
    EXPECT_TRUE(Logged("OpenSoundBank(" + dir.path() + "\\data\\MAIN.SND)"));
    EXPECT_LT(At("OpenSoundBank(" + dir.path() + "\\data\\MAIN.SND)"), At("InitSound"));
    EXPECT_LT(At("InitSound"), At("StartFromLobby"));
    // The options are read again (their volumes go to the sound manager).
    EXPECT_TRUE(Logged("SetMasterVolume(10)"));
    EXPECT_TRUE(Logged("SetStreamVolume(10)"));
}

TEST_F(StateMachineTest, IntroPlaysTheThreeMoviesThenTheMenu)
{
    Fake(screen::kMovieDialog, 1);
    services->soundResult = 0;
    g_appState = kStateIntro;
    Trace(1);
    EXPECT_EQ(g_appState, kStateMainMenu);
    const std::vector<std::string> expected = {"HideCursor", "CMovieDialog(Logo1.avi,0)", "CMovieDialog(Logo2.avi,0)",
                                               "CMovieDialog(Title.avi,1)", "ShowCursor"};
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), log.begin()));
    // Without sound the program goes on.
    EXPECT_TRUE(Logged("InitSound"));
}

TEST_F(StateMachineTest, WithoutAMovieScreenTheIntroGoesStraightOn)
{
    g_appState = kStateIntro;
    EXPECT_EQ(Trace(2), (std::vector<int>{3, 4}));
}

TEST_F(StateMachineTest, LobbyLaunchOpensHostOrJoinScreen)
{
    for (bool host : {true, false}) {
        log.clear();
        runs.clear();
        Screens().Clear();
        Fake(screen::kHostBattleDialog, 1, [](const ScreenCall&) { g_gameMode = kModeHost; g_appState = kStateBattleStart; });
        Fake(screen::kJoinBattleDialog, 1, [](const ScreenCall&) { g_gameMode = kModeJoin; g_appState = kStateBattleStart; });
        services->lobby = 1;
        services->lobbyHost = host;
        g_appState = kStateIntro;
        Trace(1);
        EXPECT_LT(At("BuildUnitCatalog"), At("ResetDocumentForNewGame"));
        EXPECT_EQ(runs[std::string(screen::kHostBattleDialog)], host ? 1 : 0);
        EXPECT_EQ(runs[std::string(screen::kJoinBattleDialog)], host ? 0 : 1);
        EXPECT_EQ(g_appState, kStateBattleStart);
    }
}

TEST_F(StateMachineTest, DesignScreensReturnToTheMenuWhateverTheyAnswer)
{
    for (int state : {kStateVehicleDesign, kStateWarriorDesign}) {
        g_appState = state;
        Trace(1);
        EXPECT_EQ(g_appState, kStateMainMenu);
    }
    EXPECT_EQ(std::count(log.begin(), log.end(), "SetLocalPlayer(0)"), 2);
}

TEST_F(StateMachineTest, DisplayFailureClosesAndNothingRunsAfterIt)
{
    services->displayResult = 0;
    services->displayReason = "SDL video: No available video device";
    g_appState = kStateDisplay;
    EXPECT_EQ(app.ExitInstance(), 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(app.OnIdle(0));
    const std::string err = testing::internal::GetCapturedStderr();
    // What stands in for the display is named, with the system's reason, in
    // the box and on standard error; the program then ends unsuccessfully.
    const std::string text = "Display Failed - Creating the SDL display: SDL video: No available video device";
    ASSERT_EQ(plat::MessageBoxLog().size(), 1u);
    EXPECT_EQ(plat::MessageBoxLog()[0], text);
    EXPECT_NE(err.find(text), std::string::npos) << err;
    EXPECT_TRUE(app.IsClosing());
    EXPECT_NE(app.ExitInstance(), 0);
    log.clear();
    g_appState = kStateBattle;
    EXPECT_FALSE(app.OnIdle(1));
    EXPECT_TRUE(log.empty());
}

// A set-up step that failed with its own fatal message is not followed by
// a second fatal box.
TEST_F(StateMachineTest, DisplaySetUpThatReportedItsFailureShowsOneBox)
{
    services->displayResult = 0;
    services->onInitDisplay = [] { FatalMessage(61207, "out of memory"); };
    RegisterString(61207, "SDL display Failed - Display mode: %1");
    g_appState = kStateDisplay;
    EXPECT_FALSE(app.OnIdle(0));
    ASSERT_EQ(plat::MessageBoxLog().size(), 1u);
    EXPECT_EQ(plat::MessageBoxLog()[0], "SDL display Failed - Display mode: out of memory");
    EXPECT_NE(app.ExitInstance(), 0);
}

// The battle's music: begun with the battle and stopped on leaving it; the
// passes of the chooser in between belong to the view's pointer pass, not
// to the state machine.
TEST_F(StateMachineTest, BattleMusicStartsWithTheBattleAndStopsOnLeaving)
{
    int battlePasses = 0;
    services->onTick = [&](const char* tick) {
        if (std::string(tick) == "TickBattle" && ++battlePasses == 3)
            g_appState = kStateLeaveBattle;
    };
    g_appState = kStateBattleStart;
    g_gameMode = kModeCampaign;
    Trace(6);
    EXPECT_EQ(battlePasses, 3);
    EXPECT_LT(At("StartMusic"), At("TickBattle"));
    const int lastPass = int(log.rend() - std::find(log.rbegin(), log.rend(), "TickBattle")) - 1;
    EXPECT_LT(lastPass, At("StopMusic"));
}

TEST_F(StateMachineTest, DisplaySuccessGoesToTheIntro)
{
    g_appState = kStateDisplay;
    EXPECT_EQ(Trace(2)[1], kStateIntro);
}

TEST_F(StateMachineTest, ExitSavesReleasesShowsCreditsAndStops)
{
    Fake(screen::kMovieDialog, 1);
    g_appState = kStateExit;
    EXPECT_TRUE(app.OnIdle(0));
    const std::vector<std::string> expected = {"SaveRoster", "ReleaseSound", "HideCursor", "CMovieDialog(Credits.AVI,0)",
                                               "ShowCursor"};
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(app.IsClosing());
    // The exit state does not run again.
    EXPECT_FALSE(app.OnIdle(1));
    EXPECT_EQ(log.size(), expected.size());
}

TEST_F(StateMachineTest, PausedTickAndUnknownStates)
{
    g_appState = kStatePaused;
    Trace(1);
    EXPECT_EQ(log, std::vector<std::string>{"TickPaused"});
    log.clear();
    for (int state : {-1, 18, 1000, int(kStateIdle)}) {
        g_appState = state;
        EXPECT_TRUE(app.OnIdle(0));
        EXPECT_EQ(g_appState, state);
    }
    EXPECT_TRUE(log.empty());
}

TEST_F(StateMachineTest, TestMenuCommands)
{
    Fake(screen::kMainMenuDialog, 1);
    Fake(screen::kMovieDialog, 1);
    Fake(screen::kSoundTestDialog, 1);
    app.OnMenuCommand(kCmdGameStart);
    app.OnMenuCommand(kCmdSignOnMovie);
    app.OnMenuCommand(kCmdPlaySounds);
    EXPECT_EQ(log, (std::vector<std::string>{"CMainMenuDialog", "CMovieDialog(Title.avi,1)", "CSoundTestDlg"}));
    EXPECT_FALSE(app.IsClosing());
    app.OnMenuCommand(kCmdAppExit);
    EXPECT_TRUE(app.IsClosing());
}

TEST(ScreenRegistryTest, UnregisteredScreensFailAndTheLogLineSaysSo)
{
    ScreenRegistry registry;
    EXPECT_EQ(registry.Run(screen::kMainMenuDialog), kScreenFailed);
    EXPECT_EQ(registry.RunMovie("Logo1.avi"), kScreenFailed);
    EXPECT_NE(registry.Describe().find("none registered"), std::string::npos);
    registry.Register(screen::kBriefingDialog, [](const ScreenCall&) { return 5; });
    EXPECT_EQ(registry.Run(screen::kBriefingDialog), 5);
    EXPECT_EQ(registry.Describe(), "screens: CBriefingDialog");
    registry.Unregister(screen::kBriefingDialog);
    EXPECT_FALSE(registry.Has(screen::kBriefingDialog));
}

}  // namespace
