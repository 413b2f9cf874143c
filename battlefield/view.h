// What the view, the sight circles and the terrain renderer of CMap need from
// the rest of the game, supplied through small interfaces so that the grid
// does not depend on the units, the effect list, the battle document or the
// main frame:
//   - MapDrawContext: battle options and frame state read once per operation
//     (shroud and fog options, shade level, control panel shown, Shift held,
//     local player);
//   - MapUnitLayer: drawing, visibility and colour of units by id;
//   - MapEffectLayer: drawing of effects by slot;
//   - MapScrollTarget: the surfaces on which a one-axis scroll moves the
//     picture instead of drawing it again.
// Every interface has a default that leaves the grid usable on its own
// (units as the unit table's records say, effects drawn by the effect list,
// scrolls redraw the view).
#pragma once

#include <cstdint>

#include "battlefield/map.h"

namespace plat {
class Surface;
}

// ---------------------------------------------------------------- frame state

struct MapDrawContext {
    bool shroudOn = false;    // battle option: shroud (document flag 0x10)
    bool fogOn = false;       // battle option: fog (document flag 0x20)
    int shadeLevel = 0;       // the document's shade level (0 or 1 have shaded copies)
    bool panelShown = false;  // the control panel is shown (the minimap lies in its picture)
    bool shiftDown = false;   // Shift is held: the current unit shows its path
    int localPlayer = 1;      // the player at this machine (1..8)
};
using MapDrawContextFn = MapDrawContext (*)();
// nullptr restores the default (all options off, player 1).
void SetMapDrawContextProvider(MapDrawContextFn fn);
MapDrawContext GetMapDrawContext();

// ---------------------------------------------------------------- units

// Units by id as the renderer and the sight circles see them.  The default
// layer passes every call to the game's unit layer, which works on the unit
// table's records (marks, drawing through each unit's own Draw, visibility,
// cloak, selection, owner, footprint, the local player's path, cell, flight
// and view range; colours are the players' colours) and which the shell installs at start-up
// (InstallGameMapLayers); without it a call stops the program.
class MapUnitLayer {
public:
    virtual ~MapUnitLayer() = default;
    // Clears the units' drawn marks before a frame's unit passes.
    virtual void ClearMarks();
    // Draws the unit (it decides itself whether it touches a dirty cell).
    virtual void Draw(int unitId);
    // Places the labels the units show in the view, once a frame before the
    // tiles are drawn (moved labels mark their cells for redrawing).
    virtual void LayOutLabels();
    // Writes the labels the drawn units asked for, over every unit and effect.
    virtual void DrawLabels();
    virtual bool IsVisibleTo(int unitId, int player) const;
    virtual void RevealTo(int unitId, int player);
    virtual bool IsStealthed(int unitId) const;
    virtual bool IsSelected(int unitId) const;
    virtual int Owner(int unitId) const;
    virtual int Footprint(int unitId) const;
    // The 16-bit colour of a player on the minimap.
    virtual uint16_t PlayerColour(int player) const;
    // The local player's current unit draws its path (Shift held).
    virtual void DrawLocalPath();
    // The cell the unit stands on, whether it flies above the terrain and
    // how far it sees: line of sight between units (CMap::LineOfSightUnits).
    virtual MapPoint Cell(int unitId) const;
    virtual bool IsAirborne(int unitId) const;
    virtual int ViewRange(int unitId) const;
};
// nullptr restores the default layer.  The layer is not owned.
void SetMapUnitLayer(MapUnitLayer* layer);
MapUnitLayer& GetMapUnitLayer();

// ---------------------------------------------------------------- effects

// Effects by slot (1..255 low plane, 257..511 high plane).  The base class
// draws nothing; the default layer is the game's, the effect list's own
// (EffectDrawLayer in effects/effect.h), installed at start-up.
class MapEffectLayer {
public:
    virtual ~MapEffectLayer() = default;
    virtual void ClearDrawnFlags() {}
    virtual void Draw(int /*slot*/) {}
};
// nullptr restores the default layer.  The layer is not owned.
void SetMapEffectLayer(MapEffectLayer* layer);
MapEffectLayer& GetMapEffectLayer();

// The game's unit and effect layers, which the defaults above pass to;
// installed once by the shell at start-up, never owned.
void InstallGameMapLayers(MapUnitLayer* units, MapEffectLayer* effects);

// ---------------------------------------------------------------- scrolling

// Where a one-axis scroll moves the picture of the view.  Windowed (no page
// flipping): one overlapping copy within the back buffer, and the moved
// rectangle is marked with the redraw bit that the next frame does not paint,
// so that the presentation copies it to the screen without the tile pass
// drawing it again.  Page flipping: the moved
// part is copied from the front surface into the back buffer, `present`
// shows the frame, and the view is copied from the front surface into the
// back buffer again so that both surfaces hold the moved picture.  Without
// a back buffer (the default) a scroll marks the whole view for redraw.
struct MapScrollTarget {
    plat::Surface* back = nullptr;
    plat::Surface* front = nullptr;  // page flipping only
    bool pageFlipping = false;
    void (*present)() = nullptr;     // page flipping: render and flip one frame
    // Called at the start of every scroll by cells (the view takes its
    // current pointer point as the remembered one).
    void (*beforeScroll)() = nullptr;
};
void SetMapScrollTarget(const MapScrollTarget& target);
const MapScrollTarget& GetMapScrollTarget();

// ---------------------------------------------------------------- helpers

// Edge code of cell (x, y) for one flag bit by the corner rule: bit 1
// top-left, 2 top-right, 4 bottom-left, 8 bottom-right set when the cell and
// the three other cells sharing that corner all carry `bit` (neighbours off
// the battlefield read as the nearest cell inside it).
int MapCornerCode(const CMap& map, int x, int y, int bit);

// Where a sound at map pixel (x, y) is heard: attenuation (hundredths of a
// decibel, <= 0) and pan grow with the point's distance from the centre of
// the 640 x 480 screen, dx = (screen x - 320) x 500 / 640 and dy = (screen y
// - 240) x 500 / 480: attenuation -(|dx| + |dy|), pan dx x 5.
struct MapSoundPlace {
    int attenuation = 0;
    int pan = 0;
};
MapSoundPlace MapSoundPlaceAt(int x, int y);

// ---------------------------------------------------------------- input

// Direction of edge scrolling for a pointer at (x, y) on the 640 x 480
// screen: x -1 at x <= 1, +1 at x > 637, else 0; y likewise with 1 and 477.
MapPoint EdgeScrollDirection(int x, int y);

// The view's edge scrolling.  Every pointer move remembers the direction
// (none while a left drag is held) and, when it is not none and scrolling is
// allowed (full screen, or the control panel not animating), scrolls g_map
// by it at once; the scroll tick (every 33 ms) scrolls by the remembered
// direction again: (dx, dy) when dx is not 0, else (0, dy).
void MapPointerMoved(int x, int y, bool leftDrag, bool allowed);
void MapScrollTick(bool allowed);
MapPoint MapEdgeScrollDirection();  // the remembered direction

// Virtual-key codes of the arrow keys.
enum : int { kKeyLeft = 0x25, kKeyUp = 0x26, kKeyRight = 0x27, kKeyDown = 0x28 };
// An arrow key scrolls g_map by one cell in its direction (CMap::ScrollBy);
// 1 when the key was an arrow key, else 0 (nothing happens).
int ScrollMapForKey(int virtualKey);
