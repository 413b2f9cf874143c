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

namespace {

// The step boundaries of Angle256 as tangents in 32.32 fixed point, worked
// out once to 60 digits: kAngleRiseBelow[k - 1] is tan(k * 3.1415927 / 128)
// for the steps 1..63 a direction with x >= 0 reaches, kAngleRiseAbove[k - 64]
// is tan(pi - k * 3.1415927 / 128) for the steps 64..127 of a direction with
// x < 0. Comparing whole-number products against them gives the same step on
// every machine, where the C library's arc tangent may differ in its last bit.
constexpr uint64_t kAngleRiseBelow[63] = {
    0x648D18BULL, 0xC9393C8ULL, 0x12E239D2ULL, 0x1936BB93ULL,
    0x1F931842ULL, 0x25F958F1ULL, 0x2C6B932DULL, 0x32EBEBCEULL,
    0x397C99E5ULL, 0x401FE9E7ULL, 0x46D84107ULL, 0x4DA820EAULL,
    0x54922B9CULL, 0x5B9927F8ULL, 0x62C00676ULL, 0x6A09E685ULL,
    0x717A1C81ULL, 0x79143857ULL, 0x80DC0D00ULL, 0x88D5B8F0ULL,
    0x9105AFA3ULL, 0x9970C477ULL, 0xA21C370FULL, 0xAB0DC18CULL,
    0xB44BA8DEULL, 0xBDDCCFA8ULL, 0xC7C8CC23ULL, 0xD21801A0ULL,
    0xDCD3BE5BULL, 0xE8065E8FULL, 0xF3BB75DAULL, 0x100000064ULL,
    0x10CE29D75ULL, 0x11A73D5C8ULL, 0x128C6705BULL, 0x137EFD964ULL,
    0x14808A024ULL, 0x1592D11BBULL, 0x16B7DF91AULL, 0x17F218EEFULL,
    0x19444A825ULL, 0x1AB1C36D0ULL, 0x1C3E7391CULL, 0x1DEF13CA8ULL,
    0x1FC95AD08ULL, 0x21D443C6BULL, 0x24186DA93ULL, 0x26A09E866ULL,
    0x297A7B34DULL, 0x2CB78DC3EULL, 0x306EC50D5ULL, 0x34BEB40E2ULL,
    0x39D10B12EULL, 0x3FE02664EULL, 0x474051695ULL, 0x506FFC184ULL,
    0x5C35D521FULL, 0x6BDCFE38CULL, 0x81B97F1A9ULL, 0xA273652ABULL,
    0xD8E8224B0ULL, 0x145B0089C6ULL, 0x28BC4B281AULL,
};

constexpr uint64_t kAngleRiseAbove[64] = {
    0x2918FD0C0C1D6ECULL, 0x28BC461B46ULL, 0x145AFF465FULL, 0xD8E8194CFULL,
    0xA2736019FULL, 0x81B97BDB3ULL, 0x6BDCFBF62ULL, 0x5C35D377BULL,
    0x506FFAD0FULL, 0x47405065CULL, 0x3FE02591EULL, 0x39D10A63CULL,
    0x34BEB37A4ULL, 0x306EC48EBULL, 0x2CB78D562ULL, 0x297A7AD4AULL,
    0x26A09E315ULL, 0x24186D5D5ULL, 0x21D443828ULL, 0x1FC95A92EULL,
    0x1DEF13927ULL, 0x1C3E735E8ULL, 0x1AB1C33DEULL, 0x19444A56DULL,
    0x17F218C6AULL, 0x16B7DF6C0ULL, 0x1592D0F89ULL, 0x148089E16ULL,
    0x137EFD774ULL, 0x128C66E88ULL, 0x11A73D40EULL, 0x10CE29BD1ULL,
    0xFFFFFED5ULL, 0xF3BB745EULL, 0xE8065D24ULL, 0xDCD3BCFFULL,
    0xD2180053ULL, 0xC7C8CAE3ULL, 0xBDDCCE73ULL, 0xB44BA7B4ULL,
    0xAB0DC06BULL, 0xA21C35F8ULL, 0x9970C368ULL, 0x9105AE9CULL,
    0x88D5B7F0ULL, 0x80DC0C06ULL, 0x79143763ULL, 0x717A1B93ULL,
    0x6A09E59CULL, 0x62C00591ULL, 0x5B992717ULL, 0x54922ABFULL,
    0x4DA82010ULL, 0x46D84031ULL, 0x401FE913ULL, 0x397C9914ULL,
    0x32EBEAFEULL, 0x2C6B9260ULL, 0x25F95825ULL, 0x1F931778ULL,
    0x1936BAC9ULL, 0x12E23909ULL, 0xC939300ULL, 0x648D0C3ULL,
};

__extension__ typedef unsigned __int128 AngleProduct;

// Steps 0..127 of the direction (|x| sign x, rise) measured from +x, with
// rise >= 0: the whole steps of 3.1415927 / 128 it has turned through.
int HalfTurnSteps(uint64_t rise, uint64_t run, bool runNegative)
{
    const AngleProduct scaledRise = static_cast<AngleProduct>(rise) << 32;
    if (!runNegative) {
        // Count the boundaries at or below the direction: rise / run >= tan.
        int low = 0, high = 63;
        while (low < high) {
            const int mid = (low + high + 1) / 2;
            if (scaledRise >= static_cast<AngleProduct>(run) * kAngleRiseBelow[mid - 1])
                low = mid;
            else
                high = mid - 1;
        }
        return low;
    }
    // Past the quarter turn: step k (64..127) is reached while the angle to
    // -x is at most pi - k * 3.1415927 / 128, i.e. rise / run <= its tangent.
    int low = 63, high = 127;
    while (low < high) {
        const int mid = (low + high + 1) / 2;
        if (scaledRise <= static_cast<AngleProduct>(run) * kAngleRiseAbove[mid - 64])
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

}  // namespace

int Angle256(int y, int x)
{
    if (x == 0 && y == 0)
        return 0;
    // atan2(y, x) * 128 / 3.1415927 truncated toward zero, in whole numbers:
    // the divisor is a little larger than pi, so the direction of -x is 127
    // and of +y 63; a direction below the x axis counts back from 256.
    const uint64_t rise = static_cast<uint64_t>(std::llabs(static_cast<int64_t>(y)));
    const uint64_t run = static_cast<uint64_t>(std::llabs(static_cast<int64_t>(x)));
    const int steps = HalfTurnSteps(rise, run, x < 0);
    return y >= 0 ? steps : (256 - steps) & 255;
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
