#include "tools/stock_battlefields.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <deque>
#include <iterator>
#include <memory>
#include <vector>

#include "battlefield/map.h"
#include "battlefield/move_cost.h"
#include "battlefield/terrain_set.h"
#include "engine/archive.h"
#include "engine/gamemath.h"
#include "engine/palette.h"
#include "modules/module.h"
#include "modules/module_catalog.h"
#include "platform/files.h"
#include "shell/game_doc.h"
#include "tools/canvas.h"
#include "tools/data_set_claim.h"
#include "units/building.h"
#include "units/headquarters.h"
#include "units/player.h"
#include "units/roster.h"
#include "units/unit_design.h"
#include "units/unit_table.h"

namespace datagen {
namespace {

constexpr uint32_t kAllUnits = kPlayerGoalUnits;
constexpr uint32_t kAllBuildings = kPlayerGoalBuildings;
constexpr int kOre = 130;              // ore items 130..132, what the computer players' mines look for
constexpr int kOrePerBase = 6;         // ore cells around a campaign base
constexpr int kOreField = 11;          // cells from the base to the middle of its ore field (3 by 3 cells)
constexpr int kOreReach = 12;          // cells from the base the middle of the ore field may lie at most, either way
constexpr int kBunkerDistance = 6;     // cells from the base to each bunker: toward the middle, away from the ore
constexpr int kCrowded = 6;           // players from which each base gets a second bunker, away from the ore
constexpr int kGunDistance = 4;        // cells from the base to each gun place, on either side
constexpr int kUnitsDistance = 4;      // cells from the base to where the starting units gather, toward the middle
constexpr int kBaseInset = 9;          // cells between a base and the battlefield's edge
constexpr int kSeedTries = 16;         // generator seeds tried until every base is reachable
constexpr const char* kAuthor = "Grimvast field office";
// Every base: a bunker toward the battlefield's middle (on crowded
// battlefields a second one on the side away from the ore), each with its
// garrison inside (an occupied building cannot be entered by an enemy, so
// it must be shot down), gun places on either side of the headquarters and
// a few units that move.
constexpr const char* kBunker = "Bunker";
constexpr const char* kGarrison[] = {"General\\Defend01", "General\\Defend01", "General\\Defend01",
                                     "General\\Defend02", "General\\Defend02", "General\\Defend02"};
// Gun places in pairs: each pair on either side of the headquarters, the
// later pairs farther to the front.
constexpr const char* kGunPlaces[] = {"Tripod Hvy MG Turret", "Tripod Hvy MG Turret", "General\\Defend07",
                                      "General\\Defend07"};
constexpr const char* kStartingUnits[] = {"Sedan Hvy MG Turret", "General\\Attack02", "General\\Attack02",
                                          "General\\Attack04", "General\\Attack04"};
// A single battle sets its places against each other in a ring, so that the
// computer players fight from the first minutes whichever place the player
// takes: each base's front bunker faces the base of its rival, the place
// before it (the last place for the first), and that side knows where it is
// from the start.  A computer player attacks only what it has seen,
// so every one has a target at once, and every place is one computer
// player's target.  The units that move come committed to the attack, as
// many as a computer player of the default personality waits for before it
// sends them (twice its attack weight of 5), and the player's record counts
// them, so that its first attack order that goes ahead sends them.
constexpr int kRivalBunkerDistance = 10;   // cells from the base to the front bunker, toward the rival
constexpr int kStartingRounds = 2;        // the starting units, twice over
constexpr int kCommittedUnits = kStartingRounds * static_cast<int>(std::size(kStartingUnits));

// The ring of cells around a base's headquarters (its four by four cells),
// as cells.  The ring stays free of units, so that warriors walk in and out
// on every side and the walkers of the other bases arrive there.
MapRect RingOf(MapPoint base)
{
    const int cx = base.x / kCellPixels, cy = base.y / kCellPixels;
    return MapRect{cx - 3, cy - 3, cx + 2, cy + 2};
}

// The cell a base's walkers leave from here: the ring's upper left corner.
MapPoint RingDoorOf(MapPoint base)
{
    const MapRect ring = RingOf(base);
    return {ring.left, ring.top};
}

bool Contains(const MapRect& r, int x, int y) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; }

bool Overlap(const MapRect& a, const MapRect& b)
{
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// Cells a warrior can walk from `from` past the units standing now and the
// cells `taken`, as a flag per cell.
std::vector<uint8_t> WalkableAround(MapPoint from, const MapRect& taken = MapRect{0, 0, -1, -1})
{
    const int w = g_map.GetWidth(), h = g_map.GetHeight();
    std::vector<uint8_t> seen(static_cast<size_t>(w) * h, 0);
    std::deque<MapPoint> open;
    auto visit = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h || seen[y * w + x] || Contains(taken, x, y)) return;
        if (g_map.GetMoveCost(x, y, MOVE_FOOT, 0) <= 0) return;
        seen[y * w + x] = 1;
        open.push_back({x, y});
    };
    visit(from.x, from.y);
    while (!open.empty()) {
        const MapPoint c = open.front();
        open.pop_front();
        visit(c.x + 1, c.y);
        visit(c.x - 1, c.y);
        visit(c.x, c.y + 1);
        visit(c.x, c.y - 1);
    }
    return seen;
}

// Whether a warrior walks from the first base's door to every other base's
// door past the units standing now and the cells `taken`.
bool BasesJoined(const std::vector<MapPoint>& bases, const MapRect& taken = MapRect{0, 0, -1, -1})
{
    const std::vector<uint8_t> reach = WalkableAround(RingDoorOf(bases[0]), taken);
    for (const MapPoint& b : bases) {
        const MapPoint d = RingDoorOf(b);
        if (!reach[d.y * g_map.GetWidth() + d.x]) return false;
    }
    return true;
}

// The cell nearest to `near` (pixels) that `fits`, searched ring by ring
// from near's own cell, each ring row by row; as pixels, false when none.
template <typename Fits>
bool FindCellNear(MapPoint near, Fits fits, MapPoint* out)
{
    const int cx = near.x / kCellPixels, cy = near.y / kCellPixels;
    const int reach = std::max(g_map.GetWidth(), g_map.GetHeight());
    for (int r = 0; r <= reach; ++r)
        for (int y = cy - r; y <= cy + r; ++y) {
            const bool edge = y == cy - r || y == cy + r;
            for (int x = cx - r; x <= cx + r; x += edge || r == 0 ? 1 : 2 * r)
                if (g_map.IsInside(x, y) && fits(x, y)) {
                    *out = MapPoint{x * kCellPixels, y * kCellPixels};
                    return true;
                }
        }
    return false;
}

// Base corners (pixels) spread around an ellipse inside the battlefield,
// each moved to the nearest place open to vehicles.  False when one finds
// no place or is cut off by land from the first.
bool ChooseBases(const StockBattlefieldPlan& s, std::vector<MapPoint>& bases)
{
    bases.clear();
    BaseProbe probe;
    const double rx = s.width / 2.0 - kBaseInset, ry = s.height / 2.0 - kBaseInset;
    for (int k = 0; k < s.players; ++k) {
        // Quarter-turn offset for two players: they face each other across the diagonal.
        const double a = 2.0 * 3.14159265358979 * k / s.players + (s.players == 2 ? 0.785398163 : 0.0);
        const int tx = static_cast<int>(std::lround(s.width / 2.0 + rx * std::cos(a)));
        const int ty = static_cast<int>(std::lround(s.height / 2.0 + ry * std::sin(a)));
        MapPoint at{0, 0};
        if (!FindFreeCellNear(probe, tx * kCellPixels, ty * kCellPixels, &at)) return false;
        bases.push_back(at);
    }
    return BasesJoined(bases);
}

// A base's two directions, as steps of one cell: `front` along the axis on
// which the battlefield's middle lies farther (toward it), `side` along the
// other axis, also toward the middle.
struct BaseAxes {
    MapPoint front, side;
};

BaseAxes AxesOf(MapPoint base)
{
    const int dx = g_map.GetWidth() * kCellPixels / 2 - base.x, dy = g_map.GetHeight() * kCellPixels / 2 - base.y;
    const MapPoint x{dx < 0 ? -1 : 1, 0}, y{0, dy < 0 ? -1 : 1};
    return std::abs(dx) >= std::abs(dy) ? BaseAxes{x, y} : BaseAxes{y, x};
}

// The base's cell moved by `steps` of `a` and `more` of `b`, as pixels.
MapPoint Offset(MapPoint base, MapPoint a, int steps, MapPoint b = {0, 0}, int more = 0)
{
    return {base.x + (a.x * steps + b.x * more) * kCellPixels, base.y + (a.y * steps + b.y * more) * kCellPixels};
}

// The unit's cells when it stands at (x, y) (pixels).
MapRect CellsAt(const CUnit& unit, int x, int y)
{
    const MapPoint s = unit.SnapPoint(x, y);
    return g_map.ToCellRect(MapRect{s.x - unit.footprint, s.y - unit.footprint, s.x + unit.footprint, s.y + unit.footprint});
}

// Sets the unit down at `at` on ground cleared of the items a unit sets off
// by standing on them (mines, fires, gas, pick-ups): a stock battle starts
// with nothing gone off, picked up or copied, and with no explosion under
// way whose length would depend on which effect art the data directory held.
void SetDown(CUnit& unit, MapPoint at)
{
    const MapRect cells = CellsAt(unit, at.x, at.y);
    for (int y = cells.top; y <= cells.bottom; ++y)
        for (int x = cells.left; x <= cells.right; ++x) {
            const int item = g_map.GetItem(x, y);
            if (item != 0 && g_terrainSet.m_items[item].Kind() != 0) g_map.SetItem(x, y, 0, 0);
        }
    unit.SetPos(at.x, at.y);
}

bool IsOre(int x, int y)
{
    const int item = g_map.GetItem(x, y);
    return item >= kOre && item <= kOre + 2;
}

// Whether the unit may stand at cell (x, y): the ground takes it, it keeps
// off every headquarters' ring and every ore field (a mine is built beside
// the ore, trucks fetch it) and cuts no base off from the others.
bool MayStand(const CUnit& unit, const std::vector<MapPoint>& bases, int x, int y)
{
    if (x <= 0 || y <= 0 || x >= g_map.GetWidth() - 1 || y >= g_map.GetHeight() - 1) return false;
    if (!unit.CanOccupy(x * kCellPixels, y * kCellPixels)) return false;
    const MapRect cells = CellsAt(unit, x * kCellPixels, y * kCellPixels);
    for (const MapPoint& b : bases)
        if (Overlap(cells, RingOf(b))) return false;
    for (int cy = cells.top; cy <= cells.bottom; ++cy)
        for (int cx = cells.left; cx <= cells.right; ++cx)
            if (IsOre(cx, cy)) return false;
    return BasesJoined(bases, cells);
}

// A unit of the design `name` for `player`, added to the table and standing
// on the place nearest to `near` where it may stand; null when it cannot be
// made or finds no place.
CUnit* AddUnitNear(const char* name, int player, const std::vector<MapPoint>& bases, MapPoint near)
{
    CUnit* unit = LoadUnitFromFile(name);
    if (!unit) {
        std::fprintf(stderr, "gvdatagen: no stock design %s\n", name);
        return nullptr;
    }
    unit->SetPlayer(player);
    if (g_unitTable.AddUnit(unit) == 0) return nullptr;
    MapPoint at{0, 0};
    if (!FindCellNear(near, [&](int x, int y) { return MayStand(*unit, bases, x, y); }, &at)) {
        std::fprintf(stderr, "gvdatagen: no place for %s of player %d\n", name, player);
        g_unitTable.RemoveUnit(unit->id);
        return nullptr;
    }
    SetDown(*unit, at);
    return unit;
}

// The base's ore field: three by three cells of ore to its side, on open
// ground with no item where a mine (four by four cells) can stand beside
// the ore, clear of every headquarters' ring and no farther from the base
// than kOreReach.  False when there is no room.
bool PlaceOreField(MapPoint base, const std::vector<MapPoint>& bases)
{
    BaseProbe probe;
    probe.footprint = 2 * kCellPixels - 1;
    const int bx = base.x / kCellPixels, by = base.y / kCellPixels;
    const auto fits = [&](int cx, int cy) {
        if (std::abs(cx - bx) > kOreReach || std::abs(cy - by) > kOreReach) return false;
        if (!probe.CanOccupy(cx * kCellPixels, cy * kCellPixels)) return false;
        const MapRect field{cx - 1, cy - 1, cx + 1, cy + 1};
        for (const MapPoint& b : bases)
            if (Overlap(field, RingOf(b))) return false;
        for (int y = field.top; y <= field.bottom; ++y)
            for (int x = field.left; x <= field.right; ++x)
                if (!g_map.IsInside(x, y) || g_map.GetItem(x, y) != 0) return false;
        return true;
    };
    MapPoint at{0, 0};
    if (!FindCellNear(Offset(base, AxesOf(base).side, kOreField), fits, &at)) return false;
    const int cx = at.x / kCellPixels, cy = at.y / kCellPixels;
    int placed = 0;
    for (int y = cy - 1; y <= cy + 1; ++y)
        for (int x = cx - 1; x <= cx + 1; ++x) g_map.SetItem(x, y, kOre + placed++ % 3, 0);
    return true;
}

// Single-player battlefields; the network ones are named "[<places>] ...".
bool IsSingleBattle(const StockBattlefieldPlan& s) { return s.name[0] != '['; }

// The place that is to attack `player` in a single battle's ring.
int RivalOf(int player, int players) { return player == 1 ? players : player - 1; }

// The point `cells` cells from `base` toward `to` (pixels).
MapPoint Toward(MapPoint base, MapPoint to, int cells)
{
    const double dx = to.x - base.x, dy = to.y - base.y, length = std::max(1.0, std::hypot(dx, dy));
    return {base.x + static_cast<int>(std::lround(dx / length * cells * kCellPixels)),
            base.y + static_cast<int>(std::lround(dy / length * cells * kCellPixels))};
}

// The bunkers with their garrisons and the gun places.  In a single battle
// the rival knows the front bunker; with more than two places it stands
// toward the rival, so that it stays the rival's nearest target once the
// rival has seen the buildings of its other neighbour (with two places the
// front faces the rival already).
bool AddDefences(int player, const std::vector<MapPoint>& bases, int players, bool single)
{
    const MapPoint base = bases[player - 1];
    const BaseAxes axes = AxesOf(base);
    const int rival = RivalOf(player, players);
    std::vector<MapPoint> bunkers{single && players > 2 ? Toward(base, bases[rival - 1], kRivalBunkerDistance)
                                                        : Offset(base, axes.front, kBunkerDistance)};
    if (players >= kCrowded) bunkers.push_back(Offset(base, MapPoint{-axes.side.x, -axes.side.y}, kBunkerDistance));
    for (size_t i = 0; i < bunkers.size(); ++i) {
        CUnit* bunker = AddUnitNear(kBunker, player, bases, bunkers[i]);
        CBuilding* building = AsBuilding(bunker);
        if (!building) return false;
        if (single && i == 0) bunker->RevealTo(rival);
        for (const char* design : kGarrison) {
            CUnit* warrior = AddUnitNear(design, player, bases, bunker->pos);
            if (!warrior || !building->Enter(warrior->id)) return false;
        }
    }
    for (size_t i = 0; i < std::size(kGunPlaces); ++i) {
        const int side = i % 2 ? -kGunDistance : kGunDistance;
        const int front = static_cast<int>(i / 2) * kGunDistance / 2;
        if (!AddUnitNear(kGunPlaces[i], player, bases, Offset(base, axes.front, front, axes.side, side))) return false;
    }
    return true;
}

// The units that move stand in front of the headquarters.  In a single
// battle there are twice as many, committed to the attack.
bool AddStartingUnits(int player, const std::vector<MapPoint>& bases, bool single)
{
    const MapPoint base = bases[player - 1];
    for (int round = 0; round < (single ? kStartingRounds : 1); ++round)
        for (const char* design : kStartingUnits) {
            CUnit* unit = AddUnitNear(design, player, bases, Offset(base, AxesOf(base).front, kUnitsDistance));
            if (!unit) return false;
            if (single) unit->SetReaction(REACT_REACT);
        }
    if (single) GetPlayer(player).committed = kCommittedUnits;
    return true;
}

// The battle of one setup in the document, the grid, the players and the
// unit table.  False when no seed gives every player a reachable base.
bool MakeBattlefield(const StockBattlefieldPlan& s)
{
    g_gameDoc.ResetForNewGame();
    g_localPlayer = 0;
    SetBattlePlayerCount(s.players);
    if (!LoadTerrainSet(s.set)) {
        std::fprintf(stderr, "gvdatagen: battlefield %s: no terrain set %s\n", s.name, s.set);
        return false;
    }
    std::vector<MapPoint> bases;
    bool found = false;
    for (int attempt = 0; attempt < kSeedTries && !found; ++attempt) {
        g_unitTable.ClearAll();
        g_map.ClearPlanes();
        g_map.m_setName = s.set;
        g_map.m_width = s.width;
        g_map.m_height = s.height;
        // The view the file stores: the top left corner, whatever was shown before.
        g_map.m_scrollX = g_map.m_scrollY = g_map.m_scrollXPx = g_map.m_scrollYPx = 0;
        g_map.m_miniOriginX = g_map.m_miniOriginY = 0;
        g_randomSeed = s.seed + 7919u * static_cast<uint32_t>(attempt);
        g_map.GenerateRandom(s.rivers, s.mesas, s.roads, s.goodies, s.craters, s.hazards, s.ore, s.plants, s.rocks);
        found = ChooseBases(s, bases);
    }
    if (!found) {
        std::fprintf(stderr, "gvdatagen: battlefield %s: no seed gives every base a way by land\n", s.name);
        return false;
    }
    for (int p = 1; p < kPlayerCount; ++p) ResetPlayer(p);
    for (int p = 1; p <= s.players; ++p) {
        const MapPoint base = bases[p - 1];
        CPlayer& player = GetPlayer(p);
        player.controller = kControllerHuman;   // an open place until the set-up fills it
        player.flags = s.goals;
        player.credits = s.credits;
        std::unique_ptr<CBuilding> hq = CreateHQForTribe(0);
        hq->SetPlayer(p);
        CBuilding* raw = hq.release();
        if (g_unitTable.AddUnit(raw) == 0) return false;
        SetDown(*raw, base);
        player.base_x = raw->pos.x;
        player.base_y = raw->pos.y;
    }
    for (int p = 1; p <= s.players; ++p)
        if (!PlaceOreField(bases[p - 1], bases)) {
            std::fprintf(stderr, "gvdatagen: battlefield %s: no room for player %d's ore\n", s.name, p);
            return false;
        }
    for (int p = 1; p <= s.players; ++p)
        if (!AddDefences(p, bases, s.players, IsSingleBattle(s))) {
            std::fprintf(stderr, "gvdatagen: battlefield %s: player %d gets no defences\n", s.name, p);
            return false;
        }
    for (int p = 1; p <= s.players; ++p)
        if (!AddStartingUnits(p, bases, IsSingleBattle(s))) {
            std::fprintf(stderr, "gvdatagen: battlefield %s: player %d gets no starting units\n", s.name, p);
            return false;
        }

    g_gameDoc.name = s.name;
    g_gameDoc.briefing = s.briefing;
    g_gameDoc.author = kAuthor;
    g_gameDoc.timeLimit = s.minutes * 60000;
    g_gameDoc.startingCredits = s.credits;
    g_gameDoc.income = static_cast<int16_t>(s.income);
    g_gameDoc.flags = kDocComputerPlayers | (s.shroud ? kDocShroud : 0);
    g_gameDoc.players = s.players;
    return true;
}

}  // namespace

std::vector<uint8_t> WalkableFrom(MapPoint from) { return WalkableAround(from); }

MapPoint DoorOf(MapPoint base)
{
    const int cx = base.x / kCellPixels, cy = base.y / kCellPixels;
    for (int r = 3; r <= 5; ++r)
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                if (g_map.GetMoveCost(cx + dx, cy + dy, MOVE_FOOT, 0) > 0) return {cx + dx, cy + dy};
    return {cx, cy};
}

void PlaceOre(MapPoint base)
{
    const int cx = base.x / kCellPixels, cy = base.y / kCellPixels;
    int placed = 0;
    for (int r = 4; r <= 10 && placed < kOrePerBase; ++r) {
        for (int dy = -r; dy <= r && placed < kOrePerBase; dy += r) {
            for (int dx = -r; dx <= r && placed < kOrePerBase; dx += 2) {
                const int x = cx + dx, y = cy + dy;
                if (!g_map.IsInside(x, y) || g_map.GetItem(x, y) != 0) continue;
                if (g_map.GetMoveCost(x, y, MOVE_ALL_WHEEL, 0) <= 0) continue;
                g_map.SetItem(x, y, kOre + placed % 3, 0);
                ++placed;
            }
        }
    }
}

Canvas Minimap()
{
    const Palette& pal = GamePalette();
    Canvas map(g_map.GetWidth(), g_map.GetHeight());
    for (int y = 0; y < g_map.GetHeight(); ++y) {
        for (int x = 0; x < g_map.GetWidth(); ++x) {
            const int tile = g_map.GetTile(x, y);
            const uint16_t c = tile < kTerrainTileCount ? g_terrainSet.m_tiles[tile].m_colour : 0;
            const int shade = g_map.GetItem(x, y) != 0 ? 2 : 1;
            const Rgb rgb{static_cast<uint8_t>(((c >> 11) << 3) / shade), static_cast<uint8_t>((((c >> 5) & 63) << 2) / shade),
                          static_cast<uint8_t>(((c & 31) << 3) / shade)};
            map.Put(x, y, static_cast<uint8_t>(pal.Nearest(rgb)));
        }
    }
    for (int id = 1; id <= g_unitTable.GetHighestId(); ++id) {
        const CUnit* u = g_unitTable.GetSlot(id);
        if (!u || !u->IsHQ()) continue;
        const int cx = u->pos.x / kCellPixels, cy = u->pos.y / kCellPixels;
        map.Rect(cx - 2, cy - 2, cx + 1, cy + 1, pal::kWhite);
    }
    return map;
}


const std::vector<StockBattlefieldPlan>& StockBattlefieldPlans()
{
    // name, set, width, height, players, seed, rivers, mesas, roads, goodies,
    // craters, hazards, ore, plants, rocks, minutes, credits, income, goals,
    // shroud, briefing.
    static const std::vector<StockBattlefieldPlan> plans = {
        {"Dust Bowl", "SAND", 64, 64, 2, 1130, 0, 4, 2, 10, 20, 10, 6, 8, 12, 30, 30000, 40, kAllUnits, false,
         "Two outfits, one dried-up basin. Wipe out the other side before the dust settles."},
        {"Green Valley", "TMPR", 96, 64, 2, 1219, 2, 4, 2, 14, 16, 8, 8, 24, 16, 40, 40000, 40, kAllUnits, true,
         "A river splits the valley. Find the fords, hold the ore and drive the enemy out."},
        {"Concrete Jungle", "URBN", 80, 80, 3, 1303, 0, 0, 3, 16, 20, 10, 8, 10, 10, 45, 50000, 50, kAllBuildings, true,
         "Three gangs claim the same blocks. Take every enemy building to own the town."},
        // No river: the one its seed drew cut the northern base off but for
        // a gap of two cells, where attackers jammed.
        {"Fallout Flats", "NUKE", 96, 96, 4, 1404, 0, 6, 2, 16, 40, 40, 12, 6, 20, 45, 50000, 50, kAllUnits, true,
         "Glowing craters and poisoned pools. Four tribes, one survivor."},
        {"Canyon Run", "SAND", 128, 96, 5, 1505, 1, 12, 3, 20, 30, 20, 14, 10, 24, 60, 60000, 60, kAllUnits, true,
         "Mesas wall the canyon floor. Scout the passes before you commit your forces."},
        {"Ghost Town", "URBN", 112, 112, 6, 1616, 1, 0, 4, 24, 30, 16, 16, 14, 14, 60, 80000, 60, kAllBuildings, true,
         "Six crews move into the empty town. Secure all buildings; leave nothing standing that is not yours."},
        {"[2] Duel", "TMPR", 64, 64, 2, 2102, 1, 2, 2, 10, 12, 6, 6, 20, 12, 30, 40000, 40, kAllUnits | kAllBuildings, false,
         "One on one. Destroy every enemy unit and building."},
        {"[3] River Fork", "TMPR", 96, 96, 3, 2203, 3, 4, 2, 16, 16, 8, 10, 28, 18, 45, 50000, 50, kAllUnits | kAllBuildings,
         true, "Three rivers, three camps. Bridges decide this one."},
        {"[4] Crossroads", "URBN", 96, 96, 4, 2304, 0, 0, 4, 18, 24, 12, 10, 10, 10, 45, 50000, 50, kAllBuildings, true,
         "Four corners of a ruined city. Whoever holds the crossing holds the town."},
        {"[5] Badlands", "NUKE", 112, 112, 5, 2405, 1, 8, 3, 20, 50, 50, 14, 6, 24, 60, 60000, 60, kAllUnits | kAllBuildings,
         true, "A wasteland of craters and toxic pools. Keep your trucks off the hot spots."},
        {"[6] Wasteland", "NUKE", 128, 112, 6, 2506, 2, 10, 4, 24, 50, 40, 16, 8, 28, 60, 60000, 60,
         kAllUnits | kAllBuildings, true, "Six bases on the edge of the blast zone. Last one standing wins."},
        {"[7] Seven Hills", "TMPR", 128, 128, 7, 2707, 2, 14, 4, 28, 24, 10, 18, 30, 30, 75, 60000, 60,
         kAllUnits | kAllBuildings, true, "Seven camps among wooded hills. Alliances will not last."},
        {"[8] Free For All", "SAND", 128, 128, 8, 2608, 1, 12, 4, 30, 40, 20, 20, 12, 30, 90, 75000, 75,
         kAllUnits | kAllBuildings, true, "Eight players, one desert. Everyone is an enemy."},
    };
    return plans;
}

bool WriteStockBattlefields(const std::string& dataDir, const std::string& sheetDir,
                            const std::vector<StockBattlefieldPlan>* plans, const std::string& mapsDir)
{
    const BattlefieldWriting writing(dataDir);
    std::vector<Canvas> minimaps;
    bool ok = true;
    for (const StockBattlefieldPlan& s : plans ? *plans : StockBattlefieldPlans()) {
        if (!MakeBattlefield(s)) {
            ok = false;
            continue;
        }
        const std::string path = (mapsDir.empty() ? dataDir + "\\Maps" : mapsDir) + "\\" + s.name + ".BFD";
        if (!g_gameDoc.SaveBattlefield(path, s.name)) {
            std::fprintf(stderr, "gvdatagen: %s\n", g_gameDoc.LastError().c_str());
            ok = false;
        } else {
            ok = RecordWrittenFile(path) && ok;
        }
        if (!sheetDir.empty()) minimaps.push_back(Minimap());
    }
    if (!sheetDir.empty() && !WriteMinimapSheet(sheetDir + "/battlefields.png", minimaps, 4)) ok = false;
    return ok;
}

BattlefieldWriting::BattlefieldWriting(const std::string& dataDir)
    : m_terrainDir(GetTerrainDataDirectory()), m_skipArt(g_skipModuleArt), m_designs(dataDir)
{
    SetTerrainDataDirectory(dataDir);
    LoadFactionNames();
    g_moduleCatalog.Fill();
    g_skipModuleArt = 1;
    g_archiveVersion = 1;
    // Colours are stored through the screen format: the 5-6-5 format the
    // terrain sets were built in, whatever ran before in this process.
    BuildPixelTables(nullptr, 0xF800, 0x07E0, 0x001F);
}

BattlefieldWriting::~BattlefieldWriting()
{
    g_gameDoc.ResetForNewGame();
    g_skipModuleArt = m_skipArt;
    SetTerrainDataDirectory(m_terrainDir);
}

namespace {

int CMap::* const kViewFields[] = {&CMap::m_viewLeft, &CMap::m_viewTop,  &CMap::m_viewCols,  &CMap::m_viewRows,
                                   &CMap::m_miniLeft, &CMap::m_miniTop, &CMap::m_miniWidth, &CMap::m_miniHeight};

}  // namespace

BattlefieldWriting::FreshView::FreshView()
{
    static_assert(std::size(kViewFields) == sizeof m_saved / sizeof m_saved[0]);
    const auto fresh = std::make_unique<CMap>();
    for (size_t k = 0; k < std::size(kViewFields); ++k) {
        m_saved[k] = g_map.*kViewFields[k];
        g_map.*kViewFields[k] = fresh.get()->*kViewFields[k];
    }
}

BattlefieldWriting::FreshView::~FreshView()
{
    for (size_t k = 0; k < std::size(kViewFields); ++k) g_map.*kViewFields[k] = m_saved[k];
}

// The data set is what is being written: no player's folder takes its files
// instead, nor stands in for the terrain sets and designs it is made of.
BattlefieldWriting::WithoutPlayerLayer::WithoutPlayerLayer()
    : m_dataSet(plat::LayerDataSet()), m_player(plat::LayerPlayerFolder())
{
    plat::SetPlayerLayer("", "");
}

BattlefieldWriting::WithoutPlayerLayer::~WithoutPlayerLayer() { plat::SetPlayerLayer(m_dataSet, m_player); }

bool WriteMinimapSheet(const std::string& path, const std::vector<Canvas>& minimaps, int columns)
{
    std::vector<SheetItem> items;
    for (const Canvas& c : minimaps) items.push_back({&c, &GamePalette()});
    return WriteContactSheet(path, items, columns);
}

}  // namespace datagen
