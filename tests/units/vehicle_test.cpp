// The vehicle record: Recalculate with the rank bonus and the owner's voice,
// snapping and cells by footprint, carrying warriors (loading, a full
// vehicle, takeover, unloading), the unload order, the stored layout and
// the power a stored vehicle comes back with.
#include "units/vehicle.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "modules/module_catalog.h"
#include "support/archive_bytes.h"
#include "support/vehicle_fixture.h"
#include "units/unit_orders.h"

namespace {

class FactionHooks : public UnitHooks {
public:
    int faction[kPlayerCount] = {};
    int Faction(int player) const override { return player >= 0 && player < kPlayerCount ? faction[player] : 0; }
};

using VehicleTest = VehicleFixture<FactionHooks>;

TEST_F(VehicleTest, RecalculateRebuildsFromTheChassisWithTheVehicleRankBonus)
{
    const struct {
        uint32_t rank;
        int health, view;
        int resist[4];
    } cases[] = {
        {0, 180, 6, {25, 25, 20, 10}},
        {0x800, 190, 6, {30, 30, 25, 15}},
        {0x1000, 200, 7, {35, 35, 30, 20}},
        {0x1800, 210, 8, {45, 45, 40, 30}},
    };
    for (const auto& c : cases) {
        CVehicle v;
        v.player_id = 1;
        ASSERT_EQ(v.AddModule(kTestSedan), 1);
        v.flags = c.rank;
        v.health_max = 99;
        v.turn_rate = 99;
        v.Recalculate();
        EXPECT_EQ(v.health_max, c.health) << "rank " << c.rank;
        EXPECT_EQ(v.health_curr, c.health);
        EXPECT_EQ(v.view_range, c.view);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(v.resist[i], c.resist[i]) << "kind " << i;
        EXPECT_EQ(v.move_mode, MOVE_TWO_WHEEL);
        EXPECT_EQ(v.turn_rate, 160);
        EXPECT_EQ(v.capacity, 120);
        EXPECT_EQ(v.power, 8000);
        EXPECT_EQ(v.PassengerRoom(), 3);
    }
    // Without a chassis it keeps the default footprint and cannot move.
    CVehicle bare;
    bare.footprint = 0;
    bare.move_mode = MOVE_TWO_WHEEL;
    bare.Recalculate();
    EXPECT_EQ(bare.footprint, 16);
    EXPECT_EQ(bare.move_mode, MOVE_NONE);
    EXPECT_EQ(bare.GetHeight(), 16);
}

TEST_F(VehicleTest, AnAmazonOwnerGivesTheFemaleVoice)
{
    for (int faction = 0; faction <= kMaxClan; ++faction) {
        hooks.faction[3] = faction;
        CVehicle v;
        v.player_id = 3;
        ASSERT_EQ(v.AddModule(kTestSedan), 1);
        v.Recalculate();
        EXPECT_EQ(v.IsFemale() != 0, faction == 5) << "faction " << faction;
    }
}

TEST_F(VehicleTest, SnapsToCellCornersWithAFootprintAndToCentresWithout)
{
    const struct {
        int footprint, x, y, sx, sy;
    } cases[] = {
        {16, 0, 0, 0, 0},      {16, 16, 16, 0, 0},     {16, 17, 17, 32, 32},   {16, 40, -40, 32, -32},
        {16, 47, 49, 32, 64},  {16, -1, 77, -1, 77},   {16, -2, 3, -2, 3},     {0, 40, -40, 48, -48},
        {0, 5, 5, 16, 16},     {0, 63, 64, 48, 80},    {0, -1, 9, -1, 9},
    };
    for (const auto& c : cases) {
        CVehicle v;
        v.footprint = static_cast<uint8_t>(c.footprint);
        const MapPoint s = v.SnapPoint(c.x, c.y);
        EXPECT_EQ(s.x, c.sx) << c.footprint << ": " << c.x << "," << c.y;
        EXPECT_EQ(s.y, c.sy) << c.footprint << ": " << c.x << "," << c.y;
    }
    // Cells count from the footprint's corner, kept on the 24 x 24 field.
    const struct {
        int x, y, cx, cy;
    } cells[] = {{0, 0, 0, 0}, {16, 16, 1, 1}, {15, 47, 0, 1}, {-40, -40, 0, 0}, {5000, 760, 23, 23}};
    CVehicle v;
    for (const auto& c : cells) {
        const MapPoint p = v.PixelToCell(c.x, c.y);
        EXPECT_EQ(p.x, c.cx) << c.x;
        EXPECT_EQ(p.y, c.cy) << c.y;
    }
}

TEST_F(VehicleTest, PassengersBoardUntilTheChassisIsFullAndLeaveOnFreeCells)
{
    CVehicle* v = PutVehicle(20, 1, kTestSedan, 10, 10);
    CWarrior* w[4];
    for (int i = 0; i < 4; ++i) w[i] = PutWarrior(1 + i, 1, kTestShotgun, 2 + 2 * i, 3);
    w[0]->target = MapPoint{100, 100};
    w[0]->dest = MapPoint{200, 200};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w[i]->CanEnter(20), 1);
        ASSERT_EQ(v->LoadPassenger(w[i]->id), 1) << i;
        EXPECT_EQ(w[i]->pos.x, -2);
        EXPECT_EQ(w[i]->pos.y, 20);
        EXPECT_TRUE(w[i]->IsAboard());
        EXPECT_EQ(w[i]->reaction_mode, REACT_HOLD);
        EXPECT_EQ(g_map.GetGroundUnit(2 + 2 * i, 3), 0) << "left the map";
    }
    EXPECT_EQ(w[0]->target.x, -1);
    EXPECT_EQ(w[0]->dest.x, -1);
    EXPECT_EQ(v->carry_counter, 3);
    // Full: the fourth is refused and stays where it is.
    EXPECT_EQ(w[3]->CanEnter(20), 0);
    EXPECT_EQ(v->LoadPassenger(w[3]->id), 0);
    EXPECT_EQ(v->carry_counter, 3);
    EXPECT_EQ(g_map.GetGroundUnit(8, 3), w[3]->id);

    // A counter above the passengers really aboard: 12 attempts place the
    // three, then find nobody and reset the counter.
    v->carry_counter = 5;
    EXPECT_EQ(v->UnloadPassengers(12), 3);
    EXPECT_EQ(v->carry_counter, 0);
    std::set<int> cellsUsed;
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(w[i]->IsAboard());
        EXPECT_EQ(w[i]->reaction_mode, REACT_NORMAL);
        ASSERT_GE(w[i]->pos.x, 0);
        EXPECT_EQ(w[i]->pos.x % kCellPixels, 16) << "a cell centre";
        EXPECT_LE(std::abs(w[i]->cell.x - 10), 2);
        EXPECT_LE(std::abs(w[i]->cell.y - 10), 2);
        EXPECT_EQ(g_map.GetGroundUnit(w[i]->cell.x, w[i]->cell.y), w[i]->id);
        cellsUsed.insert(w[i]->cell.x * 100 + w[i]->cell.y);
    }
    EXPECT_EQ(cellsUsed.size(), 3u);
    EXPECT_EQ(v->UnloadPassengers(12), 0);
}

TEST_F(VehicleTest, UnloadingStopsAfterNAttempts)
{
    CVehicle* v = PutVehicle(20, 1, kTestSedan, 10, 10);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(v->LoadPassenger(PutWarrior(1 + i, 1, kTestShotgun, 2 + i, 3)->id), 1);
    EXPECT_EQ(v->UnloadPassengers(2), 2);
    EXPECT_EQ(v->carry_counter, 1);
    EXPECT_TRUE(g_unitTable.GetSlot(3)->IsAboard()) << "the last one found stays";
    EXPECT_FALSE(g_unitTable.GetSlot(1)->IsAboard()) << "lowest ids leave first";
}

TEST_F(VehicleTest, TheUnloadOrderReachesThePassengers)
{
    CVehicle* v = PutVehicle(20, 1, kTestSedan, 10, 10);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(v->LoadPassenger(PutWarrior(1 + i, 1, kTestShotgun, 2 + i, 3)->id), 1);
    ExecUnload(20, 12, 2);   // not the owner: refused
    EXPECT_EQ(v->carry_counter, 2);
    ExecUnload(20, 12, 1);
    EXPECT_EQ(v->carry_counter, 0);
    EXPECT_FALSE(g_unitTable.GetSlot(2)->IsAboard());
}

TEST_F(VehicleTest, WhoMayBoardAndWhoTakesTheVehicleOver)
{
    const struct {
        const char* name;
        int vehicleOwner;
        bool ownerAlliesWarrior;
        int mayEnter, ownerAfter;
    } cases[] = {
        {"own vehicle", 1, false, 1, 1},
        {"ally's vehicle: taken over", 2, true, 1, 1},
        {"vehicle of a player who is no ally", 2, false, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int p = 1; p < kPlayerCount; ++p) ResetPlayer(p);
        if (c.ownerAlliesWarrior) GetPlayer(2).alliance_mask |= 1u << 1;
        CVehicle* v = PutVehicle(20, c.vehicleOwner, kTestSedan, 10, 10);
        CWarrior* w = PutWarrior(1, 1, kTestShotgun, 3, 3);
        EXPECT_EQ(w->CanEnter(20), c.mayEnter);
        if (c.mayEnter) {
            ASSERT_EQ(v->LoadPassenger(1), 1);
        }
        EXPECT_EQ(v->player_id, c.ownerAfter);
        EXPECT_EQ(v->health_max, 180) << "Recalculated for the new owner";
        g_unitTable.ClearAll();
    }
    // A chassis without places takes nobody.
    CVehicle* gun = PutVehicle(21, 1, kGunPlace, 10, 10);
    EXPECT_EQ(PutWarrior(1, 1, kTestShotgun, 3, 3)->CanEnter(21), 0);
    EXPECT_EQ(gun->LoadPassenger(1), 0);
}

TEST_F(VehicleTest, AWarriorSentIntoItsVehicleBoardsIt)
{
    CVehicle* v = PutVehicle(20, 1, kTestSedan, 10, 10);
    CWarrior* w = PutWarrior(1, 1, kTestShotgun, 5, 9);
    ASSERT_EQ(w->SetDest(v->pos.x, v->pos.y, 1), 1);
    for (int t = 0; t < 300 && !w->IsAboard(); ++t) {
        SetClock(s_clock + 1000);
        w->Update(s_clock);
    }
    EXPECT_TRUE(w->IsAboard());
    EXPECT_EQ(w->pos.x, -2);
    EXPECT_EQ(v->carry_counter, 1);
}

TEST_F(VehicleTest, StoredLayoutAndRoundTrip)
{
    CVehicle v;
    v.player_id = 2;
    ASSERT_EQ(v.AddModule(kTestSedan), 1);
    v.Recalculate();
    v.chassis_counter = 0x01020304;
    v.turret_counter = 5;
    v.heading = 0x11;
    v.turret_heading = 0x33;
    v.power = 7000;
    v.speed = 1.5f;
    v.thrust = -2.0f;
    v.ClearWaypoints();
    v.waypoints[0] = 0x0605;
    const std::vector<uint8_t> bytes = StoreBytes(v);
    // The vehicle's own tail: counters, hull, turn rate, turret, arc,
    // capacity, load, power, power capacity, weapon range, speed, thrust,
    // resistances, waypoints.
    const std::vector<uint8_t> tail = {
        0x04, 0x03, 0x02, 0x01, 0x05, 0x00, 0x00, 0x00,                    // counters
        0x11, 160, 0x33, 0, 120, 50,                                        // six bytes (no armed turret)
        0x58, 0x1B, 0x00, 0x00, 0x40, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 7000, 8000, 0
        0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0xC0,                    // 1.5f, -2.0f
        25, 25, 20, 10,                                                     // resistances
        0x05, 0x06, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00,
        0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00,
    };
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - static_cast<long>(tail.size()), bytes.end()), tail);

    CVehicle back;
    ASSERT_TRUE(LoadBytes(bytes, back));
    EXPECT_EQ(back.modules[0].id, kTestSedan);
    EXPECT_EQ(back.chassis_counter, 0x01020304);
    EXPECT_EQ(back.turret_heading, 0x33);
    EXPECT_EQ(back.power, 7000);
    EXPECT_EQ(back.speed, 1.5f);
    EXPECT_EQ(back.thrust, -2.0f);
    EXPECT_EQ(back.turn_rate, 160) << "rebuilt by Recalculate";
    EXPECT_EQ(back.health_max, 180);
    EXPECT_EQ(back.waypoints[0], 0x0605);
    EXPECT_EQ(StoreBytes(back), bytes);
}

// A module the vehicle refuses when its slots are installed again after
// loading leaves without anything of the others: its removal once took off
// what they had added (a second chassis, here one of the chassis's class
// with an empty slot's id as a damaged record had it, the first one's move
// mode, health and view; a second turret the first one's weight), and the
// record then stored other bytes than it was read from.
TEST_F(VehicleTest, AModuleRefusedOnLoadingTakesNothingOffTheOthers)
{
    constexpr int kTurret = 100;       // weight 30
    constexpr int kOtherTurret = 105;  // weight 45: room for both, but one turret a vehicle
    CModule emptyIdSedan = g_moduleCatalog.Prototype(kTestSedan);
    emptyIdSedan.id = 0;
    const struct {
        const char* what;
        std::vector<int> fitted;
        CModule added;        // into the next slot
        size_t refusedSlot;   // whichever of the two the checks refuse
        int load;
    } cases[] = {
        {"second chassis", {kTestSedan}, emptyIdSedan, 1, 50},
        {"second turret", {kTestSedan, kTurret}, g_moduleCatalog.Prototype(kOtherTurret), 1, 95},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CVehicle v;
        v.player_id = 1;
        for (int id : c.fitted) ASSERT_EQ(v.AddModule(id), 1);
        v.Recalculate();
        v.modules[c.fitted.size()] = c.added;

        CVehicle back;
        ASSERT_TRUE(LoadBytes(StoreBytes(v), back));
        EXPECT_EQ(back.modules[c.refusedSlot].id, 0);
        EXPECT_STREQ(back.modules[c.refusedSlot].ClassName(), "CModule");
        EXPECT_EQ(back.health_max, 180);
        EXPECT_EQ(back.move_mode, MOVE_TWO_WHEEL);
        EXPECT_EQ(back.view_range, 6);
        EXPECT_EQ(back.turn_rate, 160);
        EXPECT_EQ(back.load, c.load);
        const std::vector<uint8_t> stored = StoreBytes(back);
        CVehicle again;
        ASSERT_TRUE(LoadBytes(stored, again));
        EXPECT_EQ(StoreBytes(again), stored);
    }
}

// A new vehicle starts with a full power store; a stored one comes back
// with what it had, also when its energy guns had drained it.
TEST_F(VehicleTest, AStoredVehicleComesBackWithItsPowerEvenWhenDrained)
{
    CVehicle fresh;
    ASSERT_EQ(fresh.AddModule(kTestSedan), 1);
    fresh.Recalculate();
    EXPECT_EQ(fresh.power, 8000);
    for (const int32_t power : {0, 1, 7999, 8000}) {
        CVehicle v;
        ASSERT_EQ(v.AddModule(kTestSedan), 1);
        v.Recalculate();
        v.power = power;
        CVehicle back;
        ASSERT_TRUE(LoadBytes(StoreBytes(v), back));
        EXPECT_EQ(back.power, power);
        EXPECT_EQ(back.power_max, 8000);
    }
}

// A loaded vehicle goes on with every value it was stored with: what its
// modules would give it afresh and the speed factor of the ground it stood
// on when it last moved, which putting it back on the battlefield would
// measure anew.
TEST_F(VehicleTest, ALoadedVehicleKeepsItsStoredValuesAndSpeedFactor)
{
    CVehicle* v = PutVehicle(12, 1, kTestSedan, 4, 4);
    v->turn_rate = 99;
    v->health_max = 150;
    v->view_range = 2;
    v->capacity = 70;
    v->resist[1] = 3;
    v->move_rate = 37;   // no ground here gives this
    v->modules[0].count = 5;
    const std::vector<uint8_t> bytes = StoreBytes(*v);

    auto* back = new CVehicle;
    ASSERT_TRUE(LoadBytes(bytes, *back));
    g_unitTable.PutUnitAt(12, back);
    EXPECT_EQ(back->turn_rate, 99);
    EXPECT_EQ(back->health_max, 150);
    EXPECT_EQ(back->view_range, 2);
    EXPECT_EQ(back->capacity, 70);
    EXPECT_EQ(back->resist[1], 3);
    EXPECT_EQ(back->move_rate, 37);
    EXPECT_EQ(back->modules[0].count, 5);
    EXPECT_EQ(back->pos.x, 4 * kCellPixels);
    EXPECT_EQ(StoreBytes(*back), bytes);
    // Moving on measures the ground again.
    back->SetPos(6 * kCellPixels, 4 * kCellPixels);
    EXPECT_NE(back->move_rate, 37);
}

TEST_F(VehicleTest, CopiesAreWholeAndOwnTheirColourTables)
{
    CVehicle v;
    v.player_id = 1;
    ASSERT_EQ(v.AddModule(kTestSedan), 1);
    v.Recalculate();
    v.heading = 40;
    v.speed = 3.0f;
    v.carry_counter = 2;
    CVehicle copy;
    copy.Assign(v);
    EXPECT_EQ(copy.modules[0].id, kTestSedan);
    EXPECT_EQ(copy.heading, 40);
    EXPECT_EQ(copy.speed, 3.0f);
    EXPECT_EQ(copy.turn_rate, 160);
    EXPECT_EQ(copy.carry_counter, 2);
    CWarrior w;
    copy.Assign(w);   // not a vehicle: nothing
    EXPECT_EQ(copy.modules[0].id, kTestSedan);
}

}  // namespace
