// The unit base: its stored layout, point resolution, destinations and
// targets, the ring scans and the free-cell spiral pictured, damage and the
// death bookkeeping, voices, packed points and the lockstep checksum.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "unit_fixture.h"
#include "modules/vehicle_fields.h"
#include "support/test_vehicle.h"
#include "units/building.h"
#include "units/vehicle.h"
#include "units/warrior.h"
#include "support/archive_bytes.h"
#include "support/headless.h"
#include "support/temp_dir.h"
#include "engine/datafile.h"
#include "engine/sound_manager.h"
#include "engine/wave.h"
#include "platform/audio.h"
#include "shell/options.h"
#include "units/unit_at_pixel.h"

namespace {

using UnitTest = UnitFixture;

// A scan centred on (3, 3) fits three whole rings here, 8 + 16 + 24 cells, without clamping at an
// edge. Ring 3 is the border itself, which the target scan does visit and the free-cell spiral
// does not.
constexpr char kOpen7x7[] = R"(
    .......
    .......
    .......
    .......
    .......
    .......
    .......
)";

// ---------------------------------------------------------------- storage

CUnit StoredUnit()
{
    CUnit u;
    u.id = 7;
    // An absolute clock time. The storage and checksum tests set the clock to 1000 first, so what
    // is written is the difference, 500; the expected bytes hold only at that clock.
    u.last_time = 1500;
    u.fpos = MapPointF{100.5f, 64.0f};
    u.pos = MapPoint{100, 64};
    u.dest = MapPoint{-2, 3};
    u.target = MapPoint{-1, 0};
    u.cell = MapPoint{3, 2};
    // The screen rectangle has no bytes in the expected record: the delay word follows the cell
    // directly. It is filled here so that a store which wrote it would shift everything after it
    // and fail the comparison.
    u.screen_rect = MapRect{1, 2, 3, 4};
    u.delay_word = 0x1234;
    u.flags = 0x2084;
    // Stored as it is, yet counted as 0 by the lockstep checksum, so the two byte lists of this
    // file differ at this field.
    u.draw_flags = 13;
    u.clan_id = 2;
    u.player_id = 3;
    u.health_max = 120;
    u.health_curr = 90;
    u.footprint = 16;
    u.move_mode = 1;
    u.move_rate = 100;
    u.view_range = 7;
    // The group is part of the stored record but not of the checksum, where the reaction mode
    // follows the view range directly.
    u.group = 4;
    u.reaction_mode = 3;
    u.vis_flags = 5;
    u.carry_counter = 1;
    u.reroute_count = 2;
    u.reserved[0] = 9;
    u.reserved[1] = 8;
    u.reserved[2] = 7;
    return u;
}

// The whole record, 71 bytes: 54 up to and including the flags, then 17 single bytes. Integers and
// floats are little-endian. A changed field order or width breaks this list and also moves the
// offsets used by the bounds test below.
const std::vector<uint8_t> kStoredUnitBytes = {
    0x07, 0x00, 0x00, 0x00,  // id
    0xF4, 0x01, 0x00, 0x00,  // last time 1500 - clock 1000
    0x00, 0x00, 0xC9, 0x42,  // fpos x 100.5
    0x00, 0x00, 0x80, 0x42,  // fpos y 64.0
    0x64, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00,  // pos (100, 64)
    0xFE, 0xFF, 0xFF, 0xFF, 0x03, 0x00, 0x00, 0x00,  // dest (-2, 3)
    0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00,  // target (-1, 0)
    0x03, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,  // cell (3, 2)
    0x34, 0x12,                                      // delay word
    0x84, 0x20, 0x00, 0x00,                          // flags
    // draw flags, clan, player, health max, health, footprint, move mode,
    // move rate, view range, group, reaction, visibility, carried,
    // re-plans, three reserved
    0x0D, 0x02, 0x03, 0x78, 0x5A, 0x10, 0x01, 0x64, 0x07, 0x04, 0x03, 0x05, 0x01, 0x02, 0x09, 0x08, 0x07,
};
// Offsets into the record above. The wide fields take 4 + 4 + 8 + 4 * 8 + 2 + 4 = 54 bytes, so
// draw flags are byte 54, clan 55, player 56, the two health bytes 57 and 58, and footprint 59.
constexpr size_t kPlayerByte = 56, kClanByte = 55, kFootprintByte = 59;

TEST_F(UnitTest, StoresItsRecordInTheFixedOrder)
{
    s_clock = 1000;
    const CUnit u = StoredUnit();
    EXPECT_EQ(StoreBytes(u), kStoredUnitBytes);
}

TEST_F(UnitTest, LoadsWithTheClockMovedAndOnlyAtVersionOne)
{
    s_clock = 1000;
    const CUnit original = StoredUnit();
    const std::vector<uint8_t> bytes = StoreBytes(original);

    // The clock moves between storing and loading. The stored difference of 500 is added to the
    // new clock, giving 4500, so the time that had still to pass stays the same across a load.
    s_clock = 4000;
    CUnit loaded;
    // Set to non-zero values so the check can tell a rectangle cleared by the load from one left
    // alone; untouched, the four sides would add up to 26.
    loaded.screen_rect = MapRect{5, 6, 7, 8};
    ASSERT_TRUE(LoadBytes(bytes, loaded));
    EXPECT_EQ(loaded.last_time, 4500);
    EXPECT_EQ(loaded.screen_rect.left + loaded.screen_rect.top + loaded.screen_rect.right + loaded.screen_rect.bottom, 0);
    // Everything else comes back as it was: stored again at the new clock the
    // bytes are the same.
    EXPECT_EQ(StoreBytes(loaded), bytes);

    // With another archive version the same bytes must leave the unit as its constructor made it:
    // id 0, no move mode, position (-1, 0). The load's own result is not checked here.
    g_archiveVersion = 2;
    CUnit untouched;
    LoadBytes(bytes, untouched);
    EXPECT_EQ(untouched.id, 0);
    EXPECT_EQ(untouched.move_mode, MOVE_NONE);
    EXPECT_TRUE(untouched.pos == (MapPoint{-1, 0}));
}

TEST_F(UnitTest, LoadedOwnerTribeAndFootprintAreBounded)
{
    // The three fields are bounded in different ways. An owner above 8 becomes 8 and a footprint
    // above 63 becomes 63, but a clan above 6 falls back to 0 instead of 6. The rows at 8, 6 and
    // 63 show that the limits themselves are kept.
    struct Case {
        size_t offset;
        uint8_t stored;
        int player, clan, footprint;
    } cases[] = {
        {kPlayerByte, 8, 8, 2, 16},
        {kPlayerByte, 9, 8, 2, 16},
        {kPlayerByte, 255, 8, 2, 16},
        {kClanByte, 6, 3, 6, 16},
        {kClanByte, 7, 3, 0, 16},
        {kFootprintByte, 63, 3, 2, 63},
        {kFootprintByte, 200, 3, 2, 63},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so exactly one byte differs from the good record and the
        // other two fields must read 3, 2 or 16 as before.
        std::vector<uint8_t> bytes = kStoredUnitBytes;
        bytes[c.offset] = c.stored;
        CUnit u;
        ASSERT_TRUE(LoadBytes(bytes, u));
        EXPECT_EQ(u.player_id, c.player) << "byte " << c.offset << " = " << int(c.stored);
        EXPECT_EQ(u.clan_id, c.clan) << "byte " << c.offset << " = " << int(c.stored);
        EXPECT_EQ(u.footprint, c.footprint) << "byte " << c.offset << " = " << int(c.stored);
    }
}

TEST_F(UnitTest, ReadUnitTakesOnlyUnitClasses)
{
    CUnit u = StoredUnit();
    // Stored as an object, with its class, and not as the bare record: ReadUnit has to learn from
    // the stream which class to create and whether that class is a unit.
    const std::vector<uint8_t> unitBytes = StoreObjectToBytes(&u);
    CMemFile file;
    std::vector<uint8_t> copy = unitBytes;
    file.Attach(copy.data(), copy.size());
    {
        CArchive ar(&file, CArchive::load);
        CUnit* read = ReadUnit(ar);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->id, 7);
        // The unit read back belongs to the caller; it was never put into the unit table, so
        // nothing else would free it.
        delete read;
    }
    file.Detach();

    CEffect effect;
    std::vector<uint8_t> effectBytes = StoreObjectToBytes(&effect);
    file.Attach(effectBytes.data(), effectBytes.size());
    CArchive ar(&file, CArchive::load);
    // An object of a class that is not a unit gives null and also puts the archive into its failed
    // state, so a loader can notice the failure even if it looks only at the archive.
    EXPECT_EQ(ReadUnit(ar), nullptr);
    EXPECT_TRUE(ar.Failed());
    file.Detach();
}

// ---------------------------------------------------------------- points

TEST_F(UnitTest, ResolvePointFollowsLiveUnitsTwoHopsAtMost)
{
    LoadAsciiMap(kOpen8x6);
    PlaceTestUnit({.id = 1, .cell = {2, 1}});                      // pos (80, 48)
    PlaceTestUnit({.id = 2, .cell = {4, 3}});                      // a truck at (144, 112)
    PlaceTestUnit({.id = 3, .cell = {6, 1}})->pos = {-2, 2};       // carried by the truck
    // The position is overwritten after placing. The pair (-2, id) is a reference, so unit 3's
    // position now means "wherever unit 2 is" and resolving it takes a second look-up.
    PlaceTestUnit({.id = 4, .cell = {0, 5}})->health_curr = 0;     // dead
    PlaceTestUnit({.id = 5, .cell = {6, 4}})->pos = {-2, 3};       // carried by the carried unit
    // A chain of 5 to 3 to 2. Resolving (-2, 5) reads unit 5, then unit 3, and finds yet another
    // reference, (-2, 2), at the limit of two hops; the answer is "none" and not the truck's
    // position.
    PlaceTestUnit({.id = 6, .cell = {7, 5}});                      // the highest id, (240, 176)

    // The fallback unit answers the questions, which shows that the result depends on the point
    // and the table and not on the unit asked.
    const CUnit& any = *g_unitTable.GetUnit(0);
    struct Case {
        const char* what;
        MapPoint in, out;
    } cases[] = {
        {"none", {-1, 77}, {-1, 0}},
        {"pixel point", {100, 40}, {100, 40}},
        {"soft point", {100, -40}, {100, 40}},
        {"most negative y", {100, INT_MIN}, {100, INT_MAX}},
        {"live unit", {-2, 1}, {80, 48}},
        {"carried unit: its carrier's position", {-2, 3}, {144, 112}},
        {"carried twice: none", {-2, 5}, {-1, 0}},
        {"dead unit", {-2, 4}, {-1, 0}},
        {"empty slot above the highest id", {-2, 8}, {-1, 0}},
        {"id out of range", {-2, 300}, {-1, 0}},
        {"other negative x", {-3, 9}, {-3, 9}},
    };
    // Negating the most negative y would overflow an int, so that soft point is expected at
    // INT_MAX. For "none" the y of 77 is dropped and comes back as 0, so callers can compare the
    // result with (-1, 0).
    for (const Case& c : cases) EXPECT_EQ(any.ResolvePoint(c.in.x, c.in.y), c.out) << c.what;
}

TEST_F(UnitTest, IsLiveUnitReadsTheExactSlot)
{
    LoadAsciiMap(kOpen8x6);
    PlaceTestUnit({.id = 3, .cell = {1, 1}});
    // The answer is the unit's id, which serves as true, and 0 otherwise. Since no unit in the
    // table has id 0, the two cannot be confused.
    EXPECT_EQ(IsLiveUnit(-2, 3), 3);
    EXPECT_EQ(IsLiveUnit(-2, 2), 0);   // empty slot below the highest id
    EXPECT_EQ(IsLiveUnit(-2, 9), 0);   // the clamped lookup would give unit 3
    EXPECT_EQ(IsLiveUnit(-2, -4), 0);
    EXPECT_EQ(IsLiveUnit(96, 3), 0);   // not a reference
}

TEST_F(UnitTest, PackedCellPoints)
{
    // The low byte holds the cell's x and the high byte its y, with the top bit marking a soft
    // point: (64, -96) is cell (2, 3), so 0x80 + 3 over 2 gives 0x8302. That leaves 7 bits for y,
    // so 127 is the largest row, pixel 4064. Low bytes 0xFE and 0xFF mean a reference and "none",
    // and then the high byte is kept raw, not divided by 32.
    struct Case {
        MapPoint in;
        uint16_t packed;
        MapPoint out;
    } cases[] = {
        {{64, 96}, 0x0302, {64, 96}},
        {{70, 100}, 0x0302, {64, 96}},      // cells: the pixel within is lost
        {{64, -96}, 0x8302, {64, -96}},     // soft point
        {{4064, 4064}, 0x7F7F, {4064, 4064}},
        {{-2, 17}, 0x11FE, {-2, 17}},       // a unit reference, raw
        {{-1, 0}, 0x00FF, {-1, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PackCellPoint(c.in.x, c.in.y), c.packed) << c.in;
        EXPECT_EQ(UnpackCellPoint(c.packed), c.out) << c.in;
    }
}

// ---------------------------------------------------------------- destination and target

// The mover (id 1, player 1) stands on cell (1, 1); another unit (id 2) may
// stand on cell (5, 3), i.e. pixel (176, 112).
constexpr MapPoint none{-1, 0}, other{-2, 2};
// The defaults describe a walker alone on the field, so a case names only what differs. The fields
// after the other unit's player have no effect while that player is 0.
struct Scene {
    int mode = MOVE_FOOT;
    int other = 0;  // its player, 0 = no unit
    bool seen = true;
    bool cloaked = false;
    bool allied = false;
};

class UnitOrdersTest : public UnitFixture {
protected:
    TestUnit* Build(const Scene& s)
    {
        LoadAsciiMap(kOpen8x6);
        TestUnit* mover = PlaceTestUnit({.id = 1, .cell = {1, 1}, .player = 1});
        mover->move_mode = static_cast<uint8_t>(s.mode);
        // Leftovers of an earlier order: a destination, both move bits and a re-plan count.
        // Without them a SetDest that forgot to clear one of these would still pass.
        mover->dest = MapPoint{50, 50};
        mover->flags = UNIT_MOVE_BIT8 | UNIT_MOVE_BIT9;
        mover->reroute_count = 3;
        // The player table is global and outlives a scene, so an alliance made for an earlier case
        // would turn the next case's enemy into a friend.
        for (CPlayer& p : g_playerTable) p.alliance_mask = 0;
        if (s.other) {
            TestUnit* other = PlaceTestUnit({.id = 2, .cell = {5, 3}, .player = s.other});
            // Bit 0 of the visibility flags stands for player 1, the mover's owner; the scene's
            // "seen" is therefore always from the mover's side.
            other->vis_flags = s.seen ? 1 : 0;
            if (s.cloaked) other->SetStealthed(1);
            if (s.allied) Ally(1, s.other);
        }
        return mover;
    }
};

TEST_F(UnitOrdersTest, SetDest)
{
    // The field is 256 by 192 pixels, so x 256 and y 192 are the first values outside. A refused
    // order does not keep the old destination: dest and target both end as none. Only a visible,
    // uncloaked enemy gives a pursuit with target and attack state; an ally or a cloaked enemy on
    // the point is followed as a mere destination.
    struct Case {
        const char* what;
        Scene scene;
        MapPoint point;
        int result;
        MapPoint dest, target;
        bool chasing;
    } cases[] = {
        {"immobile unit", {.mode = MOVE_NONE, .other = 2}, {176, 112}, 0, none, none, false},
        {"open ground", {}, {100, 50}, 1, {100, 50}, none, false},
        {"soft point", {}, {100, -50}, 1, {100, -50}, none, false},
        {"visible enemy: pursuit", {.other = 2}, {176, 112}, 1, other, other, true},
        {"enemy by reference", {.other = 2}, {-2, 2}, 1, other, other, true},
        {"ally: followed", {.other = 2, .allied = true}, {176, 112}, 1, other, none, false},
        {"cloaked enemy: followed", {.other = 2, .cloaked = true}, {176, 112}, 1, other, none, false},
        {"unseen enemy: the point", {.other = 2, .seen = false}, {176, 112}, 1, {176, 112}, none, false},
        {"right of the field", {}, {8 * 32, 10}, 0, none, none, false},
        {"left of the field", {}, {-5, 10}, 0, none, none, false},
        {"soft point below the field", {}, {10, -6 * 32}, 0, none, none, false},
        {"most negative y", {}, {10, INT_MIN}, 0, none, none, false},
    };
    for (const Case& c : cases) {
        TestUnit* mover = Build(c.scene);
        EXPECT_EQ(mover->SetDest(c.point.x, c.point.y, 0), c.result) << c.what;
        EXPECT_EQ(mover->dest, c.dest) << c.what;
        EXPECT_EQ(mover->target, c.target) << c.what;
        EXPECT_EQ(mover->GetMoveBit7(), c.chasing ? 1 : 0) << c.what;
        EXPECT_EQ(mover->IsAttacking(), c.chasing ? 1 : 0) << c.what;
        // The move bits and the re-plan count are checked for accepted orders only; what a refused
        // order does to them is left open here.
        if (c.result) {
            EXPECT_EQ(mover->flags & (UNIT_MOVE_BIT8 | UNIT_MOVE_BIT9), 0u) << c.what;
            EXPECT_EQ(mover->reroute_count, 0) << c.what;
        }
    }
}

TEST_F(UnitOrdersTest, SetTargetAndIsEnemyAt)
{
    // The result says whether a unit became the target, not whether the call was accepted: open
    // ground returns 0 and still stores the point. IsEnemyAt is a separate question, as the
    // visible ally shows with result 1 and enemy 0. Unlike SetDest, a cloaked enemy leaves the
    // plain point as target.
    struct Case {
        const char* what;
        Scene scene;
        MapPoint point;
        int result;
        MapPoint target;
        int enemy;
    } cases[] = {
        {"open ground", {}, {100, 50}, 0, {100, 50}, 0},
        {"visible enemy", {.other = 2}, {176, 112}, 1, other, 1},
        {"visible ally: still the unit", {.other = 2, .allied = true}, {176, 112}, 1, other, 0},
        {"unseen enemy", {.other = 2, .seen = false}, {176, 112}, 0, {176, 112}, 0},
        {"cloaked enemy", {.other = 2, .cloaked = true}, {176, 112}, 0, {176, 112}, 0},
        {"reference", {.other = 2}, {-2, 2}, 1, other, 1},
        {"reference to nobody", {}, {-2, 2}, 0, none, 0},
        {"own cell", {}, {48, 48}, 0, {48, 48}, 0},
        {"below the field", {}, {10, 6 * 32}, 0, none, 0},
    };
    for (const Case& c : cases) {
        TestUnit* mover = Build(c.scene);
        // An old target, so that the cases ending in none prove the call clears it and does not
        // merely leave the field as it was.
        mover->target = MapPoint{20, 20};
        EXPECT_EQ(mover->SetTarget(c.point.x, c.point.y), c.result) << c.what;
        EXPECT_EQ(mover->target, c.target) << c.what;
        EXPECT_EQ(mover->IsEnemyAt(c.point.x, c.point.y), c.enemy) << c.what;
    }
}

// ---------------------------------------------------------------- ring scans

// A unit on the cell that only records the cells its tests are offered.
ProbeUnit* RecordingProbe(const char* picture, MapPoint cell)
{
    LoadAsciiMap(picture);
    ProbeUnit* unit = PlaceProbe({.id = 1, .cell = cell});
    // The cell tests then note their cell and find nothing, so a scan runs through all its rings
    // and the list holds the full visiting order.
    unit->recordOnly = true;
    unit->view_range = 2;
    return unit;
}

TEST_F(UnitTest, RingScanOrder)
{
    // Letters give the order of the visits. Each ring goes down its left column (a b c), down its
    // right column (d e f), then takes the cells between them as top and bottom pairs (g h). Ring
    // 2 repeats this from i to x. The order matters because the scan stops at the first hit.
    ProbeUnit* unit = RecordingProbe(kOpen7x7, {3, 3});
    EXPECT_EQ(unit->ScanForTarget(), 0);
    EXPECT_EQ(VisitOrderPicture(7, 7, unit->tested, {3, 3}), JoinRows(PictureRows(R"(
        .......
        .isuwn.
        .jagdo.
        .kbUep.
        .lchfq.
        .mtvxr.
        .......
    )")));
    EXPECT_EQ(unit->tested.size(), 24u);

    // A longer weapon widens the search: 100 pixels are 3 rings.
    unit->tested.clear();
    // The radius is the larger of the view range and the weapon range in cells: 100 / 32 = 3 beats
    // the view range of 2. All 48 cells around the centre are then tested.
    unit->weaponRange = 100;
    unit->ScanForTarget();
    EXPECT_EQ(unit->tested.size(), 8u + 16u + 24u);
}

TEST_F(UnitTest, RingScanFromACornerTestsClampedCellsAgain)
{
    ProbeUnit* unit = RecordingProbe(R"(
        ....
        ....
        ....
        ....
    )", {0, 0});
    // Rings are clamped to the map, not skipped, so a clamped ring 2 passes over cells ring 1
    // already took and over the unit's own cell. Of the 12 tests, (0, 0), (0, 1) and (1, 0) are
    // each made twice. Dropping the repeats would change how many cell tests run.
    unit->ScanForTarget();
    EXPECT_EQ(VisitCountPicture(4, 4, unit->tested), JoinRows(PictureRows(R"(
        221.
        211.
        111.
        ....
    )")));
    // Ring 1 clamped to (0,0)-(1,1): left column, right column, no row
    // between them; ring 2 to (0,0)-(2,2).
    const std::vector<MapPoint> order = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 0}, {0, 1}, {0, 2},
                                         {2, 0}, {2, 1}, {2, 2}, {1, 0}, {1, 2}};
    EXPECT_EQ(unit->tested, order);
}

TEST_F(UnitTest, RingScanAttacksTheFirstHostileInOrder)
{
    // Around U: a ally, b unseen enemy, c enemy, d enemy (later in the order).
    AsciiMap map = LoadAsciiMap(R"(
        .......
        .......
        ..a.d..
        ..bU...
        ..c....
        .......
    )");
    // The hostile to be chosen is third in the order: a at (2, 2) is allied, b at (2, 3) has no
    // visibility flag, c at (2, 4) fits. d at (4, 2) would fit as well but starts the right
    // column, after the left one is finished.
    PlaceTestUnit({.id = 9, .cell = map.Find('U'), .player = 1})->view_range = 2;
    Ally(1, 3);
    PlaceTestUnit({.id = 1, .cell = map.Find('a'), .player = 3})->vis_flags = 1;
    PlaceTestUnit({.id = 2, .cell = map.Find('b'), .player = 2});
    PlaceTestUnit({.id = 3, .cell = map.Find('c'), .player = 2})->vis_flags = 1;
    PlaceTestUnit({.id = 4, .cell = map.Find('d'), .player = 2})->vis_flags = 1;
    CUnit* u = g_unitTable.GetUnit(9);
    EXPECT_EQ(u->ScanForTarget(), 1);
    EXPECT_EQ(u->target, (MapPoint{-2, 3}));
    EXPECT_TRUE(u->IsAttacking());
}

TEST_F(UnitTest, AttackAtCellSkipsWhatItMustNotAttack)
{
    struct Case {
        const char* what;
        // Player 3 is allied with player 1 in all cases, so the owner alone makes the unit hostile
        // (2), allied (3) or the attacker's own (1).
        int player;
        bool seen, cloaked, delayed, building, flyingAlly;
        int result;
    } cases[] = {
        {"hostile", 2, true, false, false, false, false, 1},
        {"ally", 3, true, false, false, false, false, 0},
        {"own", 1, true, false, false, false, false, 0},
        {"unseen", 2, false, false, false, false, false, 0},
        {"cloaked", 2, true, true, false, false, false, 0},
        {"delayed", 2, true, false, true, false, false, 0},
        {"building", 2, true, false, false, true, false, 0},
        {"ally flying over a hostile", 2, true, false, false, false, true, 0},
    };
    for (const Case& c : cases) {
        LoadAsciiMap(kOpen8x6);
        Ally(1, 3);
        TestUnit* u = PlaceTestUnit({.id = 1, .cell = {1, 1}, .player = 1});
        TestUnit* t = PlaceTestUnit({.id = 2, .cell = {2, 1}, .player = c.player,
                                     .cls = c.building ? &kTestBuildingClass : nullptr});
        t->vis_flags = c.seen ? 1 : 0;
        if (c.cloaked) t->SetStealthed(1);
        if (c.delayed) t->SetDelay(1, 0);
        // The flyer shares the cell with a visible hostile on the ground. The expected 0 means
        // that a friend in the air over a cell keeps the ground unit there from being attacked.
        if (c.flyingAlly)
            PlaceTestUnit({.id = 3, .cell = {2, 1}, .player = 3, .moveMode = MOVE_FLIGHT, .speed = 100.0f})
                ->vis_flags = 1;
        EXPECT_EQ(u->AttackAtCell(2, 1), c.result) << c.what;
        EXPECT_EQ(u->IsAttacking(), c.result) << c.what;
        EXPECT_EQ(u->target, (c.result ? MapPoint{-2, 2} : MapPoint{-1, 0})) << c.what;
        // The cases reuse ids 1 and 2 and the global player table, so units and alliances must
        // both go before the next round.
        g_unitTable.ClearAll();
        for (CPlayer& p : g_playerTable) p.alliance_mask = 0;
    }
}

// A seed whose next draw in 0..9 is (or is not) 1.
uint32_t SeedDrawing(bool one)
{
    // A draw in 0..9 is the next seed times 10, shifted right by 20, so a result of 1 needs a next
    // seed from 104858 to 209715. The search has no upper end and relies on the generator reaching
    // such a value.
    for (uint32_t s = 1;; ++s)
        if (((NextSeed(s) * 10u) >> 20 == 1u) == one) return s;
}

TEST_F(UnitTest, ComputerCellTestWalksToPickups)
{
    const CRuntimeClass* warrior = &kTestWarriorClass;
    const CRuntimeClass* vehicle = &kTestVehicleClass;
    // The rows cover the item's number, the unit's class, the draw and the stance: 43 suits a unit
    // of any class, 50 a warrior but not a vehicle, 55 and 60 a vehicle, while 42 and 49 lead to
    // no walk. Even then the unit goes only on a draw of 1.
    struct Case {
        int item;
        const CRuntimeClass* cls;
        bool drawOne;
        int reaction;
        int weapon;
        bool queued;
    } cases[] = {
        {43, nullptr, true, 0, 0, true},   {55, vehicle, true, 0, 0, true},   {50, warrior, true, 0, 0, true},
        {50, vehicle, true, 0, 0, false},  {60, vehicle, true, 0, 0, true},   {49, warrior, true, 0, 0, false},
        {43, nullptr, false, 0, 0, false}, {42, nullptr, true, 0, 0, false},
        // An armed unit holding its position stays; an unarmed one goes.
        {43, nullptr, true, REACT_HOLD, 64, false}, {43, nullptr, true, REACT_HOLD, 0, true},
    };
    for (const Case& c : cases) {
        LoadAsciiMap(kOpen8x6);
        ProbeUnit* u = PlaceProbe({.id = 1, .cell = {1, 1}, .cls = c.cls});
        u->reaction_mode = static_cast<uint8_t>(c.reaction);
        u->weaponRange = c.weapon;
        g_map.m_items[MapIndex(4, 2)] = static_cast<uint8_t>(c.item);
        const uint32_t seed = SeedDrawing(c.drawOne);
        g_randomSeed = seed;
        // Walking to a pick-up is not an attack, so the result stays 0 and a scan built on this
        // test goes on to further cells.
        EXPECT_EQ(u->AttackAtCellEx(4, 2), 0);
        // The generator steps exactly once whether or not the unit goes, even for items it has no
        // use for. Skipping the draw for a useless item would shift the random sequence for
        // whatever draws next.
        EXPECT_EQ(g_randomSeed, NextSeed(seed)) << "one draw, item " << c.item;
        EXPECT_EQ(u->queued.size(), c.queued ? 1u : 0u) << "item " << c.item;
        if (c.queued) {
            // The destination is the top left pixel of the cell, 4 * 32 and 2 * 32, not its
            // centre.
            EXPECT_EQ(u->queued[0], (MapPoint{128, 64}));
        }
        g_unitTable.ClearAll();
    }

    // A hostile on the cell is attacked without a draw.
    LoadAsciiMap(kOpen8x6);
    ProbeUnit* u = PlaceProbe({.id = 1, .cell = {1, 1}});
    PlaceTestUnit({.id = 2, .cell = {4, 2}, .player = 2})->vis_flags = 1;
    g_randomSeed = 77;
    EXPECT_EQ(u->AttackAtCellEx(4, 2), 1);
    EXPECT_EQ(g_randomSeed, 77u);
}

TEST_F(UnitTest, ComputerScanDrawsAsItsCellTestsWould)
{
    // Pick-ups (43 any unit, 50 warriors only), an ally and a hidden enemy.
    AsciiMap map = LoadAsciiMap(R"(
        .........
        .a.......
        ......e..
        ...U.....
        .........
        ..b......
        .........
    )");
    // The unit is on (3, 3), so three rings fit the 9 by 7 map. The visible enemy at (2, 5) is on
    // ring 2, behind pick-ups at (2, 2) and (5, 3), which cost draws before the hit ends the
    // search.
    const MapPoint self = map.Find('U');
    for (MapPoint c : {MapPoint{2, 2}, MapPoint{5, 3}, MapPoint{3, 6}, MapPoint{6, 5}, MapPoint{0, 0}})
        g_map.m_items[MapIndex(c.x, c.y)] = 43;
    g_map.m_items[MapIndex(4, 1)] = 50;
    Ally(1, 3);
    PlaceTestUnit({.id = 2, .cell = map.Find('a'), .player = 3})->vis_flags = 1;
    PlaceTestUnit({.id = 3, .cell = map.Find('e'), .player = 2});
    PlaceTestUnit({.id = 4, .cell = map.Find('b'), .player = 2})->vis_flags = 1;
    ProbeUnit* u = PlaceProbe({.id = 1, .cell = self, .cls = &kTestWarriorClass});
    u->view_range = 3;
    const int w = map.width, h = map.height;
    // 57 start seeds, so that both outcomes of the draws get their turn. For each one the slow
    // reference run comes first, then the real scan from the same state.
    for (uint32_t start = 1; start < 400; start += 7) {
        // The cell tests one by one in ring order.
        u->queued.clear();
        u->ClearTarget();
        g_randomSeed = start;
        int expectedHit = 0;
        // A hit must end both loops: the break leaves the ring and the condition here stops the
        // next one. A further cell test would draw again and spoil the expected seed.
        for (int r = 1; r <= 3 && !expectedHit; ++r) {
            const int left = std::max(self.x - r, 0), right = std::min(self.x + r, w - 1);
            const int top = std::max(self.y - r, 0), bottom = std::min(self.y + r, h - 1);
            std::vector<MapPoint> ring;
            for (int y = top; y <= bottom; ++y) ring.push_back({left, y});
            for (int y = top; y <= bottom; ++y) ring.push_back({right, y});
            // The corners belong to the two columns, so the pairs start one cell in and stop one
            // before the right column; otherwise corners would be tested and drawn for twice.
            for (int x = left + 1; x < right; ++x) {
                ring.push_back({x, top});
                ring.push_back({x, bottom});
            }
            for (const MapPoint& c : ring)
                if ((expectedHit = u->AttackAtCellEx(c.x, c.y)) != 0) break;
        }
        const uint32_t expectedSeed = g_randomSeed;
        const std::vector<MapPoint> expectedMoves = u->queued;

        // Back to the state the reference run started from. A target or queued moves left over
        // from it would make the comparison meaningless.
        u->queued.clear();
        u->ClearTarget();
        g_randomSeed = start;
        EXPECT_EQ(u->ScanForTarget2(), expectedHit) << "seed " << start;
        // Result, seed and queued moves must all match. Equal results alone would not notice a
        // scan that skips a draw, which would put the random sequence out of step.
        EXPECT_EQ(g_randomSeed, expectedSeed) << "seed " << start;
        EXPECT_EQ(u->queued, expectedMoves) << "seed " << start;
    }
}

// ---------------------------------------------------------------- free cell spiral

TEST_F(UnitTest, FreeCellSpiralOrder)
{
    // The unit itself waits in the bottom left corner, away from the centre. The point (101, 126)
    // lies off-centre within cell (3, 3), showing that the spiral works on the cell and not on the
    // exact pixel.
    ProbeUnit* unit = RecordingProbe(kOpen7x7, {0, 6});
    MapPoint out{5, 5};
    EXPECT_EQ(FindFreeCellNear(*unit, 3 * 32 + 5, 3 * 32 + 30, &out), 0);
    // The output started as (5, 5), so this shows that a failed search writes (0, 0) instead of
    // leaving the caller's value.
    EXPECT_EQ(out, (MapPoint{0, 0}));
    // The outer ring lies on the border, which is never offered.
    EXPECT_EQ(VisitOrderPicture(7, 7, unit->tested, {3, 3}), JoinRows(PictureRows(R"(
        .......
        .ijklm.
        .xabcn.
        .whUdo.
        .vgfep.
        .utsrq.
        .......
    )")));
}

TEST_F(UnitTest, FreeCellSpiralFindsTheFirstCellTheUnitFits)
{
    // In the first picture the centre is (2, 2): (1, 1) and (2, 1) are blocked and (3, 1) is free.
    // In the second all of ring 1 is water, and ring 2 starts on the border, so (4, 1) is the
    // first cell a walker may have; a hovering unit takes (1, 1) at once.
    struct Case {
        const char* picture;
        int mode;
        MapPoint found;  // cell, (-1, -1) for none
    } cases[] = {
        {R"(
            .......
            .##....
            .#S#...
            .###...
            .......
        )", MOVE_FOOT, {3, 1}},
        {R"(
            ......
            .~~~..
            .~S~..
            .~~~..
            ......
        )", MOVE_FOOT, {4, 1}},
        // A flyer is placed like a walker.
        {R"(
            ......
            .~~~..
            .~S~..
            .~~~..
            ......
        )", MOVE_FLIGHT, {4, 1}},
        {R"(
            ......
            .~~~..
            .~S~..
            .~~~..
            ......
        )", MOVE_HOVER, {1, 1}},
        {R"(
            #####
            ##S##
            #####
        )", MOVE_FOOT, {-1, -1}},
    };
    for (const Case& c : cases) {
        AsciiMap map = LoadAsciiMap(c.picture);
        ProbeUnit* unit = PlaceProbe({.id = 1, .cell = {0, 0}, .moveMode = c.mode});
        MapPoint out{};
        const int found = FindFreeCellNear(*unit, map.start.x * 32 + 16, map.start.y * 32 + 16, &out);
        if (c.found.x < 0) {
            // The return value is what tells success from failure; the point then reads (0, 0).
            EXPECT_EQ(found, 0) << c.picture;
            EXPECT_EQ(out, (MapPoint{0, 0})) << c.picture;
        } else {
            EXPECT_EQ(found, 1) << c.picture;
            EXPECT_EQ(out, (MapPoint{c.found.x * 32, c.found.y * 32})) << c.picture;
        }
        g_unitTable.ClearAll();
    }
}

// ---------------------------------------------------------------- damage

TEST_F(UnitTest, SmallerDamageIsSubtractedAndRevealsTheAttacker)
{
    LoadAsciiMap(kOpen8x6);
    PlaceTestUnit({.id = 1, .cell = {1, 1}, .player = 1});
    TestUnit* victim = PlaceTestUnit({.id = 2, .cell = {3, 3}, .player = 2});
    g_randomSeed = 500;
    // The packed bytes add up to 9, one less than the health. The later checks show what a hit
    // that does not kill leaves out: no random step and no end of the battle.
    victim->TakeDamage(0x03030201u, 1);  // 1 + 2 + 3 + 3 = 9 of 10
    EXPECT_EQ(victim->health_curr, 1);
    EXPECT_TRUE(victim->IsVisibleTo(1));
    EXPECT_EQ(g_randomSeed, 500u);
    EXPECT_TRUE(hooks.battleEnds.empty());
}

// The four damage bytes are summed; a sum equal to the health kills, one
// less leaves a single point.
TEST_F(UnitTest, DamageEqualToHealthKills)
{
    // The sum can pass the range of one byte and must be formed in a wider type. 0x64640000 is 100
    // + 100 = 200 and kills at health 200, 0x63640000 is 199 and leaves 1, and 0x3F404040 is 63 +
    // 3 * 64 = 255, the largest health a unit can have.
    struct Case {
        int health;
        uint32_t damage;
        int left;
    } cases[] = {
        {10, 10, 0},            {10, 9, 1},           {10, 0x01020304u, 0},   // 4 + 3 + 2 + 1
        {10, 0x00000207u, 1},   {1, 1, 0},            {1, 0x01000000u, 0},   // the toxin byte alone
        {200, 0x64640000u, 0},  {200, 0x63640000u, 1}, {255, 0x3F404040u, 0},
    };
    LoadAsciiMap(kOpen8x6);
    for (const Case& c : cases) {
        PlaceTestUnit({.id = 1, .cell = {1, 1}, .player = 1});
        TestUnit* victim = PlaceTestUnit({.id = 2, .cell = {3, 3}, .player = 2});
        PlaceTestUnit({.id = 3, .cell = {5, 3}, .player = 2});   // keeps the battle going
        victim->health_max = victim->health_curr = static_cast<uint8_t>(c.health);
        g_randomSeed = 500;
        victim->TakeDamage(c.damage, 1);
        EXPECT_EQ(victim->health_curr, c.left) << c.health << " " << std::hex << c.damage;
        // Only a kill takes the random step of the kill voice.
        EXPECT_EQ(g_randomSeed, c.left == 0 ? NextSeed(500) : 500u) << c.health << " " << std::hex << c.damage;
        g_unitTable.ClearAll();
    }
}

// A kill by the local player's unit plays its kill voice (146) when bits 18
// and 19 of the kill's one draw read 01: one kill in four.  The voice goes
// to a headless sound device over a bank of short sounds; a played sound
// takes the next handle.
TEST_F(UnitTest, TheKillVoiceSpeaksWhenBitsEighteenAndNineteenReadOne)
{
    HeadlessPlatform platform;
    plat::SetAudioBackend(plat::AudioBackend::Headless);
    TempDir dir;
    const std::string bank = dir.Join("MAIN.SND");
    {
        Datafile df;
        ASSERT_EQ(df.Open(bank, "w+b"), 0);
        const std::vector<uint8_t> wave = MakeWave(plat::WaveFormat::Pcm(22050, 1, 16), std::vector<uint8_t>(64, 1));
        // Sounds are addressed by their place in the bank, so all ids from 0 to 146 need an entry
        // for 146 to be found. Starting the names at 1000 keeps them at four digits, and text
        // order equals number order.
        for (int id = 0; id <= 146; ++id) {
            const std::string entry = "S" + std::to_string(1000 + id);   // sorts in id order
            ASSERT_GT(df.AddData(entry.c_str(), 1, static_cast<int>(wave.size()), wave.data(), 0, 0), 0);
        }
        // The bank has to be written out and closed before the sound manager opens the same path
        // below; the block also ends the life of the Datafile.
        df.Close(1);
    }
    ASSERT_EQ(g_soundManager.OpenBank(bank), 147);
    ASSERT_EQ(g_soundManager.Init(nullptr, 1, 1, 1), 1);
    const int savedVoices = g_options.m_voices;
    // With voices off the voice look-up gives -1 and nothing would be played for any of the four
    // draws. The old setting is put back at the end because the options are global.
    g_options.m_voices = 1;
    LoadAsciiMap(kOpen8x6);
    hooks.localPlayer = 1;
    for (uint32_t bits = 0; bits < 4; ++bits) {
        SCOPED_TRACE(bits);
        PlaceTestUnit({.id = 1, .cell = {1, 1}, .player = 1})->health_curr = 3;
        TestUnit* victim = PlaceTestUnit({.id = 2, .cell = {3, 3}, .player = 2});
        PlaceTestUnit({.id = 3, .cell = {5, 3}, .player = 2});   // keeps the battle going
        // Searches for a start seed whose next value carries the wanted two bits. As the kill
        // takes a single draw, choosing the seed fixes that draw: for bits 1 the next value masked
        // with 0xC0000 is 0x40000.
        uint32_t seed = 0;
        while (((NextSeed(seed) >> 18) & 3) != bits) ++seed;
        g_randomSeed = seed;
        const int handle = g_soundManager.GetNextHandle();
        victim->TakeDamage(255, 1);
        // Counting handles shows that something was played without needing an audible device: a
        // difference of 1 is one sound, 0 is silence.
        EXPECT_EQ(g_soundManager.GetNextHandle() - handle, bits == 1 ? 1 : 0);
        g_unitTable.ClearAll();
    }
    g_options.m_voices = savedVoices;
    // The manager lets go of its device and bank first, and only then is the audio backend
    // switched back for later tests.
    g_soundManager.Release();
    plat::SetAudioBackend(plat::AudioBackend::Default);
}

TEST_F(UnitTest, AKillRunsTheDeathStepsOnce)
{
    LoadAsciiMap(kOpen8x6);
    // The victim is the local player's last unit, which is why its death is expected to end the
    // battle. The other damage tests place a third unit to avoid exactly this.
    hooks.localPlayer = 2;
    PlaceTestUnit({.id = 1, .cell = {1, 1}, .player = 1});
    TestUnit* victim = PlaceTestUnit({.id = 2, .cell = {3, 3}, .player = 2});
    s_clock = 7000;
    g_randomSeed = 500;
    victim->TakeDamage(255, 1);
    EXPECT_EQ(victim->health_curr, 0);
    EXPECT_EQ(g_randomSeed, NextSeed(500));
    ASSERT_EQ(hooks.battleEnds.size(), 1u);
    // The first number is the clock at the moment of the kill, set to 7000 above.
    EXPECT_EQ(hooks.battleEnds[0], (std::pair<int, int>{7000, 2000}));

    // A second hit on a unit already at health 0 must do nothing more: no further random step and
    // no second report of the battle's end. Without that rule two hits in a row would count one
    // death twice.
    victim->TakeDamage(255, 1);
    EXPECT_EQ(g_randomSeed, NextSeed(500));
    EXPECT_EQ(hooks.battleEnds.size(), 1u);
}

TEST_F(UnitTest, DeathBookkeeping)
{
    // The killer (id 1) belongs to player 1, the victim (id 2) to player 2.
    struct Case {
        // Each goal is one bit, and reaching it adds 0x100 to the bits already set, so 0x2 becomes
        // 0x102. The unit goal needs the enemy to have nothing left, while the building and hero
        // goals are met although player 2 still has another unit. An alliance breaks only when the
        // victim's owner is a computer player.
        const char* what;
        int victimController;
        bool victimHasMore;   // another live unit of player 2
        bool allied;
        uint32_t killerGoals;
        bool building, hero;
        bool broken;          // alliance broken both ways
        // Here -1 stands for "unchanged" because 0 is a real value, the controller of a player
        // that is out. For the goals 0 can serve instead, since a reached goal always carries
        // 0x100.
        int controllerAfter;  // -1: unchanged
        uint32_t goalsAfter;  // 0: unchanged
    } cases[] = {
        {"human's last unit", 1, false, false, 0, false, false, false, -1, 0},
        {"computer's last unit", 3, false, false, 0, false, false, false, 0, 0},
        {"computer keeps others", 3, true, false, 0, false, false, false, -1, 0},
        {"computer's ally kills", 2, true, true, 0, false, false, true, -1, 0},
        {"human's ally kills", 1, true, true, 0, false, false, false, -1, 0},
        {"last enemy unit", 1, false, false, 0x2, false, false, false, -1, 0x102},
        {"enemies left", 1, true, false, 0x2, false, false, false, -1, 0},
        {"last enemy building", 1, true, false, 0x4, true, false, false, -1, 0x104},
        {"not a building", 1, false, false, 0x4, false, false, false, -1, 0},
        {"last enemy hero", 1, true, false, 0x8, false, true, false, -1, 0x108},
    };
    for (const Case& c : cases) {
        LoadAsciiMap(kOpen8x6);
        // A new set of hooks empties the recorded calls and the controller and goal tables, so
        // each case sees its own changes alone.
        hooks = RecordingHooks{};
        hooks.controllers[2] = c.victimController;
        hooks.goals[1] = c.killerGoals;
        if (c.allied) Ally(1, 2);
        PlaceTestUnit({.id = 1, .cell = {1, 1}, .player = 1});
        TestUnit* victim = PlaceTestUnit({.id = 2, .cell = {3, 3}, .player = 2,
                                          .cls = c.building ? &kTestBuildingClass : nullptr});
        victim->SetHero(c.hero);
        if (c.victimHasMore) PlaceTestUnit({.id = 3, .cell = {5, 3}, .player = 2});
        // Four bytes of 250 add up to 1000, more than a health byte can hold, so this kills at one
        // blow.
        victim->TakeDamage(0xFAFAFAFAu, 1);
        EXPECT_EQ(GetPlayer(1).IsAlliedWith(2), c.allied && !c.broken) << c.what;
        // Alliances are kept per player, one mask each, so breaking one has to change both
        // records; a half-broken alliance would pass the check above and fail here.
        EXPECT_EQ(GetPlayer(2).IsAlliedWith(1), c.allied && !c.broken) << c.what;
        if (c.controllerAfter < 0) {
            EXPECT_TRUE(hooks.controllerChanges.empty()) << c.what;
        } else {
            ASSERT_EQ(hooks.controllerChanges.size(), 1u) << c.what;
            EXPECT_EQ(hooks.controllerChanges[0], (std::pair<int, int>{2, c.controllerAfter})) << c.what;
        }
        if (c.goalsAfter == 0) {
            EXPECT_TRUE(hooks.goalChanges.empty()) << c.what;
        } else {
            ASSERT_EQ(hooks.goalChanges.size(), 1u) << c.what;
            EXPECT_EQ(hooks.goalChanges[0], (std::pair<int, uint32_t>{1, c.goalsAfter})) << c.what;
        }
        g_unitTable.ClearAll();
        for (CPlayer& p : g_playerTable) p.alliance_mask = 0;
    }
}

TEST_F(UnitTest, VoiceSounds)
{
    // The sound is the base, plus 1 for a female unit if the base is at most 157, plus 18 for each
    // clan above the first: clan 3 adds 36. The unit's own clan goes before its owner's faction,
    // so clan 3 with faction 5 still gives 36; the faction counts only when the clan is 0. Female
    // with faction 2: 142 + 1 + 18 = 161.
    struct Case {
        const char* what;
        int id, base;
        bool female;
        int clan, faction, voices;
        int sound;
    } cases[] = {
        {"plain", 1, 146, false, 0, 0, 1, 146},
        {"female", 1, 146, true, 0, 0, 1, 147},
        {"female above 157", 1, 158, true, 0, 0, 1, 158},
        {"female at 157", 1, 157, true, 0, 0, 1, 158},
        {"tribe 3", 1, 146, false, 3, 5, 1, 146 + 36},
        {"owner's faction 4", 1, 146, false, 0, 4, 1, 146 + 54},
        {"female, owner's faction 2", 1, 142, true, 0, 2, 1, 143 + 18},
        {"not in the table", 0, 146, false, 0, 0, 1, -1},
        {"voices off", 1, 146, false, 0, 0, 0, -1},
    };
    const int savedVoices = g_options.m_voices;
    for (const Case& c : cases) {
        // Only the id is looked at to decide whether the unit counts as being in the table; this
        // one is never placed there. An id of 0 gives -1, no sound.
        CUnit u;
        u.id = c.id;
        u.player_id = 2;
        u.SetFemale(c.female);
        u.clan_id = static_cast<uint8_t>(c.clan);
        hooks.factions[2] = c.faction;
        g_options.m_voices = c.voices;
        EXPECT_EQ(u.VoiceSound(c.base), c.sound) << c.what;
    }
    g_options.m_voices = savedVoices;
}

TEST_F(UnitTest, SelectionTravelsAsAMessageInNetworkBattles)
{
    CUnit u;
    u.id = 12;
    u.Select(1);
    EXPECT_TRUE(u.IsSelected());
    EXPECT_TRUE(hooks.selectsSent.empty());

    hooks.network = true;
    u.Select(0);
    // In a network battle Select only sends the request and must not touch the flag. Changing it
    // at once would let this machine run ahead of the others.
    EXPECT_TRUE(u.IsSelected());  // until the message executes
    EXPECT_EQ(hooks.selectsSent, (std::vector<std::pair<int, int>>{{12, 0}}));
}

// ---------------------------------------------------------------- lockstep checksum

TEST_F(UnitTest, SyncChecksumCoversTheSynchronisedFieldsInOrder)
{
    // As for storage, the time enters the sum relative to the clock, so the expected bytes hold
    // only with the clock at 1000.
    s_clock = 1000;
    const CUnit u = StoredUnit();
    // id, last time - clock, fpos, pos, dest, target, cell, flags without bits
    // 0-1, draw flags 13 counted as 0 (32 bits), clan .. view range,
    // reaction .. re-plans.
    const std::vector<uint8_t> bytes = {
        0x07, 0x00, 0x00, 0x00, 0xF4, 0x01, 0x00, 0x00, 0x00, 0x00, 0xC9, 0x42, 0x00, 0x00, 0x80, 0x42,
        0x64, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF, 0x03, 0x00, 0x00, 0x00,
        0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
        0x84, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x02, 0x03, 0x78, 0x5A, 0x10, 0x01, 0x64, 0x07,
        0x03, 0x05, 0x01, 0x02,
    };
    // The sum is built by hand from the byte list with the same starting value, so the test pins
    // both the choice of fields and their order. The delay word, the group, the screen rectangle
    // and the reserved bytes are not in the list.
    unsigned short expected = 0x1D0F;
    Crc16Update(&expected, bytes.data(), static_cast<unsigned>(bytes.size()));
    uint16_t crc = 0x1D0F;
    u.SyncChecksum(&crc);
    EXPECT_EQ(crc, expected);

    // What is not synchronised leaves the sum alone.
    CUnit v = StoredUnit();
    v.flags |= UNIT_DRAWN | UNIT_HOVERED;
    // 12 instead of 13: both must count as 0, or this change would alter the sum.
    v.draw_flags = 12;
    v.group = 9;
    v.screen_rect = MapRect{9, 9, 9, 9};
    v.reserved[1] = 0;
    uint16_t other = 0x1D0F;
    v.SyncChecksum(&other);
    EXPECT_EQ(other, expected);
    // The difference report has to leave out the same fields as the checksum, or it would name
    // harmless differences when someone looks for the cause of a mismatch.
    EXPECT_EQ(u.SyncDiff(v), "");

    v.health_curr = 89;
    other = 0x1D0F;
    v.SyncChecksum(&other);
    EXPECT_NE(other, expected);
    // The value of the unit asked comes first, then that of the one passed in. The closing line
    // appears only when something differed, as the empty text for the equal units shows.
    EXPECT_EQ(u.SyncDiff(v), "health_curr 90 89\nEnd of differences for unit 7\n");
}

}  // namespace

namespace {

// The record names CBuilding as its base, but the objects bearing it are TestUnits. It separates
// two questions: the kind follows the chain of records, while the building side needs an object
// that really has one.
const CRuntimeClass kStandInSupplyClass = {"CSupply", (int)sizeof(TestUnit), 0, nullptr, RUNTIME_CLASS(CBuilding),
                                           nullptr};

// The kind tests by class record agree with the tests by name for the game's
// classes, a class derived from one of them and the tests' stand-ins that
// only bear a kind's name; the vehicle fields and building side are found
// on the classes that have them and on no other.
TEST(UnitKinds, RecordsAgreeWithNamesAndTheFieldsFollowTheClass)
{
    CWarrior warrior;
    CVehicle vehicle;
    CBuilding building;
    CUnit plain;
    TestUnit standInWarrior(&kTestWarriorClass);
    TestVehicle standInVehicle;
    TestUnit supply(&kStandInSupplyClass);
    const struct {
        const char* what;
        CUnit* unit;
        bool warrior, vehicle, building;
        VehicleFields* fields;
        bool site;
    } cases[] = {
        {"warrior", &warrior, true, false, false, nullptr, false},
        {"vehicle", &vehicle, false, true, false, &vehicle, false},
        {"building", &building, false, false, true, nullptr, true},
        {"plain unit", &plain, false, false, false, nullptr, false},
        {"stand-in warrior", &standInWarrior, true, false, false, nullptr, false},
        {"stand-in vehicle", &standInVehicle, false, true, false, &standInVehicle, false},
        {"derived building record", &supply, false, false, true, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsUnitOfKind(c.unit, UnitKind::Warrior), c.warrior);
        EXPECT_EQ(IsUnitOfKind(c.unit, UnitKind::Vehicle), c.vehicle);
        EXPECT_EQ(IsUnitOfKind(c.unit, UnitKind::Building), c.building);
        EXPECT_EQ(IsUnitOfClass(c.unit, "CWarrior"), c.warrior);
        EXPECT_EQ(IsUnitOfClass(c.unit, "CVehicle"), c.vehicle);
        EXPECT_EQ(IsUnitOfClass(c.unit, "CBuilding"), c.building);
        // Compares addresses and not just null: the fields returned must be those of this very
        // object, with the pointer converted to the right base part.
        EXPECT_EQ(AsVehicle(*c.unit), c.fields);
        EXPECT_EQ(AsBuildingSite(*c.unit) != nullptr, c.site);
    }
    EXPECT_EQ(AsBuildingSite(building), static_cast<BuildingSite*>(&building));
    // A null unit is of no kind, so a caller may ask about a kind without testing the pointer
    // first.
    EXPECT_FALSE(IsUnitOfKind(nullptr, UnitKind::Warrior));
}

}  // namespace
