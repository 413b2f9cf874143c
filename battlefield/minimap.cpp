// The minimaps: one pixel per cell, with the units in their owners' colours
// and a frame for the main view.  The battle's minimap hides what the local
// player has not seen; the editor's shows everything.

#include "battlefield/map_draw.h"
#include "battlefield/terrain_set.h"
#include "battlefield/view.h"
#include "engine/palette.h"

namespace {

using mapdraw::SavedClip;
using mapdraw::SetClip;

// The control panel's screen position and the minimap square inside it.
constexpr int kPanelTop = 384;
constexpr int kPanelMiniLeft = 564;
constexpr int kPanelMiniTop = 16;
constexpr int kPanelMiniSide = 68;

// About three quarters of a colour, channel by channel.
uint16_t Darken(uint16_t colour)
{
    uint32_t out = 0;
    for (const PixelChannel* ch : {&g_pixelFormat.red, &g_pixelFormat.green, &g_pixelFormat.blue}) {
        const uint32_t v = colour & ch->mask;
        out |= (v - (v >> 2)) & ch->mask;
    }
    return static_cast<uint16_t>(out);
}

bool InClip(int x, int y)
{
    return x >= g_drawState.clipLeft && x <= g_drawState.clipRight && y >= g_drawState.clipTop &&
           y <= g_drawState.clipBottom;
}

void Plot(int x, int y, uint16_t colour)
{
    if (!InClip(x, y)) return;
    uint16_t* row = g_drawState.rowOffsets ? g_drawState.surface + g_drawState.rowOffsets[y]
                                           : g_drawState.surface + y * g_drawState.pitch;
    row[x] = colour;
}

// The colour of the cell's ground: its tile's, or its item's when that has one.
uint16_t GroundColour(const CMap& m, int i)
{
    const int code = m.m_tiles[i];
    uint16_t c = g_terrainSet.m_tiles[(code >= 0 && code < kTerrainTileCount) ? code : 0].m_colour;
    if (m.m_items[i]) {
        const uint16_t itemColour = g_terrainSet.m_items[m.m_items[i]].m_colour;
        if (itemColour) c = itemColour;
    }
    return c;
}

// The shared walk of both minimaps.  battle = true applies shroud, fog and
// the visibility and stealth tests for the local player.
void DrawMinimapPass(CMap& m, bool battle)
{
    if (m.m_width == 0 || !g_drawState.surface || m.m_miniWidth < 2 || m.m_miniHeight < 2) return;
    SavedClip saved;
    const MapDrawContext ctx = GetMapDrawContext();
    MapUnitLayer& units = GetMapUnitLayer();

    MapRect mini = m.GetMinimapRect();
    if (ctx.panelShown) {
        mini.top += kPanelTop;
        mini.bottom += kPanelTop;
    }
    m.InvalidateViewRect(mini, m.m_redrawMask);

    const int left = m.m_miniLeft, top = m.m_miniTop, w = m.m_miniWidth, h = m.m_miniHeight;
    if (ctx.panelShown) {
        SetClip(kPanelMiniLeft, kPanelMiniTop, kPanelMiniLeft + kPanelMiniSide - 1, kPanelMiniTop + kPanelMiniSide - 1);
        CDraw16::FillRect(kPanelMiniLeft, kPanelMiniTop, kPanelMiniSide, kPanelMiniSide, g_colorBlack);
    } else {
        SetClip(left, top, left + w - 1, top + h - 1);
    }

    // A unit shows when it is not a stealthed enemy and the local player
    // sees it (battle only).
    const auto shows = [&](int id) {
        if (!battle) return true;
        if (units.IsStealthed(id) && units.Owner(id) != ctx.localPlayer) return false;
        return units.IsVisibleTo(id, ctx.localPlayer);
    };

    const int x1 = std::min(m.m_miniOriginX + w - 1, kMapMaxCells);
    const int y1 = std::min(m.m_miniOriginY + h - 1, kMapMaxCells);
    for (int y = m.m_miniOriginY; y < y1; ++y) {
        for (int x = m.m_miniOriginX; x < x1; ++x) {
            const int px = left + 1 + x - m.m_miniOriginX, py = top + 1 + y - m.m_miniOriginY;
            const int i = MapIndex(x, y);
            const uint8_t flags = m.m_cellFlags[i];
            if (battle && (flags & CELL_SHROUD)) {
                Plot(px, py, g_colorBlack);
                continue;
            }
            uint16_t colour = GroundColour(m, i);
            if (battle && (flags & CELL_FOG)) colour = Darken(colour);

            const int air = m.m_airUnits[i], ground = m.m_groundUnits[i];
            if (air && shows(air)) {
                colour = units.IsSelected(air) ? g_colorWhite : units.PlayerColour(units.Owner(air));
            } else if (!air && ground && shows(ground)) {
                // In battle only the local player's selection shows white.
                const bool white =
                    units.IsSelected(ground) && (!battle || units.Owner(ground) == ctx.localPlayer);
                colour = white ? g_colorWhite : units.PlayerColour(units.Owner(ground));
                if (units.Footprint(ground) < 16) {  // a small unit shows as 2 x 2 pixels
                    Plot(px - 1, py, colour);
                    Plot(px, py - 1, colour);
                    Plot(px - 1, py - 1, colour);
                }
            }
            Plot(px, py, colour);
        }
    }

    if (!ctx.panelShown) CDraw16::FrameRect(left, top, w, h, (battle && ctx.shroudOn) ? g_colorGrey : g_colorBlack);
    CDraw16::FrameRect(left + m.m_scrollX - m.m_miniOriginX, top + m.m_scrollY - m.m_miniOriginY, m.m_viewCols,
                       m.m_viewRows, g_colorWhite);
}

}  // namespace

void CMap::DrawMinimap() { DrawMinimapPass(*this, true); }

void CMap::DrawMinimapCells() { DrawMinimapPass(*this, false); }
