// Vehicle armour: what each plate adds, the capacity test, which armours go
// together, and the clamping of the stat bytes.
#include "families/vehicle_armour.h"

#include <gtest/gtest.h>

#include <vector>

#include "modules/module_catalog.h"
#include "support/module_fakes.h"
#include "support/test_vehicle.h"

namespace {

class ArmourTest : public ::testing::Test {
protected:
    void SetUp() override { g_moduleCatalog.Fill(); }
    // A roomy vehicle with middling resistances and health.
    static void Ready(TestVehicle& v)
    {
        v.id = 3;
        v.capacity = 200;
        v.load = 50;
        v.health_max = 100;
        for (uint8_t& r : v.resist) r = 100;
    }
    ScopedModuleServices services;
};

// The armour classes as the game defines them: id, class, price, weight,
// impact, explosive, energy, toxin.
struct ArmourWant {
    int id;
    const char* className;
    int price, weight, resist[4];
};
const ArmourWant kArmourTable[] = {
    {200, "CModPlasmetArmor", 250, 10, {15, 15, 10, 10}},
    {201, "CModReflecArmor", 750, 5, {0, 0, 50, 50}},
    {202, "CModCrysteelArmor", 500, 25, {25, 25, 10, 10}},
    {203, "CModDiamondweaveArmor", 1500, 15, {35, 35, 20, 20}},
    {204, "CModStripallArmor", 50, -15, {-75, -75, -75, -75}},
};

TEST_F(ArmourTest, EveryArmourAddsItsWeightAndResistancesAndIsNeverArmed)
{
    for (const ArmourWant& a : kArmourTable) {
        SCOPED_TRACE(a.className);
        TestVehicle v;
        Ready(v);
        CModule& proto = g_moduleCatalog.Prototype(a.id);
        EXPECT_STREQ(proto.ClassName(), a.className);
        EXPECT_TRUE(proto.IsKindOf("CModuleVehArmor"));
        EXPECT_EQ(proto.count, -1);
        EXPECT_EQ(proto.active, 0);
        EXPECT_EQ(proto.GetPrice(), a.price);
        EXPECT_EQ(proto.GetClan(), 0);
        EXPECT_EQ(proto.GetMaxCount(), -1);
        ASSERT_EQ(v.AddModule(a.id), 1);
        EXPECT_EQ(v.load, 50 + a.weight);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(v.resist[k], 100 + a.resist[k]) << "resistance " << k;
        EXPECT_EQ(v.health_max, a.id == 204 ? 80 : 100);
        CModule& slot = v.slots[0];
        EXPECT_EQ(slot.Activate(v), 0);
        EXPECT_EQ(slot.Deactivate(v), 0);
        EXPECT_EQ(slot.AddCount(), 0);
        EXPECT_EQ(slot.count, -1);
        EXPECT_EQ(slot.IsWeapon(), 0);

        // Removing a regular armour takes it all off again; the strip
        // armour's loss stays.
        ASSERT_EQ(v.RemoveModule(0), 1);
        EXPECT_EQ(v.load, a.id == 204 ? 35 : 50);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(v.resist[k], a.id == 204 ? 25 : 100);
        EXPECT_EQ(v.health_max, a.id == 204 ? 80 : 100);
    }
}

TEST_F(ArmourTest, PlasmetFitsUpToTheCapacityAndSetsTheTribeFirst)
{
    TestVehicle fits;
    Ready(fits);
    fits.load = 190;
    EXPECT_EQ(fits.AddModule(200), 1);
    EXPECT_EQ(fits.load, 200);

    TestVehicle over;
    Ready(over);
    over.load = 191;
    EXPECT_EQ(over.AddModule(200), 0);
    EXPECT_EQ(over.load, 191);
    EXPECT_EQ(over.resist[0], 100);
    EXPECT_EQ(over.slots[0].id, 0);

    // The tribe step runs before the exclusion test and stays when that
    // refuses (armour belongs to no tribe: the tribe stays 0).
    TestVehicle owned;
    Ready(owned);
    owned.clan_id = 4;
    ASSERT_EQ(owned.AddModule(200), 1);
    EXPECT_EQ(owned.clan_id, 4);
}

TEST_F(ArmourTest, OnlyTheFourRegularArmoursExcludeOneAnother)
{
    struct Case {
        std::vector<int> fitted;   // installed first, all accepted
        int next;
        int accepted;
    };
    const Case cases[] = {
        {{200}, 201, 0},        // regular after regular
        {{203}, 203, 0},        // the same regular twice
        {{202}, 204, 0},        // strip after regular
        {{204}, 200, 1},        // regular after strip
        {{204}, 204, 1},        // two strips
        {{204, 204}, 203, 1},   // regular after two strips
        {{204, 201}, 202, 0},   // still only one regular
    };
    for (const Case& c : cases) {
        TestVehicle v;
        Ready(v);
        for (int id : c.fitted) ASSERT_EQ(v.AddModule(id), 1);
        SCOPED_TRACE(testing::Message() << "then " << c.next);
        const std::vector<int> before(std::begin(v.resist), std::end(v.resist));
        const int load = v.load, health = v.health_max;
        EXPECT_EQ(v.AddModule(c.next), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(v.load, load);
            EXPECT_EQ(v.health_max, health);
            for (int k = 0; k < 4; ++k) EXPECT_EQ(v.resist[k], before[k]);
        }
    }
}

TEST_F(ArmourTest, StatBytesStayWithinAByte)
{
    // Strip armour on a vehicle with health 15 and resistances below 75.
    TestVehicle weak;
    Ready(weak);
    weak.health_max = 15;
    weak.load = 10;
    for (uint8_t& r : weak.resist) r = 40;
    ASSERT_EQ(weak.AddModule(204), 1);
    EXPECT_EQ(weak.health_max, 0);
    EXPECT_EQ(weak.load, 0);
    for (uint8_t r : weak.resist) EXPECT_EQ(r, 0);

    // Reflec on energy 250 caps at 255; removing it takes 50 off 255.
    TestVehicle strong;
    Ready(strong);
    strong.resist[2] = 250;
    ASSERT_EQ(strong.AddModule(201), 1);
    EXPECT_EQ(strong.resist[2], 255);
    ASSERT_EQ(strong.RemoveModule(0), 1);
    EXPECT_EQ(strong.resist[2], 205);
}

}  // namespace
