// Vehicle chassis: the module in a vehicle's first slot that decides how the
// vehicle looks and moves, what it carries and how well it is protected.
//
// Every chassis class of the "CModuleChassis" family is one row of a
// constant table (chassis_types.cpp) read by one behaviour, ChassisBehaviour;
// the Raptor Rider, the two delivery trucks and the two gun places add a
// few operations of their own (riders.cpp).  Four chassis classes derive
// from the plain module instead and do the chassis work themselves with
// fixed numbers: the two bikes whose rider carries a gun and the two flyers
// (riders.cpp, their own table).
//
// Installing adds the chassis' statistics to the vehicle (each byte clamped
// to 0..255 after every step; power capacity unclamped) and removing takes
// the same values off again.  Install runs on the catalogue's prototype
// when a vehicle adds the chassis and on the slot when it re-installs.
//
// The death of a vehicle scatters debris: the random draws (two offsets per
// piece, then one art draw for the pieces whose art is 36 or 37) come from
// the shared generator in this order, so every peer sees the same pieces.
#pragma once

#include <cstdint>
#include <string>

#include "modules/module.h"
#include "modules/module_services.h"

class CAnimPix;
class VehicleFields;

// What the behaviour of a chassis row adds to the base.
enum class ChassisKind {
    Plain,       // the base behaviour alone
    RaptorRider, // a rider with a gun on the chassis (riders.cpp)
    Truck,       // sets down the unit it carries (riders.cpp)
    GunPlace,    // never moves (riders.cpp)
};

// How a destroyed vehicle bursts: one explosion, then `pieces` debris.
struct ChassisDeath {
    int pieces = 3;
    int debrisArt = 36;        // art type of every piece, unless randomArt
    bool randomArt = false;    // each piece draws 36 or 37
    int impact = 0;            // impact damage of each piece
    int debrisSpeed = 200;
    int debrisDelay = 250;     // ms
    int blastArt = 21;
    int blastFlags = 0;
    int blastSound = 22;
};

// One chassis class: the values of its getters.
struct ChassisRow {
    int id;
    const char* className;
    const char* artName;       // FLIC file under "\Units\Art\"
    int clan;                  // tribe 0..6
    int price;                 // negative: a unique chassis
    int hero;
    int female;
    int moveMode;              // 1 tracked, 2 two-wheel, 3 walker, 6 all-wheel, 255 immobile
    int turnRate;
    int footprint;
    int maxHealth;
    int capacity;
    int weight;
    int powerCapacity;
    int viewRange;
    int turretMount;           // 0: no turret can be mounted
    int truck;
    float enginePower;
    int topSpeed;              // the speed is capped at twice this
    int resist[4];             // impact, explosive, energy or fire, toxin
    int passengers;
    ChassisKind kind;
    ChassisDeath death;
};

class ChassisBehaviour : public ModuleBehaviour {
public:
    explicit ChassisBehaviour(const ChassisRow& row) : m_row(row) {}

    const ChassisRow& Row() const { return m_row; }

    // ---- The chassis getters ----
    std::string GetArtName() const { return m_row.artName; }
    int IsHero() const { return m_row.hero; }
    int GetMoveMode() const { return m_row.moveMode; }
    int GetTurnRate() const { return m_row.turnRate; }
    int GetFootprint() const { return m_row.footprint; }
    int GetMaxHealth() const { return m_row.maxHealth; }
    int GetCapacity() const { return m_row.capacity; }
    int GetWeight() const { return m_row.weight; }
    int GetPowerCapacity() const { return m_row.powerCapacity; }
    int GetViewRange() const { return m_row.viewRange; }
    int HasTurretMount() const { return m_row.turretMount; }
    int IsTruck() const { return m_row.truck; }
    float GetEnginePower() const { return m_row.enginePower; }
    int GetTopSpeed() const { return m_row.topSpeed; }
    int GetImpactResist() const { return m_row.resist[0]; }
    int GetExplosiveResist() const { return m_row.resist[1]; }
    int GetEnergyResist() const { return m_row.resist[2]; }
    int GetToxinResist() const { return m_row.resist[3]; }
    // The class's one picture (empty until the first Install loads it).
    CAnimPix& GetArtObject() const;

    // ---- Module operations ----
    // on = 1: refused (0) while the vehicle has a chassis picture or another
    // of its slots holds a chassis; sets tribe (when unset), voice and hero
    // flags, the picture, move mode, turn rate, the turret mount (255
    // without one), a truck's weapon range 31 and the footprint, then adds
    // the statistics.  on = 0: clears the tribe it set, the picture, move
    // mode (255), turn rate, animation counter, footprint (back to the
    // vehicle's 16), a mount it took away and a truck's range, and takes
    // the statistics off.  Refused on a unit that is no vehicle.
    int Install(CModule& m, CUnit& unit, int on) const override;
    // Engine start: while the vehicle moves and the module is ready, thrust
    // += engine power / load, clamped to 0..128.
    int Activate(CModule& m, CUnit& unit) const override;
    int Deactivate(CModule& m, CUnit& unit) const override;
    // Starts the engine when due, caps the speed by rank (-10 .. 2 x top
    // speed, +10 at rank 0x1000, +20 at 0x1800) and advances the chassis
    // counter by speed x dt x 25.
    int Update(CModule& m, CUnit& unit, int now, float dt) const override;
    // The base box, then StatusText.
    int DrawStatus(const CModule& m, CUnit& unit, const plat::Rect& box) const override;
    // "<name> <speed>MPH <power>kW".
    virtual std::string StatusText(const CModule& m, CUnit& unit) const;
    int GetPrice(const CModule&) const override { return m_row.price; }
    void OnDestroyed(CModule& m, CUnit& unit) const override;
    int GetClan(const CModule&) const override { return m_row.clan; }
    void ReleaseArt(const CModule& m) const override;
    int GetPassengers(const CModule&) const override { return m_row.passengers; }
    int IsFemale(const CModule&) const override { return m_row.female; }

protected:
    // The speed cap at the vehicle's rank.
    float SpeedCap(const CUnit& unit) const;

private:
    const ChassisRow& m_row;
};

// The chassis behaviour of a module, null for any other module.
const ChassisBehaviour* ChassisOf(const CModule& m);
// True for any chassis module, of the family or one of the four that do the
// chassis work themselves (ids 1..34).
bool IsChassisModule(const CModule& m);

// The text of a chassis module's status line (any of ids 1..34); empty for
// other modules.
std::string ChassisStatusText(const CModule& m, CUnit& unit);

// The 29 rows of the chassis family, in id order.
const ChassisRow* ChassisRows(int* count);

// ---- Shared by every chassis ----
// The picture of chassis type id 1..34 (one per class).
CAnimPix& ChassisPicture(int typeId);
// Loads the picture with the given loader flags (13 stored directions, all
// frames divided among them, transparent key, centred) unless it holds
// frames already or art is skipped; true when it holds frames and art is
// not skipped (it may then be handed to the vehicle).
bool LoadChassisPicture(CAnimPix& picture, const std::string& artName, int flags);
// True when a slot of the vehicle other than `self` holds a chassis.
bool OtherSlotHasChassis(VehicleFields& v, const CModule& self);
// The vehicle's thrust with the engine's power / load added, clamped to
// 0..128 (a load byte of 0 counts as 1).
float EngineThrust(VehicleFields& v, float power);
// counter += step truncated toward zero, wrapping past 32 bits.
void AdvanceAnimationCounter(int32_t& counter, double step);
// The first step of installing a chassis: false (refused) while the
// vehicle has a chassis picture or another slot holds a chassis; else the
// vehicle's tribe becomes `clan` (0..6) when it has none yet.
bool TakeChassisPlace(CUnit& unit, VehicleFields& v, const CModule& m, int clan);
// byte += delta, clamped to 0..255.
void AddClampedByte(uint8_t& byte, int delta);
// An effect of kind 5 that stays where it starts (source and target `at`).
EffectLaunch StandingEffect(MapPoint at, int art, int owner);
// The explosion and the debris of a destroyed vehicle.
void LaunchChassisDeath(const CUnit& unit, const ChassisDeath& death);
// A unit's description up to its first carriage return.
std::string DescriptionName(const CUnit& unit);
// The base status box, then `text` at (left + 4, top + 3) in the module's
// status colour through the panel's device context; 0 without a panel.
int DrawChassisStatusText(const CModule& m, const plat::Rect& box, const std::string& text);

// Registers the chassis family: the table's rows and the four classes with
// their own numbers (module_families.cpp).
void RegisterChassisModules();
// The behaviour of a row by its kind, made once per row (riders.cpp).
const ChassisBehaviour& ChassisBehaviourFor(const ChassisRow& row);
// Binds the bikes and flyers (riders.cpp).
void RegisterOwnChassisModules();
