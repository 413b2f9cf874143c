// Route finding on the cell grid: an A* search over eight neighbours (steps of
// 10 straight and 14 diagonal) from a unit's cell to a goal cell, bounded to
// 700 closed nodes.  The route is handed to the unit as waypoints at the turns
// where its footprint lacks clearance; when the goal cannot be reached within
// the budget the unit is sent to the closed cell nearest to the goal instead.
//
// Every peer of a network battle must find the same route for the same
// request, so the order of the search (open list insertion, tie breaks,
// improvement propagation) is fixed and must not change.
#pragma once

#include <vector>

#include "battlefield/map.h"
#include "battlefield/route_walker.h"

// Budget of closed nodes per search.
constexpr int kPathNodeBudget = 700;

// Directions in search order: up, right, down, left, up-left, up-right,
// down-right, down-left; the first four step 10, the diagonals 14.
constexpr int kPathDirections = 8;
constexpr int kPathDirX[kPathDirections] = {0, 1, 0, -1, -1, 1, 1, -1};
constexpr int kPathDirY[kPathDirections] = {-1, 0, 1, 0, -1, -1, 1, 1};
constexpr int kPathStepCost[kPathDirections] = {10, 10, 10, 10, 14, 14, 14, 14};

// Finds a route for unit from cell (startX, startY) to cell (goalX, goalY).
// 1 when the goal was reached (or is the start), else 0.  A negative start x
// or goal x clears the unit's destination.  On a failed search the unit's
// destination becomes (-1, 0) when nothing is left to explore, or the pixel
// corner of the explored cell nearest to the goal when the budget ran out and
// the unit had a destination.  Turns without clearance become waypoints.
int FindPath(RouteWalker* unit, int startX, int startY, int goalX, int goalY);

// Step costs for the unit of the current search (FindPath sets it; outside a
// search they use the unit given to SetPathUnit, and stop the program with a
// message when there is none).  The cost of entering cell
// (x, y) in direction 0..7: the direction's step cost when the footprint,
// widened by extra pixels, is free; 0 or a negative blocker id when not.
// Infantry test a footprint centred on the cell's centre, vehicles one centred
// on the cell's top-left corner.
int PathCostInfantry(int x, int y, int direction, int extra);
int PathCostVehicle(int x, int y, int direction, int extra);
void SetPathUnit(RouteWalker* unit);

// Closed nodes of the last search, and the cells of its route from the start
// to the end node (empty when it found none or began on its goal); for
// inspection and measurements.
int PathLastClosedCount();
const std::vector<MapPoint>& PathLastRoute();
