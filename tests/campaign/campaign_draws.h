// The shared generator as the game defines it, for tests that choose a seed
// for the draws a campaign step makes: x -> (x * 3877 + 29573) & 0xFFFFF, a
// value in [0, n) being (x * n) >> 20.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

struct Draws {
    uint32_t x;
    // The next raw state.
    uint32_t Step()
    {
        x = (x * 3877u + 29573u) & 0xFFFFFu;
        return x;
    }
    int Next(int n) { return Of(Step(), n); }
    static int Of(uint32_t x, int n)
    {
        return static_cast<int>((static_cast<uint64_t>(x) * static_cast<uint32_t>(n)) >> 20);
    }
};

inline uint32_t SeedWhere(const std::function<bool(Draws&)>& fits)
{
    for (uint32_t seed = 0; seed < 0x100000u; ++seed) {
        Draws d{seed};
        if (fits(d)) return seed;
    }
    ADD_FAILURE() << "no seed gives these draws";
    return 0;
}

// One draw of rand(g) per zone, none of them 0 except at `zero`, which is
// followed by the listed draws (n, value).
inline bool ZoneDraws(Draws& d, int zones, int zero, const std::vector<std::pair<int, int>>& after, int g = 12)
{
    for (int z = 0; z < zones; ++z) {
        const int v = d.Next(g);
        if ((v == 0) != (z == zero)) return false;
        if (z == zero)
            for (const auto& [n, want] : after)
                if (d.Next(n) != want) return false;
    }
    return true;
}
