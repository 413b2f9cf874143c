// Byte strings that tests assemble by hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Appends `v` as four bytes, least significant first.
inline void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// `n` bytes that do not pack (a linear congruential sequence from `x`).
inline std::vector<uint8_t> Noise(size_t n, uint32_t x)
{
    std::vector<uint8_t> b(n);
    for (auto& v : b) {
        x = x * 1664525u + 1013904223u;
        v = static_cast<uint8_t>(x >> 24);
    }
    return b;
}

// Writes `v` as four bytes, least significant first, at `at`.
inline void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
