// Movement cost of a cell, the footprint test over a unit's rectangle and line
// of sight between two cells.
#include "battlefield/move_cost.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "battlefield/map.h"
#include "battlefield/terrain_set.h"
#include "battlefield/view.h"

namespace {

// Every query treats "none" (255) as foot; other values beyond the ten modes
// of the cost table are read the same way rather than past its end.
int CostModeIndex(int mode)
{
    return (mode >= 0 && mode < kMoveModeCount) ? mode : 0;
}

const CTerrainInfo& InfoAt(int index)
{
    if (index < 0 || index >= kTerrainInfoCount) index = 0;
    return g_terrainSet.m_infos[index];
}

const CTerrainInfo& TileInfo(int tileCode)
{
    if (tileCode < 0 || tileCode >= kTerrainTileCount) tileCode = 0;
    return InfoAt(g_terrainSet.m_tiles[tileCode].m_info);
}

const CTerrainInfo& ItemInfo(int item)
{
    if (item < 0 || item >= kTerrainItemCount) item = 0;
    return InfoAt(g_terrainSet.m_items[item].m_info);
}

// The unit in the way for this mode (flyers meet only air units, everything
// else only ground units), as -id; 0 when none other than unitId.
int UnitInTheWay(const CMap& map, int index, int mode, int unitId)
{
    const int occupant = (mode == kMoveModeFlight) ? map.m_airUnits[index] : map.m_groundUnits[index];
    return (occupant != 0 && occupant != unitId) ? -occupant : 0;
}

// Adds the sight blockers of one cell on the line to count; `emptyFlags`
// are the effect flags of a cell without an effect.
int SightBlockers(const CMap& map, int x, int y, int emptyFlags)
{
    int count = 0;
    const int item = map.GetItem(x, y);
    if (item != 0 && (ItemInfo(item).m_flags & TERRAIN_BLOCKS_SIGHT)) ++count;
    // A cell with a tile is judged by its effective tile: the upper part of a
    // tall tile below it (a cliff face) blocks sight like the tile itself.
    if (map.GetTile(x, y) != 0 && (TileInfo(map.GetEffectiveTile(x, y)).m_flags & TERRAIN_BLOCKS_SIGHT)) ++count;
    const int slot = g_map.GetLowEffect(x, y);   // as CellLowEffectFlags reads it
    if ((slot ? LowEffectFlagsOfSlot(slot) : emptyFlags) & kEffectConcealsFlag) ++count;
    return count;
}

}  // namespace

namespace {
EffectFlagsFn s_effectFlags = nullptr;
}

EffectFlagsFn SetEffectFlagsProvider(EffectFlagsFn fn)
{
    const EffectFlagsFn previous = s_effectFlags;
    s_effectFlags = fn;
    return previous;
}

// The effect list lies above the ground; a question with no list to answer it
// is a wiring fault.
int LowEffectFlagsOfSlot(int slot)
{
    if (!s_effectFlags) {
        std::fprintf(stderr, "battlefield: an effect's flags were asked with no effect list to answer "
                             "(SetEffectFlagsProvider)\n");
        std::abort();
    }
    return s_effectFlags(slot);
}

int CellLowEffectFlags(int x, int y) { return LowEffectFlagsOfSlot(g_map.GetLowEffect(x, y)); }

int CMap::GetMoveCost(int x, int y, int mode, int unitId) const
{
    if (!IsInside(x, y)) return kMoveCostBlocked;
    mode = CostModeIndex(mode);
    const int index = MapIndex(x, y);

    if (const int blocker = UnitInTheWay(*this, index, mode, unitId)) return blocker;
    if (mode != kMoveModeFlight && (CellLowEffectFlags(x, y) & kEffectBlocksFlag)) return kMoveCostBlocked;

    int itemCost = kMoveCostNoItem;
    if (m_items[index] != 0) itemCost = std::min<int>(ItemInfo(m_items[index]).m_cost[mode], kMoveCostNoItem);
    const int tileCost = TileInfo(GetEffectiveTile(x, y)).m_cost[mode];
    return std::min(itemCost, tileCost);
}

int CMap::IsUnitRectFree(const MapRect& pixelRect, int mode, int unitId) const
{
    MapRect r = pixelRect;
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    // The rect must keep a margin of one pixel at the left and top edges.
    if (r.left < 1 || r.top < 1 || r.right >= m_width * kCellPixels || r.bottom >= m_height * kCellPixels)
        return kMoveCostBlocked;
    mode = CostModeIndex(mode);

    const MapRect cells = ToCellRect(r);
    int minimum = kRectFreeStart;
    for (int y = cells.top; y <= cells.bottom; ++y) {
        for (int x = cells.left; x <= cells.right; ++x) {
            const int index = MapIndex(x, y);
            if (const int blocker = UnitInTheWay(*this, index, mode, unitId)) return blocker;
            if (mode != kMoveModeFlight && (CellLowEffectFlags(x, y) & kEffectBlocksFlag))
                return kMoveCostBlocked;
            if (m_items[index] != 0) minimum = std::min<int>(minimum, ItemInfo(m_items[index]).m_cost[mode]);
            minimum = std::min<int>(minimum, TileInfo(GetEffectiveTile(x, y)).m_cost[mode]);
            if (minimum == 0) return kMoveCostBlocked;
        }
    }
    return minimum;
}

int CMap::HasLineOfSight(int& x0, int& y0, int x1, int y1, int range, int height) const
{
    // One cell always sees itself, wherever it lies.  Otherwise both ends
    // must be cells of the battlefield: the walk reads the planes at every
    // cell between them.
    if (x0 == x1 && y0 == y1) return 1;
    if (!IsInside(x0, y0) || !IsInside(x1, y1)) return 0;

    if (TileInfo(GetTile(x0, y0)).m_flags & TERRAIN_HIGH_GROUND) {
        range *= 2;
        height += 3;
    }
    if (TileInfo(GetTile(x1, y1)).m_flags & TERRAIN_HIGH_GROUND) height += 2;

    const int adx = std::abs(x1 - x0);
    const int ady = std::abs(y1 - y0);
    if (range < std::max(adx, ady)) return 0;
    if (CellLowEffectFlags(x0, y0) & kEffectConcealsFlag) height += 2;

    // Bresenham's walk along the major axis (y on ties).  The walk runs in
    // (major, minor) terms; cell() maps back to (x, y).
    const bool xMajor = 2 * ady < 2 * adx;
    int major = xMajor ? x0 : y0;
    int minor = xMajor ? y0 : x0;
    const int majorEnd = xMajor ? x1 : y1;
    const int majorStep = xMajor ? (x1 > x0 ? 1 : -1) : (y1 > y0 ? 1 : -1);
    const int minorDelta = xMajor ? (y1 - y0) : (x1 - x0);
    const int minorStep = (minorDelta > 0) - (minorDelta < 0);
    const int dMajor = xMajor ? adx : ady;
    const int dMinor = xMajor ? ady : adx;
    int e = 2 * dMinor - dMajor;
    int blockers = 0;
    // Most cells hold no effect: the empty slot's flags are asked once.
    const int emptyFlags = LowEffectFlagsOfSlot(0);

    // Tests the current cell; true when the sight is used up there.
    auto testCell = [&]() {
        x0 = xMajor ? major : minor;
        y0 = xMajor ? minor : major;
        const int found = SightBlockers(*this, x0, y0, emptyFlags);
        if (found == 0) return false;
        blockers += found;
        return blockers >= height;
    };

    for (;;) {
        if (testCell()) return 0;
        if (e >= 0) {
            minor += minorStep;
            if (testCell()) return 0;
            e -= 2 * dMajor;
        }
        major += majorStep;
        e += 2 * dMinor;
        if (major == majorEnd) return 1;
    }
}

int CMap::LineOfSightUnits(int viewerId, int targetId) const
{
    const MapUnitLayer& units = GetMapUnitLayer();
    const int viewer = viewerId < 0 ? 0 : viewerId;
    const int target = targetId < 0 ? 0 : targetId;
    MapPoint from = units.Cell(viewer);   // the search walks it
    const MapPoint to = units.Cell(target);
    const int height = units.IsAirborne(viewer) ? 2 : 1;
    return HasLineOfSight(from.x, from.y, to.x, to.y, units.ViewRange(viewer), height);
}
