// Terrain items set off on small pictured battlefields: the blast and its
// shrapnel, gas and fire with their draws typed from the generator's rule,
// the anti-vehicle blast, the blast owner, a flyer passing over mines, healing left for a unit at full
// health, credits within their range and capped, the chain's depth-first
// order and a battlefield full of chains, the bribe, the duplicator, the
// ammunition, the powerpack, equipment found or not, and the shared random
// state untouched by every kind.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "battlefield/terrain_set.h"
#include "engine/gamemath.h"
#include "support/kind_fire.h"
#include "support/seed_for_draws.h"
#include "support/vehicle_fixture.h"
#include "units/building.h"
#include "units/warrior_player.h"

namespace {

// Scales a draw r below 2^20 to a whole number from 0 to n - 1 by multiplying and dropping 20
// bits. With r = 524288, half the range, n = 256 gives 128. The product is taken in 64 bits
// because r times a bound such as 5000 would not fit in 32.
int Of(uint32_t r, int n) { return static_cast<int>((static_cast<uint64_t>(r) * n) >> 20); }

// The kinds 0 to 15 used below take items 60 to 75, so the remains 45 to 48 can never be mistaken
// for an item still lying there.
constexpr int kFirstTestItem = 60;   // item kind k is item 60 + k (clear of the wall pieces)
// Tests copy this seed into a local x and step it themselves, so the expected values follow the
// generator draw by draw.
constexpr uint32_t kSeed = 4321;
constexpr int kWalker = 5;           // player 1
constexpr int kOther = 9;            // player 2

// Base of the tests here. A test lays an item, triggers it, then reads what the recording services
// collected: launches, extended launches, sounds and messages, next to the map and unit state.
class TriggerTest : public VehicleFixture<UnitHooks> {
protected:
    void SetUp() override
    {
        // The base set-up goes first so that nothing it assigns can overwrite the local player and
        // the seed chosen below.
        VehicleFixture<UnitHooks>::SetUp();
        services->localPlayer = 1;
        g_randomSeed = kSeed;
    }
    // Item 60 + kind is an item of that trigger kind that can be walked on,
    // leaving `remains`.
    static int ItemOf(int kind, int remains = 0)
    {
        // The entry in the shared item table is rewritten at each call. Calling ItemOf(kind)
        // inside an expectation therefore also resets that item's remains to 0, which does no harm
        // once the trigger has run.
        CTerrainItemTile& tile = g_terrainSet.m_items[kFirstTestItem + kind];
        tile.m_kind = static_cast<uint8_t>(kind);
        // The ground tile's properties are borrowed so that the item counts as open ground.
        tile.m_info = g_terrainSet.m_tiles[kAsciiGroundTile].m_info;
        tile.m_replacement = static_cast<uint8_t>(remains);
        return kFirstTestItem + kind;
    }
    // Writes the map cell directly and replaces whatever was there. No unit enters the cell, so
    // laying an item under a unit does not set it off.
    static void Lay(int cx, int cy, int kind, int remains = 0) { g_map.m_items[MapIndex(cx, cy)] = ItemOf(kind, remains); }
    // Sets the cell's item off for the unit.
    static int SetOff(int cx, int cy, int unitId)
    {
        // Calls the trigger of whatever item the cell holds now, without moving a unit. The result
        // is 1 when the item acted and 0 when it declined; unit id 0 stands for an effect with no
        // unit behind it.
        return g_terrainSet.m_items[g_map.GetItem(cx, cy)].Trigger(cx, cy, unitId);
    }
    static MapPoint Centre(int cx, int cy) { return {cx * 32 + 16, cy * 32 + 16}; }
    std::vector<std::string>& Messages() { return services->messages; }
    // Ids in the order played. The pan is left out and is checked separately where it matters.
    std::vector<int> SoundIds() const
    {
        std::vector<int> ids;
        for (const PlayedSound& s : services->sounds) ids.push_back(s.id);
        return ids;
    }
};

// Runs the same blast for four units. The burst may differ only in its owner, and the three
// shrapnel pieces must match the seed's first six draws.
TEST_F(TriggerTest, ABlastLaunchesItsBurstAndThreeShrapnelPiecesAndLeavesItsRemains)
{
    struct Case {
        const char* what;
        int chassis;   // 0: a warrior steps on it
        bool owned;    // the blast is the unit's own
    };
    const Case cases[] = {{"a warrior", 0, false}, {"a sedan", kTestSedan, false}, {"a mine clearer (14)", 14, true},
                          {"a dozer (18)", 18, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh field, empty records and the same seed, so all four expect
        // identical draws.
        LoadAsciiMap(OpenField(24, 24));
        services->launches.clear();
        services->launchesEx.clear();
        g_randomSeed = kSeed;
        if (c.chassis)
            PutVehicle(kWalker, 1, c.chassis, 12, 12);
        else
            PutWarrior(kWalker, 1, 311, 12, 12);
        // The unit stands at 12,12 and the item lies at 10,10. The trigger learns of the unit
        // through the id alone, and the effects must still start from the item's cell.
        Lay(10, 10, 1, 45);
        ASSERT_EQ(SetOff(10, 10, kWalker), 1);

        ASSERT_EQ(services->launches.size(), 1u);
        const EffectLaunch& burst = services->launches[0];
        // The fourth number is the owner: 5 when the blast belongs to the unit, 0 when it belongs
        // to nobody.
        EXPECT_EQ(HitList(burst), (std::vector<int>{5, 3, 0, c.owned ? kWalker : 0, 0x10, 0, 26, 0, 0, 0, 7, 0, 2500,
                                                    0, 15, 20, 0, 0}));
        // 336 is the centre of cell 10: 10 * 32 + 16.
        EXPECT_EQ(burst.sourceX, 336);
        EXPECT_EQ(burst.targetY, 336);
        uint32_t x = kSeed;
        ASSERT_EQ(services->launchesEx.size(), 3u);
        for (const EffectLaunchEx& s : services->launchesEx) {
            // Two draws per piece, x before y. The declarations run left to right, so swapping
            // them would swap the expected coordinates.
            const uint32_t r1 = StepSeed(x), r2 = StepSeed(x);
            EXPECT_EQ(ShotList(s), (std::vector<int>{8, 500, 5, 36, 0, 0, 0x82, 0, -1, 0, 0, 0, 8, 150, 5000, 500, 3,
                                                     10, 0, 0, 0, -1}));
            EXPECT_EQ(s.sourceX, 336);
            // The offset runs from -128 to 127, so a piece lands between 208 and 463, about four
            // cells either way.
            EXPECT_EQ(s.targetX, 336 + Of(r1, 256) - 128);
            EXPECT_EQ(s.targetY, 336 + Of(r2, 256) - 128);
        }
        EXPECT_EQ(g_map.GetItem(10, 10), 45);
        // Six draws were used for the shrapnel, yet the shared seed must read as it did before the
        // trigger.
        EXPECT_EQ(g_randomSeed, kSeed);
        // Frees the id kWalker, which the next case uses again for another unit.
        g_unitTable.ClearAll();
    }
}

// Triggers gas and then fire on the same cell. The second half relies on the first leaving the
// shared seed at kSeed, since it is not set again in between.
TEST_F(TriggerTest, GasSpreadsFourCloudsAndFireSixPatchesAfterTheirBursts)
{
    PutWarrior(kWalker, 1, 311, 10, 10);
    Lay(10, 10, 4, 46);
    ASSERT_EQ(SetOff(10, 10, kWalker), 1);
    uint32_t x = kSeed;
    // Cloud targets in launch order, four cells (128) out on each diagonal, so each coordinate
    // ends at 464 or 208.
    const MapPoint corners[4] = {{128, 128}, {-128, 128}, {128, -128}, {-128, -128}};
    ASSERT_EQ(services->launchesEx.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const EffectLaunchEx& g = services->launchesEx[i];
        // One draw per cloud, giving 1000 to 1099. The targets are fixed and use no draws.
        EXPECT_EQ(ShotList(g), (std::vector<int>{32, 300, 5, 26, 0, 0, 0x22, 12, -1, 0, 0, 0, 15, 7, 20000,
                                                 1000 + Of(StepSeed(x), 100), 3, 0, 0, 0, 3, -1}));
        EXPECT_EQ(g.targetX, 336 + corners[i].x);
        EXPECT_EQ(g.targetY, 336 + corners[i].y);
    }
    ASSERT_EQ(services->launches.size(), 1u);
    EXPECT_EQ(HitList(services->launches[0]),
              (std::vector<int>{5, 7, 0, 0, 0x10, 0, 23, 0, 0, 0, 31, 0, 1500, 0, 0, 100, 0, 100}));
    EXPECT_EQ(g_map.GetItem(10, 10), 46);

    // Without this the gas burst would still be entry 0 and shift the fire's seven launches.
    services->launches.clear();
    Lay(10, 10, 3, 47);
    ASSERT_EQ(SetOff(10, 10, kWalker), 1);
    ASSERT_EQ(services->launches.size(), 7u);
    EXPECT_EQ(HitList(services->launches[0]),
              (std::vector<int>{5, 16, 0, 0, 0x20, 8, 32, 0, 0, 0, 63, 0, 8000, 0, 0, 0, 2, 0}));
    x = kSeed;
    // Each patch takes six draws: x offset, y offset, smoke or flame, two whose values do not show
    // in the expected lists, and one last draw for the rest. Leaving any out would put all later
    // patches out of step.
    for (int i = 1; i <= 6; ++i) {
        const uint32_t r1 = StepSeed(x), r2 = StepSeed(x);
        // One value in three makes a smoke patch instead of a flame.
        const bool smoke = Of(StepSeed(x), 3) == 1;
        StepSeed(x);
        StepSeed(x);
        const uint32_t r = StepSeed(x);
        const EffectLaunch& p = services->launches[i];
        // The single draw r feeds three values, which therefore rise together. With r = 524288 a
        // smoke patch has 18, 6500 and 1500, and a flame has 15, 6500 and 1000.
        const std::vector<int> want =
            smoke ? std::vector<int>{5, 17 + Of(r, 2), 0, 0, 0x20, 12, -1, 0, 0, 0, 31, 0, 4000 + Of(r, 5000),
                                     1000 + Of(r, 1000), 0, 0, 1, 0}
                  : std::vector<int>{5, 14 + Of(r, 2), 0, 0, 0x20, 8, -1, 0, 0, 0, 31, 0, 4000 + Of(r, 5000),
                                     500 + Of(r, 1000), 0, 0, 2, 0};
        EXPECT_EQ(HitList(p), want) << i;
        // The offset runs from -80 to 79, so patches start between 256 and 415.
        EXPECT_EQ(p.sourceX, 336 + Of(r1, 160) - 80);
        EXPECT_EQ(p.sourceY, 336 + Of(r2, 160) - 80);
    }
    EXPECT_EQ(g_map.GetItem(10, 10), 47);
}

// The item declines a warrior but acts for a vehicle, and also when no unit is given. When it
// declines, it must stay in place and launch nothing.
TEST_F(TriggerTest, TheAntiVehicleBlastWaitsForAVehicleOrAnEffect)
{
    struct Case {
        const char* what;
        char unit;   // 'w' warrior, 'v' vehicle, '-' an effect (no unit)
        int acted;
    };
    const Case cases[] = {{"a warrior", 'w', 0}, {"a vehicle", 'v', 1}, {"an effect", '-', 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_unitTable.ClearAll();
        g_map.m_items[MapIndex(10, 10)] = 0;   // laid after the unit has entered
        services->launches.clear();
        // Stays 0 for the effect case, which is how the trigger is told there is no unit.
        int id = 0;
        if (c.unit == 'w') id = PutWarrior(kWalker, 1, 311, 10, 10)->id;
        if (c.unit == 'v') id = PutVehicle(kWalker, 1, kTestSedan, 10, 10)->id;
        Lay(10, 10, 2, 48);
        EXPECT_EQ(SetOff(10, 10, id), c.acted);
        EXPECT_EQ(g_map.GetItem(10, 10), c.acted ? 48 : ItemOf(2));
        ASSERT_EQ(services->launches.size(), c.acted ? 1u : 0u);
        if (c.acted) {
            EXPECT_EQ(HitList(services->launches[0]),
                      (std::vector<int>{5, 5, 0, 0, 0x10, 0, 27, 0, 0, 0, 14, 0, 2500, 0, 75, 100, 0, 0}));
        }
    }
}

// The only test here that sets items off by moving a unit instead of calling SetOff, so it covers
// the check made while a flyer crosses cells.
TEST_F(TriggerTest, AFlyerSetsOffOnlyTheDriftingMineWhichThenChasesIt)
{
    const AsciiMap field = LoadAsciiMap(R"(
        . . . . . .
        . a . m . .
        . . . . . .
    )");
    Lay(1, 1, 1);
    Lay(3, 1, 5);
    TestUnitDesc flyer;
    flyer.id = 7;
    flyer.moveMode = MOVE_FLIGHT;
    flyer.speed = 120.0f;
    flyer.cell = field.Find('a');
    TestUnit* u = PlaceTestUnit(flyer);   // over the blast: nothing
    // Pixel 48, 48 is the centre of cell 1,1, where the blast lies. The item must still be there
    // afterwards.
    u->SetPos(1 * 32 + 16, 48);
    EXPECT_TRUE(services->launches.empty());
    EXPECT_EQ(g_map.GetItem(1, 1), ItemOf(1));

    u->SetPos(3 * 32 + 16, 48);   // over the mine
    ASSERT_EQ(services->launches.size(), 1u);
    ASSERT_EQ(services->launchesEx.size(), 1u);
    // Five draws are replayed. Distance and direction are still drawn although the mine follows
    // the flyer, so they have to be stepped over to reach r.
    uint32_t x = kSeed;
    const int art = 42 + Of(StepSeed(x), 2);
    StepSeed(x);   // distance
    StepSeed(x);   // direction
    StepSeed(x);
    const uint32_t r = StepSeed(x);
    EXPECT_EQ(HitList(services->launches[0]),
              (std::vector<int>{5, 21, 0, 0, 0x10, 0, 20, 0, 0, 0, 31, 0, 2100, 180000, 10, 20, 20, 0}));
    const EffectLaunchEx& mine = services->launchesEx[0];
    EXPECT_EQ(ShotList(mine), (std::vector<int>{0, 2048, 5, art, 1, 0, 0x0A, 0, -1, 0, 0, 0, 15, 28 + Of(r, 8), 180000,
                                                1000 + Of(r, 1000), 4, 0, 0, 0, 0, -1}));
    // A target x of -2 marks a target that is a unit, and y then holds its id, here the flyer's 7.
    // The bribe test finds the same form in a waypoint.
    EXPECT_EQ(mine.targetX, -2);
    EXPECT_EQ(mine.targetY, 7);
    EXPECT_EQ(g_map.GetItem(3, 1), 0);
    EXPECT_EQ(g_randomSeed, kSeed);
}

// With a warrior the mine gets a fixed point instead of a unit to chase. Four draws are used here:
// art, distance, direction and r.
TEST_F(TriggerTest, ADriftingMineSetOffOnTheGroundDriftsAway)
{
    PutWarrior(kWalker, 1, 311, 10, 10);
    Lay(10, 10, 5);
    ASSERT_EQ(SetOff(10, 10, kWalker), 1);
    uint32_t x = kSeed;
    const int art = 42 + Of(StepSeed(x), 2);
    const uint32_t r1 = StepSeed(x), r2 = StepSeed(x), r = StepSeed(x);
    // The distance is 2 to 19 whole cells, 64 to 608 pixels, laid along x and then turned in place
    // by an angle from 0 to 255.
    float dx = static_cast<float>((2 + Of(r1, 18)) * 32), dy = 0.0f;
    RotatePointFloat(&dx, &dy, Of(r2, 256));
    ASSERT_EQ(services->launchesEx.size(), 1u);
    const EffectLaunchEx& mine = services->launchesEx[0];
    EXPECT_EQ(ShotList(mine), (std::vector<int>{0, 2048, 5, art, 1, 0, 0, 0, -1, 0, 0, 0, 15, 20, 180000,
                                                1500 + Of(r, 500), 8, 0, 0, 0, 0, -1}));
    // The offset is cut to a whole number before the centre is added. For dx = -10.6 this gives
    // 326, while adding first and cutting after would give 325.
    EXPECT_EQ(mine.targetX, 336 + static_cast<int>(dx));
    EXPECT_EQ(mine.targetY, 336 + static_cast<int>(dy));
}

// Tries both items on warriors, vehicles and Amazon vehicles. An item that cannot help must stay,
// with no message and no sound.
TEST_F(TriggerTest, HealingAndRepairItemsWaitForAUnitTheyCanHelp)
{
    struct Case {
        const char* what;
        int kind;        // 8 healing, 9 repair
        char unit;       // 'w' warrior, 'v' vehicle, 'a' Amazon vehicle
        int max, health;
        int acted, healthAfter;
        std::vector<std::string> messages;
        std::vector<int> sounds;
    };
    // Healing adds up to 100 and repair up to 200, neither going past the maximum: 50 becomes 150
    // and 20 becomes 220, but 20 of 40 stops at 40 and 90 of 250 stops at 250.
    const Case cases[] = {
        {"a warrior at full health", 8, 'w', 40, 40, 0, 40, {}, {}},
        {"a warrior 150 below", 8, 'w', 200, 50, 1, 150, {"[Warrior healed.]"}, {76}},
        {"a warrior 20 below", 8, 'w', 40, 20, 1, 40, {"[Warrior healed.]"}, {76}},
        {"a vehicle on healing", 8, 'v', 180, 50, 0, 50, {}, {}},
        {"an Amazon vehicle on healing", 8, 'a', 180, 50, 1, 150, {"[Vehicle repaired.]"}, {76}},
        {"a vehicle 160 below on repair", 9, 'v', 250, 90, 1, 250, {"[Vehicle repaired.]"}, {98}},
        {"a vehicle 230 below on repair", 9, 'v', 250, 20, 1, 220, {"[Vehicle repaired.]"}, {98}},
        {"an Amazon vehicle on repair", 9, 'a', 180, 50, 0, 50, {}, {}},
        {"a warrior on repair", 9, 'w', 40, 20, 0, 20, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_unitTable.ClearAll();
        Messages().clear();
        services->sounds.clear();
        CUnit* u = c.unit == 'w' ? static_cast<CUnit*>(PutWarrior(kWalker, 1, 311, 10, 10))
                                 : PutVehicle(kWalker, 1, kTestSedan, 10, 10);
        // Clan 5 makes the sedan an Amazon vehicle, which takes healing and declines repair, the
        // reverse of other vehicles.
        if (c.unit == 'a') u->clan_id = 5;
        // Health is stored in a byte, so the table's values have to stay at or below 255.
        u->health_max = static_cast<uint8_t>(c.max);
        u->health_curr = static_cast<uint8_t>(c.health);
        Lay(10, 10, c.kind);
        EXPECT_EQ(SetOff(10, 10, kWalker), c.acted);
        EXPECT_EQ(u->health_curr, c.healthAfter);
        EXPECT_EQ(g_map.GetItem(10, 10), c.acted ? 0 : ItemOf(c.kind));
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_EQ(SoundIds(), c.sounds);
    }
}

// Walks 57 seeds to compare the payment with the replayed draws, then pays a nearly full account
// to check the cap and the message.
TEST_F(TriggerTest, CreditsPayBetween10000And25000AndStopAt999999)
{
    PutWarrior(kWalker, 1, 311, 10, 10);
    for (uint32_t seed = 1; seed < 400; seed += 7) {
        g_playerTable[1].credits = 1000;
        g_randomSeed = seed;
        Lay(10, 10, 11);
        ASSERT_EQ(SetOff(10, 10, kWalker), 1);
        uint32_t x = seed;
        // The first draw does not affect the amount; the second decides it.
        StepSeed(x);
        const uint32_t r = StepSeed(x);
        // Both terms come from the same draw, 0 to 7 and 0 to 8, so the sum is 0 to 15 and the
        // amount 10000 to 25000. With r = 524288 it is 4 + 4, or 18000.
        const int amount = 10000 + 1000 * (Of(r, 8) + Of(r, 9));
        EXPECT_EQ(g_playerTable[1].credits, 1000 + amount) << seed;
        EXPECT_GE(amount, 10000);
        EXPECT_LE(amount, 25000);
        EXPECT_EQ(g_map.GetItem(10, 10), 0);
        EXPECT_EQ(g_randomSeed, seed);
    }
    // The line shows the credits in tens.
    Messages().clear();
    g_randomSeed = kSeed;
    // Even the smallest payment, 10000, would bring this to 1000000, so the cap is reached
    // whatever is drawn.
    g_playerTable[1].credits = 990000;
    Lay(10, 10, 11);
    SetOff(10, 10, kWalker);
    EXPECT_EQ(g_playerTable[1].credits, 999999);
    uint32_t x = kSeed;
    StepSeed(x);
    const uint32_t r = StepSeed(x);
    const int amount = 10000 + 1000 * (Of(r, 8) + Of(r, 9));
    // The message gives the amount drawn, not the smaller part that fitted under the cap.
    EXPECT_EQ(Messages(), std::vector<std::string>{"[" + std::to_string(amount / 10) + " credits acquired.]"});
}

TEST_F(TriggerTest, AChainSetsOffItsBlockDepthFirstAndClearsItsOwnCellFirst)
{
    // A and B are chains; x, y, z are blasts.  A's block holds x, B and z;
    // B's block holds y and z.  B goes off before A has reached z, so the
    // blasts go off in the order x, y, z, and A's centre is already empty
    // when B's block reaches it.
    const AsciiMap field = LoadAsciiMap(R"(
        . . . . . . . . . .
        . . . . . . . . . .
        . . . . . . . . . .
        . . . . . . . . . .
        . . . . x . . . . .
        . . . . . A B . y .
        . . . . . . . z . .
        . . . . . . . . . .
    )");
    for (char c : {'A', 'B'}) Lay(field.Find(c).x, field.Find(c).y, 6);
    for (char c : {'x', 'y', 'z'}) Lay(field.Find(c).x, field.Find(c).y, 1);
    // With the view at the map's origin, map pixels equal screen pixels, and the pans below can be
    // worked out from the cells alone.
    services->scroll = MapPoint{0, 0};
    // Cell 5,5 is A. The chain is started by an effect, so no unit takes part.
    ASSERT_EQ(SetOff(5, 5, 0), 1);
    std::vector<MapPoint> blasts;
    for (const EffectLaunch& e : services->launches) blasts.push_back(MapPoint{e.sourceX / 32, e.sourceY / 32});
    ASSERT_EQ(blasts.size(), 3u);
    // Comparing columns is enough, as x, y and z lie in 4, 8 and 7. Having y before z also shows
    // that a block is walked row by row: going by columns would reach z first.
    EXPECT_EQ(blasts[0].x, field.Find('x').x);
    EXPECT_EQ(blasts[1].x, field.Find('y').x);
    EXPECT_EQ(blasts[2].x, field.Find('z').x);
    // Each chain's sound once its block is done: B's, then A's.
    ASSERT_EQ(SoundIds(), (std::vector<int>{4, 4}));
    // B's centre is at 208, so 208 - 320 = -112, which scales to -87 in whole numbers and gives a
    // pan of -435. A's centre at 176 gives -112 and -560.
    EXPECT_EQ(services->sounds[0].pan, ((6 * 32 + 16 - 320) * 500 / 640) * 5);
    EXPECT_EQ(services->sounds[1].pan, ((5 * 32 + 16 - 320) * 500 / 640) * 5);
    for (char c : {'A', 'B', 'x', 'y', 'z'}) EXPECT_EQ(g_map.GetItem(field.Find(c).x, field.Find(c).y), 0) << c;
    EXPECT_EQ(g_randomSeed, kSeed);
}

// Fills 4096 cells with chains that reach one another, so nesting one call inside another for each
// chain could go thousands deep.
TEST_F(TriggerTest, ABattlefieldFullOfChainsGoesOffWithoutRunningOutOfStack)
{
    LoadAsciiMap(OpenField(64, 64));
    const int chain = ItemOf(6);
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 64; ++y) g_map.m_items[MapIndex(x, y)] = static_cast<uint8_t>(chain);
    ASSERT_EQ(SetOff(0, 0, 0), 1);
    int left = 0;
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 64; ++y) left += g_map.GetItem(x, y) != 0;
    EXPECT_EQ(left, 0);
    // One sound per cell shows that each chain went off exactly once, although its neighbours'
    // blocks reach it many times.
    EXPECT_EQ(services->sounds.size(), 64u * 64u);
    EXPECT_EQ(g_randomSeed, kSeed);
}

// Sixteen kinds with a warrior, a vehicle and no unit. The trigger's result is ignored because
// several kinds decline some of these.
TEST_F(TriggerTest, EveryKindLeavesTheSharedRandomSequenceWhereItWas)
{
    for (int kind = 0; kind <= 15; ++kind) {
        for (char who : {'w', 'v', '-'}) {
            SCOPED_TRACE(std::to_string(kind) + who);
            LoadAsciiMap(OpenField(24, 24));
            int id = 0;
            if (who == 'w') id = PutWarrior(kWalker, 1, 311, 10, 10)->id;
            if (who == 'v') id = PutVehicle(kWalker, 1, kTestSedan, 10, 10)->id;
            // Gives the bribe item another player's unit nearby to choose.
            PutWarrior(kOther, 2, 311, 13, 10);
            Lay(10, 10, kind);
            // Set after the field and units are ready, so nothing done while preparing them can
            // shift it.
            g_randomSeed = kSeed;
            services->launches.clear();
            services->launchesEx.clear();
            SetOff(10, 10, id);
            EXPECT_EQ(g_randomSeed, kSeed);
            const auto first = services->launchesEx.size();
            // A second trigger in the same step makes the same choices.
            if (kind <= 5 && kind >= 1) {
                std::vector<int> a;
                // Target, delay and speed are summed into one number per launch, enough to notice
                // a changed draw.
                for (const EffectLaunchEx& e : services->launchesEx) a.push_back(e.targetX + e.delay + e.speed);
                // The first trigger may have replaced the item, so it is laid again. The seed is
                // left alone: equal results depend on the first trigger having restored it.
                Lay(10, 10, kind);
                services->launchesEx.clear();
                SetOff(10, 10, id);
                std::vector<int> b;
                for (const EffectLaunchEx& e : services->launchesEx) b.push_back(e.targetX + e.delay + e.speed);
                EXPECT_EQ(a, b);
                EXPECT_EQ(services->launchesEx.size(), first);
            }
        }
    }
}

TEST_F(TriggerTest, ABribeItemTurnsItsFinderOverToTheNearestOtherPlayer)
{
    // The finder W on the item; X of player 2 is two rings away, Y of
    // player 3 three rings away.
    const AsciiMap field = LoadAsciiMap(R"(
        . . . . . . . . .
        . . . . . . . . .
        . . . W . X . . Y
        . . . . . . . . .
    )");
    CWarrior* w = PutWarrior(kWalker, 1, 311, field.Find('W').x, field.Find('W').y);
    CWarrior* x = PutWarrior(kOther, 2, 311, field.Find('X').x, field.Find('X').y);
    PutWarrior(8, 3, 311, field.Find('Y').x, field.Find('Y').y);
    Lay(3, 2, 14);
    // Gives the finder a target so that its clearing to -1 can be seen.
    w->target = x->pos;
    ASSERT_EQ(SetOff(3, 2, kWalker), 1);
    EXPECT_EQ(w->player_id, 2);
    EXPECT_EQ(w->target.x, -1);
    const MapPoint next = UnpackCellPoint(w->waypoints[0]);   // on its way to the unit it was bribed to
    EXPECT_EQ(next.x, -2) << next.x << "," << next.y;
    EXPECT_EQ(next.y, kOther);
    EXPECT_EQ(Messages(), std::vector<std::string>{"[Unit bribed!]"});
    EXPECT_EQ(g_map.GetItem(3, 2), 0);

    // Nobody of another player near: 500 credits.
    g_unitTable.ClearAll();
    Messages().clear();
    services->sounds.clear();
    CWarrior* alone = PutWarrior(kWalker, 1, 311, 3, 2);
    g_playerTable[1].credits = 100;
    Lay(3, 2, 14);
    ASSERT_EQ(SetOff(3, 2, kWalker), 1);
    EXPECT_EQ(alone->player_id, 1);
    // 100 + 500. The message shows 50 because credits are reported in tens.
    EXPECT_EQ(g_playerTable[1].credits, 600);
    EXPECT_EQ(Messages(), std::vector<std::string>{"[50 credits acquired.]"});
    EXPECT_EQ(SoundIds(), std::vector<int>{12});
}

TEST_F(TriggerTest, ADuplicatorCopiesAWarriorOntoAFreeCellButNotATruck)
{
    CWarrior* w = PutWarrior(kWalker, 1, 311, 10, 10);
    // The original has a target and the copy must have none, which shows that orders are not
    // copied along with the warrior.
    w->target = MapPoint{300, 300};
    Lay(10, 10, 10);
    ASSERT_EQ(SetOff(10, 10, kWalker), 1);
    int copies = 0;
    for (int id = 1; id <= g_unitTable.GetHighestId(); ++id) {
        CUnit* u = g_unitTable.GetUnit(id);
        // Passes over the original, table entries whose stored id does not match their place, and
        // units that are not warriors.
        if (id == kWalker || u->id != id || !IsUnitOfClass(u, "CWarrior")) continue;
        ++copies;
        EXPECT_EQ(u->player_id, 1);
        EXPECT_EQ(u->target.x, -1);
        EXPECT_NE(u->cell.x * 100 + u->cell.y, 10 * 100 + 10);
        // The copy must also be entered on the map as the unit standing in its cell, not just
        // exist in the unit table.
        EXPECT_EQ(g_map.GetGroundUnit(u->cell.x, u->cell.y), id);
    }
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(g_map.GetGroundUnit(10, 10), kWalker);
    ASSERT_EQ(services->launches.size(), 1u);
    EXPECT_EQ(HitList(services->launches[0]),
              (std::vector<int>{5, 44, 0, 0, 0, 12, 106, 0, 0, 0, 31, 0, 800, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Messages(), std::vector<std::string>{"[Warrior duplicated.]"});
    EXPECT_EQ(g_map.GetItem(10, 10), 0);

    g_unitTable.ClearAll();
    PutVehicle(kWalker, 1, 33, 10, 10);
    Lay(10, 10, 10);
    EXPECT_EQ(SetOff(10, 10, kWalker), 0);
    EXPECT_EQ(g_map.GetItem(10, 10), ItemOf(10));
}

// Two identical items in a row: the first fills the weapon from 14 to 24, so the second finds it
// full and must hand over module 403 instead.
TEST_F(TriggerTest, AmmunitionReloadsAWarriorOrHandsItAPack)
{
    CWarrior* w = PutWarrior(kWalker, 1, 311, 10, 10);
    w->modules[0].count = 14;   // ten shots short, 2 rounds a shot
    Lay(10, 10, 7);
    ASSERT_EQ(SetOff(10, 10, kWalker), 1);
    EXPECT_EQ(w->modules[0].count, 24);
    EXPECT_EQ(SoundIds(), std::vector<int>{96});
    EXPECT_EQ(Messages(), std::vector<std::string>{"[Weapon reloaded.]"});

    // Nothing to reload: a pack of its own.
    Lay(10, 10, 7);
    ASSERT_EQ(SetOff(10, 10, kWalker), 1);
    int packs = 0;
    for (const CModule& m : w->modules) packs += m.id == 403;
    EXPECT_EQ(packs, 1);
    EXPECT_EQ(g_map.GetItem(10, 10), 0);
}

TEST_F(TriggerTest, APowerpackRefillsCellsOrHandsOneOverOrCharges)
{
    struct Case {
        const char* what;
        char unit;         // 'w' warrior, 'v' vehicle
        bool emptyCell;    // the warrior carries a spent power cell
        bool full;         // no room for another module
        int power, powerAfter;
        int acted;
    };
    // The test warrior stores up to 1000, the sedan 8000.
    const Case cases[] = {
        {"a spent cell refilled, then charged", 'w', true, false, 200, 1000, 1},
        {"a new cell handed over", 'w', false, false, 200, 200, 1},
        {"no room for a cell: charged", 'w', false, true, 200, 1000, 1},
        {"no room and fully charged", 'w', false, true, 1000, 1000, 0},
        {"a vehicle below its maximum", 'v', false, false, 7500, 8000, 1},
        {"a vehicle at its maximum", 'v', false, false, 8000, 8000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_unitTable.ClearAll();
        Messages().clear();
        services->sounds.clear();
        // Points at the warrior's or the vehicle's power, so both are set and checked by the same
        // lines.
        int32_t* power = nullptr;
        CWarrior* w = nullptr;
        if (c.unit == 'w') {
            w = PutWarrior(kWalker, 1, 311, 10, 10);
            if (c.emptyCell) {
                ASSERT_EQ(w->AddModule(404), 1);
                // The module is added first and then emptied, so the warrior holds a cell with
                // nothing in it.
                for (CModule& m : w->modules)
                    if (m.id == 404) m.count = 0;
            }
            // A capacity equal to the present load leaves no weight free for another module.
            if (c.full) w->capacity_kg = w->load_kg;
            power = &w->power;
        } else {
            power = &PutVehicle(kWalker, 1, kTestSedan, 10, 10)->Power();
        }
        *power = c.power;
        Lay(10, 10, 13);
        EXPECT_EQ(SetOff(10, 10, kWalker), c.acted);
        EXPECT_EQ(*power, c.powerAfter);
        EXPECT_EQ(g_map.GetItem(10, 10), c.acted ? 0 : ItemOf(13));
        if (w) {
            int cells = 0, charged = 0;
            for (const CModule& m : w->modules) {
                cells += m.id == 404;
                charged += m.id == 404 && m.count == 1;
            }
            // One cell is expected if the warrior brought one or had room for a new one, and none
            // otherwise. The next check requires each to be charged.
            EXPECT_EQ(cells, c.emptyCell || (!c.full) ? 1 : 0);
            EXPECT_EQ(charged, cells);
        }
        if (c.acted) {
            EXPECT_EQ(Messages(), std::vector<std::string>{"[Powerpack found.]"});
        } else {
            EXPECT_TRUE(Messages().empty());
        }
    }
}

// Which module turns up is left open. The test checks that it is of the right range, sits in a
// slot, is allowed to the owner and is named in the message.
TEST_F(TriggerTest, EquipmentIsFoundAndAllowedOrTheItemStays)
{
    // A warrior with room finds a warrior item; a vehicle gets a vehicle
    // module; a warrior without room and without spent items finds nothing.
    for (char who : {'w', 'v', 'f'}) {
        SCOPED_TRACE(who);
        LoadAsciiMap(OpenField(24, 24));
        Messages().clear();
        services->sounds.clear();
        // Player 1 starts with no technology, so a technology present afterwards must have come
        // from the find.
        std::fill(std::begin(g_playerTable[1].technology), std::end(g_playerTable[1].technology), uint8_t{0});
        CModule* slots = nullptr;
        int clan = 0;
        if (who == 'v') {
            CVehicle* v = PutVehicle(kWalker, 1, kTestSedan, 10, 10);
            slots = v->modules;
            clan = v->clan_id;
        } else {
            CWarrior* w = PutWarrior(kWalker, 1, 311, 10, 10);
            w->capacity_kg = who == 'f' ? w->load_kg : 255;
            slots = w->modules;
            clan = w->clan_id;
        }
        const int kind = who == 'v' ? 15 : 12;
        Lay(10, 10, kind);
        const int acted = SetOff(10, 10, kWalker);
        EXPECT_EQ(g_randomSeed, kSeed);
        EXPECT_EQ(g_unitTable.GetUnit(kWalker)->clan_id, clan);
        if (who == 'f') {
            EXPECT_EQ(acted, 0);
            EXPECT_EQ(g_map.GetItem(10, 10), ItemOf(kind));
            EXPECT_EQ(SoundIds(), std::vector<int>{3});
            continue;
        }
        ASSERT_EQ(acted, 1);
        // Module ids accepted as a find: 100 to 149 for the vehicle and 400 to 444 for the
        // warrior.
        const int first = who == 'v' ? 100 : 400, last = who == 'v' ? 149 : 444;
        int found = 0;
        // Slot 0 is left out, so a module held there cannot pass for the find.
        for (int i = 1; i < kModuleSlots; ++i)
            if (slots[i].id >= first && slots[i].id <= last) found = slots[i].id;
        ASSERT_NE(found, 0);
        EXPECT_TRUE(OwnerHasTechnology(1, found));
        const std::string name = g_moduleCatalog.Entry(found).GetName();
        // The name is read from the catalogue for the module actually found, so the check holds
        // whichever one was drawn.
        EXPECT_EQ(Messages(), std::vector<std::string>{"[" + name + (who == 'v' ? " installed.]" : " found.]")});
        EXPECT_EQ(g_map.GetItem(10, 10), 0);
    }
}

}  // namespace
