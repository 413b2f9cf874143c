// LZ block compression (see lz.h for the format).
#include "engine/lz.h"

#include <cstring>

namespace {

constexpr int kHashSize = 4096;
constexpr uint16_t kHashEmpty = 0xFFFF;
constexpr int kMaxRun = 4095;
constexpr int kMinRun = 16;
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 18;
constexpr int kMaxOffset = 4096;   // exclusive
constexpr uint8_t kKindStored = 0x80;
constexpr uint8_t kKindPacked = 0x40;

// One table per thread: the coder keeps no other state, so it is re-entrant.
thread_local uint16_t t_hashTable[kHashSize];

}  // namespace

bool LzFindMatch(const uint8_t* block, int position, int length, uint16_t* hashTable,
                 int* matchLength, int* candidate)
{
    // Fewer than three bytes left: no match can be found, and the hash would
    // read past the block.  Skipping the slot update here changes nothing,
    // because every later position is just as close to the end.
    if (position + kMinMatch > length)
        return false;
    const uint8_t* p = block + position;
    unsigned h = ((((unsigned)p[0] << 4) ^ p[1]) << 4) ^ p[2];
    unsigned slot = ((h * 40543u) >> 4) & (kHashSize - 1);
    unsigned cand = hashTable[slot];
    hashTable[slot] = (uint16_t)position;
    if (cand == kHashEmpty || position - (int)cand >= kMaxOffset)
        return false;
    const uint8_t* c = block + cand;
    int limit = length - position;
    if (limit > kMaxMatch)
        limit = kMaxMatch;
    int k = 0;
    while (k < limit && c[k] == p[k])
        ++k;
    if (k < kMinMatch)
        return false;
    *matchLength = k;
    *candidate = (int)cand;
    return true;
}

int LzCompressBlock(const uint8_t* input, uint8_t* output, int n)
{
    uint16_t* table = t_hashTable;
    std::memset(table, 0xFF, sizeof(t_hashTable));

    output[0] = kKindPacked;
    output[1] = 0;   // unused by the decoder; written so the output is deterministic
    int slot = 2;
    int w = 4;
    int items = 0;
    unsigned control = 0;
    int x = 0;
    while (w <= n) {
        if (items == 16) {
            output[slot] = (uint8_t)(control >> 8);
            output[slot + 1] = (uint8_t)control;
            slot = w;
            w += 2;
            items = 0;
            control = 0;
        }
        const uint8_t b = input[x];
        int runEnd = x + kMaxRun < n ? x + kMaxRun : n;
        int r = x + 1;
        while (r < runEnd && input[r] == b)
            ++r;
        const int run = r - x;
        int m = 0, cand = 0;
        if (run >= kMinRun) {
            output[w] = 0;
            output[w + 1] = (uint8_t)((run - kMinRun) >> 8);
            output[w + 2] = (uint8_t)((run - kMinRun) & 0xFF);
            output[w + 3] = b;
            w += 4;
            x += run;
            control = (control << 1) | 1;
        } else if (LzFindMatch(input, x, n, table, &m, &cand)) {
            unsigned v = ((unsigned)(x - cand) << 4) + (unsigned)(m - kMinMatch);
            output[w] = (uint8_t)(v >> 8);
            output[w + 1] = (uint8_t)v;
            w += 2;
            x += m;
            control = (control << 1) | 1;
        } else {
            output[w++] = b;
            x += 1;
            control <<= 1;
        }
        ++items;
        if (x >= n)
            break;
    }
    control <<= (16 - items);
    output[slot] = (uint8_t)(control >> 8);
    output[slot + 1] = (uint8_t)control;

    if (w > n) {
        output[0] = kKindStored;
        std::memcpy(output + 1, input, (size_t)n);
        return n + 1;
    }
    return w;
}

size_t LzCompress(const uint8_t* input, uint8_t* output, size_t length)
{
    size_t in = 0;
    size_t out = 0;
    while (in < length) {
        size_t rest = length - in;
        int n = rest > (size_t)kLzBlockSize ? kLzBlockSize : (int)rest;
        int l = LzCompressBlock(input + in, output + out + 2, n);
        output[out] = (uint8_t)(l & 0xFF);
        output[out + 1] = (uint8_t)(l >> 8);
        out += (size_t)l + 2;
        in += (size_t)n;
        if (out > in)
            return 0;
    }
    // Equal totals are not a gain either: a packed stream as long as its input
    // could not be told from the raw data by the callers that compare lengths.
    if (out >= length)
        return 0;
    return out;
}

int LzDecompressBlock(const uint8_t* block, uint8_t* output, int blockLength, size_t outputCapacity)
{
    if (blockLength < 1)
        return -1;
    const size_t cap = outputCapacity;
    if (block[0] == kKindStored) {
        size_t n = (size_t)blockLength - 1;
        if (n > cap)
            return -1;
        if (n > 0)
            std::memcpy(output, block + 1, n);
        return (int)n;
    }
    if (blockLength <= 4)
        return 0;

    const int len = blockLength;
    int r = 4;
    unsigned control = ((unsigned)block[2] << 8) | block[3];
    int bits = 16;
    size_t o = 0;
    while (r < len) {
        if (bits == 0) {
            if (r + 2 > len)
                return -1;
            control = ((unsigned)block[r] << 8) | block[r + 1];
            r += 2;
            bits = 16;
            if (r >= len)
                return -1;   // a control word describes at least one item
        }
        if (!(control & 0x8000)) {
            // Literals: as many in a row as the control word has leading zero
            // bits, copied at once (never past the block's end, where item
            // decoding stops anyway).
            int k = control ? __builtin_clz(control << 16) : bits;
            if (k > bits)
                k = bits;
            if (k > len - r)
                k = len - r;
            if ((size_t)k > cap - o)
                return -1;
            // With room on both sides a fixed 16-byte copy is cheaper than an
            // exact one; bytes past the k literals are overwritten by the
            // items that follow (or lie past the end of the output).
            if (len - r >= 16 && cap - o >= 16)
                std::memcpy(output + o, block + r, 16);
            else
                std::memcpy(output + o, block + r, (size_t)k);
            o += (size_t)k;
            r += k;
            control = (control << k) & 0xFFFF;
            bits -= k;
            continue;
        }
        control = (control << 1) & 0xFFFF;
        --bits;
        if (r + 2 > len)
            return -1;
        const unsigned b0 = block[r], b1 = block[r + 1];
        const size_t offset = b0 * 16 + (b1 >> 4);
        if (offset == 0) {
            if (r + 4 > len)
                return -1;
            const size_t run = b1 * 256 + block[r + 2] + 16;
            if (run > cap - o)
                return -1;
            std::memset(output + o, block[r + 3], run);
            o += run;
            r += 4;
            continue;
        }
        const size_t count = (b1 & 15) + 3;
        if (offset > o || count > cap - o)
            return -1;
        const uint8_t* src = output + o - offset;
        uint8_t* dst = output + o;
        if (offset >= 18 && cap - o >= 18) {
            std::memcpy(dst, src, 18);   // fixed size, as above
        } else if (offset >= count) {
            std::memcpy(dst, src, count);
        } else {
            for (size_t k = 0; k < count; ++k)   // byte by byte: overlapping copies repeat
                dst[k] = src[k];
        }
        o += count;
        r += 2;
    }
    return (int)o;
}

int64_t LzDecompress(const uint8_t* packed, uint8_t* output, size_t packedLength, size_t outputCapacity)
{
    size_t in = 0;
    size_t out = 0;
    while (in < packedLength) {
        if (packedLength - in < 2)
            return -1;
        const size_t l = (size_t)packed[in] | ((size_t)packed[in + 1] << 8);
        in += 2;
        if (l == 0 || l > packedLength - in)
            return -1;
        int got = LzDecompressBlock(packed + in, output + out, (int)l, outputCapacity - out);
        if (got < 0)
            return -1;
        in += l;
        out += (size_t)got;
    }
    return (int64_t)out;
}
