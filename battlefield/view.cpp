// The main view and the minimap over the grid: their rectangles, scrolling,
// redraw marks in screen coordinates, and the local player's knowledge of the
// battlefield (shroud, fog, their edge codes and the sight circles).

#include "battlefield/view.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "battlefield/move_cost.h"
#include "engine/palette.h"
#include "platform/display.h"

namespace {

// v limited to lo..hi; an empty range (hi < lo) gives lo.  Every clamp of a
// scroll position or origin can meet an empty range: a view or minimap wider
// than a small battlefield.
int ClampRange(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

MapDrawContextFn g_drawContextProvider = nullptr;
MapUnitLayer g_defaultUnitLayer;
MapUnitLayer* g_unitLayer = &g_defaultUnitLayer;
MapEffectLayer* g_effectLayer = nullptr;  // null: the game's
MapUnitLayer* g_gameUnitLayer = nullptr;
MapEffectLayer* g_gameEffectLayer = nullptr;

// The unit table and the effect list lie above the ground; a program that
// never installed the game's layers has a wiring fault.
[[noreturn]] void LayerNotInstalled(const char* which)
{
    std::fprintf(stderr, "battlefield: the shell never installed the game's %s layer (InstallGameMapLayers)\n", which);
    std::abort();
}

MapUnitLayer& GameUnitLayer()
{
    if (!g_gameUnitLayer) LayerNotInstalled("unit");
    return *g_gameUnitLayer;
}

MapEffectLayer& GameEffectLayer()
{
    if (!g_gameEffectLayer) LayerNotInstalled("effect");
    return *g_gameEffectLayer;
}
MapScrollTarget g_scrollTarget;

}  // namespace

// ---------------------------------------------------------------- interfaces

void SetMapDrawContextProvider(MapDrawContextFn fn) { g_drawContextProvider = fn; }

MapDrawContext GetMapDrawContext()
{
    return g_drawContextProvider ? g_drawContextProvider() : MapDrawContext{};
}

void MapUnitLayer::ClearMarks() { GameUnitLayer().ClearMarks(); }
void MapUnitLayer::Draw(int unitId) { GameUnitLayer().Draw(unitId); }
void MapUnitLayer::DrawLocalPath() { GameUnitLayer().DrawLocalPath(); }
bool MapUnitLayer::IsVisibleTo(int unitId, int player) const { return GameUnitLayer().IsVisibleTo(unitId, player); }
void MapUnitLayer::RevealTo(int unitId, int player) { GameUnitLayer().RevealTo(unitId, player); }
bool MapUnitLayer::IsStealthed(int unitId) const { return GameUnitLayer().IsStealthed(unitId); }
bool MapUnitLayer::IsSelected(int unitId) const { return GameUnitLayer().IsSelected(unitId); }
int MapUnitLayer::Owner(int unitId) const { return GameUnitLayer().Owner(unitId); }
int MapUnitLayer::Footprint(int unitId) const { return GameUnitLayer().Footprint(unitId); }
uint16_t MapUnitLayer::PlayerColour(int player) const { return GameUnitLayer().PlayerColour(player); }
MapPoint MapUnitLayer::Cell(int unitId) const { return GameUnitLayer().Cell(unitId); }
bool MapUnitLayer::IsAirborne(int unitId) const { return GameUnitLayer().IsAirborne(unitId); }
int MapUnitLayer::ViewRange(int unitId) const { return GameUnitLayer().ViewRange(unitId); }

void SetMapUnitLayer(MapUnitLayer* layer) { g_unitLayer = layer ? layer : &g_defaultUnitLayer; }
MapUnitLayer& GetMapUnitLayer() { return *g_unitLayer; }

void SetMapEffectLayer(MapEffectLayer* layer) { g_effectLayer = layer; }
MapEffectLayer& GetMapEffectLayer() { return g_effectLayer ? *g_effectLayer : GameEffectLayer(); }

void InstallGameMapLayers(MapUnitLayer* units, MapEffectLayer* effects)
{
    g_gameUnitLayer = units;
    g_gameEffectLayer = effects;
}

void SetMapScrollTarget(const MapScrollTarget& target) { g_scrollTarget = target; }
const MapScrollTarget& GetMapScrollTarget() { return g_scrollTarget; }

// ---------------------------------------------------------------- rectangles

void CMap::SetViewRect(const MapRect& r)
{
    m_viewLeft = ClampRange(r.left, 0, kScreenWidth - 1);
    m_viewTop = ClampRange(r.top, 0, kScreenHeight - 1);
    m_viewCols = ClampRange((r.right - m_viewLeft + 1) >> kCellShift, 0, m_width);
    m_viewRows = ClampRange((r.bottom - m_viewTop + 1) >> kCellShift, 0, m_height);
}

MapRect CMap::GetViewRect() const
{
    return MapRect{m_viewLeft, m_viewTop, m_viewLeft + m_viewCols * kCellPixels,
                   m_viewTop + m_viewRows * kCellPixels};
}

// The minimap shows the view in its centre while the battlefield allows.
static void UpdateMinimapOrigin(CMap& m)
{
    m.m_miniOriginX = ClampRange(m.m_viewCols / 2 + m.m_scrollX - m.m_miniWidth / 2, 0, m.m_width - m.m_miniWidth);
    m.m_miniOriginY = ClampRange(m.m_viewRows / 2 + m.m_scrollY - m.m_miniHeight / 2, 0, m.m_height - m.m_miniHeight);
}

void CMap::SetMinimapRect(const MapRect& r)
{
    m_miniLeft = ClampRange(r.left, 0, kScreenWidth - 1);
    m_miniTop = ClampRange(r.top, 0, kScreenHeight - 1);
    int w = r.right - r.left + 1, h = r.bottom - r.top + 1;
    if (w > m_width) {
        m_miniLeft += (w - m_width) / 2;
        w = m_width;
    }
    if (h > m_height) {
        m_miniTop += (h - m_height) / 2;
        h = m_height;
    }
    m_miniWidth = std::max(w, 0);
    m_miniHeight = std::max(h, 0);
    UpdateMinimapOrigin(*this);
}

// Right and bottom inclusive, as SetMinimapRect takes them, so that setting
// the rectangle from itself (after a battlefield is loaded) keeps its size.
MapRect CMap::GetMinimapRect() const
{
    return MapRect{m_miniLeft, m_miniTop, m_miniLeft + m_miniWidth - 1, m_miniTop + m_miniHeight - 1};
}

static bool InsideMinimap(const CMap& m, int sx, int sy)
{
    return sx >= m.m_miniLeft && sy >= m.m_miniTop && sx < m.m_miniLeft + m.m_miniWidth &&
           sy < m.m_miniTop + m.m_miniHeight;
}

MapPoint CMap::MinimapToMapPoint(int sx, int sy) const
{
    if (!InsideMinimap(*this, sx, sy)) return MapPoint{-1, 0};
    return MapPoint{((sx + m_miniOriginX - m_miniLeft) << kCellShift) | 16,
                    ((sy + m_miniOriginY - m_miniTop) << kCellShift) | 16};
}

int CMap::CenterOnMinimapPoint(int sx, int sy)
{
    if (!InsideMinimap(*this, sx, sy)) return 0;
    ScrollTo(m_miniOriginX + sx - m_viewCols / 2 - m_miniLeft, m_miniOriginY + sy - m_viewRows / 2 - m_miniTop);
    return 1;
}

// ---------------------------------------------------------------- scrolling

// Marks every visible cell for redraw in both frames.
static void MarkWholeView(CMap& m)
{
    const int x1 = std::min(m.m_scrollX + m.m_viewCols, kMapMaxCells);
    const int y1 = std::min(m.m_scrollY + m.m_viewRows, kMapMaxCells);
    for (int x = m.m_scrollX; x < x1; ++x)
        for (int y = m.m_scrollY; y < y1; ++y) m.m_cellFlags[MapIndex(x, y)] |= CELL_REDRAW_BOTH;
}

int CMap::ScrollTo(int x, int y)
{
    if (m_width == 0) return 0;
    m_scrollX = ClampRange(x, 0, m_width - m_viewCols);
    m_scrollY = ClampRange(y, 0, m_height - m_viewRows);
    m_scrollXPx = m_scrollX * kCellPixels;
    m_scrollYPx = m_scrollY * kCellPixels;
    UpdateMinimapOrigin(*this);
    MarkWholeView(*this);
    return 1;
}

void CMap::ReapplyScroll() { ScrollTo(m_scrollX, m_scrollY); }

int CMap::ScrollBy(int dx, int dy)
{
    if (m_width == 0) return 0;
    const MapScrollTarget& target = g_scrollTarget;
    if (target.beforeScroll) target.beforeScroll();

    const int newX = ClampRange(m_scrollX + dx, 0, m_width - m_viewCols);
    const int newY = ClampRange(m_scrollY + dy, 0, m_height - m_viewRows);
    const bool xMoves = newX != m_scrollX, yMoves = newY != m_scrollY;
    if (!xMoves && !yMoves) return 1;
    if (dx != 0 && dy != 0) return ScrollTo(newX, newY);

    // One axis: d cells along it; the picture moves by d * 32 pixels the
    // other way and only the strip coming into sight is drawn again.
    const int d = xMoves ? newX - m_scrollX : newY - m_scrollY;
    if (xMoves) {
        m_scrollX = newX;
        m_scrollXPx = newX * kCellPixels;
    } else {
        m_scrollY = newY;
        m_scrollYPx = newY * kCellPixels;
    }
    UpdateMinimapOrigin(*this);

    const int span = xMoves ? m_viewCols : m_viewRows;   // cells along the axis
    const int ad = d < 0 ? -d : d;
    const MapRect view = GetViewRect();
    if (ad >= span || !target.back || (target.pageFlipping && !target.front)) {
        // Nothing of the old picture stays in sight, or there is nowhere to
        // move it: the whole view is drawn again.
        MarkWholeView(*this);
        return 1;
    }

    // Screen rectangles (right and bottom exclusive): src keeps its pixels
    // and is moved to dst; the strip is the leading edge.
    const int shift = ad * kCellPixels;
    plat::Rect src{view.left, view.top, view.right, view.bottom};
    plat::Rect dst = src;
    MapRect strip{view.left, view.top, view.right - 1, view.bottom - 1};
    int& srcLo = xMoves ? src.left : src.top;
    int& srcHi = xMoves ? src.right : src.bottom;
    int& dstLo = xMoves ? dst.left : dst.top;
    int& dstHi = xMoves ? dst.right : dst.bottom;
    int& stripLo = xMoves ? strip.left : strip.top;
    int& stripHi = xMoves ? strip.right : strip.bottom;
    if (d > 0) {  // scrolling right or down: the picture moves left or up
        srcLo += shift;
        dstHi -= shift;
        stripLo = stripHi + 1 - shift;
    } else {
        srcHi -= shift;
        dstLo += shift;
        stripHi = stripLo + shift - 1;
    }
    InvalidateViewRect(strip, CELL_REDRAW_BOTH);

    // The copies need both rectangles on the surfaces.
    const auto fits = [](const plat::Rect& r, const plat::Surface* s) {
        return r.left >= 0 && r.top >= 0 && r.right <= s->Width() && r.bottom <= s->Height();
    };
    if (!fits(src, target.back) || !fits(dst, target.back)) {
        MarkWholeView(*this);
        return 1;
    }

    if (target.pageFlipping) {
        if (target.back->Blt(&dst, target.front, &src, plat::DDBLT_WAIT) != plat::DD_OK) {
            MarkWholeView(*this);
            return 1;
        }
        if (target.present) target.present();
        // The front surface now shows the moved picture; give the back
        // buffer the same view.
        plat::Rect whole{view.left, view.top, view.right, view.bottom};
        if (!fits(whole, target.front) ||
            target.back->Blt(&whole, target.front, &whole, plat::DDBLT_WAIT) != plat::DD_OK)
            MarkWholeView(*this);
    } else {
        if (target.back->Blt(&dst, target.back, &src, 0) != plat::DD_OK) {
            MarkWholeView(*this);
            return 1;
        }
        // Present the moved cells without painting them again: the bit that
        // the next frame's tile pass does not read.
        InvalidateViewRect(MapRect{dst.left, dst.top, dst.right - 1, dst.bottom - 1},
                           CELL_REDRAW_BOTH - m_redrawMask);
    }
    return 1;
}

// ---------------------------------------------------------------- redraw marks

static MapRect ScreenToMapPixels(const CMap& m, const MapRect& r)
{
    const int ox = m.m_scrollXPx - m.m_viewLeft, oy = m.m_scrollYPx - m.m_viewTop;
    return MapRect{r.left + ox, r.top + oy, r.right + ox, r.bottom + oy};
}

void CMap::InvalidateViewRect(const MapRect& screenRect, int mask)
{
    InvalidateRect(ScreenToMapPixels(*this, screenRect), mask);
}

int CMap::ViewRectHasFlags(const MapRect& screenRect, int mask) const
{
    return RectHasFlags(ScreenToMapPixels(*this, screenRect), mask);
}

// ---------------------------------------------------------------- shroud and fog

int MapCornerCode(const CMap& map, int x, int y, int bit)
{
    const int w1 = map.m_width - 1, h1 = map.m_height - 1;
    const auto has = [&](int cx, int cy) {
        return (map.m_cellFlags[MapIndex(ClampRange(cx, 0, w1), ClampRange(cy, 0, h1))] & bit) != 0;
    };
    if (!(map.m_cellFlags[MapIndex(x, y)] & bit)) return 0;
    const bool up = has(x, y - 1), down = has(x, y + 1), left = has(x - 1, y), right = has(x + 1, y);
    int code = 0;
    if (up && left && has(x - 1, y - 1)) code |= 1;
    if (up && right && has(x + 1, y - 1)) code |= 2;
    if (down && left && has(x - 1, y + 1)) code |= 4;
    if (down && right && has(x + 1, y + 1)) code |= 8;
    return code;
}

void CMap::UpdateShroudEdgeCell(int x, int y)
{
    const int i = MapIndex(x, y);
    // A hidden cell with no hidden corner becomes visible.
    const int fog = MapCornerCode(*this, x, y, CELL_FOG);
    if (fog == 0) m_cellFlags[i] &= static_cast<uint8_t>(~CELL_FOG);
    const int shroud = MapCornerCode(*this, x, y, CELL_SHROUD);
    if (shroud == 0) m_cellFlags[i] &= static_cast<uint8_t>(~CELL_SHROUD);
    const uint8_t code = static_cast<uint8_t>(fog | shroud << 4);
    if (code != m_edges[i]) {
        m_cellFlags[i] |= CELL_REDRAW_BOTH;
        m_edges[i] = code;
    }
}

// A cell's corner codes read only its own hidden bits and those of its eight
// neighbours, each coordinate held to the battlefield (so the battlefield's
// last column and row are read by every cell beyond them as well).  A cell
// the pass uncovers lies in no fully hidden 2 x 2 block, so it takes no
// part in any other cell's codes: the pass gives every cell the codes of the
// hidden bits it started from, in whatever order the cells are taken, and a
// second pass over the same bits changes nothing.  So a pass need only look
// at the cells that read a cell whose hidden bits changed since the last
// pass, and at those whose edge codes were changed from outside.
void CMap::UpdateShroudEdges()
{
    constexpr uint8_t kHidden = CELL_FOG | CELL_SHROUD;
    if (m_width <= 0 || m_height <= 0 || m_edgePassWidth != m_width || m_edgePassHeight != m_height) {
        for (int x = 0; x < kMapMaxCells; ++x)
            for (int y = 0; y < kMapMaxCells; ++y) UpdateShroudEdgeCell(x, y);
    } else {
        const int w1 = m_width - 1, h1 = m_height - 1;
        // Cells to look at, column by column.
        uint8_t marks[kMapPlaneSize];
        bool columnMarked[kMapMaxCells] = {};
        std::memset(marks, 0, sizeof marks);
        const auto mark = [&](int x0, int x1, int y0, int y1) {
            for (int x = x0; x <= x1; ++x) {
                columnMarked[x] = true;
                std::memset(&marks[MapIndex(x, y0)], 1, static_cast<size_t>(y1 - y0 + 1));
            }
        };
        for (int x = 0; x < kMapMaxCells; ++x) {
            const int column = MapIndex(x, 0);
            uint8_t changed = 0;
            for (int y = 0; y < kMapMaxCells; ++y)
                changed |= static_cast<uint8_t>(((m_cellFlags[column + y] ^ m_edgePassFlags[column + y]) & kHidden) |
                                                (m_edges[column + y] ^ m_edgePassCodes[column + y]));
            if (changed == 0) continue;
            for (int y = 0; y < kMapMaxCells; ++y) {
                const int i = column + y;
                if (m_edges[i] != m_edgePassCodes[i]) mark(x, x, y, y);
                if (((m_cellFlags[i] ^ m_edgePassFlags[i]) & kHidden) == 0) continue;
                // A cell beyond the battlefield is read by itself alone.
                if (x > w1 || y > h1) {
                    mark(x, x, y, y);
                    continue;
                }
                mark(std::max(x - 1, 0), x == w1 ? kMapMaxCells - 1 : x + 1, std::max(y - 1, 0),
                     y == h1 ? kMapMaxCells - 1 : y + 1);
            }
        }
        for (int x = 0; x < kMapMaxCells; ++x) {
            if (!columnMarked[x]) continue;
            for (int y = 0; y < kMapMaxCells; ++y)
                if (marks[MapIndex(x, y)]) UpdateShroudEdgeCell(x, y);
        }
    }
    std::memcpy(m_edgePassFlags, m_cellFlags, sizeof m_edgePassFlags);
    std::memcpy(m_edgePassCodes, m_edges, sizeof m_edgePassCodes);
    m_edgePassWidth = m_width;
    m_edgePassHeight = m_height;
}

namespace {

// The midpoint walk shared by the sight circle and the spotting circle.
// outline(x, y) is called for every outline point, sweep(row, x0, x1) for
// every interior row, coordinates already limited to the battlefield.
template <typename Outline, typename Sweep>
void WalkSightCircle(const CMap& m, int cx, int cy, int radius, Outline outline, Sweep sweep)
{
    const int w1 = m.m_width - 1, h1 = m.m_height - 1;
    const auto cxl = [&](int v) { return ClampRange(v, 0, w1); };
    const auto cyl = [&](int v) { return ClampRange(v, 0, h1); };
    int dx = 0, dy = radius, e = 2 - 2 * radius, span = 0;
    // The walk lowers dy at least every 2 * radius + 2 steps; the bound only
    // guards against a mistake.
    for (int guard = 0; guard < 8 * radius + 16; ++guard) {
        outline(cxl(cx + dx), cyl(cy + dy));
        outline(cxl(cx - dx), cyl(cy + dy));
        if (dy > 0) {
            outline(cxl(cx + dx), cyl(cy - dy));
            outline(cxl(cx - dx), cyl(cy - dy));
        }
        const int dyOld = dy;
        const auto diagonal = [&] {
            e += 2 * dx - 2 * dy + 6;
            --dy;
            span = dx;
            ++dx;
        };
        if (e < 0) {
            if (2 * (e + dy) - 1 >= 0) {
                diagonal();
            } else {
                e += 2 * dx + 3;
                span = dx;
                ++dx;
            }
        } else if (e == 0 || 2 * e - 2 * dx - 1 < 0) {
            diagonal();
        } else {
            e += 3 - 2 * dy;
            --dy;
        }
        if (dy < dyOld && dyOld != radius) {
            const int x0 = cxl(cx - span), x1 = cxl(cx + span);
            sweep(cyl(cy + dyOld), x0, x1);
            if (dyOld != 0) sweep(cyl(cy - dyOld), x0, x1);
        }
        if (dy < 0) break;
    }
}

// The unit half of a swept cell: a ground unit that the viewer sees and an
// airborne unit over the cell become visible to the viewer's player.
void SpotCell(const CMap& m, MapUnitLayer& units, int x, int y, int viewerId, int player)
{
    const int i = MapIndex(x, y);
    if (int ground = m.m_groundUnits[i]) {
        if (!units.IsVisibleTo(ground, player) && m.LineOfSightUnits(viewerId, ground)) units.RevealTo(ground, player);
    }
    if (int air = m.m_airUnits[i]) units.RevealTo(air, player);
}

}  // namespace

void CMap::RevealCircle(int x, int y, int radius, int unitId)
{
    if (radius < 1 || m_width == 0 || m_height == 0) return;
    MapUnitLayer& units = GetMapUnitLayer();
    const int player = units.Owner(unitId);
    // Most cells hold no effect: the empty slot's flags are asked once.
    const int emptyFlags = LowEffectFlagsOfSlot(0);
    WalkSightCircle(
        *this, x, y, radius,
        [&](int px, int py) {
            uint8_t& f = m_cellFlags[MapIndex(px, py)];
            if (f & CELL_SHROUD) f = static_cast<uint8_t>((f & ~CELL_SHROUD) | CELL_REDRAW_BOTH);
        },
        [&](int row, int x0, int x1) {
            for (int cx = x0; cx <= x1; ++cx) {
                SpotCell(*this, units, cx, row, unitId, player);
                const int slot = g_map.GetLowEffect(cx, row);
                if ((slot ? LowEffectFlagsOfSlot(slot) : emptyFlags) & kEffectConcealsFlag) continue;  // smoke
                uint8_t& f = m_cellFlags[MapIndex(cx, row)];
                if (f & (CELL_FOG | CELL_SHROUD))
                    f = static_cast<uint8_t>((f & ~(CELL_FOG | CELL_SHROUD)) | CELL_REDRAW_BOTH);
            }
        });
}

void CMap::SpotUnitsInCircle(int x, int y, int radius, int unitId)
{
    if (radius < 1 || m_width == 0 || m_height == 0) return;
    MapUnitLayer& units = GetMapUnitLayer();
    const int player = units.Owner(unitId);
    WalkSightCircle(
        *this, x, y, radius, [](int, int) {},
        [&](int row, int x0, int x1) {
            for (int cx = x0; cx <= x1; ++cx) SpotCell(*this, units, cx, row, unitId, player);
        });
}

MapSoundPlace MapSoundPlaceAt(int x, int y)
{
    const CMap& m = g_map;
    const int dx = (x + m.m_viewLeft - m.m_scrollXPx - kScreenWidth / 2) * 500 / kScreenWidth;
    const int dy = (y + m.m_viewTop - m.m_scrollYPx - kScreenHeight / 2) * 500 / kScreenHeight;
    return MapSoundPlace{-(std::abs(dx) + std::abs(dy)), dx * 5};
}

// ---------------------------------------------------------------- input

MapPoint EdgeScrollDirection(int x, int y)
{
    const auto dir = [](int v, int high) { return v <= 1 ? -1 : (v > high ? 1 : 0); };
    return MapPoint{dir(x, kScreenWidth - 3), dir(y, kScreenHeight - 3)};
}

namespace {
MapPoint g_edgeDirection{0, 0};
}

void MapPointerMoved(int x, int y, bool leftDrag, bool allowed)
{
    g_edgeDirection = leftDrag ? MapPoint{0, 0} : EdgeScrollDirection(x, y);
    if ((g_edgeDirection.x || g_edgeDirection.y) && allowed) g_map.ScrollBy(g_edgeDirection.x, g_edgeDirection.y);
}

void MapScrollTick(bool allowed)
{
    if (!allowed) return;
    if (g_edgeDirection.x)
        g_map.ScrollBy(g_edgeDirection.x, g_edgeDirection.y);
    else if (g_edgeDirection.y)
        g_map.ScrollBy(0, g_edgeDirection.y);
}

MapPoint MapEdgeScrollDirection() { return g_edgeDirection; }

int ScrollMapForKey(int virtualKey)
{
    switch (virtualKey) {
    case kKeyLeft: g_map.ScrollBy(-1, 0); return 1;
    case kKeyUp: g_map.ScrollBy(0, -1); return 1;
    case kKeyRight: g_map.ScrollBy(1, 0); return 1;
    case kKeyDown: g_map.ScrollBy(0, 1); return 1;
    default: return 0;
    }
}
