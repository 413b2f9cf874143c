// What the route search (battlefield/path_finder.h) reads and changes of the
// unit it routes, and what it asks about the units standing in its way.  The
// ground knows units only by their ids on the grid; the unit base class
// implements this view of itself (units/unit.h), so a search never reads a
// unit record or the unit table directly.
//
// Every answer is part of the lockstep: a peer must get the same ones for the
// same battle, so none may depend on drawing, timing or the local view.
#pragma once

#include "battlefield/map.h"

class RouteWalker {
public:
    // Half the side of the walker's square footprint in pixels.
    virtual int RouteFootprint() const = 0;
    // The move mode the grid tests the footprint with (map.h).
    virtual int GetMoveMode() const = 0;
    // The walker's id on the grid (its own cells never block it).
    virtual int RouteId() const = 0;
    // Vehicles test a footprint centred on a cell's top-left corner and may
    // run over some units; everything else a footprint centred on the cell.
    virtual bool RoutesAsVehicle() const = 0;

    // The walker's destination in pixels; (-2, id) follows the unit id, a
    // negative x is none.  A search that cannot reach its goal moves it.
    virtual MapPoint RouteDest() const = 0;
    virtual void SetRouteDest(MapPoint dest) = 0;
    // Puts (x, y) in front of the walker's route; a negative y marks a soft
    // point.
    virtual int AddWaypoint(int x, int y) = 0;

    // The unit `blockerId` stands in the way.  True when it will have left
    // by the time the walker gets there: a unit of the walker's own side on
    // the move, not planning its route again and not kept visible.
    virtual bool WillHaveLeft(int blockerId) const = 0;
    // True when the walker may drive over it: a warrior of a player who is
    // not the walker's ally (asked for vehicles only).
    virtual bool CanRunOver(int blockerId) const = 0;

protected:
    ~RouteWalker() = default;
};
