/*
 * Checks the text layer from font lookup down to single pixels. Most drawing tests select a font
 * into a DC laid over a plain 16-bit buffer, then compare measured extents and metrics with the
 * pixels that changed. The golden test instead draws through a headless display surface and
 * compares the result with a stored PNG. Fonts are owned by FontPtr while the DC is only lent the
 * raw pointer, so a font has to outlive its selection. Every test except the colour conversion
 * skips itself when the system fonts are missing.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/draw16.h"
#include "support/png_read.h"
#include "support/temp_dir.h"

namespace {

using namespace plat;

// DrawnBox treats a pixel of this value as untouched, so a text or background colour that converts
// to it would go unnoticed.
constexpr uint16_t kSentinel = 0x0821;  // a dark grey that text never produces here

const SurfacePixelFormat k565{16, 0xF800, 0x07E0, 0x001F};

// A 16-bit buffer with a DC over it.
struct Canvas {
    // The DC is given the address of the pixel storage, so pixels has to be declared before dc,
    // and the vector must not be resized afterwards. The pitch is in bytes, two for each pixel.
    Canvas(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, kSentinel), dc(pixels.data(), w, h, 2 * w, k565) {}
    uint16_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    void Clear() { std::fill(pixels.begin(), pixels.end(), kSentinel); }
    int width, height;
    std::vector<uint16_t> pixels;
    DC dc;
};

struct FontDeleter {
    void operator()(Font* f) const { DeleteFont(f); }
};
using FontPtr = std::unique_ptr<Font, FontDeleter>;

// Both faces are asked for because they come from different font packages: Arial maps to
// Liberation Sans and Small Fonts to DejaVu Sans.
bool HaveSystemFonts()
{
    return !FontFileForFace("Arial", false, false).empty() && !FontFileForFace("Small Fonts", false, false).empty();
}

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body.
// Inside a helper it would leave the helper and the test would run on.
#define REQUIRE_FONTS() \
    if (!HaveSystemFonts()) GTEST_SKIP() << "fonts-liberation2 / fonts-dejavu-core not installed"

// Without a slash, find_last_of gives npos, and adding 1 wraps to 0, so the whole string is
// returned.
std::string BaseName(const std::string& p) { return p.substr(p.find_last_of('/') + 1); }

TEST(TextTest, FaceNamesMapToInstalledFonts)
{
    REQUIRE_FONTS();
    struct Case {
        const char* face;
        bool bold, italic;
        const char* file;
    };
    // Face names match in either letter case, and an unknown face falls back to Liberation Sans.
    const Case cases[] = {
        {"Arial", false, false, "LiberationSans-Regular.ttf"},
        {"ARIAL", true, false, "LiberationSans-Bold.ttf"},
        {"Arial", true, true, "LiberationSans-BoldItalic.ttf"},
        {"Small Fonts", false, false, "DejaVuSans.ttf"},
        {"MS Sans Serif", true, false, "DejaVuSans-Bold.ttf"},
        {"ms sans serif", false, true, "DejaVuSans-Oblique.ttf"},
        {"No Such Face", false, false, "LiberationSans-Regular.ttf"},
    };
    for (const Case& c : cases) EXPECT_EQ(BaseName(FontFileForFace(c.face, c.bold, c.italic)), c.file) << c.face;
}

TEST(TextTest, FontsAddedAtRunTimeAreFoundByFileNameAndFamily)
{
    REQUIRE_FONTS();
    TempDir dir;
    // Any TrueType file will do as "the game font"; take a system one.
    const std::string source = FontFileForFace("Small Fonts", false, false);
    std::ifstream in(source, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    dir.WriteFile("UI/Gamefont.ttf", bytes);
    // One file exists but holds no font, the other does not exist; both must report 0 fonts added.
    dir.WriteFile("UI/broken.ttf", std::string("not a font at all"));
    const std::string path = dir.Join("UI/Gamefont.ttf");

    EXPECT_EQ(AddFontResource(dir.Join("UI/broken.ttf")), 0);
    EXPECT_EQ(AddFontResource(dir.Join("UI/missing.ttf")), 0);
    EXPECT_EQ(AddFontResource(path), 1);
    EXPECT_EQ(FontFileForFace("Gamefont", false, false), path);
    EXPECT_EQ(FontFileForFace("gamefont", true, false), path);  // bold is synthesised
    // The copied file is DejaVu Sans inside, so its family name finds it too, and the added copy
    // is preferred to the installed one.
    EXPECT_EQ(FontFileForFace("DejaVu Sans", false, false), path);

    FontPtr font(CreateFont(-14, 0, FW_NORMAL, false, false, false, "Gamefont"));
    FontPtr bold(CreateFont(-14, 0, FW_BOLD, false, false, false, "Gamefont"));
    Canvas c(200, 30);
    c.dc.SelectFont(font.get());
    const int normalWidth = c.dc.GetTextExtent("Gamefont text").cx;
    c.dc.SelectFont(bold.get());
    // Only a regular file was added, so the wider extent shows that synthesised bold also widens
    // the advances, not just the strokes.
    EXPECT_GT(c.dc.GetTextExtent("Gamefont text").cx, normalWidth);

    EXPECT_TRUE(RemoveFontResource(path));
    EXPECT_FALSE(RemoveFontResource(path));
    EXPECT_NE(FontFileForFace("Gamefont", false, false), path);
    // A font made from the removed file keeps working.
    c.dc.SelectFont(font.get());
    EXPECT_EQ(c.dc.GetTextExtent("Gamefont text").cx, normalWidth);
}

TEST(TextTest, MetricsFollowTheRequestedHeight)
{
    REQUIRE_FONTS();
    Canvas c(10, 10);
    // The sign of the height chooses its meaning: negative asks for the character height, positive
    // for the whole cell, ascent plus descent.
    FontPtr em(CreateFont(-16, 0, FW_NORMAL, false, false, false, "Arial"));
    FontPtr cell(CreateFont(16, 0, FW_NORMAL, false, false, false, "Arial"));
    TextMetrics m;
    c.dc.SelectFont(em.get());
    ASSERT_TRUE(c.dc.GetTextMetrics(&m));
    // Character height 16: the cell is taller (Arial's is about 1.15 em).
    EXPECT_GE(m.height, 18);
    // 16 times 1.15 is 18.4, so the range from 18 to 20 leaves room for rounding.
    EXPECT_LE(m.height, 20);
    EXPECT_EQ(m.height, m.ascent + m.descent);
    EXPECT_EQ(c.dc.GetTextExtent("Hg").cy, m.height);
    c.dc.SelectFont(cell.get());
    ASSERT_TRUE(c.dc.GetTextMetrics(&m));
    EXPECT_EQ(m.height, 16);
    EXPECT_GT(m.aveCharWidth, 3);
    EXPECT_GE(m.maxCharWidth, m.aveCharWidth);
}

TEST(TextTest, ExtremeHeightsGiveUsableFonts)
{
    REQUIRE_FONTS();
    Canvas c(64, 32);
    // INT_MIN has no positive counterpart in int, so code that simply negates a negative height
    // would overflow on it.
    for (int height : {INT_MIN, -100000, INT_MAX, 100000, 1, -1}) {
        FontPtr f(CreateFont(height, 0, FW_NORMAL, false, false, false, "Arial"));
        c.dc.SelectFont(f.get());
        TextMetrics m;
        ASSERT_TRUE(c.dc.GetTextMetrics(&m)) << height;
        EXPECT_GE(m.ascent, 1) << height;
        EXPECT_GE(c.dc.GetTextExtent("W").cx, 1) << height;
        c.Clear();
        c.dc.SetBkMode(OPAQUE);
        EXPECT_TRUE(c.dc.TextOut(0, 0, "W")) << height;
        // The font is deleted at the end of each pass, so it is deselected first; otherwise the DC
        // would be left with a dangling pointer.
        c.dc.SelectFont(nullptr);
    }
}

TEST(TextTest, ExtentAddsAdvancesAndIgnoresAlignment)
{
    REQUIRE_FONTS();
    FontPtr font(CreateGameFont("Arial", -14, false, false, false));
    Canvas c(300, 60);
    c.dc.SelectFont(font.get());
    const std::string text = "Game Paused 42";
    const TextSize whole = c.dc.GetTextExtent(text);
    EXPECT_GT(whole.cx, 50);
    // Measuring in two parts gives the same total, which holds only if nothing, such as kerning,
    // depends on the letters either side of the cut.
    EXPECT_EQ(c.dc.GetTextExtent("Game ").cx + c.dc.GetTextExtent("Paused 42").cx, whole.cx);
    EXPECT_EQ(c.dc.GetTextExtent("").cx, 0);
    EXPECT_EQ(c.dc.GetTextExtent("a\tb").cx, c.dc.GetTextExtent("ab").cx);  // control codes take no room
    // Windows-1252 letters are drawn and measured.
    EXPECT_GT(c.dc.GetTextExtent("\xE9").cx, 0);
    EXPECT_GT(c.dc.GetTextExtent("\x80").cx, 0);

    for (unsigned align : {0u, 6u, 2u, 0u | 8u, 6u | 24u}) {  // left, centre, right, bottom, baseline
        c.Clear();
        EXPECT_EQ(CDraw16::DrawText(&c.dc, font.get(), 150, 30, text, 0x00FFFFFF, 1, 0, align), whole.cx) << align;
    }
    // The caller's font comes back.
    EXPECT_EQ(c.dc.SelectedFont(), font.get());
    // Above, the font being drawn was already the selected one, so a missing restore would not
    // show. A different selected font makes it visible.
    FontPtr other(CreateGameFont("Small Fonts", -10, false, false, false));
    c.dc.SelectFont(other.get());
    CDraw16::DrawText(&c.dc, font.get(), 0, 0, text, 0, 1, 0, TA_LEFT);
    EXPECT_EQ(c.dc.SelectedFont(), other.get());
}

// The drawn pixels' bounding box, or an empty box.
struct Box {
    // The edges start beyond any canvas pixel, so the first drawn pixel sets all four. A right
    // edge still at -1 means an empty box.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};
// Both right and bottom are inclusive, the last drawn column and row.
Box DrawnBox(const Canvas& c)
{
    Box b;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            if (c.At(x, y) != kSentinel) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

TEST(TextTest, NothingIsDrawnOutsideTheTextBox)
{
    REQUIRE_FONTS();
    Canvas c(240, 80);
    struct Face {
        const char* name;
        int height;
        bool bold, italic, underline;
    };
    const Face faces[] = {{"Arial", -16, true, false, false}, {"Small Fonts", -10, false, false, false},
                          {"Arial", -14, false, true, true}, {"MS Sans Serif", -10, true, true, false}};
    const unsigned aligns[] = {TA_LEFT | TA_TOP, TA_CENTER | TA_TOP, TA_RIGHT | TA_BOTTOM, TA_LEFT | TA_BASELINE};
    // Overhanging letters at both ends.
    const std::string text = "fjW/Ag_yJ\\f";
    for (const Face& f : faces) {
        FontPtr font(CreateFont(f.height, 0, f.bold ? FW_BOLD : FW_NORMAL, f.italic, f.underline, false, f.name));
        c.dc.SelectFont(font.get());
        TextMetrics m;
        ASSERT_TRUE(c.dc.GetTextMetrics(&m));
        const TextSize ext = c.dc.GetTextExtent(text);
        for (unsigned align : aligns) {
            for (int opaque : {0, 1}) {
                c.Clear();
                c.dc.SetTextAlign(align);
                c.dc.SetBkMode(opaque ? OPAQUE : TRANSPARENT);
                c.dc.SetBkColor(0x00000080);
                c.dc.SetTextColor(0x0000FF00);
                const int x = 120, y = 40;
                ASSERT_TRUE(c.dc.TextOut(x, y, text));
                int left = x, top = y;
                // The masks matter because the flags overlap: centre is 6 and contains right, 2,
                // while baseline is 24 and contains bottom, 8. With an extent of 51, centred text
                // starts at 120 - 25 = 95 and right-aligned text at 69.
                if ((align & 6) == TA_CENTER) left = x - ext.cx / 2;
                if ((align & 6) == TA_RIGHT) left = x - ext.cx;
                if ((align & 24) == TA_BOTTOM) top = y - ext.cy;
                if ((align & 24) == TA_BASELINE) top = y - m.ascent;
                const Box b = DrawnBox(c);
                SCOPED_TRACE(testing::Message() << f.name << " align " << align << " opaque " << opaque);
                // An empty box would pass the four bounds checks below, as its left and top are
                // huge and its right and bottom are -1.
                ASSERT_GE(b.right, 0) << "nothing drawn";
                EXPECT_GE(b.left, left);
                EXPECT_GE(b.top, top);
                EXPECT_LT(b.right, left + ext.cx);
                EXPECT_LT(b.bottom, top + ext.cy);
                if (opaque) {
                    // The whole box is covered: its corners hold the background.
                    EXPECT_EQ(c.At(left, top + ext.cy - 1), ColorRefToPixel(0x80, k565));
                    // Transparent text only has to stay within the box, but an opaque background
                    // must reach its edges exactly.
                    EXPECT_EQ(b.left, left);
                    EXPECT_EQ(b.bottom, top + ext.cy - 1);
                }
            }
        }
    }
}

TEST(TextTest, TextAtTheBufferEdgesIsCut)
{
    REQUIRE_FONTS();
    FontPtr font(CreateGameFont("Arial", -16, true, false, false));
    Canvas c(40, 12);
    c.dc.SelectFont(font.get());
    c.dc.SetBkMode(OPAQUE);
    // Text wholly outside still returns true. At two billion, a row offset of y times the 80-byte
    // pitch would overflow int, so clipping has to come before the address is computed.
    for (int x : {-30, -2000000000, 35, 2000000000})
        for (int y : {-10, 5, -2000000000, 2000000000}) EXPECT_TRUE(c.dc.TextOut(x, y, "Wide text here"));
    SUCCEED();  // the sanitizers watch the buffer
    // Without a buffer there is nothing to draw on.
    DC none(nullptr, 0, 0, 0, k565);
    EXPECT_FALSE(none.TextOut(0, 0, "x"));
}

TEST(TextTest, ColourReferencesBecomeSurfacePixels)
{
    const SurfacePixelFormat f555{16, 0x7C00, 0x03E0, 0x001F};
    struct Case {
        uint32_t ref;
        uint16_t p565, p555;
    };
    // A colour reference holds red in its lowest byte. For 0x0000C0FF, red FF becomes F800 and
    // green C0 keeps its top six bits, 0x30, which shifted left by 5 is 0x0600; together they make
    // 0xFE00.
    const Case cases[] = {
        {0x000000FF, 0xF800, 0x7C00}, {0x0000FF00, 0x07E0, 0x03E0}, {0x00FF0000, 0x001F, 0x001F},
        {0x00FFFFFF, 0xFFFF, 0x7FFF}, {0x00808080, 0x8410, 0x4210}, {0x0000C0FF, 0xFE00, 0x7F00},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColorRefToPixel(c.ref, k565), c.p565) << std::hex << c.ref;
        EXPECT_EQ(ColorRefToPixel(c.ref, f555), c.p555) << std::hex << c.ref;
    }
}

// One line of text in the game's fonts, pixel for pixel.  To re-record
// after a deliberate change: GRIMVAST_UPDATE_GOLDEN=1.
TEST(TextTest, GoldenLineOfText)
{
    REQUIRE_FONTS();
    DisplayOptions options;
    options.backend = DisplayBackend::Headless;
    auto display = Display::Create(options);
    ASSERT_TRUE(display);
    Surface* s = nullptr;
    ASSERT_EQ(display->CreateSurface(320, 48, &s), DD_OK);
    ASSERT_EQ(s->ColorFill(nullptr, 0x0000), DD_OK);
    DC* dc = nullptr;
    ASSERT_EQ(s->GetDC(&dc), DD_OK);
    FontPtr bold(CreateGameFont("Arial", -16, true, false, false));
    FontPtr small(CreateGameFont("Small Fonts", -10, false, false, false));
    FontPtr text(CreateGameFont("Arial", -14, false, false, false));
    // The black copy lies two pixels right and down and is drawn first, so that the white text
    // covers it where they overlap.
    CDraw16::DrawText(dc, bold.get(), 162, 22, "Game Paused", 0x00000000, 1, 0, TA_CENTER | TA_BOTTOM);
    CDraw16::DrawText(dc, bold.get(), 160, 20, "Game Paused", 0x00FFFFFF, 1, 0, TA_CENTER | TA_BOTTOM);
    CDraw16::DrawText(dc, small.get(), 4, 24, "Score: 0042", 0x0000FF00, 1, 0, TA_LEFT);
    CDraw16::DrawText(dc, text.get(), 316, 24, "credits: 001250", 0x0000C0FF, 0, 0x00400000, TA_RIGHT);
    EXPECT_EQ(s->ReleaseDC(dc), DD_OK);

    const std::string golden = std::string(GRIMVAST_SOURCE_DIR) + "/tests/platform/golden/text_line.png";
    const std::string actual = std::string(GRIMVAST_BINARY_DIR) + "/text_line_actual.png";
    // Recording ends in a skip, so a run that has just written the image does not report a pass
    // against itself.
    if (const char* update = std::getenv("GRIMVAST_UPDATE_GOLDEN"); update && *update == '1') {
        ASSERT_TRUE(SaveSurfacePng(*s, golden));
        GTEST_SKIP() << "golden image written to " << golden;
    }
    int w = 0, h = 0;
    std::vector<uint8_t> want = ReadPngRgb(golden, &w, &h);
    ASSERT_FALSE(want.empty()) << "cannot read " << golden;
    // The size is checked before the loop, which takes its bounds from the PNG and uses them to
    // read the surface.
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 48);
    // Differences are counted so that a changed font gives one failure instead of up to 15360.
    int differing = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t got = s->PixelRgb(x, y);
            // Three bytes a pixel, row by row: pixel (1, 1) starts at (320 + 1) * 3 = 963.
            const uint8_t* p = &want[(static_cast<size_t>(y) * w + x) * 3];
            if (got != (uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2])) ++differing;
        }
    if (differing) SaveSurfacePng(*s, actual);
    EXPECT_EQ(differing, 0) << "see " << actual;
}

}  // namespace

#undef REQUIRE_FONTS
