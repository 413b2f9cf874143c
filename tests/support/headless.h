// Puts the platform layer in its headless test mode with one call: a manual
// clock, headless message boxes with an empty log and no scripted answers
// (and no fatal message shown yet), the application loop as a program
// starts it, and the headless display and dummy audio drivers for code that
// opens them.
#pragma once

#include <cstdint>

// Manual clock starting at `startTick` (0x10000 keeps clear of 0, "unset").
void UseHeadlessPlatform(uint32_t startTick = 0x10000);

// The same as a scoped object: the real clock comes back at the end.
class HeadlessPlatform {
public:
    explicit HeadlessPlatform(uint32_t startTick = 0x10000) { UseHeadlessPlatform(startTick); }
    ~HeadlessPlatform();
    HeadlessPlatform(const HeadlessPlatform&) = delete;
    HeadlessPlatform& operator=(const HeadlessPlatform&) = delete;
};
