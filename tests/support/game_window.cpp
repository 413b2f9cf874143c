#include "support/game_window.h"

#include <gtest/gtest.h>

#include "battlefield/terrain_set.h"
#include "campaign/campaign.h"
#include "campaign/campaign_screen.h"
#include "frontend/front_end.h"
#include "platform/app.h"
#include "platform/clock.h"
#include "frontend/ui.h"
#include "shell/game_app.h"
#include "shell/screens.h"

GameWindowScope::GameWindowScope(const std::string& dataDir)
{
    SetTerrainDataDirectory(dataDir);
    Screens().Clear();
    RegisterFrontEnd();
}

GameWindowScope::~GameWindowScope()
{
    Screens().Clear();
    plat::UseHeadlessApp(true);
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
