// Terrain sets: Desc.TXT, the build from source pictures, the .TER entry,
// the file fallbacks and item names.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "battlefield/terrain_set.h"
#include "engine/datafile.h"
#include "engine/pcx_writer.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "support/archive_bytes.h"
#include "support/headless.h"
#include "support/temp_dir.h"

namespace {

const char kFixtureDesc[] =
    "# fixture terrain set\n"
    "Terrain infos: 3\n"
    "   # a comment before the first info\n"
    "Open ground: 0\n"
    "  100 100 100 100 100 100 100 100 100 100\n"
    "  0\n"
    "# comments may stand between records\n"
    "Deep water: 1 0 0 0 0 120 100 0 150 150 100 0\n"
    "Rock face: 2\n"
    "  30 0 0 40 0 100 0 0 0 100 3\n"
    "Items: 30\n"
    "# number info kind group trigger replacement draw colour\n"
    "1 2 64 0 200 0 0 808080\n"
    "2 1 0 7 255 0 0 0x102030\n"
    "3 1 0 7 255 0 0 102030\n"
    "# the lower half of the object\n"
    "14 1 0 7 255 0 1 a0b0c0\n"
    "15 1 0 9 255 0 0 ffffff\n"
    "5 0 37 0 10 97 0 00ff00\n"
    "30 0 0 0 255 0 0 0\n"
    "31 0 0 0 255 0 0 0\n";

// A palette whose entry i is (i, 255 - i, i / 2), with 255 (255, 0, 255) as the key.
std::vector<uint8_t> FixturePalette()
{
    std::vector<uint8_t> pal(768);
    for (int i = 0; i < 256; ++i) {
        pal[3 * i] = static_cast<uint8_t>(i);
        pal[3 * i + 1] = static_cast<uint8_t>(255 - i);
        pal[3 * i + 2] = static_cast<uint8_t>(i / 2);
    }
    pal[3 * 255] = 255;
    pal[3 * 255 + 1] = 0;
    pal[3 * 255 + 2] = 255;
    return pal;
}

class TerrainSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseHeadlessPlatform();
        SetTerrainDataDirectory(dir.path());
        g_terrainSet.Reset();
        g_archiveVersion = 1;
    }
    void TearDown() override { g_terrainSet.Reset(); }

    std::string Maps(const std::string& name) const { return dir.path() + "/Maps/" + name; }

    // Base.PCX of two rows of 28 tiles, each block filled with its tile code;
    // Item.PCX of three rows of 12 items, item n filled with colour n on the
    // key colour's frame; gradients.pcx of 16 blocks.
    void WriteSources(const std::string& name4, bool gradients = true, const std::string& desc = kFixtureDesc)
    {
        std::filesystem::create_directories(dir.path() + "/Maps");
        const std::vector<uint8_t> pal = FixturePalette();
        std::vector<uint8_t> base(28 * 32 * 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 28 * 32; ++x) base[y * 28 * 32 + x] = static_cast<uint8_t>((y / 32) * 28 + x / 32 + 1);
        ASSERT_TRUE(WritePcxFile(Maps(name4 + "Base.PCX"), 28 * 32, 64, base.data(), 28 * 32, pal.data()));
        std::vector<uint8_t> items(12 * 32 * 96, 255);
        for (int n = 1; n <= 36; ++n) {
            const int bx = (n - 1) % 12 * 32, by = (n - 1) / 12 * 32;
            for (int y = 4; y < 28; ++y)
                for (int x = 4; x < 28; ++x) items[(by + y) * 12 * 32 + bx + x] = static_cast<uint8_t>(n);
        }
        ASSERT_TRUE(WritePcxFile(Maps(name4 + "Item.PCX"), 12 * 32, 96, items.data(), 12 * 32, pal.data()));
        dir.WriteFile("Maps/" + name4 + "Desc.TXT", desc);
        if (gradients) {
            std::vector<uint8_t> grad(16 * 32 * 32);
            for (size_t i = 0; i < grad.size(); ++i) grad[i] = static_cast<uint8_t>((i % (16 * 32)) / 32 * 16);
            ASSERT_TRUE(WritePcxFile(Maps("gradients.pcx"), 16 * 32, 32, grad.data(), 16 * 32, pal.data()));
        }
        plat::ClearPathCache();
    }

    static std::vector<uint8_t> EntryBytes(const TerrainSet& set)
    {
        return ArchiveBytes([&](CArchive& ar) { set.StoreEntry(ar); });
    }

    static bool LoadEntryBytes(TerrainSet& set, std::vector<uint8_t> bytes)
    {
        CMemFile f;
        f.Attach(bytes.data(), bytes.size());
        bool ok;
        {
            CArchive ar(&f, CArchive::load);
            ok = set.LoadEntry(ar);
        }
        f.Detach();
        return ok;
    }

    bool HasMessage(const std::string& part) const
    {
        for (const std::string& m : plat::MessageBoxLog())
            if (m.find(part) != std::string::npos) return true;
        return false;
    }

    TempDir dir;
};

TEST_F(TerrainSetTest, ParsesDescWithComments)
{
    auto set = std::make_unique<TerrainSet>();
    TerrainDescResult desc;
    ASSERT_TRUE(ParseTerrainDesc(kFixtureDesc, std::strlen(kFixtureDesc), *set, desc));
    EXPECT_EQ(desc.infoCount, 3);
    EXPECT_EQ(desc.itemCount, 30);
    EXPECT_EQ(set->m_infos[0].m_name, "Open ground");
    EXPECT_EQ(set->m_infos[1].m_name, "Deep water");
    const uint8_t water[10] = {0, 0, 0, 0, 120, 100, 0, 150, 150, 100};
    EXPECT_EQ(std::memcmp(set->m_infos[1].m_cost, water, 10), 0);
    EXPECT_EQ(set->m_infos[2].m_cost[0], 30);
    EXPECT_EQ(set->m_infos[2].m_flags, 3);
    EXPECT_EQ(set->m_infos[3].m_cost[0], 100);  // untouched

    const CTerrainItemTile& wall = set->m_items[1];
    EXPECT_EQ(wall.m_info, 2);
    EXPECT_EQ(wall.m_kind, 64);
    EXPECT_EQ(wall.m_triggerValue, 200);
    EXPECT_EQ(wall.m_rgb, 0x808080u);
    EXPECT_EQ(set->m_items[2].m_rgb, 0x102030u);
    EXPECT_EQ(set->m_items[3].m_rgb, 0x102030u);
    EXPECT_EQ(set->m_items[14].m_drawMode, 1);
    const CTerrainItemTile& mine = set->m_items[5];
    EXPECT_EQ(mine.m_kind, 37);
    EXPECT_EQ(mine.m_replacement, 97);
    EXPECT_EQ(desc.joinGroup[2], 7);
    EXPECT_EQ(desc.joinGroup[4], -1);
    EXPECT_TRUE(desc.itemListed[30]);
    EXPECT_FALSE(desc.itemListed[31]);  // after the count was reached
}

TEST_F(TerrainSetTest, MalformedDescTextsEndCleanly)
{
    struct Case {
        const char* what;
        const char* text;
        bool ok;
    } cases[] = {
        {"empty", "", false},
        {"comments only", "# nothing\n# more\n", false},
        {"ends inside the infos", "Infos: 5\nA: 0 1 2 3", false},
        {"ends before the next info", "Infos: 5\nA: 0 1 2 3 4 5 6 7 8 9 10 0\n", false},
        {"info index past the table", "Infos: 2\nA: 99 1 1 1 1 1 1 1 1 1 1 0\n", true},
        {"negative info index", "Infos: 2\nA: -4 1 1 1 1 1 1 1 1 1 1 0\nB: 1 1 1 1 1 1 1 1 1 1 1 0\n", true},
        {"no colon", "Infos 3\n", false},
        {"huge numbers", "Infos: 99999999999999\nA: 99999999999999 1 1 1 1 1 1 1 1 1 1 0\n", true},
        {"items end early", "Infos: 0\nItems: 10\n1 2 3 4 5 6 7 ff\n", true},
        {"item count and numbers past the table",
         "Infos: 0\nItems: 1000\n300 2 3 4 5 6 7 ff\n-5 1 1 1 1 1 1 0\n", true},
        {"item line cut short", "Infos: 0\nItems: 10\n1 2 3 4\n", false},
        {"bad colour", "Infos: 0\nItems: 10\n1 2 3 4 5 6 7 zz\n", false},
        {"item info out of range", "Infos: 0\nItems: 3\n1 77 0 0 0 0 0 0\n3 0 0 0 0 0 0 0\n", true},
    };
    for (const Case& c : cases) {
        auto set = std::make_unique<TerrainSet>();
        TerrainDescResult desc;
        EXPECT_EQ(ParseTerrainDesc(c.text, std::strlen(c.text), *set, desc), c.ok) << c.what;
        EXPECT_LE(desc.itemCount, 255) << c.what;
    }
    // Bounded indexes land on the last item and on item 0.
    auto set = std::make_unique<TerrainSet>();
    TerrainDescResult desc;
    const char* text = "Infos: 0\nItems: 1000\n-5 1 1 1 1 1 1 0\n300 2 3 4 5 6 7 ff\n";
    ParseTerrainDesc(text, std::strlen(text), *set, desc);
    EXPECT_EQ(set->m_items[255].m_info, 2);
    EXPECT_EQ(set->m_items[0].m_info, 1);
    const char* badInfo = "Infos: 0\nItems: 3\n1 77 5 0 0 0 0 0\n3 0 0 0 0 0 0 0\n";
    ParseTerrainDesc(badInfo, std::strlen(badInfo), *set, desc);
    EXPECT_EQ(set->m_items[1].m_info, 0);
    EXPECT_EQ(set->m_items[1].m_kind, 5);
}

TEST_F(TerrainSetTest, BuildsFromSources)
{
    WriteSources("FIXT");
    ASSERT_EQ(g_terrainSet.BuildFromSources("fixture"), 1);
    const TerrainSet& s = g_terrainSet;
    EXPECT_EQ(s.m_infos[2].m_name, "Rock face");
    // Tiles: 32 x 32 raw blocks of their code, infos by row and position.
    for (int code : {1, 2, 28, 29, 56}) {
        ASSERT_EQ(s.m_tiles[code].m_pix.Width(), 32) << code;
        EXPECT_TRUE(s.m_tiles[code].m_pix.IsRaw());
        EXPECT_EQ(s.m_tiles[code].m_pix.Data()[0], code);
        EXPECT_EQ(s.m_tiles[code].m_rgb, (uint32_t(code) << 16) | (uint32_t(255 - code) << 8) | uint32_t(code / 2));
    }
    EXPECT_EQ(s.m_tiles[1].m_info, 1);
    EXPECT_EQ(s.m_tiles[2].m_info, 2);
    EXPECT_EQ(s.m_tiles[3].m_info, 2);
    EXPECT_EQ(s.m_tiles[4].m_info, 1);
    EXPECT_EQ(s.m_tiles[29 + 18].m_info, 2);  // row 1, position 19
    EXPECT_TRUE(s.m_tiles[57].m_pix.IsEmpty());
    // Items: cut from the sheet with the key colour transparent.
    EXPECT_EQ(s.m_items[1].m_pix.Width(), 24);
    EXPECT_FALSE(s.m_items[1].m_pix.IsRaw());
    EXPECT_FALSE(s.m_items[14].m_pix.IsEmpty());
    EXPECT_TRUE(s.m_items[4].m_pix.IsEmpty());  // no line
    EXPECT_TRUE(s.m_items[31].m_pix.IsEmpty());
    EXPECT_EQ(s.m_itemPal.Entry(255).flags, PAL_TRANSPARENT);
    // Joins: 2, 3 and 14 share group 7 (3 right of 2, 14 below 2); 15 is alone.
    EXPECT_EQ(s.m_items[2].m_joinRight, 3);
    EXPECT_EQ(s.m_items[2].m_joinDown, 14);
    EXPECT_EQ(s.m_items[2].m_joinLeft, 0);
    EXPECT_EQ(s.m_items[3].m_joinLeft, 2);
    EXPECT_EQ(s.m_items[14].m_joinUp, 2);
    EXPECT_EQ(s.m_items[14].m_joinRight, 0);  // 15 is of another group
    EXPECT_EQ(s.m_items[1].m_joinRight, 0);   // group 0 never joins
    // Gradients and shades.
    for (const CPix& g : s.m_gradients) EXPECT_EQ(g.Width(), 32);
    EXPECT_EQ(std::memcmp(s.m_tileShades[0].m_entries, s.m_tilePal.m_entries, sizeof s.m_tilePal.m_entries), 0);
    EXPECT_LT(s.m_tileShades[3].Entry(200).red + s.m_tileShades[3].Entry(200).green,
              s.m_tilePal.Entry(200).red + s.m_tilePal.Entry(200).green);
}

TEST_F(TerrainSetTest, SavesAndLoadsAnEqualSetAndCachesTheBuild)
{
    WriteSources("FIXT");
    plat::ClearMessageBoxLog();
    ASSERT_EQ(LoadTerrainSet("FIXTURE"), 1);
    EXPECT_TRUE(plat::MessageBoxLog().empty());
    // The build was saved into the set's own file, named after the whole set
    // name, under the entry of its first four characters.
    ASSERT_TRUE(std::filesystem::exists(Maps("FIXTURE.TER")));
    EXPECT_FALSE(std::filesystem::exists(Maps("FIXT.TER")));
    {
        Datafile df;
        ASSERT_EQ(df.Open(Maps("FIXTURE.TER"), "rb"), 1);
        EXPECT_NE(df.Find("FIXT"), nullptr);
        df.CloseNoSort();
    }
    const std::vector<uint8_t> built = EntryBytes(g_terrainSet);

    // Without its sources the set now loads from the file, equal; another
    // name with the same first four characters shares the entry.
    std::filesystem::remove(Maps("FIXTDesc.TXT"));
    std::filesystem::remove(Maps("FIXTBase.PCX"));
    plat::ClearPathCache();
    for (const char* setName : {"FIXTURE", "Fixtures"}) {
        g_terrainSet.Reset();
        ASSERT_EQ(LoadTerrainSet("FIXTURE", setName), 1) << setName;
        EXPECT_EQ(EntryBytes(g_terrainSet), built) << setName;
        EXPECT_EQ(g_terrainSet.m_items[2].m_joinRight, 3) << setName;
    }
    EXPECT_TRUE(plat::MessageBoxLog().empty());
}

TEST_F(TerrainSetTest, ItemsJoinTheirNeighboursOfOneGroupOnTheSheet)
{
    // Joins come from the numbers n - 1, n + 1, n - 12 and n + 12, clamped
    // to 0..255, whatever row of the sheet they fall on.
    const std::string desc =
        "Terrain infos: 1\n"
        "Ground: 0 100 100 100 100 100 100 100 100 100 100 0\n"
        "Items: 255\n"
        "1 0 0 2 255 0 0 0\n"
        "12 0 0 4 255 0 0 0\n"
        "13 0 0 4 255 0 0 0\n"
        "20 0 0 5 255 0 0 0\n"
        "32 0 0 5 255 0 0 0\n"
        "22 0 0 0 255 0 0 0\n"
        "23 0 0 0 255 0 0 0\n"
        "24 0 0 6 255 0 0 0\n"
        "243 0 0 3 255 0 0 0\n"
        "254 0 0 3 255 0 0 0\n"
        "255 0 0 3 255 0 0 0\n";
    WriteSources("JOIN", true, desc);
    ASSERT_EQ(g_terrainSet.BuildFromSources("JOIN"), 1);
    struct Case {
        int item;
        int left, up, right, down;
    } cases[] = {
        {1, 0, 0, 0, 0},          // nothing of group 2 around; item 0 has no line
        {12, 0, 0, 13, 0},        // the end of a sheet row joins the next row's start
        {13, 12, 0, 0, 0},
        {20, 0, 0, 0, 32},
        {32, 0, 20, 0, 0},
        {22, 0, 0, 0, 0},         // group 0 never joins
        {23, 0, 0, 0, 0},
        {24, 0, 0, 0, 0},
        {243, 0, 0, 0, 255},
        {254, 0, 0, 255, 255},    // 266 clamps to 255
        {255, 254, 243, 255, 255},  // right and down clamp onto the item itself
    };
    for (const Case& c : cases) {
        const CTerrainItemTile& t = g_terrainSet.m_items[c.item];
        EXPECT_EQ(t.m_joinLeft, c.left) << c.item;
        EXPECT_EQ(t.m_joinUp, c.up) << c.item;
        EXPECT_EQ(t.m_joinRight, c.right) << c.item;
        EXPECT_EQ(t.m_joinDown, c.down) << c.item;
    }
}

TEST_F(TerrainSetTest, TileInfosOfEveryRowAndTheFixedTiles)
{
    WriteSources("ROWS");
    // A Base.PCX of all twenty rows.
    {
        const std::vector<uint8_t> pal = FixturePalette();
        std::vector<uint8_t> base(28 * 32 * 20 * 32, 7);
        ASSERT_TRUE(WritePcxFile(Maps("ROWSBase.PCX"), 28 * 32, 20 * 32, base.data(), 28 * 32, pal.data()));
        plat::ClearPathCache();
    }
    ASSERT_EQ(g_terrainSet.BuildFromSources("ROWS"), 1);
    // (first, second) info of each row; positions 2, 3, 8, 10, 15 and 19 of
    // a row take the second.
    const int pairs[20][2] = {{1, 2}, {1, 2}, {3, 2}, {3, 2}, {4, 3}, {4, 3}, {5, 2}, {5, 2}, {7, 2}, {2, 2},
                              {7, 2}, {2, 2}, {2, 2}, {2, 2}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}};
    std::vector<int> want(601, 0);
    for (int row = 0; row < 20; ++row)
        for (int p = 1; p <= 28; ++p) {
            const bool second = p == 2 || p == 3 || p == 8 || p == 10 || p == 15 || p == 19;
            want[row * 28 + p] = pairs[row][second ? 1 : 0];
        }
    for (int t : {237, 246, 249, 252, 259, 261, 263, 265, 268, 270, 272, 274, 275, 276, 277, 278, 279, 280})
        want[t] = 6;
    for (int t : {293, 302, 305, 308, 315, 317, 319, 321, 324, 326, 328, 330, 331, 332, 333, 334, 335, 336})
        want[t] = 6;
    for (int t : {337, 340, 345, 346, 347, 348, 373, 374, 375, 376}) want[t] = 7;
    for (int t : {349, 352, 353, 356, 388, 389}) want[t] = 1;
    for (int code = 1; code <= 560; ++code) EXPECT_EQ(g_terrainSet.m_tiles[code].m_info, want[code]) << code;

    // Shaded copy k is the palette shifted by hue 0, saturation -10 k and
    // value -20 k.
    for (int k = 0; k < 4; ++k) {
        CPal tile = g_terrainSet.m_tilePal;
        CPal item = g_terrainSet.m_itemPal;
        if (k > 0) {
            tile.ShiftAllColours(0, -10 * k, -20 * k);
            item.ShiftAllColours(0, -10 * k, -20 * k);
        }
        EXPECT_EQ(std::memcmp(g_terrainSet.m_tileShades[k].m_entries, tile.m_entries, sizeof tile.m_entries), 0) << k;
        EXPECT_EQ(std::memcmp(g_terrainSet.m_itemShades[k].m_entries, item.m_entries, sizeof item.m_entries), 0) << k;
    }
}

TEST_F(TerrainSetTest, FallsBackToTheMainFile)
{
    WriteSources("FIXT");
    ASSERT_EQ(g_terrainSet.BuildFromSources("FIXT"), 1);
    ASSERT_EQ(g_terrainSet.Save("MAIN", "FIXT"), 1);
    const std::vector<uint8_t> built = EntryBytes(g_terrainSet);
    std::filesystem::remove(Maps("FIXTDesc.TXT"));
    plat::ClearPathCache();
    g_terrainSet.Reset();
    plat::ClearMessageBoxLog();
    // No FIXT.TER: the entry comes from MAIN.TER and nothing is rebuilt.
    ASSERT_EQ(LoadTerrainSet("FIXT"), 1);
    EXPECT_EQ(EntryBytes(g_terrainSet), built);
    EXPECT_FALSE(std::filesystem::exists(Maps("FIXT.TER")));
    EXPECT_TRUE(plat::MessageBoxLog().empty());
}

// A full disk (the new file's writes go to /dev/full) fails both kinds of
// save, adding a set and replacing the file, and the old file stays.
TEST_F(TerrainSetTest, SavingToAFullDiskFailsAndKeepsTheOldFile)
{
    WriteSources("FIXT");
    ASSERT_EQ(g_terrainSet.BuildFromSources("FIXT"), 1);
    ASSERT_EQ(g_terrainSet.Save("MAIN", "FIXT"), 1);
    ASSERT_EQ(g_terrainSet.Save("MAIN", "OTHR"), 1);   // added beside the first
    const std::string before = dir.ReadFile("Maps/MAIN.TER");
    plat::ClearMessageBoxLog();
    plat::RedirectFilesBesideForTests("/dev/full");
    EXPECT_EQ(g_terrainSet.Save("MAIN", "THRD"), 0);
    EXPECT_EQ(g_terrainSet.Save("MAIN", "FIXT", true), 0);
    plat::RedirectFilesBesideForTests(nullptr);
    EXPECT_FALSE(plat::MessageBoxLog().empty());
    EXPECT_EQ(dir.ReadFile("Maps/MAIN.TER"), before);
    for (const auto& e : std::filesystem::directory_iterator(dir.Join("Maps")))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    Datafile df;
    ASSERT_EQ(df.Open(Maps("MAIN.TER"), "rb"), 2);
    df.CloseNoSort();
}

TEST_F(TerrainSetTest, MissingSources)
{
    WriteSources("FIXT", /*gradients=*/false);
    plat::ClearMessageBoxLog();
    // No gradients: the build fails and nothing is saved.
    EXPECT_EQ(LoadTerrainSet("FIXT"), 0);
    EXPECT_TRUE(HasMessage("Missing "));
    EXPECT_TRUE(HasMessage("gradients.pcx."));
    EXPECT_FALSE(std::filesystem::exists(Maps("FIXT.TER")));
    // The tiles were still built from what was there.
    EXPECT_FALSE(g_terrainSet.m_tiles[1].m_pix.IsEmpty());

    // No Desc.TXT: reported, and no tiles or items are built, so the build
    // fails and nothing is saved.
    WriteSources("OTHR");
    std::filesystem::remove(Maps("OTHRDesc.TXT"));
    plat::ClearPathCache();
    plat::ClearMessageBoxLog();
    EXPECT_EQ(LoadTerrainSet("OTHR"), 0);
    EXPECT_TRUE(HasMessage("Missing " + Maps("OTHRDesc.TXT") + "."));
    EXPECT_TRUE(g_terrainSet.m_tiles[1].m_pix.IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(Maps("OTHR.TER")));
}

// A damaged tile picture is reported with its name and the reason, not as
// missing; a set that builds no tiles is a failure and is not saved.
TEST_F(TerrainSetTest, DamagedTilePicturesFailTheBuildWithTheirReason)
{
    struct Case {
        const char* what;
        size_t at;        // header field changed (16-bit), 0: none
        int value;
        int width, height;  // of the picture written
        const char* reason;
    };
    const Case cases[] = {
        {"width 65535", 8, 65534, 64, 64, "65535"},
        {"xmax past the lines", 8, 200, 64, 64, "width of 201 pixels"},
        {"smaller than a tile", 0, 0, 20, 64, "hold no whole 32 x 32 tile"},
    };
    for (const Case& c : cases) {
        WriteSources("FIXT");
        const std::vector<uint8_t> pal = FixturePalette();
        std::vector<uint8_t> px(size_t(c.width) * c.height, 7);
        ASSERT_TRUE(WritePcxFile(Maps("FIXTBase.PCX"), c.width, c.height, px.data(), c.width, pal.data()));
        if (c.at) {
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(plat::ReadWholeFile(Maps("FIXTBase.PCX"), bytes));
            bytes[c.at] = uint8_t(c.value);
            bytes[c.at + 1] = uint8_t(c.value >> 8);
            ASSERT_TRUE(plat::WriteFileAtomic(Maps("FIXTBase.PCX"), bytes.data(), bytes.size()));
        }
        std::filesystem::remove(Maps("FIXT.TER"));
        plat::ClearPathCache();
        g_terrainSet.Reset();
        plat::ClearMessageBoxLog();
        EXPECT_EQ(LoadTerrainSet("FIXT"), 0) << c.what;
        EXPECT_FALSE(HasMessage("Missing")) << c.what;
        EXPECT_TRUE(HasMessage(Maps("FIXTBase.PCX") + ": ")) << c.what;
        EXPECT_TRUE(HasMessage(c.reason)) << c.what;
        EXPECT_FALSE(std::filesystem::exists(Maps("FIXT.TER"))) << c.what;
    }
}

// A .TER whose index is damaged is reported once, rebuilt and replaced, so
// the next load reads the rebuilt set without a word.
TEST_F(TerrainSetTest, DamagedFileIsReplacedByTheRebuiltSet)
{
    WriteSources("FIXT");
    dir.WriteFile("Maps/FIXT.TER", std::string(".DTA\xff\xff\xff\x7f and the rest is noise"));
    plat::ClearPathCache();
    plat::ClearMessageBoxLog();
    ASSERT_EQ(LoadTerrainSet("FIXT"), 1);
    ASSERT_EQ(plat::MessageBoxLog().size(), 1u);
    EXPECT_NE(plat::MessageBoxLog()[0].find(Maps("FIXT.TER")), std::string::npos) << plat::MessageBoxLog()[0];
    const std::vector<uint8_t> built = EntryBytes(g_terrainSet);
    EXPECT_FALSE(std::filesystem::exists(Maps("FIXT.TER.new")));

    // The sources are gone: the set can only come from the replaced file.
    std::filesystem::remove(Maps("FIXTDesc.TXT"));
    std::filesystem::remove(Maps("FIXTBase.PCX"));
    plat::ClearPathCache();
    g_terrainSet.Reset();
    plat::ClearMessageBoxLog();
    ASSERT_EQ(LoadTerrainSet("FIXT"), 1);
    EXPECT_TRUE(plat::MessageBoxLog().empty());
    EXPECT_EQ(EntryBytes(g_terrainSet), built);
}

TEST_F(TerrainSetTest, FileEntryAndSourceNames)
{
    const std::string maps = GetTerrainDataDirectory() + "\\Maps\\";
    struct Case {
        const char* name;
        const char* entry;
        const char* prefix;
        const char* file;
    } cases[] = {
        {"Desert", "Dese", "DESE", "Desert.TER"},
        {"sand", "sand", "SAND", "sand.TER"},
        {"ab", "ab", "AB", "ab.TER"},
        {"a/b\\c", "a/b\\", "A_B_", "a_b_c.TER"},
        {"../..", "../.", ".._.", ".._...TER"},
        {"N1.x\ty", "N1.x", "N1.X", "N1.x_y.TER"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TerrainEntryName(c.name), c.entry) << c.name;
        EXPECT_EQ(TerrainSourcePrefix(c.name), c.prefix) << c.name;
        EXPECT_EQ(TerrainFilePath(c.name), maps + c.file) << c.name;
    }
    // A name that leaves the Maps folder cannot name a file outside it.
    WriteSources(".._.");
    plat::ClearMessageBoxLog();
    EXPECT_EQ(LoadTerrainSet("../../etc", "../../etc"), 1);
    EXPECT_TRUE(std::filesystem::exists(Maps(".._.._etc.TER")));
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/etc.TER"));
    // Nothing to name: refused.
    EXPECT_EQ(LoadTerrainSet("", "SAND"), 0);
    EXPECT_EQ(LoadTerrainSet("SAND", ""), 0);
}

TEST_F(TerrainSetTest, LoadingShowsTheWaitCursor)
{
    static std::vector<int> calls;
    calls.clear();
    SetTerrainWaitCursorHandler([](int delta) { calls.push_back(delta); });
    WriteSources("FIXT");
    ASSERT_EQ(LoadTerrainSet("FIXT"), 1);  // built and saved
    ASSERT_EQ(LoadTerrainSet("FIXT"), 1);  // read from the file
    WriteSources("NOGR", /*gradients=*/false);
    std::filesystem::remove(Maps("gradients.pcx"));
    plat::ClearPathCache();
    EXPECT_EQ(LoadTerrainSet("NOGR"), 0);  // a failed build too
    SetTerrainWaitCursorHandler(nullptr);
    EXPECT_EQ(calls, (std::vector<int>{1, -1, 1, -1, 1, -1}));
}

TEST_F(TerrainSetTest, ColoursAreStoredAsTheScreenPixelWidenedBack)
{
    // 0x123456 in 5-6-5 keeps 5, 6 and 5 bits of the channels; widened back
    // the low bits are 0.  Stored little-endian as 0x00RRGGBB.
    struct Case {
        uint32_t r, g, b;
        uint32_t rgb;
        uint8_t stored[4];
    } cases[] = {
        {0xF800, 0x07E0, 0x001F, 0x123456, {0x50, 0x34, 0x10, 0x00}},
        {0x7C00, 0x03E0, 0x001F, 0x123456, {0x50, 0x30, 0x10, 0x00}},
        {0xF800, 0x07E0, 0x001F, 0xFFFFFF, {0xF8, 0xFC, 0xF8, 0x00}},
        {0x7C00, 0x03E0, 0x001F, 0x0F0F0F, {0x08, 0x08, 0x08, 0x00}},
    };
    const PixelFormat before = g_pixelFormat;
    for (const Case& c : cases) {
        BuildPixelTables(nullptr, c.r, c.g, c.b);
        CTerrainTile tile;
        tile.SetColourRgb(c.rgb);
        tile.m_info = 5;
        tile.m_drawMode = 7;
        const std::vector<uint8_t> t = StoreBytes(tile);
        ASSERT_GE(t.size(), 6u);
        EXPECT_EQ(std::vector<uint8_t>(t.end() - 6, t.end()),
                  (std::vector<uint8_t>{c.stored[0], c.stored[1], c.stored[2], c.stored[3], 5, 7}))
            << std::hex << c.rgb;
        CTerrainItemTile item;
        item.SetColourRgb(c.rgb);
        const std::vector<uint8_t> i = StoreBytes(item);
        ASSERT_GE(i.size(), 13u);
        EXPECT_EQ(std::vector<uint8_t>(i.end() - 13, i.end() - 9),
                  (std::vector<uint8_t>{c.stored[0], c.stored[1], c.stored[2], c.stored[3]}))
            << std::hex << c.rgb;
        // Loading gives the same 16-bit colour back.
        CTerrainTile back;
        ASSERT_TRUE(LoadBytes(t, back));
        EXPECT_EQ(back.m_colour, tile.m_colour) << std::hex << c.rgb;
    }
    g_pixelFormat = before;
}

TEST_F(TerrainSetTest, MalformedEntriesAreRejected)
{
    WriteSources("FIXT");
    ASSERT_EQ(g_terrainSet.BuildFromSources("FIXT"), 1);
    const std::vector<uint8_t> good = EntryBytes(g_terrainSet);
    {
        auto copy = std::make_unique<TerrainSet>();
        ASSERT_TRUE(LoadEntryBytes(*copy, good));
        EXPECT_EQ(EntryBytes(*copy), good);
    }
    // Truncated anywhere.
    for (size_t cut : {size_t{0}, size_t{3}, size_t{10}, good.size() / 3, good.size() / 2, good.size() - 1}) {
        auto set = std::make_unique<TerrainSet>();
        EXPECT_FALSE(LoadEntryBytes(*set, std::vector<uint8_t>(good.begin(), good.begin() + cut))) << cut;
    }
    // A version other than 1.
    std::vector<uint8_t> bad = good;
    bad[0] = 2;
    auto set = std::make_unique<TerrainSet>();
    g_archiveVersion = 1;
    EXPECT_FALSE(LoadEntryBytes(*set, bad));
    // Later loads still go by the version they had.
    EXPECT_EQ(g_archiveVersion, 1);
    g_archiveVersion = 1;

    // A tile naming an info past the 24, and a picture larger than a cell.
    auto odd = std::make_unique<TerrainSet>();
    odd->m_tiles[5].m_info = 30;
    auto loaded = std::make_unique<TerrainSet>();
    EXPECT_FALSE(LoadEntryBytes(*loaded, EntryBytes(*odd)));
    odd->m_tiles[5].m_info = 1;
    std::vector<uint8_t> big(40 * 40, 1);
    odd->m_items[9].m_pix.Create(40, 40, big.data(), 40, nullptr, PIX_RAW);
    EXPECT_FALSE(LoadEntryBytes(*loaded, EntryBytes(*odd)));

    // A corrupt entry in the file leaves the current set to a rebuild.
    g_terrainSet.Reset();
    {
        Datafile df;
        ASSERT_GE(df.Open(Maps("FIXT.TER"), "r+b"), 0);
        ASSERT_TRUE(df.AddData("FIXT", 0, 100, good.data(), 0, 0) > 0);
        df.Close(1);
    }
    EXPECT_EQ(LoadTerrainSet("FIXT"), 1);
    EXPECT_EQ(EntryBytes(g_terrainSet), good);
}

TEST_F(TerrainSetTest, ClearTilesClearsEveryTileAndItem)
{
    std::vector<uint8_t> px(32 * 32, 3);
    for (int code : {1, 255, 256, 599}) {
        g_terrainSet.m_tiles[code].m_pix.Create(32, 32, px.data(), 32, nullptr, PIX_RAW);
        g_terrainSet.m_tiles[code].m_info = 4;
        g_terrainSet.m_tiles[code].SetColourRgb(0x123456);
    }
    g_terrainSet.m_items[200].m_kind = 5;
    g_terrainSet.m_items[200].m_joinLeft = 3;
    g_terrainSet.m_items[200].m_triggerValue = 7;
    g_terrainSet.m_items[200].m_replacement = 9;
    g_terrainSet.ClearTiles();
    for (int code : {1, 255, 256, 599}) {
        EXPECT_TRUE(g_terrainSet.m_tiles[code].m_pix.IsEmpty()) << code;
        EXPECT_EQ(g_terrainSet.m_tiles[code].m_info, 0) << code;
        EXPECT_EQ(g_terrainSet.m_tiles[code].m_rgb, 0u) << code;
    }
    const CTerrainItemTile& item = g_terrainSet.m_items[200];
    EXPECT_EQ(item.m_kind, 0);
    EXPECT_EQ(item.m_joinLeft, 0);
    EXPECT_EQ(item.m_triggerValue, 255);
    EXPECT_EQ(item.m_replacement, 0);
}

TEST_F(TerrainSetTest, ItemNames)
{
    g_terrainSet.m_items[42].m_kind = 6;
    g_terrainSet.m_items[55].m_kind = 7;
    g_terrainSet.m_items[56].m_kind = 3 | ITEM_HIDDEN;
    g_terrainSet.m_items[57].m_kind = 11;
    g_terrainSet.m_items[37].m_kind = 7;  // the number decides first
    g_terrainSet.m_items[60].m_kind = 14;
    struct Case {
        int item;
        const char* name;
    } cases[] = {{1, "Wall"}, {32, "Wall"}, {33, "Bribe"}, {36, "Barrier"}, {59, "Barrier"},
                 {37, "Mine"}, {43, "Powerpack"}, {44, "Glue"}, {45, "Oil"}, {49, "Vehicle Equip."},
                 {50, "First Aid"}, {51, "Credits"}, {52, "Repair"}, {53, "Warrior Equip."},
                 {54, "Duplicator"}, {131, "Ore"}, {42, "Trigger"}, {55, "Ammo"}, {56, "Hazard"},
                 {57, "Credits"}, {60, "Bribe"}, {61, ""}, {0, ""}, {-1, ""}, {999, ""}};
    for (const Case& c : cases) EXPECT_EQ(GetTerrainItemName(c.item), c.name) << c.item;
}

}  // namespace
