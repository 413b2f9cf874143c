// Finds a seed of the shared generator from which the next draws come out as
// a test needs them, so that a test can put a chance or a spread exactly at
// its boundary.  Where it can, it picks a seed whose values would change
// with a range one off, so that a wrong range shows too.  The generator is
// written out here as the game defines it:
// x -> (x * 3877 + 29573) & 0xFFFFF, a value in [0, n) being (x * n) >> 20.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

// One step of the generator: the next seed, also left in `x`.
inline uint32_t StepSeed(uint32_t& x)
{
    x = (x * 3877u + 29573u) & 0xFFFFFu;
    return x;
}

// One draw: a value in [0, n), or for n == 0 the raw seed's top eight bits
// (a direction on the 256-step circle).
struct Draw {
    int n;
    int value;
};

namespace seed_for_draws_detail {

inline int Scaled(uint32_t x, int n) { return static_cast<int>((static_cast<uint64_t>(x) * static_cast<uint32_t>(n)) >> 20); }

// Whether the draws from `start` come out as listed.  At sharpness 2 each
// value above 0 would come out differently with a range one smaller and
// with one larger; at 1 with at least one of them; at 0 anything goes.
inline bool Fits(uint32_t start, std::initializer_list<Draw> draws, int sharpness)
{
    uint32_t x = start;
    for (const Draw& d : draws) {
        StepSeed(x);
        const int got = d.n == 0 ? static_cast<int>(x >> 12) : Scaled(x, d.n);
        if (got != d.value) return false;
        if (d.n > 1 && d.value > 0) {
            const int changed = (Scaled(x, d.n - 1) != d.value ? 1 : 0) + (Scaled(x, d.n + 1) != d.value ? 1 : 0);
            if (changed < sharpness) return false;
        }
    }
    return true;
}

}  // namespace seed_for_draws_detail

inline uint32_t SeedForDraws(std::initializer_list<Draw> draws)
{
    for (int sharpness : {2, 1, 0})
        for (uint32_t start = 0; start < 0x100000u; ++start)
            if (seed_for_draws_detail::Fits(start, draws, sharpness)) return start;
    ADD_FAILURE() << "no seed gives these draws";
    return 0;
}
