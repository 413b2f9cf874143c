// A new campaign and its generation, the zone battles' set-ups, lifting
// units out of a zone and back, the attack strength and the settling of a
// battle's outcome.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "battlefield/map.h"
#include "campaign/campaign.h"
#include "engine/gamemath.h"
#include "engine/messages.h"
#include "engine/palette.h"
#include "frontend/battle_setup.h"
#include "frontend/single_player.h"
#include "platform/files.h"
#include "shell/game_app.h"
#include "shell/game_doc.h"
#include "units/building.h"
#include "units/headquarters.h"
#include "units/roster.h"
#include "units/unit_catalog.h"
#include "units/unit_table.h"
#include "units/vehicle.h"
#include "units/warrior.h"

namespace {

// The rank thresholds: a computer side's score by difficulty.
constexpr int32_t kScoreByDifficulty[10] = {1000, 2000, 5000, 15000, 30000, 75000, 125000, 250000, 500000, 1000000};

// The sides' names: the civilians, then three names per tribe (tribes 1..6).
constexpr const char* kCivilianSideName = "Civilian";
constexpr const char* kSideNames[3][6] = {
    {"The Law", "Iron Crows", "Purifiers", "Z-113", "Earth Mothers", "Good 'Ol Boys"},
    {"Wardens", "Road Drifters", "Doomsayers", "Steel Zombies", "Gaia's Children", "Rednecks"},
    {"Order Keepers", "Nomads", "Ash Bringers", "Clockworkers", "Sisters of Life", "Survivalists"},
};

// The colours the sides are given, in order; entry 0 is never handed out.
struct Rgb {
    uint8_t r, g, b;
};
constexpr Rgb kSideColours[11] = {
    {255, 0, 0},   {255, 160, 0}, {255, 255, 0}, {0, 255, 0},   {0, 255, 160}, {0, 255, 255},
    {0, 160, 255}, {0, 0, 255},   {160, 0, 255}, {255, 0, 160}, {0, 0, 0},
};

// Stock battlefield number ranges by zone: A (1, 5), B (6, 13), C (14, 22).
constexpr int kRangeMin[3] = {1, 6, 14};
constexpr int kRangeMax[3] = {5, 13, 22};
constexpr const char* kZoneKinds16 = "AACCCCBBCBBBBBBB";
constexpr const char* kZoneKinds20 = "AACCCCCBBBBBBBCCBBBC";
constexpr const char* kZoneKinds25 = "AAACAACCCACCBCCBBBCCCBBCC";

constexpr int kControllerCivilians = 4;
constexpr int32_t kOwnZoneTimeLimit = 900000;
constexpr int32_t kForeignTimeLimit = 3600000;
constexpr int kEdgeDistance = 256;        // pixels between arriving units and the edge
constexpr int kDefenceBudget = 100000;    // credits the defence force is bought with
constexpr int kDefenceStandOff = 4 * kCellPixels;   // how far before the headquarters' edge the raider's force makes for
constexpr int kMaxEjected = 19;
constexpr int kChassisBuildingTruck = 33;
constexpr int kChassisDeliveryTruck = 34;

int32_t ClampCredits(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 999999)); }

void SetTechBit(CPlayer& p, int bit) { p.technology[bit >> 3] |= static_cast<uint8_t>(1u << (bit & 7)); }

// What a tribe adds to the local side's technology: two drawn bits (first
// + rand(count) each) and a run of fixed bits, with one more fixed bit.
struct TribeTechnology {
    int draw1, count1, draw2, count2;
    int first, last, extra;   // extra -1: none
};
constexpr TribeTechnology kTribeTechnology[6] = {
    {11, 3, 11, 3, 316, 321, -1}, {6, 4, 6, 4, 310, 315, -1},  {25, 3, 25, 3, 332, 336, 338},
    {29, 3, 29, 3, 339, 343, -1}, {21, 3, 21, 3, 327, 331, -1}, {16, 2, 1, 4, 322, 326, -1},
};

// The local side's technology: bits 0..444 cleared, then random ones of
// every kind and those of its tribe.
void RebuildTechnology(CPlayer& p, int count)
{
    for (int b = 0; b <= 444; ++b) p.technology[b >> 3] &= static_cast<uint8_t>(~(1u << (b & 7)));
    for (int n = 0; n < count; ++n) SetTechBit(p, 1 + RandomInt(32));
    for (int n = 0; n < count; ++n) SetTechBit(p, 100 + RandomInt(50));
    SetTechBit(p, 200 + RandomInt(4));
    for (int n = 0; n < count; ++n) SetTechBit(p, 400 + RandomInt(45));
    if (p.faction < 1 || p.faction > 6) return;
    const TribeTechnology& t = kTribeTechnology[p.faction - 1];
    SetTechBit(p, t.draw1 + RandomInt(t.count1));
    SetTechBit(p, t.draw2 + RandomInt(t.count2));
    for (int b = t.first; b <= t.last; ++b) SetTechBit(p, b);
    if (t.extra >= 0) SetTechBit(p, t.extra);
}

// Every side of a new campaign apart on the map: a computer side whose
// colour clashes with a side before it or with the local side takes the
// first colour of the list no side has, and one whose name is taken takes
// the next free name of its tribe.  No random draws.
void SetSidesApart(int tribeCount, int localSide)
{
    const auto colourTaken = [&](int i, uint16_t colour) {
        for (int j = 1; j <= tribeCount; ++j)
            if (j != i && (j < i || j == localSide) && ColoursClash(g_playerTable[j].color, colour)) return true;
        return false;
    };
    const auto nameTaken = [&](int i, const std::string& name) {
        for (int j = 1; j <= tribeCount; ++j)
            if (j != i && (j < i || j == localSide) && g_playerTable[j].GetName() == name) return true;
        return false;
    };
    for (int i = 1; i <= tribeCount; ++i) {
        if (i == localSide) continue;
        CPlayer& p = g_playerTable[i];
        if (colourTaken(i, p.color)) {
            for (int k = 1; k <= 10; ++k) {
                const uint16_t colour = MakePixel16(kSideColours[k].r, kSideColours[k].g, kSideColours[k].b);
                if (!colourTaken(i, colour)) {
                    p.color = colour;
                    break;
                }
            }
        }
        if (p.faction >= 1 && p.faction <= 6 && nameTaken(i, p.GetName())) {
            for (const auto& names : kSideNames)
                if (!nameTaken(i, names[p.faction - 1])) {
                    p.SetName(names[p.faction - 1]);
                    break;
                }
        }
    }
}

// Start zone of side i as (column, row).
MapPoint StartCell(int side, int columns, int rows)
{
    switch ((side - 1) % 8) {
    case 0: return {0, rows / 2};
    case 1: return {columns - 1, rows / 2};
    case 2: return {columns / 2, 0};
    case 3: return {columns / 2, rows - 1};
    case 4: return {columns - 1, rows - 1};
    case 5: return {0, 0};
    case 6: return {columns - 1, 0};
    default: return {0, rows - 1};
    }
}

void ShowNoRoom() { MessageBoxPrintf("%s", ResourceString(kStrNoRoomInTemp).c_str()); }

// Resets the shroud of the loaded battlefield for a new battle.
void ResetShroud()
{
    if (!(g_gameDoc.flags & kDocShroud)) return;
    g_map.SetCellFlags(CELL_SHROUD);
    g_map.UpdateShroudEdges();
}

// Removes every headquarters of player p that is not of p's tribe standing
// at p's base; p's base moves to where the last one stood, so that p's own
// headquarters can be raised there.
void ReplaceForeignHeadquarters(int p)
{
    CPlayer& player = GetPlayer(p);
    for (int id = 1; id <= g_unitTable.GetHighestId(); ++id) {
        CUnit* unit = g_unitTable.GetSlot(id);
        if (!unit || unit->player_id != p || !unit->IsHQ() || !IsUnitOfKind(unit, UnitKind::Building)) continue;
        const auto* hq = dynamic_cast<const CHeadquarters*>(unit);
        const bool own = hq && hq->Traits().tribe == player.faction && unit->pos.x == player.base_x &&
                         unit->pos.y == player.base_y;
        if (own) continue;
        auto* building = static_cast<CBuilding*>(unit);
        for (int n = 0; n < kMaxEjected && building->Eject(0) != 0; ++n) {
        }
        player.base_x = unit->pos.x;
        player.base_y = unit->pos.y;
        g_unitTable.RemoveUnit(id);
    }
}

// The side's score, colour, name, faction and technology on a battle's player.
void TakeSide(CPlayer& player, const CPlayer& side)
{
    player.score = side.score;
    player.color = side.color;
    player.SetName(side.GetName());
    player.faction = side.faction;
    std::copy(std::begin(side.technology), std::end(side.technology), std::begin(player.technology));
}

void GiveLiveUnitsTo(int p)
{
    for (int id = 1; id <= g_unitTable.GetHighestId(); ++id)
        if (CUnit* u = g_unitTable.GetSlot(id); u && u->health_curr > 0) u->SetPlayer(p);
}

void RemoveUnitsWhere(bool (*test)(const CUnit&, int), int p)
{
    for (int id = 1; id <= g_unitTable.GetHighestId(); ++id)
        if (CUnit* u = g_unitTable.GetSlot(id); u && test(*u, p)) g_unitTable.RemoveUnit(id);
}

// Puts the unit on the free cell nearest (x, y), at the point of the cell
// it stands on (the point the cell was found free for: a warrior in the
// cell's middle, not on its corner against whatever stands beside it).
void PlaceOnFreeCellNear(CUnit& unit, int x, int y)
{
    MapPoint at{0, 0};
    if (!FindFreeCellNear(unit, x, y, &at)) return;
    const MapPoint p = unit.SnapPoint(at.x, at.y);
    unit.SetPos(p.x, p.y);
}

// A random entry side: right, left, down or up.
MapPoint RandomDirection()
{
    switch (RandomInt(4)) {
    case 0: return {1, 0};
    case 1: return {-1, 0};
    case 2: return {0, 1};
    default: return {0, -1};
    }
}

// Player p's base 256 pixels from the battlefield's edge on the side (dx, dy).
void SetBaseFromDirection(CPlayer& p, MapPoint d)
{
    const int cx = g_map.GetWidth() * kCellPixels / 2, cy = g_map.GetHeight() * kCellPixels / 2;
    p.base_x = cx + d.x * (cx - kEdgeDistance);
    p.base_y = cy + d.y * (cy - kEdgeDistance);
}

}  // namespace

// ---- New campaign ------------------------------------------------------------

void CCampaign::NewCampaign()
{
    const int32_t now = Now();
    g_randomSeed = static_cast<uint32_t>(now);
    DeleteLiftedUnits();
    clockOrigin = lastTick = now;
    timeValue = kCampaignTimeValue;
    currentZone = -1;
    localSide = 1 + RandomInt(tribeCount);
    g_gameDoc.name = "Camp";
    GenerateCampaign();
    CopySidesOut();
}

void CCampaign::GenerateCampaign()
{
    const char* kinds = kZoneKinds25;
    if (zoneCount == 16) {
        columns = rows = 4;
        kinds = kZoneKinds16;
    } else if (zoneCount == 20) {
        columns = 5;
        rows = 4;
        kinds = kZoneKinds20;
    } else {
        zoneCount = 25;
        columns = rows = 5;
    }
    tribeCount = std::clamp(tribeCount, 2, 8);
    difficulty = std::clamp(difficulty, 0, 9);
    for (int z = 0; z < kCampaignZones; ++z) {
        CampaignZone& zone = zones[z];
        zone = CampaignZone{};
        if (z < zoneCount) {
            const int kind = kinds[z] - 'A';
            zone.battlefieldMin = kRangeMin[kind];
            zone.battlefieldMax = kRangeMax[kind];
        }
    }
    for (int z = 0; z < kCampaignZones; ++z) {
        CampaignZone& zone = zones[z];
        zone.treasury = 20000 + 10000 * RandomInt(20 - difficulty);
        for (int draw = 0; draw < 76; ++draw) {
            zone.battlefield = RandomInt(25) == 0
                                   ? 23 + RandomInt(3)
                                   : zone.battlefieldMin + RandomInt(zone.battlefieldMax - zone.battlefieldMin + 1);
            bool taken = false;
            for (int lower = 0; lower < z && !taken; ++lower) taken = zones[lower].battlefield == zone.battlefield;
            if (!taken) break;
        }
    }

    int colour = 1 + RandomInt(10);
    const int techCount = 15 - difficulty;
    for (int i = 1; i <= tribeCount; ++i) {
        ResetPlayer(i);
        CPlayer& p = g_playerTable[i];
        if (i != localSide) {
            p.score = kScoreByDifficulty[difficulty] + RandomInt(100) - 50;
            const Rgb& c = kSideColours[colour];
            p.color = MakePixel16(c.r, c.g, c.b);
            colour = colour % 10 + 1;
            for (int draw = 0; draw < 100; ++draw) {
                p.faction = 1 + RandomInt(6);
                bool taken = false;
                for (int lower = 1; lower < i && !taken; ++lower) taken = g_playerTable[lower].faction == p.faction;
                if (!taken) break;
            }
            p.SetName(p.faction ? kSideNames[RandomInt(3)][p.faction - 1] : kCivilianSideName);
            p.SetAIType(kControllerNone);
            p.SetAIType(kControllerAiFirst);
        } else {
            CopyCampaignPlayer(p, g_playerTable[0]);
            p.SetAIType(kControllerHuman);
            p.SetName(g_callsign);
            if (const int entry = g_playerRoster.Find(g_callsign)) {
                const CPlayer& known = g_playerRoster.Entry(entry);
                p.score = known.score;
                p.color = known.color;
                p.SetName(known.GetName());
                p.biography = known.biography;
                p.kill_points = 0;
            } else {
                const Rgb& c = kSideColours[1];
                p.color = MakePixel16(c.r, c.g, c.b);
            }
        }
        const MapPoint start = StartCell(i, columns, rows);
        const int z = start.x + columns * start.y;
        zones[z].owner = i;
        zones[z].treasury = 150000 - 10000 * difficulty;
        if (i == localSide) {
            currentZone = z;
            RebuildTechnology(p, techCount);
        }
    }

    CPlayer& civilians = g_playerTable[0];
    AssignUniquePlayerColour(0, civilians);
    // Making the civilians distinct may recolour a computer side, looking
    // only at the players of the battle last played: the sides are set
    // apart afterwards.
    SetSidesApart(tribeCount, localSide);
    civilians.SetName(kCivilianSideName);
    civilians.SetAIType(kControllerCivilians);
    // Entry 0 held the tribe the player chose at the set-up; the civilians
    // have none (their designs and headquarters are the General ones).
    civilians.faction = 0;
    for (int i = 0; i <= tribeCount; ++i) CopyCampaignPlayer(sides[i], g_playerTable[i]);

    plat::CreateDirectory(FrontEndDataDir() + "\\Maps\\Campaign\\Save");
    for (int z = 0; z < zoneCount; ++z) {
        const int owner = zones[z].owner;
        const int faction = owner > 0 ? sides[owner].faction : 0;
        if (!plat::CopyFile(StockBattlefieldPath(faction, zones[z].battlefield), ZoneFilePath(z), false)) ShowNoRoom();
    }
    StartZoneBattle(currentZone, 0, 0);
}

// ---- Zone battles ------------------------------------------------------------

namespace {

// Steps 2 and 3 of every zone battle: the clock restarted, the zone's
// battlefield loaded, the generator seeded from the tick count.
void LoadZoneBattlefield(CCampaign& c, int zone)
{
    c.savedScrollX = g_map.m_scrollX;
    c.savedScrollY = g_map.m_scrollY;
    // The battle set-up's clock reset, in the campaign's game mode.
    const int mode = g_gameMode;
    ResetBattleClock();
    g_gameMode = mode;
    const std::string path = c.ZoneFilePath(zone);
    const std::string entry = c.ZoneEntryName(zone);
    if (!g_gameDoc.LoadBattlefield(path, entry.substr(0, entry.size() - 4)))
        MessageBoxFormat1(kMsgCannotLoadFile, path.c_str());
    g_randomSeed = static_cast<uint32_t>(CCampaign::Now());
}

// The local side as player 2 of a zone it owns.
void SetUpOwnSide(CCampaign& c, int zone)
{
    g_localPlayer = 2;
    CPlayer& local = GetPlayer(2);
    CPlayer& first = GetPlayer(1);
    local.SetAIType(kControllerHuman);
    first.SetAIType(kControllerNone);
    first.SetName("");
    local.alliance_mask = 1u << 2;
    local.flags |= kPlayerProtected;
    TakeSide(local, c.sides[c.localSide]);
    local.flags &= ~static_cast<uint32_t>(kPlayerRosterCleared);
    local.credits = ClampCredits(c.zones[zone].treasury);
    g_gameDoc.timeLimit = kOwnZoneTimeLimit;
    AssignUniquePlayerColour(2, local);
    GiveLiveUnitsTo(2);
    ReplaceForeignHeadquarters(2);
}

}  // namespace

void CCampaign::StartZoneBattle(int zone, int dx, int dy)
{
    if (zone < 0 || zone >= zoneCount) return;
    CampaignZone& z = zones[zone];
    if (z.attacker != 0 && z.owner == localSide) {
        StartDefenceBattle(zone, z.attacker);
        return;
    }
    LoadZoneBattlefield(*this, zone);
    const bool own = z.owner == localSide;
    if (own) {
        z.attacker = 0;
        SetUpOwnSide(*this, zone);
    } else {
        int local = 0;
        for (int p = 1; p <= g_gameDoc.players && !local; ++p)
            if (GetPlayer(p).controller == kControllerHuman) local = p;
        if (!local) local = 1;
        g_localPlayer = local;
        CPlayer& player = GetPlayer(local);
        player.alliance_mask = 1u << local;
        player.flags |= kPlayerProtected;
        player.SetAIType(kControllerHuman);
        TakeSide(player, sides[localSide]);
        player.flags = (player.flags & ~static_cast<uint32_t>(kPlayerRosterCleared)) | kPlayerGoalUnits |
                       kPlayerGoalBuildings;
        player.credits = ClampCredits(GatherAttackStrength(localSide));
        g_gameDoc.timeLimit = std::max(g_gameDoc.timeLimit, kForeignTimeLimit);
        z.attacker = z.owner;
        int defender = 0;
        for (int p = 1; p <= g_gameDoc.players && !defender; ++p)
            if (GetPlayer(p).controller >= kControllerAiFirst) defender = p;
        if (defender) {
            CPlayer& d = GetPlayer(defender);
            const CPlayer& owner = sides[std::clamp(z.owner, 0, kCampaignSides - 1)];
            TakeSide(d, owner);
            if (z.owner == 0) d.faction = 0;   // a file may hold the player's tribe here
            d.SetAIType(owner.controller);
            d.credits = ClampCredits(z.treasury);
            d.flags = (d.flags & ~static_cast<uint32_t>(kPlayerRosterCleared)) | kPlayerGoalUnits |
                      kPlayerGoalBuildings;
        }
        AssignUniquePlayerColour(local, player);
        ReclaimLocalUnits(local);
        ReplaceForeignHeadquarters(local);
        if (defender) ReclaimLocalUnits(defender);
        SetBaseFromDirection(player, dx == 0 && dy == 0 ? RandomDirection() : MapPoint{dx, dy});
    }
    if (!g_unitTable.FindPlayerHQ(g_localPlayer)) PlacePlayerHQ(g_localPlayer, 0);
    if (own) ResetShroud();
    PlaceLiftedUnits();
    CountZone(zone);
}

bool CCampaign::LoadZoneForVisit(int zone)
{
    LoadZoneBattlefield(*this, zone);
    if (zones[zone].owner != localSide) return false;
    SetUpOwnSide(*this, zone);
    if (!g_unitTable.FindPlayerHQ(g_localPlayer)) PlacePlayerHQ(g_localPlayer, 0);
    ResetShroud();
    return true;
}

void CCampaign::VisitZone(int zone)
{
    if (zone < 0 || zone >= zoneCount) return;
    if (!LoadZoneForVisit(zone)) return;
    PlaceLiftedUnits();
    CountZone(zone);
}

void CCampaign::StartDefenceBattle(int zone, int attacker)
{
    if (zone < 0 || zone >= zoneCount || attacker < 1 || attacker > tribeCount) return;
    LoadZoneBattlefield(*this, zone);
    SetUpOwnSide(*this, zone);
    // The defender wins by beating the raider off and loses by being beaten
    // or by quitting (which leaves the zone to the raider).
    CPlayer& defender = GetPlayer(g_localPlayer);
    defender.flags |= kPlayerGoalUnits | kPlayerGoalBuildings;
    CPlayer& raider = GetPlayer(1);
    const CPlayer& side = sides[attacker];
    raider.SetName(side.GetName());
    raider.faction = side.faction;
    // A computer side attacks: its battle player is run by its personality.
    raider.SetAIType(side.controller);
    const int32_t strength = ClampCredits(GatherAttackStrength(attacker));
    raider.credits = strength;
    raider.flags = (raider.flags & ~static_cast<uint32_t>(kPlayerRosterCleared)) | kPlayerGoalUnits |
                   kPlayerGoalBuildings;
    g_gameDoc.timeLimit = std::max(g_gameDoc.timeLimit, kForeignTimeLimit);
    SetBaseFromDirection(raider, RandomDirection());
    PlacePlayerHQ(1, 1);

    raider.credits = kDefenceBudget;
    std::vector<int> force;
    const int designs = 12 + RandomInt(3);
    for (int n = 0; difficulty + RandomInt(3) > n; ++n) {
        const bool attack = RandomInt(2) == 0;
        char name[96];
        std::snprintf(name, sizeof name, "%s\\%s%02d", g_factionNames[std::clamp(raider.faction, 0, kFactionCount - 1)].c_str(),
                      attack ? "Attack" : "Scout", RandomInt(designs + 1));
        const int id = BuyUnit(name, 1);
        CUnit* unit = g_unitTable.GetSlot(id);
        if (!unit) continue;
        PlaceOnFreeCellNear(*unit, raider.base_x, raider.base_y);
        force.push_back(id);
    }
    raider.credits = strength;
    if (!g_unitTable.FindPlayerHQ(g_localPlayer)) PlacePlayerHQ(g_localPlayer, 0);
    // The raider comes for the zone's headquarters: it knows where they
    // stand, and the force it brought sets out for them at once (its
    // computer player would hold it at its base until it has gathered a
    // force of its own choosing).  Unarmed scouts go their own way.  The
    // force makes for a place a few cells before the headquarters, not for
    // the building: a computer player's warrior sent onto an empty building
    // walks in and takes it, and taking the headquarters would end the
    // battle before the player has seen the raider (from there on the
    // computer player leads the force).  The way is planned at once: a way
    // longer than one search reaches is then walked in stretches, where a
    // way first looked for on the move, with the force still packed around
    // the base, is soon given up.
    int headquarters = 0;
    for (int id = 1; id <= g_unitTable.GetHighestId(); ++id)
        if (CUnit* u = g_unitTable.GetSlot(id); u && u->player_id == g_localPlayer && u->IsHQ()) {
            u->RevealTo(1);
            if (!headquarters) headquarters = id;
        }
    MapPoint before{-1, 0};
    if (const CUnit* hq = g_unitTable.GetSlot(headquarters)) {
        const int dx = raider.base_x - hq->pos.x, dy = raider.base_y - hq->pos.y;
        const int64_t longer = std::max(std::abs(dx), std::abs(dy));
        before = hq->pos;
        // Off the building's own cells, whatever its size.
        const int64_t off = kDefenceStandOff + hq->footprint;
        if (longer > 0) {
            before.x += static_cast<int>(int64_t{dx} * off / longer);
            before.y += static_cast<int>(int64_t{dy} * off / longer);
        }
    }
    // A unit hemmed in by others of the force finds its way once they are
    // under way (a route passes a unit of its own side that is leaving):
    // those left without a destination are sent a second time.
    for (int pass = 0; pass < 2; ++pass)
        for (const int id : force) {
            CUnit* unit = g_unitTable.GetSlot(id);
            if (before.x < 0 || !unit || !unit->HasWeapon() || unit->GetMoveMode() == MOVE_NONE) continue;
            if (pass == 1 && unit->dest.x != -1) continue;
            unit->SetReaction(REACT_REACT);
            unit->SetDest(before.x, before.y, 1);
        }
    ResetShroud();
    PlaceLiftedUnits();
    CountZone(zone);
}

void CCampaign::PlaceLiftedUnits()
{
    const int local = g_localPlayer;
    const CPlayer& player = GetPlayer(local);
    for (CUnit*& slot : lifted) {
        if (!slot) continue;
        CUnit* unit = slot;
        slot = nullptr;
        unit->pos = MapPoint{-1, 0};
        unit->SetPlayer(local);
        if (g_unitTable.AddUnit(unit) == 0) continue;   // deleted by the table
        PlaceOnFreeCellNear(*unit, player.base_x, player.base_y);
        unit->ClearDest();
        unit->SetReaction(REACT_NORMAL);
    }
}

void CCampaign::CountZone(int zone)
{
    if (zone < 0 || zone >= kCampaignZones) return;
    CampaignZone& z = zones[zone];
    g_unitTable.CountByKind(g_localPlayer, &z.vehicles, &z.selectedVehicles, &z.warriors, &z.selectedWarriors,
                            &z.buildings, &z.income);
}

CUnit* CopyOfWarriorOrVehicle(const CUnit& unit)
{
    CUnit* copy = nullptr;
    if (IsUnitOfKind(&unit, UnitKind::Warrior))
        copy = new CWarrior;
    else if (IsUnitOfKind(&unit, UnitKind::Vehicle))
        copy = new CVehicle;
    if (!copy) return nullptr;
    copy->Assign(unit);
    copy->Recalculate();
    return copy;
}

bool CCampaign::LiftSelectedUnits(int zone)
{
    if (zone < 0 || zone >= zoneCount) return false;
    VisitZone(zone);
    const int local = g_localPlayer;
    int next = 0;
    std::vector<int> taken;
    for (int id = 1; id <= g_unitTable.GetHighestId(); ++id) {
        CUnit* unit = g_unitTable.GetSlot(id);
        if (!unit || unit->player_id != local || !unit->IsSelected() || unit->health_curr == 0) continue;
        // A unit inside a building or vehicle stays: its carrier holds its id.
        if (unit->GetMoveMode() == MOVE_NONE || unit->IsAboard()) continue;
        if (!IsUnitOfKind(unit, UnitKind::Warrior) && !IsUnitOfKind(unit, UnitKind::Vehicle)) continue;
        while (next < kCampaignLiftSlots && lifted[next]) ++next;
        if (next == kCampaignLiftSlots) break;
        if (IsUnitOfKind(unit, UnitKind::Vehicle)) {
            auto* vehicle = static_cast<CVehicle*>(unit);
            const int chassis = vehicle->modules[0].id;
            if (chassis == kChassisBuildingTruck || chassis == kChassisDeliveryTruck) continue;
            vehicle->UnloadPassengers(12);
        }
        lifted[next] = CopyOfWarriorOrVehicle(*unit);
        taken.push_back(next);
        g_unitTable.RemoveUnit(id);
    }
    if (SaveZoneBattle(zone)) return true;
    // The zone's file still holds them: none is carried off.
    for (const int slot : taken) {
        delete lifted[slot];
        lifted[slot] = nullptr;
    }
    return false;
}

bool CCampaign::MoveSelectedUnits(int source, int dest)
{
    if (dest < 0 || dest >= zoneCount || !LiftSelectedUnits(source)) return false;
    // Copies to put back where they came from should the other zone not
    // take them.
    std::vector<std::unique_ptr<CUnit>> kept;
    for (const CUnit* unit : lifted)
        if (unit) kept.emplace_back(CopyOfWarriorOrVehicle(*unit));
    VisitZone(dest);
    if (SaveZoneBattle(dest)) return true;
    int slot = 0;
    for (std::unique_ptr<CUnit>& unit : kept) {
        while (slot < kCampaignLiftSlots && lifted[slot]) ++slot;
        if (slot == kCampaignLiftSlots || !unit) break;
        lifted[slot] = unit.release();
    }
    VisitZone(source);
    SaveZoneBattle(source);
    return false;
}

int CCampaign::SaveZoneBattle(int zone)
{
    if (zone < 0 || zone >= zoneCount) return 0;
    CampaignZone& z = zones[zone];
    const CampaignZone counted = z;
    CountZone(zone);
    // Written whole as a file of its own, so that no entry of the stock
    // battlefield it came from stays in it, beside the zone's file and
    // renamed over it.
    const std::string entry = ZoneEntryName(zone);
    const std::string path = ZoneFilePath(zone);
    const int saved = g_gameDoc.SaveBattlefield(path, entry.substr(0, entry.size() - 4), true);
    if (!saved) {
        // The zone is what its file holds: so are its counts.
        z.warriors = counted.warriors;
        z.selectedWarriors = counted.selectedWarriors;
        z.vehicles = counted.vehicles;
        z.selectedVehicles = counted.selectedVehicles;
        z.buildings = counted.buildings;
        z.income = counted.income;
        ShowFileWriteError(path, "the zone was not saved (" + g_gameDoc.LastWriteProblem() + "), so it stays as it was");
    }
    CopySidesOut();
    g_map.ClearPlanes();
    g_map.m_width = 20;
    g_map.m_height = 15;
    g_map.m_scrollX = savedScrollX;
    g_map.m_scrollY = savedScrollY;
    g_map.ReapplyScroll();
    return saved;
}

int CCampaign::GatherAttackStrength(int side)
{
    int64_t sum = 0;
    int n = 0;
    for (const CampaignZone& z : zones)
        if (z.owner == side) {
            sum += z.treasury;
            ++n;
        }
    if (n <= 1) ++n;
    const int64_t strength = sum / n;
    for (CampaignZone& z : zones)
        if (z.owner == side) z.treasury = static_cast<int32_t>(std::max<int64_t>(0, z.treasury - strength / n));
    return static_cast<int>(std::clamp<int64_t>(strength, INT32_MIN, INT32_MAX));
}

void CCampaign::SettleBattle()
{
    const int zone = currentZone;
    if (zone >= 0 && zone < zoneCount) {
        CampaignZone& z = zones[zone];
        const CampaignZone before = z;
        const int local = g_localPlayer;
        const bool lost = g_gameDoc.winner != local && (GetPlayer(local).flags & kPlayerRosterCleared) != 0;
        if (lost) {
            // A lost defence leaves the zone to the raider; a lost attack
            // leaves it to its owner (whose side, civilian or not, the
            // attack set up as the attacker's claim).  Either way none of
            // the loser's units stay in it.  A visit to a quiet own zone
            // has nobody to lose it to: the zone and its units stay.
            if (z.attacker != 0 || z.owner != localSide) {
                RemoveUnitsWhere([](const CUnit& u, int p) { return u.player_id == p; }, local);
                z.owner = z.attacker;
            }
        } else {
            z.owner = localSide;
            z.treasury = GetPlayer(local).credits;
            RemoveUnitsWhere([](const CUnit& u, int p) { return u.player_id != p; }, local);
            g_gameDoc.flags |= kDocSettingsStored;
        }
        if (!SaveZoneBattle(zone)) {
            // The zone's file holds it as it was before the battle: so does
            // its record, and what was spent in it is given back.
            z.owner = before.owner;
            z.treasury = before.treasury;
        }
        EndAttack(zone);
    }
    g_unitCatalog.Build();
    DeleteLiftedUnits();
    lastTick = Now();
}

void CCampaign::EndAttack(int zone)
{
    CampaignZone& z = zones[zone];
    if (z.attacker > 0 && z.attacker < kCampaignSides && sides[z.attacker].current_unit == zone + 1)
        sides[z.attacker].current_unit = 0;
    z.attacker = 0;
}
