// Terrain painting and stamps: ground is painted one corner point at a time
// and the four pairs around the point are rewritten into the matching
// transition tiles, so that what is left behind always joins up; stamps put
// down fixed pieces (ramps into mesa edges, river crossings, road pieces).
// None of this draws: the planes change and the cells are marked for redraw.

#include "battlefield/terrain_paint.h"

#include <algorithm>
#include <vector>

namespace terrain {

int RandomFullVariant(bool roadCase)
{
    const int r1 = static_cast<int>(RandomNext());
    if (((static_cast<int64_t>(r1) * 5) >> 20) < 4) return 1 + Rand(7);
    return 8 + Rand(roadCase ? 3 : 7);
}

int GroupAt(const CMap& map, int x, int y)
{
    if (!map.IsInside(x, y)) return kNoGroup;
    int group = 0;
    CMap::DecodeTile(map.m_tiles[MapIndex(x, y)], &group, nullptr);
    return group;
}

bool IsGroupIn(int group, std::initializer_list<int> groups)
{
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

}  // namespace terrain

using namespace terrain;

namespace {

// The four pairs around a corner point, in the order they are visited, with
// the mask of the shared corner in each.
struct CornerPair {
    int dx, dy, mask;
};
constexpr CornerPair kCornerPairs[4] = {{-2, 0, 2}, {0, 0, 1}, {-2, -1, 8}, {0, -1, 4}};

// The corners of the pair (px, py) as corner points, in the order a pair is
// painted whole: upper right, lower left, lower right, upper left.
constexpr MapPoint kPairCorners[4] = {{2, 0}, {0, 1}, {2, 1}, {0, 0}};

// A transition variant of 0 or 15 would name a tile of the neighbouring
// group: the pair's variant is kept within 1..14.
int PairVariant(int variant) { return std::clamp(variant & 15, 1, 14); }

// Painting a pair whole through an intermediate terrain nests at most three
// deep on a battlefield that joins up; on one that does not (tiles loaded from
// a file, say) two pairs could keep converting each other without end, so
// that nesting is bounded.  (Replacing fixed pieces nests once per piece and
// always ends: a replaced piece is plain ground for good.)
constexpr int kMaxIntermediateDepth = 8;
int g_intermediateDepth = 0;

// Pairs of these groups are left as they are before painting `painted` next
// to them; any other pair is first painted whole with the intermediate group.
bool CanBorder(int painted, int g)
{
    switch (painted) {
    case kWater: return IsGroupIn(g, {kShoreA, kShoreB, kWater, kPlain});
    case kPlain: return !IsGroupIn(g, {kInnerEdgeA, kInnerEdgeB, kInnerPatch});
    case kPatch: return !(g == kShoreA || g == kShoreB || (g >= kRoadEdge && g <= kWater) || g == kRoad || g == kMesa);
    case kInnerPatch: return IsGroupIn(g, {kInnerEdgeA, kInnerEdgeB, kPatch, kInnerPatch});
    case kRoad: return IsGroupIn(g, {kRoadEdge, kRoadEdgeWorn, kPlain, kRoad});
    case kMesa: return IsGroupIn(g, {kMesaEdgeA, kMesaEdgeB, kPlain, kMesa});
    }
    return true;
}

int Intermediate(int painted) { return painted == kPlain || painted == kInnerPatch ? kPatch : kPlain; }

// The mesa edge look: odd caller variants take one, even ones the other, and
// without a variant a coin chooses.
int MesaEdgeGroup(int c)
{
    if (c != 0) return (c & 1) ? kMesaEdgeB : kMesaEdgeA;
    return Coin() ? kMesaEdgeB : kMesaEdgeA;
}

// The transitions between two terrains, each with two groups of tiles; the
// corners of the first terrain are set in a pair's mask.
struct Transition {
    int first, second, groupA, groupB;
};
constexpr Transition kTransitions[] = {
    {kWater, kPlain, kShoreA, kShoreB},
    {kPatch, kPlain, kPatchEdgeA, kPatchEdgeB},
    {kInnerPatch, kPatch, kInnerEdgeA, kInnerEdgeB},
    {kRoad, kPlain, kRoadEdge, kRoadEdgeWorn},
    {kMesa, kPlain, kMesaEdgeA, kMesaEdgeB},
};

const Transition* TransitionOfGroup(int g)
{
    for (const Transition& t : kTransitions)
        if (g == t.groupA || g == t.groupB) return &t;
    return nullptr;
}

const Transition* TransitionBetween(int a, int b)
{
    for (const Transition& t : kTransitions)
        if ((t.first == a && t.second == b) || (t.first == b && t.second == a)) return &t;
    return nullptr;
}

// The group of a new transition pair: shores and patch edges take one of
// their two looks by a draw; a road edge is the first look when road is
// painted and the worn one when plain ground is painted onto road; mesa edges
// look as the caller's variant says.
int NewTransitionGroup(const Transition& t, int painted, int c)
{
    if (t.first == kRoad) return painted == kRoad ? kRoadEdge : kRoadEdgeWorn;
    if (t.first == kMesa) return MesaEdgeGroup(c);
    return t.groupA + Rand(2);
}

}  // namespace

void CMap::SetTilePair(int x, int y, int variant, int group)
{
    const int code = group * kTilesPerGroup + PairVariant(variant) * 2 - 1;
    if (IsInside(x, y)) {
        m_tiles[MapIndex(x, y)] = static_cast<uint16_t>(code);
        m_cellFlags[MapIndex(x, y)] |= CELL_REDRAW_BOTH;
    }
    if (IsInside(x + 1, y)) {
        m_tiles[MapIndex(x + 1, y)] = static_cast<uint16_t>(code + 1);
        m_cellFlags[MapIndex(x + 1, y)] |= CELL_REDRAW_BOTH;
    }
}

void CMap::PaintBrush(int x, int y, int group, int variant)
{
    if (group < kWater || group > kMesa) return;
    if (group == kMesa && y > m_height - 1) return;
    x &= ~1;
    const int c = variant;
    auto counted = [&](int px, int py) { return px >= 0 && px < m_width && py >= 0 && py < m_height; };
    auto read = [&](int px, int py, int* g, int* v) { DecodeTile(m_tiles[MapIndex(px, py)], g, v); };
    // The left cell of a counted pair is at most column 126, so its right cell
    // is always inside the planes (past the battlefield for an odd width).
    auto write = [&](int px, int py, int g, int v) {
        const int code = g * kTilesPerGroup + PairVariant(v) * 2 - 1;
        m_tiles[MapIndex(px, py)] = static_cast<uint16_t>(code);
        m_tiles[MapIndex(px + 1, py)] = static_cast<uint16_t>(code + 1);
        m_cellFlags[MapIndex(px, py)] |= CELL_REDRAW_BOTH;
        m_cellFlags[MapIndex(px + 1, py)] |= CELL_REDRAW_BOTH;
    };
    auto paintWhole = [&](int px, int py, int with) {
        for (const MapPoint& corner : kPairCorners) PaintBrush(px + corner.x, py + corner.y, with, 0);
    };

    // First pass: neighbours that cannot border on the painted terrain are
    // painted over with the terrain between the two.
    for (const CornerPair& p : kCornerPairs) {
        const int px = x + p.dx, py = y + p.dy;
        if (!counted(px, py)) continue;
        int g = 0, v = 0;
        read(px, py, &g, &v);
        if (CanBorder(group, g) || g_intermediateDepth >= kMaxIntermediateDepth) continue;
        ++g_intermediateDepth;
        paintWhole(px, py, Intermediate(group));
        --g_intermediateDepth;
    }

    // Second pass: each pair takes the painted terrain at the shared corner.
    for (const CornerPair& p : kCornerPairs) {
        const int px = x + p.dx, py = y + p.dy;
        if (!counted(px, py)) continue;
        const int m = p.mask;
        int g = 0, v = 0;
        read(px, py, &g, &v);
        const int oldGroup = g;
        // Roads, and plain ground replacing a road edge, take the road's full variants.
        auto full = [&](bool roadCase) { return c != 0 ? c : RandomFullVariant(roadCase); };
        const bool roadFull = group == kRoad;
        const Transition* t = nullptr;
        if (g == group) {
            v = full(roadFull);
        } else if (g >= kWater && (t = TransitionBetween(group, g)) != nullptr) {
            // A full pair of the other terrain: a transition pair with the
            // painted terrain at this corner only.
            const bool paintedFirst = t->first == group;
            g = NewTransitionGroup(*t, group, c);
            v = paintedFirst ? m : 15 - m;
        } else if ((t = TransitionOfGroup(g)) != nullptr && t->first == group) {
            v |= m;
            if (v == 15) g = group, v = full(roadFull);
        } else if (t != nullptr && t->second == group) {
            v &= ~m;
            if (v == 0) g = group, v = full(roadFull || t->first == kRoad);
        } else if (group == kPlain && (g == kPieceUpper || g == kPieceLower)) {
            // A fixed piece is replaced by plain ground all round.
            g = kPlain;
            v = full(false);
            write(px, py, g, v);
            paintWhole(px, py, kPlain);
        }
        write(px, py, g, v);
        // Mesa edges are tall tiles that also cover the cell above.
        const bool tallAbove = group == kMesa ||
                               (group == kPlain && IsGroupIn(oldGroup, {kMesaEdgeA, kMesaEdgeB, kMesa}));
        if (tallAbove && py > 0) {
            m_cellFlags[MapIndex(px, py - 1)] |= CELL_REDRAW_BOTH;
            m_cellFlags[MapIndex(px + 1, py - 1)] |= CELL_REDRAW_BOTH;
        }
    }
}

void CMap::FillCircleRandomVariant(int x, int y, int radius, int group)
{
    if (radius < 1) return;
    auto paintRow = [&](int row, int halfWidth, bool outermost) {
        for (int col = x - 1 - halfWidth + Rand(3); col <= x - 1 + halfWidth + Rand(3); ++col) {
            if (outermost && Rand(10) >= 7) continue;
            PaintBrush(col, row, group, 0);
        }
    };
    // A midpoint circle walk: t the row offset, u the column offset, g the
    // half width of the rows it leaves.
    int t = radius, u = 0, g = 0, e = 2 * (1 - radius);
    auto diagonal = [&] {
        ++u;
        --t;
        e += 2 * (u - t) + 2;
    };
    while (t >= 0) {
        const int t0 = t;
        if (e < 0) {
            g = u;
            if (2 * (e + t) - 1 <= 0) {
                ++u;
                e += 2 * u + 1;
            } else {
                diagonal();
            }
        } else if (e == 0) {
            g = u;
            diagonal();
        } else if (2 * (e - u) - 1 > 0) {
            e = e - 2 * t + 3;
            --t;
        } else {
            g = u;
            diagonal();
        }
        if (t == t0) continue;
        const bool outermost = t0 == radius;
        paintRow(y + t0, g, outermost);
        if (t0 > 0) paintRow(y - t0, g, outermost);
    }
}

namespace {

// A ramp set into the edge of a mesa: the mesa and the plain ground around it
// are painted first, then the four piece pairs written.
void StampRamp(CMap& map, int x, int y, int groundRowAbove, int variantLeft, int variantRight)
{
    if (groundRowAbove) {
        if (y > map.m_height - 3) y -= 3;
        for (int row = y - 1; row <= y + 1; ++row)
            for (int i = 0; i <= 4; i += 2) map.PaintBrush(x + i, row, kPlain, 0);
        for (int row = y + 1; row <= y + 2; ++row)
            for (int i = 0; i <= 4; i += 2) map.PaintBrush(x + i, row, kMesa, 0);
    } else {
        if (y > map.m_height - 2) y -= 1;
        for (int row = y - 2; row <= y; ++row)
            for (int i = 0; i <= 4; i += 2) map.PaintBrush(x + i, row, kMesa, 0);
        for (int i = 0; i <= 4; i += 2) map.PaintBrush(x + i, y + 1, kPlain, 0);
    }
    map.SetTilePair(x, y - 1, variantLeft, kPieceUpper);
    map.SetTilePair(x, y, variantLeft, kPieceLower);
    map.SetTilePair(x + 2, y - 1, variantRight, kPieceUpper);
    map.SetTilePair(x + 2, y, variantRight, kPieceLower);
}

struct Offset {
    int dx, dy;
};
struct PairWrite {
    int dx, dy, variant, group;
};

// A river crossing: plain ground, water and road painted at offsets from the
// centre, then the pairs of the crossing written.
void StampCrossing(CMap& map, int x, int y, std::initializer_list<Offset> plain,
                   std::initializer_list<Offset> water, int roadVariant, std::initializer_list<Offset> road,
                   std::initializer_list<PairWrite> pairs)
{
    x &= ~1;
    for (const Offset& o : plain) map.PaintBrush(x + o.dx, y + o.dy, kPlain, 0);
    for (const Offset& o : water) map.PaintBrush(x + o.dx, y + o.dy, kWater, 0);
    for (const Offset& o : road) map.PaintBrush(x + o.dx, y + o.dy, kRoad, roadVariant);
    for (const PairWrite& p : pairs) map.SetTilePair(x + p.dx, y + p.dy, p.variant, p.group);
}

}  // namespace

void CMap::StampShape1000(int x, int y) { StampRamp(*this, x, y, 0, 1, 2); }
void CMap::StampShape1001(int x, int y) { StampRamp(*this, x, y, 1, 3, 4); }
void CMap::StampShape1002(int x, int y) { StampRamp(*this, x, y, 0, 5, 6); }

void CMap::StampShape1003(int x, int y)
{
    StampCrossing(*this, x, y, {{0, -1}, {-2, 0}, {-4, 2}},
                  {{-2, -2}, {-2, -1}, {-4, -1}, {-4, 0}, {0, 2}, {0, 3}, {2, 1}, {2, 2}}, 14,
                  {{2, -1}, {2, -2}, {4, -1}, {-4, 2}, {-4, 3}, {-6, 2}},
                  {{-2, -1, 11, 13}, {-4, 0, 11, 13}, {-4, -1, 11, 12}, {-2, -2, 7, 12}, {-6, 0, 7, 13},
                   {-2, 1, 12, 12}, {0, 0, 12, 12}, {0, 1, 12, 13}, {-2, 2, 8, 12}, {2, 0, 8, 13},
                   {-2, 0, 14, 18}, {-4, 1, 14, 18}, {0, -1, 14, 18}, {0, -2, 14, 6}, {2, -1, 7, 6},
                   {-6, 1, 14, 6}, {-4, 2, 7, 6}});
}

void CMap::StampShape1004(int x, int y)
{
    StampCrossing(*this, x, y, {{-2, -1}, {0, 0}, {2, 1}},
                  {{2, -2}, {2, -1}, {4, -1}, {4, 0}, {0, 2}, {0, 3}, {-2, 1}, {-2, 2}}, 13,
                  {{-2, -1}, {-2, -2}, {-4, -1}, {4, 2}, {4, 3}, {6, 2}},
                  {{0, -1, 14, 13}, {2, 0, 14, 13}, {2, -1, 14, 12}, {0, -2, 10, 12}, {4, 0, 10, 13},
                   {0, 1, 13, 12}, {-2, 0, 13, 12}, {-2, 1, 13, 13}, {0, 2, 9, 12}, {-4, 0, 9, 13},
                   {-2, -1, 13, 18}, {0, 0, 13, 18}, {2, 1, 13, 18}, {-2, -2, 13, 6}, {-4, -1, 11, 6},
                   {4, 1, 13, 6}, {2, 2, 11, 6}});
}

void CMap::StampShapeSet(int x, int y, int variant)
{
    if (GroupAt(*this, x, y - 1) == kRoad) {
        SetTilePair(x, y - 1, variant, kRoad);
        return;
    }
    // The road around keeps its variants: note them, paint, write them back.
    struct Noted {
        int x, y, variant;
    };
    std::vector<Noted> noted;
    for (int col = x - 2; col <= x + 2; col += 2)
        for (int row = y - 2; row <= y + 2; ++row) {
            if (GroupAt(*this, col, row) != kRoad) continue;
            int v = 0;
            DecodeTile(m_tiles[MapIndex(col, row)], nullptr, &v);
            noted.push_back({col, row, v});
        }
    PaintBrush(x, y - 1, kRoad, 0);
    PaintBrush(x + 2, y - 1, kRoad, 0);
    PaintBrush(x, y, kRoad, 0);
    PaintBrush(x + 2, y, kRoad, 0);
    SetTilePair(x, y - 1, variant, kRoad);
    for (const Noted& n : noted) SetTilePair(n.x, n.y, n.variant, kRoad);
}
