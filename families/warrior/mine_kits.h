// Mine kits, demolition charges and the mine detector.
//
// The five mine kits are one behaviour over a table: a ready kit sets a
// mine down on its target cell (a placed-item drop with the kit's item code
// and sound) when no ground unit stands there and something can be set
// down on it; the AP and AV kits then also let go of their target.  The
// mine becomes a terrain item of the grid, which sets it off.
//
// The time bomb and the neutron bomb are not placed at the target: the
// charge goes one cell ahead of the warrior along its heading (32 pixels
// rotated by the heading, snapped to the cell centre).  The time bomb's
// charge carries its blast as the linked effect (the blast starts when the
// 21 s charge ends); the neutron bomb launches its blast on its own, with a
// 20 s delay, then the charge, then four radiation clouds drifting to the
// four diagonals, each starting 20000 ms plus one draw of 0..99 later.
//
// The mine detector ("CModMineDefuse", a plain module, not carried
// equipment) shows hidden mines in the 5 x 5 cells around its warrior once
// a second while armed, and defuses the mine on its target cell: one draw
// in ten sets it off, else it is taken away.  A target cell without a mine
// counts as done (Fire gives 1) and changes nothing, timers included, so a
// warrior told to search such a cell keeps at it until given another
// target; that is how the detector is meant to be used.
//
// Lockstep: the order of the launches and of the draws (one per cloud, one
// per defuse) must not change.  Showing hidden mines changes only what this
// machine draws.
#pragma once

// Binds the five mine kits, the two bombs and the mine detector to their
// classes.  Safe to call again.
void RegisterMineEquipment();
