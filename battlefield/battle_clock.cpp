#include "battlefield/battle_clock.h"

namespace {
EffectClockFn g_clockProvider = nullptr;

EffectClock CurrentClock() { return g_clockProvider ? g_clockProvider() : EffectClock{}; }
}  // namespace

EffectClockFn SetEffectClockProvider(EffectClockFn fn)
{
    const EffectClockFn previous = g_clockProvider;
    g_clockProvider = fn;
    return previous;
}

int EffectGameTime() { return CurrentClock().gameTime; }

float EffectSpeedFactor() { return CurrentClock().speedFactor; }
