// Finds a seed of the shared generator from which the next draws come out as
// a test needs them, so that a test can put a chance or a spread exactly at
// its boundary.  The generator is written out here as the game defines it:
// x -> (x * 3877 + 29573) & 0xFFFFF, a value in [0, n) being (x * n) >> 20.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

// One draw: a value in [0, n), or for n == 0 the raw seed's top eight bits
// (a direction on the 256-step circle).
struct Draw {
    int n;
    int value;
};

inline uint32_t SeedForDraws(std::initializer_list<Draw> draws)
{
    for (uint32_t start = 0; start < 0x100000u; ++start) {
        uint32_t x = start;
        bool fits = true;
        for (const Draw& d : draws) {
            x = (x * 3877u + 29573u) & 0xFFFFFu;
            const int got = d.n == 0 ? static_cast<int>(x >> 12) : static_cast<int>((static_cast<uint64_t>(x) * d.n) >> 20);
            if (got != d.value) {
                fits = false;
                break;
            }
        }
        if (fits) return start;
    }
    ADD_FAILURE() << "no seed gives these draws";
    return 0;
}
