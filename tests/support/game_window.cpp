#include "support/game_window.h"

#include <gtest/gtest.h>

#include "battlefield/terrain_set.h"
#include "campaign/campaign.h"
#include "campaign/campaign_screen.h"
#include "frontend/front_end.h"
#include "platform/app.h"
#include "platform/clock.h"
#include "frontend/ui.h"
#include "shell/control_panel.h"
#include "shell/game_app.h"
#include "shell/game_view.h"
#include "shell/main_frame.h"
#include "shell/screens.h"
#include "shell/text_button.h"

GameWindowScope::GameWindowScope(const std::string& dataDir)
{
    SetTerrainDataDirectory(dataDir);
    Screens().Clear();
    RegisterFrontEnd();
    plat::ResetAppLoop();
}

GameWindowScope::~GameWindowScope()
{
    Screens().Clear();
    plat::UseHeadlessApp(true);
    // The game's quit ends no later test's loop.
    plat::ResetAppLoop();
    SetTerrainDataDirectory({});
}

void RunGameWindow(CGameApp& app, std::chrono::seconds limit, const std::function<void()>& step,
                   const std::function<std::string()>& where)
{
    const auto start = std::chrono::steady_clock::now();
    bool late = false;
    const auto pass = [&] {
        if (late) return;
        if (std::chrono::steady_clock::now() - start > limit) {
            late = true;
            ADD_FAILURE() << where();
            app.CloseMainWindow();
            return;
        }
        step();
    };
    PumpGameWindow(app, pass);
}

void PumpGameWindow(CGameApp& app, const std::function<void()>& pass)
{
    ui::SetIdleHook(pass);
    while (app.PumpOnce()) pass();
    ui::SetIdleHook(nullptr);
    app.ExitWork();
}

void CampaignStepGate::Pass()
{
    // A step, or anything else that starts the campaign's interval again,
    // moves the time of the last step on.
    if (m_letting && g_campaign.lastTick == m_letFrom) return;
    m_letting = false;
    g_campaign.lastTick = static_cast<int32_t>(plat::GetTickCount());
}

void CampaignStepGate::LetOneStep()
{
    m_letFrom = static_cast<int32_t>(plat::GetTickCount()) - campmap::kStepInterval - 1;
    g_campaign.lastTick = m_letFrom;
    m_letting = true;
}

void BattleClockGate::Pass()
{
    CMainFrame* frame = g_mainFrame;
    const int now = static_cast<int>(plat::GetTickCount());
    const bool held = frame && g_appState == kStateBattle && g_gameMode != kModeJoin && g_gameMode != kModeHost;
    if (!held) {
        // Out of the battle the frame's own step comes back.
        if (m_holding && frame) frame->m_lastStep = now;
        m_holding = false;
        m_done = nullptr;
        return;
    }
    m_holding = true;
    // A step only from the game's own loop, never from the idle pass of a
    // dialog held open over the battle.
    if (m_done && m_runLeftMs > 0 && !ui::Dialog::Active() && !m_done()) {
        frame->StepHeadless();
        m_runLeftMs -= 20;
        m_ranMs += 20;
    } else {
        m_done = nullptr;
    }
    // Game time stays where it is, and the frame takes no step of its own
    // for the next five seconds: long enough for any pass, short enough for
    // the loop's sleep until its next step.
    frame->m_pausedTotal = now - frame->m_gameClock;
    frame->m_lastStep = now + 5000;
}

void BattleClockGate::RunUntil(std::function<bool()> done, int limitMs)
{
    m_done = std::move(done);
    m_runLeftMs = limitMs;
}

bool PanelButton(int index, int* x, int* y)
{
    if (!g_mainView) return false;
    const CTextButton& b = g_mainView->Services().Button(index);
    if (!b.visible || b.right <= b.left) return false;
    *x = (b.left + b.right) / 2;
    *y = kPanelScreenTop + (b.top + b.bottom) / 2;
    return true;
}
