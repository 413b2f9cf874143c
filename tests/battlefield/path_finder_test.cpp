// Route finding: pictured cases, the fallback destination, units in the way,
// turn waypoints, and random and full-size maps checked against a plain
// list-based search that visits nodes in the same order.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ascii_map.h"
#include "battlefield/map.h"
#include "battlefield/path_finder.h"
#include "engine/gamemath.h"
#include "units/player.h"
#include "units/unit_table.h"

namespace {

// Tests load a picture into the global map, place a unit in the global unit table and call
// FindPath. They then read the outcome from its return value, the unit's dest and waypoints,
// PathLastRoute and PathLastClosedCount. Hand-written expectations cover the small maps; for the
// larger ones ListSearch works out the same outcome without changing the unit, and the two are
// compared. Both searches need the unit's dest set beforehand, since it decides what happens when
// the goal is not reached. The unit table and the alliance masks outlive a test, so the fixture
// resets them, and loops over cases also clear the table between cases.
class PathFinderTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        g_unitTable.ClearAll();
        for (CPlayer& p : g_playerTable) p.alliance_mask = 0;
    }

    // Places the searching unit on the picture's start and heads it for the goal.
    TestUnit* Searcher(const AsciiMap& map, const TestUnitDesc& base = {})
    {
        TestUnitDesc desc = base;
        // The picture's start replaces whatever cell the caller put in base.
        desc.cell = map.start;
        TestUnit* unit = PlaceTestUnit(desc);
        // The destination is the pixel at the centre of the goal cell: cell 3 gives 3 * 32 + 16 =
        // 112. Both coordinates are non-negative, which makes it a real destination that a failed
        // search may replace.
        unit->dest = MapPoint{map.goal.x * 32 + 16, map.goal.y * 32 + 16};
        return unit;
    }
};

bool operator==(const MapPoint& a, const MapPoint& b) { return a.x == b.x && a.y == b.y; }

// Routes and waypoint lists are compared as text so that a failure prints both in full, for
// example "(0,1)(1,0)". An empty list gives an empty string.
std::string RouteText(const std::vector<MapPoint>& route)
{
    std::string s;
    for (const MapPoint& p : route) s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    return s;
}

TEST_F(PathFinderTest, StartOnGoalNeedsNoSearch)
{
    AsciiMap map = LoadAsciiMap("S . . G");
    TestUnit* unit = Searcher(map);
    const MapPoint dest = unit->dest;
    // The search goes by the cells passed in, not by where the unit stands: the unit is on (0, 0)
    // here.
    EXPECT_EQ(FindPath(unit, 2, 0, 2, 0), 1);
    EXPECT_TRUE(unit->waypoints.empty());
    EXPECT_TRUE(PathLastRoute().empty());
    EXPECT_EQ(PathLastClosedCount(), 0);
    EXPECT_TRUE(unit->dest == dest);
    // Points off the battlefield are clamped first: both land on (3, 0).
    EXPECT_EQ(FindPath(unit, 3, 0, 9, -4), 1);
}

TEST_F(PathFinderTest, NegativeStartOrGoalClearsTheDestination)
{
    AsciiMap map = LoadAsciiMap("S . . G");
    TestUnit* unit = Searcher(map);
    EXPECT_EQ(FindPath(unit, -1, 0, 3, 0), 0);
    // A negative x is refused and leaves (-1, 0), the mark for no destination. It is not clamped
    // like the y of -4 in the test above.
    EXPECT_TRUE(unit->dest == (MapPoint{-1, 0}));
    // The first call has already left (-1, 0), so a real destination is needed for the second
    // check to show anything.
    unit->dest = MapPoint{100, 16};
    EXPECT_EQ(FindPath(unit, 0, 0, -1, 0), 0);
    EXPECT_TRUE(unit->dest == (MapPoint{-1, 0}));
}

// One pictured search. The name only labels failures, and result is what FindPath must return.
struct RouteCase {
    const char* name;
    const char* picture;
    const char* route;  // the picture with the route drawn in
    int result;
};

TEST_F(PathFinderTest, PicturedRoutes)
{
    // Straight steps cost 10 and diagonal ones 14. "diagonal" costs 10 + 14 + 14 = 38; other
    // orders of these steps cost the same, so the picture also pins down how ties are settled. In
    // "no corner cutting" the single step of 14 would pass the wall at (1, 0), so two steps of 10
    // are taken. Beside the water, a diagonal from S to (1, 0) would cut the corner at (1, 1), so
    // the route goes straight up and takes eight steps of 10.
    const RouteCase cases[] = {
        {"straight", R"(
            S . . . . G
        )", R"(
            S * * * * G
        )", 1},
        {"diagonal", R"(
            S . . .
            . . . .
            . . . G
        )", R"(
            S * . .
            . . * .
            . . . G
        )", 1},
        {"no corner cutting", R"(
            S #
            . G
        )", R"(
            S #
            * G
        )", 1},
        {"around a wall", R"(
            . . . . . . .
            . . . # . . .
            S . . # . . G
            . . . # . . .
            . . . . . . .
        )", R"(
            . . * * * . .
            . * . # . * .
            S . . # . . G
            . . . # . . .
            . . . . . . .
        )", 1},
        {"water and rough ground", R"(
            . . . . . . .
            S ~ ~ ~ ~ ~ G
            . , , , , , .
        )", R"(
            * * * * * * *
            S ~ ~ ~ ~ ~ G
            . , , , , , .
        )", 1},
        {"out of a pocket", R"(
            . . . . . . .
            . # # # # # .
            . . . S . # G
            . # # # # # .
            . . . . . . .
        )", R"(
            * * * * * * *
            * # # # # # *
            * * * S . # G
            . # # # # # .
            . . . . . . .
        )", 1},
    };
    for (const RouteCase& c : cases) {
        AsciiMap map = LoadAsciiMap(c.picture);
        TestUnit* unit = Searcher(map);
        EXPECT_EQ(FindPath(unit, map.start.x, map.start.y, map.goal.x, map.goal.y), c.result) << c.name;
        // The expected picture passes through PictureRows and JoinRows, so the indentation of the
        // raw string does not count in the comparison.
        EXPECT_EQ(DrawRoute(map, PathLastRoute()), JoinRows(PictureRows(c.route))) << c.name;
        // Without this the unit of the previous case would still stand on the next map.
        g_unitTable.ClearAll();
    }
}

// The goal sits in a closed ring of walls on a field larger than the budget.
std::string WalledGoalPicture()
{
    std::string picture;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            // The ring test also covers its centre (30, 15), which becomes the goal because S and
            // G are chosen before walls. The field has 40 * 30 = 1200 cells, 1191 of them outside
            // the ring and its centre, so the search runs out of budget before it runs out of
            // cells.
            const bool ring = x >= 29 && x <= 31 && y >= 14 && y <= 16;
            picture += (x == 5 && y == 15) ? 'S' : (x == 30 && y == 15) ? 'G' : ring ? '#' : '.';
        }
        picture += '\n';
    }
    return picture;
}

TEST_F(PathFinderTest, WalledGoalSendsTheUnitToTheNearestCell)
{
    AsciiMap map = LoadAsciiMap(WalledGoalPicture());
    TestUnit* unit = Searcher(map);
    // The result is 0 although the unit gets a new destination: 1 is kept for reaching the goal
    // itself.
    EXPECT_EQ(FindPath(unit, map.start.x, map.start.y, map.goal.x, map.goal.y), 0);
    // With the start on the same row, (28, 15) costs 23 * 10 = 230 to reach, while (30, 13) costs
    // 23 * 10 + 2 * 14 = 258. The new destination is the corner pixel of the cell, (896, 480), not
    // its centre.
    EXPECT_EQ(PathLastClosedCount(), 701);  // the 701st closed node ends a budget of 700
    // Of the cells next to the ring, (28, 15) is nearest to the goal (estimate
    // 20, as are three others) and cheapest to reach.
    EXPECT_TRUE(unit->dest == (MapPoint{28 * 32, 15 * 32}));
    ASSERT_FALSE(PathLastRoute().empty());
    // The route of a failed search leads to the fallback cell, and its first entry is the start
    // cell.
    EXPECT_TRUE(PathLastRoute().back() == (MapPoint{28, 15}));
    EXPECT_TRUE(PathLastRoute().front() == map.start);

    // Without a destination the unit is left as it was.
    g_unitTable.ClearAll();
    unit = Searcher(map);
    unit->dest = MapPoint{-1, 0};
    EXPECT_EQ(FindPath(unit, map.start.x, map.start.y, map.goal.x, map.goal.y), 0);
    EXPECT_TRUE(unit->dest == (MapPoint{-1, 0}));
    // A soft destination (negative y) counts as none.
    unit->dest = MapPoint{320, -64};
    EXPECT_EQ(FindPath(unit, map.start.x, map.start.y, map.goal.x, map.goal.y), 0);
    EXPECT_TRUE(unit->dest == (MapPoint{320, -64}));
}

TEST_F(PathFinderTest, NothingLeftToExploreClearsTheDestination)
{
    AsciiMap map = LoadAsciiMap(R"(
        # # # # # . . . .
        # S . . # . . . .
        # # # # # . . G .
    )");
    TestUnit* unit = Searcher(map);
    EXPECT_EQ(FindPath(unit, map.start.x, map.start.y, map.goal.x, map.goal.y), 0);
    EXPECT_TRUE(unit->dest == (MapPoint{-1, 0}));
    // The start and the two open cells beside it are all that can be closed. The open list then
    // runs empty far below the budget, and in that case no nearest cell is chosen: the destination
    // is cleared.
    EXPECT_EQ(PathLastClosedCount(), 3);
    EXPECT_TRUE(unit->waypoints.empty());
}

TEST_F(PathFinderTest, UnitsInACorridor)
{
    // The corridor is one cell wide, so a unit at A that blocks cannot be walked round, and the
    // result shows directly whether its cell counts as passable.
    const char* picture = R"(
        # # # # # # #
        # S . A . G #
        # # # # # # #
    )";
    enum Kind { MOVING, STANDING, REROUTED, KEPT_VISIBLE, FOREIGN_MOVING, FOLLOWED, DELAYED };
    struct Case {
        Kind kind;
        int result;
        const char* what;
    } cases[] = {
        {MOVING, 1, "an own moving unit is passed"},
        {STANDING, 0, "an own standing unit blocks"},
        {REROUTED, 0, "an own unit that had to re-plan blocks"},
        {KEPT_VISIBLE, 0, "an own unit with flag bit 10 blocks"},
        {FOREIGN_MOVING, 0, "a foreign moving unit blocks"},
        {FOLLOWED, 1, "the unit followed is passed"},
        {DELAYED, 0, "a delayed unit is not moving"},
    };
    for (const Case& c : cases) {
        AsciiMap map = LoadAsciiMap(picture);
        TestUnit* unit = Searcher(map, {.id = 1, .player = 1});
        TestUnit* other = PlaceTestUnit({.id = 2, .cell = map.Find('A'), .player = c.kind == FOREIGN_MOVING ? 2 : 1});
        // A destination makes the other unit a moving one. The re-planned, flagged and delayed
        // cases keep it, so the one property changed below is what makes them block.
        other->dest = MapPoint{0, 48};
        // The followed unit stands still as well; otherwise it would be passed for moving and the
        // case would prove nothing about following.
        if (c.kind == STANDING || c.kind == FOLLOWED) other->dest = MapPoint{-1, 0};
        if (c.kind == REROUTED) other->reroute_count = 1;
        if (c.kind == KEPT_VISIBLE) other->flags |= UNIT_KEPT_VISIBLE;
        if (c.kind == DELAYED) other->flags |= UNIT_DELAYED;
        // A destination of (-2, 2) means following: the y holds the id of the other unit, which is
        // 2.
        if (c.kind == FOLLOWED) unit->dest = MapPoint{-2, 2};
        EXPECT_EQ(FindPath(unit, map.start.x, map.start.y, map.goal.x, map.goal.y), c.result) << c.what;
        if (c.result == 0) {
            // A blocked corridor leaves two cells to explore, so the search ends with an empty
            // open list and the destination is cleared.
            EXPECT_TRUE(unit->dest == (MapPoint{-1, 0})) << c.what;
        }
        g_unitTable.ClearAll();
    }
}

TEST_F(PathFinderTest, VehiclesRunOverForeignWarriors)
{
    // A vehicle's footprint (16) is centred on the corner of its cell, so it
    // covers that cell and the ones left of and above it: only row 2 fits.
    const char* picture = R"(
        # # # # # # # #
        # . . . . . . #
        # . S . A . G #
        # # # # # # # #
    )";
    // The blocker's class may be null, which stands for a unit that is neither warrior nor
    // vehicle.
    struct Case {
        const CRuntimeClass* blocker;
        int blockerPlayer;
        bool allied;
        int result;
        const char* what;
    } cases[] = {
        {&kTestWarriorClass, 2, false, 1, "a foreign warrior is run over"},
        {&kTestWarriorClass, 2, true, 0, "an allied warrior blocks"},
        {&kTestVehicleClass, 2, false, 0, "a foreign vehicle blocks"},
        {nullptr, 2, false, 0, "a foreign building or other unit blocks"},
        {&kTestWarriorClass, 1, false, 0, "an own standing warrior blocks"},
    };
    for (const Case& c : cases) {
        AsciiMap map = LoadAsciiMap(picture);
        // Bit n of the mask stands for player n, and a player's own bit is set too: 2 for player 1
        // alone, 6 when allied with player 2. Only the searching player's mask is filled in.
        g_playerTable[1].alliance_mask = c.allied ? (1u << 1 | 1u << 2) : 1u << 1;
        TestUnit* unit = Searcher(map, {.id = 1, .player = 1, .moveMode = MOVE_TRACKED, .footprint = 16,
                                        .cls = &kTestVehicleClass});
        // The blocker gets no destination, so it counts as standing, which matters in the case of
        // the own warrior.
        PlaceTestUnit({.id = 2, .cell = map.Find('A'), .player = c.blockerPlayer, .cls = c.blocker});
        EXPECT_EQ(FindPath(unit, map.start.x, map.start.y, map.goal.x, map.goal.y), c.result) << c.what;
        g_unitTable.ClearAll();
    }
    // The same foreign warrior stops infantry.
    AsciiMap map = LoadAsciiMap(picture);
    TestUnit* unit = Searcher(map, {.id = 1, .player = 1, .cls = &kTestWarriorClass});
    PlaceTestUnit({.id = 2, .cell = map.Find('A'), .player = 2, .cls = &kTestWarriorClass});
    // Infantry can go round through row 1.
    EXPECT_EQ(FindPath(unit, map.start.x, map.start.y, map.goal.x, map.goal.y), 1);
    // A result of 1 alone would also fit a route straight through the warrior, so the cells are
    // checked.
    for (const MapPoint& p : PathLastRoute()) EXPECT_FALSE(p == map.Find('A'));
}

TEST_F(PathFinderTest, TurnsWithoutClearanceBecomeSoftWaypoints)
{
    // Waypoints run from the goal back to the start. A soft one is the corner pixel of the turn
    // cell with y negated: the turn at (3, 1) gives (96, -32). In row 0 negating changes nothing,
    // so y becomes -1 there: the turns at (2, 0) and (0, 0) give (64, -1) and (0, -1).
    struct Case {
        const char* name;
        const char* picture;
        std::vector<MapPoint> waypoints;  // in the order given to the unit
    } cases[] = {
        {"a turn in a corridor", R"(
            # # # # #
            # S . . #
            # # # . #
            # # # G #
            # # # # #
        )", {{96, -32}}},
        {"turns in the open have clearance", R"(
            . . . . . . . . . . .
            . . . . . . . . . . .
            . . S . . . . . . . .
            . . . . . . . . . . .
            . . . . . . . . . . .
            . . . . . . . . G . .
            . . . . . . . . . . .
            . . . . . . . . . . .
        )", {}},
        {"turns in row 0 keep their soft mark", R"(
            . . .
            S # G
        )", {{64, -1}, {0, -1}}},
    };
    for (const Case& c : cases) {
        AsciiMap map = LoadAsciiMap(c.picture);
        TestUnit* unit = Searcher(map);
        EXPECT_EQ(FindPath(unit, map.start.x, map.start.y, map.goal.x, map.goal.y), 1) << c.name;
        // This must stop the test on a mismatch, since the loop below indexes both lists by the
        // expected size.
        ASSERT_EQ(unit->waypoints.size(), c.waypoints.size()) << c.name << " " << RouteText(PathLastRoute());
        for (size_t i = 0; i < c.waypoints.size(); ++i) {
            EXPECT_EQ(unit->waypoints[i].x, c.waypoints[i].x) << c.name << " #" << i;
            EXPECT_EQ(unit->waypoints[i].y, c.waypoints[i].y) << c.name << " #" << i;
        }
        g_unitTable.ClearAll();
    }
}

// ---------------------------------------------------------------------------
// A plain rendering of the search with linked lists found by scanning, node
// by node as described for the game: the reference that the indexed search
// must match exactly.

// The search's own figures, written out here so that the reference does not
// follow the search if they change: directions (dx, dy, step cost) in the
// order they are tried, and the budget of closed nodes.
constexpr int kRefDirs[8][3] = {{0, -1, 10}, {1, 0, 10},   {0, 1, 10},  {-1, 0, 10},
                                {-1, -1, 14}, {1, -1, 14}, {1, 1, 14}, {-1, 1, 14}};
// The count is compared with >, so 700 nodes may be closed and expanded, and closing the 701st
// ends the search.
constexpr int kRefBudget = 700;

// A node of the reference search, with f = g + h. It is on either the open or the closed list,
// never both, so one next pointer serves. The links name the neighbours it touched when expanded,
// so that a later drop in its cost can be passed on. A node is expanded once, in eight directions,
// so eight links are enough.
struct ListNode {
    int f = 0, h = 0, g = 0, x = 0, y = 0;
    ListNode* parent = nullptr;
    ListNode* links[8] = {};
    int linkCount = 0;
    ListNode* next = nullptr;
};

// What FindPath should return and leave in the unit. The closed count is -1 when the open list ran
// empty. The route runs from start to end, the waypoints from end to start.
struct ListSearchResult {
    int result = 0;
    int closed = 0;
    MapPoint dest{-1, 0};
    std::vector<MapPoint> route;
    std::vector<MapPoint> waypoints;
};

ListSearchResult ListSearch(CUnit* unit, int sx, int sy, int gx, int gy)
{
    ListSearchResult out;
    // This exit comes before SetPathUnit, so there is nothing to undo.
    if (sx == gx && sy == gy) {
        out.result = 1;
        out.dest = unit->dest;
        return out;
    }
    const bool vehicle = IsUnitOfClass(unit, "CVehicle");
    // The cost functions work for the unit set here, so it must be set before the first cost call.
    // It is reset to null on both later exits.
    SetPathUnit(unit);
    // Costs come from the game's own functions, so the comparison tests the order and bookkeeping
    // of the search, not the costs themselves. A result of 0 or less means the cell cannot be
    // entered.
    auto cost = [&](int x, int y, int dir, int extra) {
        return vehicle ? PathCostVehicle(x, y, dir, extra) : PathCostInfantry(x, y, dir, extra);
    };
    // The straight-line distance at the scale of 10 per cell: two cells to the side give 20, one
    // diagonal cell gives the root of 200, so 14. At 127 cells each way the sum is 3225800, well
    // within an int.
    auto heuristic = [&](int x, int y) {
        const int dx = 10 * (gx - x), dy = 10 * (gy - y);
        return static_cast<int>(ISqrt(static_cast<unsigned>(dx * dx + dy * dy)));
    };
    std::vector<ListNode*> all;
    ListNode* open = nullptr;
    ListNode* closed = nullptr;
    auto find = [&](ListNode* list, int x, int y) -> ListNode* {
        for (ListNode* n = list; n; n = n->next)
            if (n->x == x && n->y == y) return n;
        return nullptr;
    };
    auto link = [](ListNode* from, ListNode* to) {
        if (from->linkCount < 8) from->links[from->linkCount++] = to;
    };
    // Callers pass the offset between neighbouring cells, so a direction is found and the final 0
    // is not reached.
    auto dirOf = [](int dx, int dy) {
        for (int d = 0; d < 8; ++d)
            if (kRefDirs[d][0] == dx && kRefDirs[d][1] == dy) return d;
        return 0;
    };
    // When a closed node becomes cheaper, nodes reached through it still hold costs based on the
    // old value. This walks the links and lowers them, last found first. Each push follows a
    // strict drop in g, so the walk ends.
    auto propagate = [&](ListNode* improved) {
        std::vector<ListNode*> stack{improved};
        while (!stack.empty()) {
            ListNode* from = stack.back();
            stack.pop_back();
            for (int k = 0; k < from->linkCount; ++k) {
                ListNode* n = from->links[k];
                int d = cost(n->x, n->y, dirOf(n->x - from->x, n->y - from->y), 0);
                // A step that may not be entered counts as very dear here. Taken as it is, a cost
                // of 0 or less would make it free and could pull routes through it.
                if (d <= 0) d = 500;
                if (from->g + d < n->g) {
                    n->g = from->g + d;
                    n->f = n->g + n->h;
                    n->parent = from;
                    stack.push_back(n);
                }
            }
        }
    };

    auto* start = new ListNode;
    all.push_back(start);
    start->x = sx;
    start->y = sy;
    start->h = heuristic(sx, sy);
    start->f = start->h;
    open = start;
    ListNode* node = nullptr;
    for (;;) {
        if (!open) {
            out.dest = MapPoint{-1, 0};
            // The mark for an emptied open list: callers test for a negative count to tell this
            // ending from a spent budget.
            out.closed = -1;
            for (ListNode* n : all) delete n;
            SetPathUnit(nullptr);
            return out;
        }
        node = open;
        // The head is taken without looking for a smaller f, so the order of insertion below
        // decides which node comes next.
        open = node->next;
        // Closed nodes go to the front, so a scan of this list meets the latest first. The choice
        // of the fallback cell depends on that.
        node->next = closed;
        closed = node;
        // The goal counts as reached when it is closed, not when it is first seen, so a cheaper
        // way to it can still turn up while it is open.
        if (++out.closed > kRefBudget || (node->x == gx && node->y == gy)) break;
        for (int d = 0; d < 8; ++d) {
            const int nx = node->x + kRefDirs[d][0], ny = node->y + kRefDirs[d][1];
            // Directions from 4 on are diagonals. Both cells beside the step must be passable, or
            // the route would cut a corner.
            if (d >= 4 && (cost(nx, node->y, d, 0) <= 0 || cost(node->x, ny, d, 0) <= 0)) continue;
            const int c = cost(nx, ny, d, 0);
            if (c <= 0) continue;
            const int g = node->g + c;
            if (ListNode* m = find(open, nx, ny)) {
                // The link is made even when this way is no cheaper: if the node itself improves
                // later, the neighbour may gain from it.
                link(node, m);
                // An equal cost keeps the earlier parent, so the order of directions decides
                // between equal routes. A cheaper node keeps its place in the list although f has
                // dropped; sorting it again would change which node is closed next and could
                // change the route.
                if (g < m->g) {
                    m->parent = node;
                    m->g = g;
                    m->f = g + m->h;
                }
            } else if (ListNode* m = find(closed, nx, ny)) {
                link(node, m);
                if (g < m->g) {
                    m->parent = node;
                    m->g = g;
                    m->f = g + m->h;
                    // A closed node is not opened again; its gain is passed straight to the nodes
                    // linked from it.
                    propagate(m);
                }
            } else {
                auto* n = new ListNode;
                all.push_back(n);
                n->x = nx;
                n->y = ny;
                n->g = g;
                n->h = heuristic(nx, ny);
                n->f = g + n->h;
                n->parent = node;
                link(node, n);
                if (!open) {
                    open = n;
                } else {
                    // The scan starts behind the head, so a new node never displaces it, even with
                    // a smaller f. Among equals behind the head the newest comes first. With 50,
                    // 60, 60 in the list, a new 60 goes in right after the 50, and a new 40
                    // becomes second, giving 50, 40, 60.
                    ListNode* p = open;
                    while (p->next && p->next->f < n->f) p = p->next;
                    n->next = p->next;
                    p->next = n;
                }
            }
        }
    }
    ListNode* end = node;
    out.result = 1;
    out.dest = unit->dest;
    // A goal closed as the 701st node still gives 0, but its estimate of 0 makes it the end chosen
    // here, and the destination then stays as it was.
    if (out.closed > kRefBudget || !(node->x == gx && node->y == gy)) {
        end = closed;
        // The smallest estimate wins, then the smallest cost. Both comparisons are strict, so the
        // latest closed node wins a full tie.
        for (ListNode* n = closed; n; n = n->next)
            if (n->h < end->h || (n->h == end->h && n->g < end->g)) end = n;
        if (unit->dest.x >= 0 && unit->dest.y >= 0 && !(end->x == gx && end->y == gy))
            out.dest = MapPoint{end->x * 32, end->y * 32};
        out.result = 0;
    }
    for (ListNode* n = end; n; n = n->parent) out.route.insert(out.route.begin(), MapPoint{n->x, n->y});
    ListNode* before = nullptr;
    int previousDir = -1;
    // The walk goes from the end towards the start, so dir points backwards along the route. The
    // first step only sets previousDir, which is why before is not null when it is read. A turn
    // becomes a waypoint if the turn cell, or the one after it on the route, is blocked at an
    // extra clearance of 32. For (1,1) (2,1) (3,1) (3,2) (3,3) the direction changes from up to
    // left at (3, 1).
    for (ListNode* n = end; n->parent; before = n, n = n->parent) {
        const int dir = dirOf(n->parent->x - n->x, n->parent->y - n->y);
        if (previousDir != -1 && dir != previousDir &&
            (cost(n->x, n->y, dir, 32) <= 0 || cost(before->x, before->y, dir, 32) <= 0))
            out.waypoints.push_back(MapPoint{n->x * 32, n->y == 0 ? -1 : -(n->y * 32)});
        previousDir = dir;
    }
    // Nodes are freed only now, because the route and the waypoints are read through their parent
    // pointers.
    for (ListNode* n : all) delete n;
    SetPathUnit(nullptr);
    return out;
}

// Checks that a route is made of passable 8-connected steps that cut no corner.
void ExpectSoundRoute(CUnit* unit, const std::vector<MapPoint>& route, bool vehicle, const std::string& where)
{
    // The checks below call the cost functions directly, so the unit has to be set again for them.
    SetPathUnit(unit);
    auto cost = [&](int x, int y) { return vehicle ? PathCostVehicle(x, y, 0, 0) : PathCostInfantry(x, y, 0, 0); };
    // Steps are checked from the second cell on: the start cell itself is not tested, and an empty
    // or one-cell route passes.
    for (size_t i = 1; i < route.size(); ++i) {
        const MapPoint a = route[i - 1], b = route[i];
        const int dx = b.x - a.x, dy = b.y - a.y;
        ASSERT_TRUE(std::abs(dx) <= 1 && std::abs(dy) <= 1 && (dx || dy)) << where << " step " << i;
        EXPECT_GT(cost(b.x, b.y), 0) << where << " impassable cell at step " << i;
        if (dx && dy) {
            EXPECT_GT(cost(a.x + dx, a.y), 0) << where << " corner cut at step " << i;
            EXPECT_GT(cost(a.x, a.y + dy), 0) << where << " corner cut at step " << i;
        }
    }
    SetPathUnit(nullptr);
}

TEST_F(PathFinderTest, StepCostsFollowTheDirections)
{
    AsciiMap map = LoadAsciiMap(R"(
        . . . . .
        . . S . .
        . . . . G
    )");
    TestUnit* unit = Searcher(map);
    SetPathUnit(unit);
    // This ties the step costs in kRefDirs to those of the game, index by index. The first four
    // are all 10 and the last four all 14, so a swap within either group shows up only in the
    // route comparisons.
    for (int d = 0; d < 8; ++d) {
        EXPECT_EQ(PathCostInfantry(2, 1, d, 0), kRefDirs[d][2]) << d;
        EXPECT_EQ(PathCostVehicle(2, 1, d, 0), kRefDirs[d][2]) << d;
    }
    SetPathUnit(nullptr);
}

TEST_F(PathFinderTest, FallbackTiesGoToTheMostRecentlyClosed)
{
    // Approached along the diagonal, the cells left of and above the ring are
    // equally near the goal and equally costly to reach.
    std::string picture;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            const bool ring = x >= 29 && x <= 31 && y >= 29 && y <= 31;
            picture += (x == 5 && y == 5) ? 'S' : (x == 30 && y == 30) ? 'G' : ring ? '#' : '.';
        }
        picture += '\n';
    }
    AsciiMap map = LoadAsciiMap(picture);
    TestUnit* unit = Searcher(map);
    // The reference must run first: FindPath overwrites the destination that both searches start
    // from.
    const ListSearchResult expected = ListSearch(unit, map.start.x, map.start.y, map.goal.x, map.goal.y);
    EXPECT_EQ(FindPath(unit, map.start.x, map.start.y, map.goal.x, map.goal.y), 0);
    EXPECT_TRUE(unit->dest == expected.dest);
    // Both cells have an estimate of 20 and cost 23 * 14 + 2 * 10 = 342. Either is a sound choice
    // by the rules of distance and cost; which one is due is taken from the reference.
    EXPECT_TRUE(unit->dest == (MapPoint{28 * 32, 30 * 32}) || unit->dest == (MapPoint{30 * 32, 28 * 32}));
    EXPECT_EQ(RouteText(PathLastRoute()), RouteText(expected.route));
}

TEST_F(PathFinderTest, RandomMapsMatchTheListSearchAndGiveSoundRoutes)
{
    // The seed is fixed and the raw output of mt19937 is defined by the C++ standard, so the maps
    // are the same on every platform. Adding or removing a draw changes all the maps after it.
    std::mt19937 rng(12345);
    int reached = 0, exhausted = 0, emptied = 0;
    for (int round = 0; round < 160; ++round) {
        // Every fourth map has 3072 cells and leaves ample room to spend the budget of 700. The
        // others have at most 31 * 23 = 713, walls included.
        const int w = round % 4 == 0 ? 64 : 12 + static_cast<int>(rng() % 20);
        const int h = round % 4 == 0 ? 48 : 8 + static_cast<int>(rng() % 16);
        const int wallPercent = round % 3 == 0 ? 15 : 30;
        std::string picture;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int r = static_cast<int>(rng() % 100);
                // With 30 percent walls, draws of 0 to 29 give a wall, 30 to 34 rough ground and
                // the rest open ground.
                picture += r < wallPercent ? '#' : r < wallPercent + 5 ? ',' : '.';
            }
            picture += '\n';
        }
        AsciiMap map = LoadAsciiMap(picture);
        const bool vehicle = round % 5 == 4;
        const MapPoint start{1 + static_cast<int>(rng() % (w - 2)), 1 + static_cast<int>(rng() % (h - 2))};
        const MapPoint goal{1 + static_cast<int>(rng() % (w - 2)), 1 + static_cast<int>(rng() % (h - 2))};
        // The start and the goal may have been drawn on walls, so both cells are emptied after
        // loading.
        g_map.m_items[MapIndex(start.x, start.y)] = 0;
        g_map.m_items[MapIndex(goal.x, goal.y)] = 0;

        TestUnit* unit = PlaceTestUnit({.id = 1, .cell = start, .player = 1,
                                        .moveMode = vehicle ? MOVE_TRACKED : MOVE_FOOT,
                                        .footprint = vehicle ? 16 : 0,
                                        .cls = vehicle ? &kTestVehicleClass : &kTestWarriorClass});
        // A few other units: own ones moving or standing, foreign warriors.
        for (int id = 2; id < 8; ++id) {
            const MapPoint cell{static_cast<int>(rng() % w), static_cast<int>(rng() % h)};
            TestUnit* other = PlaceTestUnit({.id = id, .cell = cell, .player = 1 + static_cast<int>(rng() % 2),
                                             .cls = &kTestWarriorClass});
            if (rng() % 2) other->dest = MapPoint{16, 16};
        }
        const MapPoint goalPixel{goal.x * 32 + 16, goal.y * 32 + 16};

        const std::string where = "round " + std::to_string(round);
        unit->dest = goalPixel;
        const ListSearchResult expected = ListSearch(unit, start.x, start.y, goal.x, goal.y);

        // The second run repeats the search on the same map, so anything left over from the first
        // that changes the outcome shows up.
        for (int run = 0; run < 2; ++run) {
            unit->dest = goalPixel;
            // Waypoints are cleared so that the ones compared below come from this run alone.
            unit->waypoints.clear();
            const int result = FindPath(unit, start.x, start.y, goal.x, goal.y);
            ASSERT_EQ(result, expected.result) << where;
            EXPECT_TRUE(unit->dest == expected.dest) << where;
            // After an emptied open list the reference holds only its mark of -1 and no route, so
            // the count is not compared.
            if (expected.closed >= 0) {
                EXPECT_EQ(PathLastClosedCount(), expected.closed) << where;
                EXPECT_EQ(RouteText(PathLastRoute()), RouteText(expected.route)) << where;
                EXPECT_EQ(RouteText(unit->waypoints), RouteText(expected.waypoints)) << where;
            } else {
                EXPECT_TRUE(PathLastRoute().empty()) << where;
            }
            ExpectSoundRoute(unit, PathLastRoute(), vehicle, where);
            if (result == 1) {
                ASSERT_FALSE(PathLastRoute().empty()) << where;
                EXPECT_TRUE(PathLastRoute().front() == start) << where;
                EXPECT_TRUE(PathLastRoute().back() == goal) << where;
            }
        }
        // A result of 0 has two causes: a negative count means the open list ran empty, anything
        // else that the budget was spent.
        if (expected.result == 1) ++reached;
        else if (expected.closed < 0) ++emptied;
        else ++exhausted;
        g_unitTable.ClearAll();
    }
    // The maps exercise all three endings.
    EXPECT_GT(reached, 20);
    EXPECT_GT(exhausted, 5);
    EXPECT_GT(emptied, 5);
}

// Fields of the full 128 x 128 size: open lists of hundreds of nodes, and
// routes along the last row and column of the planes, where a step past the
// edge must not come out in the next column.
TEST_F(PathFinderTest, FullSizeFieldsMatchTheListSearch)
{
    constexpr int kSize = kMapMaxCells;
    std::mt19937 rng(2);
    std::vector<bool> scattered(kSize * kSize), sparse(kSize * kSize);
    // Each cell takes two draws whatever the outcome, so changing one percentage leaves the other
    // pattern as it is.
    for (size_t i = 0; i < scattered.size(); ++i) {
        scattered[i] = rng() % 100 < 30;
        sparse[i] = rng() % 100 < 8;
    }
    // The wall functions for scattered and sparse ground refer to the vectors above, which must
    // outlive the cases.
    struct Case {
        const char* name;
        MapPoint start, goal;
        std::function<bool(int x, int y)> wall;
        bool vehicle;
    } cases[] = {
        {"open ground, corner to corner", {0, 0}, {127, 127}, [](int, int) { return false; }, false},
        {"along the last row", {0, 127}, {127, 127}, [](int x, int y) { return y == 126 && x > 0 && x < 127; }, false},
        {"along the last column", {127, 0}, {127, 127}, [](int x, int y) { return x == 126 && y > 0 && y < 127; },
         false},
        {"a U open towards the start", {30, 64}, {90, 64},
         [](int x, int y) {
             return (x == 70 && y >= 40 && y <= 88) || ((y == 40 || y == 88) && x >= 40 && x <= 70);
         },
         false},
        {"a walled goal", {10, 10}, {100, 100},
         [](int x, int y) { return x >= 99 && x <= 101 && y >= 99 && y <= 101 && !(x == 100 && y == 100); }, false},
        {"scattered walls", {1, 1}, {126, 126}, [&](int x, int y) { return scattered[x * kSize + y]; }, false},
        {"sparse walls, a vehicle", {126, 1}, {1, 126}, [&](int x, int y) { return sparse[x * kSize + y]; }, true},
    };
    for (const Case& c : cases) {
        std::string picture;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                // Start and goal are kept open whatever the wall function says, so the random
                // patterns need not spare them.
                const bool end = (x == c.start.x && y == c.start.y) || (x == c.goal.x && y == c.goal.y);
                picture += !end && c.wall(x, y) ? '#' : '.';
            }
            picture += '\n';
        }
        LoadAsciiMap(picture);
        TestUnit* unit = PlaceTestUnit({.id = 1, .cell = c.start, .player = 1,
                                        .moveMode = c.vehicle ? MOVE_TRACKED : MOVE_FOOT,
                                        .footprint = c.vehicle ? 16 : 0,
                                        .cls = c.vehicle ? &kTestVehicleClass : &kTestWarriorClass});
        const MapPoint goalPixel{c.goal.x * 32 + 16, c.goal.y * 32 + 16};
        unit->dest = goalPixel;
        const ListSearchResult expected = ListSearch(unit, c.start.x, c.start.y, c.goal.x, c.goal.y);
        unit->dest = goalPixel;
        EXPECT_EQ(FindPath(unit, c.start.x, c.start.y, c.goal.x, c.goal.y), expected.result) << c.name;
        EXPECT_TRUE(unit->dest == expected.dest) << c.name;
        // The count is compared without a branch for -1, so a case added here must end at the goal
        // or on the budget, not with an empty open list.
        EXPECT_EQ(PathLastClosedCount(), expected.closed) << c.name;
        EXPECT_EQ(RouteText(PathLastRoute()), RouteText(expected.route)) << c.name;
        EXPECT_EQ(RouteText(unit->waypoints), RouteText(expected.waypoints)) << c.name;
        ExpectSoundRoute(unit, PathLastRoute(), c.vehicle, c.name);
        g_unitTable.ClearAll();
    }
}

}  // namespace
