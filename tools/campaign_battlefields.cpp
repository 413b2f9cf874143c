#include "tools/campaign_battlefields.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "battlefield/map.h"
#include "battlefield/path_finder.h"
#include "battlefield/terrain_set.h"
#include "effects/terrain_item_trigger.h"
#include "engine/archive.h"
#include "engine/gamemath.h"
#include "modules/module.h"
#include "platform/files.h"
#include "shell/game_doc.h"
#include "tools/canvas.h"
#include "tools/data_set_claim.h"
#include "tools/stock_battlefields.h"
#include "units/headquarters.h"
#include "units/player.h"
#include "units/roster.h"
#include "units/unit_design.h"
#include "units/unit_table.h"

namespace datagen {
namespace {

constexpr int kSeedTries = 64;
constexpr int kEdgeDistance = 256;      // pixels between an arrival point and its edge
constexpr const char* kAuthor = "Grimvast field office";
// The force of a side entering a zone, put down around its headquarters, a
// vehicle's half size in pixels and the move modes of warriors and vehicles.
constexpr int kEnteringForce = 10;
constexpr int kVehicleFootprint = 16;
constexpr int kForceModes[] = {MOVE_FOOT, MOVE_TRACKED, MOVE_TWO_WHEEL, MOVE_WALKER, MOVE_ALL_WHEEL};
// The holder's starting force beside its headquarters, from its tribe's folder.
constexpr const char* kDefenders[] = {"Defend00", "Defend01", "Attack00"};

// number, set, size, seed, rivers, mesas, roads, goodies, craters, hazards,
// ore, plants, rocks.  1..5 the home zones, 6..13 the middle ground, 14..22
// the far zones, 23..25 the rare ones.
const CampaignBattlefieldPlan kPlans[kCampaignBattlefieldNumbers] = {
    {1, "TMPR", 64, 31001, 1, 2, 2, 10, 8, 4, 8, 20, 10},
    {2, "SAND", 64, 31002, 0, 4, 2, 10, 12, 6, 8, 8, 12},
    {3, "TMPR", 64, 31003, 2, 2, 1, 10, 8, 4, 8, 24, 10},
    {4, "URBN", 64, 31004, 0, 0, 3, 12, 12, 6, 8, 8, 8},
    {5, "SAND", 64, 31005, 1, 3, 2, 10, 10, 6, 8, 8, 12},
    {6, "NUKE", 80, 31006, 1, 4, 2, 14, 24, 20, 10, 6, 16},
    {7, "TMPR", 80, 31007, 2, 4, 2, 14, 12, 6, 10, 28, 14},
    {8, "URBN", 80, 31008, 0, 0, 3, 14, 16, 10, 10, 10, 10},
    {9, "SAND", 80, 31009, 1, 6, 2, 14, 16, 10, 10, 8, 16},
    {10, "NUKE", 80, 31010, 0, 6, 2, 14, 30, 24, 10, 6, 16},
    {11, "TMPR", 80, 31011, 1, 6, 3, 14, 12, 6, 10, 26, 16},
    {12, "URBN", 80, 31012, 1, 0, 4, 14, 18, 10, 10, 10, 10},
    {13, "SAND", 80, 31013, 0, 8, 2, 14, 18, 12, 10, 8, 18},
    {14, "NUKE", 96, 31014, 1, 8, 2, 18, 40, 30, 12, 6, 20},
    {15, "TMPR", 96, 31015, 3, 6, 2, 18, 16, 8, 12, 30, 18},
    {16, "URBN", 96, 31016, 0, 0, 4, 18, 24, 12, 12, 10, 12},
    {17, "SAND", 96, 31017, 1, 10, 3, 18, 24, 14, 12, 8, 22},
    {18, "NUKE", 96, 31018, 2, 8, 3, 18, 44, 36, 12, 6, 22},
    {19, "TMPR", 96, 31019, 2, 10, 3, 18, 16, 8, 12, 32, 20},
    {20, "URBN", 96, 31020, 1, 0, 4, 18, 26, 14, 12, 12, 12},
    {21, "SAND", 96, 31021, 0, 12, 3, 18, 28, 16, 12, 8, 24},
    {22, "NUKE", 96, 31022, 1, 10, 3, 18, 48, 40, 12, 6, 24},
    {23, "TMPR", 96, 31023, 3, 12, 2, 24, 20, 10, 16, 34, 22},
    {24, "URBN", 96, 31024, 1, 2, 5, 24, 30, 16, 16, 12, 14},
    {25, "NUKE", 96, 31025, 2, 12, 3, 24, 56, 48, 16, 6, 26},
};

// The holder's base in the middle and the four arrival points (right,
// left, down, up), each moved to ground open to vehicles.
struct Ground {
    MapPoint base{0, 0};
    MapPoint arrivals[4];
};

// A unit of the force in the search: a warrior or a vehicle of one move mode.
class ForceProbe : public CUnit {
public:
    explicit ForceProbe(int mode)
    {
        footprint = mode == MOVE_FOOT ? 0 : kVehicleFootprint;
        move_mode = static_cast<uint8_t>(mode);
    }
};

// While the entering force is tried out the ground's items go off for
// nothing that stands on them: the trial leaves the battlefield as it was.
class ItemsStayQuiet {
public:
    ItemsStayQuiet() { InstallTerrainItemTrigger(&SetOffNothing); }
    ~ItemsStayQuiet() { InstallTerrainItemTrigger(&TriggerTerrainItem); }
    ItemsStayQuiet(const ItemsStayQuiet&) = delete;
    ItemsStayQuiet& operator=(const ItemsStayQuiet&) = delete;

private:
    static int SetOffNothing(const CTerrainItemTile&, int, int, int) { return 0; }
};

// Whether a side arriving at `arrival` finds its way to the holder's base:
// its headquarters raised as near to the point as it fits and its force
// put down around it one by one, as the game does, a warrior and a vehicle
// of every move mode find a route from each of those places to the base in
// one route search (whose budget a long way round would outrun: a unit
// stops where the search gave up).
bool ForceFindsItsWay(MapPoint arrival, MapPoint base)
{
    const ItemsStayQuiet quiet;
    std::vector<int> placed;
    std::vector<MapPoint> starts;
    const auto put = [&](CUnit* unit) {
        MapPoint at{0, 0};
        const int id = FindFreeCellNear(*unit, arrival.x, arrival.y, &at) ? g_unitTable.AddUnit(unit) : 0;
        if (id == 0) {
            delete unit;
            return false;
        }
        unit->SetPos(at.x, at.y);
        placed.push_back(id);
        return true;
    };
    std::unique_ptr<CBuilding> hq = CreateHQForTribe(1);
    hq->SetPlayer(1);
    bool ok = put(hq.release());
    for (int n = 0; ok && n < kEnteringForce; ++n) {
        auto* probe = new ForceProbe(MOVE_TRACKED);
        probe->SetPlayer(1);
        ok = put(probe);
        if (ok) starts.push_back(MapPoint{probe->pos.x / kCellPixels, probe->pos.y / kCellPixels});
    }
    // The force sets out together: only the headquarters stays in its way.
    for (size_t i = 1; i < placed.size(); ++i) g_unitTable.RemoveUnit(placed[i]);
    const int bx = base.x / kCellPixels, by = base.y / kCellPixels;
    for (const int mode : kForceModes)
        for (const MapPoint& s : starts) {
            if (!ok) break;
            ForceProbe probe(mode);
            ok = FindPath(&probe, s.x, s.y, bx, by) == 1;
        }
    if (!placed.empty()) g_unitTable.RemoveUnit(placed[0]);
    return ok;
}

// The battlefield of a plan in the grid, its ground chosen so that every
// arrival point is reachable on foot from the base and a side arriving
// there finds its way to the base from wherever its force is put down.
// False when no seed of the series gives that.
bool MakeGround(const CampaignBattlefieldPlan& p, Ground& ground)
{
    g_gameDoc.ResetForNewGame();
    g_localPlayer = 0;
    SetBattlePlayerCount(2);
    if (!LoadTerrainSet(p.set)) {
        std::fprintf(stderr, "gvdatagen: campaign battlefield %02d: no terrain set %s\n", p.number, p.set);
        return false;
    }
    BaseProbe probe;
    const int centre = p.size * kCellPixels / 2;
    const int reach = centre - kEdgeDistance;
    const MapPoint targets[4] = {{centre + reach, centre}, {centre - reach, centre}, {centre, centre + reach},
                                 {centre, centre - reach}};
    for (int attempt = 0; attempt < kSeedTries; ++attempt) {
        g_unitTable.ClearAll();
        g_map.ClearPlanes();
        g_map.m_setName = p.set;
        g_map.m_width = g_map.m_height = p.size;
        g_map.m_scrollX = g_map.m_scrollY = g_map.m_scrollXPx = g_map.m_scrollYPx = 0;
        g_map.m_miniOriginX = g_map.m_miniOriginY = 0;
        g_randomSeed = p.seed + 7919u * static_cast<uint32_t>(attempt);
        g_map.GenerateRandom(p.rivers, p.mesas, p.roads, p.goodies, p.craters, p.hazards, p.ore, p.plants, p.rocks);
        if (!FindFreeCellNear(probe, centre, centre, &ground.base)) continue;
        const std::vector<uint8_t> walk = WalkableFrom(DoorOf(ground.base));
        bool ok = true;
        for (int k = 0; k < 4 && ok; ++k) {
            ok = FindFreeCellNear(probe, targets[k].x, targets[k].y, &ground.arrivals[k]) != 0;
            if (ok) {
                const MapPoint door = DoorOf(ground.arrivals[k]);
                // The side entering comes to the very point (the game sets its
                // base there), not to the open ground found near it.
                ok = walk[door.y * p.size + door.x] != 0 && ForceFindsItsWay(targets[k], ground.base);
            }
        }
        if (ok) {
            PlaceOre(ground.base);
            return true;
        }
    }
    std::fprintf(stderr, "gvdatagen: campaign battlefield %02d: no seed reaches every edge\n", p.number);
    return false;
}

// Tribe f holding the ground: players, headquarters and defenders.
bool HoldGround(const CampaignBattlefieldPlan& p, const Ground& ground, int f)
{
    g_unitTable.ClearAll();
    for (int n = 1; n < kPlayerCount; ++n) ResetPlayer(n);
    CPlayer& entrant = GetPlayer(1);
    entrant.controller = kControllerHuman;   // the side entering the zone
    entrant.flags = kPlayerGoalUnits | kPlayerGoalBuildings;
    entrant.base_x = ground.arrivals[1].x;
    entrant.base_y = ground.arrivals[1].y;
    CPlayer& holder = GetPlayer(2);
    holder.SetAIType(kControllerAiFirst);
    holder.faction = f;
    holder.SetName(g_factionNames[f]);
    holder.flags = kPlayerGoalUnits | kPlayerGoalBuildings;
    std::unique_ptr<CBuilding> hq = CreateHQForTribe(f);
    hq->SetPlayer(2);
    CBuilding* raw = hq.release();
    if (g_unitTable.AddUnit(raw) == 0) return false;
    raw->SetPos(ground.base.x, ground.base.y);
    holder.base_x = raw->pos.x;
    holder.base_y = raw->pos.y;
    for (const char* design : kDefenders) {
        CUnit* unit = LoadUnitFromFile(g_factionNames[f] + "\\" + design);
        if (!unit) {
            std::fprintf(stderr, "gvdatagen: campaign battlefield %02d: no design %s\\%s\n", p.number,
                         g_factionNames[f].c_str(), design);
            return false;
        }
        unit->SetPlayer(2);
        if (g_unitTable.AddUnit(unit) == 0) return false;
        MapPoint at{0, 0};
        FindFreeCellNear(*unit, holder.base_x, holder.base_y, &at);
        unit->SetPos(at.x, at.y);
    }
    char name[64];
    std::snprintf(name, sizeof name, "%s%02d", g_factionNames[f].c_str(), p.number);
    g_gameDoc.name = name;
    g_gameDoc.briefing = "Hold the zone, or take it.";
    g_gameDoc.author = kAuthor;
    g_gameDoc.timeLimit = 30 * 60000;
    g_gameDoc.startingCredits = 30000;
    g_gameDoc.income = 40;
    g_gameDoc.flags = kDocComputerPlayers | kDocShroud;
    g_gameDoc.players = 2;
    return true;
}

}  // namespace

const CampaignBattlefieldPlan& CampaignBattlefieldPlanOf(int number)
{
    return kPlans[(number >= 1 && number <= kCampaignBattlefieldNumbers ? number : 1) - 1];
}

bool WriteCampaignBattlefields(const std::string& dataDir, const std::string& sheetDir)
{
    const BattlefieldWriting writing(dataDir);
    plat::CreateDirectory(dataDir + "\\Maps\\Campaign");

    std::vector<Canvas> minimaps;
    bool ok = true;
    for (const CampaignBattlefieldPlan& p : kPlans) {
        Ground ground;
        if (!MakeGround(p, ground)) {
            ok = false;
            continue;
        }
        for (int f = 0; f < kFactionCount; ++f) {
            if (!HoldGround(p, ground, f)) {
                ok = false;
                continue;
            }
            const std::string path = dataDir + "\\Maps\\Campaign\\" + g_gameDoc.name + ".BFD";
            plat::DeleteFile(path);   // one entry, whatever an earlier run left
            if (!g_gameDoc.SaveBattlefield(path, g_gameDoc.name)) {
                std::fprintf(stderr, "gvdatagen: %s\n", g_gameDoc.LastError().c_str());
                ok = false;
            } else {
                ok = RecordWrittenFile(path) && ok;
            }
            if (!sheetDir.empty()) minimaps.push_back(Minimap());
        }
    }
    if (!sheetDir.empty() && !WriteMinimapSheet(sheetDir + "/campaign_battlefields.png", minimaps, kFactionCount))
        ok = false;
    return ok;
}

}  // namespace datagen
