// Effect flight, arrival and hits: sub-step motion, stopping and blocking,
// follow-ups, damage and stun by radius, terrain items, fire spread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "battlefield/view.h"
#include "effect_fixture.h"
#include "effects/effect.h"
#include "support/seed_for_draws.h"

namespace {

// A unit that counts the damage it takes.
class HitUnit : public CUnit {
public:
    int hits = 0;
    uint32_t lastDamage = 0;
    int lastAttacker = -1;
    void TakeDamage(uint32_t damage, int attacker) override
    {
        ++hits;
        lastDamage = damage;
        lastAttacker = attacker;
        CUnit::TakeDamage(damage, attacker);
    }
};

int Scaled(uint32_t r, int n) { return static_cast<int>((int64_t(r) * n) >> 20); }

class EffectUpdateTest : public EffectTest {
protected:
    static HitUnit* AddHitUnit(int id, int x, int y, int player = 2, int footprint = 4)
    {
        auto* u = new HitUnit;
        u->health_curr = 200;
        u->footprint = static_cast<uint8_t>(footprint);
        u->move_mode = MOVE_FOOT;
        u->player_id = static_cast<uint8_t>(player);
        u->pos = MapPoint{x, y};
        g_unitTable.PutUnitAt(id, u);
        return u;
    }

    // A straight projectile from (sx, sy) to (tx, ty) in a low slot.
    static CEffect* Shot(int sx, int sy, int tx, int ty, int speed, int owner = 0, int follow = 0, int life = 10000)
    {
        const int id = g_effectList.Launch(new CEffect, sx, sy, tx, ty, 1, 0, follow, owner, 0, 0, -1, 0, 0, 0, 2,
                                           speed, life, 0, 5, 0, 0, 0);
        return id ? g_effectList.Get(id) : nullptr;
    }

    // Steps the whole list in 20 ms steps up to `until`.
    static void Run(int from, int until)
    {
        for (int t = from; t <= until; t += 20) {
            SetNow(t);
            g_effectList.UpdateAll(t);
        }
    }

    // A terrain info that blocks sight on tile code 5.
    static void WallTile(int cx, int cy)
    {
        g_terrainSet.m_infos[1].m_flags = TERRAIN_BLOCKS_SIGHT;
        g_terrainSet.m_tiles[5].m_info = 1;
        g_map.m_tiles[MapIndex(cx, cy)] = 5;
    }
};

TEST_F(EffectUpdateTest, MovesSixtyPixelsPerSubStepAndAtMostOneSecondPerCall)
{
    CEffect* e = Shot(100, 100, 1250, 100, 600);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->Update(1000));  // at its start time it is still inert
    SetNow(1020);
    EXPECT_TRUE(e->Update(1020));  // the first step starts it
    EXPECT_EQ(e->step_time, 1020);
    EXPECT_EQ(e->x, 100);
    SetNow(1040);
    EXPECT_TRUE(e->Update(1040));
    EXPECT_EQ(e->x, 112);  // a 20 ms battle step
    SetNow(1140);
    EXPECT_TRUE(e->Update(1140));
    EXPECT_EQ(e->x, 172);  // one 100 ms sub-step
    SetNow(9000);
    EXPECT_TRUE(e->Update(9000));
    EXPECT_EQ(e->step_time, 2140);  // one second simulated, the rest skipped
    EXPECT_EQ(e->x, 772);
    EXPECT_EQ(e->y, 100);
    EXPECT_EQ(EffectAtPixel(772, 100), e->id);
    EXPECT_EQ(CheckPlanes(), "");
}

TEST_F(EffectUpdateTest, StopsOnOvershootOrWithinFivePixels)
{
    struct Case {
        int target;
        int stopX;
        int newTarget;
    } cases[] = {
        {127, 124, 112},  // 3 pixels short at 124: arrived
        {130, 136, 124},  // 124 is 6 short, 136 is past: overshot
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        g_effectList.Reset();
        SetNow(1000);
        CEffect* e = Shot(100, 100, c.target, 100, 600, 0, 0, 5000);
        SetNow(1020);
        e->Update(1020);
        int t = 1020;
        while (e->speed > 0 && t < 1200) {
            t += 20;
            SetNow(t);
            ASSERT_TRUE(e->Update(t));
        }
        EXPECT_EQ(e->x, c.stopX);
        EXPECT_EQ(e->speed, 0.0f);
        EXPECT_EQ(e->end_time, t);  // arrives at the next step
        EXPECT_EQ(e->target_x, c.newTarget);
        SetNow(t + 20);
        EXPECT_FALSE(e->Update(t + 20));
    }
}

TEST_F(EffectUpdateTest, BlockedBySightBlockersAndEnemiesUnlessElevated)
{
    struct Case {
        const char* name;
        bool wall;
        int unitPlayer;  // 0: no unit on the way
        bool elevated;
        bool stops;
    } cases[] = {
        {"open ground", false, 0, false, false},
        {"wall", true, 0, false, true},
        {"wall, elevated", true, 0, true, false},
        {"enemy", false, 2, false, true},
        {"friend", false, 1, false, false},
        {"enemy, elevated", false, 2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_effectList.Reset();
        g_unitTable.ClearAll();
        g_map.ClearPlanes();
        g_map.m_width = 40;
        g_map.m_height = 30;
        AddHitUnit(1, 40, 112, 1);  // the shooter
        if (c.wall) WallTile(6, 3);
        if (c.unitPlayer) AddHitUnit(2, 208, 112, c.unitPlayer);
        SetNow(1000);
        CEffect* e = Shot(150, 112, 600, 112, 300, 1);
        if (c.elevated) e->flags |= EFFECT_ELEVATED;
        const int id = e->id;
        int lastX = 0;
        float lastSpeed = 1.0f;
        for (int t = 1020; t <= 1800 && g_effectList.Find(id); t += 20) {
            SetNow(t);
            g_effectList.UpdateAll(t);
            if (CEffect* f = g_effectList.Find(id)) {
                lastX = f->x;
                lastSpeed = f->speed;
            }
        }
        if (c.stops) {
            // Stopped on the first step out of a place in the blocking cell (6, 3).
            EXPECT_EQ(lastSpeed, 0.0f);
            EXPECT_GE(lastX, 192);
            EXPECT_LT(lastX, 240);
        } else {
            EXPECT_GT(lastX, 300);
        }
    }
}

TEST_F(EffectUpdateTest, FollowUpStartsWhereTheProjectileStopsAndTakesGroundArtWhenNothingIsHit)
{
    struct Case {
        const char* name;
        bool enemyAtTarget;
        bool wall;
        int art;
        int wantArt;
    } cases[] = {
        {"air blast over empty ground", false, false, 2, 3},
        {"air blast on a unit", true, false, 2, 2},
        {"ground blast stays", false, false, 3, 3},
        {"large air smoke", false, false, 12, 13},
        {"fire art unchanged", false, false, 14, 14},
        {"blocked by a wall", false, true, 4, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_effectList.Reset();
        g_unitTable.ClearAll();
        g_map.ClearPlanes();
        g_map.m_width = 40;
        g_map.m_height = 30;
        SetNow(1000);
        HitUnit* enemy = c.enemyAtTarget ? AddHitUnit(3, 400, 100) : nullptr;
        if (c.wall) WallTile(7, 3);
        // The impact waits with a long delay at the target point.
        const int impact = g_effectList.Launch(new CEffect, 400, 100, 400, 100, 5, c.art, 0, 0, 0, 0, -1, 0, 0, 0,
                                               4, 0, 700, 60000, 0, 0, 0, 0);
        ASSERT_NE(impact, 0);
        CEffect* shot = Shot(100, 100, 400, 100, 600, 0, impact);
        const int shotId = shot->id;
        int t = 1000;
        while (g_effectList.Find(shotId) && t < 3000) {
            t += 20;
            SetNow(t);
            g_effectList.UpdateAll(t);
        }
        ASSERT_EQ(g_effectList.Find(shotId), nullptr);
        CEffect* f = g_effectList.Find(impact);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->art, c.wantArt);
        EXPECT_EQ(f->start_time, t);
        EXPECT_EQ(f->end_time, t + 700);
        if (enemy) {
            EXPECT_EQ(enemy->hits, 1);
        }
        if (c.wall) {
            // The impact moved back to the wall where the shot stopped.
            EXPECT_GE(f->x, 224);
            EXPECT_LT(f->x, 256);
        } else {
            EXPECT_GE(f->x, 395);
            EXPECT_LE(f->x, 405);
        }
        EXPECT_EQ(f->y, 100);
        EXPECT_EQ(CheckPlanes(), "");
    }
}

TEST_F(EffectUpdateTest, HomingTurnsFourStepsAndEndsWhenTheTargetIsGone)
{
    HitUnit* target = AddHitUnit(4, 300, 500);
    SetNow(1000);
    const int id = g_effectList.Launch(new CEffect, 300, 100, 900, 100, 1, 0, 0, 0, EFFECT_BOUND, 0, -1, 0, 0, 0, 2,
                                       100, 0, 0, 1, 0, 0, 0);
    CEffect* e = g_effectList.Get(id);
    e->SetTarget(-2, 4);
    e->heading = 0;
    SetNow(1020);
    e->Update(1020);
    SetNow(1120);
    e->Update(1120);
    EXPECT_EQ(e->heading, 4);
    SetNow(1220);
    e->Update(1220);
    EXPECT_EQ(e->heading, 8);
    target->health_curr = 0;  // gone
    SetNow(1320);
    EXPECT_FALSE(e->Update(1320));
    EXPECT_EQ(e->end_time, 1320);
}

// A shot read from a file at an absurd speed: its float position leaves any
// int range in one sub-step.  It stops at its
// last place on the battlefield and takes its square away when it ends.
TEST_F(EffectUpdateTest, ShotAtAbsurdSpeedStopsOnTheBattlefield)
{
    for (const float speed : {1.0e29f, 1.0e38f, 3.0e6f}) {
        SCOPED_TRACE(speed);
        CEffect* e = PlacedEffect(100, 100, 3);
        e->speed = speed;
        e->kind = 1;
        e->target_x = 1200;
        e->target_y = 100;
        e->end_time = g_testClock.gameTime + 2000;
        ASSERT_EQ(g_effectList.Put(300, e), 300);
        Run(1000, 1020);
        ASSERT_NE(g_effectList.Find(300), nullptr);
        EXPECT_GE(e->x, 0);
        EXPECT_LT(e->x, 40 * 32);
        EXPECT_EQ(e->speed, 0.0f);
        EXPECT_EQ(CheckPlanes(), "");
        Run(1040, 1040);
        EXPECT_EQ(g_effectList.Find(300), nullptr);
        for (int i = 0; i < kMapPlaneSize; ++i) ASSERT_EQ(g_map.m_highEffects[i], 0) << i;
        SetNow(1000);
    }
}

// Times read from a file may be anywhere in the int range; stepping such an
// effect, its periodic hits and the start of its follow-up must not overflow.
TEST_F(EffectUpdateTest, TimesFromFarAwayDoNotOverflow)
{
    const int kMin = INT32_MIN, kMax = INT32_MAX;
    const struct {
        int start, step, tick, end, followStart, followEnd;
    } cases[] = {
        {-5000, -5000, kMin + 1000, 1060, 0, -1},       // periodic pass long ago
        {kMin, kMax - 50, 0, 1060, 0, -1},              // stepped far ahead
        {kMin, kMin + 10, kMax, 1060, kMin, kMax},      // follow-up life beyond an int
        {900, 900, 900, 1060, kMax, kMin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        AddHitUnit(3, 300, 300);
        CEffect* f = PlacedEffect(300, 300, 4);
        f->start_time = f->step_time = c.followStart;
        f->end_time = c.followEnd;
        ASSERT_EQ(g_effectList.Put(40, f), 40);
        CEffect* e = PlacedEffect(300, 300, 20);
        e->flags |= EFFECT_PERIODIC;
        e->damage[0] = 1;
        e->start_time = c.start;
        e->step_time = c.step;
        e->tick_time = c.tick;
        e->end_time = c.end;
        e->follow_id = 40;
        ASSERT_EQ(g_effectList.Put(41, e), 41);
        Run(1020, 1100);
        EXPECT_EQ(g_effectList.Find(41), nullptr);
        EXPECT_EQ(CheckPlanes(), "");
        g_effectList.Reset();
        g_unitTable.ClearAll();
    }
}

// An effect carried by a unit that a later slot kills in the same pass keeps
// its square around the carrier's last place until its own next step, which
// ends it silently and clears every cell it held.
TEST_F(EffectUpdateTest, CarriedEffectLeavesThePlaneWhenItsCarrierIsKilled)
{
    HitUnit* carrier = AddHitUnit(7, 300, 300);
    SetNow(1000);
    const int follow = g_effectList.Launch(new CEffect, 600, 600, 600, 600, 5, 3, 0, 0, 0, 0, -1, 0, 0, 0, 7, 0,
                                           1000, 100000, 0, 0, 0, 0);
    const int carried = g_effectList.Launch(new CEffect, 300, 300, 300, 300, 5, 14, follow, 0, EFFECT_BOUND, 8, -1,
                                            0, 0, 0, 20, 0, 0, 0, 1, 0, 0, 0);
    Run(1020, 1040);
    ASSERT_EQ(g_effectList.Find(carried)->x, -2);
    ASSERT_EQ(g_map.GetLowEffect(300 >> 5, 300 >> 5), carried);
    const int killer = g_effectList.Launch(new CEffect, 300, 300, 300, 300, 5, 0, 0, 0, EFFECT_ACTS_AT_START, 0, -1,
                                           0, 0, 0, 7, 0, 1000, 0, 250, 0, 0, 0);
    ASSERT_GT(killer, carried);  // stepped after the carried effect
    const int hitsBefore = carrier->hits;
    Run(1060, 1060);
    ASSERT_EQ(carrier->health_curr, 0);
    EXPECT_EQ(carrier->hits, hitsBefore + 1);
    ASSERT_NE(g_effectList.Find(carried), nullptr);
    EXPECT_EQ(CheckPlanes(), "");

    Run(1080, 1080);
    EXPECT_EQ(g_effectList.Find(carried), nullptr);
    EXPECT_EQ(g_effectList.Find(follow)->start_time, 101000);  // ended without arriving
    for (int i = 0; i < kMapPlaneSize; ++i) ASSERT_NE(g_map.m_lowEffects[i], carried) << i;
    EXPECT_EQ(CheckPlanes(), "");
}

TEST_F(EffectUpdateTest, RadiusDecidesHowManyUnitsAreHit)
{
    struct Case {
        int radius;
        std::vector<int> hits;  // per unit 1..4
    } cases[] = {
        {7, {1, 0, 0, 0}},
        {14, {1, 0, 0, 0}},
        {40, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        g_unitTable.ClearAll();
        g_map.ClearPlanes();
        g_map.m_width = 40;
        g_map.m_height = 30;
        g_effectList.Reset();
        // Unit 1 spans two cells of the first row; it is hit once.
        HitUnit* units[4] = {AddHitUnit(1, 320, 304, 2, 8), AddHitUnit(2, 336, 336), AddHitUnit(3, 304, 336),
                             AddHitUnit(4, 272, 272)};
        CEffect* e = PlacedEffect(320, 320, c.radius);
        e->damage[0] = 10;
        e->damage[1] = 2;
        e->damage[3] = 1;
        g_effectList.Put(20, e);
        EXPECT_EQ(e->ApplyHits(), 1);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(units[i]->hits, c.hits[static_cast<size_t>(i)]) << "unit " << i + 1;
        EXPECT_EQ(units[0]->lastDamage, 0x0100020Au);
        EXPECT_EQ(units[0]->health_curr, 200 - 13);
    }
}

TEST_F(EffectUpdateTest, StunHoldsOnlyTheFirstUnitOnce)
{
    HitUnit* first = AddHitUnit(1, 300, 300);
    HitUnit* second = AddHitUnit(2, 340, 300);
    first->last_time = second->last_time = 1000;
    CEffect* e = PlacedEffect(320, 300, 40);
    e->flags |= EFFECT_STUN;
    e->damage[2] = 3;
    e->colour = 0x1234;
    g_effectList.Put(30, e);
    e->step_time = 1000;
    EXPECT_EQ(e->ApplyHits(), 1);
    EXPECT_TRUE(first->IsDelayed());
    EXPECT_EQ(first->last_time, 4000);
    EXPECT_EQ(first->delay_word, 0x1234);
    EXPECT_FALSE(second->IsDelayed());
    EXPECT_EQ(first->hits + second->hits, 0);
    // Already stunned (its clock is far ahead): nothing more.
    e->ApplyHits();
    EXPECT_EQ(first->last_time, 4000);
}

TEST_F(EffectUpdateTest, OwnerIsNeverHitAndDroppedItemsSkipTheOwner)
{
    HitUnit* owner = AddHitUnit(5, 300, 300, 1);
    CEffect* e = PlacedEffect(300, 300, 4);
    e->owner = 5;
    e->damage[0] = 50;
    g_effectList.Put(31, e);
    EXPECT_EQ(e->ApplyHits(), 0);
    EXPECT_EQ(owner->hits, 0);

    CEffect* mine = PlacedEffect(400, 400, 4);
    mine->owner = 5;
    mine->flags |= EFFECT_DROP_ITEM;
    mine->trail_colour = 0x0021;
    g_effectList.Put(32, mine);
    mine->ApplyHits();
    EXPECT_EQ(g_map.GetItem(400 >> 5, 400 >> 5), 0x21);
}

TEST_F(EffectUpdateTest, ItemsBreakByHardnessAndFireSpreadsWithTheSharedSequence)
{
    // Item 40: glass (hardness 0) leaving item 41; item 42: rock (255);
    // item 60: dry brush, flammable, hardness 0.
    g_terrainSet.m_items[40].m_triggerValue = 0;
    g_terrainSet.m_items[40].m_replacement = 41;
    g_terrainSet.m_items[42].m_triggerValue = 255;
    g_terrainSet.m_items[60].m_kind = 0x10;
    g_terrainSet.m_items[60].m_triggerValue = 0;
    {
        // Rock stands, glass breaks: one random value per item cell.
        g_map.m_items[MapIndex(10, 10)] = 42;
        g_map.m_items[MapIndex(11, 10)] = 40;
        CEffect* e = PlacedEffect(10 * 32 + 16, 10 * 32 + 16, 40);
        e->damage[1] = 20;
        e->kind = 1;
        g_effectList.Put(40, e);
        g_randomSeed = 21;
        EXPECT_EQ(e->ApplyHits(), 1);
        EXPECT_EQ(g_map.GetItem(10, 10), 42);
        EXPECT_EQ(g_map.GetItem(11, 10), 41);
        uint32_t s = 21;
        StepSeed(s);
        StepSeed(s);
        EXPECT_EQ(g_randomSeed, s);
        g_effectList.Remove(40);
    }
    {
        // A small fire on brush at (20, 20), with brush at (21, 20) and
        // (20, 21); a fire already burns at (20, 21).  The burning cell
        // holds the fire itself, so only (21, 20) catches.
        g_map.m_items[MapIndex(20, 20)] = 60;
        g_map.m_items[MapIndex(21, 20)] = 60;
        g_map.m_items[MapIndex(20, 21)] = 60;
        CEffect* other = PlacedEffect(20 * 32 + 16, 21 * 32 + 16, 2);
        g_effectList.Put(60, other);
        CEffect* e = PlacedEffect(20 * 32 + 16, 20 * 32 + 16, 7);
        e->kind = 1;
        e->art = 35;  // the flame thrower's art burns like a middle fire
        e->damage[2] = 2;
        g_effectList.Put(41, e);
        g_randomSeed = 77;
        uint32_t s = 77;
        StepSeed(s);  // destruction test
        const uint32_t r1 = StepSeed(s), r2 = StepSeed(s);
        const int burnt = Scaled(r1, 2) == 1 ? std::min(15 + Scaled(r2, 2) + 88, 106)
                                             : std::min(15 + Scaled(r2, 2) + 100, 118);
        StepSeed(s);  // flammability test (hardness 0 always catches)
        const int wantArt = 14 + Scaled(StepSeed(s), 2);
        const uint32_t r = StepSeed(s);
        const int wantLife = 8000 + Scaled(r, 3) * 1000;
        const int wantDelay = Scaled(r, 8) * 50;
        EXPECT_EQ(e->ApplyHits(), 1);
        EXPECT_EQ(g_randomSeed, s);
        EXPECT_EQ(e->art, 15);
        EXPECT_EQ(g_map.GetItem(20, 20), burnt);
        int found = 0;
        for (int slot = 1; slot <= 255; ++slot) {
            CEffect* f = g_effectList.Find(slot);
            if (!f || slot == 41 || slot == 60) continue;
            ++found;
            EXPECT_EQ(f->x, 21 * 32 + 16);
            EXPECT_EQ(f->y, 20 * 32 + 16);
            EXPECT_EQ(f->art, wantArt);
            EXPECT_EQ(f->kind, 5);
            EXPECT_EQ(f->flags & 0x0FFF, EFFECT_GROUND_ONLY | EFFECT_PERIODIC);
            EXPECT_EQ(f->draw_mode, 8);
            EXPECT_EQ(f->radius, 7);
            EXPECT_EQ(f->damage[2], 2);
            EXPECT_EQ(f->start_time, 1000 + wantDelay);
            EXPECT_EQ(f->end_time, f->start_time + wantLife);
        }
        EXPECT_EQ(found, 1);
    }
}

TEST_F(EffectUpdateTest, FireSpreadStaysOnTheBattlefield)
{
    // Brush also lies in the planes beyond the 40 x 30 battlefield (left
    // over from a larger one); a fire on the last column must not reach it.
    g_terrainSet.m_items[60].m_kind = 0x10;
    g_terrainSet.m_items[60].m_triggerValue = 0;
    for (int y = 9; y <= 11; ++y)
        for (int x = 38; x <= 40; ++x) g_map.m_items[MapIndex(x, y)] = 60;
    CEffect* e = PlacedEffect(39 * 32 + 16, 10 * 32 + 16, 7);
    e->kind = 1;
    e->art = 14;
    e->damage[2] = 1;
    g_effectList.Put(70, e);
    EXPECT_EQ(e->ApplyHits(), 1);
    int inside = 0;
    for (int slot = 1; slot <= 255; ++slot) {
        CEffect* f = g_effectList.Find(slot);
        if (!f || slot == 70) continue;
        EXPECT_LT(f->x >> 5, 40) << "a fire beyond the battlefield";
        ++inside;
    }
    EXPECT_EQ(inside, 5);  // (38, 9..11), (39, 9) and (39, 11)
}

TEST_F(EffectUpdateTest, HitsAtTheEdgeDrawForEveryCellOfTheSquareButChangeOnlyTheBattlefield)
{
    // An incendiary square of 3 x 3 cells on bare ground draws two values a
    // cell.  Its left and top are clamped to the 40 x 30 battlefield, its
    // right and bottom only to the 128 x 128 planes: at the right or bottom
    // edge all nine cells draw, at the left or top edge six.
    struct Case {
        const char* what;
        int cx, cy;
        int draws;
    } cases[] = {
        {"inside", 10, 10, 18},
        {"right edge", 39, 10, 18},
        {"bottom edge", 10, 29, 18},
        {"lower right corner", 39, 29, 18},
        {"left edge", 0, 10, 12},
        {"top edge", 10, 0, 12},
        {"upper left corner", 0, 0, 8},
    };
    for (const Case& c : cases) {
        g_map.ClearPlanes();
        CEffect* e = PlacedEffect(c.cx * 32 + 16, c.cy * 32 + 16, 40);
        e->flags |= EFFECT_INCENDIARY;
        g_effectList.Put(50, e);
        g_randomSeed = 5;
        e->ApplyHits();
        uint32_t s = 5;
        for (int i = 0; i < c.draws; ++i) StepSeed(s);
        EXPECT_EQ(g_randomSeed, s) << c.what;
        for (int x = 0; x < kMapMaxCells; ++x)
            for (int y = 0; y < kMapMaxCells; ++y)
                if (x >= 40 || y >= 30) {
                    ASSERT_EQ(g_map.GetItem(x, y), 0) << c.what << " " << x << "," << y;
                }
        g_effectList.Remove(50);
    }
}

TEST_F(EffectUpdateTest, CraterGoesUnderTheUnitABoundEffectSitsOn)
{
    AddHitUnit(7, 300, 300);
    CEffect* e = PlacedEffect(300, 300, 4);
    e->kind = 5;
    e->art = 5;  // medium ground blast: crater size 2
    e->damage[1] = 1;
    e->flags |= EFFECT_BOUND;
    g_effectList.Put(71, e);
    e->SetPosition(-2, 7);
    ASSERT_EQ(e->x, -2);
    // A seed whose first value gives a crater shape (h <= 3).
    uint32_t seed = 21;
    for (;; ++seed) {
        uint32_t s = seed;
        if (Scaled(StepSeed(s), 6) <= 3) break;
    }
    uint32_t s = seed;
    const int h = Scaled(StepSeed(s), 6), extra = Scaled(StepSeed(s), 2);
    static const int kBase[4][2] = {{102, 106}, {114, 118}, {97, 101}, {109, 113}};
    g_randomSeed = seed;
    e->ApplyHits();
    EXPECT_EQ(g_map.GetItem(300 >> 5, 300 >> 5), std::min(2 + extra + kBase[h][0], kBase[h][1]));
    EXPECT_EQ(g_map.GetItem(0, 0), 0);
}

TEST_F(EffectUpdateTest, PeriodicEffectsHitEveryHalfSecondAndActsAtStartHitsOnce)
{
    HitUnit* u = AddHitUnit(8, 300, 300);
    SetNow(1000);
    g_effectList.Launch(new CEffect, 300, 300, 300, 300, 5, 14, 0, 0, EFFECT_PERIODIC, 8, -1, 0, 0, 0, 7, 0, 2000,
                        0, 0, 0, 1, 0);
    HitUnit* v = AddHitUnit(9, 600, 300);
    g_effectList.Launch(new CEffect, 600, 300, 600, 300, 5, 3, 0, 0, EFFECT_ACTS_AT_START, 0, -1, 0, 0, 0, 7, 0,
                        1000, 0, 0, 5, 0, 0);
    Run(1000, 3200);
    // The fire: at its first step, then every 500 ms while it lives (to 3000).
    EXPECT_EQ(u->hits, 5);
    // The blast: when it starts, and not again when it ends.
    EXPECT_EQ(v->hits, 1);
}

TEST_F(EffectUpdateTest, IncendiaryAdvancesBurningItemsAndLightsBareGround)
{
    g_map.m_items[MapIndex(5, 5)] = 67;
    CEffect* e = PlacedEffect(5 * 32 + 16, 5 * 32 + 16, 4);
    e->flags |= EFFECT_INCENDIARY;
    g_effectList.Put(50, e);
    EXPECT_EQ(e->ApplyHits(), 1);
    EXPECT_EQ(g_map.GetItem(5, 5), 68);

    // Bare ground: whether it catches depends on the two values drawn.
    CEffect* g = PlacedEffect(8 * 32 + 16, 8 * 32 + 16, 4);
    g->flags |= EFFECT_INCENDIARY;
    g_effectList.Put(51, g);
    g_randomSeed = 5;
    uint32_t s = 5;
    const int k = Scaled(StepSeed(s), 3), which = Scaled(StepSeed(s), 4);
    g->ApplyHits();
    const int want = which == 0 ? 0 : (which == 1 ? 67 : which == 2 ? 79 : 91) + k;
    EXPECT_EQ(g_map.GetItem(8, 8), want);
    EXPECT_EQ(g_randomSeed, s);
}

TEST_F(EffectUpdateTest, TenThousandBurningStepsLeakNoSlot)
{
    g_map.m_width = 64;
    g_map.m_height = 64;
    // Brush everywhere; burnt ground (the fire art replacements) is not flammable.
    g_terrainSet.m_items[60].m_kind = 0x10;
    g_terrainSet.m_items[60].m_triggerValue = 5;
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 64; ++y) g_map.m_items[MapIndex(x, y)] = 60;
    SetNow(1000);
    g_effectList.Launch(new CEffect, 32 * 32 + 16, 32 * 32 + 16, 32 * 32 + 16, 32 * 32 + 16, 5, 15, 0, 0,
                        EFFECT_GROUND_ONLY | EFFECT_PERIODIC, 8, -1, 0, 0, 0, 15, 0, 8000, 0, 0, 0, 3, 0);
    int most = 0;
    int t = 1000;
    for (int step = 0; step < 10000; ++step) {
        t += 20;
        SetNow(t);
        g_effectList.UpdateAll(t);
        int live = 0;
        for (int slot = 1; slot < kEffectSlots; ++slot)
            if (slot != kEffectHighBase && g_effectList.Find(slot)) ++live;
        most = std::max(most, live);
        if (step % 500 == 0) {
            ASSERT_EQ(CheckPlanes(), "") << "step " << step;
        }
    }
    EXPECT_GT(most, 10);  // the fire did spread
    EXPECT_LE(most, 255);
    // With nothing left to catch fire, every fire burns out and gives its slot back.
    g_terrainSet.m_items[60].m_kind = 0;
    for (int step = 0; step < 600; ++step) {
        t += 20;
        SetNow(t);
        g_effectList.UpdateAll(t);
    }
    for (int slot = 1; slot < kEffectSlots; ++slot)
        if (slot != kEffectHighBase) {
            EXPECT_EQ(g_effectList.Find(slot), nullptr) << slot;
        }
    for (int i = 0; i < kMapPlaneSize; ++i) ASSERT_EQ(g_map.m_lowEffects[i], 0) << i;
}

TEST_F(EffectUpdateTest, LightningSplitsDrawTwoValuesEachAndKeepTheEnds)
{
    MapPoint pts[25] = {};
    pts[0] = MapPoint{10, 10};
    pts[24] = MapPoint{410, 210};
    g_randomSeed = 21;
    MakeLightning(pts, 0, 24);
    uint32_t s = 21;
    for (int i = 0; i < 2 * 23; ++i) StepSeed(s);  // 23 split points
    EXPECT_EQ(g_randomSeed, s);
    EXPECT_EQ(pts[0].x, 10);
    EXPECT_EQ(pts[24].x, 410);
    // The middle point lies within a quarter of the span of the straight midpoint.
    EXPECT_LE(std::abs(pts[12].x - 210), 100);
    EXPECT_LE(std::abs(pts[12].y - 110), 100);
    for (int i = 1; i < 24; ++i) EXPECT_FALSE(pts[i].x == 0 && pts[i].y == 0) << i;
}

TEST_F(EffectUpdateTest, StartSoundVolumeAndPanFromTheScreenPoint)
{
    // p = (sx - 320) x 500 / 640, q = (sy - 240) x 500 / 480 (integer
    // division); volume -(|p| + |q|), pan 5 p.
    struct Case {
        int sx, sy, volume, pan;
    } cases[] = {
        {320, 240, 0, 0},     {640, 240, -250, 1250},  {0, 0, -500, -1250},
        {100, 400, -337, -855}, {-1000, 240, -1031, -5155}, {321, 241, -1, 0},
    };
    // The view at the screen's top left, scrolled by (64, 32): map pixel
    // (sx + 64, sy + 32) shows at screen (sx, sy).
    g_map.m_viewLeft = g_map.m_viewTop = 0;
    g_map.m_scrollX = 2;
    g_map.m_scrollY = 1;
    g_map.m_scrollXPx = 64;
    g_map.m_scrollYPx = 32;
    for (const Case& c : cases) {
        const MapSoundPlace p = MapSoundPlaceAt(c.sx + 64, c.sy + 32);
        EXPECT_EQ(p.attenuation, c.volume) << c.sx << "," << c.sy;
        EXPECT_EQ(p.pan, c.pan) << c.sx << "," << c.sy;
    }
    g_map.m_scrollX = g_map.m_scrollY = g_map.m_scrollXPx = g_map.m_scrollYPx = 0;
}

TEST_F(EffectUpdateTest, UnitsAndItemsHitByRadius)
{
    // Units: below radius 15 the first unit hit ends the pass.  Two units in
    // cells (9, 10) and (10, 10), the effect at (320, 336).
    for (int radius : {14, 15}) {
        g_unitTable.ClearAll();
        g_map.ClearPlanes();
        g_effectList.Reset();
        HitUnit* a = AddHitUnit(1, 304, 336);
        HitUnit* b = AddHitUnit(2, 336, 336);
        CEffect* e = PlacedEffect(320, 336, radius);
        e->damage[0] = 1;
        g_effectList.Put(20, e);
        EXPECT_EQ(e->ApplyHits(), 1);
        EXPECT_EQ(a->hits, 1) << radius;
        EXPECT_EQ(b->hits, radius >= 15 ? 1 : 0) << radius;
    }
    // Items: below radius 16 the first item destroyed ends the pass.
    g_terrainSet.m_items[40].m_triggerValue = 0;  // always breaks
    g_terrainSet.m_items[40].m_replacement = 41;
    for (int radius : {15, 16}) {
        g_unitTable.ClearAll();
        g_map.ClearPlanes();
        g_effectList.Reset();
        g_map.m_items[MapIndex(9, 10)] = 40;
        g_map.m_items[MapIndex(10, 10)] = 40;
        CEffect* e = PlacedEffect(320, 336, radius);
        e->damage[0] = 1;
        g_effectList.Put(20, e);
        EXPECT_EQ(e->ApplyHits(), 1);
        EXPECT_EQ(g_map.GetItem(9, 10), 41) << radius;
        EXPECT_EQ(g_map.GetItem(10, 10), radius >= 16 ? 41 : 40) << radius;
    }
}

TEST_F(EffectUpdateTest, StunWindowIsFifteenHundredMilliseconds)
{
    struct Case {
        int ahead;  // the unit's clock minus the effect's step time
        bool stunned;
    } cases[] = {{0, true}, {1499, true}, {-1499, true}, {1500, false}, {-1500, false}, {4000, false}};
    for (const Case& c : cases) {
        g_unitTable.ClearAll();
        g_map.ClearPlanes();
        g_effectList.Reset();
        HitUnit* u = AddHitUnit(1, 300, 300);
        u->last_time = 5000 + c.ahead;
        CEffect* e = PlacedEffect(300, 300, 4);
        e->flags |= EFFECT_STUN;
        e->damage[2] = 2;
        g_effectList.Put(30, e);
        e->step_time = 5000;
        e->ApplyHits();
        EXPECT_EQ(u->IsDelayed(), c.stunned) << c.ahead;
        if (c.stunned) {
            EXPECT_EQ(u->last_time, 5000 + c.ahead + 2000) << c.ahead;
        }
    }
}

TEST_F(EffectUpdateTest, FireCatchesByHardnessAndBurnsByIt)
{
    // A fire art destroys the brush under it (hardness 0, no remains); the
    // brush beside it catches when (r x 80 >> 20) >= its hardness, and burns
    // 8000 ms (hardness below 10) or 3000 ms, plus (r'' x 3 >> 20) s, after
    // a delay of (r'' x 8 >> 20) x 50 ms.
    g_terrainSet.m_items[60].m_kind = 0x10;
    g_terrainSet.m_items[60].m_triggerValue = 0;
    g_terrainSet.m_items[61].m_kind = 0x10;
    // A seed whose flammability value is at least 10.
    uint32_t seed = 1;
    auto flammability = [](uint32_t s0) {
        for (int i = 0; i < 3; ++i) StepSeed(s0);  // destruction, two remains values
        return Scaled(StepSeed(s0), 80);
    };
    while (flammability(seed) < 10) ++seed;
    const int k = flammability(seed);
    struct Case {
        int hardness;
        bool catches;
        int baseLife;
    } cases[] = {{k, true, 3000}, {k + 1, false, 0}, {10, true, 3000}, {9, true, 8000}, {0, true, 8000}};
    for (const Case& c : cases) {
        g_map.ClearPlanes();
        g_effectList.Reset();
        g_terrainSet.m_items[61].m_triggerValue = static_cast<uint8_t>(c.hardness);
        g_map.m_items[MapIndex(20, 20)] = 60;
        g_map.m_items[MapIndex(21, 20)] = 61;
        CEffect* e = PlacedEffect(20 * 32 + 16, 20 * 32 + 16, 7);
        e->kind = 1;
        e->art = 14;
        e->damage[2] = 1;
        g_effectList.Put(41, e);
        g_randomSeed = seed;
        uint32_t s = seed;
        for (int i = 0; i < 4; ++i) StepSeed(s);
        int wantArt = 0, wantLife = 0, wantDelay = 0;
        if (c.catches) {
            wantArt = 14 + Scaled(StepSeed(s), 2);
            const uint32_t r = StepSeed(s);
            wantLife = c.baseLife + Scaled(r, 3) * 1000;
            wantDelay = Scaled(r, 8) * 50;
        }
        e->ApplyHits();
        EXPECT_EQ(g_randomSeed, s) << c.hardness;
        int fires = 0;
        for (int slot = 1; slot <= 255; ++slot) {
            const CEffect* f = g_effectList.Find(slot);
            if (!f || slot == 41) continue;
            ++fires;
            EXPECT_EQ(f->art, wantArt) << c.hardness;
            EXPECT_EQ(f->start_time, 1000 + wantDelay) << c.hardness;
            EXPECT_EQ(f->end_time - f->start_time, wantLife) << c.hardness;
        }
        EXPECT_EQ(fires, c.catches ? 1 : 0) << c.hardness;
    }
}

TEST_F(EffectUpdateTest, CraterByShapeExtraAndSize)
{
    // Shape h = r1 x 6 >> 20 picks (base, most): 0 (102, 106), 1 (114, 118),
    // 2 (97, 101), 3 (109, 113); h 4 and 5 leave no crater.  The crater is
    // min(size + e + base, most) with e = r2 x 2 >> 20 and size art - 20
    // (arts 20..22) or art - 3 (arts 3..7).
    const int rows[4][2] = {{102, 106}, {114, 118}, {97, 101}, {109, 113}};
    for (int h = 0; h < 6; ++h)
        for (int extra = 0; extra < 2; ++extra) {
            uint32_t seed = 1;
            for (;; ++seed) {
                uint32_t s = seed;
                const int hh = Scaled(StepSeed(s), 6);
                if (hh == h && Scaled(StepSeed(s), 2) == extra) break;
            }
            for (int art : {3, 5, 7, 20, 21, 22, 8}) {
                g_map.ClearPlanes();
                g_effectList.Reset();
                CEffect* e = PlacedEffect(300, 300, 4);
                e->kind = 5;
                e->art = static_cast<uint16_t>(art);
                e->damage[1] = 1;
                g_effectList.Put(71, e);
                g_randomSeed = seed;
                e->ApplyHits();
                const int size = art >= 20 ? art - 20 : art <= 7 ? art - 3 : 0;
                const int want = (size > 0 && h <= 3) ? std::min(size + extra + rows[h][0], rows[h][1]) : 0;
                EXPECT_EQ(g_map.GetItem(300 >> 5, 300 >> 5), want) << "h " << h << " e " << extra << " art " << art;
            }
        }
}

TEST_F(EffectUpdateTest, LightningMidpoint)
{
    // One split: d = max(|dx|, |dy|) >> 2; the midpoint is the ends' sum >> 1
    // (rounding down, also below 0) plus (d x r >> 20) - (d >> 1).
    struct Case {
        MapPoint a, b;
    } cases[] = {{{0, 0}, {100, 40}}, {{-101, 7}, {0, -30}}, {{50, 50}, {51, 60}}};
    for (const Case& c : cases) {
        MapPoint pts[3] = {c.a, {0, 0}, c.b};
        g_randomSeed = 33;
        MakeLightning(pts, 0, 2);
        uint32_t s = 33;
        const uint32_t r1 = StepSeed(s), r2 = StepSeed(s);
        const int d = std::max(std::abs(c.a.x - c.b.x), std::abs(c.a.y - c.b.y)) >> 2;
        EXPECT_EQ(pts[1].x, ((c.a.x + c.b.x) >> 1) + Scaled(r1, d) - (d >> 1)) << c.a.x;
        EXPECT_EQ(pts[1].y, ((c.a.y + c.b.y) >> 1) + Scaled(r2, d) - (d >> 1)) << c.a.x;
        EXPECT_EQ(g_randomSeed, s);
    }
}

}  // namespace
