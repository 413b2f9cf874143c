#include "units/unit_hooks.h"

#include "shell/game_app.h"

namespace {
// Without a battle document every side keeps the smallest id block.
constexpr int kDefaultPlayerCount = 8;

UnitHooks g_defaultHooks;
UnitHooks* g_hooks = &g_defaultHooks;
}  // namespace

int UnitHooks::PlayerCount() const { return kDefaultPlayerCount; }
bool UnitHooks::IsNetworkGame() const { return g_gameMode == kModeJoin || g_gameMode == kModeHost; }

void SetUnitHooks(UnitHooks* hooks) { g_hooks = hooks ? hooks : &g_defaultHooks; }
UnitHooks& GetUnitHooks() { return *g_hooks; }
