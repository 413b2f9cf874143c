#include "engine/draw16.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/palette.h"

namespace {

constexpr uint16_t kSentinel = 0xDEAD;

// A pixel buffer wider than its rows (padding must never be written),
// published in g_drawState as if locked.
class Canvas {
public:
    Canvas(int width, int height, int pitch) : m_width(width), m_height(height), m_pitch(pitch)
    {
        m_pixels.assign(static_cast<size_t>(pitch) * height, kSentinel);
        g_drawState.surface = m_pixels.data();
        EXPECT_EQ(CDraw16::SetSurface(width, height, pitch), 1);
    }
    ~Canvas() { g_drawState.surface = nullptr; }
    uint16_t At(int x, int y) const { return m_pixels[static_cast<size_t>(y) * m_pitch + x]; }
    uint16_t Raw(size_t i) const { return m_pixels[i]; }
    size_t Size() const { return m_pixels.size(); }
    void Fill(uint16_t v) { std::fill(m_pixels.begin(), m_pixels.end(), v); }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Pitch() const { return m_pitch; }
    // The drawn pixels (not the sentinel) as a set of points.
    std::set<std::pair<int, int>> Drawn() const
    {
        std::set<std::pair<int, int>> out;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                if (At(x, y) != kSentinel) out.insert({x, y});
        return out;
    }

private:
    int m_width, m_height, m_pitch;
    std::vector<uint16_t> m_pixels;
};

using Points = std::set<std::pair<int, int>>;

class Draw16Test : public ::testing::Test {
protected:
    void SetUp() override { BuildPixelTables(nullptr, 0xF800, 0x07E0, 0x001F); }
    static void TearDownTestSuite() { CDraw16::FreeRowTable(); }
};

TEST_F(Draw16Test, SetSurfaceBuildsRowsAndResetsTheClip)
{
    Canvas c(30, 20, 40);
    EXPECT_EQ(g_drawState.width, 30);
    EXPECT_EQ(g_drawState.height, 20);
    EXPECT_EQ(g_drawState.pitch, 40);
    EXPECT_EQ(g_drawState.rowOffsets[19], 19 * 40);
    EXPECT_EQ(g_drawState.clipRight, 29);
    EXPECT_EQ(g_drawState.clipBottom, 19);
    g_drawState.clipLeft = 5;
    EXPECT_EQ(CDraw16::SetSurface(30, 20, 40), 1);
    EXPECT_EQ(g_drawState.clipLeft, 0);
    EXPECT_EQ(CDraw16::SetSurface(0, 20, 40), 0);
    // Rows whose offsets would not fit an int are refused.
    EXPECT_EQ(CDraw16::SetSurface(100000, 100000, 100000), 0);
    EXPECT_EQ(CDraw16::SetSurface(30, 20, 40), 1);
}

TEST_F(Draw16Test, ClipLineCases)
{
    Canvas c(100, 100, 100);
    g_drawState.clipLeft = 10;
    g_drawState.clipTop = 20;
    g_drawState.clipRight = 89;
    g_drawState.clipBottom = 79;
    struct Case {
        int x1, y1, x2, y2;
        int result;
        int ex1, ey1, ex2, ey2;
    };
    const Case cases[] = {
        {0, 30, 9, 60, 0, 0, 0, 0, 0},            // wholly left
        {0, 0, 5, 90, 0, 0, 0, 0, 0},             // left, crossing top and bottom rows outside
        {20, 30, 40, 50, 1, 20, 30, 40, 50},      // inside: untouched
        {0, 20, 99, 20, 1, 10, 20, 89, 20},       // horizontal through
        {50, 0, 50, 99, 1, 50, 20, 50, 79},       // vertical through
        {0, 10, 99, 109, 1, 10, 20, 69, 79},      // crosses a corner: cut on both ends
        {0, 25, 25, 0, 0, 0, 0, 0, 0},            // passes by the top-left corner outside
        {-100000, 50, 100000, 50, 1, 10, 50, 89, 50},
        // Beyond 16 bits the fixed-point steps are coarse; the ends only have
        // to land inside (-1: anywhere inside).
        {-2000000000, -2000000000, 2000000000, 2000000000, 1, -1, -1, -1, -1},
        {-70000, 40, 90000, 60, 1, -1, -1, -1, -1},
        {30, -200000, 60, 300000, 1, -1, -1, -1, -1},
    };
    for (const Case& t : cases) {
        int x1 = t.x1, y1 = t.y1, x2 = t.x2, y2 = t.y2;
        SCOPED_TRACE(testing::Message() << t.x1 << "," << t.y1 << " - " << t.x2 << "," << t.y2);
        ASSERT_EQ(CDraw16::ClipLine(x1, y1, x2, y2), t.result);
        if (!t.result) continue;
        if (t.ex1 == -1) {
            for (int x : {x1, x2}) EXPECT_TRUE(x >= 10 && x <= 89) << x;
            for (int y : {y1, y2}) EXPECT_TRUE(y >= 20 && y <= 79) << y;
            continue;
        }
        EXPECT_EQ(x1, t.ex1);
        EXPECT_EQ(y1, t.ey1);
        EXPECT_EQ(x2, t.ex2);
        EXPECT_EQ(y2, t.ey2);
    }
}

TEST_F(Draw16Test, LinesPlotTheBresenhamPixels)
{
    Canvas c(16, 16, 16);
    CDraw16::DrawLine(0, 0, 5, 2, 1);
    EXPECT_EQ(c.Drawn(), (Points{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}));
    c.Fill(kSentinel);
    CDraw16::DrawLine(3, 9, 1, 4, 1);  // y-major, drawn from the first end
    EXPECT_EQ(c.Drawn(), (Points{{3, 9}, {3, 8}, {2, 7}, {2, 6}, {1, 5}, {1, 4}}));
    c.Fill(kSentinel);
    CDraw16::DrawLine(7, 3, 2, 3, 1);
    CDraw16::DrawLine(9, 6, 9, 8, 1);
    EXPECT_EQ(c.Drawn(), (Points{{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}, {9, 6}, {9, 7}, {9, 8}}));
}

TEST_F(Draw16Test, BlendAveragesEachChannel)
{
    Canvas c(8, 4, 8);
    c.Fill(0x001F);  // blue
    CDraw16::BlendLine(0, 0, 3, 0, 0xF800);  // red over blue
    EXPECT_EQ(c.At(0, 0), 0x780F);
    EXPECT_EQ(c.At(3, 0), 0x780F);
    EXPECT_EQ(c.At(4, 0), 0x001F);
    c.Fill(0xFFFF);
    CDraw16::BlendFillRect(1, 1, 2, 2, 0x0000);
    EXPECT_EQ(c.At(1, 1), 0x7BEF);
    EXPECT_EQ(c.At(2, 2), 0x7BEF);
    EXPECT_EQ(c.At(0, 1), 0xFFFF);
    EXPECT_EQ(c.At(3, 2), 0xFFFF);
    // 5-5-5 masks: the averages stay inside their channels.
    BuildPixelTables(nullptr, 0x7C00, 0x03E0, 0x001F);
    c.Fill(0x7FFF);
    CDraw16::BlendLine(0, 3, 0, 3, 0x0000);
    EXPECT_EQ(c.At(0, 3), 0x3DEF);
}

// A blended rectangle over a background of varied pixels: inside the
// rectangle cut to the clip rectangle every channel is the rounded-down
// mean of the colour's and the background's, worked out here channel by
// channel from the layout's bit positions; every other pixel (the padding
// beyond the rows too) is as it was.
TEST_F(Draw16Test, BlendedRectanglesAverageEveryPixelInsideTheClip)
{
    struct Layout {
        uint32_t red, green, blue;
        int shifts[3], bits[3];
    };
    const Layout layouts[] = {{0xF800, 0x07E0, 0x001F, {11, 5, 0}, {5, 6, 5}},
                              {0x7C00, 0x03E0, 0x001F, {10, 5, 0}, {5, 5, 5}}};
    struct Case {
        int x, y, w, h;
        uint16_t colour;
    };
    const Case cases[] = {
        {3, 2, 20, 9, 0xFFFF},          // inside
        {0, 0, 37, 23, 0x0000},         // the whole surface
        {-5, 4, 12, 3, 0xF800},         // cut at the left
        {30, -7, 40, 12, 0x07E0},       // cut at the top and the right
        {11, 17, 5, 100, 0x001F},       // cut at the bottom
        {4, 6, 1, 1, 0x1234},           // one pixel
        {2, 3, 33, 1, 0xA5A5},          // one row, odd width
        {-2000000000, -5, 2100000000, 30, 0x5A5A},  // huge, from far outside
        {40, 2, 5, 5, 0xFFFF},          // wholly right of the clip
        {5, 5, 0, 5, 0xFFFF},           // empty width
        {5, 5, 5, -3, 0xFFFF},          // negative height
    };
    struct Clip {
        int left, top, right, bottom;
    };
    const Clip clips[] = {{0, 0, 36, 22}, {4, 3, 30, 19}, {9, 8, 9, 8}};
    for (const Layout& l : layouts) {
        BuildPixelTables(nullptr, l.red, l.green, l.blue);
        auto mean = [&](uint32_t a, uint32_t b) {
            uint32_t out = 0;
            for (int c = 0; c < 3; ++c) {
                const uint32_t top = (1u << l.bits[c]) - 1;
                out |= ((((a >> l.shifts[c]) & top) + ((b >> l.shifts[c]) & top)) / 2) << l.shifts[c];
            }
            return static_cast<uint16_t>(out);
        };
        for (const Clip& clip : clips)
            for (const Case& k : cases) {
                Canvas c(37, 23, 41);
                std::vector<uint16_t> before(c.Size());
                std::mt19937 rng(static_cast<unsigned>(k.x) * 31u + k.colour);
                for (size_t i = 0; i < c.Size(); ++i) before[i] = static_cast<uint16_t>(rng());
                for (int y = 0; y < 23; ++y)
                    for (int x = 0; x < 41; ++x) g_drawState.surface[y * 41 + x] = before[static_cast<size_t>(y * 41 + x)];
                g_drawState.clipLeft = clip.left;
                g_drawState.clipTop = clip.top;
                g_drawState.clipRight = clip.right;
                g_drawState.clipBottom = clip.bottom;
                CDraw16::BlendFillRect(k.x, k.y, k.w, k.h, k.colour);
                for (int y = 0; y < 23; ++y)
                    for (int x = 0; x < 41; ++x) {
                        const int64_t right = int64_t{k.x} + k.w - 1, bottom = int64_t{k.y} + k.h - 1;
                        const bool inRect = k.w > 0 && k.h > 0 && x >= k.x && x <= right && y >= k.y && y <= bottom;
                        const bool inClip = x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom;
                        const uint16_t was = before[static_cast<size_t>(y * 41 + x)];
                        const uint16_t expected = inRect && inClip ? mean(k.colour, was) : was;
                        ASSERT_EQ(c.At(x, y), expected) << "rectangle " << k.x << "," << k.y << " " << k.w << "x" << k.h
                                                        << " clip " << clip.left << "," << clip.top << " pixel " << x
                                                        << "," << y << " layout " << std::hex << l.red;
                    }
            }
    }
}

TEST_F(Draw16Test, RectanglesClipAndIgnoreEmptySizes)
{
    Canvas c(10, 8, 12);
    CDraw16::FillRect(3, 3, 0, 5, 1);
    CDraw16::FillRect(3, 3, 5, -1, 1);
    CDraw16::FrameRect(3, 3, 0, 0, 1);
    EXPECT_TRUE(c.Drawn().empty());
    CDraw16::FillRect(-3, 6, 5, 10, 2);  // half outside: cut to x 0..1, y 6..7
    EXPECT_EQ(c.Drawn(), (Points{{0, 6}, {1, 6}, {0, 7}, {1, 7}}));
    c.Fill(kSentinel);
    CDraw16::FrameRect(2, 1, 4, 3, 3);
    EXPECT_EQ(c.Drawn(), (Points{{2, 1}, {3, 1}, {4, 1}, {5, 1}, {2, 2}, {5, 2}, {2, 3}, {3, 3}, {4, 3}, {5, 3}}));
}

TEST_F(Draw16Test, SmallCircles)
{
    Canvas c(9, 9, 9);
    CDraw16::DrawCircle(4, 4, 1, -1, 5);
    EXPECT_EQ(c.Drawn(), (Points{{4, 3}, {4, 4}, {4, 5}}));
    c.Fill(kSentinel);
    CDraw16::DrawCircle(4, 4, 1, 5, -1);
    EXPECT_EQ(c.Drawn(), (Points{{3, 4}, {5, 4}, {4, 3}, {4, 5}}));
    c.Fill(kSentinel);
    CDraw16::DrawCircle(4, 4, 0, 5, 5);
    EXPECT_TRUE(c.Drawn().empty());
    // Radius 3: outline and fill are symmetric, the fill lies inside the outline's rows.
    CDraw16::DrawCircle(4, 4, 3, 7, 6);
    Points outline, fill;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            if (c.At(x, y) == 7) outline.insert({x, y});
            if (c.At(x, y) != kSentinel) {
                EXPECT_EQ(c.At(8 - x, y), c.At(x, y)) << x << "," << y;
                EXPECT_EQ(c.At(x, 8 - y), c.At(x, y)) << x << "," << y;
            }
        }
    EXPECT_TRUE(outline.count({1, 4}) && outline.count({7, 4}) && outline.count({4, 1}) && outline.count({4, 7}));
    EXPECT_EQ(c.At(4, 4), 6);
    EXPECT_EQ(c.At(0, 0), kSentinel);
}

TEST_F(Draw16Test, PolygonSpansRunFromLeftEdgePlusOneToRightEdge)
{
    Canvas c(20, 10, 20);
    const int square[] = {10, 2, 12, 2, 12, 5, 10, 5};
    EXPECT_EQ(CDraw16::FillPolygon(4, square, -1, 9), 1);
    Points want;
    for (int y = 2; y <= 5; ++y) want.insert({11, y}), want.insert({12, y});
    EXPECT_EQ(c.Drawn(), want);

    // A triangle: spans shrink towards the apex; outline closes the shape.
    c.Fill(kSentinel);
    const int triangle[] = {2, 1, 8, 7, 2, 7};
    CDraw16::FillPolygon(3, triangle, 4, -1);
    EXPECT_EQ(c.At(2, 1), 4);
    EXPECT_EQ(c.At(5, 4), 4);
    EXPECT_EQ(c.At(8, 7), 4);
    EXPECT_EQ(c.At(5, 7), 4);
    EXPECT_EQ(c.At(2, 4), 4);
    EXPECT_EQ(c.At(4, 4), kSentinel);
}

TEST_F(Draw16Test, PolygonBelowTheClipDrawsOnlyItsOutline)
{
    Canvas c(20, 20, 20);
    g_drawState.clipBottom = 9;
    const int poly[] = {2, 12, 15, 12, 15, 18, 2, 18};
    CDraw16::FillPolygon(4, poly, -1, 9);
    EXPECT_TRUE(c.Drawn().empty());
    const int tall[] = {5, 5, 8, 30, 2, 30};  // outline crosses the clip bottom
    CDraw16::FillPolygon(3, tall, 3, -1);
    for (const auto& p : c.Drawn()) EXPECT_LE(p.second, 9);
    EXPECT_EQ(c.At(5, 5), 3);
}

TEST_F(Draw16Test, PolygonVertexCountIsCheckedAgainstItsTables)
{
    Canvas c(64, 64, 64);
    auto ring = [](int count) {
        std::vector<int> v;
        for (int i = 0; i < count; ++i) {
            // A zig-zag along a square's edges: any count of vertices.
            const int t = i * 200 / count;
            int x, y;
            if (t < 50) x = 5 + t, y = 5;
            else if (t < 100) x = 55, y = 5 + (t - 50);
            else if (t < 150) x = 55 - (t - 100), y = 55;
            else x = 5, y = 55 - (t - 150);
            v.push_back(x);
            v.push_back(y);
        }
        return v;
    };
    std::vector<int> ok = ring(kMaxPolygonVertices);
    EXPECT_EQ(CDraw16::FillPolygon(kMaxPolygonVertices, ok.data(), -1, 9), 1);
    EXPECT_EQ(c.At(30, 30), 9);

    c.Fill(kSentinel);
    std::vector<int> big = ring(kMaxPolygonVertices + 50);
    EXPECT_EQ(CDraw16::FillPolygon(kMaxPolygonVertices + 50, big.data(), 3, 9), 0);
    EXPECT_EQ(c.At(30, 30), kSentinel);  // not filled
    EXPECT_EQ(c.At(5, 30), 3);          // the outline is there
}

TEST_F(Draw16Test, HugeCoordinatesDoNotOverflow)
{
    Canvas c(40, 30, 40);
    // Covers the whole surface; the edge interpolation needs more than 32 bits.
    const int tri[] = {-1000000000, -1000000000, 1000000000, -1000000000, 0, 2000000000};
    CDraw16::FillPolygon(3, tri, -1, 9);
    EXPECT_EQ(c.At(20, 15), 9);
    EXPECT_EQ(c.At(0, 0), 9);
    c.Fill(kSentinel);
    // Both ends of an edge above the clip, taken and dropped in one row; the
    // fixed-point steps are coarse this far out, but rows stay in range.
    const int steep[] = {-300000, -2000000000, 300000, -1900000000, 20, 10};
    CDraw16::FillPolygon(3, steep, -1, 9);
    for (const auto& p : c.Drawn()) EXPECT_LE(p.second, 10);
    c.Fill(kSentinel);
    CDraw16::DrawCircle(20, 15, 100000, 5, -1);  // outline passes far outside
    CDraw16::FillRect(-2000000000, -2000000000, 2100000000, 2000000010, 4);
    EXPECT_EQ(c.At(0, 9), 4);
    EXPECT_EQ(c.At(0, 10), kSentinel);
    CDraw16::FrameRect(2000000000, 5, 2000000000, 5, 4);
    CDraw16::DrawClippedLine(-2147483647, 3, 2147483647, 3, 6);
    EXPECT_EQ(c.At(39, 3), 6);
}

// Thousands of random primitives, clip rectangles and colours: nothing
// outside the clip rectangle (nor the row padding) is ever touched.
TEST_F(Draw16Test, RandomPrimitivesNeverLeaveTheClipRectangle)
{
    Canvas c(97, 73, 104);
    std::mt19937 rng(12345);
    auto coord = [&](int span) {
        switch (rng() % 8) {
        case 0: return static_cast<int>(rng() % 4000) - 2000;
        case 1: return static_cast<int>(rng()) ;  // anything at all
        default: return static_cast<int>(rng() % (span + 40)) - 20;
        }
    };
    for (int round = 0; round < 60; ++round) {
        c.Fill(kSentinel);
        ASSERT_EQ(CDraw16::SetSurface(c.Width(), c.Height(), c.Pitch()), 1);
        const int l = rng() % c.Width(), t = rng() % c.Height();
        const int r = l + rng() % (c.Width() - l), b = t + rng() % (c.Height() - t);
        g_drawState.clipLeft = l;
        g_drawState.clipTop = t;
        g_drawState.clipRight = r;
        g_drawState.clipBottom = b;
        for (int i = 0; i < 80; ++i) {
            const uint16_t colour = static_cast<uint16_t>(rng() % 0xDE00);
            const int kind = rng() % 7;
            if (kind == 0) {
                CDraw16::DrawClippedLine(coord(97), coord(73), coord(97), coord(73), colour);
            } else if (kind == 1) {
                int x1 = coord(97), y1 = coord(73), x2 = coord(97), y2 = coord(73);
                if (CDraw16::ClipLine(x1, y1, x2, y2)) CDraw16::BlendLine(x1, y1, x2, y2, colour);
            } else if (kind == 2) {
                CDraw16::FillRect(coord(97), coord(73), coord(120), coord(90), colour);
            } else if (kind == 3) {
                CDraw16::BlendFillRect(coord(97), coord(73), coord(120), coord(90), colour);
            } else if (kind == 4) {
                CDraw16::FrameRect(coord(97), coord(73), coord(120), coord(90), colour);
            } else if (kind == 5) {
                CDraw16::DrawCircle(coord(97), coord(73), static_cast<int>(rng() % 150), rng() % 3 ? colour : -1,
                                    rng() % 2 ? colour : -1);
            } else {
                const int n = 1 + rng() % 9;
                std::vector<int> v;
                for (int k = 0; k < n; ++k) v.push_back(coord(97)), v.push_back(coord(73));
                CDraw16::FillPolygon(n, v.data(), rng() % 2 ? colour : -1, rng() % 4 ? colour : -1);
            }
        }
        for (size_t i = 0; i < c.Size(); ++i) {
            const int x = static_cast<int>(i % c.Pitch()), y = static_cast<int>(i / c.Pitch());
            const bool inside = x >= l && x <= r && y >= t && y <= b;
            if (!inside) {
                ASSERT_EQ(c.Raw(i), kSentinel) << "round " << round << " pixel " << x << "," << y;
            }
        }
    }
}

}  // namespace
