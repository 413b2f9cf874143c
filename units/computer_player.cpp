/*
 * Plays the computer players from a script of letter and digit pairs. RunComputerPlayers gives
 * each of them a turn; RunAI waits out the think interval, steps to the next pair and passes its
 * digit as a weight to one of five order methods. Those walk the player's own id block, direct
 * units with SetDest, SetTarget and SetReaction, and buy what is lacking through
 * BuyUnitForComputer. The script position, the credits and the count of committed attackers live
 * in CPlayer, so an attack can gather over several thinks. The order of the walks and of the
 * random draws decides the outcome.
 */
#include "units/computer_player.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/gamemath.h"
#include "units/building.h"
#include "units/player.h"
#include "units/roster.h"
#include "units/unit_catalog.h"
#include "units/unit_hooks.h"
#include "units/unit_table.h"
#include "units/vehicle.h"
#include "units/warrior.h"

namespace {

ComputerPlayerPurchase s_purchase;
ComputerPlayerAttackWatch s_attackWatch;

constexpr int kTribeCyborg = 4;
constexpr int kScoutTries = 8;
constexpr int kGuardPointTries = 10;
constexpr int kDocumentShroud = 0x10;   // the battle document's shroud flag

// ---- Walking the player's units ----

// Ids in a player's block.
int BlockSize() { return UnitTable::kSlots / std::clamp(GetUnitHooks().PlayerCount(), 1, 8); }

// First and last id of player p's block.
void PlayerBlock(int p, int* first, int* last)
{
    // Ids start at 1, since 0 means no unit. With a block of b ids, player 1 has 1 to b and player
    // 2 has b + 1 to 2b.
    const int block = BlockSize();
    *first = (p - 1) * block + 1;
    *last = std::min(p * block, UnitTable::kLastBlockId);
}

// Calls fn(unit) for every unit of player p in its block, in id order.
template <typename Fn>
void ForEachOwnUnit(int p, Fn&& fn)
{
    // The owner is tested as well as the id range, so a unit in the block that belongs to somebody
    // else is passed over. Units of p with ids outside the block are not visited.
    int first = 0, last = 0;
    PlayerBlock(p, &first, &last);
    for (int id = first; id <= last; ++id) {
        CUnit* u = g_unitTable.GetSlot(id);
        if (u && u->player_id == p) fn(*u);
    }
}

// Doubling the health avoids a rounded half: 112 of 225 counts as below half, because 224 is less
// than 225.
bool BelowHalf(const CUnit& u) { return 2 * u.GetHealth() < u.GetHealthMax(); }
bool IsImmobile(const CUnit& u) { return u.GetMoveMode() == MOVE_NONE; }
bool OnMap(const CUnit& u) { return u.pos.x >= 0; }

// The module type in a vehicle's first slot (0 for any other unit).
int ChassisType(CUnit& u)
{
    const CVehicle* v = dynamic_cast<const CVehicle*>(&u);
    return v ? v->modules[0].id : 0;
}

bool IsIdleTruck(CUnit& u, int type) { return ChassisType(u) == type && !u.IsMoving(); }

// The unit on the base cell of player p, null when there is none.
CUnit* UnitAtBase(const CPlayer& player)
{
    // A negative base_x means that the player has no base. The unit found is whatever stands on
    // the cell, a ground unit before an air unit, and its owner is not tested.
    if (player.base_x < 0) return nullptr;
    const int cx = player.base_x >> kCellShift, cy = player.base_y >> kCellShift;
    if (!g_map.IsInside(cx, cy)) return nullptr;
    int id = g_map.GetGroundUnit(cx, cy);
    if (id == 0) id = g_map.GetAirUnit(cx, cy);
    return g_unitTable.GetSlot(id);
}

MapPoint BaseOf(const CPlayer& player) { return MapPoint{player.base_x, player.base_y}; }

MapPoint MapCentre()
{
    return MapPoint{g_map.GetWidth() * kCellPixels / 2, g_map.GetHeight() * kCellPixels / 2};
}

MapPoint ClampToMap(MapPoint p)
{
    // The lower limit of 1 keeps the upper bound at 0 or more on an empty map; std::clamp is
    // undefined when its bounds cross.
    const int w = std::max(1, g_map.GetWidth() * kCellPixels), h = std::max(1, g_map.GetHeight() * kCellPixels);
    return MapPoint{std::clamp(p.x, 0, w - 1), std::clamp(p.y, 0, h - 1)};
}

int64_t SquaredDistance(MapPoint a, MapPoint b)
{
    // Widened to 64 bits before subtracting, so that neither the difference nor the squares
    // overflow.
    const int64_t dx = static_cast<int64_t>(a.x) - b.x, dy = static_cast<int64_t>(a.y) - b.y;
    return dx * dx + dy * dy;
}

// The nearest unit on the map for which keep(unit) holds; 0 when none.
template <typename Keep>
int Nearest(const CUnit& from, Keep&& keep)
{
    // Searches the ids of all players, not one block. The comparison is strict, so of two units at
    // the same distance the one with the lower id wins, which keeps the choice the same wherever
    // the search runs.
    int best = 0;
    int64_t bestDistance = 0;
    for (int id = 1; id <= g_unitTable.GetHighestId(); ++id) {
        const CUnit* u = g_unitTable.GetSlot(id);
        if (!u || !OnMap(*u) || !keep(*u)) continue;
        const int64_t d = SquaredDistance(from.pos, u->pos);
        if (best == 0 || d < bestDistance) {
            best = id;
            bestDistance = d;
        }
    }
    return best;
}

// A unit the owner of `from` may attack: seen by that owner, not cloaked,
// of a player outside its alliance mask.
bool IsHostileSeen(const CUnit& from, const CUnit& u)
{
    const int owner = from.player_id;
    return u.IsVisibleTo(owner) && !u.IsStealthed() && !GetPlayer(owner).IsAlliedWith(u.player_id);
}

std::string DesignName(const char* kind, int player, int number)
{
    const int faction = GetPlayer(player).faction;
    // A faction outside the table falls back to the first folder. Kind "Attack" with number 3
    // gives the folder, a backslash and Attack03.
    const std::string& folder = faction >= 0 && faction < kFactionCount ? g_factionNames[faction] : g_factionNames[0];
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02d", number);
    return folder + "\\" + kind + digits;
}

// Sends the unit to a free cell near `point` (searched with a 63-pixel
// footprint when `wide`, as a building needs) and, for a truck that is to
// set down what it carries, makes the point its target as well.
void SendTo(CUnit& u, MapPoint point, bool wide, bool deliver)
{
    // The larger footprint is lent for the search alone and put back before the move order, so the
    // truck still travels with its own size.
    const uint8_t footprint = u.footprint;
    if (wide) u.footprint = kBuildingFootprintLarge;
    FindFreeCellNear(u, point.x, point.y, &point);
    u.footprint = footprint;
    u.SetDest(point.x, point.y, 0);
    if (deliver) {
        u.SetAttacking(1);
        u.SetTarget(point.x, point.y);
    }
}

// A building that lets its first occupant out.
void EjectFirst(CUnit* u)
{
    if (CBuilding* b = AsBuilding(u)) b->Eject(0);
}

void ArmWarrior(CUnit& u)
{
    if (CWarrior* w = dynamic_cast<CWarrior*>(&u)) w->ArmRangedEquipment();
}

bool IsWarrior(CUnit& u) { return dynamic_cast<CWarrior*>(&u) != nullptr; }
bool IsVehicle(CUnit& u) { return dynamic_cast<CVehicle*>(&u) != nullptr; }

}  // namespace

void SetComputerPlayerPurchase(ComputerPlayerPurchase purchase) { s_purchase = std::move(purchase); }

int BuyUnitForComputer(const std::string& name, int player)
{
    // Without an installed purchase function BuyUnit does the buying, and installing an empty one
    // brings that back. Callers look the returned id up in the unit table and take a null slot as
    // a purchase that failed.
    return s_purchase ? s_purchase(name, player) : BuyUnit(name, player);
}

void SetComputerPlayerAttackWatch(ComputerPlayerAttackWatch watch) { s_attackWatch = std::move(watch); }

// ---- Searches ---------------------------------------------------------------

namespace {

// The class test of a search over every unit: by the class's record, found
// once a search; by name when no class of that name is registered.
class ClassTest {
public:
    // The name is kept as a pointer, not copied, so it has to outlive the test; the callers pass
    // literals or a name that lives through the search.
    explicit ClassTest(const char* className) : m_name(className), m_record(CRuntimeClass::FromName(className)) {}
    bool operator()(const CUnit& u) const { return m_record ? IsUnitOfClass(&u, m_record) : IsUnitOfClass(&u, m_name); }

private:
    const char* m_name;
    const CRuntimeClass* m_record;
};

}  // namespace

int NearestOwnUnitOfClass(const CUnit& unit, const char* className)
{
    const ClassTest ofClass(className);
    // The unit itself is not excluded: if it were of the class asked for, it would be found at
    // distance 0. The resupply order asks warriors and vehicles for buildings, so this does not
    // arise there.
    return Nearest(unit, [&](const CUnit& u) { return u.player_id == unit.player_id && ofClass(u); });
}

int NearestEnemyOfClass(const CUnit& unit, const char* className)
{
    const ClassTest ofClass(className);
    return Nearest(unit, [&](const CUnit& u) { return ofClass(u) && IsHostileSeen(unit, u); });
}

int NearestEnemyTarget(const CUnit& unit)
{
    // The class outranks the distance: a visible building at the far end of the map is chosen
    // before a vehicle next door. Distance decides only within one class.
    for (const char* className : {"CBuilding", "CVehicle", "CWarrior"})
        if (const int id = NearestEnemyOfClass(unit, className)) return id;
    return 0;
}

MapPoint FindCodeCellNear(int cx, int cy, int low, int high, int radius)
{
    // Coordinates and radius are in cells, and the window is cut to the map. A radius of 10 covers
    // at most 21 by 21 cells.
    const int left = std::max(0, cx - radius), right = std::min(g_map.GetWidth() - 1, cx + radius);
    const int top = std::max(0, cy - radius), bottom = std::min(g_map.GetHeight() - 1, cy + radius);
    MapPoint best{-1, 0};
    int64_t bestDistance = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            const int item = g_map.GetItem(x, y);
            if (item < low || item > high || g_map.GetGroundUnit(x, y) != 0) continue;
            // Distances are compared in cells, but the result is the pixel position of the cell's
            // corner. A negative x in best means nothing found yet, and the caller receives it
            // when no cell fits. On a tie the first cell in row order stays.
            const int64_t d = SquaredDistance(MapPoint{x, y}, MapPoint{cx, cy});
            if (best.x < 0 || d < bestDistance) {
                best = MapPoint{x * kCellPixels, y * kCellPixels};
                bestDistance = d;
            }
        }
    return best;
}

MapPoint StepToward(MapPoint point, MapPoint target, int distance)
{
    const int64_t dx = static_cast<int64_t>(target.x) - point.x, dy = static_cast<int64_t>(target.y) - point.y;
    // Equal points have no direction, and the divisions below would divide by zero.
    if (dx == 0 && dy == 0) return point;
    // The longer axis moves by the full distance and the shorter one in proportion. From (0, 0)
    // toward (300, -400) by 100 gives (75, -100), which is 125 pixels in a straight line. The step
    // is not cut at the target, so it can pass it.
    if (std::llabs(dx) >= std::llabs(dy)) {
        point.x += dx > 0 ? distance : -distance;
        point.y += static_cast<int>(dy * distance / std::llabs(dx));
    } else {
        point.y += dy > 0 ? distance : -distance;
        point.x += static_cast<int>(dx * distance / std::llabs(dy));
    }
    return point;
}

MapPoint RandomOffset(MapPoint point, int radius)
{
    // Only the direction is random, one of 256 values; the point is placed the whole radius away.
    // It may lie outside the map, so callers have to allow for that.
    const int direction = static_cast<int>(RandomNext() >> 12) & 0xFF;
    int x = radius, y = 0;
    RotatePointFixed(&x, &y, 0, 0, direction);
    return MapPoint{point.x + x, point.y + y};
}

// ---- The think step ---------------------------------------------------------

void RunComputerPlayers(int now)
{
    for (int n = 1; n <= 8; ++n) {
        CPlayer& p = GetPlayer(n);
        if (!p.GetName().empty() && p.controller > kControllerHuman) p.RunAI(now, n);
    }
}

void CPlayer::RunAI(int now, int self)
{
    // The guard needs its name: an unnamed one would end on this line, while this one lasts until
    // RunAI returns and so covers the draws of the order methods too.
    const RandomSeedGuard keep;
    const double elapsed = static_cast<double>(static_cast<float>(now - last_think) * GetUnitHooks().SpeedFactor()) * 1000.0;
    if (!(elapsed > think_interval)) return;
    // Set before the script is looked at, so a player without a usable script also waits a full
    // interval before the next try.
    last_think = now;
    const int length = static_cast<int>(script.size());
    if (length < 2) return;
    // A position read from a file may lie anywhere; an odd-length script
    // has a last letter without its digit.  Both start over at 0.
    script_pos += 2;
    // With the script "A5D3", position 0 moves to 2 and plays D3; the next think reaches 4, starts
    // over and plays A5. Since the step comes before the read, the pair at the stored position is
    // the one already played.
    if (script_pos < 0 || script_pos + 1 >= length) script_pos = 0;
    const char letter = script[script_pos];
    const char digit = script[script_pos + 1];
    // The weight serves the orders both as an amount and as a chance. A question mark draws it
    // anew on each pass.
    const int weight = digit == '?' ? RandomInt(10) : digit - '0';
    switch (letter) {
    case 'A': AIAttack(weight, self); break;
    case 'D': AIDefend(weight, self); break;
    case 'E': AIBuildNanoMine(weight, self); break;
    case 'S': AIScout(weight, self); break;
    case 'R': AIResupply(weight, self); break;
    default: break;
    }
}

// ---- A: attack --------------------------------------------------------------

void CPlayer::AIAttack(int w, int self)
{
    // Force tells how much the player can afford: with 15000 credits it is 1 to 3, with none -1 to
    // 1. At 0 or below nothing is bought. It is drawn before the chance test, so that draw is made
    // on every call.
    const int force = RandomInt(3) + credits / 7500 - 1;
    if (RandomInt(20) > w) return;
    CUnit* base = UnitAtBase(*this);
    const int target = base ? NearestEnemyTarget(*base) : 0;
    // The attack starts when earlier thinks have gathered twice the weight in units, or when a
    // poor player draws a force of -1 and goes with what it has.
    if (target != 0 && (committed >= 2 * w || force < 0)) {
        committed = 0;
        int sent = 0;
        ForEachOwnUnit(self, [&](CUnit& u) {
            const int r = u.GetReaction();
            if (!u.IsAttacking() && u.HasWeapon() && (r == REACT_NORMAL || r == REACT_REACT) && !IsImmobile(u)) {
                // Here -2 stands in place of x and the second argument is the target's unit id,
                // not a coordinate.
                u.SetDest(-2, target, 0);
                ++sent;
            }
        });
        if (s_attackWatch && sent > 0) s_attackWatch(self, target, sent);
        return;
    }
    // Counted afresh, so units lost since the last think drop out. Units already set to
    // REACT_REACT count at once; others are drafted only when there is no money to buy, each with
    // the chance w / 20. The draw comes last in the condition, so it is made only for units that
    // could be drafted.
    committed = 0;
    ForEachOwnUnit(self, [&](CUnit& u) {
        if (!u.HasWeapon() || IsImmobile(u)) return;
        const int r = u.GetReaction();
        if (r == REACT_REACT) {
            ++committed;
        } else if (force <= 0 && (r == REACT_NORMAL || r == REACT_HOLD || r == REACT_PATROL) && RandomInt(20) < w) {
            u.SetReaction(REACT_REACT);
            ++committed;
        }
    });
    if (committed >= 2 * w) return;
    if (force <= 0) {
        // The draw comes before the test for a base, so it is used up even without one.
        if (RandomInt(20) == 1 && base) EjectFirst(base);
        return;
    }
    // A greater force opens higher design numbers: force 2 picks among 00, 01 and 02. The same
    // design serves all purchases of this think.
    const std::string name = DesignName("Attack", self, RandomInt(force + 1));
    const MapPoint home = BaseOf(*this);
    // One, three or five tries. A failed purchase uses up a try but commits nobody.
    for (int tries = 2 * RandomInt(3) + 1; committed < 2 * w && tries > 0; --tries) {
        const int id = BuyUnitForComputer(name, self);
        CUnit* u = g_unitTable.GetSlot(id);
        if (!u) continue;
        ++committed;
        if (IsWarrior(*u) && RandomInt(2) == 1) ArmWarrior(*u);
        MapPoint point = home;
        int spread = 0;
        if (CUnit* t = g_unitTable.GetSlot(target)) {
            // With a target the newcomers gather 640 pixels short of it on the side of the home
            // base, scattered by two or three cells. Otherwise they gather 8 to 11 cells around
            // home.
            point = StepToward(t->pos, home, 640);
            spread = (RandomInt(2) + 2) * kCellPixels;
        } else {
            spread = (RandomInt(4) + 8) * kCellPixels;
        }
        point = RandomOffset(point, spread);
        SendTo(*u, point, false, false);
        // This reaction is what the recount of the next attack order looks for, so the new unit
        // then counts as committed.
        u->SetReaction(REACT_REACT);
    }
}

// ---- D: defend --------------------------------------------------------------

void CPlayer::AIDefend(int w, int self)
{
    const int force = RandomInt(3) + credits / 10000 - 1;
    const MapPoint home = BaseOf(*this);
    MapPoint threat{-1, 0};
    // Toward the threat, or the map's centre when there is none.
    const auto towardThreat = [&](int distance) {
        return StepToward(home, threat.x >= 0 ? threat : MapCentre(), distance);
    };
    const auto deployTruck = [&](CUnit& truck, MapPoint point) { SendTo(truck, point, false, true); };
    int defenders = 0;
    ForEachOwnUnit(self, [&](CUnit& u) {
        const int r = u.GetReaction();
        // Units set to REACT_REACT belong to the attack and are left out, unless they are immobile
        // or delivery trucks. Drafting by AIAttack therefore lowers this count and can bring on
        // new purchases here.
        if (r == REACT_NORMAL || r == REACT_HOLD || r == REACT_PATROL || IsImmobile(u) ||
            ChassisType(u) == kDeliveryTruckModule)
            ++defenders;
        if (AsBuilding(&u)) {
            const CUnit* enemy = g_unitTable.GetSlot(NearestEnemyOfClass(u, "CBuilding"));
            // Each building overwrites the threat, even with none. A truck later in the walk uses
            // the result of the last building before it, and the purchases below use that of the
            // last building in the block.
            threat = enemy ? enemy->pos : MapPoint{-1, 0};
        }
        if (IsIdleTruck(u, kDeliveryTruckModule)) {
            // Distance and scatter are drawn in separate statements, which fixes the order of the
            // draws.
            MapPoint point = towardThreat((RandomInt(4) + 8) * kCellPixels);
            point = RandomOffset(point, (RandomInt(3) + 3) * kCellPixels);
            deployTruck(u, point);
        }
    });
    // With less than 10000 credits force is above 0 only when the draw gives 2, so a poor player
    // buys in one think out of three.
    if (defenders >= 2 * w || force <= 0) return;
    for (int tries = RandomInt(3) + 1; tries > 0; --tries) {
        const int id = BuyUnitForComputer(DesignName("Defend", self, RandomInt(force + 1)), self);
        CUnit* u = g_unitTable.GetSlot(id);
        if (!u) continue;
        if (ChassisType(*u) == kDeliveryTruckModule) {
            MapPoint point = home;
            int spread = 0;
            if (RandomInt(3) == 1) {
                point = towardThreat((RandomInt(4) + 8) * kCellPixels);
                spread = (RandomInt(3) + 3) * kCellPixels;
            } else {
                spread = (RandomInt(4) + 8) * kCellPixels;
            }
            deployTruck(*u, RandomOffset(point, spread));
        } else {
            MapPoint point = home;
            // Up to ten points are tried. If none can be occupied the last one is kept, and SendTo
            // looks for a free cell near it.
            for (int i = 0; i < kGuardPointTries; ++i) {
                if (RandomInt(3) == 1) {
                    point = towardThreat((RandomInt(5) + 6) * kCellPixels);
                    point = RandomOffset(point, (RandomInt(3) + 3) * kCellPixels);
                } else {
                    point = RandomOffset(home, (RandomInt(4) + 8) * kCellPixels);
                }
                if (u->CanOccupy(point.x, point.y)) break;
            }
            SendTo(*u, point, false, false);
            if (IsWarrior(*u) && RandomInt(3) == 1) ArmWarrior(*u);
        }
        // One vehicle ends the buying, while warriors can come up to three in a think.
        if (IsVehicle(*u)) break;
    }
}

// ---- E: economy -------------------------------------------------------------

void CPlayer::AIBuildNanoMine(int w, int self)
{
    // The level falls as credits grow: 10 below 10000, 8 at 25000 and 0 from 100000 on, where the
    // order does nothing. A rich player has less need of another mine.
    const int level = 10 + credits / -10000;
    if (level < 1 || RandomInt(15) >= w) return;
    const int reduction = (flags & kPlayerEconomy) ? 1 : 2;
    const ClassTest ofMine("CNanoMine");
    ForEachOwnUnit(self, [&](CUnit& u) {
        if (!IsImmobile(u) && IsIdleTruck(u, kBuildingTruckModule)) {
            const uint8_t footprint = u.footprint;
            u.footprint = kBuildingFootprintLarge;
            // The radius uses w as it stands at this moment, and mines met earlier in the walk
            // have already lowered it.
            const MapPoint site =
                FindCodeCellNear(u.cell.x, u.cell.y, kMineralItemFirst, kMineralItemLast, w + level + 10);
            MapPoint point = site;
            if (site.x < 0) {
                // Without minerals in reach the truck wanders up to seven cells each way. It gets
                // no target, so it sets nothing down and can search again from its new place.
                const int dx = RandomInt(15) * kCellPixels - 224;
                const int dy = RandomInt(15) * kCellPixels - 224;
                point = ClampToMap(MapPoint{u.pos.x + dx, u.pos.y + dy});
            }
            FindFreeCellNear(u, point.x, point.y, &point);
            u.footprint = footprint;
            u.SetDest(point.x, point.y, 0);
            if (site.x >= 0) {
                u.SetAttacking(1);
                u.SetTarget(point.x, point.y);
            }
        }
        // Each mine above a quarter of its health lowers the weight that decides on buying below.
        // With w at 5 and a reduction of 2, three mines give -1 and no truck is bought.
        if (ofMine(u) && u.GetHealth() > u.GetHealthMax() / 4) w -= reduction;
    });
    // At level 10 there are fewer than 10000 credits, so nothing is bought; the idle trucks above
    // were sent all the same.
    if (level >= 10 || w < 1) return;
    const UnitHooks& hooks = GetUnitHooks();
    const int minutes = (hooks.LastEvaluation() - hooks.BattleStartTime()) / 60000;
    // Favours early mines: 2 in the first minute, 1 up to minute 5, 0 up to minute 14 and negative
    // from minute 15. With level 9 and w 1, minute 20 gives a limit of 8, which is 9 chances in
    // 15.
    const int t = (10 - minutes) / 5;
    if (RandomInt(15) > t + level + w) return;
    if (base_x < 0) return;
    const MapPoint site =
        FindCodeCellNear(base_x >> kCellShift, base_y >> kCellShift, kMineralItemFirst, kMineralItemLast, w + level + 20);
    // The site is found before the purchase, so no credits go into a truck without minerals to
    // mine.
    if (site.x < 0) return;
    if (CUnit* truck = g_unitTable.GetSlot(BuyUnitForComputer("Mine", self))) SendTo(*truck, site, true, true);
}

// ---- S: scout ---------------------------------------------------------------

void CPlayer::AIScout(int w, int self)
{
    // A weight of 0 stops here, which is how the '0' written into the script below turns its pair
    // off.
    if (!(GetUnitHooks().DocumentFlags() & kDocumentShroud) || w <= 0) return;
    MapPoint goal{-1, 0};
    for (int c = 1; c <= 8 && goal.x < 0; ++c) {
        const CPlayer& other = GetPlayer(c);
        if (other.GetName().empty() || IsAlliedWith(c)) continue;
        const CUnit* there = UnitAtBase(other);
        if (there && !there->IsVisibleTo(self)) goal = BaseOf(other);
    }
    // With no hidden enemy base left, the first scout's nearest visible enemy building becomes the
    // goal. If there is none, that scout joins the attackers.
    if (goal.x < 0) {
        CUnit* scout = nullptr;
        ForEachOwnUnit(self, [&](CUnit& u) {
            if (!scout && u.GetReaction() == REACT_SCOUT) scout = &u;
        });
        if (scout) {
            if (const CUnit* b = g_unitTable.GetSlot(NearestEnemyOfClass(*scout, "CBuilding")))
                goal = b->pos;
            else
                scout->SetReaction(REACT_REACT);
        }
    }
    if (goal.x < 0) {
        // Nothing left to find: this order stays off for the rest of the battle.
        if (script_pos >= 0 && script_pos + 1 < static_cast<int>(script.size())) script[script_pos + 1] = '0';
        return;
    }
    // The shroud plane is this machine's view.  In a network battle every
    // peer runs this player with its own player's view, so there no point
    // counts as unexplored and the scouts head for the goal.
    const bool shroudShared = !GetUnitHooks().IsNetworkGame();
    // The number of scouts wanted, one more for each map side above 95 cells. A weight of 2 on a
    // map of 128 by 96 asks for 4. The walk counts it down, and what remains is the shortage.
    int scouts = w + (g_map.GetHeight() > 95 ? 1 : 0) + (g_map.GetWidth() > 95 ? 1 : 0);
    ForEachOwnUnit(self, [&](CUnit& u) {
        if (scouts <= 0 || u.GetReaction() != REACT_SCOUT || IsImmobile(u)) return;
        // A scout under way counts as well but keeps its course.
        --scouts;
        if (u.IsMoving()) return;
        u.ClearWaypoints();
        for (int i = 0; i < kScoutTries; ++i) {
            // All eight draws are made in a network battle too, although no point can be accepted
            // there.
            const MapPoint p = RandomOffset(u.pos, u.GetViewRange() * 64);
            const int cx = p.x >> kCellShift, cy = p.y >> kCellShift;
            if (shroudShared && p.x >= 0 && p.y >= 0 && g_map.IsInside(cx, cy) &&
                (g_map.GetCellFlags(cx, cy) & CELL_SHROUD)) {
                u.SetDest(p.x, p.y, 0);
                return;
            }
        }
        u.SetDest(goal.x, goal.y, 0);
    });
    const int budget = credits / 15000;
    if (scouts > 0 && budget > 0) {
        if (CUnit* u = g_unitTable.GetSlot(BuyUnitForComputer(DesignName("Scout", self, RandomInt(budget + 1)), self))) {
            // The new scout gets no course yet; the next scout order finds it standing and sends
            // it off.
            u->SetReaction(REACT_SCOUT);
            u->ClearTarget();
        }
        return;
    }
    if (budget > 0) return;
    if (RandomInt(30) < scouts) EjectFirst(UnitAtBase(*this));
}

// ---- R: resupply ------------------------------------------------------------

void CPlayer::AIResupply(int w, int self)
{
    int first = 0, last = 0;
    PlayerBlock(self, &first, &last);
    // A random start gives different units a turn from one think to the next; the walk ends at the
    // block's end and does not wrap.
    const int start = first + RandomInt(BlockSize());
    int handled = 0;
    // Sends the unit to the nearest own building of the class (a Cyborg
    // vehicle to the Cyborg HQ when that building is full); a full building
    // lets its first occupant out.  Without such a building, one is bought
    // with the chance w / 50 and its truck sent near the unit.
    const auto trip = [&](CUnit& u, const char* className, bool vehicle, const char* design) {
        ++handled;
        CBuilding* b = AsBuilding(g_unitTable.GetSlot(NearestOwnUnitOfClass(u, className)));
        const auto full = [vehicle](const CBuilding& s) {
            // All occupants count against the one capacity asked for, whichever kind they are.
            return (vehicle ? s.GetVehicleCapacity() : s.GetWarriorCapacity()) <= s.CountOccupants();
        };
        if (b) {
            if (vehicle && full(*b) && faction == kTribeCyborg)
                if (CBuilding* hq = AsBuilding(g_unitTable.GetSlot(NearestOwnUnitOfClass(u, "CCyborgHQ")))) b = hq;
            // Room is made now, before the unit sets off, and only one occupant leaves for it.
            if (full(*b)) b->Eject(0);
            u.SetDest(b->pos.x, b->pos.y, 0);
            return;
        }
        if (RandomInt(50) >= w) return;
        CUnit* truck = g_unitTable.GetSlot(BuyUnitForComputer(design, self));
        if (!truck) return;
        // Up to five cells from the unit each way, then cut to the map.
        const int dx = RandomInt(11) * kCellPixels - 160;
        const int dy = RandomInt(11) * kCellPixels - 160;
        SendTo(*truck, ClampToMap(MapPoint{u.pos.x + dx, u.pos.y + dy}), false, true);
    };
    for (int id = start; id <= last && handled < w; ++id) {
        CUnit* u = g_unitTable.GetSlot(id);
        if (!u || u->player_id != self || u->GetHealth() <= 0 || !OnMap(*u)) continue;
        const int type = ChassisType(*u);
        if (IsVehicle(*u)) {
            // Trucks are on their own errands.
            if (IsImmobile(*u) || type == kBuildingTruckModule || type == kDeliveryTruckModule) continue;
            // Damage, an empty weapon state or a load each suffice for a vehicle; a warrior goes
            // only when hurt. Each trip counts toward the limit w, even when it ends without a
            // building or a purchase.
            if (BelowHalf(*u) || !u->HasWeapon() || u->IsCarrying())
                trip(*u, "CSupply", true, "Supply Building");
        } else if (IsWarrior(*u) && BelowHalf(*u)) {
            trip(*u, "CHospital", false, "Field Hospital");
        }
    }
}
