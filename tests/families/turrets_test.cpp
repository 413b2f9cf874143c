// Turrets and fixed weapons: installing, arming and what one shot launches.
#include "families/turrets.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/gamemath.h"
#include "engine/palette.h"
#include "modules/module_catalog.h"
#include "support/module_fakes.h"
#include "support/test_vehicle.h"
#include "units/unit_table.h"

namespace {

// Each test gets a fresh fixture, so services, a member, exists before SetUp uses it and is still
// there during TearDown. The module catalogue, the unit table and g_skipModuleArt are globals that
// outlive a test, which is why they are put back by hand here.
class GunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_moduleCatalog.Fill();
        // Pictures stay cached in the catalogue after first use. A picture left by an earlier test
        // would make the load counts in TurretPictureLoadsOnceWithTheTurretLoaderOptions come out
        // too low.
        g_moduleCatalog.ReleaseAllArt();
        g_skipModuleArt = 0;
        // Arming times are counted from this clock: a gun with an interval of 600 is first ready
        // at 1600, and an energy weapon at 1500. Changing 1000 breaks the literal times in the
        // tests below.
        services->clock = 1000;
    }
    void TearDown() override
    {
        g_unitTable.ClearAll();
        g_moduleCatalog.ReleaseAllArt();
    }
    // A vehicle that can carry anything: id 3 at (200, 200), footprint 20,
    // height 10, heading 0, mobile.
    static void Ready(TestVehicle& v)
    {
        // The id comes back as the owner of a shot, and as the 3 in the muzzle flash's source (-2,
        // 3).
        v.id = 3;
        v.pos = MapPoint{200, 200};
        v.footprint = 20;
        v.height = 10;
        // 255 is the largest value that fits the eight bits the install tests cast capacity to, so
        // weight stops an install only where a test raises load or lowers capacity.
        v.capacity = 255;
        v.move_mode = 0;
        // Far above the 250 that one shot of laser 133 costs, so power decides the outcome only in
        // the test that lowers it.
        v.power = 100000;
    }
    // Puts a unit in the table at id with the given class and footprint.
    template <class U>
    static U* Place(U* u, int id, MapPoint at, int footprint)
    {
        u->health_curr = 50;
        u->footprint = static_cast<uint8_t>(footprint);
        // The unit goes into the table with position {-1, 0} and receives its real position only
        // after PutUnitAt returns, so that call never sees the point passed in.
        u->pos = MapPoint{-1, 0};
        g_unitTable.PutUnitAt(id, u);
        u->pos = at;
        return u;
    }
    ScopedModuleServices services;
};

// Expected values for the plain launch that is the shot's own hit. The names differ a little from
// the effect's: mode is compared with drawMode and trail with length.
struct HitWant {
    int art, flags, mode, sound, trail, radius, life, delay;
    int damage[4];
};
// Expected values for the first extended launch. rise is subtracted from the carrier's y, head and
// tail are red, green and blue parts passed to MakePixel16, and a spread above 0 turns delay into
// the lower end of a range.
struct ShotWant {
    int kind, art, offset, rise, flags, mode, sound;
    int head[3], tail[3];
    int trail, radius, speed, life, delay, spread;
    int accuracyGround, accuracyMachine;
    int damage[4];
};
// launches counts the plain effects (hits, a chained fire, a muzzle flash) and shots the extended
// ones. Id 104 has 3 and 2: two hits and a flash, then two shots. Id 112 has 2 and 1 with hitIndex
// 1, because its fire is launched before the hit.
struct GunCase {
    int id;
    int launches, shots;
    int hitIndex;       // which launch is the shot's own hit
    bool extends;       // range + the target's footprint
    int firstBarrelY;   // the first shot's offset at heading 0
    // This is -1 in every row except 132, which expects the hull's own heading of 0.
    int heading;        // the shot's heading at hull heading 0
    HitWant hit;
    ShotWant shot;
    int flashArt, flashSound;
};

// Hits used by more than one row are named here. Flags appear in hex in some rows and in decimal
// in others, so 0x40 here and 64 in kFixedMgHit are the same value.
constexpr HitWant kMgHit{0, 0x40, 0, -1, 2, 15, 2500, 5000, {0, 0, 0, 0}};
constexpr HitWant kLaserHit{10, 0, 12, -1, 0, 15, 2500, 5000, {0, 0, 0, 0}};
constexpr HitWant kSeekerHit{21, 16, 0, 20, 0, 31, 2500, 12000, {0, 25, 0, 0}};
// Equal to kMgHit except for the delay of 8000, which matches the 8000 life of the shots in rows
// 102 and 104.
constexpr HitWant kFixedMgHit{0, 64, 0, -1, 2, 15, 2500, 8000, {0, 0, 0, 0}};
// 2144 is 0x860, so this is field for field the hit written out in row 138. A change to one does
// not reach the other.
constexpr HitWant kFixedFlameHit{15, 2144, 8, -1, 1, 15, 4000, 10000, {0, 0, 2, 0}};

// Footprint 20 and height 10: launch offsets 3 fp = 60, 2 fp = 40, 4 fp = 80.
// clang-format off
const GunCase kGunCases[] = {
    // Turrets.
    {100, 1, 1, 0, true, 0, -1, kMgHit, {1, 0, 60, 10, 0, 0, 63, {255, 255, 128}, {255, 200, 0}, 3, 1, 450, 5000, 0, 0, 6, 6, {5, 0, 0, 0}}, 0, 0},
    {101, 2, 2, 0, true, 3, -1, {0, 0x40, 0, -1, 2, 15, 2500, 8000, {0, 0, 0, 0}}, {1, 0, 60, 10, 0, 0, 63, {255, 255, 128}, {200, 100, 0}, 3, 1, 450, 8000, 0, 0, 6, 6, {5, 0, 0, 0}}, 0, 0},
    {105, 1, 1, 0, true, 0, -1, kMgHit, {1, 0, 60, 10, 0, 0, 64, {255, 255, 128}, {255, 200, 0}, 3, 1, 450, 5000, 0, 0, 6, 6, {5, 0, 0, 0}}, 0, 0},
    {106, 1, 1, 0, true, 0, -1, kMgHit, {1, 0, 60, 10, 0, 0, 66, {255, 255, 0}, {255, 200, 0}, 3, 1, 450, 5000, 0, 0, 6, 6, {6, 0, 0, 0}}, 0, 0},
    {109, 5, 5, 0, true, 0, -1, {0, 0, 0, -1, 0, 15, 2500, 6000, {0, 0, 0, 0}}, {1, 0, 60, 10, 0, 0, 43, {255, 200, 120}, {255, 120, 0}, 5, 1, 450, 6000, 100, 0, 8, 8, {6, 0, 0, 0}}, 0, 0},
    {108, 1, 1, 0, true, 0, -1, {21, 0x810, 0, 20, 0, 31, 2500, 10000, {15, 15, 0, 0}}, {5, 38, 0, 20, 0x82, 0, 56, {0, 0, 0}, {0, 0, 0}, 0, 4, 200, 10000, 100, 0, 6, 6, {0, 0, 0, 0}}, 0, 0},
    {111, 1, 1, 0, true, 0, -1, {4, 0x10, 0, 25, 0, 31, 2500, 10000, {0, 25, 0, 0}}, {6, 31, 60, 10, 0, 0, 105, {0, 0, 0}, {0, 0, 0}, 6, 12, 300, 8000, 50, 0, 6, 10, {50, 50, 0, 0}}, 0, 0},
    {112, 2, 1, 1, true, 0, -1, {4, 0x10, 0, 25, 0, 63, 2000, 10000, {0, 25, 0, 0}}, {6, 31, 60, 10, 0, 0, 92, {0, 0, 0}, {0, 0, 0}, 6, 12, 300, 10000, 0, 0, 6, 10, {0, 25, 25, 0}}, 0, 0},
    {118, 1, 1, 0, true, 0, -1, {2, 0x10, 0, 21, 0, 13, 2500, 7000, {0, 10, 0, 0}}, {2, 0, 60, 10, 0, 0, 42, {255, 255, 0}, {255, 120, 0}, 4, 2, 440, 7000, 0, 0, 8, 10, {10, 10, 0, 0}}, 0, 0},
    {119, 1, 1, 0, true, 0, -1, {4, 0x10, 0, 22, 0, 15, 2500, 7000, {0, 15, 0, 0}}, {2, 0, 60, 10, 0, 0, 50, {255, 255, 0}, {255, 120, 0}, 5, 2, 440, 7000, 0, 0, 6, 8, {15, 15, 0, 0}}, 0, 0},
    {120, 1, 1, 0, true, 0, -1, {4, 0x10, 0, 22, 0, 31, 2500, 10000, {0, 20, 0, 0}}, {2, 0, 60, 10, 0, 0, 45, {255, 220, 0}, {240, 80, 0}, 6, 2, 375, 10000, 0, 0, 6, 8, {30, 20, 0, 0}}, 0, 0},
    {128, 1, 1, 0, true, 0, -1, {10, 0x10, 12, -1, 0, 15, 2500, 6000, {0, 0, 50, 0}}, {4, 0, 40, 14, 0, 0, 120, {64, 255, 64}, {0, 160, 0}, 3, 1, 600, 6000, 100, 0, 12, 12, {0, 100, 50, 0}}, 0, 0},
    {138, 1, 1, 0, true, 0, -1, {15, 0x860, 8, -1, 1, 15, 4000, 10000, {0, 0, 2, 0}}, {7, 35, 80, 20, 0, 8, 71, {0, 0, 0}, {0, 0, 0}, 9, 6, 250, 8000, 100, 100, 10, 10, {0, 0, 25, 0}}, 0, 0},
    {139, 1, 1, 0, true, 0, -1, {16, 0x820, 8, 25, 0, 31, 6000, 25000, {0, 0, 2, 0}}, {5, 56, 0, 20, 2, 0, 117, {0, 0, 0}, {0, 0, 0}, 0, 4, 200, 25000, 100, 0, 6, 6, {0, 0, 40, 0}}, 0, 0},
    {133, 1, 1, 0, true, 0, -1, kLaserHit, {3, 0, 60, 18, 0, 0, 79, {128, 255, 255}, {0, 128, 128}, 15, 1, 600, 5000, 0, 0, 10, 10, {0, 0, 25, 0}}, 0, 0},
    {134, 1, 1, 0, true, 0, -1, kLaserHit, {3, 0, 60, 18, 0, 0, 80, {128, 255, 255}, {0, 128, 128}, 20, 1, 600, 5000, 0, 0, 10, 10, {0, 0, 50, 0}}, 0, 0},
    {147, 1, 1, 0, true, 0, -1, kLaserHit, {3, 0, 60, 18, 0, 0, 79, {128, 255, 128}, {0, 128, 0}, 15, 1, 600, 5000, 0, 0, 12, 12, {0, 0, 30, 0}}, 0, 0},
    {148, 1, 1, 0, true, 0, -1, kLaserHit, {3, 0, 60, 18, 0, 0, 80, {128, 255, 128}, {0, 128, 0}, 20, 1, 600, 5000, 0, 0, 12, 12, {0, 0, 60, 0}}, 0, 0},
    {140, 1, 1, 0, true, 0, -1, {8, 0, 0, -1, 0, 15, 1500, 5000, {0, 0, 0, 0}}, {5, 59, 60, 10, 0, 0, 115, {64, 64, 64}, {64, 64, 64}, 3, 1, 250, 5000, 0, 0, 8, 8, {20, 0, 0, 0}}, 0, 0},
    {141, 2, 1, 1, true, 0, -1, {4, 0x810, 0, 25, 0, 31, 2000, 15000, {0, 0, 40, 0}}, {5, 61, 40, 20, 2, 8, 117, {0, 0, 0}, {0, 0, 0}, 0, 4, 180, 15000, 200, 0, 6, 6, {0, 0, 0, 0}}, 0, 0},
    {131, 3, 3, 0, true, -10, -1, kSeekerHit, {6, 30, 60, 10, 10, 0, 102, {0, 0, 0}, {0, 0, 0}, 6, 12, 250, 12000, 100, 0, 8, 8, {25, 0, 0, 0}}, 0, 0},
    {144, 1, 1, 0, true, 0, -1, {26, 2080, 12, -1, 0, 31, 10000, 10000, {0, 0, 0, 3}}, {7, 65, 80, 20, 0, 12, 74, {0, 0, 0}, {0, 0, 0}, 8, 5, 250, 8000, 100, 0, 10, 10, {0, 0, 0, 10}}, 0, 0},
    // Fixed weapons.
    {102, 2, 1, 0, false, 0, -1, kFixedMgHit, {1, 0, 60, 10, 0, 0, -1, {255, 255, 0}, {200, 100, 0}, 3, 1, 450, 8000, 0, 0, 6, 6, {5, 0, 0, 0}}, 39, 63},
    {103, 2, 1, 0, false, 0, -1, {2, 0, 0, -1, 2, 15, 2500, 5000, {0, 0, 0, 0}}, {1, 0, 60, 10, 0, 0, -1, {255, 255, 0}, {200, 100, 0}, 3, 1, 450, 5000, 0, 0, 6, 6, {0, 6, 0, 0}}, 39, 67},
    {104, 3, 2, 0, false, 10, -1, kFixedMgHit, {1, 0, 60, 10, 0, 0, -1, {255, 255, 128}, {200, 100, 0}, 3, 1, 450, 8000, 0, 0, 6, 6, {5, 0, 0, 0}}, 40, 63},
    {107, 2, 1, 0, false, 0, -1, {0, 64, 0, -1, 2, 15, 2500, 5000, {0, 0, 0, 0}}, {1, 0, 60, 10, 0, 0, -1, {255, 255, 128}, {200, 100, 0}, 3, 1, 450, 5000, 0, 0, 6, 6, {5, 0, 0, 0}}, 39, 64},
    {110, 1, 1, 0, false, 0, -1, {21, 2064, 0, 20, 0, 31, 2500, 10000, {15, 15, 0, 0}}, {5, 38, 32, 20, 130, 0, 56, {0, 0, 0}, {0, 0, 0}, 0, 4, 200, 10000, 100, 0, 6, 6, {0, 0, 0, 0}}, 0, 0},
    {113, 1, 1, 0, false, 0, -1, {4, 16, 0, 25, 0, 31, 2500, 10000, {0, 25, 0, 0}}, {6, 31, 60, 10, 0, 0, 105, {0, 0, 0}, {0, 0, 0}, 6, 12, 300, 10000, 0, 0, 6, 10, {50, 50, 0, 0}}, 0, 0},
    {114, 2, 1, 1, false, 0, -1, {4, 16, 0, 25, 0, 63, 2000, 10000, {0, 25, 0, 0}}, {6, 31, 60, 10, 0, 0, 92, {0, 0, 0}, {0, 0, 0}, 6, 12, 300, 10000, 0, 0, 6, 10, {0, 25, 25, 0}}, 0, 0},
    {116, 1, 1, 0, false, 0, -1, kFixedFlameHit, {7, 35, 80, 0, 0, 8, 71, {0, 0, 0}, {0, 0, 0}, 9, 6, 250, 10000, 0, 50, 10, 10, {0, 0, 25, 0}}, 0, 0},
    {117, 2, 2, 0, false, 10, -1, kFixedFlameHit, {7, 35, 80, 0, 0, 8, -1, {0, 0, 0}, {0, 0, 0}, 9, 6, 250, 10000, 200, 100, 10, 10, {0, 0, 25, 0}}, 0, 0},
    {132, 3, 3, 0, true, -10, 0, kSeekerHit, {6, 30, 60, 10, 10, 0, 102, {0, 0, 0}, {0, 0, 0}, 6, 12, 250, 12000, 100, 0, 8, 8, {25, 0, 0, 0}}, 0, 0},
};
// clang-format on

TEST_F(GunTest, EveryGunFiresAtAVehicleAndAtTheGround)
{
    RandomSeedGuard keep;
    g_randomSeed = 1234;
    for (const GunCase& c : kGunCases) {
        for (const bool atVehicle : {true, false}) {
            SCOPED_TRACE(testing::Message() << "id " << c.id << (atVehicle ? " at a vehicle" : " at the ground"));
            // All rows share one fixture, so whatever the previous pass recorded has to go.
            // Restarting the effect ids at 1 is what lets followId be compared with hitIndex + 1.
            g_unitTable.ClearAll();
            services->launches.clear();
            services->launchesEx.clear();
            services->draws.clear();
            services->nextEffectId = 1;
            // The footprint of 24 differs from the carrier's 20, so a range extended by the wrong
            // unit's footprint would show up.
            auto* target = Place(new TestVehicle, 5, MapPoint{400, 300}, 24);
            TestVehicle v;
            Ready(v);
            ASSERT_EQ(v.AddModule(c.id), 1);
            CModule& gun = v.slots[0];
            ASSERT_EQ(gun.Activate(v), 1);
            // Read after arming, because a vehicle with no armed gun has a weaponRange of 0.
            const int range = v.weaponRange;
            // A target with x = -2 names a unit by its id in y, so {-2, 5} is the vehicle placed
            // above. The ground point differs from that vehicle's position, so mixing up the two
            // cases cannot pass unnoticed.
            v.target = atVehicle ? MapPoint{-2, 5} : MapPoint{420, 310};
            const MapPoint aim = atVehicle ? target->pos : MapPoint{420, 310};
            // gun.time is the earliest moment at which the gun may fire; one tick sooner is
            // refused.
            ASSERT_EQ(gun.Fire(v, 1, gun.time), 1);

            // The sizes are asserted rather than expected, since the lines below index into both
            // lists.
            ASSERT_EQ(services->launches.size(), static_cast<size_t>(c.launches));
            ASSERT_EQ(services->launchesEx.size(), static_cast<size_t>(c.shots));
            const EffectLaunch& hit = services->launches[static_cast<size_t>(c.hitIndex)];
            EXPECT_EQ(hit.kind, 5);
            // Source and target are the same point and the speed is 0: a hit stays where it is
            // put.
            EXPECT_EQ(hit.targetX, hit.sourceX);
            EXPECT_EQ(hit.targetY, hit.sourceY);
            EXPECT_EQ(hit.art, c.hit.art);
            EXPECT_EQ(hit.flags, c.hit.flags);
            EXPECT_EQ(hit.drawMode, c.hit.mode);
            EXPECT_EQ(hit.sound, c.hit.sound);
            EXPECT_EQ(hit.length, c.hit.trail);
            EXPECT_EQ(hit.radius, c.hit.radius);
            EXPECT_EQ(hit.speed, 0);
            EXPECT_EQ(hit.life, c.hit.life);
            // In each row this delay is at least as long as the shot's life: 5000 against 5000 for
            // id 100, 10000 against 8000 for id 111. Keep that relation when adding a row, so that
            // the hit is still waiting when its shot ends.
            EXPECT_EQ(hit.delay, c.hit.delay);
            EXPECT_TRUE(std::equal(hit.damage, hit.damage + 4, c.hit.damage));

            const EffectLaunchEx& shot = services->launchesEx[0];
            EXPECT_EQ(shot.followId, c.hitIndex + 1);   // the hit's id
            EXPECT_EQ(shot.owner, 3);
            EXPECT_EQ(shot.sourceX, 200);
            // For id 101 this is 200 - 10 + 3 = 193, and for id 131 it is 200 - 10 - 10 = 180.
            EXPECT_EQ(shot.sourceY, 200 - c.shot.rise + c.firstBarrelY);
            EXPECT_EQ(shot.offset, c.shot.offset);
            // Id 100 reaches 320 + 24 = 344 against the vehicle and 320 against the ground. Id
            // 102, whose row has extends false, keeps 320 in both cases.
            EXPECT_EQ(shot.range, range + (atVehicle && c.extends ? 24 : 0));
            EXPECT_EQ(shot.kind, c.shot.kind);
            EXPECT_EQ(shot.art, c.shot.art);
            EXPECT_EQ(shot.flags, c.shot.flags);
            EXPECT_EQ(shot.drawMode, c.shot.mode);
            EXPECT_EQ(shot.sound, c.shot.sound);
            EXPECT_EQ(shot.colour, MakePixel16(c.shot.head[0], c.shot.head[1], c.shot.head[2]));
            EXPECT_EQ(shot.trailColour, MakePixel16(c.shot.tail[0], c.shot.tail[1], c.shot.tail[2]));
            EXPECT_EQ(shot.length, c.shot.trail);
            EXPECT_EQ(shot.radius, c.shot.radius);
            EXPECT_EQ(shot.speed, c.shot.speed);
            EXPECT_EQ(shot.life, c.shot.life);
            // The upper end is exclusive: id 138 has delay 100 and spread 100, so 100 to 199
            // passes. The first recorded draw must have been asked for exactly the spread, which a
            // range check on the result alone would not prove.
            if (c.shot.spread > 0) {
                EXPECT_GE(shot.delay, c.shot.delay);
                EXPECT_LT(shot.delay, c.shot.delay + c.shot.spread);
                ASSERT_FALSE(services->draws.empty());
                EXPECT_EQ(services->draws[0], c.shot.spread);
            } else {
                EXPECT_EQ(shot.delay, c.shot.delay);
            }
            // The accuracy depends on how the target is held: a unit id takes the machine value, a
            // map point the ground value. Id 111 gives 10 and 6.
            EXPECT_EQ(shot.accuracy, atVehicle ? c.shot.accuracyMachine : c.shot.accuracyGround);
            EXPECT_TRUE(std::equal(shot.damage, shot.damage + 4, c.shot.damage));
            EXPECT_EQ(shot.heading, c.heading);
            // Guns with several shots or an offset barrel may shift their aim and are checked in
            // the tests further down. For the rest the shot keeps the target as held, {-2, 5} for
            // a vehicle, while the hit gets the resolved point (400, 300).
            if (c.shots == 1 && c.firstBarrelY == 0) {
                // One shot at the target as held, its hit where it resolves.
                EXPECT_EQ(shot.targetX, v.target.x);
                EXPECT_EQ(shot.targetY, v.target.y);
                EXPECT_EQ(hit.sourceX, aim.x);
                EXPECT_EQ(hit.sourceY, aim.y);
            }
            if (c.flashArt != 0) {
                // The flash is launched after the hits, so it is the last entry whether the gun
                // has one hit (102) or two (104).
                const EffectLaunch& flash = services->launches.back();
                EXPECT_EQ(flash.sourceX, -2);   // bound to the vehicle
                EXPECT_EQ(flash.sourceY, 3);
                EXPECT_EQ(flash.targetX, aim.x);
                EXPECT_EQ(flash.targetY, aim.y);
                EXPECT_EQ(flash.kind, 5);
                EXPECT_EQ(flash.art, c.flashArt);
                EXPECT_EQ(flash.flags, 8);
                EXPECT_EQ(flash.sound, c.flashSound);
                EXPECT_EQ(flash.radius, 15);
                EXPECT_EQ(flash.life, 2000);
                EXPECT_EQ(flash.delay, 0);
            }
        }
    }
}

// Checks the catalogue figures through their effects as well as through the getters: weight by the
// change in load, range by arming, and interval by firing twice.
TEST_F(GunTest, CatalogueNumbersOfEveryGun)
{
    // interval is in clock units, and a magazine of -1 marks an energy weapon, which draws on the
    // carrier's power instead of rounds.
    struct Numbers {
        int id, clan, price, weight, range, interval, magazine, reload;
    };
    // clang-format off
    const Numbers rows[] = {
        {100, 0, 1000, 30, 320, 600, 250, 2}, {101, 6, 2000, 35, 320, 600, 125, 4}, {105, 0, 1500, 45, 384, 500, 240, 3},
        {106, 0, 1750, 50, 384, 550, 180, 4}, {109, 0, 1250, 50, 320, 1500, 30, 10}, {108, 0, 1800, 50, 224, 1500, 30, 10},
        {111, 0, 6000, 70, 512, 5000, 9, 200}, {112, 0, 9000, 85, 448, 5000, 6, 200}, {118, 0, 3250, 60, 512, 2500, 50, 10},
        {119, 0, 4500, 70, 576, 3500, 40, 15}, {120, 0, 6500, 100, 640, 4000, 60, 25}, {128, 0, 7500, 65, 448, 5000, -1, 0},
        {138, 6, 1000, 55, 192, 3000, 30, 15}, {139, 6, 2500, 70, 384, 4500, 12, 100}, {133, 1, 3000, 40, 480, 2000, -1, 0},
        {134, 1, 4000, 50, 480, 3000, -1, 0}, {147, 4, 4000, 40, 576, 2500, -1, 0}, {148, 4, 6000, 50, 576, 3500, -1, 0},
        {140, 5, 800, 60, 448, 2000, 50, 5}, {141, 5, 2500, 75, 384, 4500, 18, 100},
        {102, 0, 750, 20, 320, 600, 250, 2}, {103, 0, 875, 25, 320, 750, 200, 3}, {104, 0, 1100, 30, 320, 650, 250, 4},
        {107, 0, 1350, 30, 384, 500, 240, 3}, {110, 0, 1350, 30, 224, 1500, 40, 10}, {113, 0, 5000, 55, 512, 5000, 8, 200},
        {114, 0, 7500, 65, 448, 5000, 6, 200}, {116, 0, 1000, 30, 160, 3000, 30, 15}, {117, 0, 2500, 45, 160, 5000, 20, 40},
        {132, 1, 6000, 55, 512, 5000, 5, 200}, {131, 1, 7500, 75, 576, 5000, 6, 200}, {144, 3, 1500, 65, 192, 3000, 30, 20},
    };
    // clang-format on
    for (const Numbers& n : rows) {
        SCOPED_TRACE(n.id);
        CModule proto = g_moduleCatalog.Prototype(n.id);
        EXPECT_EQ(proto.GetClan(), n.clan);
        EXPECT_EQ(proto.GetPrice(), n.price);
        EXPECT_EQ(proto.GetMaxCount(), n.magazine);
        EXPECT_EQ(proto.count, n.magazine);
        EXPECT_EQ(proto.GetReloadCost(), n.reload);
        EXPECT_EQ(proto.IsWeapon(), 1);
        TestVehicle v;
        Ready(v);
        // Starting from 10 instead of 0 shows that the weight is added, not assigned: id 100 must
        // give 40.
        v.load = 10;
        ASSERT_EQ(v.AddModule(n.id), 1);
        EXPECT_EQ(v.load, 10 + n.weight);
        if (n.magazine < 0) {
            EXPECT_EQ(v.slots[0].AddCount(), 0);   // energy: never reloaded
        }
        ASSERT_EQ(v.slots[0].Activate(v), 1);
        EXPECT_EQ(v.weaponRange, n.range);
        // A gun with a magazine waits a full interval after arming, so id 100 is ready at 1600. An
        // energy weapon waits a flat 500 whatever its interval, so id 133 is ready at 1500 and not
        // at 3000.
        EXPECT_EQ(v.slots[0].time, 1000 + (n.magazine < 0 ? 500 : n.interval));
        // This point is about 424 away from the carrier, beyond the range of many of these guns,
        // yet Fire must still return 1. Fire does not refuse a target for its distance, so nothing
        // here may rely on it to do so.
        v.target = MapPoint{500, 500};
        ASSERT_EQ(v.slots[0].Fire(v, 0, v.slots[0].time), 1);
        const int fired = v.slots[0].time;
        // The refused call must leave the ready time alone, or the next call at exactly fired
        // would fail too. The interval then runs from the time passed to Fire: id 100 fired at
        // 2200 is ready again at 2800.
        EXPECT_EQ(v.slots[0].Fire(v, 0, fired - 1), 0);   // cooling down
        EXPECT_EQ(v.slots[0].Fire(v, 0, fired), 1);
        EXPECT_EQ(v.slots[0].time, fired + n.interval);
    }
}

TEST_F(GunTest, TurretInstallRefusals)
{
    // A second turret, by picture or (art skipped) by the slots.
    for (const int skip : {0, 1}) {
        SCOPED_TRACE(skip);
        g_skipModuleArt = skip;
        services->artFrames = 4;
        // Without this the second pass could find the picture cached by the first, and turretArt
        // would not stay null with art skipped.
        g_moduleCatalog.ReleaseAllArt();
        TestVehicle v;
        Ready(v);
        ASSERT_EQ(v.AddModule(100), 1);
        EXPECT_EQ(v.turretArt != nullptr, skip == 0);
        EXPECT_EQ(v.AddModule(118), 0);
        EXPECT_EQ(v.AddModule(139), 0);   // the flame drum is a turret too
        // A refused turret must leave no trace in the next slot, which the fixed weapon then
        // needs.
        EXPECT_EQ(v.slots[1].id, 0);
        EXPECT_EQ(v.AddModule(102), 1);   // a fixed weapon still fits
        // Removing the turret also clears turretArt. If it stayed set, the next turret would be
        // refused as a second one.
        ASSERT_EQ(v.RemoveModule(0), 1);
        EXPECT_EQ(v.turretArt, nullptr);
        EXPECT_EQ(v.AddModule(118), 1);
    }
    g_skipModuleArt = 0;

    // The rows pin the order of the install checks. Without a mount the tribe stays 0, so the
    // mount is looked at first; a load that is too heavy still leaves tribe 6 behind, so the tribe
    // is set before the weight is compared. A vehicle already in tribe 2 keeps it.
    struct Case {
        int mount, capacity, load, clan;
        bool accepted;
        int clanAfter;
    };
    // The dual machine gun weighs 35 and belongs to tribe 6.
    const Case cases[] = {
        {0, 100, 65, 0, true, 6},     // load + weight equal to capacity
        {0, 100, 66, 0, false, 6},    // one past: refused, the tribe stays set
        {0, 100, 66, 2, false, 2},
        {255, 255, 0, 0, false, 0},   // no mount
        {0, 255, 240, 0, false, 6},
    };
    for (const Case& c : cases) {
        TestVehicle v;
        Ready(v);
        v.turretMount = static_cast<uint8_t>(c.mount);
        v.capacity = static_cast<uint8_t>(c.capacity);
        // In the last row 240 + 35 = 275, which would wrap to 19 in eight bits and seem to fit
        // under 255. The sum has to be compared before it is narrowed.
        v.load = static_cast<uint8_t>(c.load);
        v.clan_id = static_cast<uint8_t>(c.clan);
        EXPECT_EQ(v.AddModule(101), c.accepted ? 1 : 0) << c.load;
        EXPECT_EQ(v.clan_id, c.clanAfter);
        EXPECT_EQ(v.load, c.accepted ? c.load + 35 : c.load);
    }
    // Removal never takes the load below 0.
    TestVehicle v;
    Ready(v);
    ASSERT_EQ(v.AddModule(100), 1);
    // Id 100 weighs 30, so plain subtraction from 5 would give -25; the load has to stop at 0.
    v.load = 5;
    // A value left over from firing, to show that removal resets the counter.
    v.turretCounter = 77;
    ASSERT_EQ(v.RemoveModule(0), 1);
    EXPECT_EQ(v.load, 0);
    EXPECT_EQ(v.turretCounter, 0);
    EXPECT_EQ(v.turretMount, 0);
}

TEST_F(GunTest, FixedWeaponRefusesAnImmobileCarrierOnlyWhenInstalled)
{
    TestVehicle v;
    Ready(v);
    // 250 + 55 = 305 exceeds the capacity of 255. The refusal still sets the tribe, as it does for
    // turrets.
    v.load = 250;
    v.clan_id = 0;
    EXPECT_EQ(v.AddModule(132), 0);   // too heavy, but an Enforcer now
    EXPECT_EQ(v.clan_id, 1);
    v.load = 0;
    v.move_mode = MOVE_NONE;
    EXPECT_EQ(v.AddModule(102), 0);
    v.move_mode = 0;
    ASSERT_EQ(v.AddModule(102), 1);
    EXPECT_EQ(v.load, 20);
    v.move_mode = MOVE_NONE;   // the carrier stopped moving for good
    // Mobility is a condition for installing only. If removal tested it as well, a carrier that
    // has stopped for good could never get rid of the weapon or its weight of 20.
    EXPECT_EQ(v.RemoveModule(0), 1);
    EXPECT_EQ(v.load, 0);
    EXPECT_EQ(v.slots[0].id, 0);
}

// Covers a module that is already armed when it is put on a vehicle: the carrier's derived values
// must be rebuilt from it, while its own ready time is kept.
TEST_F(GunTest, ArmedCopyReappliesRangeAndMountAndTrimsItsCount)
{
    TestVehicle v;
    Ready(v);
    CModule saved = g_moduleCatalog.Prototype(119);
    saved.active = 1;
    // More than the 40 rounds the magazine holds, so the reinstall has something to trim.
    saved.count = 99;
    saved.time = 5000;
    v.last_time = 100;
    // Written straight into the slot, past AddModule and Activate, so the vehicle has neither the
    // range nor the mount value until ReinstallModules runs.
    v.slots[0] = saved;
    ReinstallModules(v, v.slots);
    EXPECT_EQ(v.weaponRange, 576);
    EXPECT_EQ(v.turretMount, 128);
    EXPECT_EQ(v.slots[0].count, 40);
    // Arming afresh would give 1000 + 3500 = 4500. The kept 5000 shows that the saved cooldown is
    // not restarted.
    EXPECT_EQ(v.slots[0].time, 5000);
    // The catapult's mount value is 0.
    TestVehicle w;
    Ready(w);
    ASSERT_EQ(w.AddModule(141), 1);
    ASSERT_EQ(w.slots[0].Activate(w), 1);
    // 0 is also what a disarmed vehicle shows, so turretMount cannot tell whether this gun is
    // armed; weaponRange can.
    EXPECT_EQ(w.turretMount, 0);
    EXPECT_EQ(w.weaponRange, 384);
}

TEST_F(GunTest, LastRoundDisarmsAndAnEmptyGunStaysUnarmed)
{
    // One turret and one fixed weapon, since both kinds must follow the same rules for their last
    // round.
    for (const int id : {100, 102}) {
        SCOPED_TRACE(id);
        TestVehicle v;
        Ready(v);
        ASSERT_EQ(v.AddModule(id), 1);
        CModule& gun = v.slots[0];
        gun.count = 1;
        ASSERT_EQ(gun.Activate(v), 1);
        // x = -1 means that no target is held. The refusal must come before a round is taken,
        // because here that would be the last one.
        v.target = MapPoint{-1, 0};
        EXPECT_EQ(gun.Fire(v, 1, gun.time), 0);   // no target: nothing spent
        EXPECT_EQ(gun.count, 1);
        v.target = MapPoint{300, 300};
        EXPECT_EQ(gun.Fire(v, 2, gun.time), 0);   // only modes 0 and 1
        ASSERT_EQ(gun.Fire(v, 0, gun.time), 1);
        // Spending the last round disarms the gun within the same Fire call, which also takes the
        // range and mount value off the vehicle.
        EXPECT_EQ(gun.count, 0);
        EXPECT_EQ(gun.active, 0);
        EXPECT_EQ(v.weaponRange, 0);
        EXPECT_EQ(v.turretMount, 0);
        // The time is well past any cooldown, so it is the disarmed state that stops this shot.
        EXPECT_EQ(gun.Fire(v, 0, gun.time + 10000), 0);
        EXPECT_EQ(gun.Activate(v), 0);
        // AddCount returns 1 when a round went in. One round is enough to arm again, but the gun
        // does not arm itself; Activate has to be called.
        EXPECT_EQ(gun.AddCount(), 1);
        EXPECT_EQ(gun.Activate(v), 1);
    }
}

// Arming and firing have different power limits: arming needs the full cost of 250, while an armed
// laser fires on whatever is left above 0.
TEST_F(GunTest, LaserWithTooLittlePowerFiresOnceThenRefusesToArm)
{
    TestVehicle v;
    Ready(v);
    ASSERT_EQ(v.AddModule(133), 1);
    CModule& laser = v.slots[0];
    EXPECT_EQ(laser.count, -1);
    v.power = 249;
    EXPECT_EQ(laser.Activate(v), 0);   // one shot costs 250
    v.power = 250;
    ASSERT_EQ(laser.Activate(v), 1);
    EXPECT_EQ(laser.time, 1500);
    // Power drops below the cost after arming. The shot still goes off and takes what there is, so
    // 100 becomes 0 and not -150, and the laser then disarms.
    v.power = 100;
    v.target = MapPoint{300, 300};
    ASSERT_EQ(laser.Fire(v, 1, 1500), 1);
    EXPECT_EQ(v.power, 0);
    EXPECT_EQ(laser.active, 0);
    // The count of -1 is a marker, not a number of rounds, so a shot must not lower it.
    EXPECT_EQ(laser.count, -1);
    EXPECT_EQ(v.weaponRange, 0);
    EXPECT_EQ(laser.Activate(v), 0);
    v.power = 1000;
    ASSERT_EQ(laser.Activate(v), 1);
    // The laser is armed and long past its cooldown, which leaves the missing power as the one
    // reason for the refusal.
    v.power = 0;
    EXPECT_EQ(laser.Fire(v, 1, 100000), 0);   // no power, no shot
}

// A chain is launched from its end, because an effect needs the id of the one it starts. The fire
// gets id 1, the explosion follows with id 2 and names 1, and the shot names 2. In play they run
// the other way: shot, explosion, fire.
TEST_F(GunTest, BurningChainsLinkFireExplosionAndShot)
{
    for (const int id : {141, 112, 114}) {
        SCOPED_TRACE(id);
        services->launches.clear();
        services->launchesEx.clear();
        services->nextEffectId = 1;
        TestVehicle v;
        Ready(v);
        ASSERT_EQ(v.AddModule(id), 1);
        ASSERT_EQ(v.slots[0].Activate(v), 1);
        v.target = MapPoint{320, 240};
        ASSERT_EQ(v.slots[0].Fire(v, 1, v.slots[0].time), 1);
        ASSERT_EQ(services->launches.size(), 2u);
        const EffectLaunch& fire = services->launches[0];
        const EffectLaunch& blast = services->launches[1];
        EXPECT_EQ(fire.art, 16);
        EXPECT_EQ(fire.flags, 0x820);
        EXPECT_EQ(fire.drawMode, 8);
        EXPECT_EQ(fire.radius, 31);
        EXPECT_EQ(fire.life, 6000);
        EXPECT_EQ(fire.delay, 15000);
        EXPECT_EQ(fire.damage[2], 2);
        // 0 means that nothing follows, so the chain ends at the fire. The ids restart at 1, which
        // keeps them apart from this 0.
        EXPECT_EQ(fire.followId, 0);
        EXPECT_EQ(fire.sourceX, 320);
        EXPECT_EQ(fire.sourceY, 240);
        EXPECT_EQ(blast.followId, 1);   // starts the fire
        // No size check precedes this line; at() throws if no shot was recorded, where [] would
        // read past the end.
        EXPECT_EQ(services->launchesEx.at(0).followId, 2);   // starts the explosion
    }
}

TEST_F(GunTest, DualBarrelsAreOffsetByTheHeading)
{
    // half is each barrel's distance from the centre line. movesAim tells whether the target point
    // shifts along with the barrel, which keeps the two shots parallel, or both barrels aim at the
    // same point.
    struct Case {
        int id, half;
        bool movesAim;
    };
    for (const Case c : {Case{101, 3, true}, Case{104, 10, false}, Case{117, 10, true}}) {
        // A quarter turn is 64, so these are straight ahead, a quarter and an eighth. The last
        // gives an offset with both an x and a y part.
        for (const int heading : {0, 64, 32}) {
            SCOPED_TRACE(testing::Message() << c.id << " heading " << heading);
            services->launches.clear();
            services->launchesEx.clear();
            services->nextEffectId = 1;
            TestVehicle v;
            Ready(v);
            v.heading = heading;
            ASSERT_EQ(v.AddModule(c.id), 1);
            ASSERT_EQ(v.slots[0].Activate(v), 1);
            v.target = MapPoint{400, 300};
            ASSERT_EQ(v.slots[0].Fire(v, 1, v.slots[0].time), 1);
            ASSERT_EQ(services->launchesEx.size(), 2u);
            const EffectLaunchEx& a = services->launchesEx[0];
            const EffectLaunchEx& b = services->launchesEx[1];
            int ox = 0, oy = c.half;
            // The expected offset goes through the same fixed-point rotation about (0, 0), so any
            // rounding matches. The second barrel is rotated on its own below and not taken as the
            // negative of the first.
            RotatePointFixed(&ox, &oy, 0, 0, heading);
            const int rise = c.id == 117 ? 0 : 10;
            EXPECT_EQ(a.sourceX, 200 + ox);
            EXPECT_EQ(a.sourceY, 200 - rise + oy);
            int px = 0, py = -c.half;
            RotatePointFixed(&px, &py, 0, 0, heading);
            EXPECT_EQ(b.sourceX, 200 + px);
            EXPECT_EQ(b.sourceY, 200 - rise + py);
            // This check does not depend on the rotation helper. After a quarter turn the barrels
            // lie side by side along x, 6 apart for id 101 and 20 for the other two.
            if (heading == 64) {
                EXPECT_EQ(std::abs(a.sourceX - b.sourceX), 2 * c.half);
            }
            if (c.movesAim) {
                // For id 101 at heading 0 the barrels aim at (400, 303) and (400, 297), and the
                // first hit moves along with its shot.
                EXPECT_EQ(a.targetX, 400 + ox);
                EXPECT_EQ(a.targetY, 300 + oy);
                EXPECT_EQ(b.targetX, 400 + px);
                EXPECT_EQ(services->launches[0].sourceX, 400 + ox);
            } else {
                EXPECT_EQ(a.targetX, 400);
                EXPECT_EQ(b.targetY, 300);
            }
            // Each barrel's shot starts its own hit; sharing one would leave the second hit
            // without anything to start it.
            EXPECT_EQ(a.followId, 1);
            EXPECT_EQ(b.followId, 2);
            EXPECT_EQ(v.slots[0].count, v.slots[0].GetMaxCount() - 1);   // one round for both
        }
    }
}

TEST_F(GunTest, SeekerSalvoAndShotgunPellets)
{
    for (const int id : {131, 132}) {
        SCOPED_TRACE(id);
        services->launches.clear();
        services->launchesEx.clear();
        TestVehicle v;
        Ready(v);
        // The expected offsets below lie purely along y, which holds at heading 0 only.
        v.heading = 0;
        ASSERT_EQ(v.AddModule(id), 1);
        ASSERT_EQ(v.slots[0].Activate(v), 1);
        v.target = MapPoint{400, 300};
        ASSERT_EQ(v.slots[0].Fire(v, 1, v.slots[0].time), 1);
        const int delays[] = {100, 300, 500};
        const int offsets[] = {-10, 0, 10};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(services->launchesEx[i].delay, delays[i]);
            // 190 is 200 less the rise of 10, so the three seekers start at y 180, 190 and 200.
            EXPECT_EQ(services->launchesEx[i].sourceY, 190 + offsets[i]);
            EXPECT_EQ(services->launchesEx[i].targetY, 300);   // seeks the target itself
            // The shots converge on y 300, but their hits keep the spread and sit at 290, 300 and
            // 310.
            EXPECT_EQ(services->launches[i].sourceY, 300 + offsets[i]);
            EXPECT_EQ(services->launches[i].owner, 0);
        }
        EXPECT_EQ(v.slots[0].count, v.slots[0].GetMaxCount() - 1);   // one salvo
    }
    services->launchesEx.clear();
    // The five pellets are matched with hit ids 1 to 5, so the ids used up by the salvos above
    // have to be forgotten first.
    services->nextEffectId = 1;
    TestVehicle v;
    Ready(v);
    ASSERT_EQ(v.AddModule(109), 1);
    ASSERT_EQ(v.slots[0].Activate(v), 1);
    v.target = MapPoint{400, 300};
    ASSERT_EQ(v.slots[0].Fire(v, 1, v.slots[0].time), 1);
    const int delays[] = {100, 150, 200, 250, 300};
    // Only the first pellet carries the gun's sound; the others have -1, so one pull is heard once
    // and not five times.
    const int sounds[] = {43, -1, -1, -1, -1};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(services->launchesEx[i].delay, delays[i]);
        EXPECT_EQ(services->launchesEx[i].sound, sounds[i]);
        EXPECT_EQ(services->launchesEx[i].followId, i + 1);
    }
    EXPECT_EQ(v.slots[0].count, 29);
}

// turretCounter is 0 when idle. A shot sets it to 1, Update advances it while the gun cools down,
// and it returns to 0 once the gun is ready.
TEST_F(GunTest, FiringCounterRunsWhileTheTurretCoolsDown)
{
    TestVehicle v;
    Ready(v);
    ASSERT_EQ(v.AddModule(118), 1);
    CModule& gun = v.slots[0];
    ASSERT_EQ(gun.Activate(v), 1);
    EXPECT_EQ(gun.time, 1000 + 2500);   // a full interval after arming
    v.target = MapPoint{300, 300};
    ASSERT_EQ(gun.Fire(v, 1, 3500), 1);
    EXPECT_EQ(v.turretCounter, 1);
    EXPECT_EQ(gun.Update(v, 3600, 0.1f), 1);
    // 1 + 100 = 101: the update comes 100 clock units after the shot at 3500.
    EXPECT_EQ(v.turretCounter, 101);
    // 3500 + 2500 = 6000 is the exact ready time, so the boundary itself already counts as ready.
    gun.Update(v, 6000, 0.1f);   // ready again
    EXPECT_EQ(v.turretCounter, 0);
    // An update must not start the counter by itself; only a shot moves it off 0.
    gun.Update(v, 6000, 0.1f);
    EXPECT_EQ(v.turretCounter, 0);   // stays idle
}

// Id 139 is refused beside another turret, yet its class record names the fixed weapon's base.
// Code that looks for turrets by asking IsKindOf would therefore misjudge it.
TEST_F(GunTest, FlameDrumRecordNamesTheFixedWeaponBase)
{
    const ModuleClass* drum = FindModuleClass("CMod55Drum");
    ASSERT_NE(drum, nullptr);
    ASSERT_NE(drum->base, nullptr);
    EXPECT_STREQ(drum->base->name, "CModuleWeapon");
    EXPECT_TRUE(g_moduleCatalog.Prototype(139).IsKindOf("CModuleWeapon"));
    // The lookup goes by the exact string, so the doubled C at the start is part of the name and
    // must stay.
    EXPECT_NE(FindModuleClass("CCModCybLaserTurretHvy"), nullptr);
}

TEST_F(GunTest, TurretPictureLoadsOnceWithTheTurretLoaderOptions)
{
    services->artFrames = 13;
    services->dataDir = "D";
    TestVehicle v;
    Ready(v);
    ASSERT_EQ(v.AddModule(111), 1);
    ASSERT_EQ(services->animationLoads.size(), 1u);
    EXPECT_EQ(services->animationLoads[0].path, "D\\Units\\Art\\GTMISSL.FLC");
    EXPECT_EQ(services->animationLoads[0].directions, 13);
    EXPECT_EQ(services->animationLoads[0].flags, 0x31);
    ASSERT_EQ(v.RemoveModule(0), 1);
    // Removal drops the vehicle's pointer but not the catalogue's copy, so the second install must
    // not load again.
    ASSERT_EQ(v.AddModule(111), 1);
    EXPECT_EQ(services->animationLoads.size(), 1u);   // loaded once
    TestVehicle w;
    Ready(w);
    // A second vehicle is needed because v still carries its turret. The cache goes by module and
    // not by file name, so 112 loads the file again and the two vehicles hold different pictures.
    ASSERT_EQ(w.AddModule(112), 1);   // the same file, its own copy
    EXPECT_EQ(services->animationLoads.size(), 2u);
    EXPECT_NE(w.turretArt, v.turretArt);
}

}  // namespace
