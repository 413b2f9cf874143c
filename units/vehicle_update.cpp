// What a vehicle does in battle, slice by slice: Update with its standing,
// driving, aiming and attacking parts, and the move and attack orders.
// The steps it drives (the hull's turn, the engine, the slice distance, the
// turret within its arc, running over warriors) are in
// vehicle_behaviour.cpp.
//
// Every peer runs this in the same order with the same random draws: the
// idle check of a standing slice, the waits of re-planning and of a move
// order without a plan, and nothing else.  Their order must not change.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "battlefield/battle_clock.h"
#include "battlefield/path_finder.h"
#include "battlefield/terrain_set.h"
#include "engine/gamemath.h"
#include "units/building.h"
#include "units/unit_at_pixel.h"
#include "units/unit_hooks.h"
#include "units/unit_table.h"
#include "units/vehicle.h"
#include "units/warrior.h"

namespace {

constexpr int kIdleCheckRange = 50;     // one standing slice in 50 checks the ground around
constexpr int kIdleCheckDraw = 1;
constexpr int kClearLevel = 106;        // flyers at this level pass over ground units
constexpr int kMinTargetReach = 16;     // a target's footprint adds at least this to the reach
constexpr int kShotSightRadius = 2;     // cells seen around a vehicle that fired
constexpr int kFlyerEyeHeight = 2;
constexpr int kGroundEyeHeight = 1;
constexpr int kStartDelayDraw = 8;      // a move without a plan waits rand(8) x 50 ms
constexpr int kStartDelayStep = 50;
constexpr int kBuildingTruck = 33;
constexpr int kVehicleTruck = 34;
constexpr uint32_t kNoRoute = UNIT_MOVE_BIT9;
constexpr uint32_t kFired = UNIT_KEPT_VISIBLE;

CUnit* Slot(int id) { return g_unitTable.GetSlot(id); }

int64_t Square(int64_t v) { return v * v; }

bool Same(MapPoint a, MapPoint b) { return a.x == b.x && a.y == b.y; }

MapRect RectAround(MapPoint p, int half) { return MapRect{p.x - half, p.y - half, p.x + half, p.y + half}; }

// A unit other than `self` that stands on the ground plane under the pixel
// rectangle and is not a building.
bool GroundUnitUnder(const MapRect& rect, int self)
{
    const MapRect c = g_map.ToCellRect(rect);
    for (int y = c.top; y <= c.bottom; ++y)
        for (int x = c.left; x <= c.right; ++x) {
            const int id = g_map.GetGroundUnit(x, y);
            if (id != 0 && id != self && !AsBuilding(Slot(id))) return true;
        }
    return false;
}

}  // namespace

// ---------------------------------------------------------------- update

int CVehicle::Update(int now)
{
    if (health_curr == 0) return 0;
    if (last_time > now) return 1;
    if (IsDelayed()) SetDelay(0, kUndelayMs);
    now = std::min(now, last_time + kMaxCatchUpMs);
    const float factor = EffectSpeedFactor();
    bool changed = false;
    do {
        const int sliceEnd = last_time + kSliceMs < now ? last_time + kSliceMs : now;
        const float dt = static_cast<float>(sliceEnd - last_time) * factor;
        last_time = sliceEnd;
        if (!HasWeapon()) AutoActivateWeaponModule(*this, modules);
        for (CModule& m : modules) m.Update(*this, last_time, dt);
        if (health_curr == 0) break;

        if (pos.x == -2) {
            if (!IsLiveUnit(-2, pos.y)) return 0;
            const CUnit& carrier = *Slot(pos.y);
            if (!IsAboard()) {
                FollowCarrier(carrier);
                break;
            }
            SetHeading(carrier.GetHeading());
        }
        if (IsAboard() || pos.x < 0 || (speed == 0.0f && thrust <= 0.0f)) StandSlice();
        else if (!DriveSlice(dt, &changed)) break;

        const int aim = AimSlice(&changed);
        if (!AttackSlice(now, aim, &changed)) break;
    } while (last_time + kSliceMs < now);

    // A delivery truck is used up in the slice that sets its load down.
    if (health_curr == 0) return 0;
    if (changed) Invalidate();
    return 1;
}

void CVehicle::FollowCarrier(const CUnit& carrier)
{
    cell = carrier.cell;
    g_map.RemoveUnitRect(RectAround(carrier.pos, 2 * footprint), id);
    g_map.PlaceUnitRect(RectAround(carrier.pos, footprint), id);
}

void CVehicle::StandSlice()
{
    const bool check = RandomInt(kIdleCheckRange) == kIdleCheckDraw;
    if (!check || IsAboard() || pos.x < 0 || cell.x < 0) return;
    if (g_map.GetGroundUnit(cell.x, cell.y) != id && g_map.GetAirUnit(cell.x, cell.y) != id)
        g_map.PlaceUnitRect(FootprintRect(), id);
    if (player_id != 0 && player_id == GetUnitHooks().LocalPlayer()) UncoverItemsAround(*this);
}

void CVehicle::EngineOff() { modules[0].Deactivate(*this); }

bool CVehicle::DriveSlice(float dt, bool* changed)
{
    MapPoint t = MoveGoal(*this);
    int error = 0;
    if (t.x < 0) {
        t = pos;
        Stop();
        EngineOff();
    } else if (!Same(t, pos)) {
        error = TurnTowards(ApproxAngle256(t.y - pos.y, t.x - pos.x));
    }

    float stepX = 0.0f, stepY = 0.0f;
    MapPoint next = pos;
    if (speed != 0.0f) {
        stepX = SliceDistance(dt, error);
        RotatePointFloat(&stepX, &stepY, heading);
        fpos.x += stepX;
        fpos.y += stepY;
        next = MapPoint{static_cast<int>(fpos.x), static_cast<int>(fpos.y)};
    }
    RunEngine(dt);

    if (!Same(next, pos)) {
        const MapRect rect = RectAround(next, footprint);
        const int cost = g_map.IsUnitRectFree(rect, move_mode, id);
        if (move_mode == MOVE_FLIGHT && cost > 0 && speed < kClearLevel && GroundUnitUnder(rect, id)) {
            // Too low to pass over the unit below: the flyer makes for the
            // nearest free place instead.
            fpos = MapPointF{static_cast<float>(pos.x), static_cast<float>(pos.y)};
            const MapPoint d = ResolvePoint(dest.x, dest.y);
            MapPoint free{};
            if (d.x >= 0 && FindFreeCellNear(*this, d.x, d.y, &free)) dest = SnapPoint(free.x, free.y);
            return false;
        }
        CUnit* other = cost < 0 ? Slot(-cost) : nullptr;
        if (other && dynamic_cast<CWarrior*>(other) && !IsAllyOf(player_id, other->player_id)) {
            // An enemy warrior is run over and the vehicle drives on.
            RunOver(*other);
        } else if (cost <= 0) {
            fpos = MapPointF{static_cast<float>(pos.x), static_cast<float>(pos.y)};
            while (dest.x >= 0 && dest.y < 0) dest = NextWaypoint();
            MapPoint g = dest;
            if (dest.x == -2) g = IsLiveUnit(-2, dest.y) ? Slot(dest.y)->pos : pos;
            if (g.x < 0) g = pos;
            if (cost == 0) {
                BlockedByTerrain(g);
                return true;
            }
            return BlockedByUnit(other, g);
        } else {
            move_rate = static_cast<uint8_t>(std::min(cost, 255));
        }
    }

    const float slackX = std::max(std::fabs(stepX), static_cast<float>(kMinArrivalSlack));
    const float slackY = std::max(std::fabs(stepY), static_cast<float>(kMinArrivalSlack));
    if (static_cast<float>(std::abs(next.x - t.x)) < slackX && static_cast<float>(std::abs(next.y - t.y)) < slackY)
        Arrive();

    // A low flyer rewrites its place every slice: it changes plane at the
    // flight level and keeps ground units from under it.
    if (move_mode == MOVE_FLIGHT && speed < kClearLevel) cell.x = -1;
    const MapPoint nextCell = PixelToCell(next.x, next.y);
    if (!Same(nextCell, cell)) {
        g_map.RemoveUnitRect(FootprintRect(), id);
        cell = nextCell;
        g_map.PlaceUnitRect(RectAround(next, footprint), id);
        reroute_count = 0;
    }
    if (!Same(next, pos)) *changed = true;
    pos = next;
    return true;
}

bool CVehicle::Replan(MapPoint goal, bool clearOnFailure, bool recentre)
{
    const MapPoint to = PixelToCell(goal.x, std::abs(goal.y));
    const bool found = FindPath(this, cell.x, cell.y, to.x, to.y) != 0;
    if (!found) {
        if (!(flags & kNoRoute) && dest.x != -1) {
            flags |= kNoRoute;
            if (clearOnFailure) ClearWaypoints();
            const MapPoint g = SnapPoint(goal.x, goal.y);
            QueueMove(g.x, g.y);
            dest = pos;
        }
    } else {
        flags &= ~kNoRoute;
        if (recentre) {
            // Blocked between cells: back to the own cell's corner first.
            const MapPoint here = SnapPoint(pos.x, pos.y);
            AddWaypoint(here.x, here.y);
        }
    }
    dest = SnapPoint(dest.x, dest.y);
    return found;
}

void CVehicle::BlockedByTerrain(MapPoint goal)
{
    if (reroute_count >= kMaxReroutes) {
        StopAndClearRoute();
        ClearTarget();
        return;
    }
    ++reroute_count;
    Stop();
    if (!IsAirborne()) {
        EngineOff();
        last_time += RouteWait(6);
    }
    Replan(goal, true, true);
}

bool CVehicle::BlockedByUnit(CUnit* other, MapPoint goal)
{
    Stop();
    CBuilding* building = other ? AsBuilding(other) : nullptr;
    if (building && UnitAtPixel(goal.x, std::abs(goal.y)) == other->id) {
        // Driving into the building it was sent to.
        if (CanEnter(other->id) && building->Enter(id)) return false;
        StopHere();
        return true;
    }
    if (reroute_count >= kMaxReroutes) {
        StopAndClearRoute();
        ClearTarget();
        return true;
    }
    if (GetUnitHooks().Controller(player_id) >= kComputerController && reaction_mode == REACT_REACT && other &&
        !IsAllyOf(player_id, other->player_id)) {
        StopHere();
        return false;
    }
    if (other && other->player_id == player_id && other->IsMoving() && !other->IsAirborne() && !(other->flags & kFired) &&
        other->reroute_count < kBlockerPatience) {
        last_time += RouteWait(6);
        ++reroute_count;
        return true;
    }
    ++reroute_count;
    if (!IsAirborne()) {
        EngineOff();
        last_time += RouteWait(8);
    }
    Replan(goal, false, true);
    return true;
}

void CVehicle::Arrive()
{
    const MapPoint reached = dest;
    dest = NextWaypoint();
    if (dest.x == -1) {
        if (move_mode == MOVE_FLIGHT && GetMoveBit7()) {
            // A pursuing flyer keeps after its target.
            dest = ResolvePoint(target.x, target.y);
        } else {
            EngineOff();
            Stop();
        }
        return;
    }
    if (reaction_mode == REACT_PATROL) QueueMove(reached.x, reached.y);
    if (dest.x >= 0 && dest.y >= 0) {
        if (reroute_count < kMaxReroutes) {
            ++reroute_count;
            if (!Replan(dest, true, false)) {
                EngineOff();
                last_time += RouteWait(6);
            }
        } else {
            StopAndClearRoute();
            ClearTarget();
        }
    }
    dest = SnapPoint(dest.x, dest.y);
}

int CVehicle::AimSlice(bool* changed)
{
    const uint8_t hullBefore = heading, turretBefore = turret_heading;
    const MapPoint p = ResolvePoint(target.x, target.y);
    const MapPoint me = ResolvePoint(pos.x, pos.y);
    int aim = 0;
    if (p.x >= 0 && me.x >= 0 && HasWeapon() && (IsSelected() || IsAttacking())) {
        aim = ApproxAngle256(p.y - me.y, p.x - me.x);
    } else {
        aim = move_mode == MOVE_NONE ? turret_heading : heading;
        SetAttacking(0);
        if (GetMoveBit7() || GetMoveBit8()) StopAndClearRoute();
    }
    if (IsFreeTurret(turret_arc) && IsAttacking() && move_mode != MOVE_NONE && !IsAboard() && speed == 0.0f &&
        thrust <= 0.0f) {
        // A gun along the hull: the standing vehicle turns to its target.
        const int d = AngleDiff(aim, heading);
        const int step = std::max<int>(turn_rate, 1);
        if (std::abs(d) > 1) heading = static_cast<uint8_t>(step >= std::abs(d) ? aim : heading + (d > 0 ? step : -step));
    }
    AimTurret(aim);
    if (heading != hullBefore || turret_heading != turretBefore || turret_counter != 0) *changed = true;
    return aim;
}

void CVehicle::StopAttack()
{
    if (GetMoveBit7()) StopAndClearRoute();
    ClearTarget();
}

bool CVehicle::AttackSlice(int now, int aim, bool* changed)
{
    flags &= ~kFired;
    if (!IsAttacking() || IsAboard()) return true;
    if (move_mode == MOVE_FLIGHT) {
        if (!IsMoving()) PursueTarget(*this);
        // Below the flight level a flyer cannot shoot.
        if (speed < kAirborneSpeed) return false;
    }
    const MapPoint p = ResolvePoint(target.x, target.y);
    const MapPoint me = ResolvePoint(pos.x, pos.y);
    if (p.x == -1 || me.x < 0 || !HasWeapon()) {
        StopAttack();
        return false;
    }
    int64_t reach = Square(weapon_range);
    int64_t dx = 0, dy = 0;
    const MapPoint from = PixelToCell(me.x, me.y - GetHeight());
    MapPoint to{};
    if (target.x == -2) {
        const CUnit* victim = Slot(target.y);
        if (!IsLiveUnit(-2, target.y) || !victim->IsVisibleTo(player_id) ||
            (victim->IsAirborne() && weapon_range <= kAntiAirRange) || IsAllyOf(player_id, victim->player_id)) {
            StopAttack();
            return true;
        }
        reach = Square(weapon_range + std::max<int>(victim->footprint, kMinTargetReach));
        dx = p.x - me.x;
        dy = p.y - me.y;
        to = victim->cell.x >= 0 ? victim->cell : victim->PixelToCell(p.x, p.y);
    } else {
        to = PixelToCell(p.x, p.y);
        dx = int64_t(to.x - from.x) * kCellPixels;
        dy = int64_t(to.y - from.y) * kCellPixels;
    }
    bool sight = true;
    if (weapon_range > kMeleeRange) {
        int x0 = from.x, y0 = from.y;
        sight = g_map.HasLineOfSight(x0, y0, to.x, to.y, weapon_range / kCellPixels,
                                     move_mode == MOVE_FLIGHT ? kFlyerEyeHeight : kGroundEyeHeight) != 0;
    }
    if (reach < Square(dx) + Square(dy) || !sight) {
        // Out of reach: a standing vehicle sets out for the target.
        if (!IsMoving() && reaction_mode != REACT_HOLD) {
            if (move_mode == MOVE_NONE) {
                ClearTarget();
            } else if (!GetMoveBit7()) {
                ClearWaypoints();
                if (!PursueTarget(*this)) ClearTarget();
            }
        }
    } else {
        last_time = now;
        flags |= kFired;
        if (TurretOnTarget(aim) && FireModules(1)) {
            *changed = true;
            if ((GetUnitHooks().DocumentFlags() & kShroudOrFog) && !IsStealthed() && weapon_range > kMeleeRange) {
                RevealToAll();
                if (cell.x >= 0) g_map.RevealCircle(cell.x, cell.y, kShotSightRadius, player_id);
            }
            // A gun along the hull is fired standing.
            if (move_mode != MOVE_FLIGHT && IsFreeTurret(turret_arc)) {
                Stop();
                EngineOff();
            }
        }
        if (IsMoving() && GetMoveBit7()) {
            if (move_mode != MOVE_FLIGHT) {
                // The pursuit ends here; a target that moves off is pursued anew.
                EngineOff();
                ClearDest();
                SetMoveBit7(0);
            } else if (!IsFreeTurret(turret_arc)) {
                // A flyer with a turning gun circles its target.
                SetMoveBit7(0);
                SetMoveBit8(1);
            }
        }
    }
    if (IsAttacking() && AttackOrderLapsed(*this)) StopAttack();
    return true;
}

// ---------------------------------------------------------------- orders

void CVehicle::StopHere() { HoldOwnPlace(*this, false); }

void CVehicle::StopAndClearRoute() { HoldOwnPlace(*this, true); }

int CVehicle::SetDest(int x, int y, int plan)
{
    MapPoint r = ResolvePoint(x, y);
    if (r.x >= 0) r = SnapPoint(r.x, r.y);
    SetAttacking(0);
    if (!CUnit::SetDest(r.x, r.y, 0)) return 0;
    // Driving into a building: the vehicle walks in instead of shooting and
    // keeps the building as its goal.
    const int named = dest.x == -2 ? dest.y : 0;
    const bool enters = named && AsBuilding(Slot(named)) && CanEnter(named);
    if (enters && IsAttacking() && !IsAllyOf(player_id, Slot(named)->player_id)) {
        SetMoveBit7(0);
        SetAttacking(0);
    }
    if (!enters && !CanOccupy(dest.x, dest.y)) {
        const MapPoint d = ResolvePoint(dest.x, dest.y);
        MapPoint free{};
        if (d.x >= 0 && FindFreeCellNear(*this, d.x, d.y, &free)) dest = free;
    }
    int result = 1;
    if (plan) {
        const MapPoint d = ResolvePoint(dest.x, dest.y);
        const MapPoint to = PixelToCell(d.x, d.y);
        const int found = d.x >= 0 ? FindPath(this, cell.x, cell.y, to.x, to.y) : 0;
        if (!found && dest.x != -1) {
            EngineOff();
            flags |= kNoRoute;
            last_time += RouteWait(6);
            const MapPoint s = SnapPoint(d.x, d.y);
            QueueMove(s.x, s.y);
            dest = pos;
            result = 0;
        } else if (!found) {
            result = 0;
        } else {
            flags &= ~kNoRoute;
        }
        dest = SnapPoint(dest.x, dest.y);
    } else {
        last_time += RandomInt(kStartDelayDraw) * kStartDelayStep;
        const MapPoint s = SnapPoint(dest.x, dest.y);
        QueueMove(s.x, s.y);
        dest = pos;
    }
    return result;
}

CUnit* CVehicle::DeliveryLoad() const
{
    if (modules[0].id != kBuildingTruck && modules[0].id != kVehicleTruck) return nullptr;
    const auto held = [this](CUnit* u) { return u && u != this && u->pos.x == -2 && u->pos.y == id; };
    if (CUnit* named = Slot(carry_counter); held(named)) return named;
    for (int i = 1; i <= g_unitTable.GetHighestId(); ++i)
        if (CUnit* u = Slot(i); held(u)) return u;
    return nullptr;
}

int CVehicle::SetTarget(int x, int y)
{
    const int result = CUnit::SetTarget(x, y);
    if (IsAttacking() && weapon_range >= 1 && weapon_range <= kMeleeRange && target.x >= 0) {
        if (const CUnit* load = DeliveryLoad()) {
            // The load's nearest place: the point itself when it fits there.
            MapPoint place{};
            const MapPoint s = load->SnapPoint(target.x, target.y);
            if (load->CanOccupy(target.x, target.y))
                target = MapPoint{s.x & ~(kCellPixels - 1), s.y & ~(kCellPixels - 1)};
            else if (FindFreeCellNear(*load, target.x, target.y, &place))
                target = place;
        }
        target = SnapPoint(target.x, target.y);
        ClearWaypoints();
    }
    const MapPoint t = ResolvePoint(target.x, target.y);
    const MapPoint me = ResolvePoint(pos.x, pos.y);
    if (t.x >= 0 && me.x >= 0 && Square(weapon_range) >= Square(t.x - me.x) + Square(t.y - me.y)) return result;
    return 0;
}

int CVehicle::IsEnemyAt(int x, int y) const { return EnemyInWeaponRange(*this, x, y); }
