// The shell wired to the battlefield: keys and pointer through the
// application's own event handling scroll the map on the frame's surfaces,
// and effects run on the frame's game clock and the options' game speed.
// Headless display, manual clock, a small battlefield and a battle document
// stand-in (a named document) through FrameServices.
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <vector>

#include "effects/effect.h"
#include "battlefield/map.h"
#include "battlefield/terrain_set.h"
#include "battlefield/view.h"
#include "engine/draw16.h"
#include "platform/app.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/keys.h"
#include "shell/game_app.h"
#include "shell/game_doc.h"
#include "shell/main_frame.h"
#include "shell/options.h"
#include "support/headless.h"
#include "support/temp_dir.h"

namespace {

constexpr int kTiles = 40;

// The real services, except that a battle document is loaded (named) and
// the heads-up art is not looked for.
struct BattleStandIn : FrameServices {
    std::string dir;
    bool IsDocumentNamed() override { return true; }
    std::string DataDir() override { return dir; }
    bool LoadCursors() override { return true; }
};

// Solid tiles 1..40, each of its own colour in every shade.
void InstallTiles()
{
    TerrainSet& ts = g_terrainSet;
    ts.Reset();
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < kTerrainShadeCount; ++k)
            ts.m_tileShades[k].m_pixels[i] = uint16_t(0x0841 * (i % 31) + i);
    for (int c = 1; c <= kTiles; ++c) {
        std::vector<uint8_t> px(32 * 32, uint8_t(c));
        // A mark in each tile's corner, so that a shift by a cell shows.
        px[0] = px[33] = uint8_t(c + 100);
        ASSERT_EQ(ts.m_tiles[c].m_pix.Create(32, 32, px.data(), 32, nullptr, PIX_RAW), 1);
    }
}

SDL_Event KeyDown(SDL_Keycode key)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    return e;
}

SDL_Event MouseMove(int x, int y)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

std::vector<uint16_t> Pixels(const plat::Surface* s)
{
    std::vector<uint16_t> out;
    for (int y = 0; y < 480; ++y) {
        const auto* row = reinterpret_cast<const uint16_t*>(s->Memory() + size_t(y) * s->PitchBytes());
        out.insert(out.end(), row, row + 640);
    }
    return out;
}

class WiringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::UseHeadlessApp(true);
        app = std::make_unique<CGameApp>();
        g_testMode = 1;
        InstallTiles();
        g_effectList.Reset();
        g_map.ClearPlanes();
        g_map.m_width = 40;
        g_map.m_height = 30;
        for (int x = 0; x < 40; ++x)
            for (int y = 0; y < 30; ++y)
                g_map.m_tiles[MapIndex(x, y)] = uint16_t(1 + (x * 7 + y * 3) % kTiles);
        g_map.SetViewRect(MapRect{0, 0, 639, 479});
        g_map.SetMinimapRect(MapRect{0, 0, -1, -1});
        g_map.ScrollTo(5, 5);

        frame = std::make_unique<CMainFrame>();
        frame->m_displayOptions.backend = plat::DisplayBackend::Headless;
        auto services = std::make_unique<BattleStandIn>();
        services->dir = dir.path();
        frame->SetServices(std::move(services));
        // A window in test mode; full screen with a flipping chain otherwise.
        g_testMode = fullScreen ? 0 : 1;
        ASSERT_EQ(frame->InitDisplay(), 1);
        // Without the test menu bar, which draws over the primary surface.
        g_testMode = 0;
        g_appState = kStateBattle;
        g_gameMode = kModeSingle;
        frame->ResetGameClock();
        frame->SetGameRunning(1);
    }
    void TearDown() override
    {
        frame.reset();
        app.reset();
        g_effectList.Reset();
        g_map.ClearPlanes();
        g_map.m_width = g_map.m_height = 0;
        g_terrainSet.Reset();
        g_options = COptions{};
        g_appState = kStateDisplay;
        g_testMode = 0;
    }

    static void Advance(int ms) { plat::AdvanceManualClock(uint32_t(ms)); }
    // One pass of the program's loop: the queued events, then one idle step.
    void Pump() { ASSERT_TRUE(app->PumpOnce()); }

    // The view drawn from scratch at the current scroll.
    std::vector<uint16_t> Reference()
    {
        plat::Surface* ref = nullptr;
        EXPECT_EQ(frame->GetDisplay()->CreateSurface(640, 480, &ref), plat::DD_OK);
        const int mask = g_map.m_redrawMask;
        std::vector<uint8_t> flags(g_map.m_cellFlags, g_map.m_cellFlags + kMapPlaneSize);
        g_map.SetCellFlags(CELL_REDRAW_BOTH);
        EXPECT_EQ(CDraw16::Lock(ref), 1);
        g_map.DrawTerrain(0);
        CDraw16::Unlock(ref);
        std::copy(flags.begin(), flags.end(), g_map.m_cellFlags);
        g_map.m_redrawMask = mask;
        std::vector<uint16_t> out = Pixels(ref);
        frame->GetDisplay()->ReleaseSurface(ref);
        return out;
    }

    bool fullScreen = false;
    HeadlessPlatform platform_;
    TempDir dir;
    std::unique_ptr<CGameApp> app;
    std::unique_ptr<CMainFrame> frame;
};

TEST(KeyTranslation, HostKeysGiveVirtualKeyCodes)
{
    const struct {
        SDL_Keycode sdl;
        int vk;
    } table[] = {
        {SDLK_LEFT, kKeyLeft}, {SDLK_UP, kKeyUp},     {SDLK_RIGHT, kKeyRight}, {SDLK_DOWN, kKeyDown},
        {SDLK_a, 'A'},         {SDLK_z, 'Z'},         {SDLK_0, '0'},           {SDLK_9, '9'},
        {SDLK_F1, 0x70},       {SDLK_F12, 0x7B},      {SDLK_KP_0, 0x60},       {SDLK_KP_9, 0x69},
        {SDLK_TAB, 0x09},      {SDLK_ESCAPE, 0x1B},   {SDLK_PAUSE, 0x13},      {SDLK_HOME, 0x24},
        {SDLK_DELETE, 0x2E},   {SDLK_RSHIFT, 0x10},   {SDLK_LCTRL, 0x11},      {SDLK_F13, 0},
        {SDLK_CAPSLOCK, 0},    {0, 0},
    };
    for (const auto& t : table)
        EXPECT_EQ(plat::VirtualKeyFromSdl(t.sdl), t.vk) << SDL_GetKeyName(t.sdl);
}

TEST_F(WiringTest, ArrowKeyScrollsOneCellAndTheNextFramePresentsTheMovedPicture)
{
    plat::Surface* primary = frame->PrimarySurface();
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(Pixels(primary), Reference());  // the clock's first frame
    const std::vector<uint16_t> before = Pixels(primary);

    plat::PostAppEvent(KeyDown(SDLK_RIGHT));
    Pump();
    EXPECT_EQ(g_map.m_scrollX, 6);
    EXPECT_EQ(g_map.m_scrollY, 5);
    EXPECT_EQ(Pixels(primary), before);  // not shown before the next frame
    // The scroll moved the picture on the frame's back buffer and left only
    // the new column to be drawn.
    const std::vector<uint16_t> moved = Pixels(frame->BackBuffer());
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 608; ++x)
            ASSERT_EQ(moved[y * 640 + x], before[y * 640 + x + 32]) << x << "," << y;
    int toPaint = 0;
    for (int x = 6; x < 26; ++x)
        for (int y = 5; y < 20; ++y)
            toPaint += (g_map.GetCellFlags(x, y) & g_map.m_redrawMask) != 0;
    EXPECT_EQ(toPaint, 15);

    Advance(frame->m_renderInterval + 1);
    Pump();
    const std::vector<uint16_t> after = Pixels(primary);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 608; ++x)
            ASSERT_EQ(after[y * 640 + x], before[y * 640 + x + 32]) << x << "," << y;
    EXPECT_EQ(after, Reference());

    // Paused, the arrows do nothing; any other key never scrolls.
    g_appState = kStatePaused;
    plat::PostAppEvent(KeyDown(SDLK_DOWN));
    Pump();
    g_appState = kStateBattle;
    plat::PostAppEvent(KeyDown(SDLK_a));
    Pump();
    EXPECT_EQ(g_map.m_scrollY, 5);
    plat::PostAppEvent(KeyDown(SDLK_DOWN));
    Pump();
    EXPECT_EQ(g_map.m_scrollY, 6);
}

class WiringFlipTest : public WiringTest {
protected:
    WiringFlipTest() { fullScreen = true; }
};

TEST_F(WiringFlipTest, ArrowKeyInFullScreenLeavesTheMovedPictureOnBothSurfaces)
{
    ASSERT_EQ(frame->m_pageFlipping, 1);
    EXPECT_TRUE(GetMapScrollTarget().pageFlipping);
    plat::Surface* primary = frame->PrimarySurface();
    plat::Surface* back = frame->BackBuffer();
    for (int i = 0; i < 2; ++i) {  // both surfaces of the chain hold the view
        Advance(frame->m_renderInterval + 1);
        Pump();
    }
    EXPECT_EQ(Pixels(primary), Reference());

    // The scroll shows its frame at once (between its two copies).
    plat::PostAppEvent(KeyDown(SDLK_UP));
    Pump();
    EXPECT_EQ(g_map.m_scrollY, 4);
    const std::vector<uint16_t> want = Reference();
    EXPECT_EQ(Pixels(primary), want);
    EXPECT_EQ(Pixels(back), want);
    for (int i = 0; i < 2; ++i) {
        Advance(frame->m_renderInterval + 1);
        Pump();
        EXPECT_EQ(Pixels(primary), want);
    }
    // Full screen scrolls at the edge even while the panel opens.
    frame->m_panelRedraw = 1;
    plat::PostAppEvent(MouseMove(639, 240));
    Pump();
    EXPECT_EQ(g_map.m_scrollX, 6);
}

TEST_F(WiringTest, PointerAtTheEdgeScrollsAtOnceAndEveryScrollInterval)
{
    plat::PostAppEvent(MouseMove(0, 240));
    Pump();
    EXPECT_EQ(g_map.m_scrollX, 4);  // the move itself
    Advance(frame->m_scrollInterval + 1);
    Pump();
    EXPECT_EQ(g_map.m_scrollX, 3);  // the 33 ms tick
    // While the panel plays its opening, a window does not edge-scroll.
    frame->m_panelRedraw = 1;
    Advance(frame->m_scrollInterval + 1);
    Pump();
    EXPECT_EQ(g_map.m_scrollX, 3);
    frame->m_panelRedraw = 0;
    // Back from the edge the scrolling stops; a frame then shows the view.
    plat::PostAppEvent(MouseMove(320, 240));
    Advance(frame->m_scrollInterval + 1);
    Pump();
    EXPECT_EQ(g_map.m_scrollX, 3);
    EXPECT_EQ(Pixels(frame->PrimarySurface()), Reference());
}

TEST_F(WiringTest, EffectsMoveOnTheFrameClockAtTheOptionsGameSpeed)
{
    // game speed -> speed factor; 600 px/s over one 40 ms step.
    const struct {
        int gameSpeed;
        float factor;
        float moved;
    } table[] = {{4, 0.001f, 24.0f}, {2, 0.0005f, 12.0f}, {6, 0.0015f, 36.0f}, {9, 0.0015f, 36.0f}};
    for (const auto& t : table) {
        SCOPED_TRACE(t.gameSpeed);
        g_options.m_gameSpeed = t.gameSpeed;
        ApplyOptionsToDocument();   // as the options screen and a plain battlefield do
        EXPECT_FLOAT_EQ(EffectSpeedFactor(), t.factor);
        EXPECT_EQ(EffectGameTime(), frame->m_gameClock);
        g_effectList.Reset();
        const int id = g_effectList.Launch(new CEffect, 100, 100, 1200, 100, 1, 0, 0, 0, 0, 0, -1, 0, 0, 0, 2,
                                           600, 10000, 0, 5, 0, 0, 0);
        ASSERT_NE(id, 0);
        CEffect* e = g_effectList.Get(id);
        EXPECT_EQ(e->start_time, frame->m_gameClock);

        Advance(frame->m_stepInterval + 1);  // the first step starts it
        Pump();
        EXPECT_EQ(e->step_time, frame->m_gameClock);
        const float start = e->fx;
        Advance(40);
        Pump();
        EXPECT_EQ(e->step_time, frame->m_gameClock);
        EXPECT_NEAR(e->fx - start, t.moved, 0.01f);
        EXPECT_EQ(e->x, int(e->fx));
    }
}

TEST_F(WiringTest, ScrollTargetAndProvidersFollowTheFrame)
{
    const MapScrollTarget& target = GetMapScrollTarget();
    EXPECT_EQ(target.back, frame->BackBuffer());
    EXPECT_EQ(target.front, frame->PrimarySurface());
    EXPECT_FALSE(target.pageFlipping);
    EXPECT_NE(target.present, nullptr);

    g_options.m_shroud = 0;
    g_options.m_fog = 1;
    ApplyOptionsToDocument();   // the battle's shroud and fog follow the options
    frame->m_panelShown = 1;   // the panel is up
    SDL_SetModState(KMOD_LSHIFT);
    MapDrawContext c = GetMapDrawContext();
    EXPECT_FALSE(c.shroudOn);
    EXPECT_TRUE(c.fogOn);
    EXPECT_TRUE(c.panelShown);
    EXPECT_TRUE(c.shiftDown);
    SDL_SetModState(KMOD_NONE);
    EXPECT_FALSE(GetMapDrawContext().shiftDown);

    // Released surfaces are not left to the map's scrolling; without the
    // frame the battlefield's defaults come back, and its clock goes with
    // it: a reading with nothing to answer stops the program.
    frame->ReleaseDirectDraw();
    EXPECT_EQ(GetMapScrollTarget().back, nullptr);
    frame.reset();
    EXPECT_DEATH(EffectGameTime(), "battle clock was read with no main frame");
    EXPECT_DEATH(EffectSpeedFactor(), "battle clock was read with no main frame");
    EXPECT_FALSE(GetMapDrawContext().panelShown);
}

}  // namespace
