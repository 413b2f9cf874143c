// Turrets and fixed weapons: the guns, launchers, lasers and flamers a
// vehicle carries.
//
// A turret turns on top of the chassis and has a picture of its own; a
// fixed weapon fires along the hull.  Both families are one behaviour over
// a constant table: a row per class with its numbers, the effects one shot
// launches (hit, shot, muzzle flash) and the pattern of the shot (one
// barrel, two barrels, shotgun pellets, a burning chain, a seeker salvo).
//
// Every shot launches its hit effects first, then the shots linked to them
// (a shot's arrival starts its hit), then a fixed gun's muzzle flash.  The
// order of launches and of random draws is part of the shared simulation:
// peers replay it draw for draw, so it must not change.
#pragma once

#include "modules/module.h"

class VehicleFields;

// Colour triple, packed into the screen's pixel format at launch.
struct GunRgb {
    int r, g, b;
};

// A hit effect: kind 5, standing at its point, dormant until started.
struct GunHit {
    int art, flags, mode, sound, trail, radius, life, delay;
    int damage[4];
};

// The shot's timing and sound of one barrel, pellet or missile.
struct GunBarrel {
    int sound;
    int delay;
    int spread;     // > 0: delay + Random(spread), drawn at the shot
    int offsetY;    // barrel offset (0, offsetY), turned by the heading
};

enum class GunChain { None, Burning };   // Burning: fire, explosion, shot

struct GunRow {
    int id;
    const char* className;
    bool turret;              // turns on a mount; else fixed to the hull
    const char* artName;      // turret picture ("" for fixed weapons)
    int clan, price, weight, range, interval, magazine, reloadCost, mountValue;
    int energyCost;           // > 0: fed by the vehicle's power
    bool extendRange;         // range + the target unit's footprint (at least 16)
    // The shot leaves offsetFootprints x footprint (at least 32; 0: no
    // offset) ahead, from heightSteps x height (+ heightExtra) above the
    // vehicle's position.
    int offsetFootprints, heightSteps, heightExtra;
    int kind, art, flags, mode;
    GunRgb head, tail;
    int trail, radius, speed, life;
    int accuracy, accuracyMachine;   // the second at a vehicle or building (0: same)
    int damage[4];
    bool ownHeading;          // shots fly off along the hull's heading
    int shots;                // barrels, pellets or missiles per Fire (1..5)
    GunBarrel barrel[5];
    bool offsetAim;           // barrel offsets also move the hit, and shots aim at it
    bool offsetHit;           // barrel offsets move the hit only
    bool hitOwnerless;        // hits carry owner 0
    GunHit hit;
    GunChain chain;
    GunHit fire;              // the burning chain's first effect
    int flashArt, flashSound; // fixed guns' muzzle flash (art 0: none)
};

// Module operations shared by every row; turrets and fixed weapons install,
// arm and count differently (see the .cpp).
class GunBehaviour : public ModuleBehaviour {
public:
    explicit constexpr GunBehaviour(const GunRow& row) : m_row(row) {}
    const GunRow& Row() const { return m_row; }

    // Turret, on = 1: refused while the vehicle has a turret picture,
    // another slot holds a turret, or the chassis has no mount (255); the
    // tribe is set when unset (even when refused for weight next); refused
    // when the weight would pass the capacity; loads and hands over the
    // picture, sets time, re-applies range and mount when armed, trims the
    // count, adds the weight.  on = 0: takes off picture, mount, firing
    // counter and weight.
    // Fixed weapon, on = 1: refused on an immobile carrier (move mode 255)
    // or past the capacity; otherwise like a turret without picture and
    // mount.  on = 0: firing counter 0, weight off.
    int Install(CModule& m, CUnit& unit, int on) const override;
    // Arms (switching the other weapons off) and waits one fire interval;
    // an energy turret needs one shot's power and waits 500 ms.
    int Activate(CModule& m, CUnit& unit) const override;
    int Deactivate(CModule& m, CUnit& unit) const override;
    // Turret: advances the firing counter while cooling, 0 once ready or
    // inactive.  Fixed weapon: nothing.
    int Update(CModule& m, CUnit& unit, int now, float dt) const override;
    // One shot at the vehicle's target (modes 0 and 1, armed, rounds or
    // power left, time <= now).
    int Fire(CModule& m, CUnit& unit, int mode, int now) const override;
    // The base box, then the name, with "  [count]" while count >= 1.
    int DrawStatus(const CModule& m, CUnit& unit, const plat::Rect& box) const override;
    int GetMaxCount(const CModule&) const override { return m_row.energyCost > 0 ? -1 : m_row.magazine; }
    int AddCount(CModule& m) const override;
    int GetReloadCost(const CModule&) const override { return m_row.reloadCost; }
    int GetPrice(const CModule&) const override { return m_row.price; }
    int GetClan(const CModule&) const override { return m_row.clan; }
    void ReleaseArt(const CModule& m) const override;
    int IsWeapon(const CModule&) const override { return 1; }
    int IsUsableItem(const CModule&) const override { return 1; }
    int IsRanged(const CModule&) const override { return 1; }

private:
    int Disarm(CModule& m, CUnit& unit, VehicleFields& v) const;
    const GunRow& m_row;
};

// The 22 turret rows and the 10 fixed weapon rows, in the tables' order.
const GunRow* TurretRows(int* count);
const GunRow* FixedWeaponRows(int* count);
// The gun behaviour of a module, null for any other module.
const GunBehaviour* GunOf(const CModule& m);
// True when the module is any turret (its behaviour or its recorded base).
bool IsTurretModule(const CModule& m);
// The picture of a turret class (empty until its first Install).
class CAnimPix;
CAnimPix& TurretPicture(int typeId);

// Binds both families (module_families.cpp).
void RegisterGunModules();
