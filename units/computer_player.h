// Computer players: a player whose controller is 2 or more plays from a
// short script of letter and digit pairs ("A5D5S2E5R3").  Every think
// interval the script position moves on by one pair and the pair's order
// runs with the digit as its weight (0..9; "?" draws a weight 0..9 each
// time): A attack, D defend, E economy (mines on the minerals), S scout,
// R resupply.  The orders look at the player's units, give them
// destinations, targets and reactions, and buy designs named after the
// player's tribe ("<faction>\Attack02", "Mine", ...).
//
// Lockstep: every peer runs every computer player in player order 1..8
// inside the periodic pass, so each order's random draws, the order of its
// unit walks (ascending ids) and the first-found rule of the searches are
// shared by all peers and must not change.  RunAI puts the shared generator
// back where it found it.
//
// The reaction byte doubles as the unit's role: 0 none, 1 and 4 stay put
// (guards), 2 scout, 3 committed to the attack.
//
// A player's units are found by walking its id block (units/unit_table.h):
// ids (p - 1) x block + 1 to p x block, never above 254, checking the owner
// of each; a unit of another block (a captured one) is not the player's to
// command.
#pragma once

#include <functional>
#include <string>

#include "battlefield/map.h"

class CUnit;

// Terrain item numbers of the minerals a mine is built on.
constexpr int kMineralItemFirst = 130;
constexpr int kMineralItemLast = 132;
// Module types in a vehicle's first slot: the trucks that carry a building
// to set down, and that deliver an immobile vehicle.
constexpr int kBuildingTruckModule = 33;
constexpr int kDeliveryTruckModule = 34;

// RunAI on every player 1..8 with a name and a controller above 1, in that
// order.  The periodic pass of the battle clock calls it.
void RunComputerPlayers(int now);

// ---- Searches (all walk ids 1 to the highest in use and compare squared
// pixel distances between positions; ties keep the first found; units off
// the map, aboard or not placed, are passed over) ----

// The unit of run-time class `className` with the owner of `unit` nearest
// to it (`unit` itself included); 0 when none.
int NearestOwnUnitOfClass(const CUnit& unit, const char* className);
// The nearest unit of that class that the owner of `unit` sees, that is not
// cloaked and whose owner is not in that owner's alliance mask; 0 when none.
int NearestEnemyOfClass(const CUnit& unit, const char* className);
// Of those hostile units: the nearest building, else the nearest vehicle,
// else the nearest warrior; 0 when none.
int NearestEnemyTarget(const CUnit& unit);
// In the square of cells within `radius` of (cx, cy), clamped to the map,
// the cell nearest to (cx, cy) (squared cell distance; rows top to bottom,
// cells left to right, first found kept) whose terrain item lies in
// low..high and that has no ground unit: its pixel corner, else (-1, 0).
MapPoint FindCodeCellNear(int cx, int cy, int low, int high, int radius);
// The point moved `distance` pixels toward `target` along the axis of the
// larger difference (x on a tie) and by the proportional amount (truncated)
// along the other.  No move when the two points are equal.
MapPoint StepToward(MapPoint point, MapPoint target, int distance);
// Adds a vector of length `radius` in a random direction: one draw, whose
// top 8 bits are the direction on the 256-step circle.
MapPoint RandomOffset(MapPoint point, int radius);

// ---- Outside services ----
// Buys the design `name` for player p: the id of the new unit (of its
// delivery truck when one carries it), 0 when nothing was bought.  The unit
// catalogue's BuyUnit (units/unit_catalog.h) unless replaced (tests); null
// restores it.
using ComputerPlayerPurchase = std::function<int(const std::string& name, int player)>;
void SetComputerPlayerPurchase(ComputerPlayerPurchase purchase);
int BuyUnitForComputer(const std::string& name, int player);
// Told whenever an attack order sends units of player p after an enemy
// target, with the target's id and the number of units sent (what the
// battle runner reports).  Nobody is told unless one is installed; null
// removes it.  It must not change the battle.
using ComputerPlayerAttackWatch = std::function<void(int player, int target, int units)>;
void SetComputerPlayerAttackWatch(ComputerPlayerAttackWatch watch);
