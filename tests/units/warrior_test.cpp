#include "units/warrior.h"

#include <gtest/gtest.h>

#include "battlefield/path_finder.h"
#include "engine/palette.h"
#include "support/archive_bytes.h"
#include "support/warrior_fixture.h"

namespace {

class WarriorTest : public WarriorFixture {};

// ---------------------------------------------------------------- Recalculate

TEST_F(WarriorTest, RecalculateSumsTheModulesAndTheRankBonus)
{
    // The test shotgun kind: health 40, capacity 30, weight 20, view 6,
    // resistances 10 / 5 / 0 / 0, power pack 1000.
    const struct {
        uint32_t rank;
        int healthIn, powerIn;
        int healthMax, healthOut, powerOut, view;
        int resist[4];
    } cases[] = {
        {0, 0, 0, 40, 40, 1000, 6, {10, 5, 0, 0}},            // 0 health is full health, 0 power a full pack
        {0x800, 12, 300, 45, 12, 300, 6, {15, 10, 5, 5}},
        {0x1000, 0, 0, 50, 50, 1000, 7, {20, 15, 10, 10}},
        {0x1800, 0, 0, 55, 55, 1000, 8, {25, 20, 15, 15}},
    };
    for (const auto& c : cases) {
        CWarrior w;
        w.player_id = 1;
        ASSERT_EQ(w.AddModule(kTestShotgun), 1);
        w.flags = c.rank;
        w.health_curr = static_cast<uint8_t>(c.healthIn);
        w.power = c.powerIn;
        w.health_max = 99;     // everything the modules add is rebuilt
        w.view_range = 99;
        w.Recalculate();
        EXPECT_EQ(w.health_max, c.healthMax) << "rank " << c.rank;
        EXPECT_EQ(w.health_curr, c.healthOut);
        EXPECT_EQ(w.power, c.powerOut);
        EXPECT_EQ(w.power_max, 1000);
        EXPECT_EQ(w.view_range, c.view);
        EXPECT_EQ(w.capacity_kg, 30);
        EXPECT_EQ(w.load_kg, 20);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(w.resist[i], c.resist[i]) << "kind " << i;
        EXPECT_EQ(w.clan_id, 2);
    }
}

TEST_F(WarriorTest, RankBonusIsCappedAt255)
{
    Kind(kTestCivHero1).traits.maxHealth = 250;
    Kind(kTestCivHero1).traits.resist[2] = 245;
    CWarrior hero;
    hero.player_id = 1;
    hero.flags = 0x1800;
    ASSERT_EQ(hero.AddModule(kTestCivHero1), 1);
    hero.Recalculate();
    EXPECT_EQ(hero.health_max, 255);
    EXPECT_EQ(hero.resist[2], 255);
    Kind(kTestCivHero1).traits = HeroTraits("CModCivilianHero1", 0, false);
}

// ---------------------------------------------------------------- waypoints

TEST_F(WarriorTest, QueueMoveStartsAStandingWarriorAndKeepsFourPointsBehindAMovingOne)
{
    CWarrior* w = PutWarrior(5, 1, kTestShotgun, 2, 2);
    ASSERT_EQ(w->dest.x, -1);
    // Standing: the move starts at once (the point waits in the list, the
    // destination is the warrior's own place).
    EXPECT_EQ(w->QueueMove(300, 200), 1);
    EXPECT_TRUE(SamePoint(w->dest, w->pos));
    EXPECT_EQ(w->waypoints[0], 9 | 6 << 8);
    // Moving: three more ordinary points are taken, a fifth is refused,
    // as is a point already queued.
    EXPECT_EQ(w->QueueMove(40, 40), 1);
    EXPECT_EQ(w->QueueMove(40, 40), 0);
    EXPECT_EQ(w->QueueMove(80, 40), 1);
    EXPECT_EQ(w->QueueMove(120, 40), 1);
    EXPECT_EQ(w->QueueMove(160, 40), 0);
    // Soft points do not count.
    w->ClearWaypoints();
    w->waypoints[0] = 3 | (0x80 | 4) << 8;
    w->waypoints[1] = 3 | (0x80 | 5) << 8;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(w->QueueMove(32 * (i + 6), 64), 1);
    EXPECT_EQ(w->QueueMove(32 * 12, 64), 0);
    // An immobile warrior takes no move.
    w->move_mode = MOVE_NONE;
    w->ClearWaypoints();
    EXPECT_EQ(w->QueueMove(64, 64), 0);
}

TEST_F(WarriorTest, WaypointEntriesUnpackToCellCentres)
{
    CWarrior w;
    w.move_mode = 0;
    const struct {
        uint16_t entry;
        MapPoint point;
    } cases[] = {
        {0x00FF, {-1, 0}},                     // empty
        {5 | 7 << 8, {176, 240}},               // cell (5, 7)
        {5 | (0x80 | 7) << 8, {176, -240}},     // soft (5, 7)
        {5 | 0x80 << 8, {176, -16}},            // soft in row 0 keeps its mark
        {0 | 0 << 8, {16, 16}},                 // cell (0, 0)
        {127 | 127 << 8, {4080, 4080}},         // the last cell of the largest battlefield
        {0xFE | 200 << 8, {-2, 200}},           // unit 200
        {0xFE | 255 << 8, {-2, 255}},
    };
    for (const auto& c : cases) {
        w.ClearWaypoints();
        w.waypoints[0] = c.entry;
        EXPECT_TRUE(SamePoint(w.PeekWaypoint(), c.point)) << std::hex << c.entry;
        EXPECT_TRUE(SamePoint(w.NextWaypoint(), c.point)) << std::hex << c.entry;
        EXPECT_EQ(w.waypoints[0], kWaypointEmpty);
    }
}

TEST_F(WarriorTest, AddWaypointPutsThePointFirstAndPushesTheDestinationBehindIt)
{
    CWarrior* w = PutWarrior(5, 1, kTestShotgun, 2, 2);
    w->dest = MapPoint{208, 208};
    EXPECT_EQ(w->AddWaypoint(208, -208), 1);    // the destination again: no change
    EXPECT_TRUE(SamePoint(w->dest, (MapPoint{208, 208})));
    EXPECT_EQ(w->waypoints[0], kWaypointEmpty);
    EXPECT_EQ(w->AddWaypoint(96, -128), 1);
    EXPECT_TRUE(SamePoint(w->dest, (MapPoint{96, -128})));
    EXPECT_EQ(w->waypoints[0], 6 | 6 << 8);
    EXPECT_EQ(w->AddWaypoint(64, -1), 1);       // row 0: the route search marks it with y = -1
    EXPECT_EQ(w->waypoints[0], 3 | (0x80 | 4) << 8);
    EXPECT_EQ(w->waypoints[1], 6 | 6 << 8);
    // An ordinary point in front refuses a new one.
    w->waypoints[0] = 1 | 1 << 8;
    w->waypoints[1] = 2 | 1 << 8;
    for (int i = 2; i < kWarriorWaypoints; ++i) w->waypoints[i] = 3 | 1 << 8;
    EXPECT_EQ(w->AddWaypoint(400, 400), 0);
    // A reference to unit 200 is an ordinary entry, never a soft one that
    // the entry before it may be pushed over.
    w->ClearWaypoints();
    w->dest = MapPoint{208, 208};
    w->waypoints[0] = 4 | (0x80 | 4) << 8;
    w->waypoints[1] = 0xFE | 200 << 8;
    for (int i = 2; i < kWarriorWaypoints; ++i) w->waypoints[i] = static_cast<uint16_t>((10 + i) | 1 << 8);
    EXPECT_EQ(w->AddWaypoint(96, -96), 1);
    EXPECT_EQ(w->waypoints[1], 0xFE | 200 << 8);
    EXPECT_TRUE(SamePoint(w->NextWaypoint(), (MapPoint{208, 208})));
    EXPECT_TRUE(SamePoint(w->NextWaypoint(), (MapPoint{-2, 200})));
}

TEST_F(WarriorTest, RouteAlongTheTopRowKeepsItsSoftTurns)
{
    LoadAsciiMap(R"(
        S...#
        ###.#
        ...G.
    )");
    CWarrior* w = PutWarrior(5, 1, kTestShotgun, 0, 0);
    ASSERT_EQ(w->SetDest(3 * 32 + 16, 2 * 32 + 16, 1), 1);
    // The turn in row 0 stays soft: it comes first and is dropped when blocked.
    EXPECT_LT(w->dest.y, 0);
    EXPECT_EQ(w->dest.y / -32, 0);
    EXPECT_TRUE(SamePoint(w->PeekWaypoint(), (MapPoint{112, 80})));
}

TEST_F(WarriorTest, SetWaypointPatternKeepsTheCellsOnTheBattlefield)
{
    CWarrior w;
    const int8_t pattern[20] = {1, 0, 0, 1, -1, 0, 0, -1, 2, 2, -30, 0, 0, -30, 30, 30, 0, 0, 0, 0};
    w.SetWaypointPattern(pattern, 5 * 32 + 3, 6 * 32 + 9);
    const uint16_t expected[10] = {6 | 6 << 8,  5 | 7 << 8, 4 | 6 << 8, 5 | 5 << 8,   7 | 8 << 8,
                                   0 | 6 << 8,  5 | 0 << 8, 23 | 23 << 8, 5 | 6 << 8, 5 | 6 << 8};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(w.waypoints[i], expected[i]) << i;
    w.SetWaypointPattern(nullptr, 0, 0);
    EXPECT_EQ(w.waypoints[0], expected[0]);
}

TEST_F(WarriorTest, SnapPointKeepsTheSignOfSoftPoints)
{
    CWarrior w;
    const struct {
        MapPoint in, out;
    } cases[] = {{{100, 70}, {112, 80}}, {{100, -70}, {112, -80}}, {{0, 0}, {16, 16}}, {{-2, 7}, {-2, 7}}};
    for (const auto& c : cases) EXPECT_TRUE(SamePoint(w.SnapPoint(c.in.x, c.in.y), c.out));
}

// ---------------------------------------------------------------- record

TEST_F(WarriorTest, StoresItsFieldsAfterTheModulesInTheFixedOrder)
{
    CWarrior w;
    w.animation_state = 13;
    w.heading = 0x40;
    w.capacity_kg = 30;
    w.load_kg = 20;
    w.animation_counter = 300;
    w.power = 1500;
    w.power_max = 3000;
    w.weapon_range = 96;
    w.speed = 0.5f;
    w.resist[0] = 10, w.resist[1] = 5, w.resist[2] = 2, w.resist[3] = 1;
    w.waypoints[0] = 3 | 4 << 8;
    w.waypoints[1] = 0xFE | 200 << 8;
    const std::vector<uint8_t> bytes = StoreBytes(w);
    const std::vector<uint8_t> tail = {
        0x0D, 0x40, 0x1E, 0x14,     // state, heading, capacity, load
        0x2C, 0x01, 0x00, 0x00,     // counter 300
        0xDC, 0x05, 0x00, 0x00,     // power 1500
        0xB8, 0x0B, 0x00, 0x00,     // power capacity 3000
        0x60, 0x00, 0x00, 0x00,     // weapon range 96
        0x00, 0x00, 0x00, 0x3F,     // speed 0.5
        0x0A, 0x05, 0x02, 0x01,     // resistances
        0x03, 0x04, 0xFE, 0xC8, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00,
        0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00,
    };
    ASSERT_GT(bytes.size(), tail.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - tail.size(), bytes.end()), tail);
}

TEST_F(WarriorTest, LoadingRebuildsWhatTheModulesAdd)
{
    CWarrior w;
    w.player_id = 1;
    w.AddModule(kTestShotgun);
    w.flags = 0x1800;
    w.health_curr = 0;     // stored dead-or-fresh: full health after loading
    w.health_max = 1;      // whatever was stored, the modules decide
    w.waypoints[2] = 0xFE | 200 << 8;
    const std::vector<uint8_t> bytes = StoreBytes(w);
    CWarrior loaded;
    ASSERT_TRUE(LoadBytes(bytes, loaded));
    EXPECT_EQ(loaded.modules[0].id, kTestShotgun);
    EXPECT_EQ(loaded.health_max, 55);
    EXPECT_EQ(loaded.health_curr, 55);
    EXPECT_EQ(loaded.waypoints[2], 0xFE | 200 << 8);
    EXPECT_EQ(StoreBytes(loaded).size(), bytes.size());

    g_archiveVersion = 2;
    CWarrior untouched;
    LoadBytes(bytes, untouched);
    EXPECT_EQ(untouched.modules[0].id, 0);
    EXPECT_EQ(untouched.health_max, 0);
}

// A record with no health is a fresh design when it has no id (full health
// from its modules, as above) but a fallen warrior of a saved battle when it
// has one: that one stays fallen, with what it was stored with.
TEST_F(WarriorTest, AFallenWarriorOfASavedBattleStaysFallen)
{
    CWarrior w;
    w.player_id = 1;
    ASSERT_EQ(w.AddModule(kTestShotgun), 1);
    w.Recalculate();
    w.id = 40;
    w.health_curr = 0;
    w.animation_counter = 3;
    w.power = 0;
    CWarrior loaded;
    ASSERT_TRUE(LoadBytes(StoreBytes(w), loaded));
    EXPECT_EQ(loaded.health_curr, 0);
    EXPECT_EQ(loaded.health_max, 40);
    EXPECT_EQ(loaded.animation_counter, 3);
    EXPECT_EQ(loaded.power, 0);
}

TEST_F(WarriorTest, ArtTakesTheOwnersColourInPlaceOfMagenta)
{
    CAnimPix anim;
    auto* pal = new CPal;
    pal->SetEntry(5, 255, 0, 255);    // magenta: the owner's colour goes here
    pal->SetEntry(6, 230, 20, 230);   // near magenta
    pal->SetEntry(7, 0, 200, 0);      // green stays
    anim.SetPalette(pal, true);
    CWarrior w;
    w.player_id = 1;                  // red
    w.SetArt(&anim);
    ASSERT_NE(w.ColourTable(), nullptr);
    const uint16_t red = MakePixel16(255, 0, 0);
    EXPECT_EQ(w.ColourTable()[5], red);
    EXPECT_GT(w.ColourTable()[6] >> 11, 20);     // red now, with little blue
    EXPECT_LT(w.ColourTable()[6] & 0x001F, 5);
    EXPECT_EQ(w.ColourTable()[7], MakePixel16(0, 200, 0));
    // The copy owns its own table.
    auto* copy = new CWarrior;
    copy->CopyFrom(w);
    ASSERT_NE(copy->ColourTable(), w.ColourTable());
    EXPECT_EQ(copy->ColourTable()[5], red);
    EXPECT_EQ(copy->art, &anim);
    delete copy;
    EXPECT_EQ(w.ColourTable()[5], red);
    w.SetArt(nullptr);
    EXPECT_EQ(w.ColourTable(), nullptr);
}

TEST_F(WarriorTest, CopyFromTakesEverythingButTheAnimationState)
{
    CWarrior* a = PutWarrior(5, 1, kTestShotgun, 4, 4);
    a->animation_state = WARRIOR_ANIM_KNEEL;
    a->animation_counter = 77;
    a->heading = 99;
    a->speed = 0.25f;
    a->power = 123;
    a->waypoints[3] = 7 | 7 << 8;
    CWarrior b;
    b.Assign(*a);
    EXPECT_EQ(b.id, 5);
    EXPECT_EQ(b.modules[0].id, kTestShotgun);
    EXPECT_EQ(b.animation_state, 0);
    EXPECT_EQ(b.animation_counter, 77);
    EXPECT_EQ(b.heading, 99);
    EXPECT_EQ(b.speed, 0.25f);
    EXPECT_EQ(b.power, 123);
    EXPECT_EQ(b.waypoints[3], 7 | 7 << 8);
    EXPECT_EQ(b.health_max, a->health_max);
    EXPECT_EQ(b.resist[0], a->resist[0]);
    CUnit plain;
    b.Assign(plain);   // not a warrior: nothing changes
    EXPECT_EQ(b.id, 5);
}

TEST_F(WarriorTest, BuildableCostAndDescription)
{
    CWarrior w;
    w.player_id = 1;
    EXPECT_EQ(w.IsBuildable(), 0);   // no health without a kind
    w.AddModule(kTestShotgun);
    EXPECT_EQ(w.IsBuildable(), 1);
    EXPECT_EQ(w.GetCost(), 150);
    EXPECT_EQ(w.GetDescription(), "Grease Monkey\r\nShotgun\r\n");
    w.load_kg = 31;
    EXPECT_EQ(w.IsBuildable(), 0);   // heavier than it carries
    w.load_kg = 20;
    g_playerTable[1].technology[kTestShotgun >> 3] &= static_cast<uint8_t>(~(1 << (kTestShotgun & 7)));
    EXPECT_EQ(w.IsBuildable(), 0);   // the owner lacks the technology
    CWarrior hero;
    hero.player_id = 1;
    hero.AddModule(kTestCivHero1);
    EXPECT_EQ(hero.GetCost(), -500);
}

TEST_F(WarriorTest, ViewRangeGrowsByHalfOnHighGround)
{
    LoadAsciiMap(R"(
        .^
    )");
    CWarrior* w = PutWarrior(5, 1, kTestShotgun, 0, 0);
    EXPECT_EQ(w->GetViewRange(), 6);
    w->SetPos(48, 16);
    EXPECT_EQ(w->GetViewRange(), 9);
}

}  // namespace
