// Vehicle add-ons: suspensions, power stores, sensors, the sensor turret,
// the supercharger, the force shield, the stealth field and the ammunition
// store, on a stand-in vehicle.
#include "families/vehicle_addons.h"

#include <gtest/gtest.h>

#include "effects/effect.h"
#include "modules/module_catalog.h"
#include "support/module_fakes.h"
#include "support/test_vehicle.h"

namespace {

class AddOnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_moduleCatalog.Fill();
        g_moduleCatalog.ReleaseAllArt();
        // The prototypes as a battle starts with them, whatever an install
        // in another test wrote into them.
        ResetModulePrototypes();
        g_skipModuleArt = 0;
        services->clock = 1000;
    }
    void TearDown() override { g_moduleCatalog.ReleaseAllArt(); }
    // A roomy vehicle with power, on a chassis of id `chassis` (its slot 0
    // is written directly; only the id is looked at).
    static void Ready(TestVehicle& v, int chassis = 1)
    {
        v.id = 3;
        v.pos = MapPoint{200, 200};
        v.footprint = 16;
        v.move_mode = 2;
        v.capacity = 200;
        v.load = 50;
        v.health_max = 100;
        v.view_range = 6;
        v.power = 1000;
        v.powerCapacity = 8000;
        v.slots[0].id = chassis;
    }
    ScopedModuleServices services;
};

struct AddOnWant {
    int id;
    const char* className;
    int price, clan, weight, count, active;
};
// Price, tribe, weight (10 kg), the count and armed flag of a new module.
const AddOnWant kAddOnTable[] = {
    {205, "CModMechBackup", 1000, 0, 10, -1, 0},     {206, "CModLightSuspension", 100, 0, 0, -1, 0},
    {207, "CModHeavySuspension", 350, 0, 15, -1, 0}, {208, "CModSuperPowerPlant", 400, 0, 0, -1, 0},
    {209, "CModPowerCaps", 750, 0, 5, -1, 0},        {210, "CModSensors", 1000, 0, 5, -1, 1},
    {211, "CModExtraPowerCells", 1500, 0, 7, -1, 0}, {212, "CModSensorTurret", 2000, 0, 50, -1, 0},
    {213, "CModVehForceField", 4500, 1, 20, -1, 0},  {214, "CModVehStealthField", 5000, 3, 25, -1, 0},
    {215, "CModVehAmmo", 200, 0, 10, 200, 0},
};

TEST_F(AddOnTest, EveryAddOnHasItsPriceTribeAndWeight)
{
    for (const AddOnWant& a : kAddOnTable) {
        SCOPED_TRACE(a.className);
        CModule& proto = g_moduleCatalog.Prototype(a.id);
        EXPECT_STREQ(proto.ClassName(), a.className);
        EXPECT_EQ(proto.GetPrice(), a.price);
        EXPECT_EQ(proto.GetClan(), a.clan);
        EXPECT_EQ(proto.count, a.count);
        EXPECT_EQ(proto.active, a.active);
        EXPECT_EQ(proto.IsWeapon(), 0);
        TestVehicle v;
        Ready(v);
        ASSERT_EQ(v.AddModule(a.id), 1);
        // The light suspension lightens the load instead (by 10 above 40).
        EXPECT_EQ(v.load, a.id == 206 ? 40 : 50 + a.weight);
        // The capacity test: a vehicle one short of room refuses.
        if (a.weight > 0) {
            TestVehicle full;
            Ready(full);
            full.load = static_cast<uint8_t>(full.capacity - a.weight + 1);
            EXPECT_EQ(full.AddModule(a.id), 0);
        }
    }
    EXPECT_EQ(g_moduleCatalog.Prototype(212).IsRanged(), 1);
    EXPECT_TRUE(g_moduleCatalog.Prototype(212).IsKindOf("CModuleTurret"));
    EXPECT_EQ(g_moduleCatalog.Prototype(215).GetReloadCost(), 1);
    EXPECT_EQ(g_moduleCatalog.Prototype(215).GetMaxCount(), 200);
}

TEST_F(AddOnTest, PassiveAddOnsChangeTheirStatAndGiveItBack)
{
    TestVehicle v;
    Ready(v);
    ASSERT_EQ(v.AddModule(205), 1);   // backup systems: +25 health
    ASSERT_EQ(v.AddModule(209), 1);   // power caps: +2500 capacity
    ASSERT_EQ(v.AddModule(211), 1);   // power cells: +5000 capacity
    ASSERT_EQ(v.AddModule(210), 1);   // sensors: +4 view
    EXPECT_EQ(v.health_max, 125);
    EXPECT_EQ(v.powerCapacity, 15500);
    EXPECT_EQ(v.power, 1000);
    EXPECT_EQ(v.view_range, 10);
    EXPECT_EQ(v.load, 50 + 10 + 5 + 7 + 5);
    EXPECT_EQ(v.AddModule(210), 0) << "one sensor set a vehicle";

    for (int n = 1; n <= 4; ++n) ASSERT_EQ(v.RemoveModule(n), 1);
    EXPECT_EQ(v.health_max, 100);
    EXPECT_EQ(v.powerCapacity, 8000);
    EXPECT_EQ(v.view_range, 6);
    EXPECT_EQ(v.load, 50);
}

TEST_F(AddOnTest, SuspensionsTradeCapacityForLoadAndExcludeEachOther)
{
    struct Case {
        int id, capacity, load;
        int wantCapacity, wantLoad;
    };
    const Case cases[] = {
        {206, 100, 30, 75, 25},
        {206, 100, 50, 75, 40},
        {206, 100, 41, 75, 31},   // lighter by 10 only above 40
        {206, 100, 40, 75, 35},
        {206, 100, 3, 75, 0},
        {207, 100, 30, 125, 45},
        {207, 200, 30, 250, 45},
        {207, 240, 30, 255, 45},   // 300 does not fit the byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " on " << c.capacity << "/" << c.load);
        TestVehicle v;
        Ready(v);
        v.capacity = static_cast<uint8_t>(c.capacity);
        v.load = static_cast<uint8_t>(c.load);
        ASSERT_EQ(v.AddModule(c.id), 1);
        EXPECT_EQ(v.capacity, c.wantCapacity);
        EXPECT_EQ(v.load, c.wantLoad);
        // Removing changes nothing.
        ASSERT_EQ(v.RemoveModule(1), 1);
        EXPECT_EQ(v.capacity, c.wantCapacity);
        EXPECT_EQ(v.load, c.wantLoad);
    }
    for (int id : {206, 207}) {
        for (int dino : {21, 22, 23, 24}) {
            TestVehicle v;
            Ready(v, dino);
            EXPECT_EQ(v.AddModule(id), 0) << id << " on chassis " << dino;
            EXPECT_EQ(v.capacity, 200);
        }
        for (int other : {206, 207}) {
            TestVehicle v;
            Ready(v);
            ASSERT_EQ(v.AddModule(id), 1);
            const int capacity = v.capacity;
            EXPECT_EQ(v.AddModule(other), 0) << other << " after " << id;
            EXPECT_EQ(v.capacity, capacity);
        }
    }
}

TEST_F(AddOnTest, RunningAddOnsSpendPowerEveryStep)
{
    struct Case {
        int id;
        bool arm;          // Activate after installing
        float thrust;
        int steps;         // Update calls, 20 ms apart
        int spent;
    };
    const Case cases[] = {
        {214, false, 0.0f, 5, 15},   // stealth field, armed by its install: 3 a step
        {213, true, 0.0f, 5, 40},    // force shield: 8 a step
        {208, false, 2.0f, 5, 5},    // supercharger with the engine on: 1 a step
        {208, false, 0.0f, 5, 0},    // ... and nothing with the engine off
        {212, true, 0.0f, 10, 2},    // sensor turret: 1 every 100 ms (200 ms)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "module " << c.id << " thrust " << c.thrust);
        TestVehicle v;
        Ready(v);
        services->clock = 1000;
        ASSERT_EQ(v.AddModule(c.id), 1);
        if (c.arm) {
            ASSERT_EQ(v.slots[1].Activate(v), 1);
        }
        v.thrust = c.thrust;
        const int before = v.power;
        for (int s = 0; s < c.steps; ++s) {
            services->clock += 20;
            v.slots[1].Update(v, services->clock, 0.02f);
        }
        EXPECT_EQ(before - v.power, c.spent);
        if (c.id == 208 && c.thrust > 0) {
            EXPECT_FLOAT_EQ(v.thrust, 5.0f);
        }
    }
}

TEST_F(AddOnTest, OneSuperchargerAVehicleArmedByItsInstall)
{
    TestVehicle v;
    Ready(v);
    ASSERT_EQ(v.AddModule(208), 1);
    EXPECT_EQ(v.slots[1].active, 1);
    EXPECT_EQ(v.AddModule(208), 0);
    EXPECT_EQ(v.slots[2].id, 0);
    EXPECT_EQ(v.load, 50);
}

TEST_F(AddOnTest, ShieldAndStealthNeedAPowerSource)
{
    for (int id : {213, 214}) {
        TestVehicle v;
        Ready(v);
        v.powerCapacity = 0;
        EXPECT_EQ(v.AddModule(id), 0) << id;
        EXPECT_EQ(v.load, 50);
        // The tribe step came before the refusal.
        EXPECT_EQ(v.clan_id, id == 213 ? 1 : 3);
    }
}

TEST_F(AddOnTest, ForceShieldCarriesItsEffectAndResistancesWhileArmed)
{
    TestVehicle v;
    Ready(v);
    v.footprint = 20;
    for (uint8_t& r : v.resist) r = 30;
    v.resist[1] = 230;
    ASSERT_EQ(v.AddModule(213), 1);
    CModule& shield = v.slots[1];
    EXPECT_EQ(shield.active, 0) << "armed only by hand";
    ASSERT_EQ(shield.Activate(v), 1);
    ASSERT_EQ(services->launches.size(), 1u);
    const EffectLaunch& e = services->launches[0];
    EXPECT_EQ(e.sourceX, -2);
    EXPECT_EQ(e.sourceY, 3);
    EXPECT_EQ(e.targetX, -2);
    EXPECT_EQ(e.targetY, 3);
    EXPECT_EQ(e.kind, 5);
    EXPECT_EQ(e.art, 53);
    EXPECT_EQ(e.followId, 0);
    EXPECT_EQ(e.owner, 3);
    EXPECT_EQ(e.flags, 8);
    EXPECT_EQ(e.drawMode, 12);
    EXPECT_EQ(e.sound, 17);
    EXPECT_EQ(e.colour, 0);
    EXPECT_EQ(e.trailColour, 0);
    EXPECT_EQ(e.length, 0);
    EXPECT_EQ(e.radius, 32);
    EXPECT_EQ(e.speed, 0);
    EXPECT_EQ(e.life, 0);
    EXPECT_EQ(e.delay, 0);
    EXPECT_EQ(v.resist[0], 110);
    EXPECT_EQ(v.resist[1], 255);
    EXPECT_EQ(v.resist[2], 110);
    EXPECT_EQ(v.resist[3], 110);
    EXPECT_EQ(shield.Activate(v), 0);

    // Disarming ends every effect bound to the vehicle, not only its own.
    g_effectList.Reset();
    auto bind = [](int slot, int unit, int start) {
        auto* fx = new CEffect;
        fx->x = -2;
        fx->y = unit;
        fx->start_time = start;
        fx->end_time = -1;
        g_effectList.slots[slot] = fx;
        fx->id = slot;
        return fx;
    };
    CEffect* own = bind(4, 3, 900);
    CEffect* other = bind(5, 3, 700);
    CEffect* elsewhere = bind(6, 8, 800);
    ASSERT_EQ(shield.Deactivate(v), 1);
    EXPECT_EQ(own->end_time, 910);
    EXPECT_EQ(other->end_time, 710);
    EXPECT_EQ(elsewhere->end_time, -1);
    EXPECT_EQ(v.resist[0], 30);
    EXPECT_EQ(v.resist[1], 205);
    g_effectList.Reset();

    // Running dry or going aboard drops it.
    ASSERT_EQ(shield.Activate(v), 1);
    v.power = 0;
    EXPECT_EQ(shield.Update(v, 2000, 0.02f), 0);
    EXPECT_EQ(shield.active, 0);
    v.power = 100;
    ASSERT_EQ(shield.Activate(v), 1);
    v.SetAboard(1);
    EXPECT_EQ(shield.Update(v, 2000, 0.02f), 0);
    EXPECT_EQ(shield.active, 0);
    EXPECT_EQ(shield.Activate(v), 0);
    g_effectList.Reset();
}

TEST_F(AddOnTest, StealthFieldCloaksAfterItsDelayWithASoundForTheLocalPlayer)
{
    for (const int owner : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "owner " << owner);
        services->sounds.clear();
        services->localPlayer = 1;
        services->scroll = MapPoint{100, 50};
        services->origin = MapPoint{0, 20};
        services->clock = 1000;
        TestVehicle v;
        Ready(v);
        v.player_id = static_cast<uint8_t>(owner);
        v.pos = MapPoint{600, 400};   // screen (500, 370)
        ASSERT_EQ(v.AddModule(214), 1);
        CModule& field = v.slots[1];
        EXPECT_EQ(field.active, 1);
        EXPECT_EQ(field.time, 2000);
        services->clock = 2000;
        field.Update(v, 2000, 0.02f);
        EXPECT_FALSE(v.IsStealthed()) << "not before the delay has passed";
        services->clock = 2001;
        field.Update(v, 2001, 0.02f);
        EXPECT_TRUE(v.IsStealthed());
        EXPECT_EQ(field.time, 3001);
        if (owner == 1) {
            // px = (500 x 500 - 160000) / 640 = 140, py = (370 x 500 - 120000) / 480 = 135.
            ASSERT_EQ(services->sounds.size(), 1u);
            EXPECT_EQ(services->sounds[0], (PlayedSound{19, 0, -(140 + 135) - 1000, -32000, 700}));
        } else {
            EXPECT_TRUE(services->sounds.empty());
        }
        // Something else uncloaks it: cloaked again once its time has passed.
        v.SetStealthed(0);
        services->clock = 3001;
        field.Update(v, 3001, 0.02f);
        EXPECT_FALSE(v.IsStealthed());
        services->clock = 3002;
        field.Update(v, 3002, 0.02f);
        EXPECT_TRUE(v.IsStealthed());
        ASSERT_EQ(field.Deactivate(v), 1);
        EXPECT_FALSE(v.IsStealthed());
    }
}

TEST_F(AddOnTest, SensorTurretTurnsAndGivesItsViewBackExactly)
{
    services->artFrames = 2;
    TestVehicle v;
    Ready(v);
    ASSERT_EQ(v.AddModule(212), 1);
    CModule& dish = v.slots[1];
    ASSERT_NE(v.turretArt, nullptr);
    ASSERT_FALSE(services->animationLoads.empty());
    EXPECT_NE(services->animationLoads.back().path.find("GTRADAR.FLC"), std::string::npos);
    EXPECT_EQ(v.AddModule(100), 0) << "one turret a vehicle";
    for (int cycle = 0; cycle < 3; ++cycle) {
        ASSERT_EQ(dish.Activate(v), 1);
        EXPECT_EQ(v.view_range, 12);
        ASSERT_EQ(dish.Deactivate(v), 1);
        EXPECT_EQ(v.view_range, 6);
    }
    ASSERT_EQ(dish.Activate(v), 1);
    services->clock = 1000;
    // It turns once its time lies before the game clock, not at it.
    dish.time = 1000;
    v.turretHeading = 255;
    const int power = v.power;
    EXPECT_EQ(dish.Update(v, 1000, 0.02f), 0);
    EXPECT_EQ(v.turretHeading, 255);
    EXPECT_EQ(v.power, power);
    dish.time = 999;
    EXPECT_EQ(dish.Update(v, 1000, 0.02f), 1);
    EXPECT_EQ(v.turretHeading, 1);
    EXPECT_EQ(dish.time, 1100);
    EXPECT_EQ(dish.Update(v, 1020, 0.02f), 0);
    EXPECT_EQ(dish.Fire(v, 0, 1020), 0);

    // Removing an armed dish takes its picture, mount and view with it.
    v.turretMount = 128;
    ASSERT_EQ(v.RemoveModule(1), 1);
    EXPECT_EQ(v.turretArt, nullptr);
    EXPECT_EQ(v.turretMount, 0);
    EXPECT_EQ(v.view_range, 6);
    EXPECT_EQ(v.load, 50);
    EXPECT_EQ(v.AddModule(100), 1) << "a gun turret fits again";
}

TEST_F(AddOnTest, AmmoStoreRefillsTheOtherSlotsLowestFirstOneRoundAtATime)
{
    struct Case {
        int store, gun, mg;              // counts before the step
        int wantStore, wantGun, wantMg;
    };
    // Slot 1 a 50 mm gun turret (10 a round, 50 rounds), slot 2 a heavy
    // machine gun (2 a round, 250 rounds), slot 3 the store.
    const Case cases[] = {
        {200, 40, 248, 96, 50, 250},   // ten rounds for 100, then two for 4
        {5, 40, 248, 1, 40, 250},      // too little for a shell: on to the next slot
        {4, 50, 248, 0, 50, 250},      // spent: empty and idle
        {0, 0, 0, 0, 0, 0},            // an empty store does nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "store " << c.store);
        TestVehicle v;
        Ready(v);
        ASSERT_EQ(v.AddModule(118), 1);
        ASSERT_EQ(v.AddModule(102), 1);
        ASSERT_EQ(v.AddModule(215), 1);
        v.slots[1].count = c.gun;
        v.slots[2].count = c.mg;
        CModule& store = v.slots[3];
        store.count = c.store;
        store.active = 1;
        EXPECT_EQ(store.Update(v, 2000, 0.02f), c.store == 0 ? 0 : 1);
        EXPECT_EQ(store.count, c.wantStore);
        EXPECT_EQ(v.slots[1].count, c.wantGun);
        EXPECT_EQ(v.slots[2].count, c.wantMg);
        if (c.store > 0) {
            EXPECT_EQ(store.active, c.wantStore == 0 ? 0 : 1);
        }
    }
    // Modules without a magazine take nothing: an energy turret, and the
    // sensor turret (a count would switch it off for good).
    for (int id : {133, 212}) {
        TestVehicle v;
        Ready(v);
        ASSERT_EQ(v.AddModule(id), 1);
        ASSERT_EQ(v.AddModule(215), 1);
        v.slots[2].Update(v, 2000, 0.02f);
        EXPECT_EQ(v.slots[2].count, 200) << id;
        EXPECT_EQ(v.slots[1].count, -1) << id;
        if (id == 212) {
            EXPECT_EQ(v.slots[1].Activate(v), 1);
        }
    }
}

}  // namespace
