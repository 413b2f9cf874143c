// Random terrain features: the painters the random battlefield generator is
// built from (scattered pick-ups, craters, hazards and ore; plant patches;
// rivers; roads with their roadside decoration; mesa shapes) and the small
// searches that choose where to put things.  Every choice is a draw from the
// shared generator in the order written here; cells outside the battlefield
// have no group.

#include <algorithm>

#include "battlefield/terrain_paint.h"

using namespace terrain;

namespace {

// Items of a terrain set used by the features.
constexpr int kItemRoadBarrierA = 34;     // 34 or 35
constexpr int kItemRoadBarrierB = 46;     // 46..48
constexpr int kItemMineStrong = 38;       // 38..41 for the rarer kinds of a cluster
constexpr int kItemMine = 37;
constexpr int kItemPickupFirst = 49;      // pick-ups 49..55
constexpr int kItemHazardA = 56;
constexpr int kItemHazardB = 57;
constexpr int kItemPlantA = 67;           // plants: base plus 0..5
constexpr int kItemPlantB = 79;
constexpr int kItemPlantC = 91;
constexpr int kItemOre = 130;             // 130..132
constexpr int kCraterBases[4] = {97, 102, 109, 114};  // crater: base plus 0..2
constexpr int kRoadEndCraters[7] = {97, 98, 109, 110, 99, 111, 102};

// Bounds the search, so a battlefield with no suitable ground ends it with fewer items than asked.
constexpr int kScatterTries = 10000;
constexpr int kMaxWalkSteps = 128;

// The inner max keeps the upper bound from falling below 0, which std::clamp requires; an extent
// of 0 gives 0.
int ClampTo(int v, int extent) { return std::clamp(v, 0, std::max(0, extent - 1)); }

// The frame of the four scatterers: tries from a random cell until `count`
// items are placed or the tries run out.  `tryAt` returns the items it placed.
template <typename TryAt>
void Scatter(CMap& map, int count, TryAt tryAt)
{
    // Leaves before the first draw, so an empty request does not disturb the shared generator.
    if (count <= 0 || map.m_width <= 0 || map.m_height <= 0) return;
    int placed = 0;
    // A try that places nothing still counts as a try, and a cluster can overshoot: with count 3
    // and 2 placed, a cluster of 4 ends the loop at 6.
    for (int tries = 0; placed < count && tries < kScatterTries; ++tries) {
        const int x = Rand(map.m_width);
        const int y = Rand(map.m_height);
        placed += tryAt(x, y);
    }
}

// A cluster walk of n steps of length s from (x, y): each step moves x and
// then y by s or -s on a coin, kept on the battlefield; `place` is offered
// every cell reached and returns whether it placed an item.
template <typename Place>
int ClusterWalk(const CMap& map, int x, int y, int n, int s, Place place)
{
    // The starting cell is not offered to `place`, and n = 0 places nothing. Both coordinates move
    // on every step, so the walk goes diagonally except where the border holds one back: from x =
    // 1 with s = 2, a step left ends at 0.
    int placed = 0;
    for (int i = 0; i < n; ++i) {
        x = ClampTo(Coin() ? x + s : x - s, map.m_width);
        y = ClampTo(Coin() ? y + s : y - s, map.m_height);
        if (place(x, y)) ++placed;
    }
    return placed;
}

}  // namespace

void CMap::ScatterPickups(int count)
{
    Scatter(*this, count, [&](int x, int y) {
        const int g = GroupAt(*this, x, y);
        int item = 0;
        if (IsGroupIn(g, {kPlain, kPatch, kInnerPatch, kMesa})) {
            // The rarer pick-ups need a further draw to come out.
            switch (Rand(7)) {
            // RandomFullVariant scales RandomNext by 20 bits; on that scale 0x80000 is a half and
            // 0x40000 a quarter. Item 49 thus comes from about 1 plain-ground try in 14, item 51
            // from 1 in 28.
            case 0: item = RandomNext() < 0x80000u ? kItemPickupFirst : 0; break;
            case 1: item = kItemPickupFirst + 1; break;
            case 2: item = RandomNext() < 0x40000u ? kItemPickupFirst + 2 : 0; break;
            case 3: item = kItemPickupFirst + 3; break;
            case 4: item = RandomNext() < 0x80000u ? kItemPickupFirst + 4 : 0; break;
            case 5: item = RandomNext() < 0x40000u ? kItemPickupFirst + 5 : 0; break;
            default: item = kItemPickupFirst + 6; break;
            }
        } else if (IsGroupIn(g, {kRoadEdge, kRoadEdgeWorn, kRoad})) {
            // Only 4 of the 20 outcomes name an item, so about one road try in five places
            // something.
            switch (Rand(20)) {
            case 0: item = kItemPickupFirst; break;
            case 2: item = kItemPickupFirst + 2; break;
            case 3: item = kItemPickupFirst + 3; break;
            case 5: item = kItemPickupFirst + 5; break;
            default: break;
            }
        }
        if (item == 0) return 0;
        SetItem(x, y, item, 0);
        return 1;
    });
}

void CMap::ScatterCraters(int count)
{
    Scatter(*this, count, [&](int x, int y) {
        // The base is drawn once, so a cluster keeps to one crater family while each crater draws
        // its own variant. With n from 0 to 4, one try in five places none.
        const int base = kCraterBases[Rand(4)];
        const int n = Rand(5);
        const int s = 1 + Rand(2);
        return ClusterWalk(*this, x, y, n, s, [&](int cx, int cy) {
            if (!IsGroupIn(GroupAt(*this, cx, cy), {kRoadEdge, kRoadEdgeWorn, kPlain, kPatch, kRoad, kMesa}))
                return false;
            SetItem(cx, cy, base + Rand(3), 0);
            return true;
        });
    });
}

void CMap::ScatterHazards(int count)
{
    Scatter(*this, count, [&](int x, int y) {
        if (Coin()) {
            // A single hazard, whatever the ground.
            SetItem(x, y, Coin() ? kItemHazardA : kItemHazardB, 0);
            return 1;
        }
        const int n = Rand(5);
        const int k = Rand(10);
        // Draws 0..3 give items 38..41 and the other six give 37. The choice is made before the
        // walk, so a cluster holds one kind.
        const int item = k < 4 ? kItemMineStrong + k : kItemMine;
        const int s = 1 + Rand(3);
        return ClusterWalk(*this, x, y, n, s, [&](int cx, int cy) {
            if (!IsGroupIn(GroupAt(*this, cx, cy), {kRoadEdge, kRoadEdgeWorn, kPlain, kPatch, kRoad, kMesa}))
                return false;
            SetItem(cx, cy, item, 0);
            return true;
        });
    });
}

void CMap::ScatterOre(int count)
{
    Scatter(*this, count, [&](int x, int y) {
        // With n from 0 to 2 a third of the tries place nothing, while s of up to 5 can spread a
        // pair well apart.
        const int n = Rand(3);
        const int item = kItemOre + Rand(3);
        const int s = 1 + Rand(5);
        return ClusterWalk(*this, x, y, n, s, [&](int cx, int cy) {
            if (!IsGroupIn(GroupAt(*this, cx, cy), {kPlain, kInnerPatch})) return false;
            SetItem(cx, cy, item, 0);
            return true;
        });
    });
}

void CMap::PlantPatch(int x, int y, int size)
{
    x = std::max(1, std::min(x, m_width - 1));
    y = std::max(1, std::min(y, m_height - 1));
    // A negative size asks for a random one: 3 to 45 in steps of 3. Zero is left alone and plants
    // nothing.
    if (size < 0) {
        SkipDraw();
        SkipDraw();
        size = 3 + 3 * Rand(15);
    }
    if (size == 0) return;
    // There are 2 * size tries in a square of size by size cells, so larger patches are thinner:
    // 16 tries for 64 cells at size 8, and 30 for 225 at size 15. Tries may hit the same cell,
    // where the later plant replaces the earlier.
    for (int i = 0; i < 2 * size; ++i) {
        SkipDraw();
        SkipDraw();
        const int a = Rand(size);
        SkipDraw();
        SkipDraw();
        const int b = Rand(size);
        const int px = x + a - size / 2, py = y + b - size / 2;
        // The outermost ring of cells stays free of plants. A rejected try also skips the draws
        // below, so moving this test would change everything generated afterwards.
        if (px <= 0 || px >= m_width - 1 || py <= 0 || py >= m_height - 1) continue;
        // Draws 0 and 1 both give 0, so the first plant of a range is twice as likely as each of
        // the other five.
        const int m = std::max(0, Rand(7) - 1);
        const int g = GroupAt(*this, px, py);
        if (g == kPlain || g == kPatch)
            SetItem(px, py, (Coin() ? kItemPlantA : kItemPlantB) + m, 0);
        else if (IsGroupIn(g, {kInnerEdgeA, kInnerEdgeB, kInnerPatch}))
            SetItem(px, py, kItemPlantC + m, 0);
    }
}

void CMap::PlantShores()
{
    // Samples the shore on a coarse grid. Patches of size 8 reach from -4 to +3, so those in
    // neighbouring sampled columns meet without overlapping. The draw is made only on cells that
    // pass the group test.
    for (int x = 0; x < m_width; x += 8)
        for (int y = 0; y < m_height; y += 4)
            if (GroupAt(*this, x, y) == kShoreA && Rand(5) < 4) PlantPatch(x, y, 8);
}

void CMap::PaintRiver(int x, int y, int dx, int dy, int plantStart, int plantEnd)
{
    const int startX = x, startY = y;
    // The walk may run one cell past each border, which carries the water over the edge. Sidesteps
    // can turn it back, so the step limit guarantees an end.
    for (int steps = 0; x >= -1 && x <= m_width && y >= -1 && y <= m_height && steps < kMaxWalkSteps; ++steps) {
        PaintBrush(x, y, kWater, 0);
        // At most one axis leaves the heading per step: 0 and 2 push x sideways, 1 and 3 push y, 4
        // follows dx and dy. With dx = 1, dy = 0, a 3 moves by (2, -1). Painting between the two
        // moves fills the corner, so the river does not break at diagonals.
        const int k = Rand(5);
        x += k == 0 ? 2 : k == 2 ? -2 : 2 * dx;
        PaintBrush(x, y, kWater, 0);
        y += k == 1 ? 1 : k == 3 ? -1 : dy;
    }
    if (plantStart) PlantPatch(startX, startY, 8);
    // x and y are now where the walk ended, often outside the battlefield; PlantPatch pulls them
    // back in.
    if (plantEnd) PlantPatch(x, y, 15);
}

void CMap::PaintRoadCell(int x, int y, int direction)
{
    // The probes lie across the road's run, on either side: for direction 11 at (20, 10) they are
    // (20, 8) and (20, 12). One match is enough to make the cell plain.
    MapPoint probes[2];
    switch (direction) {
    case 11: probes[0] = {x, y - 2}, probes[1] = {x, y + 2}; break;
    case 12: probes[0] = {x - 4, y}, probes[1] = {x + 4, y}; break;
    case 13: probes[0] = {x - 4, y + 2}, probes[1] = {x + 4, y - 2}; break;
    case 14: probes[0] = {x - 4, y - 2}, probes[1] = {x + 4, y + 2}; break;
    default: probes[0] = probes[1] = {x, y}; break;
    }
    // Beside other road, a road edge, a fixed piece or the battlefield's edge
    // the road is plain.
    for (const MapPoint& p : probes) {
        const int g = GroupAt(*this, p.x, p.y);
        if (g == kNoGroup || IsGroupIn(g, {kRoadEdge, kRoadEdgeWorn, kPieceUpper, kPieceLower, kRoad}))
            direction = kRoadPlain;
    }
    PaintBrush(x, y, kRoad, direction);
}

void CMap::DecorateRoadEnd(int x, int y, int size)
{
    if (m_width <= 0 || m_height <= 0) return;
    const int half = size / 2;
    // Road edges near the end look worn.
    const int left = ClampTo((x - half) & ~1, m_width), right = ClampTo(x + half, m_width);
    const int top = ClampTo(y - half, m_height), bottom = ClampTo(y + half, m_height);
    // Tiles come in pairs two columns wide, so only left cells are tested, and about 8 of 10 edge
    // pairs change.
    for (int col = left; col <= right; col += 2)
        for (int row = top; row <= bottom; ++row) {
            if (GroupAt(*this, col, row) != kRoadEdge || Rand(10) >= 8) continue;
            // Both halves must move together or the pair would mix two looks. Adding whole groups
            // keeps the variant, so the edge still joins its neighbours.
            for (int cell = col; cell <= col + 1 && cell < kMapMaxCells; ++cell)
                m_tiles[MapIndex(cell, row)] =
                    static_cast<uint16_t>(m_tiles[MapIndex(cell, row)] + (kRoadEdgeWorn - kRoadEdge) * kTilesPerGroup);
        }

    // Barriers and craters on the road edges around the end.
    const bool barriersA = Rand(10) < 3;
    const bool barriersB = Rand(10) < 3;
    const bool craters = Rand(10) < 3;
    const int left2 = ClampTo((x - 2) & ~1, m_width), right2 = ClampTo(x + 2, m_width);
    const int top2 = ClampTo(y - 2, m_height), bottom2 = ClampTo(y + 2, m_height);
    // Here every column is visited, since items occupy single cells. `edge` is tested after each
    // draw, so an enabled decoration draws on every cell, whatever the ground. barriersA sets
    // items 46..48 and barriersB 34 or 35, the latter replacing the former where both hit.
    for (int col = left2; col <= right2; ++col)
        for (int row = top2; row <= bottom2; ++row) {
            const bool edge = IsGroupIn(GroupAt(*this, col, row), {kRoadEdge, kRoadEdgeWorn});
            if (barriersA && Rand(10) < 5 && edge) SetItem(col, row, kItemRoadBarrierB + Rand(3), 0);
            if (barriersB && Rand(10) < 4 && edge) SetItem(col, row, Coin() ? kItemRoadBarrierA : kItemRoadBarrierA + 1, 0);
            // The GetItem test keeps a crater from replacing a barrier set just above.
            if (craters && Rand(10) < 3 && edge && GetItem(col, row) == 0)
                SetItem(col, row, kRoadEndCraters[Rand(7)], 0);
        }
}

void CMap::PaintRoad(int x, int y, int dx, int dy, int decorateFirst, int decorateAtStop)
{
    if (dx == 0 && dy == 0) return;
    // Horizontal is 11, vertical 12, diagonals with dx and dy of equal sign 13, the others 14: dx
    // = 1, dy = -1 gives 14.
    const int direction = dx == 0 ? 12 : dy == 0 ? 11 : (dx > 0) == (dy > 0) ? 13 : 14;
    for (int steps = 0; x >= -2 && x <= m_width + 2 && y >= -2 && y <= m_height + 2 && steps < kMaxWalkSteps;
         ++steps) {
        // Stop short of water, its shore and fixed pieces.
        const int ahead = GroupAt(*this, ClampTo(x + 4 * dx, m_width), ClampTo(y + 2 * dy, m_height));
        // The probe lies two steps ahead, as a step covers 2 * dx columns and dy rows. It comes
        // before painting, so a road blocked at its start paints nothing, though its end may still
        // be decorated.
        if (IsGroupIn(ahead, {kShoreA, kShoreB, kPieceUpper, kPieceLower, kWater})) {
            if (decorateAtStop) DecorateRoadEnd(x, y, 6);
            return;
        }
        // PaintBrush sets one corner point, and a pair is full road only when all four corners
        // are. These side points give the road its width and close the gaps of diagonal steps.
        switch (direction) {
        case 11: PaintBrush(x, y + 1, kRoad, 0); break;
        case 12: PaintBrush(x + 2, y, kRoad, 0); break;
        default:
            PaintBrush(x, y + dy, kRoad, 0);
            PaintBrush(x + 2 * dx, y, kRoad, 0);
            break;
        }
        // Must follow the side points: the last corner painted decides a full pair's variant, and
        // their variant 0 would put a random one in place of the direction's.
        PaintRoadCell(x, y, direction);
        if (steps == 0 && decorateFirst) DecorateRoadEnd(x, y, 6);
        x += 2 * dx;
        y += dy;
    }
}

void CMap::PaintMesaShape(int x, int y, int shape)
{
    // The draw covers 11 to 13 only; shape 14 has to be asked for.
    if (shape == 0) shape = 11 + Rand(3);
    auto paint = [&](int px, int py) { PaintBrush(px, py, kMesa, 0); };
    if (shape == 11 || shape == 12) {
        int w, h;
        if (shape == 11) {
            w = 6 + Rand(8);
            h = 3 + Rand(3);
        } else {
            w = 4 + Rand(3);
            h = 5 + Rand(7);
        }
        // Corner points lie on even columns, so x0 is rounded down and i steps by 2. With x = 20
        // and w = 7, x0 is 16 and the columns are 18, 20 and 22.
        const int x0 = (x - w / 2) & ~1, y0 = y - h / 2;
        for (int i = 2; i <= w; i += 2)
            for (int j = 2; j <= h; ++j) paint(x0 + i, y0 + j);
        return;
    }
    if (shape != 13 && shape != 14) return;
    // A stepped blob leaning right (13) or left (14).
    const int s = shape == 13 ? 1 : -1;
    paint(x, y);
    // Decides how far the blob grows: 0 to 3 stop at 2, 3, 5 or 6 points, the rest reach 8 or, on
    // the coin below, 11. PaintBrush draws too, so this draw must stay after the first point.
    const int k = Rand(10);
    paint(x - 2 * s, y - 1);
    if (k == 0) return;
    paint(x, y - 2);
    if (k == 1) return;
    paint(x + 2 * s, y - 1);
    paint(x, y - 1);
    if (k == 2) return;
    paint(x + 2 * s, y + 1);
    if (k == 3) return;
    paint(x + 4 * s, y);
    paint(x + 2 * s, y);
    if (Coin()) {
        paint(x + 4 * s, y + 2);
        paint(x + 6 * s, y + 1);
        paint(x + 4 * s, y + 1);
    }
}

int CMap::FindNearestRoadPiece(int x, int y, int* variant) const
{
    int found = 0, best = 10000;
    if (m_width > 0 && m_height > 0) {
        // Positions outside the battlefield fold onto its border cells, which may then be looked
        // at repeatedly without changing the result.
        for (int col = x - 8; col <= x + 8; col += 2)
            for (int row = y - 8; row <= y + 8; ++row) {
                const int cx = ClampTo(col, m_width), cy = ClampTo(row, m_height);
                int g = 0, v = 0;
                DecodeTile(m_tiles[MapIndex(cx, cy)], &g, &v);
                if (g != kRoad || v < kRoadPieceFirst || v > kRoadPieceLast) continue;
                const int d = (cx - x) * (cx - x) + (cy - y) * (cy - y);
                // The strict comparison keeps the first of equals, so a piece at x - 2 wins over
                // one at x + 2 in the same row.
                if (d < best) best = d, found = v;
            }
    }
    if (variant) *variant = found;
    return found > 0 ? 1 : 0;
}

void CMap::FindOpenGround(int* x, int* y) const
{
    if (m_width <= 0 || m_height <= 0) return;
    auto open = [&](int cx, int cy) {
        return !IsGroupIn(GroupAt(*this, ClampTo(cx, m_width), ClampTo(cy, m_height)),
                          {kShoreA, kShoreB, kRoadEdge, kRoadEdgeWorn, kWater, kRoad});
    };
    // The start is copied because *x and *y are overwritten during the search.
    const int x0 = *x & ~1, y0 = *y;
    int highest = 0, candidate = 0;
    for (int i = -4; i <= 4; i += 4)
        for (int j = -4; j <= 4; j += 4) {
            const int cx = ClampTo(x0 + i, m_width), cy = ClampTo(y0 + j, m_height);
            // A blocked candidate scores 0; an open one scores 1 plus the open cells among nine
            // around it, its own included, so 10 is the most.
            int score = 0;
            if (open(cx, cy)) {
                score = 1;
                for (int di = -2; di <= 2; di += 2)
                    for (int dj = -2; dj <= 2; dj += 2) score += open(cx + di, cy + dj) ? 1 : 0;
            }
            highest = std::max(highest, score);
            // Ties go to the later candidate, and if all are blocked the last one, at +4, +4, is
            // returned. The fifth candidate is the starting point itself, hence the early return
            // below.
            if (score == highest) *x = cx, *y = cy;
            // Open all round where it was asked for: no need to look further.
            if (++candidate == 5 && score == 10) return;
        }
}

int CMap::CheckRoadStart(int, int, int, int, int) const { return 0; }
