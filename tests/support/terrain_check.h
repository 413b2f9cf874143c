// Checks and pictures of painted terrain, for the painting, feature and
// generator tests.
//
// A pair's corner belongs to one terrain: a full group (14..19) is its own
// terrain at all four corners; a transition group holds a corner mask (1 upper
// left, 2 upper right, 4 lower left, 8 lower right) of its first terrain, the
// other corners being its second:
//   0, 1: water over plain     2, 3: patch over plain    4, 5: inner patch over patch
//   6, 7: road over plain      9, 11: mesa over plain
// Fixed pieces (12, 13) have no corner terrains and are left out.  Painted
// terrain joins up when the pairs around every corner point agree on it.
//
// Corner pictures show one character a corner point (x even, y), rows top to
// bottom:  ~ water  . plain  , patch  ; inner patch  = road  ^ mesa
//          ? pairs disagree  - no pair counts it, or only fixed pieces
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "battlefield/map.h"

// The full groups, as the tests write them.
constexpr int kWater = 14, kPlain = 15, kPatch = 16, kInner = 17, kRoad = 18, kMesa = 19;

// The shared generator's rule, written out for the tests: each draw advances
// x = (x * 3877 + 29573) & 0xFFFFF and yields x; rand(n) = (x * n) >> 20.
struct TestDraws {
    uint32_t seed;
    uint32_t Next()
    {
        seed = (seed * 3877u + 29573u) & 0xFFFFFu;
        return seed;
    }
    int Rand(int n) { return static_cast<int>((static_cast<int64_t>(Next()) * n) >> 20); }
    bool Coin() { return Next() >= 0x80000u; }
    void Skip(int n) { for (int i = 0; i < n; ++i) Next(); }
};

struct TilePair {
    int group = 0;
    int variant = 0;
    bool operator==(const TilePair&) const = default;
};

// The group and variant of the pair whose left cell is (x, y).
TilePair PairAt(int x, int y);

// Lays plain ground (group 15, variant 1) over a fresh width x height field;
// clears the planes and the terrain set's items first.
void LayPlainField(int width, int height);
// Sets the pair at (x, y) to a group and variant (left and right cell).
void PutPair(int x, int y, int group, int variant);

// Pairs of the battlefield that are not a proper left/right pair or use a
// group that painting never leaves (8, 10, above 19), as "(x,y) code a/b".
std::vector<std::string> BadPairs(const CMap& map);
// Corner points where the pairs around disagree on the terrain, as "(x,y)".
std::vector<std::string> DisagreeingCorners(const CMap& map);

// The corner picture of the corner points x = left, left + 2, ... right and
// y = top..bottom, one row a line.
std::string CornerPicture(const CMap& map, int left, int top, int right, int bottom);
// Normalises a picture written in a raw string (indentation and blank end
// lines dropped, one row a line).
std::string Picture(std::string_view rows);

// Which of the battlefield's pairs have a group in `groups`.
int CountPairs(const CMap& map, std::initializer_list<int> groups);
