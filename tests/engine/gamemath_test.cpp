#include "engine/gamemath.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

namespace {

TEST(Random, SequencesFromTheStartSeedAndTheNetworkSeedArePinned)
{
    RandomSeedGuard guard;
    struct Case {
        uint32_t seed;
        uint32_t values[8];
    };
    const Case cases[] = {
        {21, {0x1B18E, 0x66F0B, 0x0251C, 0x27491, 0xFCB7A, 0x50227, 0xA0C28, 0xA8D4D}},
        {1, {0x082AA, 0xB4C17, 0x7CBD8, 0x291BD, 0x996D6, 0x9CA73, 0x77324, 0x333B9}},
    };
    for (const Case& c : cases) {
        g_randomSeed = c.seed;
        for (uint32_t v : c.values)
            EXPECT_EQ(RandomNext(), v) << "from seed " << c.seed;
    }
}

TEST(Random, DrawInRangeIsTheScaledSeedAndTheGuardRestores)
{
    g_randomSeed = 21;
    {
        RandomSeedGuard guard;
        EXPECT_EQ(RandomInt(100), (0x1B18E * 100) >> 20);   // 10
        EXPECT_EQ(RandomInt(1000), (0x66F0B * 1000) >> 20);
        // Never reaches n, even for the largest n and seed.
        g_randomSeed = 0xFFFFF;
        for (int i = 0; i < 1000; ++i) {
            const int r = RandomInt(INT_MAX);
            ASSERT_GE(r, 0);
            ASSERT_LT(r, INT_MAX);
        }
    }
    EXPECT_EQ(g_randomSeed, 21u);
    // A seed that does not fit 20 bits (set from a turn number) still steps cleanly.
    RandomSeedGuard guard;
    g_randomSeed = 0xFFFFFFFFu;
    EXPECT_EQ(RandomNext(), (0xFFFFFFFFu * 3877u + 29573u) & 0xFFFFFu);
}

TEST(GameMath, IntegerSquareRoot)
{
    EXPECT_EQ(ISqrt(0), 0u);
    EXPECT_EQ(ISqrt(1), 1u);
    EXPECT_EQ(ISqrt(15), 3u);
    EXPECT_EQ(ISqrt(16), 4u);
    EXPECT_EQ(ISqrt(0xFFFFFFFFu), 65535u);
    EXPECT_EQ(ISqrt(65535u * 65535u), 65535u);
    EXPECT_EQ(ISqrt(65535u * 65535u - 1), 65534u);
    // Floor property over a spread of values.
    for (uint64_t v = 0; v <= 0xFFFFFFFFull; v += 9973 * 7 + (v >> 12)) {
        const uint64_t r = ISqrt(static_cast<unsigned>(v));
        ASSERT_LE(r * r, v);
        ASSERT_GT((r + 1) * (r + 1), v);
    }
}

TEST(GameMath, ExactAngle)
{
    struct Case { int y, x, expected; };
    const Case cases[] = {
        {0, 0, 0}, {0, 5, 0}, {0, -5, 127}, {5, 0, 63}, {-5, 0, 193},
        {-50, 50, 225}, {-1, 100, 0}, {50, 50, 31}, {50, -50, 95}, {-50, -50, 161},
        // Worked out to 60 digits from atan2(y, x) * 128 / 3.1415927.
        {1, 1000000, 0}, {1, -1000000, 127}, {-1, -1000000, 129},
        {3, 4, 26}, {4, 3, 37}, {-3, 4, 230}, {4, -3, 90}, {-4, -3, 166},
        {7, -24, 116}, {100, -1, 64}, {-100, -1, 192}, {1, -100, 127}, {-1, -100, 129},
        {12, 13, 30}, {13, -12, 94}, {65536, -1, 64}, {-65536, -1, 192},
        {9999, 10000, 31}, {-9999, -10000, 160},
        {INT_MAX, INT_MIN, 95}, {INT_MIN, INT_MIN, 161}, {INT_MIN, INT_MAX, 225},
        {INT_MAX, 1, 63}, {1, INT_MAX, 0}, {INT_MIN, 0, 193}, {0, INT_MIN, 127},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Angle256(c.y, c.x), c.expected) << c.y << "," << c.x;
}

TEST(GameMath, ExactAngleAgreesWithArcTangentAwayFromStepBoundaries)
{
    // Whole-number steps must equal the floating-point formula wherever the
    // formula is not within rounding of a step boundary.
    for (int y = -300; y <= 300; y += 3) {
        for (int x = -300; x <= 300; x += 7) {
            if (x == 0 && y == 0)
                continue;
            const double v = std::atan2(static_cast<double>(y), static_cast<double>(x)) * 128.0 / 3.1415927;
            if (std::fabs(v - std::round(v)) < 1e-9)
                continue;
            int expected = static_cast<int>(v);
            if (expected < 0)
                expected += 256;
            ASSERT_EQ(Angle256(y, x), expected & 255) << y << "," << x;
        }
    }
}

TEST(GameMath, ApproximateAngleByOctant)
{
    struct Case { int y, x, expected; };
    const Case cases[] = {
        {0, 0, 0},     {5, 0, 64},     {0, -5, 128},   {-5, 0, 192},   {0, 5, 0},
        {1, 4, 8},     {4, 1, 56},     {4, -1, 72},    {1, -4, 120},   {-1, -4, 136},
        {-4, -1, 184}, {-4, 1, 200},   {-1, 4, 248},   {-1, 100, 0},   {10, 10, 32},
        {10, -10, 96}, {-10, -10, 160}, {-10, 10, 224},
        // Magnitudes whose products overflow 32 bits.
        {INT_MIN, INT_MAX, 223}, {INT_MAX, INT_MIN, 97}, {INT_MIN, INT_MIN, 160},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ApproxAngle256(c.y, c.x), c.expected) << c.y << "," << c.x;
    // Within a few steps of the exact direction all the way round.
    for (int a = 0; a < 256; ++a) {
        const double r = a * 3.14159265358979 / 128.0;
        const int x = static_cast<int>(std::lround(1000 * std::cos(r)));
        const int y = static_cast<int>(std::lround(1000 * std::sin(r)));
        const int d = (ApproxAngle256(y, x) - a + 256) & 255;
        EXPECT_TRUE(d <= 6 || d >= 250) << "angle " << a;
    }
}

TEST(GameMath, SineTableAndQuadrants)
{
    for (int k = 0; k < 64; ++k)
        EXPECT_EQ(Sin256(k), static_cast<int>(std::lround(32767 * std::sin(k * 3.14159265358979323846 / 126))))
            << "entry " << k;
    EXPECT_EQ(Sin256(0), 0);
    EXPECT_EQ(Sin256(63), 32767);
    EXPECT_EQ(Sin256(64), 32767);
    EXPECT_EQ(Sin256(128), 0);
    EXPECT_EQ(Sin256(192), -32767);
    EXPECT_EQ(Cos256(0), 32767);
    for (int a = 0; a < 256; ++a) {
        EXPECT_EQ(Sin256(a), Sin256(a + 256));
        EXPECT_EQ(Sin256(a), Sin256(a - 256));
        EXPECT_EQ(Cos256(a), Sin256(a + 64));
        EXPECT_EQ(Sin256(a + 128), -Sin256(a));
    }
    EXPECT_EQ(Sin256(INT_MIN), Sin256(0));
}

TEST(GameMath, FixedRotation)
{
    struct Case { int x, y, cx, cy, a, ex, ey; };
    const Case cases[] = {
        {100, 0, 0, 0, 0, 100, 0},
        {100, 0, 0, 0, 64, 0, 100},       // a quarter turn toward +y
        {100, 0, 0, 0, 128, -100, 0},
        {100, 0, 0, 0, 192, 0, -100},
        {110, 10, 10, 10, 64, 10, 110},   // about a centre
        // The table spans the quarter circle inclusively, so step 32 is not
        // quite 45 degrees: cos = 22879, sin = 23457.
        {1000, 0, 0, 0, 32, 698, 716},
        // q rounds (p + 0x3FFF) >> 15: a product just under a half rounds down.
        {1, 0, 0, 0, 16, 1, 0},
        {-3, 0, 0, 0, 0, -3, 0},
    };
    for (const Case& c : cases) {
        int x = c.x, y = c.y;
        RotatePointFixed(&x, &y, c.cx, c.cy, c.a);
        EXPECT_EQ(x, c.ex) << c.x << "," << c.y << " by " << c.a;
        EXPECT_EQ(y, c.ey) << c.x << "," << c.y << " by " << c.a;
    }
    // Far-apart points overflow 32-bit products; they must still compute.
    int x = INT_MAX, y = INT_MIN;
    RotatePointFixed(&x, &y, INT_MIN, INT_MAX, 37);
    SUCCEED();
}

TEST(GameMath, FloatRotation)
{
    float x = 2.0f, y = 0.0f;
    RotatePointFloat(&x, &y, 64);
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, 2.0f);
    x = 1.5f, y = -0.5f;
    RotatePointFloat(&x, &y, 0);
    EXPECT_FLOAT_EQ(x, 1.5f);
    EXPECT_FLOAT_EQ(y, -0.5f);
    x = 10.0f, y = 0.0f;
    RotatePointFloat(&x, &y, 32);
    EXPECT_FLOAT_EQ(x, 22879.0f * 10.0f / 32767.0f);
    EXPECT_FLOAT_EQ(y, 23457.0f * 10.0f / 32767.0f);
}

TEST(GameMath, Crc16IsXmodemFromZero)
{
    unsigned short crc = 0;
    EXPECT_EQ(Crc16Update(&crc, reinterpret_cast<const unsigned char*>("abc"), 3), 0x9DD6);
    EXPECT_EQ(crc, 0x9DD6);
    crc = 0;
    EXPECT_EQ(Crc16Update(&crc, reinterpret_cast<const unsigned char*>("123456789"), 9), 0x31C3);
    // Running in pieces gives the same as at once; the start value is the caller's.
    unsigned short pieces = 0xFFFF, whole = 0xFFFF;
    const char* text = "Grimvast battle";
    Crc16Update(&pieces, reinterpret_cast<const unsigned char*>(text), 5);
    Crc16Update(&pieces, reinterpret_cast<const unsigned char*>(text) + 5, 10);
    Crc16Update(&whole, reinterpret_cast<const unsigned char*>(text), 15);
    EXPECT_EQ(pieces, whole);
    EXPECT_EQ(Crc16Update(&whole, nullptr, 0), whole);
}

}  // namespace

// Advancing by n in one call gives the seed of n draws one by one.
TEST(GameMath, RandomAdvanceEqualsDrawsOneByOne)
{
    for (uint32_t start : {0u, 21u, 0xFFFFFu, 0x5A5A5u})
        for (uint32_t n : {0u, 1u, 2u, 3u, 63u, 64u, 1000u, 2601u, 65537u, (1u << 20) - 1, (1u << 20) + 5}) {
            uint32_t x = start;
            for (uint32_t i = 0; i < n; ++i) x = RandomSuccessor(x);
            EXPECT_EQ(RandomAdvance(start, n), x) << start << " + " << n;
        }
    // The generator's whole period is 2^20 draws.
    EXPECT_EQ(RandomAdvance(12345, 1u << 20), 12345u);
}
