// Riders, flyers, delivery trucks and gun places.
#include "families/chassis.h"

#include <gtest/gtest.h>

#include "engine/palette.h"
#include "modules/module_catalog.h"
#include "support/module_fakes.h"
#include "support/test_vehicle.h"
#include "units/unit_table.h"

namespace {

class RiderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_moduleCatalog.Fill();
        g_moduleCatalog.ReleaseAllArt();
        g_skipModuleArt = 0;
        // Activate and Deactivate get no time from the caller; the flyer engine test sets its
        // ready time to 999 so as to lie just before this clock.
        services->clock = 1000;
    }
    void TearDown() override
    {
        g_unitTable.ClearAll();
        g_moduleCatalog.ReleaseAllArt();
    }
    // As a member it exists before SetUp and is destroyed after TearDown, so the units and art are
    // cleared while the fake services are still in place.
    ScopedModuleServices services;
};

// ---- Bikes and the Raptor Rider ----

TEST_F(RiderTest, WolfBikeArmsItsRiderStandingAndRunsItsEngineMoving)
{
    TestVehicle v;
    ASSERT_EQ(v.AddModule(6), 1);
    CModule& bike = v.slots[0];
    EXPECT_EQ(bike.count, 50);
    EXPECT_EQ(v.weaponRange, 256);
    EXPECT_EQ(v.turretMount, 255);
    EXPECT_EQ(v.footprint, 0);
    EXPECT_EQ(bike.IsWeapon(), 1);

    // The range is wiped so that the next Activate has to put it back. Its result of 0 speaks of
    // the engine, which does not start on a standing bike, and not of the gun.
    v.weaponRange = 0;
    EXPECT_EQ(bike.Activate(v), 0);   // standing: the rider's gun
    EXPECT_EQ(v.weaponRange, 256);
    v.Drive();
    EXPECT_EQ(bike.Activate(v), 1);   // moving: the engine, 3000 / load 25
    EXPECT_FLOAT_EQ(v.thrust, 120.0f);
    EXPECT_EQ(bike.Deactivate(v), 1);
    EXPECT_EQ(v.thrust, 0.0f);

    // The sidecar's rider reaches further.
    TestVehicle side;
    ASSERT_EQ(side.AddModule(7), 1);
    EXPECT_EQ(side.slots[0].count, 100);
    EXPECT_EQ(side.weaponRange, 320);
}

TEST_F(RiderTest, WolfBikeShotAndItsFiftyRounds)
{
    TestVehicle v;
    v.id = 3;
    v.pos = MapPoint{200, 200};
    v.height = 16;
    ASSERT_EQ(v.AddModule(6), 1);
    CModule& bike = v.slots[0];
    int now = 2000;
    // Time 0 lies well before the first shot at 2000, so the two refusals below come from the
    // missing target and the mode, not from reloading.
    bike.time = 0;
    EXPECT_EQ(bike.Fire(v, 1, now), 0);   // no target
    v.target = MapPoint{300, 260};
    EXPECT_EQ(bike.Fire(v, 2, now), 0);   // only modes 0 and 1
    ASSERT_EQ(bike.Fire(v, 1, now), 1);

    // One shot makes two launches. The hit goes first, with source and target both at the point
    // aimed at, and the shot then names it in followId; in the other order there would be no id to
    // name.
    ASSERT_EQ(services->launches.size(), 1u);
    const EffectLaunch& hit = services->launches[0];
    EXPECT_EQ(hit.sourceX, 300);
    EXPECT_EQ(hit.sourceY, 260);
    EXPECT_EQ(hit.targetX, 300);
    EXPECT_EQ(hit.targetY, 260);
    EXPECT_EQ(hit.kind, 5);
    EXPECT_EQ(hit.art, 8);
    EXPECT_EQ(hit.owner, 3);
    EXPECT_EQ(hit.flags, 0);
    EXPECT_EQ(hit.sound, -1);
    EXPECT_EQ(hit.length, 0);
    EXPECT_EQ(hit.radius, 15);
    EXPECT_EQ(hit.speed, 0);
    EXPECT_EQ(hit.life, 1500);
    EXPECT_EQ(hit.delay, 5000);

    ASSERT_EQ(services->launchesEx.size(), 1u);
    const EffectLaunchEx& shot = services->launchesEx[0];
    EXPECT_EQ(shot.sourceX, 200);
    // The shot leaves from above the ground position: y 200 less the height of 16.
    EXPECT_EQ(shot.sourceY, 184);
    EXPECT_EQ(shot.targetX, 300);
    EXPECT_EQ(shot.targetY, 260);
    EXPECT_EQ(shot.offset, 32);
    EXPECT_EQ(shot.range, 256);
    EXPECT_EQ(shot.kind, 2);
    EXPECT_EQ(shot.art, 0);
    EXPECT_EQ(shot.followId, 1);   // the hit's id
    EXPECT_EQ(shot.owner, 3);
    EXPECT_EQ(shot.flags, 0);
    EXPECT_EQ(shot.sound, 41);
    EXPECT_EQ(shot.colour, MakePixel16(250, 250, 0));
    EXPECT_EQ(shot.trailColour, MakePixel16(200, 0, 0));
    EXPECT_EQ(shot.length, 3);
    EXPECT_EQ(shot.radius, 1);
    EXPECT_EQ(shot.speed, 400);
    EXPECT_EQ(shot.life, 5000);
    EXPECT_EQ(shot.delay, 500);
    EXPECT_EQ(shot.accuracy, 8);
    EXPECT_EQ(shot.damage[0], 12);
    EXPECT_EQ(shot.heading, -1);
    EXPECT_EQ(v.turretCounter, 1);
    EXPECT_EQ(bike.time, now + 1500);
    EXPECT_EQ(bike.count, 49);
    // The ready time must be passed, not just reached: 1500 ms after the shot the bike still
    // refuses. That is why the loop below moves on by 1501.
    EXPECT_EQ(bike.Fire(v, 1, now + 1500), 0);   // not ready yet

    // The first shot is already gone, so 49 more empty the magazine. The last one must also take
    // the range away and leave the bike unarmed.
    for (int shots = 1; shots < 50; ++shots) {
        now += 1501;
        ASSERT_EQ(bike.Fire(v, 1, now), 1) << shots;
    }
    EXPECT_EQ(bike.count, 0);
    EXPECT_EQ(v.weaponRange, 0);
    EXPECT_EQ(bike.active, 0);
    EXPECT_EQ(bike.Fire(v, 1, now + 5000), 0);
    EXPECT_EQ(bike.Activate(v), 0);   // standing with no rounds: stays unarmed
    EXPECT_EQ(v.weaponRange, 0);

    // Reloading, one round at a time up to the magazine.
    EXPECT_EQ(bike.GetReloadCost(), 4);
    for (int i = 1; i <= 50; ++i) {
        ASSERT_EQ(bike.AddCount(), 1);
        EXPECT_EQ(bike.count, i);
    }
    EXPECT_EQ(bike.AddCount(), 0);
    EXPECT_EQ(bike.count, 50);
}

TEST_F(RiderTest, BikeTurretCounterRunsUntilTheNextShotIsReady)
{
    TestVehicle v;
    ASSERT_EQ(v.AddModule(7), 1);
    CModule& bike = v.slots[0];
    bike.time = 1600;
    v.turretCounter = 1;
    // At 1500 the shot due at 1600 is not ready, so the counter goes on by the length of the step
    // in milliseconds: 1 + 0.5 s gives 501. Once the time is past 1600 it returns to 0.
    bike.Update(v, 1500, 0.5f);
    EXPECT_EQ(v.turretCounter, 501);
    bike.Update(v, 1601, 0.02f);
    EXPECT_EQ(v.turretCounter, 0);
    // Speed caps of the sidecar: 150, 160 at rank 0x1000, 170 at 0x1800.
    for (auto [rank, cap] : {std::pair{0x0u, 150.0f}, {0x800u, 150.0f}, {0x1000u, 160.0f}, {0x1800u, 170.0f}}) {
        // The rank occupies a few bits among the other flags, so the old rank is masked out before
        // the new one is put in.
        v.flags = (v.flags & ~UNIT_RANK_MASK) | rank;
        v.vspeed = 400.0f;
        bike.Update(v, 1601, 0.02f);
        EXPECT_EQ(v.vspeed, cap) << rank;
    }
}

// What the two bikes and the two flyers add to the vehicle, and take off
// again when removed.
TEST_F(RiderTest, BikesAndFlyersInstallTheirValuesAndTakeThemOff)
{
    const struct {
        int id;
        int moveMode, turnRate, footprint;   // footprint 16: left as it was
        int health, capacity, weight, powerCapacity, view;
        uint8_t resist[4];
        int clan;
    } cases[] = {
        {6, 2, 240, 0, 140, 55, 25, 5000, 6, {20, 20, 10, 5}, 2},
        {7, 2, 240, 0, 150, 65, 25, 5000, 6, {20, 20, 10, 5}, 2},
        {8, 5, 120, 16, 100, 60, 30, 5000, 8, {20, 20, 10, 5}, 2},
        {23, 5, 150, 16, 110, 70, 35, 5000, 8, {20, 20, 15, 10}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        TestVehicle v;
        ASSERT_EQ(v.AddModule(c.id), 1);
        EXPECT_EQ(v.move_mode, c.moveMode);
        EXPECT_EQ(v.turnRate, c.turnRate);
        EXPECT_EQ(v.footprint, c.footprint);
        EXPECT_EQ(v.health_max, c.health);
        EXPECT_EQ(v.capacity, c.capacity);
        EXPECT_EQ(v.load, c.weight);
        EXPECT_EQ(v.powerCapacity, c.powerCapacity);
        EXPECT_EQ(v.view_range, c.view);
        // The test vehicle starts with no resistances of its own, so the sums here are exactly
        // what the module brings.
        for (int k = 0; k < 4; ++k) EXPECT_EQ(v.resist[k], c.resist[k]) << k;
        EXPECT_EQ(v.clan_id, c.clan);

        // Removal must undo the installed values completely. Move mode goes back to 255, the value
        // the gun places also have, which means that nothing drives the vehicle.
        ASSERT_EQ(v.RemoveModule(0), 1);
        EXPECT_EQ(v.move_mode, 255);
        EXPECT_EQ(v.turnRate, 0);
        EXPECT_EQ(v.health_max, 0);
        EXPECT_EQ(v.capacity, 0);
        EXPECT_EQ(v.load, 0);
        EXPECT_EQ(v.powerCapacity, 0);
        EXPECT_EQ(v.view_range, 0);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(v.resist[k], 0) << k;
        EXPECT_EQ(v.clan_id, 0);
    }
}

// The Wolf Bike's speed caps by rank: 160, 170 at 0x1000, 180 at 0x1800.
TEST_F(RiderTest, WolfBikeSpeedCapsByRank)
{
    TestVehicle v;
    ASSERT_EQ(v.AddModule(6), 1);
    CModule& bike = v.slots[0];
    bike.time = 5000;
    for (auto [rank, cap] : {std::pair{0x0u, 160.0f}, {0x800u, 160.0f}, {0x1000u, 170.0f}, {0x1800u, 180.0f}}) {
        v.flags = (v.flags & ~UNIT_RANK_MASK) | rank;
        v.vspeed = 400.0f;
        bike.Update(v, 1000, 0.02f);
        EXPECT_EQ(v.vspeed, cap) << rank;
        // The cap is a limit and not a target speed: one below it has to come through unchanged.
        v.vspeed = cap - 1.0f;
        bike.Update(v, 1000, 0.02f);
        EXPECT_EQ(v.vspeed, cap - 1.0f) << rank;
    }
    // Backwards there is a separate limit of 10, so -50 is brought to -10 and not to a full stop.
    v.vspeed = -50.0f;
    bike.Update(v, 1000, 0.02f);
    EXPECT_EQ(v.vspeed, -10.0f);
}

// The Sidecar's rider: a shot of kind 1 with its own colours, sound 60 and
// five points of impact, every 600 ms; its hit effect has art 0, flags 0x40
// and trail 2.
TEST_F(RiderTest, SidecarShot)
{
    TestVehicle v;
    v.id = 4;
    v.pos = MapPoint{200, 200};
    v.height = 10;
    ASSERT_EQ(v.AddModule(7), 1);
    CModule& bike = v.slots[0];
    bike.time = 0;
    v.target = MapPoint{260, 200};
    const int now = 3000;
    ASSERT_EQ(bike.Fire(v, 1, now), 1);

    ASSERT_EQ(services->launches.size(), 1u);
    const EffectLaunch& hit = services->launches[0];
    EXPECT_EQ(hit.sourceX, 260);
    EXPECT_EQ(hit.targetX, 260);
    EXPECT_EQ(hit.kind, 5);
    EXPECT_EQ(hit.art, 0);
    EXPECT_EQ(hit.owner, 4);
    EXPECT_EQ(hit.flags, 0x40);
    EXPECT_EQ(hit.sound, -1);
    EXPECT_EQ(hit.length, 2);
    EXPECT_EQ(hit.radius, 15);
    EXPECT_EQ(hit.speed, 0);
    EXPECT_EQ(hit.life, 1500);
    EXPECT_EQ(hit.delay, 5000);

    ASSERT_EQ(services->launchesEx.size(), 1u);
    const EffectLaunchEx& shot = services->launchesEx[0];
    EXPECT_EQ(shot.sourceX, 200);
    // Height 10 here, so the shot starts at 200 - 10 = 190.
    EXPECT_EQ(shot.sourceY, 190);
    EXPECT_EQ(shot.targetX, 260);
    EXPECT_EQ(shot.targetY, 200);
    EXPECT_EQ(shot.offset, 32);
    // The range is the 320 that installing the sidecar gave the vehicle; nothing is added for a
    // target that is a bare point.
    EXPECT_EQ(shot.range, 320);
    EXPECT_EQ(shot.kind, 1);
    EXPECT_EQ(shot.art, 0);
    EXPECT_EQ(shot.followId, 1);
    EXPECT_EQ(shot.owner, 4);
    EXPECT_EQ(shot.flags, 0);
    EXPECT_EQ(shot.sound, 60);
    EXPECT_EQ(shot.colour, MakePixel16(255, 255, 0));
    EXPECT_EQ(shot.trailColour, MakePixel16(255, 200, 0));
    EXPECT_EQ(shot.length, 3);
    EXPECT_EQ(shot.radius, 1);
    EXPECT_EQ(shot.speed, 450);
    EXPECT_EQ(shot.life, 5000);
    EXPECT_EQ(shot.delay, 0);
    EXPECT_EQ(shot.accuracy, 6);
    EXPECT_EQ(shot.damage[0], 5);
    EXPECT_EQ(shot.damage[1], 0);
    EXPECT_EQ(shot.damage[2], 0);
    EXPECT_EQ(shot.damage[3], 0);
    EXPECT_EQ(shot.heading, -1);
    EXPECT_EQ(v.turretCounter, 1);
    EXPECT_EQ(bike.time, now + 600);
    EXPECT_EQ(bike.count, 99);
}

TEST_F(RiderTest, RaptorRiderGetsTwentyFiveRoundsAtEveryInstall)
{
    TestVehicle v;
    ASSERT_EQ(v.AddModule(21), 1);
    EXPECT_EQ(v.slots[0].count, 25);
    EXPECT_EQ(v.weaponRange, 288);
    // A loaded battle: the slot comes back with what was saved and is
    // installed again; the rider's rounds are full, a bike keeps its count.
    v.slots[0].count = 3;
    v.weaponRange = 0;
    ASSERT_EQ(v.slots[0].Install(v, 1), 1);
    EXPECT_EQ(v.slots[0].count, 25);
    EXPECT_EQ(v.weaponRange, 288);

    TestVehicle bike;
    ASSERT_EQ(bike.AddModule(6), 1);
    bike.slots[0].count = 7;
    ASSERT_EQ(bike.slots[0].Install(bike, 1), 1);
    EXPECT_EQ(bike.slots[0].count, 7);
}

TEST_F(RiderTest, RaptorRiderShootsFromAheadOfItsBody)
{
    // The target: a live unit of footprint 8 at (500, 400).
    auto* target = new TestUnit;
    target->health_curr = 20;
    target->footprint = 8;
    target->pos = MapPoint{-1, 0};
    g_unitTable.PutUnitAt(5, target);
    target->pos = MapPoint{500, 400};

    TestVehicle v;
    v.id = 4;
    v.pos = MapPoint{300, 300};
    v.height = 16;
    ASSERT_EQ(v.AddModule(21), 1);
    CModule& raptor = v.slots[0];
    raptor.time = 0;
    // Target x -2 means that y is a unit id, here the unit put into the table as 5. Its position
    // can change while the held target stays the same.
    v.target = MapPoint{-2, 5};
    ASSERT_EQ(raptor.Fire(v, 1, 3000), 1);
    const EffectLaunch& hit = services->launches.at(0);
    // The hit needs a real place, so the unit's position is looked up for it. The shot below keeps
    // the reference (-2, 5) instead.
    EXPECT_EQ(hit.targetX, 500);
    EXPECT_EQ(hit.targetY, 400);
    EXPECT_EQ(hit.art, 8);
    EXPECT_EQ(hit.life, 2500);
    const EffectLaunchEx& shot = services->launchesEx.at(0);
    EXPECT_EQ(shot.targetX, -2);   // the target as held
    EXPECT_EQ(shot.targetY, 5);
    EXPECT_EQ(shot.sourceY, 284);
    EXPECT_EQ(shot.offset, 48);    // 3 x footprint 16
    // What is added is the larger of the two footprints: the vehicle's 16 against the target's 8
    // here, and the target's 24 against 16 further down, for 312.
    EXPECT_EQ(shot.range, 288 + 16);
    EXPECT_EQ(shot.kind, 5);
    EXPECT_EQ(shot.art, 57);
    EXPECT_EQ(shot.sound, 114);
    EXPECT_EQ(shot.colour, MakePixel16(255, 255, 0));
    EXPECT_EQ(shot.trailColour, MakePixel16(255, 200, 0));
    EXPECT_EQ(shot.length, 0);
    EXPECT_EQ(shot.speed, 450);
    EXPECT_EQ(shot.delay, 0);
    EXPECT_EQ(shot.accuracy, 8);
    EXPECT_EQ(shot.damage[0], 15);
    EXPECT_EQ(raptor.count, 24);
    // The reload time is 2000 ms, so 3000 gives 5000 and the next shot is possible at 5001.
    EXPECT_EQ(raptor.time, 5000);
    EXPECT_EQ(v.turretCounter, 1);

    // A larger target adds its own footprint.
    target->footprint = 24;
    ASSERT_EQ(raptor.Fire(v, 0, 5001), 1);
    EXPECT_EQ(services->launchesEx.at(1).range, 288 + 24);
    // A dead target is a point no longer: nothing is fired at it.
    target->health_curr = 0;
    // The second shot at 5001 made the rider ready after 7001. At 7002 reloading is over, so the
    // refusal comes from the target's health of 0.
    EXPECT_EQ(raptor.Fire(v, 1, 7002), 0);
}

// ---- Flyers ----

TEST_F(RiderTest, MovingFlyerKeepsItsFlightLevelAndIsCappedAboveIt)
{
    TestVehicle v;
    ASSERT_EQ(v.AddModule(8), 1);
    CModule& gyro = v.slots[0];
    EXPECT_EQ(v.move_mode, 5);
    EXPECT_EQ(v.footprint, 16);   // flyers keep the vehicle's footprint
    gyro.time = 50000;            // the engine does not start in this test

    // Standing: it may sink.
    v.vspeed = 50.0f;
    gyro.Update(v, 1000, 0.02f);
    EXPECT_EQ(v.vspeed, 50.0f);
    // Moving with the engine off: never below 96.
    v.Drive();
    // Three things together give the floor of 96: the vehicle is moving, it has no thrust and it
    // is slower than that. The checks before and after this one each take one condition away and
    // expect 50 to stay.
    gyro.Update(v, 1000, 0.02f);
    EXPECT_EQ(v.vspeed, 96.0f);
    // With thrust the vehicle's own step decides.
    v.vspeed = 50.0f;
    v.thrust = 1.0f;
    gyro.Update(v, 1000, 0.02f);
    EXPECT_EQ(v.vspeed, 50.0f);
    v.thrust = 0.0f;

    struct Case {
        int id;
        uint32_t rank;
        bool circling;
        float cap;
    };
    // Module 8 is capped at 216, with 10 more at rank 0x1000, 20 more at 0x1800 and 30 less when
    // circling. Module 23 has its own numbers, and its circling cap cannot be worked out from
    // those of module 8.
    const Case cases[] = {
        {8, 0x0, false, 216.0f},    {8, 0x800, false, 216.0f}, {8, 0x1000, false, 226.0f},
        {8, 0x1800, false, 236.0f}, {8, 0x0, true, 186.0f},    {23, 0x0, false, 236.0f},
        {23, 0x1800, true, 216.0f},
    };
    for (const Case& c : cases) {
        TestVehicle f;
        ASSERT_EQ(f.AddModule(c.id), 1);
        f.flags |= c.rank;
        f.SetMoveBit8(c.circling);
        // 400 is above every cap in the table, so the value left after one step is the cap itself.
        f.vspeed = 400.0f;
        f.slots[0].Update(f, 1000, 0.02f);
        EXPECT_EQ(f.vspeed, c.cap) << c.id << " rank " << c.rank << " circling " << c.circling;
    }
    v.vspeed = -5.0f;
    // The destination is cleared so that the vehicle counts as standing; otherwise the floor of 96
    // would apply. A flyer does not go backwards at all: -5 becomes 0, where the bike was allowed
    // -10.
    v.dest = MapPoint{-1, 0};
    gyro.Update(v, 1000, 0.02f);
    EXPECT_EQ(v.vspeed, 0.0f);
}

TEST_F(RiderTest, FlyerEngineSetsItsTurnRate)
{
    TestVehicle v;
    ASSERT_EQ(v.AddModule(23), 1);   // weight 35
    EXPECT_EQ(v.turnRate, 150);
    CModule& dino = v.slots[0];
    // Ready one millisecond before the fixture's clock of 1000, so the first Activate is refused
    // for standing still and for no other reason.
    dino.time = 999;
    EXPECT_EQ(dino.Activate(v), 0);   // standing
    v.Drive();
    ASSERT_EQ(dino.Activate(v), 1);
    EXPECT_FLOAT_EQ(v.thrust, 100.0f);   // 3500 / 35
    EXPECT_EQ(v.turnRate, 100);
    EXPECT_EQ(dino.Deactivate(v), 1);
    // Stopping the engine leaves the turn rate at 0; it does not return to the 150 that came with
    // the installation.
    EXPECT_EQ(v.turnRate, 0);
    EXPECT_EQ(v.thrust, 0.0f);
    // A flyer's chassis carries no gun: it neither fires nor takes rounds.
    EXPECT_EQ(dino.Fire(v, 1, 5000), 0);
    EXPECT_EQ(dino.AddCount(), 0);
}

// ---- Delivery trucks ----

// A unit of a named class that a truck can carry.
class Cargo : public TestUnit, public BuildingSite {
public:
    explicit Cargo(const CRuntimeClass* cls) : TestUnit(cls) {}
    int CanOccupy(int, int) const override { return fits; }
    int SetPos(int x, int y) override
    {
        pos = MapPoint{x, y};
        return 1;
    }
    // Clears the low five bits, which rounds down to a multiple of 32: 231 becomes 224 and 200
    // becomes 192.
    MapPoint SnapPoint(int x, int y) const override { return MapPoint{x & ~31, y & ~31}; }
    void SetHeading(int h) override { heading = h; }
    // The part before the carriage return is the name, and the truck's messages and status line
    // are expected to show just that part.
    std::string GetDescription() const override { return "Depot\rStores and repairs"; }
    void SetUnderConstruction(int on) override { underConstruction = on; }
    // Set to 0 by a test to make every spot refuse the load.
    int fits = 1;
    // Starts at a value the truck does not set, so that a heading of 0 proves SetHeading was
    // called.
    int heading = 99;
    int underConstruction = 0;
};

// What a unit counts as is decided by its runtime class and not by its C++ type. The same Cargo is
// a building with this class and a vehicle with kTestVehicleClass.
const CRuntimeClass kBuildingClass = {"CBuilding", (int)sizeof(Cargo), 0, nullptr, RUNTIME_CLASS(CUnit)};

// Plain pointers to units that have been handed to the unit table. They are not to be used after
// ClearAll.
struct TruckScene {
    TestVehicle* truck;
    Cargo* cargo;
};

// Builds a truck as unit 10 for player 1 and a load as unit 12. The two are tied together only by
// the load's position (-2, 10), which means aboard unit 10. The ids are fixed, so a test that
// calls this again has to clear the table in between.
TruckScene MakeTruck(int truckType, const CRuntimeClass* cargoClass, int cargoPlayer = 1)
{
    auto* truck = new TestVehicle;
    truck->player_id = 1;
    truck->health_curr = 250;
    g_unitTable.PutUnitAt(10, truck);
    truck->pos = MapPoint{200, 200};
    // EXPECT and not ASSERT, since this function returns a value; a failure is recorded and the
    // scene is still built.
    EXPECT_EQ(truck->AddModule(truckType), 1);
    auto* cargo = new Cargo(cargoClass);
    cargo->player_id = static_cast<uint8_t>(cargoPlayer);
    cargo->health_curr = 1;
    g_unitTable.PutUnitAt(12, cargo);
    cargo->pos = MapPoint{-2, 10};
    cargo->SetAboard(1);
    return {truck, cargo};
}

TEST_F(RiderTest, TruckSetsItsLoadDownWithinThirtyOnePixels)
{
    struct Case {
        int dx, dy;
        bool placed;
    };
    // The reach is 31 pixels on each axis taken by itself, with 31 included: (31, -31) is accepted
    // although its straight distance is about 44.
    const Case cases[] = {
        {31, -31, true}, {-31, 31, true}, {0, 0, true}, {32, 0, false}, {0, -32, false}, {40, 40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        services->messages.clear();
        services->rectCalls.clear();
        services->localPlayer = 1;
        TruckScene s = MakeTruck(33, &kBuildingClass);
        s.truck->target = MapPoint{200 + c.dx, 200 + c.dy};
        EXPECT_EQ(s.truck->slots[0].Fire(*s.truck, 1, 2000), c.placed ? 1 : 0);
        if (c.placed) {
            // The load stands on the snapped point, not on the one aimed at: (231, 169) becomes
            // (224, 160).
            const MapPoint spot{(200 + c.dx) & ~31, (200 + c.dy) & ~31};
            EXPECT_EQ(s.cargo->pos.x, spot.x);
            EXPECT_EQ(s.cargo->pos.y, spot.y);
            EXPECT_FALSE(s.cargo->IsAboard());
            EXPECT_EQ(s.cargo->underConstruction, 1);
            // Setting down uses the truck up, as its health goes to 0. A refused delivery must
            // leave all 250.
            EXPECT_EQ(s.truck->health_curr, 0);
            EXPECT_EQ(services->messages, std::vector<std::string>{"[Constructing Depot]"});
        } else {
            EXPECT_EQ(s.cargo->pos.x, -2);
            EXPECT_EQ(s.truck->health_curr, 250);
            EXPECT_TRUE(services->messages.empty());
            // A target out of reach is turned down before the truck's footprint is touched, so no
            // rectangle is lifted or put back.
            EXPECT_TRUE(services->rectCalls.empty());
        }
        g_unitTable.ClearAll();
    }
}

TEST_F(RiderTest, TruckCarriesOnlyItsOwnPlayersUnitOfItsClass)
{
    struct Case {
        const char* what;
        int truckType;
        const CRuntimeClass* cargoClass;
        int cargoPlayer;
        bool placed;
    };
    // The truck type decides the class it takes: 33 a building, 34 a vehicle. The owner has to
    // match as well, and a load that fails either test stays aboard with the truck unharmed.
    const Case cases[] = {
        {"another player's building", 33, &kBuildingClass, 2, false},
        {"a vehicle on the building truck", 33, &kTestVehicleClass, 1, false},
        {"a building on the delivery truck", 34, &kBuildingClass, 1, false},
        {"own vehicle on the delivery truck", 34, &kTestVehicleClass, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        services->messages.clear();
        services->rectCalls.clear();
        services->localPlayer = 2;   // the truck is not the local player's: no message
        TruckScene s = MakeTruck(c.truckType, c.cargoClass, c.cargoPlayer);
        s.truck->target = MapPoint{210, 190};
        EXPECT_EQ(s.truck->slots[0].Fire(*s.truck, 1, 2000), c.placed ? 1 : 0);
        // 210 snaps down to 192; a load that was not set down keeps the -2 that marks it as
        // aboard.
        EXPECT_EQ(s.cargo->pos.x, c.placed ? 192 : -2);
        EXPECT_EQ(s.truck->health_curr, c.placed ? 0 : 250);
        if (c.placed) {
            EXPECT_EQ(s.cargo->heading, 0);
        }
        EXPECT_TRUE(services->messages.empty());
        g_unitTable.ClearAll();
    }
}

TEST_F(RiderTest, TruckKeepsALoadThatDoesNotFitAndTriesAgain)
{
    services->localPlayer = 1;
    TruckScene s = MakeTruck(34, &kTestVehicleClass);
    s.cargo->fits = 0;
    s.truck->target = MapPoint{220, 220};
    EXPECT_EQ(s.truck->slots[0].Fire(*s.truck, 1, 2000), 0);
    EXPECT_EQ(s.cargo->pos.x, -2);
    EXPECT_EQ(s.truck->health_curr, 250);
    // Its footprint was lifted for the try and is put back.
    ASSERT_EQ(services->rectCalls.size(), 2u);
    EXPECT_FALSE(services->rectCalls[0].place);
    EXPECT_TRUE(services->rectCalls[1].place);
    EXPECT_EQ(services->rectCalls[1].unitId, 10);
    EXPECT_EQ(services->rectCalls[1].rect.left, 184);
    EXPECT_EQ(services->rectCalls[1].rect.bottom, 216);

    s.cargo->fits = 1;
    // Just 100 ms later the same order succeeds: a failed try costs no waiting time and the truck
    // keeps its target.
    EXPECT_EQ(s.truck->slots[0].Fire(*s.truck, 1, 2100), 1);
    EXPECT_EQ(services->messages, std::vector<std::string>{"[Delivering Depot]"});
}

TEST_F(RiderTest, TruckWithoutATargetPointSetsNothingDown)
{
    TruckScene s = MakeTruck(33, &kBuildingClass);
    // Near the map's corner "no target" (-1, 0) lies within reach.
    s.truck->pos = MapPoint{10, 10};
    s.truck->target = MapPoint{-1, 0};
    // Seen from (10, 10), the point (-1, 0) is 11 and 10 pixels away, inside the reach of 31. The
    // distance test alone would let the load down there, so the missing target needs a test of its
    // own.
    EXPECT_EQ(s.truck->slots[0].Fire(*s.truck, 1, 2000), 0);
    EXPECT_EQ(s.cargo->pos.x, -2);
    EXPECT_EQ(s.truck->health_curr, 250);
}

TEST_F(RiderTest, TruckStatusNamesWhatItHauls)
{
    TruckScene s = MakeTruck(33, &kBuildingClass);
    const ChassisBehaviour* truck = ChassisOf(s.truck->slots[0]);
    ASSERT_NE(truck, nullptr);
    EXPECT_EQ(truck->StatusText(s.truck->slots[0], *s.truck), "Hauling Depot");
    // Once the load belongs to another player it no longer counts as this truck's, and the line
    // falls back to the plain name, as for an empty truck.
    s.cargo->player_id = 3;
    EXPECT_EQ(truck->StatusText(s.truck->slots[0], *s.truck), "Truck");
    // The truck's weapon range is the same 31 pixels within which it can set its load down.
    EXPECT_EQ(s.truck->weaponRange, 31);
}

// ---- Gun places ----

TEST_F(RiderTest, GunPlacesNeverDrive)
{
    for (int id : {4, 5}) {
        TestVehicle v;
        ASSERT_EQ(v.AddModule(id), 1);
        CModule& place = v.slots[0];
        EXPECT_EQ(v.move_mode, 255);
        // Left-over thrust and a running counter are planted here, so that Activate has something
        // to clear. A second Activate changes nothing and returns 0.
        v.thrust = 3.0f;
        v.chassisCounter = 9;
        EXPECT_EQ(place.Activate(v), 1);
        EXPECT_EQ(v.thrust, 0.0f);
        EXPECT_EQ(v.chassisCounter, 0);
        EXPECT_EQ(place.Activate(v), 0);
        // There is no speed cap either: 500 is far above what the bikes and flyers allow, and
        // Update leaves it as it is.
        v.vspeed = 500.0f;
        EXPECT_EQ(place.Update(v, 5000, 0.02f), 0);
        EXPECT_EQ(v.vspeed, 500.0f);
        EXPECT_EQ(place.Fire(v, 1, 5000), 0);
        EXPECT_EQ(place.Deactivate(v), 1);
        EXPECT_EQ(place.Deactivate(v), 0);
    }
}

}  // namespace
