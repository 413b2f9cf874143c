// Stand-ins for what the ground asks of the layers above, for tests that
// replace the game object that answers it: the effect flags of a slot (the
// effect list's).  The ground stops the program when none is installed; the
// scope installs its answer and puts back the provider it replaced when it
// ends.
#pragma once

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
