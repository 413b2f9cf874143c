// Warrior kinds: the module in a warrior's slot 0 that is its body and its
// built-in weapon at once.  A kind gives the warrior its tribe, sex, hero
// flag, animation, movement mode, health, carrying capacity, weight, power
// pack, view range, resistances and weapon, and it runs the warrior's
// animation clock.
//
// Every kind is one row of constants (WarriorKindTraits) under the shared
// behaviour WarriorKindBehaviour ("CModuleWarriorGeneric"): install and
// removal, arming, the animation clock, death and its cry, the status line
// and the fire routine, which launches the hit effect first and then the
// shot that carries it as its linked effect.  Kinds whose shot differs (two
// barrels, damage by target class, a second spread, the walking bomb)
// derive from the behaviour and replace Fire or LaunchShot.
//
// Module fields as kinds read them: active = the weapon is armed; count =
// shots left (-1 for energy kinds, which shoot from the warrior's power);
// time = the end of the running timed action (a shot's interval, death).
//
// The animation clock advances in the warrior's slices and feeds the
// lockstep simulation (a firing warrior stands still until its action
// ends), so its integer truncations and limits must not change:
// walk 1..663, fire 1..414 at 1000 per second, throw 1..414 at 750,
// kneel 1..248 at 500, dying 1..830 at 1000, then dead.
#pragma once

#include <string>

#include "engine/anim_pix.h"
#include "modules/module.h"
#include "modules/module_services.h"
#include "units/warrior_animation.h"

class CWarrior;

// The constants of one kind.
struct WarriorKindTraits {
    const char* className = nullptr;   // as archives store it
    const char* artName = "";          // animation file under "\Units\Art\"
    int clan = 0;                      // tribe 0..6
    bool female = false;
    bool hero = false;
    int moveMode = 0;                  // 0 on foot, 4 anti-gravity
    int maxHealth = 0;
    int capacity = 0;                  // kg
    int weight = 0;                    // kg of body and weapon
    int powerCapacity = 1000;
    int speed = 0;                     // speed factor = (speed + rank bonus) x 0.02
    int viewRange = 0;                 // cells
    int range = 0;                     // weapon range in pixels while armed
    int fireInterval = 0;              // ms from one shot to the next
    int resist[4] = {};                // impact, explosive, energy or fire, toxin (percent)
    int magazine = 0;                  // GetMaxCount; -1 for an energy kind
    int reloadCost = 0;                // credits per shot of ammunition
    int price = 0;                     // negative for a unique (hero) kind
    bool ranged = true;                // false for melee kinds
    bool energy = false;               // shoots from the warrior's power
    int powerPerShot = 0;              // energy kinds
    // The effects of a shot: the hit effect waits at the target (its points,
    // follow and owner are filled in), the shot flies from the muzzle.
    EffectLaunch hit;
    EffectLaunchEx shot;
    // Head and trail colours of the shot as 8-bit red, green, blue.
    int headRgb[3] = {};
    int trailRgb[3] = {};
};

// The animation clock's limits.
constexpr int kWalkCycleEnd = 664;     // the walk counter restarts at 1 here
constexpr int kFireAnimEnd = 415;
constexpr int kThrowAnimEnd = 415;
constexpr int kKneelAnimEnd = 249;
constexpr int kDyingAnimEnd = 830;     // dead once the counter exceeds it
constexpr int kDeathHoldMs = 10000;    // the kind's time after death
constexpr int kDeathCryVoice = 150;
constexpr int kDeathCryQuieter = 1000;

class WarriorKindBehaviour : public ModuleBehaviour {
public:
    // The traits and the class's animation object must outlive the behaviour.
    WarriorKindBehaviour(const WarriorKindTraits& traits, CAnimPix& art) : m_traits(traits), m_art(art) {}

    const WarriorKindTraits& Traits() const { return m_traits; }
    CAnimPix& ArtObject() const { return m_art; }

    int Install(CModule& m, CUnit& unit, int on) const override;
    int Activate(CModule& m, CUnit& unit) const override;
    int Deactivate(CModule& m, CUnit& unit) const override;
    // The animation clock (see the header comment); energy kinds also
    // settle count and armed state from the warrior's power here, so that
    // every peer does it.
    int Update(CModule& m, CUnit& unit, int now, float dt) const override;
    int Fire(CModule& m, CUnit& unit, int mode, int now) const override;
    // Draws only: the weapon's name and shots left, or its power in kW.
    int DrawStatus(const CModule& m, CUnit& unit, const plat::Rect& box) const override;
    int GetMaxCount(const CModule&) const override { return m_traits.magazine; }
    int GetReloadCost(const CModule&) const override { return m_traits.reloadCost; }
    int GetPrice(const CModule&) const override { return m_traits.price; }
    // Starts the dying animation and plays the death cry from the
    // warrior's place on the screen.
    void OnDestroyed(CModule& m, CUnit& unit) const override;
    int GetClan(const CModule&) const override { return m_traits.clan; }
    void ReleaseArt(const CModule&) const override { m_art.Empty(); }
    int IsWeapon(const CModule&) const override { return 1; }
    int IsRanged(const CModule&) const override { return m_traits.ranged ? 1 : 0; }
    int IsFemale(const CModule&) const override { return m_traits.female ? 1 : 0; }

    // The status line's text: the weapon part of the catalogue name with
    // "  [n]" for n >= 1 shots, or "%s %01.1fkW" of the power for energy kinds.
    std::string StatusText(const CModule& m, const CWarrior& w) const;

    static void SetAnimState8(CWarrior& w);
    static void SetAnimState13(CWarrior& w);
    static void SetAnimState18(CWarrior& w);

protected:
    // Fire's steps, for kinds that vary them.
    // Ready to shoot (armed, shots or power, time < now); an energy kind
    // out of power is disarmed on the way.
    bool ReadyToFire(CModule& m, CWarrior& w, int now) const;
    // The hit effect at the resolved target; its id.
    virtual int LaunchHit(CWarrior& w, MapPoint target) const;
    // The hit's arguments: the kind's values with the points and the owner.
    EffectLaunch HitArgs(const CWarrior& w, MapPoint target) const;
    // The weapon range plus the live target unit's footprint (at least 16).
    static int RangeLimit(const CWarrior& w);
    // The shot from the muzzle to the target pair, carrying the hit effect.
    virtual int LaunchShot(CWarrior& w, int hitId) const;
    // The shot's arguments: the kind's values with the muzzle, the target
    // pair, the range limit, the hit, the owner and the packed colours.
    EffectLaunchEx ShotArgs(const CWarrior& w, int hitId) const;
    // Shots or power taken, the firing pose, the next ready time.
    void AfterShot(CModule& m, CWarrior& w, int now) const;
    // An energy kind's shots left and armed state from the warrior's power,
    // settled on every clock step: -1 with power; without, disarmed with 0.
    virtual void SettlePower(CModule& m, CWarrior& w) const;
    // OnDestroyed's steps: the dying animation with the kind's time held
    // for holdMs, and the death cry from the warrior's place on the screen.
    static void StartDying(CModule& m, CWarrior& w, int holdMs);
    static void DeathCry(CWarrior& w);

private:
    void Common(CWarrior& w, int sign) const;

    const WarriorKindTraits& m_traits;
    CAnimPix& m_art;
};

// Binds the behaviour to its class (the count its creation sets is the
// magazine).  False when the class is not registered.
bool RegisterWarriorKind(const WarriorKindBehaviour& behaviour);
