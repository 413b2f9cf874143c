// Vehicle behaviour pieces: the hull's turn, the engine and the distance a
// slice covers, the turret's arc and firing gate, running over warriors,
// and taking damage (passengers dropped, death).
#include "units/vehicle.h"

#include <gtest/gtest.h>

#include "support/seed_for_draws.h"
#include "support/vehicle_fixture.h"

namespace {

// Checks the rules a vehicle follows in a single slice or on a single hit, mostly as tables of
// inputs and expected results. The movement tests set fields on a loose CVehicle and call
// TurnTowards, RunEngine, SliceDistance or AimTurret directly. The damage tests put vehicles and
// warriors into the shared unit table, call TakeDamage or RunOver and read health, passengers and
// player scores back. The hooks decide who controls each player, which changes how passengers
// leave. Tests that reuse unit ids empty the table after each row.
class ControllerHooks : public UnitHooks {
public:
    // Indexed by player number. Tests overwrite an entry before the hit, because the passengers'
    // behaviour depends on the owner's controller at that moment.
    int controller[kPlayerCount] = {0, 1, 1, 1, 1, 1, 1, 1, 1};
    int Controller(int p) const override { return p >= 0 && p < kPlayerCount ? controller[p] : 0; }
};

class VehicleBehaviourTest : public VehicleFixture<ControllerHooks> {
protected:
    // Hides the fixture's helper of the same name so that the tests here needn't name a chassis;
    // each vehicle placed through it is a kTestSedan.
    static CVehicle* PutVehicle(int id, int player, int cx, int cy)
    {
        return VehicleFixture::PutVehicle(id, player, kTestSedan, cx, cy);
    }
};

// Headings run 0 to 255 and wrap, and the shorter way is taken: from 250 to 30 is +36, so a rate
// of 8 gives 258, stored as 2. An error of exactly 128 turns downwards, hence 255 from 0 at rate
// 0. When a ground vehicle turns by its rate, its speed becomes ten times the step: 8 gives 80, 30
// gives 300. A flyer loses a sixteenth of the error, truncated, but not below 96: 97 - 128 / 16
// would be 89 and ends at 96.
TEST_F(VehicleBehaviourTest, TurnTable)
{
    const struct {
        const char* name;
        int mode, circling, turnRate, heading, aim;
        float speedIn;
        int headingOut;
        float speedOut;
        bool moves;   // the slice covers ground (ground: no heading error left)
    } cases[] = {
        {"ground, 2 off: taken at once and moves", MOVE_TWO_WHEEL, 0, 8, 0, 2, 50, 2, 50, true},
        {"ground, 16 off: at once, no move", MOVE_TWO_WHEEL, 0, 8, 0, 16, 50, 16, 50, false},
        {"ground, 20 off: by the turn rate, slowed", MOVE_TWO_WHEEL, 0, 8, 0, 20, 50, 8, 80, false},
        {"ground, 20 the other way", MOVE_TWO_WHEEL, 0, 8, 0, 236, 50, 248, 80, false},
        {"ground, rate beyond the error", MOVE_TWO_WHEEL, 0, 30, 10, 40, 50, 40, 300, false},
        {"ground, rate 0 turns by 1", MOVE_TWO_WHEEL, 0, 0, 0, 128, 50, 255, 10, false},
        {"ground, across 0", MOVE_TWO_WHEEL, 0, 8, 250, 30, 50, 2, 80, false},
        {"flyer at 90: one step", MOVE_FLIGHT, 0, 20, 0, 40, 90, 1, 90, true},
        {"flyer at 200 loses 40 / 16", MOVE_FLIGHT, 0, 20, 0, 40, 200, 20, 198, true},
        {"flyer at 97 not below 96", MOVE_FLIGHT, 0, 20, 0, 128, 97, 236, 96, true},
        {"flyer 1 off: nothing", MOVE_FLIGHT, 0, 20, 0, 1, 200, 0, 200, true},
        {"circling flyer aims a quarter turn off", MOVE_FLIGHT, 1, 20, 0, 10, 200, 20, 200, true},
        {"circling flyer, turn rate beyond", MOVE_FLIGHT, 1, 100, 0, 10, 200, 74, 200, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CVehicle v;
        v.move_mode = static_cast<uint8_t>(c.mode);
        v.SetMoveBit8(c.circling);
        v.turn_rate = static_cast<uint8_t>(c.turnRate);
        v.heading = static_cast<uint8_t>(c.heading);
        v.speed = c.speedIn;
        // The returned error has to go on to SliceDistance, since the heading alone doesn't tell
        // whether ground is covered: a hull 16 off is turned at once, yet that slice still moves
        // nowhere.
        const int error = v.TurnTowards(c.aim);
        EXPECT_EQ(v.heading, c.headingOut);
        EXPECT_FLOAT_EQ(v.speed, c.speedOut);
        // Flyers need a speed strictly above 96 to cover ground, so the row that ends at exactly
        // 96 expects no distance although it is marked as moving.
        EXPECT_EQ(v.SliceDistance(0.1f, error) > 0.0f, c.moves && (c.mode != MOVE_FLIGHT || v.speed > 96));
    }
}

// The braking rows fit a loss per second of 350 - load on the ground and 250 - load in flight:
// load 100 takes 25 or 15 off in 0.1 s. At load 255 the flight figure would be negative, and the
// speed has to stay at 150. A flyer covers only the part of its speed above 96, so 150 gives 54 x
// 0.1 = 5.4.
TEST_F(VehicleBehaviourTest, EngineAndDistanceTable)
{
    const struct {
        const char* name;
        int mode, load, moveRate;
        float thrust, speedIn, dt, speedOut, distance;
    } cases[] = {
        {"ground brake with load 100", MOVE_TWO_WHEEL, 100, 100, 0, 100, 0.1f, 75, 7.5f},
        {"flyer brake with load 100", MOVE_FLIGHT, 100, 100, 0, 100, 0.1f, 85, 0},
        {"negative thrust brakes", MOVE_TWO_WHEEL, 0, 100, -5, 100, 0.1f, 65, 6.5f},
        {"brakes stop at 0", MOVE_TWO_WHEEL, 0, 100, 0, 10, 0.1f, 0, 0},
        {"thrust accelerates", MOVE_TWO_WHEEL, 0, 100, 50, 10, 0.1f, 15, 1.5f},
        {"flyer at 100: 4 x dt", MOVE_FLIGHT, 0, 100, 60, 94, 0.1f, 100, 0.4f},
        {"rough ground halves the way", MOVE_TWO_WHEEL, 0, 50, 10, 99, 0.1f, 100, 5},
        {"at most 32 pixels a slice", MOVE_TWO_WHEEL, 0, 100, 10, 999, 0.1f, 1000, 32},
        {"a full flyer's brake never speeds it up", MOVE_FLIGHT, 255, 100, 0, 150, 0.1f, 150, 5.4f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CVehicle v;
        v.move_mode = static_cast<uint8_t>(c.mode);
        v.load = static_cast<uint8_t>(c.load);
        v.move_rate = static_cast<uint8_t>(c.moveRate);
        v.thrust = c.thrust;
        v.speed = c.speedIn;
        v.RunEngine(c.dt);
        EXPECT_NEAR(v.speed, c.speedOut, 1e-3);
        // Measured after RunEngine, so the distance comes from the new speed: 99 rises to 100, and
        // 100 x 0.1 at a move rate of 50 gives 5.
        EXPECT_NEAR(v.SliceDistance(c.dt, 0), c.distance, 1e-3);
    }
}

// The second hull heading, 200, makes aims and turret headings wrap past 255. With arc 20, an aim
// 20 off is reached and may fire; at 24 off the turret stays at 20, 4 steps short, and may not.
TEST_F(VehicleBehaviourTest, TurretArcOverAllSixtyFourSteps)
{
    for (const int hull : {0, 200}) {
        for (const int arc : {0, 255, 64, 20, 1}) {
            CVehicle v;
            v.heading = static_cast<uint8_t>(hull);
            v.turret_arc = static_cast<uint8_t>(arc);
            // A range beyond melee is needed here, because a melee weapon passes TurretOnTarget
            // whatever the aim and the arc would go untested.
            v.weapon_range = 200;
            for (int k = 0; k < 64; ++k) {
                const int aim = (hull + 4 * k) & 255;
                // How far the aim lies off the hull, -128..124.
                const int off = 4 * k < 128 ? 4 * k : 4 * k - 256;
                int expected = off;
                // Both 0 and 255 mean a gun fixed along the hull; 255 is not a full circle.
                if (arc == 0 || arc == 255) expected = 0;
                else if (off > arc) expected = arc;
                else if (off < -arc) expected = -arc;
                v.AimTurret(aim);
                EXPECT_EQ(v.turret_heading, (hull + expected + 256) & 255) << "arc " << arc << " step " << k;
                // Fires only with the turret within 4 steps of the aim.
                EXPECT_EQ(v.TurretOnTarget(aim), std::abs(off - expected) < 4) << "arc " << arc << " step " << k;
            }
        }
    }
    // A melee weapon needs no aim.
    CVehicle ram;
    ram.weapon_range = 32;
    EXPECT_TRUE(ram.TurretOnTarget(128));
}

// The damage is vehicle load x speed / (8 x warrior load), truncated and held at 255.
TEST_F(VehicleBehaviourTest, RunOverDamage)
{
    const struct {
        int vehicleLoad;
        float speed;
        int warriorLoad, damage;
    } cases[] = {
        {100, 40, 20, 25},      // 4000 / 160
        {50, 10, 10, 6},        // 500 / 80, truncated
        {120, 0, 20, 0},
        {200, 60, 1, 255},      // 12000 / 8: more than a damage byte holds
        {80, 20, 0, 200},       // a warrior of load 0 counts as 1
    };
    for (const auto& c : cases)
        EXPECT_EQ(RamDamage(c.vehicleLoad, c.speed, c.warriorLoad), c.damage)
            << c.vehicleLoad << " x " << c.speed << " / " << c.warriorLoad;

    // The warrior takes it as impact damage (its impact resistance applies).
    CVehicle* v = PutVehicle(20, 1, 10, 10);
    CWarrior* w = PutWarrior(3, 2, kTestShotgun, 5, 5);   // load 20, health 40, impact resistance 10
    v->load = 100;
    v->speed = 40;
    v->RunOver(*w);
    // Integer arithmetic: 10 percent of 25 is 2, so 23 points get through and 17 health remain.
    EXPECT_EQ(w->health_curr, 40 - (25 - 25 * 10 / 100));
}

TEST_F(VehicleBehaviourTest, PassengersLeaveAVehicleBelowAQuarterOfItsHealth)
{
    const struct {
        const char* name;
        int controller, health, damage;
        int aboardAfter;
    } cases[] = {
        {"above a quarter: nobody", 1, 180, 10, 3},
        {"below a quarter: one a hit", 1, 50, 10, 2},
        {"computer player: up to 10 on any hit", 2, 180, 10, 0},
        {"destroyed: everyone", 1, 5, 100, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the hit: with controller 2 passengers get out even at high health, with 1
        // only below the quarter.
        hooks.controller[1] = c.controller;
        CVehicle* v = PutVehicle(20, 1, 10, 10);
        for (int i = 0; i < 3; ++i) ASSERT_EQ(v->LoadPassenger(PutWarrior(1 + i, 1, kTestShotgun, 2 + i, 3)->id), 1);
        v->health_curr = static_cast<uint8_t>(c.health);
        v->TakeDamage(static_cast<uint32_t>(c.damage), 0);
        int aboard = 0;
        // The passengers keep their slots when the vehicle is destroyed; they get out alive, so
        // each lookup still finds a warrior.
        for (int i = 1; i <= 3; ++i) aboard += g_unitTable.GetSlot(i)->IsAboard() ? 1 : 0;
        EXPECT_EQ(aboard, c.aboardAfter);
        EXPECT_EQ(v->carry_counter, c.aboardAfter);
        g_unitTable.ClearAll();
    }
}

// One passenger leaves per hit once the health is below a quarter of the
// maximum (integer quarter); at the quarter itself nobody does.
TEST_F(VehicleBehaviourTest, PassengersLeaveOnlyBelowTheQuarter)
{
    for (int extra : {-1, 0, 1}) {
        CVehicle* v = PutVehicle(20, 1, 10, 10);
        // Without resistances the hit takes exactly 10 points, which lets the health land on the
        // chosen side of the quarter. With a maximum of 180 the quarter is 45, and the rows end at
        // 44, 45 and 46.
        for (uint8_t& r : v->resist) r = 0;
        for (int i = 0; i < 2; ++i) ASSERT_EQ(v->LoadPassenger(PutWarrior(1 + i, 1, kTestShotgun, 2 + i, 3)->id), 1);
        const int quarter = v->health_max / 4;
        v->health_curr = static_cast<uint8_t>(quarter + extra + 10);
        v->TakeDamage(10, 0);
        ASSERT_EQ(v->health_curr, quarter + extra);
        EXPECT_EQ(v->carry_counter, extra < 0 ? 1 : 2) << extra;
        g_unitTable.ClearAll();
    }
}

// A vehicle's death: 10 points from its owner to the killer's owner, then a
// promotion of the killer when the roll of rand(rank + 26) is at least 25
// and the killer can move: +50, +100 or +200 by its rank.
TEST_F(VehicleBehaviourTest, KillerPromotionByRollRankAndMobility)
{
    struct Case {
        uint32_t rankBefore;
        int roll;
        bool immobile;
        int killerScore;
        uint32_t rankAfter;
    } cases[] = {
        {0, 25, false, 1060, 0x800},       {0, 24, false, 1010, 0},
        {0x800, 25, false, 1110, 0x1000},  {0x1000, 25, false, 1210, 0x1800},
        {0, 25, true, 1010, 0},            {0x800, 25, true, 1010, 0x800},
    };
    for (const Case& c : cases) {
        CVehicle* v = PutVehicle(20, 1, 10, 10);
        CWarrior* killer = PutWarrior(3, 2, kTestShotgun, 5, 5);
        // Replaces the rank bits alone and leaves the warrior's other flags as they were.
        killer->flags = (killer->flags & ~UNIT_RANK_MASK) | c.rankBefore;
        if (c.immobile) killer->move_mode = MOVE_NONE;
        for (int p = 1; p <= 2; ++p) g_playerTable[p].score = g_playerTable[p].kill_points = 1000;
        v->health_curr = 1;
        // The kill voice's step, then the roll; the owner is at rank 0.
        g_randomSeed = SeedForDraws({{1, 0}, {26, c.roll}});
        // The second argument is the killer's unit id, through which the points and the promotion
        // find their way. No random draw may come between seeding and this call, or the roll would
        // be another one.
        v->TakeDamage(200, killer->id);
        ASSERT_EQ(v->health_curr, 0);
        EXPECT_EQ(g_playerTable[1].score, 990);
        EXPECT_EQ(g_playerTable[2].score, c.killerScore) << std::hex << c.rankBefore << std::dec << " " << c.roll;
        EXPECT_EQ(g_playerTable[2].kill_points, c.killerScore);
        EXPECT_EQ(killer->flags & UNIT_RANK_MASK, c.rankAfter);
        g_unitTable.ClearAll();
    }
}

// The seed isn't fixed here, so the promotion roll is open and the killer's score has only a lower
// bound, while the loser's is exact.
TEST_F(VehicleBehaviourTest, ADestroyedVehicleScoresTenPoints)
{
    CVehicle* v = PutVehicle(20, 1, 10, 10);
    CWarrior* killer = PutWarrior(3, 2, kTestShotgun, 5, 5);
    g_playerTable[1].score = g_playerTable[1].kill_points = 1000;
    g_playerTable[2].score = g_playerTable[2].kill_points = 1000;
    v->health_curr = 1;
    v->TakeDamage(200, killer->id);
    EXPECT_EQ(v->health_curr, 0);
    EXPECT_EQ(g_playerTable[1].score, 990);
    EXPECT_EQ(g_playerTable[1].kill_points, 990);
    EXPECT_EQ(g_playerTable[1].stats[3], 1);   // vehicles lost
    EXPECT_GE(g_playerTable[2].score, 1010);   // a promotion may add more
    EXPECT_EQ(g_playerTable[2].stats[0], 1);   // vehicles destroyed
}

// The limit is inclusive: at exactly 96 a flyer counts as airborne, although SliceDistance gives
// it no ground until it is faster.
TEST_F(VehicleBehaviourTest, AirborneOnlyForFlyersAtTheFlightLevel)
{
    const struct {
        int mode;
        float speed;
        bool airborne;
    } cases[] = {{MOVE_FLIGHT, 95.9f, false}, {MOVE_FLIGHT, 96, true}, {MOVE_FLIGHT, 100, true}, {MOVE_TWO_WHEEL, 200, false}};
    for (const auto& c : cases) {
        CVehicle v;
        v.move_mode = static_cast<uint8_t>(c.mode);
        v.speed = c.speed;
        EXPECT_EQ(v.IsAirborne(), c.airborne) << c.mode << " at " << c.speed;
    }
}

TEST_F(VehicleBehaviourTest, OnlyWeaponsReachingTheFlightLevelHitFlyers)
{
    const struct {
        const char* name;
        int range;
        float flyerSpeed;
        bool keepsTarget;
    } cases[] = {
        {"range 287 at an airborne flyer", 287, 100, false},
        {"range 288 at an airborne flyer", 288, 100, true},
        {"a short range at a flyer below the flight level", 96, 90, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CVehicle* flyer = PutVehicle(20, 2, 10, 10);
        flyer->move_mode = MOVE_FLIGHT;
        flyer->speed = c.flyerSpeed;
        // Makes the flyer visible to the warrior's owner, so that a dropped target can be put down
        // to the weapon's range.
        flyer->RevealTo(1);
        CWarrior* w = PutWarrior(1, 1, kTestShotgun, 10, 7);
        w->weapon_range = c.range;
        w->SetAttacking(1);
        // An x of -2 marks the target as a unit, with its id in y; 20 is the flyer.
        w->target = MapPoint{-2, 20};
        SetClock(s_clock + 100);
        w->Update(s_clock);
        EXPECT_EQ(w->target.x == -2 && w->target.y == 20, c.keepsTarget);
        g_unitTable.ClearAll();
    }
}

}  // namespace
