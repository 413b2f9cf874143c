// The random battlefield generator: covers the current battlefield (size and
// terrain set already chosen) with plain ground, patches of two other
// terrains, mesas or (on the urban set) buildings, rivers crossed by roads on
// bridges, roads from the edges, ramps cut into mesa edges, walks of plants
// and rocks, and scattered pick-ups, craters, hazards and ore.
//
// Every choice is a draw from the shared generator, and the draws come in the
// order written here, skipped draws included: the same seed, size and set
// always give the same battlefield, so nothing may be reordered.

#include <algorithm>
#include <cctype>
#include <string>

#include "battlefield/terrain_paint.h"

using namespace terrain;

namespace {

constexpr int kPlainFirstCode = kPlain * kTilesPerGroup - 1;  // + 2v: left cell of plain variant v
constexpr int kLargePatches = 12;
constexpr int kMediumPatches = 16;
constexpr int kUrbanMediumPatches = 14;
constexpr int kBuildingTries = 100;
constexpr int kRoadStartInset = 5;
constexpr int kRoadStartCheckLength = 8;
constexpr int kPlantItemsA = 67, kPlantItemsB = 79, kPlantItemsC = 91;
constexpr int kRockItemsA = 61, kRockItemsB = 73, kRockItemsC = 85;

bool IsUrbanSet(const std::string& name)
{
    static const char kUrban[] = "URBN";
    if (name.size() != 4) return false;
    for (int i = 0; i < 4; ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != kUrban[i]) return false;
    return true;
}

class Generator {
public:
    Generator(CMap& map, bool urban, int plants) : m(map), W(map.m_width), H(map.m_height), urban(urban), plants(plants) {}

    void BaseGround()
    {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; x += 2) {
                const int v = RandomFullVariant(false);
                // The right cell of an odd width's last pair lies just past the
                // battlefield, inside the planes.
                for (int cell = x; cell <= x + 1; ++cell) {
                    const int i = MapIndex(cell, y);
                    m.m_tiles[i] = static_cast<uint16_t>(kPlainFirstCode + 2 * v + (cell - x));
                    m.m_items[i] = 0;
                    m.m_cellFlags[i] |= CELL_REDRAW_BOTH;
                }
            }
    }

    // `times` discs of a group at random places; the radius grows with the
    // battlefield, a divisor of each side.
    void Patches(int times, int divisor, int extra, int group)
    {
        for (int i = 0; i < times; ++i) {
            const int x = Rand(W);
            const int y = Rand(H);
            SkipDraw();
            const int64_t r = RandomNext();
            const int radius =
                static_cast<int>((r * (H / divisor)) >> 20) + static_cast<int>((r * (W / divisor)) >> 20) + extra;
            m.FillCircleRandomVariant(x, y, radius, group);
        }
    }

    void RiverCrossing()
    {
        SkipDraw();
        SkipDraw();
        const int X = (3 * static_cast<int>((int64_t{RandomNext()} * W) >> 20)) / 3;
        SkipDraw();
        SkipDraw();
        const int Y = static_cast<int>((int64_t{RandomNext()} * H) >> 20);
        if (!urban) {
            SkipDraw();
            SkipDraw();
        }
        int dx = 0, dy = 0;
        switch (Rand(6)) {
        case 0: dx = 1, dy = 1; break;
        case 1: dx = 1, dy = -1; break;
        case 2: dx = -1, dy = 1; break;
        case 3: dx = -1, dy = -1; break;
        default:
            dx = Rand(3) - 1;
            dy = Rand(3) - 1;
            break;
        }
        const int p = plants > 0 ? 1 : 0;
        if (dx != 0 && dy != 0) {
            // A diagonal river runs out both ways from near the centre, a road
            // crosses it at right angles on a bridge.
            m.PaintRiver(X + 4 * dx, Y + 2 * dy, dx, dy, 0, p);
            m.PaintRiver(X - 4 * dx, Y - 2 * dy, -dx, -dy, 0, p);
            m.PaintRoad(X - 4 * dy, Y + 2 * dx, -dy, dx, 0, 1);
            m.PaintRoad(X + 4 * dy, Y - 2 * dx, dy, -dx, 0, 1);
            ++bridges;
            if (dx == dy)
                m.StampShape1003(X, Y);
            else
                m.StampShape1004(X, Y);
        } else if (urban) {
            m.PaintRiver(X, Y, dx, dy, 1, 1);
        } else {
            m.PaintRiver(X, Y, dx, dy, p, p);
        }
    }

    // Pulls a road's start inside the battlefield.
    int PullInside(int v, int extent)
    {
        if (urban) {
            const int t = kRoadStartInset + Rand(20);
            if (v < t) return kRoadStartInset + Rand(20);
            return std::min(v, extent - kRoadStartInset);
        }
        v = std::max(v, kRoadStartInset);
        return std::min(v, extent - kRoadStartInset);
    }

    void Road()
    {
        const int a = Rand(3) - 1;
        const int c = Rand(3) - 1;
        int s = Rand(5);
        if (s == previousSide) s = Rand(5);
        previousSide = s;
        int x = 0, y = 0, dx = 0, dy = 0;
        switch (s) {
        case 0: x = -2, y = Rand(H), dx = 1, dy = c; break;             // left edge
        case 1: x = W + 2, y = Rand(H), dx = -1, dy = c; break;         // right edge
        case 2: x = Rand(W), y = -2, dx = a, dy = 1; break;             // top edge
        case 3: x = Rand(std::max(0, W - 5)), y = H + 2, dx = a, dy = -1; break;  // bottom edge
        default:                                                         // inside
            x = Rand(W);
            y = Rand(H);
            dx = a, dy = c;
            break;
        }
        x = PullInside(x, W);
        y = PullInside(y, H);
        if (m.CheckRoadStart(x, y, dx, dy, kRoadStartCheckLength) == 0) m.PaintRoad(x, y, dx, dy, 1, 1);
    }

    void Roads(int roads)
    {
        const int n = std::max(0, std::min(Rand(3) + roads - 1 - bridges, roads));
        previousSide = -1;
        for (int i = 0; i < n; ++i) Road();
    }

    void Buildings(int wanted)
    {
        for (int placed = 0, tries = 0; placed < wanted && tries < kBuildingTries; ++tries) {
            int x = Rand(W);
            int y = Rand(H);
            if (Rand(8) >= 4) {
                SkipDraw();
                SkipDraw();
            }
            SkipDraw();
            SkipDraw();
            m.FindOpenGround(&x, &y);
            int variant = 0;
            if (m.FindNearestRoadPiece(x, y, &variant)) {
                // The building faces the road.
                m.PaintMesaShape(x, y, variant);
                ++placed;
            } else if (Coin()) {
                m.PaintMesaShape(x, y, 0);
                ++placed;
            }
        }
    }

    // Urban ramps: the ground around painted, then the eight piece codes of
    // rows y - 1 and y written straight into the tile plane.
    void UrbanRamp(int x, int y, const int (&rows)[3], const int (&groups)[3], int firstUpper, int firstLower)
    {
        for (int r = 0; r < 3; ++r)
            for (int dx = -2; dx <= 4; dx += 2) m.PaintBrush(x + dx, y + rows[r], groups[r], 0);
        for (int i = 0; i < 4; ++i) {
            if (!CMap::IsInPlanes(x + i, y)) continue;
            m.m_tiles[MapIndex(x + i, y - 1)] = static_cast<uint16_t>(firstUpper + i);
            m.m_tiles[MapIndex(x + i, y)] = static_cast<uint16_t>(firstLower + i);
        }
    }

    // Looks along each row for two neighbouring pairs of straight mesa edge
    // and cuts a ramp into the first that the draws pick; then the next row.
    void RampPass()
    {
        for (int y = 1; y < H; ++y)
            for (int x = 0; x < W; x += 2) {
                int g1 = 0, v1 = 0, g2 = 0, v2 = 0;
                CMap::DecodeTile(m.m_tiles[MapIndex(x, y)], &g1, &v1);
                // The pair past the right edge is no mesa edge.
                g2 = GroupAt(m, x + 2, y);
                if (g2 != kNoGroup) CMap::DecodeTile(m.m_tiles[MapIndex(x + 2, y)], nullptr, &v2);
                const int u = Rand(3);
                const auto isEdge = [](int g) { return g == kMesaEdgeA || g == kMesaEdgeB; };
                if (!(u < 2 && isEdge(g1) && isEdge(g2))) continue;
                const int e = Rand(20);
                const bool lower = v1 == 3 && v2 == 3, upper = v1 == 12 && v2 == 12;
                bool rowDone = false;
                if (!urban) {
                    if (e == 1 && lower)
                        m.StampShape1002(x, y), rowDone = true;
                    else if (lower)
                        m.StampShape1000(x, y), rowDone = true;
                    else if (upper)
                        m.StampShape1001(x, y), rowDone = true;
                } else {
                    static constexpr int kMesaAbove[3] = {-2, -1, 1}, kMesaAboveGroups[3] = {kMesa, kMesa, kPlain};
                    static constexpr int kMesaBelow[3] = {-1, 1, 2}, kMesaBelowGroups[3] = {kPlain, kMesa, kMesa};
                    if (e == 1 && lower) {
                        UrbanRamp(x, y, kMesaAbove, kMesaAboveGroups, 345, 373);
                        rowDone = true;
                    } else if (lower) {
                        if (Coin()) UrbanRamp(x, y, kMesaAbove, kMesaAboveGroups, 337, 365);
                        rowDone = true;
                    } else if (upper) {
                        if (Coin()) UrbanRamp(x, y, kMesaBelow, kMesaBelowGroups, 341, 369);
                        rowDone = true;
                    }
                }
                if (rowDone) break;
            }
    }

    void PlantWalk(int stepChoices)
    {
        int x = Rand(W);
        int y = Rand(H);
        SkipDraw();
        SkipDraw();
        const int steps = 3 + 3 * Rand(stepChoices);
        for (int i = 0; i < steps; ++i) {
            const int g = GroupAt(m, x, y);
            const int k = std::max(0, Rand(7) - 1);
            int item = 0;
            if (IsGroupIn(g, {kPatchEdgeA, kPatchEdgeB, kPlain, kPatch}))
                item = (Coin() ? kPlantItemsA : kPlantItemsB) + k;
            else if (IsGroupIn(g, {kInnerEdgeA, kInnerEdgeB, kInnerPatch}))
                item = kPlantItemsC + k;
            if (item) m.SetItem(x, y, item, 0);
            x += Rand(3) - 1;
            y += Rand(3) - 1;
        }
    }

    void RockWalk()
    {
        int x = Rand(W);
        int y = Rand(H);
        SkipDraw();
        SkipDraw();
        const int steps = 3 + 3 * Rand(10);
        for (int i = 0; i < steps; ++i) {
            const int g = GroupAt(m, x, y);
            const int k = std::max(0, Rand(8) - 2);
            int item = 0;
            if (g == kPlain || g == kMesa)
                item = (Coin() ? kRockItemsA : kRockItemsB) + k;
            else if (g == kPatch || g == kInnerPatch)
                item = kRockItemsC + k;
            if (item) m.SetItem(x, y, item, 0);
            x += Rand(5) - 2;
            y += Rand(5) - 2;
        }
    }

    CMap& m;
    const int W, H;
    const bool urban;
    const int plants;
    int bridges = 0;
    int previousSide = -1;
};

}  // namespace

void CMap::GenerateRandom(int rivers, int mesas, int roads, int goodies, int craters, int hazards, int ore,
                          int plants, int rocks)
{
    if (m_width <= 0 || m_height <= 0) return;
    const bool urban = IsUrbanSet(m_setName);
    Generator gen(*this, urban, plants);

    gen.BaseGround();
    gen.Patches(kLargePatches, 12, 1, kPatch);
    if (!urban) {
        gen.Patches(kMediumPatches, 20, 0, kInnerPatch);
        if (mesas > 0) gen.Patches(mesas, 2 * mesas, 1, kMesa);
        const int crossings = std::max(0, std::min(rivers - 1 + Rand(4), rivers));
        for (int i = 0; i < crossings; ++i) gen.RiverCrossing();
        gen.Roads(roads);
    } else {
        gen.Patches(kUrbanMediumPatches, 18, 0, kInnerPatch);
        const int crossings = Rand(std::max(0, rivers + 1));
        for (int i = 0; i < crossings; ++i) gen.RiverCrossing();
        gen.Roads(roads);
        gen.Buildings(mesas);
    }
    gen.RampPass();
    if (plants > 0) {
        for (int i = 0; i < plants; ++i) gen.PlantWalk(urban ? 12 : 15);
        PlantShores();
    }
    for (int i = 0; i < rocks; ++i) gen.RockWalk();
    ScatterPickups(goodies);
    ScatterCraters(craters);
    ScatterHazards(hazards);
    ScatterOre(ore);
}
