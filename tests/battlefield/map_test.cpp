// The battlefield grid: tile codes, rectangles, occupancy, the grid section of
// the battle file and the grid packet.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "battlefield/map.h"
#include "battlefield/terrain_set.h"
#include "engine/lz.h"
#include "support/archive_bytes.h"
#include "support/module_fakes.h"
#include "support/headless.h"
#include "platform/msgbox.h"
#include "support/temp_dir.h"

namespace {

// Test units: id -> move mode and speed.
MapUnitMotion TestMotion(int id)
{
    // Ids 2 and 3 share move mode 5 and differ only in speed, so a test can tell rules that look
    // at the mode alone from rules that also look at the speed.
    switch (id) {
    case 2: return {5, 120.0f};  // flying, airborne
    case 3: return {5, 50.0f};   // flying but slow: ground plane, air removal rules
    default: return {0, 0.0f};   // ground
    }
}

// The art of the first launch of the items set off: 21 for the drifting
// mine (kind 5), 3 for the blast (kind 1).
std::vector<int> TriggeredArts(const FakeModuleServices& services)
{
    // One entry per launch in launch order, so comparing the whole vector checks the number of
    // launches and their sequence at once.
    std::vector<int> arts;
    for (const EffectLaunch& e : services.launches) arts.push_back(e.art);
    return arts;
}

// TestLoadContext takes no arguments, so the settings it hands out live in a global that a test
// rewrites before a load.
MapLoadContext g_context;
MapLoadContext TestLoadContext() { return g_context; }

// Fixture for the grid tests. The motion and context providers, the terrain set and the archive
// version are process-wide, so SetUp puts them in a known state and TearDown puts the providers
// back and clears the tiles. The archive version is not restored there; tests that change it set
// it back to 1, and SetUp does so again.
class MapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseHeadlessPlatform();
        // The directory is created for this fixture and holds no terrain sources, so an attempt to
        // load a set by name finds nothing and shows up in the message box log.
        SetTerrainDataDirectory(dir.path());
        // Both setters return the provider that was installed before, which TearDown needs to
        // restore it.
        m_savedMotion = SetMapUnitMotionProvider(TestMotion);
        m_savedContext = SetMapLoadContextProvider(TestLoadContext);
        // Starts from the default settings, because an earlier test may have left its own values
        // in the global.
        g_context = MapLoadContext{};
        g_archiveVersion = 1;
        map = std::make_unique<CMap>();
        map->m_width = 40;
        map->m_height = 30;
        g_terrainSet.ClearTiles();
        // The index into m_items is the number a cell's item plane holds: a cell with the value 5
        // refers to this entry.
        g_terrainSet.m_items[5].m_kind = 5;                // airborne units set this one off
        g_terrainSet.m_items[7].m_kind = 1;                // only ground units
        // A load that rebuilds the cell flags marks cells holding item 9 with CELL_ITEM_HIDDEN;
        // the section tests rely on it.
        g_terrainSet.m_items[9].m_kind = 3 | ITEM_HIDDEN;  // a hidden mine
    }
    void TearDown() override
    {
        SetMapUnitMotionProvider(m_savedMotion);
        SetMapLoadContextProvider(m_savedContext);
        g_terrainSet.ClearTiles();
    }
    MapLoadContextFn m_savedContext = nullptr;
    MapUnitMotionFn m_savedMotion = nullptr;

    // A grid with something in every plane.
    void Fill(CMap& m)
    {
        m.m_setName = "";
        m.m_width = 40;
        m.m_height = 30;
        m.m_scrollX = 3;
        m.m_scrollY = 4;
        m.m_scrollXPx = 96;
        m.m_scrollYPx = 128;
        // The whole 128 by 128 plane is filled, also beyond the 40 by 30 battlefield. Each plane
        // uses its own modulus, so planes stored or loaded in the wrong order differ in a
        // comparison. Tile codes stay within 1 to 599: index 0 gives 1, index 1 gives 8, index 3
        // gives 22.
        for (int i = 0; i < kMapPlaneSize; ++i) {
            m.m_tiles[i] = static_cast<uint16_t>((i * 7) % 599 + 1);
            // Items run from 0 to 10, so index 9, which is cell (0, 9), holds the hidden item 9.
            m.m_items[i] = static_cast<uint8_t>(i % 11);
            m.m_cellFlags[i] = static_cast<uint8_t>(i % 3);
            m.m_groundUnits[i] = static_cast<uint8_t>(i % 13);
            m.m_highEffects[i] = static_cast<uint8_t>(i % 17);
            m.m_lowEffects[i] = static_cast<uint8_t>(i % 19);
            m.m_airUnits[i] = static_cast<uint8_t>(i % 23);
        }
    }

    // Leaves out the cell flags, the edges and the scroll position: loading may rebuild or bound
    // these, so they can differ after a correct round trip. Tests that care about them check them
    // separately.
    static bool SamePlanes(const CMap& a, const CMap& b)
    {
        // Tile codes are 16 bits wide, so this plane is compared by its size in bytes; the others
        // hold one byte per cell and kMapPlaneSize is enough.
        return std::memcmp(a.m_tiles, b.m_tiles, sizeof a.m_tiles) == 0 &&
               std::memcmp(a.m_items, b.m_items, kMapPlaneSize) == 0 &&
               std::memcmp(a.m_groundUnits, b.m_groundUnits, kMapPlaneSize) == 0 &&
               std::memcmp(a.m_highEffects, b.m_highEffects, kMapPlaneSize) == 0 &&
               std::memcmp(a.m_lowEffects, b.m_lowEffects, kMapPlaneSize) == 0 &&
               std::memcmp(a.m_airUnits, b.m_airUnits, kMapPlaneSize) == 0 && a.m_width == b.m_width &&
               a.m_height == b.m_height && a.m_setName == b.m_setName;
    }

    TempDir dir;
    std::unique_ptr<CMap> map;
};

TEST_F(MapTest, DecodesTileCodes)
{
    // A group spans 28 codes and a variant two, counted from code 1. For 599, 598 / 28 gives group
    // 21 with remainder 10, and 10 / 2 + 1 gives variant 6. Zero and negative codes decode to
    // group 0, variant 0.
    struct Case {
        int code, group, variant;
    } cases[] = {{0, 0, 0}, {-3, 0, 0}, {1, 0, 1}, {2, 0, 1}, {3, 0, 2}, {28, 0, 14},
                 {29, 1, 1}, {56, 1, 14}, {253, 9, 1}, {336, 11, 14}, {599, 21, 6}};
    for (const Case& c : cases) {
        int g = -1, v = -1;
        CMap::DecodeTile(c.code, &g, &v);
        EXPECT_EQ(g, c.group) << c.code;
        EXPECT_EQ(v, c.variant) << c.code;
        if (c.code >= 1) {
            // The last argument picks the second code of a variant's pair: codes 1 and 2 both
            // decode to (0, 1), and only the flag tells them apart. Codes below 1 have no such
            // inverse, so they are left out.
            EXPECT_EQ(CMap::EncodeTile(g, v, (c.code - 1) % 2 == 1), c.code);
        }
    }
}

TEST_F(MapTest, TallTilesCoverTheCellAbove)
{
    // The upper half of a tall tile has the code 28 lower, 260 - 28 = 232, and it wins over the 17
    // the upper cell holds itself.
    map->m_tiles[MapIndex(4, 6)] = 260;  // tall: cell (4, 5) reads 232
    map->m_tiles[MapIndex(4, 5)] = 17;
    // One below 253, the first tall code, so the cell above keeps its own 17.
    map->m_tiles[MapIndex(5, 6)] = 252;  // not tall
    map->m_tiles[MapIndex(5, 5)] = 17;
    map->m_tiles[MapIndex(6, 29)] = 300; // last row: its own code
    EXPECT_EQ(map->GetEffectiveTile(4, 5), 232);
    EXPECT_EQ(map->GetEffectiveTile(4, 6), 260);
    EXPECT_EQ(map->GetEffectiveTile(5, 5), 17);
    EXPECT_EQ(map->GetEffectiveTile(6, 29), 300);
    // A cell outside the grid reads as the empty code 0 and must not index the plane.
    EXPECT_EQ(map->GetEffectiveTile(-1, 3), 0);
}

TEST_F(MapTest, CellRectsAreClampedAndOrdered)
{
    // Input is in pixels, output in cells of 32 pixels. The left and top are limited to the
    // battlefield and the right and bottom to the planes: 5000 / 32 is 156, which becomes 39 as a
    // left edge but 127 as a right edge.
    struct Case {
        MapRect in, out;
    } cases[] = {
        {{0, 0, 31, 31}, {0, 0, 0, 0}},
        {{64, 96, 32, 32}, {1, 1, 2, 3}},            // given right-to-left, bottom-to-top
        {{-100, -5, 5000, 5000}, {0, 0, 127, 127}},  // right and bottom only to the planes
        {{5000, 5000, 6000, 6000}, {39, 29, 127, 127}},
    };
    for (const Case& c : cases) {
        MapRect r = map->ToCellRect(c.in);
        EXPECT_EQ(r.left, c.out.left);
        EXPECT_EQ(r.top, c.out.top);
        EXPECT_EQ(r.right, c.out.right);
        EXPECT_EQ(r.bottom, c.out.bottom);
    }
    // With no size set, the upper bound for left and top must not push them below cell 0.
    CMap empty;
    MapRect r = empty.ToCellRect({10, 10, 100, 100});
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
}

TEST_F(MapTest, FlagHelpers)
{
    // A flags argument of 0 stands for the current redraw mask, here CELL_REDRAW_A. The pixels 32
    // to 63 by 32 to 95 cover column 1, rows 1 and 2.
    map->InvalidateRect({32, 32, 63, 95}, 0);
    EXPECT_EQ(map->GetCellFlags(1, 1), CELL_REDRAW_A);
    EXPECT_EQ(map->GetCellFlags(1, 2), CELL_REDRAW_A);
    EXPECT_EQ(map->GetCellFlags(2, 1), 0);
    // Here too 0 means the redraw mask. The rectangle covers cells 0 to 1 both ways, and one
    // marked cell, (1, 1), is enough.
    EXPECT_EQ(map->RectHasFlags({0, 0, 40, 40}, 0), 1);
    EXPECT_EQ(map->RectHasFlags({64, 64, 100, 100}, 0), 0);
    EXPECT_EQ(map->RectHasFlags({32, 32, 32, 32}, CELL_REDRAW_B), 0);
    map->SetCellFlags(CELL_FOG);
    // Setting flags without a rectangle reaches the last cell of the planes, far beyond the 40 by
    // 30 battlefield.
    EXPECT_EQ(map->GetCellFlags(127, 127), CELL_FOG);
    map->ClearCellFlags(CELL_FOG | CELL_REDRAW_A);
    EXPECT_EQ(map->GetCellFlags(1, 1), 0);
    // After the mask changes, the same argument 0 sets the other redraw bit.
    map->m_redrawMask = CELL_REDRAW_B;
    map->SetCellFlags(0);
    EXPECT_EQ(map->GetCellFlags(0, 0), CELL_REDRAW_B);
}

TEST_F(MapTest, UnitOccupancy)
{
    // Placing goes by mode and speed, removing by mode alone. Removal for mode 5 clears the air
    // entry whatever id it holds and the ground entry only if it is the unit's own. Unit 2 over
    // ground 8 and air 4 leaves 8 and 0; unit 3 over ground 3 and air 6 leaves both at 0.
    struct Case {
        const char* what;
        int unit;
        int groundBefore, airBefore;  // cell (2, 2) before
        bool place;                   // PlaceUnit, else RemoveUnit
        int groundAfter, airAfter;
    } cases[] = {
        {"ground unit enters ground plane", 1, 0, 0, true, 1, 0},
        {"airborne unit enters air plane", 2, 9, 0, true, 9, 2},
        {"slow flyer counts as ground", 3, 0, 0, true, 3, 0},
        {"ground removal clears any ground id", 1, 8, 4, false, 0, 4},
        {"airborne removal clears air whatever it holds", 2, 8, 4, false, 8, 0},
        {"airborne removal clears own ground id", 2, 2, 4, false, 0, 0},
        {"slow flyer removal follows move mode 5", 3, 3, 6, false, 0, 0},
    };
    for (const Case& c : cases) {
        // Both planes are overwritten before each case, so no case depends on the result of the
        // one before.
        map->m_groundUnits[MapIndex(2, 2)] = static_cast<uint8_t>(c.groundBefore);
        map->m_airUnits[MapIndex(2, 2)] = static_cast<uint8_t>(c.airBefore);
        if (c.place)
            map->PlaceUnit(2, 2, c.unit);
        else
            map->RemoveUnit(2, 2, c.unit);
        EXPECT_EQ(map->GetGroundUnit(2, 2), c.groundAfter) << c.what;
        EXPECT_EQ(map->GetAirUnit(2, 2), c.airAfter) << c.what;
    }
    // Cells outside the planes are ignored.
    map->PlaceUnit(128, 0, 1);
    // A negative column must be turned away before an index is formed, just as column 128, the
    // first one past the planes.
    map->RemoveUnit(-1, 0, 1);
}

TEST_F(MapTest, UnitRectsAndTriggers)
{
    // Entering a cell sets its item off (the launches are recorded).
    ScopedModuleServices services;
    map->m_items[MapIndex(1, 1)] = 5;  // kind 5
    map->m_items[MapIndex(2, 1)] = 7;  // kind 1
    map->PlaceUnitRect(32, 32, 95, 63, 1);  // cells (1..2, 1)
    EXPECT_EQ(map->GetGroundUnit(1, 1), 1);
    EXPECT_EQ(map->GetGroundUnit(2, 1), 1);
    // Cells are entered from left to right, so the mine in column 1 launches before the blast in
    // column 2.
    EXPECT_EQ(TriggeredArts(*services), (std::vector<int>{21, 3}));
    ASSERT_EQ(services->launches.size(), 2u);
    // The launch starts at the centre of the item's cell: 2 * 32 + 16 = 80 pixels.
    EXPECT_EQ(services->launches[1].sourceX, 2 * 32 + 16);

    // The recorder accumulates launches, so it is emptied before each step to see only that step's
    // effects.
    services->launches.clear();
    map->PlaceUnitRect(32, 32, 95, 63, 2);  // airborne: only kind 5
    EXPECT_EQ(map->GetAirUnit(2, 1), 2);
    // The mine launches a second time, which shows that setting an item off leaves it in its cell.
    EXPECT_EQ(TriggeredArts(*services), (std::vector<int>{21}));

    services->launches.clear();
    // Cell (2, 1) holds item 7 of kind 1, which an airborne unit does not set off; the ground unit
    // entering next does.
    map->PlaceUnit(2, 1, 2);
    EXPECT_TRUE(services->launches.empty());
    map->PlaceUnit(2, 1, 1);
    EXPECT_EQ(TriggeredArts(*services), (std::vector<int>{3}));

    // Simulates a second unit that has taken over the cell. RemoveUnitRect clears a ground entry
    // only if it holds the id being removed, whereas RemoveUnit for a ground unit clears any id.
    map->m_groundUnits[MapIndex(1, 1)] = 9;
    map->RemoveUnitRect(32, 32, 95, 63, 1);
    EXPECT_EQ(map->GetGroundUnit(1, 1), 9);  // another unit's entry stays
    EXPECT_EQ(map->GetGroundUnit(2, 1), 0);
    EXPECT_EQ(map->GetAirUnit(2, 1), 2);
    map->RemoveUnitRect(32, 32, 95, 63, 2);
    EXPECT_EQ(map->GetAirUnit(1, 1), 0);
    EXPECT_EQ(map->GetAirUnit(2, 1), 0);
}

TEST_F(MapTest, EffectOccupancy)
{
    // Slots below 256 are kept as they are in the low plane; higher ones are kept in the high
    // plane as slot - 256, so 300 is the byte 44 and reads back as 300. Slots 256 and 512 would
    // leave the byte 0, which means no effect. A low slot yields to an effect already there, while
    // a high slot replaces it. The columns before the call are raw bytes.
    struct Case {
        const char* what;
        int slot;
        int lowBefore, highBefore;
        bool place;
        int lowAfter, highAfter;  // high as the slot id
    } cases[] = {
        {"low slot into an empty cell", 12, 0, 0, true, 12, 0},
        {"low slot keeps an earlier effect", 12, 40, 0, true, 40, 0},
        {"high slot overwrites", 300, 0, 10, true, 0, 300},
        {"slot 256 is no effect", 256, 0, 0, true, 0, 0},
        {"slot 512 is no effect", 512, 0, 0, true, 0, 0},
        {"removal of a low slot clears only its own", 12, 40, 0, false, 40, 0},
        {"removal of a low slot", 12, 12, 0, false, 0, 0},
        {"removal of a high slot", 300, 0, 44, false, 0, 0},
        {"removal of another high slot", 301, 0, 44, false, 0, 300},
    };
    for (const Case& c : cases) {
        map->m_lowEffects[MapIndex(3, 3)] = static_cast<uint8_t>(c.lowBefore);
        map->m_highEffects[MapIndex(3, 3)] = static_cast<uint8_t>(c.highBefore);
        // Both corners lie in the same cell, so exactly (3, 3) is touched.
        const MapRect r{96, 96, 127, 127};
        if (c.place)
            map->PlaceEffectRect(r, c.slot);
        else
            map->RemoveEffectRect(r, c.slot);
        EXPECT_EQ(map->GetLowEffect(3, 3), c.lowAfter) << c.what;
        EXPECT_EQ(map->GetHighEffect(3, 3), c.highAfter) << c.what;
    }
}

TEST_F(MapTest, SectionRoundTrip)
{
    Fill(*map);
    std::vector<uint8_t> bytes = StoreBytes(*map);
    // Name (1 byte length, empty), eight ints, tile plane, six planes.
    EXPECT_EQ(bytes.size(), 1u + 32 + 32768 + 6 * 16384);
    // Width is the seventh of the eight ints, after six ints of 4 bytes, hence offset 24 behind
    // the name's length byte.
    EXPECT_EQ(bytes[1 + 24], 40);  // width
    // Tile codes follow the header at 1 + 32 = 33, low byte first.
    EXPECT_EQ(bytes[33], map->m_tiles[0] & 0xFF);
    EXPECT_EQ(bytes[34], map->m_tiles[0] >> 8);

    auto loaded = std::make_unique<CMap>();
    ASSERT_TRUE(LoadBytes(bytes, *loaded));
    EXPECT_TRUE(SamePlanes(*map, *loaded));
    EXPECT_EQ(loaded->m_scrollX, 3);
    EXPECT_EQ(loaded->m_scrollYPx, 128);
    // Without stored settings the flags are rebuilt: no shroud, no fog, hidden items.
    EXPECT_EQ(loaded->GetCellFlags(0, 9) & ~CELL_REDRAW_BOTH, CELL_ITEM_HIDDEN);  // item 9 hidden
    // Fill stored the flag value 1 in this cell; reading 0 shows the stored flags were replaced
    // and not merged.
    EXPECT_EQ(loaded->GetCellFlags(0, 1) & ~CELL_REDRAW_BOTH, 0);
}

TEST_F(MapTest, SectionByteOrder)
{
    // Each header field and each plane gets its own value, so a swapped pair shows up in the
    // bytes.
    auto m = std::make_unique<CMap>();
    m->m_setName = "SAND";
    m->m_scrollX = 1;
    m->m_scrollY = 2;
    m->m_scrollXPx = 32;
    m->m_scrollYPx = 64;
    m->m_miniOriginX = 5;
    m->m_miniOriginY = 6;
    m->m_width = 40;
    m->m_height = 30;
    // Cell (1, 2) is index 1 * 128 + 2 = 130; cell (3, 4) is 388.
    m->m_tiles[130] = 0x1234;
    // Planes run column by column: 3 * 128 + 4 = 388.
    m->m_items[388] = 11;
    m->m_cellFlags[388] = 0x22;
    m->m_edges[388] = 0x77;  // never stored
    m->m_groundUnits[388] = 33;
    m->m_highEffects[388] = 44;
    m->m_lowEffects[388] = 55;
    m->m_airUnits[388] = 66;
    const std::vector<uint8_t> bytes = StoreBytes(*m);

    const std::vector<uint8_t> header = {4,  'S', 'A', 'N', 'D', 1, 0, 0, 0,  2, 0, 0, 0, 32, 0, 0, 0, 64, 0,
                                         0,  0,   5,   0,   0,   0, 6, 0, 0,  0, 40, 0, 0, 0, 30, 0, 0, 0};
    // The name takes 5 bytes and the ints 32, so the planes start at 37.
    const size_t h = header.size();
    ASSERT_EQ(bytes.size(), h + 32768 + 6 * 16384);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + h), header);
    // Tile plane: 16-bit little-endian codes by index.
    EXPECT_EQ(bytes[h + 260], 0x34);
    EXPECT_EQ(bytes[h + 261], 0x12);
    // Then items, cell flags, ground units, high effects, low effects, air units.
    const uint8_t planes[6] = {11, 0x22, 33, 44, 55, 66};
    // Plane k starts right after the tile plane and the k planes before it. Checking every index,
    // and not only 388, also catches a plane written with a shift or by rows.
    for (int k = 0; k < 6; ++k) {
        const size_t base = h + 32768 + static_cast<size_t>(k) * 16384;
        for (size_t i = 0; i < 16384; ++i)
            ASSERT_EQ(bytes[base + i], i == 388 ? planes[k] : 0) << "plane " << k << " index " << i;
    }
    // Nothing else in the tile plane.
    for (size_t i = 0; i < 32768; ++i)
        if (i != 260 && i != 261) {
            ASSERT_EQ(bytes[h + i], 0) << i;
        }
}

TEST_F(MapTest, LoadRebuildsOrKeepsCellFlags)
{
    Fill(*map);
    // The value is neither shroud, fog nor a hidden item, so finding it after a load proves the
    // stored flags were kept. The cell holds item 4, so a rebuild gives it no hidden mark.
    map->m_cellFlags[MapIndex(30, 25)] = 0x40;
    std::vector<uint8_t> bytes = StoreBytes(*map);
    // The context lists stored settings, joining client, shroud and fog in that order. A rebuild
    // sets 0x02 for shroud, 0x01 for fog and adds 0x20 on a hidden item, so shroud alone gives
    // 0x02 on the plain cell and 0x22 on the hidden one. A hiddenCell of -1 skips that check.
    struct Case {
        MapLoadContext ctx;
        int plainCell, hiddenCell;
    } cases[] = {
        {{false, false, true, true}, 0x03, 0x23},
        {{false, false, true, false}, 0x02, 0x22},
        {{false, false, false, false}, 0x00, 0x20},
        {{true, false, true, true}, 0x40, -1},  // settings stored: flags kept
        {{true, true, true, true}, 0x03, 0x23}, // a joining client rebuilds
    };
    for (const Case& c : cases) {
        g_context = c.ctx;
        auto m = std::make_unique<CMap>();
        // Fills the edges with a value other than zero, so a zero afterwards must come from the
        // load.
        std::memset(m->m_edges, 0x5A, sizeof m->m_edges);
        ASSERT_TRUE(LoadBytes(bytes, *m));
        // The redraw bits belong to the view (the scroll and the shroud edges
        // mark cells); the rest is what loading left.
        EXPECT_EQ(m->GetCellFlags(30, 25) & ~CELL_REDRAW_BOTH, c.plainCell);
        const int hidden = MapIndex(0, 9);
        if (c.hiddenCell >= 0) {
            EXPECT_EQ(m->m_cellFlags[hidden] & ~CELL_REDRAW_BOTH, c.hiddenCell);
        }
        // Edge codes are zeroed, and recomputed only under shroud or fog.
        if (!c.ctx.shroudOn && !c.ctx.fogOn) {
            EXPECT_EQ(m->m_edges[hidden], 0);
        }
    }
}

TEST_F(MapTest, NewBattleUnderShroudOrFogStartsWithWholeEdges)
{
    Fill(*map);
    const std::vector<uint8_t> bytes = StoreBytes(*map);
    struct Case {
        bool shroud, fog;
        uint8_t edge;  // fog corners in the low nibble, shroud corners in the high one
    } cases[] = {{true, true, 0xFF}, {true, false, 0xF0}, {false, true, 0x0F}};
    for (const Case& c : cases) {
        g_context = MapLoadContext{false, false, c.shroud, c.fog};
        auto m = std::make_unique<CMap>();
        ASSERT_TRUE(LoadBytes(bytes, *m));
        // Every cell of the planes, on the battlefield or beyond it.
        for (int i = 0; i < kMapPlaneSize; ++i) {
            ASSERT_EQ(m->m_edges[i], c.edge) << i;
            // Both redraw bits are set too, so a new battle draws each cell at least once for
            // either bit.
            ASSERT_EQ(m->m_cellFlags[i] & 0x18, 0x18) << i;
        }
    }
}

TEST_F(MapTest, OtherVersionsLoadNothing)
{
    Fill(*map);
    std::vector<uint8_t> bytes = StoreBytes(*map);
    auto m = std::make_unique<CMap>();
    m->m_width = 7;
    m->m_cellFlags[5] = 0x40;
    // The section bytes carry no version of their own; the loader reads this global, so changing
    // it is enough to make the same bytes count as another version.
    g_archiveVersion = 2;
    LoadBytes(bytes, *m);
    g_archiveVersion = 1;
    // Stands for the untouched grid: default planes plus the width set above.
    CMap fresh;
    fresh.m_width = 7;
    EXPECT_TRUE(SamePlanes(*m, fresh));
    EXPECT_EQ(m->m_cellFlags[5], 0x40);
    EXPECT_EQ(m->m_scrollX, 0);
}

TEST_F(MapTest, MalformedSectionsLeaveTheGrid)
{
    Fill(*map);
    std::vector<uint8_t> good = StoreBytes(*map);
    auto before = std::make_unique<CMap>();
    Fill(*before);
    // An offset of SIZE_MAX marks the truncation case, where value is the number of bytes cut from
    // the end. The width's low byte becomes 200, above the limit of 128; 0x80 in the height's top
    // byte sets the sign bit and makes it negative.
    struct Case {
        const char* what;
        size_t offset;  // byte to patch (SIZE_MAX: truncate at `value`)
        uint8_t value;
    } cases[] = {
        {"width over 128", 1 + 24, 200},
        {"negative height", 1 + 31, 0x80},
        {"truncated planes", SIZE_MAX, 100},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        if (c.offset == SIZE_MAX)
            bad.erase(bad.end() - c.value, bad.end());
        else
            bad[c.offset] = c.value;
        auto m = std::make_unique<CMap>();
        Fill(*m);
        EXPECT_FALSE(LoadBytes(bad, *m)) << c.what;
        EXPECT_TRUE(SamePlanes(*m, *before)) << c.what;
    }
    // Tile codes beyond the set's 600 tiles become empty cells.
    std::vector<uint8_t> big = good;
    // Little-endian 0x0258 is 600 for cell index 0, one past the highest valid code 599. Only that
    // cell is emptied and the load still succeeds; its neighbour keeps its code 8.
    big[33] = 0x58;  // 600
    big[34] = 0x02;
    auto m = std::make_unique<CMap>();
    ASSERT_TRUE(LoadBytes(big, *m));
    EXPECT_EQ(m->m_tiles[0], 0);
    EXPECT_EQ(m->m_tiles[1], map->m_tiles[1]);
}

TEST_F(MapTest, TerrainSetLoadedOnlyWhenTheNameChanges)
{
    Fill(*map);
    map->m_setName = "SAND";
    std::vector<uint8_t> bytes = StoreBytes(*map);
    plat::ClearMessageBoxLog();
    auto m = std::make_unique<CMap>();
    ASSERT_TRUE(LoadBytes(bytes, *m));
    // No sources in the data directory: the attempt reports them missing.
    const size_t afterFirst = plat::MessageBoxLog().size();
    EXPECT_GT(afterFirst, 0u);
    // The same grid loads again and already carries the name, so no new attempt is made, although
    // the first one found no sources.
    ASSERT_TRUE(LoadBytes(bytes, *m));
    EXPECT_EQ(plat::MessageBoxLog().size(), afterFirst);
}

TEST_F(MapTest, PacketRoundTrip)
{
    Fill(*map);
    for (bool compress : {false, true}) {
        std::string packet = map->BuildPacket(compress);
        auto m = std::make_unique<CMap>();
        ASSERT_EQ(m->LoadFromPacket(reinterpret_cast<const uint8_t*>(packet.data()), packet.size()), 1)
            << compress;
        EXPECT_TRUE(SamePlanes(*map, *m));
        // The header holds the stored length at offset 6 and the unpacked length at offset 10.
        // Equal lengths mean raw data, so a packed packet must have two different ones.
        uint32_t stored, unpacked;
        std::memcpy(&stored, packet.data() + 6, 4);
        std::memcpy(&unpacked, packet.data() + 10, 4);
        EXPECT_EQ(stored != unpacked, compress);
    }
}

TEST_F(MapTest, PacketsOfAnotherVersionOrWithBytesAfterTheDataAreTaken)
{
    Fill(*map);
    const std::string packed = map->BuildPacket(true);
    const std::string raw = map->BuildPacket(false);
    std::string version2 = raw;
    // The header is 14 bytes long, and the data behind it begins with the archive version.
    version2[14] = 2;
    struct Case {
        const char* what;
        std::string packet;
        int32_t version;  // the archive version afterwards
        bool loaded;
    } cases[] = {
        {"version 2 loads nothing", version2, 2, false},
        {"bytes after packed data", packed + std::string(3, '\x55'), 1, true},
        {"bytes after raw data", raw + std::string(5, '\0'), 1, true},
    };
    for (const Case& c : cases) {
        auto m = std::make_unique<CMap>();
        // Fill puts 22 at this index, so 77 survives only if nothing was loaded.
        m->m_tiles[3] = 77;
        // A value no packet here carries, so the check below shows that an accepted packet leaves
        // its own version in the global, even when its contents are skipped.
        g_archiveVersion = 7;
        EXPECT_EQ(m->LoadFromPacket(reinterpret_cast<const uint8_t*>(c.packet.data()), c.packet.size()), 1)
            << c.what;
        EXPECT_EQ(g_archiveVersion, c.version) << c.what;
        EXPECT_EQ(SamePlanes(*map, *m), c.loaded) << c.what;
        if (!c.loaded) {
            EXPECT_EQ(m->m_tiles[3], 77) << c.what;
        }
    }
    g_archiveVersion = 1;
}

TEST_F(MapTest, MalformedPacketsAreRejected)
{
    Fill(*map);
    const std::string packed = map->BuildPacket(true);
    const std::string raw = map->BuildPacket(false);
    // Takes the packet by value, so the good packets stay intact and patches can be nested to
    // change both lengths.
    auto patch = [](std::string p, size_t at, uint32_t v) {
        std::memcpy(&p[at], &v, 4);
        return p;
    };
    uint32_t packedStored, rawStored;
    std::memcpy(&packedStored, packed.data() + 6, 4);
    std::memcpy(&rawStored, raw.data() + 6, 4);
    // Each case breaks the agreement between the two lengths and the data. Setting both to 100
    // makes the packet count as raw but too short for a section; cutting 50 raw bytes while
    // lowering only the stored length makes the lengths disagree; one byte less than the packed
    // data cuts the stream off.
    struct Case {
        const char* what;
        std::string packet;
    } cases[] = {
        {"shorter than the header", packed.substr(0, 13)},
        {"stored length past the end", patch(packed, 6, packedStored + 1)},
        {"stored length huge", patch(packed, 6, 0xFFFFFFF0u)},
        {"unpacks to another length", patch(packed, 10, rawStored + 8)},
        {"unpacked length huge", patch(packed, 10, 0x7FFFFFFFu)},
        {"truncated raw data", patch(raw.substr(0, raw.size() - 50), 6, rawStored - 50)},
        {"raw lengths equal but short", patch(patch(raw, 6, 100), 10, 100)},
        {"stored length short of the packed data", patch(packed, 6, packedStored - 1)},
    };
    for (const Case& c : cases) {
        auto m = std::make_unique<CMap>();
        // Marks in the header and the planes show that a rejected packet changes neither.
        m->m_width = 5;
        m->m_tiles[3] = 77;
        g_archiveVersion = 7;
        EXPECT_EQ(m->LoadFromPacket(reinterpret_cast<const uint8_t*>(c.packet.data()), c.packet.size()), 0)
            << c.what;
        EXPECT_EQ(m->m_width, 5) << c.what;
        EXPECT_EQ(m->m_tiles[3], 77) << c.what;
        // Later loads still go by the version they had.
        EXPECT_EQ(g_archiveVersion, 7) << c.what;
    }
    g_archiveVersion = 1;
}

TEST_F(MapTest, HostileScrollValuesAreBoundedOnLoad)
{
    Fill(*map);
    std::vector<uint8_t> bytes = StoreBytes(*map);
    // Scroll x (offset 1) and scroll y (offset 5) at the ends of the int range.
    const int32_t values[][2] = {{INT32_MIN, INT32_MAX}, {-1, 5000}, {INT32_MAX, INT32_MIN}};
    for (const auto& v : values) {
        std::memcpy(&bytes[1], &v[0], 4);
        std::memcpy(&bytes[5], &v[1], 4);
        // Width 0 is the edge case: a limit derived from the battlefield size would fall below
        // zero, yet the scroll must still end within 0 to kMapMaxCells - 1.
        for (int width : {40, 0}) {
            // A battlefield has both sides or none: no width, no height.
            const int height = width ? 30 : 0;
            std::memcpy(&bytes[1 + 24], &width, 4);
            std::memcpy(&bytes[1 + 28], &height, 4);
            auto m = std::make_unique<CMap>();
            ASSERT_TRUE(LoadBytes(bytes, *m));
            EXPECT_GE(m->m_scrollX, 0);
            EXPECT_LT(m->m_scrollX, kMapMaxCells);
            EXPECT_GE(m->m_scrollY, 0);
            EXPECT_LT(m->m_scrollY, kMapMaxCells);
            // The pixel scroll must follow the bounded cell scroll; the stored pixel values 96 and
            // 128 no longer match the patched cells.
            EXPECT_EQ(m->m_scrollXPx, m->m_scrollX * kCellPixels);
            EXPECT_EQ(m->m_scrollYPx, m->m_scrollY * kCellPixels);
        }
    }
}

}  // namespace
