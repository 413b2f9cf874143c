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
// Nodes are found through a per-cell index rather than by walking the lists,
// and the open list is walked a block of nodes at a time (a block whose
// largest f is smaller than the new node's is passed whole), so a search that
// exhausts its budget stays cheap.
#include "battlefield/path_finder.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "battlefield/map.h"
#include "engine/gamemath.h"
#include "units/player.h"
#include "units/unit.h"
#include "units/unit_table.h"

namespace {

constexpr int kNone = -1;
constexpr int kBlockedPropagationCost = 500;
constexpr int kTurnClearance = 32;
// Each closed node creates at most eight new ones.
constexpr int kMaxNodes = (kPathNodeBudget + 1) * kPathDirections + 1;
// Open nodes per block of the open list: a block is split when it grows past
// twice this size.
constexpr int kOpenBlockSize = 8;
constexpr int kMaxOpenBlocks = kMaxNodes / kOpenBlockSize + 2;

enum : uint8_t { NODE_OPEN = 1, NODE_CLOSED = 2 };

struct PathNode {
    int f = 0;
    int h = 0;
    int g = 0;
    uint8_t x = 0, y = 0;
    uint8_t state = 0;
    uint8_t linkCount = 0;
    int16_t parent = kNone;
    int16_t next = kNone;      // open list link
    int16_t block = kNone;     // open list block holding the node
    int16_t links[kPathDirections] = {};
};

// A run of consecutive nodes of the open list.
struct OpenBlock {
    int16_t first = kNone;
    int16_t last = kNone;
    int16_t next = kNone;
    int16_t count = 0;
};

using StepCostFn = int (*)(int x, int y, int direction, int extra);

// The state of the one search in progress.
struct PathSearch {
    CUnit* unit = nullptr;
    StepCostFn stepCost = nullptr;
    int goalX = 0, goalY = 0;

    std::vector<PathNode> nodes;
    std::vector<int16_t> closedOrder;   // in the order closed
    std::vector<int16_t> stack;         // nodes whose improvement is passed on
    std::vector<OpenBlock> blocks;      // the open list's blocks, in no order
    // The blocks in list order from order[orderStart] on, and beside each
    // the largest f of its nodes: never below the f of any node in the block
    // (it may be above it after a node's cost improved).  Kept in arrays so
    // that an insertion passes whole blocks without following links.
    std::vector<int16_t> order;
    std::vector<int> orderMaxF;
    int orderStart = 0;
    int openHead = kNone;
    int firstBlock = kNone;             // the block holding the head
    int closedCount = 0;

    // Per-cell node index and step-test cache, valid for the current
    // generation only, so that nothing has to be cleared between searches.
    uint32_t generation = 0;
    uint32_t nodeGen[kMapPlaneSize] = {};
    int16_t nodeAt[kMapPlaneSize] = {};
    uint32_t freeGen[kMapPlaneSize] = {};
    bool freeAt[kMapPlaneSize] = {};
};

PathSearch& Search()
{
    static PathSearch* search = new PathSearch;  // lives for the whole process
    return *search;
}

CUnit* s_pathUnit = nullptr;
int s_lastClosedCount = 0;
std::vector<MapPoint> s_lastRoute;

int Heuristic(int x, int y, int goalX, int goalY)
{
    const int dx = 10 * (goalX - x);
    const int dy = 10 * (goalY - y);
    return static_cast<int>(ISqrt(static_cast<unsigned>(dx * dx + dy * dy)));
}

int DirectionIndex(int dx, int dy)
{
    for (int d = 0; d < kPathDirections; ++d)
        if (kPathDirX[d] == dx && kPathDirY[d] == dy) return d;
    return 0;
}

int PathCost(bool vehicle, int x, int y, int direction, int extra)
{
    if (!g_map.IsInside(x, y)) return 0;
    const CUnit* unit = s_pathUnit ? s_pathUnit : g_unitTable.GetUnit(0);
    const int s = unit->footprint + extra;
    const int cx = x * kCellPixels + (vehicle ? 0 : kCellPixels / 2);
    const int cy = y * kCellPixels + (vehicle ? 0 : kCellPixels / 2);
    const int result = g_map.IsUnitRectFree(MapRect{cx - s, cy - s, cx + s, cy + s}, unit->GetMoveMode(), unit->id);
    const int step = kPathStepCost[direction & (kPathDirections - 1)];
    if (result >= 1) return step;
    if (result == 0) return 0;

    const int blockerId = -result;
    const CUnit* blocker = g_unitTable.GetUnit(blockerId);
    // Own units on the move will have left by the time we get there.
    if (blocker->player_id == unit->player_id && blocker->IsMoving() && blocker->reroute_count == 0 &&
        !(blocker->flags & UNIT_KEPT_VISIBLE))
        return step;
    // Nor does the unit we follow stand in our way.
    if (unit->dest.x == -2 && unit->dest.y == blockerId) return step;
    if (!vehicle) return result;
    // Vehicles run over foreign warriors.
    if (IsUnitOfClass(blocker, "CWarrior") && !GetPlayer(unit->player_id).IsAlliedWith(blocker->player_id))
        return step;
    return result;
}

// The step test of cell (x, y) without extra width; the result does not
// depend on the direction other than through its step cost, so it is cached
// per cell for the search.
bool CellIsFree(PathSearch& s, int x, int y)
{
    if (!g_map.IsInside(x, y)) return false;
    const int i = MapIndex(x, y);
    if (s.freeGen[i] != s.generation) {
        s.freeGen[i] = s.generation;
        s.freeAt[i] = s.stepCost(x, y, 0, 0) > 0;
    }
    return s.freeAt[i];
}

int FindNode(const PathSearch& s, int x, int y)
{
    const int i = MapIndex(x, y);
    return s.nodeGen[i] == s.generation ? s.nodeAt[i] : kNone;
}

void Link(PathSearch& s, int from, int to)
{
    PathNode& n = s.nodes[from];
    if (n.linkCount < kPathDirections) n.links[n.linkCount++] = static_cast<int16_t>(to);
}

int NewBlock(PathSearch& s, int first, int last, int count, int next)
{
    OpenBlock b;
    b.first = static_cast<int16_t>(first);
    b.last = static_cast<int16_t>(last);
    b.count = static_cast<int16_t>(count);
    b.next = static_cast<int16_t>(next);
    s.blocks.push_back(b);
    return static_cast<int>(s.blocks.size()) - 1;
}

// Splits the block at list position `pos`, grown too long, into two halves.
void SplitBlock(PathSearch& s, int pos)
{
    const int block = s.order[pos];
    int n = s.blocks[block].first;
    int maxF = s.nodes[n].f;
    for (int k = 1; k < kOpenBlockSize; ++k) {
        n = s.nodes[n].next;
        maxF = std::max(maxF, s.nodes[n].f);
    }
    const OpenBlock old = s.blocks[block];
    const int rest = NewBlock(s, s.nodes[n].next, old.last, old.count - kOpenBlockSize, old.next);
    OpenBlock& b = s.blocks[block];
    b.last = static_cast<int16_t>(n);
    b.count = kOpenBlockSize;
    b.next = static_cast<int16_t>(rest);
    s.orderMaxF[pos] = maxF;
    const OpenBlock& r = s.blocks[rest];
    int restMaxF = s.nodes[r.first].f;
    for (int m = r.first;; m = s.nodes[m].next) {
        s.nodes[m].block = static_cast<int16_t>(rest);
        restMaxF = std::max(restMaxF, s.nodes[m].f);
        if (m == r.last) break;
    }
    s.order.insert(s.order.begin() + pos + 1, static_cast<int16_t>(rest));
    s.orderMaxF.insert(s.orderMaxF.begin() + pos + 1, restMaxF);
}

// Puts a new node into the open list behind the head and behind every
// following node whose f is smaller than its own.
void InsertOpen(PathSearch& s, int index)
{
    PathNode& node = s.nodes[index];
    node.state = NODE_OPEN;
    const int f = node.f;
    if (s.openHead == kNone) {
        node.next = kNone;
        s.openHead = index;
        s.firstBlock = NewBlock(s, index, index, 1, kNone);
        s.order.assign(1, static_cast<int16_t>(s.firstBlock));
        s.orderMaxF.assign(1, f);
        s.orderStart = 0;
        node.block = static_cast<int16_t>(s.firstBlock);
        return;
    }
    int prev = s.openHead;   // the node the new one goes behind
    int before = kNone;      // the first node after the head whose f is not smaller
    const int end = static_cast<int>(s.order.size());
    int pos = s.orderStart;
    for (; pos < end; ++pos) {
        if (s.orderMaxF[pos] < f) {
            prev = s.blocks[s.order[pos]].last;   // every node of the block is passed
            continue;
        }
        const OpenBlock& b = s.blocks[s.order[pos]];
        int maxF = s.nodes[b.first].f;
        for (int n = b.first;; n = s.nodes[n].next) {
            const int nf = s.nodes[n].f;
            if (n != s.openHead) {
                if (nf >= f) {
                    before = n;
                    break;
                }
                prev = n;
            }
            maxF = std::max(maxF, nf);
            if (n == b.last) break;
        }
        if (before != kNone) break;
        s.orderMaxF[pos] = maxF;   // the whole block was seen: its true largest f
    }
    node.next = s.nodes[prev].next;
    s.nodes[prev].next = static_cast<int16_t>(index);
    // Behind the last node of the list, the new node joins the last block.
    const int targetPos = before != kNone ? pos : end - 1;
    const int target = s.order[targetPos];
    OpenBlock& t = s.blocks[target];
    if (before != kNone && t.first == before) t.first = static_cast<int16_t>(index);
    if (before == kNone) t.last = static_cast<int16_t>(index);
    ++t.count;
    s.orderMaxF[targetPos] = std::max(s.orderMaxF[targetPos], f);
    node.block = static_cast<int16_t>(target);
    if (t.count > 2 * kOpenBlockSize) SplitBlock(s, targetPos);
}

// Takes the head off the open list.
int PopOpen(PathSearch& s)
{
    const int head = s.openHead;
    PathNode& node = s.nodes[head];
    OpenBlock& b = s.blocks[node.block];
    s.openHead = node.next;
    if (--b.count == 0) {
        s.firstBlock = b.next;
        ++s.orderStart;
    } else
        b.first = node.next;
    node.next = kNone;
    node.block = kNone;
    return head;
}

// Passes a closed node's lower cost on to the nodes linked from it, and on
// from those, until nothing improves.
void Propagate(PathSearch& s, int improved)
{
    s.stack.clear();
    int current = improved;
    for (;;) {
        const PathNode& from = s.nodes[current];
        for (int k = 0; k < from.linkCount; ++k) {
            const int ni = from.links[k];
            PathNode& n = s.nodes[ni];
            const int dir = DirectionIndex(n.x - from.x, n.y - from.y);
            const int d = CellIsFree(s, n.x, n.y) ? kPathStepCost[dir] : kBlockedPropagationCost;
            if (from.g + d < n.g) {
                n.g = from.g + d;
                n.f = n.g + n.h;
                n.parent = static_cast<int16_t>(current);
                s.stack.push_back(static_cast<int16_t>(ni));
            }
        }
        if (s.stack.empty()) break;
        current = s.stack.back();
        s.stack.pop_back();
    }
}

void Expand(PathSearch& s, int index)
{
    const int x = s.nodes[index].x;
    const int y = s.nodes[index].y;
    for (int d = 0; d < kPathDirections; ++d) {
        const int nx = x + kPathDirX[d];
        const int ny = y + kPathDirY[d];
        // No cutting of corners: both cells a diagonal step passes must be open.
        if (d >= 4 && (!CellIsFree(s, nx, y) || !CellIsFree(s, x, ny))) continue;
        if (!CellIsFree(s, nx, ny)) continue;
        const int g = s.nodes[index].g + kPathStepCost[d];

        const int existing = FindNode(s, nx, ny);
        if (existing != kNone) {
            Link(s, index, existing);
            PathNode& m = s.nodes[existing];
            if (g < m.g) {
                m.parent = static_cast<int16_t>(index);
                m.g = g;
                m.f = g + m.h;
                if (m.state == NODE_CLOSED) Propagate(s, existing);
            }
            continue;
        }

        const int created = static_cast<int>(s.nodes.size());
        // Built in place: a node assembled on the stack and copied in waits
        // for its own narrow stores.
        PathNode& m = s.nodes.emplace_back();
        m.x = static_cast<uint8_t>(nx);
        m.y = static_cast<uint8_t>(ny);
        m.g = g;
        m.h = Heuristic(nx, ny, s.goalX, s.goalY);
        m.f = m.g + m.h;
        m.parent = static_cast<int16_t>(index);
        const int cell = MapIndex(nx, ny);
        s.nodeGen[cell] = s.generation;
        s.nodeAt[cell] = static_cast<int16_t>(created);
        Link(s, index, created);
        InsertOpen(s, created);
    }
}

// The closed node nearest to the goal by the estimate; ties go to the smaller
// cost, then to the most recently closed.
int NearestClosed(const PathSearch& s)
{
    int best = kNone;
    for (auto it = s.closedOrder.rbegin(); it != s.closedOrder.rend(); ++it) {
        const PathNode& n = s.nodes[*it];
        if (best == kNone || n.h < s.nodes[best].h || (n.h == s.nodes[best].h && n.g < s.nodes[best].g))
            best = *it;
    }
    return best;
}

// Hands the turns of the route that end at node `end` to the unit: a turning
// cell where the footprint, widened by the clearance, does not fit (there or
// in the cell walked before it) becomes a soft waypoint.
void AddTurnWaypoints(PathSearch& s, int end)
{
    for (int i = end; i != kNone; i = s.nodes[i].parent) s_lastRoute.push_back(MapPoint{s.nodes[i].x, s.nodes[i].y});
    std::reverse(s_lastRoute.begin(), s_lastRoute.end());

    int previous = kNone;
    int previousDir = kNone;
    for (int i = end; s.nodes[i].parent != kNone; i = s.nodes[i].parent) {
        const PathNode& node = s.nodes[i];
        const PathNode& parent = s.nodes[node.parent];
        const int dir = DirectionIndex(parent.x - node.x, parent.y - node.y);
        if (previousDir != kNone && dir != previousDir) {
            const PathNode& before = s.nodes[previous];
            if (s.stepCost(node.x, node.y, dir, kTurnClearance) <= 0 ||
                s.stepCost(before.x, before.y, dir, kTurnClearance) <= 0) {
                // A soft point has a negative pixel y; in row 0 the point
                // takes y = -1 (still row 0) so that the mark is not lost.
                const int softY = node.y == 0 ? -1 : -(node.y * kCellPixels);
                s.unit->AddWaypoint(node.x * kCellPixels, softY);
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

void SetPathUnit(CUnit* unit)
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

int FindPath(CUnit* unit, int startX, int startY, int goalX, int goalY)
{
    s_lastRoute.clear();
    s_lastClosedCount = 0;
    if (!unit) return 0;
    if (goalX < 0 || startX < 0 || g_map.GetWidth() <= 0 || g_map.GetHeight() <= 0) {
        unit->dest = MapPoint{-1, 0};
        return 0;
    }
    auto clampTo = [](int v, int size) { return v < 0 ? 0 : (v > size - 1 ? size - 1 : v); };
    startX = clampTo(startX, g_map.GetWidth());
    startY = clampTo(startY, g_map.GetHeight());
    goalX = clampTo(goalX, g_map.GetWidth());
    goalY = clampTo(goalY, g_map.GetHeight());
    if (startX == goalX && startY == goalY) return 1;

    PathSearch& s = Search();
    CUnit* const savedUnit = s_pathUnit;
    s_pathUnit = unit;
    s.unit = unit;
    s.stepCost = IsUnitOfClass(unit, "CVehicle") ? &PathCostVehicle : &PathCostInfantry;
    s.goalX = goalX;
    s.goalY = goalY;
    if (++s.generation == 0) {
        // The stamps wrapped: forget every old one.
        for (uint32_t& g : s.nodeGen) g = 0;
        for (uint32_t& g : s.freeGen) g = 0;
        s.generation = 1;
    }
    s.nodes.clear();
    s.nodes.reserve(kMaxNodes);
    s.blocks.clear();
    s.blocks.reserve(kMaxOpenBlocks);
    s.order.clear();
    s.order.reserve(kMaxOpenBlocks);
    s.orderMaxF.clear();
    s.orderMaxF.reserve(kMaxOpenBlocks);
    s.orderStart = 0;
    s.closedOrder.clear();
    s.openHead = kNone;
    s.firstBlock = kNone;
    s.closedCount = 0;

    PathNode start;
    start.x = static_cast<uint8_t>(startX);
    start.y = static_cast<uint8_t>(startY);
    start.h = Heuristic(startX, startY, goalX, goalY);
    start.f = start.h;
    s.nodes.push_back(start);
    s.nodeGen[MapIndex(startX, startY)] = s.generation;
    s.nodeAt[MapIndex(startX, startY)] = 0;
    InsertOpen(s, 0);

    int last = kNone;
    bool exhausted = false;
    for (;;) {
        if (s.openHead == kNone) {
            // Nothing left to explore: the goal cannot be reached from here.
            unit->dest = MapPoint{-1, 0};
            s_lastClosedCount = s.closedCount;
            s_pathUnit = savedUnit;
            return 0;
        }
        last = PopOpen(s);
        PathNode& node = s.nodes[last];
        node.state = NODE_CLOSED;
        s.closedOrder.push_back(static_cast<int16_t>(last));
        ++s.closedCount;
        if (s.closedCount > kPathNodeBudget) {
            exhausted = true;
            break;
        }
        if (node.x == goalX && node.y == goalY) break;
        Expand(s, last);
    }

    int result = 1;
    int end = last;
    if (exhausted || s.nodes[last].x != goalX || s.nodes[last].y != goalY) {
        end = NearestClosed(s);
        const PathNode& e = s.nodes[end];
        const bool isGoal = e.x == goalX && e.y == goalY;
        if (unit->dest.x >= 0 && unit->dest.y >= 0 && !isGoal)
            unit->dest = MapPoint{e.x * kCellPixels, e.y * kCellPixels};
        result = 0;
    }
    AddTurnWaypoints(s, end);

    s_lastClosedCount = s.closedCount;
    s_pathUnit = savedUnit;
    return result;
}
