// Effect drawing: pixel probes for every kind, blending, the art cache,
// lightning that leaves the simulation alone, and dirty rectangles.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "effects/effect.h"
#include "battlefield/view.h"
#include "effect_fixture.h"
#include "engine/anim_pix.h"
#include "engine/draw16.h"
#include "engine/flic_writer.h"
#include "support/temp_dir.h"

namespace {

// Checks effect drawing by rendering into a 640 x 480 16-bit buffer in memory and probing single
// pixels. The fixture points the global draw state at that buffer, marks the map cells for redraw
// and swaps the data directory for a temporary one, then undoes its global changes afterwards.
// Each test builds effects through one helper that fills in their fields and puts them in the
// global effect list, draws them directly or by slot, and compares pixels, flags and the dirty
// rectangle. A second draw in the same test needs the drawn flags cleared or a fresh effect.
constexpr uint16_t kRed = 0xF800, kGreen = 0x07E0, kBlue = 0x001F, kWhite = 0xFFFF;

class EffectDrawTest : public EffectTest {
protected:
    void SetUp() override
    {
        EffectTest::SetUp();
        // The buffer must have its full size before its address is handed over. Resizing it later
        // could leave the surface pointer dangling, so Fill overwrites it in place.
        m_pixels.assign(640 * 480, 0);
        g_drawState.surface = m_pixels.data();
        ASSERT_EQ(CDraw16::SetSurface(640, 480, 640), 1);
        // Draw returns 0 for an effect whose cells aren't marked, so without this the probes would
        // find only background.
        g_map.SetCellFlags(CELL_REDRAW_BOTH);
        m_savedDataDir = GetTerrainDataDirectory();
        SetTerrainDataDirectory(m_dir.path());
    }
    void TearDown() override
    {
        // The buffer dies with the fixture, so the global pointer must not outlive it.
        g_drawState.surface = nullptr;
        g_map.m_viewLeft = g_map.m_viewTop = g_map.m_scrollXPx = g_map.m_scrollYPx = 0;
        SetTerrainDataDirectory(m_savedDataDir);
        EffectTest::TearDown();
    }

    // There is no range check: x must stay within 0 to 639 and y within 0 to 479. An x of 640
    // would silently read the first pixel of the next row.
    uint16_t At(int x, int y) const { return m_pixels[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)]; }
    void Fill(uint16_t c) { std::fill(m_pixels.begin(), m_pixels.end(), c); }

    // A started effect of a kind at (x, y) heading east.
    CEffect* Kind(int kind, int x, int y, int radius, int length, int slot = 10)
    {
        CEffect* e = PlacedEffect(x, y, radius);
        e->kind = static_cast<uint8_t>(kind);
        e->length = static_cast<uint8_t>(length);
        e->colour = kRed;
        e->trail_colour = kBlue;
        // A test that keeps two effects alive passes a different slot for the second.
        g_effectList.Put(slot, e);
        // Draw treats an effect whose step_time equals its start_time as not started, so the step
        // time is moved to the current game time.
        e->step_time = g_testClock.gameTime;
        return e;
    }

    // Three 9 x 9 frames, 100 ms each, played once: a red, then a green, then
    // a blue dot in the middle; the fallback art's file.
    void WriteDotArt()
    {
        // 256 entries of three bytes. Entries 5, 6 and 7 get full red, green and blue, at bytes
        // 15, 19 and 23.
        std::vector<uint8_t> palette(768, 0);
        palette[5 * 3] = 255;
        palette[6 * 3 + 1] = 255;
        palette[7 * 3 + 2] = 255;
        FlicWriter w(9, 9, FlicWriter::Format::Flc, 100);
        for (int k = 0; k < 3; ++k) {
            std::vector<uint8_t> frame(81, 0);
            // The middle of a 9 x 9 frame is byte 4 * 9 + 4 = 40; frame k uses palette entry 5 +
            // k.
            frame[4 * 9 + 4] = static_cast<uint8_t>(5 + k);
            w.AddFrame(frame.data(), 9, k == 0 ? palette.data() : nullptr);
        }
        m_dir.WriteFile("Effects/cen0hitm.flc", w.Finish());
    }

    std::vector<uint16_t> m_pixels;
    TempDir m_dir;
    std::string m_savedDataDir;
};

TEST_F(EffectDrawTest, PixelTrailsAndDots)
{
    // Radius 3 is the spacing and length 2 the number of trail copies: head at 100, copies at 97
    // and 94, nothing at 91. The rectangle's right edge is inclusive.
    CEffect* e = Kind(1, 100, 100, 3, 2);
    EXPECT_EQ(e->Draw(g_testClock.gameTime), 1);
    EXPECT_EQ(At(100, 100), kRed);
    EXPECT_EQ(At(97, 100), kBlue);
    EXPECT_EQ(At(94, 100), kBlue);
    EXPECT_EQ(At(91, 100), 0);
    EXPECT_EQ(e->dirty_rect.left, 94);
    EXPECT_EQ(e->dirty_rect.right, 100);
    EXPECT_NE(e->flags & EFFECT_DRAWN, 0);
    EXPECT_EQ(e->Draw(g_testClock.gameTime), 0);  // once a frame

    Fill(0);
    // Each dot is 2 x 2 with its top left corner at the position, so the head covers 200 to 201
    // and the rectangle ends at 201.
    CEffect* d = Kind(2, 200, 200, 4, 1, 11);
    EXPECT_EQ(d->Draw(g_testClock.gameTime), 1);
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            EXPECT_EQ(At(200 + dx, 200 + dy), kRed);
            EXPECT_EQ(At(196 + dx, 200 + dy), kBlue);
        }
    EXPECT_EQ(At(202, 200), 0);
    EXPECT_EQ(d->dirty_rect.right, 201);
    EXPECT_EQ(d->dirty_rect.bottom, 201);
}

TEST_F(EffectDrawTest, HalfTransparentPixelsBlendWithTheGround)
{
    Fill(kWhite);
    CEffect* e = Kind(1, 100, 100, 3, 0);
    e->draw_mode = 12;
    e->Draw(g_testClock.gameTime);
    const uint16_t p = At(100, 100);
    EXPECT_NE(p, kRed);
    EXPECT_NE(p, kWhite);
    // Red over white averages 31 with 31 in the red channel, and 0 with 63 in the green one, which
    // gives about 31.
    EXPECT_GE(p >> 11, 30);              // red stays full
    EXPECT_NEAR((p >> 5) & 63, 31, 1);   // green halved
}

TEST_F(EffectDrawTest, ThickLinesAlongEitherAxis)
{
    // The trail is radius times length, 4 * 5 = 20 pixels, so 80 is the last red pixel.
    CEffect* e = Kind(3, 100, 100, 4, 5);
    e->Draw(g_testClock.gameTime);
    EXPECT_EQ(At(90, 100), kRed);
    EXPECT_EQ(At(90, 99), kBlue);
    EXPECT_EQ(At(90, 101), kBlue);
    EXPECT_EQ(At(80, 100), kRed);
    EXPECT_EQ(At(79, 100), 0);

    CEffect* v = Kind(3, 300, 300, 2, 0, 11);  // length 0 becomes 64
    v->heading = 64;                             // pointing down: the trail goes up
    v->Draw(g_testClock.gameTime);
    // Draw writes the default back into the effect. The trail is then 2 * 64 = 128 pixels, from
    // 300 up to 172, and the blue borders widen the rectangle by one pixel to 171 and 299.
    EXPECT_EQ(v->length, 64);
    EXPECT_EQ(At(300, 250), kRed);
    EXPECT_EQ(At(299, 250), kBlue);
    EXPECT_EQ(At(301, 250), kBlue);
    EXPECT_EQ(At(300, 172), kRed);
    EXPECT_EQ(v->dirty_rect.top, 171);
    EXPECT_EQ(v->dirty_rect.left, 299);
}

TEST_F(EffectDrawTest, LightningIsTheSameBoltTwiceAndLeavesTheGeneratorAlone)
{
    CEffect* e = Kind(4, 100, 100, 4, 2);
    e->SetTarget(300, 100);
    g_randomSeed = 4242;
    e->Draw(g_testClock.gameTime);
    EXPECT_EQ(g_randomSeed, 4242u);
    const std::vector<uint16_t> first = m_pixels;
    size_t lit = 0;
    for (uint16_t p : first) lit += p == kRed;
    // The bolt spans 200 columns; the bound leaves room for its shape to vary.
    EXPECT_GT(lit, 150u);
    EXPECT_EQ(At(100, 100), kRed);
    EXPECT_EQ(At(300, 100), kRed);
    Fill(0);
    // Without this the second Draw would be refused as already done this frame and the buffer
    // would stay black.
    g_effectList.ClearDrawnFlags();
    e->Draw(g_testClock.gameTime);
    EXPECT_EQ(m_pixels, first);
    EXPECT_EQ(g_randomSeed, 4242u);
    // The rectangle reaches 50 pixels beyond both end points on each side, as room for the bolt's
    // swings.
    EXPECT_EQ(e->dirty_rect.left, 50);
    EXPECT_EQ(e->dirty_rect.right, 350);
    EXPECT_EQ(e->dirty_rect.top, 50);
    EXPECT_EQ(e->dirty_rect.bottom, 150);
}

TEST_F(EffectDrawTest, AnimationsShowTheirFramesAlongTheTrail)
{
    WriteDotArt();
    // With 100 ms frames and t0 = 50, the head is at 50 ms (frame 0), copy 1 at 150 ms (frame 1)
    // and copy 2 at 250 ms (frame 2). With t0 = 150, copy 2 would be at 350 ms, past the end, so
    // it stays on frame 2.
    struct Case {
        int kind;
        int t0;
        uint16_t head, trail1, trail2;
        bool blendedTrail;
    } cases[] = {
        {5, 50, kRed, kGreen, kBlue, false},   // copy n shows n frame times later
        {5, 150, kGreen, kBlue, kBlue, false}, // played once: holds the last frame
        {6, 50, kRed, kGreen, kGreen, true},   // half times, fixed head, blended trail
        {7, 50, kRed, kGreen, kBlue, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind * 1000 + c.t0);
        Fill(0);
        g_effectList.Reset();
        CEffect* e = Kind(c.kind, 100, 100, 10, 2);
        e->art = 99;  // no art of its own: the fallback
        e->start_time = g_testClock.gameTime - c.t0;
        EXPECT_EQ(e->Draw(g_testClock.gameTime), 1);
        EXPECT_EQ(At(100, 100), c.head);
        if (c.blendedTrail) {
            // Over black, blending halves each channel. The mask drops the bits that the shift
            // pushes into the neighbouring channel: green 0x07E0 becomes 0x03F0, then 0x03E0.
            EXPECT_EQ(At(90, 100), (c.trail1 >> 1) & 0x7BEF);
            EXPECT_EQ(At(80, 100), (c.trail2 >> 1) & 0x7BEF);
        } else {
            EXPECT_EQ(At(90, 100), c.trail1);
            EXPECT_EQ(At(80, 100), c.trail2);
        }
        // The rectangle spans the copies' centres, 80 to 100, not the full 9 x 9 frames around
        // them.
        EXPECT_EQ(e->dirty_rect.left, 80);
        EXPECT_EQ(e->dirty_rect.right, 100);
    }
    // The art is cached: one animation per type.
    CAnimPix* a = g_effectList.GetArt(99);
    EXPECT_EQ(a, g_effectList.GetArt(99));
    EXPECT_EQ(a->FrameCount(), 3);
}

TEST_F(EffectDrawTest, MissingArtDrawsNothingAndIsCachedEmpty)
{
    // The temporary directory holds no files here, so the fallback art is absent too.
    CEffect* e = Kind(5, 100, 100, 10, 0);
    e->art = 3;
    e->Draw(g_testClock.gameTime);
    for (uint16_t p : m_pixels) ASSERT_EQ(p, 0);
    CAnimPix* a = g_effectList.GetArt(3);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->FrameCount(), 0);
    EXPECT_EQ(a, g_effectList.GetArt(3));
}

TEST_F(EffectDrawTest, NothingIsDrawnOutsideDirtyCellsForOthersOrBeforeTheStart)
{
    struct Case {
        const char* name;
        void (*prepare)(CEffect*);
    } cases[] = {
        {"not started", [](CEffect* e) { e->step_time = e->start_time; }},
        {"not placed", [](CEffect* e) { e->x = -1; }},
        {"another player's", [](CEffect* e) {
             e->flags |= EFFECT_OWNER_ONLY;
             e->owner = 3;
         }},
        {"clean cells", [](CEffect*) { g_map.ClearCellFlags(CELL_REDRAW_BOTH); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(0);
        // The last case clears these flags, so each round sets them again before its own change.
        g_map.SetCellFlags(CELL_REDRAW_BOTH);
        g_effectList.Reset();
        CEffect* e = Kind(1, 100, 100, 3, 2);
        e->dirty_rect = MapRect{94, 100, 100, 100};
        // Runs after the effect is complete, so each case spoils just one condition of an
        // otherwise drawable effect.
        c.prepare(e);
        EXPECT_EQ(e->Draw(g_testClock.gameTime), 0);
        EXPECT_EQ(At(100, 100), 0);
    }
    // The owner's own player sees it.
    g_map.SetCellFlags(CELL_REDRAW_BOTH);
    g_effectList.Reset();
    CEffect* mine = Kind(1, 100, 100, 3, 0);
    mine->flags |= EFFECT_OWNER_ONLY;
    // Player 1 is the local player here, which is why owner 3 above counts as someone else.
    mine->owner = 1;
    EXPECT_EQ(mine->Draw(g_testClock.gameTime), 1);
}

TEST_F(EffectDrawTest, ScreenPositionFollowsTheViewAndTheAltitude)
{
    g_map.m_viewLeft = 10;
    g_map.m_viewTop = 20;
    g_map.m_scrollXPx = 64;
    g_map.m_scrollYPx = 32;
    CEffect* e = Kind(1, 200, 200, 3, 0);
    e->altitude = 80;  // ten pixels up
    e->Draw(g_testClock.gameTime);
    // This comes to x = 146 and y = 178. The rectangle's top of 190 includes the altitude but
    // neither the view origin nor the scroll.
    EXPECT_EQ(At(200 + 10 - 64, 200 + 20 - 32 - 10), kRed);
    // The dirty rectangle is kept in map pixels.
    EXPECT_EQ(e->dirty_rect.left, 200);
    EXPECT_EQ(e->dirty_rect.top, 190);
}

TEST_F(EffectDrawTest, MovingMarksTheOldAndTheNewCells)
{
    CEffect* e = Kind(1, 100, 100, 3, 2);
    e->UpdateDirtyRect();
    EXPECT_EQ(e->dirty_rect.left, 94);
    // Cleared so that any mark found below comes from the move alone.
    g_map.ClearCellFlags(CELL_REDRAW_BOTH);
    e->SetPosition(400, 300);
    // SetPosition of a started effect updates the rectangle itself.
    EXPECT_EQ(g_map.GetCellFlags(100 >> 5, 100 >> 5) & CELL_REDRAW_BOTH, CELL_REDRAW_BOTH);
    // Cells are 32 pixels wide: the old trail reaches from column 3 (100) into column 2 (94), and
    // both must be marked so the old image is redrawn.
    EXPECT_EQ(g_map.GetCellFlags(94 >> 5, 100 >> 5) & CELL_REDRAW_BOTH, CELL_REDRAW_BOTH);
    EXPECT_EQ(g_map.GetCellFlags(400 >> 5, 300 >> 5) & CELL_REDRAW_BOTH, CELL_REDRAW_BOTH);
    EXPECT_EQ(g_map.GetCellFlags(20, 20) & CELL_REDRAW_BOTH, 0);
    EXPECT_EQ(e->dirty_rect.left, 394);
    EXPECT_EQ(e->dirty_rect.right, 400);
}

TEST_F(EffectDrawTest, TheRendererLayerDrawsBySlot)
{
    CEffect* e = Kind(1, 100, 100, 3, 0, 300);
    MapEffectLayer& layer = EffectDrawLayer();
    layer.Draw(300);
    EXPECT_EQ(At(100, 100), kRed);
    EXPECT_NE(e->flags & EFFECT_DRAWN, 0);
    layer.ClearDrawnFlags();
    EXPECT_EQ(e->flags & EFFECT_DRAWN, 0);
    // Has no expectation of its own; it passes if the call returns normally.
    layer.Draw(12);  // an empty slot: nothing
}

}  // namespace
