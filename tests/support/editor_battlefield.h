// A battlefield made as the battlefield editor's new-battlefield and
// scenario dialogs make it: a generated 64 x 64 desert, two sides (a human
// and a computer player), five minutes, 5000 credits, the briefing given.
// The editor's state is set; the battle document holds it.
#pragma once

#include <string>

#include "frontend/editor_dialogs.h"
#include "shell/game_app.h"

inline void MakeEditorBattlefield(const std::string& briefing)
{
    g_appState = kStateEditor;
    StartNewBattlefield(0, 64, 64, GeneratorSettings{1, 4, 1, 5, 5, 2, 2, 0, 0});
    ScenarioInput scenario;
    scenario.briefing = briefing;
    scenario.minutes = 5;
    scenario.credits = 5000;
    scenario.players = 2;
    ApplyScenario(scenario);
}
