// Chassis: what installing and removing does to a vehicle, one chassis per
// vehicle, the engine, the speed cap, the status line and the death burst.
#include "families/chassis.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/anim_pix.h"
#include "engine/gamemath.h"
#include "modules/module_catalog.h"
#include "support/module_fakes.h"
#include "support/test_vehicle.h"

namespace {

// The chassis classes as the game defines them: id, class, tribe, price,
// hero, female, move mode, turn rate, footprint, health, capacity, weight,
// power capacity, view, turret mount, truck, engine, top speed, resistances
// (impact, explosive, energy, toxin), passengers, picture.
struct ExpectedChassis {
    int id;
    const char* className;
    // A negative price does not imply a hero: the Hearse and both trucks have one with hero set to
    // 0. A move mode of 255 belongs to the two gun places, whose turn rate, engine and top speed
    // are all 0.
    int tribe, price, hero, female, move, turn, footprint, health, capacity, weight, power, view, mount, truck;
    float engine;
    int topSpeed;
    int resist[4];
    int passengers;
    const char* picture;
};

// The numbers are written out here rather than read from the game's table, so an accidental change
// there shows up as a failure. Ids 6, 7, 8 and 23 are chassis too but have no row here; later
// tests cover them.
const ExpectedChassis kChassisTable[] = {
    {1, "CModSedan", 0, 6000, 0, 0, 2, 160, 16, 180, 120, 50, 8000, 6, 1, 0, 5000, 70, {25, 25, 20, 10}, 3, "GCSEDAN.FLC"},
    {2, "CModSimpleVan", 0, 10000, 0, 0, 2, 150, 16, 210, 170, 75, 10000, 7, 1, 0, 4500, 60, {25, 25, 20, 10}, 6, "GCVANT.FLC"},
    {3, "CModRallyPickup", 0, 8500, 0, 0, 6, 160, 16, 170, 145, 65, 7500, 7, 1, 0, 5000, 65, {25, 25, 20, 10}, 2, "GCPICKUP.FLC"},
    {4, "CModHardenedGunPlace", 0, 5000, 0, 0, 255, 0, 16, 250, 140, 20, 15000, 8, 1, 0, 0, 0, {35, 30, 30, 40}, 0, "GCHMOUNT.FLC"},
    {5, "CModTripodGunPlace", 0, 2500, 0, 0, 255, 0, 16, 200, 140, 20, 10000, 8, 1, 0, 0, 0, {15, 15, 15, 30}, 0, "GCSMOUNT.FLC"},
    {9, "CModTrike", 2, 9000, 0, 0, 2, 220, 16, 150, 90, 45, 6000, 6, 1, 0, 3000, 70, {20, 20, 15, 10}, 0, "BCTRIKE.FLC"},
    {10, "CModBikerHero", 2, -20000, 1, 0, 2, 220, 16, 190, 95, 40, 6000, 8, 1, 0, 3500, 85, {75, 75, 65, 50}, 0, "BCHERO.FLC"},
    {11, "CModSuperBike", 1, 9000, 0, 0, 2, 240, 0, 150, 70, 30, 7500, 7, 1, 0, 3000, 95, {25, 25, 15, 15}, 1, "ECRSBIKE.FLC"},
    {12, "CModSportyCar", 1, 11000, 0, 0, 2, 170, 16, 180, 100, 50, 7500, 7, 1, 0, 4500, 90, {30, 30, 20, 15}, 3, "ECSQUAD.FLC"},
    {13, "CModAssaultVan", 1, 20000, 0, 0, 6, 140, 16, 220, 170, 80, 10000, 7, 1, 0, 4500, 60, {35, 35, 25, 25}, 5, "ECAAVAN.FLC"},
    {14, "CModAntiMine", 1, 15000, 0, 0, 6, 130, 16, 250, 170, 120, 10000, 5, 0, 0, 5000, 40, {40, 40, 40, 30}, 2, "ECAMINE.FLC"},
    {15, "CModEnfHeroVan", 1, -25000, 1, 0, 6, 150, 16, 240, 160, 80, 12000, 8, 1, 0, 5500, 65, {80, 70, 75, 75}, 5, "ECHERO.flc"},
    {16, "CModPacer", 6, 5000, 0, 0, 2, 170, 16, 140, 100, 50, 3500, 6, 1, 0, 3500, 60, {25, 25, 20, 10}, 2, "WCPACER.flc"},
    {17, "CModRV", 6, 15000, 0, 0, 2, 130, 16, 250, 200, 130, 10000, 7, 1, 0, 4500, 50, {25, 25, 20, 10}, 8, "WCRV.flc"},
    {18, "CModDozer", 6, 12000, 0, 0, 6, 130, 16, 250, 170, 120, 10000, 5, 0, 0, 5000, 40, {40, 40, 40, 25}, 1, "WCAMINE.FLC"},
    {20, "CModMonsterTruck", 6, -20000, 1, 0, 6, 170, 16, 250, 170, 80, 10000, 8, 1, 0, 6000, 60, {60, 60, 45, 45}, 2, "WCMTRUCK.flc"},
    {21, "CModBipedDino", 5, 4500, 0, 1, 3, 250, 16, 130, 130, 100, 7500, 6, 0, 0, 6000, 65, {15, 15, 10, 5}, 0, "AC2DINO.FLC"},
    {22, "CMod4LegDino", 5, 8500, 0, 1, 3, 160, 16, 200, 185, 100, 5000, 7, 1, 0, 6000, 55, {25, 25, 20, 10}, 0, "AC4DINO.FLC"},
    {24, "CMod4LegLargeDino", 5, -25000, 1, 1, 3, 170, 16, 240, 200, 110, 9000, 8, 1, 0, 6500, 60, {65, 65, 50, 60}, 0, "ACLDINO.FLC"},
    {25, "CModBugCar", 3, 5000, 0, 0, 2, 160, 16, 160, 110, 70, 5000, 6, 1, 0, 3500, 55, {25, 25, 15, 100}, 2, "DCBUGCAR.FLC"},
    {26, "CModSemiCab", 3, 11000, 0, 0, 2, 140, 16, 200, 180, 100, 8000, 7, 1, 0, 4000, 55, {35, 35, 25, 100}, 1, "DCSEMI.FLC"},
    {27, "CModLuxoCar", 3, 9000, 0, 0, 2, 150, 16, 170, 165, 90, 10000, 7, 1, 0, 4000, 60, {25, 25, 15, 100}, 3, "DCLXCAR.FLC"},
    {28, "CModHearse", 3, -40000, 0, 0, 2, 160, 16, 240, 155, 80, 10000, 8, 1, 0, 4500, 65, {65, 65, 55, 100}, 4, "DCHEARS.FLC"},
    {29, "CModBipedalWalker", 4, 10000, 0, 0, 3, 230, 16, 180, 110, 65, 6000, 6, 1, 0, 4000, 65, {30, 30, 25, 25}, 1, "CC2WALK.FLC"},
    {30, "CModArmoredCar", 4, 15000, 0, 0, 2, 130, 16, 240, 155, 65, 10000, 6, 1, 0, 5000, 55, {35, 35, 25, 25}, 3, "CCARMCAR.FLC"},
    {31, "CModCyTank", 4, 25000, 0, 0, 1, 180, 16, 250, 200, 100, 12000, 6, 1, 0, 5000, 45, {45, 45, 40, 40}, 2, "CCTANK.FLC"},
    {32, "CMod6LegWalker", 4, -30000, 1, 0, 3, 170, 16, 250, 200, 100, 15000, 8, 1, 0, 5500, 50, {70, 60, 50, 65}, 2, "CC6WALK.FLC"},
    {33, "CModTruckBuilding", 0, -10000, 0, 0, 2, 130, 16, 250, 250, 250, 20000, 5, 0, 1, 8000, 35, {40, 30, 30, 20}, 0, "GCCTRUCK.FLC"},
    {34, "CModTruckDelivery", 0, -10000, 0, 0, 2, 130, 16, 250, 250, 250, 20000, 5, 0, 1, 8000, 35, {40, 30, 30, 20}, 0, "GCDTRUCK.FLC"},
};

// Everything a chassis may touch on its vehicle.
struct VehicleState {
    int clan, healthMax, footprint, moveMode, moveRate, view, flags;
    int turn, mount, capacity, load, power, powerCapacity, weaponRange, chassisCounter, turretCounter;
    int resist[4];
    // Art is compared by address: two states are equal only if they point to the same picture
    // object, whatever it contains.
    const CAnimPix* chassisArt;
    const CAnimPix* turretArt;
    // The generated comparison takes in each member, arrays included. A new field must also be
    // filled in StateOf, or it would be zero on both sides and a change to it would go unseen.
    bool operator==(const VehicleState&) const = default;
};

// Values are matched to VehicleState by position. Nearly all are integers, so two swapped entries
// would still compile; keep both lists in the same order.
VehicleState StateOf(const TestVehicle& v)
{
    return VehicleState{v.clan_id, v.health_max, v.footprint, v.move_mode, v.move_rate, v.view_range,
                        static_cast<int>(v.flags), v.turnRate, v.turretMount, v.capacity, v.load, v.power,
                        v.powerCapacity, v.weaponRange, v.chassisCounter, v.turretCounter,
                        {v.resist[0], v.resist[1], v.resist[2], v.resist[3]}, v.chassisArt, v.turretArt};
}

// The module catalog and the art switch are globals that outlive a test. They are reset both
// before and after, so that pictures loaded by one test cannot change the load counts seen by the
// next.
class ChassisTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_moduleCatalog.Fill();
        g_moduleCatalog.ReleaseAllArt();
        g_skipModuleArt = 0;
        // This is the "now" that the modules compare their ready time with; the engine test places
        // its times just before it and exactly on it.
        services->clock = 1000;
    }
    void TearDown() override
    {
        // TearDown runs before the members are destroyed, so the art is released while the fake
        // services are still in place.
        g_moduleCatalog.ReleaseAllArt();
        g_skipModuleArt = 0;
    }
    ScopedModuleServices services;
};

TEST_F(ChassisTest, EveryRowInstallsItsValuesAndRemovingRestoresTheVehicle)
{
    int rows = 0;
    ChassisRows(&rows);
    // This checks the number of rows in the game's table, not in the one above. A chassis added to
    // the game needs a new count here and a row in kChassisTable, or its values go unchecked.
    EXPECT_EQ(rows, 29);
    for (const ExpectedChassis& e : kChassisTable) {
        SCOPED_TRACE(e.className);
        TestVehicle v;
        // An arbitrary charge: installing must change the power capacity but leave the stored
        // power alone, which is checked after the statistics.
        v.power = 1234;
        const VehicleState before = StateOf(v);
        ASSERT_EQ(v.AddModule(e.id), 1);
        const CModule& slot = v.slots[0];
        EXPECT_STREQ(slot.ClassName(), e.className);
        // Chassis 21 comes with 25 rounds, while -1 marks a module that has no count.
        EXPECT_EQ(slot.count, e.id == 21 ? 25 : -1);
        EXPECT_EQ(slot.GetPrice(), e.price);
        EXPECT_EQ(slot.GetClan(), e.tribe);
        EXPECT_EQ(slot.GetPassengers(), e.passengers);
        EXPECT_EQ(slot.IsFemale(), e.female);
        const ChassisBehaviour* c = ChassisOf(slot);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->GetArtName(), e.picture);
        EXPECT_EQ(c->GetEnginePower(), e.engine);
        EXPECT_EQ(c->GetTopSpeed(), e.topSpeed);
        EXPECT_EQ(c->IsTruck(), e.truck);

        EXPECT_EQ(v.clan_id, e.tribe);
        EXPECT_EQ(v.health_max, e.health);
        EXPECT_EQ(v.capacity, e.capacity);
        EXPECT_EQ(v.load, e.weight);
        EXPECT_EQ(v.powerCapacity, e.power);
        EXPECT_EQ(v.view_range, e.view);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(v.resist[i], e.resist[i]) << i;
        EXPECT_EQ(v.move_mode, e.move);
        EXPECT_EQ(v.turnRate, e.turn);
        EXPECT_EQ(v.footprint, e.footprint);
        // The table's yes or no becomes a slot value on the vehicle: 0 when a turret can be
        // mounted and 255 when it cannot.
        EXPECT_EQ(v.turretMount, e.mount ? 0 : 255);
        EXPECT_EQ(v.IsHero(), e.hero);
        EXPECT_EQ(v.IsFemale(), e.female);
        // Most chassis leave the weapon range alone. The trucks set 31 and chassis 21 sets 288,
        // and removal has to take these back too, since the range is part of the compared state.
        EXPECT_EQ(v.weaponRange, e.truck ? 31 : e.id == 21 ? 288 : 0);
        EXPECT_EQ(v.power, 1234);

        ASSERT_EQ(v.RemoveModule(0), 1);
        EXPECT_EQ(v.slots[0].id, 0);
        // The voice and hero flags stay as the chassis set them; the next
        // chassis sets its own.
        VehicleState expected = before;
        // These two flags are the only difference allowed after removal. The tribe is not
        // excepted: a vehicle that had none before must have none again.
        expected.flags |= static_cast<int>((e.hero ? uint32_t{UNIT_HERO} : 0u) | (e.female ? uint32_t{UNIT_FEMALE} : 0u));
        EXPECT_TRUE(StateOf(v) == expected);
    }
}

TEST_F(ChassisTest, RowsWithATribeLeaveAnEarlierTribeAlone)
{
    TestVehicle v;
    v.clan_id = 4;
    ASSERT_EQ(v.AddModule(12), 1);   // an Enforcer chassis
    // Chassis 12 belongs to tribe 1, but the vehicle already has tribe 4. Removal must leave the 4
    // as well, although it does clear a tribe that came from the chassis, as the row test shows.
    EXPECT_EQ(v.clan_id, 4);
    ASSERT_EQ(v.RemoveModule(0), 1);
    EXPECT_EQ(v.clan_id, 4);

    TestVehicle general;
    general.clan_id = 3;
    ASSERT_EQ(general.AddModule(1), 1);   // tribe 0 never clears a tribe
    ASSERT_EQ(general.RemoveModule(0), 1);
    EXPECT_EQ(general.clan_id, 3);
}

TEST_F(ChassisTest, StatisticBytesAreClampedAtBothEnds)
{
    TestVehicle v;
    v.health_max = 200;
    v.resist[3] = 230;
    ASSERT_EQ(v.AddModule(25), 1);   // health 160, toxin 100
    // 200 + 160 would be 360, which does not fit in a byte; wrapping would leave 104.
    EXPECT_EQ(v.health_max, 255);
    EXPECT_EQ(v.resist[3], 255);
    ASSERT_EQ(v.RemoveModule(0), 1);
    // What the clamp cut off is not remembered. Removal subtracts the full 160 from 255, so the
    // vehicle ends at 95 instead of its earlier 200; likewise 255 - 100 gives 155 for the toxin
    // resistance.
    EXPECT_EQ(v.health_max, 95);
    EXPECT_EQ(v.resist[3], 155);

    TestVehicle light;
    ASSERT_EQ(light.AddModule(1), 1);
    // The Sedan gave 120 capacity. Lowering it to 10 first makes removal go below zero, where the
    // result must stop at 0.
    light.capacity = 10;
    ASSERT_EQ(light.RemoveModule(0), 1);
    EXPECT_EQ(light.capacity, 0);
}

// Whether a chassis is fitted cannot be judged by the chassis picture: it is null when art is
// skipped or missing, and bikes put their picture in the turret's place. The cases cover these
// situations in both orders of installation.
TEST_F(ChassisTest, AVehicleTakesOneChassisWhetherOrNotItHasArt)
{
    struct Case {
        const char* what;
        int artFrames;
        int skipArt;
        int first, second;
    };
    const Case cases[] = {
        {"with art", 1, 0, 1, 12},
        {"art skipped", 1, 1, 1, 12},
        {"art missing", 0, 0, 1, 12},
        {"bike first (rider drawn as turret)", 1, 0, 6, 1},
        {"bike first, art skipped", 1, 1, 6, 1},
        {"flyer second", 0, 0, 31, 8},
        {"bike second", 0, 0, 22, 7},
        {"flyer first", 0, 0, 23, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Pictures stay loaded in the catalog between vehicles. Without this release, a case with
        // missing or skipped art could still find the picture loaded by the case before it.
        g_moduleCatalog.ReleaseAllArt();
        services->artFrames = c.artFrames;
        g_skipModuleArt = c.skipArt;
        TestVehicle v;
        ASSERT_EQ(v.AddModule(c.first), 1);
        // Taken after the first chassis, so the last check shows that a refused module leaves
        // nothing behind, not even part of its statistics.
        const VehicleState once = StateOf(v);
        EXPECT_EQ(v.AddModule(c.second), 0);
        EXPECT_EQ(v.slots[1].id, 0);
        EXPECT_TRUE(StateOf(v) == once);
    }
}

TEST_F(ChassisTest, ReinstallingTheChassisInItsOwnSlotIsAccepted)
{
    TestVehicle v;
    ASSERT_EQ(v.AddModule(1), 1);
    // A different chassis is refused first, to show that the one-chassis rule is in force when the
    // same module is accepted below.
    ASSERT_EQ(v.AddModule(6), 0);
    // As after loading: the statistics are rebuilt by installing each slot.
    v.health_max = 0;
    // Install is called directly on the occupied slot, so the search for another chassis must not
    // count the module being installed. Health was set to 0 beforehand, hence exactly the Sedan's
    // 180.
    EXPECT_EQ(v.slots[0].Install(v, 1), 1);
    EXPECT_EQ(v.health_max, 180);
}

TEST_F(ChassisTest, ModulesOnAUnitThatIsNoVehicleAreRefused)
{
    TestUnit warrior(&kTestWarriorClass);
    // The ids mix ordinary rows (1, 21, 33) with chassis that have numbers of their own (6, 8), so
    // each kind must check the unit before using it as a vehicle.
    for (int id : {1, 6, 8, 21, 33})
        EXPECT_EQ(g_moduleCatalog.Prototype(id).Install(warrior, 1), 0) << id;
}

TEST_F(ChassisTest, PicturesLoadOnceFromTheArtFolderAndNotWhileArtIsSkipped)
{
    services->artFrames = 2;
    g_skipModuleArt = 1;
    // Skipping art affects only the picture: the statistics are installed in full and the loader
    // is not called. Id 1 returns as the first case below, which shows that a skipped picture is
    // not taken for a loaded one.
    TestVehicle skipped;
    ASSERT_EQ(skipped.AddModule(1), 1);
    EXPECT_EQ(skipped.health_max, 180);
    EXPECT_EQ(skipped.chassisArt, nullptr);
    EXPECT_TRUE(services->animationLoads.empty());

    g_skipModuleArt = 0;
    struct Case {
        int id;
        const char* path;
        int flags;   // loader flags: 9 mirrored and looping, 49 mirrored, once, rest frame
        bool turret;
    };
    const Case cases[] = {
        {1, "\\Units\\Art\\GCSEDAN.FLC", 9, false},
        {6, "\\Units\\Art\\BCHOG.FLC", 49, true},
        {7, "\\Units\\Art\\BCSIDE.FLC", 49, true},
        {8, "\\Units\\Art\\BCGYRO.FLC", 9, false},
        {23, "\\Units\\Art\\ACFDINO.FLC", 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        services->animationLoads.clear();
        TestVehicle a, b;
        ASSERT_EQ(a.AddModule(c.id), 1);
        ASSERT_EQ(b.AddModule(c.id), 1);
        // Two vehicles with the same chassis cause one load, because the picture belongs to the
        // catalog and both vehicles point to it.
        ASSERT_EQ(services->animationLoads.size(), 1u);
        EXPECT_EQ(services->animationLoads[0].path, c.path);
        EXPECT_EQ(services->animationLoads[0].directions, 13);
        EXPECT_EQ(services->animationLoads[0].framesPerDirection, 0);
        EXPECT_EQ(services->animationLoads[0].flags, c.flags);
        CAnimPix* art = c.turret ? b.turretArt : b.chassisArt;
        ASSERT_NE(art, nullptr);
        EXPECT_EQ(art, c.turret ? a.turretArt : a.chassisArt);
        // A picture goes in one place only. For the bikes that is the turret, so their chassis
        // picture stays null.
        EXPECT_EQ(c.turret ? b.chassisArt : b.turretArt, nullptr);
        // Released at a new battle: the next install loads it again.
        g_moduleCatalog.ReleaseAllArt();
        // Releasing empties the picture object but does not delete it. Vehicles a and b still hold
        // its address here, so it must remain valid and report no frames.
        EXPECT_EQ(art->FrameCount(), 0);
        TestVehicle again;
        ASSERT_EQ(again.AddModule(c.id), 1);
        EXPECT_EQ(services->animationLoads.size(), 2u);
    }
}

TEST_F(ChassisTest, EngineStartsOnlyWhileMovingAndReady)
{
    TestVehicle v;
    ASSERT_EQ(v.AddModule(1), 1);   // engine 5000, weight 50
    CModule& m = v.slots[0];
    m.time = 999;
    v.chassisCounter = 77;
    // Standing: no start, the counter is cleared.
    EXPECT_EQ(m.Activate(v), 0);
    // A refused start still has an effect: the counter goes from 77 to 0, so a standing vehicle
    // shows its first position.
    EXPECT_EQ(v.chassisCounter, 0);
    EXPECT_EQ(m.active, 0);
    v.Drive();
    m.time = 1000;   // time == now is not ready
    // Ready means strictly earlier than the clock: 1000 against 1000 is refused, 999 is accepted.
    EXPECT_EQ(m.Activate(v), 0);
    m.time = 999;
    EXPECT_EQ(m.Activate(v), 1);
    // Thrust is engine power over weight: 5000 / 50 = 100.
    EXPECT_FLOAT_EQ(v.thrust, 100.0f);
    EXPECT_EQ(m.Activate(v), 0);   // running already
    EXPECT_EQ(m.Deactivate(v), 1);
    EXPECT_EQ(v.thrust, 0.0f);
    EXPECT_EQ(m.Deactivate(v), 0);
    // Thrust adds up to at most 128.
    v.thrust = 50.0f;
    EXPECT_EQ(m.Activate(v), 1);
    // 50 + 100 would be 150, so the limit applies.
    EXPECT_EQ(v.thrust, 128.0f);

    // Update starts a stopped engine once the module is ready.
    m.Deactivate(v);
    // No call to Activate is needed here: Update makes the attempt itself, under the same
    // conditions of moving and being ready.
    EXPECT_EQ(m.Update(v, 1000, 0.02f), 1);
    EXPECT_EQ(m.active, 1);
}

TEST_F(ChassisTest, SpeedIsCappedByRank)
{
    struct Case {
        int id;        // top speed 70 (Sedan) or 60 (Van)
        // Flag bits added to the vehicle's flags, holding the rank in steps of 0x0800.
        uint32_t rank;
        float speed, capped;
    };
    // The cap is twice the top speed, plus 10 at 0x1000 and 20 at 0x1800; 0x0800 adds nothing. The
    // Van at 0x1800 therefore gets 2 x 60 + 20 = 140. Reverse stops at -10 whatever the top speed,
    // and speeds within the limits pass unchanged.
    const Case cases[] = {
        {1, 0x0000, 500.0f, 140.0f}, {1, 0x0800, 500.0f, 140.0f}, {1, 0x1000, 500.0f, 150.0f},
        {1, 0x1800, 500.0f, 160.0f}, {2, 0x1800, 500.0f, 140.0f}, {1, 0x0000, 139.5f, 139.5f},
        {1, 0x0000, -50.0f, -10.0f}, {1, 0x0000, -9.0f, -9.0f},
    };
    for (const Case& c : cases) {
        TestVehicle v;
        ASSERT_EQ(v.AddModule(c.id), 1);
        v.flags |= c.rank;
        v.vspeed = c.speed;
        v.slots[0].Update(v, 1000, 0.02f);
        EXPECT_EQ(v.vspeed, c.capped) << c.id << " rank " << c.rank << " speed " << c.speed;
    }
}

TEST_F(ChassisTest, AnimationCounterRunsWithSpeedAndTime)
{
    TestVehicle v;
    ASSERT_EQ(v.AddModule(1), 1);
    // Both speeds used here lie within the Sedan's limits of 140 and -10, so the cap in the same
    // Update does not disturb the result.
    v.vspeed = 100.0f;
    v.slots[0].Update(v, 1000, 0.02f);
    EXPECT_EQ(v.chassisCounter, 50);   // 100 x 0.02 x 25
    v.vspeed = -10.0f;
    v.slots[0].Update(v, 1000, 0.03f);
    EXPECT_EQ(v.chassisCounter, 43);   // -7.5 truncated toward zero
    v.chassisCounter = INT32_MAX;
    v.vspeed = 100.0f;
    v.slots[0].Update(v, 1000, 0.02f);   // wraps, no overflow
    // INT32_MAX + 50: the first step wraps to INT32_MIN and 49 remain. Plain signed addition would
    // be undefined behaviour here.
    EXPECT_EQ(v.chassisCounter, INT32_MIN + 49);
}

TEST_F(ChassisTest, StatusLineShowsSpeedAndPower)
{
    struct Case {
        int id;
        int moveRate;
        float speed;
        int power;
        const char* text;
    };
    // The speed shown is half the vehicle's speed scaled by the move rate in percent: 20 at 50
    // gives 5. Power is rounded to the nearest thousand, halves upward: 7500 shows 08 and 499
    // shows 00. For flyers 96 is taken off first, so 196 shows 50, and 90 shows 00 rather than a
    // negative number.
    const Case cases[] = {
        {1, 100, 140.0f, 7600, "Sedan 70MPH 08kW"},
        {12, 50, 20.0f, 499, "Squad Car 05MPH 00kW"},
        {15, 100, 0.0f, 12000, "Assault Van 00MPH 12kW"},
        // Riders show their rounds; flyers only the speed above the flight level.
        {6, 100, 100.0f, 5000, "Wolf Bike 50MPH 05kW [50]"},
        {7, 80, 25.0f, 0, "Sidecar 10MPH 00kW [100]"},
        {21, 100, 0.0f, 7500, "Raptor Rider 00MPH 08kW [25]"},
        {8, 100, 196.0f, 2000, "Gyro 50MPH 02kW"},
        {23, 100, 90.0f, 0, "Dactyl Rider 00MPH 00kW"},
    };
    for (const Case& c : cases) {
        TestVehicle v;
        ASSERT_EQ(v.AddModule(c.id), 1);
        v.move_rate = static_cast<uint8_t>(c.moveRate);
        // The speed is set directly and Update is not called, so the text is made from exactly
        // these values, without the cap.
        v.vspeed = c.speed;
        v.power = c.power;
        EXPECT_EQ(ChassisStatusText(v.slots[0], v), c.text);
    }
    // Without the panel only the attempt is made.
    TestVehicle v;
    ASSERT_EQ(v.AddModule(1), 1);
    EXPECT_EQ(v.slots[0].DrawStatus(v, plat::Rect{0, 0, 179, 20}), 0);
}

// ---- Death ----

// How each chassis bursts: pieces, art (0: 36 or 37 drawn), impact per
// piece, debris speed and delay, explosion art, flags and sound.
struct Burst {
    int id;
    // An art of 0 is not a picture number but means that each piece picks its own, which also
    // costs one more random draw per piece.
    int pieces, art, impact, speed, delay, blastArt, blastFlags, blastSound;
};
// This table does include ids 6, 7, 8 and 23, so all 33 chassis are covered.
const Burst kBursts[] = {
    {1, 3, 36, 0, 200, 250, 21, 0, 22},  {2, 4, 0, 0, 200, 250, 21, 0, 22},   {3, 3, 0, 10, 200, 250, 21, 0, 22},
    {4, 3, 36, 10, 150, 100, 21, 0, 22}, {5, 3, 36, 10, 200, 250, 21, 0, 22}, {9, 3, 36, 0, 200, 250, 21, 0, 22},
    {10, 3, 36, 0, 200, 250, 21, 0, 22}, {11, 3, 36, 0, 200, 250, 21, 0, 22}, {12, 3, 36, 0, 200, 250, 21, 0, 22},
    {13, 3, 36, 0, 200, 250, 21, 0, 22}, {14, 3, 36, 0, 200, 250, 21, 0, 22}, {15, 3, 36, 0, 200, 250, 21, 0, 22},
    {16, 3, 36, 0, 200, 250, 21, 0, 22}, {17, 4, 0, 10, 200, 250, 21, 0, 22}, {18, 3, 36, 0, 200, 250, 21, 0, 22},
    {20, 3, 0, 15, 200, 250, 21, 0, 22}, {21, 3, 62, 0, 200, 250, 13, 0, 22}, {22, 4, 62, 0, 200, 250, 21, 0, 22},
    {24, 4, 62, 0, 200, 250, 21, 0, 22}, {25, 2, 0, 0, 200, 250, 21, 0, 22},  {26, 4, 0, 0, 200, 250, 21, 0, 22},
    {27, 4, 0, 0, 200, 250, 21, 0, 22},  {28, 4, 0, 0, 200, 250, 21, 0, 22},  {29, 3, 36, 10, 200, 250, 21, 0, 22},
    {30, 3, 0, 10, 200, 250, 21, 0, 22}, {31, 4, 36, 10, 200, 250, 21, 0, 22}, {32, 4, 36, 10, 200, 250, 21, 0, 22},
    {33, 4, 0, 0, 200, 250, 21, 0x10, 22}, {34, 4, 0, 0, 200, 250, 21, 0x10, 22},
    // The four with numbers of their own: bikes only explode (sound 21).
    {6, 0, 0, 0, 0, 0, 21, 0, 21},       {7, 0, 0, 0, 0, 0, 21, 0, 21},
    {8, 3, 36, 0, 200, 250, 21, 0, 22},  {23, 3, 62, 0, 200, 250, 21, 0, 22},
};

TEST_F(ChassisTest, EveryChassisBurstsAsItsRowSays)
{
    for (const Burst& b : kBursts) {
        SCOPED_TRACE(b.id);
        // The fake services last for the whole test and only collect, so each chassis has to start
        // with empty lists.
        services->launches.clear();
        services->launchesEx.clear();
        services->draws.clear();
        TestVehicle v;
        // A nonzero id lets the checks tell the explosion, which belongs to the vehicle, from the
        // debris, which has owner 0.
        v.id = 9;
        v.pos = MapPoint{400, 300};
        ASSERT_EQ(v.AddModule(b.id), 1);
        v.slots[0].OnDestroyed(v);

        // One explosion is launched for each chassis, even the bikes that throw no pieces. Its
        // source and target are the same point, so it stays where the vehicle died.
        ASSERT_EQ(services->launches.size(), 1u);
        const EffectLaunch& blast = services->launches[0];
        EXPECT_EQ(blast.sourceX, 400);
        EXPECT_EQ(blast.sourceY, 300);
        EXPECT_EQ(blast.targetX, 400);
        EXPECT_EQ(blast.targetY, 300);
        EXPECT_EQ(blast.kind, 5);
        EXPECT_EQ(blast.art, b.blastArt);
        EXPECT_EQ(blast.owner, 9);
        EXPECT_EQ(blast.flags, b.blastFlags);
        EXPECT_EQ(blast.sound, b.blastSound);
        EXPECT_EQ(blast.radius, 31);
        EXPECT_EQ(blast.life, 2500);
        EXPECT_EQ(blast.delay, 0);

        ASSERT_EQ(services->launchesEx.size(), static_cast<size_t>(b.pieces));
        // Rebuilds the expected requests to the random generator: two of range 192 for x and y,
        // then one of range 2 if the art is chosen. The order matters because each draw shifts all
        // later results.
        std::vector<int> draws;
        for (const EffectLaunchEx& d : services->launchesEx) {
            draws.insert(draws.end(), {192, 192});
            if (b.art == 0) draws.push_back(2);
            EXPECT_EQ(d.sourceX, 400);
            EXPECT_EQ(d.sourceY, 300);
            // A draw of 0 to 191 less 96 gives -96 to 95, so the upper bound is one smaller than
            // the lower.
            EXPECT_GE(d.targetX, 400 - 96);
            EXPECT_LE(d.targetX, 400 + 95);
            EXPECT_GE(d.targetY, 300 - 96);
            EXPECT_LE(d.targetY, 300 + 95);
            if (b.art) EXPECT_EQ(d.art, b.art);
            else EXPECT_TRUE(d.art == 36 || d.art == 37) << d.art;
            EXPECT_EQ(d.offset, 8);
            EXPECT_EQ(d.range, 500);
            EXPECT_EQ(d.kind, 5);
            EXPECT_EQ(d.owner, 0);
            EXPECT_EQ(d.flags, 0x82);
            EXPECT_EQ(d.sound, -1);
            EXPECT_EQ(d.radius, 8);
            EXPECT_EQ(d.speed, b.speed);
            EXPECT_EQ(d.life, 5000);
            EXPECT_EQ(d.delay, b.delay);
            EXPECT_EQ(d.accuracy, 4);
            EXPECT_EQ(d.damage[0], b.impact);
            // The combined value is 0 only if all three are 0, so pieces do impact damage or none.
            EXPECT_EQ(d.damage[1] | d.damage[2] | d.damage[3], 0);
            EXPECT_EQ(d.heading, -1);
        }
        // Compared as a whole, so an extra, missing or reordered draw fails even where the
        // positions happen to be in range. For the bikes both lists are empty.
        EXPECT_EQ(services->draws, draws);
    }
}

TEST_F(ChassisTest, ASeededDeathThrowsItsPiecesWhereTheGeneratorSays)
{
    // Here the exact landing points are checked, where the previous test only checks their range.
    struct Piece {
        int x, y, art;
    };
    struct Case {
        int id;
        std::vector<Piece> pieces;
        // Both cases use six draws, two pieces of three or three pieces of two, and so end on the
        // same seed, which is the last number drawn.
        uint32_t seedAfter;
    };
    // From seed 12345: draws 705218, 522127, 564272, 382581, 609646, 136811,
    // scaled to 0..191 or 0..1.
    const Case cases[] = {
        {25, {{433, 299, 37}, {374, 315, 36}}, 136811},          // Bug Car: x, y, art per piece
        {1, {{433, 299, 36}, {407, 274, 36}, {415, 229, 36}}, 136811},   // Sedan: x, y per piece
    };
    // For the Bug Car's first piece, 705218 scales to 129 and 400 - 96 + 129 = 433; 522127 scales
    // to 95 and 300 - 96 + 95 = 299; 564272 scales to 1 and 36 + 1 = 37. The Sedan has fixed art,
    // so its third draw is already the x of the second piece: 103, giving 407.
    for (const Case& c : cases) {
        services->launchesEx.clear();
        TestVehicle v;
        v.pos = MapPoint{400, 300};
        ASSERT_EQ(v.AddModule(c.id), 1);
        // Set after the chassis is installed and right before the death, so that nothing in the
        // setup can use up a draw.
        g_randomSeed = 12345;
        v.slots[0].OnDestroyed(v);
        // Stops the test on a wrong count, since the loop below indexes the launches by the
        // expected pieces.
        ASSERT_EQ(services->launchesEx.size(), c.pieces.size());
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            EXPECT_EQ(services->launchesEx[i].targetX, c.pieces[i].x) << c.id << " piece " << i;
            EXPECT_EQ(services->launchesEx[i].targetY, c.pieces[i].y) << c.id << " piece " << i;
            EXPECT_EQ(services->launchesEx[i].art, c.pieces[i].art) << c.id << " piece " << i;
        }
        EXPECT_EQ(g_randomSeed, c.seedAfter);
    }
}

}  // namespace
