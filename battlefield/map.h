// The battlefield grid: one global CMap (g_map) of at most 128 x 128 cells of
// 32 x 32 pixels.  Every cell has a ground tile code and a set of byte planes
// (terrain item, cell flags, shroud edge codes, ground unit, high effect, low
// effect, air unit).  Units, effects, the path finder, the renderer, the battle
// document and the editor read and write the planes directly by cell index.
//
// Plane layout: every plane has 128 x 128 entries indexed x * 128 + y
// (column-major), whatever the battlefield's size; only cells x < width and
// y < height are in use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/archive.h"

constexpr int kMapMaxCells = 128;                        // cells per side
constexpr int kMapPlaneSize = kMapMaxCells * kMapMaxCells; // entries per plane
constexpr int kCellPixels = 32;                          // pixels per cell side
constexpr int kCellShift = 5;                            // pixel >> 5 = cell

// Cell index of (x, y) into every plane.
constexpr int MapIndex(int x, int y) { return x * kMapMaxCells + y; }

// Cell flag bits.
enum : uint8_t {
    CELL_FOG = 0x01,          // not seen at present by the local player
    CELL_SHROUD = 0x02,       // never seen by the local player
    CELL_REDRAW_A = 0x08,     // redraw in the first of the two alternating frames
    CELL_REDRAW_B = 0x10,     // redraw in the second
    CELL_REDRAW_BOTH = 0x18,
    CELL_ITEM_HIDDEN = 0x20,  // the cell's terrain item is not drawn
    CELL_CHAIN_MARK = 0x40,   // temporary mark of the item trigger chain / wall joints
};

// Tile code arithmetic: groups of 28 codes, 14 left/right pairs a group.
constexpr int kTilesPerGroup = 28;
constexpr int kTileCodeCount = 600;      // codes 0..599 (0 = no tile)
constexpr int kTallTileFirst = 253;      // tall tiles (groups 9..11) cover the
constexpr int kTallTileLast = 336;       // cell above with code - 28

// Movement mode of flying units (CUnit::GetMoveMode).
constexpr int kMoveModeFlight = 5;
// Flying units count as airborne (air plane) from this speed on.
constexpr float kAirborneSpeed = 96.0f;

// Rectangle (left, top, right, bottom); for the grid operations in map pixels
// with right and bottom inclusive (they are turned into cells with >> 5).
struct MapRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

struct MapPoint {
    int x = 0, y = 0;
};

// What the grid needs to know of a unit, supplied by the unit table while it
// exists.  Asking without a provider stops the program with a message.
struct MapUnitMotion {
    int moveMode = 0;
    float speed = 0.0f;
};
using MapUnitMotionFn = MapUnitMotion (*)(int unitId);
// Installs fn (nullptr: none) and returns the provider it replaces.
MapUnitMotionFn SetMapUnitMotionProvider(MapUnitMotionFn fn);
MapUnitMotion GetMapUnitMotion(int unitId);
// Move mode 5 and speed >= 96.
bool IsUnitAirborne(int unitId);

// Battle settings that decide how the loaded cell flags are rebuilt: supplied by
// the battle document (which installs the provider when it is created).  A
// grid loaded with no provider installed stops the program: there is no
// default that would not lose the battle's shroud and fog.
struct MapLoadContext {
    bool settingsStored = false;  // battle document flag 0x01
    bool joiningClient = false;   // game mode 1
    bool shroudOn = false;        // battle settings flag 0x10
    bool fogOn = false;           // battle settings flag 0x20
    // Only looked at (a file checked before it is installed): the terrain
    // set stays as it is whatever set the grid names.
    bool keepTerrainSet = false;
};
using MapLoadContextFn = MapLoadContext (*)();
// Returns the provider it replaces, so that a test can put it back.
MapLoadContextFn SetMapLoadContextProvider(MapLoadContextFn fn);

class CMap : public CObject {
    DECLARE_SERIAL(CMap)
public:
    CMap();
    ~CMap() override;
    CMap(const CMap&) = delete;
    CMap& operator=(const CMap&) = delete;

    // ---- Header ----
    std::string m_setName;        // terrain set the codes refer to
    int m_viewLeft = 0;           // screen position of the main view (pixels)
    int m_viewTop = 0;
    int m_viewCols = 20;          // main view size in whole cells
    int m_viewRows = 15;
    int m_scrollX = 0;            // first visible column and row
    int m_scrollY = 0;
    int m_scrollXPx = 0;          // the same in pixels (scroll * 32)
    int m_scrollYPx = 0;
    int m_miniLeft = 0;           // minimap screen rectangle (one pixel a cell)
    int m_miniTop = 0;
    int m_miniWidth = 0;
    int m_miniHeight = 0;
    int m_miniOriginX = 0;        // first cell shown in the minimap
    int m_miniOriginY = 0;
    int m_width = 0;              // battlefield size in cells, 0..128 (0 = none)
    int m_height = 0;
    int m_redrawMask = CELL_REDRAW_A;  // redraw bit of the current frame (8 or 16)

    // ---- Planes (index MapIndex(x, y)) ----
    uint16_t m_tiles[kMapPlaneSize];      // tile code, 0 = none
    uint8_t m_items[kMapPlaneSize];       // terrain item number, 0 = none
    uint8_t m_cellFlags[kMapPlaneSize];   // CELL_* bits
    uint8_t m_edges[kMapPlaneSize];       // shroud and fog edge codes (never saved)
    uint8_t m_groundUnits[kMapPlaneSize]; // ground unit id, 0 = none
    uint8_t m_highEffects[kMapPlaneSize]; // effect slot - 256 (slots 257..511), 0 = none
    uint8_t m_lowEffects[kMapPlaneSize];  // effect slot 1..255, 0 = none
    uint8_t m_airUnits[kMapPlaneSize];    // airborne unit id, 0 = none

    // ---- Cell access ----
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    const std::string& GetSetName() const { return m_setName; }
    // Cell inside the used battlefield (0 <= x < width, 0 <= y < height).
    bool IsInside(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }
    // Cell inside the 128 x 128 planes.
    static bool IsInPlanes(int x, int y) {
        return x >= 0 && y >= 0 && x < kMapMaxCells && y < kMapMaxCells;
    }
    // Plane readers; cells outside the planes read as 0.
    int GetTile(int x, int y) const { return IsInPlanes(x, y) ? m_tiles[MapIndex(x, y)] : 0; }
    int GetItem(int x, int y) const { return IsInPlanes(x, y) ? m_items[MapIndex(x, y)] : 0; }
    int GetCellFlags(int x, int y) const { return IsInPlanes(x, y) ? m_cellFlags[MapIndex(x, y)] : 0; }
    int GetGroundUnit(int x, int y) const { return IsInPlanes(x, y) ? m_groundUnits[MapIndex(x, y)] : 0; }
    int GetAirUnit(int x, int y) const { return IsInPlanes(x, y) ? m_airUnits[MapIndex(x, y)] : 0; }
    int GetLowEffect(int x, int y) const { return IsInPlanes(x, y) ? m_lowEffects[MapIndex(x, y)] : 0; }
    // The effect slot id (257..511) of the cell's high effect, 0 = none.
    int GetHighEffect(int x, int y) const {
        if (!IsInPlanes(x, y)) return 0;
        int v = m_highEffects[MapIndex(x, y)];
        return v ? v + 256 : 0;
    }
    // The tile that stands for the cell in cost, sight and drawing: a cell whose
    // lower neighbour holds a tall tile (253..336) reads that code minus 28; the
    // battlefield's last row always reads its own code.
    int GetEffectiveTile(int x, int y) const;

    // ---- Tile codes ----
    // Group (c - 1) / 28 and variant ((c - 1) % 28 >> 1) + 1; code 0 (and
    // anything below 1) gives group 0, variant 0.
    static void DecodeTile(int code, int* group, int* variant);
    // Code of the left half (right = false) or right half of a variant pair.
    static int EncodeTile(int group, int variant, bool right) {
        return group * kTilesPerGroup + variant * 2 - 1 + (right ? 1 : 0);
    }
    static bool IsTallTile(int code) { return code >= kTallTileFirst && code <= kTallTileLast; }

    // ---- Planes and flags ----
    void ClearPlanes();                 // zeroes the tile plane and every byte plane
    void ClearCellFlags(int bits);      // clears bits in all 128 x 128 cells
    void SetCellFlags(int bits);        // ORs bits (0 = redraw mask) into every cell
    MapRect ToCellRect(const MapRect& pixelRect) const;
    void InvalidateRect(const MapRect& pixelRect, int mask = 0);
    int RectHasFlags(const MapRect& pixelRect, int mask = 0) const;
    // Marks one cell for redraw (both frames when mask is 0x18).
    void InvalidateCell(int x, int y, int mask = 0);

    // ---- Occupancy ----
    // x, y in cells for the single-cell operations.
    void PlaceUnit(int x, int y, int unitId);
    void RemoveUnit(int x, int y, int unitId);
    void PlaceUnitRect(const MapRect& pixelRect, int unitId);
    void PlaceUnitRect(int left, int top, int right, int bottom, int unitId) {
        PlaceUnitRect(MapRect{left, top, right, bottom}, unitId);
    }
    void RemoveUnitRect(const MapRect& pixelRect, int unitId);
    void RemoveUnitRect(int left, int top, int right, int bottom, int unitId) {
        RemoveUnitRect(MapRect{left, top, right, bottom}, unitId);
    }
    // slot 1..255: low plane, only into empty cells; 257..511: high plane as
    // slot - 256, overwriting.  Other slots are ignored.
    void PlaceEffectRect(const MapRect& pixelRect, int slot);
    void RemoveEffectRect(const MapRect& pixelRect, int slot);

    // ---- Battle file and network ----
    // The grid section of a battle file (loads only at archive version 1).
    void Serialize(CArchive& ar) override;
    // Grid packet (network message type 3); 1 on success, 0 on a malformed
    // packet, which leaves the grid unchanged.  The packet's archive version
    // becomes g_archiveVersion; a version other than 1 loads nothing and
    // gives 1.  Bytes after the stored data are ignored.
    int LoadFromPacket(const uint8_t* packet, size_t length);
    // Builds a grid packet (header bytes left 0 for the session to fill).
    // compress = true packs the data when that makes it smaller.
    std::string BuildPacket(bool compress = true) const;

    // ---- View, scrolling, shroud and minimap (view module) ----
    void SetViewRect(const MapRect& screenRect);
    MapRect GetViewRect() const;
    void SetMinimapRect(const MapRect& screenRect);
    MapRect GetMinimapRect() const;
    MapPoint MinimapToMapPoint(int sx, int sy) const;
    int CenterOnMinimapPoint(int sx, int sy);
    int ScrollTo(int x, int y);
    int ScrollBy(int dx, int dy);
    void ReapplyScroll();
    void InvalidateViewRect(const MapRect& screenRect, int mask = 0);
    int ViewRectHasFlags(const MapRect& screenRect, int mask = 0) const;
    void UpdateShroudEdges();
    void RevealCircle(int x, int y, int radius, int unitId);
    void SpotUnitsInCircle(int x, int y, int radius, int unitId);
    // The sight circles of one periodic pass: BeginSightPass notes which
    // cells hold units and low effects, and until EndSightPass a circle away
    // from smoke visits only those cells and clears the hidden bits a column
    // at a time, with the result of the cell-by-cell walk.  Revealing a unit
    // must leave the planes as they are, but for the unsettled units: a
    // circle that may reveal one of them takes the walk, and the cells are
    // noted again after it.  With `fogAgain` every cell goes back into the
    // fog first, as FogAgain does.  The hidden bits the circles clear (and
    // the fog put back) may reach the cells only at EndSightPass, in one
    // pass over the planes; they come out as circle by circle.
    void BeginSightPass(std::span<const int> unsettledUnits = {}, bool fogAgain = false);
    void EndSightPass();
    // Every cell out of the fog goes back into it and is drawn again.
    void FogAgain();

    // ---- Drawing (terrain renderer) ----
    void DrawTerrain(int pageFlipping);
    void DrawDirtyTerrain(int pageFlipping);
    void DrawMinimap();
    void DrawMinimapCells();

    // ---- Movement cost and line of sight ----
    int GetMoveCost(int x, int y, int mode, int unitId) const;
    int IsUnitRectFree(const MapRect& pixelRect, int mode, int unitId) const;
    int HasLineOfSight(int& x0, int& y0, int x1, int y1, int range, int height) const;
    int LineOfSightUnits(int viewerId, int targetId) const;

    // ---- Terrain items and painting ----
    void SetItem(int x, int y, int item, int withCompanions);
    void FixTilesAround(int x, int y, int itemCode, int redraw);

    // ---- Terrain painting and stamps (battlefield/terrain_paint.h) ----
    // Paints group 14..19 at the corner point (x rounded down to even, y) and
    // rewrites the four pairs around it; variant 0 = random full variants.
    void PaintBrush(int x, int y, int group, int variant);
    // Writes one tile pair (x unchanged, cells outside the battlefield skipped).
    void SetTilePair(int x, int y, int variant, int group);
    void FillCircleRandomVariant(int x, int y, int radius, int group);
    void StampShape1000(int x, int y);  // ramp into the lower edge of a mesa
    void StampShape1001(int x, int y);  // ramp into the upper edge of a mesa
    void StampShape1002(int x, int y);  // second look of the lower-edge ramp
    void StampShape1003(int x, int y);  // river crossing, falling diagonal
    void StampShape1004(int x, int y);  // river crossing, rising diagonal
    void StampShapeSet(int x, int y, int variant);  // road piece 11..14

    // ---- Random terrain features (battlefield/terrain_features.cpp) ----
    void ScatterPickups(int count);
    void ScatterCraters(int count);
    void ScatterHazards(int count);
    void ScatterOre(int count);
    void PlantPatch(int x, int y, int size);
    void PlantShores();
    void PaintRiver(int x, int y, int dx, int dy, int plantStart, int plantEnd);
    void PaintRoadCell(int x, int y, int direction);
    void DecorateRoadEnd(int x, int y, int size);
    void PaintRoad(int x, int y, int dx, int dy, int decorateFirst, int decorateAtStop);
    void PaintMesaShape(int x, int y, int shape);
    int FindNearestRoadPiece(int x, int y, int* variant) const;
    void FindOpenGround(int* x, int* y) const;
    int CheckRoadStart(int x, int y, int dx, int dy, int length) const;

    // ---- Random battlefield (battlefield/map_generator.cpp) ----
    void GenerateRandom(int rivers, int mesas, int roads, int goodies, int craters, int hazards,
                        int ore, int plants, int rocks);

private:
    // The grid section without the archive version test (shared by the
    // battle file and the packet).
    void LoadSection(CArchive& ar);
    void StoreSection(CArchive& ar) const;
    void AfterLoad(const std::string& previousSetName);
    void TriggerItemAt(int x, int y, int unitId, bool airborne);
    bool SightCircleByColumns(int x, int y, int radius, int unitId, bool reveal);
    void NoteSightCells();
    void NoteSightCellsAgainIfAsked();
    // Puts the fog put back and the bits cleared so far into the cells.
    void ApplySightClears();

    // What the last edge pass started from and left: the fog and shroud bits
    // of every cell it was given, those it cleared, the edge codes it left
    // and the battlefield's size (-1 before the first pass).  A pass works
    // out again only the cells whose corner codes can have changed since.
    uint8_t m_edgePassFlags[kMapPlaneSize];
    uint8_t m_edgePassCleared[kMapPlaneSize];
    uint8_t m_edgePassCodes[kMapPlaneSize];
    int m_edgePassWidth = -1;
    int m_edgePassHeight = -1;

    // Within a sight pass: the cells holding a unit (ground or airborne) and
    // those holding an unsettled unit, column by column as bits in four words
    // (rows -64..-1 and 128..191 are none), the unsettled unit ids, whether
    // a cell without an effect conceals, and whether the cells must be noted
    // again.
    bool m_sightPass = false;
    bool m_sightEmptyConceals = false;
    bool m_sightAnyUnsettled = false;
    bool m_sightNoteAgain = false;
    bool m_sightUnsettled[256];
    uint64_t m_sightUnsettledCells[kMapMaxCells][4];
    // Per unit id, as player bits: seen by the player in this pass (it was
    // visible to the player or a circle revealed it), revealed by a circle.
    uint8_t m_sightSeen[256];
    uint8_t m_sightRevealed[256];
    uint64_t m_sightUnits[kMapMaxCells][4];
    // Per player 1..8 (a bit of m_sightPendingReady each, set when the
    // player's first circle copies m_sightUnits): the cells holding a unit
    // still to be asked about, their ground unit not yet seen or their
    // airborne unit not yet revealed by the player in this pass.
    uint8_t m_sightPendingReady = 0;
    uint64_t m_sightPending[8][kMapMaxCells][4];
    // The cells whose low effect conceals (smoke), and the columns holding
    // any, a bit each (as m_sightClearColumns).
    uint64_t m_sightSmoke[kMapMaxCells][4];
    uint64_t m_sightSmokeColumns[3];
    // Not yet in the cells: whether every cell goes back into the fog, the
    // cells whose fog and shroud are cleared and those whose shroud alone
    // is (column by column in the same four words), and the columns
    // holding any (0..127; the third word only takes what spills over).
    bool m_sightFogAgain = false;
    uint64_t m_sightClearHidden[kMapMaxCells][4];
    uint64_t m_sightClearShroud[kMapMaxCells][4];
    uint64_t m_sightClearColumns[3];
};

// The one battlefield grid.
extern CMap g_map;
