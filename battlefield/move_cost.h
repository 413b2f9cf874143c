// Movement cost, footprint test and line of sight: read-only queries over the
// grid (g_map) and the loaded terrain set (g_terrainSet).  The queries
// themselves are members of CMap (GetMoveCost, IsUnitRectFree,
// HasLineOfSight, LineOfSightUnits); this header holds their shared values.
//
// Cost values: 0 = the cell cannot be entered; 1..250 (255 for the footprint
// test) = the cost; a negative value -id names the unit in the way.
#pragma once

constexpr int kMoveCostBlocked = 0;
constexpr int kMoveCostNoItem = 250;     // item cost of a cell without an item; item cap
constexpr int kRectFreeStart = 255;      // running minimum of the footprint test

// Effect flags that the queries read from a cell's low effect.
constexpr int kEffectConcealsFlag = 0x0004;  // smoke: blocks sight
constexpr int kEffectBlocksFlag = 0x1000;    // the cell cannot be entered

// The effect list tells the queries the flags of the effect in a slot (the
// empty placeholder's for an empty slot) while it exists.  Asking without a
// provider stops the program with a message.
using EffectFlagsFn = int (*)(int slot);
// Installs fn (nullptr: none) and returns the provider it replaces.
EffectFlagsFn SetEffectFlagsProvider(EffectFlagsFn fn);

// The flags of the effect in the cell's low effect plane (0 when the cell is
// off the planes or holds none: the empty placeholder has no flags).
int CellLowEffectFlags(int x, int y);
// The flags of the effect in a low slot through the provider;
// CellLowEffectFlags is this of the cell's slot.  A pass over many
// cells asks it for slot 0 once and for the occupied cells' slots only.
int LowEffectFlagsOfSlot(int slot);
