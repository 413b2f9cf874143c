// Launching effects: placement, life, binding, aiming with scatter, range,
// lob, heading and muzzle offset; the random draws per launch; the effect
// planes after long random sequences.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "effect_fixture.h"
#include "engine/anim_pix.h"

namespace {

class EffectLaunchTest : public EffectTest {
protected:
    // Launch with the usual arguments of an impact effect.
    static int LaunchAt(int sx, int sy, int tx, int ty, int flags = 0, int kind = 5, int life = 2500,
                        int delay = 0, int art = 0, int radius = 15)
    {
        return g_effectList.Launch(new CEffect, sx, sy, tx, ty, kind, art, 0, 0, flags, 0, -1, 0, 0, 2,
                                   radius, 0, life, delay, 1, 2, 3, 4);
    }
    // Launch a shot with the usual arguments of a turret.
    static int Shoot(int sx, int sy, int tx, int ty, int owner = 0, int accuracy = 6, int range = 5000,
                     int heading = -1, int flags = 0, int speed = 450, int life = 5000, int offset = 0,
                     int kind = 1, int art = 0)
    {
        return g_effectList.LaunchEx(new CEffect, sx, sy, tx, ty, offset, range, kind, art, 0, owner, flags,
                                     0, 63, 0x1234, 0x5678, 3, 1, speed, life, 0, accuracy, 5, 0, 0, 0,
                                     heading);
    }
    // The generator's next value from a given seed.
    static uint32_t Next(uint32_t s) { return (s * 3877u + 29573u) & 0xFFFFFu; }

    // An art type whose animation is loaded already: frames x delay.
    static void SetArt(int type, int frames, int delay, int flags)
    {
        auto* a = new CAnimPix;
        a->Frames().resize(frames);
        a->SetLayout(flags, 1, 1, frames, delay);
        delete g_effectList.art[type];
        g_effectList.art[type] = a;
    }
};

TEST_F(EffectLaunchTest, LaunchSetsEveryArgument)
{
    const uint32_t seed = g_randomSeed;
    const int id = g_effectList.Launch(new CEffect, 100, 200, 300, 200, 5, 8, 260, 7, EFFECT_LOB, 12, 22,
                                       0x1111, 0x2222, 2, 15, 30, 1500, 250, 9, 8, 7, 6);
    EXPECT_EQ(g_randomSeed, seed);  // Launch draws nothing
    ASSERT_GE(id, 1);
    ASSERT_LE(id, 255);
    const CEffect* e = g_effectList.Find(id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, 5);
    EXPECT_EQ(e->art, 8);
    EXPECT_EQ(e->follow_id, 260);
    EXPECT_EQ(e->owner, 7);
    EXPECT_EQ(e->flags, EFFECT_LOB);
    EXPECT_EQ(e->draw_mode, 12);
    EXPECT_EQ(e->sound, 22);
    EXPECT_EQ(e->colour, 0x1111);
    EXPECT_EQ(e->trail_colour, 0x2222);
    EXPECT_EQ(e->length, 2);
    EXPECT_EQ(e->radius, 15);
    EXPECT_FLOAT_EQ(e->speed, 30.0f);
    EXPECT_EQ(e->start_time, 1250);
    EXPECT_EQ(e->step_time, 1250);
    EXPECT_EQ(e->end_time, 1250 + 1500);  // art 8 is not loaded: life as given
    EXPECT_EQ(e->x, 100);
    EXPECT_EQ(e->y, 200);
    EXPECT_EQ(e->target_x, 300);
    EXPECT_EQ(e->heading, 0);
    EXPECT_EQ(e->damage[0], 9);
    EXPECT_EQ(e->damage[3], 6);
    // Not started yet: not in the plane.
    EXPECT_EQ(g_map.GetLowEffect(3, 6), 0);
}

TEST_F(EffectLaunchTest, LaunchLifeFollowsSpeedFactorAndArt)
{
    SetArt(21, 10, 50, ANIM_ONCE);
    SetArt(22, 10, 50, ANIM_LOOP);
    const struct {
        float factor;
        int kind, art, life, expectedEnd;  // -1: no end
    } cases[] = {
        {0.001f, 1, 0, 2500, 1000 + 2500},
        {0.002f, 1, 0, 2500, 1000 + 1250},
        {0.001f, 1, 0, 0, -1},
        {0.001f, 1, 0, -5, -1},
        {0.001f, 5, 21, 2500, 1000 + 500},  // play-once art: its run
        {0.001f, 5, 22, 2500, 1000 + 2500}, // looping art keeps the life
        {0.001f, 5, 21, 0, -1},             // no life: no end even with art
        {0.001f, 1, 21, 2500, 1000 + 2500}, // other kinds ignore the art
        {0.0f, 1, 0, 2500, 1000 + 1000000000}, // a stopped clock: as long as can be
    };
    for (const auto& c : cases) {
        g_testClock.speedFactor = c.factor;
        const int id = LaunchAt(100, 100, 100, 100, 0, c.kind, c.life, 0, c.art);
        ASSERT_NE(id, 0);
        EXPECT_EQ(g_effectList.Find(id)->end_time, c.expectedEnd) << c.kind << " " << c.art << " " << c.life;
    }
}

TEST_F(EffectLaunchTest, LaunchHeadingPointsAtTheTarget)
{
    const struct {
        int tx, ty, heading;
    } cases[] = {{300, 100, 0}, {100, 300, Angle256(200, 0)}, {-1, 0, 0}, {0, 100, Angle256(0, -100)}};
    for (const auto& c : cases) {
        const int id = LaunchAt(100, 100, c.tx, c.ty);
        ASSERT_NE(id, 0);
        EXPECT_EQ(g_effectList.Find(id)->heading, c.heading) << c.tx << "," << c.ty;
    }
}

TEST_F(EffectLaunchTest, BoundLaunchSitsOnTheUnitAndMovesWithIt)
{
    CUnit* u = AddUnit(9, 400, 300);
    const int id = LaunchAt(400, 300, 400, 300, EFFECT_BOUND);
    ASSERT_NE(id, 0);
    const CEffect* e = g_effectList.Find(id);
    EXPECT_EQ(e->x, -2);
    EXPECT_EQ(e->y, 9);
    EXPECT_EQ(e->target_x, -2);
    EXPECT_EQ(e->target_y, 9);
    u->SetPos(800, 600);
    EXPECT_EQ(e->GetWorldPos().x, 800);
    EXPECT_EQ(e->GetWorldPos().y, 600);
}

// Effects that could never act are not left behind in a slot.
TEST_F(EffectLaunchTest, LaunchesThatCannotBePlacedFreeTheirSlot)
{
    const uint32_t seed = g_randomSeed;
    EXPECT_EQ(LaunchAt(-1, 0, 100, 100), 0);
    EXPECT_EQ(LaunchAt(5000, 100, 100, 100), 0);                 // off the field
    EXPECT_EQ(LaunchAt(200, 200, 200, 200, EFFECT_BOUND), 0);    // bound to nobody
    EXPECT_EQ(LaunchAt(-2, 44, 100, 100), 0);                    // source unit is gone
    EXPECT_EQ(Shoot(-1, 0, 100, 100), 0);
    EXPECT_EQ(Shoot(100, 100, -1, 0), 0);
    EXPECT_EQ(g_randomSeed, seed);  // the refused shots drew nothing
    EXPECT_EQ(Shoot(-2, 44, 100, 100), 0);  // aims (two draws) but has no source
    EXPECT_EQ(g_randomSeed, Next(Next(seed)));
    for (int s = 1; s < kEffectSlots; ++s) {
        if (s == kEffectHighBase) continue;
        EXPECT_EQ(g_effectList.Find(s), nullptr) << s;
    }
}

TEST_F(EffectLaunchTest, FullRangesLaunchNothing)
{
    for (int i = 0; i < 255; ++i) ASSERT_NE(LaunchAt(100, 100, 100, 100), 0);
    EXPECT_EQ(LaunchAt(100, 100, 100, 100), 0);
    for (int i = 0; i < 255; ++i) ASSERT_NE(Shoot(100, 100, 500, 500), 0);
    const uint32_t seed = g_randomSeed;
    EXPECT_EQ(Shoot(100, 100, 500, 500), 0);
    EXPECT_EQ(g_randomSeed, seed);
}

// ---------------------------------------------------------------- aiming

TEST_F(EffectLaunchTest, ExactlyTwoDrawsPerShot)
{
    uint32_t seed = g_randomSeed;
    for (int i = 0; i < 20; ++i) {
        ASSERT_NE(Shoot(100 + i, 100, 900, 700 - i * 10, 0, i % 7 - 2, 5000, i % 3 - 1,
                        i % 2 ? EFFECT_BOUND : EFFECT_LOB), 0);
        seed = Next(Next(seed));
        EXPECT_EQ(g_randomSeed, seed) << i;
    }
}

TEST_F(EffectLaunchTest, ScatterDivisorFollowsAccuracyAndRank)
{
    const struct {
        int accuracy;
        uint32_t rank;
        int divisor;
    } cases[] = {
        {1, 0x1800, 4}, {0, 0x1800, 3}, {-5, 0, 1}, {6, 0, 6}, {6, 0x0800, 7}, {6, 0x1000, 8}, {2, 0x1800, 5},
    };
    for (const auto& c : cases) {
        SetUp();
        AddUnit(3, 100, 100, 1, c.rank);
        g_randomSeed = 12345;
        const uint32_t r1 = Next(12345), r2 = Next(r1);
        // dx = 800, dy = 400: the spread is 800 / divisor on both axes.
        const int id = Shoot(100, 100, 900, 500, 3, c.accuracy);
        ASSERT_NE(id, 0);
        const int64_t spread = 800 / c.divisor;
        const int ex = 900 + static_cast<int>(((spread * r1) >> 20) - (spread >> 1));
        const int ey = 500 + static_cast<int>(((spread * r2) >> 20) - (spread >> 1));
        const CEffect* e = g_effectList.Find(id);
        EXPECT_EQ(e->target_x, ex) << "accuracy " << c.accuracy << " rank " << c.rank;
        EXPECT_EQ(e->target_y, ey) << "accuracy " << c.accuracy << " rank " << c.rank;
    }
}

// An owner id beyond the table's highest is nobody: no rank bonus (the
// table's own lookup would clamp it to the highest unit).
TEST_F(EffectLaunchTest, UnknownOwnerGivesNoRankBonus)
{
    AddUnit(3, 100, 100, 1, 0x1800);
    g_randomSeed = 12345;
    const uint32_t r1 = Next(12345);
    const int id = Shoot(100, 100, 900, 500, 77, 2);
    ASSERT_NE(id, 0);
    const int64_t spread = 800 / 2;
    EXPECT_EQ(g_effectList.Find(id)->target_x, 900 + static_cast<int>(((spread * r1) >> 20) - (spread >> 1)));
}

// The spread times a random value no longer fits 32 bits across a large
// field; the scattered point is clamped to the field.
TEST_F(EffectLaunchTest, WideSpreadDoesNotOverflowAndIsClamped)
{
    g_map.m_width = 128;
    g_map.m_height = 128;
    for (uint32_t seed : {1u, 0xFFFFEu, 777777u}) {
        g_randomSeed = seed;
        const uint32_t r1 = Next(seed), r2 = Next(r1);
        const int id = Shoot(10, 4000, 4090, 10, 0, 1, 100000);
        ASSERT_NE(id, 0);
        const int64_t spread = 4080;  // max(4080, 3990) / 1
        const int64_t ex = std::clamp<int64_t>(4090 + ((spread * r1) >> 20) - (spread >> 1), 0, 4095);
        const int64_t ey = std::clamp<int64_t>(10 + ((spread * r2) >> 20) - (spread >> 1), 0, 4095);
        const CEffect* e = g_effectList.Find(id);
        EXPECT_EQ(e->target_x, ex) << seed;
        EXPECT_EQ(e->target_y, ey) << seed;
        g_effectList.Remove(id);
    }
}

TEST_F(EffectLaunchTest, TargetBeyondRangeLandsAtTheRange)
{
    // Accuracy so high that the spread is 0: no scatter.
    const int id = Shoot(100, 100, 1100, 100, 0, 100000, 300, -1, 0, 100, 5000);
    ASSERT_NE(id, 0);
    const CEffect* e = g_effectList.Find(id);
    EXPECT_NEAR(e->target_x, 400, 1);
    EXPECT_NEAR(e->target_y, 100, 1);
    // Life capped at the flight time: 300 px at 100 px/s is 3000 ms.
    EXPECT_NEAR(e->end_time - e->start_time, 3000, 10);

    // Diagonal, at the scattered direction, within a pixel of the range.
    const int d = Shoot(100, 100, 900, 900, 0, 4, 300);
    ASSERT_NE(d, 0);
    const CEffect* f = g_effectList.Find(d);
    const int dx = f->target_x - 100, dy = f->target_y - 100;
    EXPECT_NEAR(std::sqrt(double(dx * dx + dy * dy)), 300.0, 1.5);
}

TEST_F(EffectLaunchTest, HeadingArgumentIsClamped)
{
    const struct {
        int argument, expected;
    } cases[] = {{300, 255}, {-5, 0}, {77, 77}, {255, 255}, {0, 0}};
    for (const auto& c : cases) {
        const int id = Shoot(100, 100, 900, 100, 0, 100000, 5000, c.argument);
        ASSERT_NE(id, 0);
        EXPECT_EQ(g_effectList.Find(id)->heading, c.expected) << c.argument;
    }
    const int aimed = Shoot(100, 100, 100, 900, 0, 100000, 5000, -1);
    EXPECT_EQ(g_effectList.Find(aimed)->heading, Angle256(800, 0));
}

TEST_F(EffectLaunchTest, MuzzleOffsetAndLob)
{
    // Straight along +x: the shot starts 20 px out; lob climb (dist - offset) x 24 / speed.
    const int id = Shoot(100, 100, 700, 100, 0, 100000, 5000, -1, EFFECT_LOB, 200, 5000, 20);
    ASSERT_NE(id, 0);
    const CEffect* e = g_effectList.Find(id);
    EXPECT_NEAR(e->x, 120, 1);
    EXPECT_EQ(e->y, 100);
    EXPECT_EQ(e->climb, (600 - 20) * 24 / 200);
    EXPECT_EQ(e->altitude, 1);
    // A long lob's climb is clamped; a lob at speed 0 gets no arc.
    const int far = Shoot(0, 0, 1200, 900, 0, 100000, 5000, -1, EFFECT_LOB, 10);
    EXPECT_EQ(g_effectList.Find(far)->climb, 127);
    const int still = Shoot(100, 100, 700, 100, 0, 100000, 5000, -1, EFFECT_LOB, 0);
    ASSERT_NE(still, 0);
    EXPECT_EQ(g_effectList.Find(still)->climb, 0);
    EXPECT_EQ(g_effectList.Find(still)->end_time, g_effectList.Find(still)->start_time + 5000);
}

TEST_F(EffectLaunchTest, BoundShotKeepsItsUnitTarget)
{
    AddUnit(8, 600, 600);
    const int id = Shoot(100, 100, -2, 8, 0, 1, 5000, -1, EFFECT_BOUND, 300, 5000);
    ASSERT_NE(id, 0);
    const CEffect* e = g_effectList.Find(id);
    EXPECT_EQ(e->target_x, -2);
    EXPECT_EQ(e->target_y, 8);
    EXPECT_EQ(e->end_time - e->start_time, 5000);  // homing shots keep their life
}

struct TestFlyer : CUnit {
    float GetSpeed() const override { return 100.0f; }
};

TEST_F(EffectLaunchTest, ElevationFromOwnerAndGround)
{
    // Tile 5 is high ground.
    g_terrainSet.m_tiles[5].m_info = 3;
    g_terrainSet.m_infos[3].m_flags = TERRAIN_HIGH_GROUND;
    g_map.m_tiles[MapIndex(20, 20)] = 5;
    auto* flyer = new TestFlyer;
    flyer->health_curr = 10;
    flyer->move_mode = MOVE_FLIGHT;
    g_unitTable.PutUnitAt(2, flyer);
    AddUnit(3, 50, 50, 1, UNIT_ABOARD);
    AddUnit(4, 50, 50);
    const struct {
        const char* what;
        int sx, sy, tx, ty, owner;
        bool elevated;
    } cases[] = {
        {"plain", 100, 100, 300, 100, 4, false},
        {"airborne owner", 100, 100, 300, 100, 2, true},
        {"aboard", 100, 100, 300, 100, 3, true},
        {"from high ground", 650, 650, 300, 100, 4, true},
        {"at high ground", 100, 100, 650, 650, 4, true},
    };
    for (const auto& c : cases) {
        const int id = Shoot(c.sx, c.sy, c.tx, c.ty, c.owner, 100000);
        ASSERT_NE(id, 0) << c.what;
        EXPECT_EQ((g_effectList.Find(id)->flags & EFFECT_ELEVATED) != 0, c.elevated) << c.what;
    }
}

TEST_F(EffectLaunchTest, ShotLifeCappedByArtRun)
{
    SetArt(34, 8, 100, ANIM_ONCE);
    const int id = Shoot(100, 100, 1100, 100, 0, 100000, 5000, -1, 0, 100, 9000, 0, 5, 34);
    ASSERT_NE(id, 0);
    EXPECT_EQ(g_effectList.Find(id)->end_time - g_effectList.Find(id)->start_time, 800);
    const int noLife = Shoot(100, 100, 1100, 100, 0, 100000, 5000, -1, 0, 100, 0, 0, 5, 34);
    EXPECT_EQ(g_effectList.Find(noLife)->end_time, -1);
}

// ---------------------------------------------------------------- planes

// Long random sequences of launches, steps and removals keep every effect
// plane entry pointing at a live effect whose square covers the cell.
TEST_F(EffectLaunchTest, PlanesStayConsistentOverRandomSequences)
{
    std::mt19937 rng(2024);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    AddUnit(1, 300, 300);
    AddUnit(2, 900, 600);
    int now = 1000;
    for (int round = 0; round < 4000; ++round) {
        const int op = pick(0, 9);
        if (op <= 3) {
            const int sx = pick(-50, 1330), sy = pick(-50, 1010);
            const int flags = pick(0, 3) == 0 ? EFFECT_BOUND : (pick(0, 1) ? EFFECT_PERIODIC : 0);
            const int onUnit = pick(0, 4) == 0;
            const int ux = onUnit ? 300 : sx, uy = onUnit ? 300 : sy;
            LaunchAt(ux, uy, onUnit ? ux : pick(0, 1279), onUnit ? uy : pick(0, 959), flags, pick(0, 5),
                     pick(-100, 3000), pick(0, 300), 0, pick(0, 40));
        } else if (op <= 5) {
            Shoot(pick(-50, 1330), pick(-50, 1010), pick(0, 1279), pick(0, 959), pick(0, 2), pick(-2, 8),
                  pick(50, 2000), pick(-1, 255), pick(0, 3) == 0 ? EFFECT_LOB : 0, pick(0, 900),
                  pick(-10, 4000), 0, pick(1, 5), 0);
        } else if (op <= 7) {
            now += pick(1, 3) * 20;
            SetNow(now);
            g_effectList.UpdateAll(now);
        } else if (op == 8) {
            g_effectList.Remove(pick(1, 511));
        } else {
            CEffect* e = g_effectList.Find(pick(1, 511));
            if (e) e->SetPosition(pick(-10, 1300), pick(-10, 980));
        }
        const std::string fault = CheckPlanes();
        ASSERT_EQ(fault, "") << "round " << round << " op " << op;
    }
    // The sequence kills a carrier, so effects outliving their unit for a
    // step were part of what was checked.
    EXPECT_TRUE(g_unitTable.GetUnit(1)->health_curr == 0 || g_unitTable.GetUnit(2)->health_curr == 0);
}

}  // namespace
