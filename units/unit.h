// The unit base class: the record every warrior, vehicle and building shares
// (identity, owner, position, destination, target, flags, health, visibility)
// and the virtual operations through which the rest of the game handles
// units.  The derived classes append their own fields and replace the
// operations they need; the defaults here are what a plain unit does.  A
// plain CUnit is the unit table's default unit (id 0) and never stands on
// the battlefield.
//
// Points: positions, destinations and targets are map pixels.  x = -1 means
// "none" (for a position: not on the map, e.g. inside a vehicle); x = -2
// refers to the unit whose id is y (a followed unit, an attack target, or for
// a position the delivery truck carrying this unit).  A destination or
// waypoint with a negative pixel y marks a soft point.
//
// Everything here runs in the lockstep simulation: the random draws of
// TakeDamage and AttackAtCellEx, the order in which the ring scans test their
// cells and the order of the fields in Serialize and SyncChecksum are shared
// by every peer and by stored battles, and must not change.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "battlefield/map.h"
#include "battlefield/route_walker.h"
#include "engine/archive.h"

// Unit state bits (`flags`).
enum : uint32_t {
    UNIT_DRAWN = 0x1,           // drawn in this frame (cleared for all units before a frame)
    UNIT_HOVERED = 0x2,         // under the mouse pointer
    UNIT_SELECTED = 0x4,
    UNIT_ATTACKING = 0x8,       // has an attack order
    UNIT_ABOARD = 0x10,         // carried inside a vehicle or building
    UNIT_DELAYED = 0x20,        // stunned, netted, frozen: movement suspended
    UNIT_FEMALE = 0x40,         // voice set
    UNIT_CHASING = 0x80,        // a move onto a visible hostile became a pursuit
    UNIT_MOVE_BIT8 = 0x100,     // movement bits of the derived classes
    UNIT_MOVE_BIT9 = 0x200,
    UNIT_KEPT_VISIBLE = 0x400,  // not hidden again by the periodic pass
    UNIT_RANK_MASK = 0x1800,    // veteran rank 0..3 (0, 0x800, 0x1000, 0x1800)
    UNIT_HERO = 0x2000,
};

// Movement modes (GetMoveMode).  255 is an immobile unit; 5 flies.
enum : int {
    MOVE_FOOT = 0,
    MOVE_TRACKED = 1,
    MOVE_TWO_WHEEL = 2,
    MOVE_WALKER = 3,
    MOVE_HOVER = 4,
    MOVE_FLIGHT = 5,
    MOVE_ALL_WHEEL = 6,
    MOVE_MARINE = 7,
    MOVE_SUBMARINE = 8,
    MOVE_TELEPORT = 9,
    MOVE_NONE = 255,
};

// Reaction modes (`reaction_mode`).
enum : int {
    REACT_NORMAL = 0,
    REACT_HOLD = 1,    // holds position
    REACT_SCOUT = 2,   // no periodic target scan
    REACT_REACT = 3,   // committed to the attack
    REACT_PATROL = 4,  // holds position, scans while moving
};

constexpr int kStealthDrawFlags = 13;  // `draw_flags` value of a cloaked unit
constexpr int kVoiceClanStride = 18;   // voice sound ids per tribe
constexpr int kMaxLoadedFootprint = 63;  // largest footprint a stored unit may bring
constexpr int kMaxClan = 6;

struct MapPointF {
    float x = -1.0f, y = 0.0f;
};

class CBuilding;

class CUnit : public CObject, public RouteWalker {
    DECLARE_SERIAL(CUnit)
public:
    CUnit() { Reset(); }
    ~CUnit() override = default;

    // ---- The unit record (stored in this order, see Serialize) ----
    int id = 0;                    // index in the unit table, 1..255 (0 = not in it)
    int last_time = 0;             // game time up to which the unit has been simulated; delays add to it
    MapPointF fpos;                // exact position in pixels, beside pos for smooth motion
    MapPoint pos{-1, 0};           // position in pixels (centre); see the point encoding above
    MapPoint dest{-1, 0};          // destination
    MapPoint target{-1, 0};        // attack target
    MapPoint cell{-1, 0};          // map cell of pos
    MapRect screen_rect;           // last drawn on screen; never stored
    uint32_t flags = 0;            // UNIT_* bits
    uint16_t delay_word = 0;       // read by the derived classes while the unit is delayed
    uint8_t draw_flags = 0;        // drawing state; kStealthDrawFlags = cloaked
    uint8_t clan_id = 0;           // tribe of body or chassis, 1..6; 0 = the owner's faction
    uint8_t player_id = 0;         // owning player 0..8
    uint8_t health_max = 0;
    uint8_t health_curr = 0;       // 0 = dead
    uint8_t footprint = 0;         // half-size of the square footprint in pixels
    uint8_t move_mode = MOVE_NONE;
    uint8_t move_rate = 100;       // speed factor in percent
    uint8_t view_range = 0;        // sight range in cells
    uint8_t group = 0;             // control group 0..9 (0 = none)
    uint8_t reaction_mode = 0;     // REACT_*
    uint8_t vis_flags = 0;         // bit p-1: visible to player p
    uint8_t carry_counter = 0;     // units carried; a building truck: the carried unit's id
    uint8_t reroute_count = 0;     // path re-plans for the current destination
    uint8_t reserved[3] = {};      // stored and copied, unused

    // ---- Storage ----
    // Stores the record (last_time relative to the game clock); loads it only
    // while the global archive version is 1, bounding the owner (0..8), the
    // tribe (0..6) and the footprint (0..63) and zeroing the screen
    // rectangle.
    void Serialize(CArchive& ar) override;
    // Copies the unit record of src.
    virtual void Assign(const CUnit& src);
    // Sets the defaults of the record above.
    virtual void Reset();
    // The building side of the unit: null but for a building (asked in the
    // hot paths of entering buildings, without a cast by name).
    virtual CBuilding* BuildingSide() { return nullptr; }
    // The stored flags and bytes (draw flags .. reserved) of the record.  A
    // class whose load installs its modules again to get its art back keeps
    // them first and puts them back afterwards, so that a loaded unit goes on
    // with exactly the values it was stored with (a tribe-less warrior with
    // a tribe's kit stays tribe-less, a vehicle keeps its speed factor).
    struct StoredFields {
        uint32_t flags = 0;
        uint8_t bytes[17] = {};
    };
    StoredFields KeepStoredFields() const;
    void PutBackStoredFields(const StoredFields& kept);

    // ---- Position ----
    // The point a unit of this class may stand on; unchanged for a plain unit.
    virtual MapPoint SnapPoint(int x, int y) const { return MapPoint{x, y}; }
    // Places the unit at (x, y) (or takes it off with a negative x): removes
    // its old footprint from the grid and registers the new one unless the
    // unit is aboard.  0 when the resolved point lies outside the map
    // (nothing changes), else 1.
    virtual int SetPos(int x, int y);
    virtual const MapPoint& GetPos() const { return pos; }
    // Height of the firing point above pos.
    virtual int GetHeight() const { return 0; }
    // (x >> 5, y >> 5), each clamped to the battlefield.
    virtual MapPoint PixelToCell(int x, int y) const;
    virtual MapPoint GetCell() const { return cell; }
    // (-1, y) gives (-1, 0); (-2, id) the position of that live unit,
    // followed once more when it is itself a reference (a reference left
    // after that resolves to (-1, 0)); a dead or missing unit gives (-1, 0).
    // Any other negative x is returned unchanged; for x >= 0 a negative y
    // becomes -y.
    virtual MapPoint ResolvePoint(int x, int y) const;

    // ---- Route (the derived classes keep waypoints) ----
    virtual int QueueMove(int /*x*/, int /*y*/) { return 0; }
    virtual void ClearWaypoints() {}
    // Puts (x, y) in front of the route; a negative y marks a soft point.
    int AddWaypoint(int /*x*/, int /*y*/) override { return 0; }
    virtual MapPoint NextWaypoint() { return MapPoint{-1, 0}; }
    virtual MapPoint PeekWaypoint() const { return MapPoint{-1, 0}; }
    // What the route search reads and changes of the unit and asks about the
    // units in its way (battlefield/route_walker.h): the footprint, id and
    // destination fields, the vehicle kind, and the unit table and player
    // records for the blockers.
    int RouteFootprint() const final { return footprint; }
    int RouteId() const final { return id; }
    bool RoutesAsVehicle() const final;
    MapPoint RouteDest() const final { return dest; }
    void SetRouteDest(MapPoint d) final { dest = d; }
    bool WillHaveLeft(int blockerId) const final;
    bool CanRunOver(int blockerId) const final;
    // The packed waypoints (PackCellPoint), or null.
    virtual const uint16_t* GetWaypoints() const { return nullptr; }
    virtual void SetWaypointPattern(int /*pattern*/, MapPoint /*cell*/) {}
    // 1 when the unit's footprint fits at the resolved, snapped point for its
    // move mode (flying units are tested as walkers), else 0.
    virtual int CanOccupy(int x, int y) const;

    // ---- Destination and target ----
    // Clears dest; for a mobile unit and a point on the map sets it (a live
    // unit reference is taken as that unit's position first), clears the
    // chase and movement bits and the re-plan count.  A visible unit on the
    // point becomes the followed destination (-2, id); a visible, cloakless
    // unit of a player who is not an ally turns the move into a pursuit
    // (chase bit, attacking, target).  0 when refused, else 1.
    virtual int SetDest(int x, int y, int flag);
    virtual MapPoint GetDest() const { return dest; }
    // 1 when the unit has a destination, can move and is not delayed.
    virtual int IsMoving() const;
    virtual void Stop() {}
    virtual void ClearDest();
    virtual void StopHere();
    virtual void StopAndClearRoute();
    // 1 when another unit stands on the resolved point that this unit's
    // owner sees, that is not cloaked and whose owner is not an ally.
    virtual int IsEnemyAt(int x, int y) const;
    // Clears target; a point on the map becomes the target, and a visible,
    // cloakless unit standing there becomes (-2, id) with result 1.  0 for
    // a point off the map or without such a unit.  Alliance is not tested.
    virtual int SetTarget(int x, int y);
    virtual MapPoint GetTarget() const { return target; }
    // Attacks the unit on the cell (air plane first) when it is hostile,
    // visible, cloakless, not delayed and not a building: 1, else 0.
    virtual int AttackAtCell(int cx, int cy);
    // Tests square rings r = 1..R around the unit's cell (R the view range,
    // or the weapon range in cells when that is larger) with AttackAtCell and
    // stops at the first hit.  Each ring is clamped to the map and walked as:
    // left column top to bottom, right column top to bottom, then for x from
    // left + 1 to right - 1 the top and then the bottom cell.  1 on a hit.
    virtual int ScanForTarget();
    // The computer players' cell test: AttackAtCell's attack, else one
    // random draw in 0..9 and, on 1, a walk to a pick-up or into an own or
    // foreign building.  No unit class changes it: ScanForTarget2 decides
    // the empty cells whose draw is not 1 itself.
    int AttackAtCellEx(int cx, int cy);
    // ScanForTarget with AttackAtCellEx.
    virtual int ScanForTarget2();
    // The nearest cell (rings 1..rings-1) whose terrain item is `code` and
    // that has no ground unit, as its pixel corner; (-1, 0) when none.
    virtual void FindInRange(MapPoint* out, int code, int rings) const;

    // ---- Simulation ----
    // Damage bytes impact, explosive, energy or fire, toxin (low byte up)
    // and the attacking unit's id (0 none).  The derived classes apply their
    // resistances first and then call this step, which takes the sum off
    // the health and on a kill does the death bookkeeping once: alliances
    // of a computer player broken by an ally's kill, one random draw (a
    // quarter of kills make the attacker speak), the attacker's owner's
    // goals, and the end of the battle or of a computer player whose last
    // unit died.
    virtual void TakeDamage(uint32_t damage, int attacker);
    // One simulation step up to game time now; 0 asks the table to remove
    // the unit.
    virtual int Update(int /*now*/) { return 1; }
    virtual int UseModules() { return 0; }

    // ---- Drawing ----
    // Draws the unit once a frame (mode 0 from the battlefield's unit pass);
    // the base sets the drawn bit: 0 when it was already set, else 1.
    virtual int Draw(int mode);
    virtual MapRect DrawSprite(int /*x*/, int /*y*/, int /*heading*/, int /*time*/) { return MapRect{}; }
    virtual void DrawPath() {}
    // Redraw request.
    virtual void Invalidate() {}

    // ---- Owner, state bits, visibility ----
    // Negative gives 0, above 7 gives 8.
    virtual void SetPlayer(int p);
    virtual int IsAttacking() const { return (flags & UNIT_ATTACKING) != 0; }
    virtual void SetAttacking(int on) { SetBit(UNIT_ATTACKING, on); }
    virtual int GetMoveBit7() const { return (flags & UNIT_CHASING) != 0; }
    virtual void SetMoveBit7(int on) { SetBit(UNIT_CHASING, on); }
    virtual int GetMoveBit8() const { return (flags & UNIT_MOVE_BIT8) != 0; }
    virtual void SetMoveBit8(int on) { SetBit(UNIT_MOVE_BIT8, on); }
    virtual void ClearTarget();
    virtual int IsSelected() const { return (flags & UNIT_SELECTED) != 0; }
    // The selection order: in a network battle it travels as a message and
    // takes effect in its turn; otherwise SetSelected.
    virtual void Select(int on);
    // Changes the selected bit (and asks for a redraw) when it differs.
    virtual void SetSelected(int on);
    virtual void SetHovered(int on);
    virtual int IsAboard() const { return (flags & UNIT_ABOARD) != 0; }
    virtual void SetAboard(int on);
    // Own units are always visible to their owner.
    virtual int IsVisibleTo(int p) const;
    virtual int IsVisibleToAny() const { return vis_flags != 0; }
    // Players 1..8; other numbers change nothing.
    virtual void RevealTo(int p);
    virtual void HideFrom(int p);
    virtual void RevealToAll();
    virtual void HideFromAll();
    virtual int IsFemale() const { return (flags & UNIT_FEMALE) != 0; }
    virtual void SetFemale(int on) { SetBit(UNIT_FEMALE, on); }
    virtual int IsHero() const { return (flags & UNIT_HERO) != 0; }
    virtual void SetHero(int on) { SetBit(UNIT_HERO, on); }
    virtual int IsCarrying() const { return carry_counter != 0; }
    virtual int GetCarryCount() const { return carry_counter; }
    // n clamped to 0..255.
    virtual void SetCarryCount(int n);
    virtual int IsDelayed() const { return (flags & UNIT_DELAYED) != 0; }
    // on: suspends the unit and adds ms to last_time; off: lifts the delay.
    // Then Invalidate.
    virtual void SetDelay(int on, int ms);
    virtual int IsHQ() const { return 0; }
    virtual int IsStealthed() const { return draw_flags == kStealthDrawFlags; }
    virtual void SetStealthed(int on);
    virtual int IsDrawn() const { return (flags & UNIT_DRAWN) != 0; }
    virtual int GetGroup() const { return group; }
    // g as an unsigned byte; above 8 gives 9.
    virtual void SetGroup(int g);
    virtual void SetReaction(int r) { reaction_mode = static_cast<uint8_t>(r); }
    virtual int GetReaction() const { return reaction_mode; }
    virtual void DrawInfoPanel() {}
    virtual void OnDestroyed() {}

    // ---- Values the derived classes supply ----
    virtual int GetHealthMax() const { return health_max; }
    virtual int GetHealth() const { return health_curr; }
    // Speed value; flying units at 96 or more are airborne.
    virtual float GetSpeed() const { return 0.0f; }
    virtual int GetPower() const { return 0; }
    virtual int GetPowerMax() const { return 0; }
    virtual int GetLoad() const { return 0; }
    virtual int GetHeading() const { return 0; }
    virtual void SetHeading(int /*h*/) {}
    // Signed difference a - b of two headings of 256 steps, -128..127.
    virtual int AngleDiff(int a, int b) const { return static_cast<int8_t>(static_cast<uint8_t>(a - b)); }
    virtual int IsBuildable() const { return 1; }
    virtual int GetViewRange() const { return view_range; }
    // Pixels; 0 = unarmed.
    virtual int GetWeaponRange() const { return 0; }
    virtual void SetWeaponRange(int /*r*/) {}
    virtual int HasWeapon() const { return GetWeaponRange() != 0; }
    // The four resistance percentages, one byte per damage kind.
    virtual void GetResistances(uint32_t* out) const { *out = 0; }
    int GetMoveMode() const override { return move_mode; }
    // Credits; negative for buildings that earn.
    virtual int GetCost() const { return 0; }
    virtual std::string GetDescription() const { return std::string(); }
    virtual void Recalculate() {}
    virtual int OnPanelClick(int /*x*/, int /*y*/) { return 0; }
    virtual void UsePanelItem(int /*n*/, int /*arg*/) {}
    virtual int CanEnter(int /*unitId*/) const { return 0; }

    // ---- Lockstep diagnostics ----
    // Feeds the synchronised fields into the CRC-16 in this order: id,
    // last_time relative to the game clock, fpos, pos, dest, target, cell,
    // flags without the drawn and hovered bits, draw_flags as 32 bits (12
    // and 13 as 0), clan_id .. view_range, reaction_mode .. reroute_count.
    virtual void SyncChecksum(uint16_t* crc) const;
    // The lines naming every synchronised field that differs from other,
    // followed by "End of differences for unit <id>"; empty when they agree.
    // Nothing in the game calls it: a debugging aid for the lockstep.
    virtual std::string SyncDiff(const CUnit& other) const;

    // The sound id of a voice: base (+1 for a female voice below 158), moved
    // to the tribe's set; -1 for a unit outside the table or with voices off.
    int VoiceSound(int base) const;

    // Airborne: move mode 5 at a speed of at least 96.
    bool IsAirborne() const { return move_mode == MOVE_FLIGHT && GetSpeed() >= kAirborneSpeed; }
    // Footprint rectangle pos +- footprint in pixels.
    MapRect FootprintRect() const {
        return MapRect{pos.x - footprint, pos.y - footprint, pos.x + footprint, pos.y + footprint};
    }

protected:
    void SetBit(uint32_t bit, int on) { flags = on ? (flags | bit) : (flags & ~bit); }
    // The shared ring walk of ScanForTarget and ScanForTarget2.
    template <typename CellTest>
    int ScanRings(CellTest test);
    // The hostile unit AttackAtCell would attack on the cell, or 0.
    int AttackableAt(int cx, int cy) const;
    // A unit on the cell that this unit's owner sees and that is not cloaked
    // (0 for none or this unit itself).
    int SeenUnitAt(int x, int y) const;
};

// For the reference (-2, id): id when the table slot id holds a unit whose
// health is above 0, else 0.
int IsLiveUnit(int x, int y);

// Reads one unit of any class derived from CUnit; null (and a failed
// archive) for any other class or a corrupt record.
CUnit* ReadUnit(CArchive& ar);

// A point packed into 16 bits: a unit reference (negative x) raw, low byte x
// and high byte y; a pixel point as cells, low byte x / 32, high byte y / 32,
// bit 15 set for a negative y.
uint16_t PackCellPoint(int x, int y);
// The reverse: bit 7 set gives the two bytes raw; else (low x 32, high x 32),
// y negated when bit 15 is set.
MapPoint UnpackCellPoint(uint16_t word);

// Told of every hit a unit takes from a unit of another player, before its
// health goes down (what the battle runner reports as the first fights).
// Nobody is told unless one is installed; null removes it.  It must not
// change the battle.
using UnitHitWatch = std::function<void(const CUnit& victim, const CUnit& attacker)>;
void SetUnitHitWatch(UnitHitWatch watch);

// Walks a square spiral of cells around the cell of (x, y), starting one cell
// up and to the left, clockwise, growing by one ring a turn: the first cell
// off the map's border where the unit can occupy the cell's pixel corner is
// written to *out as that corner, result 1.  (0, 0) and 0 once the spiral is
// wider than the map.
int FindFreeCellNear(const CUnit& unit, int x, int y, MapPoint* out);

// True when the unit's class, or one of its base classes, has this run-time
// class name ("CVehicle", "CWarrior", "CBuilding").  Tests by name so that the
// battlefield needs no header of the derived classes.
bool IsUnitOfClass(const CUnit* unit, const char* className);
// The same by class record, for hot paths (the record looked up once, e.g.
// with CRuntimeClass::FromName): true when `cls` is the unit's class or one
// of its bases.  A record made by hand, with no create function (a stand-in
// that only bears the name), is tested by name.  False for a null record.
bool IsUnitOfClass(const CUnit* unit, const CRuntimeClass* cls);

// The three unit kinds the game asks about most.
enum class UnitKind { Warrior, Vehicle, Building };
// IsUnitOfClass for "CWarrior", "CVehicle" or "CBuilding", by the class
// records: true when the kind's record is the unit's class or one of its
// bases.  A class whose chain holds none of the three records (a stand-in
// that only bears the name) is tested by name.
bool IsUnitOfKind(const CUnit* unit, UnitKind kind);
