/*
 * Tests the module that makes a warrior what it is, held in slot 0 of a CWarrior, from
 * installation through walking, firing and death. Most tests set the warrior's fields directly,
 * then call Tick, Fire or OnDestroyed and read back the warrior's state. Sounds and effect
 * launches are recorded by the fixture's services, so they can be compared field by field. Module
 * and warrior share state: a shot or an empty charge changes the module's count, active flag and
 * time, and also the warrior's animation, power and weapon range.
 */
#include "families/warrior/warrior_kind.h"

#include <gtest/gtest.h>

#include "support/warrior_fixture.h"

namespace {

// Gives each test a fresh shotgun warrior with id 5, belonging to player 1. Tests that need an
// enemy or an energy weapon place a second warrior themselves.
class WarriorKindTest : public WarriorFixture {
protected:
    CWarrior* w = nullptr;
    void SetUp() override
    {
        // This override hides the base version, so the base has to be called by hand, and before
        // PutWarrior, which builds on the fixture.
        WarriorFixture::SetUp();
        w = PutWarrior(5, 1, kTestShotgun, 10, 10);
    }
    // Returns a reference into the warrior's own slot, so writes through it change the installed
    // module and not a copy.
    CModule& kind() { return w->modules[0]; }
    // One tick of the animation clock of dt seconds at clock `now`.
    void Tick(int now, float dt) { kind().Update(*w, now, dt); }
};

TEST_F(WarriorKindTest, WalkingSpeedTakesTheRankBonus)
{
    // The bonus over the base of 0.56 is 0.08, 0.12 and 0.16 for the three higher ranks.
    const struct {
        uint32_t rank;
        float speed;
    } cases[] = {{0, 0.56f}, {0x800, 0.64f}, {0x1000, 0.68f}, {0x1800, 0.72f}};
    for (const auto& c : cases) {
        // Clears the old rank bits first; otherwise the rank of the previous case would mix with
        // the new one.
        w->flags = (w->flags & ~UNIT_RANK_MASK) | c.rank;
        w->dest = MapPoint{500, 500};
        w->speed = 0.0f;
        Tick(5000, 0.1f);
        EXPECT_FLOAT_EQ(w->speed, c.speed) << "rank " << c.rank;
    }
}

TEST_F(WarriorKindTest, WalkCycleStartsAtOneAndWrapsBackToOne)
{
    w->dest = MapPoint{500, 500};
    w->move_rate = 100;
    // A counter of 0 means the cycle has not begun: the first tick sets it to 1 without advancing
    // it, and movement counts from the second tick.
    w->animation_counter = 0;
    Tick(5000, 0.1f);
    EXPECT_EQ(w->animation_counter, 1);
    // 0.1 s x 100 % x 0.56 x 25 = 140 a tick.
    Tick(5000, 0.1f);
    EXPECT_EQ(w->animation_counter, 141);
    EXPECT_EQ(w->animation_state, WARRIOR_ANIM_WALK);
    // Three more steps of 140 give 281, 421 and 561, the last count still inside the cycle.
    for (int i = 0; i < 3; ++i) Tick(5000, 0.1f);
    EXPECT_EQ(w->animation_counter, 561);
    Tick(5000, 0.1f);   // 701 passes the end of the cycle
    // The wrap restarts at 1 and drops the excess, because 0 is kept for the standing pose.
    EXPECT_EQ(w->animation_counter, 1);
    // Standing: the standing pose, counter 0.
    w->dest = MapPoint{-1, 0};
    Tick(5000, 0.1f);
    EXPECT_EQ(w->animation_counter, 0);
    // The standing pose is the fire state with counter 0, so the state alone does not tell a
    // firing warrior from an idle one.
    EXPECT_EQ(w->animation_state, WARRIOR_ANIM_FIRE);
}

TEST_F(WarriorKindTest, TimedActionsEndOnTheTickTheirRateImplies)
{
    // One tick earlier each count is still short of its end: 1 + 20 x 20 = 401, 1 + 27 x 15 = 406
    // and 1 + 24 x 10 = 241.
    const struct {
        uint8_t state;
        int ticks;   // at dt 0.02
    } cases[] = {
        {WARRIOR_ANIM_FIRE, 21},    // 1 + 21 x 20 >= 415
        {WARRIOR_ANIM_THROW, 28},   // 1 + 28 x 15 >= 415
        {WARRIOR_ANIM_KNEEL, 25},   // 1 + 25 x 10 >= 249
    };
    for (const auto& c : cases) {
        kind().time = 100000;   // the action holds the warrior
        w->dest = MapPoint{500, 500};
        // A destination and a nonzero speed are set so that the zero speed checked below must come
        // from the action holding the warrior in place.
        w->speed = 0.5f;
        w->animation_state = c.state;
        w->animation_counter = 1;
        int ticks = 0;
        // The limit of 100 turns an action that never ends into a failed tick count instead of a
        // hang.
        while (w->animation_counter != 0 && ticks < 100) {
            Tick(5000, 0.02f);
            ++ticks;
            EXPECT_EQ(w->speed, 0.0f);
        }
        EXPECT_EQ(ticks, c.ticks) << "state " << int(c.state);
        EXPECT_EQ(w->animation_state, WARRIOR_ANIM_FIRE);
    }
}

TEST_F(WarriorKindTest, DeathStartsTheDyingAnimationWithACryFromTheScreenPosition)
{
    SetClock(7000);
    services->scroll = MapPoint{0, 0};
    // Screen centre (320, 240) is heard at -1000 and centred; (16, 16)
    // off to the upper left.
    const struct {
        // For (16, 16) the offsets are (16 x 500 - 160000) / 640 = -237 and (16 x 500 - 120000) /
        // 480 = -233, both cut towards zero. Their sizes are added for the volume, and the
        // horizontal one times 5 gives the pan.
        int x, y;
        int volume, pan;
    } cases[] = {{320, 240, -1000, 0}, {16, 16, -(237 + 233) - 1000, -237 * 5}};
    for (const auto& c : cases) {
        services->sounds.clear();
        w->pos = MapPoint{c.x, c.y};
        kind().OnDestroyed(*w);
        EXPECT_EQ(w->animation_state, WARRIOR_ANIM_DYING);
        EXPECT_EQ(w->animation_counter, 1);
        // Death sets the module's time 10000 past the clock: 7000 + 10000.
        EXPECT_EQ(kind().time, 17000);
        ASSERT_EQ(services->sounds.size(), 1u);
        // Voice 150 of a male Biker: + 18 for the second tribe.
        EXPECT_EQ(services->sounds[0], (PlayedSound{168, -32000, c.volume, -32000, c.pan}));
    }
}

TEST_F(WarriorKindTest, DyingEndsOnceWithHealthZeroAndTheCorpseState)
{
    SetClock(7000);
    kind().OnDestroyed(*w);
    // Health is made nonzero after the death call, so the zero below has to come from the end of
    // the animation.
    w->health_curr = 12;
    int ticks = 0;
    while (w->animation_state == WARRIOR_ANIM_DYING && ticks < 100) {
        Tick(7100, 0.02f);
        ++ticks;
    }
    // The end must be passed, not just reached; after 41 ticks the count is 821 and the warrior is
    // still dying.
    EXPECT_EQ(ticks, 42);   // 1 + 42 x 20 = 841 is the first count above 830
    EXPECT_EQ(w->health_curr, 0);
    EXPECT_EQ(w->animation_state, WARRIOR_ANIM_DEAD);
    EXPECT_EQ(w->animation_counter, 0);
    // Further ticks must leave the corpse alone, without restarting the counter.
    for (int i = 0; i < 5; ++i) Tick(7200, 0.02f);
    EXPECT_EQ(w->animation_counter, 0);
}

TEST_F(WarriorKindTest, OneKindPerWarriorEvenWithoutArt)
{
    ASSERT_EQ(w->art, nullptr);   // no art in the tests: only the slots tell
    EXPECT_EQ(w->AddModule(kTestLaser), 0);
    EXPECT_EQ(w->AddModule(kTestShotgun), 0);
    for (int i = 1; i < kModuleSlots; ++i) EXPECT_EQ(w->modules[i].id, 0);
    // A second kind in a stored record is dropped by Recalculate, the first kept.
    w->modules[3] = g_moduleCatalog.Prototype(kTestLaser);
    w->Recalculate();
    EXPECT_EQ(w->modules[0].id, kTestShotgun);
    EXPECT_EQ(w->modules[3].id, 0);
    // 40 is the share of a single shotgun kind, so the dropped laser adds nothing to the total.
    EXPECT_EQ(w->health_max, 40);
}

TEST_F(WarriorKindTest, RemovingGivesBackWhatInstallingAdded)
{
    CWarrior bare;
    bare.player_id = 1;
    bare.resist[0] = 250;   // 250 + 10 is kept as 255
    // A nonzero start shows that health is added to and subtracted from (7 + 40 = 47, then back to
    // 7), not overwritten.
    bare.health_max = 7;
    ASSERT_EQ(bare.AddModule(kTestShotgun), 1);
    EXPECT_EQ(bare.health_max, 47);
    EXPECT_EQ(bare.capacity_kg, 30);
    EXPECT_EQ(bare.load_kg, 20);
    EXPECT_EQ(bare.view_range, 6);
    EXPECT_EQ(bare.resist[0], 255);
    EXPECT_EQ(bare.resist[1], 5);
    EXPECT_EQ(bare.clan_id, 2);
    EXPECT_EQ(bare.move_mode, 0);
    ASSERT_EQ(bare.RemoveModule(0), 1);
    EXPECT_EQ(bare.modules[0].id, 0);
    EXPECT_EQ(bare.health_max, 7);
    EXPECT_EQ(bare.capacity_kg, 0);
    EXPECT_EQ(bare.load_kg, 0);
    EXPECT_EQ(bare.view_range, 0);
    // 250 + 10 is stored as 255, and removal takes off the full 10, leaving 245 rather than the
    // original 250.
    EXPECT_EQ(bare.resist[0], 245);   // the clamped sum loses the full value
    EXPECT_EQ(bare.resist[1], 0);
    EXPECT_EQ(bare.clan_id, 0);
    EXPECT_EQ(bare.move_mode, MOVE_NONE);
}

// A kind sets the warrior's power capacity to its own pack (1000 for the
// Amazon and most Death Cult kinds, 2000 for the Cyborg Steel Madonna, 5000
// for the Death Master) and cuts stored power above it down to it; less
// power is kept as it is.
TEST_F(WarriorKindTest, InstallSetsThePowerPackAndCutsPowerAboveIt)
{
    // The powers sit at and around the limits: 1000 in a pack of 1000 stays, 2001 in a pack of
    // 2000 loses 1, and 3000 fits the pack of 5000 untouched.
    const struct {
        int kind, power, capacity, left;
    } cases[] = {
        {327, 3000, 1000, 1000}, {327, 1000, 1000, 1000}, {327, 999, 1000, 999},
        {339, 3000, 2000, 2000}, {339, 2001, 2000, 2000}, {338, 3000, 5000, 3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        CWarrior bare;
        bare.player_id = 1;
        bare.power = c.power;
        ASSERT_EQ(bare.AddModule(c.kind), 1);
        EXPECT_EQ(bare.power_max, c.capacity);
        EXPECT_EQ(bare.power, c.left) << c.power;
    }
}

TEST_F(WarriorKindTest, StatusLineText)
{
    const auto& behaviour = Kind(kTestShotgun).behaviour;
    const auto& laser = Kind(kTestLaser).behaviour;
    // Works on a copy, so the counts tried here do not reach the warrior's own slot.
    CModule m = kind();
    m.count = 0;
    EXPECT_EQ(behaviour.StatusText(m, *w), "Shotgun");
    m.count = 24;
    EXPECT_EQ(behaviour.StatusText(m, *w), "Shotgun  [24]");
    // A count of -1 means no magazine; like 0 it leaves the brackets out.
    m.count = -1;
    EXPECT_EQ(behaviour.StatusText(m, *w), "Shotgun");
    CModule l = g_moduleCatalog.Prototype(kTestLaser);
    // An energy kind shows the warrior's stored power divided by 1000, with one decimal, in place
    // of a round count.
    w->power = 1500;
    EXPECT_EQ(laser.StatusText(l, *w), "Laser Rifle 1.5kW");
    w->power = 0;
    EXPECT_EQ(laser.StatusText(l, *w), "Laser Rifle 0.0kW");
}

TEST_F(WarriorKindTest, EnergyKindSettlesItsChargeInTheUpdateNotInDrawing)
{
    CWarrior* e = PutWarrior(6, 1, kTestLaser, 12, 12);
    CModule& m = e->modules[0];
    ASSERT_EQ(m.active, 1);
    EXPECT_EQ(m.count, -1);
    e->power = 0;
    // Drawing the status line (no panel here) changes nothing.
    m.DrawStatus(*e, plat::Rect{0, 0, 179, 20});
    EXPECT_EQ(m.active, 1);
    EXPECT_EQ(m.count, -1);
    // With no power left, the update disarms the kind, marks it empty with count 0 and takes away
    // the warrior's weapon range.
    m.Update(*e, 9000, 0.1f);
    EXPECT_EQ(m.active, 0);
    EXPECT_EQ(m.count, 0);
    EXPECT_EQ(e->weapon_range, 0);
    e->power = 600;
    m.Update(*e, 9100, 0.1f);
    // New power turns the count back to -1; the range is checked after the separate Activate call
    // that arms the weapon.
    EXPECT_EQ(m.count, -1);
    EXPECT_EQ(m.Activate(*e), 1);
    EXPECT_EQ(e->weapon_range, 160);
}

TEST_F(WarriorKindTest, FireLaunchesTheHitAndThenTheShotCarryingIt)
{
    CWarrior* enemy = PutWarrior(9, 2, kTestShotgun, 12, 10);
    enemy->footprint = 8;
    w->RevealTo(2);
    enemy->RevealTo(1);
    // A target x of -2 marks y as a unit id, here the enemy's 9, instead of a map position.
    w->SetTarget(-2, 9);
    ASSERT_EQ(w->target.x, -2);
    services->nextEffectId = 300;
    SetClock(5000);
    ASSERT_EQ(kind().Fire(*w, 1, 5000), 1);
    ASSERT_EQ(services->launches.size(), 1u);
    ASSERT_EQ(services->launchesEx.size(), 1u);
    const EffectLaunch& hit = services->launches[0];
    EXPECT_EQ(hit.sourceX, enemy->pos.x);
    EXPECT_EQ(hit.sourceY, enemy->pos.y);
    EXPECT_EQ(hit.targetX, enemy->pos.x);
    EXPECT_EQ(hit.targetY, enemy->pos.y);
    const int hitValues[] = {hit.kind, hit.art, hit.followId, hit.owner, hit.flags, hit.drawMode, hit.sound,
                             hit.colour, hit.trailColour, hit.length, hit.radius, hit.speed, hit.life, hit.delay,
                             hit.damage[0], hit.damage[1], hit.damage[2], hit.damage[3]};
    // Values stand in the same order as hitValues. std::equal runs for the length of the first
    // array, so a field added to one must be added to the other at the same place.
    const int hitGolden[] = {5, 8, 0, 5, 16, 0, -1, 0, 0, 0, 15, 0, 1500, 5000, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(hitValues), std::end(hitValues), std::begin(hitGolden)));
    // The two launches took ids 300 and 301 and left the next at 302, so 302 - 2 is the hit, which
    // the shot names in followId.
    const int hitId = services->nextEffectId - 2;

    const EffectLaunchEx& shot = services->launchesEx[0];
    EXPECT_EQ(shot.sourceX, 336);
    EXPECT_EQ(shot.sourceY, 336 - 4);
    // The shot keeps the unit marker as its target, while the hit was given the enemy's position.
    EXPECT_EQ(shot.targetX, -2);
    EXPECT_EQ(shot.targetY, 9);
    // Range 96 + 16 (a footprint of 8 counts as 16); colours in 5-6-5.
    const int shotValues[] = {shot.offset, shot.range, shot.kind, shot.art, shot.followId, shot.owner,
                              shot.flags, shot.drawMode, shot.sound, shot.colour, shot.trailColour,
                              shot.length, shot.radius, shot.speed, shot.life, shot.delay, shot.accuracy,
                              shot.damage[0], shot.damage[1], shot.damage[2], shot.damage[3], shot.heading};
    const int shotGolden[] = {24, 112, 2, 0, hitId, 5, 0, 0, 41, (31 << 11) | (62 << 5), 25 << 11,
                              3, 1, 400, 5000, 100, 6, 9, 0, 0, 0, -1};
    EXPECT_TRUE(std::equal(std::begin(shotValues), std::end(shotValues), std::begin(shotGolden)));

    EXPECT_EQ(kind().count, 23);
    EXPECT_EQ(kind().time, 6000);
    EXPECT_EQ(w->animation_counter, 1);
    EXPECT_EQ(w->animation_state, WARRIOR_ANIM_FIRE);
    // Not ready again before the interval has passed.
    EXPECT_EQ(kind().Fire(*w, 1, 6000), 0);
    // The time must lie before the clock, so a shot at 5000 with its interval of 1000 allows the
    // next at 6001, not at 6000.
    EXPECT_EQ(kind().Fire(*w, 1, 6001), 1);
}

TEST_F(WarriorKindTest, RangeLimitGrowsWithALiveTargetsFootprint)
{
    CWarrior* enemy = PutWarrior(9, 2, kTestShotgun, 12, 10);
    enemy->RevealTo(1);
    const struct {
        int footprint;
        int health;
        int range;
    } cases[] = {{8, 40, 96 + 16}, {40, 40, 96 + 40}, {40, 0, 96}};
    for (const auto& c : cases) {
        services->launchesEx.clear();
        enemy->footprint = static_cast<uint8_t>(c.footprint);
        enemy->health_curr = static_cast<uint8_t>(c.health);
        // Target, time, count, armed flag and range are set anew for each case, since a shot
        // changes the module's state.
        w->target = MapPoint{-2, 9};
        kind().time = 0;
        kind().count = 5;
        kind().active = 1;
        w->weapon_range = 96;
        const int fired = kind().Fire(*w, 1, 5000);
        if (c.health == 0) {
            EXPECT_EQ(fired, 0);   // a dead target resolves to nothing
            continue;
        }
        ASSERT_EQ(services->launchesEx.size(), 1u);
        EXPECT_EQ(services->launchesEx[0].range, c.range) << "footprint " << c.footprint;
    }
}

TEST_F(WarriorKindTest, FireRefusesWithoutTargetAmmunitionOrReadiness)
{
    w->target = MapPoint{400, 330};
    // Each refused row spoils one condition of the first: not armed, no rounds, a time equal to
    // the clock, and x = -1 for no target.
    const struct {
        int active, count, time;
        MapPoint target;
        int fired;
    } cases[] = {
        {1, 5, 0, {400, 330}, 1},   {0, 5, 0, {400, 330}, 0},   {1, 0, 0, {400, 330}, 0},
        {1, 5, 5000, {400, 330}, 0}, {1, 5, 0, {-1, 0}, 0},
    };
    for (const auto& c : cases) {
        kind().active = c.active;
        kind().count = c.count;
        kind().time = c.time;
        w->target = c.target;
        w->weapon_range = 96;
        EXPECT_EQ(kind().Fire(*w, 1, 5000), c.fired);
    }
    // The last shot of a magazine disarms.
    kind().active = 1;
    kind().count = 1;
    kind().time = 0;
    w->target = MapPoint{400, 330};
    ASSERT_EQ(kind().Fire(*w, 1, 5000), 1);
    EXPECT_EQ(kind().count, 0);
    EXPECT_EQ(kind().active, 0);
    // Disarming also clears the warrior's range, so an empty weapon reaches nothing.
    EXPECT_EQ(w->weapon_range, 0);
}

TEST_F(WarriorKindTest, EnergyShotsSpendPowerAndDisarmWhenItRunsOut)
{
    CWarrior* e = PutWarrior(6, 1, kTestLaser, 12, 12);
    CModule& m = e->modules[0];
    e->target = MapPoint{500, 400};
    e->power = 700;
    ASSERT_EQ(m.Fire(*e, 1, 5000), 1);
    // One shot costs 500: 700 - 500 = 200.
    EXPECT_EQ(e->power, 200);
    EXPECT_EQ(m.count, -1);
    // Clears the wait after the first shot, so that power alone decides the second.
    m.time = 0;
    // A remainder of 200, less than the full cost, still fires once; power stops at 0 instead of
    // going negative, and the weapon is disarmed and marked empty.
    ASSERT_EQ(m.Fire(*e, 1, 5000), 1);
    EXPECT_EQ(e->power, 0);
    EXPECT_EQ(m.active, 0);
    EXPECT_EQ(m.count, 0);
    EXPECT_EQ(m.Fire(*e, 1, 9000), 0);
}

}  // namespace
