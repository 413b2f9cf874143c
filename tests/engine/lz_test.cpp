// LZ block coder: known answers worked out by hand from the format, round
// trips over the block boundary, and hostile streams.
#include "engine/lz.h"
#include "support/le_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Packs into an exactly sized buffer (input + slack), so ASan sees any write
// beyond what the coder promises.
Bytes Pack(const Bytes& in)
{
    Bytes out(in.size() + kLzCompressSlack);
    size_t n = LzCompress(in.data(), out.data(), in.size());
    out.resize(n);
    return out;
}

// Unpacks into an exactly sized buffer; -1 on failure.
int64_t Unpack(const Bytes& packed, Bytes& out, size_t capacity)
{
    out.assign(capacity, 0xCD);
    Bytes in = packed;   // exact size: reads past the end are caught
    int64_t n = LzDecompress(in.data(), out.data(), in.size(), capacity);
    if (n >= 0)
        out.resize((size_t)n);
    return n;
}

Bytes Repeat(uint8_t v, size_t n) { return Bytes(n, v); }

Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

// Game-like data: runs, short repeats and noise.
Bytes Mixed(size_t n, uint32_t seed)
{
    Bytes b(n);
    uint32_t x = seed;
    size_t i = 0;
    while (i < n) {
        x = x * 1103515245u + 12345u;
        unsigned kind = (x >> 16) % 3;
        size_t len = 1 + (x >> 20) % 40;
        for (size_t k = 0; k < len && i < n; ++k, ++i) {
            x = x * 1103515245u + 12345u;
            if (kind == 0)
                b[i] = 7;
            else if (kind == 1 && i >= 5)
                b[i] = b[i - 5];
            else
                b[i] = (uint8_t)(x >> 24);
        }
    }
    return b;
}

TEST(LzKnownAnswer, RunOfEqualBytesIsOneRunToken)
{
    // 100 x 'A': kind 0x40, unused byte, control 1000..., run (100-16 = 84).
    EXPECT_EQ(Pack(Repeat('A', 100)), (Bytes{8, 0, 0x40, 0, 0x80, 0x00, 0, 0, 84, 'A'}));
}

TEST(LzKnownAnswer, ShortRepeatIsLiteralsThenOneCopy)
{
    // "abc" literals, then offset 3 length 15: (3 << 4) + (15 - 3) = 0x003C.
    EXPECT_EQ(Pack(Text("abcabcabcabcabcabc")),
              (Bytes{9, 0, 0x40, 0, 0x10, 0x00, 'a', 'b', 'c', 0x00, 0x3C}));
}

TEST(LzKnownAnswer, FewerThanSixteenEqualBytesAreLiteralAndOverlappingCopy)
{
    // 15 x 'a': a literal, then offset 1 length 14 = 0x001B.
    EXPECT_EQ(Pack(Repeat('a', 15)), (Bytes{7, 0, 0x40, 0, 0x40, 0x00, 'a', 0x00, 0x1B}));
    // Five equal bytes: literal + copy(1, 4) is 7 bytes > 5, so the block is stored.
    Bytes block(5 + 6);
    EXPECT_EQ(LzCompressBlock(Repeat('x', 5).data(), block.data(), 5), 6);
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 6), (Bytes{0x80, 'x', 'x', 'x', 'x', 'x'}));
}

TEST(LzKnownAnswer, BlocksThatDoNotShrinkAreStoredAndReportZero)
{
    Bytes block(3 + 6);
    EXPECT_EQ(LzCompressBlock(Text("abc").data(), block.data(), 3), 4);
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 4), (Bytes{0x80, 'a', 'b', 'c'}));
    EXPECT_TRUE(Pack(Text("abc")).empty());

    Bytes noise = Noise(16384, 1);
    Bytes big(16384 + 6);
    EXPECT_EQ(LzCompressBlock(noise.data(), big.data(), 16384), 16385);
    EXPECT_EQ(big[0], 0x80);
    EXPECT_TRUE(Pack(noise).empty());

    // A first block that grows makes the whole stream "not shrinking", even
    // when the later blocks pack well.
    Bytes mixed = noise;
    mixed.resize(16384 * 4, 0);
    EXPECT_TRUE(Pack(mixed).empty());
}

TEST(LzKnownAnswer, LongRunSpansSevenBlocks)
{
    // Six blocks of 16384: four runs of 4095 (0F EF), then at 16380 a literal
    // and a copy of offset 1, length 3 (0x0010): control 1111 01 -> 0xF400.
    // Last block of 1696 bytes: one run (1680 = 0x0690).
    const uint8_t v = 0x5A;
    Bytes full = {23, 0, 0x40, 0, 0xF4, 0x00};
    for (int i = 0; i < 4; ++i)
        full.insert(full.end(), {0, 0x0F, 0xEF, v});
    full.insert(full.end(), {v, 0x00, 0x10});
    Bytes expected;
    for (int i = 0; i < 6; ++i)
        expected.insert(expected.end(), full.begin(), full.end());
    expected.insert(expected.end(), {8, 0, 0x40, 0, 0x80, 0x00, 0, 0x06, 0x90, v});

    Bytes in = Repeat(v, 100000);
    Bytes packed = Pack(in);
    EXPECT_EQ(packed, expected);
    Bytes out;
    ASSERT_EQ(Unpack(packed, out, in.size()), 100000);
    EXPECT_EQ(out, in);
}

TEST(LzDecode, HandWrittenItems)
{
    struct Case {
        const char* what;
        Bytes stream;
        Bytes expected;
    };
    const Case cases[] = {
        {"copy of offset 1 and length 18 repeats the byte", {7, 0, 0x40, 0, 0x40, 0x00, 'z', 0x00, 0x1F}, Bytes(19, 'z')},
        {"stored block", {4, 0, 0x80, 1, 2, 3}, {1, 2, 3}},
        {"run of the largest length", {8, 0, 0x40, 0, 0x80, 0x00, 0, 0x0F, 0xFF, 9}, Bytes(4111, 9)},
        {"packed block of four bytes yields nothing", {4, 0, 0x40, 0, 0, 0}, {}},
        {"two blocks decode one after the other", {2, 0, 0x80, 'a', 3, 0, 0x80, 'b', 'c'}, Text("abc")},
        {"empty stream", {}, {}},
    };
    for (const Case& c : cases) {
        Bytes out;
        EXPECT_EQ(Unpack(c.stream, out, c.expected.size()), (int64_t)c.expected.size()) << c.what;
        EXPECT_EQ(out, c.expected) << c.what;
    }
}

TEST(LzDecode, CorruptStreamsFailCleanly)
{
    // 16 literals fill a control word; a 17th item needs a second one.
    Bytes seventeen = {0, 0, 0x40, 0, 0x00, 0x00};
    for (int i = 0; i < 16; ++i)
        seventeen.push_back((uint8_t)i);
    seventeen.push_back(0x00);   // half a control word
    seventeen[0] = (uint8_t)(seventeen.size() - 2);

    struct Case {
        const char* what;
        Bytes stream;
        size_t capacity;
    };
    const Case cases[] = {
        {"one byte: half a block length", {5}, 100},
        {"block length 0", {0, 0}, 100},
        {"block length past the input", {9, 0, 0x80, 1, 2}, 100},
        {"second block truncated", {2, 0, 0x80, 1, 5, 0, 0x80}, 100},
        {"copy before the start of the output", {6, 0, 0x40, 0, 0x80, 0x00, 0x00, 0x10}, 100},
        {"copy reaching back past the output", {7, 0, 0x40, 0, 0x40, 0x00, 'a', 0x00, 0x20}, 100},
        {"copy item cut short", {5, 0, 0x40, 0, 0x80, 0x00, 0x00}, 100},
        {"run item cut short", {7, 0, 0x40, 0, 0x80, 0x00, 0x00, 0x01, 0x00}, 100},
        {"run beyond the capacity", {8, 0, 0x40, 0, 0x80, 0x00, 0, 0x0F, 0xFF, 9}, 4110},
        {"stored block beyond the capacity", {4, 0, 0x80, 1, 2, 3}, 2},
        {"copy beyond the capacity", {7, 0, 0x40, 0, 0x40, 0x00, 'z', 0x00, 0x1F}, 18},
        {"literal beyond the capacity", {5, 0, 0x40, 0, 0x00, 0x00, 'q'}, 0},
        {"control word cut short", seventeen, 100},
    };
    for (const Case& c : cases) {
        Bytes out;
        EXPECT_EQ(Unpack(c.stream, out, c.capacity), -1) << c.what;
    }
}

// The format decoded the plain way, one item and one byte at a time, with the
// same refusals; the real decoder copies stretches at once and must agree.
int64_t ReferenceUnpack(const Bytes& in, Bytes& out, size_t capacity)
{
    out.clear();
    size_t i = 0;
    while (i < in.size()) {
        if (in.size() - i < 2)
            return -1;
        const size_t l = in[i] | (in[i + 1] << 8);
        i += 2;
        if (l == 0 || l > in.size() - i)
            return -1;
        const size_t start = out.size(), end = i + l;
        if (in[i] == 0x80) {
            for (size_t k = i + 1; k < end; ++k)
                out.push_back(in[k]);
        } else if (l > 4) {
            size_t r = i + 4;
            unsigned control = (in[i + 2] << 8) | in[i + 3];
            int bits = 16;
            while (r < end) {
                if (bits == 0) {
                    if (r + 2 > end)
                        return -1;
                    control = (in[r] << 8) | in[r + 1];
                    r += 2;
                    bits = 16;
                    if (r >= end)
                        return -1;
                }
                const bool coded = control & 0x8000;
                control = (control << 1) & 0xFFFF;
                --bits;
                if (!coded) {
                    out.push_back(in[r++]);
                } else if (r + 2 > end) {
                    return -1;
                } else if (const size_t offset = in[r] * 16 + (in[r + 1] >> 4); offset == 0) {
                    if (r + 4 > end)
                        return -1;
                    out.insert(out.end(), in[r + 1] * 256 + in[r + 2] + 16, in[r + 3]);
                    r += 4;
                } else {
                    if (offset > out.size() - start)
                        return -1;
                    for (int k = 0; k < (in[r + 1] & 15) + 3; ++k)
                        out.push_back(out[out.size() - offset]);
                    r += 2;
                }
                if (out.size() > capacity)
                    return -1;
            }
        }
        if (out.size() > capacity)
            return -1;
        i = end;
    }
    return (int64_t)out.size();
}

TEST(LzDecode, AgreesWithAPlainDecoderOnDamagedStreams)
{
    uint32_t x = 99;
    auto next = [&x] {
        x = x * 1664525u + 1013904223u;
        return x >> 8;
    };
    for (int round = 0; round < 3000; ++round) {
        const size_t n = 1 + next() % (round % 10 == 0 ? 40000 : 600);
        Bytes packed = Pack(Mixed(n, (uint32_t)round));
        if (packed.empty())
            continue;
        // Damage a few bytes (none in the first rounds) and pick a capacity
        // around the true size.
        const int flips = round < 100 ? 0 : (int)(next() % 4);
        for (int f = 0; f < flips; ++f)
            packed[next() % packed.size()] ^= (uint8_t)(1 + next() % 255);
        const size_t slack = next() % 80;
        const size_t capacity = n + slack >= 40 ? n + slack - 40 : 0;
        Bytes want, got;
        const int64_t expected = ReferenceUnpack(packed, want, capacity);
        ASSERT_EQ(Unpack(packed, got, capacity), expected) << "round " << round;
        if (expected >= 0) {
            ASSERT_EQ(got, want) << "round " << round;
        }
    }
}

TEST(LzRoundTrip, SizesAroundTheBlockBoundary)
{
    for (size_t n : {0u, 1u, 2u, 3u, 4u, 17u, 16383u, 16384u, 16385u, 32768u, 32769u, 70000u}) {
        for (int kind = 0; kind < 3; ++kind) {
            Bytes in = kind == 0 ? Mixed(n, (uint32_t)n) : kind == 1 ? Repeat(0xEE, n) : Noise(n, (uint32_t)n + 3);
            Bytes packed = Pack(in);
            if (n <= 3) {
                EXPECT_TRUE(packed.empty()) << n;   // three bytes or fewer never shrink
                continue;
            }
            if (packed.empty()) {
                EXPECT_TRUE(kind == 2 || n < 32) << "only noise should fail to shrink, size " << n;
                continue;
            }
            EXPECT_LT(packed.size(), in.size());
            Bytes out;
            ASSERT_EQ(Unpack(packed, out, in.size()), (int64_t)in.size()) << n << " kind " << kind;
            EXPECT_EQ(out, in) << n << " kind " << kind;
            // One byte less room than the data needs is refused.
            EXPECT_EQ(Unpack(packed, out, in.size() - 1), -1) << n;
        }
    }
}

TEST(LzRoundTrip, EveryBlockSizeDecodesOnItsOwn)
{
    // Block level, including the stored fallback of tiny blocks; each block
    // buffer is exactly length + 6 bytes.
    for (int n = 1; n <= 300; ++n) {
        for (Bytes in : {Mixed((size_t)n, 77), Noise((size_t)n, 5), Repeat(1, (size_t)n)}) {
            Bytes block((size_t)n + 6);
            int l = LzCompressBlock(in.data(), block.data(), n);
            ASSERT_GE(l, 1);
            ASSERT_LE(l, n + 1);
            block.resize((size_t)l);
            Bytes out((size_t)n);
            ASSERT_EQ(LzDecompressBlock(block.data(), out.data(), l, out.size()), n);
            EXPECT_EQ(out, in) << n;
        }
    }
}

TEST(LzKnownAnswer, EncoderLimits)
{
    struct Case {
        const char* what;
        Bytes in;
        Bytes packed;
    } cases[] = {
        // Sixteen equal bytes are the shortest run token (length 16 - 16 = 0).
        {"shortest run", Repeat('A', 16), {8, 0, 0x40, 0, 0x80, 0x00, 0, 0, 0, 'A'}},
        // "abc" then 21 more of the pattern: the first copy stops at 18 bytes
        // ((3 << 4) + 15), the last three come from offset 18 ((18 << 4) + 0).
        // Items: three literals, two copies -> control 0001 1000 ...
        {"longest copy",
         Text("abcabcabcabcabcabcabcabc"),
         {11, 0, 0x40, 0, 0x18, 0x00, 'a', 'b', 'c', 0x00, 0x3F, 0x01, 0x20}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Pack(c.in), c.packed) << c.what;
        Bytes out;
        ASSERT_EQ(Unpack(c.packed, out, c.in.size()), (int64_t)c.in.size()) << c.what;
        EXPECT_EQ(out, c.in) << c.what;
    }
}

TEST(LzFindMatch, HashSlotsDistanceAndLength)
{
    uint16_t table[4096];
    int len = 0, cand = 0;
    // The slot of three bytes b0 b1 b2 is ((h * 40543) >> 4) & 0xFFF with
    // h = (((b0 << 4) ^ b1) << 4) ^ b2; the slot takes the position looked at.
    struct Slot {
        uint8_t b[3];
        int slot;
    } slots[] = {{{'a', 'b', 'c'}, 0xABD}, {{0, 0, 0}, 0x000}, {{0xFF, 0xFF, 0xFF}, 0x579},
                 {{0x12, 0x34, 0x56}, 0xEB2}, {{1, 2, 3}, 0x05F}};
    for (const Slot& s : slots) {
        std::fill(std::begin(table), std::end(table), 0xFFFF);
        Bytes b = {0, 0, 0, 0, 0, s.b[0], s.b[1], s.b[2]};
        EXPECT_FALSE(LzFindMatch(b.data(), 5, (int)b.size(), table, &len, &cand));
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ(table[i], i == s.slot ? 5 : 0xFFFF) << s.slot << " " << i;
    }
    // "acs" shares the slot of "abc": it takes the slot over, so the second
    // "abc" finds no match.
    std::fill(std::begin(table), std::end(table), 0xFFFF);
    Bytes shared = Text("abcacsabc");
    EXPECT_FALSE(LzFindMatch(shared.data(), 0, 9, table, &len, &cand));
    EXPECT_FALSE(LzFindMatch(shared.data(), 3, 9, table, &len, &cand));
    EXPECT_FALSE(LzFindMatch(shared.data(), 6, 9, table, &len, &cand));
    EXPECT_EQ(table[0xABD], 6);

    // Distances up to 4095 match, 4096 does not; a match stops at 18 bytes.
    for (int distance : {4095, 4096}) {
        std::fill(std::begin(table), std::end(table), 0xFFFF);
        Bytes b(distance + 30, 0x11);
        for (int k = 0; k < 30; ++k) b[k] = b[distance + k] = (uint8_t)('a' + k);
        EXPECT_FALSE(LzFindMatch(b.data(), 0, (int)b.size(), table, &len, &cand));
        EXPECT_EQ(LzFindMatch(b.data(), distance, (int)b.size(), table, &len, &cand), distance == 4095)
            << distance;
        if (distance == 4095) {
            EXPECT_EQ(cand, 0);
            EXPECT_EQ(len, 18);
        }
    }
}

TEST(LzFindMatch, NeedsThreeBytesWithinDistance)
{
    uint16_t table[4096];
    std::fill(std::begin(table), std::end(table), 0xFFFF);
    Bytes b = Text("abcdabcabx");
    int len = 0, cand = 0;
    EXPECT_FALSE(LzFindMatch(b.data(), 0, (int)b.size(), table, &len, &cand));   // enters slot
    ASSERT_TRUE(LzFindMatch(b.data(), 4, (int)b.size(), table, &len, &cand));
    EXPECT_EQ(cand, 0);
    EXPECT_EQ(len, 3);
    // The last two positions are too close to the end for any match.
    EXPECT_FALSE(LzFindMatch(b.data(), 8, (int)b.size(), table, &len, &cand));
    EXPECT_FALSE(LzFindMatch(b.data(), 9, (int)b.size(), table, &len, &cand));
}

}  // namespace
