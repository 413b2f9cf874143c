/*
 * Turns the places of a loaded battlefield into players: clock reset, computer players drawn,
 * local player filled in from the roster, view moved. These helpers share the global unit table,
 * map and roster, and work on the player record that GetPlayer returns. MakeComputerPlayer is the
 * one that chains others, since tribe, name and headquarters depend on each other in that order.
 */
#include "frontend/battle_setup.h"

#include <algorithm>

#include "battlefield/map.h"
#include "engine/gamemath.h"
#include "engine/messages.h"
#include "frontend/screen_skin.h"
#include "shell/game_app.h"
#include "shell/game_doc.h"
#include "shell/main_frame.h"
#include "units/headquarters.h"
#include "units/player.h"
#include "units/roster.h"
#include "units/unit_at_pixel.h"
#include "units/unit_table.h"

namespace {

// Three names per tribe: Enforcer, Biker, Death Cult, Cyborg, Amazon,
// Trailer Trash.
const StringTableEntries kNames{
    {kStrCivilianName, "Civilian"},
    {300, "The Law"}, {301, "Iron Crows"}, {302, "Purifiers"},
    {303, "Z-113"}, {304, "Earth Mothers"}, {305, "Good 'Ol Boys"},
    {310, "Wardens"}, {311, "Road Drifters"}, {312, "Doomsayers"},
    {313, "Steel Zombies"}, {314, "Gaia's Children"}, {315, "Rednecks"},
    {320, "Order Keepers"}, {321, "Nomads"}, {322, "Ash Bringers"},
    {323, "Clockworkers"}, {324, "Sisters of Life"}, {325, "Survivalists"},
};

// The default colour of a player the roster does not know: pure red.
constexpr uint32_t kDefaultColourRef = 0x0000FF;

}  // namespace

std::string FrontEndDataDir() { return SkinDataDir(); }

void ResetBattleClock()
{
    g_gameMode = kModeSingle;
    StartBattleClock(100);
}

std::string ComputerPlayerName(int faction, int k)
{
    if (faction <= 0) return ResourceString(kStrCivilianName);
    // Faction 3 with variant 2 gives 299 + 3 + 20 = 322, "Ash Bringers".
    return ResourceString(kStrCivilianName + unsigned(faction) + 10u * unsigned(k));
}

bool KillOwnHeadquartersAtBase(int p)
{
    const CPlayer& record = GetPlayer(p);
    if (record.base_x < 0) return false;
    const int id = UnitAtPixel(record.base_x, record.base_y);
    CUnit* unit = g_unitTable.GetSlot(id);
    // Another player's unit, or an ordinary unit standing on the base cell, stays alive.
    if (!unit || !unit->IsHQ() || unit->player_id != p) return false;
    g_unitTable.KillUnit(id);
    return true;
}

void MakeComputerPlayer(int p)
{
    CPlayer& record = GetPlayer(p);
    record.SetAIType(kControllerAiFirst);
    if (record.faction == 0) {
        // One draw only: if the tribe is not available the faction stays 0, no variant is drawn
        // and the name is "Civilian".
        const int f = RandomInt(6) + 1;
        if (FactionAvailable(f)) record.SetFaction(f);
    }
    const int k = record.faction ? RandomInt(3) : 0;
    record.SetName(ComputerPlayerName(record.faction, k));
    // Runs after SetFaction so that the new headquarters is placed for the tribe just chosen;
    // without an own one on the base nothing is placed.
    if (KillOwnHeadquartersAtBase(p)) PlacePlayerHQ(p, 0);
}

void TakeLocalPlayerFromRoster(int p, const std::string& callsign)
{
    CPlayer& record = GetPlayer(p);
    // Find gives 0 for an unknown callsign, so entry numbers count from 1.
    const int entry = g_playerRoster.Find(callsign);
    if (entry) {
        const CPlayer& known = g_playerRoster.Entry(entry);
        record.score = known.score;
        record.kill_points = 0;
        record.color = known.color;
        record.SetName(known.GetName());
        record.biography = known.biography;
    } else {
        record.SetName(callsign);
        record.color = PackColour16(kDefaultColourRef);
    }
}

void ReclaimLocalUnits(int p)
{
    if (!g_unitTable.CountLiveUnits(p)) return;
    for (int id = 1; id <= g_unitTable.GetHighestId(); ++id)
        if (CUnit* u = g_unitTable.GetSlot(id); u && u->player_id == p) u->SetPlayer(p);
}

void CentreViewOnBase(int p)
{
    const CPlayer& record = GetPlayer(p);
    // Pixels become 32-pixel cells: base_x 1000 is column 31, and with 20 columns in view the left
    // edge goes to column 21.
    g_map.ScrollTo((record.base_x >> 5) - g_map.m_viewCols / 2, (record.base_y >> 5) - g_map.m_viewRows / 2);
}

int TribeFromSelection(int index, unsigned data)
{
    // The index is tested first because data 0 would otherwise turn "no selection" into tribe 1.
    if (index < 0) return 0;
    if (data == 0) return 1;
    return data >= 7 ? 6 : int(data);
}
