// Terrain item placement: wall pieces take the shape that joins them with
// their neighbours, and items spanning several cells bring or take their
// companion items in the neighbouring cells.
//
// Cell flag 0x40 is the visit mark: a marked cell only has its item written,
// which ends the recursion over companions.  Callers placing with companions
// clear the marks over the grid first; the marks stay afterwards.

#include <algorithm>

#include "battlefield/map.h"
#include "battlefield/terrain_set.h"

namespace {

constexpr uint8_t kVisitMark = CELL_CHAIN_MARK;
constexpr uint8_t kVisitAndRedraw = CELL_CHAIN_MARK | CELL_REDRAW_BOTH;

// Wall styles: items 1..16 and 17..32; the piece with connections m (1 up,
// 2 left, 4 right, 8 down) is base + m, the lone piece base + 16.
constexpr int kWallStyleSize = 16;
constexpr int kWallFirst = 1;
constexpr int kWallLast = 32;

enum Side { kRight, kDown, kLeft, kUp };

const CTerrainItemTile& ItemTile(int item) { return g_terrainSet.m_items[item & 0xFF]; }

// The companion an item wants on a side; the empty item has none.
int Companion(int item, Side side)
{
    if (item == 0) return 0;
    const CTerrainItemTile& t = ItemTile(item);
    switch (side) {
    case kRight: return t.m_joinRight;
    case kDown: return t.m_joinDown;
    case kLeft: return t.m_joinLeft;
    case kUp: return t.m_joinUp;
    }
    return 0;
}

}  // namespace

void CMap::SetItem(int x, int y, int item, int withCompanions)
{
    const int maxX = std::max(0, m_width - 1);
    const int maxY = std::max(0, m_height - 1);
    x = std::clamp(x, 0, maxX);
    y = std::clamp(y, 0, maxY);
    // Neighbours clamped to the battlefield: at an edge the cell stands in for
    // the missing one.
    MapPoint nb[4];
    nb[kRight] = {std::min(x + 1, maxX), y};
    nb[kDown] = {x, std::min(y + 1, maxY)};
    nb[kLeft] = {std::max(x - 1, 0), y};
    nb[kUp] = {x, std::max(y - 1, 0)};
    auto index = [](const MapPoint& p) { return MapIndex(p.x, p.y); };
    auto joins = [&](const MapPoint& p) { return (ItemTile(m_items[index(p)]).m_kind & ITEM_WALL_JOINT) != 0; };

    item &= 0xFF;
    if (item >= kWallFirst && item <= kWallLast) {
        const int base = item > kWallStyleSize ? kWallStyleSize : 0;
        const int m = (joins(nb[kUp]) ? 1 : 0) | (joins(nb[kLeft]) ? 2 : 0) | (joins(nb[kRight]) ? 4 : 0) |
                      (joins(nb[kDown]) ? 8 : 0);
        item = base + (m ? m : kWallStyleSize);
    }

    const int cell = MapIndex(x, y);
    const int oldItem = m_items[cell];
    m_items[cell] = static_cast<uint8_t>(item);
    if (m_cellFlags[cell] & kVisitMark) return;
    m_cellFlags[cell] |= kVisitAndRedraw;

    static constexpr Side kCompanionOrder[4] = {kRight, kDown, kLeft, kUp};
    if (withCompanions) {
        // Take away what the old item brought with it.
        for (Side side : kCompanionOrder) {
            const MapPoint& p = nb[side];
            if (Companion(oldItem, side) == 0 || (m_cellFlags[index(p)] & kVisitMark)) continue;
            SetItem(p.x, p.y, 0, withCompanions);
            m_cellFlags[index(p)] &= static_cast<uint8_t>(~kVisitMark);
        }
        m_items[cell] = static_cast<uint8_t>(item);
    }

    // Neighbouring walls take their new shape.
    static constexpr Side kWallOrder[4] = {kLeft, kRight, kUp, kDown};
    for (Side side : kWallOrder) {
        const MapPoint& p = nb[side];
        if (!joins(p)) continue;
        m_cellFlags[index(p)] |= kVisitAndRedraw;
        SetItem(p.x, p.y, m_items[index(p)], 0);
    }

    if (withCompanions) {
        for (Side side : kCompanionOrder) {
            const MapPoint& p = nb[side];
            const int companion = Companion(item, side);
            if (companion == 0 || (m_cellFlags[index(p)] & kVisitMark)) continue;
            SetItem(p.x, p.y, companion, withCompanions);
        }
    }
}

// The name the modules and the editor use for the same placement.
void CMap::FixTilesAround(int x, int y, int itemCode, int redraw)
{
    SetItem(x, y, itemCode, redraw);
}
