// The game clock: single-player steps, pauses, network turns and their
// periodic pass, the editor's clock and the cadences of a running frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/gamemath.h"
#include "frame_fixture.h"
#include "shell/game_view.h"

namespace {

using BattleClockTest = FrameFixture;

TEST_F(BattleClockTest, SinglePlayerStepsOnlyAfterMoreThanTwentyMsAndOncePerPass)
{
    StartBattle();
    const int start = Now();
    Advance(20);
    frame->TickBattle();
    EXPECT_TRUE(fake->effectTimes.empty()) << "exactly 20 ms is not more than the step interval";
    Advance(1);
    frame->TickBattle();
    frame->TickBattle();
    ASSERT_EQ(fake->effectTimes.size(), 1u);
    EXPECT_EQ(fake->unitTimes, fake->effectTimes) << "units follow effects with the same clock";
    EXPECT_EQ(frame->m_gameClock, start + 21);

    // A stall of a second: one step, and game time jumps to the tick count.
    Advance(1000);
    frame->TickBattle();
    frame->TickBattle();
    ASSERT_EQ(fake->effectTimes.size(), 2u);
    EXPECT_EQ(frame->m_gameClock, start + 1021);
}

TEST_F(BattleClockTest, PeriodicPassEveryHalfSecondOfGameTime)
{
    StartBattle();
    for (int i = 0; i < 100; ++i) {
        Advance(21);
        frame->TickBattle();
    }
    ASSERT_EQ(fake->periodicTimes.size(), 4u);   // 2100 ms of game time
    for (size_t i = 1; i < fake->periodicTimes.size(); ++i)
        EXPECT_GT(fake->periodicTimes[i] - fake->periodicTimes[i - 1], 500);
    EXPECT_EQ(fake->Count("ExpireMessageLine"), 4);
    EXPECT_EQ(fake->Count("TurnPass"), 4);
    EXPECT_EQ(fake->playerSeeds.size(), 4u);
}

TEST_F(BattleClockTest, PauseOfAnyLengthLeavesGameTimeUnchanged)
{
    for (int pause : {1, 499, 60000, 3600000}) {
        SCOPED_TRACE(pause);
        frame = std::make_unique<CMainFrame>();
        auto services = std::make_unique<RecordingFrameServices>();
        fake = services.get();
        frame->SetServices(std::move(services));
        frame->m_displayOptions.backend = plat::DisplayBackend::Headless;
        StartBattle();
        Advance(30);
        frame->TickBattle();
        const int before = frame->m_gameClock;
        frame->SetGameRunning(0);
        Advance(pause);
        frame->TickPaused();
        frame->SetGameRunning(1);
        Advance(21);
        frame->TickBattle();
        ASSERT_EQ(fake->effectTimes.size(), 2u);
        EXPECT_EQ(frame->m_gameClock, before + 21);
        EXPECT_EQ(frame->m_pausedTotal, pause);
        EXPECT_EQ(frame->m_pauseStart, 0);
    }
}

// Each pause adds its length to the paused total, whether the clock was
// stopped (a modal screen) or the pause key held the battle.
TEST_F(BattleClockTest, PausesInARowAddUp)
{
    StartBattle();
    Advance(30);
    frame->TickBattle();
    const int before = frame->m_gameClock;
    frame->SetGameRunning(0);
    Advance(700);
    frame->SetGameRunning(1);
    frame->SetGameRunning(0);
    Advance(300);
    frame->SetGameRunning(1);
    EXPECT_EQ(frame->m_pausedTotal, 1000);
    GameViewServices keys;
    keys.PauseClock(true);
    Advance(50);
    keys.PauseClock(false);
    keys.PauseClock(true);
    Advance(25);
    keys.PauseClock(false);
    EXPECT_EQ(frame->m_pausedTotal, 1075);
    EXPECT_EQ(frame->m_pauseStart, 0);
    Advance(21);
    frame->TickBattle();
    EXPECT_EQ(frame->m_gameClock, before + 21);
}

TEST_F(BattleClockTest, NetworkTurnsRunExactlyTheirStepsOfTwentyMs)
{
    g_gameMode = kModeHost;
    StartBattle();
    frame->SetTurnInterval(100);
    const int start = frame->m_gameClock;
    // The first pass executes turn 0; its five steps follow, one per pass
    // while rendering keeps up.
    frame->TickBattle();
    EXPECT_EQ(frame->m_stepsLeft, 5);
    for (int i = 0; i < 5; ++i) {
        Advance(21);
        frame->TickBattle();
        EXPECT_EQ(frame->m_gameClock, start + 20 * (i + 1));
    }
    EXPECT_EQ(fake->effectTimes.size(), 5u);
    EXPECT_EQ(fake->turn, 2) << "the used-up turn is followed by the next one in the same pass";

    // A slow frame (last render 16 ms and more ago): the steps catch up in
    // one pass, each exactly 20 ms of game time.
    Advance(200);
    frame->TickBattle();
    EXPECT_EQ(fake->effectTimes.size(), 10u);
    EXPECT_EQ(frame->m_gameClock, start + 200);
    for (size_t i = 1; i < fake->effectTimes.size(); ++i)
        EXPECT_EQ(fake->effectTimes[i] - fake->effectTimes[i - 1], 20);
}

TEST_F(BattleClockTest, NetworkWaitsForTheTurnWhileRenderingGoesOn)
{
    g_gameMode = kModeJoin;
    StartBattle();
    fake->turnReady = false;
    const int rendersBefore = fake->renders;
    for (int i = 0; i < 10; ++i) {
        Advance(50);
        frame->TickBattle();
    }
    EXPECT_TRUE(fake->effectTimes.empty());
    EXPECT_EQ(frame->m_stepsLeft, 0);
    EXPECT_EQ(fake->renders - rendersBefore, 10);
    EXPECT_EQ(fake->Count("ExecuteTurn 0"), 10);

    fake->turnReady = true;
    Advance(50);
    frame->TickBattle();
    EXPECT_EQ(frame->m_stepsLeft, 5);
    EXPECT_EQ(g_randomSeed, 2u) << "the seed is the advanced turn number plus one";
}

TEST_F(BattleClockTest, PeriodicPassOnEveryFifthTurnAcrossTheWrap)
{
    g_gameMode = kModeHost;
    StartBattle();
    frame->SetTurnInterval(100);
    fake->turn = 248;
    for (int i = 0; i < 200 && fake->turn != 11; ++i) {
        Advance(21);
        frame->TickBattle();
    }
    EXPECT_EQ(fake->periodicTurns, (std::vector<int>{250, 255, 0, 5, 10}));
    EXPECT_EQ(fake->playerSeeds, (std::vector<int>{251, 256, 1, 6, 11}))
        << "the computer players think with the seed at turn + 1";
}

TEST_F(BattleClockTest, TurnLengthsGiveAtLeastOneStepAndOnePassPerTurn)
{
    struct Case {
        int ms, steps, turns;
    };
    for (const Case& c : {Case{0, 1, 25}, Case{19, 1, 25}, Case{100, 5, 5}, Case{120, 6, 4},
                          Case{200, 10, 2}, Case{600, 30, 1}, Case{-40, 1, 25}}) {
        SCOPED_TRACE(c.ms);
        frame->SetTurnInterval(c.ms);
        EXPECT_EQ(frame->m_stepsPerTurn, c.steps);
        EXPECT_EQ(frame->m_turnsPerPeriodic, c.turns);
    }

    // Values stored directly (a loaded battle) are guarded where they are used.
    g_gameMode = kModeHost;
    StartBattle();
    frame->m_stepsPerTurn = 0;
    frame->m_turnsPerPeriodic = 0;
    for (int i = 0; i < 6; ++i) {
        Advance(21);
        frame->TickBattle();
    }
    EXPECT_EQ(fake->effectTimes.size(), 5u);
    EXPECT_EQ(fake->periodicTurns.size(), 6u);
}

// A load raises the clock far above the tick count (CMainFrame::
// kLoadedClockFloor): the steps still follow the tick count and the periodic
// pass game time, in single-player and network battles, while stopped and
// started, and a reset for the next battle starts both afresh.
TEST_F(BattleClockTest, ALoadedClockKeepsSteppingAndTheNextBattleStartsAfresh)
{
    for (int mode : {kModeSingle, kModeHost}) {
        SCOPED_TRACE(mode);
        g_gameMode = mode;
        frame->SetTurnInterval(100);
        ASSERT_EQ(frame->InitDisplay(), 1);
        frame->ResetGameClock();
        frame->RaiseGameClock(CMainFrame::kLoadedClockFloor);
        EXPECT_EQ(frame->m_gameClock, CMainFrame::kLoadedClockFloor);
        frame->SetGameRunning(1);
        fake->effectTimes.clear();
        fake->periodicTimes.clear();
        for (int i = 0; i < 60; ++i) {
            Advance(21);
            frame->TickBattle();
        }
        ASSERT_GE(fake->effectTimes.size(), 50u);
        EXPECT_GT(fake->effectTimes.front(), CMainFrame::kLoadedClockFloor);
        EXPECT_GE(fake->periodicTimes.size(), 2u);

        // Stopped and started again (a modal screen), then raised by a load
        // while running: the clock goes on from where it was.
        frame->SetGameRunning(0);
        Advance(5000);
        frame->SetGameRunning(1);
        const int before = frame->m_gameClock;
        Advance(21);
        frame->TickBattle();
        frame->TickBattle();
        EXPECT_GT(frame->m_gameClock, before);
        EXPECT_LE(frame->m_gameClock, before + 21);

        // The next battle, with the frame still running: game time is the
        // tick count again and its periodic pass comes after 500 ms of it.
        frame->ResetGameClock();
        EXPECT_EQ(frame->m_gameClock, Now());
        fake->periodicTimes.clear();
        for (int i = 0; i < 30; ++i) {
            Advance(21);
            frame->TickBattle();
        }
        ASSERT_FALSE(fake->periodicTimes.empty());
        EXPECT_LT(fake->periodicTimes.front(), CMainFrame::kLoadedClockFloor);
        frame->SetGameRunning(0);
        fake->turn = 0;
    }
}

TEST_F(BattleClockTest, EditorMovesEffectsButNeverUnitsAndHoldsTheTimeLimit)
{
    g_appState = kStateEditor;
    StartBattle();
    for (int i = 0; i < 30; ++i) {
        Advance(21);
        frame->TickEditor();
    }
    EXPECT_EQ(fake->effectTimes.size(), 30u);
    EXPECT_TRUE(fake->unitTimes.empty());
    ASSERT_EQ(fake->startTimes.size(), 30u);
    EXPECT_EQ(fake->startTimes.back(), Now());
    EXPECT_EQ(fake->Count("ExpireMessageLine"), 1);
    EXPECT_GT(fake->Count("EditorDrawPanel"), 0);
    EXPECT_EQ(fake->Count("RefreshPanel"), 0);
    EXPECT_TRUE(fake->periodicTimes.empty());

    // A battlefield loaded into the editor raises the clock: the start time
    // follows game time, not the tick count, so the time limit stays whole.
    frame->RaiseGameClock(CMainFrame::kLoadedClockFloor);
    Advance(21);
    frame->TickEditor();
    EXPECT_EQ(fake->startTimes.back(), frame->m_gameClock);
    EXPECT_GT(fake->startTimes.back(), CMainFrame::kLoadedClockFloor);
}

TEST_F(BattleClockTest, TheCampaignMapDropsOldMessageLinesAsABattleDoes)
{
    // No battle clock runs on the map: its news go by the tick count, a
    // line looked at every half second.
    StartBattle();
    g_appState = kStateCampaign;
    frame->TickCampaign();
    fake->calls.clear();
    for (int i = 0; i < 100; ++i) {
        Advance(21);
        frame->TickCampaign();
    }
    EXPECT_EQ(fake->Count("CampaignTick"), 100);
    EXPECT_EQ(fake->Count("ExpireMessageLine"), 4);   // 2100 ms
    EXPECT_TRUE(fake->effectTimes.empty());
}

TEST_F(BattleClockTest, RunningFrameKeepsItsCadences)
{
    StartBattle();
    const int rendersBefore = fake->renders;
    for (int i = 0; i < 100; ++i) {
        Advance(10);
        frame->TickBattle();
    }
    // 1000 ms: a render after every 17+ ms, a scroll after 34+, a panel after 201+.
    EXPECT_EQ(fake->renders - rendersBefore, 50);
    EXPECT_EQ(fake->Count("Scroll"), 25);
    EXPECT_EQ(fake->Count("RefreshPanel"), 4);

    // Stopped: nothing but the clock's own steps.
    frame->SetGameRunning(0);
    const int rendersStopped = fake->renders;
    for (int i = 0; i < 10; ++i) {
        Advance(50);
        frame->TickPaused();
    }
    EXPECT_EQ(fake->renders, rendersStopped);
}

// The loop sleeps as long as MsUntilNextTick says instead of calling the
// tick in vain: the same steps, renders, scrolls and panel refreshes come
// at the same times as with a tick every millisecond, in far fewer passes.
TEST_F(BattleClockTest, SleepingUntilTheNextCadenceKeepsEveryCadence)
{
    struct Counts {
        size_t steps;
        int renders, scrolls, panels, passes;
    };
    StartBattle();
    auto run = [&](bool sleep) {
        frame->SetGameRunning(0);
        frame->SetGameRunning(1);
        const size_t steps = fake->effectTimes.size();
        const int renders = fake->renders, scrolls = fake->Count("Scroll"), panels = fake->Count("RefreshPanel");
        const int end = Now() + 1000;
        int passes = 0;
        while (Now() < end) {
            frame->TickBattle();
            ++passes;
            const int wait = sleep ? frame->MsUntilNextTick(kStateBattle, Now()) : 1;
            EXPECT_GE(wait, 0);
            EXPECT_LE(wait, 17) << "never longer than to the next frame";
            Advance(std::max(wait, sleep ? 0 : 1));
        }
        return Counts{fake->effectTimes.size() - steps, fake->renders - renders, fake->Count("Scroll") - scrolls,
                      fake->Count("RefreshPanel") - panels, passes};
    };
    const Counts busy = run(false);
    const size_t firstSleepingStep = fake->effectTimes.size();
    const Counts sleeping = run(true);
    // The same cadences (a second's window may catch one more or less of
    // each at its ends), and every step exactly 21 ms after the last.
    EXPECT_NEAR(double(sleeping.steps), double(busy.steps), 1);
    EXPECT_NEAR(sleeping.renders, busy.renders, 1);
    EXPECT_NEAR(sleeping.scrolls, busy.scrolls, 1);
    EXPECT_NEAR(sleeping.panels, busy.panels, 1);
    for (size_t i = firstSleepingStep + 2; i < fake->effectTimes.size(); ++i)
        EXPECT_EQ(fake->effectTimes[i] - fake->effectTimes[i - 1], 21) << i;
    EXPECT_GE(sleeping.renders, 55) << "about 60 frames a second";
    EXPECT_LT(sleeping.passes, busy.passes / 4);

    // Paused and running: the next frame; stopped: a step's time; a screen
    // state has no cadence here.
    const int now = Now();
    frame->TickPaused();
    EXPECT_EQ(frame->MsUntilNextTick(kStatePaused, Now()), 17 - (Now() - frame->m_lastRender));
    frame->SetGameRunning(0);
    EXPECT_EQ(frame->MsUntilNextTick(kStatePaused, now), 20);
    EXPECT_EQ(frame->MsUntilNextTick(kStateMainMenu, now), -1);
    // A network battle between turns looks again at once for the peers' messages.
    g_gameMode = kModeHost;
    frame->m_stepsLeft = 0;
    EXPECT_EQ(frame->MsUntilNextTick(kStateBattle, now), 1);
}

TEST_F(BattleClockTest, StartingOrStoppingTheClockMarksEveryCellForBothFrames)
{
    ASSERT_EQ(frame->InitDisplay(), 1);
    frame->ResetGameClock();
    for (int on : {1, 0}) {
        g_map.ClearCellFlags(0xFF);
        const int rendersBefore = fake->renders;
        frame->SetGameRunning(on);
        EXPECT_EQ(fake->renders, rendersBefore + 1) << on;  // one frame drawn at once
        // Every cell of the planes carries both redraw bits (0x08 | 0x10);
        // only the 20 x 15 cells on screen may have had this frame's bit
        // taken by the copy to the screen.
        for (int x = 0; x < kMapMaxCells; ++x)
            for (int y = 0; y < kMapMaxCells; ++y) {
                const int flags = g_map.GetCellFlags(x, y) & 0x18;
                if (x < 20 && y < 15)
                    ASSERT_NE(flags, 0) << on << " cell " << x << "," << y;
                else
                    ASSERT_EQ(flags, 0x18) << on << " cell " << x << "," << y;
            }
    }
}

}  // namespace
