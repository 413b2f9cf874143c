/*
 * Checks the look and hit area of CTextButton by drawing it on a small headless 16-bit surface and
 * reading single pixels back. The fixture supplies a white 200 by 60 surface and two fonts, so a
 * pixel that still reads white was not touched by a button. Expected colours pass through Seen
 * first, because the surface cannot hold full 8-bit channels. Tests that depend on text look for
 * ink, meaning pixels that differ from the fill, or compare two drawings, and they skip when no
 * font file is found.
 */
#include "shell/text_button.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/draw16.h"
#include "engine/palette.h"
#include "platform/display.h"
#include "platform/text.h"
#include "support/headless.h"

namespace {

// 0x00RRGGBB of an 8-bit colour after a trip through 5-6-5, as the surface
// reports it (low bits replicated).
uint32_t Seen(int r, int g, int b)
{
    // Keeps the top bits of v and refills the low ones from the top of k. With 6 bits, 128 gives k
    // = 32, then 128 | (32 >> 4) = 130, so a plain 128 would never match the surface; 20 gives k =
    // 5 and stays 20.
    auto q = [](int v, int bits) {
        const int k = v >> (8 - bits);
        return (k << (8 - bits)) | (k >> (2 * bits - 8));
    };
    return static_cast<uint32_t>(q(r, 5)) << 16 | static_cast<uint32_t>(q(g, 6)) << 8 |
           static_cast<uint32_t>(q(b, 5));
}

class TextButtonTest : public ::testing::Test {
protected:
    // The order matters: the platform must be headless before the display is created, and the
    // surface must exist before it is filled.
    void SetUp() override
    {
        UseHeadlessPlatform();
        plat::DisplayOptions o;
        o.backend = plat::DisplayBackend::Headless;
        display_ = plat::Display::Create(o);
        ASSERT_TRUE(display_);
        ASSERT_EQ(display_->CreateSurface(200, 60, &surface_), 0);
        // The masks describe 5-6-5 pixels, the same layout that Seen assumes. Other masks would
        // make the expected colours wrong.
        BuildPixelTables(nullptr, 0xF800, 0x07E0, 0x001F);
        surface_->ColorFill(nullptr, 0xFFFF);
        fonts_.game = plat::CreateFont(-14, 0, 400, false, false, false, "Gamefont");
        fonts_.small = plat::CreateFont(-10, 0, 400, false, false, false, "Small Fonts");
    }
    // The surface goes back through the display that made it, so this must happen while display_
    // is still alive. The row table is freed through the class, not through an object of this
    // fixture.
    void TearDown() override
    {
        plat::DeleteFont(fonts_.game);
        plat::DeleteFont(fonts_.small);
        display_->ReleaseSurface(surface_);
        CDraw16::FreeRowTable();
    }
    uint32_t At(int x, int y) const { return surface_->PixelRgb(x, y); }

    std::unique_ptr<plat::Display> display_;
    // Not owned here: display_ creates it and TearDown hands it back.
    plat::Surface* surface_ = nullptr;
    TextButtonFonts fonts_;
};

TEST(TextButton, HitTestTakesEdgesAndNeverAnInvisibleButton)
{
    CTextButton b;
    // The order is left, top, right, bottom, and the right and bottom edges belong to the button.
    // Thus x = 30 hits and x = 31 misses, and a button from 0 to 199 is 200 pixels wide.
    b.SetRect(10, 20, 30, 40);
    struct Row { int x, y, hit; };
    const Row rows[] = {{10, 20, 1}, {30, 40, 1}, {20, 30, 1}, {9, 30, 0},  {31, 30, 0},
                        {20, 19, 0}, {20, 41, 0}, {30, 20, 1}, {10, 40, 1}};
    for (const Row& r : rows) EXPECT_EQ(b.HitTest(r.x, r.y), r.hit) << r.x << "," << r.y;
    b.visible = 0;
    for (const Row& r : rows) EXPECT_EQ(b.HitTest(r.x, r.y), 0);
}

// The drawing tests set only what they vary, so they lean on these defaults: without a style of
// its own a button gets frames, and without a state it gets the normal shades.
TEST(TextButton, StartsEmptyNormalFramedGreenAndVisible)
{
    CTextButton b;
    EXPECT_EQ(b.caption, "");
    EXPECT_EQ(b.GetState(), 0);
    EXPECT_EQ(b.style, 1);
    EXPECT_EQ(b.colour, 0x0000FF00u);
    EXPECT_EQ(b.visible, 1);
}

// Frames and fill by state: the three nested frames are dark, bright, dark;
// the fill is inside them.
TEST_F(TextButtonTest, FramesAndFillFollowTheState)
{
    struct Row { int state; uint32_t dark, bright, fill; };
    const uint32_t back = Seen(0, 20, 0);
    // States 1 and 2 share their frame shades, so only the fill tells them apart. In state 1 the
    // fill equals the dark frame.
    const Row rows[] = {
        {0, Seen(0, 64, 0), Seen(0, 128, 0), back},
        {1, Seen(0, 128, 0), Seen(0, 255, 0), Seen(0, 128, 0)},
        {2, Seen(0, 128, 0), Seen(0, 255, 0), back},
        {3, Seen(0, 32, 0), Seen(0, 64, 0), back},
    };
    // The surface is not cleared between rows, so each button must paint over the one before it.
    for (const Row& r : rows) {
        CTextButton b;
        b.SetRect(10, 10, 109, 33);
        b.state = r.state;
        b.Draw(surface_, fonts_);
        EXPECT_EQ(At(10, 10), r.dark) << r.state;
        EXPECT_EQ(At(11, 11), r.bright) << r.state;
        EXPECT_EQ(At(12, 12), r.dark) << r.state;
        EXPECT_EQ(At(109, 33), r.dark) << r.state;
        EXPECT_EQ(At(13, 13), r.fill) << r.state;
        EXPECT_EQ(At(110, 34), Seen(255, 255, 255)) << r.state;   // nothing outside
    }
}

TEST_F(TextButtonTest, SliderCellsListLinesAndInvisibleButtons)
{
    CTextButton cell;
    cell.SetRect(0, 0, 19, 9);
    cell.style = 2;
    // Red sits in the low byte here, the reverse of the 0x00RRGGBB order that Seen returns. The
    // frame stays green whatever this colour is.
    cell.colour = 0x000000FF;   // red
    cell.caption = "never drawn";
    cell.Draw(surface_, fonts_);
    EXPECT_EQ(At(5, 5), Seen(255, 0, 0));
    EXPECT_EQ(At(0, 0), Seen(0, 64, 0));   // framed

    CTextButton line;
    line.SetRect(0, 20, 99, 35);
    line.style = 3;
    line.state = 2;   // highlighted list line: filled, no frames
    line.Draw(surface_, fonts_);
    EXPECT_EQ(At(0, 20), Seen(0, 128, 0));
    // This is the pixel that rules out frames: a framed button in state 2 would be full green
    // here, while its outermost frame has the same shade as this fill.
    EXPECT_EQ(At(1, 21), Seen(0, 128, 0));

    CTextButton hidden;
    hidden.SetRect(120, 0, 199, 59);
    hidden.visible = 0;
    hidden.Draw(surface_, fonts_);
    EXPECT_EQ(At(150, 30), Seen(255, 255, 255));
}

TEST_F(TextButtonTest, IconsStandLeftOfTheirButtonInTwoShades)
{
    // '>' at left 20, middle row m = 10 + 20 / 2 = 20.
    CTextButton b;
    b.SetRect(20, 10, 119, 29);
    b.caption = ">";
    b.Draw(surface_, fonts_);
    EXPECT_EQ(At(21, 20), Seen(0, 64, 0));    // the outer triangle only
    EXPECT_EQ(At(26, 20), Seen(0, 128, 0));   // the inner one
    EXPECT_EQ(At(21, 11), Seen(255, 255, 255));   // outside the triangle, left of the fill
    EXPECT_EQ(At(24, 10), Seen(0, 64, 0));    // the frame starts after the icon column

    CTextButton up;
    up.SetRect(20, 35, 119, 54);   // m = 45
    up.caption = "^";
    up.Draw(surface_, fonts_);
    EXPECT_EQ(At(28, 38), Seen(0, 64, 0));    // near the apex: the outer triangle only
    EXPECT_EQ(At(28, 43), Seen(0, 128, 0));   // inside the inner one
    EXPECT_EQ(At(20, 45), Seen(255, 255, 255));
}

TEST_F(TextButtonTest, AListLineWithATabPutsThePriceFlushRight)
{
    if (plat::FontFileForFace("Small Fonts", false, false).empty()) GTEST_SKIP() << "no font";
    CTextButton b;
    b.SetRect(0, 0, 199, 15);
    b.style = 3;
    b.colour = 0x00FFFFFF;
    b.caption = "Scout\t1250";
    b.Draw(surface_, fonts_);
    // Text pixels are those the fill did not leave (the text is smoothed).
    const uint32_t back = Seen(0, 20, 0);
    // Starting values outside the line make both edge checks fail if no text was drawn at all.
    int first = 1000, last = -1;
    for (int y = 0; y <= 15; ++y)
        for (int x = 0; x < 200; ++x)
            if (At(x, y) != back) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    EXPECT_LE(first, 3);
    EXPECT_GE(last, 195);
    // Nothing in the middle: name and price are apart.
    bool middle = false;
    for (int y = 0; y <= 15; ++y)
        for (int x = 80; x < 120; ++x) middle |= At(x, y) != back;
    EXPECT_FALSE(middle);
}

TEST_F(TextButtonTest, AListLineCutsANameTooLongForItsLineShortOfThePrice)
{
    if (plat::FontFileForFace("Small Fonts", false, false).empty()) GTEST_SKIP() << "no font";
    const uint32_t back = Seen(0, 20, 0);
    // Draws one caption on a fresh surface and tells, column by column, whether any row holds ink.
    // It stops at column 119 because the white beyond the button would count as ink.
    auto columns = [&](const std::string& caption) {
        surface_->ColorFill(nullptr, 0xFFFF);
        CTextButton b;
        b.SetRect(0, 0, 119, 15);
        b.style = 3;
        b.colour = 0x00FFFFFF;
        b.caption = caption;
        b.Draw(surface_, fonts_);
        std::vector<bool> inked(120, false);
        for (int y = 0; y <= 15; ++y)
            for (int x = 0; x < 120; ++x)
                if (At(x, y) != back) inked[static_cast<size_t>(x)] = true;
        return inked;
    };
    // An empty name before the tab leaves the price alone, which shows where it begins.
    const std::vector<bool> priceOnly = columns("\t12850");
    int priceLeft = 0;
    while (priceLeft < 120 && !priceOnly[static_cast<size_t>(priceLeft)]) ++priceLeft;
    // With no ink the search ends at 120, so this stops the test before the columns are compared.
    ASSERT_LT(priceLeft, 110);

    const std::vector<bool> both = columns("Cyborg Bipedal Walker Laser Turret\t12850");
    EXPECT_TRUE(both[2]);   // the name still starts at the left edge
    // Three clear columns must separate the cut name from the price, and the price must ink the
    // same columns as when drawn alone.
    for (int x = priceLeft - 3; x < priceLeft; ++x) EXPECT_FALSE(both[static_cast<size_t>(x)]) << x;
    for (int x = priceLeft; x < 120; ++x)
        EXPECT_EQ(both[static_cast<size_t>(x)], priceOnly[static_cast<size_t>(x)]) << x;
}

// Framed buttons shown together are written in one font: all in the small
// one when a caption among them is too wide for the game font, else all in
// the game font.  Hidden buttons and list lines do not count.
TEST_F(TextButtonTest, FramedButtonsShownTogetherShareOneFont)
{
    if (plat::FontFileForFace("Small Fonts", false, false).empty()) GTEST_SKIP() << "no font";
    struct Button {
        const char* caption;
        int width, style, visible;
    };
    struct Case {
        const char* what;
        std::vector<Button> buttons;
        bool small;
    };
    // The width decides the first case: "^commands" in 60 pixels pushes "^all" into the small font
    // too, though "^all" stays in the game font in the other cases.
    const Case cases[] = {
        {"one too wide", {{"^all", 86, 1, 1}, {"^commands", 60, 1, 1}}, true},
        {"all fit", {{"^all", 86, 1, 1}, {"^react", 86, 1, 1}}, false},
        {"the wide one hidden", {{"^all", 86, 1, 1}, {"^commands", 40, 1, 0}}, false},
        {"a long list line", {{"^all", 86, 1, 1}, {"Cyborg Bipedal Walker Laser Turret", 60, 3, 1}}, false},
    };
    // The pixels of button b drawn alone with `fonts`.
    auto pixels = [&](const CTextButton& b, const TextButtonFonts& fonts) {
        surface_->ColorFill(nullptr, 0xFFFF);
        CTextButton alone = b;
        alone.visible = 1;
        alone.Draw(surface_, fonts);
        std::vector<uint32_t> out;
        for (int y = b.top; y <= b.bottom; ++y)
            for (int x = b.left; x <= b.right; ++x) out.push_back(At(x, y));
        return out;
    };
    // With the small font in both places, a button whose smallText is 0 still draws small, which
    // gives the expected picture without relying on the flag under test.
    const TextButtonFonts smallOnly{fonts_.small, fonts_.small};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<CTextButton> buttons;
        for (const Button& s : c.buttons) {
            CTextButton b;
            b.SetRect(0, 0, s.width - 1, 19);
            b.caption = s.caption;
            b.style = s.style;
            b.visible = s.visible;
            buttons.push_back(b);
        }
        ShareFramedFont(buttons.data(), static_cast<int>(buttons.size()), surface_, fonts_);
        for (const CTextButton& b : buttons) {
            if (!b.visible || b.style != CTextButton::kFramed || b.caption == "^commands") continue;
            SCOPED_TRACE(b.caption);
            CTextButton plain = b;
            plain.smallText = 0;
            EXPECT_EQ(pixels(b, fonts_), pixels(plain, c.small ? smallOnly : fonts_));
            if (c.small) {
                // If both fonts gave the same pixels, the comparison above would pass whichever
                // font was chosen.
                EXPECT_NE(pixels(b, fonts_), pixels(plain, fonts_)) << "the fonts draw alike";
            }
        }
    }
}

}  // namespace
