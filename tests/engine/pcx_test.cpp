#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/palette.h"
#include "engine/pcx_writer.h"
#include "engine/pix.h"
#include "sprite_test_util.h"
#include "support/temp_dir.h"

using namespace sprite_test;

namespace {

std::vector<uint8_t> TestPalette()
{
    std::vector<uint8_t> pal(768);
    for (int i = 0; i < 768; ++i)
        pal[size_t(i)] = static_cast<uint8_t>(i * 7);
    return pal;
}

// Pixels with long runs, values of 192 and more (which need a count byte)
// and single pixels.
std::vector<uint8_t> TestPicture(int width, int height, int pitch, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> px(size_t(pitch) * size_t(height), 0xAB);
    for (int y = 0; y < height; ++y) {
        int x = 0;
        while (x < width) {
            const int len = rng() % 3 == 0 ? 1 + int(rng() % 100) : 1;
            const uint8_t v = static_cast<uint8_t>(rng());
            for (int k = 0; k < len && x < width; ++k, ++x)
                px[size_t(y) * pitch + x] = v;
        }
    }
    return px;
}

uint16_t Get16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

TEST(PcxTest, WriterToReaderRoundTrip)
{
    const std::vector<uint8_t> pal = TestPalette();
    struct Case {
        int width, height, pitch;
        bool pad;
        int expectedWidth;  // the reader gives the coded line width
    };
    const Case cases[] = {
        {32, 16, 32, true, 32},
        {37, 5, 40, true, 38},  // odd width: lines padded to even
        {37, 5, 37, false, 37},
        {1, 1, 1, true, 2},
        {300, 3, 300, true, 300},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> px = TestPicture(c.width, c.height, c.pitch, uint32_t(c.width * 31 + c.height));
        const std::vector<uint8_t> file = EncodePcx(c.width, c.height, px.data(), c.pitch, pal.data(), c.pad);
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(Get16(file, 8), c.width - 1);
        EXPECT_EQ(Get16(file, 66), c.expectedWidth);
        int w = 0, h = 0;
        std::vector<uint8_t> out;
        uint8_t palOut[768];
        ASSERT_EQ(DecodePcx(file.data(), file.size(), &w, &h, &out, palOut), 0) << c.width;
        EXPECT_EQ(w, c.expectedWidth);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(std::memcmp(palOut, pal.data(), 768), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t expected = x < c.width ? px[size_t(y) * c.pitch + x] : 0;
                ASSERT_EQ(out[size_t(y) * w + x], expected) << c.width << " at " << x << "," << y;
            }
    }
}

TEST(PcxTest, FilesPalettesAndKeyedSprites)
{
    Use565();
    TempDir dir;
    const std::vector<uint8_t> pal = TestPalette();
    // A 6 x 4 picture with a border of colour 9 around a 2 x 2 block of 3.
    std::vector<uint8_t> px(24, 9);
    px[1 * 6 + 2] = px[1 * 6 + 3] = px[2 * 6 + 2] = px[2 * 6 + 3] = 3;
    const std::string path = dir.Join("Block.pcx");
    ASSERT_TRUE(WritePcxFile(path, 6, 4, px.data(), 6, pal.data()));

    // Palette only.
    uint8_t palOut[768];
    EXPECT_EQ(ReadPcxFile(path, nullptr, nullptr, nullptr, palOut), 0);
    EXPECT_EQ(std::memcmp(palOut, pal.data(), 768), 0);
    EXPECT_EQ(ReadPcxFile(dir.Join("missing.pcx"), nullptr, nullptr, nullptr, palOut), 1);

    CPal palette;
    palette.SetRgbTable(pal.data());
    CPix pix;
    ASSERT_TRUE(pix.LoadPcx(path, &palette, true, PIX_RLE));
    // The top-left colour became transparent and the border was cropped.
    EXPECT_TRUE(palette.Entry(9).flags & PAL_TRANSPARENT);
    EXPECT_EQ(pix.Width(), 2);
    EXPECT_EQ(pix.Height(), 2);
    EXPECT_EQ(pix.m_hotX, -2);
    EXPECT_EQ(pix.m_hotY, -1);

    CPal plain;
    plain.SetRgbTable(pal.data());
    ASSERT_TRUE(pix.LoadPcx(path, &plain, false, PIX_RAW));
    EXPECT_EQ(pix.Width(), 6);
    EXPECT_TRUE(pix.IsRaw());
    EXPECT_FALSE(pix.LoadPcx(dir.Join("Block.bmp"), &plain, false, PIX_RAW));
}

TEST(PcxTest, MalformedFilesAreRefused)
{
    const std::vector<uint8_t> pal = TestPalette();
    std::vector<uint8_t> px(8 * 8, 5);
    const std::vector<uint8_t> good = EncodePcx(8, 8, px.data(), 8, pal.data());
    ASSERT_EQ(DecodePcx(good.data(), good.size(), nullptr, nullptr, nullptr, nullptr), 0);

    struct Case {
        const char* what;
        size_t at;
        int value;  // -1: cut the file to `at` bytes
    };
    const Case cases[] = {
        {"short file", 500, -1},
        {"empty", 0, -1},
        {"not a PCX", 0, 11},
        {"old version", 1, 3},
        {"four bits per pixel", 3, 4},
        {"two planes of eight bits", 65, 2},
        {"no palette marker", good.size() - 769, 0},
        {"ymax below ymin", 6, 50},
        {"line width 0", 66, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        if (c.value < 0)
            bad.resize(c.at);
        else {
            bad[c.at] = static_cast<uint8_t>(c.value);
            if (c.at == 66)
                bad[67] = 0;
        }
        int w = -1, h = -1;
        std::vector<uint8_t> out;
        EXPECT_EQ(DecodePcx(bad.data(), bad.size(), &w, &h, &out, nullptr), 2) << c.what;
    }
}

// Damaged headers are refused with a reason a player can act on; a width
// that disagrees with the line length is never taken silently.
TEST(PcxTest, DamagedHeadersAreRefusedWithTheReason)
{
    const std::vector<uint8_t> pal = TestPalette();
    std::vector<uint8_t> px(64 * 4, 5);
    const std::vector<uint8_t> good = EncodePcx(64, 4, px.data(), 64, pal.data());
    struct Case {
        const char* what;
        int xmax, bytesPerLine;  // -1: as written
        int result;
        const char* reason;      // part of the reason; null when accepted
        int width;               // when accepted
    };
    const Case cases[] = {
        {"as written", -1, -1, 0, nullptr, 64},
        {"width 65535", 65534, 65535, 2, "size of 65535 x 4 pixels is out of range", 0},
        {"width 65535 in 64-byte lines", 65534, -1, 2, "width of 65535 pixels does not fit its lines of 64 bytes", 0},
        {"xmax past the lines", 99, -1, 2, "width of 100 pixels", 0},
        {"xmax far inside the lines", 9, -1, 2, "width of 10 pixels", 0},
        {"xmax 65535", 0xFFFF, -1, 2, "width of 65536 pixels", 0},
        {"line padded to even", 62, -1, 0, nullptr, 64},
        {"line padded to four bytes", 60, -1, 0, nullptr, 64},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = good;
        if (c.xmax >= 0) {
            file[8] = uint8_t(c.xmax);
            file[9] = uint8_t(c.xmax >> 8);
        }
        if (c.bytesPerLine >= 0) {
            file[66] = uint8_t(c.bytesPerLine);
            file[67] = uint8_t(c.bytesPerLine >> 8);
        }
        int w = 0, h = 0;
        std::vector<uint8_t> out;
        std::string why;
        EXPECT_EQ(DecodePcx(file.data(), file.size(), &w, &h, &out, nullptr, &why), c.result) << c.what;
        if (c.reason)
            EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
        else
            EXPECT_EQ(w, c.width) << c.what;
    }
    // Short files say so too.
    std::string why;
    EXPECT_EQ(DecodePcx(good.data(), 600, nullptr, nullptr, nullptr, nullptr, &why), 2);
    EXPECT_NE(why.find("too short"), std::string::npos) << why;
    std::vector<uint8_t> tall = EncodePcx(64, 4, px.data(), 64, nullptr);  // black palette: one pixel a byte
    tall[10] = 200;  // 201 rows
    int w = 0, h = 0;
    std::vector<uint8_t> out;
    EXPECT_EQ(DecodePcx(tall.data(), tall.size(), &w, &h, &out, nullptr, &why), 2);
    EXPECT_NE(why.find("it ends after"), std::string::npos) << why;
}

TEST(PcxTest, SizesAreCheckedAgainstTheFile)
{
    // Header claims 8000 x 8000 pixels but the file holds a few hundred bytes.
    const std::vector<uint8_t> pal = TestPalette();
    std::vector<uint8_t> px(4, 1);
    std::vector<uint8_t> file = EncodePcx(2, 2, px.data(), 2, pal.data());
    file[8] = 0x3F;
    file[9] = 0x1F;  // xmax 7999
    file[10] = 0x3F;
    file[11] = 0x1F;
    file[66] = 0x40;
    file[67] = 0x1F;  // 8000 bytes per line
    int w = 0, h = 0;
    std::vector<uint8_t> out;
    EXPECT_EQ(DecodePcx(file.data(), file.size(), &w, &h, &out, nullptr), 2);
    EXPECT_TRUE(out.empty());

    // Data that ends early: 2 with the pixels decoded so far.  The decoder
    // reads on into the palette trailer, as the format leaves no end mark.
    std::vector<uint8_t> big(64 * 64, 0x11);
    std::vector<uint8_t> tall = EncodePcx(64, 64, big.data(), 64, nullptr);  // black palette
    tall[10] = 83;  // 84 rows
    ASSERT_EQ(DecodePcx(tall.data(), tall.size(), &w, &h, &out, nullptr), 2);
    EXPECT_EQ(h, 84);
    ASSERT_EQ(out.size(), size_t(64 * 84));
    EXPECT_EQ(out[0], 0x11);
    EXPECT_EQ(out[64 * 64 - 1], 0x11);
    EXPECT_EQ(out[64 * 64], 12);  // the palette marker, then its zeros
    EXPECT_EQ(out.back(), 0);

    // A run crossing the last pixel is cut.
    std::vector<uint8_t> one(1, 7);
    std::vector<uint8_t> cut = EncodePcx(1, 1, one.data(), 1, pal.data(), false);
    ASSERT_EQ(cut[128], 7);
    cut.insert(cut.begin() + 128, 0xC0 | 50);  // 50 x 7 for a 1-pixel picture
    ASSERT_EQ(DecodePcx(cut.data(), cut.size(), &w, &h, &out, nullptr), 0);
    EXPECT_EQ(out, std::vector<uint8_t>{7});
}

}  // namespace
