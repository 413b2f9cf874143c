// The game font's arrows: the characters 0xE1 and 0xE0 of the font the data
// generator writes show the up and down triangles, every other character
// keeps its glyph, FreeType reads the result, and damaged fonts are refused.
#include "support/data_files.h"
#include "tools/font_remap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace {

namespace fs = std::filesystem;

// The first test is skipped without this system face, and the damaged-font test then drops the
// cases derived from it.
const char* const kFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Reads four bytes with the highest first, the byte order of font files: 63 6D 61 70 gives
// 0x636D6170, the tag "cmap". There is no bounds check, so at + 3 must lie inside the vector.
uint32_t Be32(const std::vector<uint8_t>& v, size_t at)
{
    // The casts come before the shifts because a byte promotes to signed int, where a top byte of
    // 0x80 or more would not fit after a shift by 24.
    return static_cast<uint32_t>(v[at]) << 24 | static_cast<uint32_t>(v[at + 1]) << 16 |
           static_cast<uint32_t>(v[at + 2]) << 8 | v[at + 3];
}

// A font read by FreeType from memory, with its Unicode map selected.
class Face {
public:
    // FreeType reads a memory face in place and does not copy it, so the object keeps the bytes
    // for as long as the face is open. Any failure leaves m_face null, which Ok() reports; the
    // lookups need Ok() to hold.
    explicit Face(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes))
    {
        if (FT_Init_FreeType(&m_library) != 0) return;
        if (FT_New_Memory_Face(m_library, m_bytes.data(), static_cast<FT_Long>(m_bytes.size()), 0, &m_face) != 0)
            m_face = nullptr;
        else if (FT_Select_Charmap(m_face, FT_ENCODING_UNICODE) != 0)
            FT_Done_Face(m_face), m_face = nullptr;
    }
    ~Face()
    {
        // The face goes first, since closing the library destroys its remaining faces. The bytes
        // are still alive here, as members are destroyed after this body.
        if (m_face) FT_Done_Face(m_face);
        if (m_library) FT_Done_FreeType(m_library);
    }
    bool Ok() const { return m_face != nullptr; }
    // Gives 0 for a character the map lacks.
    unsigned Glyph(uint32_t c) const { return FT_Get_Char_Index(m_face, c); }
    // Every character the map holds, with its glyph.
    std::vector<std::pair<uint32_t, unsigned>> All() const
    {
        std::vector<std::pair<uint32_t, unsigned>> out;
        FT_UInt glyph = 0;
        // The end of the map is told by glyph 0, not by the character code.
        for (FT_ULong c = FT_Get_First_Char(m_face, &glyph); glyph != 0; c = FT_Get_Next_Char(m_face, c, &glyph))
            out.emplace_back(static_cast<uint32_t>(c), glyph);
        return out;
    }

private:
    std::vector<uint8_t> m_bytes;
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};

// The whole file sums to the magic number once the header's adjustment is in.
uint32_t FileSum(const std::vector<uint8_t>& f)
{
    // Unsigned wrap-around is wanted: the font checksum is a sum modulo 2^32.
    uint32_t sum = 0;
    for (size_t i = 0; i + 3 < f.size(); i += 4) sum += Be32(f, i);
    return sum;
}

TEST(FontRemap, TheArrowsTakeTheTrianglesAndEveryOtherCharacterKeepsItsGlyph)
{
    if (!fs::exists(kFace)) GTEST_SKIP() << "no " << kFace;
    const std::vector<uint8_t> source = ReadWholeFile(kFace);
    std::vector<uint8_t> font;
    std::string error;
    ASSERT_TRUE(RemapFontCharacters(source, GameFontArrows(), &font, &error)) << error;
    Face before(source), after(font);
    ASSERT_TRUE(before.Ok());
    ASSERT_TRUE(after.Ok()) << "FreeType refuses the rewritten font";

    const struct {
        uint32_t character, shows;
    } arrows[] = {{0xE1, 0x25B2}, {0xE0, 0x25BC}};
    for (const auto& a : arrows) {
        // Without this, two missing glyphs would compare equal as 0 and 0.
        ASSERT_NE(before.Glyph(a.shows), 0u);
        EXPECT_EQ(after.Glyph(a.character), before.Glyph(a.shows)) << std::hex << a.character;
    }
    // The maps agree everywhere else, beyond the first plane too.
    const auto all = before.All();
    ASSERT_GT(all.size(), 3000u);
    size_t astral = 0;
    for (const auto& [c, glyph] : all) {
        if (c == 0xE0 || c == 0xE1) continue;
        astral += c > 0xFFFF;
        ASSERT_EQ(after.Glyph(c), glyph) << std::hex << c;
    }
    EXPECT_GT(astral, 0u);
    // The loop looks up only the source's characters, so one added by the rewrite shows up here.
    EXPECT_EQ(after.All().size(), all.size());
    EXPECT_EQ(FileSum(font), 0xB1B0AFBAu);

    // The same bytes every time, and a second pass changes nothing.
    std::vector<uint8_t> again, twice;
    ASSERT_TRUE(RemapFontCharacters(source, GameFontArrows(), &again, &error));
    EXPECT_EQ(again, font);
    // The triangles keep their own entries, so remapping the result finds the same glyphs again.
    ASSERT_TRUE(RemapFontCharacters(font, GameFontArrows(), &twice, &error));
    EXPECT_EQ(twice, font);
}

TEST(FontRemap, TheGeneratedGameFontShowsTheArrows)
{
    const fs::path written = kDataDir + "/UI/Gamefont.ttf";
    if (!fs::exists(kDataDir + "/.generated") || !fs::exists(written)) GTEST_SKIP() << "no generated data set";
    Face font(ReadWholeFile(written));
    ASSERT_TRUE(font.Ok());
    EXPECT_EQ(font.Glyph(0xE1), font.Glyph(0x25B2));
    EXPECT_EQ(font.Glyph(0xE0), font.Glyph(0x25BC));
    EXPECT_NE(font.Glyph(0xE1), font.Glyph(0xE0));
    // Missing characters share glyph 0, so the equalities alone could hold without any arrow.
    EXPECT_NE(font.Glyph(0xE1), 0u);
}

TEST(FontRemap, DamagedFontsAreRefusedWithAReason)
{
    std::vector<uint8_t> face = fs::exists(kFace) ? ReadWholeFile(kFace) : std::vector<uint8_t>();
    const auto header = [](uint16_t tables) {
        std::vector<uint8_t> v = {0x00, 0x01, 0x00, 0x00, 0x00, static_cast<uint8_t>(tables), 0, 0, 0, 0, 0, 0};
        return v;
    };
    std::vector<uint8_t> outside = header(1);
    // One 16-byte directory record: tag, checksum, offset, length. Offset 0xFFFFFFF0 plus length
    // 0x10 wraps to 0 in 32 bits, so a range check that adds them in that width would let it
    // through.
    outside.insert(outside.end(), {'c', 'm', 'a', 'p', 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xF0, 0, 0, 0, 0x10});
    std::vector<uint8_t> noCmap = face;
    std::vector<uint8_t> cut = face;
    // Records start at byte 12 and take 16 bytes each; byte 5 is the low byte of the table count.
    if (!face.empty()) {
        // Rename the map's table tag; cut the file inside the table directory.
        for (size_t i = 12; i + 4 <= 12 + 16 * static_cast<size_t>(face[5]); i += 16)
            if (Be32(face, i) == 0x636D6170) noCmap[i] = 'x';
        // 100 bytes hold the 12-byte header and five and a half records.
        cut.resize(100);
    }
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<CharacterRemap> remaps;
    } cases[] = {
        {"empty", {}, GameFontArrows()},
        {"text", {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'}, GameFontArrows()},
        {"a directory claiming more tables than the file holds", header(40), GameFontArrows()},
        {"a table outside the file", outside, GameFontArrows()},
        {"no character map", noCmap, GameFontArrows()},
        {"cut inside the directory", cut, GameFontArrows()},
        {"a source character without a glyph", face, {{0xE1, 0x10FFFD}}},
    };
    for (const auto& c : cases) {
        if (c.bytes.empty() && std::string(c.what) != "empty") continue;   // no system face
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_FALSE(RemapFontCharacters(c.bytes, c.remaps, &out, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        // A refusal must leave the output untouched, not half written.
        EXPECT_TRUE(out.empty()) << c.what;
    }
}

}  // namespace
