// Droppers and mine layers: when a drop happens, what it launches, where,
// and in which order it draws from the shared generator.
#include "families/droppers.h"

#include <gtest/gtest.h>

#include <vector>

#include "battlefield/terrain_set.h"
#include "engine/gamemath.h"
#include "modules/module_catalog.h"
#include "support/ascii_map.h"
#include "support/module_fakes.h"
#include "support/test_vehicle.h"

namespace {

// Catalogue numbers, passed to Prototype and AddModule. They are a different numbering from the
// item codes 37, 38 and 44 to 48 that the droppers leave on the map.
constexpr int kApMine = 121, kAvMine = 122, kBarrier = 123, kGlue = 124, kFire = 125, kSmoke = 126,
              kOil = 129, kGas = 143;

class DropperTest : public ::testing::Test {
protected:
    // Runs before each test. Map, terrain and catalogue are globals, so whatever a test alters
    // must either be rebuilt here or be put back by the test itself.
    void SetUp() override
    {
        map = LoadAsciiMap(R"(
            ................
            ................
            ................
            ................
            ................
            ................
            ................
            ................
            ................
            ................
        )");
        services->mapWidth = map.width;
        services->mapHeight = map.height;
        // No item and the mine items stand on open ground.
        for (int item : {0, 37, 38}) g_terrainSet.m_items[item].m_info = g_terrainSet.m_tiles[kAsciiGroundTile].m_info;
        g_moduleCatalog.Fill();
        // Activate reads this clock: a mine layer armed at 1000 with an interval of 100 is ready
        // after 1100, which is why the tests can step at 1200.
        services->clock = 1000;
    }
    void TearDown() override { g_unitTable.ClearAll(); }

    // Vehicle 3 at (200, 200) heading east (0), footprint 16, attacking a
    // point in cell (15, 6) at speed 60, with the dropper in slot 1, armed.
    // The drop point behind it is (152, 200), cell (4, 6).
    static void Ready(TestVehicle& v, int dropper)
    {
        v.id = 3;
        v.pos = MapPoint{200, 200};
        v.footprint = 16;
        v.move_mode = 2;
        v.capacity = 255;
        v.vspeed = 60.0f;
        // 490 / 32 is column 15 and 200 / 32 is row 6. That is eleven columns from the drop cell,
        // so the rule against dropping beside the target stays out of play unless a test moves the
        // target.
        v.target = MapPoint{490, 200};
        v.SetAttacking(1);
        // A non-zero id makes slot 0 count as taken, so the dropper lands in slot 1, the slot the
        // tests index.
        v.slots[0].id = 1;
        // A failed ASSERT leaves only this helper, not the test that called it; the caller then
        // runs on with a half-prepared vehicle.
        ASSERT_EQ(v.AddModule(dropper), 1);
        ASSERT_EQ(v.slots[1].Activate(v), 1);
    }
    AsciiMap map;
    // Each test gets its own fixture, but within a test the recorded launches and draws pile up
    // over the cases of a loop, so loops that count them clear them first.
    ScopedModuleServices services;
};

TEST_F(DropperTest, EveryDropperIsAFixedWeaponWithItsNumbers)
{
    struct Want {
        int id;
        const char* className;
        // interval is what arming adds to the clock, and weapon is what IsWeapon returns: 1 for
        // the two mines and the flame dropper, 0 for the rest, gas included although its cloud
        // does damage.
        int clan, price, weight, interval, magazine, reloadCost, weapon;
    };
    const Want table[] = {
        {kApMine, "CModAPMine", 0, 500, 15, 100, 24, 10, 1},
        {kAvMine, "CModAVMine", 0, 875, 30, 100, 10, 20, 1},
        {kBarrier, "CModBarrierDropper", 0, 200, 20, 100, 30, 5, 0},
        {kGlue, "CModGlueDropper", 0, 300, 15, 100, 30, 5, 0},
        {kOil, "CModOilDropper", 2, 400, 20, 100, 30, 5, 0},
        {kFire, "CModFlameDropper", 0, 1000, 25, 500, 20, 15, 1},
        {kGas, "CModToxicGasDropper", 3, 500, 20, 500, 30, 5, 0},
        {kSmoke, "CModSmokeDropper", 0, 150, 15, 500, 30, 4, 0},
    };
    for (const Want& w : table) {
        SCOPED_TRACE(w.className);
        CModule& proto = g_moduleCatalog.Prototype(w.id);
        EXPECT_STREQ(proto.ClassName(), w.className);
        EXPECT_TRUE(proto.IsKindOf("CModuleWeapon"));
        EXPECT_EQ(proto.count, w.magazine);
        EXPECT_EQ(proto.GetMaxCount(), w.magazine);
        EXPECT_EQ(proto.GetPrice(), w.price);
        EXPECT_EQ(proto.GetClan(), w.clan);
        EXPECT_EQ(proto.GetReloadCost(), w.reloadCost);
        EXPECT_EQ(proto.IsWeapon(), w.weapon);
        EXPECT_EQ(proto.IsUsableItem(), 1);
        EXPECT_EQ(proto.IsRanged(), 0);
        TestVehicle v;
        services->clock = 1000;
        Ready(v, w.id);
        // Only the dropper weighs here, because slot 0 got its id written straight in without
        // passing through AddModule.
        EXPECT_EQ(v.load, w.weight);
        EXPECT_EQ(v.weaponRange, 8);
        // Arming already starts the interval, so the flame dropper shows 1500. For debris and
        // clouds this time does not delay a drop: the later tests step at 1200 and still get one.
        EXPECT_EQ(v.slots[1].time, 1000 + w.interval);
    }
}

// Both thresholds are inclusive: 50 in move mode 2 and 156 in mode 5. A mine layer going faster is
// cut down to the threshold in the step that drops; one going slower keeps its speed and drops
// nothing.
TEST_F(DropperTest, DropsOnlyAtLayingSpeedAndHoldsTheVehicleThere)
{
    struct Case {
        int id;
        int moveMode;
        float speed;
        int dropped;
        float after;
    };
    const Case cases[] = {
        {kApMine, 2, 49.0f, 0, 49.0f},   {kApMine, 2, 50.0f, 1, 50.0f},  {kApMine, 2, 80.0f, 1, 50.0f},
        {kApMine, 5, 155.0f, 0, 155.0f}, {kApMine, 5, 156.0f, 1, 156.0f}, {kApMine, 5, 200.0f, 1, 156.0f},
        {kSmoke, 2, 49.0f, 0, 49.0f},    {kSmoke, 2, 80.0f, 1, 80.0f},   // clouds do not hold the speed
        {kFire, 2, 80.0f, 1, 80.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " mode " << c.moveMode << " speed " << c.speed);
        TestVehicle v;
        Ready(v, c.id);
        // Mode and speed are set after Ready, which would otherwise write its own 2 and 60 over
        // them.
        v.move_mode = static_cast<uint8_t>(c.moveMode);
        v.vspeed = c.speed;
        services->launches.clear();
        EXPECT_EQ(v.slots[1].Update(v, 1200, 0.02f), c.dropped);
        EXPECT_EQ(static_cast<int>(services->launches.size()), c.dropped);
        EXPECT_FLOAT_EQ(v.vspeed, c.after);
    }
    // Not attacking, disarmed, or empty: nothing.
    for (int what = 0; what < 3; ++what) {
        // Each round starts from a vehicle that would drop and takes away a single condition, so a
        // failure names the check that is missing.
        TestVehicle v;
        Ready(v, kApMine);
        if (what == 0) v.SetAttacking(0);
        if (what == 1) v.slots[1].active = 0;
        if (what == 2) v.slots[1].count = 0;
        EXPECT_EQ(v.slots[1].Update(v, 1200, 0.02f), 0) << what;
    }
}

// The five layers place their object through a launch that does not travel: source and target are
// the same point, and the item to leave on the map rides in trailColour.
TEST_F(DropperTest, PlacedObjectsCarryTheirCodeJustBehindTheVehicle)
{
    RandomSeedGuard keep;
    for (int id : {kApMine, kAvMine, kBarrier, kGlue, kOil}) {
        SCOPED_TRACE(id);
        TestVehicle v;
        Ready(v, id);
        g_randomSeed = 77;
        // A rehearsal: the same seed gives the same number again, so drawing once and rewinding
        // tells in advance which of the barrier items 46 to 48 Update will pick.
        const int barrierDraw = RandomInt(3);
        g_randomSeed = 77;
        services->launches.clear();
        services->draws.clear();
        const int count = v.slots[1].count;
        ASSERT_EQ(v.slots[1].Update(v, 1200, 0.02f), 1);
        ASSERT_EQ(services->launches.size(), 1u);
        const EffectLaunch& e = services->launches[0];
        EXPECT_EQ(e.sourceX, 152);
        EXPECT_EQ(e.sourceY, 200);
        EXPECT_EQ(e.targetX, 152);
        EXPECT_EQ(e.targetY, 200);
        EXPECT_EQ(e.kind, 0);
        EXPECT_EQ(e.art, 0);
        EXPECT_EQ(e.followId, 0);
        EXPECT_EQ(e.owner, 3);
        EXPECT_EQ(e.flags, 1024);
        EXPECT_EQ(e.drawMode, 0);
        EXPECT_EQ(e.sound, -1);
        EXPECT_EQ(e.colour, 0);
        const int code = id == kApMine ? 37 : id == kAvMine ? 38 : id == kBarrier ? 46 + barrierDraw : id == kGlue ? 44 : 45;
        EXPECT_EQ(e.trailColour, code);
        EXPECT_EQ(e.length, 0);
        EXPECT_EQ(e.radius, 0);
        EXPECT_EQ(e.speed, 0);
        EXPECT_EQ(e.life, 50);
        EXPECT_EQ(e.delay, 0);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(e.damage[k], 0);
        // The generator is shared, so an extra draw would shift later random results. Only the
        // barrier draws, once, from three values; the other four must leave the sequence
        // untouched.
        EXPECT_EQ(services->draws, id == kBarrier ? std::vector<int>{3} : std::vector<int>{});
        EXPECT_EQ(v.slots[1].count, count - 1);
        // 1200 + 100. The ready time itself is still too early: 1300 is refused and 1301 accepted.
        EXPECT_EQ(v.slots[1].time, 1300);
        // The next drop waits for the interval.
        EXPECT_EQ(v.slots[1].Update(v, 1300, 0.02f), 0);
        EXPECT_EQ(v.slots[1].Update(v, 1301, 0.02f), 1);
    }
    // Heading south (64): behind is up.
    TestVehicle v;
    // Headings run clockwise with 64 to the quarter turn, so the 48 pixels now come off y instead
    // of x.
    Ready(v, kGlue);
    v.heading = 64;
    services->launches.clear();
    ASSERT_EQ(v.slots[1].Update(v, 1200, 0.02f), 1);
    EXPECT_EQ(services->launches.at(0).sourceX, 200);
    EXPECT_EQ(services->launches.at(0).sourceY, 152);
}

TEST_F(DropperTest, WhatTheDropCellMustHold)
{
    struct Case {
        int id;
        int item;        // on the drop cell (4, 6)
        int lowEffect;   // in the drop cell's low plane
        int dropped;
    };
    // Mine layers accept a walkable item such as a tree and refuse their own kind of mine;
    // barrier, glue and oil refuse any of the items tried. An occupied low plane stops layers,
    // debris and clouds alike.
    const Case cases[] = {
        {kApMine, 37, 0, 0},   // an AP mine already lies there
        {kAvMine, 37, 0, 1},   // the AV layer still drops
        {kAvMine, 38, 0, 0},
        {kApMine, kAsciiWallItem, 0, 0},   // no mine where nobody can walk
        {kApMine, kAsciiTreeItem, 0, 1},
        {kBarrier, kAsciiTreeItem, 0, 0},  // barrier, glue and oil need a bare cell
        {kGlue, 37, 0, 0},
        {kOil, kAsciiTreeItem, 0, 0},
        {kApMine, 0, 9, 0},    // something already lies in the low plane
        {kFire, 0, 9, 0},
        {kGas, 0, 9, 0},       // the gas cloud's cell: (136, 200) is cell (4, 6)
        {kSmoke, 0, 9, 0},     // the smoke's own cell: (200, 200) is cell (6, 6)
        {kGas, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " item " << c.item << " effect " << c.lowEffect);
        // Dividing by 32 gives the cell: the mine's x 152 and the gas cloud's x 136 both fall in
        // column 4, the smoke's 200 in column 6.
        const MapPoint cell = c.id == kSmoke ? MapPoint{6, 6} : MapPoint{4, 6};
        // The map outlives the case, so both planes go back to 0 at the end of the loop; a
        // leftover 9 would block the next case.
        g_map.m_items[MapIndex(cell.x, cell.y)] = static_cast<uint8_t>(c.item);
        g_map.m_lowEffects[MapIndex(cell.x, cell.y)] = static_cast<uint8_t>(c.lowEffect);
        TestVehicle v;
        Ready(v, c.id);
        EXPECT_EQ(v.slots[1].Update(v, 1200, 0.02f), c.dropped);
        // The layers hold the vehicle at the laying speed before they look
        // at the cell, so also where they drop nothing; the others never.
        const bool placed = c.id != kFire && c.id != kGas && c.id != kSmoke;
        EXPECT_FLOAT_EQ(v.vspeed, placed ? 50.0f : 60.0f);
        g_map.m_items[MapIndex(cell.x, cell.y)] = 0;
        g_map.m_lowEffects[MapIndex(cell.x, cell.y)] = 0;
    }
    // A bare cell reads the terrain of item 0: where that cannot be walked,
    // no mine goes down.
    g_terrainSet.m_items[0].m_info = g_terrainSet.m_items[kAsciiWallItem].m_info;
    TestVehicle v;
    // Speed, time and target all allow this drop, so only the terrain can refuse it. Item 0 needs
    // no undoing, because SetUp rewrites it before the next test.
    Ready(v, kApMine);
    EXPECT_EQ(v.slots[1].Update(v, 1200, 0.02f), 0);
}

// A drop point beyond the battlefield's right or bottom edge is looked at
// in the last column or row (cells 15 and 9 of the 16 x 10 field): what
// lies there decides.
TEST_F(DropperTest, ADropBeyondTheEdgeLooksAtTheLastCell)
{
    struct Case {
        int id;
        int heading;        // 128 west: behind is east; 192 north: behind is south
        MapPoint cell;      // the edge cell looked at
        int lowEffect;
        int dropped;
    };
    // Traced for a mine layer heading west: x is 512 - 40 = 472 and the drop point 520, which
    // would be column 16, so column 15 is read. Heading north, 280 + 48 = 328 would be row 10, and
    // row 9 is read.
    const Case cases[] = {
        {kApMine, 128, {15, 6}, 9, 0}, {kApMine, 128, {15, 6}, 0, 1}, {kGas, 128, {15, 6}, 9, 0},
        {kGas, 128, {15, 6}, 0, 1},    {kGlue, 192, {6, 9}, 9, 0},    {kGlue, 192, {6, 9}, 0, 1},
        {kGas, 192, {6, 9}, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " heading " << c.heading << " effect " << c.lowEffect);
        g_map.m_lowEffects[MapIndex(c.cell.x, c.cell.y)] = static_cast<uint8_t>(c.lowEffect);
        TestVehicle v;
        Ready(v, c.id);
        // At the edge, 40 pixels in: the drop point lies 8 (gas: 24) pixels
        // beyond it.  The target is far off in the other corner.
        v.pos = c.heading == 128 ? MapPoint{16 * 32 - 40, 200} : MapPoint{200, 10 * 32 - 40};
        v.heading = c.heading;
        v.target = MapPoint{16, 16};
        services->launches.clear();
        EXPECT_EQ(v.slots[1].Update(v, 1200, 0.02f), c.dropped);
        if (c.dropped) {
            ASSERT_EQ(services->launches.size(), 1u);
            // Only the lookup is limited to the field. The launch keeps the real point, 520 for a
            // mine and 536 for gas, whose cloud starts 64 pixels behind the vehicle rather than
            // 48.
            const int beyond = c.id == kGas ? 64 : 48;
            EXPECT_EQ(services->launches[0].sourceX, c.heading == 128 ? 16 * 32 - 40 + beyond : 200);
            EXPECT_EQ(services->launches[0].sourceY, c.heading == 128 ? 200 : 10 * 32 - 40 + beyond);
        }
        g_map.m_lowEffects[MapIndex(c.cell.x, c.cell.y)] = 0;
    }
}

// Beside means at most one cell away on both axes, diagonals included: a target in (5, 7) blocks
// drop cell (4, 6), while (6, 6) and (4, 8) do not. The flame dropper obeys this in move mode 2
// but not in mode 5.
TEST_F(DropperTest, NothingOnOrBesideTheTargetExceptClouds)
{
    struct Case {
        int id;
        MapPoint targetCell;
        int moveMode;
        int dropped;
    };
    // The drop cell is (4, 6) ((6, 6) for smoke, whose cloud starts under
    // the vehicle); gas and smoke never look at the target.
    const Case cases[] = {
        {kApMine, {5, 7}, 2, 0}, {kApMine, {4, 6}, 2, 0}, {kApMine, {6, 6}, 2, 1}, {kApMine, {4, 8}, 2, 1},
        {kBarrier, {3, 5}, 2, 0}, {kFire, {5, 5}, 2, 0},  {kFire, {5, 5}, 5, 1},   {kGas, {4, 6}, 2, 1},
        {kSmoke, {6, 6}, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " target (" << c.targetCell.x << ", " << c.targetCell.y << ")");
        TestVehicle v;
        Ready(v, c.id);
        v.move_mode = static_cast<uint8_t>(c.moveMode);
        if (c.moveMode == 5) v.vspeed = 156.0f;
        v.target = MapPoint{c.targetCell.x * 32 + 16, c.targetCell.y * 32 + 16};
        services->launches.clear();
        EXPECT_EQ(v.slots[1].Update(v, 1200, 0.02f), c.dropped);
        // A flyer's debris has no owner.
        if (c.dropped && c.id == kFire) {
            EXPECT_EQ(services->launches.at(0).owner, c.moveMode == 5 ? 0 : 3);
        }
    }
}

TEST_F(DropperTest, CloudsAndDebrisDrawInTheirOrder)
{
    RandomSeedGuard keep;
    struct Case {
        int id;
        std::vector<int> draws;
    };
    const Case cases[] = {{kFire, {15, 15, 4}}, {kGas, {15, 15}}, {kSmoke, {21, 21}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        TestVehicle v;
        Ready(v, c.id);
        // The expected numbers are drawn first and the seed rewound, so the launch can be worked
        // out from r. This holds only while Update asks for the same ranges in the same order.
        g_randomSeed = 4242;
        std::vector<int> r;
        for (int n : c.draws) r.push_back(RandomInt(n));
        g_randomSeed = 4242;
        services->launches.clear();
        services->draws.clear();
        ASSERT_EQ(v.slots[1].Update(v, 1200, 0.02f), 1);
        EXPECT_EQ(services->draws, c.draws);
        ASSERT_EQ(services->launches.size(), 1u);
        const EffectLaunch& e = services->launches[0];
        struct Want {
            int sx, sy, tx, ty, kind, art, owner, flags, mode, radius, speed, life, delay, damage[4];
        };
        Want w{};
        if (c.id == kFire) {
            // A scatter of -7 to 7 pixels: x runs from 145 to 159 and y from 193 to 207, which
            // keeps the debris inside the checked drop cell (4, 6).
            const int x = 152 + r[0] - 7, y = 200 + r[1] - 7;
            // The third draw picks a life of 6000, 6500, 7000 or 7500. Debris stays where it
            // lands, so its speed is 0.
            w = {x, y, x, y, 5, 15, 3, 2080, 8, 15, 0, 6000 + 500 * r[2], 0, {0, 0, 2, 0}};
        } else if (c.id == kGas) {
            // The draws pick a destination in whole cells, -7 to 7, which may lie off the map: a
            // first draw of 0 gives 136 - 224 = -88.
            const int gx = 136 + (r[0] - 7) * 32, gy = 200 + (r[1] - 7) * 32;
            // If both draws are 7 the destination is the start itself, and the speed must be 0
            // instead of 3.
            const int s = gx == 136 && gy == 200 ? 0 : 3;
            w = {136, 200, gx, gy, 5, 26, 3, 2080, 12, 31, s, 20000, 50, {0, 0, 0, 3}};
        } else {
            const int gx = 200 + (r[0] - 10) * 32, gy = 200 + (r[1] - 10) * 32;
            const int s = gx == 200 && gy == 200 ? 0 : 3;
            w = {200, 200, gx, gy, 5, 24, 3, 4, 12, 31, s, 30000, 100, {0, 0, 0, 0}};
        }
        EXPECT_EQ(e.sourceX, w.sx);
        EXPECT_EQ(e.sourceY, w.sy);
        EXPECT_EQ(e.targetX, w.tx);
        EXPECT_EQ(e.targetY, w.ty);
        EXPECT_EQ(e.kind, w.kind);
        EXPECT_EQ(e.art, w.art);
        EXPECT_EQ(e.followId, 0);
        EXPECT_EQ(e.owner, w.owner);
        EXPECT_EQ(e.flags, w.flags);
        EXPECT_EQ(e.drawMode, w.mode);
        EXPECT_EQ(e.sound, -1);
        EXPECT_EQ(e.colour, 0);
        EXPECT_EQ(e.trailColour, 0);
        EXPECT_EQ(e.length, 0);
        EXPECT_EQ(e.radius, w.radius);
        EXPECT_EQ(e.speed, w.speed);
        EXPECT_EQ(e.life, w.life);
        EXPECT_EQ(e.delay, w.delay);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(e.damage[k], w.damage[k]);
        // Clouds and debris keep no interval: the next step may drop again.
        EXPECT_EQ(v.slots[1].Update(v, 1200, 0.02f), 1);
    }
}

// Spending the last piece also disarms the slot, takes the range back to 0 and copies the attack
// target into dest.
TEST_F(DropperTest, TheLastDropSendsTheVehicleOnAndDisarms)
{
    for (int id : {kApMine, kFire, kGas, kSmoke}) {
        SCOPED_TRACE(id);
        TestVehicle v;
        Ready(v, id);
        v.slots[1].count = 1;
        ASSERT_EQ(v.slots[1].Update(v, 1200, 0.02f), 1);
        EXPECT_EQ(v.slots[1].count, 0);
        EXPECT_EQ(v.slots[1].active, 0);
        EXPECT_EQ(v.weaponRange, 0);
        EXPECT_EQ(v.dest.x, 490);
        EXPECT_EQ(v.dest.y, 200);
        // 1400 is past the 1300 a mine layer waits for, so this refusal comes from the empty,
        // disarmed slot.
        EXPECT_EQ(v.slots[1].Update(v, 1400, 0.02f), 0);
    }
}

TEST_F(DropperTest, FireIsTheSameDropAsUpdate)
{
    RandomSeedGuard keep;
    for (int id : {kBarrier, kFire, kGas, kSmoke}) {
        SCOPED_TRACE(id);
        std::vector<EffectLaunch> launches[2];
        std::vector<int> draws[2];
        // The slots are copied because each vehicle is gone at the end of its round.
        CModule after[2];
        for (int way = 0; way < 2; ++way) {
            TestVehicle v;
            Ready(v, id);
            // Both ways need a fresh vehicle and the same seed, or the barrier item and the
            // cloud's destination would differ for reasons that have nothing to do with the call.
            g_randomSeed = 99;
            services->launches.clear();
            services->draws.clear();
            // Fire's 7 has no counterpart in Update and must make no difference.
            const int r = way == 0 ? v.slots[1].Update(v, 1200, 0.02f) : v.slots[1].Fire(v, 7, 1200);
            EXPECT_EQ(r, 1);
            launches[way] = services->launches;
            draws[way] = services->draws;
            after[way] = v.slots[1];
        }
        ASSERT_EQ(launches[0].size(), launches[1].size());
        for (size_t i = 0; i < launches[0].size(); ++i) {
            EXPECT_EQ(launches[0][i].sourceX, launches[1][i].sourceX);
            EXPECT_EQ(launches[0][i].targetY, launches[1][i].targetY);
            EXPECT_EQ(launches[0][i].trailColour, launches[1][i].trailColour);
            EXPECT_EQ(launches[0][i].life, launches[1][i].life);
        }
        EXPECT_EQ(draws[0], draws[1]);
        EXPECT_EQ(after[0].count, after[1].count);
        EXPECT_EQ(after[0].time, after[1].time);
    }
}

}  // namespace
