// Display set-up, heads-up art and the renderer of the main frame on the
// headless display.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/draw16.h"
#include "engine/flic_writer.h"
#include "engine/palette.h"
#include "frame_fixture.h"
#include "platform/msgbox.h"
#include "platform/sys_colors.h"
#include "support/temp_dir.h"

namespace {

using MainFrameTest = FrameFixture;

// Matching is by substring, so a caller gives only the part of a message it cares about. The log
// keeps earlier entries until cleared, which is why the refused set-up test empties it before each
// case.
bool LogHas(const std::string& text)
{
    for (const std::string& line : plat::MessageBoxLog())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// A one-frame 32 x 32 FLIC: colour 0 everywhere (the key) but one white
// pixel at (x, y).
void WriteMarkerFlic(const std::string& path, int x, int y)
{
    std::vector<uint8_t> picture(32 * 32, 0);
    picture[y * 32 + x] = 1;
    // 256 entries of three bytes. Colour 1 takes bytes 3 to 5, so only the marker's index becomes
    // white and the other entries stay black.
    std::vector<uint8_t> palette(768, 0);
    palette[3] = palette[4] = palette[5] = 255;
    FlicWriter writer(32, 32, FlicWriter::Format::Flc, 100);
    writer.AddFrame(picture.data(), 32, palette.data());
    // A fatal assertion returns from this helper only, not from the calling test, and it requires
    // the helper to return void.
    ASSERT_TRUE(writer.WriteFile(path));
}

TEST_F(MainFrameTest, FlippingChosenAtTheExactVideoMemoryThreshold)
{
    struct Case {
        int testMode;
        uint32_t memory;
        int flipping;
    };
    // The threshold itself is enough and one byte less is not. 64u << 20 is 67108864 bytes, which
    // gives flipping with test mode 0 but not with test mode 1, so the mode outranks the memory.
    for (const Case& c : {Case{0, kFlipChainVideoMemory, 1}, Case{0, kFlipChainVideoMemory - 1, 0},
                          Case{0, 64u << 20, 1}, Case{1, 64u << 20, 0}}) {
        SCOPED_TRACE(testing::Message() << c.testMode << " " << c.memory);
        g_testMode = c.testMode;
        frame->m_displayOptions.videoMemoryBytes = c.memory;
        ASSERT_EQ(frame->InitDisplay(), 1);
        EXPECT_EQ(frame->m_pageFlipping, c.flipping);
        ASSERT_NE(frame->BackBuffer(), nullptr);
        // With flipping, the back buffer is the surface attached to the primary. Without it, the
        // back buffer is a separate surface whose contents have to be copied.
        EXPECT_EQ(frame->BackBuffer() == frame->PrimarySurface()->GetAttachedSurface(), c.flipping == 1);
        EXPECT_NE(g_pixelFormat.green.mask, 0u);

        // Either way a drawn frame reaches the screen, with the clock
        // running or stopped.
        for (int running : {1, 0}) {
            // The screen starts black and each pass uses its own fill, white when running and blue
            // when stopped, so a result left from the other pass cannot satisfy the check. The
            // pixel read is the last one at the bottom right.
            frame->PrimarySurface()->ColorFill(nullptr, 0);
            frame->BackBuffer()->ColorFill(nullptr, running ? 0xFFFF : 0x001F);
            // A copied frame takes only marked cells, so both redraw bits are set everywhere to
            // bring the whole fill across, corner included.
            g_map.SetCellFlags(CELL_REDRAW_BOTH);
            frame->m_running = running;
            frame->RenderFrame(nullptr);
            EXPECT_EQ(frame->PrimarySurface()->PixelRgb(639, 479), running ? 0xFFFFFFu : 0x0000FFu) << running;
        }
        // The next case calls InitDisplay again and must not find this case's surfaces still in
        // place.
        frame->ReleaseDirectDraw();
    }
}

TEST_F(MainFrameTest, SetUpWithoutUsableSurfaceOrFormatIsRefused)
{
    struct Case {
        const char* name;
        int testMode;
        uint32_t memory;
        int failAt;           // creation to refuse (-1 none)
        int lockTrouble;      // 1: primary keeps drawing, 2: primary lost
        const char* message;  // expected in the message log (null: none)
    };
    // Test mode 0 with memory 0 is expected to report the flip chain, while memory 1000 reports
    // the separate primary and back surfaces. So a memory of 0 does not act as too little memory
    // here.
    const Case cases[] = {
        {"window, primary", 1, 0, 0, 0, nullptr},
        {"window, back surface", 1, 0, 1, 0, nullptr},
        {"window, primary never ready", 1, 0, -1, 1, nullptr},
        {"window, primary lost", 1, 0, -1, 2, nullptr},
        // What stands in for the display is named, with the reason it gave.
        {"full screen, chain", 0, 0, 0, 0, "SDL display Failed - Create surface: out of memory"},
        {"full screen, primary", 0, 1000, 0, 0, "SDL display Failed - Create primary surface: out of memory"},
        {"full screen, back surface", 0, 1000, 1, 0, "SDL display Failed - Create back surface: out of memory"},
        {"full screen, primary lost", 0, 0, -1, 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::ClearMessageBoxLog();
        g_testMode = c.testMode;
        int created = 0;
        frame->m_displayOptions.videoMemoryBytes = c.memory;
        // The hook runs once for each surface created and its return value decides whether that
        // creation succeeds. It refers to this pass's counter and case, so it is installed anew
        // every time.
        frame->m_displayOptions.surfaceCreated = [&](plat::Surface* s) {
            // The count starts at 0: failAt 1 lets the first creation through and refuses the
            // second, and -1 never matches.
            if (created++ == c.failAt)
                return static_cast<int>(plat::DDERR_OUTOFMEMORY);
            // More than a thousand million "still drawing" answers, so set-up can only end by
            // giving up waiting on the primary.
            if (s->IsPrimary() && c.lockTrouble == 1)
                s->InjectStillDrawing(1 << 30);
            if (s->IsPrimary() && c.lockTrouble == 2)
                s->InjectLost();
            return static_cast<int>(plat::DD_OK);
        };
        // Cleared so that the count of RegisterButtonClasses below covers this InitDisplay alone.
        fake->calls.clear();
        // A refused set-up returns 0 and leaves all three pointers null, even when some surfaces
        // had already been created before the failure.
        EXPECT_EQ(frame->InitDisplay(), 0);
        EXPECT_EQ(frame->PrimarySurface(), nullptr);
        EXPECT_EQ(frame->BackBuffer(), nullptr);
        EXPECT_EQ(frame->GetDisplay(), nullptr);
        if (c.message) {
            EXPECT_TRUE(LogHas(c.message));
        }
        // The rest of set-up still ran, and nothing later touches a surface.
        EXPECT_EQ(fake->Count("RegisterButtonClasses"), 1);
        // Drawing is attempted through starting the clock, a tick, a direct render and stopping
        // the clock. The render count is not reset between cases, so it must stay 0 through all of
        // them.
        frame->SetGameRunning(1);
        Advance(50);
        frame->TickBattle();
        frame->RenderFrame(nullptr);
        frame->SetGameRunning(0);
        EXPECT_EQ(fake->renders, 0);
    }
}

TEST_F(MainFrameTest, CursorHotSpotsPutTheTipAndTheCentreOnTheMouse)
{
    TempDir dir;
    std::filesystem::create_directories(dir.Join("UI"));
    // Each marker sits on its picture's hot spot: (2, 5) is the arrow's tip and (16, 16) the
    // centre of a 32 x 32 cross-hair. Both must therefore land exactly on the mouse.
    WriteMarkerFlic(dir.Join("UI/arrow.flc"), 2, 5);
    WriteMarkerFlic(dir.Join("UI/xhair0.flc"), 16, 16);
    // The directory has to be set before StartBattle, because the cursor art is already expected
    // to be loaded when that returns.
    fake->dataDir = dir.path();
    StartBattle();
    EXPECT_EQ(frame->m_cursorIndex, 0);
    EXPECT_EQ(frame->CursorAnimation(kCursorArrow).FrameCount(), 1);
    for (int index : {static_cast<int>(kCursorArrow), 0}) {
        SCOPED_TRACE(index);
        frame->BackBuffer()->ColorFill(nullptr, 0);
        frame->m_cursorIndex = index;
        fake->cursorX = 200;
        fake->cursorY = 150;
        frame->RenderFrame(nullptr);
        EXPECT_EQ(frame->BackBuffer()->PixelRgb(200, 150), 0xFFFFFFu);
        // A single lit pixel in the 100 x 100 area round the mouse shows that colour 0 was left
        // transparent and the cursor was drawn once.
        int lit = 0;
        for (int y = 100; y < 200; ++y)
            for (int x = 150; x < 250; ++x)
                lit += frame->BackBuffer()->PixelRgb(x, y) != 0;
        EXPECT_EQ(lit, 1);
        // Pixel (200, 150) lies in cell (6, 4). Marking it lets the following frame clean up after
        // the cursor when the mouse moves on.
        EXPECT_EQ(g_map.GetCellFlags(200 / 32, 150 / 32) & CELL_REDRAW_B, CELL_REDRAW_B)
            << "the cursor's cells are marked for the next frame";
    }
}

TEST_F(MainFrameTest, CursorAnimationsComeFromTheirFilesInIndexOrder)
{
    // Index 2 is xhair3 and index 3 is xhair2.
    const char* const files[8] = {"xhair0.flc", "xhair1.flc", "xhair3.flc", "xhair2.flc",
                                  "range.flc",  "xhair4.flc", "wait.flc",   "arrow.flc"};
    TempDir dir;
    std::filesystem::create_directories(dir.Join("UI"));
    // File i carries its marker at (4 + 3 i, 20).
    for (int i = 0; i < 8; ++i) WriteMarkerFlic(dir.Join(std::string("UI/") + files[i]), 4 + 3 * i, 20);
    fake->dataDir = dir.path();
    StartBattle();
    for (int i = 0; i < 8; ++i) {
        frame->BackBuffer()->ColorFill(nullptr, 0);
        frame->m_cursorIndex = i;
        fake->cursorX = 300;
        fake->cursorY = 200;
        frame->RenderFrame(nullptr);
        // Cross-hairs are centred on the mouse; the arrow's hot spot is
        // (2, 5) of its picture.
        const int hotX = i == 7 ? 2 : 16, hotY = i == 7 ? 5 : 16;
        // Markers are three pixels apart, so a swapped file shows up as a shifted pixel. Index 2
        // has its marker at (10, 20) and must light (294, 204); index 7, the arrow, has it at (25,
        // 20) and must light (323, 215).
        const int wantX = 300 + 4 + 3 * i - hotX, wantY = 200 + 20 - hotY;
        EXPECT_EQ(frame->BackBuffer()->PixelRgb(wantX, wantY), 0xFFFFFFu) << files[i];
        int lit = 0;
        for (int y = 150; y < 250; ++y)
            for (int x = 250; x < 350; ++x) lit += frame->BackBuffer()->PixelRgb(x, y) != 0;
        EXPECT_EQ(lit, 1) << files[i];
    }
}

TEST_F(MainFrameTest, GeneratedArtLoadsEveryCursorAndBar)
{
    const std::string data = GRIMVAST_DATA_DIR;
    // One file stands for the whole generated set: without it the test is skipped rather than
    // failed.
    if (!std::filesystem::exists(data + "/UI/arrow.flc"))
        GTEST_SKIP() << "no generated data in " << data;
    fake->dataDir = data;
    StartBattle();
    for (int i = 0; i < kCursorCount; ++i) {
        EXPECT_GT(frame->CursorAnimation(i).FrameCount(), 0) << i;
        EXPECT_NE(frame->CursorAnimation(i).ColourTable(), nullptr) << i;
    }
    EXPECT_GT(frame->m_healthBar.FrameCount(), 0);
    EXPECT_GT(frame->m_powerBar.FrameCount(), 0);
    // The arrow's tip is drawn at the mouse position.
    frame->BackBuffer()->ColorFill(nullptr, 0);
    frame->m_cursorIndex = kCursorArrow;
    fake->cursorX = 300;
    fake->cursorY = 200;
    frame->RenderFrame(nullptr);
    EXPECT_NE(frame->BackBuffer()->PixelRgb(300, 200), 0u);
    // The tip is the leftmost and topmost pixel of the arrow, so a wrong hot spot would light
    // something in the ten columns to its left or in the row above it.
    for (int y = 190; y < 215; ++y)
        for (int x = 290; x < 300; ++x)
            EXPECT_EQ(frame->BackBuffer()->PixelRgb(x, y), 0u) << "left of the tip at " << x << "," << y;
    for (int x = 290; x < 320; ++x)
        EXPECT_EQ(frame->BackBuffer()->PixelRgb(x, 199), 0u) << "above the tip at " << x;
}

TEST_F(MainFrameTest, MissingArtLeavesSetUpWorkingAndTheRendererSafe)
{
    TempDir dir;
    fake->dataDir = dir.path();
    StartBattle();
    for (int i = 0; i < kCursorCount; ++i)
        EXPECT_EQ(frame->CursorAnimation(i).FrameCount(), 0);
    EXPECT_EQ(frame->m_healthBar.FrameCount(), 0);
    EXPECT_EQ(frame->m_powerBar.FrameCount(), 0);
    // 0, 6 and 7 name cursors whose animation is empty; 8, -1 and 1000 lie outside the table.
    // Neither kind may stop the frame from being drawn.
    for (int index : {0, 6, 7, 8, -1, 1000}) {
        frame->m_cursorIndex = index;
        Advance(17);
        frame->TickBattle();
    }
    // Six ticks were made, so a render skipped because of its cursor index would show in this
    // count.
    EXPECT_GT(fake->renders, 5);
}

TEST_F(MainFrameTest, SystemColoursAreGreenOnBlackWhileTheFrameLives)
{
    // Starts from the default colours, so the value saved here cannot be one left by another test.
    plat::ResetSysColors();
    const uint32_t before = plat::GetSysColor(plat::COLOR_WINDOWTEXT);
    ASSERT_EQ(frame->InitDisplay(), 1);
    EXPECT_EQ(plat::GetSysColor(plat::COLOR_WINDOWTEXT), plat::Rgb(0, 255, 0));
    EXPECT_EQ(plat::GetSysColor(plat::COLOR_BTNFACE), plat::Rgb(0, 0, 0));
    EXPECT_EQ(plat::GetSysColor(plat::COLOR_HIGHLIGHTTEXT), plat::Rgb(0, 32, 0));
    // Had the second set-up saved again, it would have saved the frame's own green, and the final
    // check would find that instead of the original colour.
    ASSERT_EQ(frame->InitDisplay(), 1);   // a second set-up keeps the first saved values
    // Destroying the frame is what puts the colours back, so the comparison has to come after it.
    frame.reset();
    EXPECT_EQ(plat::GetSysColor(plat::COLOR_WINDOWTEXT), before);
}

// Dirty-cell patterns ('#' dirty) and the copy runs they give, as
// (first column, end column, row) in cells.
TEST(DirtyCellCopy, PatternsGiveExactlyTheMergedRuns)
{
    HeadlessPlatform platform;
    plat::DisplayOptions options;
    options.backend = plat::DisplayBackend::Headless;
    auto display = plat::Display::Create(options);
    ASSERT_TRUE(display);
    plat::Surface *primary = nullptr, *back = nullptr;
    ASSERT_EQ(display->CreatePrimarySurface(0, &primary), plat::DD_OK);
    ASSERT_EQ(display->CreateSurface(640, 480, &back), plat::DD_OK);
    // Any non-zero colour will do: a screen pixel that is no longer black must have been copied
    // from here.
    back->ColorFill(nullptr, 0x1234);

    struct Run {
        int from, to, row;
        bool operator==(const Run&) const = default;
    };
    struct Case {
        std::vector<std::string> rows;
        std::vector<Run> runs;
    };
    // Neighbouring dirty cells in a row join into one run, but runs are never joined across rows.
    // "##....##" gives (0, 2) and (6, 8), and the end column is exclusive.
    const Case cases[] = {
        {{"........", "........"}, {}},
        {{"########"}, {{0, 8, 0}}},
        {{"#.#.#..#"}, {{0, 1, 0}, {2, 3, 0}, {4, 5, 0}, {7, 8, 0}}},
        {{"..####..", "##....##", ".#####.."}, {{2, 6, 0}, {0, 2, 1}, {6, 8, 1}, {1, 6, 2}}},
    };
    auto map = std::make_unique<CMap>();
    for (const Case& c : cases) {
        map->ClearPlanes();
        // The pattern is laid at map cell (3, 1). Even columns get both redraw bits and odd ones
        // only B, yet all of them are expected in the runs, so either bit makes a cell dirty.
        for (size_t r = 0; r < c.rows.size(); ++r)
            for (size_t x = 0; x < c.rows[r].size(); ++x)
                if (c.rows[r][x] == '#')
                    map->m_cellFlags[MapIndex(static_cast<int>(x) + 3, static_cast<int>(r) + 1)] =
                        x % 2 ? CELL_REDRAW_B : CELL_REDRAW_BOTH;
        primary->ColorFill(nullptr, 0);
        // A is the current frame's bit, so the copy has to clear A and leave B for the frame
        // after.
        map->m_redrawMask = CELL_REDRAW_A;
        std::vector<plat::Rect> rects;
        // The block at cell (3, 1) shown at the screen's top left.
        const int copies = CopyDirtyCells(*map, primary, back, 3, 8, 1, static_cast<int>(c.rows.size()), 0, 0, &rects);
        std::vector<Run> runs;
        // The rectangles are in screen pixels, 32 to a cell: left 64 and right 192 in the top row
        // become the run (2, 6, 0).
        for (const plat::Rect& r : rects) {
            EXPECT_EQ(r.Height(), 32);
            runs.push_back({r.left / 32, r.right / 32, r.top / 32});
        }
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(copies, static_cast<int>(c.runs.size()));
        for (size_t r = 0; r < c.rows.size(); ++r)
            for (size_t x = 0; x < c.rows[r].size(); ++x) {
                const bool dirty = c.rows[r][x] == '#';
                // One point well inside each cell tells whether that cell was copied, so clean
                // cells are checked as well as dirty ones.
                EXPECT_EQ(primary->PixelRgb(static_cast<int>(x) * 32 + 5, static_cast<int>(r) * 32 + 5) != 0, dirty);
                // Only the current frame's bit is cleared.
                EXPECT_EQ(map->GetCellFlags(static_cast<int>(x) + 3, static_cast<int>(r) + 1),
                          dirty ? CELL_REDRAW_B : 0);
            }
    }

    // A block reaching past the grid's planes and the surface: copied as
    // dirty, clipped, nothing outside touched.
    map->ClearPlanes();
    std::vector<plat::Rect> rects;
    // Rows 126 and 127: columns 128 on are outside the planes; row 128 is
    // outside altogether; row 129 lies below the screen.
    EXPECT_EQ(CopyDirtyCells(*map, primary, back, 120, 21, 126, 4, 0, 384, &rects), 3);
    ASSERT_EQ(rects.size(), 3u);
    // Columns 120 to 127 are clean and inside the planes, so the run begins at the ninth column, x
    // 256. Its 21 columns would reach x 672 and are cut at the surface's edge, 640.
    EXPECT_EQ(rects[0].left, 8 * 32);
    EXPECT_EQ(rects[0].right, 640);
    EXPECT_EQ(rects[1].top, 416);
    // Row 128 is the third row of the block, at 384 + 64. With no cell of it inside the grid it is
    // copied from x 0, and the fourth row, at y 480, gives no copy.
    EXPECT_EQ(rects[2].top, 448);
    EXPECT_EQ(rects[2].left, 0);
    EXPECT_EQ(rects[2].bottom, 480);
    display->ReleaseSurface(back);
    display->ReleaseSurface(primary);
}

TEST_F(MainFrameTest, PanelCellsAreCopiedFromTwelveRowsBelowTheScroll)
{
    // The panel's walk starts at the first visible row + 12 (screen y 384)
    // and the first visible column (screen x 0), for the panel's size in
    // cells.  Scrolled to (3, 2), map cell (3 + c, 14 + r) lands at screen
    // (32 c, 384 + 32 r).
    StartBattle();
    // The map is made larger than the view so that the scroll position is valid. The pixel scroll
    // must agree with the cell scroll: 3 * 32 is 96 and 2 * 32 is 64.
    g_map.m_width = g_map.m_height = 40;
    g_map.m_scrollX = 3;
    g_map.m_scrollY = 2;
    g_map.m_scrollXPx = 96;
    g_map.m_scrollYPx = 64;
    g_map.m_viewRows = 12;
    frame->m_panelShown = 1;
    frame->m_panelRedraw = 0;
    // Cell (22, 16) is the panel's last: (22 - 3) * 32 is 608 and 384 + (16 - 14) * 32 is 448.
    // Column 23 would fall at x 640 and row 17 at y 480, both just off the screen.
    struct Case {
        int cellX, cellY;    // the one dirty cell
        int screenX, screenY;  // where it must show (-1: nowhere)
    } cases[] = {
        {3, 14, 0, 384}, {22, 16, 608, 448}, {5, 15, 64, 416}, {23, 14, -1, -1}, {4, 17, -1, -1},
    };
    for (const Case& c : cases) {
        // All flags are cleared first, so the cell set below is the only one that can be copied.
        // White behind and black in front make that copy visible.
        g_map.ClearCellFlags(0xFF);
        frame->BackBuffer()->ColorFill(nullptr, 0xFFFF);
        frame->PrimarySurface()->ColorFill(nullptr, 0);
        g_map.m_cellFlags[MapIndex(c.cellX, c.cellY)] = CELL_REDRAW_BOTH;
        frame->RenderFrame(nullptr);
        int lit = 0, litX = -1, litY = -1;
        // Only the three panel rows are sampled, at one point per cell.
        for (int y = 384; y < 480; y += 32)
            for (int x = 0; x < 640; x += 32)
                if (frame->PrimarySurface()->PixelRgb(x + 5, y + 5) != 0) {
                    ++lit;
                    litX = x;
                    litY = y;
                }
        EXPECT_EQ(lit, c.screenX < 0 ? 0 : 1) << c.cellX << "," << c.cellY;
        if (c.screenX >= 0) {
            EXPECT_EQ(litX, c.screenX) << c.cellX << "," << c.cellY;
            EXPECT_EQ(litY, c.screenY) << c.cellX << "," << c.cellY;
        }
    }
}

TEST_F(MainFrameTest, BusyFlipIsRetriedButNotForever)
{
    // Busy flips matter only with page flipping, so the mode is chosen before StartBattle and the
    // assertion below confirms it.
    g_testMode = 0;
    StartBattle();
    ASSERT_EQ(frame->m_pageFlipping, 1);
    struct Case {
        int busy, left;
        bool shown;
    };
    // Three busy answers are outlasted and the white frame appears. A thousand are more than the
    // frame will try, so it gives up and the screen stays black.
    for (const Case& c : {Case{3, 0, true}, Case{1000, 1000 - kMaxFlipTries, false}}) {
        SCOPED_TRACE(c.busy);
        frame->PrimarySurface()->ColorFill(nullptr, 0);
        frame->BackBuffer()->ColorFill(nullptr, 0xFFFF);
        frame->PrimarySurface()->InjectFlipBusy(c.busy);
        frame->RenderFrame(nullptr);
        EXPECT_EQ(frame->PrimarySurface()->PixelRgb(600, 20) != 0, c.shown);
        // Drops the busy answers not yet used, which would otherwise carry over into later flips.
        frame->PrimarySurface()->InjectFlipBusy(0);
    }
}

TEST_F(MainFrameTest, LostScreenIsRestoredWithItsSound)
{
    StartBattle();
    frame->PrimarySurface()->InjectLost();
    frame->RenderFrame(nullptr);
    EXPECT_EQ(frame->PrimarySurface()->IsLost(), plat::DD_OK);
    // The whole list is compared, so one lost screen gives this sound exactly once.
    EXPECT_EQ(fake->sounds, std::vector<int>{15});
}

TEST_F(MainFrameTest, SceneDrawnByState)
{
    struct Case {
        int state, overlay, panel;
        std::vector<std::string> calls;
    };
    // Calls are compared in order and in full. A shown panel suppresses the minimap in battle and
    // in the editor, a pause draws the same scene as a battle, and the campaign map ignores the
    // overlay.
    const Case cases[] = {
        {kStateBattle, 0, 0, {"DrawTerrain"}},
        {kStateBattle, 1, 0, {"DrawTerrain", "DrawMinimap"}},
        {kStateBattle, 1, 1, {"DrawTerrain"}},
        {kStatePaused, 1, 0, {"DrawTerrain", "DrawMinimap"}},
        {kStateEditor, 1, 0, {"DrawDirtyTerrain", "PaintTerrainAt", "DrawMinimapCells"}},
        {kStateEditor, 0, 1, {"DrawDirtyTerrain", "PaintTerrainAt"}},
        {kStateCampaign, 1, 0, {"CampaignDraw"}},
    };
    StartBattle();
    for (const Case& c : cases) {
        g_appState = c.state;
        frame->m_minimapOverlay = c.overlay;
        frame->m_panelShown = c.panel;
        fake->calls.clear();
        frame->RenderFrame(nullptr);
        EXPECT_EQ(fake->calls, c.calls) << c.state << " " << c.overlay << " " << c.panel;
    }
    // Nothing at all before a battle is loaded or while the battlefield is empty.
    for (int named : {0, 1}) {
        // Each pass trips one condition only: first no battle is named though the width is 20,
        // then one is named but the width is 0.
        fake->named = named;
        g_map.m_width = named ? 0 : 20;
        fake->calls.clear();
        frame->RenderFrame(nullptr);
        EXPECT_TRUE(fake->calls.empty());
    }
}

TEST_F(MainFrameTest, DragBoxOnlyBeyondThreePixels)
{
    StartBattle();
    struct Case {
        int x1, y1;
        bool drawn;
    };
    // The drag starts at (50, 50). Three pixels on both axes draw nothing, while four on either
    // axis alone are enough, in either direction.
    for (const Case& c : {Case{53, 53, false}, Case{54, 50, true}, Case{50, 46, true}, Case{47, 53, false}}) {
        frame->BackBuffer()->ColorFill(nullptr, 0);
        fake->dragging = true;
        fake->drag[0] = 50, fake->drag[1] = 50, fake->drag[2] = c.x1, fake->drag[3] = c.y1;
        // Keeps the cursor away from (50, 50), the box corner that is sampled.
        fake->cursorX = 400;
        frame->RenderFrame(nullptr);
        EXPECT_EQ(frame->BackBuffer()->PixelRgb(50, 50) != 0, c.drawn) << c.x1 << "," << c.y1;
    }
}

TEST_F(MainFrameTest, PausedFrameSaysSo)
{
    StartBattle();
    g_appState = kStatePaused;
    frame->BackBuffer()->ColorFill(nullptr, 0);
    // With the redraw bits cleared, a mark found afterwards on cell (10, 7), in the middle of the
    // text, was set by this frame. Without it the text would not be copied next time.
    g_map.ClearCellFlags(CELL_REDRAW_BOTH);
    frame->RenderFrame(nullptr);
    int lit = 0;
    for (int y = 215; y < 245; ++y)
        for (int x = 250; x < 390; ++x)
            lit += frame->BackBuffer()->PixelRgb(x, y) != 0;
    EXPECT_GT(lit, 40);
    EXPECT_NE(g_map.GetCellFlags(10, 7) & CELL_REDRAW_B, 0);
}

// The campaign map's zone labels belong to its picture: a frame drawn
// with the clock stopped (as before the map's questions, whose boxes lie
// over that frame) carries them as a running one does.
struct LabelledCampaignServices : RecordingFrameServices {
    // Besides recording the call it draws real text, so a test can check both the order of the
    // calls and the pixels that reach the screen.
    void CampaignDrawText(plat::DC* dc) override
    {
        calls.push_back("CampaignDrawText");
        CDraw16::DrawText(dc, nullptr, 100, 100, "Zone", plat::Rgb(255, 255, 255), 0, plat::Rgb(255, 255, 255),
                          plat::TA_LEFT | plat::TA_TOP);
    }
};

TEST_F(MainFrameTest, CampaignLabelsStayOnTheMapWhileTheClockStops)
{
    // The frame takes ownership of the services. The plain pointer is taken before the move, since
    // the unique_ptr is null after it.
    auto services = std::make_unique<LabelledCampaignServices>();
    fake = services.get();
    frame->SetServices(std::move(services));
    StartBattle();
    g_appState = kStateCampaign;
    // No RenderFrame is called here: SetGameRunning itself draws the frame being checked. The
    // final 0 covers stopping a clock that was running, which the first does not.
    for (int running : {0, 1, 0}) {
        // Both surfaces are blacked out so that a label left by the previous pass cannot count.
        frame->BackBuffer()->ColorFill(nullptr, 0);
        frame->PrimarySurface()->ColorFill(nullptr, 0);
        fake->calls.clear();
        frame->SetGameRunning(running);
        EXPECT_EQ(fake->calls, (std::vector<std::string>{"CampaignDraw", "CampaignDrawText"})) << running;
        EXPECT_NE(frame->PrimarySurface()->PixelRgb(102, 104), 0u) << "the label is missing, running " << running;
    }
}

// A battlefield drawn as one colour over the whole (locked) back buffer.
struct PlainFieldServices : RecordingFrameServices {
    uint16_t colour = 0x001F;
    void DrawTerrain(int) override { CDraw16::FillRect(0, 0, 640, 480, colour); }
};

// On the real window (SDL's off-screen driver) a paused battle draws its
// frame at every render cadence, but what it draws is what is shown: the
// window is sent nothing until a pixel changes.
TEST_F(MainFrameTest, PausedBattleSendsNoFrameToTheWindowWhileNothingChanges)
{
    auto services = std::make_unique<PlainFieldServices>();
    PlainFieldServices* field = services.get();
    frame->SetServices(std::move(services));
    // The services this pointed to have just been replaced, so it must not be used any more; field
    // reaches the new ones, which the frame owns.
    fake = nullptr;
    const char* was = std::getenv("SDL_VIDEODRIVER");
    // The value is copied because setenv may overwrite the text getenv pointed to. Afterwards the
    // pointer serves only to tell a variable that was set from one that was not.
    const std::string previous = was ? was : "";
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    frame->m_displayOptions.backend = plat::DisplayBackend::Sdl;
    const int opened = frame->InitDisplay();
    // The driver choice is needed only while the display opens. It is undone before the possible
    // skip, so later tests see the environment as it was.
    if (was)
        ::setenv("SDL_VIDEODRIVER", previous.c_str(), 1);
    else
        ::unsetenv("SDL_VIDEODRIVER");
    if (!opened)
        GTEST_SKIP() << "no off-screen SDL video driver";
    frame->ResetGameClock();
    frame->SetGameRunning(1);
    plat::Display* display = frame->GetDisplay();
    // The first frames of the pause show its text (each frame copies the
    // cells marked for it).
    g_appState = kStatePaused;
    // Two passes, because the pause text marks its cells for the following frame; after the second
    // the window's contents have settled.
    for (int pass = 0; pass < 2; ++pass) {
        Advance(17);
        frame->TickPaused();
        display->Present();
    }
    // The baseline is taken once the text is up. Present is still called on each of the next 60
    // passes, and the count must not move, so it counts frames sent and not calls made.
    const int shown = display->PresentCount();
    for (int pass = 0; pass < 60; ++pass) {
        Advance(17);
        frame->TickPaused();
        display->Present();
    }
    EXPECT_EQ(display->PresentCount(), shown);
    // The battlefield drawn in another colour is shown.
    field->colour = 0x07E0;
    // A new colour alone would stay in the back buffer: the cells must be marked for the changed
    // field to be copied to the screen.
    g_map.SetCellFlags(CELL_REDRAW_BOTH);
    Advance(17);
    frame->TickPaused();
    display->Present();
    EXPECT_EQ(display->PresentCount(), shown + 1);
}

TEST(MainFrameMessages, ScreenSaverAndMonitorPowerAreSwallowed)
{
    struct Case {
        unsigned command;
        bool swallowed;
    };
    // 0xF172 differs from 0xF170 only in its low four bits (0xF172 & 0xFFF0 is 0xF170) and must be
    // swallowed too, so the comparison has to disregard those bits. Other commands are passed on.
    for (const Case& c : {Case{0xF140, true}, Case{0xF170, true}, Case{0xF172, true}, Case{0xF060, false},
                          Case{0xF020, false}})
        EXPECT_EQ(CMainFrame::OnSysCommand(c.command), c.swallowed) << std::hex << c.command;
}

}  // namespace
