// The unit base class: the record every warrior, vehicle and building shares
// (identity, owner, position, destination, footprint, movement) and the
// operations through which the battlefield handles units.
//
// Positions are map pixels (the centre of the unit); x = -1 means "not on the
// map", x = -2 refers to the unit whose id is y.  A waypoint or destination
// with a negative pixel y marks a soft point (see AddWaypoint).
#pragma once

#include <cstdint>

#include "battlefield/map.h"
#include "engine/archive.h"

// Unit state bits (`flags`).
enum : uint32_t {
    UNIT_DRAWN = 0x1,
    UNIT_HOVERED = 0x2,
    UNIT_SELECTED = 0x4,
    UNIT_ATTACKING = 0x8,
    UNIT_ABOARD = 0x10,         // carried inside a vehicle or building
    UNIT_DELAYED = 0x20,        // stunned, netted, frozen: movement suspended
    UNIT_KEPT_VISIBLE = 0x400,  // not hidden again by the periodic pass
};

// Movement modes (GetMoveMode).  Every other value up to 9 is a ground mode of
// the derived classes; 255 is an immobile unit.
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

class CUnit : public CObject {
    DECLARE_SERIAL(CUnit)
public:
    CUnit() { Reset(); }
    ~CUnit() override = default;

    // ---- The unit record ----
    int id = 0;                    // index in the unit table, 1..255 (0 = not in it)
    MapPoint pos{-1, 0};           // position in pixels (centre); x = -1: not on the map
    MapPoint dest{-1, 0};          // destination: pixels, (-1, 0) none, (-2, id) follow
    MapPoint cell{-1, 0};          // map cell of pos
    uint32_t flags = 0;            // UNIT_* bits
    uint8_t player_id = 0;         // owning player 0..8
    uint8_t health_curr = 0;       // 0 = dead
    uint8_t footprint = 0;         // half-size of the square footprint in pixels
    uint8_t move_mode = MOVE_NONE;
    uint8_t view_range = 0;        // sight range in cells
    uint8_t reroute_count = 0;     // path re-plans for the current destination
    int last_time = 0;             // game time up to which the unit has been simulated; delays add to it
    uint16_t delay_word = 0;       // read by the derived classes while the unit is delayed (stun tint)

    // Sets the defaults of the record above.
    virtual void Reset();

    const MapPoint& GetPos() const { return pos; }
    const MapPoint& GetCell() const { return cell; }
    const MapPoint& GetDest() const { return dest; }
    int GetMoveMode() const { return move_mode; }
    int GetPlayer() const { return player_id; }
    bool IsAboard() const { return (flags & UNIT_ABOARD) != 0; }
    bool IsDelayed() const { return (flags & UNIT_DELAYED) != 0; }

    // Places the unit at (x, y) in pixels (or takes it off with x = -1):
    // removes its old footprint from the grid and registers the new one.
    // 0 when the point lies outside the map (nothing changes), else 1.
    virtual int SetPos(int x, int y);
    // (x >> 5, y >> 5), each clamped to the battlefield.
    virtual MapPoint PixelToCell(int x, int y) const;
    // (-1, y) is "none"; (-2, id) becomes that live unit's position (followed
    // once more when it is itself a reference); a negative y of an ordinary
    // point is made positive.
    MapPoint ResolvePoint(int x, int y) const;

    // Puts (x, y) in front of the route: it becomes the destination and the
    // old destination the first waypoint.  A negative y marks a soft point.
    // The base class keeps no route: 0.
    virtual int AddWaypoint(int x, int y);
    // 1 when the unit has a destination, can move and is not delayed.
    virtual int IsMoving() const;
    // Redraw request; the base class draws nothing.
    virtual void Invalidate() {}
    // Speed value; flying units at 96 or more are airborne.
    virtual float GetSpeed() const { return 0.0f; }
    virtual int GetViewRange() const { return view_range; }
    // Damage from an effect or a weapon: the four damage bytes (impact,
    // explosive, energy or fire, toxin from the low byte up) and the
    // attacking unit's id.  The base step: a dead unit ignores it; the sum
    // is taken off health_curr, and a hit that is not smaller kills the
    // unit (health 0) and draws one value of the shared random generator.
    // The derived classes apply their resistances first.
    virtual void TakeDamage(uint32_t damage, int attacker);
    // on: suspends the unit (UNIT_DELAYED) and adds ms to last_time; off:
    // lifts the delay.  Then Invalidate.
    virtual void SetDelay(int on, int ms);

    // Airborne: move mode 5 at a speed of at least 96.
    bool IsAirborne() const { return move_mode == MOVE_FLIGHT && GetSpeed() >= kAirborneSpeed; }
    // Footprint rectangle pos +- footprint in pixels.
    MapRect FootprintRect() const {
        return MapRect{pos.x - footprint, pos.y - footprint, pos.x + footprint, pos.y + footprint};
    }
};

// For the reference (-2, id): id when the unit table holds a live unit (health
// above 0) at id, else 0.
int IsLiveUnit(int x, int y);

// True when the unit's class, or one of its base classes, has this run-time
// class name ("CVehicle", "CWarrior", "CBuilding").  Tests by name so that the
// battlefield needs no header of the derived classes.
bool IsUnitOfClass(const CUnit* unit, const char* className);
