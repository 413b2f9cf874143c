/*
 * Checks pictures (CPix) and the drawing of 8-bit images by comparing them with slow models that
 * work out one pixel at a time. RefBlend holds the blend formulas, RefDraw adds placement,
 * mirroring and clipping, and random pictures are drawn by both sides onto the same background.
 * The drawing tests repeat much of this on the 512-bit, 256-bit and plain paths and in both pixel
 * formats. Further tests fix the run-length code byte by byte, the cropping, the choice of storage
 * form and the archive record. Drawing reads globals (pixel format, tint, blend weights, clip
 * rectangle), so a surface and its clip have to be set up before a draw.
 */
#include "engine/pix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "engine/archive.h"
#include "engine/palette.h"
#include "sprite_test_util.h"

using namespace sprite_test;

namespace {

// Drawing depends on globals that the tests change freely. The format is set again before a test,
// while the blend weights are put back only afterwards, so a test that changes them relies on
// TearDown to protect the next one.
class PixTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Use565();
        g_pixTint = 0;
        g_archiveVersion = 1;
    }
    void TearDown() override
    {
        g_pixTint = 0;
        // Equal weights that add up to 256 make mode 10 a plain average.
        g_pixBlendWeightA = 128;
        g_pixBlendWeightB = 128;
        g_archiveVersion = 1;
    }
};

// A palette whose entries 0 and 200 to 209 are transparent.
CPal TransparentPalette()
{
    // Two separate kinds of transparent index, 0 and a block in the middle, so that code which
    // treats just index 0 as the key fails the comparison.
    CPal pal;
    FillPalette(pal);
    pal.m_entries[0].flags = PAL_TRANSPARENT;
    for (int i = 200; i < 210; ++i)
        pal.m_entries[i].flags = PAL_TRANSPARENT;
    return pal;
}

// Random image with runs, literals and transparent spans.
std::vector<uint8_t> RandomImage(std::mt19937& rng, int width, int height, int pitch)
{
    // Fills the whole buffer as one stream, so runs cross row ends and also cover the padding
    // between width and pitch. Reading past a row then finds plausible pixels, not a constant that
    // would be easy to miss.
    std::vector<uint8_t> img(size_t(pitch) * size_t(height));
    size_t i = 0;
    while (i < img.size()) {
        const int kind = int(rng() % 4);
        const size_t len = 1 + rng() % 12;
        // Kind 0 gives a span of one transparent index, kind 1 a span of index 0, kind 2 a run of
        // a random index, and kind 3 replaces the value pixel by pixel below to make literals.
        const uint8_t v = static_cast<uint8_t>(kind == 0 ? 200 + rng() % 10 : (kind == 1 ? 0 : rng() % 256));
        for (size_t k = 0; k < len && i < img.size(); ++k, ++i)
            img[i] = kind == 3 ? static_cast<uint8_t>(rng() % 256) : v;
    }
    (void)width;
    return img;
}

// ---------------------------------------------------------------------------
// Reference model: every pixel computed one by one from the formulas.

uint32_t Mask(int i)
{
    return i == 0 ? g_pixelFormat.red.mask : i == 1 ? g_pixelFormat.green.mask : g_pixelFormat.blue.mask;
}

// The model's blend of one picture pixel s over one background pixel d. The first switch holds
// modes that work on the whole 16-bit value, the second those worked out channel by channel. It
// favours plain formulas over speed, because it is the yardstick for the fast loops.
uint16_t RefBlend(int mode, uint16_t s, uint16_t d)
{
    uint32_t sumH = 0, quarter = 0;
    for (int i = 0; i < 3; ++i) {
        // These are the bits that stay inside their own channel after a shift by one. In 5-6-5 the
        // sum is 0x7BEF: red 1 is 0x0800, and shifted it would become 0x0400, the top bit of
        // green, which the mask removes.
        sumH |= Mask(i) & (Mask(i) >> 1);
        // The same for a shift by two, which gives 0x39E7 in 5-6-5.
        quarter |= (Mask(i) >> 2) & Mask(i);
    }
    switch (mode) {
    case 0: return s;
    case 4: return uint16_t((s >> 1) & sumH);
    case 6: return uint16_t((s >> 2) & quarter);
    case 9: return g_pixTint;
    case 11: return uint16_t((d >> 1) & sumH);
    case 14: return s == 0 ? d : s;
    default: break;
    }
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i) {
        // Channels stay at their place in the pixel and are not shifted down. The 64-bit signed
        // type lets sums go above the mask and differences below zero before they are clamped or
        // cut.
        const int64_t M = Mask(i), H = M & (M >> 1), x = s & M, dm = d & M;
        int64_t v = 0;
        switch (mode) {
        case 1: v = x - x / 8; break;
        case 2: v = x - x / 4; break;
        case 3: v = x - x / 4 - x / 8; break;
        case 5: v = x / 2 - x / 8; break;
        case 7: v = (x + (g_pixTint & M)) / 2; break;
        // Adds the picture minus half the range. With blue 16 over 10 and a half mask of 15 the
        // result is 11; results below 0 or above the mask are clamped.
        case 8: v = std::clamp<int64_t>(x + dm - H, 0, M); break;
        // Weights are in 256ths. With weights 200 and 56, blue 20 over 8 gives (4000 + 448) / 256
        // = 17 after rounding down.
        case 10: v = (x * g_pixBlendWeightA + dm * g_pixBlendWeightB) / 256; break;
        case 12: v = (x + dm) / 2; break;
        }
        // The divisions can leave fraction bits below the channel, which would land in the
        // neighbour; the mask cuts them off and so rounds down.
        out |= uint32_t(v) & uint32_t(M);
    }
    return uint16_t(out);
}

// Which modes put down pixels depends on how the picture is stored. Raw pictures ignore 7, 9, 10,
// 11 and 13, run-length pictures ignore 14, and mode 15 draws nothing in either form.
bool RefModeDraws(int mode, bool raw)
{
    if (mode == 15)
        return false;
    if (raw)
        return mode != 7 && mode != 9 && mode != 10 && mode != 11 && mode != 13;
    return mode != 14;
}

// Draws into `out` (a copy of `before`, the surface's pixels) under
// g_drawState's clip rectangle.
void RefDraw(const CPix& pix, int x, int y, const uint16_t* table, int flags, const MemorySurface& surf,
             const std::vector<uint16_t>& before, std::vector<uint16_t>& out)
{
    // The low four bits of the flags are the mode; the mirror bits are tested separately.
    const int mode = flags & 15;
    if (pix.IsEmpty() || !RefModeDraws(mode, pix.IsRaw()))
        return;
    std::vector<uint8_t> idx, mask;
    // The model takes its pixels from Decode, so it checks drawing and not coding. The mask tells
    // covered pixels from gaps, and the decode tests further down check Decode against the source
    // image.
    pix.Decode(idx, 0, &mask);
    const int W = pix.Width(), H = pix.Height();
    const bool mx = flags & PIX_MIRROR_X, my = flags & PIX_MIRROR_Y;
    // Mirroring turns the picture around its hot spot. With width 4, hot spot 0 and x = 10 it
    // covers columns 10 to 13 plain and 6 to 9 mirrored.
    const int left = mx ? x + pix.m_hotX - W : x - pix.m_hotX;
    const int top = my ? y + pix.m_hotY - H : y - pix.m_hotY;
    const DrawState& s = g_drawState;
    // Reads from the untouched copy and not from the output, so refraction sees the background as
    // it was before the draw.
    auto bg = [&](int px, int py) { return before[size_t(py) * surf.Pitch() + px]; };
    for (int r = 0; r < H; ++r) {
        for (int c = 0; c < W; ++c) {
            if (!mask[size_t(r) * W + c])
                continue;
            const int sx = mx ? left + W - 1 - c : left + c;
            const int sy = my ? top + H - 1 - r : top + r;
            // The right and bottom clip limits are inclusive.
            if (sx < s.clipLeft || sx > s.clipRight || sy < s.clipTop || sy > s.clipBottom)
                continue;
            uint16_t v;
            if (mode == 13) {
                // The shift grows from the picture's edge to its middle, rounded down to even and
                // then halved. For a width of 20, column 0 moves by 0, column 5 by 2 and column 10
                // by 5. Mirroring reverses the direction.
                const int dx = ((W / 2 - std::abs(c - W / 2)) & ~1) / 2;
                const int dy = ((H / 2 - std::abs(r - H / 2)) & ~1) / 2;
                // The source is clamped to the surface and not to the clip rectangle, so
                // refraction may read pixels that it is not allowed to write.
                const int srcX = std::clamp(sx + (mx ? -dx : dx), 0, surf.Width() - 1);
                const int srcY = std::clamp(sy + (my ? -dy : dy), 0, surf.Height() - 1);
                v = bg(srcX, srcY);
            } else {
                v = RefBlend(mode, table[idx[size_t(r) * W + c]], bg(sx, sy));
            }
            out[size_t(sy) * surf.Pitch() + sx] = v;
        }
    }
}

// Random pictures, placements, clip rectangles, mirror flags and modes in
// both pixel formats, drawn and compared with the model.
void DrawRandomPicturesAgainstTheModel(uint32_t seed)
{
    // A fixed seed makes a failure repeatable. The order of the rng() calls decides the test data,
    // so adding or moving one changes the pictures that follow it.
    std::mt19937 rng(seed);
    const CPal pal = TransparentPalette();
    std::vector<uint16_t> table(256);
    for (int format = 0; format < 2; ++format) {
        format == 0 ? Use565() : Use555();
        for (int i = 0; i < 256; ++i)
            table[size_t(i)] = static_cast<uint16_t>(rng());
        table[3] = 0;  // mode 14 keeps the background under colour 0
        // The pitch of 67 leaves six padding columns beyond the width of 61. Whole buffers are
        // compared, so a write into the padding counts as a difference.
        MemorySurface real(61, 47, 67);
        std::vector<uint16_t> model;
        for (int iter = 0; iter < 700; ++iter) {
            const int w = 1 + int(rng() % 40), h = 1 + int(rng() % 30);
            const int pitch = w + int(rng() % 3);
            const std::vector<uint8_t> img = RandomImage(rng, w, h, pitch);
            CPix pix;
            // The hot spot has to be set before Create, because Create moves it when it crops
            // transparent borders.
            pix.m_hotX = int(rng() % 41) - 20;
            pix.m_hotY = int(rng() % 41) - 20;
            const bool keyed = rng() % 4 != 0;
            ASSERT_EQ(pix.Create(w, h, img.data(), pitch, keyed ? &pal : nullptr, int(rng() % 2)), 1);
            g_pixTint = static_cast<uint16_t>(rng());
            // Goes through all sixteen modes in turn, so 700 rounds give each at least 43
            // pictures, including the combinations that draw nothing.
            const int mode = iter % 16;
            const int flags = mode | (rng() % 2 ? PIX_MIRROR_X : 0) | (rng() % 2 ? PIX_MIRROR_Y : 0);
            const int x = int(rng() % 121) - 30, y = int(rng() % 107) - 30;
            real.FillRandom(rng);
            const int cl = int(rng() % 20), ct = int(rng() % 15);
            const int cr = rng() % 3 ? 60 - int(rng() % 20) : 200;  // sometimes past the surface
            const int cb = 46 - int(rng() % 15);
            real.SetClip(cl, ct, cr, cb);
            const std::vector<uint16_t> before = real.Pixels();
            const int drawn = pix.Draw(x, y, table.data(), flags);
            // The model trusts the clip rectangle and would write past column 60 into the padding.
            // The limit is applied after Draw, which has by then run with the clip as the test
            // gave it.
            g_drawState.clipRight = std::min(cr, 60);
            model = before;
            RefDraw(pix, x, y, table.data(), flags, real, before, model);
            // Names the first wrong pixel with its background; the ASSERT after it compares the
            // whole buffers and stops the run. Position k turns into x and y through the pitch of
            // 67.
            for (size_t k = 0; k < real.Pixels().size(); ++k)
                if (real.Pixels()[k] != model[k]) {
                    ADD_FAILURE() << "first difference at x " << k % 67 << " y " << k / 67 << ": " << real.Pixels()[k]
                                  << " vs " << model[k] << " before " << before[k] << " hot "
                                  << pix.m_hotX << "," << pix.m_hotY << " clip " << cl << "," << ct << ","
                                  << cr << "," << cb;
                    break;
                }
            ASSERT_EQ(real.Pixels(), model)
                << "format " << format << " iter " << iter << " mode " << mode << " flags " << flags
                << " raw " << pix.IsRaw() << " size " << pix.Width() << "x" << pix.Height() << " at " << x
                << "," << y;
            // The result says whether any of the picture's rectangle is visible.
            PixRect rc;
            pix.GetScreenRect(&rc, x, y, flags);
            // Depends on the rectangle and the clip, not on the mode. A mode that puts down no
            // pixels for this kind of picture still has to return 1 when the rectangle is visible.
            const bool visible = !pix.IsEmpty() && rc.right >= cl && rc.left <= std::min(cr, 60) &&
                                 rc.bottom >= ct && rc.top <= cb;
            EXPECT_EQ(drawn, visible ? 1 : 0) << "iter " << iter;
        }
    }
}

// Runs with the vector limit as it stands, so this covers the path that is in normal use on the
// machine.
TEST_F(PixTest, DrawMatchesReferenceModelForEveryModeMirrorAndFormat)
{
    DrawRandomPicturesAgainstTheModel(1234);
}

// The same with the wide vector lookups of mode 0 turned off (on
// processors without them only these loops run).
TEST_F(PixTest, PlainLoopsMatchTheReferenceModelToo)
{
    // The call returns the limit that was in force, which is handed back at the end. A failed
    // ASSERT inside the helper leaves just the helper, so the restoring line still runs.
    const int before = SetPixVectorLimit(0);
    DrawRandomPicturesAgainstTheModel(4321);
    SetPixVectorLimit(before);
}

// The same on the 256-bit path (processors without the 512-bit permutes).
TEST_F(PixTest, Vector256PathMatchesTheReferenceModelToo)
{
    const int before = SetPixVectorLimit(256);
    // The limit is an upper bound, so the width really in use has to be asked for. The old limit
    // goes back first, because GTEST_SKIP leaves the test at once.
    if (PixVectorWidth() != 256) {
        SetPixVectorLimit(before);
        GTEST_SKIP() << "no 256-bit vectors";
    }
    DrawRandomPicturesAgainstTheModel(5678);
    SetPixVectorLimit(before);
}

TEST_F(PixTest, WeightedModeFollowsItsWeights)
{
    // Mode 10 with the standard weights (the average) and with others.
    std::mt19937 rng(77);
    const CPal pal = TransparentPalette();
    std::vector<uint16_t> table(256);
    for (auto& t : table)
        t = static_cast<uint16_t>(rng());
    // The pairs 256, 0 and 0, 256 must give back the picture or the background exactly. The pair
    // 37, 128 adds up to less than 256 and darkens, so code that assumes a full sum is caught.
    const int weights[][2] = {{128, 128}, {200, 56}, {256, 0}, {0, 256}, {37, 128}};
    for (const auto& w : weights) {
        g_pixBlendWeightA = w[0];
        g_pixBlendWeightB = w[1];
        for (int iter = 0; iter < 20; ++iter) {
            MemorySurface real(40, 30);
            const std::vector<uint8_t> img = RandomImage(rng, 32, 24, 32);
            CPix pix;
            // Run-length form is asked for because raw pictures do not draw in mode 10.
            ASSERT_EQ(pix.Create(32, 24, img.data(), 32, &pal, PIX_RLE), 1);
            real.FillRandom(rng);
            const std::vector<uint16_t> before = real.Pixels();
            std::vector<uint16_t> model = before;
            const int flags = 10 | (iter % 2 ? PIX_MIRROR_X : 0);
            const int x = int(rng() % 20) - 4, y = int(rng() % 16) - 4;
            pix.Draw(x, y, table.data(), flags);
            RefDraw(pix, x, y, table.data(), flags, real, before, model);
            ASSERT_EQ(real.Pixels(), model) << "weights " << w[0] << "," << w[1] << " iter " << iter;
        }
    }
}

TEST_F(PixTest, IndexedImagesMatchAPixelByPixelModel)
{
    // The limits run from the widest path down to the plain loops. Where the processor lacks a
    // width, the round simply uses what the limit leaves.
    for (int wide : {512, 256, 0}) {
        const int before = SetPixVectorLimit(wide);
        // The FLIC player's frame drawing: top-left corner at (x, y), mirrored
        // within its rectangle, clipped, with the palette's transparent entries
        // left out when asked.
        std::mt19937 rng(99);
        const CPal pal = TransparentPalette();
        const std::vector<uint16_t> table = DistinctTable();
        for (int iter = 0; iter < 300; ++iter) {
            const int w = 1 + int(rng() % 30), h = 1 + int(rng() % 20), pitch = w + int(rng() % 4);
            const std::vector<uint8_t> img = RandomImage(rng, w, h, pitch);
            const int flags = (rng() % 2 ? PIX_MIRROR_X : 0) | (rng() % 2 ? PIX_MIRROR_Y : 0);
            const bool keyed = rng() % 2;
            const int x = int(rng() % 50) - 15, y = int(rng() % 40) - 12;
            MemorySurface surf(40, 30);
            // A random background makes a left-out pixel visible as the old value and not as some
            // constant.
            surf.FillRandom(rng);
            surf.SetClip(int(rng() % 8), int(rng() % 6), 39 - int(rng() % 8), 29 - int(rng() % 6));
            // The copy is taken before drawing and the model then writes into it, using the clip
            // that SetClip has just set.
            std::vector<uint16_t> model = surf.Pixels();
            const DrawState& st = g_drawState;
            bool any = false;
            for (int r = 0; r < h; ++r)
                for (int c = 0; c < w; ++c) {
                    const int sx = (flags & PIX_MIRROR_X) ? x + w - 1 - c : x + c;
                    const int sy = (flags & PIX_MIRROR_Y) ? y + h - 1 - r : y + r;
                    if (sx < st.clipLeft || sx > st.clipRight || sy < st.clipTop || sy > st.clipBottom)
                        continue;
                    // Set before the transparency test: the return value tells whether part of the
                    // rectangle lies inside the clip, even if every pixel there is left out.
                    any = true;
                    const uint8_t v = img[size_t(r) * pitch + c];
                    if (keyed && (pal.Entry(v).flags & PAL_TRANSPARENT))
                        continue;
                    model[size_t(sy) * 40 + sx] = table[v];
                }
            EXPECT_EQ(DrawIndexedImage(x, y, w, h, img.data(), pitch, table.data(), flags, keyed ? &pal : nullptr),
                      any ? 1 : 0)
                << "iter " << iter;
            ASSERT_EQ(surf.Pixels(), model) << "iter " << iter << " flags " << flags << " keyed " << keyed
                                            << " wide " << wide;
        }
        SetPixVectorLimit(before);
    }
}

// Keyed images drawn one after another through the same palette object
// and table: a flag or a colour changed in between shows in the next draw,
// and drawn colours of every small value (1 to 255 here) are drawn, not
// taken for the left-out entries.
TEST_F(PixTest, KeyedImagesFollowChangedFlagsAndColours)
{
    // One draw and the change made just before it. The steps build on each other, because the
    // palette and the table live on from step to step while the surface starts fresh.
    struct Step {
        const char* what;
        int transparent;  // index made transparent before the draw, or -1
        int recolour;     // index given colour 0x7777 before the draw, or -1
        uint16_t expect[4];
    };
    // Index i has colour i until recoloured; index 0 starts transparent
    // (the background is 0xBBBB).
    const Step steps[] = {
        {"first draw", -1, -1, {0xBBBB, 1, 2, 3}},
        {"index 2 made transparent", 2, -1, {0xBBBB, 1, 0xBBBB, 3}},
        {"index 3 recoloured", -1, 3, {0xBBBB, 1, 0xBBBB, 0x7777}},
    };
    for (int wide : {512, 256, 0}) {
        const int before = SetPixVectorLimit(wide);
        for (int mirror : {0, PIX_MIRROR_X}) {
            // The palette and table are created anew for each path and direction, so the changes
            // made by the steps do not carry over.
            CPal pal;
            pal.m_entries[0].flags = PAL_TRANSPARENT;
            std::vector<uint16_t> table(256);
            for (int i = 0; i < 256; ++i)
                table[size_t(i)] = uint16_t(i);
            const uint8_t img[4] = {0, 1, 2, 3};
            for (const Step& step : steps) {
                // The flag is written straight into the entry with no call to announce it, so
                // anything remembered about this palette between draws has to notice the change by
                // itself.
                if (step.transparent >= 0)
                    pal.m_entries[step.transparent].flags = PAL_TRANSPARENT;
                if (step.recolour >= 0)
                    table[size_t(step.recolour)] = 0x7777;
                MemorySurface surf(4, 1);
                surf.Fill(0xBBBB);
                ASSERT_EQ(DrawIndexedImage(0, 0, 4, 1, img, 4, table.data(), mirror, &pal), 1);
                for (int c = 0; c < 4; ++c)
                    EXPECT_EQ(surf.At(mirror ? 3 - c : c, 0), step.expect[c])
                        << step.what << ", column " << c << ", path " << wide << ", mirror " << mirror;
            }
        }
        SetPixVectorLimit(before);
    }
}

TEST_F(PixTest, PlacementAndMirroring)
{
    MemorySurface surf(32, 8);
    const uint8_t px[4] = {1, 2, 3, 4};
    const auto table = DistinctTable();
    CPix pix;
    // Without a palette nothing counts as transparent, so the picture keeps its full width and its
    // hot spot.
    ASSERT_EQ(pix.Create(4, 1, px, 4, nullptr, PIX_RAW), 1);
    PixRect rc;
    pix.GetScreenRect(&rc, 10, 2, 0);
    EXPECT_EQ(rc.left, 10);
    EXPECT_EQ(rc.right, 13);
    pix.GetScreenRect(&rc, 10, 2, PIX_MIRROR_X);
    EXPECT_EQ(rc.left, 6);
    EXPECT_EQ(rc.right, 9);
    // The mirrored picture ends at column 9, just left of x, so column 10 has to stay untouched.
    ASSERT_EQ(pix.Draw(10, 2, table.data(), PIX_MIRROR_X), 1);
    EXPECT_EQ(surf.At(9, 2), table[1]);  // first column at the right end
    EXPECT_EQ(surf.At(6, 2), table[4]);
    EXPECT_EQ(surf.At(10, 2), 0);

    // Top-bottom mirroring with a hot spot: top = y + hot y - height.
    CPix tall;
    const uint8_t col[3] = {7, 8, 9};
    // Mirrored, the top is 4 + 1 - 3 = 2 and the bottom 4. Unmirrored, the same picture would
    // start at 4 - 1 = 3.
    tall.m_hotY = 1;
    ASSERT_EQ(tall.Create(1, 3, col, 1, nullptr, PIX_RAW), 1);
    tall.GetScreenRect(&rc, 20, 4, PIX_MIRROR_Y);
    EXPECT_EQ(rc.top, 2);
    EXPECT_EQ(rc.bottom, 4);
    tall.Draw(20, 4, table.data(), PIX_MIRROR_Y);
    EXPECT_EQ(surf.At(20, 4), table[7]);
    EXPECT_EQ(surf.At(20, 2), table[9]);
}

TEST_F(PixTest, ClippedAndUndrawableCasesReturnZero)
{
    MemorySurface surf(32, 32);
    surf.SetClip(4, 4, 27, 27);
    const auto table = DistinctTable();
    std::vector<uint8_t> img(64, 5);
    CPix pix;
    ASSERT_EQ(pix.Create(8, 8, img.data(), 8, nullptr, PIX_RAW), 1);
    // The picture is eight rows high and covers rows -5 to 2, while the clip starts at row 4. In
    // the next call it starts at column 28, one past the inclusive limit of 27.
    EXPECT_EQ(pix.Draw(10, -5, table.data(), 0), 0);  // wholly above the clip rectangle
    EXPECT_EQ(pix.Draw(28, 10, table.data(), 0), 0);  // wholly right of it
    EXPECT_TRUE(std::all_of(surf.Pixels().begin(), surf.Pixels().end(), [](uint16_t v) { return v == 0; }));
    // Clipped at the top left: the first visible pixel is drawn in every raw mode.
    for (int mode : {0, 1, 2, 3, 4, 5, 6, 8, 12, 14}) {
        surf.Fill(0);
        // Drawn at 0, 0 the picture covers columns and rows 0 to 7, so the clip removes the first
        // four of each and 4, 4 is the first pixel left.
        ASSERT_EQ(pix.Draw(0, 0, table.data(), mode), 1) << mode;
        EXPECT_NE(surf.At(4, 4), 0) << mode;
        EXPECT_EQ(surf.At(3, 4), 0) << mode;
        EXPECT_EQ(surf.At(4, 3), 0) << mode;
    }
    // Nothing locked.
    g_drawState.surface = nullptr;
    EXPECT_EQ(pix.Draw(10, 10, table.data(), 0), 0);
}

TEST_F(PixTest, AdditiveModeEdgeCases)
{
    MemorySurface surf(4, 1);
    const uint16_t grey = MakePixel16(128, 128, 128);
    const uint16_t bg = MakePixel16(80, 160, 40);
    const uint8_t px = 1;
    CPix pix;
    ASSERT_EQ(pix.Create(1, 1, &px, 1, nullptr, PIX_RAW), 1);
    uint16_t table[256] = {};
    table[1] = grey;
    surf.Fill(bg);
    pix.Draw(0, 0, table, 8);
    // Mid-grey adds one step at most per channel.
    const int r = (surf.At(0, 0) >> 11) & 31, g = (surf.At(0, 0) >> 5) & 63, b = surf.At(0, 0) & 31;
    // Grey 128 is 16, 32 and 16 in the three channels and the half masks are 15, 31 and 15, so
    // each gains one. The background of 10, 40 and 5 becomes 11, 41 and 6.
    EXPECT_LE(std::abs(r - (80 >> 3)), 1);
    EXPECT_LE(std::abs(g - (160 >> 2)), 1);
    EXPECT_LE(std::abs(b - (40 >> 3)), 1);
    // Black takes off the half mask (just under half of each channel's
    // range: 15 of 31, 31 of 63), clamped at 0.
    table[1] = 0;
    surf.Fill(bg);
    pix.Draw(0, 0, table, 8);
    // Red 10 - 15 and blue 5 - 15 clamp to 0, and green 40 - 31 leaves 9. A missing clamp would
    // borrow from the neighbouring channel.
    EXPECT_EQ(surf.At(0, 0), ((160 >> 2) - 31) << 5);
}

// Every pair of channel values, picture over background, in the additive
// and the averaging modes, on every path and in both formats: the clamps at
// 0 and at the channel's top and the carries between channels are where
// the fast forms of these blends can go wrong.
TEST_F(PixTest, BlendsOfEveryChannelValuePairMatchTheModel)
{
    constexpr int kSide = 64;  // the largest channel has 64 values
    for (int format = 0; format < 2; ++format) {
        format == 0 ? Use565() : Use555();
        const uint32_t masks[3] = {g_pixelFormat.red.mask, g_pixelFormat.green.mask, g_pixelFormat.blue.mask};
        // All channels of colour v hold v (modulo their number of values).
        auto grey = [&](int v) {
            // The value wraps at the size of the channel: 40 stays 40 in the six-bit green of
            // 5-6-5 but becomes 40 % 32 = 8 in a five-bit channel. With 64 rows and columns the
            // smaller channels therefore go through their values twice.
            uint32_t c = 0;
            for (uint32_t m : masks) {
                const int shift = __builtin_ctz(m);
                c |= ((uint32_t(v) % ((m >> shift) + 1)) << shift) & m;
            }
            return uint16_t(c);
        };
        std::vector<uint16_t> table(256);
        std::vector<uint8_t> img(size_t(kSide) * kSide);
        for (int i = 0; i < 256; ++i)
            table[size_t(i)] = grey(i);
        // The picture value rises from left to right and the background value, filled in below,
        // from top to bottom. Pixel (c, r) thus blends c over r, and one draw covers all 64 x 64
        // pairs.
        for (int r = 0; r < kSide; ++r)
            for (int c = 0; c < kSide; ++c)
                img[size_t(r) * kSide + c] = uint8_t(c);
        CPix pix;
        ASSERT_EQ(pix.Create(kSide, kSide, img.data(), kSide, nullptr, PIX_RAW), 1);
        for (int wide : {512, 256, 0}) {
            const int before = SetPixVectorLimit(wide);
            for (int mode : {8, 12}) {
                MemorySurface surf(kSide, kSide);
                for (int r = 0; r < kSide; ++r)
                    for (int c = 0; c < kSide; ++c)
                        surf.At(c, r) = grey(r);
                ASSERT_EQ(pix.Draw(0, 0, table.data(), mode), 1);
                // Counts all wrong pixels but describes just the first three, so that a broken
                // blend does not flood the log with up to 4096 messages.
                int wrong = 0;
                for (int r = 0; r < kSide; ++r)
                    for (int c = 0; c < kSide; ++c)
                        if (surf.At(c, r) != RefBlend(mode, grey(c), grey(r)) && wrong++ < 3)
                            ADD_FAILURE() << "format " << format << " path " << wide << " mode " << mode
                                          << ": picture " << c << " over " << r << " gives " << surf.At(c, r)
                                          << ", not " << RefBlend(mode, grey(c), grey(r));
                EXPECT_EQ(wrong, 0);
            }
            // The limit is global, so it is put back before the next path reads the value it will
            // restore.
            SetPixVectorLimit(before);
        }
    }
}

TEST_F(PixTest, RefractionNearTheSurfaceEdgeStaysInside)
{
    // A run-length picture against the bottom-right corner reads its
    // background from within the surface (the sanitizer checks the reads).
    MemorySurface surf(16, 16);
    std::mt19937 rng(7);
    // On a background of one colour a shifted copy would look the same as no drawing, and the last
    // check could not pass.
    surf.FillRandom(rng);
    std::vector<uint8_t> img(20 * 20, 9);
    CPal pal = TransparentPalette();
    CPix pix;
    ASSERT_EQ(pix.Create(20, 20, img.data(), 20, &pal, PIX_RLE), 1);
    // Raw pictures ignore mode 13, so without this check a change in how Create chooses its form
    // could leave the test drawing nothing.
    ASSERT_FALSE(pix.IsRaw());
    const auto table = DistinctTable();
    const std::vector<uint16_t> before = surf.Pixels();
    // The picture is larger than the surface. Across these positions and mirrorings it hangs over
    // all four edges: unmirrored at -10 it covers -10 to 9, and mirrored at 34 it covers 14 to 33.
    for (int flags : {13, 13 | PIX_MIRROR_X, 13 | PIX_MIRROR_Y, 13 | PIX_MIRROR_X | PIX_MIRROR_Y})
        for (int at : {-10, 0, 6, 15, 25, 34})
            pix.Draw(at, at, table.data(), flags);
    // Makes sure that the calls did draw; the reads themselves leave no trace to compare.
    EXPECT_NE(surf.Pixels(), before);
}

// Pictures wider than a vector step and than a plain loop's stretch of 64
// pixels, run-length coded with holes or raw, at places that cut them at
// each edge of the surface, mirrored or not, in the modes whose loops work
// a row in steps (copies, every vector blend and refraction), and as keyed
// 8-bit images, on every path, against the model.
TEST_F(PixTest, WidePicturesMatchTheModelOnEveryPath)
{
    std::mt19937 rng(13);
    const CPal pal = TransparentPalette();
    const auto table = DistinctTable();
    // A 256-bit vector holds 16 pixels and a 512-bit one 32, so 17 and 33 leave a single pixel
    // over. 70 and 131 are 64 + 6 and 2 * 64 + 3, which leave short remainders after one and two
    // stretches.
    const int widths[] = {17, 33, 70, 131};
    // The places lie inside the surface, over its top-left corner, over its bottom-right corner
    // and near its top. Mirroring moves the picture to the other side of the point and changes
    // which edge cuts it.
    const int places[][2] = {{60, 40}, {-25, -9}, {190, 120}, {130, 3}};
    const int modes[] = {0, 8, 9, 11, 12, 13, 14};
    for (int path : {512, 256, 0}) {
        const int before = SetPixVectorLimit(path);
        for (int w : widths)
            for (int form : {PIX_RLE, PIX_RAW}) {
                const int h = 23;
                const std::vector<uint8_t> img = RandomImage(rng, w, h, w);
                CPix pix;
                // Both forms get the palette, so both are cropped. A raw picture still draws the
                // transparent indices inside the crop, whereas the run-length one leaves holes.
                ASSERT_EQ(pix.Create(w, h, img.data(), w, &pal, form), 1);
                for (int mode : modes)
                    for (const auto& at : places)
                        for (int mirror : {0, PIX_MIRROR_X, PIX_MIRROR_Y, PIX_MIRROR_X | PIX_MIRROR_Y}) {
                            // The pitch is eight more than the width of 203, so writes past the
                            // right edge land in padding that the comparison covers.
                            MemorySurface surf(203, 131, 211);
                            surf.FillRandom(rng);
                            surf.SetClip(0, 0, 202, 130);
                            const std::vector<uint16_t> background = surf.Pixels();
                            std::vector<uint16_t> model = background;
                            pix.Draw(at[0], at[1], table.data(), mode | mirror);
                            RefDraw(pix, at[0], at[1], table.data(), mode | mirror, surf, background, model);
                            ASSERT_EQ(surf.Pixels(), model) << "path " << path << " width " << w << " raw "
                                                            << pix.IsRaw() << " mode " << mode << " at " << at[0]
                                                            << "," << at[1] << " mirror " << mirror;
                        }
                // The same image drawn as an 8-bit frame with its transparent
                // entries left out: those of the palette above, and index 0
                // alone (as most frames have it).
                CPal zeroKey;
                FillPalette(zeroKey);
                zeroKey.m_entries[0].flags = PAL_TRANSPARENT;
                const CPal* const keyPalettes[] = {&pal, &zeroKey};
                for (const CPal* keys : keyPalettes)
                    for (const auto& at : places)
                        for (int mirror : {0, PIX_MIRROR_X, PIX_MIRROR_Y, PIX_MIRROR_X | PIX_MIRROR_Y}) {
                            MemorySurface surf(203, 131, 211);
                            surf.FillRandom(rng);
                            surf.SetClip(0, 0, 202, 130);
                            std::vector<uint16_t> model = surf.Pixels();
                            for (int r = 0; r < h; ++r)
                                for (int c = 0; c < w; ++c) {
                                    const int sx = (mirror & PIX_MIRROR_X) ? at[0] + w - 1 - c : at[0] + c;
                                    const int sy = (mirror & PIX_MIRROR_Y) ? at[1] + h - 1 - r : at[1] + r;
                                    const uint8_t v = img[size_t(r) * w + c];
                                    // The clip covers the whole surface here, so the surface
                                    // limits are enough for the model.
                                    const bool inside = sx >= 0 && sx < 203 && sy >= 0 && sy < 131;
                                    if (inside && !(keys->Entry(v).flags & PAL_TRANSPARENT))
                                        model[size_t(sy) * 211 + sx] = table[v];
                                }
                            DrawIndexedImage(at[0], at[1], w, h, img.data(), w, table.data(), mirror, keys);
                            ASSERT_EQ(surf.Pixels(), model)
                                << "keyed image, path " << path << " width " << w << " at " << at[0] << "," << at[1]
                                << " mirror " << mirror << (keys == &zeroKey ? ", index 0 alone left out" : "");
                        }
            }
        SetPixVectorLimit(before);
    }
}

// ---------------------------------------------------------------------------
// Building pictures.

TEST_F(PixTest, RunLengthGoldenCases)
{
    CPal pal = TransparentPalette();
    struct Case {
        std::vector<uint8_t> row;
        // The first byte selects the form. With the top bit set, the low seven bits count a run of
        // the next byte; a plain count is followed by that many literals; a zero is followed by
        // the length of a gap.
        std::vector<uint8_t> code;
    };
    // The gap of 256 pixels is one more than a length byte can hold, so it has to be split into
    // 255 and 1. The 130 equal pixels further down split in the same way, into 127 and 3.
    std::vector<uint8_t> longGap(258, 0);
    longGap.front() = 5;  // visible ends keep the crop from removing the gap
    longGap.back() = 5;
    std::vector<uint8_t> longGapCode = {1, 5, 0, 255, 0, 1, 1, 5};
    const Case cases[] = {
        {{5, 5, 5, 5}, {0x84, 5}},
        {{1, 2, 3}, {3, 1, 2, 3}},
        {{1, 2, 7, 7, 7, 7, 3}, {2, 1, 2, 0x84, 7, 1, 3}},
        {{4, 0, 0, 4}, {1, 4, 0, 2, 1, 4}},
        {longGap, longGapCode},
        {std::vector<uint8_t>(130, 6), {0xFF, 6, 0x83, 6}},
    };
    for (const Case& c : cases) {
        CPix pix;
        const int w = int(c.row.size());
        ASSERT_EQ(pix.Create(w, 1, c.row.data(), w, &pal, PIX_RLE), 1);
        // The expected bytes make sense only for the run-length form, and a raw picture would hold
        // the row itself.
        ASSERT_FALSE(pix.IsRaw());
        EXPECT_EQ(std::vector<uint8_t>(pix.Data(), pix.Data() + pix.Length()), c.code) << "width " << w;
    }
    // At a row's end the run test looks at the bytes that follow the row in
    // memory: the next row's first pixels make the first row's last two a
    // run, while the second row's 8, 8 (followed by 3) stay literals.
    const uint8_t twoRows[] = {1, 2, 8, 8, 8, 8, 3, 4};
    // With a pitch of 4 the rows lie back to back in memory, which the test needs. The run found
    // there is still cut at the row's end, so the first row gets 0x82 and not 0x84.
    CPix pix;
    ASSERT_EQ(pix.Create(4, 2, twoRows, 4, &pal, PIX_RLE), 1);
    EXPECT_EQ(std::vector<uint8_t>(pix.Data(), pix.Data() + pix.Length()),
              (std::vector<uint8_t>{2, 1, 2, 0x82, 8, 4, 8, 8, 3, 4}));
}

TEST_F(PixTest, DecodeOfCreateIsTheCroppedPictureAndTheHotSpotMoves)
{
    std::mt19937 rng(99);
    const CPal pal = TransparentPalette();
    for (int iter = 0; iter < 200; ++iter) {
        const int w = 1 + int(rng() % 50), h = 1 + int(rng() % 30), pitch = w + int(rng() % 4);
        std::vector<uint8_t> img = RandomImage(rng, w, h, pitch);
        // A transparent border of random thickness.
        const int bl = int(rng() % 4), bt = int(rng() % 4);
        // Index 0 is transparent in this palette, so the chosen left columns and top rows have to
        // disappear in the crop. The random picture may add further transparent edges.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (x < bl || y < bt)
                    img[size_t(y) * pitch + x] = 0;
        CPix pix;
        // Starting values different from zero show that the crop is subtracted from the hot spot
        // and does not replace it.
        pix.m_hotX = 5;
        pix.m_hotY = 7;
        ASSERT_EQ(pix.Create(w, h, img.data(), pitch, &pal, int(rng() % 2)), 1);
        // The expected crop.
        int left = w, top = h, right = -1, bottom = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (!(pal.Entry(img[size_t(y) * pitch + x]).flags & PAL_TRANSPARENT)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        if (right < 0) {
            EXPECT_TRUE(pix.IsEmpty());
            continue;
        }
        ASSERT_EQ(pix.Width(), right - left + 1);
        ASSERT_EQ(pix.Height(), bottom - top + 1);
        // Drawing starts at x minus the hot spot, so taking the cropped columns off keeps the
        // visible pixels in place. With two columns removed, the hot spot goes from 5 to 3 and the
        // first column kept still lands at x - 3.
        EXPECT_EQ(pix.m_hotX, 5 - left);
        EXPECT_EQ(pix.m_hotY, 7 - top);
        std::vector<uint8_t> out, mask;
        pix.Decode(out, 0xEE, &mask);
        for (int y = 0; y < pix.Height(); ++y)
            for (int x = 0; x < pix.Width(); ++x) {
                // Goes back from a position in the crop to the source image by adding the removed
                // border.
                const uint8_t v = img[size_t(y + top) * pitch + x + left];
                const size_t at = size_t(y) * pix.Width() + x;
                const bool transparent = pal.Entry(v).flags & PAL_TRANSPARENT;
                // A raw picture has no gaps: transparent indices inside the crop are stored and
                // reported as covered. Just the run-length form leaves them out of the mask.
                if (pix.IsRaw() || !transparent) {
                    ASSERT_EQ(out[at], v) << iter;
                    ASSERT_EQ(mask[at], 1) << iter;
                } else {
                    ASSERT_EQ(mask[at], 0) << iter;
                }
            }
    }
}

TEST_F(PixTest, RawOrRunLengthChoice)
{
    // Without transparent colours, noise is stored raw even in mode 0 ...
    std::mt19937 rng(3);
    // Random bytes hardly ever repeat, so coding would add count bytes without saving any. The
    // flat picture below needs two bytes for a row of 32.
    std::vector<uint8_t> noise(32 * 32);
    for (auto& v : noise)
        v = static_cast<uint8_t>(rng());
    CPix pix;
    ASSERT_EQ(pix.Create(32, 32, noise.data(), 32, nullptr, PIX_RLE), 1);
    EXPECT_TRUE(pix.IsRaw());
    EXPECT_EQ(pix.Length(), 32 * 32);
    // ... flat art is run-length coded ...
    std::vector<uint8_t> flat(32 * 32, 4);
    // The same object is filled again, so Create also has to replace the former pixels and form.
    ASSERT_EQ(pix.Create(32, 32, flat.data(), 32, nullptr, PIX_RLE), 1);
    EXPECT_FALSE(pix.IsRaw());
    // ... and mode 1 is always raw.
    ASSERT_EQ(pix.Create(32, 32, flat.data(), 32, nullptr, PIX_RAW), 1);
    EXPECT_TRUE(pix.IsRaw());
}

TEST_F(PixTest, EmptyCropAndBadArguments)
{
    const CPal pal = TransparentPalette();
    std::vector<uint8_t> clear(6 * 4, 0);
    CPix pix;
    // A picture without visible pixels is a success with an empty result, in contrast to the bad
    // arguments below, which return 0.
    ASSERT_EQ(pix.Create(6, 4, clear.data(), 6, &pal, PIX_RLE), 1);
    EXPECT_TRUE(pix.IsEmpty());
    EXPECT_EQ(pix.Length(), 0);
    MemorySurface surf(8, 8);
    const auto table = DistinctTable();
    EXPECT_EQ(pix.Draw(2, 2, table.data(), 0), 0);
    // With nothing to average the result is 0, so the division by the pixel count must be avoided.
    EXPECT_EQ(AverageColour16(6, 4, clear.data(), 6, &pal), 0);

    // The object stays empty through these refused calls, which the last check confirms.
    EXPECT_EQ(pix.Create(-1, 4, clear.data(), 6, &pal, PIX_RLE), 0);
    EXPECT_EQ(pix.Create(6, 4, nullptr, 6, &pal, PIX_RLE), 0);
    EXPECT_EQ(pix.Create(6, 4, clear.data(), 5, &pal, PIX_RLE), 0);  // pitch below width
    // The buffer holds just 24 bytes, so the width has to be refused before a pixel is read.
    EXPECT_EQ(pix.Create(kMaxImageSide + 1, 1, clear.data(), kMaxImageSide + 1, nullptr, PIX_RAW), 0);
    EXPECT_TRUE(pix.IsEmpty());
}

TEST_F(PixTest, AverageColourSkipsOnlyPureTransparentEntries)
{
    CPal pal;
    pal.SetEntry(1, 200, 100, 0);
    pal.SetEntry(2, 0, 50, 100);
    pal.SetEntry(3, 255, 255, 255);
    pal.m_entries[3].flags = PAL_TRANSPARENT;
    pal.SetEntry(4, 100, 100, 100);
    pal.m_entries[4].flags = PAL_TRANSPARENT | 1;  // not exactly 8: counted
    // The rows are 1, 2 and 3, 4. Entry 3 is skipped, which leaves three pixels to average: 300 /
    // 3 = 100 red, 250 / 3 = 83 green and 200 / 3 = 66 blue.
    const uint8_t px[] = {1, 2, 3, 3, 4, 99};
    // Pitch 3 with width 2 leaves out the third byte of each row.
    EXPECT_EQ(AverageColour16(2, 2, px, 3, &pal), MakePixel16((200 + 0 + 100) / 3, (100 + 50 + 100) / 3,
                                                              (0 + 100 + 100) / 3));
}

// ---------------------------------------------------------------------------
// The masked draw of the grid.

TEST_F(PixTest, MaskedDrawPicksTablesAndRefusesMismatches)
{
    MemorySurface surf(8, 4);
    uint16_t tableA[256], tableB[256];
    // The two tables differ in their high digit, so a drawn value shows both the table and the
    // index it came from.
    for (int i = 0; i < 256; ++i) {
        tableA[i] = static_cast<uint16_t>(0x1000 + i);
        tableB[i] = static_cast<uint16_t>(0x2000 + i);
    }
    // A visible pixel whose colour is 0, needed to tell apart the two ways of treating that
    // colour.
    tableA[5] = 0;
    const uint8_t img[] = {1, 2, 3, 5};
    // A selector of 0 takes the colour from the first table and 1 from the second. An overlay
    // pixel different from 0 replaces the colour with black.
    const uint8_t sel[] = {0, 1, 0, 0};
    const uint8_t ovl[] = {0, 0, 1, 0};
    CPix pix, selector, overlay, small, rle;
    ASSERT_EQ(pix.Create(4, 1, img, 4, nullptr, PIX_RAW), 1);
    ASSERT_EQ(selector.Create(4, 1, sel, 4, nullptr, PIX_RAW), 1);
    ASSERT_EQ(overlay.Create(4, 1, ovl, 4, nullptr, PIX_RAW), 1);
    ASSERT_EQ(small.Create(3, 1, sel, 3, nullptr, PIX_RAW), 1);
    const uint8_t flat[] = {7, 7, 7, 7};
    ASSERT_EQ(rle.Create(4, 1, flat, 4, nullptr, PIX_RLE), 1);
    ASSERT_FALSE(rle.IsRaw());

    surf.Fill(0x7777);
    ASSERT_EQ(DrawMaskedPix(1, 1, 0, &pix, tableA, tableB, &selector, &overlay), 1);
    EXPECT_EQ(surf.At(1, 1), 0x1001);
    EXPECT_EQ(surf.At(2, 1), 0x2002);
    EXPECT_EQ(surf.At(3, 1), g_colorBlack);
    EXPECT_EQ(surf.At(4, 1), 0);  // colour 0 written without flag bits 1 to 3
    surf.Fill(0x7777);
    // Mode 14 has bits 1 to 3 set, which makes colour 0 leave the background as it is, whether it
    // comes from the overlay or from the table.
    ASSERT_EQ(DrawMaskedPix(1, 1, 14, &pix, tableA, tableB, &selector, &overlay), 1);
    EXPECT_EQ(surf.At(3, 1), 0x7777);  // black overlay is colour 0: kept
    EXPECT_EQ(surf.At(4, 1), 0x7777);
    // Mirrored: the first column lands at the right end.
    ASSERT_EQ(DrawMaskedPix(5, 2, PIX_MIRROR_X, &pix, tableA, tableB, &selector, &overlay), 1);
    EXPECT_EQ(surf.At(4, 2), 0x1001);

    // The picture, selector and overlay are read in step, pixel by pixel, so they need the same
    // size and the raw form. These four calls break one condition after another: selector size,
    // overlay size, a coded picture, a coded selector.
    EXPECT_EQ(DrawMaskedPix(1, 1, 0, &pix, tableA, tableB, &small, &overlay), 0);
    EXPECT_EQ(DrawMaskedPix(1, 1, 0, &pix, tableA, tableB, &selector, &small), 0);
    EXPECT_EQ(DrawMaskedPix(1, 1, 0, &rle, tableA, tableB, &rle, &rle), 0);
    EXPECT_EQ(DrawMaskedPix(1, 1, 0, &pix, tableA, tableB, &rle, &overlay), 0);
}

// ---------------------------------------------------------------------------
// Archiving.

std::vector<uint8_t> Record(int32_t mode, int32_t w, int32_t h, int32_t length, std::vector<uint8_t> data)
{
    // Writes a stored picture by hand: six 32-bit numbers, low byte first, and then the data. The
    // length is written as given and not taken from the data, so a test can make the two disagree.
    std::vector<uint8_t> out;
    for (int32_t v : {mode, w, h, int32_t(3), int32_t(4), length})
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(uint32_t(v) >> (8 * i)));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

TEST_F(PixTest, SerializeRoundTrip)
{
    const CPal pal = TransparentPalette();
    std::mt19937 rng(5);
    for (int mode : {PIX_RLE, PIX_RAW}) {
        std::vector<uint8_t> img = RandomImage(rng, 17, 9, 17);
        CPix pix;
        pix.m_hotX = -3;
        pix.m_hotY = 12;
        // The crop may move the hot spot and change the size, so the loaded picture is compared
        // with the created one and not with the numbers above.
        ASSERT_EQ(pix.Create(17, 9, img.data(), 17, &pal, mode), 1);
        const std::vector<uint8_t> bytes = StoreBytes(pix);
        // The 24 bytes are the six 32-bit numbers in front of the pixel data.
        ASSERT_EQ(bytes.size(), 24u + size_t(pix.Length()));
        CPix back;
        ASSERT_TRUE(LoadBytes(bytes, back));
        EXPECT_EQ(back.Mode(), pix.Mode());
        EXPECT_EQ(back.Width(), pix.Width());
        EXPECT_EQ(back.Height(), pix.Height());
        EXPECT_EQ(back.m_hotX, pix.m_hotX);
        EXPECT_EQ(back.m_hotY, pix.m_hotY);
        // Storing the loaded copy again has to give the same bytes, which also covers the pixel
        // data that the checks above do not look at.
        EXPECT_EQ(StoreBytes(back), bytes);
    }
}

TEST_F(PixTest, SerializeRejectsMalformedPictures)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Each record breaks one rule of the format. For example, 0x83 announces three pixels for a
    // row of two, and 0x82 on its own fills one row where the header promises two. Codes of length
    // zero are refused although enough pixels follow them.
    const Case cases[] = {
        {"length beyond the data", Record(PIX_RAW, 2, 2, 400, {1, 2, 3, 4})},
        {"negative length", Record(PIX_RAW, 2, 2, -4, {1, 2, 3, 4})},
        {"raw length not width x height", Record(PIX_RAW, 3, 2, 4, {1, 2, 3, 4})},
        {"negative size", Record(PIX_RAW, -2, -2, 4, {1, 2, 3, 4})},
        {"huge size", Record(PIX_RAW, 1 << 20, 1 << 20, 4, {1, 2, 3, 4})},
        {"run past the row", Record(PIX_RLE, 2, 1, 2, {0x83, 5})},
        {"literal past the row", Record(PIX_RLE, 2, 1, 4, {3, 1, 2, 3})},
        {"gap past the row", Record(PIX_RLE, 2, 1, 2, {0, 3})},
        {"zero-length gap", Record(PIX_RLE, 2, 1, 4, {0, 0, 0x82, 1})},
        {"zero-length run", Record(PIX_RLE, 2, 1, 4, {0x80, 1, 0x82, 1})},
        {"rows missing", Record(PIX_RLE, 2, 2, 2, {0x82, 1})},
        {"trailing bytes", Record(PIX_RLE, 2, 1, 4, {0x82, 1, 0x82, 1})},
        {"literal cut short", Record(PIX_RLE, 4, 1, 3, {4, 1, 2})},
        {"size without data", Record(PIX_RLE, 0, 5, 2, {0x82, 1})},
        {"short header", {1, 0, 0, 0, 2, 0}},
    };
    for (const Case& c : cases) {
        CPix pix;
        const uint8_t px[] = {1, 2};
        // The object gets a valid picture first, so finding it empty afterwards proves that a
        // failed load clears it and does not just leave it alone.
        pix.Create(2, 1, px, 2, nullptr, PIX_RAW);
        EXPECT_FALSE(LoadBytes(c.bytes, pix)) << c.what;
        EXPECT_TRUE(pix.IsEmpty()) << c.what;
        EXPECT_EQ(pix.Length(), 0) << c.what;
    }
    // A valid record for contrast, and the version gate.
    CPix pix;
    // A run of two and a gap of one fill the row of three exactly. A gap may therefore end a row
    // in a stored record.
    EXPECT_TRUE(LoadBytes(Record(PIX_RLE, 3, 1, 4, {0x82, 1, 0, 1}), pix));
    EXPECT_EQ(pix.Width(), 3);
    // Under another version the load counts as successful but reads nothing, so the new object
    // stays empty. TearDown sets the version back.
    g_archiveVersion = 2;
    CPix untouched;
    EXPECT_TRUE(LoadBytes(Record(PIX_RAW, 1, 1, 1, {9}), untouched));
    EXPECT_TRUE(untouched.IsEmpty());
}

}  // namespace
