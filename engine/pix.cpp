// Sprites, the PCX reader and the sprite draw loops.
#include "engine/pix.h"

#include <algorithm>
#include <cstddef>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define GV_PIX_WIDE 1
#include <immintrin.h>
#endif

#include "engine/draw16.h"
#include "engine/palette.h"
#include "engine/strings.h"
#include "platform/files.h"

IMPLEMENT_SERIAL(CPix, CObject, 1)

uint16_t g_pixTint = 0;
int g_pixBlendWeightA = 128;
int g_pixBlendWeightB = 128;

namespace {

// ---------------------------------------------------------------------------
// Where a picture lands: the visible picture columns and rows and the screen
// position of the first of them.
struct Placement {
    uint16_t* surface = nullptr;
    int pitch = 0;
    int surfaceWidth = 0;
    int surfaceHeight = 0;
    int c0 = 0, c1 = -1;  // visible picture columns, inclusive
    int r0 = 0, r1 = -1;  // visible picture rows, inclusive
    int x0 = 0;           // screen x of column c0
    int y0 = 0;           // screen y of row r0
    int stepX = 1;        // screen x step per picture column
    int stepY = 1;        // screen y step per picture row

    uint16_t* Row(int r) const
    {
        return surface + static_cast<ptrdiff_t>(y0 + (r - r0) * stepY) * pitch;
    }
};

// Places a width x height picture whose top-left corner is at (left, top)
// (before mirroring, which flips it within that rectangle).  False when
// nothing is locked or nothing is visible.
bool Place(int64_t left, int64_t top, int width, int height, int flags, Placement& p)
{
    const DrawState& s = g_drawState;
    if (!s.surface || s.width <= 0 || s.height <= 0 || s.pitch < s.width || width <= 0 || height <= 0)
        return false;
    // The clip rectangle is set by callers directly: never let it reach
    // outside the surface.
    const int64_t cl = std::max(s.clipLeft, 0);
    const int64_t ct = std::max(s.clipTop, 0);
    const int64_t cr = std::min(s.clipRight, s.width - 1);
    const int64_t cb = std::min(s.clipBottom, s.height - 1);
    const int64_t right = left + width - 1;
    const int64_t bottom = top + height - 1;
    if (cl > cr || ct > cb || right < cl || left > cr || bottom < ct || top > cb)
        return false;
    const int64_t sx0 = std::max(left, cl), sx1 = std::min(right, cr);
    const int64_t sy0 = std::max(top, ct), sy1 = std::min(bottom, cb);
    p.surface = s.surface;
    p.pitch = s.pitch;
    p.surfaceWidth = s.width;
    p.surfaceHeight = s.height;
    if (flags & PIX_MIRROR_X) {
        p.c0 = static_cast<int>(right - sx1);
        p.c1 = static_cast<int>(right - sx0);
        p.x0 = static_cast<int>(sx1);
        p.stepX = -1;
    } else {
        p.c0 = static_cast<int>(sx0 - left);
        p.c1 = static_cast<int>(sx1 - left);
        p.x0 = static_cast<int>(sx0);
        p.stepX = 1;
    }
    if (flags & PIX_MIRROR_Y) {
        p.r0 = static_cast<int>(bottom - sy1);
        p.r1 = static_cast<int>(bottom - sy0);
        p.y0 = static_cast<int>(sy1);
        p.stepY = -1;
    } else {
        p.r0 = static_cast<int>(sy0 - top);
        p.r1 = static_cast<int>(sy1 - top);
        p.y0 = static_cast<int>(sy0);
        p.stepY = 1;
    }
    return true;
}

// The picture's top-left corner before mirroring, from the hot spot.
void SpriteOrigin(int x, int y, int width, int height, int hotX, int hotY, int flags, int64_t* left,
                  int64_t* top)
{
    *left = (flags & PIX_MIRROR_X) ? int64_t(x) + hotX - width : int64_t(x) - hotX;
    *top = (flags & PIX_MIRROR_Y) ? int64_t(y) + hotY - height : int64_t(y) - hotY;
}

// ---------------------------------------------------------------------------
// Blend operations: pixel written from s = table[index] and d = background.
struct Channels {
    uint32_t m[3];
    uint32_t h[3];
    uint32_t sumH;
    uint32_t quarter;  // sum over channels of (M >> 2) & M
    Channels()
    {
        const PixelChannel* ch[3] = {&g_pixelFormat.red, &g_pixelFormat.green, &g_pixelFormat.blue};
        sumH = 0;
        quarter = 0;
        for (int i = 0; i < 3; ++i) {
            m[i] = ch[i]->mask & 0xFFFF;
            h[i] = m[i] & (m[i] >> 1);
            sumH |= h[i];
            quarter |= (m[i] >> 2) & m[i];
        }
    }
};

struct OpCopy {
    [[maybe_unused]] static constexpr bool kUsesSource = true;
    uint16_t operator()(uint32_t s, uint32_t) const { return static_cast<uint16_t>(s); }
};

// Modes 1, 2, 3, 5: a fixed fraction of each channel.
template <int kMode>
struct OpScale {
    static constexpr bool kUsesSource = true;
    explicit OpScale(const Channels& c) : ch(c) {}
    const Channels& ch;
    static uint32_t Scale(uint32_t x)
    {
        if constexpr (kMode == 1)
            return x - (x >> 3);
        else if constexpr (kMode == 2)
            return x - (x >> 2);
        else if constexpr (kMode == 3)
            return x - (x >> 2) - (x >> 3);
        else
            return (x >> 1) - (x >> 3);
    }
    uint16_t operator()(uint32_t s, uint32_t) const
    {
        uint32_t r = 0;
        for (int i = 0; i < 3; ++i)
            r |= Scale(s & ch.m[i]) & ch.m[i];
        return static_cast<uint16_t>(r);
    }
};

struct OpHalf {  // mode 4
    static constexpr bool kUsesSource = true;
    uint32_t mask;
    uint16_t operator()(uint32_t s, uint32_t) const { return static_cast<uint16_t>((s >> 1) & mask); }
};

struct OpQuarter {  // mode 6
    static constexpr bool kUsesSource = true;
    uint32_t mask;
    uint16_t operator()(uint32_t s, uint32_t) const { return static_cast<uint16_t>((s >> 2) & mask); }
};

struct OpTint {  // mode 7
    static constexpr bool kUsesSource = true;
    const Channels& ch;
    uint32_t tint;
    uint16_t operator()(uint32_t s, uint32_t) const
    {
        uint32_t r = 0;
        for (int i = 0; i < 3; ++i)
            r |= (((s & ch.m[i]) + (tint & ch.m[i])) >> 1) & ch.m[i];
        return static_cast<uint16_t>(r);
    }
};

// Mode 8: per channel, the sum of the two less the channel's half, kept
// between 0 and the channel's largest value.  Worked in signed 16-bit
// lanes with the channels where they stand, which the compiler blends many
// pixels at a time: the lowest channel as it is, the middle one halved and
// the top one quartered first (their lowest bits are above bit 0 and bit 1,
// so nothing is lost), so that no sum reaches the sign bit; the results are
// moved back up at the end.
struct OpAdditive {
    static constexpr bool kUsesSource = true;
    // For the vector paths, per channel in units of its lowest bit: where
    // it starts, its largest value and its half.
    unsigned shift[3];
    uint32_t max[3];
    uint32_t half[3];
    // Slot i holds the i-th channel from the bottom, moved down by i bits.
    int16_t mask[3];
    int16_t less[3];
    explicit OpAdditive(const Channels& ch)
    {
        int order[3] = {0, 1, 2};
        // Lowest channel first; a channel the format lacks (mask 0) last.
        std::sort(order, order + 3, [&](int x, int y) { return ch.m[x] - 1u < ch.m[y] - 1u; });
        for (int i = 0; i < 3; ++i) {
            const uint32_t m = ch.m[i];
            shift[i] = m ? unsigned(__builtin_ctz(m)) : 0u;
            max[i] = m >> shift[i];
            half[i] = ch.h[i] >> shift[i];
            const int c = order[i];
            mask[i] = int16_t(ch.m[c] >> i);
            less[i] = int16_t(ch.h[c] >> i);
        }
    }
    int16_t Slot(uint16_t s, uint16_t d, int i) const
    {
        int16_t v = int16_t((int16_t(s) & mask[i]) + (int16_t(d) & mask[i]) - less[i]);
        v = v < 0 ? int16_t(0) : v;
        return v > mask[i] ? mask[i] : v;
    }
    uint16_t operator()(uint32_t s, uint32_t d) const
    {
        const uint16_t s16 = uint16_t(s), d16 = uint16_t(d);
        const uint16_t low = uint16_t(Slot(s16, d16, 0));
        const uint16_t middle = uint16_t(Slot(uint16_t(s16 >> 1), uint16_t(d16 >> 1), 1));
        const uint16_t top = uint16_t(Slot(uint16_t(s16 >> 2), uint16_t(d16 >> 2), 2));
        return uint16_t(low | (middle << 1) | (top << 2));
    }
};

struct OpSolid {  // mode 9
    static constexpr bool kUsesSource = false;
    uint16_t colour;
    uint16_t operator()(uint32_t, uint32_t) const { return colour; }
};

struct OpWeighted {  // mode 10
    static constexpr bool kUsesSource = true;
    const Channels& ch;
    uint32_t a, b;
    uint16_t operator()(uint32_t s, uint32_t d) const
    {
        uint32_t r = 0;
        for (int i = 0; i < 3; ++i)
            r |= (((s & ch.m[i]) * a + (d & ch.m[i]) * b) >> 8) & ch.m[i];
        return static_cast<uint16_t>(r);
    }
};

struct OpShadow {  // mode 11
    static constexpr bool kUsesSource = false;
    uint32_t mask;
    uint16_t operator()(uint32_t, uint32_t d) const { return static_cast<uint16_t>((d >> 1) & mask); }
};

// Mode 12, and mode 10 with both weights 128.  Per channel of value X and
// Y (in units of the channel's lowest bit): (X >> 1) + (Y >> 1) + (X & Y & 1)
// = (X + Y) >> 1, never carrying out of the channel, so all channels are
// averaged at once.
struct OpAverage {
    static constexpr bool kUsesSource = true;
    uint32_t all;     // the three masks
    uint32_t upper;   // the three masks without their lowest bits
    uint32_t lowest;  // the lowest bit of each mask
    explicit OpAverage(const Channels& ch)
    {
        all = ch.m[0] | ch.m[1] | ch.m[2];
        lowest = (ch.m[0] & (0u - ch.m[0])) | (ch.m[1] & (0u - ch.m[1])) | (ch.m[2] & (0u - ch.m[2]));
        upper = all & ~lowest;
    }
    uint16_t operator()(uint32_t s, uint32_t d) const
    {
        return static_cast<uint16_t>(((s & upper) >> 1) + ((d & upper) >> 1) + (s & d & lowest));
    }
};

struct OpKeyBlack {  // mode 14
    static constexpr bool kUsesSource = true;
    uint16_t operator()(uint32_t s, uint32_t d) const { return static_cast<uint16_t>(s ? s : d); }
};

// ---------------------------------------------------------------------------
// Keyed rows: `colours` holds every drawn index's colour and `key`, a value
// no drawn index has, for every index left out, so a pixel takes one
// 16-bit lookup and one comparison.  Pixel i lands at dst + i * kStep.
// Eight indices to a load, and a pixel holding the key is simply not
// written: that measured faster than the compiler's own vector loop
// forward, and than any choice between colour and background per pixel.
template <int kStep>
inline void KeyedRow(uint16_t* __restrict dst, const uint8_t* __restrict src, int n,
                     const uint16_t* __restrict colours, uint16_t key)
{
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t eight;
        std::memcpy(&eight, src + i, 8);
        for (int k = 0; k < 8; ++k) {
            const uint16_t c = colours[(eight >> (8 * k)) & 0xFF];
            if (c != key)
                dst[(i + k) * kStep] = c;
        }
    }
    for (; i < n; ++i) {
        const uint16_t c = colours[src[i]];
        if (c != key)
            dst[i * kStep] = c;
    }
}

// The keyed rows' table: `colours` as `table` with `key` at every index
// `skip` leaves out, the key being the first value from 1 up that no drawn
// index has (of 257 values one is always free).
uint16_t MakeKeyedColours(const uint16_t* __restrict table, const bool* skip, uint16_t* __restrict colours)
{
    // All ones where the index is left out, in loops the compiler does many
    // entries at a time.
    uint16_t left[256];
    for (int i = 0; i < 256; ++i) {
        uint8_t flag;
        std::memcpy(&flag, skip + i, 1);
        left[i] = uint16_t(0u - (flag & 1u));
    }
    for (uint16_t key = 1;; ++key) {
        uint16_t used = 0;
        for (int i = 0; i < 256; ++i)
            used |= uint16_t((table[i] == key ? 0xFFFF : 0) & ~left[i]);
        if (!used) {
            for (int i = 0; i < 256; ++i)
                colours[i] = uint16_t(table[i] ^ ((table[i] ^ key) & left[i]));
            return key;
        }
    }
}

// A frame draws many keyed images through one table and palette: the last
// keyed table is kept and used again while the table and the flags are
// those it was made from.
struct KeyedCache {
    bool valid = false;
    uint16_t table[256];
    uint8_t skip[256];
    uint16_t colours[256];
    uint16_t key = 0;
};
thread_local KeyedCache t_keyed;

const uint16_t* KeyedColours(const uint16_t* table, const bool* skip, uint16_t* key)
{
    KeyedCache& c = t_keyed;
    if (!c.valid || std::memcmp(c.table, table, sizeof c.table) != 0 || std::memcmp(c.skip, skip, sizeof c.skip) != 0) {
        std::memcpy(c.table, table, sizeof c.table);
        std::memcpy(c.skip, skip, sizeof c.skip);
        c.key = MakeKeyedColours(table, skip, c.colours);
        c.valid = true;
    }
    *key = c.key;
    return c.colours;
}

// The same without skipping.  Mirrored blends of the picture's colour with
// the background look a stretch of colours up first and blend it in a
// second loop that has no lookups, which the compiler can then do many
// pixels at a time (forward rows it does so as they are).
template <int kStep, class Op>
inline void BlendRow(uint16_t* __restrict dst, const uint8_t* __restrict src, int n,
                     const uint16_t* __restrict table, const Op& op)
{
    if constexpr (std::is_same_v<Op, OpAdditive> && kStep > 0) {
        uint16_t colours[64];
        for (int i = 0; i < n; i += 64) {
            const int m = std::min(n - i, 64);
            int j = 0;
            for (; j + 8 <= m; j += 8) {
                uint64_t eight;
                std::memcpy(&eight, src + i + j, 8);
                for (int k = 0; k < 8; ++k)
                    colours[j + k] = table[(eight >> (8 * k)) & 0xFF];
            }
            for (; j < m; ++j)
                colours[j] = table[src[i + j]];
            uint16_t* __restrict d = dst + i;
            for (int j = 0; j < m; ++j)
                d[j] = op(colours[j], d[j]);
        }
    } else if constexpr (Op::kUsesSource && kStep < 0) {
        uint16_t colours[64];
        for (int i = 0; i < n; i += 64) {
            const int m = std::min(n - i, 64);
            for (int j = 0; j < m; ++j)
                colours[j] = table[src[i + j]];
            uint16_t* __restrict d = dst + i * kStep;
            for (int j = 0; j < m; ++j)
                d[j * kStep] = op(colours[j], d[j * kStep]);
        }
    } else {
        for (int i = 0; i < n; ++i)
            dst[i * kStep] = op(table[src[i]], dst[i * kStep]);
    }
}

// Mode 0 rows: plain lookups, with no aliasing between the screen, the
// picture and the table to hold the compiler back.
void CopyRowForward(uint16_t* __restrict dst, const uint8_t* __restrict src, int n,
                    const uint16_t* __restrict table)
{
    for (int i = 0; i < n; ++i)
        dst[i] = table[src[i]];
}

// The same for the spans of run-length rows, eight indices to a load and
// four colours to a store: spans are short, and the compiler's vector loop
// spends more on setting up and finishing a short span than it saves.
void CopySpanForward(uint16_t* __restrict dst, const uint8_t* __restrict src, int n,
                     const uint16_t* __restrict table)
{
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t eight;
        std::memcpy(&eight, src + i, 8);
        uint64_t first = 0, second = 0;
        for (int k = 0; k < 4; ++k) {
            first |= uint64_t(table[(eight >> (8 * k)) & 0xFF]) << (16 * k);
            second |= uint64_t(table[(eight >> (8 * k + 32)) & 0xFF]) << (16 * k);
        }
        std::memcpy(dst + i, &first, 8);
        std::memcpy(dst + i + 4, &second, 8);
    }
    for (; i < n; ++i)
        dst[i] = table[src[i]];
}

void CopyRowBackward(uint16_t* __restrict dst, const uint8_t* __restrict src, int n,
                     const uint16_t* __restrict table)
{
    // Eight indices to a load: a backward row is not done many at a time by the
    // compiler, and a loop of single pixels spends as much on its own
    // counting as on the lookups.
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t eight;
        std::memcpy(&eight, src + i, 8);
        for (int k = 0; k < 8; ++k)
            dst[-i - k] = table[(eight >> (8 * k)) & 0xFF];
    }
    for (; i < n; ++i)
        dst[-i] = table[src[i]];
}

// ---------------------------------------------------------------------------
// Wide drawing, on processors with 512-bit permutes: the 256-entry table
// sits in eight registers as its low and high bytes and each step looks up
// 64 indices at once, then blends and stores them under a mask; with
// 256-bit vectors, 16 at a time with gathers.  Results are those of the
// plain loops.
int g_pixVectorLimit = 512;  // widest vector path allowed (0: plain loops only)

// The blend of a wide draw: plain (mode 0 and shaded tables), the average
// of modes 10 and 12, the additive mode 8.  Plain numbers, so that callers
// without the wide instructions can build one.
struct WideBlend {
    enum Kind { Copy, Average, Additive, Solid, Shadow, KeyBlack } kind = Copy;
    uint32_t upper = 0, lowest = 0;                    // average
    uint32_t colour = 0;                               // solid colour; shadow mask
    int shift[3] = {0, 0, 0};                          // additive, per channel:
    uint32_t mask[3] = {0, 0, 0}, half[3] = {0, 0, 0};  // mask and half mask moved down to bit 0
    // Keyed copies (`skip` given): the indices left out are marked in
    // `skip` (the 512-bit loop looks the flags up beside the colours), and
    // by the colour `key` in the table the other loops are given (see
    // KeyedColours).
    const bool* skip = nullptr;
    uint16_t key = 0;
};

// Where a visible row's indices come from.  Raw rows are read in place;
// run-length pictures from their decoded indices, with a bit for every
// drawn pixel.
struct RawRows {
    const uint8_t* data;
    size_t stride;
    int c0;
    const uint8_t* Indices(int r) { return data + size_t(r) * stride + size_t(c0); }
    uint32_t Drawn(int) const { return ~0u; }
};

// The decoded form of a run-length picture (see CPix::BuildDrawForm).
struct RunForm {
    const uint8_t* pixels;     // width x height indices
    const uint8_t* drawnBits;  // a bit per pixel, rows `bitStride` bytes apart, 8 bytes of slack
    size_t bitStride;
    const uint32_t* spanRows;  // row r's spans: [spanRows[r], spanRows[r + 1])
    const uint32_t* spans;     // first column | length << 16
    int width;
};

// It keeps its own copy of what it reads of the form: the vector loops
// store through pointers that may alias anything, and values in memory would
// be read again after every store.
struct RunRows {
    const uint8_t* pixels;
    const uint8_t* drawnBits;
    size_t bitStride;
    size_t width;
    int c0;
    const uint8_t* bits = nullptr;  // the drawn bits of the row Indices gave last
    RunRows(const RunForm& f, int firstColumn)
        : pixels(f.pixels), drawnBits(f.drawnBits), bitStride(f.bitStride), width(size_t(f.width)), c0(firstColumn)
    {
    }
    const uint8_t* Indices(int r)
    {
        bits = drawnBits + size_t(r) * bitStride;
        return pixels + size_t(r) * width + size_t(c0);
    }
    // The drawn pixels of the 32 visible columns from visible column i on
    // (bits past the row are masked off by the caller).
    uint32_t Drawn(int i) const
    {
        const int bit = c0 + i;
        uint64_t word;
        std::memcpy(&word, bits + (bit >> 3), sizeof word);
        return static_cast<uint32_t>(word >> (bit & 7));
    }
};

// Mode 13: each drawn pixel takes the background pixel dx columns and dy
// rows further on in the drawing direction (dx, dy largest in the middle of
// the picture), read from within the surface.  Every source pixel lies at
// or beyond its target in the drawing direction, on the target's row or a
// row drawn later, so every pixel reads the background as it was before the
// draw: the vector paths may read a whole step before storing it.
int RefractOffset(int i, int size)
{
    const int half = size / 2;
    return ((half - std::abs(i - half)) & ~1) / 2;
}

// The surface row that picture row r of a refraction reads.
inline const uint16_t* RefractSourceRow(const Placement& p, int r, int height)
{
    const int sy = p.y0 + (r - p.r0) * p.stepY;
    const int srcY = std::clamp(sy + p.stepY * RefractOffset(r, height), 0, p.surfaceHeight - 1);
    return p.surface + static_cast<ptrdiff_t>(srcY) * p.pitch;
}

// The low `k` bits of `bits` in reverse order (mirrored vector steps).
inline uint32_t ReverseLowBits(uint32_t bits, int k)
{
    bits = ((bits >> 1) & 0x55555555u) | ((bits & 0x55555555u) << 1);
    bits = ((bits >> 2) & 0x33333333u) | ((bits & 0x33333333u) << 2);
    bits = ((bits >> 4) & 0x0F0F0F0Fu) | ((bits & 0x0F0F0F0Fu) << 4);
    bits = __builtin_bswap32(bits);
    return bits >> (32 - k);
}

constexpr int kRefractTableWidth = 1024;  // widest picture whose refraction columns sit on the stack

// One pixel of a wide blend (s the looked-up colour, d the background),
// for the columns at the end of a row that fill no whole vector.
template <WideBlend::Kind kKind>
inline uint16_t BlendOne(const WideBlend& b, uint32_t s, uint32_t d)
{
    if constexpr (kKind == WideBlend::Average) {
        return static_cast<uint16_t>(((s & b.upper) >> 1) + ((d & b.upper) >> 1) + (s & d & b.lowest));
    } else if constexpr (kKind == WideBlend::Additive) {
        uint32_t r = 0;
        for (int c = 0; c < 3; ++c) {
            const int x = int((s >> b.shift[c]) & b.mask[c]), y = int((d >> b.shift[c]) & b.mask[c]);
            const int v = std::clamp(x + y - int(b.half[c]), 0, int(b.mask[c]));
            r |= uint32_t(v) << b.shift[c];
        }
        return static_cast<uint16_t>(r);
    } else if constexpr (kKind == WideBlend::Solid) {
        return static_cast<uint16_t>(b.colour);
    } else if constexpr (kKind == WideBlend::Shadow) {
        return static_cast<uint16_t>((d >> 1) & b.colour);
    } else {  // copies, and mode 14 (whose colours of 0 the caller leaves out)
        return static_cast<uint16_t>(s);
    }
}

#ifdef GV_PIX_WIDE
#define GV_PIX_WIDE_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))
#define GV_PIX_AVX2_TARGET __attribute__((target("avx2")))

bool HasAvx2()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
    }();
    return has;
}

bool HasWideLookups()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
    }();
    return has;
}

// A 256-entry byte table in four registers, looked up for 64 byte indices
// at once: two two-register permutes cover entries 0-127 and 128-255, and
// index bit 7 picks between them.
GV_PIX_WIDE_TARGET inline __m512i ByteLookup(const __m512i* t, __m512i index, __mmask64 top)
{
    return _mm512_mask_blend_epi8(top, _mm512_permutex2var_epi8(t[0], index, t[1]),
                                  _mm512_permutex2var_epi8(t[2], index, t[3]));
}

// The additive mode on the vector paths works on each channel where it
// lies, with saturating 16-bit arithmetic and no shifts: with x, y the
// channel's bits of the colour and the background and h its half mask,
// (x + (y -s h)) -s (h -s y), where -s stops at 0 and the addition at
// 0xFFFF, is x + y - h when that lies between 0 and 0xFFFF, 0 below, and
// 0xFFFF only when x + y - h is above the channel's mask; the smaller of it
// and the mask is then the clamped sum.
// One blend step of 32 pixels at `at`: `out` holds the looked-up colours,
// `store` the pixels to write.  An empty `store` is not tested for: for
// keyed copies it is known only after the lookups, and a wrongly guessed
// branch on it costs more than a store that writes nothing.
template <WideBlend::Kind kKind>
GV_PIX_WIDE_TARGET inline void BlendStore32(uint16_t* at, __mmask32 store, __m512i out, const WideBlend& blend,
                                            const __m512i* chanMask, const __m512i* chanHalf)
{
    if constexpr (kKind == WideBlend::Average) {
        const __m512i upper = _mm512_set1_epi16(short(blend.upper));
        const __m512i d = _mm512_maskz_loadu_epi16(store, at);
        out = _mm512_add_epi16(_mm512_add_epi16(_mm512_srli_epi16(_mm512_and_si512(out, upper), 1),
                                                _mm512_srli_epi16(_mm512_and_si512(d, upper), 1)),
                               _mm512_and_si512(_mm512_and_si512(out, d), _mm512_set1_epi16(short(blend.lowest))));
    } else if constexpr (kKind == WideBlend::Additive) {
        const __m512i d = _mm512_maskz_loadu_epi16(store, at);
        __m512i sum = _mm512_setzero_si512();
        for (int c = 0; c < 3; ++c) {
            // x + y - h clamped to the channel, in place (see above BlendStore32).
            const __m512i x = _mm512_and_si512(out, chanMask[c]);
            const __m512i y = _mm512_and_si512(d, chanMask[c]);
            const __m512i up = _mm512_adds_epu16(x, _mm512_subs_epu16(y, chanHalf[c]));
            const __m512i v = _mm512_subs_epu16(up, _mm512_subs_epu16(chanHalf[c], y));
            sum = _mm512_or_si512(sum, _mm512_min_epu16(v, chanMask[c]));
        }
        out = sum;
    } else if constexpr (kKind == WideBlend::Solid) {
        out = _mm512_set1_epi16(short(blend.colour));
    } else if constexpr (kKind == WideBlend::Shadow) {
        const __m512i d = _mm512_maskz_loadu_epi16(store, at);
        out = _mm512_and_si512(_mm512_srli_epi16(d, 1), _mm512_set1_epi16(short(blend.colour)));
    } else if constexpr (kKind == WideBlend::KeyBlack) {
        // A colour of 0 leaves the background.
        store &= _mm512_test_epi16_mask(out, out);
    }
    _mm512_mask_storeu_epi16(at, store, out);
}

// Byte permutes of the wide draw: byte j of a pair of registers' even bytes
// (the colours' low bytes) and odd bytes; the interleaving of the low and
// high bytes of lanes 0-31 and of lanes 32-63; the lane numbers.
struct WideByteOrder {
    alignas(64) uint8_t bytes[5][64];
    constexpr WideByteOrder() : bytes()
    {
        for (int j = 0; j < 64; ++j) {
            bytes[0][j] = uint8_t(2 * j);
            bytes[1][j] = uint8_t(2 * j + 1);
            bytes[2][j] = uint8_t((j & 1) * 64 + j / 2);
            bytes[3][j] = uint8_t((j & 1) * 64 + 32 + j / 2);
            bytes[4][j] = uint8_t(j);
        }
    }
};
constexpr WideByteOrder kWideByteOrder;

// Draws the visible rows through `table` with `blend`, leaving out indices
// marked in the blend's skip flags when it has them.  The table is split
// into its low and high bytes, each looked up for 64 indices at a time with
// byte permutes and the two interleaved into two vectors of 32 colours; a
// mirrored step reverses its indices before the lookup.
template <WideBlend::Kind kKind, bool kSkip, class Source>
GV_PIX_WIDE_TARGET void DrawWide(const Placement& p, Source& source, const uint16_t* table, const WideBlend& blend)
{
    // The solid colour and the shadow do not look the picture's colours up.
    constexpr bool kUsesColour = kSkip || (kKind != WideBlend::Solid && kKind != WideBlend::Shadow);
    const auto& order = kWideByteOrder.bytes;
    __m512i low[4], high[4];
    if constexpr (kUsesColour) {
        const __m512i even = _mm512_load_si512(order[0]), odd = _mm512_load_si512(order[1]);
        for (int q = 0; q < 4; ++q) {
            const __m512i a = _mm512_loadu_si512(table + 64 * q), b = _mm512_loadu_si512(table + 64 * q + 32);
            low[q] = _mm512_permutex2var_epi8(a, even, b);
            high[q] = _mm512_permutex2var_epi8(a, odd, b);
        }
    }
    // The skip flags as bytes 0 or 1 (a bool's representation).
    __m512i skipped[4];
    // Most keyed images leave out index 0 alone: that is then told from the
    // indices themselves, without looking the flags up.
    bool onlyZero = false;
    if constexpr (kSkip) {
        for (int q = 0; q < 4; ++q)
            skipped[q] = _mm512_loadu_si512(blend.skip + 64 * q);
        const __m512i others = _mm512_or_si512(_mm512_or_si512(skipped[1], skipped[2]), skipped[3]);
        onlyZero = _mm512_test_epi8_mask(skipped[0], skipped[0]) == 1 && !_mm512_test_epi8_mask(others, others);
    }
    __m512i chanMask[3], chanHalf[3];
    for (int c = 0; c < 3; ++c) {
        chanMask[c] = _mm512_set1_epi16(short(blend.mask[c] << blend.shift[c]));
        chanHalf[c] = _mm512_set1_epi16(short(blend.half[c] << blend.shift[c]));
    }
    const __m512i weaveLow = _mm512_load_si512(order[2]), weaveHigh = _mm512_load_si512(order[3]);
    const __m512i lanes = _mm512_load_si512(order[4]);
    const int n = p.c1 - p.c0 + 1;
    const bool backward = p.stepX < 0;
    // The rows are walked with local copies of the placement and the
    // source, which the stores below cannot change.
    Source rows = source;
    const WideBlend how = blend;
    uint16_t* dstRow = p.Row(p.r0) + p.x0;
    const ptrdiff_t rowStep = ptrdiff_t(p.stepY) * p.pitch;
    const int lastRow = p.r1;
    for (int r = p.r0; r <= lastRow; ++r, dstRow += rowStep) {
        uint16_t* dst = dstRow;
        const uint8_t* src = rows.Indices(r);
        for (int i = 0; i < n; i += 64) {
            const int k = std::min(n - i, 64);
            const __mmask64 valid = k == 64 ? ~__mmask64(0) : (__mmask64(1) << k) - 1;
            uint64_t drawn = rows.Drawn(i);
            if (k > 32)
                drawn |= uint64_t(rows.Drawn(i + 32)) << 32;
            else
                drawn &= 0xFFFFFFFFu;
            __mmask64 store = valid & drawn;
            if (!store)
                continue;
            __m512i bytes = _mm512_maskz_loadu_epi8(valid, src + i);
            uint16_t* at = dst + i;
            if (backward) {
                // Pixel i + j lands at dst - i - j: reverse the k lanes and
                // their store mask.
                const __m512i reverse = _mm512_sub_epi8(_mm512_set1_epi8(char(k - 1)), lanes);
                bytes = _mm512_maskz_permutexvar_epi8(~__mmask64(0), reverse, bytes);
                if (store != valid)
                    store = _mm512_movepi8_mask(
                        _mm512_maskz_permutexvar_epi8(~__mmask64(0), reverse, _mm512_movm_epi8(store)));
                at = dst - i - (k - 1);
            }
            __m512i lo = _mm512_setzero_si512(), hi = _mm512_setzero_si512();
            if constexpr (kUsesColour) {
                const __mmask64 top = _mm512_movepi8_mask(bytes);
                if constexpr (kSkip) {
                    if (onlyZero) {
                        store &= _mm512_test_epi8_mask(bytes, bytes);
                    } else {
                        const __m512i flags = ByteLookup(skipped, bytes, top);
                        store &= ~_mm512_test_epi8_mask(flags, flags);
                    }
                }
                const __m512i lowBytes = ByteLookup(low, bytes, top);
                const __m512i highBytes = ByteLookup(high, bytes, top);
                lo = _mm512_permutex2var_epi8(lowBytes, weaveLow, highBytes);
                hi = _mm512_permutex2var_epi8(lowBytes, weaveHigh, highBytes);
            }
            BlendStore32<kKind>(at, __mmask32(store), lo, how, chanMask, chanHalf);
            if (k > 32)
                BlendStore32<kKind>(at + 32, __mmask32(store >> 32), hi, how, chanMask, chanHalf);
        }
    }
}

// The colours of the first eight indices in `eight`, as 32-bit lanes,
// gathered from the table as it is (no wider copy of it is made for a
// draw): 32 bits from each entry on, the entry and the next, of which the
// low half counts.  Index 255 has no next entry: its lanes are not gathered
// but take `last`, the last colour in every lane.
GV_PIX_AVX2_TARGET inline __m256i GatherColours(const uint16_t* table, __m256i last, __m128i eight)
{
    const __m256i index = _mm256_cvtepu8_epi32(eight);
    const __m256i inside = _mm256_xor_si256(_mm256_cmpeq_epi32(index, _mm256_set1_epi32(255)), _mm256_set1_epi32(-1));
    const __m256i both = _mm256_mask_i32gather_epi32(last, reinterpret_cast<const int*>(table), index, inside, 2);
    return _mm256_and_si256(both, _mm256_set1_epi32(0xFFFF));
}

// The same draw with 256-bit vectors (almost every x86-64 processor), for
// copies and blends: the colours are gathered from the table in place
// sixteen pixels at a time (not at all for the solid colour and the shadow),
// blended and written back with the background in the lanes that are not
// drawn.  The columns after a row's last whole step go one pixel at a time.
template <WideBlend::Kind kKind, bool kSkip, class Source>
GV_PIX_AVX2_TARGET void DrawAvx2(const Placement& p, Source& source, const uint16_t* table, const WideBlend& blend)
{
    const __m256i last = _mm256_set1_epi32(table[255]);
    const __m256i key = _mm256_set1_epi16(short(blend.key));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i allSet = _mm256_set1_epi16(-1);
    const bool backward = p.stepX < 0;
    // The drawn bit of each lane.  A mirrored step takes its indices in
    // reverse order, so that its colours come out in the screen's order:
    // its lane j is pixel 15 - j.
    const __m256i laneBits =
        backward ? _mm256_setr_epi16(short(0x8000), 16384, 8192, 4096, 2048, 1024, 512, 256, 128, 64, 32, 16, 8, 4, 2, 1)
                 : _mm256_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384,
                                     short(0x8000));
    const __m128i reverseBytes = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m256i upper = _mm256_set1_epi16(short(blend.upper));
    const __m256i lowest = _mm256_set1_epi16(short(blend.lowest));
    const __m256i colour = _mm256_set1_epi16(short(blend.colour));
    __m256i chanMask[3], chanHalf[3];
    for (int c = 0; c < 3; ++c) {
        chanMask[c] = _mm256_set1_epi16(short(blend.mask[c] << blend.shift[c]));
        chanHalf[c] = _mm256_set1_epi16(short(blend.half[c] << blend.shift[c]));
    }
    constexpr bool readsBackground = kKind != WideBlend::Copy && kKind != WideBlend::Solid;
    // The solid colour and the shadow do not look the picture's colours up.
    constexpr bool usesColour = kSkip || (kKind != WideBlend::Solid && kKind != WideBlend::Shadow);
    const int n = p.c1 - p.c0 + 1;
    // Rows go in steps of 16 columns, and the columns after the last whole
    // step one at a time.  (A last step overlapping the one before would
    // read the background that step has just written, and such a read
    // waits for the write to reach the cache.)
    const int vectorEnd = n & ~15;
    // Local copies of the placement and the source (see DrawWide).
    Source rows = source;
    uint16_t* dstRow = p.Row(p.r0) + p.x0;
    const ptrdiff_t rowStep = ptrdiff_t(p.stepY) * p.pitch;
    const int lastRow = p.r1, stepX = p.stepX;
    for (int r = p.r0; r <= lastRow; ++r, dstRow += rowStep) {
        uint16_t* dst = dstRow;
        const uint8_t* src = rows.Indices(r);
        for (int i = 0; i < vectorEnd; i += 16) {
            const uint32_t drawn = rows.Drawn(i) & 0xFFFFu;
            if (!drawn)
                continue;
            __m256i lo = zero, hi = zero, out = zero;
            if constexpr (usesColour) {
                // A half with nothing to draw (a gap of a run-length row)
                // is not gathered.
                __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
                uint32_t first = drawn & 0xFFu, second = drawn >> 8;
                if (backward) {
                    bytes = _mm_shuffle_epi8(bytes, reverseBytes);
                    std::swap(first, second);
                }
                if (first)
                    lo = GatherColours(table, last, bytes);
                if (second)
                    hi = GatherColours(table, last, _mm_srli_si128(bytes, 8));
                out = _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8);
            }
            __m256i keep = drawn == 0xFFFFu
                               ? allSet
                               : _mm256_cmpeq_epi16(_mm256_and_si256(_mm256_set1_epi16(short(drawn)), laneBits),
                                                    laneBits);
            if constexpr (kSkip)
                keep = _mm256_andnot_si256(_mm256_cmpeq_epi16(out, key), keep);  // the key: left out
            uint16_t* at = dst + i;
            if (backward)
                at = dst - i - 15;
            const bool every = _mm256_movemask_epi8(keep) == -1;
            if (!readsBackground && every) {
                if constexpr (kKind == WideBlend::Solid)
                    out = colour;
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), out);
                continue;
            }
            const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
            if constexpr (kKind == WideBlend::Average) {
                out = _mm256_add_epi16(
                    _mm256_add_epi16(_mm256_srli_epi16(_mm256_and_si256(out, upper), 1),
                                     _mm256_srli_epi16(_mm256_and_si256(d, upper), 1)),
                    _mm256_and_si256(_mm256_and_si256(out, d), lowest));
            } else if constexpr (kKind == WideBlend::Additive) {
                __m256i sum = zero;
                for (int c = 0; c < 3; ++c) {
                    // x + y - h clamped to the channel, in place (see above BlendStore32).
                    const __m256i x = _mm256_and_si256(out, chanMask[c]);
                    const __m256i y = _mm256_and_si256(d, chanMask[c]);
                    const __m256i up = _mm256_adds_epu16(x, _mm256_subs_epu16(y, chanHalf[c]));
                    const __m256i v = _mm256_subs_epu16(up, _mm256_subs_epu16(chanHalf[c], y));
                    sum = _mm256_or_si256(sum, _mm256_min_epu16(v, chanMask[c]));
                }
                out = sum;
            } else if constexpr (kKind == WideBlend::Solid) {
                out = colour;
            } else if constexpr (kKind == WideBlend::Shadow) {
                out = _mm256_and_si256(_mm256_srli_epi16(d, 1), colour);
            } else if constexpr (kKind == WideBlend::KeyBlack) {
                // A colour of 0 leaves the background.
                keep = _mm256_andnot_si256(_mm256_cmpeq_epi16(out, zero), keep);
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), _mm256_blendv_epi8(d, out, keep));
        }
        if (vectorEnd == n)
            continue;
        const uint32_t drawn = rows.Drawn(vectorEnd);
        for (int i = vectorEnd; i < n; ++i) {
            if (!((drawn >> (i - vectorEnd)) & 1u))
                continue;
            const uint8_t v = src[i];
            if (kSkip && table[v] == blend.key)
                continue;
            uint16_t* at = dst + i * stepX;
            if (kKind == WideBlend::KeyBlack && table[v] == 0)
                continue;
            *at = BlendOne<kKind>(blend, table[v], *at);
        }
    }
}

// Refraction with 512-bit vectors.  The source columns of a step of 32
// visible columns lie within 48 pixels of the first (the offsets change by
// one every two columns), so each step is one two-register permute of the
// source row's pixels from there; `sourceX` holds the source column of
// every visible picture column.
GV_PIX_WIDE_TARGET void RefractWide(const Placement& p, const RunForm& f, int height, const int* sourceX)
{
    const int n = p.c1 - p.c0 + 1;
    const bool backward = p.stepX < 0;
    const int steps = (n + 31) / 32;
    // Per step: the lanes in screen order, relative to the step's first
    // source column (the smallest, as the columns only grow on screen).
    alignas(64) uint16_t index[kRefractTableWidth];
    int first[kRefractTableWidth / 32];
    for (int q = 0; q < steps; ++q) {
        const int i = 32 * q, k = std::min(n - i, 32);
        const int* from = sourceX + p.c0 + i;
        first[q] = backward ? from[k - 1] : from[0];
        for (int lane = 0; lane < 32; ++lane)
            index[32 * q + lane] = lane < k ? uint16_t((backward ? from[k - 1 - lane] : from[lane]) - first[q]) : 0;
    }
    RunRows source{f, p.c0};
    for (int r = p.r0; r <= p.r1; ++r) {
        const uint16_t* srcRow = RefractSourceRow(p, r, height);
        uint16_t* dst = p.Row(r) + p.x0;
        source.Indices(r);
        for (int q = 0; q < steps; ++q) {
            const int i = 32 * q, k = std::min(n - i, 32);
            uint32_t drawn = source.Drawn(i) & (k == 32 ? ~0u : (1u << k) - 1);
            if (!drawn)
                continue;
            uint16_t* at = dst + i;
            if (backward) {
                drawn = ReverseLowBits(drawn, k);
                at = dst - i - (k - 1);
            }
            // Only the pixels up to the row's end are read.
            const int from = first[q], left = p.surfaceWidth - from;
            const __mmask32 lo = left >= 32 ? ~__mmask32(0) : __mmask32((1u << left) - 1);
            const __mmask32 hi = left >= 64 ? ~__mmask32(0) : left > 32 ? __mmask32((1u << (left - 32)) - 1) : 0;
            const __m512i a = _mm512_maskz_loadu_epi16(lo, srcRow + from);
            const __m512i b = _mm512_maskz_loadu_epi16(hi, srcRow + from + 32);
            const __m512i lanes = _mm512_load_si512(index + 32 * q);
            _mm512_mask_storeu_epi16(at, __mmask32(drawn), _mm512_permutex2var_epi16(a, lanes, b));
        }
    }
}

// Refraction with 256-bit vectors: each half of a step of 16 columns takes
// its 8 pixels from the 16 source pixels from its first source column on
// (the columns of 8 lie within 12), with two byte shuffles.  The columns
// left over at a row's end go one by one.
GV_PIX_AVX2_TARGET void RefractAvx2(const Placement& p, const RunForm& f, int height, const int* sourceX)
{
    const int n = p.c1 - p.c0 + 1;
    const int whole = n & ~15;
    const bool backward = p.stepX < 0;
    // Per half step: its first source column, and the shuffles that take
    // each lane's bytes from the first 8 source pixels (a) or the next 8 (b).
    alignas(32) uint8_t fromA[2 * kRefractTableWidth], fromB[2 * kRefractTableWidth];
    int first[kRefractTableWidth / 8];
    for (int i = 0; i < whole; ++i) {
        const int lane = i & 15;
        const int column = p.c0 + (i & ~15) + (backward ? 15 - lane : lane);
        if ((lane & 7) == 0)
            first[i >> 3] = sourceX[column];
        const int rel = sourceX[column] - first[i >> 3];
        const bool inA = rel < 8;
        const int byte = 2 * (inA ? rel : rel - 8);
        fromA[2 * i] = inA ? uint8_t(byte) : 0x80;
        fromA[2 * i + 1] = inA ? uint8_t(byte + 1) : 0x80;
        fromB[2 * i] = inA ? 0x80 : uint8_t(byte);
        fromB[2 * i + 1] = inA ? 0x80 : uint8_t(byte + 1);
    }
    const __m256i laneBits = _mm256_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384,
                                               short(0x8000));
    RunRows source{f, p.c0};
    for (int r = p.r0; r <= p.r1; ++r) {
        const uint16_t* srcRow = RefractSourceRow(p, r, height);
        uint16_t* dst = p.Row(r) + p.x0;
        source.Indices(r);
        for (int i = 0; i < whole; i += 16) {
            uint32_t drawn = source.Drawn(i) & 0xFFFFu;
            if (!drawn)
                continue;
            uint16_t* at = dst + i;
            if (backward) {
                drawn = ReverseLowBits(drawn, 16);
                at = dst - i - 15;
            }
            const int lo = first[i >> 3], hi = first[(i >> 3) + 1];
            // Near the row's end the source pixels are read from a copy
            // padded with zeros, so that no read passes the row.
            alignas(32) uint16_t padded[48];
            const uint16_t* base = srcRow;
            int a0 = lo, a1 = hi;
            if (hi + 16 > p.surfaceWidth) {
                const int count = p.surfaceWidth - lo;
                std::memset(padded, 0, sizeof padded);
                std::memcpy(padded, srcRow + lo, size_t(std::min(count, 48)) * sizeof(uint16_t));
                base = padded;
                a0 = 0;
                a1 = hi - lo;
            }
            const __m256i a = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(base + a1),
                                                  reinterpret_cast<const __m128i*>(base + a0));
            const __m256i b = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(base + a1 + 8),
                                                  reinterpret_cast<const __m128i*>(base + a0 + 8));
            const __m256i takeA = _mm256_load_si256(reinterpret_cast<const __m256i*>(fromA + 2 * i));
            const __m256i takeB = _mm256_load_si256(reinterpret_cast<const __m256i*>(fromB + 2 * i));
            const __m256i out = _mm256_or_si256(_mm256_shuffle_epi8(a, takeA), _mm256_shuffle_epi8(b, takeB));
            if (drawn == 0xFFFFu) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), out);
                continue;
            }
            const __m256i keep =
                _mm256_cmpeq_epi16(_mm256_and_si256(_mm256_set1_epi16(short(drawn)), laneBits), laneBits);
            const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), _mm256_blendv_epi8(d, out, keep));
        }
        if (whole == n)
            continue;
        const uint32_t drawn = source.Drawn(whole);
        for (int i = whole; i < n; ++i)
            if ((drawn >> (i - whole)) & 1u)
                dst[i * p.stepX] = srcRow[sourceX[p.c0 + i]];
    }
}

// Refraction on the widest vector path there is; false when none.
bool TryRefractWide(const Placement& p, const RunForm& f, int height, const int* sourceX)
{
    if (g_pixVectorLimit < 256 || int64_t(p.c1 - p.c0 + 1) * (p.r1 - p.r0 + 1) < 64)
        return false;
    if (g_pixVectorLimit >= 512 && HasWideLookups()) {
        RefractWide(p, f, height, sourceX);
        return true;
    }
    if (!HasAvx2())
        return false;
    RefractAvx2(p, f, height, sourceX);
    return true;
}

// Draws with the vector loop (512-bit or 256-bit) built for the blend's
// kind, and for the key when there is one (keys come with plain copies only).
template <bool k512, WideBlend::Kind kKind, bool kSkip, class Source>
void DrawVectorLoop(const Placement& p, Source& source, const uint16_t* table, const WideBlend& blend)
{
    if constexpr (k512)
        DrawWide<kKind, kSkip>(p, source, table, blend);
    else
        DrawAvx2<kKind, kSkip>(p, source, table, blend);
}

template <bool k512, class Source>
void DrawVector(const Placement& p, Source& source, const uint16_t* table, const WideBlend& blend)
{
    switch (blend.kind) {
    case WideBlend::Copy:
        if (blend.skip)
            DrawVectorLoop<k512, WideBlend::Copy, true>(p, source, table, blend);
        else
            DrawVectorLoop<k512, WideBlend::Copy, false>(p, source, table, blend);
        break;
    case WideBlend::Average: DrawVectorLoop<k512, WideBlend::Average, false>(p, source, table, blend); break;
    case WideBlend::Additive: DrawVectorLoop<k512, WideBlend::Additive, false>(p, source, table, blend); break;
    case WideBlend::Solid: DrawVectorLoop<k512, WideBlend::Solid, false>(p, source, table, blend); break;
    case WideBlend::Shadow: DrawVectorLoop<k512, WideBlend::Shadow, false>(p, source, table, blend); break;
    case WideBlend::KeyBlack: DrawVectorLoop<k512, WideBlend::KeyBlack, false>(p, source, table, blend); break;
    }
}

// Keyed copies take `table` as it is on the 512-bit path and `keyedTable`
// (the table with the key colour) on the others.
template <class Source>
bool TryDrawWide(const Placement& p, Source& source, const uint16_t* table, const WideBlend& blend,
                 const uint16_t* keyedTable = nullptr)
{
    // Worth the set-up from a few dozen pixels on.
    if (g_pixVectorLimit < 256 || int64_t(p.c1 - p.c0 + 1) * (p.r1 - p.r0 + 1) < 64)
        return false;
    if (g_pixVectorLimit >= 512 && HasWideLookups()) {
        DrawVector<true>(p, source, table, blend);
        return true;
    }
    // The 256-bit loop gathers its colours, which on some processors costs
    // more than the plain loops' lookups (measured: raw copies, keyed copies,
    // the average and the black key of raw pictures ran slower on it than on
    // the plain loops, while run-length rows and the costlier blends gain).
    // Raw rows, which the plain loops draw without breaks, go to them for
    // every mode whose work is mostly the lookup.
    if constexpr (std::is_same_v<Source, RawRows>) {
        if (blend.kind == WideBlend::Copy || blend.kind == WideBlend::Average || blend.kind == WideBlend::KeyBlack)
            return false;
    }
    if (blend.skip)
        table = keyedTable;
    if (!HasAvx2())
        return false;
    DrawVector<false>(p, source, table, blend);
    return true;
}
#else
template <class Source>
bool TryDrawWide(const Placement&, Source&, const uint16_t*, const WideBlend&, const uint16_t* = nullptr)
{
    return false;
}

bool TryRefractWide(const Placement&, const RunForm&, int, const int*)
{
    return false;
}
#endif

// The wide form of an operation, when it has one.
template <class Op>
bool WideBlendOf(const Op& op, WideBlend& out)
{
    if constexpr (std::is_same_v<Op, OpCopy>) {
        out.kind = WideBlend::Copy;
        return true;
    } else if constexpr (std::is_same_v<Op, OpAverage>) {
        out.kind = WideBlend::Average;
        out.upper = op.upper;
        out.lowest = op.lowest;
        return true;
    } else if constexpr (std::is_same_v<Op, OpSolid>) {
        out.kind = WideBlend::Solid;
        out.colour = op.colour;
        return true;
    } else if constexpr (std::is_same_v<Op, OpShadow>) {
        out.kind = WideBlend::Shadow;
        out.colour = op.mask;
        return true;
    } else if constexpr (std::is_same_v<Op, OpKeyBlack>) {
        out.kind = WideBlend::KeyBlack;
        return true;
    } else if constexpr (std::is_same_v<Op, OpAdditive>) {
        out.kind = WideBlend::Additive;
        for (int c = 0; c < 3; ++c) {
            out.shift[c] = op.shift[c];
            out.mask[c] = op.max[c];
            out.half[c] = op.half[c];
        }
        return true;
    }
    return false;
}

// n pixels from src drawn from dst on, in the direction of `step`.
template <class Op>
inline void DrawSpan(uint16_t* dst, const uint8_t* src, int n, int step, const uint16_t* table, const Op& op)
{
    if constexpr (std::is_same_v<Op, OpCopy>) {
        if (step > 0)
            CopyRowForward(dst, src, n, table);
        else
            CopyRowBackward(dst, src, n, table);
    } else if (step > 0) {
        BlendRow<1>(dst, src, n, table, op);
    } else {
        BlendRow<-1>(dst, src, n, table, op);
    }
}

template <bool kSkip, class Op>
void DrawRaw(const Placement& p, const uint8_t* data, size_t stride, const uint16_t* table, const Op& op,
             const bool* skip = nullptr)
{
    const int n = p.c1 - p.c0 + 1;
    WideBlend blend;
    const bool wide = WideBlendOf(op, blend);
    // A keyed copy: the 512-bit loop looks the skip flags up beside the
    // colours; the others draw through the table with a key colour at the
    // indices left out.
    uint16_t key = 0;
    const uint16_t* colours = nullptr;
    if constexpr (kSkip) {
        static_assert(std::is_same_v<Op, OpCopy>, "keyed draws are plain copies");
        if (!wide || PixVectorWidth() < 512)
            colours = KeyedColours(table, skip, &key);
        blend.skip = skip;
        blend.key = key;
    }
    if (wide) {
        RawRows source{data, stride, p.c0};
        if (TryDrawWide(p, source, table, blend, colours))
            return;
    }
    if constexpr (kSkip) {
        if (!colours)
            colours = KeyedColours(table, skip, &key);
        for (int r = p.r0; r <= p.r1; ++r) {
            uint16_t* dst = p.Row(r) + p.x0;
            const uint8_t* src = data + size_t(r) * stride + p.c0;
            if (p.stepX > 0)
                KeyedRow<1>(dst, src, n, colours, key);
            else
                KeyedRow<-1>(dst, src, n, colours, key);
        }
    } else {
        for (int r = p.r0; r <= p.r1; ++r)
            DrawSpan(p.Row(r) + p.x0, data + size_t(r) * stride + p.c0, n, p.stepX, table, op);
    }
}

// ---------------------------------------------------------------------------
// Run-length pictures: the visible part of every drawn span of the visible
// rows.  `fn(r, a, e)` gets the row and the first and last visible column.
template <class Fn>
void ForVisibleSpans(const Placement& p, const RunForm& f, Fn&& fn)
{
    for (int r = p.r0; r <= p.r1; ++r) {
        for (uint32_t k = f.spanRows[r]; k < f.spanRows[r + 1]; ++k) {
            const int start = int(f.spans[k] & 0xFFFF);
            if (start > p.c1)
                break;
            const int a = std::max(start, p.c0);
            const int e = std::min(start + int(f.spans[k] >> 16) - 1, p.c1);
            if (a <= e)
                fn(r, a, e);
        }
    }
}

template <class Op>
void DrawRle(const Placement& p, const RunForm& f, const uint16_t* table, const Op& op)
{
    WideBlend blend;
    if (WideBlendOf(op, blend)) {
        RunRows source{f, p.c0};
        if (TryDrawWide(p, source, table, blend))
            return;
    }
    ForVisibleSpans(p, f, [&](int r, int a, int e) {
        uint16_t* dst = p.Row(r) + p.x0 + (a - p.c0) * p.stepX;
        const uint8_t* src = f.pixels + size_t(r) * size_t(f.width) + size_t(a);
        if constexpr (std::is_same_v<Op, OpCopy>) {
            if (p.stepX > 0) {
                CopySpanForward(dst, src, e - a + 1, table);
                return;
            }
        }
        DrawSpan(dst, src, e - a + 1, p.stepX, table, op);
    });
}

// Refracts the visible drawn pixels of every row: each takes the screen
// pixel at the row's shifted line and the column `sourceX(k)` gives for
// column k.
template <typename SourceX>
void RefractRleRows(const Placement& p, const RunForm& f, int height, SourceX sourceX)
{
    ForVisibleSpans(p, f, [&](int r, int a, int e) {
        const uint16_t* srcRow = RefractSourceRow(p, r, height);
        uint16_t* d = p.Row(r) + p.x0 + (a - p.c0) * p.stepX;
        for (int k = a; k <= e; ++k, d += p.stepX)
            *d = srcRow[sourceX(k)];
    });
}

void DrawRleRefract(const Placement& p, const RunForm& f, int height)
{
    auto refracted = [&](int k) {
        const int sx = p.x0 + (k - p.c0) * p.stepX;
        return std::clamp(sx + p.stepX * RefractOffset(k, f.width), 0, p.surfaceWidth - 1);
    };
    // The source column of every visible column is the same on every row:
    // worked out once for pictures of usual widths.
    if (f.width <= kRefractTableWidth) {
        int sourceX[kRefractTableWidth];
        for (int k = p.c0; k <= p.c1; ++k) sourceX[k] = refracted(k);
        if (TryRefractWide(p, f, height, sourceX))
            return;
        RefractRleRows(p, f, height, [&](int k) { return sourceX[k]; });
        return;
    }
    RefractRleRows(p, f, height, refracted);
}

// Operations whose result depends on the source colour alone.
template <class Op>
constexpr bool kSourceOnly = std::is_same_v<Op, OpScale<1>> || std::is_same_v<Op, OpScale<2>> ||
                             std::is_same_v<Op, OpScale<3>> || std::is_same_v<Op, OpScale<5>> ||
                             std::is_same_v<Op, OpHalf> || std::is_same_v<Op, OpQuarter> ||
                             std::is_same_v<Op, OpTint>;

// The table of a mode whose pixel depends on the source colour alone.  A
// frame draws many pictures through one table and mode: the last result
// is kept and used again while the table's contents, the mode, the tint
// and the pixel format are those it was made from.
struct ShadedCache {
    bool valid = false;
    int mode = 0;
    uint16_t tint = 0;
    uint32_t masks[3] = {0, 0, 0};
    uint16_t source[256];
    uint16_t shaded[256];
};
thread_local ShadedCache t_shaded;

template <class Op>
const uint16_t* ShadedTable(const uint16_t* table, int mode, const Op& op)
{
    ShadedCache& c = t_shaded;
    const uint32_t masks[3] = {g_pixelFormat.red.mask, g_pixelFormat.green.mask, g_pixelFormat.blue.mask};
    if (c.valid && c.mode == mode && c.tint == g_pixTint && std::memcmp(c.masks, masks, sizeof masks) == 0 &&
        std::memcmp(c.source, table, sizeof c.source) == 0)
        return c.shaded;
    c.valid = true;
    c.mode = mode;
    c.tint = g_pixTint;
    std::memcpy(c.masks, masks, sizeof masks);
    std::memcpy(c.source, table, sizeof c.source);
    for (int i = 0; i < 256; ++i)
        c.shaded[i] = op(table[i], 0);
    return c.shaded;
}

// Runs `fn` with the operation object of a blend mode; false for modes that
// the form (raw or run-length) does not draw.
template <class Fn>
bool WithOp(int mode, bool raw, Fn&& fn)
{
    static const bool rawModes[16] = {true, true, true, true, true, true, true, false,
                                      true, false, false, false, true, false, true, false};
    static const bool rleModes[16] = {true, true, true, true, true, true, true, true,
                                      true, true, true, true, true, true, false, false};
    if (!(raw ? rawModes : rleModes)[mode])
        return false;
    const Channels ch;
    switch (mode) {
    case 0: fn(OpCopy{}); break;
    case 1: fn(OpScale<1>(ch)); break;
    case 2: fn(OpScale<2>(ch)); break;
    case 3: fn(OpScale<3>(ch)); break;
    case 4: fn(OpHalf{ch.sumH}); break;
    case 5: fn(OpScale<5>(ch)); break;
    case 6: fn(OpQuarter{ch.quarter}); break;
    case 7: fn(OpTint{ch, g_pixTint}); break;
    case 8: fn(OpAdditive(ch)); break;
    case 9: fn(OpSolid{g_pixTint}); break;
    case 10:
        // Equal weights of 128 are the average, which needs no per-channel work.
        if (g_pixBlendWeightA == 128 && g_pixBlendWeightB == 128)
            fn(OpAverage(ch));
        else
            fn(OpWeighted{ch, uint32_t(std::clamp(g_pixBlendWeightA, 0, 256)),
                          uint32_t(std::clamp(g_pixBlendWeightB, 0, 256))});
        break;
    case 11: fn(OpShadow{ch.sumH}); break;
    case 12: fn(OpAverage(ch)); break;
    case 14: fn(OpKeyBlack{}); break;
    default: return false;  // 13 has its own loop
    }
    return true;
}

// ---------------------------------------------------------------------------
// Run-length coding of one row.  The two pixels compared to start a run are
// read from the source image as it lies in memory (past the row's end they
// are the bytes that follow it), up to the image's last byte.
void EncodeRow(const uint8_t* image, size_t imageBytes, size_t rowStart, int width, const bool* transparent,
               std::vector<uint8_t>& out)
{
    const uint8_t* row = image + rowStart;
    auto startsRun = [&](int c) {
        const size_t at = rowStart + size_t(c);
        return at + 2 < imageBytes && image[at + 1] == row[c] && image[at + 2] == row[c];
    };
    int c = 0;
    while (c < width) {
        const uint8_t v = row[c];
        if (transparent[v]) {
            int n = 1;
            while (c + n < width && n < 255 && transparent[row[c + n]])
                ++n;
            out.push_back(0);
            out.push_back(static_cast<uint8_t>(n));
            c += n;
        } else if (startsRun(c)) {
            int n = 1;
            while (c + n < width && n < 127 && row[c + n] == v)
                ++n;
            out.push_back(static_cast<uint8_t>(0x80 + n));
            out.push_back(v);
            c += n;
        } else {
            int n = 1;
            while (c + n < width && n < 127 && !transparent[row[c + n]] && !startsRun(c + n))
                ++n;
            out.push_back(static_cast<uint8_t>(n));
            out.insert(out.end(), row + c, row + c + n);
            c += n;
        }
    }
}

void TransparentTable(const CPal* palette, bool* table, bool* any)
{
    if (!palette) {
        std::fill(table, table + 256, false);
        *any = false;
        return;
    }
    // Run when a picture is made and when keyed images change palette.
    bool seen = false;
    for (int i = 0; i < 256; ++i) {
        table[i] = (palette->m_entries[i].flags & PAL_TRANSPARENT) != 0;
        seen = seen || table[i];
    }
    *any = seen;
}

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

// ---------------------------------------------------------------------------
// CPix

void CPix::Clear()
{
    m_data.clear();
    m_data.shrink_to_fit();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_pixels = {};
    m_drawnBits = {};
    m_spanRows = {};
    m_spans = {};
    m_mode = 0;
    m_width = 0;
    m_height = 0;
    m_hotX = 0;
    m_hotY = 0;
}

bool CPix::Validate()
{
    m_rows.clear();
    m_pixels.clear();
    m_drawnBits.clear();
    m_spanRows.clear();
    m_spans.clear();
    if (m_width < 0 || m_height < 0 || m_width > kMaxImageSide || m_height > kMaxImageSide)
        return false;
    if (m_width == 0 || m_height == 0) {
        m_width = 0;
        m_height = 0;
        return m_data.empty();
    }
    if (IsRaw())
        return m_data.size() == size_t(m_width) * size_t(m_height);
    const uint8_t* p = m_data.data();
    const uint8_t* end = p + m_data.size();
    m_rows.resize(size_t(m_height));
    for (int r = 0; r < m_height; ++r) {
        m_rows[size_t(r)] = static_cast<uint32_t>(p - m_data.data());
        int c = 0;
        while (c < m_width) {
            if (p >= end)
                return false;
            const uint8_t b = *p++;
            int n;
            if (b == 0) {
                if (p >= end)
                    return false;
                n = *p++;
            } else if (b & 0x80) {
                n = b & 0x7F;
                if (p >= end)
                    return false;
                ++p;
            } else {
                n = b;
                if (end - p < n)
                    return false;
                p += n;
            }
            if (n == 0 || c + n > m_width)
                return false;  // no progress, or a code running past the row
            c += n;
        }
    }
    if (p != end)
        return false;
    BuildDrawForm();
    return true;
}

void CPix::BuildDrawForm()
{
    const size_t width = size_t(m_width);
    const size_t bitStride = (width + 7) / 8;
    m_pixels.assign(width * size_t(m_height), 0);
    m_drawnBits.assign(bitStride * size_t(m_height) + 8, 0);
    m_spanRows.assign(size_t(m_height) + 1, 0);
    m_spans.clear();
    for (int r = 0; r < m_height; ++r) {
        uint8_t* row = m_pixels.data() + size_t(r) * width;
        uint8_t* bits = m_drawnBits.data() + size_t(r) * bitStride;
        const uint8_t* code = m_data.data() + m_rows[size_t(r)];
        m_spanRows[size_t(r)] = static_cast<uint32_t>(m_spans.size());
        int spanEnd = -1;  // the column after the row's last span
        int c = 0;
        while (c < m_width) {
            const uint8_t b = *code++;
            if (b == 0) {
                c += *code++;
                continue;
            }
            const int n = b & 0x7F;
            if (b & 0x80) {
                std::memset(row + c, *code++, size_t(n));
            } else {
                std::memcpy(row + c, code, size_t(n));
                code += n;
            }
            for (int k = c; k < c + n; ++k)
                bits[k >> 3] = static_cast<uint8_t>(bits[k >> 3] | (1u << (k & 7)));
            // Neighbouring runs of drawn pixels make one span.
            if (spanEnd == c)
                m_spans.back() += uint32_t(n) << 16;
            else
                m_spans.push_back(uint32_t(c) | (uint32_t(n) << 16));
            c += n;
            spanEnd = c;
        }
    }
    m_spanRows[size_t(m_height)] = static_cast<uint32_t>(m_spans.size());
    m_spans.shrink_to_fit();
}

size_t CPix::RowOffset(int row) const
{
    if (row < 0 || row >= m_height)
        return 0;
    return IsRaw() ? size_t(row) * size_t(m_width) : m_rows[size_t(row)];
}

void CPix::Decode(std::vector<uint8_t>& out, uint8_t transparentFill, std::vector<uint8_t>* mask) const
{
    const size_t total = size_t(m_width) * size_t(m_height);
    if (IsRaw()) {
        out.assign(m_data.begin(), m_data.end());
        if (mask)
            mask->assign(total, 1);
        return;
    }
    out.assign(total, transparentFill);
    if (total == 0) {
        if (mask)
            mask->clear();
        return;
    }
    RleSkipPixels(out.data(), m_data.data(), static_cast<int>(total));
    if (!mask)
        return;
    // Decode again over a buffer of the other fill: a pixel is drawn when
    // both decodes wrote it (they then agree).
    std::vector<uint8_t> other(total, static_cast<uint8_t>(transparentFill ^ 1));
    RleSkipPixels(other.data(), m_data.data(), static_cast<int>(total));
    mask->assign(total, 0);
    for (size_t i = 0; i < total; ++i)
        (*mask)[i] = (out[i] == other[i]) ? 1 : 0;
}

int CPix::Create(int width, int height, const uint8_t* pixels, int pitch, const CPal* palette, int mode)
{
    m_data.clear();
    m_rows.clear();
    m_width = 0;
    m_height = 0;
    m_mode = mode;
    if (width == 0 || height == 0)
        return 1;
    if (width < 0 || height < 0 || width > kMaxImageSide || height > kMaxImageSide ||
        int64_t(width) * height > kMaxImagePixels || !pixels || pitch < width)
        return 0;

    bool transparent[256];
    bool anyTransparent;
    TransparentTable(palette, transparent, &anyTransparent);
    const size_t imageBytes = size_t(height - 1) * size_t(pitch) + size_t(width);

    // Crop to the bounding box of the visible pixels.
    int left = 0, top = 0, right = width - 1, bottom = height - 1;
    if (anyTransparent) {
        left = width;
        top = height;
        right = -1;
        bottom = -1;
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = pixels + size_t(y) * size_t(pitch);
            for (int x = 0; x < width; ++x) {
                if (!transparent[row[x]]) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = y;
                }
            }
        }
        if (right < 0)
            return 1;  // nothing visible: an empty picture
        m_hotX -= left;
        m_hotY -= top;
    }
    const int w = right - left + 1;
    const int h = bottom - top + 1;
    const size_t start = size_t(top) * size_t(pitch) + size_t(left);

    std::vector<uint8_t> rle;
    bool raw = (mode & PIX_RAW) != 0;
    if (!raw) {
        for (int y = 0; y < h; ++y)
            EncodeRow(pixels, imageBytes, start + size_t(y) * size_t(pitch), w, transparent, rle);
        if (!anyTransparent && rle.size() * 10 > size_t(9) * size_t(w) * size_t(h))
            raw = true;
    }
    m_width = w;
    m_height = h;
    if (raw) {
        m_mode = mode | PIX_RAW;
        m_data.resize(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            std::memcpy(m_data.data() + size_t(y) * size_t(w), pixels + start + size_t(y) * size_t(pitch),
                        size_t(w));
    } else {
        m_mode = mode & ~PIX_RAW;
        m_data = std::move(rle);
    }
    Validate();
    return 1;
}

bool CPix::LoadPcx(const std::string& fileName, CPal* palette, bool transparentKey, int mode)
{
    std::string upper = fileName;
    for (char& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (upper.find(".PCX") == std::string::npos)
        return false;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    if (ReadPcxFile(fileName, &width, &height, &pixels, nullptr) != 0)
        return false;
    if (transparentKey && palette) {
        const PalEntry& e = palette->Entry(pixels[0]);
        palette->MarkNearColours(PAL_TRANSPARENT, e.red, e.green, e.blue, 8);
    }
    return Create(width, height, pixels.data(), width, palette, mode) != 0;
}

void CPix::GetScreenRect(PixRect* out, int x, int y, int flags) const
{
    if (!out)
        return;
    int64_t left, top;
    SpriteOrigin(x, y, m_width, m_height, m_hotX, m_hotY, flags, &left, &top);
    auto clampInt = [](int64_t v) {
        return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    out->left = clampInt(left);
    out->top = clampInt(top);
    out->right = clampInt(left + m_width - 1);
    out->bottom = clampInt(top + m_height - 1);
}

int CPix::Draw(int x, int y, const uint16_t* table, int flags) const
{
    if (IsEmpty() || !table)
        return 0;
    int64_t left, top;
    SpriteOrigin(x, y, m_width, m_height, m_hotX, m_hotY, flags, &left, &top);
    Placement p;
    if (!Place(left, top, m_width, m_height, flags, p))
        return 0;
    const int mode = flags & PIX_MODE_MASK;
    const bool raw = IsRaw();
    const RunForm runs{m_pixels.data(), m_drawnBits.data(), size_t(m_width + 7) / 8, m_spanRows.data(),
                       m_spans.data(), m_width};
    if (mode == 13) {
        if (!raw)
            DrawRleRefract(p, runs, m_height);
        return 1;
    }
    WithOp(mode, raw, [&](const auto& op) {
        using Op = std::decay_t<decltype(op)>;
        // Modes whose pixel depends on the source colour alone: on a large
        // enough area, apply the mode to the 256 table entries once and draw
        // as mode 0.
        if constexpr (kSourceOnly<Op>) {
            if (int64_t(p.c1 - p.c0 + 1) * (p.r1 - p.r0 + 1) >= 512) {
                const uint16_t* shaded = ShadedTable(table, mode, op);
                if (raw)
                    DrawRaw<false>(p, m_data.data(), size_t(m_width), shaded, OpCopy{});
                else
                    DrawRle(p, runs, shaded, OpCopy{});
                return;
            }
        }
        if (raw)
            DrawRaw<false>(p, m_data.data(), size_t(m_width), table, op);
        else
            DrawRle(p, runs, table, op);
    });
    return 1;
}

void CPix::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << int32_t(m_mode) << int32_t(m_width) << int32_t(m_height) << int32_t(m_hotX) << int32_t(m_hotY)
           << int32_t(m_data.size());
        if (!m_data.empty())
            ar.Write(m_data.data(), m_data.size());
        return;
    }
    if (g_archiveVersion != 1)
        return;
    Clear();
    int32_t mode = 0, width = 0, height = 0, hotX = 0, hotY = 0, length = 0;
    ar >> mode >> width >> height >> hotX >> hotY >> length;
    if (ar.Failed())
        return;
    const CMemFile* file = ar.GetFile();
    const size_t remaining = file ? file->GetLength() - file->GetPosition() : 0;
    if (length < 0 || size_t(length) > remaining) {
        ar.SetFailed();
        return;
    }
    m_mode = mode;
    m_width = width;
    m_height = height;
    m_data.resize(size_t(length));
    if (length > 0 && !ar.Read(m_data.data(), size_t(length))) {
        Clear();
        return;
    }
    if (!Validate()) {
        Clear();
        ar.SetFailed();
        return;
    }
    m_hotX = hotX;
    m_hotY = hotY;
}

// ---------------------------------------------------------------------------
// Free functions

int SetPixVectorLimit(int bits)
{
    const int before = g_pixVectorLimit;
    g_pixVectorLimit = bits >= 512 ? 512 : bits >= 256 ? 256 : 0;
    return before;
}

int PixVectorWidth()
{
#ifdef GV_PIX_WIDE
    if (g_pixVectorLimit >= 512 && HasWideLookups())
        return 512;
    if (g_pixVectorLimit >= 256 && HasAvx2())
        return 256;
#endif
    return 0;
}

const uint8_t* RleSkipPixels(uint8_t* out, const uint8_t* data, int count)
{
    int done = 0;
    while (done < count) {
        const uint8_t b = *data++;
        if (b == 0) {
            done += *data++;
            continue;
        }
        const int n = b & 0x7F;
        const int use = std::min(n, count - done);
        if (b & 0x80) {
            const uint8_t v = *data++;
            if (out)
                std::memset(out + done, v, size_t(use));
        } else {
            if (out)
                std::memcpy(out + done, data, size_t(use));
            data += n;
        }
        done += n;
    }
    return data;
}

namespace {

// A damaged picture: 2, with the reason when the caller asked for it.
int PcxRefused(std::string* why, std::string reason)
{
    if (why)
        *why = std::move(reason);
    return 2;
}

}  // namespace

int DecodePcx(const uint8_t* file, size_t size, int* width, int* height, std::vector<uint8_t>* pixels,
              uint8_t* palette768, std::string* why)
{
    if (!file || size < size_t(128 + 769))
        return PcxRefused(why, "it is too short for a PCX header and palette");
    if (file[0] != 10 || file[1] != 5 || file[3] * file[65] != 8)
        return PcxRefused(why, "it is not an 8-bit PCX picture");
    if (file[size - 769] != 12)
        return PcxRefused(why, "it has no 256-colour palette at its end");
    if (palette768)
        std::memcpy(palette768, file + size - 768, 768);
    if (!width && !height && !pixels)
        return 0;
    const int xSpan = int(Get16(file + 8)) - int(Get16(file + 4)) + 1;
    const int bytesPerLine = int(Get16(file + 66)) * file[65];
    // Lines are padded (to an even length, by some writers to four bytes):
    // the picture then has the padded width.  A width beyond its lines, or
    // lines far longer than the width, mean a damaged header.
    if (xSpan <= 0 || bytesPerLine < xSpan || bytesPerLine - xSpan > kMaxPcxLinePadding)
        return PcxRefused(why, FormatString("its width of %d pixels does not fit its lines of %d bytes", xSpan,
                                            bytesPerLine));
    const int w = bytesPerLine;
    const int h = int(Get16(file + 10)) - int(Get16(file + 6)) + 1;
    if (h <= 0 || w > kMaxImageSide || h > kMaxImageSide || int64_t(w) * h > kMaxImagePixels)
        return PcxRefused(why, FormatString("its size of %d x %d pixels is out of range (at most %d per side)", w,
                                            h, kMaxImageSide));
    // A run of two bytes yields at most 63 pixels: a file cannot hold more
    // than 32 pixels per byte.
    if (int64_t(w) * h > int64_t(size - 128) * 32)
        return PcxRefused(why, FormatString("%d x %d pixels cannot be coded in its %zu bytes", w, h, size));
    if (width)
        *width = w;
    if (height)
        *height = h;
    const size_t total = size_t(w) * size_t(h);
    std::vector<uint8_t> local;
    std::vector<uint8_t>& out = pixels ? *pixels : local;
    out.assign(total, 0);
    size_t n = 0;
    size_t p = 128;
    while (n < total) {
        if (p >= size)
            return PcxRefused(why, FormatString("it ends after %zu of its %d x %d pixels", n, w, h));
        const uint8_t b = file[p++];
        if (b >= 192) {
            if (p >= size)
                return PcxRefused(why, FormatString("it ends after %zu of its %d x %d pixels", n, w, h));
            const uint8_t v = file[p++];
            const size_t count = std::min<size_t>(b & 63, total - n);
            std::memset(out.data() + n, v, count);
            n += count;
        } else {
            out[n++] = b;
        }
    }
    return 0;
}

int ReadPcxFile(const std::string& path, int* width, int* height, std::vector<uint8_t>* pixels,
                uint8_t* palette768, std::string* why)
{
    std::vector<uint8_t> bytes;
    if (!plat::ReadWholeFile(path, bytes)) {
        if (why)
            *why = "it cannot be read";
        return 1;
    }
    return DecodePcx(bytes.data(), bytes.size(), width, height, pixels, palette768, why);
}

uint16_t AverageColour16(int width, int height, const uint8_t* pixels, int pitch, const CPal* palette)
{
    if (!pixels || !palette || width <= 0 || height <= 0 || pitch < width)
        return 0;
    uint64_t red = 0, green = 0, blue = 0, count = 0;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = pixels + size_t(y) * size_t(pitch);
        for (int x = 0; x < width; ++x) {
            const PalEntry& e = palette->Entry(row[x]);
            if (e.flags == PAL_TRANSPARENT)
                continue;
            red += e.red;
            green += e.green;
            blue += e.blue;
            ++count;
        }
    }
    if (count == 0)
        return 0;
    return MakePixel16(int(red / count), int(green / count), int(blue / count));
}

int DrawMaskedPix(int x, int y, int flags, const CPix* pix, const uint16_t* tableA, const uint16_t* tableB,
                  const CPix* selector, const CPix* overlay)
{
    if (!pix || !tableA || !tableB || pix->IsEmpty() || !pix->IsRaw())
        return 0;
    const int w = pix->Width(), h = pix->Height();
    for (const CPix* other : {selector, overlay}) {
        if (other && (!other->IsRaw() || other->Width() != w || other->Height() != h))
            return 0;
    }
    int64_t left, top;
    SpriteOrigin(x, y, w, h, pix->m_hotX, pix->m_hotY, flags, &left, &top);
    Placement p;
    if (!Place(left, top, w, h, flags, p))
        return 0;
    const bool skipZero = (flags & 0x0E) != 0;
    const uint16_t black = g_colorBlack;
    for (int r = p.r0; r <= p.r1; ++r) {
        uint16_t* dst = p.Row(r) + p.x0;
        const size_t base = size_t(r) * size_t(w);
        const uint8_t* src = pix->Data() + base;
        const uint8_t* sel = selector ? selector->Data() + base : nullptr;
        const uint8_t* ovl = overlay ? overlay->Data() + base : nullptr;
        for (int c = p.c0; c <= p.c1; ++c, dst += p.stepX) {
            uint16_t colour;
            if (ovl && ovl[c])
                colour = black;
            else
                colour = (sel && sel[c]) ? tableB[src[c]] : tableA[src[c]];
            if (skipZero && colour == 0)
                continue;
            *dst = colour;
        }
    }
    return 1;
}

int DrawIndexedImage(int x, int y, int width, int height, const uint8_t* pixels, int pitch,
                     const uint16_t* table, int flags, const CPal* skipFlags)
{
    if (!pixels || !table || width <= 0 || height <= 0 || pitch < width)
        return 0;
    Placement p;
    if (!Place(x, y, width, height, flags, p))
        return 0;
    if (skipFlags) {
        // The flags of the last palette are kept: a frame draws many images
        // through one.
        struct Flags {
            bool valid = false;
            PalEntry entries[256];
            bool skip[256];
            bool any = false;
        };
        thread_local Flags last;
        if (!last.valid || std::memcmp(last.entries, skipFlags->m_entries, sizeof last.entries) != 0) {
            std::memcpy(last.entries, skipFlags->m_entries, sizeof last.entries);
            TransparentTable(skipFlags, last.skip, &last.any);
            last.valid = true;
        }
        if (last.any) {
            DrawRaw<true>(p, pixels, size_t(pitch), table, OpCopy{}, last.skip);
            return 1;
        }
    }
    DrawRaw<false>(p, pixels, size_t(pitch), table, OpCopy{});
    return 1;
}
