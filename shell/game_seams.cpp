// The seams the lower layers ask upward through, installed when a program
// starts: this object is linked whole into every program (gv_shell_seams),
// so that the units and the modules reach the battle document, the
// application state, the options, the network session, the main frame, the
// panel, the effects and the unit table without including any of them.  A
// program linked without it stops at the first such question.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "battlefield/terrain_set.h"
#include "battlefield/view.h"
#include "effects/effect.h"
#include "effects/terrain_item_trigger.h"
#include "families/module_families.h"
#include "modules/module.h"
#include "modules/module_services.h"
#include "shell/control_panel.h"
#include "shell/game_app.h"
#include "shell/game_doc.h"
#include "shell/main_frame.h"
#include "shell/net_session.h"
#include "shell/options.h"
#include "units/player.h"
#include "units/unit.h"
#include "units/unit_at_pixel.h"
#include "units/unit_draw.h"
#include "units/unit_hooks.h"
#include "units/unit_table.h"

namespace {

// An effect started in a low slot of the effect list.
int LaunchIntoList(const EffectLaunch& e)
{
    return g_effectList.Launch(new CEffect, e.sourceX, e.sourceY, e.targetX, e.targetY, e.kind,
                               e.art, e.followId, e.owner, e.flags, e.drawMode, e.sound, e.colour,
                               e.trailColour, e.length, e.radius, e.speed, e.life, e.delay,
                               e.damage[0], e.damage[1], e.damage[2], e.damage[3]);
}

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

    int LaunchEffect(const EffectLaunch& e) override { return LaunchIntoList(e); }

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

// What the modules ask beyond the grid, the terrain, sound and files.
class GameModuleServices final : public ModuleServices {
public:
    int GameClock() override { return g_mainFrame ? g_mainFrame->m_gameClock : 0; }
    int LaunchEffect(const EffectLaunch& e) override { return LaunchIntoList(e); }

    int LaunchEffectEx(const EffectLaunchEx& e) override
    {
        return g_effectList.LaunchEx(new CEffect, e.sourceX, e.sourceY, e.targetX, e.targetY,
                                     e.offset, e.range, e.kind, e.art, e.followId, e.owner, e.flags,
                                     e.drawMode, e.sound, e.colour, e.trailColour, e.length, e.radius,
                                     e.speed, e.life, e.delay, e.accuracy, e.damage[0], e.damage[1],
                                     e.damage[2], e.damage[3], e.heading);
    }

    int UnitAtPixel(int x, int y) override { return ::UnitAtPixel(x, y); }

    void EndBoundEffects(int unitId) override
    {
        for (CEffect* e : g_effectList.slots)
            if (e && e->x == -2 && e->y == unitId)
                e->end_time = e->start_time + 10;
    }

    bool UnitHasWeapon(const CUnit& unit) override { return unit.HasWeapon() != 0; }
    int HighestUnitId() override { return g_unitTable.GetHighestId(); }
    CUnit* UnitInSlot(int id) override { return g_unitTable.GetSlot(id); }
    int LocalPlayer() override { return GetUnitHooks().LocalPlayer(); }
    plat::Surface* PanelSurface() override { return ControlPanelPicture(); }

    plat::Font* PanelFont() override
    {
        CGameApp* app = GameApp();
        return app ? app->m_gameFont : nullptr;
    }

    void AddMessageLine(const std::string& text) override
    {
        if (g_mainFrame) g_mainFrame->AddMessageLine(text);
    }

    std::string DataDir() override
    {
        CGameApp* app = GameApp();
        return app ? app->GetBaseDir() : std::string();
    }

    std::string MediaDir() override
    {
        CGameApp* app = GameApp();
        return app ? app->GetAltBaseDir() : std::string();
    }
};

// The renderer's and the sight circles' view of the unit table.
class GameMapUnitLayer final : public MapUnitLayer {
public:
    void ClearMarks() override { g_unitTable.ClearMarks(); }
    void Draw(int unitId) override { g_unitTable.GetUnit(unitId)->Draw(0); }
    void LayOutLabels() override { LayOutUnitLabels(); }
    void DrawLabels() override { DrawUnitLabels(); }

    void DrawLocalPath() override
    {
        if (CUnit* current = g_unitTable.GetSlot(GetPlayer(g_localPlayer).current_unit)) current->DrawPath();
    }

    bool IsVisibleTo(int unitId, int player) const override
    {
        return g_unitTable.GetUnit(unitId)->IsVisibleTo(player) != 0;
    }

    void RevealTo(int unitId, int player) override { g_unitTable.GetUnit(unitId)->RevealTo(player); }
    bool IsStealthed(int unitId) const override { return g_unitTable.GetUnit(unitId)->IsStealthed() != 0; }
    bool IsSelected(int unitId) const override { return (g_unitTable.GetUnit(unitId)->flags & UNIT_SELECTED) != 0; }
    int Owner(int unitId) const override { return g_unitTable.GetUnit(unitId)->player_id; }
    int Footprint(int unitId) const override { return g_unitTable.GetUnit(unitId)->footprint; }
    uint16_t PlayerColour(int player) const override { return PlayerColor(player); }
    MapPoint Cell(int unitId) const override { return g_unitTable.GetUnit(unitId)->GetCell(); }
    bool IsAirborne(int unitId) const override { return g_unitTable.GetUnit(unitId)->IsAirborne(); }
    int ViewRange(int unitId) const override { return g_unitTable.GetUnit(unitId)->GetViewRange(); }
};

// Never destroyed: units and modules may still ask while other objects are
// torn down at exit.
const bool g_installed = [] {
    InstallGameUnitHooks(new GameUnitHooks);
    InstallGameModuleServices(new GameModuleServices);
    InstallGameMapLayers(new GameMapUnitLayer, &EffectDrawLayer());
    InstallTerrainItemTrigger(&TriggerTerrainItem);
    InstallModuleFamilies(&RegisterModuleFamilies);
    return true;
}();

}  // namespace
