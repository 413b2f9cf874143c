#include "battlefield/battle_clock.h"

#include <cstdio>
#include <cstdlib>

namespace {
EffectClockFn g_clockProvider = nullptr;

// The clock belongs to the main frame and the document above the ground; a
// reading with neither to answer it is a wiring fault.
EffectClock CurrentClock()
{
    if (!g_clockProvider) {
        std::fprintf(stderr, "battlefield: the battle clock was read with no main frame to answer "
                             "(SetEffectClockProvider)\n");
        std::abort();
    }
    return g_clockProvider();
}
}  // namespace

EffectClockFn SetEffectClockProvider(EffectClockFn fn)
{
    const EffectClockFn previous = g_clockProvider;
    g_clockProvider = fn;
    return previous;
}

int EffectGameTime() { return CurrentClock().gameTime; }

float EffectSpeedFactor() { return CurrentClock().speedFactor; }
