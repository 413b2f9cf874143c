// The battle picture: the terrain of the main view painted cell by cell into
// the locked surface, in layers (tiles with their shroud and fog edges, ground
// items, the tops of tall tiles, ground units, effects, items above units,
// air units, the current unit's path), for the battle and for the editor.
//
// Only tiles are painted selectively, in the cells that carry the frame's
// redraw bit; units and effects are offered every visible cell and decide for
// themselves whether they need drawing.

#include <algorithm>

#include "battlefield/map_draw.h"
#include "battlefield/terrain_set.h"
#include "battlefield/view.h"
#include "engine/draw16.h"
#include "engine/palette.h"
#include "engine/pix.h"

namespace {
using mapdraw::SavedClip;
using mapdraw::SetClip;

// The 16-bit colour tables of the terrain in this battle.  The shade level
// comes from the battle file; only levels 0 and 1 have a fogged copy two
// steps further down, so any other level is limited to that range.
struct TerrainTables {
    const uint16_t* tileNormal;
    const uint16_t* tileFogged;
    const uint16_t* itemNormal;
    const uint16_t* itemFogged;
    const uint16_t* itemOwn;
};

TerrainTables MakeTables(int shadeLevel)
{
    const TerrainSet& ts = g_terrainSet;
    const int k = std::clamp(shadeLevel, 0, kTerrainShadeCount - 3);
    return TerrainTables{ts.m_tileShades[k].m_pixels, ts.m_tileShades[k + 2].m_pixels,
                         ts.m_itemShades[k].m_pixels, ts.m_itemShades[k + 2].m_pixels,
                         ts.m_itemPal.m_pixels};
}

const CTerrainTile& TileOf(int code)
{
    return g_terrainSet.m_tiles[(code >= 0 && code < kTerrainTileCount) ? code : 0];
}

// The range of visible cells, limited to the planes.
struct ViewCells {
    int x0, y0, x1, y1;  // exclusive ends
};

ViewCells VisibleCells(const CMap& m)
{
    return ViewCells{m.m_scrollX, m.m_scrollY, std::min(m.m_scrollX + m.m_viewCols, kMapMaxCells),
                     std::min(m.m_scrollY + m.m_viewRows, kMapMaxCells)};
}

// Calls fn(x, y, screenX, screenY) for every visible cell, row by row.
template <typename Fn>
void ForEachVisibleCell(const CMap& m, Fn fn)
{
    const ViewCells v = VisibleCells(m);
    for (int y = v.y0; y < v.y1; ++y) {
        const int sy = m.m_viewTop + kCellPixels * (y - m.m_scrollY);
        for (int x = v.x0; x < v.x1; ++x) fn(x, y, m.m_viewLeft + kCellPixels * (x - m.m_scrollX), sy);
    }
}

// A terrain item in the battle: in its own draw mode with the unshaded
// palette, else plainly with the normal or fogged table.
void DrawItem(const CTerrainItemTile& item, int sx, int sy, bool fogged, const TerrainTables& t)
{
    if (item.m_drawMode != 0)
        item.m_pix.Draw(sx, sy, t.itemOwn, item.m_drawMode);
    else
        item.m_pix.Draw(sx, sy, fogged ? t.itemFogged : t.itemNormal, 0);
}

// A terrain item in the editor.
void DrawEditorItem(const CTerrainItemTile& item, int sx, int sy, const TerrainTables& t)
{
    if (item.m_drawMode != 0)
        item.m_pix.Draw(sx, sy, t.itemOwn, item.m_drawMode);
    else
        item.m_pix.Draw(sx, sy, t.itemNormal, 0);
}

// Mode of a tall tile's top: its own, or 14 (colour 0 left untouched).
int TopMode(const CTerrainTile& tile) { return tile.m_drawMode ? tile.m_drawMode : 14; }

// The code of the top drawn over (x, y): the tall tile below minus 28, or 0
// (none; also in the battlefield's last row).
int TallTopCode(const CMap& m, int x, int y)
{
    if (y + 1 >= m.m_height || y + 1 >= kMapMaxCells) return 0;
    const int below = m.m_tiles[MapIndex(x, y + 1)];
    return CMap::IsTallTile(below) ? below - kTilesPerGroup : 0;
}

// Steps 1 and 3 of the redraw mask handling: with page flipping the mask
// is toggled before the tile pass and its new value is the bit cleared after
// the frame; without, nothing is cleared and the mask toggles after the pass.
int BeginFrameMask(CMap& m, int pageFlipping)
{
    if (!pageFlipping) return 0;
    m.m_redrawMask = CELL_REDRAW_BOTH - m.m_redrawMask;
    return m.m_redrawMask;
}

void EndTilePass(CMap& m, int pageFlipping)
{
    if (!pageFlipping) m.m_redrawMask = CELL_REDRAW_BOTH - m.m_redrawMask;
    const MapRect v = m.GetViewRect();
    SetClip(v.left, v.top, v.right - 1, v.bottom - 1);
}

// The unit and effect layers, the overlay, the path and, over them all,
// the units' labels: steps shared by the battle and the editor.  `hiddenAt(x, y)` tells whether a cell shows
// nothing of units, effects and overlay items (full shroud in battle).
template <typename Hidden, typename Overlay>
void DrawUpperLayers(CMap& m, int clearBit, const MapDrawContext& ctx, bool testVisibility, Hidden hiddenAt,
                     Overlay overlay)
{
    MapUnitLayer& units = GetMapUnitLayer();
    MapEffectLayer& effects = GetMapEffectLayer();
    const auto unitShows = [&](int id) { return !testVisibility || units.IsVisibleTo(id, ctx.localPlayer); };

    units.ClearMarks();
    ForEachVisibleCell(m, [&](int x, int y, int, int) {
        if (hiddenAt(x, y)) return;
        const int id = m.m_groundUnits[MapIndex(x, y)];
        if (id && unitShows(id)) units.Draw(id);
    });

    effects.ClearDrawnFlags();
    ForEachVisibleCell(m, [&](int x, int y, int, int) {
        if (hiddenAt(x, y)) return;
        if (int high = m.GetHighEffect(x, y)) effects.Draw(high);
        if (int low = m.m_lowEffects[MapIndex(x, y)]) effects.Draw(low);
    });

    const uint8_t keep = static_cast<uint8_t>(~clearBit);
    ForEachVisibleCell(m, [&](int x, int y, int sx, int sy) {
        const int i = MapIndex(x, y);
        if (!hiddenAt(x, y)) {
            overlay(x, y, sx, sy);
            const int air = m.m_airUnits[i];
            if (air && unitShows(air)) units.Draw(air);
        }
        m.m_cellFlags[i] &= keep;
    });

    if (ctx.shiftDown) units.DrawLocalPath();
    units.DrawLabels();
}

}  // namespace

void CMap::DrawTerrain(int pageFlipping)
{
    if (m_width == 0 || !g_drawState.surface) return;
    SavedClip saved;
    const MapDrawContext ctx = GetMapDrawContext();
    GetMapUnitLayer().LayOutLabels();
    const TerrainTables t = MakeTables(ctx.shadeLevel);
    const CPix* gradients = g_terrainSet.m_gradients;
    const int fogMask = ctx.fogOn ? 0x0F : 0;
    const int shroudShift = ctx.shroudOn ? 4 : 8;  // e >> 8 is 0: shroud off

    const int clearBit = BeginFrameMask(*this, pageFlipping);
    const uint8_t drawBit = static_cast<uint8_t>(m_redrawMask);

    // Tiles, ground items and the tops of tall tiles in the dirty cells.
    ForEachVisibleCell(*this, [&](int x, int y, int sx, int sy) {
        const int i = MapIndex(x, y);
        if (!(m_cellFlags[i] & drawBit)) return;
        const int e = m_edges[i];
        const int f = e & fogMask, s = e >> shroudShift;
        const int code = m_tiles[i];
        if (s == 15 || code == 0 || code >= kTerrainTileCount) {
            CDraw16::FillRect(sx, sy, kCellPixels, kCellPixels, g_colorBlack);
            return;
        }
        const CTerrainTile& tile = g_terrainSet.m_tiles[code];
        if (e == 0 || e == 15)
            tile.m_pix.Draw(sx, sy, f ? t.tileFogged : t.tileNormal, tile.m_drawMode);
        else if (!DrawMaskedPix(sx, sy, 0, &tile.m_pix, t.tileNormal, t.tileFogged, &gradients[f], &gradients[s]))
            tile.m_pix.Draw(sx, sy, f ? t.tileFogged : t.tileNormal, tile.m_drawMode);  // set without gradients

        const CTerrainItemTile& item = g_terrainSet.m_items[m_items[i]];
        if (m_items[i] && !(m_cellFlags[i] & CELL_ITEM_HIDDEN) && !(item.m_kind & ITEM_ABOVE_UNITS))
            DrawItem(item, sx, sy, f != 0, t);

        if (int top = TallTopCode(*this, x, y)) {
            const CTerrainTile& tt = TileOf(top);
            if (e == 0)
                tt.m_pix.Draw(sx, sy, t.tileNormal, TopMode(tt));
            else if (!DrawMaskedPix(sx, sy, 14, &tt.m_pix, t.tileNormal, t.tileFogged, &gradients[f], &gradients[s]))
                tt.m_pix.Draw(sx, sy, f ? t.tileFogged : t.tileNormal, TopMode(tt));
        }
    });

    EndTilePass(*this, pageFlipping);
    DrawUpperLayers(
        *this, clearBit, ctx, true, [&](int x, int y) { return (m_edges[MapIndex(x, y)] >> shroudShift) == 15; },
        [&](int x, int y, int sx, int sy) {
            const int i = MapIndex(x, y);
            const CTerrainItemTile& item = g_terrainSet.m_items[m_items[i]];
            if (m_items[i] && (item.m_kind & ITEM_ABOVE_UNITS) && !(m_cellFlags[i] & CELL_ITEM_HIDDEN))
                DrawItem(item, sx, sy, (m_cellFlags[i] & CELL_FOG) != 0, t);
        });
}

void CMap::DrawDirtyTerrain(int pageFlipping)
{
    if (m_width == 0 || !g_drawState.surface) return;
    SavedClip saved;
    const MapDrawContext ctx = GetMapDrawContext();
    GetMapUnitLayer().LayOutLabels();
    const TerrainTables t = MakeTables(ctx.shadeLevel);

    const int clearBit = BeginFrameMask(*this, pageFlipping);
    const uint8_t drawBit = static_cast<uint8_t>(m_redrawMask);

    ForEachVisibleCell(*this, [&](int x, int y, int sx, int sy) {
        const int i = MapIndex(x, y);
        if (!(m_cellFlags[i] & drawBit)) return;
        const CTerrainTile& tile = TileOf(m_tiles[i]);
        tile.m_pix.Draw(sx, sy, t.tileNormal, tile.m_drawMode);
        const CTerrainItemTile& item = g_terrainSet.m_items[m_items[i]];
        if (m_items[i] && !(item.m_kind & ITEM_ABOVE_UNITS)) DrawEditorItem(item, sx, sy, t);
        if (int top = TallTopCode(*this, x, y)) {
            const CTerrainTile& tt = TileOf(top);
            tt.m_pix.Draw(sx, sy, t.tileNormal, TopMode(tt));
        }
    });

    EndTilePass(*this, pageFlipping);
    DrawUpperLayers(
        *this, clearBit, ctx, false, [](int, int) { return false; },
        [&](int x, int y, int sx, int sy) {
            const int i = MapIndex(x, y);
            const CTerrainItemTile& item = g_terrainSet.m_items[m_items[i]];
            if (m_items[i] && (item.m_kind & ITEM_ABOVE_UNITS)) DrawEditorItem(item, sx, sy, t);
        });
}
