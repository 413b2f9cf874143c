// Vehicles in the table's update pass: driving a route with the whole
// footprint registered, running over enemy warriors, driving into a
// building, flyers climbing over walls and landing, turrets and fixed guns
// aiming and firing, pursuit, targets in the air, circling flyers, a
// delivery truck setting its building down, a truck's load facing and
// going with it, a battle that runs on the same after being stored and
// loaded, and an armed vehicle that comes back armed from a battle or a
// design with its pictures loaded.
#include "units/vehicle.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "engine/archive.h"
#include "modules/module_catalog.h"
#include "support/archive_bytes.h"
#include "support/seed_for_draws.h"
#include "support/vehicle_fixture.h"
#include "units/building.h"
#include "units/headquarters.h"
#include "units/unit_design.h"

namespace {

constexpr int kGyro = 8;              // a flyer
constexpr int kBuildingTruck = 33;
constexpr int kVehicleTruck = 34;
constexpr int kMgTurret = 100;        // turret: range 320, arc 128
constexpr int kFixedMg = 102;         // fixed weapon: range 320, along the hull
constexpr int kGrenadeTurret = 108;   // turret: range 224
constexpr int kBikerTribe = 2;        // its headquarters takes two vehicles

struct VehicleHooks : UnitHooks {
    int local = 0;
    int LocalPlayer() const override { return local; }
    int Controller(int p) const override { return p == 0 ? 0 : 1; }
};

// Module services whose occupancy calls reach the battlefield (a truck
// lifts itself off the grid to set its load down).
class GridServices : public WarriorServices {
public:
    void PlaceUnitRect(const MapRect& rect, int unitId) override { ModuleServices::PlaceUnitRect(rect, unitId); }
    void RemoveUnitRect(const MapRect& rect, int unitId) override { ModuleServices::RemoveUnitRect(rect, unitId); }
};

class VehicleUpdateTest : public VehicleFixture<VehicleHooks> {
protected:
    void SetUp() override
    {
        VehicleFixture::SetUp();
        auto fake = std::make_unique<GridServices>();
        services = fake.get();
        services->clock = s_clock;
        SetModuleServices(std::move(fake));
    }
    // Runs the table's update pass every 20 ms up to `until`, calling `each`
    // after every step until it returns false.
    template <typename Each>
    void Run(int until, Each each)
    {
        for (int now = s_clock + 20; now <= until; now += 20) {
            SetClock(now);
            g_unitTable.UpdateAll(now);
            if (!each(now)) return;
        }
    }
    // The cells of a plane that hold the unit id.
    static std::set<std::pair<int, int>> CellsHolding(int id, bool air)
    {
        std::set<std::pair<int, int>> cells;
        for (int x = 0; x < g_map.GetWidth(); ++x)
            for (int y = 0; y < g_map.GetHeight(); ++y)
                if ((air ? g_map.GetAirUnit(x, y) : g_map.GetGroundUnit(x, y)) == id) cells.insert({x, y});
        return cells;
    }
    // The cells of the vehicle's footprint where it stands.
    static std::set<std::pair<int, int>> FootprintCells(const CUnit& u)
    {
        std::set<std::pair<int, int>> cells;
        const MapRect c = g_map.ToCellRect(u.FootprintRect());
        for (int x = c.left; x <= c.right; ++x)
            for (int y = c.top; y <= c.bottom; ++y) cells.insert({x, y});
        return cells;
    }
    static CVehicle* PutArmed(int id, int player, int chassis, int gun, int cx, int cy)
    {
        CVehicle* v = PutVehicle(id, player, chassis, cx, cy);
        EXPECT_EQ(v->AddModule(gun), 1);
        v->Recalculate();
        return v;
    }
    static bool Arrived(const CVehicle& v) { return v.dest.x == -1 && v.speed == 0.0f; }
    // An unarmed enemy warrior (id 5) at cell (cx, cy), seen by the
    // vehicle's owner, and the vehicle's attack order on it.
    static CWarrior* AttackOrderOn(CVehicle* v, int cx, int cy)
    {
        CWarrior* w = PutWarrior(5, 2, kTestShotgun, cx, cy, false);
        w->RevealTo(v->player_id);
        v->SetAttacking(1);
        v->SetTarget(-2, w->id);
        return w;
    }
};

TEST_F(VehicleUpdateTest, DrivesAroundAWallWithItsWholeFootprintRegistered)
{
    const AsciiMap map = LoadAsciiMap(R"(
        ..............
        ..............
        ..S.....#.....
        ........#.....
        ........#..G..
        ........#.....
        ........#.....
        ..............
        ..............
    )");
    CVehicle* v = PutVehicle(20, 1, kTestSedan, map.start.x, map.start.y);
    ASSERT_EQ(v->SetDest(map.goal.x * kCellPixels, map.goal.y * kCellPixels, 1), 1);
    std::vector<MapPoint> trace;
    bool arrived = false;
    Run(120000, [&](int) {
        EXPECT_EQ(CellsHolding(20, false), FootprintCells(*v));
        EXPECT_TRUE(SamePoint(v->PixelToCell(v->pos.x, v->pos.y), v->cell));
        if (trace.empty() || !SamePoint(trace.back(), v->cell)) trace.push_back(v->cell);
        arrived = Arrived(*v);
        return !arrived && !HasFailure();
    });
    ASSERT_TRUE(arrived);
    // Stopped within 4 pixels of its goal's corner, the engine off.
    EXPECT_TRUE(SamePoint(v->cell, map.goal));
    EXPECT_LT(std::abs(v->pos.x - map.goal.x * kCellPixels), 4);
    EXPECT_LT(std::abs(v->pos.y - map.goal.y * kCellPixels), 4);
    EXPECT_EQ(v->thrust, 0.0f);
    // Over the wall's end: the footprint is two cells wide and tall, its
    // cell the lower right one.
    EXPECT_EQ(DrawRoute(map, trace), JoinRows(PictureRows(R"(
        ..............
        .......****...
        ..S*****#.*...
        ........#.**..
        ........#..G..
        ........#.....
        ........#.....
        ..............
        ..............
    )")));
}

TEST_F(VehicleUpdateTest, RunsOverEnemyWarriorsButNotItsOwn)
{
    const struct {
        const char* name;
        int warriorOwner;
        bool hurt;
    } cases[] = {
        {"an enemy is run over", 2, true},
        {"an own warrior is driven around", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AsciiMap map = LoadAsciiMap(R"(
            ..............
            ..............
            ..............
            ..S....W...G..
            ..............
            ..............
            ..............
        )");
        CVehicle* v = PutVehicle(20, 1, kTestSedan, map.start.x, map.start.y);
        const MapPoint at = map.Find('W');
        CWarrior* w = PutWarrior(5, c.warriorOwner, kTestShotgun, at.x, at.y, false);
        ASSERT_EQ(v->SetDest(map.goal.x * kCellPixels, map.goal.y * kCellPixels, 1), 1);
        bool arrived = false;
        Run(120000, [&](int) {
            arrived = Arrived(*v);
            return !arrived;
        });
        EXPECT_TRUE(arrived);
        EXPECT_EQ(v->cell.x, map.goal.x);
        // Hurt, or killed and gone.
        const CUnit* left = g_unitTable.GetSlot(5);
        EXPECT_EQ(left != w || w->health_curr < w->health_max, c.hurt);
        g_unitTable.ClearAll();
    }
}

TEST_F(VehicleUpdateTest, DrivesIntoABuildingWithRoomForVehicles)
{
    const struct {
        const char* name;
        bool headquarters;   // the Biker headquarters takes vehicles; a plain building none
        bool entered;
    } cases[] = {
        {"headquarters with vehicle places", true, true},
        {"a building without them", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoadAsciiMap(OpenField(20, 14));
        CBuilding* b = nullptr;
        if (c.headquarters) {
            b = CreateHQForTribe(kBikerTribe).release();
        } else {
            b = new CBuilding;
            b->health_max = b->health_curr = 100;
        }
        b->player_id = 1;
        g_unitTable.PutUnitAt(40, b);
        b->SetPos(14 * kCellPixels, 6 * kCellPixels);
        b->last_time = s_clock;
        CVehicle* v = PutVehicle(20, 1, kTestSedan, 3, 6);
        v->SetDest(b->pos.x, b->pos.y, 1);
        EXPECT_EQ(v->dest.x == -2 || v->IsMoving(), true);
        bool done = false;
        Run(60000, [&](int) {
            done = v->IsAboard() || Arrived(*v);
            return !done;
        });
        ASSERT_TRUE(done);
        EXPECT_EQ(v->IsAboard() != 0, c.entered);
        EXPECT_EQ(b->CountVehicles(), c.entered ? 1 : 0);
        if (c.entered) {
            EXPECT_TRUE(CellsHolding(20, false).empty());
        } else {
            // It stops in front of the building, still on its own cells.
            EXPECT_EQ(CellsHolding(20, false), FootprintCells(*v));
            EXPECT_LT(std::abs(v->pos.x - b->pos.x), 5 * kCellPixels);
        }
        g_unitTable.ClearAll();
    }
}

// A unit that is not a building on the goal is a blocker like any other: an
// own warrior on its way somewhere is waited for, and once it has moved off
// the vehicle drives on to its goal instead of stopping short.
TEST_F(VehicleUpdateTest, AnOwnUnitOnTheGoalIsWaitedForNotTakenAsTheEnd)
{
    const AsciiMap map = LoadAsciiMap(R"(
        ..............
        ..............
        ..S........G..
        ..............
        ..............
    )");
    CVehicle* v = PutVehicle(20, 1, kTestSedan, map.start.x, map.start.y);
    ASSERT_EQ(v->SetDest(map.goal.x * kCellPixels, map.goal.y * kCellPixels, 1), 1);
    // On its way down, held where it stands until the vehicle gets there.
    CWarrior* w = PutWarrior(5, 1, kTestShotgun, map.goal.x, map.goal.y, false);
    w->dest = MapPoint{map.goal.x * kCellPixels, (map.goal.y + 2) * kCellPixels};
    w->last_time = 1 << 30;
    ASSERT_TRUE(w->IsMoving());
    bool blocked = false, arrived = false;
    Run(60000, [&](int) {
        if (!blocked && v->speed == 0.0f && std::abs(v->cell.x - map.goal.x) <= 2) {
            blocked = true;
            w->SetPos(map.goal.x * kCellPixels, (map.goal.y + 2) * kCellPixels);
            w->ClearDest();
        }
        arrived = blocked && Arrived(*v);
        return !arrived;
    });
    ASSERT_TRUE(blocked);
    ASSERT_TRUE(arrived);
    EXPECT_TRUE(SamePoint(v->cell, map.goal));
}

TEST_F(VehicleUpdateTest, AFlyerClimbsOverAWallAndLandsAtItsGoal)
{
    const AsciiMap map = LoadAsciiMap(R"(
        ..............
        ..............
        ..............
        ..S...#...G...
        ......#.......
        ..............
    )");
    CVehicle* v = PutVehicle(20, 1, kGyro, map.start.x, map.start.y);
    ASSERT_EQ(v->move_mode, MOVE_FLIGHT);
    ASSERT_EQ(v->SetDest(map.goal.x * kCellPixels, map.goal.y * kCellPixels, 1), 1);
    const MapPoint start = v->pos;
    float highest = 0;
    bool crossedWall = false, landed = false;
    Run(120000, [&](int) {
        highest = std::max(highest, v->speed);
        // Nothing moves it before it is airborne.
        if (highest <= kAirborneSpeed) {
            EXPECT_TRUE(SamePoint(v->pos, start));
        }
        // Airborne it holds the air plane only; below the level the ground plane.
        const bool airborne = v->IsAirborne();
        EXPECT_EQ(CellsHolding(20, airborne), FootprintCells(*v));
        EXPECT_TRUE(CellsHolding(20, !airborne).empty());
        if (v->cell.x == 6) crossedWall = true;
        landed = Arrived(*v) && highest > kAirborneSpeed;
        return !landed && !HasFailure();
    });
    EXPECT_TRUE(crossedWall);
    EXPECT_TRUE(landed);
    EXPECT_GE(highest, 106.0f);
    // It glides down past its goal's corner while it sinks.
    EXPECT_EQ(v->cell.y, map.goal.y);
    EXPECT_GE(v->cell.x, map.goal.x);
    EXPECT_LE(v->cell.x, map.goal.x + 2);
}

// A flyer passes straight over ground units from flight level 106; below
// it the unit under its way sends it to the nearest free place around its
// destination (the spiral starts a cell up and left), and it flies around.
TEST_F(VehicleUpdateTest, AFlyerPassesOverGroundUnitsFromLevelOneHundredSix)
{
    const struct {
        float level;
        bool straight;
    } cases[] = {{105.5f, false}, {106.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        LoadAsciiMap(OpenField(12, 5));
        CVehicle* v = PutVehicle(20, 1, kGyro, 2, 2);
        PutWarrior(5, 1, kTestShotgun, 4, 2, false);
        // Engine off (and kept off) and loaded so that its brakes hold the
        // level: it creeps along with the part of its speed above 96.
        v->modules[0].time = 1 << 30;
        v->thrust = 0.0f;
        v->load = 250;
        v->speed = c.level;
        v->heading = 0;
        const MapPoint goal{10 * kCellPixels, 2 * kCellPixels};
        v->dest = goal;
        bool straight = true;
        Run(s_clock + 200000, [&](int) {
            EXPECT_EQ(v->speed, c.level);
            straight = straight && v->pos.y == goal.y && SamePoint(v->dest, goal);
            return v->cell.x < 6 && !HasFailure();
        });
        EXPECT_GE(v->cell.x, 6);
        EXPECT_EQ(straight, c.straight);
        if (!c.straight) {
            EXPECT_TRUE(SamePoint(v->dest, (MapPoint{9 * kCellPixels, 1 * kCellPixels})));
        }
        g_unitTable.ClearAll();
    }
}

TEST_F(VehicleUpdateTest, ATurretAimsWithinItsArcAndAFixedGunTurnsTheHull)
{
    const struct {
        const char* name;
        int gun;
        bool hullTurns;
    } cases[] = {
        {"turret: the hull stays", kMgTurret, false},
        {"fixed gun: the hull turns to the target", kFixedMg, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoadAsciiMap(OpenField(20, 20));
        services->launchesEx.clear();
        CVehicle* v = PutArmed(20, 1, kTestSedan, c.gun, 5, 5);
        v->SetHeading(0);
        CWarrior* w = AttackOrderOn(v, 5, 12);   // straight below: heading 64
        int firedHull = -1, firedTurret = -1;
        Run(s_clock + 3000, [&](int) {
            if (!services->launchesEx.empty() && firedHull < 0) {
                firedHull = v->heading;
                firedTurret = v->turret_heading;
            }
            return firedHull < 0;
        });
        ASSERT_GE(firedHull, 0) << "never fired";
        const int aim = ApproxAngle256(w->pos.y - v->pos.y, w->pos.x - v->pos.x);
        EXPECT_LT(std::abs(static_cast<int8_t>(firedTurret - aim)), 4);
        EXPECT_EQ(firedHull != 0, c.hullTurns);
        EXPECT_TRUE(SamePoint(v->pos, MapPoint{5 * kCellPixels, 5 * kCellPixels}));   // fired standing
        g_unitTable.ClearAll();
    }
}

TEST_F(VehicleUpdateTest, APursuerStopsInReachAndFires)
{
    LoadAsciiMap(OpenField(45, 10));
    CVehicle* v = PutArmed(20, 1, kTestSedan, kMgTurret, 2, 5);
    CWarrior* w = AttackOrderOn(v, 25, 5);
    bool fired = false;
    Run(s_clock + 60000, [&](int) {
        fired = !services->launchesEx.empty();
        return !fired;
    });
    ASSERT_TRUE(fired);
    const int64_t dx = w->pos.x - v->pos.x, dy = w->pos.y - v->pos.y;
    EXPECT_LE(dx * dx + dy * dy, int64_t(320 + 16) * (320 + 16));
    EXPECT_GT(dx, 200);                 // it went no closer than it had to
    EXPECT_EQ(v->dest.x, -1);           // stopped to fire
    EXPECT_EQ(v->thrust, 0.0f);
    EXPECT_TRUE(v->IsAttacking());

    // The target walks off out of reach: the vehicle sets out again.
    const int before = v->pos.x;
    ASSERT_EQ(w->SetPos(w->pos.x + 15 * kCellPixels, w->pos.y), 1);
    services->launchesEx.clear();
    fired = false;
    Run(s_clock + 60000, [&](int) {
        fired = !services->launchesEx.empty();
        return !fired;
    });
    EXPECT_TRUE(fired);
    EXPECT_GT(v->pos.x, before + 8 * kCellPixels);
}

// The reach to a target unit is (weapon range + its footprint, at least 16)
// squared against the pixel distance: inside it the vehicle fires where it
// stands, outside it drives closer first.
TEST_F(VehicleUpdateTest, ReachAddsTheTargetsFootprintAtLeastSixteen)
{
    struct Case {
        int footprint, distance;
        bool firesStanding;
    } cases[] = {{0, 336, true}, {0, 337, false}, {15, 336, true}, {15, 337, false},
                 {20, 340, true}, {20, 341, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "footprint " << c.footprint << " at " << c.distance);
        LoadAsciiMap(OpenField(30, 10));
        services->launchesEx.clear();
        CVehicle* v = PutArmed(20, 1, kTestSedan, kMgTurret, 3, 5);
        v->SetHeading(0);
        for (int t = 0; t < 1000; t += 20) {   // settles on its place first
            SetClock(s_clock + 20);
            v->Update(s_clock);
        }
        CWarrior* w = AttackOrderOn(v, 14, 5);
        w->footprint = static_cast<uint8_t>(c.footprint);
        w->pos = MapPoint{v->pos.x + c.distance, v->pos.y};
        w->cell = MapPoint{w->pos.x / kCellPixels, w->pos.y / kCellPixels};
        v->SetHeading(0);   // hull and turret point at it already
        const MapPoint start = v->pos;
        MapPoint firedAt{-1, 0};
        // Only the vehicle runs: the warrior stays on its point.
        for (int t = 0; t < 5000 && services->launchesEx.empty(); t += 20) {
            SetClock(s_clock + 20);
            v->Update(s_clock);
            if (!services->launchesEx.empty()) firedAt = v->pos;
        }
        ASSERT_GE(firedAt.x, 0) << "never fired";
        EXPECT_EQ(SamePoint(firedAt, start), c.firesStanding) << firedAt.x;
        g_unitTable.ClearAll();
    }
}

// A standing vehicle's slice re-registers it on the grid when rand(50) is
// 1; a move without a plan waits rand(8) x 50 ms.
TEST_F(VehicleUpdateTest, StandingCheckAndStartDelayDraws)
{
    for (int draw : {0, 1, 2, 49}) {
        LoadAsciiMap(OpenField(20, 10));
        CVehicle* v = PutVehicle(20, 1, kTestSedan, 5, 5);
        const MapPoint c = v->cell;
        g_map.m_groundUnits[MapIndex(c.x, c.y)] = 0;
        g_randomSeed = SeedForDraws({{50, draw}});
        SetClock(s_clock + 20);
        v->Update(s_clock);
        EXPECT_EQ(g_map.GetGroundUnit(c.x, c.y) == 20, draw == 1) << draw;
        g_unitTable.ClearAll();
    }
    for (int draw : {0, 1, 7}) {
        LoadAsciiMap(OpenField(20, 10));
        CVehicle* v = PutVehicle(20, 1, kTestSedan, 5, 5);
        const int before = v->last_time;
        g_randomSeed = SeedForDraws({{8, draw}});
        v->SetDest(12 * kCellPixels, 5 * kCellPixels, 0);
        EXPECT_EQ(v->last_time, before + draw * 50) << draw;
        g_unitTable.ClearAll();
    }
}

// A vehicle asks its slots from the last to the first; the first that fires
// ends the call.
TEST_F(VehicleUpdateTest, TheLastSlotFiresFirst)
{
    LoadAsciiMap(OpenField(20, 10));
    CVehicle* v = PutArmed(20, 1, kTestSedan, kMgTurret, 3, 5);
    AttackOrderOn(v, 8, 5);
    Run(s_clock + 3000, [&](int) { return services->launchesEx.empty(); });
    ASSERT_FALSE(services->launchesEx.empty());   // armed and firing
    int gun = -1;
    for (int i = 0; i < kModuleSlots; ++i)
        if (v->modules[i].id == kMgTurret) gun = i;
    ASSERT_GE(gun, 0);
    ASSERT_LT(gun, kModuleSlots - 1);
    v->modules[gun].time = 0;
    v->modules[kModuleSlots - 1] = v->modules[gun];
    const int before = 0;
    ASSERT_EQ(v->FireModules(1), 1);
    EXPECT_EQ(v->modules[gun].time, before);
    EXPECT_NE(v->modules[kModuleSlots - 1].time, before);
    // The last one reloading, the earlier one fires.
    ASSERT_EQ(v->FireModules(1), 1);
    EXPECT_NE(v->modules[gun].time, before);
}

TEST_F(VehicleUpdateTest, OnlyGunsReachingTheFlightLevelKeepAnAirborneTarget)
{
    const struct {
        const char* name;
        int gun;
        float flyerSpeed;
        bool keeps;
    } cases[] = {
        {"range 224 at an airborne flyer", kGrenadeTurret, 150, false},
        {"range 320 at an airborne flyer", kMgTurret, 150, true},
        {"range 224 at a flyer below the flight level", kGrenadeTurret, 50, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoadAsciiMap(OpenField(20, 20));
        CVehicle* v = PutArmed(20, 1, kTestSedan, c.gun, 5, 5);
        CVehicle* flyer = PutVehicle(21, 2, kGyro, 9, 5);
        flyer->speed = c.flyerSpeed;
        flyer->RevealTo(1);
        v->SetAttacking(1);
        v->SetTarget(-2, flyer->id);
        SetClock(s_clock + 100);
        v->Update(s_clock);
        EXPECT_EQ(v->target.x == -2 && v->target.y == flyer->id && v->IsAttacking(), c.keeps);
        g_unitTable.ClearAll();
    }
}

TEST_F(VehicleUpdateTest, AFlyerWithATurretCirclesItsTargetFiring)
{
    LoadAsciiMap(OpenField(40, 20));
    CVehicle* v = PutArmed(20, 1, kGyro, kMgTurret, 3, 10);
    AttackOrderOn(v, 30, 10);
    bool circling = false;
    Run(s_clock + 60000, [&](int) {
        circling = v->GetMoveBit8() != 0;
        return !circling;
    });
    ASSERT_TRUE(circling);
    EXPECT_FALSE(v->GetMoveBit7());
    EXPECT_TRUE(v->IsAirborne());
    // It goes on firing while it circles.
    const size_t shots = services->launchesEx.size();
    EXPECT_GT(shots, 0u);
    Run(s_clock + 10000, [](int) { return true; });
    EXPECT_GT(services->launchesEx.size(), shots);
    EXPECT_TRUE(v->IsAttacking());
}

// A flyer whose gun is fixed along its hull (arc 0, or 255 as the fixed
// weapons' arc also reads) cannot aim while it circles: it does not start
// circling when it comes within reach, it goes on pursuing.
TEST_F(VehicleUpdateTest, AFlyerWithAFixedGunDoesNotCircle)
{
    for (int arc : {0, 255}) {
        SCOPED_TRACE(arc);
        LoadAsciiMap(OpenField(40, 20));
        CVehicle* v = PutArmed(20, 1, kGyro, kFixedMg, 3, 10);
        v->turret_arc = static_cast<uint8_t>(arc);
        const CWarrior* w = AttackOrderOn(v, 30, 10);
        bool circled = false, inReach = false;
        Run(s_clock + 120000, [&](int) {
            circled = circled || v->GetMoveBit8() != 0;
            inReach = inReach || (v->IsAirborne() && std::abs(v->pos.x - w->pos.x) < 200);
            return true;
        });
        EXPECT_TRUE(inReach);
        EXPECT_FALSE(circled);
        g_unitTable.ClearAll();
    }
}

TEST_F(VehicleUpdateTest, ADeliveryTruckSetsItsBuildingDownAtTheNearestFreePlace)
{
    const AsciiMap map = LoadAsciiMap(R"(
        ..............
        ..............
        ..S...........
        ..............
        .........#....
        ..............
        ..............
    )");
    CVehicle* truck = PutVehicle(20, 1, kBuildingTruck, map.start.x, map.start.y);
    auto* b = new CBuilding;
    b->player_id = 1;
    b->health_max = b->health_curr = 100;
    g_unitTable.PutUnitAt(30, b);
    b->SetAboard(1);
    b->pos = MapPoint{-2, truck->id};
    truck->SetCarryCount(b->id);
    EXPECT_EQ(truck->DeliveryLoad(), b);
    const MapPoint w{9, 4};   // the wall

    // Asked to put it into the wall, the truck picks the nearest free cell.
    truck->SetAttacking(1);
    truck->SetTarget(w.x * kCellPixels + 16, w.y * kCellPixels + 16);
    ASSERT_GE(truck->target.x, 0);
    EXPECT_FALSE(SamePoint(truck->PixelToCell(truck->target.x, truck->target.y), w));
    const MapPoint place = truck->target;
    Run(s_clock + 60000, [&](int) { return g_unitTable.GetSlot(20) != nullptr; });
    EXPECT_EQ(g_unitTable.GetSlot(20), nullptr);   // used up
    EXPECT_FALSE(b->IsAboard());
    EXPECT_EQ(b->pos.x >> 5, place.x >> 5);
    EXPECT_EQ(b->pos.y >> 5, place.y >> 5);
    EXPECT_EQ(g_map.GetGroundUnit(b->cell.x, b->cell.y), 30);
    EXPECT_EQ(services->messages.size(), 0u);       // not the local player's
}

TEST_F(VehicleUpdateTest, CargoFacesWithItsTruckAndGoesWithIt)
{
    LoadAsciiMap(OpenField(16, 10));
    CVehicle* truck = PutVehicle(20, 1, kVehicleTruck, 4, 4);
    CVehicle* gun = PutVehicle(21, 1, kGunPlace, 10, 7);
    gun->SetPos(-1, 0);
    gun->SetAboard(1);
    gun->pos = MapPoint{-2, truck->id};
    truck->SetCarryCount(gun->id);
    ASSERT_EQ(truck->DeliveryLoad(), gun);
    truck->SetHeading(40);
    Run(s_clock + 300, [](int) { return true; });
    EXPECT_EQ(gun->heading, 40);
    EXPECT_EQ(gun->turret_heading, 40);
    EXPECT_TRUE(CellsHolding(21, false).empty());   // aboard: off the grid
    EXPECT_EQ(CellsHolding(20, false), FootprintCells(*truck));

    // The truck is destroyed: its load goes with it in the same step.
    truck->health_curr = 1;
    truck->TakeDamage(0xFF, 0);
    Run(s_clock + 20, [](int) { return true; });
    EXPECT_EQ(g_unitTable.GetSlot(20), nullptr);
    EXPECT_EQ(g_unitTable.GetSlot(21), nullptr);
    EXPECT_TRUE(CellsHolding(20, false).empty());
}

// A skirmish of vehicles and warriors; the battle stored after two seconds
// and loaded again runs on exactly as the original did.
TEST_F(VehicleUpdateTest, AStoredBattleRunsOnTheSameAfterLoading)
{
    LoadAsciiMap(R"(
        ......................
        ......................
        ......................
        ......................
        ..........#...........
        ..........#...........
        ..........#...........
        ......................
    )");
    const auto setUp = [&] {
        g_randomSeed = 77;
        PutArmed(20, 1, kTestSedan, kMgTurret, 3, 2);
        PutArmed(21, 1, kTestSedan, kFixedMg, 3, 6);
        PutVehicle(22, 1, kGyro, 2, 4);
        PutArmed(23, 2, kTestSedan, kMgTurret, 14, 3);
        PutWarrior(5, 2, kTestShotgun, 12, 6);
        PutWarrior(6, 2, kTestShotgun, 13, 1);
        for (int id : {20, 21, 22, 23, 5, 6}) {
            CUnit* u = g_unitTable.GetSlot(id);
            u->vis_flags = 0xFF;
        }
        g_unitTable.GetSlot(20)->SetDest(18 * kCellPixels, 5 * kCellPixels, 1);
        g_unitTable.GetSlot(21)->SetDest(15 * kCellPixels, 2 * kCellPixels, 0);
        g_unitTable.GetSlot(22)->SetDest(19 * kCellPixels, 6 * kCellPixels, 1);
        g_unitTable.GetSlot(23)->SetAttacking(1);
        g_unitTable.GetSlot(23)->SetTarget(-2, 20);
    };
    const auto checksums = [&](int ms) {
        std::vector<uint16_t> sums;
        Run(s_clock + ms, [&](int) {
            uint16_t crc = 0x1D0F;
            for (int id = 1; id <= g_unitTable.GetHighestId(); ++id)
                if (const CUnit* u = g_unitTable.GetSlot(id)) u->SyncChecksum(&crc);
            sums.push_back(crc);
            return true;
        });
        return sums;
    };

    setUp();
    checksums(2000);
    // Store the grid, the units and the generator.
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        for (int id = 1; id <= g_unitTable.GetHighestId(); ++id)
            if (CUnit* u = g_unitTable.GetSlot(id)) {
                ar << static_cast<int32_t>(id);
                ar.WriteObject(u);
            }
        ar << static_cast<int32_t>(0);
        g_map.Serialize(ar);
    }
    const uint32_t seed = g_randomSeed;
    const int clock = s_clock;
    const size_t shotsBefore = services->launchesEx.size();
    const std::vector<uint16_t> original = checksums(8000);
    ASSERT_FALSE(HasFailure());
    // The battle was under way: shots were fired and vehicles moved.
    const size_t shots = services->launchesEx.size() - shotsBefore;
    EXPECT_GT(shots, 0u);
    EXPECT_NE(g_unitTable.GetSlot(20)->cell.x, 3);

    g_unitTable.ClearAll();
    SetClock(clock);
    file.Seek(0);
    {
        CArchive ar(&file, CArchive::load);
        std::vector<std::pair<int, CUnit*>> units;
        for (;;) {
            int32_t id = 0;
            ar >> id;
            if (id == 0) break;
            CUnit* u = ReadUnit(ar);
            ASSERT_NE(u, nullptr);
            units.push_back({id, u});
        }
        g_map.Serialize(ar);
        for (auto [id, u] : units) g_unitTable.PutUnitAt(id, u);
    }
    g_randomSeed = seed;
    EXPECT_EQ(checksums(8000), original);
    EXPECT_EQ(services->launchesEx.size() - shotsBefore - shots, shots);
}

// A vehicle stored with its gun armed, its pictures loaded as the game
// loads them, comes back from a stored battle and from a design with the
// gun's reach and picture, and fires at an enemy in reach.
TEST_F(VehicleUpdateTest, AnArmedVehicleComesBackArmedFromABattleOrADesignAndFires)
{
    const struct {
        const char* name;
        int gun;
        int range;
        bool turret;
    } guns[] = {
        {"machine-gun turret", kMgTurret, 320, true},
        {"grenade turret", kGrenadeTurret, 224, true},
        {"fixed machine gun", kFixedMg, 320, false},
    };
    const auto fromBattle = [](const CVehicle& v) -> CUnit* {
        std::vector<uint8_t> bytes = ArchiveBytes([&](CArchive& ar) { ar.WriteObject(const_cast<CVehicle*>(&v)); });
        CMemFile file;
        file.Attach(bytes.data(), bytes.size());
        CArchive ar(&file, CArchive::load);
        CUnit* u = ReadUnit(ar);
        file.Detach();
        return u;
    };
    const auto fromDesign = [](const CVehicle& v) -> CUnit* {
        const std::vector<uint8_t> bytes = StoreUnitDesign(v);
        return ReadUnitDesign(bytes.data(), bytes.size());
    };
    const struct {
        const char* name;
        std::function<CUnit*(const CVehicle&)> reload;
    } paths[] = {{"battle", fromBattle}, {"design", fromDesign}};

    g_skipModuleArt = 0;
    services->artFrames = 4;
    for (const auto& gun : guns) {
        for (const auto& path : paths) {
            SCOPED_TRACE(std::string(gun.name) + " from a " + path.name);
            LoadAsciiMap(OpenField(24, 10));
            CVehicle* v = PutArmed(20, 1, kTestSedan, gun.gun, 2, 5);
            ASSERT_EQ(v->modules[1].id, gun.gun);
            ASSERT_EQ(v->modules[1].Activate(*v), 1);
            ASSERT_EQ(v->weapon_range, gun.range);
            ASSERT_EQ(v->turret_art != nullptr, gun.turret);
            std::unique_ptr<CUnit> loaded(path.reload(*v));
            g_unitTable.ClearAll();
            ASSERT_TRUE(loaded && IsUnitOfClass(loaded.get(), "CVehicle"));
            auto* back = static_cast<CVehicle*>(loaded.release());
            ASSERT_EQ(g_unitTable.PutUnitAt(20, back), 20);
            back->last_time = s_clock;
            EXPECT_EQ(back->weapon_range, gun.range);
            EXPECT_EQ(back->modules[1].active, 1);
            EXPECT_EQ(back->turret_art != nullptr, gun.turret);

            AttackOrderOn(back, 8, 5);   // 192 pixels off: in reach of every gun
            services->launchesEx.clear();
            bool fired = false;
            Run(s_clock + 10000, [&](int) {
                fired = !services->launchesEx.empty();
                return !fired;
            });
            EXPECT_TRUE(fired) << "never fired";
            g_unitTable.ClearAll();
        }
    }
    g_moduleCatalog.ReleaseAllArt();
}

}  // namespace
