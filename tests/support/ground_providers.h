// Stand-ins for what the ground asks of the layers above, for tests that
// replace the game object that answers it: the effect flags of a slot (the
// effect list's) and the battle clock (the main frame's).  The ground stops
// the program when none is installed; each scope installs its answer and puts
// back the provider it replaced when it ends.
#pragma once

#include "battlefield/battle_clock.h"
#include "battlefield/move_cost.h"

// No slot holds an effect whose flags matter, or the answers of `fn`.
class TestEffectFlags {
public:
    explicit TestEffectFlags(EffectFlagsFn fn = &None) : m_previous(SetEffectFlagsProvider(fn)) {}
    ~TestEffectFlags() { SetEffectFlagsProvider(m_previous); }
    TestEffectFlags(const TestEffectFlags&) = delete;
    TestEffectFlags& operator=(const TestEffectFlags&) = delete;

private:
    static int None(int /*slot*/) { return 0; }
    EffectFlagsFn m_previous;
};

// The clock before any battle (game time 0 at the default speed), for units
// loaded, saved and updated with no main frame; or the answers of `fn`.
class TestBattleClock {
public:
    explicit TestBattleClock(EffectClockFn fn = &Still) : m_previous(SetEffectClockProvider(fn)) {}
    ~TestBattleClock() { SetEffectClockProvider(m_previous); }
    TestBattleClock(const TestBattleClock&) = delete;
    TestBattleClock& operator=(const TestBattleClock&) = delete;

private:
    static EffectClock Still() { return EffectClock{0, 0.001f}; }
    EffectClockFn m_previous;
};
