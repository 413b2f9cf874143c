// What a warrior does in battle: the slice loop of Update (modules, movement
// along routes, attack), its orders, damage, death, the kill scoring and
// promotion.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "battlefield/battle_clock.h"
#include "battlefield/path_finder.h"
#include "battlefield/terrain_set.h"
#include "battlefield/view.h"
#include "engine/gamemath.h"
#include "engine/sound_manager.h"
#include "modules/module_services.h"
#include "units/building.h"
#include "units/player.h"
#include "units/unit_at_pixel.h"
#include "units/unit_hooks.h"
#include "units/unit_table.h"
#include "units/vehicle.h"
#include "units/warrior.h"
#include "units/warrior_player.h"

namespace {

constexpr int kLookAroundRange = 50;
constexpr int kLookAroundDraw = 2;
constexpr int kLookAroundTurn = 4;
constexpr int kTurnSlack = 8;               // smaller heading errors are not corrected
constexpr int kCargoSquare = 32;            // half the square a carried unit is cleared from
constexpr int kHeroPoints = 50;
const char* const kHeroMessage = "A warrior has become a hero!";

CUnit* Slot(int id) { return g_unitTable.GetSlot(id); }


// The square of a distance, held below what two of them may add up to:
// a cell or a point read from a stored record may lie anywhere.
int64_t Square(int64_t v)
{
    // Two squares of 2,000,000,000 add up to 8e18, which still fits a signed 64-bit sum (about
    // 9.2e18).
    constexpr int64_t kLimit = 2000000000;
    v = std::clamp(v, -kLimit, kLimit);
    return v * v;
}

}  // namespace

const KillScoring kWarriorKillScoring = {1, 1, 100, 4, 1, {5, 10, 20}, false};

// ---------------------------------------------------------------- update

int CWarrior::Update(int now)
{
    bool changed = false;
    // RouteWait and SetDest push last_time into the future to make a warrior pause. A living one
    // does nothing until the clock catches up; a dead one drops the wait so that its modules keep
    // running.
    if (last_time > now) {
        if (health_curr > 0) return 1;
        last_time = now;
    } else if (IsDelayed()) {
        SetDelay(0, kUndelayMs);
    }
    // Time beyond the cap is not lost: last_time advances no further than the capped now, so later
    // calls work off the rest.
    now = std::min(now, last_time + kMaxCatchUpMs);
    const float factor = EffectSpeedFactor();
    do {
        // With 100 ms slices, a warrior 250 ms behind runs two full slices and leaves 50 ms for
        // the next call; one 60 ms behind runs a single 60 ms slice.
        const int sliceEnd = last_time + kSliceMs < now ? last_time + kSliceMs : now;
        const float dt = static_cast<float>(sliceEnd - last_time) * factor;
        last_time = sliceEnd;
        // Tested before and after the modules run, because they may start or end an animation and
        // either case needs a redraw.
        if (animation_counter != 0) changed = true;
        for (CModule& m : modules) m.Update(*this, last_time, dt);
        if (animation_counter != 0) changed = true;
        // The modules have already had this slice, so a dying warrior still animates, but it no
        // longer moves, attacks or draws random numbers here.
        if (health_curr == 0) break;

        if (pos.x < 0 || IsAboard() || !IsMoving()) {
            // A pos.x of -2 makes pos.y the id of the carrying unit. Once that unit is gone, the
            // warrior ends with it.
            if (pos.x == -2) {
                if (!IsLiveUnit(-2, pos.y)) return 0;
                if (!IsAboard()) {
                    // Carried as cargo: registered on the carrier's cell.
                    const CUnit& carrier = *Slot(pos.y);
                    cell = carrier.cell;
                    // Old entries around the carrier are removed first, so the warrior is not left
                    // registered on a cell the carrier has moved away from.
                    g_map.RemoveUnitRect(MapRect{carrier.pos.x - kCargoSquare, carrier.pos.y - kCargoSquare,
                                                 carrier.pos.x + kCargoSquare, carrier.pos.y + kCargoSquare},
                                         id);
                    g_map.PlaceUnit(cell.x, cell.y, id);
                    break;
                }
            } else {
                // Drawn before the conditions that use it, so each slice that gets here takes one
                // random number whatever the warrior's state. Moving the draw inside them would
                // shift the lockstep sequence.
                const bool look = RandomInt(20) == 1;
                if (!HasWeapon()) AutoActivateWeaponModule(*this, modules);
                if (!IsAboard() && look && cell.x >= 0) {
                    // Puts the warrior back on the map when its cell no longer names it as the
                    // ground unit.
                    if (g_map.GetGroundUnit(cell.x, cell.y) != id) g_map.PlaceUnit(cell.x, cell.y, id);
                    if (player_id != 0 && player_id == GetUnitHooks().LocalPlayer()) UncoverItemsAround(*this);
                }
            }
        } else if (!MoveSlice(dt, &changed)) {
            break;
        }

        if (!AttackSlice(now, &changed)) break;

        // The draw comes last in the condition, so a random number is used only by a warrior that
        // neither attacks nor moves.
        if (!IsAttacking() && !IsMoving() && RandomInt(kLookAroundRange) == kLookAroundDraw) {
            heading = static_cast<uint8_t>(heading + kLookAroundTurn);
            changed = true;
        }
    } while (last_time + kSliceMs < now);

    // 0 tells the caller that the warrior is dead and its dying animation has run out.
    if (health_curr == 0 && animation_counter == 0) return 0;
    if (changed) Invalidate();
    return 1;
}

// Plans a route from the own cell to the goal. When none is found, the goal is queued as a
// waypoint and the warrior's own place becomes the destination, so a later MoveSlice arrives at
// once, takes the goal from the queue and plans again.
void CWarrior::Replan(MapPoint goal, bool clearOnFailure, int waitRange)
{
    const MapPoint from = cell;
    // A soft point carries a negative y; the sign is a mark and must not reach the cell
    // conversion.
    const MapPoint to = PixelToCell(goal.x, std::abs(goal.y));
    const int found = FindPath(this, from.x, from.y, to.x, to.y);
    if (!found) {
        if (waitRange) last_time += RouteWait(waitRange);
        // The flag makes sure that repeated failures do not queue the same goal again and again.
        if (!(flags & WARRIOR_NO_ROUTE) && dest.x != -1) {
            flags |= WARRIOR_NO_ROUTE;
            if (clearOnFailure) ClearWaypoints();
            const MapPoint g = SnapPoint(goal.x, goal.y);
            QueueMove(g.x, g.y);
            dest = pos;
        }
    } else {
        flags &= ~WARRIOR_NO_ROUTE;
    }
    dest = SnapPoint(dest.x, dest.y);
}

// Turns towards the goal, tries one step, asks the map whether the new place can be entered, and
// then either deals with the obstacle or commits the step, handling arrival and a change of cell.
// pos changes only at the end, so the blocked paths leave the warrior where it was.
bool CWarrior::MoveSlice(float dt, bool* changed)
{
    MapPoint t = MoveGoal(*this);
    // Without a goal or speed the own position is the goal, so the arrival test below succeeds and
    // fetches the next waypoint. This is how a queued order gets started.
    if (t.x == -1 || speed == 0.0f) {
        t = pos;
    } else if (t.x != pos.x || t.y != pos.y) {
        const int a = ApproxAngle256(t.y - pos.y, t.x - pos.x);
        if (std::abs(AngleDiff(a, heading)) > kTurnSlack) heading = static_cast<uint8_t>(a);
    }

    float stepX = 0.0f, stepY = 0.0f;
    MapPoint next = pos;
    if (speed != 0.0f) {
        // move_rate was set from the cost of the previous step, so ground slows or speeds the step
        // after it.
        stepX = static_cast<float>(move_rate) * speed * dt;
        RotatePointFloat(&stepX, &stepY, heading);
        fpos.x += stepX;
        fpos.y += stepY;
        // fpos keeps the fractions: steps of 0.4 pixel add up and shift the whole-pixel position
        // on the third step at the latest.
        next = MapPoint{static_cast<int>(fpos.x), static_cast<int>(fpos.y)};
    }

    const bool moved = next.x != pos.x || next.y != pos.y;
    int cost = 0;
    if (moved) cost = g_map.GetMoveCost(next.x >> kCellShift, next.y >> kCellShift, move_mode, id);
    // A positive result is the move rate, 0 means impassable ground, and a negative one is the
    // negated id of the unit in the way.
    if (moved && cost <= 0) {
        // Takes back the step already added to fpos, which must agree with pos again before the
        // warrior waits or replans.
        fpos = MapPointF{static_cast<float>(pos.x), static_cast<float>(pos.y)};
        Stop();
        while (dest.x >= 0 && dest.y < 0) dest = NextWaypoint();
        MapPoint g = dest;
        // A destination with x -2 follows a unit, so the route is planned to where that unit
        // stands now; if it is gone, the warrior stays.
        if (dest.x == -2) g = IsLiveUnit(-2, dest.y) ? Slot(dest.y)->pos : pos;
        if (g.x < 0) g = pos;
        const int blocker = -cost;
        if (blocker == 0) {
            // Each failed try counts up to kMaxReroutes, after which route and target are dropped.
            // Entering a new cell resets the count, so only a warrior that makes no headway gives
            // up.
            if (reroute_count < kMaxReroutes) {
                ++reroute_count;
                if (!IsAirborne()) last_time += RouteWait(6);
                Replan(g, true, 0);
            } else {
                StopAndClearRoute();
                ClearTarget();
            }
            return true;
        }
        CUnit* other = Slot(blocker);
        // The blocker stands on the goal itself, so there is no point in planning a way round it.
        if (other && UnitAtPixel(g.x, std::abs(g.y)) == blocker && !IsAttacking()) {
            // Walking into a building or a vehicle: it takes the warrior in
            // when it can, and the warrior's slices end there; otherwise the
            // warrior stops in front of it.  The building itself decides (and
            // tells the player why it refuses, as for an occupied one).
            CBuilding* building = AsBuilding(other);
            if (building && building->Enter(id)) return false;
            auto* vehicle = dynamic_cast<CVehicle*>(other);
            if (vehicle && CanEnter(blocker) && vehicle->LoadPassenger(id)) return false;
            StopHere();
            return true;
        }
        if (reroute_count < kMaxReroutes) {
            // For a player with a controller of kComputerController or above, a reacting warrior
            // blocked by an enemy halts and ends its slices instead of walking round.
            if (GetUnitHooks().Controller(player_id) >= kComputerController && reaction_mode == REACT_REACT && other &&
                !IsAllyOf(player_id, other->player_id)) {
                StopHere();
                return false;
            }
            // A unit of the same owner that is itself moving will probably clear the way, so
            // waiting is tried before a new route. One that has been stuck too long itself is not
            // waited for.
            if (other && other->player_id == player_id && other->IsMoving() && !other->IsAirborne() &&
                !(other->flags & WARRIOR_FIRED) && other->reroute_count < kBlockerPatience) {
                last_time += RouteWait(6);
                ++reroute_count;
                return true;
            }
            ++reroute_count;
            if (!IsAirborne()) last_time += RouteWait(8);
            // The remaining waypoints are kept on failure here, because the blocking unit may move
            // off; the terrain case above clears them.
            Replan(g, false, 0);
        } else {
            StopAndClearRoute();
            ClearTarget();
        }
        return true;
    }

    // Capped because the field holds 8 bits: a cost of 300 would otherwise wrap to 44.
    if (moved) move_rate = static_cast<uint8_t>(std::min(cost, 255));
    // The slack is at least the length of this step; with less, a fast warrior could step over the
    // goal and turn back repeatedly.
    const float slackX = std::max(std::fabs(stepX), static_cast<float>(kMinArrivalSlack));
    const float slackY = std::max(std::fabs(stepY), static_cast<float>(kMinArrivalSlack));
    if (static_cast<float>(std::abs(next.x - t.x)) < slackX && static_cast<float>(std::abs(next.y - t.y)) < slackY) {
        const MapPoint reached = dest;
        dest = NextWaypoint();
        if (dest.x == -1) {
            Stop();
        } else {
            // On patrol the point just reached goes back into the queue, so the route repeats.
            if (reaction_mode == REACT_PATROL) QueueMove(reached.x, reached.y);
            // Only an ordered point needs a new route. Soft points (negative y) are turns of a
            // route already found and are walked to directly.
            if (dest.x >= 0 && dest.y >= 0) {
                if (reroute_count < kMaxReroutes) {
                    ++reroute_count;
                    Replan(dest, true, 6);
                } else {
                    StopAndClearRoute();
                    ClearTarget();
                }
            }
            dest = SnapPoint(dest.x, dest.y);
        }
    }

    const MapPoint nextCell = PixelToCell(next.x, next.y);
    if (nextCell.x != cell.x || nextCell.y != cell.y) {
        // Must come before cell is overwritten, as the map entry is removed by the old cell.
        g_map.RemoveUnit(cell.x, cell.y, id);
        cell = nextCell;
        g_map.PlaceUnit(cell.x, cell.y, id);
        reroute_count = 0;
    }
    if (moved) *changed = true;
    pos = next;
    return true;
}

void CWarrior::StopAttack()
{
    // Movement without move bit 7 goes on when the attack ends.
    if (GetMoveBit7()) StopAndClearRoute();
    ClearTarget();
}

// Checks the target, measures reach and line of sight, then fires or pursues. It returns false
// only when the target has no position or no weapon is ready; a target given up for other reasons
// lets the slice loop go on.
bool CWarrior::AttackSlice(int now, bool* changed)
{
    // The flag lasts until the next attack slice; TakeDamage reads it in between.
    flags &= ~WARRIOR_FIRED;
    if (!IsAttacking()) return true;
    const MapPoint p = ResolvePoint(target.x, target.y);
    if (p.x == -1 || !HasWeapon()) {
        StopAttack();
        return false;
    }
    // pos may itself be a reference to a carrier, so it is resolved before distances are taken
    // from it.
    const MapPoint me = ResolvePoint(pos.x, pos.y);
    const int aim = ApproxAngle256(p.y - me.y, p.x - me.x);
    const int64_t reach = Square(weapon_range);
    int64_t dx = 0, dy = 0;
    MapPoint from = cell, to = cell;
    CUnit* victim = nullptr;
    if (target.x == -2) {
        victim = Slot(target.y);
        // victim may be null until this check has passed; it must stay ahead of each use of the
        // pointer.
        if (!IsLiveUnit(-2, target.y)) {
            StopAttack();
            return true;
        }
        const bool human = GetUnitHooks().Controller(player_id) == 1;
        // Drops a target the owner cannot see, an airborne one when the weapon range is not above
        // kAntiAirRange, and, unless the controller is 1, one the warrior could enter.
        if (!victim->IsVisibleTo(player_id) || (victim->IsAirborne() && weapon_range <= kAntiAirRange) ||
            (!human && CanEnter(victim->id))) {
            StopAttack();
            return true;
        }
        dx = int64_t{victim->pos.x} - me.x;
        dy = int64_t{victim->pos.y} - me.y;
        from = PixelToCell(me.x, me.y - GetHeight());
        to = victim->cell;
    } else {
        to = PixelToCell(p.x, p.y);
        // A ground target is measured from cell to cell, a unit from pixel to pixel.
        dx = (int64_t{to.x} - cell.x) * kCellPixels;
        dy = (int64_t{to.y} - cell.y) * kCellPixels;
    }
    bool sight = true;
    // Melee weapons skip the line of sight test.
    if (weapon_range > kMeleeRange) {
        int x0 = from.x, y0 = from.y;
        sight = g_map.HasLineOfSight(x0, y0, to.x, to.y, weapon_range / kCellPixels, IsAboard() ? 2 : 1) != 0;
    }
    // Squares are compared to avoid a root: a target 64 pixels off on both axes gives 8192, within
    // a range of 96 (9216).
    if (reach < Square(dx) + Square(dy) || !sight) {
        // Pursuit starts only from a standstill, so a route under way is not replanned each slice;
        // a warrior aboard or holding waits for the target to come into reach.
        if (!IsMoving() && !IsAboard() && reaction_mode != REACT_HOLD) {
            if (move_mode == MOVE_NONE) {
                ClearTarget();
            } else if (HasWeapon() && !GetMoveBit7()) {
                ClearWaypoints();
                if (!PursueTarget(*this)) ClearTarget();
            }
        }
    } else {
        // Uses up the rest of the time, which ends the slice loop: a warrior with its target in
        // reach calls FireModules at most once per Update from here.
        last_time = now;
        // Raised before the modules are asked, so it stands even when none of them acts.
        flags |= WARRIOR_FIRED;
        if (FireModules(1)) {
            heading = static_cast<uint8_t>(aim);
            *changed = true;
            // Ranged fire gives away an unstealthed shooter, and its carrier too, when shroud or
            // fog is on.
            if ((GetUnitHooks().DocumentFlags() & kShroudOrFog) && !IsStealthed() && weapon_range > kMeleeRange) {
                if (IsAboard() && pos.x == -2 && Slot(pos.y)) Slot(pos.y)->RevealToAll();
                RevealToAll();
                if (cell.x >= 0) g_map.RevealCircle(cell.x, cell.y, 1, player_id);
            }
        }
        if (GetMoveBit7()) StopAndClearRoute();
    }
    if (IsAttacking() && AttackOrderLapsed(*this)) StopAttack();
    return true;
}

// ---------------------------------------------------------------- orders

void CWarrior::Stop()
{
    // In flight mode the speed is kept, so being blocked or reaching the end of a route does not
    // halt a flyer.
    if (move_mode != MOVE_FLIGHT) speed = 0.0f;
}

void CWarrior::StopHere() { HoldOwnPlace(*this, false); }

void CWarrior::StopAndClearRoute() { HoldOwnPlace(*this, true); }

// With plan set the route is searched at once and 0 reports that none was found. Otherwise the
// goal is queued and the search is left to MoveSlice.
int CWarrior::SetDest(int x, int y, int plan)
{
    SetAttacking(0);
    if (!CUnit::SetDest(x, y, 0)) return 0;
    int result = 1;
    if (plan) {
        const MapPoint d = ResolvePoint(dest.x, dest.y);
        if (d.x == -1) return 0;
        const MapPoint to = PixelToCell(d.x, d.y);
        const int found = FindPath(this, cell.x, cell.y, to.x, to.y);
        if (!found && dest.x != -1) {
            flags |= WARRIOR_NO_ROUTE;
            last_time += RouteWait(6);
            const MapPoint s = SnapPoint(d.x, d.y);
            QueueMove(s.x, s.y);
            dest = pos;
            result = 0;
        } else {
            flags &= ~WARRIOR_NO_ROUTE;
        }
        dest = SnapPoint(dest.x, dest.y);
    } else {
        // A random wait of 0 to 350 ms spreads out the searches of warriors ordered at the same
        // moment.
        last_time += RandomInt(8) * 50;
        const MapPoint s = SnapPoint(dest.x, dest.y);
        QueueMove(s.x, s.y);
        // Being already at the destination makes the next move slice fetch the queued goal.
        dest = pos;
    }
    if (IsAttacking()) {
        const MapPoint t = ResolvePoint(target.x, target.y);
        const int other = t.x >= 0 ? UnitAtPixel(t.x, t.y) : 0;
        if (other && other != id && Slot(other) && !IsAllyOf(player_id, Slot(other)->player_id) && CanEnter(other))
            SetAttacking(0);
    }
    return result;
}

// The base result is passed on only when the target is in reach. A 0 can also mean a target still
// too far away, which AttackSlice may then pursue.
int CWarrior::SetTarget(int x, int y)
{
    const int result = CUnit::SetTarget(x, y);
    const MapPoint r = ResolvePoint(x, y);
    if (r.x >= 0 && Square(weapon_range) >= Square(int64_t{r.x} - pos.x) + Square(int64_t{r.y} - pos.y)) return result;
    // A melee attack on the ground aims at the centre of the cell.
    if (weapon_range >= 1 && weapon_range <= kMeleeRange && target.x >= 0) target = SnapPoint(target.x, target.y);
    return 0;
}

int CWarrior::IsEnemyAt(int x, int y) const { return EnemyInWeaponRange(*this, x, y); }

int CWarrior::CanEnter(int unitId) const
{
    const CUnit* u = Slot(unitId);
    if (!u) return 0;
    if (IsUnitOfKind(u, UnitKind::Building)) {
        const UnitHooks& hooks = GetUnitHooks();
        const int occupants = hooks.OccupantCount(unitId);
        // An empty building takes warriors of any owner; an occupied one only those of its own
        // owner, while it has room.
        return occupants < hooks.WarriorCapacity(unitId) && (occupants == 0 || u->player_id == player_id) ? 1 : 0;
    }
    if (const auto* v = dynamic_cast<const CVehicle*>(u))
        return IsAllyOf(v->player_id, player_id) && v->carry_counter < v->PassengerRoom() ? 1 : 0;
    return 0;
}

// ---------------------------------------------------------------- damage and death

void CWarrior::TakeDamage(uint32_t damage, int attacker)
{
    // Without this, further hits on a dying warrior would score the kill again.
    if (health_curr == 0) return;
    CUnit::TakeDamage(ReduceByResistances(damage, resist), attacker);
    if (health_curr == 0) {
        ScoreKill(*this, attacker, kWarriorKillScoring);
        OnDestroyed();
        return;
    }
    const CUnit* by = attacker > 0 ? Slot(attacker) : nullptr;
    if (!by) return;
    // A scout that is hit heads for its base and becomes a normal warrior, so this retreat happens
    // once per scout order.
    if (reaction_mode == REACT_SCOUT) {
        const MapPoint base = GetUnitHooks().BasePosition(player_id);
        SetDest(base.x, base.y, 0);
        reaction_mode = REACT_NORMAL;
        return;
    }
    if (flags & WARRIOR_FIRED) return;
    if (!by->IsVisibleTo(player_id)) return;
    // In normal mode an order under way takes precedence over striking back.
    if (reaction_mode == REACT_NORMAL && (IsAttacking() || IsMoving())) return;
    if (IsAllyOf(player_id, by->player_id)) return;
    if (!HasWeapon()) AutoActivateWeaponModule(*this, modules);
    if (!HasWeapon()) return;
    if (reaction_mode == REACT_REACT || reaction_mode == REACT_PATROL) {
        // Striking back turns a patrol into plain reaction, and the patrol route is cleared unless
        // an attack is already under way.
        reaction_mode = REACT_REACT;
        if (!IsAttacking()) StopAndClearRoute();
    }
    SetAttacking(1);
    // The target is the attacker as a unit, not its place, so the attack follows it.
    SetTarget(-2, attacker);
}

void CWarrior::OnDestroyed()
{
    ClearDest();
    for (CModule& m : modules) m.OnDestroyed(*this);
}

int CWarrior::FireModules(int mode)
{
    const int now = GetModuleServices().GameClock();
    for (CModule& m : modules)
        if (m.Fire(*this, mode, now)) return 1;
    return 0;
}

int HeroKindFor(int clan, bool female)
{
    // Entry 0 is a filler; a clan of 0 is caught by the test below before the table is read.
    static constexpr int kMaleHero[kMaxClan + 1] = {0, 321, 315, 338, 343, 331, 326};
    if (clan == 3 || clan == 5) return kMaleHero[clan];   // one hero for both sexes
    if (female || clan < 1 || clan > kMaxClan) {
        // The only random draw here. A male of clan 4 gets 343 without one; a female of clan 4
        // draws and gets 306 or 308.
        const int pick = RandomInt(2);
        return female ? (pick ? 308 : 306) : (pick ? 307 : 305);
    }
    return kMaleHero[clan];
}

int CWarrior::BecomeHero()
{
    const CModule oldKind = modules[0];
    const uint32_t oldFlags = flags;
    // Chosen while the old kind is still fitted, as clan and sex are asked of the warrior.
    const int kind = HeroKindFor(clan_id, IsFemale());
    // AddModule takes the first empty slot, which is slot 0 once the old kind is out.
    if (RemoveModule(0) && AddModule(kind)) {
        // Cleared before Recalculate, so the hero starts without the old rank bonus.
        flags &= ~static_cast<uint32_t>(UNIT_RANK_MASK);
        AddPlayerPoints(player_id, kHeroPoints);
        if (player_id != 0 && player_id == GetUnitHooks().LocalPlayer()) GetModuleServices().AddMessageLine(kHeroMessage);
        Recalculate();
        Invalidate();
        return 1;
    }
    // The hero kind could not be fitted: the warrior keeps its old kind and rank.
    for (int i = 1; i < kModuleSlots; ++i)
        if (modules[i].id == kind && modules[i].IsKindOf("CModuleWarriorGeneric")) modules[i] = g_defaultModule;
    modules[0] = oldKind;
    // The rank must be back before Recalculate, which adds the rank bonus.
    flags = oldFlags;
    Recalculate();
    return 0;
}

void ScoreKill(CUnit& victim, int attacker, const KillScoring& scoring)
{
    const int owner = victim.player_id;
    const bool hero = victim.IsHero();
    // Drawn before any early return, so each kill uses one random number. At rank index 0 the roll
    // is 0 to 25 and one result in 26 promotes; at index 9 it is 0 to 34 and ten in 35 do.
    int roll = RandomInt(OwnerRankIndex(owner) + 26);
    // Doubling lets 13 and above pass the test for 25.
    if (hero && owner != 0) roll *= 2;
    const int factor = hero ? scoring.heroFactor : 1;
    if (owner != 0) {
        AddPlayerPoints(owner, -scoring.victimPoints * factor);
        CountPlayerStatistic(owner, scoring.lostStatistic);
    }
    CUnit* killer = attacker > 0 ? g_unitTable.GetSlot(attacker) : nullptr;
    // The loss is already booked; kills of own units and kills by player 0 earn nothing.
    if (!killer || killer->player_id == owner || killer->player_id == 0) return;
    const int k = killer->player_id;
    AddPlayerPoints(k, scoring.killerPoints * factor);
    CountPlayerStatistic(k, scoring.killedStatistic);
    if (roll < 25 || (scoring.killerMustMove && killer->move_mode == MOVE_NONE)) return;
    const uint32_t rank = killer->flags & UNIT_RANK_MASK;
    if (rank < UNIT_RANK_MASK) {
        // Adds one to the rank field inside flags; the test above keeps it from carrying into the
        // next bit.
        killer->flags += 0x800;
        // The old rank picks the entry: a warrior's killer at 0x800 has index 1 and earns 10
        // points.
        AddPlayerPoints(k, scoring.promotionPoints[rank >> 11]);
        killer->Invalidate();
        killer->Recalculate();
    } else if (IsUnitOfKind(killer, UnitKind::Warrior) && !killer->IsHero()) {
        static_cast<CWarrior*>(killer)->BecomeHero();
    }
}
