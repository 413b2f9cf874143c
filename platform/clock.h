// The millisecond tick count: 32 bits, wrapping, never near 0 at start-up
// (the game treats 0 as "unset").  Tests switch to a manual clock.
#pragma once

#include <cstdint>

namespace plat {

uint32_t GetTickCount();
// Manual clock for tests: GetTickCount returns `start` until advanced.
void UseManualClock(uint32_t start);
void AdvanceManualClock(uint32_t ms);
void UseRealClock();
bool IsManualClock();
void SleepMs(uint32_t ms);   // advances a manual clock instead of sleeping

}  // namespace plat
