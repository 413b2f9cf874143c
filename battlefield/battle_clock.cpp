#include "battlefield/battle_clock.h"

namespace {
EffectClockFn g_clockProvider = nullptr;
}  // namespace

void SetEffectClockProvider(EffectClockFn fn) { g_clockProvider = fn; }

int EffectGameTime() { return g_clockProvider ? g_clockProvider().gameTime : 0; }

float EffectSpeedFactor() { return g_clockProvider ? g_clockProvider().speedFactor : 0.001f; }
