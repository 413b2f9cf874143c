/*
 * Checks the battlefield view against small hand-built worlds: rectangle clamping, fog and shroud
 * edge codes, sight circles, layered terrain drawing, the minimap and scrolling. The fixtures
 * install a synthetic terrain set, a draw context, and fake unit and effect layers into
 * process-wide globals, and teardown unhooks them again because the fakes live inside the fixture.
 * A typical test lays a field with NewField, writes cell planes directly, draws into a 640 x 480
 * buffer and then reads pixels, cell flags or the fakes' call records. Where results are too large
 * to spell out, they are compared with a plainly written rule, a fresh CMap, a cell-by-cell walk
 * or a picture drawn from scratch. Redraw state matters throughout: two flag bits per cell and a
 * mask that alternates between them decide which cells a frame paints.
 */
#include "battlefield/view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "support/ascii_map.h"
#include "support/ground_providers.h"
#include "battlefield/move_cost.h"
#include "battlefield/terrain_set.h"
#include "engine/draw16.h"
#include "engine/palette.h"
#include "platform/display.h"
#include "units/unit_table.h"

namespace {

// ---------------------------------------------------------------- fixture set
//
// Every colour table of the fixture set says where a pixel came from: tile
// shade copy k gives 0x1000 * (k + 1) + index, item shade copy k gives
// 0x5000 + 0x1000 * k + index, the unshaded item palette 0x9000 + index.
// Index 0 is colour 0 everywhere (left untouched by mode 14).
uint16_t TileColour(int shade, int index) { return index ? uint16_t(0x1000 * (shade + 1) + index) : 0; }
// The index is at most 255, so it stays in the low two hex digits and the leading digit alone
// names the table. A fogged plain item, copy 2 with index 70, reads 0x7046.
uint16_t ItemColour(int shade, int index) { return index ? uint16_t(0x5000 + 0x1000 * shade + index) : 0; }
uint16_t ItemOwnColour(int index) { return index ? uint16_t(0x9000 + index) : 0; }

// InstallFixtureSet stores the matching top picture at kTallTile - 28, which is 225.
constexpr int kTallTile = 253;          // covers the cell above with tile 225
constexpr int kTallTopIndex = 90;       // lower half of tile 225; upper half index 0
constexpr int kItemPlain = 1;           // 8 x 8 at the cell's top-left, index 70
constexpr int kItemAbove = 2;           // drawn above units, index 71
constexpr int kItemHidden = 3;          // a hidden item, index 72
constexpr int kItemOwnMode = 4;         // draw mode 14 with the unshaded palette, index 73
constexpr uint32_t kWhiteRgb = 0xFFFFFF;

// The picture has no row padding, so the width is passed as the pitch too. A failed Create is
// reported with EXPECT, because gtest's ASSERT macros return without a value and cannot be used in
// a function that returns a CPix.
CPix SolidPix(int w, int h, uint8_t index)
{
    std::vector<uint8_t> px(size_t(w) * h, index);
    CPix p;
    EXPECT_EQ(p.Create(w, h, px.data(), w, nullptr, PIX_RAW), 1);
    return p;
}

// A 32 x 32 gradient that is set in the quadrants of the corner bits of n.
CPix QuadrantPix(int n)
{
    std::vector<uint8_t> px(32 * 32, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // The upper half starts from 1 and the lower half from 4, and the right half shifts
            // that left by one: top-left 1, top-right 2, bottom-left 4, bottom-right 8. So n = 5
            // fills the left half and n = 8 only the bottom-right quadrant. The corner codes in
            // the edge plane use the same numbering.
            const int bit = (y < 16 ? 1 : 4) << (x < 16 ? 0 : 1);
            px[y * 32 + x] = (n & bit) ? 1 : 0;
        }
    CPix p;
    EXPECT_EQ(p.Create(32, 32, px.data(), 32, nullptr, PIX_RAW), 1);
    return p;
}

// Rebuilds the shared terrain set from nothing, so that a test may change tiles or colours without
// affecting the next one. Pictures hold palette indices, and the tables filled first turn an index
// into a colour that names its table. Tile 0 gets no picture, which the empty-cell test relies on.
void InstallFixtureSet()
{
    TerrainSet& ts = g_terrainSet;
    ts.Reset();
    for (int i = 0; i < 256; ++i) {
        for (int k = 0; k < kTerrainShadeCount; ++k) {
            ts.m_tileShades[k].m_pixels[i] = TileColour(k, i);
            ts.m_itemShades[k].m_pixels[i] = ItemColour(k, i);
        }
        ts.m_itemPal.m_pixels[i] = ItemOwnColour(i);
        // The plain tile palette equals shade copy 0, so a pixel cannot tell these two apart. The
        // item palette does differ from item copy 0, which lets a test prove that the unshaded one
        // was used.
        ts.m_tilePal.m_pixels[i] = TileColour(0, i);
    }
    // Tiles 1..60: solid, index = code, minimap colour white.
    for (int c = 1; c <= 60; ++c) {
        ts.m_tiles[c].m_pix = SolidPix(32, 32, uint8_t(c));
        ts.m_tiles[c].SetColourRgb(kWhiteRgb);
    }
    // The tall tile's own body uses index 100, which no other fixture picture has, so it can be
    // told from its top (90) and from tiles 1 to 60.
    ts.m_tiles[kTallTile].m_pix = SolidPix(32, 32, 100);
    std::vector<uint8_t> top(32 * 32, 0);
    // Rows 16 to 31 get the visible index and rows 0 to 15 stay 0. One drawn top therefore shows
    // both cases: the tile beneath remains in the upper half and is covered in the lower half.
    std::fill(top.begin() + 16 * 32, top.end(), uint8_t(kTallTopIndex));
    ts.m_tiles[kTallTile - 28].m_pix.Create(32, 32, top.data(), 32, nullptr, PIX_RAW);

    ts.m_items[kItemPlain].m_pix = SolidPix(8, 8, 70);
    // Colours are given as 0xRRGGBB. This blue is expected as 0x001F on the 5-6-5 minimap, and the
    // hidden item's red as 0xF800.
    ts.m_items[kItemPlain].SetColourRgb(0x0000FF);
    ts.m_items[kItemAbove].m_pix = SolidPix(8, 8, 71);
    ts.m_items[kItemAbove].m_kind = ITEM_ABOVE_UNITS;
    ts.m_items[kItemHidden].m_pix = SolidPix(8, 8, 72);
    ts.m_items[kItemHidden].m_kind = ITEM_HIDDEN;
    ts.m_items[kItemHidden].SetColourRgb(0xFF0000);
    ts.m_items[kItemOwnMode].m_pix = SolidPix(8, 8, 73);
    ts.m_items[kItemOwnMode].m_drawMode = 14;
    // Gradient n is the mask for edge code n, so a cell's code can be read back by probing its
    // four quadrants.
    for (int n = 0; n < kTerrainGradientCount; ++n) ts.m_gradients[n] = QuadrantPix(n);
}

// ---------------------------------------------------------------- fakes

MapDrawContext g_ctx;
// Hands out the current g_ctx by value, so a test changes options by assigning to g_ctx before it
// draws.
MapDrawContext TestDrawContext() { return g_ctx; }

// The defaults describe an ordinary visible unit of player 1. On the minimap, footprint 8 is
// expected as a 2 x 2 block and footprint 16 as a single pixel.
struct FakeUnit {
    int owner = 1;
    bool visible = true;
    bool stealthed = false;
    bool selected = false;
    int footprint = 8;
};

// Units by id with settable answers; records what the renderer asks of them.
class FakeUnits : public MapUnitLayer {
public:
    std::map<int, FakeUnit> units;
    std::vector<int> drawn;
    std::vector<std::pair<int, int>> revealed;
    int paths = 0;
    // Zero means that Draw paints nothing, so colour 0 cannot be used as the test paint.
    uint16_t paint = 0;  // when set, Draw fills the pixel at (paintX, paintY)
    int paintX = 0, paintY = 0;

    // An id that was never registered answers with the defaults: owned by player 1 and visible.
    // Drawing tests can thus put a bare id into a plane without describing the unit. The fallback
    // is static so that the returned reference stays valid.
    const FakeUnit& Get(int id) const
    {
        static const FakeUnit none;
        auto it = units.find(id);
        return it == units.end() ? none : it->second;
    }
    std::string steps;   // L labels laid out, u unit drawn, p path, W labels written
    MapRect markOnLayout{};   // map pixels the layout marks for redrawing (none when empty)
    void Draw(int id) override
    {
        drawn.push_back(id);
        steps += 'u';
        if (paint) CDraw16::FillRect(paintX, paintY, 1, 1, paint);
    }
    void LayOutLabels() override
    {
        steps += 'L';
        // The default rectangle has right equal to left and marks nothing. Map rectangles include
        // their right edge, but this test still treats a rectangle one pixel wide as empty, so a
        // test must give one at least two pixels wide.
        if (markOnLayout.right > markOnLayout.left) g_map.InvalidateRect(markOnLayout, CELL_REDRAW_BOTH);
    }
    void DrawLabels() override { steps += 'W'; }
    bool IsVisibleTo(int id, int) const override { return Get(id).visible; }
    // Only records the call and leaves the unit's visible answer as it was. The same unit may
    // therefore be reported several times, and tests sort the list and drop duplicates before
    // comparing.
    void RevealTo(int id, int player) override { revealed.push_back({id, player}); }
    bool IsStealthed(int id) const override { return Get(id).stealthed; }
    bool IsSelected(int id) const override { return Get(id).selected; }
    int Owner(int id) const override { return Get(id).owner; }
    int Footprint(int id) const override { return Get(id).footprint; }
    uint16_t PlayerColour(int player) const override { return uint16_t(0xA000 + player); }
    void DrawLocalPath() override
    {
        ++paths;
        steps += 'p';
    }
};

class FakeEffects : public MapEffectLayer {
public:
    std::vector<int> drawn;
    int clears = 0;
    void ClearDrawnFlags() override { ++clears; }
    void Draw(int slot) override { drawn.push_back(slot); }
};

// A 640 x 480 pixel buffer published in g_drawState as if locked.
class Canvas {
public:
    // The fill value 0x7777 marks pixels nobody has drawn. Fixture colours keep their low three
    // hex digits at 0x0FF or below, so none of them can equal it.
    Canvas() : m_pixels(640 * 480, 0x7777)
    {
        g_drawState.surface = m_pixels.data();
        EXPECT_EQ(CDraw16::SetSurface(640, 480, 640), 1);
    }
    // Clears the published pointer before the buffer is freed. It does so unconditionally, so two
    // canvases must not be alive at once: destroying either would leave the other unpublished.
    // Tests that need several give each its own scope.
    ~Canvas() { g_drawState.surface = nullptr; }
    uint16_t At(int x, int y) const { return m_pixels[size_t(y) * 640 + x]; }
    void Fill(uint16_t v) { std::fill(m_pixels.begin(), m_pixels.end(), v); }

private:
    std::vector<uint16_t> m_pixels;
};

// A new battlefield of w x h cells of tile 1, view at (0, 0), nothing hidden.
void NewField(int w, int h, int tile = 1)
{
    g_map.ClearPlanes();
    g_map.m_width = w;
    g_map.m_height = h;
    // Starting from bit A means that the first page-flipping frame, which toggles before it
    // paints, uses bit B.
    g_map.m_redrawMask = CELL_REDRAW_A;
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) g_map.m_tiles[MapIndex(x, y)] = uint16_t(tile);
    g_map.SetViewRect(MapRect{0, 0, 639, 479});
    // Right and bottom are inclusive, so -1 gives a width and height of zero: there is no minimap
    // until a test asks for one.
    g_map.SetMinimapRect(MapRect{0, 0, -1, -1});
    g_map.ScrollTo(0, 0);
}

// Gives each test a fresh 20 x 15 field, exactly the 640 x 480 view in cells of 32 pixels, with
// the fake layers hooked in. The map, terrain set, unit table and draw context are global, so
// SetUp and TearDown both reset what the tests touch.
class ViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These are the red, green and blue masks of a 5-6-5 pixel. The literal minimap colours
        // expected below, such as 0xF800 and 0xBDF8, hold only for this layout.
        BuildPixelTables(nullptr, 0xF800, 0x07E0, 0x001F);
        InstallFixtureSet();
        g_unitTable.ClearAll();
        g_ctx = MapDrawContext{};
        SetMapDrawContextProvider(&TestDrawContext);
        SetMapUnitLayer(&units);
        SetMapEffectLayer(&effects);
        SetMapScrollTarget(MapScrollTarget{});
        NewField(20, 15);
    }
    void TearDown() override
    {
        // The map would otherwise keep pointers to units and effects, which are members of the
        // fixture and are destroyed right after this.
        SetMapDrawContextProvider(nullptr);
        SetMapUnitLayer(nullptr);
        SetMapEffectLayer(nullptr);
        SetMapScrollTarget(MapScrollTarget{});
        g_unitTable.ClearAll();
        g_map.ClearPlanes();
        g_map.m_width = g_map.m_height = 0;
        g_terrainSet.Reset();
    }
    TestEffectFlags noEffects;   // no cell holds an effect whose flags matter
    // Draws every cell of the view once (battle) into the canvas.
    void DrawAll(bool editor = false)
    {
        // Marks both bits because the frame toggles the mask before painting. With both set, each
        // cell is painted whichever bit becomes current.
        g_map.SetCellFlags(CELL_REDRAW_BOTH);
        if (editor)
            g_map.DrawDirtyTerrain(1);
        else
            g_map.DrawTerrain(1);
    }

    FakeUnits units;
    FakeEffects effects;
};

// ---------------------------------------------------------------- rectangles

TEST_F(ViewTest, ClampTable)
{
    struct Case {
        const char* what;
        int fieldW, fieldH;
        MapRect view;
        int scrollX, scrollY;  // asked of ScrollTo
        int cols, rows, wantX, wantY;
    } cases[] = {
        {"view wider than the field", 10, 8, {0, 0, 639, 479}, 3, 3, 10, 8, 0, 0},
        {"negative scroll", 64, 64, {0, 0, 639, 479}, -5, -9, 20, 15, 0, 0},
        {"too large a scroll", 64, 64, {0, 0, 639, 479}, 1000, 1000, 20, 15, 44, 49},
        {"inside", 64, 64, {0, 0, 639, 479}, 7, 11, 20, 15, 7, 11},
        {"view off the screen's left", 64, 64, {-100, -40, 319, 239}, 70, 0, 10, 7, 54, 0},
        {"one cell wide field", 1, 40, {0, 0, 639, 479}, 5, 30, 1, 15, 0, 25},
    };
    for (const Case& c : cases) {
        NewField(c.fieldW, c.fieldH);
        g_map.SetViewRect(c.view);
        EXPECT_GE(g_map.m_viewLeft, 0) << c.what;
        EXPECT_EQ(g_map.m_viewCols, c.cols) << c.what;
        EXPECT_EQ(g_map.m_viewRows, c.rows) << c.what;
        EXPECT_EQ(g_map.ScrollTo(c.scrollX, c.scrollY), 1) << c.what;
        EXPECT_EQ(g_map.m_scrollX, c.wantX) << c.what;
        EXPECT_EQ(g_map.m_scrollY, c.wantY) << c.what;
        EXPECT_EQ(g_map.m_scrollXPx, c.wantX * 32) << c.what;
        EXPECT_GE(g_map.m_miniOriginX, 0) << c.what;
    }

    // A view still sized for a larger field (20 x 15 on 10 x 8, before the
    // view is set again) scrolls to 0 instead of a negative position.
    NewField(10, 8);
    // The plain limit would be 10 - 20 = -10 here, so the lower bound of 0 has to win over the
    // upper one. ScrollBy must obey the same limit as ScrollTo.
    g_map.m_viewCols = 20;
    g_map.m_viewRows = 15;
    g_map.ScrollTo(4, 4);
    EXPECT_EQ(g_map.m_scrollX, 0);
    EXPECT_EQ(g_map.m_scrollY, 0);
    g_map.ScrollBy(3, 0);
    EXPECT_EQ(g_map.m_scrollX, 0);

    // Without a battlefield nothing scrolls.
    NewField(0, 0);
    // The return value 0 separates having no field from a scroll that was clamped, which still
    // returns 1.
    EXPECT_EQ(g_map.ScrollTo(1, 1), 0);
    EXPECT_EQ(g_map.ScrollBy(1, 0), 0);
}

// A minimap wider than the field shrinks to one pixel per column and is centred: (100 - 64) / 2 =
// 18 gives left 518, and (80 - 3) / 2 = 38, cut down from 38.5, gives 598. A minimap smaller than
// the field keeps its size and shows a window that must stay inside the field.
TEST_F(ViewTest, MinimapRectangleAndPoints)
{
    struct Case {
        const char* what;
        int fieldW, fieldH;
        MapRect rect;
        int left, top, width, height;
    } cases[] = {
        {"100 pixels for 64 columns", 64, 64, {500, 300, 599, 363}, 518, 300, 64, 64},
        {"narrow field", 3, 128, {560, 400, 639, 479}, 598, 400, 3, 80},
        {"smaller than the field", 128, 128, {10, 20, 73, 83}, 10, 20, 64, 64},
        {"off the screen", 16, 16, {700, -5, 715, 10}, 639, 0, 16, 16},
    };
    for (const Case& c : cases) {
        NewField(c.fieldW, c.fieldH);
        g_map.SetMinimapRect(c.rect);
        EXPECT_EQ(g_map.m_miniLeft, c.left) << c.what;
        EXPECT_EQ(g_map.m_miniTop, c.top) << c.what;
        EXPECT_EQ(g_map.m_miniWidth, c.width) << c.what;
        EXPECT_EQ(g_map.m_miniHeight, c.height) << c.what;
        EXPECT_GE(g_map.m_miniOriginX, 0) << c.what;
        EXPECT_LE(g_map.m_miniOriginX + g_map.m_miniWidth, c.fieldW) << c.what;
        EXPECT_LE(g_map.m_miniOriginY + g_map.m_miniHeight, c.fieldH) << c.what;
    }

    // Setting the rectangle from itself (as a load does) keeps it.
    NewField(128, 128);
    g_map.SetMinimapRect(MapRect{10, 20, 73, 83});
    // Repeated three times because a mix-up between inclusive edges and widths would shrink or
    // shift the rectangle a little on each round.
    for (int i = 0; i < 3; ++i) g_map.SetMinimapRect(g_map.GetMinimapRect());
    EXPECT_EQ(g_map.m_miniLeft, 10);
    EXPECT_EQ(g_map.m_miniWidth, 64);
    EXPECT_EQ(g_map.m_miniHeight, 64);

    // The minimap follows the view: origin = view centre - half the minimap.
    NewField(128, 128);
    g_map.SetMinimapRect(MapRect{10, 20, 73, 83});
    // Half the 20 x 15 view is 10 and 7 in whole cells, and half the minimap is 32, so the origin
    // becomes (38, 45). The scroll is far enough from the borders for no clamping to hide an
    // error.
    g_map.ScrollTo(60, 70);
    EXPECT_EQ(g_map.m_miniOriginX, 60 + 10 - 32);
    EXPECT_EQ(g_map.m_miniOriginY, 70 + 7 - 32);
    // Minimap pixel (5, 2) is cell (43, 47). The answer is that cell's centre in map pixels,
    // (1392, 1520), hence the added 16.
    MapPoint p = g_map.MinimapToMapPoint(10 + 5, 20 + 2);
    EXPECT_EQ(p.x, (g_map.m_miniOriginX + 5) * 32 + 16);
    EXPECT_EQ(p.y, (g_map.m_miniOriginY + 2) * 32 + 16);
    // The rectangle covers x from 10 to 73, so 9 and 74 are the first pixels outside it on either
    // side. An x of -1 reports a miss.
    p = g_map.MinimapToMapPoint(9, 20);
    EXPECT_EQ(p.x, -1);
    EXPECT_EQ(g_map.MinimapToMapPoint(74, 20).x, -1);

    // Centring on a minimap point puts that cell in the middle of the view.
    const int ox = g_map.m_miniOriginX, oy = g_map.m_miniOriginY;
    EXPECT_EQ(g_map.CenterOnMinimapPoint(10 + 40, 20 + 30), 1);
    EXPECT_EQ(g_map.m_scrollX, ox + 40 - 10);
    EXPECT_EQ(g_map.m_scrollY, oy + 30 - 7);
    EXPECT_EQ(g_map.CenterOnMinimapPoint(0, 0), 0);
}

TEST_F(ViewTest, InvalidateViewRectTakesScreenCoordinates)
{
    NewField(64, 64);
    g_map.SetViewRect(MapRect{16, 8, 16 + 319, 8 + 255});
    g_map.ScrollTo(10, 20);
    g_map.ClearCellFlags(CELL_REDRAW_BOTH);
    // Screen (16 + 32, 8) is the view's second column, first row.
    g_map.InvalidateViewRect(MapRect{48, 8, 48 + 31, 8 + 31}, CELL_REDRAW_B);
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 64; ++y)
            EXPECT_EQ(g_map.GetCellFlags(x, y) & CELL_REDRAW_BOTH, (x == 11 && y == 20) ? CELL_REDRAW_B : 0)
                << x << "," << y;
    EXPECT_EQ(g_map.ViewRectHasFlags(MapRect{48, 8, 50, 10}, CELL_REDRAW_B), 1);
    EXPECT_EQ(g_map.ViewRectHasFlags(MapRect{16, 8, 20, 10}, CELL_REDRAW_B), 0);
}

// ---------------------------------------------------------------- shroud and fog

// The corner rule written out plainly, for one bit.
int ReferenceCode(const std::vector<uint8_t>& flags, int w, int h, int x, int y, int bit)
{
    const auto has = [&](int cx, int cy) {
        cx = std::max(0, std::min(cx, w - 1));
        cy = std::max(0, std::min(cy, h - 1));
        return (flags[size_t(cx) * h + cy] & bit) != 0;
    };
    if (!has(x, y)) return 0;
    int code = 0;
    const int sx[4] = {-1, 1, -1, 1}, sy[4] = {-1, -1, 1, 1};
    for (int c = 0; c < 4; ++c)
        if (has(x + sx[c], y) && has(x, y + sy[c]) && has(x + sx[c], y + sy[c])) code |= 1 << c;
    return code;
}

TEST_F(ViewTest, EdgeCodesMatchTheCornerRuleOnRandomPatterns)
{
    // The seed is fixed, so a failure repeats with the same pattern.
    std::mt19937 rng(1234);
    const int sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {13, 7}, {40, 33}, {128, 128}};
    for (const auto& size : sizes) {
        for (int density : {30, 60, 85}) {
            const int w = size[0], h = size[1];
            NewField(w, h);
            std::vector<uint8_t> flags(size_t(w) * h);
            for (int x = 0; x < w; ++x)
                for (int y = 0; y < h; ++y) {
                    uint8_t f = 0;
                    if (int(rng() % 100) < density) f |= CELL_FOG;
                    if (int(rng() % 100) < density) f |= CELL_SHROUD;
                    flags[size_t(x) * h + y] = f;
                    g_map.m_cellFlags[MapIndex(x, y)] = f;
                    // Old edge codes are filled with noise, so a cell the update skipped would
                    // most likely show a wrong code.
                    g_map.m_edges[MapIndex(x, y)] = uint8_t(rng());
                }
            // The planes beyond the battlefield hold rubbish too.
            std::vector<uint8_t> plane(kMapPlaneSize);
            for (int x = 0; x < kMapMaxCells; ++x)
                for (int y = 0; y < kMapMaxCells; ++y) {
                    const int i = MapIndex(x, y);
                    if (x >= w || y >= h) {
                        g_map.m_cellFlags[i] = uint8_t(rng() & (CELL_FOG | CELL_SHROUD));
                        g_map.m_edges[i] = uint8_t(rng());
                    }
                    plane[size_t(i)] = g_map.m_cellFlags[i];
                }
            g_map.UpdateShroudEdges();
            for (int x = 0; x < w; ++x)
                for (int y = 0; y < h; ++y) {
                    const int fog = ReferenceCode(flags, w, h, x, y, CELL_FOG);
                    const int shroud = ReferenceCode(flags, w, h, x, y, CELL_SHROUD);
                    const int i = MapIndex(x, y);
                    // Fog takes the low four bits and shroud the high four. Fog code 5 with shroud
                    // code 3 would be stored as 0x35. ASSERT stops at the first wrong cell instead
                    // of reporting thousands.
                    ASSERT_EQ(g_map.m_edges[i], fog | shroud << 4) << w << "x" << h << " at " << x << "," << y;
                    // A cell whose code comes out as 0 has no hidden corner left to draw, so its
                    // flag has to be gone as well.
                    EXPECT_EQ((g_map.m_cellFlags[i] & CELL_FOG) != 0, fog != 0);
                    EXPECT_EQ((g_map.m_cellFlags[i] & CELL_SHROUD) != 0, shroud != 0);
                }
            // A cell beyond the battlefield keeps its own bits and reads its
            // neighbours held to the battlefield.
            for (int x = 0; x < kMapMaxCells; ++x)
                for (int y = 0; y < kMapMaxCells; ++y) {
                    if (x < w && y < h) continue;
                    const auto held = [&](int cx, int cy) {
                        return plane[size_t(MapIndex(std::clamp(cx, 0, w - 1), std::clamp(cy, 0, h - 1)))];
                    };
                    const int self = plane[size_t(MapIndex(x, y))];
                    int codes = 0;
                    const int sx[4] = {-1, 1, -1, 1}, sy[4] = {-1, -1, 1, 1};
                    // Works on both flags at once: the AND of the four cells keeps a bit only
                    // where all of them have it, then bit 0 (fog) or bit 1 (shroud) is picked out.
                    // Corner c goes to position 4 * bit + c, so shroud at the bottom-right corner
                    // is 1 << 7.
                    for (int bit = 0; bit < 2; ++bit)
                        for (int c = 0; c < 4; ++c)
                            if ((self & held(x + sx[c], y) & held(x, y + sy[c]) & held(x + sx[c], y + sy[c])) >> bit & 1)
                                codes |= 1 << (4 * bit + c);
                    const int i = MapIndex(x, y);
                    ASSERT_EQ(g_map.m_edges[i], codes) << w << "x" << h << " beyond, at " << x << "," << y;
                    EXPECT_EQ(g_map.m_cellFlags[i] & (CELL_FOG | CELL_SHROUD),
                              self & ((codes & 0x0f ? CELL_FOG : 0) | (codes & 0xf0 ? CELL_SHROUD : 0)));
                }
        }
    }
}

// Passes of the battle's visibility with viewers walking about, into the
// corners and along the borders: after each pass the fog, shroud and edge
// codes of all 128 x 128 cells are those a first pass over the same cells
// gives, also when the battle changes the planes between passes (the
// uplink's uncovering, edge codes wiped) or the battlefield's size.
TEST_F(ViewTest, EdgesAfterEachPassEqualAFirstPassOverTheSameCells)
{
    std::mt19937 rng(99);
    const int sizes[][2] = {{13, 7}, {40, 33}, {128, 128}, {1, 9}};
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        NewField(w, h);
        std::fill(std::begin(g_map.m_cellFlags), std::end(g_map.m_cellFlags), uint8_t(CELL_FOG | CELL_SHROUD));
        struct Viewer {
            int x, y, radius;
        };
        std::vector<Viewer> viewers;
        for (int id = 1; id <= 5; ++id) {
            units.units[id].owner = 1;
            viewers.push_back({int(rng() % w), int(rng() % h), 2 + int(rng() % 5)});
        }
        for (int pass = 0; pass < 40; ++pass) {
            SCOPED_TRACE(pass);
            // The periodic pass: everything fogged again, then seen anew.
            for (uint8_t& f : g_map.m_cellFlags)
                if (!(f & CELL_FOG)) f |= CELL_FOG | CELL_REDRAW_BOTH;
            for (int v = 0; v < int(viewers.size()); ++v) {
                Viewer& viewer = viewers[v];
                // Each viewer moves by -2 to 2 cells on either axis, and the clamp makes it linger
                // at borders and in corners, where neighbours are held to the field.
                viewer.x = std::clamp(viewer.x + int(rng() % 5) - 2, 0, w - 1);
                viewer.y = std::clamp(viewer.y + int(rng() % 5) - 2, 0, h - 1);
                g_map.RevealCircle(viewer.x, viewer.y, viewer.radius, v + 1);
            }
            // Lifts the shroud from the whole plane behind the update's back. Codes remembered
            // from pass 16 are then wrong even in cells no viewer came near.
            if (pass == 17) {
                for (uint8_t& f : g_map.m_cellFlags) f = uint8_t((f & ~CELL_SHROUD) | CELL_REDRAW_BOTH);
            }
            // Wipes the stored codes while the flags stay, so an update that only looked for
            // changed flags would leave zeros behind.
            if (pass == 23) std::fill(std::begin(g_map.m_edges), std::end(g_map.m_edges), uint8_t(0));
            if (pass == 29) {
                // The same planes on a battlefield one column narrower.
                g_map.m_width = std::max(1, w - 1);
                for (Viewer& viewer : viewers) viewer.x = std::min(viewer.x, g_map.m_width - 1);
            }
            // A new CMap has no earlier pass to remember, which makes its result the reference.
            // The flags and codes must be copied before g_map is updated, since the update
            // rewrites both planes. The object is held on the heap because its planes are large.
            auto first = std::make_unique<CMap>();
            first->m_width = g_map.m_width;
            first->m_height = g_map.m_height;
            std::copy(std::begin(g_map.m_cellFlags), std::end(g_map.m_cellFlags), first->m_cellFlags);
            std::copy(std::begin(g_map.m_edges), std::end(g_map.m_edges), first->m_edges);
            first->UpdateShroudEdges();
            g_map.UpdateShroudEdges();
            // Whole planes are compared, so redraw marks and cells beyond the field have to agree
            // as well as fog and shroud.
            ASSERT_EQ(std::memcmp(g_map.m_cellFlags, first->m_cellFlags, sizeof first->m_cellFlags), 0);
            ASSERT_EQ(std::memcmp(g_map.m_edges, first->m_edges, sizeof first->m_edges), 0);
        }
    }
}

// The shrouded block covers cells 2 to 5 on both axes. At (2, 2) only the bottom-right corner has
// all its neighbours hidden, which is bit 8 and so 0x80. At (5, 3) the two left corners count, 1 +
// 4 = 5, which gives 0x50. The lone fogged cell has no complete corner, so its code is 0 and its
// flag is dropped.
TEST_F(ViewTest, EdgeUpdateDropsLoneCellsAndMarksChanges)
{
    NewField(10, 10);
    // A 4 x 4 shrouded block and one lone fogged cell.
    for (int x = 2; x < 6; ++x)
        for (int y = 2; y < 6; ++y) g_map.m_cellFlags[MapIndex(x, y)] = CELL_SHROUD;
    g_map.m_cellFlags[MapIndex(8, 8)] = CELL_FOG;
    g_map.UpdateShroudEdges();
    EXPECT_EQ(g_map.m_cellFlags[MapIndex(8, 8)] & CELL_FOG, 0) << "a lone hidden cell becomes visible";
    EXPECT_EQ(g_map.m_edges[MapIndex(3, 3)], 0xF0) << "inside the hidden area";
    EXPECT_EQ(g_map.m_edges[MapIndex(2, 2)], 0x80) << "top-left corner of the area";
    EXPECT_EQ(g_map.m_edges[MapIndex(5, 3)], 0x50) << "right edge of the area";
    // The flags were assigned without redraw bits above, so these marks can only come from the
    // update.
    EXPECT_EQ(g_map.m_cellFlags[MapIndex(3, 3)] & CELL_REDRAW_BOTH, CELL_REDRAW_BOTH);

    // Unchanged codes do not mark again.
    g_map.ClearCellFlags(CELL_REDRAW_BOTH);
    g_map.UpdateShroudEdges();
    EXPECT_EQ(g_map.RectHasFlags(MapRect{0, 0, 319, 319}, CELL_REDRAW_BOTH), 0);
}

// The flags of a w x h field as a picture: '#' shroud and fog, 's' shroud
// only, 'f' fog only, '.' clear.
std::string FlagPicture(int w, int h)
{
    std::string out;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int f = g_map.GetCellFlags(x, y) & (CELL_FOG | CELL_SHROUD);
            out += f == 3 ? '#' : f == CELL_SHROUD ? 's' : f == CELL_FOG ? 'f' : '.';
        }
        out += '\n';
    }
    return out;
}

// Assigns the flags instead of adding to them, so old redraw marks go too, and marks found later
// belong to the reveal under test.
void HideAll(int w, int h)
{
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) g_map.m_cellFlags[MapIndex(x, y)] = CELL_FOG | CELL_SHROUD;
}

TEST_F(ViewTest, SightCircles)
{
    NewField(11, 11);
    units.units[1].owner = 1;
    HideAll(11, 11);
    // Finding no character other than '#' and the line break means that no cell lost either flag,
    // the centre included.
    g_map.RevealCircle(5, 5, 0, 1);
    EXPECT_EQ(FlagPicture(11, 11).find_first_not_of("#\n"), std::string::npos) << "radius 0 changes nothing";

    // The circle has two zones: inner cells lose fog and shroud, while those on the rim lose only
    // the shroud and stay fogged. With radius 1 just the centre is clear and its four direct
    // neighbours form the rim.
    g_map.RevealCircle(5, 5, 1, 1);
    EXPECT_EQ(FlagPicture(11, 11),
              "###########\n"
              "###########\n"
              "###########\n"
              "###########\n"
              "#####f#####\n"
              "####f.f####\n"
              "#####f#####\n"
              "###########\n"
              "###########\n"
              "###########\n"
              "###########\n");
    EXPECT_EQ(g_map.GetCellFlags(5, 5) & CELL_REDRAW_BOTH, CELL_REDRAW_BOTH);
    EXPECT_EQ(g_map.GetCellFlags(5, 4) & CELL_REDRAW_BOTH, CELL_REDRAW_BOTH);

    HideAll(11, 11);
    // Around (5, 5) a cell at offset (3, 2) is fully clear, those at (4, 0), (4, 1) and (3, 3)
    // belong to the rim, and (4, 2) is outside.
    g_map.RevealCircle(5, 5, 4, 1);
    EXPECT_EQ(FlagPicture(11, 11),
              "###########\n"
              "####fff####\n"
              "##f.....f##\n"
              "##.......##\n"
              "#f.......f#\n"
              "#f.......f#\n"
              "#f.......f#\n"
              "##.......##\n"
              "##f.....f##\n"
              "####fff####\n"
              "###########\n");

    // At the border the circle is limited to the battlefield.
    HideAll(11, 11);
    // Most of this circle lies at negative coordinates. The far corner staying hidden shows that
    // nothing wrapped round to the other side of the field.
    g_map.RevealCircle(0, 0, 3, 1);
    EXPECT_EQ(g_map.GetCellFlags(0, 0) & (CELL_FOG | CELL_SHROUD), 0);
    EXPECT_EQ(g_map.GetCellFlags(10, 10) & (CELL_FOG | CELL_SHROUD), CELL_FOG | CELL_SHROUD);
}

// Two reasons for seeing nothing are kept apart here: a smoke cell inside the circle keeps both
// its flags, and a ground unit inside the circle is not revealed when the line from the viewer is
// blocked.
TEST_F(ViewTest, SmokeKeepsItsCellsFlagsAndUnitsAreSpottedBySight)
{
    // Viewer S at (0, 0), a ground unit behind the tree and one in the open,
    // an airborne unit behind the tree.
    LoadAsciiMap(R"(
        S..T.
        .....
        .....
    )");
    TestUnit* viewer = PlaceTestUnit({.id = 1, .cell = {0, 0}, .player = 1});
    viewer->view_range = 8;
    PlaceTestUnit({.id = 2, .cell = {4, 0}, .player = 2});
    PlaceTestUnit({.id = 3, .cell = {0, 2}, .player = 2});
    g_map.m_airUnits[MapIndex(4, 1)] = 4;
    units.units[1].owner = 1;
    // The enemies start unseen by everyone, since a unit that already counts as visible would not
    // need revealing.
    for (int id : {2, 3, 4}) units.units[id] = FakeUnit{.owner = 2, .visible = false};

    static constexpr int kSmokeSlot = 9;
    // The slot is static constexpr so that the lambda can use it without a capture. It reports the
    // concealing flag for that slot alone.
    SetEffectFlagsProvider([](int slot) { return slot == kSmokeSlot ? kEffectConcealsFlag : 0; });
    g_map.m_lowEffects[MapIndex(1, 1)] = kSmokeSlot;
    HideAll(5, 3);

    g_map.RevealCircle(0, 0, 6, 1);
    EXPECT_EQ(g_map.GetCellFlags(1, 1) & (CELL_FOG | CELL_SHROUD), CELL_FOG | CELL_SHROUD) << "smoke";
    EXPECT_EQ(g_map.GetCellFlags(1, 0) & (CELL_FOG | CELL_SHROUD), 0);
    EXPECT_EQ(g_map.GetCellFlags(2, 2) & (CELL_FOG | CELL_SHROUD), 0);

    // The pairs hold a unit id and the player it is revealed to. The second number is 1 because
    // viewer 1 belongs to player 1.
    const std::vector<std::pair<int, int>> want = {{3, 1}, {4, 1}};
    std::vector<std::pair<int, int>> got = units.revealed;
    std::sort(got.begin(), got.end());
    got.erase(std::unique(got.begin(), got.end()), got.end());
    EXPECT_EQ(got, want) << "the open unit and the flyer; not the unit behind the tree";

    // Spotting reveals the same units without touching any flag.
    HideAll(5, 3);
    units.revealed.clear();
    // Spotting goes through the same sight rules but must leave the planes as they were, so the
    // picture stays wholly hidden while the list of units matches.
    g_map.SpotUnitsInCircle(0, 0, 6, 1);
    EXPECT_EQ(FlagPicture(5, 3), "#####\n#####\n#####\n");
    got = units.revealed;
    std::sort(got.begin(), got.end());
    got.erase(std::unique(got.begin(), got.end()), got.end());
    EXPECT_EQ(got, want);
}

// Units that become visible when revealed, and answer what line of sight
// asks of them.
class SightUnits : public MapUnitLayer {
public:
    struct Unit {
        int owner = 1;
        MapPoint cell{0, 0};
        bool airborne = false;
        int range = 0;
        // Player p uses bit p - 1, so 5 means seen by players 1 and 3. Players outside 1 to 8 have
        // no bit, and both methods check that range before shifting.
        unsigned seenBy = 0;   // player bits
    };
    std::map<int, Unit> units;
    std::set<std::pair<int, int>> revealed;
    // A unit that, once revealed, lays its id over another cell (as a
    // building puts its footprint back into the plane).
    int spreads = 0;
    MapPoint spreadTo{0, 0};

    bool IsVisibleTo(int id, int player) const override
    {
        const Unit& u = units.at(id);
        return player == u.owner || (player >= 1 && player <= 8 && (u.seenBy >> (player - 1) & 1));
    }
    void RevealTo(int id, int player) override
    {
        if (player >= 1 && player <= 8) units.at(id).seenBy |= 1u << (player - 1);
        revealed.insert({id, player});
        // Changes the ground plane in the middle of a sight walk. Units found after this point can
        // depend on it, which is the hard case for a pass that noted the cells in advance.
        if (id == spreads) g_map.m_groundUnits[MapIndex(spreadTo.x, spreadTo.y)] = uint8_t(id);
    }
    int Owner(int id) const override { return units.at(id).owner; }
    MapPoint Cell(int id) const override { return units.at(id).cell; }
    bool IsAirborne(int id) const override { return units.at(id).airborne; }
    int ViewRange(int id) const override { return units.at(id).range; }
};

// A sight pass notes the cells once and takes the circles a column at a
// time: fog, shroud, redraw marks and the units revealed are those of the
// walk, on battlefields of several sizes, with viewers at the borders, in
// and near smoke (which also blocks sight), beyond the largest noted radius
// and near unsettled units; a pass that puts the fog back first gives what
// putting it back before the walk gives.
TEST_F(ViewTest, SightPassGivesTheCellByCellResult)
{
    static constexpr int kSmokeSlot = 9, kDustSlot = 10;
    // Smoke conceals, while dust is an effect without that flag, so a cell must not be treated as
    // smoke merely because it holds an effect.
    SetEffectFlagsProvider([](int slot) { return slot == kSmokeSlot ? kEffectConcealsFlag : 0; });
    std::mt19937 rng(4242);
    const int sizes[][2] = {{13, 7}, {40, 33}, {128, 128}, {64, 100}, {1, 9}};
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        for (int round = 0; round < 6; ++round) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " round " + std::to_string(round));
            NewField(w, h);
            SightUnits sight;
            SetMapUnitLayer(&sight);
            for (int id = 1; id <= 60; ++id) {
                SightUnits::Unit u;
                u.owner = 1 + int(rng() % 3);
                u.cell = {int(rng() % w), int(rng() % h)};
                u.airborne = rng() % 4 == 0;
                // Unit 7 alone gets a radius of 35. The others stay between 1 and 12.
                u.range = id == 7 ? 35 : 1 + int(rng() % 12);
                u.seenBy = unsigned(rng() % 8);
                // Two units may fall on the same cell. The plane then keeps the later id only, but
                // both remain in the map and both still take their sight circles.
                sight.units[id] = u;
                (u.airborne ? g_map.m_airUnits : g_map.m_groundUnits)[MapIndex(u.cell.x, u.cell.y)] = uint8_t(id);
            }
            // Gives 0, 4 or 8 effects depending on round % 3, alternating dust for even k and
            // smoke for odd k.
            for (int k = 0; k < (round % 3) * 4; ++k)
                g_map.m_lowEffects[MapIndex(int(rng() % w), int(rng() % h))] = k % 2 ? kSmokeSlot : kDustSlot;
            // Smoke along the borders, where circles are held to the
            // battlefield.
            if (round % 3 == 2)
                for (int k = 0; k < 2 * (w + h); ++k) {
                    // Chooses one border: 0 the left column, 1 the right column, 2 the top row, 3
                    // the bottom row. The other coordinate is random.
                    const int along = int(rng() % 4);
                    const int x = along == 0 ? 0 : along == 1 ? w - 1 : int(rng() % w);
                    const int y = along == 2 ? 0 : along == 3 ? h - 1 : int(rng() % h);
                    if (rng() % 3 == 0) g_map.m_lowEffects[MapIndex(x, y)] = kSmokeSlot;
                }
            // The mask 0x1B lets bits 0, 1, 3 and 4 vary, so fog and shroud begin in arbitrary
            // combinations, also in cells beyond the field.
            for (int x = 0; x < kMapMaxCells; ++x)
                for (int y = 0; y < kMapMaxCells; ++y) g_map.m_cellFlags[MapIndex(x, y)] = uint8_t(rng() & 0x1B);

            // In odd rounds a hidden ground unit spreads over another unit's
            // cell when revealed: it is unsettled.
            std::vector<int> unsettled;
            if (round % 2) {
                for (auto& [id, u] : sight.units)
                    if (!u.airborne && u.owner != 1 && !sight.spreads) {
                        // The first ground unit not owned by player 1 is taken. Its seenBy is
                        // cleared so that finding it really triggers a reveal, and with that the
                        // spreading.
                        sight.spreads = id;
                        u.seenBy = 0;
                        unsettled.push_back(id);
                    }
                // The loop does not stop at a match, so the target ends up as the cell of the last
                // other ground unit in id order.
                for (const auto& [id, u] : sight.units)
                    if (!u.airborne && id != sight.spreads) sight.spreadTo = u.cell;
            }
            // Everything the walk can change is saved: the ground plane, the flags and the units'
            // seenBy bits. The second run has to start from exactly the same state.
            const auto planeBefore =
                std::vector<uint8_t>(std::begin(g_map.m_groundUnits), std::end(g_map.m_groundUnits));
            const auto flagsBefore = std::vector<uint8_t>(std::begin(g_map.m_cellFlags), std::end(g_map.m_cellFlags));
            const auto unitsBefore = sight.units;
            const bool fogAgain = round >= 3;
            // Runs through the units in ascending id order both times. Units of player 1 uncover
            // cells, while the rest only spot units.
            const auto takeCircles = [&] {
                for (const auto& [id, u] : sight.units)
                    if (u.owner == 1)
                        g_map.RevealCircle(u.cell.x, u.cell.y, u.range, id);
                    else
                        g_map.SpotUnitsInCircle(u.cell.x, u.cell.y, u.range, id);
            };
            // In the walk, fog is put back by a separate call before the circles. In the second
            // run the same wish is passed to BeginSightPass instead, and the results must agree.
            if (fogAgain) g_map.FogAgain();
            takeCircles();
            const auto walkFlags = std::vector<uint8_t>(std::begin(g_map.m_cellFlags), std::end(g_map.m_cellFlags));
            const auto walkRevealed = sight.revealed;
            const auto walkPlane = std::vector<uint8_t>(std::begin(g_map.m_groundUnits), std::end(g_map.m_groundUnits));

            std::copy(flagsBefore.begin(), flagsBefore.end(), g_map.m_cellFlags);
            // Without this, units revealed by the walk would already count as visible and the
            // second run would have fewer to report.
            sight.units = unitsBefore;
            sight.revealed.clear();
            std::copy(planeBefore.begin(), planeBefore.end(), g_map.m_groundUnits);
            g_map.BeginSightPass(round % 2 ? std::span<const int>(unsettled) : std::span<const int>(), fogAgain);
            takeCircles();
            // The noted circles are applied by the end of the pass, so the planes are compared
            // only after this call.
            g_map.EndSightPass();
            EXPECT_TRUE(std::equal(walkFlags.begin(), walkFlags.end(), g_map.m_cellFlags));
            EXPECT_TRUE(std::equal(walkPlane.begin(), walkPlane.end(), g_map.m_groundUnits));
            EXPECT_EQ(sight.revealed, walkRevealed);
            // Guards against an empty success: two runs that both revealed nobody would also be
            // equal.
            EXPECT_FALSE(walkRevealed.empty());
            // sight is destroyed at the end of this round, so the map is pointed back at the
            // fixture's layer first.
            SetMapUnitLayer(&units);
        }
    }
}

// ---------------------------------------------------------------- terrain pixels

// Probes of the four quadrants of a cell's 32 x 32 square (each 8 pixels in
// from the corner, clear of the 8 x 8 items).
struct Quads {
    uint16_t tl, tr, bl, br;
};
Quads ProbeCell(const Canvas& c, int cx, int cy)
{
    const int x = cx * 32, y = cy * 32;
    return Quads{c.At(x + 10, y + 10), c.At(x + 24, y + 8), c.At(x + 8, y + 24), c.At(x + 24, y + 24)};
}

TEST_F(ViewTest, TilesTakeTheirTablesFromFogShroudAndEdges)
{
    // N is shade copy 0 (0x1001), F is copy 2 (0x3001) and B is black. Fog adds 2 to the copy, and
    // the shade level is held to 0 or 1: level 1 in fog gives copy 3, level 7 without fog gives
    // copy 1, and level -3 gives copy 0. For edge 0x35, shroud 3 blackens the top two quadrants
    // and fog 5 covers the left two; shroud wins where they meet, which leaves black, black,
    // fogged, clear.
    const uint16_t N = TileColour(0, 1), F = TileColour(2, 1), B = 0;
    struct Case {
        const char* what;
        bool shroud, fog;
        int shade;
        uint8_t edge;
        Quads want;
    } cases[] = {
        {"clear cell", true, true, 0, 0x00, {N, N, N, N}},
        {"wholly fogged", true, true, 0, 0x0F, {F, F, F, F}},
        {"fog option off", true, false, 0, 0x0F, {N, N, N, N}},
        {"wholly shrouded", true, true, 0, 0xF0, {B, B, B, B}},
        {"shroud option off", false, true, 0, 0xF0, {N, N, N, N}},
        {"fog 5, shroud 3", true, true, 0, 0x35, {B, B, F, N}},
        {"fog 8, no shroud", true, true, 0, 0x08, {N, N, N, F}},
        {"shade level 1", true, true, 1, 0x0F, {TileColour(3, 1), TileColour(3, 1), TileColour(3, 1), TileColour(3, 1)}},
        {"shade level past the copies", true, true, 7, 0x00, {TileColour(1, 1), TileColour(1, 1), TileColour(1, 1), TileColour(1, 1)}},
        {"negative shade level", true, true, -3, 0x00, {N, N, N, N}},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        g_ctx.shroudOn = c.shroud;
        g_ctx.fogOn = c.fog;
        g_ctx.shadeLevel = c.shade;
        // Only the edge code is set, while the cell's fog and shroud flags stay clear. The tile
        // pass is thereby shown to choose its tables by the code.
        g_map.m_edges[MapIndex(2, 1)] = c.edge;
        DrawAll();
        const Quads q = ProbeCell(canvas, 2, 1);
        EXPECT_EQ(q.tl, c.want.tl) << c.what;
        EXPECT_EQ(q.tr, c.want.tr) << c.what;
        EXPECT_EQ(q.bl, c.want.bl) << c.what;
        EXPECT_EQ(q.br, c.want.br) << c.what;
    }
}

TEST_F(ViewTest, ShroudedAndEmptyCellsAreBlack)
{
    Canvas canvas;
    g_ctx.shroudOn = g_ctx.fogOn = true;
    // (3, 3): fully shrouded, with an item, a tall tile below and a unit.
    g_map.m_edges[MapIndex(3, 3)] = 0xF0;
    g_map.m_items[MapIndex(3, 3)] = kItemPlain;
    g_map.m_tiles[MapIndex(3, 4)] = kTallTile;
    g_map.m_groundUnits[MapIndex(3, 3)] = 7;
    g_map.m_lowEffects[MapIndex(3, 3)] = 5;
    // (6, 3): no tile, with an item, a unit and an effect.
    g_map.m_tiles[MapIndex(6, 3)] = 0;
    g_map.m_items[MapIndex(6, 3)] = kItemPlain;
    g_map.m_groundUnits[MapIndex(6, 3)] = 8;
    g_map.m_lowEffects[MapIndex(6, 3)] = 6;
    DrawAll();
    // The probes aim at what could leak through: (0, 0) and (3, 0) lie inside the 8 x 8 item, and
    // row 31 lies in the half that the tall tile's top would cover.
    for (int dy : {0, 31})
        for (int dx : {0, 3, 31}) {
            EXPECT_EQ(canvas.At(3 * 32 + dx, 3 * 32 + dy), 0);
            EXPECT_EQ(canvas.At(6 * 32 + dx, 3 * 32 + dy), 0);
        }
    // Both cells are black, but for different reasons. Full shroud hides the unit and the effect,
    // whereas a cell that merely has no tile still offers them to their layers.
    EXPECT_EQ(units.drawn, std::vector<int>{8}) << "units of the shrouded cell are not offered";
    EXPECT_EQ(effects.drawn, std::vector<int>{6});
}

TEST_F(ViewTest, ItemsTopsAndLayers)
{
    g_ctx.shroudOn = g_ctx.fogOn = true;
    g_map.m_items[MapIndex(1, 1)] = kItemPlain;
    g_map.m_items[MapIndex(2, 1)] = kItemHidden;
    g_map.m_cellFlags[MapIndex(2, 1)] |= CELL_ITEM_HIDDEN;
    g_map.m_items[MapIndex(3, 1)] = kItemOwnMode;
    g_map.m_items[MapIndex(4, 1)] = kItemPlain;
    g_map.m_edges[MapIndex(4, 1)] = 0x0F;  // fogged
    // An item above units over a unit that paints the same pixel.
    g_map.m_items[MapIndex(5, 1)] = kItemAbove;
    g_map.m_groundUnits[MapIndex(5, 1)] = 9;
    units.paint = 0x0BAD;
    // The unit's pixel lies at (1, 1) inside cell (5, 1), under the item's 8 x 8 square, so
    // whichever is drawn later decides its colour.
    units.paintX = 5 * 32 + 1;
    units.paintY = 32 + 1;
    // Tall tiles: below (7, 1), and in the battlefield's last row.
    g_map.m_tiles[MapIndex(7, 2)] = kTallTile;
    // The field has rows 0 to 14, so row 15 exists in the plane but not on the battlefield. If the
    // last row looked below itself for a tall tile, a top would appear in row 14.
    g_map.m_tiles[MapIndex(8, 15)] = kTallTile;  // below the battlefield's last row

    {
        Canvas canvas;
        DrawAll();
        EXPECT_EQ(canvas.At(32 + 1, 32 + 1), ItemColour(0, 70));
        EXPECT_EQ(canvas.At(2 * 32 + 1, 32 + 1), TileColour(0, 1)) << "hidden item absent in battle";
        EXPECT_EQ(canvas.At(3 * 32 + 1, 32 + 1), ItemOwnColour(73)) << "own draw mode, unshaded palette";
        EXPECT_EQ(canvas.At(4 * 32 + 1, 32 + 1), ItemColour(2, 70)) << "fogged item";
        EXPECT_EQ(canvas.At(5 * 32 + 1, 32 + 1), ItemColour(0, 71)) << "above the unit";
        EXPECT_EQ(canvas.At(7 * 32 + 4, 32 + 4), TileColour(0, 1)) << "colour 0 of a top leaves the tile";
        EXPECT_EQ(canvas.At(7 * 32 + 4, 32 + 20), TileColour(0, kTallTopIndex)) << "top over the cell above";
        EXPECT_EQ(canvas.At(7 * 32 + 4, 2 * 32 + 20), TileColour(0, 100)) << "the tall tile itself";
        EXPECT_EQ(canvas.At(8 * 32 + 4, 14 * 32 + 20), TileColour(0, 1)) << "the last row draws no top";
        EXPECT_EQ(units.drawn, std::vector<int>{9});
    }
    {
        Canvas canvas;
        // The editor run uses the same cells and the same context with fog switched on, so any
        // difference from the battle picture comes from the drawing path itself.
        DrawAll(true);
        EXPECT_EQ(canvas.At(2 * 32 + 1, 32 + 1), ItemColour(0, 72)) << "hidden item drawn in the editor";
        EXPECT_EQ(canvas.At(4 * 32 + 1, 32 + 1), ItemColour(0, 70)) << "the editor knows no fog";
        EXPECT_EQ(canvas.At(5 * 32 + 1, 32 + 1), ItemColour(0, 71));
        EXPECT_EQ(canvas.At(7 * 32 + 4, 32 + 20), TileColour(0, kTallTopIndex));
    }
}

TEST_F(ViewTest, UnitsEffectsAndPathAreOfferedInLayers)
{
    Canvas canvas;
    g_map.m_groundUnits[MapIndex(1, 1)] = 3;
    g_map.m_airUnits[MapIndex(2, 2)] = 4;
    g_map.m_groundUnits[MapIndex(3, 3)] = 5;
    units.units[5].visible = false;
    g_map.m_lowEffects[MapIndex(1, 2)] = 11;
    g_map.m_highEffects[MapIndex(1, 2)] = 2;  // slot 258
    g_ctx.shiftDown = true;
    // Clean cells are still offered to units and effects.
    g_map.ClearCellFlags(CELL_REDRAW_BOTH);
    g_map.DrawTerrain(1);
    // The layers run over the whole view one after the other instead of cell by cell. That is also
    // why the editor later gives 3, 5, 4: ground unit 5 at (3, 3) comes before air unit 4 at (2,
    // 2).
    EXPECT_EQ(units.drawn, (std::vector<int>{3, 4})) << "ground units, then air units; unit 5 unseen";
    EXPECT_EQ(effects.drawn, (std::vector<int>{258, 11})) << "high effect before low";
    EXPECT_EQ(effects.clears, 1);
    EXPECT_EQ(units.paths, 1);

    units.drawn.clear();
    g_ctx.shiftDown = false;
    g_map.DrawDirtyTerrain(1);
    EXPECT_EQ(units.drawn, (std::vector<int>{3, 5, 4})) << "the editor draws every unit";
    // The count is still 1 because Shift is up in the second frame, so the path is not drawn
    // again.
    EXPECT_EQ(units.paths, 1);
}

TEST_F(ViewTest, LabelsAreLaidOutBeforeTheTilesAndWrittenOverEverything)
{
    Canvas canvas;
    g_map.m_groundUnits[MapIndex(1, 1)] = 3;
    g_map.m_airUnits[MapIndex(2, 2)] = 4;
    g_ctx.shiftDown = true;
    for (bool editor : {false, true}) {
        SCOPED_TRACE(editor ? "editor" : "battle");
        canvas.Fill(0x7777);
        units.steps.clear();
        // Only what the layout marks is dirty: a label that moved has its
        // cells drawn again in the same frame.
        g_map.ClearCellFlags(CELL_REDRAW_BOTH);
        // The rectangle is in map pixels and lies wholly inside cell (5, 5). The probe at +16 is
        // outside it but in the same cell, so it also shows that cells are redrawn whole.
        units.markOnLayout = MapRect{5 * 32 + 4, 5 * 32 + 4, 5 * 32 + 8, 5 * 32 + 8};
        if (editor)
            g_map.DrawDirtyTerrain(1);
        else
            g_map.DrawTerrain(1);
        // Laying out has to come first because it may mark cells, and marks made after the tile
        // pass would miss this frame. Writing the text comes last so that units and the path
        // cannot cover it.
        EXPECT_EQ(units.steps, "LuupW");
        EXPECT_NE(canvas.At(5 * 32 + 16, 5 * 32 + 16), 0x7777) << "the cell the layout marked is drawn";
        EXPECT_EQ(canvas.At(6 * 32 + 16, 6 * 32 + 16), 0x7777);
    }
}

TEST_F(ViewTest, RedrawMaskAlternates)
{
    Canvas canvas;
    g_map.ClearCellFlags(CELL_REDRAW_BOTH);
    g_map.m_redrawMask = CELL_REDRAW_A;
    g_map.InvalidateCell(1, 1, CELL_REDRAW_BOTH);
    g_map.InvalidateCell(2, 1, CELL_REDRAW_A);
    g_map.InvalidateCell(3, 1, CELL_REDRAW_B);
    // Looks at the middle of a cell in map row 1, where y is 48, and counts the cell as painted
    // once the background marker is gone.
    const auto painted = [&](int cx) { return canvas.At(cx * 32 + 16, 48) != 0x7777; };

    // Page flipping: the mask toggles first (to 0x10), the frame paints the
    // cells with that bit and clears it.
    g_map.DrawTerrain(1);
    EXPECT_EQ(g_map.m_redrawMask, CELL_REDRAW_B);
    EXPECT_TRUE(painted(1));
    EXPECT_FALSE(painted(2));
    EXPECT_TRUE(painted(3));
    // The cell was marked with both bits and this frame used up B. The remaining A makes the next
    // frame paint it again, on the other of the two pages.
    EXPECT_EQ(g_map.GetCellFlags(1, 1) & CELL_REDRAW_BOTH, CELL_REDRAW_A);
    EXPECT_EQ(g_map.GetCellFlags(3, 1) & CELL_REDRAW_BOTH, 0);
    canvas.Fill(0x7777);
    g_map.DrawTerrain(1);
    EXPECT_TRUE(painted(1));
    EXPECT_TRUE(painted(2));
    EXPECT_FALSE(painted(3));
    EXPECT_EQ(g_map.RectHasFlags(MapRect{0, 0, 639, 479}, CELL_REDRAW_BOTH), 0);

    // Without page flipping the current mask is painted, nothing is cleared,
    // and the mask toggles afterwards.
    canvas.Fill(0x7777);
    g_map.m_redrawMask = CELL_REDRAW_A;
    g_map.InvalidateCell(2, 1, CELL_REDRAW_A);
    g_map.InvalidateCell(3, 1, CELL_REDRAW_B);
    // In this mode a frame leaves the flag standing, so the caller has to clear the flags once the
    // picture has been presented.
    g_map.DrawTerrain(0);
    EXPECT_TRUE(painted(2));
    EXPECT_FALSE(painted(3));
    EXPECT_EQ(g_map.m_redrawMask, CELL_REDRAW_B);
    EXPECT_EQ(g_map.GetCellFlags(2, 1) & CELL_REDRAW_BOTH, CELL_REDRAW_A);
}

// The clip set here is partly outside the surface. Drawing holds it to the screen, -5 to 0 and 900
// to 639, while the limits that were already inside, 3 and 200, must still stand afterwards.
TEST_F(ViewTest, DrawingKeepsTheCallersClip)
{
    Canvas canvas;
    g_drawState.clipLeft = -5;
    g_drawState.clipTop = 3;
    g_drawState.clipRight = 900;
    g_drawState.clipBottom = 200;
    g_map.SetViewRect(MapRect{0, 0, 319, 239});
    DrawAll();
    EXPECT_EQ(canvas.At(10, 2), 0x7777) << "the tile pass keeps to the caller's clip";
    EXPECT_EQ(canvas.At(10, 10), TileColour(0, 1));
    EXPECT_EQ(g_drawState.clipLeft, 0);
    EXPECT_EQ(g_drawState.clipTop, 3);
    EXPECT_EQ(g_drawState.clipRight, 639);
    EXPECT_EQ(g_drawState.clipBottom, 200);

    // Nothing at all without a battlefield.
    NewField(0, 0);
    // A page-flipping frame normally toggles the mask before anything else. An unchanged mask
    // therefore shows that the call returned before doing any work.
    g_map.m_redrawMask = CELL_REDRAW_A;
    g_map.DrawTerrain(1);
    g_map.DrawMinimap();
    EXPECT_EQ(g_map.m_redrawMask, CELL_REDRAW_A);
}

// ---------------------------------------------------------------- minimap

constexpr int kMiniLeft = 400, kMiniTop = 300;

// The minimap pixel of cell (x, y) with the origin at 0.
uint16_t MiniPixel(const Canvas& c, int x, int y) { return c.At(kMiniLeft + 1 + x, kMiniTop + 1 + y); }

// Takes a quarter off each channel separately. The final mask drops the bits that fall below a
// channel. For white, red gives 0xF800 - 0x3E00 = 0xBA00, cut to 0xB800, green gives 0x05E0 and
// blue 0x18, together 0xBDF8.
uint16_t Darkened(uint16_t v)
{
    uint16_t out = 0;
    for (uint32_t m : {0xF800u, 0x07E0u, 0x001Fu}) out |= uint16_t(((v & m) - ((v & m) >> 2)) & m);
    return out;
}

TEST_F(ViewTest, MinimapColours)
{
    NewField(16, 16);
    g_map.SetViewRect(MapRect{0, 0, 95, 95});  // 3 x 3 cells: its frame stays in the corner
    // Sixteen pixels for sixteen columns puts the origin at 0, so cell coordinates can be used
    // directly as minimap positions in MiniPixel.
    g_map.SetMinimapRect(MapRect{kMiniLeft, kMiniTop, kMiniLeft + 15, kMiniTop + 15});
    g_ctx.shroudOn = g_ctx.fogOn = true;
    g_ctx.localPlayer = 1;
    const uint16_t white = 0xFFFF;

    g_map.m_cellFlags[MapIndex(5, 5)] |= CELL_SHROUD;
    g_map.m_items[MapIndex(5, 5)] = kItemPlain;
    g_map.m_cellFlags[MapIndex(6, 5)] |= CELL_FOG;
    g_map.m_items[MapIndex(7, 5)] = kItemHidden;
    g_map.m_cellFlags[MapIndex(7, 5)] |= CELL_ITEM_HIDDEN;
    // Units: small enemy (2 x 2), large own unit, stealthed enemy, stealthed
    // own, selected enemy on the ground, selected enemy in the air, selected own.
    const struct {
        int id, x, y;
        bool air;
        FakeUnit unit;
    } placed[] = {
        {10, 9, 9, false, {.owner = 2, .footprint = 8}},
        {11, 12, 5, false, {.owner = 1, .footprint = 16}},
        {12, 5, 12, false, {.owner = 3, .stealthed = true}},
        {13, 7, 12, false, {.owner = 1, .stealthed = true, .footprint = 16}},
        {14, 9, 12, false, {.owner = 2, .selected = true, .footprint = 16}},
        {15, 11, 12, true, {.owner = 2, .selected = true}},
        {16, 13, 12, false, {.owner = 1, .selected = true, .footprint = 16}},
        {17, 13, 9, false, {.owner = 2, .visible = false, .footprint = 16}},
    };
    // The plane decides whether a unit is treated as flying, and the entry in the fake layer
    // supplies the remaining answers.
    for (const auto& p : placed) {
        (p.air ? g_map.m_airUnits : g_map.m_groundUnits)[MapIndex(p.x, p.y)] = uint8_t(p.id);
        units.units[p.id] = p.unit;
    }

    {
        Canvas canvas;
        g_map.DrawMinimap();
        EXPECT_EQ(MiniPixel(canvas, 4, 4), white) << "tile colour";
        EXPECT_EQ(MiniPixel(canvas, 5, 5), 0) << "shroud is black";
        EXPECT_EQ(MiniPixel(canvas, 6, 5), Darkened(white)) << "fog darkens";
        // Pins the helper to a literal, so a mistake in Darkened cannot quietly agree with the
        // same mistake in the renderer.
        EXPECT_EQ(Darkened(white), 0xBDF8);
        EXPECT_EQ(MiniPixel(canvas, 7, 5), 0xF800) << "a hidden item's colour shows";
        EXPECT_EQ(MiniPixel(canvas, 9, 9), 0xA002);
        // The block of a small unit extends up and to the left of its cell: the unit at (9, 9)
        // fills (8, 8) to (9, 9) and leaves (10, 10) alone.
        EXPECT_EQ(MiniPixel(canvas, 8, 8), 0xA002) << "small unit as 2 x 2";
        EXPECT_EQ(MiniPixel(canvas, 8, 9), 0xA002);
        EXPECT_EQ(MiniPixel(canvas, 10, 10), white);
        EXPECT_EQ(MiniPixel(canvas, 12, 5), 0xA001);
        EXPECT_EQ(MiniPixel(canvas, 11, 4), white) << "large unit: one pixel";
        EXPECT_EQ(MiniPixel(canvas, 5, 12), white) << "stealthed enemy never shows";
        EXPECT_EQ(MiniPixel(canvas, 7, 12), 0xA001) << "own stealthed unit shows";
        EXPECT_EQ(MiniPixel(canvas, 9, 12), 0xA002) << "selected enemy on the ground keeps its colour";
        EXPECT_EQ(MiniPixel(canvas, 11, 12), white) << "selected enemy flyer turns white";
        EXPECT_EQ(MiniPixel(canvas, 13, 12), white) << "own selected unit";
        EXPECT_EQ(MiniPixel(canvas, 13, 9), white) << "unseen unit";
        EXPECT_EQ(canvas.At(kMiniLeft, kMiniTop + 8), g_colorGrey) << "frame grey with shroud on";
        EXPECT_EQ(canvas.At(kMiniLeft + 2, kMiniTop + 1), g_colorWhite) << "view frame";
        EXPECT_EQ(canvas.At(kMiniLeft + 16, kMiniTop + 8), 0x7777) << "nothing outside the minimap";
    }
    {
        Canvas canvas;
        // The editor's minimap leaves out the battle's rules about who sees what. Shroud, fog,
        // stealth and visibility are ignored, and selection turns white for any owner.
        g_map.DrawMinimapCells();
        EXPECT_EQ(MiniPixel(canvas, 5, 5), 0x001F) << "the editor shows shrouded cells (item colour)";
        EXPECT_EQ(MiniPixel(canvas, 6, 5), white) << "and no fog";
        EXPECT_EQ(MiniPixel(canvas, 5, 12), 0xA003) << "and stealthed units";
        EXPECT_EQ(MiniPixel(canvas, 9, 12), white) << "selection white whoever owns the unit";
        EXPECT_EQ(MiniPixel(canvas, 13, 9), 0xA002);
        EXPECT_EQ(canvas.At(kMiniLeft, kMiniTop + 8), 0) << "editor frame black";
    }
}

TEST_F(ViewTest, MinimapOfAWideFieldShowsWidthMinusOneColumns)
{
    NewField(64, 20);
    // Row 17 is used because the view covers rows 0 to 14, which keeps its frame away from the
    // pixels compared below. Each of the 60 tiles gets its own minimap colour, so a column shifted
    // by one is noticed.
    for (int x = 0; x < 64; ++x) g_map.m_tiles[MapIndex(x, 17)] = uint16_t(1 + x % 60);
    for (int c = 1; c <= 60; ++c) g_terrainSet.m_tiles[c].m_colour = uint16_t(0x100 + c);
    g_map.SetMinimapRect(MapRect{kMiniLeft, kMiniTop, kMiniLeft + 63, kMiniTop + 19});
    g_map.ScrollTo(0, 0);
    g_map.ClearCellFlags(CELL_REDRAW_BOTH);
    Canvas canvas;
    g_map.DrawMinimap();
    for (int x = 0; x < 62; ++x) EXPECT_EQ(MiniPixel(canvas, x, 17), 0x100 + 1 + x % 60) << x;
    // Column 63 would land at kMiniLeft + 1 + 63, so the untouched background there shows that it
    // was left out.
    EXPECT_EQ(canvas.At(kMiniLeft + 64, kMiniTop + 11), 0x7777) << "column 63 is not shown";
    // The cells under the minimap are marked for the next frame.
    EXPECT_EQ(g_map.ViewRectHasFlags(MapRect{kMiniLeft, kMiniTop, kMiniLeft, kMiniTop}, g_map.m_redrawMask), 1);

    // Too small a minimap draws nothing.
    NewField(1, 20);
    g_map.SetMinimapRect(MapRect{kMiniLeft, kMiniTop, kMiniLeft + 63, kMiniTop + 19});
    canvas.Fill(0x7777);
    g_map.DrawMinimap();
    // With a single column the minimap is centred at (64 - 1) / 2 = 31 pixels from the left, which
    // is where anything drawn would appear.
    EXPECT_EQ(canvas.At(kMiniLeft + 31, kMiniTop), 0x7777);
}

// ---------------------------------------------------------------- scrolling

class ScrollTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        plat::DisplayOptions o;
        o.backend = plat::DisplayBackend::Headless;
        display = plat::Display::Create(o);
        ASSERT_TRUE(display);
        NewField(40, 30);
        // Neighbouring columns differ by 7 and neighbouring rows by 3, modulo 60, so a picture
        // moved by the wrong number of cells cannot match by chance.
        for (int x = 0; x < 40; ++x)
            for (int y = 0; y < 30; ++y) g_map.m_tiles[MapIndex(x, y)] = uint16_t(1 + (x * 7 + y * 3) % 60);
        g_map.SetViewRect(MapRect{0, 0, 639, 479});
        g_map.ScrollTo(5, 5);
    }
    void TearDown() override
    {
        // The published pointer could refer to memory of a surface the display owns, so it is
        // cleared before the display goes. The base teardown runs last.
        g_drawState.surface = nullptr;
        display.reset();
        ViewTest::TearDown();
    }
    // Draws one frame into the surface.
    static void Paint(plat::Surface* s, int pageFlipping)
    {
        ASSERT_EQ(CDraw16::Lock(s), 1);
        g_map.DrawTerrain(pageFlipping);
        CDraw16::Unlock(s);
    }
    // The view's pixels of a surface.
    static std::vector<uint16_t> ViewPixels(const plat::Surface* s)
    {
        std::vector<uint16_t> out;
        for (int y = 0; y < 480; ++y) {
            // Steps by the pitch in bytes, because a surface row may be longer than its 640
            // visible pixels.
            const auto* row = reinterpret_cast<const uint16_t*>(s->Memory() + size_t(y) * s->PitchBytes());
            out.insert(out.end(), row, row + 640);
        }
        return out;
    }
    // The picture of the view at the current scroll, drawn from scratch.
    std::vector<uint16_t> Reference()
    {
        plat::Surface* ref = nullptr;
        EXPECT_EQ(display->CreateSurface(640, 480, &ref), plat::DD_OK);
        const uint8_t saved = uint8_t(g_map.m_redrawMask);
        std::vector<uint8_t> flags(g_map.m_cellFlags, g_map.m_cellFlags + kMapPlaneSize);
        g_map.SetCellFlags(CELL_REDRAW_BOTH);
        Paint(ref, 0);
        std::copy(flags.begin(), flags.end(), g_map.m_cellFlags);
        g_map.m_redrawMask = saved;
        std::vector<uint16_t> out = ViewPixels(ref);
        display->ReleaseSurface(ref);
        return out;
    }
    // Cells whose flags carry `bit`, as (x, y) pairs.
    static std::vector<std::pair<int, int>> CellsWith(int bit)
    {
        std::vector<std::pair<int, int>> out;
        for (int x = 0; x < 40; ++x)
            for (int y = 0; y < 30; ++y)
                if (g_map.GetCellFlags(x, y) & bit) out.push_back({x, y});
        return out;
    }

    std::unique_ptr<plat::Display> display;
};

TEST_F(ScrollTest, OneColumnScrollMovesThePictureAndRedrawsOneColumn)
{
    plat::Surface* back = nullptr;
    ASSERT_EQ(display->CreateSurface(640, 480, &back), plat::DD_OK);
    SetMapScrollTarget(MapScrollTarget{.back = back});
    g_map.SetCellFlags(CELL_REDRAW_BOTH);
    Paint(back, 0);
    g_map.ClearCellFlags(CELL_REDRAW_BOTH);  // as after presenting
    const std::vector<uint16_t> before = ViewPixels(back);

    ASSERT_EQ(g_map.ScrollBy(1, 0), 1);
    EXPECT_EQ(g_map.m_scrollX, 6);
    const std::vector<uint16_t> moved = ViewPixels(back);
    // After moving one cell to the right, pixel x shows what was at x + 32. The last 32 columns
    // have no earlier counterpart, so the comparison stops at 608.
    for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 608; x += 5) ASSERT_EQ(moved[y * 640 + x], before[y * 640 + x + 32]) << x << "," << y;

    // The next frame's tile pass paints exactly the new column.
    std::vector<std::pair<int, int>> column;
    // At scroll 6 the view spans columns 6 to 25, and 25 is the one that came in. Its rows are 5
    // to 19.
    for (int y = 5; y < 20; ++y) column.push_back({25, y});
    EXPECT_EQ(CellsWith(g_map.m_redrawMask), column);
    // The moved cells are only presented.
    EXPECT_EQ(CellsWith(CELL_REDRAW_BOTH - g_map.m_redrawMask).size(), 20u * 15u);
    Paint(back, 0);
    EXPECT_EQ(ViewPixels(back), Reference());

    // A scroll back the other way and one down.
    g_map.ClearCellFlags(CELL_REDRAW_BOTH);
    ASSERT_EQ(g_map.ScrollBy(-2, 0), 1);
    // Two columns of 15 cells come in on the left. The downward scroll further on brings in three
    // rows of 20.
    EXPECT_EQ(CellsWith(g_map.m_redrawMask).size(), 2u * 15u);
    Paint(back, 0);
    EXPECT_EQ(ViewPixels(back), Reference());
    g_map.ClearCellFlags(CELL_REDRAW_BOTH);
    ASSERT_EQ(g_map.ScrollBy(0, 3), 1);
    EXPECT_EQ(CellsWith(g_map.m_redrawMask).size(), 20u * 3u);
    Paint(back, 0);
    EXPECT_EQ(ViewPixels(back), Reference());

    // At the edge nothing moves; both axes at once redraw everything.
    g_map.ScrollTo(0, 0);
    g_map.ClearCellFlags(CELL_REDRAW_BOTH);
    // A scroll that ends where it began still returns 1, but it must leave no marks, or holding
    // the pointer at the border would keep redrawing the view.
    EXPECT_EQ(g_map.ScrollBy(-1, 0), 1);
    EXPECT_TRUE(CellsWith(CELL_REDRAW_BOTH).empty());
    EXPECT_EQ(g_map.ScrollBy(1, 1), 1);
    EXPECT_EQ(CellsWith(CELL_REDRAW_BOTH).size(), 20u * 15u);
}

// Global because the present callback is a lambda without captures and has no other way to reach
// the surface.
plat::Surface* g_flipPrimary = nullptr;

TEST_F(ScrollTest, PageFlippingScrollLeavesTheMovedPictureOnBothSurfaces)
{
    plat::Surface* primary = nullptr;
    ASSERT_EQ(display->CreatePrimarySurface(1, &primary), plat::DD_OK);
    plat::Surface* back = primary->GetAttachedSurface();
    ASSERT_NE(back, nullptr);
    g_flipPrimary = primary;
    g_map.ClearCellFlags(CELL_REDRAW_BOTH);
    g_map.ReapplyScroll();  // marks the view
    // Two frames are needed: each paints the back surface, uses up one redraw bit and flips, so
    // afterwards both surfaces hold the full picture and no cell is marked.
    for (int frame = 0; frame < 2; ++frame) {
        Paint(back, 1);
        primary->Flip();
    }
    EXPECT_TRUE(CellsWith(CELL_REDRAW_BOTH).empty());

    int presents = 0;
    // A static pointer lets the callback count into a local variable without capturing it.
    static int* s_presents = nullptr;
    s_presents = &presents;
    SetMapScrollTarget(MapScrollTarget{.back = back,
                                       .front = primary,
                                       .pageFlipping = true,
                                       .present = [] {
                                           ++*s_presents;
                                           // Behaves like the game's own frame, painting whatever
                                           // is marked on the attached surface and then flipping.
                                           // ScrollBy relies on this to show the moved picture in
                                           // between its work on the two surfaces.
                                           Paint(g_flipPrimary->GetAttachedSurface(), 1);
                                           g_flipPrimary->Flip();
                                       }});
    ASSERT_EQ(g_map.ScrollBy(0, -1), 1);
    EXPECT_EQ(presents, 1);
    const std::vector<uint16_t> want = Reference();
    EXPECT_EQ(ViewPixels(primary), want);
    EXPECT_EQ(ViewPixels(back), want);
    // The strip is painted once more in the other frame, then all is clean.
    Paint(back, 1);
    EXPECT_EQ(ViewPixels(back), want);
    // The newly exposed strip was marked with both bits. The presented frame used one and this
    // frame the other, so nothing is left over.
    EXPECT_TRUE(CellsWith(CELL_REDRAW_BOTH).empty());
    g_flipPrimary = nullptr;
}

TEST_F(ScrollTest, WithoutASurfaceAScrollRedrawsTheWholeView)
{
    g_map.ClearCellFlags(CELL_REDRAW_BOTH);
    ASSERT_EQ(g_map.ScrollBy(1, 0), 1);
    // There is no picture to move, so all 20 x 15 cells of the view are marked instead of one
    // column.
    EXPECT_EQ(CellsWith(CELL_REDRAW_BOTH).size(), 20u * 15u);
}

TEST_F(ScrollTest, EdgesAndArrowKeys)
{
    const struct {
        int x, y, dx, dy;
    } edges[] = {{0, 0, -1, -1}, {1, 240, -1, 0}, {2, 240, 0, 0}, {637, 477, 0, 0}, {638, 478, 1, 1}, {320, 479, 0, 1}};
    for (const auto& e : edges) {
        const MapPoint d = EdgeScrollDirection(e.x, e.y);
        EXPECT_EQ(d.x, e.dx) << e.x << "," << e.y;
        EXPECT_EQ(d.y, e.dy) << e.x << "," << e.y;
    }
    g_map.ScrollTo(5, 5);
    EXPECT_EQ(ScrollMapForKey(kKeyRight), 1);
    EXPECT_EQ(ScrollMapForKey(kKeyDown), 1);
    EXPECT_EQ(ScrollMapForKey(kKeyDown), 1);
    EXPECT_EQ(ScrollMapForKey(kKeyLeft), 1);
    EXPECT_EQ(ScrollMapForKey(kKeyUp), 1);
    EXPECT_EQ(ScrollMapForKey('A'), 0);
    // Right and left cancel out, and two steps down with one up leave a single step, which gives
    // (5, 6). The unknown key returns 0 and moves nothing.
    EXPECT_EQ(g_map.m_scrollX, 5);
    EXPECT_EQ(g_map.m_scrollY, 6);

    // The pointer at the right edge scrolls at once and on every tick; a
    // drag, or a pointer back inside, stops it; a tick that is not allowed
    // does nothing.
    MapPointerMoved(639, 200, false, true);
    EXPECT_EQ(g_map.m_scrollX, 6);
    MapScrollTick(true);
    EXPECT_EQ(g_map.m_scrollX, 7);
    MapScrollTick(false);
    EXPECT_EQ(g_map.m_scrollX, 7);
    // The third argument says that a drag is going on. It cancels the remembered direction, so the
    // following tick does nothing although the pointer is in the corner.
    MapPointerMoved(639, 0, true, true);
    MapScrollTick(true);
    EXPECT_EQ(g_map.m_scrollX, 7);
    // The fourth argument forbids scrolling for now, but the direction is kept and the next
    // permitted tick moves one row down.
    MapPointerMoved(300, 479, false, false);
    EXPECT_EQ(g_map.m_scrollY, 6) << "not allowed: remembered only";
    MapScrollTick(true);
    EXPECT_EQ(g_map.m_scrollY, 7);
    MapPointerMoved(300, 200, false, true);
    MapScrollTick(true);
    EXPECT_EQ(g_map.m_scrollX, 7);
    EXPECT_EQ(g_map.m_scrollY, 7);
}

}  // namespace
