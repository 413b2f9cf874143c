// What the two unit classes built from modules (warriors and vehicles)
// share: the route list of ten packed 16-bit entries (see units/warrior.h
// for the entry form), the owner-coloured copy of a picture's colour table,
// the view from high ground and the design checks over the six slots.  The
// units' own operations check their move mode and call these.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "battlefield/map.h"
#include "engine/archive.h"

class CUnit;
struct CModule;

class CAnimPix;

constexpr int kWaypointCount = 10;

// The slice loop warriors and vehicles share.
constexpr int kSliceMs = 100;               // game time of one slice at most
constexpr int kMaxCatchUpMs = 1000;         // simulated in one update at most
constexpr int kUndelayMs = 30000;
constexpr int kMaxReroutes = 10;            // re-plans without changing cell before a move is given up
constexpr int kBlockerPatience = 5;         // a moving own blocker is waited for below this count
constexpr int kMinArrivalSlack = 4;         // pixels either way that count as arrived
constexpr int kAntiAirRange = 287;          // weapons beyond it reach airborne targets
constexpr int kComputerController = 2;      // controllers from here on are computer players
constexpr int kShroudOrFog = 0x30;          // document flags under which a shot reveals the shooter
constexpr int kNoTriggerValue = 255;        // a terrain item that ends an attack on its cell

// Every entry empty.
void ClearWaypointList(uint16_t* list);
// The unit's QueueMove: nothing for an immobile unit or x = -1; a unit
// without a destination starts moving (SetDest without a plan); otherwise
// the packed point is appended behind the route: 0 when it is already
// there, the list holds four ordinary points or is full, else 1.
int QueueUnitMove(CUnit& unit, uint16_t* list, int x, int y);
// The unit's AddWaypoint: puts (x, y) in front, the current destination
// moving into the first entry (soft and empty entries shift back); 0 for an
// immobile unit or when an ordinary point occupies the first entry.  A
// point equal to the destination is 1 and changes nothing.
int PushUnitWaypoint(CUnit& unit, uint16_t* list, int x, int y);
// The first entry as a point (cell centres; soft points with a negative y;
// references raw), (-1, 0) for an immobile unit; Pop also removes it.
MapPoint PeekUnitWaypoint(const CUnit& unit, const uint16_t* list);
MapPoint PopUnitWaypoint(const CUnit& unit, uint16_t* list);
// Entry i = (x / 32 + pattern[2i], y / 32 + pattern[2i + 1]), kept on the
// battlefield.
void FillWaypointPattern(uint16_t* list, const int8_t* pattern, int x, int y);
// The 20 stored bytes: x byte then y byte of each entry.
void SerializeWaypoints(CArchive& ar, uint16_t* list);

// The picture's colour table with its magenta range moved to the player's
// colour; null without a picture or palette.
std::unique_ptr<std::array<uint16_t, 256>> OwnerColourTable(const CAnimPix* anim, int player);
// The view range on the cell, half as far again (8-bit sum) on high ground.
int ViewRangeOnCell(int viewRange, MapPoint cell);
// The four damage bytes (low byte first), each less its resistance percent.
uint32_t ReduceByResistances(uint32_t damage, const uint8_t* resist);
// Four resistance bytes as one value, the first in the low byte.
uint32_t PackResistances(const uint8_t* resist);
// What each veteran rank (0, 0x800, 0x1000, 0x1800) adds.
struct RankBonus {
    int health[4];
    int resist[4];   // to each of the four
    int view[4];
};
// Adds the bonus of the unit's rank to its health maximum, the four
// resistances and its view, each capped at 255; a health of 0 becomes the
// maximum.
void AddRankBonus(CUnit& unit, const RankBonus& bonus, uint8_t* resist);
// Whether a loaded warrior or vehicle record goes on with every value it
// was stored with rather than what Recalculate derives from its modules:
// a record a battle stored does (so that a saved battle continues exactly),
// a design's or a damaged one does not.  A battle's record has every stored
// module reinstalled as stored and either health left or an id of the unit
// table (a fallen unit of a battle stays fallen).  A record with health 0
// and no id is a fresh design, which gets its full health from the
// modules; one whose module was refused rebuilds what the others add.
// `stored` are the slots as read, `slots` the slots after Recalculate.
bool IsBattleRecord(const CUnit& unit, int storedHealth, const CModule* stored, const CModule* slots);
// Puts a battle record's slots as read back over the reinstalled ones,
// except that none keeps more rounds or items than its install left it: a
// record from elsewhere holding more than a magazine or a pack comes back
// with a full one.  An install that leaves no count (-1) caps nothing.
void PutBackStoredModules(CModule* slots, const CModule* stored);
// A design the player may build: health from its modules, load within
// capacity and the technology of every module.
int SlotsBuildable(const CModule* slots, int player, int healthMax, int load, int capacity);
// The slots' module names, each followed by "\r\n".
std::string SlotsDescription(const CModule* slots);

// The wait of a re-planned route: (rand(n) x 5 + 5) x 10 ms, one draw.
int RouteWait(int n);
// The owner counts the other player as its ally (or is that player).
bool IsAllyOf(int owner, int other);
// Uncovers the hidden terrain items of the 3 x 3 cells around the unit's
// cell (they are marked for redraw) and plays the mine warning at the unit
// when one of them is a mine.
void UncoverItemsAround(const CUnit& unit);
// The warriors' and vehicles' IsEnemyAt: a unit other than this one on the
// resolved point, seen by the owner, not cloaked, strictly within the
// weapon range and of a player that is not an ally.
int EnemyInWeaponRange(const CUnit& unit, int x, int y);
// Sets out for the unit's attack target (a planned move); when that gave a
// destination the unit pursues (chase bit) and keeps attacking its target.
// False when no destination came of it.
bool PursueTarget(CUnit& unit);
// An attack order that has lapsed: no weapon, an allied target unit, or a
// target point on a terrain item that ends attacks.
bool AttackOrderLapsed(const CUnit& unit);
// StopHere (and StopAndClearRoute with clearRoute): Stop, then the
// unit's own snapped place as its destination, set without a plan or a
// wait; the attack order stays.
void HoldOwnPlace(CUnit& unit, bool clearRoute);
// The point a moving unit heads for: its destination, or the place of the
// unit it follows (x = -1, with StopAndClearRoute, when that one died); a
// soft point's y made positive.
MapPoint MoveGoal(CUnit& unit);
