/*
 * Lays terrain tiles as pairs two cells wide and checks how their corners meet. A tile code
 * decodes to a group and a variant, which together give a terrain for each corner, and the pairs
 * touching a point must agree on it. DisagreeingCorners and CornerPicture both rest on that point
 * lookup.
 */
#include "terrain_check.h"

#include <algorithm>
#include <sstream>

#include "battlefield/terrain_set.h"

namespace {

// The terrain at one corner (mask bit) of a pair; -1 for a fixed piece.
int CornerTerrain(int group, int variant, int bit)
{
    if (group >= 14 && group <= 19) return group;
    // Bits 1, 2, 4 and 8 stand for the top left, top right, bottom left and bottom right corners.
    // Group 4 with variant 5 (1 + 4) thus has 17 at its left corners and 16 at its right ones.
    const bool first = (variant & bit) != 0;
    switch (group) {
    case 0: case 1: return first ? 14 : 15;
    case 2: case 3: return first ? 16 : 15;
    case 4: case 5: return first ? 17 : 16;
    case 6: case 7: return first ? 18 : 15;
    case 9: case 11: return first ? 19 : 15;
    default: return -1;
    }
}

// The terrain of corner point (x, y): -1 none, -2 disagreement.
int CornerAt(const CMap& map, int x, int y)
{
    // The pairs below left, below right, above left and above right of the point, each with the
    // bit of the corner that touches it; x must be even, since pairs start on even columns.
    static constexpr struct { int dx, dy, bit; } kPairs[4] = {{-2, 0, 2}, {0, 0, 1}, {-2, -1, 8}, {0, -1, 4}};
    int terrain = -1;
    for (const auto& p : kPairs) {
        const int px = x + p.dx, py = y + p.dy;
        if (!map.IsInside(px, py)) continue;
        int g = 0, v = 0;
        CMap::DecodeTile(map.m_tiles[MapIndex(px, py)], &g, &v);
        const int t = CornerTerrain(g, v, p.bit);
        if (t < 0) continue;
        if (terrain >= 0 && terrain != t) return -2;
        terrain = t;
    }
    return terrain;
}

}  // namespace

TilePair PairAt(int x, int y)
{
    TilePair p;
    CMap::DecodeTile(g_map.GetTile(x, y), &p.group, &p.variant);
    return p;
}

void LayPlainField(int width, int height)
{
    g_terrainSet.ClearTiles();
    g_map.ClearPlanes();
    g_map.m_width = width;
    g_map.m_height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; x += 2) PutPair(x, y, 15, 1);
}

void PutPair(int x, int y, int group, int variant)
{
    // Group 15, variant 1 gives 15 * 28 + 2 - 1 = 421 for the left cell and 422 for the right, so
    // left codes are odd.
    const int code = group * 28 + variant * 2 - 1;
    g_map.m_tiles[MapIndex(x, y)] = static_cast<uint16_t>(code);
    if (x + 1 < kMapMaxCells) g_map.m_tiles[MapIndex(x + 1, y)] = static_cast<uint16_t>(code + 1);
}

std::vector<std::string> BadPairs(const CMap& map)
{
    std::vector<std::string> bad;
    for (int x = 0; x < map.m_width; x += 2)
        for (int y = 0; y < map.m_height; ++y) {
            const int left = map.m_tiles[MapIndex(x, y)];
            // The right cell of an odd width's last pair is not part of the field.
            const int right = x + 1 < map.m_width ? map.m_tiles[MapIndex(x + 1, y)] : left + 1;
            int g = 0, v = 0;
            CMap::DecodeTile(left, &g, &v);
            if (left < 1 || left % 2 == 0 || right != left + 1 || g == 8 || g == 10 || g > 19) {
                std::ostringstream s;
                s << "(" << x << "," << y << ") code " << left << "/" << right;
                bad.push_back(s.str());
            }
        }
    return bad;
}

std::vector<std::string> DisagreeingCorners(const CMap& map)
{
    std::vector<std::string> bad;
    // Running to width + 1 takes in the right corners of an odd width's last pair: at width 7 that
    // pair starts at 6 and ends at point 8.
    for (int x = 0; x <= map.m_width + 1; x += 2)
        for (int y = 0; y <= map.m_height; ++y)
            if (CornerAt(map, x, y) == -2) bad.push_back("(" + std::to_string(x) + "," + std::to_string(y) + ")");
    return bad;
}

std::string CornerPicture(const CMap& map, int left, int top, int right, int bottom)
{
    std::string out;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; x += 2) {
            const int t = CornerAt(map, x, y);
            // Terrains 14 to 19 index the string, so 15 shows as a dot.
            out += t == -2 ? '?' : t < 0 ? '-' : "~.,;=^"[t - 14];
        }
        out += '\n';
    }
    return out;
}

std::string Picture(std::string_view rows)
{
    std::string out;
    std::istringstream in{std::string(rows)};
    std::string line;
    while (std::getline(in, line)) {
        // Dropping the indentation lets an indented raw string compare equal to CornerPicture's
        // output.
        line.erase(std::remove_if(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; }), line.end());
        if (!line.empty()) out += line + '\n';
    }
    return out;
}

int CountPairs(const CMap& map, std::initializer_list<int> groups)
{
    int n = 0;
    // Stepping by two visits left cells only, so each pair counts once.
    for (int x = 0; x < map.m_width; x += 2)
        for (int y = 0; y < map.m_height; ++y) {
            int g = 0;
            CMap::DecodeTile(map.m_tiles[MapIndex(x, y)], &g, nullptr);
            if (std::find(groups.begin(), groups.end(), g) != groups.end()) ++n;
        }
    return n;
}
