// The seams the lower layers ask the shell through, installed when a program
// starts: this object is linked whole into every program (gv_shell_seams),
// so that the units answer from the battle document, the application state,
// the options, the network session and the main frame without including any
// of them.  A program linked without it stops at the first question.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "shell/game_app.h"
#include "shell/game_doc.h"
#include "shell/main_frame.h"
#include "shell/net_session.h"
#include "shell/options.h"
#include "units/unit_draw.h"
#include "units/unit_hooks.h"

namespace {

// What only the shell knows of the battle; the rest of UnitHooks reads the
// player and unit tables, which the units own.
class GameUnitHooks final : public UnitHooks {
public:
    int DocumentFlags() const override { return g_gameDoc.flags; }

    void EndBattleAfter(int now, int ms) override
    {
        g_gameDoc.startTime = now;
        g_gameDoc.timeLimit = ms;
    }

    float SpeedFactor() const override { return g_gameDoc.speedFactor; }
    int BattleStartTime() const override { return g_gameDoc.startTime; }
    int LastEvaluation() const override { return g_gameDoc.lastEvaluation; }
    int Income() const override { return g_gameDoc.income; }
    bool InNetworkMode() const override { return g_gameMode == kModeJoin || g_gameMode == kModeHost; }
    bool InEditor() const override { return g_appState == kStateEditor; }
    bool VoicesOn() const override { return g_options.m_voices != 0; }

    bool SendOrderMessage(std::vector<uint8_t> message, uint32_t to) override
    {
        if (!g_netSession.HasSession()) return false;
        g_netSession.SendGameMessage(std::move(message), to);
        return true;
    }

    // The session may hold the message for the next turn when this turn's
    // orders are used up; that still counts as taken.
    bool SendRecordMessage(std::vector<uint8_t> message, uint32_t to) override
    {
        if (!g_netSession.HasSession() || !g_netSession.Client()) return false;
        return g_netSession.SendGameMessage(std::move(message), to) == plat::kNetOk;
    }

    void RefreshPanel() override
    {
        if (g_mainFrame) g_mainFrame->RefreshPanel();
    }

    void FillDrawContext(UnitDrawContext& c) const override
    {
        c.battle = g_appState == kStateBattle;
        c.editor = g_appState == kStateEditor;
        if (CGameApp* app = GameApp()) {
            c.labelFont = app->SmallFont();
            c.panelFont = app->GameFont();
        }
        if (g_mainFrame) {
            c.panelShown = g_mainFrame->m_panelShown && !g_mainFrame->m_panelRedraw;
            c.animTime = static_cast<int>(
                std::clamp<int64_t>(int64_t{g_mainFrame->m_gameClock} - g_gameDoc.startTime, INT32_MIN, INT32_MAX));
            c.healthGauge = &g_mainFrame->m_healthBar;
            c.powerGauge = &g_mainFrame->m_powerBar;
        }
    }
};

// Never destroyed: units may still ask while other objects are torn down
// at exit.
const bool g_installed = [] {
    InstallGameUnitHooks(new GameUnitHooks);
    return true;
}();

}  // namespace
