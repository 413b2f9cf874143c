// Unit drawing and the info panel: pixel probes of the marks over warriors,
// vehicles and buildings (health fills down to one pixel and with a
// maximum of 0, rank chevrons, selection circles and frames, passenger and
// occupant places), when a unit draws at all, what Invalidate marks, the
// labels of units standing close (none covers another or leaves the view,
// none is covered by a unit drawn after it, one pushed aside is drawn
// again), the panel's click boxes and module boxes, and a click arming
// every selected unit of the same kind.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/anim_pix.h"
#include "engine/draw16.h"
#include "engine/palette.h"
#include "platform/display.h"
#include "platform/text.h"
#include "support/vehicle_fixture.h"
#include "units/building.h"
#include "units/info_panel.h"
#include "units/player.h"
#include "units/unit_draw.h"

namespace {

constexpr int kW = 640, kH = 480;

struct DrawState {
    static inline UnitDrawContext context;
};

UnitDrawContext TestContext() { return DrawState::context; }

class UnitDrawTest : public VehicleFixture<UnitHooks> {
protected:
    void SetUp() override
    {
        VehicleFixture::SetUp();
        g_localPlayer = 1;
        DrawState::context = UnitDrawContext{};
        DrawState::context.localPlayer = 1;
        DrawState::context.battle = true;
        DrawState::context.panelShown = true;
        SetUnitDrawContextProvider(&TestContext);
        m_pixels.assign(static_cast<size_t>(kW) * kH, kBack);
        g_drawState.surface = m_pixels.data();
        ASSERT_EQ(CDraw16::SetSurface(kW, kH, kW), 1);
        g_map.m_viewLeft = g_map.m_viewTop = g_map.m_scrollXPx = g_map.m_scrollYPx = 0;
        g_map.SetCellFlags(CELL_REDRAW_BOTH);
    }
    void TearDown() override
    {
        g_drawState.surface = nullptr;
        SetUnitDrawContextProvider(nullptr);
        g_localPlayer = 0;
        VehicleFixture::TearDown();
    }
    uint16_t At(int x, int y) const { return m_pixels[static_cast<size_t>(y) * kW + static_cast<size_t>(x)]; }
    void Clear()
    {
        std::fill(m_pixels.begin(), m_pixels.end(), kBack);
        g_unitTable.ClearMarks();
        g_map.SetCellFlags(CELL_REDRAW_BOTH);
    }
    // The pixels of row y from x0 that are not the background, up to x1.
    int Painted(int x0, int x1, int y, uint16_t colour) const
    {
        int n = 0;
        for (int x = x0; x <= x1; ++x) n += At(x, y) == colour;
        return n;
    }

    // An own warrior at cell (cx, cy), selected, in `group`, reacting
    // normally (no letter).
    static CWarrior* PutSelected(int id, int cx, int cy, int group)
    {
        CWarrior* w = PutWarrior(id, 1, kTestShotgun, cx, cy);
        w->SetSelected(1);
        w->group = static_cast<uint8_t>(group);
        w->reaction_mode = REACT_NORMAL;
        return w;
    }

    static constexpr uint16_t kBack = 0x1234;
    std::vector<uint16_t> m_pixels;
};

// ---------------------------------------------------------------- fills

TEST(UnitDrawFill, HealthFillsKeepOnePixelAndSurviveAMaximumOfZero)
{
    struct Case {
        int health, max, width, fill;
    } const cases[] = {
        {1, 100, 20, 1},   {100, 100, 20, 20}, {50, 100, 20, 10}, {0, 100, 20, 1},
        {255, 100, 20, 20}, {7, 0, 20, 20},     {0, 0, 20, 1},     {1, 180, 32, 1},
        {90, 180, 32, 16}, {180, 180, 32, 32},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HealthBarFill(c.health, c.max, c.width), c.fill) << c.health << "/" << c.max;
    // Gauges and the building's bar may be empty.
    EXPECT_EQ(ScaledFill(0, 100, 21), 0);
    EXPECT_EQ(ScaledFill(5, 0, 21), 21);
    EXPECT_EQ(ScaledFill(0, 0, 21), 0);
    EXPECT_EQ(ScaledFill(120, 100, 21), 21);
}

TEST(UnitDrawFill, ReactionLetters)
{
    EXPECT_STREQ(ReactionLetter(REACT_NORMAL), "");
    EXPECT_STREQ(ReactionLetter(REACT_HOLD), "H");
    EXPECT_STREQ(ReactionLetter(REACT_SCOUT), "S");
    EXPECT_STREQ(ReactionLetter(REACT_REACT), "R");
    EXPECT_STREQ(ReactionLetter(REACT_PATROL), "P");
}

// ---------------------------------------------------------------- warriors

TEST_F(UnitDrawTest, WarriorHealthFillTakesItsColourByWidth)
{
    CWarrior* w = PutWarrior(5, 1, kTestShotgun, 3, 3);   // pos (112, 112): screen point (112, 108)
    w->SetSelected(1);
    const int x = 112, y = 108;
    struct Case {
        int health, max;
        int width;
        uint16_t colour;
    } const cases[] = {
        {1, 100, 1, g_colorRed}, {15, 100, 3, g_colorYellow}, {30, 100, 6, g_colorGreen},
        {40, 0, 20, g_colorGreen},   // no maximum: full, no division
    };
    for (const Case& c : cases) {
        Clear();
        w->health_max = static_cast<uint8_t>(c.max);
        w->health_curr = static_cast<uint8_t>(c.health);
        ASSERT_EQ(w->Draw(0), 1);
        EXPECT_EQ(Painted(x - 10, x + 9, y - 19, c.colour), c.width) << c.health << "/" << c.max;
        EXPECT_EQ(Painted(x - 10, x + 9, y - 18, c.colour), c.width);
        EXPECT_EQ(At(x - 10 + c.width, y - 19), c.width == 20 ? g_colorBlack : kBack);
        // The frame around it.
        EXPECT_EQ(At(x - 11, y - 20), g_colorBlack);
        EXPECT_EQ(At(x + 10, y - 17), g_colorBlack);
    }
}

TEST_F(UnitDrawTest, WarriorMarksShowForSelectedOwnOrHoveredUnits)
{
    CWarrior* w = PutWarrior(5, 1, kTestShotgun, 3, 3);
    const int x = 112, y = 108;
    // Neither selected nor hovered: no circle, no bar.
    ASSERT_EQ(w->Draw(0), 1);
    EXPECT_EQ(At(x + 10, y + 10), kBack);
    EXPECT_EQ(At(x - 11, y - 20), kBack);

    // Selected and own: the circle of radius 10 around (x, y + 10), the armed
    // box in battle, and the rank chevrons (rank 2: two).
    Clear();
    w->flags |= 0x1000;
    w->SetSelected(1);
    ASSERT_EQ(w->Draw(0), 1);
    EXPECT_EQ(At(x + 10, y + 10), g_colorGreen);
    EXPECT_EQ(At(x, y), g_colorGreen);
    EXPECT_EQ(At(x, y + 20), g_colorGreen);
    EXPECT_EQ(At(x + 7, y - 14), g_colorGreen);   // armed
    EXPECT_EQ(At(x + 6, y - 15), g_colorBlack);
    EXPECT_EQ(At(x - 8, y - 13), g_colorOrange);  // first chevron's point
    EXPECT_EQ(At(x - 8, y - 9), g_colorOrange);   // second
    EXPECT_EQ(At(x - 8, y - 5), kBack);           // no third

    // Unarmed: the inner mark in the other colour; outside a battle no box.
    Clear();
    w->weapon_range = 0;
    ASSERT_EQ(w->Draw(0), 1);
    EXPECT_EQ(At(x + 7, y - 14), g_colorRed);
    Clear();
    DrawState::context.battle = false;
    ASSERT_EQ(w->Draw(0), 1);
    EXPECT_EQ(At(x + 6, y - 15), kBack);

    // A hovered enemy shows the bar but no circle.
    Clear();
    w->SetSelected(0);
    w->player_id = 2;
    w->SetHovered(1);
    ASSERT_EQ(w->Draw(0), 1);
    EXPECT_EQ(At(x + 10, y + 10), kBack);
    EXPECT_EQ(At(x - 11, y - 20), g_colorBlack);
    // A selected enemy: nothing of the own marks.
    Clear();
    w->SetHovered(0);
    w->flags |= UNIT_SELECTED;
    ASSERT_EQ(w->Draw(0), 1);
    EXPECT_EQ(At(x + 10, y + 10), kBack);
    EXPECT_EQ(At(x - 11, y - 20), kBack);
}

TEST_F(UnitDrawTest, AUnitDrawsOnceAFrameAndOnlyOverMarkedCells)
{
    CWarrior* w = PutWarrior(5, 1, kTestShotgun, 3, 3);
    w->SetSelected(1);
    ASSERT_EQ(w->Draw(0), 1);
    EXPECT_EQ(w->Draw(0), 0);   // already drawn this frame
    g_unitTable.ClearMarks();
    g_map.ClearCellFlags(CELL_REDRAW_BOTH);
    EXPECT_EQ(w->Draw(0), 0);   // nothing under it wants redrawing
    // Invalidate marks what it covered (circle and bar included) and where it
    // stands now.
    w->Invalidate();
    EXPECT_NE(g_map.GetCellFlags(3, 3) & CELL_REDRAW_BOTH, 0);
    EXPECT_NE(g_map.GetCellFlags(2, 2) & CELL_REDRAW_BOTH, 0);   // the bar at y 88 reaches row 2
    EXPECT_EQ(g_map.GetCellFlags(6, 6) & CELL_REDRAW_BOTH, 0);
    EXPECT_EQ(w->Draw(0), 1);
    // Moving on marks the old area as well as the new one.
    g_map.ClearCellFlags(CELL_REDRAW_BOTH);
    w->SetPos(10 * kCellPixels + 16, 10 * kCellPixels + 16);
    w->Invalidate();
    EXPECT_NE(g_map.GetCellFlags(3, 3) & CELL_REDRAW_BOTH, 0);
    EXPECT_NE(g_map.GetCellFlags(10, 10) & CELL_REDRAW_BOTH, 0);
    // Off the map (aboard): nothing is drawn.
    g_unitTable.ClearMarks();
    w->SetPos(-1, 0);
    EXPECT_EQ(w->Draw(0), 0);
}

TEST_F(UnitDrawTest, WaypointMarkersInTheOwnersColour)
{
    CWarrior* w = PutWarrior(5, 1, kTestShotgun, 3, 3);
    w->waypoints[0] = PackCellPoint(8 * 32 + 16, 4 * 32 + 16);
    w->waypoints[1] = PackCellPoint(9 * 32 + 16, -(4 * 32 + 16));   // soft: not shown
    w->dest = MapPoint{-1, 0};
    g_map.ClearCellFlags(CELL_REDRAW_BOTH);
    EXPECT_EQ(DrawWaypointMarkers(*w, w->waypoints), 1);
    const uint16_t c = PlayerColor(1);
    EXPECT_EQ(At(8 * 32 + 16, 4 * 32 + 16), c);        // filled centre
    EXPECT_EQ(At(8 * 32 + 16 + 5, 4 * 32 + 16), c);    // ring
    EXPECT_EQ(At(9 * 32 + 16, 4 * 32 + 16), kBack);
    EXPECT_NE(g_map.GetCellFlags(8, 4) & CELL_REDRAW_BOTH, 0);
    ClearWaypointList(w->waypoints);
    EXPECT_EQ(DrawWaypointMarkers(*w, w->waypoints), 0);
}

// ---------------------------------------------------------------- vehicles

TEST_F(UnitDrawTest, VehicleBarCircleAndPassengerPlaces)
{
    CVehicle* v = PutVehicle(20, 1, kTestSedan, 10, 10);   // pos (320, 320), height 16
    const int x = 320, y = 304;
    v->SetSelected(1);
    v->health_curr = 1;
    ASSERT_EQ(v->Draw(0), 1);
    EXPECT_EQ(At(x + 24, y), g_colorGreen);                // circle of 24
    EXPECT_EQ(At(x - 17, y - 32), g_colorBlack);           // bar frame 34 x 4
    EXPECT_EQ(At(x + 16, y - 29), g_colorBlack);
    EXPECT_EQ(Painted(x - 16, x + 15, y - 31, g_colorRed), 1);
    // Places only while hovered or carrying: 3 places, one aboard.
    EXPECT_EQ(At(x - 6, y - 27), kBack);
    Clear();
    v->carry_counter = 1;
    v->health_curr = v->health_max;
    ASSERT_EQ(v->Draw(0), 1);
    EXPECT_EQ(Painted(x - 16, x + 15, y - 31, g_colorGreen), 32);
    EXPECT_EQ(At(x - 6, y - 27), g_colorBlack);            // frame (4n + 1) x 5 at (x - 2n, y - 27)
    EXPECT_EQ(At(x + 6, y - 23), g_colorBlack);
    EXPECT_EQ(At(x - 5, y - 26), PlayerColor(1));          // the passenger
    EXPECT_EQ(At(x - 1, y - 26), g_colorGrey);             // empty places
    EXPECT_EQ(At(x + 3, y - 26), g_colorGrey);
    // Without a footprint the circle is 16.
    Clear();
    v->footprint = 0;
    ASSERT_EQ(v->Draw(0), 1);
    const int y8 = 320 - 8;
    EXPECT_EQ(At(x + 16, y8), g_colorGreen);
    EXPECT_EQ(At(x + 24, y8), kBack);
}

// ---------------------------------------------------------------- buildings

TEST_F(UnitDrawTest, BuildingFrameBarAndOccupantPlaces)
{
    auto* b = new CBuilding;
    b->player_id = 1;
    b->footprint = 48;
    b->health_max = 0;   // no maximum: the bar is full, nothing divides by it
    b->health_curr = 30;
    g_unitTable.PutUnitAt(10, b);
    b->SetPos(320, 320);
    const int x = b->pos.x, y = b->pos.y, f = b->footprint;
    b->SetSelected(1);
    Clear();
    ASSERT_EQ(b->Draw(0), 1);
    // Outline from (x - f, y - f / 2), 2f wide, f + f / 2 high: green (not the base).
    EXPECT_EQ(At(x - f, y - f / 2), g_colorGreen);
    EXPECT_EQ(At(x + f - 1, y + f - 1), g_colorGreen);
    // Bar at (x - f / 2, y - f + 10), fill of f - 1 in green.
    EXPECT_EQ(At(x - f / 2, y - f + 10), g_colorBlack);
    EXPECT_EQ(Painted(x - f / 2 + 1, x + f / 2, y - f + 11, g_colorGreen), f - 1);

    // A quarter left: red; half: yellow.
    struct Case {
        int health, max;
        uint16_t colour;
        int width;
    } const cases[] = {{10, 100, g_colorRed, 4}, {40, 100, g_colorYellow, 18}, {100, 100, g_colorGreen, 47}};
    for (const Case& c : cases) {
        Clear();
        b->health_max = static_cast<uint8_t>(c.max);
        b->health_curr = static_cast<uint8_t>(c.health);
        ASSERT_EQ(b->Draw(0), 1);
        EXPECT_EQ(Painted(x - f / 2 + 1, x + f / 2, y - f + 11, c.colour), c.width) << c.health;
    }
    // A building at 1 health shows no bar while merely selected.
    Clear();
    b->health_curr = 1;
    ASSERT_EQ(b->Draw(0), 1);
    EXPECT_EQ(At(x - f / 2, y - f + 10), kBack);
}

TEST_F(UnitDrawTest, BuildingInvalidateAsksNothingWhileThePictureStaysTheSame)
{
    CBuilding* b = new CBuilding;
    b->player_id = 1;
    b->health_max = b->health_curr = 100;
    g_unitTable.PutUnitAt(10, b);
    b->SetPos(320, 320);
    b->Invalidate();
    g_map.ClearCellFlags(CELL_REDRAW_BOTH);
    b->Invalidate();
    EXPECT_EQ(g_map.GetCellFlags(10, 10) & CELL_REDRAW_BOTH, 0);
    // Its footprint stays registered.
    EXPECT_EQ(g_map.GetGroundUnit(10, 10), 10);
    // Damage or hovering changes the picture.
    b->health_curr = 40;
    b->Invalidate();
    EXPECT_NE(g_map.GetCellFlags(10, 10) & CELL_REDRAW_BOTH, 0);
    g_map.ClearCellFlags(CELL_REDRAW_BOTH);
    b->SetHovered(1);
    EXPECT_NE(g_map.GetCellFlags(10, 10) & CELL_REDRAW_BOTH, 0);
}

// ---------------------------------------------------------------- labels

// A frame as the battlefield draws it: labels laid out, every unit drawn in
// id order, the labels written last.
std::vector<DrawBox> DrawFrameOfUnits()
{
    g_unitTable.ClearMarks();
    LayOutUnitLabels();
    for (int id = 1; id < UnitTable::kSlots; ++id)
        if (CUnit* u = g_unitTable.GetSlot(id)) u->Draw(0);
    return DrawUnitLabels();
}

bool BoxesMeet(const DrawBox& a, const DrawBox& b)
{
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

struct FontDeleter {
    void operator()(plat::Font* f) const { plat::DeleteFont(f); }
};
using LabelFont = std::unique_ptr<plat::Font, FontDeleter>;

// The game's label font, in the drawing context (null without system fonts).
LabelFont UseLabelFont()
{
    LabelFont font(plat::CreateFont(-10, 0, plat::FW_NORMAL, false, false, false, "Small Fonts"));
    DrawState::context.labelFont = font.get();
    return font;
}

TEST_F(UnitDrawTest, LabelsOfUnitsStandingCloseNeitherCoverEachOtherNorLeaveTheView)
{
    const LabelFont font = UseLabelFont();
    if (!font) GTEST_SKIP() << "no system font for the labels";
    GetPlayer(1).SetName("Commander Longname");
    g_map.SetViewRect(MapRect{0, 0, 319, 223});   // 10 x 7 cells
    // A knot of own warriors a few pixels apart, selected in groups with
    // reactions, two of them hovered (owner and kind names); one at the
    // view's top left corner.
    const struct {
        int id, x, y, group, reaction;
        bool hovered;
    } knot[] = {
        {5, 120, 120, 1, REACT_HOLD, true}, {6, 126, 124, 1, REACT_HOLD, false}, {7, 116, 130, 2, REACT_SCOUT, true},
        {8, 130, 114, 3, REACT_NORMAL, false}, {9, 122, 126, 4, REACT_PATROL, false}, {11, 6, 8, 5, REACT_HOLD, true},
    };
    for (const auto& k : knot) {
        CWarrior* w = PutWarrior(k.id, 1, kTestShotgun, 3, 3);
        w->SetPos(k.x, k.y);
        w->SetSelected(1);
        w->group = static_cast<uint8_t>(k.group);
        w->reaction_mode = static_cast<uint8_t>(k.reaction);
        if (k.hovered) w->SetHovered(1);
    }
    Clear();
    const std::vector<DrawBox> boxes = DrawFrameOfUnits();
    // Digits and letters for five, owner and kind for three (names and a
    // digit on the one at the corner included).
    ASSERT_GE(boxes.size(), 14u);
    for (size_t i = 0; i < boxes.size(); ++i) {
        const DrawBox& b = boxes[i];
        const bool inView = b.left >= 0 && b.top >= 0 && b.right <= 319 && b.bottom <= 223;
        EXPECT_TRUE(inView) << i << ": " << b.left << "," << b.top << " - " << b.right << "," << b.bottom;
        if (!inView) continue;
        for (size_t j = 0; j < i; ++j) EXPECT_FALSE(BoxesMeet(b, boxes[j])) << i << " covers " << j;
        // Each shows some of its text.
        int lit = 0;
        for (int y = b.top; y <= b.bottom; ++y)
            for (int x = b.left; x <= b.right; ++x) lit += At(x, y) != kBack;
        EXPECT_GT(lit, 0) << i;
    }
    // The same units give the same places, frame after frame.
    Clear();
    const std::vector<DrawBox> again = DrawFrameOfUnits();
    ASSERT_EQ(again.size(), boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i)
        EXPECT_TRUE(again[i].left == boxes[i].left && again[i].top == boxes[i].top) << i;
    // The screen rectangle counts the labels where they were written.
    for (const DrawBox& b : boxes) {
        bool inside = false;
        for (const auto& k : knot) {
            const MapRect r = g_unitTable.GetSlot(k.id)->screen_rect;
            inside |= r.left <= b.left && r.top <= b.top && r.right >= b.right && r.bottom >= b.bottom;
        }
        EXPECT_TRUE(inside) << b.left << "," << b.top;
    }
    g_map.SetViewRect(MapRect{0, 0, 639, 479});
}

TEST_F(UnitDrawTest, ALabelStaysOverTheMarksOfAUnitDrawnAfterIt)
{
    const LabelFont font = UseLabelFont();
    if (!font) GTEST_SKIP() << "no system font for the labels";
    // Warrior 5's group digit is written at (x - 14, y + 14) and below.
    PutSelected(5, 3, 3, 7);   // screen point (112, 108)
    Clear();
    const std::vector<DrawBox> alone = DrawFrameOfUnits();
    ASSERT_EQ(alone.size(), 1u);
    const DrawBox digit = alone[0];
    std::vector<uint16_t> text;
    for (int y = digit.top; y <= digit.bottom; ++y)
        for (int x = digit.left; x <= digit.right; ++x) text.push_back(At(x, y));
    // Warrior 6, drawn after it, stands so that its health bar and selection
    // circle run through the digit.
    CWarrior* b = PutSelected(6, 3, 3, 0);
    // Its bar's second row is 19 above its screen point, 4 above its place.
    b->SetPos((digit.left + digit.right) / 2, (digit.top + digit.bottom) / 2 + 19 + 4);
    Clear();
    const std::vector<DrawBox> both = DrawFrameOfUnits();
    ASSERT_EQ(both.size(), 1u);
    ASSERT_EQ(both[0].left, digit.left);
    ASSERT_EQ(both[0].top, digit.top);
    // The text's fully covered pixels, the brightest (its edges blend with
    // what lies under it).
    uint16_t white = 0;
    for (uint16_t v : text)
        if (v != kBack) white = std::max(white, v);
    int covered = 0, painted = 0, solid = 0;
    size_t i = 0;
    for (int y = digit.top; y <= digit.bottom; ++y)
        for (int x = digit.left; x <= digit.right; ++x, ++i) {
            if (text[i] == kBack) {
                painted += At(x, y) != kBack;   // the other unit's marks show around the text
                continue;
            }
            solid += text[i] == white;
            covered += text[i] == white && At(x, y) != white;
        }
    EXPECT_GT(painted, 0) << "the marks run through the digit's box";
    EXPECT_GT(solid, 0);
    EXPECT_EQ(covered, 0) << "no pixel of the digit is covered";
}

TEST_F(UnitDrawTest, ALabelPushedAsideIsDrawnAgainWhereItWasAndWhereItGoes)
{
    const LabelFont font = UseLabelFont();
    if (!font) GTEST_SKIP() << "no system font for the labels";
    CWarrior* a = PutSelected(9, 6, 6, 2);   // screen point (208, 204)
    Clear();
    const std::vector<DrawBox> first = DrawFrameOfUnits();
    ASSERT_EQ(first.size(), 1u);
    // Nothing changed: the layout asks for no redraw.
    g_map.ClearCellFlags(CELL_REDRAW_BOTH);
    LayOutUnitLabels();
    EXPECT_FALSE(g_map.RectHasFlags(MapRect{0, 0, 639, 479}, CELL_REDRAW_BOTH));
    // A lower id's digit now takes the place: warrior 9's moves up, and the
    // cells of its old and new place are marked.
    CWarrior* c = PutSelected(4, 6, 6, 3);
    c->SetPos(208 + 1, 208);
    g_map.ClearCellFlags(CELL_REDRAW_BOTH);
    LayOutUnitLabels();
    const DrawBox was = first[0];
    EXPECT_TRUE(g_map.RectHasFlags(MapRect{was.left, was.top, was.right, was.bottom}, CELL_REDRAW_BOTH));
    g_unitTable.ClearMarks();
    c->Draw(0);
    EXPECT_EQ(a->Draw(0), 1) << "the unit whose label moved is drawn again";
    const std::vector<DrawBox> moved = DrawUnitLabels();
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_LT(moved[1].bottom, moved[0].top);
    EXPECT_FALSE(BoxesMeet(moved[0], moved[1]));
}

// ---------------------------------------------------------------- info panel

TEST(InfoPanelBoxes, ClickBoxTable)
{
    // Boxes of 180 x 21 from (7, 17), 22 apart down, the second column 181
    // to the right; only 6 < x < 552 and 16 < y < 83.
    struct Case {
        int x, y, box;
    } const cases[] = {
        {7, 17, 0},    {186, 37, 0},  {187, 20, -1}, {188, 17, 3},  {367, 37, 3}, {368, 20, -1},
        {7, 38, -1},   {7, 39, 1},    {100, 59, 1},  {100, 60, -1}, {7, 61, 2},   {186, 81, 2},
        {367, 81, 5},  {200, 45, 4},  {6, 20, -1},   {7, 16, -1},   {100, 82, -1}, {100, 83, -1},
        {552, 20, -1}, {400, 20, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(InfoPanelBoxAt(c.x, c.y), c.box) << c.x << "," << c.y;
    // The boxes drawn: 179 x 20.
    const plat::Rect r = InfoPanelBox(4);
    EXPECT_EQ(r.left, 188);
    EXPECT_EQ(r.top, 39);
    EXPECT_EQ(r.Width(), 179);
    EXPECT_EQ(r.Height(), 20);
}

TEST_F(UnitDrawTest, OneClickArmsEverySelectedUnitOfTheSameKind)
{
    CWarrior* a = PutWarrior(5, 1, kTestShotgun, 3, 3, false);
    CWarrior* b = PutWarrior(6, 1, kTestShotgun, 4, 3, false);
    CWarrior* c = PutWarrior(7, 1, kTestShotgun, 5, 3, false);
    CWarrior* other = PutWarrior(8, 1, kTestLaser, 6, 3, false);
    CWarrior* unselected = PutWarrior(9, 1, kTestShotgun, 7, 3, false);
    CWarrior* enemy = PutWarrior(10, 2, kTestShotgun, 8, 3, false);
    for (CWarrior* w : {a, b, c, other, enemy}) w->flags |= UNIT_SELECTED;
    services->sounds.clear();

    EXPECT_EQ(a->OnPanelClick(188, 20), 0);   // an empty box
    EXPECT_EQ(a->OnPanelClick(187, 20), 0);   // between boxes
    EXPECT_EQ(a->OnPanelClick(20, 20), 1);    // the kind's box
    for (CWarrior* w : {a, b, c}) EXPECT_EQ(w->modules[0].active, 1) << w->id;
    for (CWarrior* w : {other, unselected, enemy}) EXPECT_EQ(w->modules[0].active, 0) << w->id;
    ASSERT_EQ(services->sounds.size(), 1u);
    EXPECT_EQ(services->sounds[0].id, 1);

    // A second click toggles them off again.
    EXPECT_EQ(a->OnPanelClick(20, 20), 1);
    for (CWarrior* w : {a, b, c}) EXPECT_EQ(w->modules[0].active, 0) << w->id;

    // With the panel hidden nothing is hit.
    DrawState::context.panelShown = false;
    EXPECT_EQ(a->OnPanelClick(20, 20), 0);
}

TEST_F(UnitDrawTest, PanelShowsModuleBoxesAndTheBuildingsCounts)
{
    plat::DisplayOptions options;
    options.backend = plat::DisplayBackend::Headless;
    auto display = plat::Display::Create(options);
    ASSERT_TRUE(display);
    plat::Surface* panel = nullptr;
    ASSERT_EQ(display->CreateSurface(640, 96, &panel), plat::DD_OK);
    const plat::SurfacePixelFormat& f = panel->Format();
    BuildPixelTables(nullptr, f.redMask, f.greenMask, f.blueMask);

    CWarrior* w = PutWarrior(5, 1, kTestShotgun, 3, 3);
    // No surface: nothing happens.
    w->DrawInfoPanel();
    services->panel = panel;
    // Hidden panel: nothing drawn.
    DrawState::context.panelShown = false;
    w->DrawInfoPanel();
    EXPECT_EQ(panel->PixelRgb(96, 27), 0u);
    DrawState::context.panelShown = true;
    g_map.ClearCellFlags(CELL_REDRAW_BOTH);
    w->DrawInfoPanel();
    EXPECT_NE(panel->PixelRgb(96, 27), 0u);     // box 0 drew its status
    EXPECT_EQ(panel->PixelRgb(96, 49), 0u);     // box 1 is empty
    EXPECT_EQ(panel->PixelRgb(277, 27), 0u);    // box 3 is empty
    // The box is marked for redrawing on screen (panel y + 384).
    EXPECT_NE(g_map.GetCellFlags(96 / 32, (27 + 384) / 32) & CELL_REDRAW_BOTH, 0);
    EXPECT_FALSE(panel->IsLockedNow());

    // A building's boxes: two shaded, a third only with room for vehicles.
    auto* b = new CBuilding;
    b->player_id = 1;
    b->health_max = 0;   // no division by a maximum of 0
    b->health_curr = 10;
    g_unitTable.PutUnitAt(12, b);
    b->SetPos(320, 320);
    b->DrawInfoPanel();
    EXPECT_NE(panel->PixelRgb(98, 49), 0u);
    EXPECT_EQ(panel->PixelRgb(98, 71), 0u);
    services->sounds.clear();
    EXPECT_EQ(b->OnPanelClick(187, 20), 0);
    EXPECT_EQ(b->OnPanelClick(100, 70), 1);
    ASSERT_FALSE(services->sounds.empty());
    EXPECT_EQ(services->sounds[0].id, 0);
    services->panel = nullptr;
}

}  // namespace
