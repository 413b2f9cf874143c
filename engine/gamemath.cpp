#include "engine/gamemath.h"

#include <cmath>
#include <cstdlib>

uint32_t g_randomSeed = 21;

namespace {

// n steps of the generator as x -> (x * a + c) mod 2^20: for n = 0..255
// directly, and for every power of two.
struct RandomJump {
    uint32_t a, c;
};
struct RandomJumps {
    RandomJump small[256];
    RandomJump power[32];
    constexpr RandomJumps() : small{}, power{}
    {
        small[0] = {1u, 0u};
        for (int n = 1; n < 256; ++n)
            small[n] = {(small[n - 1].a * 3877u) & 0xFFFFFu, (small[n - 1].c * 3877u + 29573u) & 0xFFFFFu};
        power[0] = {3877u, 29573u};
        for (int k = 1; k < 32; ++k) {
            const RandomJump h = power[k - 1];
            power[k] = {(h.a * h.a) & 0xFFFFFu, (h.a * h.c + h.c) & 0xFFFFFu};
        }
    }
};
constexpr RandomJumps kRandomJumps;

}  // namespace

uint32_t RandomAdvance(uint32_t x, uint32_t n)
{
    const RandomJump& low = kRandomJumps.small[n & 0xFF];
    x = (x * low.a + low.c) & 0xFFFFFu;
    for (int k = 8; (n >>= 1) >= 0x80; ++k)
        if (n & 0x80) x = (x * kRandomJumps.power[k].a + kRandomJumps.power[k].c) & 0xFFFFFu;
    return x;
}

namespace {

// round(32767 * sin(k * pi / 126)) for k = 0..63: the quarter circle spans the
// 64 entries inclusively, so entry 63 is the full 32767.
constexpr int16_t kQuarterSine[64] = {
    0,     817,   1633,  2449,  3263,  4074,  4884,  5690,  6493,  7291,  8085,  8875,  9658,
    10436, 11207, 11971, 12728, 13477, 14217, 14949, 15671, 16384, 17086, 17778, 18458, 19128,
    19785, 20430, 21062, 21681, 22287, 22879, 23457, 24020, 24568, 25101, 25618, 26120, 26605,
    27073, 27525, 27960, 28377, 28777, 29158, 29522, 29867, 30194, 30502, 30791, 31061, 31311,
    31542, 31754, 31945, 32117, 32269, 32401, 32513, 32604, 32675, 32726, 32757, 32767,
};

// CRC-16 table for the polynomial 0x1021, most significant bit first.
struct Crc16Table {
    unsigned short v[256];
    constexpr Crc16Table() : v()
    {
        for (unsigned i = 0; i < 256; ++i) {
            unsigned crc = i << 8;
            for (int b = 0; b < 8; ++b)
                crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) : (crc << 1);
            v[i] = static_cast<unsigned short>(crc & 0xFFFF);
        }
    }
};
constexpr Crc16Table kCrc16;

// (p + 0x3FFF) >> 15 with an arithmetic shift, in 64 bits so no product overflows.
int64_t FixedToInt(int64_t p)
{
    return (p + 0x3FFF) >> 15;
}

// Wraps a 64-bit result to 32 bits the way two's-complement int arithmetic does.
int Wrap32(int64_t v)
{
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

}  // namespace

unsigned ISqrt(unsigned v)
{
    // The hardware square root of the value (exact in a double) rounded
    // down, then corrected by one either way so that the result is the
    // exact floor of the root on every machine whatever the rounding.
    uint64_t root = static_cast<uint64_t>(std::sqrt(static_cast<double>(v)));
    while (root * root > v) --root;
    while ((root + 1) * (root + 1) <= v) ++root;
    return static_cast<unsigned>(root);
}

int Angle256(int y, int x)
{
    if (x == 0 && y == 0)
        return 0;
    // The divisor is a little larger than pi; truncation toward zero is part
    // of the result (the direction of -x is 127, of +y 63).
    int a = static_cast<int>(std::atan2(static_cast<double>(y), static_cast<double>(x)) * 128.0 / 3.1415927);
    if (a < 0)
        a += 256;
    return a & 255;
}

int ApproxAngle256(int y, int x)
{
    const int64_t ay = std::llabs(static_cast<int64_t>(y));
    const int64_t ax = std::llabs(static_cast<int64_t>(x));
    if (ax == 0 && ay == 0)
        return 0;
    int64_t a;
    if (y >= 0 && x >= 0)
        a = ay < ax ? 32 * ay / ax : 64 - 32 * ax / ay;
    else if (y >= 0)
        a = ax < ay ? 64 + 32 * ax / ay : 128 - 32 * ay / ax;
    else if (x < 0)
        a = ay < ax ? 128 + 32 * ay / ax : 192 - 32 * ax / ay;
    else
        a = ax < ay ? 192 + 32 * ax / ay : 256 - 32 * ay / ax;
    return static_cast<int>(a & 255);
}

int Sin256(int a)
{
    a &= 255;
    switch (a >> 6) {
    case 0: return kQuarterSine[a];
    case 1: return kQuarterSine[127 - a];
    case 2: return -kQuarterSine[a - 128];
    default: return -kQuarterSine[255 - a];
    }
}

int Cos256(int a)
{
    return Sin256((a & 255) + 64);
}

void RotatePointFixed(int* x, int* y, int cx, int cy, int a)
{
    const int64_t s = Sin256(a);
    const int64_t c = Cos256(a);
    const int64_t dx = static_cast<int64_t>(*x) - cx;
    const int64_t dy = static_cast<int64_t>(*y) - cy;
    *x = Wrap32(cx + FixedToInt(c * dx) - FixedToInt(s * dy));
    *y = Wrap32(cy + FixedToInt(s * dx) + FixedToInt(c * dy));
}

void RotatePointFloat(float* x, float* y, int a)
{
    const float s = static_cast<float>(Sin256(a));
    const float c = static_cast<float>(Cos256(a));
    const float x0 = *x;
    const float y0 = *y;
    *x = (c * x0 - s * y0) / 32767.0f;
    *y = (s * x0 + c * y0) / 32767.0f;
}

unsigned short Crc16Update(unsigned short* crc, const unsigned char* data, unsigned count)
{
    unsigned short v = *crc;
    for (unsigned i = 0; i < count; ++i)
        v = static_cast<unsigned short>((v << 8) ^ kCrc16.v[((v >> 8) ^ data[i]) & 0xFF]);
    *crc = v;
    return v;
}
