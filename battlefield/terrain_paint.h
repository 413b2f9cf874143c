// Terrain painting: the pieces shared by the painting operations of CMap
// (PaintBrush, the stamps), the feature painters and the random battlefield
// generator.
//
// Ground tiles lie in horizontal pairs: the pair at (x, y), x even, is the
// cell (x, y) with the odd code group * 28 + variant * 2 - 1 and the cell
// (x + 1, y) with the next code.  Groups 14..19 are full terrains that can be
// painted; the others hold the transitions between two of them (the variant
// is then a corner mask: 1 upper left, 2 upper right, 4 lower left, 8 lower
// right corner of the group's first terrain) or fixed pieces.  Painting works
// on corner points: the point (x, y), x even, is the common corner of the
// pairs (x - 2, y), (x, y), (x - 2, y - 1) and (x, y - 1).
//
// Every choice is a draw from the shared generator (engine/gamemath.h) in a
// fixed order, so one seed always paints the same battlefield: the order and
// the number of the draws below must not change.
#pragma once

#include <initializer_list>

#include "battlefield/map.h"
#include "engine/gamemath.h"

namespace terrain {

// Terrain groups of a terrain set's tiles.
enum Group : int {
    kShoreA = 0,          // water over plain ground, two looks
    kShoreB = 1,
    kPatchEdgeA = 2,      // patch ground over plain ground, two looks
    kPatchEdgeB = 3,
    kInnerEdgeA = 4,      // inner patch ground over patch ground, two looks
    kInnerEdgeB = 5,
    kRoadEdge = 6,        // road painted onto plain ground
    kRoadEdgeWorn = 7,    // plain ground painted onto road
    kMesaEdgeA = 9,       // mesa over plain ground (tall tiles)
    kMesaEdgeB = 11,
    kPieceUpper = 12,     // fixed pieces: ramps and crossings
    kPieceLower = 13,
    kWater = 14,          // full terrains that can be painted
    kPlain = 15,
    kPatch = 16,
    kInnerPatch = 17,     // borders only on patch ground
    kRoad = 18,
    kMesa = 19,
};

constexpr int kNoGroup = -1;  // a cell outside the battlefield

// Variants of a road pair: 1..10 plain, 11..14 pieces with a direction.
constexpr int kRoadPlain = 10;
constexpr int kRoadPieceFirst = 11;
constexpr int kRoadPieceLast = 14;

// The forms of a draw.  rand(n) is (r * n) >> 20 of a new draw (rand(0) is 0
// and still costs a draw); a coin is heads when the draw is 0x80000 or more.
inline int Rand(int n) { return RandomInt(n); }
inline bool Coin() { return RandomNext() >= 0x80000u; }
inline void SkipDraw() { RandomNext(); }

// The variant of a full pair when the caller gives none: a draw r1, then
// 1 + rand(7) when (r1 * 5) >> 20 is below 4, otherwise 8 + rand(7); roads
// (and plain ground replacing a road edge) take 8 + rand(3) in that case.
int RandomFullVariant(bool roadCase);

// The tile group of a cell; kNoGroup outside the battlefield.
int GroupAt(const CMap& map, int x, int y);
bool IsGroupIn(int group, std::initializer_list<int> groups);

}  // namespace terrain
