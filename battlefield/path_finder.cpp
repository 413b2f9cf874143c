// A* route search over the cell grid.
//
// The visiting order is part of the game's lockstep and is kept exactly:
//  - the open list is a linked list in which a new node goes behind the head
//    and behind every following node whose f is smaller than its own; the head
//    always stays first, and a node whose cost improves keeps its place;
//  - the node taken from the head of the open list is closed and counted;
//    the search ends when the count passes the budget or the goal is closed;
//  - a closed node that is reached more cheaply passes the improvement on to
//    the nodes linked from it, depth first through a stack;
//  - when the goal is not reached, the closed node with the smallest estimate
//    (then the smallest cost, then the most recently closed) ends the route.
// How it is kept cheap, none of which changes that order:
//  - the open list is held as runs of at most 24 nodes, each run an array of
//    node numbers in list order, and the runs themselves in list order beside
//    an upper bound of their f; an insertion passes whole runs on the bound
//    and reads only the f of the nodes inside the one run it looks into; a
//    run that splits leaves its bound to its second half and works out the
//    first half's;
//  - an insertion whose f is not below that of the one before starts at the
//    run the one before went into;
//  - the nodes are kept field by field (f of all nodes side by side), so that
//    walking a run touches only f;
//  - each cell carries, under the number of the search that wrote it, its
//    node and the result of its step test, so nothing is cleared between
//    searches and every cell is tested at most once per search, when the
//    search first comes to it (the start cell at the outset);
//  - an expansion goes through the eight directions written out one by one
//    (the steps are constants), and reaches each neighbour right after its
//    step test: a test does not depend on what the search has found, so
//    running it then finds what running all of them first would.  A diagonal
//    is tested only when both cells it passes are free.
#include "battlefield/path_finder.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "battlefield/map.h"
#include "engine/gamemath.h"

namespace {

constexpr int kNone = -1;
constexpr int kBlockedPropagationCost = 500;
constexpr int kTurnClearance = 32;
// Each closed node creates at most eight new ones.
constexpr int kMaxNodes = (kPathNodeBudget + 1) * kPathDirections + 1;
// Open nodes per run of the open list: a run is split in two when it grows
// past twice this size.
constexpr int kOpenRunSize = 12;
// A run has room for its nodes and the fixed block moved on insertion.
constexpr int kOpenRunShift = 2 * kOpenRunSize + 1;
// A run, with its two place marks, fills 128 bytes.
constexpr int kOpenRunCapacity = 63;
static_assert(kOpenRunCapacity >= 2 * kOpenRunShift + 1);
// A split leaves runs of kOpenRunSize and kOpenRunSize + 1 nodes, and a run
// splits at 2 * kOpenRunSize + 1, so every split follows at least
// kOpenRunSize insertions: at most one run per kOpenRunSize nodes, and the
// first.
constexpr int kMaxOpenRuns = kMaxNodes / kOpenRunSize + 2;
constexpr int kNoBound = 0x7fffffff;
// The number standing behind the last node of every run.
constexpr int kEndNode = kMaxNodes;

enum : uint8_t { NODE_OPEN = 1, NODE_CLOSED = 2 };

// Step of the map index in each direction.
constexpr int kDirCellStep[kPathDirections] = {
    MapIndex(kPathDirX[0], kPathDirY[0]), MapIndex(kPathDirX[1], kPathDirY[1]),
    MapIndex(kPathDirX[2], kPathDirY[2]), MapIndex(kPathDirX[3], kPathDirY[3]),
    MapIndex(kPathDirX[4], kPathDirY[4]), MapIndex(kPathDirX[5], kPathDirY[5]),
    MapIndex(kPathDirX[6], kPathDirY[6]), MapIndex(kPathDirX[7], kPathDirY[7])};

// The straight directions a diagonal passes between (as bits).
constexpr unsigned DirBit(int d) { return 1u << d; }
constexpr unsigned kDiagonalSides[4] = {DirBit(3) | DirBit(0), DirBit(1) | DirBit(0), DirBit(1) | DirBit(2),
                                        DirBit(3) | DirBit(2)};

int CellX(int cell) { return cell / kMapMaxCells; }
int CellY(int cell) { return cell % kMapMaxCells; }

// What the current search knows of one cell; valid only when stamp is the
// search's generation.
struct CellState {
    uint32_t stamp;
    int16_t node;   // the node on the cell, or kNone
    int8_t free;    // step test without extra width: 1 free, 0 not
};

// A run of consecutive nodes of the open list: ids[begin..end) in list order,
// and ids[end] is kEndNode.
struct OpenRun {
    int16_t ids[kOpenRunCapacity];
    int8_t begin;
    int8_t end;
};
static_assert(sizeof(OpenRun) == 128);

using StepCostFn = int (*)(int x, int y, int direction, int extra);

// The state of the one search in progress.
struct PathSearch {
    RouteWalker* unit = nullptr;
    StepCostFn stepCost = nullptr;
    int goalX = 0, goalY = 0;
    int width = 0, height = 0;

    // The nodes, field by field; nodeCount are in use.
    int nodeCount = 0;
    int f[kMaxNodes + 1];   // f[kEndNode] is above every f
    int g[kMaxNodes];
    int h[kMaxNodes];
    uint16_t cell[kMaxNodes];
    int16_t parent[kMaxNodes];
    uint8_t state[kMaxNodes];
    // The directions in which the node links to its neighbours' nodes, as
    // bits; the links run in direction order, as they were made.
    uint8_t links[kMaxNodes];

    // The closed nodes with the smallest estimate so far, in the order closed
    // (an estimate never changes).
    int nearestH = 0;
    std::vector<int16_t> nearest;
    std::vector<int16_t> stack;         // nodes whose improvement is passed on
    // The open list's runs, in no order; runCount are in use.  A run's places
    // past its end hold what earlier uses left there.
    int runCount = 0;
    OpenRun runs[kMaxOpenRuns] = {};
    // The runs in list order at order[orderStart..orderEnd), and beside each
    // an upper bound of the f of its nodes other than the head (it may be
    // above their largest f after a node's cost improved).
    int orderStart = 0;
    int orderEnd = 0;
    // The run the last insertion went into, and the f inserted: every node
    // in the runs before it, the head aside, has a smaller f (a cost only
    // ever falls), so an insertion of at least that f starts there.
    int fingerPos = 0;
    int fingerF = 0;
    // orderMaxF[orderEnd] is a bound above every f, which ends the passing
    // of runs.
    int16_t order[kMaxOpenRuns];
    int orderMaxF[kMaxOpenRuns + 1];
    int closedCount = 0;

    uint32_t generation = 0;
    CellState cells[kMapPlaneSize] = {};

    // The estimate by the distance in cells along x and y (index dx * 128 +
    // dy), worked out once.
    uint16_t estimate[kMapPlaneSize];

    PathSearch()
    {
        f[kEndNode] = kNoBound;
        for (int dx = 0; dx < kMapMaxCells; ++dx)
            for (int dy = 0; dy < kMapMaxCells; ++dy)
                estimate[MapIndex(dx, dy)] = static_cast<uint16_t>(ISqrt(static_cast<unsigned>(100 * (dx * dx + dy * dy))));
    }
};

PathSearch& Search()
{
    static PathSearch* search = new PathSearch;  // lives for the whole process
    return *search;
}

RouteWalker* s_pathUnit = nullptr;
int s_lastClosedCount = 0;
std::vector<MapPoint> s_lastRoute;

// The straight-line distance to the goal in tenths of a cell, rounded down.
int Heuristic(const PathSearch& s, int x, int y)
{
    const int dx = s.goalX - x;
    const int dy = s.goalY - y;
    return s.estimate[MapIndex(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy)];
}

int DirectionIndex(int dx, int dy)
{
    for (int d = 0; d < kPathDirections; ++d)
        if (kPathDirX[d] == dx && kPathDirY[d] == dy) return d;
    return 0;
}

// The unit of the current search, or the one given to SetPathUnit.  A step
// cost asked with neither is a caller's fault.
const RouteWalker* PathWalker()
{
    if (!s_pathUnit) {
        std::fprintf(stderr, "battlefield: a route step cost was asked with no unit to route (SetPathUnit)\n");
        std::abort();
    }
    return s_pathUnit;
}

int PathCost(bool vehicle, int x, int y, int direction, int extra)
{
    if (!g_map.IsInside(x, y)) return 0;
    const RouteWalker* unit = PathWalker();
    const int s = unit->RouteFootprint() + extra;
    const int cx = x * kCellPixels + (vehicle ? 0 : kCellPixels / 2);
    const int cy = y * kCellPixels + (vehicle ? 0 : kCellPixels / 2);
    const int result = g_map.IsUnitRectFree(MapRect{cx - s, cy - s, cx + s, cy + s}, unit->GetMoveMode(), unit->RouteId());
    const int step = kPathStepCost[direction & (kPathDirections - 1)];
    if (result >= 1) return step;
    if (result == 0) return 0;

    const int blockerId = -result;
    // Own units on the move will have left by the time we get there.
    if (unit->WillHaveLeft(blockerId)) return step;
    // Nor does the unit we follow stand in our way.
    const MapPoint dest = unit->RouteDest();
    if (dest.x == -2 && dest.y == blockerId) return step;
    if (!vehicle) return result;
    // Vehicles run over foreign warriors.
    if (unit->CanRunOver(blockerId)) return step;
    return result;
}

// The step test of a cell of the battlefield without extra width; the result
// does not depend on the direction other than through its step cost, so it is
// run once per cell and search, when the cell's state is made current for the
// search of that generation (s.generation, which the caller may hold in a
// register); a current cell has always been tested.
bool CellIsFree(PathSearch& s, int cell, uint32_t generation)
{
    CellState& c = s.cells[cell];
    if (c.stamp != generation)
        c = CellState{generation, kNone, static_cast<int8_t>(s.stepCost(CellX(cell), CellY(cell), 0, 0) > 0)};
    return c.free != 0;
}

bool CellIsFree(PathSearch& s, int cell)
{
    return CellIsFree(s, cell, s.generation);
}


// The largest f of the nodes of the run at list position pos, the head aside.
int RunMaxF(const PathSearch& s, int pos)
{
    const OpenRun& r = s.runs[s.order[pos]];
    int maxF = 0;
    for (int k = r.begin + (pos == s.orderStart ? 1 : 0); k < r.end; ++k) maxF = std::max(maxF, s.f[r.ids[k]]);
    return maxF;
}

int NewRun(PathSearch& s)
{
    s.runs[s.runCount].begin = 0;
    s.runs[s.runCount].end = 0;
    return s.runCount++;
}

// Splits the run at list position pos, grown too long, into two.  Kept out
// of line: it runs once in about eight insertions.
[[gnu::noinline]] void SplitRun(PathSearch& s, int pos)
{
    const int rest = NewRun(s);
    OpenRun& r = s.runs[s.order[pos]];
    OpenRun& t = s.runs[rest];
    const int keep = r.begin + kOpenRunSize;
    const int moved = r.end - keep;
    std::memcpy(t.ids, r.ids + keep, sizeof(int16_t) * static_cast<size_t>(moved + 1));
    t.begin = 0;
    t.end = static_cast<int8_t>(moved);
    r.end = static_cast<int8_t>(keep);
    r.ids[keep] = kEndNode;
    for (int i = s.orderEnd; i > pos + 1; --i) {
        s.order[i] = s.order[i - 1];
        s.orderMaxF[i] = s.orderMaxF[i - 1];
    }
    s.order[pos + 1] = static_cast<int16_t>(rest);
    ++s.orderEnd;
    if (pos < s.fingerPos) ++s.fingerPos;
    s.orderMaxF[s.orderEnd] = kNoBound;
    // The rest keeps the bound of the whole.
    s.orderMaxF[pos + 1] = s.orderMaxF[pos];
    s.orderMaxF[pos] = RunMaxF(s, pos);
}

// Moves the nodes of a run, out of room behind, to its front; place k is
// returned as it is then.
[[gnu::noinline]] int CompactRun(OpenRun& r, int k)
{
    const int count = r.end - r.begin;
    std::memmove(r.ids, r.ids + r.begin, sizeof(int16_t) * static_cast<size_t>(count + 1));
    k -= r.begin;
    r.begin = 0;
    r.end = static_cast<int8_t>(count);
    return k;
}

bool OpenIsEmpty(const PathSearch& s)
{
    return s.orderStart == s.orderEnd;
}

// Puts a new node into the open list behind the head and behind every
// following node whose f is smaller than its own.
void InsertOpen(PathSearch& s, int index)
{
    s.state[index] = NODE_OPEN;
    const int f = s.f[index];
    if (OpenIsEmpty(s)) {
        const int run = NewRun(s);
        s.runs[run].ids[0] = static_cast<int16_t>(index);
        s.runs[run].ids[1] = kEndNode;
        s.runs[run].end = 1;
        s.order[s.orderEnd] = static_cast<int16_t>(run);
        s.orderMaxF[s.orderEnd] = 0;
        ++s.orderEnd;
        s.orderMaxF[s.orderEnd] = kNoBound;
        return;
    }
    // Find the run and the place in it: in front of the first node after the
    // head whose f is not smaller, else behind the last node of the list.
    const int end = s.orderEnd;
    int* maxF = s.orderMaxF;
    int pos = f >= s.fingerF ? std::max(s.orderStart, s.fingerPos) : s.orderStart;
    int k = 0;
    for (;; ++pos) {
        while (maxF[pos] < f) ++pos;   // every node of the run is passed
        if (pos == end) {
            pos = end - 1;
            k = s.runs[s.order[pos]].end;
            break;
        }
        const OpenRun& r = s.runs[s.order[pos]];
        k = r.begin + (pos == s.orderStart ? 1 : 0);
        // Up to the run's end at the latest; two places a step.
        for (;; k += 2) {
            if (s.f[r.ids[k]] >= f) break;
            if (s.f[r.ids[k + 1]] >= f) {
                ++k;
                break;
            }
        }
        if (k < r.end) break;
        maxF[pos] = RunMaxF(s, pos);   // the whole run was passed: its true largest f
    }

    OpenRun& r = s.runs[s.order[pos]];
    if (r.end + kOpenRunShift + 1 > kOpenRunCapacity) k = CompactRun(r, k);
    // The nodes from place k on and the end mark move back by one, copied as
    // a fixed block (the places past the end carry nothing of use).
    int16_t moved[kOpenRunShift];
    std::memcpy(moved, r.ids + k, sizeof moved);
    std::memcpy(r.ids + k + 1, moved, sizeof moved);
    r.ids[k] = static_cast<int16_t>(index);
    ++r.end;
    maxF[pos] = std::max(maxF[pos], f);
    s.fingerPos = pos;
    s.fingerF = f;
    if (r.end - r.begin > 2 * kOpenRunSize) SplitRun(s, pos);
}

// Takes the head off the open list.
int PopOpen(PathSearch& s)
{
    OpenRun& r = s.runs[s.order[s.orderStart]];
    const int head = r.ids[r.begin++];
    if (r.begin == r.end) ++s.orderStart;
    return head;
}

// Passes a closed node's lower cost on to the nodes linked from it, and on
// from those, until nothing improves.
void Propagate(PathSearch& s, int improved)
{
    s.stack.clear();
    int current = improved;
    for (;;) {
        const int fromCell = s.cell[current];
        for (int dir = 0; dir < kPathDirections; ++dir) {
            if (!(s.links[current] & DirBit(dir))) continue;
            const int nCell = fromCell + kDirCellStep[dir];
            const int ni = s.cells[nCell].node;
            const int d = CellIsFree(s, nCell) ? kPathStepCost[dir] : kBlockedPropagationCost;
            if (s.g[current] + d < s.g[ni]) {
                s.g[ni] = s.g[current] + d;
                s.f[ni] = s.g[ni] + s.h[ni];
                s.parent[ni] = static_cast<int16_t>(current);
                s.stack.push_back(static_cast<int16_t>(ni));
            }
        }
        if (s.stack.empty()) break;
        current = s.stack.back();
        s.stack.pop_back();
    }
}

// Reaches the neighbour in direction D of node index when it may be entered,
// and adds D to open: the neighbour's node is made, or its cost lowered and
// the improvement passed on when it was closed.  open holds the directions
// entered before D.
template <int D>
void Reach(PathSearch& s, uint32_t generation, unsigned& open, int index, int cell, int x, int y, int g0,
           bool interior)
{
    constexpr int kStep = kDirCellStep[D];
    if constexpr (D < 4) {
        if (!interior) {
            const int nx = x + kPathDirX[D], ny = y + kPathDirY[D];
            if (nx < 0 || ny < 0 || nx >= s.width || ny >= s.height) return;
        }
    } else {
        // No cutting of corners: both cells a diagonal step passes must be
        // free, and then the diagonal lies on the battlefield too.
        if ((open & kDiagonalSides[D - 4]) != kDiagonalSides[D - 4]) return;
    }
    if (!CellIsFree(s, cell + kStep, generation)) return;
    open |= DirBit(D);

    const int g = g0 + kPathStepCost[D];
    CellState& c = s.cells[cell + kStep];
    const int existing = c.node;
    if (existing != kNone) {
        if (g < s.g[existing]) {
            s.parent[existing] = static_cast<int16_t>(index);
            s.g[existing] = g;
            s.f[existing] = g + s.h[existing];
            if (s.state[existing] == NODE_CLOSED) Propagate(s, existing);
        }
        return;
    }

    const int created = s.nodeCount++;
    s.cell[created] = static_cast<uint16_t>(cell + kStep);
    s.g[created] = g;
    s.h[created] = Heuristic(s, x + kPathDirX[D], y + kPathDirY[D]);
    s.f[created] = g + s.h[created];
    s.parent[created] = static_cast<int16_t>(index);
    s.links[created] = 0;
    c.node = static_cast<int16_t>(created);
    InsertOpen(s, created);
}

// Reaches the neighbours of node index in direction order and links the node
// to those it entered.
void Expand(PathSearch& s, int index)
{
    const int cell = s.cell[index];
    const int x = CellX(cell);
    const int y = CellY(cell);
    const bool interior = static_cast<unsigned>(x - 1) < static_cast<unsigned>(s.width - 2) &&
                          static_cast<unsigned>(y - 1) < static_cast<unsigned>(s.height - 2);
    const int g = s.g[index];   // nothing reached from the node lowers its cost
    unsigned open = 0;          // the neighbours entered, as bits
    const uint32_t generation = s.generation;
    Reach<0>(s, generation, open, index, cell, x, y, g, interior);
    Reach<1>(s, generation, open, index, cell, x, y, g, interior);
    Reach<2>(s, generation, open, index, cell, x, y, g, interior);
    Reach<3>(s, generation, open, index, cell, x, y, g, interior);
    Reach<4>(s, generation, open, index, cell, x, y, g, interior);
    Reach<5>(s, generation, open, index, cell, x, y, g, interior);
    Reach<6>(s, generation, open, index, cell, x, y, g, interior);
    Reach<7>(s, generation, open, index, cell, x, y, g, interior);
    // Only an improved node's links are read, and a cost reached from this
    // node is above its own, so none were read before they are complete.
    s.links[index] = static_cast<uint8_t>(open);
}

// The closed node nearest to the goal by the estimate; ties go to the smaller
// cost, then to the most recently closed.
int NearestClosed(const PathSearch& s)
{
    int best = kNone;
    for (auto it = s.nearest.rbegin(); it != s.nearest.rend(); ++it)
        if (best == kNone || s.g[*it] < s.g[best]) best = *it;
    return best;
}

// Hands the turns of the route that end at node `end` to the unit: a turning
// cell where the footprint, widened by the clearance, does not fit (there or
// in the cell walked before it) becomes a soft waypoint.
void AddTurnWaypoints(PathSearch& s, int end)
{
    for (int i = end; i != kNone; i = s.parent[i]) s_lastRoute.push_back(MapPoint{CellX(s.cell[i]), CellY(s.cell[i])});
    std::reverse(s_lastRoute.begin(), s_lastRoute.end());

    int previous = kNone;
    int previousDir = kNone;
    for (int i = end; s.parent[i] != kNone; i = s.parent[i]) {
        const int x = CellX(s.cell[i]), y = CellY(s.cell[i]);
        const int parentCell = s.cell[s.parent[i]];
        const int dir = DirectionIndex(CellX(parentCell) - x, CellY(parentCell) - y);
        if (previousDir != kNone && dir != previousDir) {
            const int beforeCell = s.cell[previous];
            if (s.stepCost(x, y, dir, kTurnClearance) <= 0 ||
                s.stepCost(CellX(beforeCell), CellY(beforeCell), dir, kTurnClearance) <= 0) {
                // A soft point has a negative pixel y; in row 0 the point
                // takes y = -1 (still row 0) so that the mark is not lost.
                const int softY = y == 0 ? -1 : -(y * kCellPixels);
                s.unit->AddWaypoint(x * kCellPixels, softY);
            }
        }
        previousDir = dir;
        previous = i;
    }
}

}  // namespace

int PathCostInfantry(int x, int y, int direction, int extra)
{
    return PathCost(false, x, y, direction, extra);
}

int PathCostVehicle(int x, int y, int direction, int extra)
{
    return PathCost(true, x, y, direction, extra);
}

void SetPathUnit(RouteWalker* unit)
{
    s_pathUnit = unit;
}

int PathLastClosedCount()
{
    return s_lastClosedCount;
}

const std::vector<MapPoint>& PathLastRoute()
{
    return s_lastRoute;
}

int FindPath(RouteWalker* unit, int startX, int startY, int goalX, int goalY)
{
    s_lastRoute.clear();
    s_lastClosedCount = 0;
    if (!unit) return 0;
    if (goalX < 0 || startX < 0 || g_map.GetWidth() <= 0 || g_map.GetHeight() <= 0) {
        unit->SetRouteDest(MapPoint{-1, 0});
        return 0;
    }
    auto clampTo = [](int v, int size) { return v < 0 ? 0 : (v > size - 1 ? size - 1 : v); };
    startX = clampTo(startX, g_map.GetWidth());
    startY = clampTo(startY, g_map.GetHeight());
    goalX = clampTo(goalX, g_map.GetWidth());
    goalY = clampTo(goalY, g_map.GetHeight());
    if (startX == goalX && startY == goalY) return 1;

    PathSearch& s = Search();
    RouteWalker* const savedUnit = s_pathUnit;
    s_pathUnit = unit;
    s.unit = unit;
    s.stepCost = unit->RoutesAsVehicle() ? &PathCostVehicle : &PathCostInfantry;
    s.goalX = goalX;
    s.goalY = goalY;
    s.width = std::min(g_map.GetWidth(), kMapMaxCells);
    s.height = std::min(g_map.GetHeight(), kMapMaxCells);
    if (++s.generation == 0) {
        // The stamps wrapped: forget every old one.
        for (CellState& c : s.cells) c.stamp = 0;
        s.generation = 1;
    }
    s.nodeCount = 0;
    s.runCount = 0;
    s.fingerPos = 0;
    s.fingerF = kNoBound;
    s.orderStart = 0;
    s.orderEnd = 0;
    s.nearest.clear();
    s.closedCount = 0;

    const int startCell = MapIndex(startX, startY);
    s.nodeCount = 1;
    s.cell[0] = static_cast<uint16_t>(startCell);
    s.g[0] = 0;
    s.h[0] = Heuristic(s, startX, startY);
    s.f[0] = s.h[0];
    s.parent[0] = kNone;
    s.links[0] = 0;
    CellIsFree(s, startCell);   // its test runs ahead of need, which changes nothing
    s.cells[startCell].node = 0;
    InsertOpen(s, 0);

    const int goalCell = MapIndex(goalX, goalY);
    int last = kNone;
    bool exhausted = false;
    for (;;) {
        if (OpenIsEmpty(s)) {
            // Nothing left to explore: the goal cannot be reached from here.
            unit->SetRouteDest(MapPoint{-1, 0});
            s_lastClosedCount = s.closedCount;
            s_pathUnit = savedUnit;
            return 0;
        }
        last = PopOpen(s);
        s.state[last] = NODE_CLOSED;
        if (s.nearest.empty() || s.h[last] < s.nearestH) {
            s.nearestH = s.h[last];
            s.nearest.clear();
        }
        if (s.h[last] == s.nearestH) s.nearest.push_back(static_cast<int16_t>(last));
        ++s.closedCount;
        if (s.closedCount > kPathNodeBudget) {
            exhausted = true;
            break;
        }
        if (s.cell[last] == goalCell) break;
        Expand(s, last);
    }

    int result = 1;
    int end = last;
    if (exhausted || s.cell[last] != goalCell) {
        end = NearestClosed(s);
        const bool isGoal = s.cell[end] == goalCell;
        const MapPoint dest = unit->RouteDest();
        if (dest.x >= 0 && dest.y >= 0 && !isGoal)
            unit->SetRouteDest(MapPoint{CellX(s.cell[end]) * kCellPixels, CellY(s.cell[end]) * kCellPixels});
        result = 0;
    }
    AddTurnWaypoints(s, end);

    s_lastClosedCount = s.closedCount;
    s_pathUnit = savedUnit;
    return result;
}
