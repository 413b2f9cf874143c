/*
 * Sets up the warrior kinds of the Enforcers, Bikers and Trailer Trash as rows of one table, with
 * behaviour classes for the kinds that depart from the plain fire routine. Registration hands the
 * table and MakeBehaviour to BindKindTable, and MakeBehaviour turns a row's Special into a class.
 * The classes override single steps such as LaunchHit, LaunchShot, AddCount or OnDestroyed and
 * leave the order of a shot to the base Fire, except the pig, which has its own. Their methods are
 * const, so what changes during play sits in the CModule (count, active, time) and in the warrior.
 */
#include "modules/warrior/kinds_enforcer_biker_trash.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/palette.h"
#include "modules/warrior/kind_table.h"
#include "modules/warrior/warrior_kind.h"
#include "units/unit_table.h"
#include "units/warrior.h"

namespace {

// How a kind's weapon differs from the plain fire routine.
enum Special : int { None, Energy, Stun, Trooper, Boss, Missile, Flamer, Pig };

// Placeholders in the effect lists for what each shot fills in: the
// warrior's id, the range limit, the hit's id, the colours and the values
// drawn or chosen per shot.
constexpr int U = 0, R = 0, H = 0, C = 0, S = 0, T = 0, V = 0, F = 0;

// clang-format off
constexpr KindRow kKinds[] = {
    // ---- Enforcer
    {"CModEnforcerLasPistol", 316, "EWFLASER.FLC", 1, false, true, 0,
     32, 95, 70, 1500, 28, 5, 320, 1000, {20, 20, 20, 15}, 2000, -1, 0, true, Special::Energy, 50,
     {5, 8, 0, U, 0, 12, -1, 0, 0, 0, 15, 0, 2000, 5000, 0, 0, 0, 0},
     {16, R, 3, 0, H, U, 0, 0, 78, C, C, 6, 1, 600, 5000, 0, 10, 0, 0, 6, 0, -1},
     {128, 255, 255}, {0, 128, 128}},
    {"CModEnforcerAGLasPistol", 320, "EWMGRAV.FLC", 1, false, false, 4,
     35, 110, 80, 1500, 35, 5, 320, 1000, {20, 20, 20, 15}, 3500, -1, 0, true, Special::Trooper, 50,
     {5, 8, 0, U, 0, 12, -1, 0, 0, 0, 15, 0, 2000, 5000, 0, 0, 0, 0},
     {16, R, 3, 0, H, U, 0, 0, 78, C, C, 6, 1, 600, 5000, 0, 10, 0, 0, 6, 0, -1},
     {128, 255, 255}, {0, 128, 128}},
    {"CModEnforcerStunCannon", 318, "EWFSTUN.FLC", 1, false, true, 0,
     32, 95, 75, 1500, 26, 6, 320, 2500, {20, 20, 20, 15}, 3250, -1, 0, true, Special::Stun, 75,
     {5, 8, 0, U, 0, 12, -1, S, S, 0, 15, 0, 2000, 5000, 0, 0, 0, 5},
     {24, R, 3, 0, H, U, 512, 0, 79, C, C, 18, 1, 500, 5000, 100, 8, 0, 0, 0, T, -1},
     {0, 255, 180}, {0, 128, 90}},
    {"CModEnforcerLasRifle", 317, "EWMLASER.FLC", 1, false, false, 0,
     35, 115, 80, 1500, 26, 5, 384, 1000, {20, 20, 20, 15}, 2500, -1, 0, true, Special::Energy, 100,
     {5, 8, 0, U, 0, 12, -1, 0, 0, 0, 15, 0, 2000, 5000, 0, 0, 0, 0},
     {16, R, 3, 0, H, U, 0, 0, 77, C, C, 10, 1, 600, 5000, 0, 12, 0, 0, 8, 0, -1},
     {128, 255, 255}, {0, 128, 128}},
    {"CModEnforcerZerrifax", 321, "EWHERO.flc", 1, true, false, 0,
     100, 145, 90, 5000, 28, 7, 384, 4000, {60, 55, 45, 45}, -10000, -1, 0, true, Special::Energy, 250,
     {5, 8, 0, U, 16, 12, -1, 0, 0, 0, 15, 0, 2000, 6000, 0, 0, 150, 0},
     {24, R, 4, 0, H, U, 0, 0, 119, C, C, 3, 1, 600, 6000, 100, 12, 0, 0, 0, 0, -1},
     {64, 255, 64}, {0, 160, 0}},
    {"CModEnforcerMissile", 319, "EWMMISS.FLC", 1, false, false, 0,
     35, 115, 90, 1500, 24, 6, 448, 4000, {20, 20, 20, 15}, 2750, 6, 100, true, Special::Missile, 0,
     {5, 20, 0, U, 16, 0, 21, 0, 0, 0, 15, 0, 2100, 8000, 0, 10, 0, 0},
     {60, R, 6, 29, H, U, 0, 0, 91, 0, 0, 6, 10, 350, 8000, 200, V, 20, 10, 0, 0, -1},
     {0, 0, 0}, {0, 0, 0}},
    // ---- Biker
    {"CModBikerHandgun", 310, "BWFHGUN.FLC", 2, false, true, 0,
     35, 100, 70, 1000, 24, 5, 224, 1000, {15, 15, 0, 0}, 1150, 20, 2, true, Special::None, 0,
     {5, 0, 0, U, 0, 0, -1, 0, 0, 0, 8, 0, 1500, 5000, 0, 0, 0, 0},
     {24, R, 1, 0, H, U, 0, 0, 39, C, C, 3, 1, 450, 5000, 250, 12, 5, 0, 0, 0, -1},
     {255, 255, 0}, {255, 0, 0}},
    {"CModBikerShotgun", 311, "BWMSGUN.FLC", 2, false, false, 0,
     38, 130, 90, 1000, 24, 5, 224, 1500, {15, 15, 0, 0}, 1250, 24, 4, true, Special::None, 0,
     {5, 8, 0, U, 16, 0, -1, 0, 0, 0, 15, 0, 1500, 5000, 0, 0, 0, 0},
     {24, R, 2, 0, H, U, 0, 0, 41, C, C, 3, 1, 400, 5000, 100, 6, 9, 0, 0, 0, -1},
     {250, 250, 0}, {200, 0, 0}},
    {"CModBikerMachineGun", 312, "BWFMGUN.FLC", 2, false, true, 0,
     35, 100, 70, 1000, 26, 5, 288, 600, {15, 15, 0, 0}, 1450, 50, 2, true, Special::None, 0,
     {5, 0, 0, U, 64, 0, -1, 0, 0, 2, 15, 0, 1500, 5000, 0, 0, 0, 0},
     {24, R, 1, 0, H, U, 0, 0, 58, C, C, 3, 1, 400, 5000, 100, 6, 4, 0, 0, 0, -1},
     {250, 250, 0}, {200, 0, 0}},
    {"CModBikerFlamer", 313, "BWMFLAM.FLC", 2, false, false, 0,
     38, 130, 100, 1000, 22, 5, 160, 3000, {15, 15, 0, 0}, 2200, 18, 7, true, Special::Flamer, 0,
     {5, 15, 0, U, 2080, 8, -1, 0, 0, 0, 15, 0, 3000, 6000, 0, 0, 2, 0},
     {48, R, 7, 35, H, U, 0, 8, 70, 0, 0, 10, 4, 250, 6000, F, 8, 0, 0, 20, 0, -1},
     {0, 0, 0}, {0, 0, 0}},
    {"CModBikerBazooka", 314, "BWFBAZOK.FLC", 2, false, true, 0,
     35, 100, 80, 1000, 22, 6, 448, 4000, {15, 15, 0, 0}, 2500, 6, 100, true, Special::Missile, 0,
     {5, 20, 0, U, 16, 0, 34, 0, 0, 0, 15, 0, 2100, 8000, 0, 10, 0, 0},
     {60, R, 6, 29, H, U, 0, 0, 91, 0, 0, 6, 10, 350, 8000, 200, V, 20, 10, 0, 0, -1},
     {0, 0, 0}, {0, 0, 0}},
    {"CModBiker2Shotguns", 315, "BWMHERO.FLC", 2, true, false, 0,
     100, 150, 90, 1000, 24, 7, 224, 1500, {50, 50, 40, 40}, -8000, 50, 8, true, Special::Boss, 0,
     {5, 8, 0, U, 16, 0, -1, 0, 0, 0, 15, 0, 1500, 5000, 0, 0, 0, 0},
     {24, R, 2, 0, H, U, 0, 0, 41, C, C, 3, 1, 400, 5000, 100, 6, 12, 0, 0, 0, -1},
     {250, 250, 0}, {200, 0, 0}},
    // ---- Trailer Trash
    {"CModWhiteTrashBubba", 322, "WWMBUBBA.FLC", 6, false, false, 0,
     50, 140, 90, 1000, 24, 5, 224, 1500, {10, 5, 5, 0}, 950, 24, 4, true, Special::None, 0,
     {5, 8, 0, U, 16, 0, -1, 0, 0, 0, 15, 0, 1100, 5000, 0, 0, 0, 0},
     {24, R, 2, 0, H, U, 0, 0, 41, C, C, 3, 1, 400, 5000, 250, 6, 9, 0, 0, 0, -1},
     {250, 250, 0}, {200, 0, 0}},
    {"CModWhiteTrashRifle", 323, "WWFRIFLE.FLC", 6, false, true, 0,
     37, 100, 60, 1000, 24, 5, 320, 1000, {10, 5, 5, 0}, 1300, 50, 2, true, Special::None, 0,
     {5, 0, 0, U, 64, 0, -1, 0, 0, 2, 15, 0, 1500, 6000, 0, 0, 0, 0},
     {24, R, 1, 0, H, U, 0, 0, 66, C, C, 3, 1, 450, 6000, 250, 6, 5, 0, 0, 0, -1},
     {255, 255, 0}, {255, 0, 0}},
    {"CModWhiteTrashFlamer", 324, "WWMFLAME.FLC", 6, false, false, 0,
     37, 105, 75, 1000, 22, 5, 160, 3000, {10, 5, 5, 0}, 1800, 18, 7, true, Special::Flamer, 0,
     {5, 15, 0, U, 2080, 8, -1, 0, 0, 0, 15, 0, 3000, 6000, 0, 0, 2, 0},
     {48, R, 7, 35, H, U, 0, 8, 69, 0, 0, 10, 4, 250, 6000, F, 8, 0, 0, 20, 0, -1},
     {0, 0, 0}, {0, 0, 0}},
    {"CModWhiteTrashBazooka", 325, "WWFBAZOK.FLC", 6, false, true, 0,
     37, 105, 75, 1000, 20, 6, 448, 4000, {10, 5, 5, 0}, 2100, 6, 100, true, Special::Missile, 0,
     {5, 20, 0, U, 16, 0, 21, 0, 0, 0, 15, 0, 2100, 8000, 0, 10, 0, 0},
     {60, R, 6, 29, H, U, 0, 0, 91, 0, 0, 6, 10, 350, 8000, 200, V, 20, 10, 0, 0, -1},
     {0, 0, 0}, {0, 0, 0}},
    {"CModWhiteTrashPrumo", 326, "WWMPRUMO.flc", 6, false, false, 0,
     75, 130, 90, 1000, 24, 7, 320, 1000, {45, 50, 40, 40}, -10000, 50, 2, true, Special::None, 0,
     {5, 0, 0, U, 64, 0, -1, 0, 0, 2, 15, 0, 1500, 6000, 0, 0, 0, 0},
     {24, R, 1, 0, H, U, 0, 0, 66, C, C, 3, 1, 450, 6000, 250, 12, 7, 0, 0, 0, -1},
     {255, 255, 0}, {255, 0, 0}},
    // The pig's hit is its explosion (owner 0, at the pig), launched by
    // its own Fire and death; it has no shot.
    {"CModExplodaPig", 344, "seekrpig.flc", 6, false, false, 0,
     40, 100, 100, 1000, 34, 5, 32, 1000, {10, 10, 5, 0}, 750, 1, 750, false, Special::Pig, 0,
     {5, 22, 0, 0, 2064, 0, 22, 0, 0, 0, 63, 0, 2500, 0, 0, 100, 50, 0},
     {},
     {0, 0, 0}, {0, 0, 0}},
};
// clang-format on

// The stun cannon's hit colour, red, green, blue.
constexpr int kStunHitRgb[3] = {0, 160, 100};
// Toxin damage of a stun shot: against vehicles, against anything else.
constexpr int kStunToxinVehicle = 2;
constexpr int kStunToxinOther = 16;
// Accuracy divisor of missiles and rockets: at warriors and map points,
// at any other unit.
constexpr int kMissileAccuracyWarrior = 4;
constexpr int kMissileAccuracyOther = 10;
// The Boss's second barrel starts this much later than the first.
constexpr int kSecondBarrelDelay = 150;
// The trooper's explosion on death (owner 0, explosive 5).
constexpr EffectLaunch kTrooperBlast = [] {
    // Built once as a constant: fields not named here keep the defaults of EffectLaunch. The place
    // is unknown until a trooper dies, so OnDestroyed fills source and target into a copy.
    EffectLaunch e;
    e.kind = 5, e.art = 20, e.flags = 2064, e.sound = 21, e.radius = 15, e.life = 2100, e.delay = 1000;
    e.damage[1] = 5;
    return e;
}();

// ---------------------------------------------------------------- energy kinds

class EnergyKind : public WarriorKindBehaviour {
public:
    using WarriorKindBehaviour::WarriorKindBehaviour;
    // No ammunition: shots left stay "from the power pack".
    int AddCount(CModule& m) const override
    {
        // The amount on offer is ignored. The magazine of these kinds is -1, the same value
        // SettlePower writes while there is power; the tests for count != 0 take it as loaded.
        m.count = Traits().magazine;
        return 0;
    }
};

// Power handling comes from EnergyKind and the order of a shot from the base Fire. Changed are the
// colour of the hit, the toxin of the shot and, in Update, how long a target is kept.
class StunKind : public EnergyKind {
public:
    using EnergyKind::EnergyKind;

    // Lets go of a target that is already stunned.
    int Update(CModule& m, CUnit& unit, int now, float dt) const override
    {
        // The base goes first because it may disarm the module on an empty power pack; the test of
        // m.active below must see that result.
        WarriorKindBehaviour::Update(m, unit, now, dt);
        CWarrior* w = AsWarrior(unit);
        if (!w || !m.active || m.time > now) return 1;
        const MapPoint t = w->GetTarget();
        const int id = IsLiveUnit(t.x, t.y);
        const CUnit* target = id ? g_unitTable.GetUnit(id) : g_unitTable.GetUnit(-1);
        if (target->IsDelayed()) {
            // Only a warrior that walks because it is chasing is halted. One under way for another
            // reason drops the target but keeps its route.
            if (w->flags & UNIT_CHASING) w->StopAndClearRoute();
            w->ClearTarget();
        }
        return 1;
    }

protected:
    int LaunchHit(CWarrior& w, MapPoint target) const override
    {
        EffectLaunch e = HitArgs(w, target);
        // Both colours of the hit come from kStunHitRgb, while the shot keeps the head and trail
        // colours that ShotArgs takes from the traits.
        e.colour = e.trailColour = MakePixel16(kStunHitRgb[0], kStunHitRgb[1], kStunHitRgb[2]);
        return GetModuleServices().LaunchEffect(e);
    }
    int LaunchShot(CWarrior& w, int hitId) const override
    {
        EffectLaunchEx e = ShotArgs(w, hitId);
        const MapPoint t = w.GetTarget();
        const int id = IsLiveUnit(t.x, t.y);
        // The id is tested before the lookup, so a target that is no live unit, such as a bare map
        // point, counts as "other". A shot at a vehicle carries toxin 2, one at a warrior or at
        // the ground 16.
        const bool vehicle = id && IsUnitOfKind(g_unitTable.GetUnit(id), UnitKind::Vehicle);
        e.damage[3] = vehicle ? kStunToxinVehicle : kStunToxinOther;
        return GetModuleServices().LaunchEffectEx(e);
    }
};

// Fires and draws power like any energy kind; only its death differs.
class TrooperKind : public EnergyKind {
public:
    using EnergyKind::EnergyKind;

    // Dies in an explosion where it hovers.
    void OnDestroyed(CModule& m, CUnit& unit) const override
    {
        CWarrior* w = AsWarrior(unit);
        if (!w) return;
        // Starts the dying animation with the short hold instead of the base's kDeathHoldMs. The
        // base Update then carries the warrior on to the dead state.
        StartDying(m, *w, kShortDeathHoldMs);
        EffectLaunch e = kTrooperBlast;
        const MapPoint at = WarriorPlace(*w);
        // Source and target are the same point, so the blast happens on the spot instead of
        // travelling.
        e.sourceX = e.targetX = at.x;
        e.sourceY = e.targetY = at.y;
        GetModuleServices().LaunchEffect(e);
        DeathCry(*w);
    }
};

// ---------------------------------------------------------------- magazine kinds

class BossKind : public WarriorKindBehaviour {
public:
    using WarriorKindBehaviour::WarriorKindBehaviour;

protected:
    // Both barrels on one hit, the second a little later; one round spent.
    int LaunchShot(CWarrior& w, int hitId) const override
    {
        // The arguments are worked out once, so both barrels share muzzle, target, range and the
        // hit they follow; only the delay changes between the two launches. The base Fire calls
        // AfterShot once for the pair, so a count of 50 gives 50 double shots.
        EffectLaunchEx e = ShotArgs(w, hitId);
        const int first = GetModuleServices().LaunchEffectEx(e);
        e.delay = kSecondBarrelDelay;
        GetModuleServices().LaunchEffectEx(e);
        return first;
    }
};

// Used for the Enforcer's missile and for both bazookas. Ammunition is counted by the base class,
// one round a launch.
class MissileKind : public WarriorKindBehaviour {
public:
    using WarriorKindBehaviour::WarriorKindBehaviour;

protected:
    // Aims better at anything but a warrior.
    int LaunchShot(CWarrior& w, int hitId) const override
    {
        EffectLaunchEx e = ShotArgs(w, hitId);
        // The table row holds only the placeholder V for the accuracy, so it has to be set on each
        // launch. As a divisor, the larger number spreads the shot less: 10 against a vehicle, 4
        // against a warrior or a map point.
        e.accuracy = AimsAtNonWarriorUnit(w) ? kMissileAccuracyOther : kMissileAccuracyWarrior;
        return GetModuleServices().LaunchEffectEx(e);
    }
};

// ---------------------------------------------------------------- the walking bomb

class PigKind : public WarriorKindBehaviour {
public:
    using WarriorKindBehaviour::WarriorKindBehaviour;

    // Next to its target (its range is its reach) it explodes and is dead.
    int Fire(CModule& m, CUnit& unit, int /*mode*/, int now) const override
    {
        CWarrior* w = AsWarrior(unit);
        // The hold-back applies as in the base Fire: at m.time equal to now the pig still waits.
        // There is no power test, since a pig runs on its count alone.
        if (!w || !m.active || m.count == 0 || m.time >= now) return 0;
        // The resolved point only proves that there is a target; the blast is placed at the pig.
        // Distance is not measured here.
        if (w->ResolvePoint(w->GetTarget().x, w->GetTarget().y).x == -1) return 0;
        w->health_curr = 0;
        Explode(*w);
        // Spending the charge also keeps the pig from going off twice: OnDestroyed explodes only
        // with a count of at least 1, and this takes the single charge from 1 to 0.
        m.count = std::clamp(m.count - 1, 0, 255);
        if (m.count < 1) Deactivate(m, *w);
        return 1;
    }
    // Killed with its charge, it still goes off; no cry.
    void OnDestroyed(CModule& m, CUnit& unit) const override
    {
        CWarrior* w = AsWarrior(unit);
        if (!w) return;
        StartDying(m, *w, kShortDeathHoldMs);
        // The charge alone decides, not m.active, so a pig killed before it was armed explodes as
        // well.
        if (m.count >= 1) Explode(*w);
    }
    // A pig is not reloaded.
    int AddCount(CModule&) const override { return 0; }

private:
    void Explode(const CWarrior& w) const { GetModuleServices().LaunchEffect(HitArgsAtPig(w)); }
    // Stands in for the base HitArgs, which would put the blast on the target and enter the
    // warrior's id as owner. Here the row's owner stays as it is and the place is the pig's own.
    EffectLaunch HitArgsAtPig(const CWarrior& w) const
    {
        EffectLaunch e = Traits().hit;   // owner 0: the blast is nobody's shot
        const MapPoint at = WarriorPlace(w);
        e.sourceX = e.targetX = at.x;
        e.sourceY = e.targetY = at.y;
        return e;
    }
};

// ---------------------------------------------------------------- binding

std::unique_ptr<WarriorKindBehaviour> MakeBehaviour(const KindRow& row, const WarriorKindTraits& traits, CAnimPix& art)
{
    // The row keeps its Special as a plain int, hence the cast. None, or a number outside the
    // enum, ends at the plain WarriorKindBehaviour below. A new Special needs a case here,
    // otherwise its rows silently fire the plain way.
    switch (static_cast<Special>(row.special)) {
    case Special::Energy: return std::make_unique<EnergyKind>(traits, art);
    case Special::Stun: return std::make_unique<StunKind>(traits, art);
    case Special::Trooper: return std::make_unique<TrooperKind>(traits, art);
    case Special::Boss: return std::make_unique<BossKind>(traits, art);
    case Special::Missile: return std::make_unique<MissileKind>(traits, art);
    // The flamer class is not defined among the classes above; it is used here like them, with the
    // same two arguments.
    case Special::Flamer: return std::make_unique<FlamerKind>(traits, art);
    case Special::Pig: return std::make_unique<PigKind>(traits, art);
    case Special::None: break;
    }
    return std::make_unique<WarriorKindBehaviour>(traits, art);
}

// Lives as long as the program. Behaviours are bound to their module classes by address, as
// RegisterWarriorKind does, so what is stored here must not be freed or moved while modules may
// still call it.
std::unique_ptr<KindSlot[]> g_kinds;

}  // namespace

// MakeBehaviour goes along as a callback, so the table code need not know the classes of these
// clans.
void RegisterEnforcerBikerTrashKinds() { BindKindTable(kKinds, g_kinds, MakeBehaviour); }
