// The ".cur" and ".ani" reader: the bitmap depths, masks, hot spots, PNG
// images, animation steps and rates, and a table of malformed files.
#include <gtest/gtest.h>

#include <png.h>

#include <cstring>

#include "shell/cursor_file.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low byte first, the order that cursor and RIFF files use; bits above the sixteenth
// are dropped. 0x0128 goes out as 28 01.
void U16(Bytes& b, uint32_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); }
void U32(Bytes& b, uint32_t v) { U16(b, v & 0xFFFF); U16(b, v >> 16); }
// Copies exactly four bytes without a terminator, so a shorter tag must be padded by the caller,
// as "seq " is with its space.
void Tag(Bytes& b, const char* t) { b.insert(b.end(), t, t + 4); }

// A device-independent bitmap of w x h pixels at `bits` per pixel.  `color`
// gives each pixel's palette index (depth <= 8) or 0x00RRGGBB / 0xAARRGGBB
// value; `masked` says which pixels the AND mask makes transparent.
Bytes Dib(int w, int h, int bits, const std::function<uint32_t(int, int)>& color,
          const std::function<bool(int, int)>& masked, const std::vector<uint32_t>& palette = {})
{
    Bytes b;
    // The height field holds twice the picture's height because the colour rows and the mask rows
    // are counted together: an 8 x 8 image says 16.
    U32(b, 40); U32(b, uint32_t(w)); U32(b, uint32_t(h * 2)); U16(b, 1); U16(b, uint32_t(bits));
    // The palette count lands at byte 32 of the bitmap; the malformed-file table overwrites it
    // there.
    U32(b, 0); U32(b, 0); U32(b, 0); U32(b, 0); U32(b, uint32_t(palette.size())); U32(b, 0);
    for (uint32_t c : palette) U32(b, c);
    // Rows are padded to a multiple of four bytes. Eight pixels at 24 bits are 192 bits, giving 24
    // bytes; eight pixels at 1 bit still take 4.
    const size_t pitch = ((size_t(w) * bits + 31) / 32) * 4;
    for (int y = h - 1; y >= 0; --y) {   // bottom-up
        Bytes row(pitch, 0);
        for (int x = 0; x < w; ++x) {
            const uint32_t c = color(x, y);
            switch (bits) {
            // The leftmost pixel sits in the highest bit, so x = 0 shifts by 7 and x = 7 by 0.
            case 1: row[size_t(x) / 8] |= uint8_t((c & 1) << (7 - x % 8)); break;
            // Two pixels share a byte, the even x in the high half and the odd x in the low half.
            case 4: row[size_t(x) / 2] |= uint8_t((c & 15) << (x % 2 ? 0 : 4)); break;
            case 8: row[size_t(x)] = uint8_t(c); break;
            // 0x00RRGGBB is stored blue, green, red; the 32-bit case below follows the same order
            // and adds the alpha byte last.
            case 24: row[size_t(x) * 3] = uint8_t(c); row[size_t(x) * 3 + 1] = uint8_t(c >> 8); row[size_t(x) * 3 + 2] = uint8_t(c >> 16); break;
            case 32: for (int k = 0; k < 4; ++k) row[size_t(x) * 4 + k] = uint8_t(c >> (8 * k)); break;
            }
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    // The mask has one bit per pixel whatever the colour depth, so it needs its own row length; it
    // is stored bottom-up like the colours, and a set bit means transparent.
    const size_t maskPitch = ((size_t(w) + 31) / 32) * 4;
    for (int y = h - 1; y >= 0; --y) {
        Bytes row(maskPitch, 0);
        for (int x = 0; x < w; ++x)
            if (masked(x, y))
                row[size_t(x) / 8] |= uint8_t(1 << (7 - x % 8));
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

// One directory entry with its image bytes. The sizes here go into the directory only; the image
// carries its own, and nothing checks that the two agree.
struct Entry {
    int w, h, hotX, hotY;
    Bytes image;
};

// Lays out a header, one 16-byte directory entry per image, then the image bytes in the same
// order. Type 2 marks a cursor file.
Bytes Cur(const std::vector<Entry>& entries, int type = 2)
{
    Bytes b;
    U16(b, 0); U16(b, uint32_t(type)); U16(b, uint32_t(entries.size()));
    // Image data starts after the 6-byte header and the whole directory, so a single image begins
    // at byte 22. The malformed-file table relies on that number.
    uint32_t offset = 6 + 16 * uint32_t(entries.size());
    for (const Entry& e : entries) {
        b.push_back(uint8_t(e.w)); b.push_back(uint8_t(e.h)); b.push_back(0); b.push_back(0);
        U16(b, uint32_t(e.hotX)); U16(b, uint32_t(e.hotY));
        U32(b, uint32_t(e.image.size())); U32(b, offset);
        offset += uint32_t(e.image.size());
    }
    for (const Entry& e : entries)
        b.insert(b.end(), e.image.begin(), e.image.end());
    return b;
}

// The size field counts the body alone. An odd body is followed by a zero byte that the size
// leaves out, since RIFF chunks start on even offsets.
Bytes Chunk(const char* tag, const Bytes& body)
{
    Bytes b;
    Tag(b, tag);
    U32(b, uint32_t(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1)
        b.push_back(0);
    return b;
}

// Builds an animated cursor. An empty rates or seq leaves that chunk out, and steps and flags are
// written as given, not derived from the tables, so a test can make a header that contradicts its
// contents.
Bytes Ani(const std::vector<Bytes>& frames, uint32_t steps, uint32_t rate, uint32_t flags,
          const std::vector<uint32_t>& rates = {}, const std::vector<uint32_t>& seq = {})
{
    Bytes header;
    // The header is 36 bytes, nine 32-bit fields, and the frame count is the second of them.
    U32(header, 36); U32(header, uint32_t(frames.size())); U32(header, steps);
    U32(header, 0); U32(header, 0); U32(header, 0); U32(header, 0); U32(header, rate); U32(header, flags);
    Bytes body;
    // With the RIFF tag and size in front, this form type is at byte 8, the "anih" tag at 12, its
    // size at 16 and its body at 20. Tests patch the file at these offsets.
    Tag(body, "ACON");
    Bytes a = Chunk("anih", header);
    body.insert(body.end(), a.begin(), a.end());
    if (!rates.empty()) {
        Bytes r;
        for (uint32_t v : rates) U32(r, v);
        Bytes c = Chunk("rate", r);
        body.insert(body.end(), c.begin(), c.end());
    }
    if (!seq.empty()) {
        Bytes s;
        for (uint32_t v : seq) U32(s, v);
        Bytes c = Chunk("seq ", s);
        body.insert(body.end(), c.begin(), c.end());
    }
    Bytes list;
    Tag(list, "fram");
    for (const Bytes& f : frames) {
        Bytes c = Chunk("icon", f);
        list.insert(list.end(), c.begin(), c.end());
    }
    Bytes l = Chunk("LIST", list);
    body.insert(body.end(), l.begin(), l.end());
    Bytes file;
    Tag(file, "RIFF");
    // The RIFF size covers the form type and the chunks but not the eight bytes of tag and size
    // before them.
    U32(file, uint32_t(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// A complete 4 x 4 cursor of one opaque colour: 22 bytes of directory, 40 of bitmap header, 48 of
// pixels and 16 of mask, 126 in total.
Bytes SolidCur(uint32_t rgb, int hotX = 0, int hotY = 0)
{
    return Cur({{4, 4, hotX, hotY, Dib(4, 4, 24, [=](int, int) { return rgb; }, [](int, int) { return false; })}});
}

TEST(CursorFileTest, DepthsMasksAndHotSpot)
{
    // A diagonal of colour on a transparent field, at every depth.
    const std::vector<uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    for (int bits : {1, 4, 8, 24, 32}) {
        SCOPED_TRACE(bits);
        auto color = [&](int x, int y) -> uint32_t {
            if (x != y)
                return 0;
            // At 32 bits this colour has a zero alpha byte, as do all the other pixels, yet an
            // opaque result is expected below: without any alpha in the image, the mask decides.
            return bits <= 8 ? 1u : 0xFF0000u;
        };
        auto masked = [](int x, int y) { return x != y; };
        // The 4-bit and 8-bit images carry only four palette entries, so the reader must take the
        // pixel data's start from the palette count and not from the depth.
        const std::vector<uint32_t> pal = bits == 1 ? std::vector<uint32_t>{0x000000, 0xFF0000}
                                          : bits <= 8 ? palette : std::vector<uint32_t>{};
        const Bytes file = Cur({{8, 8, 5, 6, Dib(8, 8, bits, color, masked, pal)}});
        CursorImage img;
        std::string error;
        ASSERT_TRUE(ParseCurFile(file.data(), file.size(), img, &error)) << error;
        EXPECT_EQ(img.width, 8);
        EXPECT_EQ(img.height, 8);
        EXPECT_EQ(img.hotX, 5);
        EXPECT_EQ(img.hotY, 6);
        const uint32_t on = 0xFFFF0000u;
        // Pixels come out top row first. If the stored bottom-up order were kept, the diagonal
        // would be mirrored and this corner would be transparent.
        EXPECT_EQ(img.pixels[0], on);                 // (0, 0) top left
        EXPECT_EQ(img.pixels[7 * 8 + 7], on);         // bottom right
        EXPECT_EQ(img.pixels[1], 0u);                 // transparent
        EXPECT_EQ(img.pixels[7 * 8], 0u);
    }
}

TEST(CursorFileTest, AlphaChannelWinsOverTheMask)
{
    // The mask hides both pixels, but real alpha values are present, so they are kept; the
    // half-transparent colour also comes back unscaled by its alpha.
    const Bytes file = Cur({{2, 1, 0, 0,
                             Dib(2, 1, 32, [](int x, int) { return x ? 0x80112233u : 0xFF445566u; },
                                 [](int, int) { return true; })}});
    CursorImage img;
    ASSERT_TRUE(ParseCurFile(file.data(), file.size(), img));
    EXPECT_EQ(img.pixels, (std::vector<uint32_t>{0xFF445566u, 0x80112233u}));
}

TEST(CursorFileTest, LargestImageIsChosenAndHotSpotClamped)
{
    // The larger image is second, so taking the first one would fail. Its hot spot x of 40 lies
    // outside 16 pixels and is pulled back to 15, while y = 3 stays.
    const Bytes file = Cur({{4, 4, 1, 1, Dib(4, 4, 24, [](int, int) { return 0x0000FFu; }, [](int, int) { return false; })},
                            {16, 16, 40, 3, Dib(16, 16, 24, [](int, int) { return 0x00FF00u; }, [](int, int) { return false; })}});
    CursorImage img;
    ASSERT_TRUE(ParseCurFile(file.data(), file.size(), img));
    EXPECT_EQ(img.width, 16);
    EXPECT_EQ(img.pixels[0], 0xFF00FF00u);
    EXPECT_EQ(img.hotX, 15);
    EXPECT_EQ(img.hotY, 3);
}

TEST(CursorFileTest, PngImage)
{
    // An opaque red pixel and a transparent one, as RGBA bytes.
    uint8_t rgba[8] = {0xFF, 0x00, 0x00, 0xFF, 0, 0, 0, 0};
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 1;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the size needed; the second call writes the data and
    // size then holds the bytes used.
    ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba, 0, nullptr));
    Bytes png(size);
    ASSERT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, rgba, 0, nullptr));
    png.resize(size);
    // The PNG stream stands in the entry directly, with no bitmap header or mask around it.
    const Bytes file = Cur({{2, 1, 1, 0, png}});
    CursorImage img;
    std::string error;
    ASSERT_TRUE(ParseCurFile(file.data(), file.size(), img, &error)) << error;
    EXPECT_EQ(img.pixels, (std::vector<uint32_t>{0xFFFF0000u, 0x00000000u}));
    EXPECT_EQ(img.hotX, 1);
}

TEST(CursorFileTest, AnimatedCursorStepsAndRates)
{
    // Only red has a hot spot other than zero, which shows that the values belong to the frame.
    const Bytes red = SolidCur(0xFF0000, 1, 2), green = SolidCur(0x00FF00), blue = SolidCur(0x0000FF);
    // Sequence 2, 0, 1, 0 with rates of 6, 12, 6, 6 jiffies (100, 200, 100, 100 ms).
    const Bytes file = Ani({red, green, blue}, 4, 10, 3, {6, 12, 6, 6}, {2, 0, 1, 0});
    CursorFile cursor;
    std::string error;
    ASSERT_TRUE(ParseCursorFile(file.data(), file.size(), cursor, &error)) << error;
    ASSERT_EQ(cursor.frames.size(), 3u);
    EXPECT_EQ(cursor.frames[0].hotX, 1);
    EXPECT_EQ(cursor.frames[0].hotY, 2);
    EXPECT_TRUE(cursor.IsAnimated());
    // The rate table replaces the header's rate of 10: 6 + 12 + 6 + 6 = 30 jiffies at 60 per
    // second make 500 ms.
    EXPECT_EQ(cursor.LoopMs(), 500u);
    // A step begins exactly at its start time, so 99 ms is still frame 2 and 100 ms is frame 0. At
    // 500 ms the loop starts again.
    const std::pair<uint32_t, int> at[] = {{0, 2}, {99, 2}, {100, 0}, {299, 0}, {300, 1}, {400, 0}, {499, 0}, {500, 2}, {1000, 2}};
    for (auto [ms, frame] : at)
        EXPECT_EQ(cursor.FrameAt(ms), frame) << ms;

    // Without sequence and rate tables: frames in order at the header's rate.
    const Bytes plain = Ani({red, green}, 2, 3, 1);
    ASSERT_TRUE(ParseCursorFile(plain.data(), plain.size(), cursor, &error)) << error;
    EXPECT_EQ(cursor.sequence, (std::vector<int>{0, 1}));
    // Three jiffies are 50 ms, so 60 ms falls in the second step. The same cursor object is
    // reused, so the tables of the previous file must be gone.
    EXPECT_EQ(cursor.rates, (std::vector<int>{3, 3}));
    EXPECT_EQ(cursor.FrameAt(60), 1);

    // A plain cursor is one still frame.
    ASSERT_TRUE(ParseCursorFile(red.data(), red.size(), cursor));
    EXPECT_FALSE(cursor.IsAnimated());
    EXPECT_EQ(cursor.FrameAt(12345), 0);
}

TEST(CursorFileTest, MalformedFilesAreRefused)
{
    const Bytes good = SolidCur(0xFF0000);
    // Overwrites bytes in a copy of the good file without changing its length, so the patch must
    // fit inside it.
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
        Bytes b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + long(at));
        return b;
    };
    const Bytes frame = SolidCur(0x00FF00);
    struct Case {
        const char* what;
        Bytes file;
    };
    // Offsets into the single-image file: type at 2, image count at 4, image size at 14, image
    // offset at 18, bitmap at 22. Within the bitmap, width is at 4, height at 8, depth at 14 and
    // compression at 16.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"truncated directory", Bytes(good.begin(), good.begin() + 10)},
        {"truncated image", Bytes(good.begin(), good.end() - 5)},
        {"wrong reserved word", patched(0, {1, 0})},
        {"wrong type", patched(2, {3, 0})},
        {"no images", patched(4, {0, 0})},
        {"image count beyond the file", patched(4, {0xFF, 0xFF})},
        {"offset beyond the file", patched(18, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"size beyond the file", patched(14, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"bitmap header size too large", patched(22, {0xFF, 0xFF, 0, 0})},
        {"zero width", patched(22 + 4, {0, 0, 0, 0})},
        {"negative width", patched(22 + 4, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"huge height", patched(22 + 8, {0, 0, 0, 0x40})},
        {"odd depth", patched(22 + 14, {7, 0})},
        {"compressed", patched(22 + 16, {1, 0, 0, 0})},
        {"palette count past the data", Cur({{4, 4, 0, 0, [] { Bytes d = Dib(4, 4, 8, [](int, int) { return 0u; }, [](int, int) { return false; }); d[32] = 0xFF; d[33] = 0xFF; d[34] = 0xFF; return d; }()}})},
        {"ani without header", [&] { Bytes b = Ani({frame}, 1, 1, 1); std::memcpy(b.data() + 12, "junk", 4); return b; }()},
        {"ani raw frames", Ani({frame}, 1, 1, 0)},
        {"ani zero steps", Ani({frame}, 0, 1, 1)},
        {"ani more steps than frames", Ani({frame}, 2, 1, 1)},
        {"ani sequence names a missing frame", Ani({frame}, 2, 1, 3, {}, {0, 5})},
        {"ani sequence too short", Ani({frame}, 3, 1, 3, {}, {0})},
        {"ani bad frame inside", Ani({Bytes(good.begin(), good.begin() + 8)}, 1, 1, 1)},
        {"ani chunk longer than the file", [&] { Bytes b = Ani({frame}, 1, 1, 1); b[16] = 0xFF; b[17] = 0xFF; b[18] = 0xFF; return b; }()},
        {"ani header too short", [&] { Bytes b = Ani({frame}, 1, 1, 1); b[16] = 8; return b; }()},
    };
    for (const Case& c : cases) {
        CursorFile cursor;
        std::string error;
        // A refusal must also give a message and leave no frames behind, even when the fault is
        // found inside a frame of an animation.
        EXPECT_FALSE(ParseCursorFile(c.file.data(), c.file.size(), cursor, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_TRUE(cursor.frames.empty()) << c.what;
    }
    // The header claims two frames, the list holds one.
    Bytes mismatch = Ani({frame}, 1, 1, 1);
    // This is byte 24: the "anih" chunk starts at 12, its tag and size take 8, and the frame count
    // follows the header's own size field.
    mismatch[12 + 8 + 4] = 2;
    CursorFile cursor;
    EXPECT_FALSE(ParseCursorFile(mismatch.data(), mismatch.size(), cursor));
}

TEST(CursorFileTest, RiffSizeLargerThanTheFileIsHarmless)
{
    Bytes file = Ani({SolidCur(0xFF)}, 1, 1, 1);
    // Sets the RIFF size to 0x7FFFFFFF. The file still loads, unlike one whose inner chunk claims
    // more bytes than there are.
    file[4] = 0xFF; file[5] = 0xFF; file[6] = 0xFF; file[7] = 0x7F;
    CursorFile cursor;
    EXPECT_TRUE(ParseCursorFile(file.data(), file.size(), cursor));
}

TEST(CursorFileTest, SystemCursorLoadsByGamePath)
{
    TempDir dir;
    const Bytes file = SolidCur(0x123456, 2, 3);
    dir.WriteFile("UI/Arrow.CUR", file);
    SystemCursor cursor;
    std::string error;
    // The file was written as UI/Arrow.CUR; the load has to succeed with backslashes and different
    // letter case.
    ASSERT_TRUE(cursor.Load(dir.path() + "\\ui\\arrow.cur", &error)) << error;
    EXPECT_EQ(cursor.File().frames[0].hotY, 3);
    cursor.Show(0);   // no video subsystem: nothing happens
    // A failed load also drops the cursor loaded before it, so the object does not go on holding
    // the old picture.
    EXPECT_FALSE(cursor.Load(dir.path() + "\\ui\\missing.cur", &error));
    EXPECT_FALSE(cursor.IsLoaded());
}

}  // namespace
