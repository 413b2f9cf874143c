// Shared by the warrior kind tests: what a kind gives its warrior, its hit
// and shot as typed lists with placeholders for the values each shot
// fills in, the shared generator typed out, and a fixture with a shooter
// and targets of each class.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_vehicle.h"
#include "support/warrior_fixture.h"

// What a kind gives its warrior and the catalogue.
struct KindValues {
    int id;
    const char* className;
    const char* art;
    int clan, hero, female, moveMode;
    int maxHealth, capacity, weight, powerCapacity, speed, viewRange, range, fireInterval;
    int impact, explosive, energy, toxin;
    int price, magazine, reloadCost, ranged;
};

template <size_t N>
const KindValues& FindKind(const KindValues (&table)[N], int id)
{
    for (const KindValues& k : table)
        if (k.id == id) return k;
    ADD_FAILURE() << "no kind " << id;
    return table[0];
}

// Placeholders in the effect lists below, filled per shot.
constexpr int U = -1001;    // the warrior's id
constexpr int R = -1002;    // the range limit
constexpr int H = -1003;    // the hit effect's id
constexpr int C1 = -1004;   // head colour
constexpr int C2 = -1005;   // trail colour
constexpr int S = -1006;    // the stun hit's colour (0, 160, 100)
constexpr int T = -1007;    // stun toxin by target class
constexpr int V = -1008;    // missile accuracy by target class
constexpr int F = -1009;    // flame or arrow delay 200 + Random(100)
constexpr int D = -1010;    // a volley's shot delay
constexpr int G = -1011;    // gas spray delay 100 + Random(100)

struct Rgb {
    int r, g, b;
};

// The hit (launch arguments 6..23) and the shot (6..27) of one trigger.
struct FireValues {
    int id;
    std::vector<int> hit;
    std::vector<int> shot;
    Rgb head, trail;
};

// The shared generator, typed: x' = (x x 3877 + 29573) & 0xFFFFF,
// Random(n) = (x' x n) >> 20.
struct Generator {
    uint32_t x;
    uint32_t Next() { return x = (x * 3877u + 29573u) & 0xFFFFFu; }
    int Random(int n) { return static_cast<int>((static_cast<int64_t>(Next()) * n) >> 20); }
};

// 5-6-5 pixels, the display the fixture sets up.
inline int Pack565(Rgb c) { return ((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3); }

inline std::vector<int> HitList(const EffectLaunch& e)
{
    return {e.kind, e.art, e.followId, e.owner, e.flags, e.drawMode, e.sound, e.colour, e.trailColour,
            e.length, e.radius, e.speed, e.life, e.delay, e.damage[0], e.damage[1], e.damage[2], e.damage[3]};
}

inline std::vector<int> ShotList(const EffectLaunchEx& e)
{
    return {e.offset, e.range, e.kind, e.art, e.followId, e.owner, e.flags, e.drawMode, e.sound, e.colour,
            e.trailColour, e.length, e.radius, e.speed, e.life, e.delay, e.accuracy, e.damage[0], e.damage[1],
            e.damage[2], e.damage[3], e.heading};
}

struct PerShot {
    int unit, range, hit;
    Rgb head, trail;
    int toxin, accuracy;
    int delay;   // the shot's start delay where it is chosen per shot (D, F, G)
};

inline std::vector<int> Fill(std::vector<int> list, const PerShot& p)
{
    for (int& v : list) {
        switch (v) {
        case U: v = p.unit; break;
        case R: v = p.range; break;
        case H: v = p.hit; break;
        case C1: v = Pack565(p.head); break;
        case C2: v = Pack565(p.trail); break;
        case S: v = Pack565({0, 160, 100}); break;
        case T: v = p.toxin; break;
        case V: v = p.accuracy; break;
        case D:
        case F:
        case G: v = p.delay; break;
        default: break;
        }
    }
    return list;
}

class KindsFixture : public WarriorFixture {
protected:
    void SetUp() override
    {
        WarriorFixture::SetUp();
        services->dataDir = "/data";
    }
    // A warrior of player 1 wearing `kind`, armed, aiming at `target`.
    CWarrior* Shooter(int kind, MapPoint target)
    {
        CWarrior* w = PutWarrior(5, 1, kind, 10, 10);
        EXPECT_EQ(w->modules[0].id, kind);
        w->target = target;   // as the attack order leaves it
        return w;
    }
    // An enemy warrior of player 2 (a Biker shotgun) at cell (14, 10).
    CWarrior* EnemyWarrior() { return PutWarrior(9, 2, 311, 14, 10); }
    // An enemy vehicle at cell (14, 12), footprint 16.
    void EnemyVehicle(int id)
    {
        auto* v = new TestVehicle;
        v->player_id = 2;
        v->health_max = v->health_curr = 50;
        g_unitTable.PutUnitAt(id, v);
        v->SetPos(14 * kCellPixels + 16, 12 * kCellPixels + 16);
    }
    // What the kind tells the catalogue and gives (and takes back from) a
    // warrior wearing it.
    void ExpectKindNumbers(const KindValues& k)
    {
        SCOPED_TRACE(k.className);
        const ModuleClass* mc = ModuleClassOfType(k.id);
        ASSERT_NE(mc, nullptr);
        EXPECT_STREQ(mc->name, k.className);
        EXPECT_EQ(mc->prototype.count, k.magazine);
        const CModule& proto = g_moduleCatalog.Prototype(k.id);
        EXPECT_EQ(proto.GetPrice(), k.price);
        EXPECT_EQ(proto.GetClan(), k.clan);
        EXPECT_EQ(proto.GetMaxCount(), k.magazine);
        EXPECT_EQ(proto.GetReloadCost(), k.reloadCost);
        EXPECT_EQ(proto.IsRanged(), k.ranged);
        EXPECT_EQ(proto.IsWeapon(), 1);

        g_unitTable.ClearAll();
        services->animationLoads.clear();
        CWarrior* w = PutWarrior(5, 1, k.id, 10, 10);
        ASSERT_EQ(w->modules[0].id, k.id);
        // No art in the test data: the kind asked for its file and works without.
        ASSERT_FALSE(services->animationLoads.empty());
        EXPECT_EQ(services->animationLoads[0].path, std::string("/data\\Units\\Art\\") + k.art);
        EXPECT_EQ(w->clan_id, k.clan);
        EXPECT_EQ(w->IsHero(), k.hero != 0);
        EXPECT_EQ(w->IsFemale(), k.female != 0);
        EXPECT_EQ(w->move_mode, k.moveMode);
        EXPECT_EQ(w->health_max, k.maxHealth);
        EXPECT_EQ(w->capacity_kg, k.capacity);
        EXPECT_EQ(w->load_kg, k.weight);
        EXPECT_EQ(w->power_max, k.powerCapacity);
        EXPECT_EQ(w->view_range, k.viewRange);
        EXPECT_EQ(w->GetWeaponRange(), k.range);
        EXPECT_EQ(w->resist[0], k.impact);
        EXPECT_EQ(w->resist[1], k.explosive);
        EXPECT_EQ(w->resist[2], k.energy);
        EXPECT_EQ(w->resist[3], k.toxin);
        EXPECT_EQ(w->GetCost() < 0, k.price < 0);
        // Walking at no rank: speed x 0.02.
        w->dest = MapPoint{500, 500};
        w->speed = 0.0f;
        w->modules[0].Update(*w, 5000, 0.1f);
        EXPECT_FLOAT_EQ(w->speed, k.speed * 0.02f);
        // Taking the kind off gives back what it brought.
        ASSERT_EQ(w->RemoveModule(0), 1);
        EXPECT_EQ(w->health_max, 0);
        EXPECT_EQ(w->capacity_kg, 0);
        EXPECT_EQ(w->load_kg, 0);
        EXPECT_EQ(w->resist[0] + w->resist[1] + w->resist[2] + w->resist[3], 0);
    }
    // After one trigger at `now`: one round spent, or power (powerSpent of
    // it; 0: some); the firing pose; not again before the interval.
    static void ExpectTriggerSpent(CWarrior& w, const KindValues& k, int powerBefore, int countBefore, int powerSpent,
                                   int now)
    {
        if (k.magazine == -1) {
            if (powerSpent > 0)
                EXPECT_EQ(w.power, powerBefore - powerSpent);
            else
                EXPECT_LT(w.power, powerBefore);
            EXPECT_EQ(w.modules[0].count, -1);
        } else {
            EXPECT_EQ(w.power, powerBefore);
            EXPECT_EQ(w.modules[0].count, countBefore - 1);
        }
        EXPECT_EQ(w.animation_counter, 1);
        EXPECT_EQ(w.animation_state, WARRIOR_ANIM_FIRE);
        EXPECT_EQ(w.modules[0].time, now + k.fireInterval);
        EXPECT_EQ(w.modules[0].Fire(w, 0, now + k.fireInterval), 0);
    }
    struct Fired {
        CWarrior* enemy = nullptr;
        CWarrior* w = nullptr;   // null when the kind did not fire
        int powerBefore = 0, countBefore = 0;
    };
    // On a cleared table with cleared records (effect ids from 1), a
    // warrior of `kind` triggers once at `now` on an enemy warrior, the
    // generator seeded with `seed`.
    Fired FireAtEnemy(int kind, uint32_t seed, int now)
    {
        g_unitTable.ClearAll();
        ClearRecords();
        Fired f;
        f.enemy = EnemyWarrior();
        CWarrior* w = Shooter(kind, MapPoint{-2, 9});
        EXPECT_TRUE(w->modules[0].active);
        f.powerBefore = w->power;
        f.countBefore = w->modules[0].count;
        SetClock(now);
        g_randomSeed = seed;
        if (w->modules[0].Fire(*w, 0, now) == 1) f.w = w;
        return f;
    }
    void ClearRecords()
    {
        services->launches.clear();
        services->launchesEx.clear();
        services->draws.clear();
        services->sounds.clear();
        services->nextEffectId = 1;
    }
    enum Target { kWarrior, kVehicle, kPoint };
    // On a cleared table with cleared records, an enemy warrior (id 9) and
    // vehicle (id 12), and a warrior of `kind` aiming at one of them or at
    // a point on the ground.
    CWarrior* ShooterAmongTargets(int kind, Target target)
    {
        g_unitTable.ClearAll();
        ClearRecords();
        EnemyWarrior();
        EnemyVehicle(12);
        const MapPoint aim = target == kWarrior   ? MapPoint{-2, 9}
                             : target == kVehicle ? MapPoint{-2, 12}
                                                  : MapPoint{14 * kCellPixels + 16, 8 * kCellPixels + 16};
        return Shooter(kind, aim);
    }
    static const WarriorKindBehaviour& Behaviour(int id)
    {
        return *static_cast<const WarriorKindBehaviour*>(ModuleClassOfType(id)->behaviour);
    }
};

