// The vehicle: a unit assembled from six modules held by value, slot 0 the
// chassis, the others turrets, weapons, armour and add-ons.  Like the
// warrior, its numbers (health, sight, turn rate, turret arc, capacity,
// load, power, weapon range, resistances, both pictures) are rebuilt from
// the modules by Recalculate whenever it is copied, given to another
// player or promoted (a loaded vehicle keeps its stored numbers).  It has two owner-coloured pictures (chassis
// and turret), a turret that turns apart from the hull, an engine whose
// thrust the chassis sets, and it carries warriors as passengers: they keep
// their records in the unit table, stand at (-2, vehicle id) while aboard,
// and the vehicle only counts them in carry_counter.
//
// The stored field order, the slot order of installs and the unit order of
// the passenger search are shared by every peer and by stored battles and
// must not change.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "modules/module.h"
#include "modules/vehicle_fields.h"
#include "units/unit.h"
#include "units/modular_unit.h"

class CAnimPix;

// Voice of the vehicle's owner taking over a vehicle (its screen position).
constexpr int kTakeOverVoice = 152;

class CVehicle : public CUnit, public VehicleFields {
    DECLARE_SERIAL(CVehicle)
public:
    CVehicle();
    ~CVehicle() override;
    CVehicle(const CVehicle&) = delete;
    CVehicle& operator=(const CVehicle&) = delete;

    // ---- The vehicle's fields (stored after the unit record) ----
    CModule modules[kModuleSlots];
    CAnimPix* chassis_art = nullptr;         // not owned; run time only
    CAnimPix* turret_art = nullptr;          // not owned; run time only
    int32_t chassis_counter = 0;
    int32_t turret_counter = 0;
    uint8_t heading = 0;                     // hull, 256 steps a turn
    uint8_t turn_rate = 0;                   // heading steps a slice
    uint8_t turret_heading = 0;
    uint8_t turret_arc = 0;                  // 0 or 255: along the hull; n: at most n steps off it
    uint8_t capacity = 0;
    uint8_t load = 0;
    int32_t power = 0;
    int32_t power_max = 0;
    int32_t weapon_range = 0;                // pixels; 0 unarmed
    float speed = 0.0f;                      // for a flyer also its flight level
    float thrust = 0.0f;                     // 0 or less: braking
    uint8_t resist[4] = {};                  // impact, explosive, energy or fire, toxin (percent)
    uint16_t waypoints[kWaypointCount];

    const uint16_t* ChassisColours() const { return m_chassisColours ? m_chassisColours->data() : nullptr; }
    const uint16_t* TurretColours() const { return m_turretColours ? m_turretColours->data() : nullptr; }

    // ---- Record ----
    // The unit part, the six modules, both counters, the six state bytes,
    // power, power capacity, weapon range, speed, thrust, the resistances
    // and the 20 waypoint bytes.  Loading (archive version 1 only) ends in
    // Recalculate for the pictures, after which every stored value is put
    // back as it was stored.
    void Serialize(CArchive& ar) override;
    void Assign(const CUnit& src) override;
    void Reset() override;
    void CopyFrom(const CVehicle& src);

    // ---- Modules ----
    int AddModule(int type);
    int RemoveModule(int n);
    // Zeroes what the modules add (move mode 255, footprint 16, no
    // pictures), re-installs slots 0 to 5 (removing one that refuses), adds
    // the rank bonus (health +10/+20/+30, each resistance +5/+10/+20, view
    // +0/+1/+2, capped at 255), fills health and power when 0, and gives
    // the female voice set to a vehicle of an Amazon owner.
    void Recalculate() override;

    // ---- Passengers ----
    // Takes the warrior aboard: 0 when the chassis has no room left.  An
    // allied warrior of another player takes the vehicle over.
    int LoadPassenger(int warriorId);
    // Puts up to n passengers on free cells near the vehicle; how many.
    int UnloadPassengers(int n);
    // The chassis' passenger places.
    int PassengerRoom() const { return modules[0].GetPassengers(); }

    // ---- VehicleFields ----
    CAnimPix* ChassisArt() const override { return chassis_art; }
    void SetChassisArt(CAnimPix* art) override;
    CAnimPix* TurretArt() const override { return turret_art; }
    void SetTurretArt(CAnimPix* art) override;
    int32_t& ChassisCounter() override { return chassis_counter; }
    int32_t& TurretCounter() override { return turret_counter; }
    uint8_t& TurnRate() override { return turn_rate; }
    uint8_t& TurretMount() override { return turret_arc; }
    uint8_t& TurretHeading() override { return turret_heading; }
    uint8_t& Capacity() override { return capacity; }
    uint8_t& Load() override { return load; }
    int32_t& Power() override { return power; }
    int32_t& PowerCapacity() override { return power_max; }
    float& Speed() override { return speed; }
    float& Thrust() override { return thrust; }
    uint8_t* Resistances() override { return resist; }
    CModule* ModuleSlots() override { return modules; }

    // ---- Waypoints (as the warrior's) ----
    int QueueMove(int x, int y) override;
    void ClearWaypoints() override { ClearWaypointList(waypoints); }
    int AddWaypoint(int x, int y) override;
    MapPoint NextWaypoint() override;
    MapPoint PeekWaypoint() const override;
    const uint16_t* GetWaypoints() const override { return waypoints; }
    using CUnit::SetWaypointPattern;
    void SetWaypointPattern(const int8_t* pattern, int x, int y) { FillWaypointPattern(waypoints, pattern, x, y); }

    // ---- Position ----
    // x < 0 unchanged.  With a footprint: (x + 15) and (abs(y) + 15) with
    // the low five bits cleared, y's sign kept; without: the cell centre.
    MapPoint SnapPoint(int x, int y) const override;
    // ((x + footprint) >> 5, (y + footprint) >> 5) kept on the battlefield.
    MapPoint PixelToCell(int x, int y) const override;
    // The unit's SetPos of the snapped point; the move rate then follows the
    // ground under the footprint.
    int SetPos(int x, int y) override;
    int GetHeight() const override { return footprint == 0 ? 8 : 16; }

    // ---- Orders and behaviour ----
    // Slices of 100 ms (at most one second a call): modules, standing or
    // driving along the route (turning, engine, running over warriors,
    // re-planning, driving into buildings, the flyers' occupancy), the
    // turret's aim and the attack.  0 asks the table to remove the vehicle
    // (dead, or its carrier is gone).
    int Update(int now) override;
    // Move order.  The point is resolved and snapped; a destination the
    // vehicle cannot occupy becomes the nearest free place, unless it is a
    // building the vehicle may drive into.  Without a plan the vehicle sets
    // out through its route list after a random 0..350 ms; with a plan the
    // route is searched now (0 when none was found: the engine stops and
    // the move waits in the route list).
    int SetDest(int x, int y, int plan) override;
    // Attack order.  A melee vehicle attacking a point snaps it (a delivery
    // truck first moves it to the nearest place its load fits) and clears
    // its route.  The unit's result when the target lies within the weapon
    // range, else 0.
    int SetTarget(int x, int y) override;
    // A visible, cloakless unit of a non-allied player strictly within the
    // weapon range on the point.
    int IsEnemyAt(int x, int y) const override;
    // Stop, (clear the route,) and head for the own snapped position; the
    // attack order stays.
    void StopHere() override;
    void StopAndClearRoute() override;
    // The unit a delivery truck carries (its carry counter names it, else
    // the first unit held at (-2, id)); null for any other vehicle.
    CUnit* DeliveryLoad() const;

    // ---- Values ----
    void Stop() override;
    // Fire(mode) on slots 5 down to 0 until one acts.
    int UseModules() override { return FireModules(1); }
    int FireModules(int mode);
    void OnDestroyed() override;
    // Only a building with room for another vehicle that is empty or the
    // vehicle owner's.
    int CanEnter(int unitId) const override;
    void SetPlayer(int p) override;
    float GetSpeed() const override { return speed; }
    int GetPower() const override { return power; }
    int GetPowerMax() const override { return power_max; }
    int GetLoad() const override { return load; }
    int GetHeading() const override { return heading; }
    // Hull and turret both.
    void SetHeading(int h) override { heading = turret_heading = static_cast<uint8_t>(h); }
    int IsBuildable() const override;
    int GetViewRange() const override { return ViewRangeOnCell(view_range, cell); }
    int GetWeaponRange() const override { return weapon_range; }
    void SetWeaponRange(int r) override { weapon_range = r; }
    void GetResistances(uint32_t* out) const override { *out = PackResistances(resist); }
    int GetCost() const override;
    std::string GetDescription() const override;

    // ---- Drawing and the info panel (as the warrior's; units/unit_draw.cpp,
    // units/info_panel.cpp) ----
    // Chassis then turret (a flyer: turret first, with a shadow), circle of
    // 24 (16 without a footprint), health bar 32 wide, passenger places.
    int Draw(int mode) override;
    // Chassis and turret at the given time.
    MapRect DrawSprite(int x, int y, int heading, int time) override;
    void DrawPath() override;
    void Invalidate() override;
    void DrawInfoPanel() override;
    int OnPanelClick(int x, int y) override;
    // Activates (on) or deactivates slot n, then the same slot of every other
    // selected vehicle of the owner with the same chassis.
    void UsePanelItem(int n, int on) override;

    // ---- Behaviour steps ----
    // Turns the hull towards `aim` for one slice and gives the heading error
    // it started from (0 when under 3 steps).  Ground vehicles take errors
    // under 17 steps at once; larger ones turn by the turn rate (at least 1)
    // and slow to 10 x that rate.  Flyers ignore an error of 1; below the
    // flight level they turn 1 step, above it they lose error / 16 of their
    // speed (not below the level); a circling flyer aims a quarter turn off.
    int TurnTowards(int aim);
    // Pixels the slice covers: a flyer's speed above the flight level, a
    // ground vehicle's speed when it has no heading error, x dt x move rate
    // percent, at most 32.
    float SliceDistance(float dt, int headingError) const;
    // Thrust above 0 adds thrust x dt; otherwise the brakes take
    // (250 - load) x dt from a flyer, (350 - load) x dt from a ground
    // vehicle (never less than nothing), not below 0.
    void RunEngine(float dt);
    // Arc 0 or 255: the turret points along the hull; arc n: at most n steps
    // off the hull towards `aim`.
    void AimTurret(int aim);
    // The firing gate: a melee weapon, or the turret within 4 steps of aim.
    bool TurretOnTarget(int aim) const;
    // Impact damage to a warrior this vehicle drives over (RamDamage).
    void RunOver(CUnit& warrior);
    // Resistances, then the unit's damage; a hit below a quarter of the
    // health drops one passenger (a computer player's vehicle up to 10 on
    // any hit); the reactions; death scores, drops up to 12 passengers and
    // runs the modules' OnDestroyed.
    void TakeDamage(uint32_t damage, int attacker) override;

private:
    // The parts of an Update slice.  Standing: the idle checks.  Driving:
    // false ends the slice loop.  Aiming: the aim, with the turret turned
    // (and a fixed gun's hull while it stands).  Attack: false ends the
    // slice loop.
    void StandSlice();
    bool DriveSlice(float dt, bool* changed);
    int AimSlice(bool* changed);
    bool AttackSlice(int now, int aim, bool* changed);
    // Carried as cargo (not aboard): registered on the carrier's place.
    void FollowCarrier(const CUnit& carrier);
    // A blocked move: terrain, or another unit that is neither run over
    // nor entered.  false ends the slice loop.
    void BlockedByTerrain(MapPoint goal);
    bool BlockedByUnit(CUnit* other, MapPoint goal);
    // Searches a route to goal; on failure (bit 9 clear and a destination)
    // the goal waits in the route list and the vehicle holds; recentre: a
    // found route starts with the own snapped position.  True when found.
    bool Replan(MapPoint goal, bool clearOnFailure, bool recentre);
    // Reached the current point: the next one, or the engine off.
    void Arrive();
    void EngineOff();
    void StopAttack();

    std::unique_ptr<std::array<uint16_t, 256>> m_chassisColours;
    std::unique_ptr<std::array<uint16_t, 256>> m_turretColours;
};

// Arc 0 and 255 keep the turret along the hull.
bool IsFreeTurret(int arc);
// Damage of running over a warrior: vehicle load x speed / (warrior load x
// 8), truncated; a warrior load of 0 counts as 1 and the result is at most
// 255 (one damage byte).
int RamDamage(int vehicleLoad, float speed, int warriorLoad);

// Installs the vehicles' unload order handler (the orders' unload message
// reaches UnloadPassengers through it).  Idempotent.
void RegisterVehicleTransport();
