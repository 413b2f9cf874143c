// The battle's clock as the layers from the ground up read it: the game
// clock in ms and the battle document's speed factor F.  Units move and
// effects fly on it; the main frame and the document supply it.
#pragma once

// The game clock and the battle document's speed factor F, which the effects
// run on: an effect moves speed x F pixels per millisecond and a life value L
// lasts L / (F x 1000) ms.  Supplied by the main frame and the document
// while a main frame exists; the tools that load units without one install
// their own.  Reading it with no provider installed stops the program.
struct EffectClock {
    int gameTime = 0;
    float speedFactor = 0.001f;   // the default speed
};
using EffectClockFn = EffectClock (*)();
// Installs fn (nullptr: none) and returns the provider it replaces.
EffectClockFn SetEffectClockProvider(EffectClockFn fn);
int EffectGameTime();
float EffectSpeedFactor();
