#include "tools/stock_battlefields.h"

#include <cmath>
#include <cstdio>
#include <deque>
#include <memory>

#include "battlefield/map.h"
#include "battlefield/move_cost.h"
#include "battlefield/terrain_set.h"
#include "engine/archive.h"
#include "engine/gamemath.h"
#include "engine/palette.h"
#include "modules/module.h"
#include "modules/module_catalog.h"
#include "shell/game_doc.h"
#include "tools/canvas.h"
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
constexpr int kOrePerBase = 6;
constexpr int kBaseInset = 9;          // cells between a base and the battlefield's edge
constexpr int kSeedTries = 16;         // generator seeds tried until every base is reachable
constexpr const char* kAuthor = "Grimvast field office";
// What each player starts with beside the headquarters.
constexpr const char* kStartingUnits[] = {"Sedan Hvy MG Turret", "General\\Attack02", "General\\Attack02"};

}  // namespace

std::vector<uint8_t> WalkableFrom(MapPoint from)
{
    const int w = g_map.GetWidth(), h = g_map.GetHeight();
    std::vector<uint8_t> seen(static_cast<size_t>(w) * h, 0);
    std::deque<MapPoint> open;
    auto visit = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h || seen[y * w + x]) return;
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

MapPoint DoorOf(MapPoint base)
{
    const int cx = base.x / kCellPixels, cy = base.y / kCellPixels;
    for (int r = 3; r <= 5; ++r)
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                if (g_map.GetMoveCost(cx + dx, cy + dy, MOVE_FOOT, 0) > 0) return {cx + dx, cy + dy};
    return {cx, cy};
}

namespace {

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
    const std::vector<uint8_t> reach = WalkableFrom(DoorOf(bases[0]));
    for (const MapPoint& b : bases) {
        const MapPoint d = DoorOf(b);
        if (!reach[d.y * g_map.GetWidth() + d.x]) return false;
    }
    return true;
}

}  // namespace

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

namespace {

void AddStartingUnits(int player, MapPoint base)
{
    for (const char* design : kStartingUnits) {
        CUnit* unit = LoadUnitFromFile(design);
        if (!unit) continue;
        unit->SetPlayer(player);
        if (g_unitTable.AddUnit(unit) == 0) continue;
        MapPoint at{0, 0};
        FindFreeCellNear(*unit, base.x, base.y, &at);
        unit->SetPos(at.x, at.y);
    }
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
        PlaceOre(base);
        CPlayer& player = GetPlayer(p);
        player.controller = kControllerHuman;   // an open place until the set-up fills it
        player.flags = s.goals;
        player.credits = s.credits;
        std::unique_ptr<CBuilding> hq = CreateHQForTribe(0);
        hq->SetPlayer(p);
        CBuilding* raw = hq.release();
        if (g_unitTable.AddUnit(raw) == 0) return false;
        raw->SetPos(base.x, base.y);
        player.base_x = raw->pos.x;
        player.base_y = raw->pos.y;
    }
    for (int p = 1; p <= s.players; ++p) AddStartingUnits(p, bases[p - 1]);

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
        {"Dust Bowl", "SAND", 64, 64, 2, 1101, 0, 4, 2, 10, 20, 10, 6, 8, 12, 30, 30000, 40, kAllUnits | kAllBuildings,
         false, "Two outfits, one dried-up basin. Wipe out the other side before the dust settles."},
        {"Green Valley", "TMPR", 96, 64, 2, 1202, 2, 4, 2, 14, 16, 8, 8, 24, 16, 40, 40000, 40, kAllUnits | kAllBuildings,
         true, "A river splits the valley. Find the fords, hold the ore and drive the enemy out."},
        {"Concrete Jungle", "URBN", 80, 80, 3, 1303, 0, 0, 3, 16, 20, 10, 8, 10, 10, 45, 50000, 50, kAllBuildings, true,
         "Three gangs claim the same blocks. Take every enemy building to own the town."},
        {"Fallout Flats", "NUKE", 96, 96, 4, 1404, 1, 6, 2, 16, 40, 40, 12, 6, 20, 45, 50000, 50, kAllUnits | kAllBuildings,
         true, "Glowing craters and poisoned pools. Four tribes, one survivor."},
        {"Canyon Run", "SAND", 128, 96, 5, 1505, 1, 12, 3, 20, 30, 20, 14, 10, 24, 60, 60000, 60, kAllUnits | kAllBuildings,
         true, "Mesas wall the canyon floor. Scout the passes before you commit your forces."},
        {"Ghost Town", "URBN", 112, 112, 6, 1606, 1, 0, 4, 24, 30, 16, 16, 14, 14, 60, 60000, 60, kAllBuildings, true,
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
        if (!g_gameDoc.SaveBattlefield((mapsDir.empty() ? dataDir + "\\Maps" : mapsDir) + "\\" + s.name + ".BFD", s.name)) {
            std::fprintf(stderr, "gvdatagen: %s\n", g_gameDoc.LastError().c_str());
            ok = false;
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

bool WriteMinimapSheet(const std::string& path, const std::vector<Canvas>& minimaps, int columns)
{
    std::vector<SheetItem> items;
    for (const Canvas& c : minimaps) items.push_back({&c, &GamePalette()});
    return WriteContactSheet(path, items, columns);
}

}  // namespace datagen
