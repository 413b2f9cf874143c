// The shared random generator, angles in 256 steps, rotations, integer
// square root and CRC-16.  All of it is deterministic integer arithmetic so
// that every peer of a network battle computes the same.
#pragma once

#include <cstdint>

// The shared generator: x = (x * 3877 + 29573) & 0xFFFFF, starting at 21.
extern uint32_t g_randomSeed;

// The seed that follows x, and the value in [0, n) a seed gives.  For loops
// that keep the seed in a local for a while; they must store it back into
// g_randomSeed before anything else draws.
constexpr uint32_t RandomSuccessor(uint32_t x) { return (x * 3877u + 29573u) & 0xFFFFFu; }
constexpr int RandomScaled(uint32_t seed, int n) { return static_cast<int>((static_cast<int64_t>(seed) * n) >> 20); }

// The seed n draws after x, in a few steps instead of n: the successor is
// affine modulo 2^20, so n steps compose to one multiply and add per set
// bit of n.  For loops that only count draws whose values decide nothing.
uint32_t RandomAdvance(uint32_t x, uint32_t n);

// Advances the shared generator and returns the new seed.
inline uint32_t RandomNext()
{
    g_randomSeed = RandomSuccessor(g_randomSeed);
    return g_randomSeed;
}
// Advances the generator and returns a value in [0, n) as (seed * n) >> 20.
inline int RandomInt(int n)
{
    RandomNext();
    return RandomScaled(g_randomSeed, n);
}

// Saves the seed and restores it on scope exit, for passes that draw numbers
// for their own purposes and must leave the shared sequence unchanged.
class RandomSeedGuard {
public:
    RandomSeedGuard() : m_saved(g_randomSeed) {}
    ~RandomSeedGuard() { g_randomSeed = m_saved; }
    RandomSeedGuard(const RandomSeedGuard&) = delete;
    RandomSeedGuard& operator=(const RandomSeedGuard&) = delete;
private:
    uint32_t m_saved;
};

unsigned ISqrt(unsigned v);
int Angle256(int y, int x);
int ApproxAngle256(int y, int x);
int Sin256(int a);
int Cos256(int a);
void RotatePointFixed(int* x, int* y, int cx, int cy, int a);
void RotatePointFloat(float* x, float* y, int a);
unsigned short Crc16Update(unsigned short* crc, const unsigned char* data, unsigned count);
