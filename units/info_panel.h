// The unit's part of the control panel: the health and power gauges and six
// boxes in two columns of three, which show a warrior's or vehicle's
// modules (each module draws its own status line) or a building's
// description and occupants, and which the player clicks to arm or disarm
// a module or to let an occupant out.
//
// Everything is drawn into the panel's own surface (the module services'
// PanelSurface) in panel coordinates; the panel stands at screen y 384, so
// what changed is marked for redrawing 384 pixels lower.  Nothing is drawn
// while the panel is hidden, still opening, or has no surface.
//
// A click decides only which box it hit; the module is switched through
// the panel-item order, which in a network battle travels as a turn message
// so that every peer switches it in the same turn.
#pragma once

#include "platform/display.h"

class CAnimPix;
class CUnit;
struct CModule;

constexpr int kInfoPanelBoxes = 6;
constexpr int kInfoPanelTop = 384;   // screen y of the panel's top row

// Where module box i (0..5) is drawn: 179 x 20 at (7, 17), 22 pixels apart
// down, the second column 181 to the right.
plat::Rect InfoPanelBox(int i);
// The box a panel point hits, -1 for none.  Only 6 < x < 552 and
// 16 < y < 83 count; each box answers for 180 x 21 pixels from its corner,
// so the lines between boxes hit nothing.
int InfoPanelBoxAt(int x, int y);

// Frame `level` (0..21) of a gauge art at panel point (x, y) of the locked
// panel; art with another number of frames is scaled to it.
void DrawInfoGauge(CAnimPix* gauge, int level, int x, int y);

// The warrior's and vehicle's panel: gauges at (35, 1) and (295, 1) (their
// screen areas marked), then every slot with a module draws its status
// into its box, and a box that drew is marked.  `powerLevel` is 0..21.
void DrawModulePanel(CUnit& unit, CModule* slots, int powerLevel);

// A click on a module box (warriors and vehicles): sound 1 and the
// panel-item order toggling the slot.  0 off the boxes, on an empty box or
// with the panel hidden; else 1.
int ClickModulePanel(CUnit& unit, const CModule* slots, int x, int y);

// Activates (on) or deactivates slot n of the unit, then of every other
// selected unit of the same class and owner whose slot 0 holds the same
// module type.
void UsePanelSlotForKind(CUnit& unit, int n, int on);
