// How warriors, vehicles and buildings appear on the battlefield: the
// sprite in the owner's colours (a shadow under flying units), the marks
// over a selected or hovered unit (selection circle or frame, health bar,
// rank chevrons, the armed box, passenger or occupant pips, group number,
// reaction letter, owner and kind names) and the waypoint markers.
//
// A unit keeps the area it covered last in `screen_rect`, in map pixels
// (so that a scroll does not make it stale); Invalidate marks the old and
// the new area for redrawing in both frames, and Draw paints only when some
// cell under that area carries a redraw bit.  Draw runs inside the
// battlefield's unit pass with the back buffer locked and the clip set to
// the view.
//
// Labels (owner and kind names, group numbers, reaction letters) are laid
// out once a frame before the tile pass, over every unit in the view that
// shows them (LayOutUnitLabels): in unit id order, a label that would
// cover one placed before it moves up past it (down where the view's top
// leaves no room), and every label is kept inside the view.  A unit whose
// labels moved, came or went is marked for redrawing.  Draw queues its
// labels at their places and counts them in its screen rectangle;
// DrawUnitLabels writes them with the game's text renderer straight into
// the locked pixels after every unit and effect, so that no sprite or mark
// covers a label.  The layout is the drawing's alone.
//
// Nothing here changes the simulation: drawing reads the units and the
// frame, never the shared random generator, and the only grid write is the
// building's footprint registration its Invalidate has always done.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battlefield/map.h"

class CAnimPix;
class CUnit;
namespace plat {
class Font;
}

// What drawing reads of the frame around the units.  The default reads the
// main frame, the application state, the game mode and the fonts; tests
// install their own.
struct UnitDrawContext {
    int localPlayer = 1;
    bool battle = false;          // application state 8: the armed box is shown
    bool editor = false;          // the battlefield editor runs
    bool panelShown = false;      // the control panel is up and not being drawn
    int animTime = 0;             // buildings' animation clock (game time - battle start)
    plat::Font* labelFont = nullptr;   // names, group numbers, reaction letters
    plat::Font* panelFont = nullptr;   // the info panel's text
    CAnimPix* healthGauge = nullptr;   // 22 frames, empty to full
    CAnimPix* powerGauge = nullptr;
};
using UnitDrawContextFn = UnitDrawContext (*)();
// nullptr restores the default.
void SetUnitDrawContextProvider(UnitDrawContextFn fn);
UnitDrawContext GetUnitDrawContext();

// Colours of the marks (16-bit screen pixels, read when drawn).
struct UnitMarkColours {
    uint16_t selection, warning, danger, frame, rank, armed, unarmed, emptyPlace;
};
UnitMarkColours GetUnitMarkColours();

// ---- Geometry the three unit classes share ----

// Map pixels to screen pixels: + (view left - scroll x, view top - scroll y).
MapPoint MapToScreenPoint(int x, int y);

// value x width / max kept within 0..width; a maximum of 0 or less shows a
// full bar for any value above 0 and an empty one otherwise.
int ScaledFill(int value, int max, int width);

// The fill width of a warrior's (width 20) or vehicle's (width 32) health
// bar: ScaledFill, but never less than 1 pixel.
int HealthBarFill(int health, int max, int width);

// The reaction letter shown beside a selected unit ("" for Normal).
const char* ReactionLetter(int reaction);

// A growing inclusive rectangle; empty until the first point.
struct DrawBox {
    int left = 1, top = 1, right = 0, bottom = 0;
    bool Empty() const { return right < left; }
    void Add(int x, int y);
    void Add(int l, int t, int r, int b);
    void Add(const DrawBox& other);
    MapRect ToMap(MapPoint screenOrigin) const;
};

// Writes text into the locked surface with the font (nothing without one),
// clipped to the current clip rectangle; colour 0x00BBGGRR; alignment
// plat::TA_* flags.  Returns the text's box on screen (empty when nothing
// could be written).
DrawBox DrawUnitLabel(plat::Font* font, int x, int y, const std::string& text, uint32_t colour,
                      unsigned align);

// Places this frame's labels (see above); call with the view's scroll set,
// before the frame's tiles are drawn.
void LayOutUnitLabels();
// Writes the labels the units drawn since LayOutUnitLabels queued, and
// forgets them; the screen boxes written (inclusive).
std::vector<DrawBox> DrawUnitLabels();

// The first line of a text (up to its first "\r" or "\n").
std::string FirstLine(const std::string& text);

// A small V of lines per veteran rank (flags 0x800, 0x1000, 0x1800 give
// 1, 2, 3), each 4 pixels below the previous one, the first at (x, y);
// the box they cover.
DrawBox DrawRankChevrons(int x, int y, uint32_t flags, uint16_t colour);

// A row of n 3 x 3 places in a frame (4n + 1) x 5 whose top left is
// (x - 2n, y): the first `filled` in `fill`, the rest in `empty`.
DrawBox DrawPlaceRow(int x, int y, int n, int filled, uint16_t frame, uint16_t fill, uint16_t empty);

// The waypoint markers of a modular unit: for each used entry of the
// packed list (unit references at that unit, points at their cell centre
// when not soft), then for the destination, a circle of radius 5 and a
// filled circle of radius 2 in the owner's colour; each marker's 10 x 10
// area is marked for redrawing.  1 when any was drawn.
int DrawWaypointMarkers(const CUnit& unit, const uint16_t* list);
