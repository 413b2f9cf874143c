// The Enforcer, Biker and Trailer Trash warrior kinds through the module
// registry: what each kind gives a warrior, the effects each shot launches
// (every value typed here, not read from the kinds' table), ammunition and
// power, and the kinds' own behaviour (stun, two barrels, aim by target
// class, the flamer's spill, the trooper's blast, the pig).
#include "families/warrior/kinds_enforcer_biker_trash.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/kind_fire.h"

namespace {

// One row per kind, found by id. The energy weapons have -1 where the others have their magazine
// size and live off the power capacity earlier in the row: 1500 for kind 316, which at 50 a shot
// makes 30 shots. The later tests take range and capacity from here, so a changed row moves their
// expectations too.
const KindValues kEnforcerBikerTrashKinds[] = {
    {316, "CModEnforcerLasPistol", "EWFLASER.FLC", 1, 0, 1, 0, 32, 95, 70, 1500, 28, 5, 320, 1000, 20, 20, 20, 15, 2000, -1, 0, 1},
    {320, "CModEnforcerAGLasPistol", "EWMGRAV.FLC", 1, 0, 0, 4, 35, 110, 80, 1500, 35, 5, 320, 1000, 20, 20, 20, 15, 3500, -1, 0, 1},
    {318, "CModEnforcerStunCannon", "EWFSTUN.FLC", 1, 0, 1, 0, 32, 95, 75, 1500, 26, 6, 320, 2500, 20, 20, 20, 15, 3250, -1, 0, 1},
    {317, "CModEnforcerLasRifle", "EWMLASER.FLC", 1, 0, 0, 0, 35, 115, 80, 1500, 26, 5, 384, 1000, 20, 20, 20, 15, 2500, -1, 0, 1},
    {321, "CModEnforcerZerrifax", "EWHERO.flc", 1, 1, 0, 0, 100, 145, 90, 5000, 28, 7, 384, 4000, 60, 55, 45, 45, -10000, -1, 0, 1},
    {319, "CModEnforcerMissile", "EWMMISS.FLC", 1, 0, 0, 0, 35, 115, 90, 1500, 24, 6, 448, 4000, 20, 20, 20, 15, 2750, 6, 100, 1},
    {310, "CModBikerHandgun", "BWFHGUN.FLC", 2, 0, 1, 0, 35, 100, 70, 1000, 24, 5, 224, 1000, 15, 15, 0, 0, 1150, 20, 2, 1},
    {311, "CModBikerShotgun", "BWMSGUN.FLC", 2, 0, 0, 0, 38, 130, 90, 1000, 24, 5, 224, 1500, 15, 15, 0, 0, 1250, 24, 4, 1},
    {312, "CModBikerMachineGun", "BWFMGUN.FLC", 2, 0, 1, 0, 35, 100, 70, 1000, 26, 5, 288, 600, 15, 15, 0, 0, 1450, 50, 2, 1},
    {313, "CModBikerFlamer", "BWMFLAM.FLC", 2, 0, 0, 0, 38, 130, 100, 1000, 22, 5, 160, 3000, 15, 15, 0, 0, 2200, 18, 7, 1},
    {314, "CModBikerBazooka", "BWFBAZOK.FLC", 2, 0, 1, 0, 35, 100, 80, 1000, 22, 6, 448, 4000, 15, 15, 0, 0, 2500, 6, 100, 1},
    {315, "CModBiker2Shotguns", "BWMHERO.FLC", 2, 1, 0, 0, 100, 150, 90, 1000, 24, 7, 224, 1500, 50, 50, 40, 40, -8000, 50, 8, 1},
    {322, "CModWhiteTrashBubba", "WWMBUBBA.FLC", 6, 0, 0, 0, 50, 140, 90, 1000, 24, 5, 224, 1500, 10, 5, 5, 0, 950, 24, 4, 1},
    {323, "CModWhiteTrashRifle", "WWFRIFLE.FLC", 6, 0, 1, 0, 37, 100, 60, 1000, 24, 5, 320, 1000, 10, 5, 5, 0, 1300, 50, 2, 1},
    {324, "CModWhiteTrashFlamer", "WWMFLAME.FLC", 6, 0, 0, 0, 37, 105, 75, 1000, 22, 5, 160, 3000, 10, 5, 5, 0, 1800, 18, 7, 1},
    {325, "CModWhiteTrashBazooka", "WWFBAZOK.FLC", 6, 0, 1, 0, 37, 105, 75, 1000, 20, 6, 448, 4000, 10, 5, 5, 0, 2100, 6, 100, 1},
    {326, "CModWhiteTrashPrumo", "WWMPRUMO.flc", 6, 0, 0, 0, 75, 130, 90, 1000, 24, 7, 320, 1000, 45, 50, 40, 40, -10000, 50, 2, 1},
    {344, "CModExplodaPig", "seekrpig.flc", 6, 0, 0, 0, 40, 100, 100, 1000, 34, 5, 32, 1000, 10, 10, 5, 0, 750, 1, 750, 0},
};

// Each row holds the hit, the shot and the shot's two colours. Letters mark the places that depend
// on the launch and are filled in from a PerShot by the firing test. The pig has no row, since it
// launches a blast and no shot.
const FireValues kEnforcerBikerTrashFire[] = {
    {316, {5, 8, 0, U, 0, 12, -1, 0, 0, 0, 15, 0, 2000, 5000, 0, 0, 0, 0},
     {16, R, 3, 0, H, U, 0, 0, 78, C1, C2, 6, 1, 600, 5000, 0, 10, 0, 0, 6, 0, -1}, {128, 255, 255}, {0, 128, 128}},
    {320, {5, 8, 0, U, 0, 12, -1, 0, 0, 0, 15, 0, 2000, 5000, 0, 0, 0, 0},
     {16, R, 3, 0, H, U, 0, 0, 78, C1, C2, 6, 1, 600, 5000, 0, 10, 0, 0, 6, 0, -1}, {128, 255, 255}, {0, 128, 128}},
    {317, {5, 8, 0, U, 0, 12, -1, 0, 0, 0, 15, 0, 2000, 5000, 0, 0, 0, 0},
     {16, R, 3, 0, H, U, 0, 0, 77, C1, C2, 10, 1, 600, 5000, 0, 12, 0, 0, 8, 0, -1}, {128, 255, 255}, {0, 128, 128}},
    {318, {5, 8, 0, U, 0, 12, -1, S, S, 0, 15, 0, 2000, 5000, 0, 0, 0, 5},
     {24, R, 3, 0, H, U, 512, 0, 79, C1, C2, 18, 1, 500, 5000, 100, 8, 0, 0, 0, T, -1}, {0, 255, 180}, {0, 128, 90}},
    {321, {5, 8, 0, U, 16, 12, -1, 0, 0, 0, 15, 0, 2000, 6000, 0, 0, 150, 0},
     {24, R, 4, 0, H, U, 0, 0, 119, C1, C2, 3, 1, 600, 6000, 100, 12, 0, 0, 0, 0, -1}, {64, 255, 64}, {0, 160, 0}},
    {319, {5, 20, 0, U, 16, 0, 21, 0, 0, 0, 15, 0, 2100, 8000, 0, 10, 0, 0},
     {60, R, 6, 29, H, U, 0, 0, 91, 0, 0, 6, 10, 350, 8000, 200, V, 20, 10, 0, 0, -1}, {0, 0, 0}, {0, 0, 0}},
    {325, {5, 20, 0, U, 16, 0, 21, 0, 0, 0, 15, 0, 2100, 8000, 0, 10, 0, 0},
     {60, R, 6, 29, H, U, 0, 0, 91, 0, 0, 6, 10, 350, 8000, 200, V, 20, 10, 0, 0, -1}, {0, 0, 0}, {0, 0, 0}},
    {314, {5, 20, 0, U, 16, 0, 34, 0, 0, 0, 15, 0, 2100, 8000, 0, 10, 0, 0},
     {60, R, 6, 29, H, U, 0, 0, 91, 0, 0, 6, 10, 350, 8000, 200, V, 20, 10, 0, 0, -1}, {0, 0, 0}, {0, 0, 0}},
    {310, {5, 0, 0, U, 0, 0, -1, 0, 0, 0, 8, 0, 1500, 5000, 0, 0, 0, 0},
     {24, R, 1, 0, H, U, 0, 0, 39, C1, C2, 3, 1, 450, 5000, 250, 12, 5, 0, 0, 0, -1}, {255, 255, 0}, {255, 0, 0}},
    {311, {5, 8, 0, U, 16, 0, -1, 0, 0, 0, 15, 0, 1500, 5000, 0, 0, 0, 0},
     {24, R, 2, 0, H, U, 0, 0, 41, C1, C2, 3, 1, 400, 5000, 100, 6, 9, 0, 0, 0, -1}, {250, 250, 0}, {200, 0, 0}},
    {315, {5, 8, 0, U, 16, 0, -1, 0, 0, 0, 15, 0, 1500, 5000, 0, 0, 0, 0},
     {24, R, 2, 0, H, U, 0, 0, 41, C1, C2, 3, 1, 400, 5000, 100, 6, 12, 0, 0, 0, -1}, {250, 250, 0}, {200, 0, 0}},
    {312, {5, 0, 0, U, 64, 0, -1, 0, 0, 2, 15, 0, 1500, 5000, 0, 0, 0, 0},
     {24, R, 1, 0, H, U, 0, 0, 58, C1, C2, 3, 1, 400, 5000, 100, 6, 4, 0, 0, 0, -1}, {250, 250, 0}, {200, 0, 0}},
    {313, {5, 15, 0, U, 2080, 8, -1, 0, 0, 0, 15, 0, 3000, 6000, 0, 0, 2, 0},
     {48, R, 7, 35, H, U, 0, 8, 70, 0, 0, 10, 4, 250, 6000, F, 8, 0, 0, 20, 0, -1}, {0, 0, 0}, {0, 0, 0}},
    {324, {5, 15, 0, U, 2080, 8, -1, 0, 0, 0, 15, 0, 3000, 6000, 0, 0, 2, 0},
     {48, R, 7, 35, H, U, 0, 8, 69, 0, 0, 10, 4, 250, 6000, F, 8, 0, 0, 20, 0, -1}, {0, 0, 0}, {0, 0, 0}},
    {322, {5, 8, 0, U, 16, 0, -1, 0, 0, 0, 15, 0, 1100, 5000, 0, 0, 0, 0},
     {24, R, 2, 0, H, U, 0, 0, 41, C1, C2, 3, 1, 400, 5000, 250, 6, 9, 0, 0, 0, -1}, {250, 250, 0}, {200, 0, 0}},
    {323, {5, 0, 0, U, 64, 0, -1, 0, 0, 2, 15, 0, 1500, 6000, 0, 0, 0, 0},
     {24, R, 1, 0, H, U, 0, 0, 66, C1, C2, 3, 1, 450, 6000, 250, 6, 5, 0, 0, 0, -1}, {255, 255, 0}, {255, 0, 0}},
    {326, {5, 0, 0, U, 64, 0, -1, 0, 0, 2, 15, 0, 1500, 6000, 0, 0, 0, 0},
     {24, R, 1, 0, H, U, 0, 0, 66, C1, C2, 3, 1, 450, 6000, 250, 12, 7, 0, 0, 0, -1}, {255, 255, 0}, {255, 0, 0}},
};

// Joins a fire row or a test case to its kind's numbers by id.
const KindValues& EnforcerBikerTrashValues(int id) { return FindKind(kEnforcerBikerTrashKinds, id); }

// Puts the real kinds into the registry before each test, in the place of the shared fixture's
// own.
class TribeKindsTest : public KindsFixture {
protected:
    void SetUp() override
    {
        // The base must run first, or the kinds it registers would replace the ones under test.
        KindsFixture::SetUp();
        RegisterEnforcerBikerTrashKinds();   // over the fixture's own test kinds
    }
};

TEST_F(TribeKindsTest, EachKindIsRegisteredAndGivesItsWarriorItsNumbers)
{
    // The loop follows the table, so a new row is checked with no further code.
    for (const KindValues& k : kEnforcerBikerTrashKinds) ExpectKindNumbers(k);
}

// Fires every row once at an enemy warrior and compares the recorded hit, shot, draws and cost.
// Only kind 315 differs in number: two shots, but still one hit.
TEST_F(TribeKindsTest, EachKindFiresItsHitAndShot)
{
    for (const FireValues& f : kEnforcerBikerTrashFire) {
        const KindValues& k = EnforcerBikerTrashValues(f.id);
        SCOPED_TRACE(k.className);
        const Fired fired = FireAtEnemy(f.id, 4321, 20000);
        ASSERT_NE(fired.w, nullptr);
        CWarrior* enemy = fired.enemy;
        CWarrior* w = fired.w;
        const int powerBefore = fired.powerBefore;
        const int countBefore = fired.countBefore;

        // One hit for every kind, the two-barrelled one included. The check also guards the index
        // 0 used from here on.
        ASSERT_EQ(services->launches.size(), 1u);
        EXPECT_EQ(services->launches[0].sourceX, enemy->pos.x);
        EXPECT_EQ(services->launches[0].targetY, enemy->pos.y);
        const bool boss = f.id == 315;
        ASSERT_EQ(services->launchesEx.size(), boss ? 2u : 1u);
        Generator g{4321};
        // Filled in the same way for all kinds, though a row uses only the values it has letters
        // for. The 16 is the stun strength against a warrior, the 4 a missile's accuracy, and the
        // drawn 200 to 299 the flamers' delay. Other rows have their delay written in, so the draw
        // made here does not affect them.
        const PerShot p{5, k.range + 16, 1, f.head, f.trail, 16, 4, 200 + g.Random(100)};
        EXPECT_EQ(HitList(services->launches[0]), Fill(f.hit, p));
        EXPECT_EQ(ShotList(services->launchesEx[0]), Fill(f.shot, p));
        EXPECT_EQ(services->launchesEx[0].sourceX, w->pos.x);
        // The muzzle lies 4 above the warrior's position.
        EXPECT_EQ(services->launchesEx[0].sourceY, w->pos.y - 4);
        // The shot carries the warrior's target pair as it was set, while the hit has the enemy's
        // position.
        EXPECT_EQ(services->launchesEx[0].targetX, -2);
        EXPECT_EQ(services->launchesEx[0].targetY, 9);
        if (boss) {
            // The second barrel: the same shot, 50 ms later.
            std::vector<int> second = Fill(f.shot, p);
            // Index 15 of the shot list is the delay. The row of kind 315 has 100 there, so the
            // second barrel is expected at 150 with all else equal, including the hit id.
            second[15] = 150;
            EXPECT_EQ(ShotList(services->launchesEx[1]), second);
        }
        // Only the flamers draw while firing.
        const bool flamer = f.id == 313 || f.id == 324;
        // The list holds the bound of each draw, so one Random(100) appears as {100}.
        EXPECT_EQ(services->draws, flamer ? std::vector<int>{100} : std::vector<int>{});
        ExpectTriggerSpent(*w, k, powerBefore, countBefore, 0, 20000);
    }
}

// Fires each energy weapon until it refuses. The pack must come out exactly at zero, and the
// weapon must then be disarmed and stay so, because neither a reload nor arming can help without
// power.
TEST_F(TribeKindsTest, EnergyKindsShootTheirPowerPackEmpty)
{
    const struct {
        int id;
        int perShot;
        int shots;
    } cases[] = {{316, 50, 30}, {320, 50, 30}, {318, 75, 20}, {317, 100, 15}, {321, 250, 20}};
    // The shots follow from capacity and price: 1500 / 75 = 20 for kind 318, 1500 / 100 = 15 for
    // 317 and 5000 / 250 = 20 for 321.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        g_unitTable.ClearAll();
        EnemyWarrior();
        CWarrior* w = Shooter(c.id, MapPoint{-2, 9});
        CModule& m = w->modules[0];
        int now = 20000, shots = 0;
        // The limit of 100 ends the loop if power is never taken. Steps of 5000 exceed the longest
        // interval, the 4000 of kind 321, so no trigger is refused for coming too early.
        while (shots < 100 && m.Fire(*w, 0, now) == 1) {
            ++shots;
            EXPECT_EQ(w->power, EnforcerBikerTrashValues(c.id).powerCapacity - shots * c.perShot);
            now += 5000;
        }
        EXPECT_EQ(shots, c.shots);
        EXPECT_EQ(w->power, 0);
        EXPECT_EQ(m.active, 0);
        EXPECT_EQ(m.count, 0);
        // A warrior whose only weapon is disarmed has no reach.
        EXPECT_EQ(w->GetWeaponRange(), 0);
        // No ammunition to take; arming fails without power.
        EXPECT_EQ(m.AddCount(), 0);
        // The refused reload still changes the count from 0 back to -1, the mark of a weapon
        // without a magazine.
        EXPECT_EQ(m.count, -1);
        // Fails although the count no longer says empty, so it is the missing power that decides.
        EXPECT_EQ(m.Activate(*w), 0);
    }
    // Recon's status line once the pack is empty.
    g_unitTable.ClearAll();
    EnemyWarrior();
    CWarrior* recon = Shooter(316, MapPoint{-2, 9});
    // Power is shown in thousands with one decimal, so a full pack of 1500 reads 1.5kW.
    EXPECT_EQ(Behaviour(316).StatusText(recon->modules[0], *recon), "Laser Pistol 1.5kW");
    recon->power = 0;
    // Here the power is gone without a shot, and Update alone has to notice it and disarm the
    // pistol.
    recon->modules[0].Update(*recon, 20000, 0.1f);
    EXPECT_EQ(recon->modules[0].active, 0);
    EXPECT_EQ(Behaviour(316).StatusText(recon->modules[0], *recon), "Laser Pistol 0.0kW");
}

// Empties every magazine and counts what came out. Hits follow the rounds and shots follow the
// barrels, so kind 315 gives 50 hits and 100 shots from 50 rounds.
TEST_F(TribeKindsTest, MagazinesLastTheirRoundsAndTheBossFiresTwoShotsARound)
{
    const struct {
        int id;
        int rounds;
        int shotsPerRound;
    } cases[] = {{319, 6, 1}, {310, 20, 1}, {311, 24, 1}, {312, 50, 1}, {313, 18, 1}, {314, 6, 1},
                 {315, 50, 2}, {322, 24, 1}, {323, 50, 1}, {324, 18, 1}, {325, 6, 1}, {326, 50, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        g_unitTable.ClearAll();
        // The totals below are per kind, so the launches of the case before must be gone.
        services->launches.clear();
        services->launchesEx.clear();
        EnemyWarrior();
        CWarrior* w = Shooter(c.id, MapPoint{-2, 9});
        CModule& m = w->modules[0];
        int now = 20000, rounds = 0;
        // Steps of 5000 are longer than any interval in the table, which leaves the empty magazine
        // as the one reason to stop before 100.
        while (rounds < 100 && m.Fire(*w, 0, now) == 1) {
            ++rounds;
            now += 5000;
        }
        EXPECT_EQ(rounds, c.rounds);
        EXPECT_EQ(services->launches.size(), static_cast<size_t>(c.rounds));
        EXPECT_EQ(services->launchesEx.size(), static_cast<size_t>(c.rounds * c.shotsPerRound));
        EXPECT_EQ(m.count, 0);
        EXPECT_EQ(m.active, 0);
        // Reloading adds one round at a time.
        EXPECT_EQ(m.AddCount(), 1);
        EXPECT_EQ(m.count, 1);
    }
}

// The stun cannon changes its strength with the target, 16 against warriors and 2 against
// vehicles, while its accuracy stays 8. The missiles do the reverse: no stun, but an accuracy of 4
// or 10. A map point counts as a warrior for both.
TEST_F(TribeKindsTest, StunAndMissilesChooseByTargetClass)
{
    const struct {
        int id;
        Target target;
        int toxin;      // stun shots
        int accuracy;   // missiles
    } cases[] = {
        {318, kWarrior, 16, 8}, {318, kVehicle, 2, 8}, {318, kPoint, 16, 8},
        {319, kWarrior, 0, 4},  {319, kVehicle, 0, 10}, {319, kPoint, 0, 4},
        {314, kVehicle, 0, 10}, {325, kVehicle, 0, 10}, {325, kWarrior, 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " at " << c.target);
        CWarrior* w = ShooterAmongTargets(c.id, c.target);
        ASSERT_EQ(w->modules[0].Fire(*w, 0, 20000), 1);
        ASSERT_EQ(services->launchesEx.size(), 1u);
        // The fourth damage value is the one that stuns.
        EXPECT_EQ(services->launchesEx[0].damage[3], c.toxin);
        EXPECT_EQ(services->launchesEx[0].accuracy, c.accuracy);
        // A map point gives no size bonus.
        EXPECT_EQ(services->launchesEx[0].range, EnforcerBikerTrashValues(c.id).range + (c.target == kPoint ? 0 : 16));
    }
}

// Update makes the stun cannon drop a target that is already stunned. If the warrior was also
// chasing it, the walk ends too, but a warrior going somewhere on its own keeps its destination.
TEST_F(TribeKindsTest, AShockerLetsGoOfAStunnedTarget)
{
    const struct {
        bool stunned;
        bool chasing;
        bool keepsTarget;
        bool stopped;
    } cases[] = {{false, true, true, false}, {true, false, false, false}, {true, true, false, true}};
    for (const auto& c : cases) {
        g_unitTable.ClearAll();
        CWarrior* enemy = EnemyWarrior();
        CWarrior* w = Shooter(318, MapPoint{-2, 9});
        if (c.stunned) enemy->flags |= UNIT_DELAYED;
        if (c.chasing) w->flags |= UNIT_CHASING;
        // An arbitrary place that shows afterwards whether Update touched the destination.
        w->dest = MapPoint{600, 600};
        w->modules[0].time = 19000;
        w->modules[0].Update(*w, 20000, 0.1f);
        const MapPoint t = w->GetTarget();
        // The untouched pair -2 and 9 means the target was kept. The two flags are printed to tell
        // the cases apart on a failure.
        EXPECT_EQ(t.x == -2 && t.y == 9, c.keepsTarget) << c.stunned << c.chasing;
        EXPECT_EQ(w->dest.x != 600 || w->dest.y != 600, c.stopped) << c.stunned << c.chasing;
    }
}

// A dying flamer rolls once for every charge left, and each roll of 1 in 10 starts a fire near the
// body. The test rebuilds draws and fires from the same seed for a full, a partly used and an
// empty tank.
TEST_F(TribeKindsTest, AFlamerSpillsItsFuelWhenItDies)
{
    for (int id : {313, 324}) {
        for (int left : {18, 7, 0}) {
            SCOPED_TRACE(testing::Message() << id << " with " << left);
            g_unitTable.ClearAll();
            services->launches.clear();
            services->draws.clear();
            services->sounds.clear();
            CWarrior* w = PutWarrior(5, 1, id, 10, 10);
            // Set before the death, because the handler reads the charges left to know how often
            // to roll.
            w->modules[0].count = left;
            SetClock(30000);
            const uint32_t seed = 777;
            g_randomSeed = seed;
            w->modules[0].OnDestroyed(*w);

            // The expected draws and fires, from the generator itself.
            Generator g{seed};
            std::vector<int> draws;
            std::vector<std::vector<int>> fires;
            for (int i = 0; i < left; ++i) {
                draws.push_back(10);
                // A charge that starts no fire uses one draw only. Taking the other four here
                // would shift every later charge.
                if (g.Random(10) != 1) continue;
                // Random(48) - 24 gives -24 to 23, so a fire lies at most 24 from the body on each
                // axis.
                const int x = w->pos.x + g.Random(48) - 24;
                const int y = w->pos.y + g.Random(48) - 24;
                // This draw is part of each fire but sets none of the compared values, so it is
                // only stepped over.
                g.Next();
                // One draw below 1 << 20 scales two values. With 524288, half the range, the first
                // is 1300 + 500 = 1800 and the second 250 + 250 = 500. As both come from the same
                // draw they rise together.
                const int64_t v = g.Next();
                draws.insert(draws.end(), {48, 48, 1 << 20, 1 << 20});
                fires.push_back({x, y, 5, 14, 0, 0, 2064, 8, -1, 0, 0, 0, 15, 0, 1300 + static_cast<int>(v * 1000 >> 20),
                                 250 + static_cast<int>(v * 500 >> 20), 0, 0, 2, 0});
            }
            // Guards the test itself: if the seed gave no fire, the comparisons below would hold
            // without checking one.
            if (left == 18) {
                EXPECT_FALSE(fires.empty()) << "the seed should start a fire";
            }
            EXPECT_EQ(services->draws, draws);
            ASSERT_EQ(services->launches.size(), fires.size());
            for (size_t i = 0; i < fires.size(); ++i) {
                const EffectLaunch& e = services->launches[i];
                // The source position goes in front, because the expected lists start with x and y
                // before the values that HitList returns.
                std::vector<int> got{e.sourceX, e.sourceY};
                const std::vector<int> rest = HitList(e);
                got.insert(got.end(), rest.begin(), rest.end());
                EXPECT_EQ(got, fires[i]);
                EXPECT_EQ(e.targetX, e.sourceX);
                EXPECT_EQ(e.targetY, e.sourceY);
                EXPECT_LE(std::abs(e.sourceX - w->pos.x), 24);
            }
            EXPECT_EQ(w->animation_state, WARRIOR_ANIM_DYING);
            EXPECT_EQ(w->modules[0].time, 32500);
            EXPECT_EQ(services->sounds.size(), 1u);   // the death cry
        }
    }
}

// The death comes through TakeDamage and not by calling the handler, so the whole way from the
// fatal blow to the blast is covered.
TEST_F(TribeKindsTest, TheTrooperExplodesWhereItDies)
{
    CWarrior* w = PutWarrior(5, 1, 320, 10, 10);
    SetClock(30000);
    services->launches.clear();
    w->TakeDamage(0xFF, 0);
    ASSERT_EQ(services->launches.size(), 1u);
    const EffectLaunch& e = services->launches[0];
    EXPECT_EQ(e.sourceX, w->pos.x);
    EXPECT_EQ(e.targetY, w->pos.y);
    EXPECT_EQ(HitList(e), (std::vector<int>{5, 20, 0, 0, 2064, 0, 21, 0, 0, 0, 15, 0, 2100, 1000, 0, 5, 0, 0}));
    // The clock at death, 30000, plus a hold of 2500.
    EXPECT_EQ(w->modules[0].time, 32500);
    EXPECT_EQ(w->animation_state, WARRIOR_ANIM_DYING);
    EXPECT_EQ(services->sounds.size(), 1u);
}

// The pig is its own weapon, so its blast can be set off by its trigger or by its death. Three
// paths cover the trigger alone, the death alone and both in turn, and each must leave a single
// blast at the pig's position.
TEST_F(TribeKindsTest, ThePigExplodesExactlyOnce)
{
    const std::vector<int> blast{5, 22, 0, 0, 2064, 0, 22, 0, 0, 0, 63, 0, 2500, 0, 0, 100, 50, 0};
    enum Path { kReachesTarget, kKilledFirst, kKilledAfter };
    for (Path path : {kReachesTarget, kKilledFirst, kKilledAfter}) {
        SCOPED_TRACE(path);
        g_unitTable.ClearAll();
        services->launches.clear();
        services->launchesEx.clear();
        services->sounds.clear();
        EnemyWarrior();
        CWarrior* pig = Shooter(344, MapPoint{-2, 9});
        CModule& m = pig->modules[0];
        EXPECT_EQ(pig->GetWeaponRange(), 32);   // it must stand next to its target
        // Its one charge is still there, so there is no room for another.
        EXPECT_EQ(m.AddCount(), 0);
        SetClock(20000);
        if (path != kKilledFirst) {
            // Kept to show that the trigger leaves the module's time alone, unlike the other
            // weapons, which move it on by their interval.
            const int timeBefore = m.time;
            ASSERT_EQ(m.Fire(*pig, 0, 20000), 1);
            // The trigger itself takes the pig's health to zero.
            EXPECT_EQ(pig->health_curr, 0);
            EXPECT_EQ(m.count, 0);
            EXPECT_EQ(m.active, 0);
            EXPECT_EQ(m.time, timeBefore);   // no firing pose, no interval
            EXPECT_EQ(pig->animation_counter, 0);
            // The charge is spent, so a later trigger must not explode again.
            EXPECT_EQ(m.Fire(*pig, 0, 30000), 0);
        }
        if (path == kKilledAfter) {
            // The trigger has already set health to 0. Raising it lets the blow kill the pig a
            // second time, now with count 0, and that death must add no blast.
            pig->health_curr = 5;   // still standing when the blow lands
            pig->TakeDamage(0xFF, 0);
        }
        if (path == kKilledFirst) pig->TakeDamage(0xFF, 0);
        // The same count on all three paths is the point of the test. It also guards the index 0
        // below.
        ASSERT_EQ(services->launches.size(), 1u);
        EXPECT_EQ(services->launches[0].sourceX, pig->pos.x);
        EXPECT_EQ(services->launches[0].sourceY, pig->pos.y);
        EXPECT_EQ(HitList(services->launches[0]), blast);
        EXPECT_TRUE(services->launchesEx.empty());
        EXPECT_TRUE(services->sounds.empty());   // a pig dies without a cry
    }
}

}  // namespace
