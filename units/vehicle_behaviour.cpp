// What a vehicle does in battle that does not depend on the slice loop: the
// hull's turn towards its goal, the engine, the distance a slice covers,
// the turret's aim within its arc and the firing gate, the damage of
// running over a warrior, and the vehicle's rules for taking damage
// (passengers dropped, reactions) and dying.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "modules/module_services.h"
#include "units/player.h"
#include "units/unit_hooks.h"
#include "units/unit_table.h"
#include "units/vehicle.h"
#include "units/warrior.h"

namespace {

constexpr int kSnapTurn = 17;          // smaller heading errors are taken at once (ground)
constexpr int kDeadBand = 3;           // smaller heading errors count as none
constexpr int kFlyerSlowTurn = 1;
constexpr int kCircleTurn = 64;        // a circling flyer aims a quarter turn off its target
constexpr float kTurnSpeedFactor = 10.0f;
constexpr float kFlyerBrake = 250.0f;
constexpr float kGroundBrake = 350.0f;
constexpr float kMaxSliceDistance = 32.0f;
constexpr int kFireGate = 4;           // the turret must point within this many steps
constexpr int kComputerUnload = 10;
constexpr int kDeathUnload = 12;
constexpr int kRamDivisor = 8;
constexpr int kMaxDamageByte = 255;


}  // namespace

// Vehicles: 10 points (x 100 for a hero), the fourth statistic lost, the
// first won, promotions only for a mobile killer.
const KillScoring kVehicleKillScoring = {10, 10, 100, 3, 0, {50, 100, 200}, true};

bool IsFreeTurret(int arc) { return arc == 0 || arc == 255; }

int RamDamage(int vehicleLoad, float speed, int warriorLoad)
{
    const int divisor = std::clamp(warriorLoad, 1, 255) * kRamDivisor;
    const double damage = static_cast<double>(vehicleLoad) * speed / divisor;
    if (!(damage > 0.0)) return 0;
    return damage >= kMaxDamageByte ? kMaxDamageByte : static_cast<int>(damage);
}

int CVehicle::TurnTowards(int aim)
{
    int d = AngleDiff(aim, heading);
    if (std::abs(d) < kDeadBand) d = 0;
    int step = std::max<int>(turn_rate, 1);
    if (move_mode == MOVE_FLIGHT) {
        if (std::abs(d) <= 1) return d;
        if (!GetMoveBit8()) {
            if (speed <= kAirborneSpeed) step = kFlyerSlowTurn;
            else speed = std::max(static_cast<float>(kAirborneSpeed), speed - static_cast<float>(std::abs(d) / 16));
        } else {
            aim = static_cast<uint8_t>(aim + kCircleTurn);
            d = AngleDiff(aim, heading);
        }
    } else {
        if (std::abs(d) < kSnapTurn) {
            heading = static_cast<uint8_t>(aim);
            return d;
        }
        speed = static_cast<float>(step) * kTurnSpeedFactor;
    }
    if (step >= std::abs(d)) heading = static_cast<uint8_t>(aim);
    else heading = static_cast<uint8_t>(heading + (d > 0 ? step : -step));
    return d;
}

float CVehicle::SliceDistance(float dt, int headingError) const
{
    float v = 0.0f;
    if (move_mode == MOVE_FLIGHT) v = std::max(0.0f, speed - static_cast<float>(kAirborneSpeed));
    else if (headingError == 0) v = speed;
    return std::min(v * dt * static_cast<float>(move_rate) * 0.01f, kMaxSliceDistance);
}

void CVehicle::RunEngine(float dt)
{
    if (thrust > 0.0f) {
        speed += thrust * dt;
        return;
    }
    const float brake = move_mode == MOVE_FLIGHT ? kFlyerBrake : kGroundBrake;
    // A flyer loaded beyond 250 would gain speed from its brakes.
    speed = std::max(0.0f, speed - std::max(0.0f, brake - static_cast<float>(load)) * dt);
}

void CVehicle::AimTurret(int aim)
{
    if (IsFreeTurret(turret_arc)) {
        turret_heading = heading;
        return;
    }
    const int n = turret_arc;
    turret_heading = static_cast<uint8_t>(heading + std::clamp(AngleDiff(aim, heading), -n, n));
}

bool CVehicle::TurretOnTarget(int aim) const
{
    if (weapon_range >= 1 && weapon_range <= kMeleeRange) return true;
    return std::abs(AngleDiff(aim, turret_heading)) < kFireGate;
}

void CVehicle::RunOver(CUnit& warrior)
{
    warrior.TakeDamage(static_cast<uint32_t>(RamDamage(load, speed, warrior.GetLoad())), id);
}

// ---------------------------------------------------------------- damage and death

void CVehicle::TakeDamage(uint32_t damage, int attacker)
{
    if (health_curr == 0) return;
    CUnit::TakeDamage(ReduceByResistances(damage, resist), attacker);
    if (health_curr == 0) {
        ScoreKill(*this, attacker, kVehicleKillScoring);
        UnloadPassengers(kDeathUnload);
        OnDestroyed();
        return;
    }
    UnitHooks& hooks = GetUnitHooks();
    if (hooks.Controller(player_id) >= kComputerController) UnloadPassengers(kComputerUnload);
    else if (carry_counter > 0 && health_curr < health_max / 4) UnloadPassengers(1);

    const CUnit* by = attacker > 0 ? g_unitTable.GetSlot(attacker) : nullptr;
    if (!by) return;
    if (reaction_mode == REACT_SCOUT) {
        const MapPoint base = hooks.BasePosition(player_id);
        SetDest(base.x, base.y, 0);
        reaction_mode = REACT_NORMAL;
        return;
    }
    if (flags & UNIT_KEPT_VISIBLE) return;   // fired this slice
    if (!by->IsVisibleTo(player_id) || IsAllyOf(player_id, by->player_id)) return;
    if (reaction_mode == REACT_NORMAL && (IsAttacking() || (IsMoving() && IsFreeTurret(turret_arc)))) return;
    if (weapon_range <= kMeleeRange) {
        AutoActivateWeaponModule(*this, modules);
        if (weapon_range <= kMeleeRange) return;
    }
    if (reaction_mode == REACT_PATROL || reaction_mode == REACT_REACT) {
        reaction_mode = REACT_REACT;
        if (!IsAttacking()) StopAndClearRoute();
    }
    SetAttacking(1);
    SetTarget(-2, attacker);
}
