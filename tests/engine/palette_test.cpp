/*
 * Checks the palette code through its globals and results: the channel layout derived from colour
 * masks, the cached 16-bit pixel values, colour conversion and shifting, archiving, and loading
 * from PCX files. BuildPixelTables comes first in most cases, because the named colours,
 * MakePixel16 and the palettes' pixel values depend on the format it stores in g_pixelFormat. The
 * fixture sets 5-6-5 before its tests, and some switch to 5-5-5 themselves. The HSV and text
 * colour tests work on plain numbers and use no fixture. Expected values are mostly literals, so a
 * changed rounding or clamp shows up here directly.
 */
#include "engine/palette.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

// The two layouts under test. They differ in green, which has six bits in 5-6-5 and five in 5-5-5,
// and in where red starts.
constexpr uint32_t R565 = 0xF800, G565 = 0x07E0, B565 = 0x001F;
constexpr uint32_t R555 = 0x7C00, G555 = 0x03E0, B555 = 0x001F;

// The pixel format and the archive version are globals, so a test that changes them would affect
// the next one. SetUp rebuilds the 5-6-5 tables, which undoes a switch to 5-5-5 or a cleared
// format.
class PaletteTest : public ::testing::Test {
protected:
    void SetUp() override { BuildPixelTables(nullptr, R565, G565, B565); }
    // Runs even after a failed ASSERT has left a test early, so a version of 2 cannot leak into
    // later tests.
    void TearDown() override { g_archiveVersion = 1; }
};

TEST_F(PaletteTest, ChannelLayoutFromMasks)
{
    struct Case {
        uint32_t r, g, b;
        // The shift is the position of the channel's lowest bit, and the precision is the number
        // of low bits an 8-bit component loses: 8 - 5 = 3, or 8 - 6 = 2 for green in 5-6-5. The
        // half mask is mask & (mask >> 1), for red 0xF800 & 0x7C00 = 0x7800.
        uint32_t shifts[3], precisions[3], halfMasks[3];
    };
    const Case cases[] = {
        {R565, G565, B565, {11, 5, 0}, {3, 2, 3}, {0x7800, 0x03E0, 0x000F}},
        {R555, G555, B555, {10, 5, 0}, {3, 3, 3}, {0x3C00, 0x01E0, 0x000F}},
    };
    for (const Case& c : cases) {
        BuildPixelTables(nullptr, c.r, c.g, c.b);
        const PixelChannel* ch[3] = {&g_pixelFormat.red, &g_pixelFormat.green, &g_pixelFormat.blue};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(ch[i]->shift, c.shifts[i]) << "channel " << i << " red mask " << std::hex << c.r;
            EXPECT_EQ(ch[i]->precision, c.precisions[i]) << "channel " << i;
            EXPECT_EQ(ch[i]->halfMask, c.halfMasks[i]) << "channel " << i;
        }
    }
}

TEST_F(PaletteTest, NamedColoursAndPixelValues)
{
    struct Case {
        bool is555;
        // Expected pixels by format. Grey 128 becomes 128 >> 3 = 16 in five bits and 128 >> 2 = 32
        // in six, so 5-6-5 gives 16 << 11 | 32 << 5 | 16 = 0x8410. Orange's green is 50 in six
        // bits but 25 in five.
        uint16_t white, grey, red, green, blue, violet, orange, yellow, cyan;
    };
    const Case cases[] = {
        {false, 0xFFFF, 0x8410, 0xF800, 0x07E0, 0x001F, (25 << 11) | 0x1F, 0xF800 | (50 << 5), 0xFFE0, 0x07FF},
        {true, 0x7FFF, 0x4210, 0x7C00, 0x03E0, 0x001F, (25 << 10) | 0x1F, 0x7C00 | (25 << 5), 0x7FE0, 0x03FF},
    };
    for (const Case& c : cases) {
        if (c.is555) BuildPixelTables(nullptr, R555, G555, B555);
        else BuildPixelTables(nullptr, R565, G565, B565);
        SCOPED_TRACE(c.is555 ? "5-5-5" : "5-6-5");
        EXPECT_EQ(g_colorWhite, c.white);
        EXPECT_EQ(g_colorGrey, c.grey);
        // Ties the stored grey to the general conversion, so the two cannot drift apart.
        EXPECT_EQ(MakePixel16(128, 128, 128), c.grey);
        EXPECT_EQ(g_colorBlack, 0);
        EXPECT_EQ(g_colorRed, c.red);
        EXPECT_EQ(g_colorGreen, c.green);
        EXPECT_EQ(g_colorBlue, c.blue);
        EXPECT_EQ(g_colorViolet, c.violet);
        EXPECT_EQ(g_colorOrange, c.orange);
        EXPECT_EQ(g_colorYellow, c.yellow);
        EXPECT_EQ(g_colorCyan, c.cyan);
    }
}

TEST_F(PaletteTest, BuildPixelTablesRebuildsTheGivenPalette)
{
    CPal pal;
    pal.m_entries[7] = PalEntry{255, 255, 255, 0};
    pal.m_entries[9] = PalEntry{128, 128, 128, 0};
    // The entries were written directly, which leaves their pixel values stale; passing the
    // palette here converts them along with the named colours.
    BuildPixelTables(&pal, R555, G555, B555);
    EXPECT_EQ(pal.Pixel(7), 0x7FFF);
    EXPECT_EQ(pal.Pixel(9), 0x4210);
    EXPECT_EQ(pal.Pixel(0), 0);
}

TEST_F(PaletteTest, NothingIsBuiltBeforeTheDisplayFormatIsKnown)
{
    // An empty format stands for the time before a display mode is set. SetUp has already built
    // one, so it has to be cleared by hand.
    g_pixelFormat = PixelFormat{};
    CPal pal;
    uint8_t rgb[768];
    // The cast wraps at 256, so entry 1 starts at byte 3 with red 3, and entry 255 holds bytes 765
    // to 767, which wrap to 253, 254 and 255.
    for (int i = 0; i < 768; ++i) rgb[i] = static_cast<uint8_t>(i);
    pal.SetRgbTable(rgb);
    EXPECT_EQ(pal.Entry(1).red, 3);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(pal.Pixel(i), 0) << i;
    // The colours were kept while the format was unknown, so building the tables later is enough
    // to give them pixel values.
    BuildPixelTables(&pal, R565, G565, B565);
    EXPECT_EQ(pal.Pixel(255), MakePixel16(253, 254, 255));
}

TEST_F(PaletteTest, SetEntryClampsIndexAndChannelsAndKeepsFlags)
{
    CPal pal;
    // The flag is set first so that the following SetEntry, which takes no flags, can be seen to
    // leave it alone.
    pal.m_entries[255].flags = PAL_TRANSPARENT;
    // The return value is the index really used: 300 becomes 255. The channels clamp separately,
    // -5 to 0 and 999 to 255.
    EXPECT_EQ(pal.SetEntry(300, -5, 128, 999), 255);
    EXPECT_EQ(pal.Entry(255).red, 0);
    EXPECT_EQ(pal.Entry(255).green, 128);
    EXPECT_EQ(pal.Entry(255).blue, 255);
    EXPECT_EQ(pal.Entry(255).flags, PAL_TRANSPARENT);
    EXPECT_EQ(pal.Pixel(255), MakePixel16(0, 128, 255));
    EXPECT_EQ(pal.SetEntry(-3, 1, 2, 3), 0);
    EXPECT_EQ(pal.Entry(0).blue, 3);
}

TEST_F(PaletteTest, MarkNearColoursUsesManhattanDistanceBelowTheLimit)
{
    CPal pal;
    // The filler is 190 + 180 + 170 = 540 away from the searched colour, far beyond the limit of
    // 8.
    for (int i = 0; i < 256; ++i) pal.SetEntry(i, 200, 200, 200);
    pal.SetEntry(1, 10, 20, 30);   // exact
    pal.SetEntry(2, 13, 18, 32);   // 3 + 2 + 2 = 7: marked
    pal.SetEntry(3, 14, 18, 32);   // 8: not marked
    pal.SetEntry(4, 10, 20, 22);   // 8: not marked
    // An unrelated flag bit, there to show that marking adds its bit and does not overwrite the
    // flags.
    pal.m_entries[1].flags = 1;
    EXPECT_TRUE(pal.MarkNearColours(PAL_TRANSPARENT, 10, 20, 30, 8));
    EXPECT_EQ(pal.Entry(1).flags, 1 | PAL_TRANSPARENT);
    EXPECT_EQ(pal.Entry(2).flags, PAL_TRANSPARENT);
    EXPECT_EQ(pal.Entry(3).flags, 0);
    EXPECT_EQ(pal.Entry(4).flags, 0);
    EXPECT_EQ(pal.Entry(5).flags, 0);
    // The entry nearest to black is number 4, at 10 + 20 + 22 = 52, so nothing is marked and the
    // result is false.
    EXPECT_FALSE(pal.MarkNearColours(PAL_TRANSPARENT, 0, 0, 0, 8));
}

TEST(HsvTest, KnownConversions)
{
    struct Case {
        int r, g, b, h, s, v;
    };
    // Hue is in degrees, with -1 for greys, which have none; saturation and value run from 0 to
    // 255. For 200, 100, 50 the spread is 150, so hue is 60 * 50 / 150 = 20 and saturation 255 *
    // 150 / 200 = 191, rounded down.
    const Case cases[] = {
        {255, 0, 0, 0, 255, 255},     {0, 255, 0, 120, 255, 255}, {0, 0, 255, 240, 255, 255},
        {255, 0, 255, 300, 255, 255}, {255, 255, 0, 60, 255, 255}, {0, 255, 255, 180, 255, 255},
        {128, 128, 128, -1, 0, 128},  {0, 0, 0, -1, 0, 0},         {255, 255, 255, -1, 0, 255},
        {200, 100, 50, 20, 191, 200},
    };
    for (const Case& c : cases) {
        int h, s, v;
        RgbToHsv(c.r, c.g, c.b, &h, &s, &v);
        EXPECT_EQ(h, c.h) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(s, c.s) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(v, c.v) << c.r << "," << c.g << "," << c.b;
        // Only pure colours are converted back and compared exactly; integer rounding makes the
        // others approximate, and the round trip test allows for that.
        if (c.h >= 0 && c.s == 255 && c.v == 255) {
            int r, g, b;
            HsvToRgb(c.h, c.s, c.v, &r, &g, &b);
            EXPECT_EQ(r, c.r);
            EXPECT_EQ(g, c.g);
            EXPECT_EQ(b, c.b);
        }
    }
}

TEST(HsvTest, RoundTripStaysCloseOverTheColourCube)
{
    int worst = 0;
    // Steps of 15 hit both 0 and 255, giving 18 values a channel and 5832 colours, the greys
    // included.
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 15) {
                int h, s, v, r2, g2, b2;
                RgbToHsv(r, g, b, &h, &s, &v);
                ASSERT_GE(h, -1);
                ASSERT_LE(h, 360);
                // For greys this passes a hue of -1, so the way back has to accept it and take the
                // colour from the value alone.
                HsvToRgb(h, s, v, &r2, &g2, &b2);
                worst = std::max({worst, std::abs(r - r2), std::abs(g - g2), std::abs(b - b2)});
            }
    // Integer hue, saturation and value lose a little; never more than a few steps.
    EXPECT_LE(worst, 4);
}

TEST(HsvTest, HueOffsetsWrapAndOutOfRangeComponentsClamp)
{
    int r1, g1, b1, r2, g2, b2;
    HsvToRgb(300, 255, 255, &r1, &g1, &b1);
    // Offsets of several turns, such as 300 - 1800 = -1500, need a full reduction; adding or
    // subtracting 360 once would not be enough.
    for (int hue : {300 + 360, 300 + 3 * 360, 300 - 360, 300 - 5 * 360}) {
        HsvToRgb(hue, 255, 255, &r2, &g2, &b2);
        EXPECT_EQ(std::vector<int>({r2, g2, b2}), std::vector<int>({r1, g1, b1})) << hue;
    }
    // Saturation clamps to 255 and value to 0, which is black whatever the hue. The next call
    // clamps the other way, to saturation 0 and value 255, which is white.
    HsvToRgb(0, 999, -40, &r2, &g2, &b2);
    EXPECT_EQ(std::vector<int>({r2, g2, b2}), std::vector<int>({0, 0, 0}));
    HsvToRgb(120, -10, 300, &r2, &g2, &b2);
    EXPECT_EQ(std::vector<int>({r2, g2, b2}), std::vector<int>({255, 255, 255}));
}

TEST_F(PaletteTest, TeamRecolouringMovesOnlyTheKeyHueRange)
{
    CPal pal;
    pal.SetEntry(0, 0, 0, 0);
    pal.SetEntry(1, 255, 0, 255);   // the key itself
    pal.SetEntry(2, 128, 0, 128);   // darker key hue
    pal.SetEntry(3, 200, 40, 255);  // hue 282: within 40
    pal.SetEntry(4, 0, 200, 0);     // green: outside
    pal.SetEntry(5, 128, 128, 128); // grey: hue -1, outside
    pal.SetEntry(6, 255, 0, 60);    // hue 346: 46 away, outside
    pal.m_entries[2].flags = PAL_TRANSPARENT;
    const CPal before = pal;
    // The arguments are the new colour (red), then the key colour (magenta, hue 300), then the
    // largest hue distance that still counts as a match.
    EXPECT_TRUE(pal.ShiftMatchingColours(255, 0, 0, 255, 0, 255, 40));
    // The key becomes the new colour; the others keep their offsets around it.
    EXPECT_EQ(pal.Entry(1).red, 255);
    EXPECT_EQ(pal.Entry(1).green, 0);
    EXPECT_EQ(pal.Entry(1).blue, 0);
    // Hue and saturation move to red while the value of 128 stays, so a dark shade of the key
    // becomes an equally dark shade of the new colour.
    EXPECT_EQ(pal.Entry(2).red, 128);
    EXPECT_EQ(pal.Entry(2).green, 0);
    EXPECT_EQ(pal.Entry(2).blue, 0);
    EXPECT_EQ(pal.Entry(2).flags, PAL_TRANSPARENT);
    int h0, s0, v0, h, s, v;
    // The hue is 240 + 60 * 160 / 215, about 284, or 16 before the key. After the shift it should
    // be 16 before red, which wraps to 344.
    RgbToHsv(200, 40, 255, &h0, &s0, &v0);
    RgbToHsv(pal.Entry(3).red, pal.Entry(3).green, pal.Entry(3).blue, &h, &s, &v);
    // As far before red as it was before magenta (give or take rounding).
    EXPECT_NEAR(h, 360 - (300 - h0), 1);
    EXPECT_NEAR(s, s0, 1);
    EXPECT_EQ(pal.Pixel(1), MakePixel16(255, 0, 0));
    for (int i : {0, 4, 5, 6}) {
        EXPECT_EQ(pal.Entry(i).red, before.Entry(i).red) << i;
        EXPECT_EQ(pal.Entry(i).green, before.Entry(i).green) << i;
        EXPECT_EQ(pal.Entry(i).blue, before.Entry(i).blue) << i;
    }
    // Entries that were not set start as black, which has no hue and so must not be recoloured.
    for (int i = 7; i < 256; ++i) ASSERT_EQ(pal.Entry(i).red + pal.Entry(i).green + pal.Entry(i).blue, 0);
    // Nothing left in the key's hue range: nothing changes.
    EXPECT_FALSE(pal.ShiftMatchingColours(0, 0, 255, 255, 0, 255, 10));
}

TEST_F(PaletteTest, ShiftAllColoursDarkensButNeverToBlack)
{
    CPal pal;
    pal.SetEntry(1, 200, 0, 100);
    pal.SetEntry(2, 10, 10, 10);
    pal.SetEntry(3, 0, 0, 0);
    pal.SetEntry(4, 100, 150, 200);
    CPal darker = pal;
    darker.ShiftAllColours(0, 0, -1000);
    // With the value pushed far below zero, channels that were above zero stop at 8 and zero
    // channels stay at 0. In five bits 8 >> 3 is 1, so the pixel stays different from black, while
    // true black remains black.
    EXPECT_EQ(darker.Entry(1).red, 8);
    EXPECT_EQ(darker.Entry(1).green, 0);
    EXPECT_EQ(darker.Entry(1).blue, 8);
    EXPECT_EQ(darker.Entry(2).red, 8);
    EXPECT_EQ(darker.Entry(3).red + darker.Entry(3).green + darker.Entry(3).blue, 0);
    EXPECT_EQ(darker.Pixel(1), MakePixel16(8, 0, 8));

    CPal shaded = pal;
    shaded.ShiftAllColours(0, 0, -100);
    int h0, s0, v0, h1, s1, v1;
    RgbToHsv(100, 150, 200, &h0, &s0, &v0);
    RgbToHsv(shaded.Entry(4).red, shaded.Entry(4).green, shaded.Entry(4).blue, &h1, &s1, &v1);
    EXPECT_NEAR(h1, h0, 2);
    EXPECT_NEAR(v1, v0 - 100, 1);
}

// Serialize is not const, hence the cast; storing is meant to leave the palette alone. The archive
// object ends with this function, before the caller looks at the file. A failed ASSERT leaves this
// helper but not the calling test.
void StorePalette(const CPal& pal, CMemFile& file)
{
    CArchive ar(&file, CArchive::store);
    const_cast<CPal&>(pal).Serialize(ar);
    ASSERT_FALSE(ar.Failed());
}

TEST_F(PaletteTest, SerializeRoundTripAndVersionGate)
{
    CPal pal;
    for (int i = 0; i < 256; ++i) pal.SetEntry(i, i, 255 - i, (i * 7) & 255);
    pal.m_entries[17].flags = PAL_TRANSPARENT;
    CMemFile file;
    StorePalette(pal, file);
    // 256 entries of four bytes: red, green, blue, flags. Entry 17 therefore starts at byte 68.
    ASSERT_EQ(file.GetLength(), 1024u);
    EXPECT_EQ(file.GetBuffer()[4 * 17 + 0], 17);
    EXPECT_EQ(file.GetBuffer()[4 * 17 + 1], 255 - 17);
    EXPECT_EQ(file.GetBuffer()[4 * 17 + 3], PAL_TRANSPARENT);

    {
        file.Seek(0);
        CPal loaded;
        CArchive ar(&file, CArchive::load);
        loaded.Serialize(ar);
        EXPECT_FALSE(ar.Failed());
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(loaded.Entry(i).red, pal.Entry(i).red) << i;
            ASSERT_EQ(loaded.Entry(i).blue, pal.Entry(i).blue) << i;
            ASSERT_EQ(loaded.Entry(i).flags, pal.Entry(i).flags) << i;
            ASSERT_EQ(loaded.Pixel(i), pal.Pixel(i)) << i;
        }
    }
    {
        // Another archive version: nothing is read, the palette stays.
        g_archiveVersion = 2;
        // Storing or loading leaves the position at the end, so it is rewound; the later check for
        // position 0 then proves that nothing was read.
        file.Seek(0);
        CPal loaded;
        loaded.SetEntry(3, 1, 2, 3);
        CArchive ar(&file, CArchive::load);
        loaded.Serialize(ar);
        EXPECT_EQ(file.GetPosition(), 0u);
        EXPECT_EQ(loaded.Entry(3).blue, 3);
        // The next block needs the version that is read; under version 2 the short file would not
        // be touched and could not fail.
        g_archiveVersion = 1;
    }
    {
        // A short archive fails and leaves the palette as it was.
        CMemFile shortFile;
        // 1000 bytes hold 250 whole entries, entry 3 among them. That entry keeping its old colour
        // shows that a partial read is not copied into the palette.
        shortFile.Write(file.GetBuffer(), 1000);
        shortFile.Seek(0);
        CPal loaded;
        loaded.SetEntry(3, 1, 2, 3);
        CArchive ar(&shortFile, CArchive::load);
        loaded.Serialize(ar);
        EXPECT_TRUE(ar.Failed());
        EXPECT_EQ(loaded.Entry(3).red, 1);
        EXPECT_EQ(loaded.Entry(3).blue, 3);
    }
}

// Builds a minimal PCX file in memory: a 128-byte header, two bytes of run-length data, the
// palette marker and 768 palette bytes, 899 in total. The two parameters let a test spoil the
// marker or the pixel depth while the rest stays valid.
std::vector<uint8_t> MakePcx(uint8_t marker, uint8_t bitsPerPixel)
{
    std::vector<uint8_t> data(128, 0);
    data[0] = 10;
    data[1] = 5;
    data[2] = 1;
    data[3] = bitsPerPixel;
    data[8] = 1;  // xmax = 1, ymax = 0: a 2 x 1 picture
    data[65] = 1;
    data[66] = 2;
    // The top two bits mark a count byte and the low six hold the count, so 0xC2 is a run of two.
    data.push_back(0xC2);  // run of 2 of index 4
    data.push_back(4);
    data.push_back(marker);
    for (int i = 0; i < 256; ++i) {
        data.push_back(static_cast<uint8_t>(i));
        data.push_back(static_cast<uint8_t>(255 - i));
        data.push_back(0x40);
    }
    return data;
}

TEST_F(PaletteTest, LoadFromPcxTakesTheTrailingPalette)
{
    TempDir dir;
    dir.WriteFile("good.pcx", MakePcx(12, 8));
    dir.WriteFile("badmarker.pcx", MakePcx(11, 8));
    dir.WriteFile("fourbit.pcx", MakePcx(12, 4));
    dir.WriteFile("short.pcx", std::string(300, '\0'));
    // The same bytes as good.pcx under another extension, so its refusal below comes from the name
    // alone.
    dir.WriteFile("good.bin", MakePcx(12, 8));

    CPal pal;
    EXPECT_TRUE(pal.LoadFromPcx(dir.Join("good.pcx")));
    EXPECT_EQ(pal.Entry(10).red, 10);
    EXPECT_EQ(pal.Entry(10).green, 245);
    EXPECT_EQ(pal.Entry(10).blue, 0x40);
    EXPECT_EQ(pal.Pixel(10), MakePixel16(10, 245, 0x40));

    for (const char* name : {"badmarker.pcx", "fourbit.pcx", "short.pcx", "good.bin", "missing.pcx"}) {
        CPal other;
        // A known colour that is not in the files' palettes shows that a failed load leaves the
        // palette as it was.
        other.SetEntry(10, 1, 2, 3);
        EXPECT_FALSE(other.LoadFromPcx(dir.Join(name))) << name;
        EXPECT_EQ(other.Entry(10).red, 1) << name;
    }
}

// Text over a black shadow or outline: a colour darker than a luminance of
// 0.3 is mixed towards white in sixteenths until it reaches it (its hue
// kept); lighter colours stay as they are.  Colours in the stored order.
TEST(TextColourOnDark, DarkColoursTurnLightAndKeepTheirHue)
{
    // Packs red into the lowest byte and blue into the third. The expected texts follow from the
    // sixteenths: black takes 10 of 16, 255 * 10 / 16 = 159, and red takes 6 of 16, which lifts
    // its zero channels to 95.
    auto rgb = [](uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; };
    const struct {
        const char* what;
        uint32_t colour, text;
    } cases[] = {
        {"black", rgb(0, 0, 0), rgb(159, 159, 159)},
        {"blue", rgb(0, 0, 255), rgb(143, 143, 255)},
        {"red", rgb(255, 0, 0), rgb(255, 95, 95)},
        {"violet", rgb(160, 0, 255), rgb(201, 111, 255)},
        {"orange", rgb(255, 160, 0), rgb(255, 160, 0)},
        {"sky blue", rgb(0, 160, 255), rgb(0, 160, 255)},
        {"green", rgb(0, 255, 0), rgb(0, 255, 0)},
        {"white", rgb(255, 255, 255), rgb(255, 255, 255)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextColourOnDark(c.colour), c.text) << c.what;
        // Checks the limit itself beside the exact values, for the unchanged light colours too.
        EXPECT_GE(RelativeLuminance(TextColourOnDark(c.colour)), 0.3) << c.what;
    }
}

}  // namespace

