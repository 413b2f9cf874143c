// The roster of recent human players, the rank titles and the faction names.
//
// The roster keeps up to 25 player records in "<data dir>\players\recent.dta",
// read when the display is set up and written at exit.  The file is a
// Datafile with one packed entry per player, named by the player's name and
// holding the record's Serialize (no version word, no class name).  The
// index is written sorted, and the entries are read in index order, so the
// roster comes back in alphabetical order of names.
//
// Entries 1..25 hold players from the front; an entry with an empty name is
// free, and saving stops at the first free entry.
#pragma once

#include <string>
#include <string_view>

#include "units/player.h"

constexpr int kRosterSize = 25;
constexpr int kRankCount = 10;

// Scores above threshold k reach rank k + 1: 1000, 2000, 5000, 15000,
// 30000, 75000, 125000, 250000, 500000, 1000000.
extern const int g_rankThresholds[kRankCount];
// "Rookie" .. "Unbelievable" once LoadRankTitles ran (string ids 62136..62145).
extern std::string g_rankTitles[kRankCount];
// "General" .. "Trailer Trash" once LoadFactionNames ran (string ids 200..206),
// indexed by faction; also the folder names of the computer players' designs.
extern std::string g_factionNames[kFactionCount];

void LoadRankTitles();
void LoadFactionNames();

class CPlayerRoster {
public:
    // Reads the roster from `dataDir` + "\players\recent.dta" (a missing or
    // unreadable file gives an empty roster; an entry that cannot be read,
    // has no name or repeats a name is skipped), then enters a player named
    // `callsign` in pure red when the roster has none of that name.  An
    // empty data directory reads nothing and leaves the roster unloaded.
    void Load(const std::string& dataDir, const std::string& callsign);
    // Writes the entries from 1 up to the first free one into a new file
    // that then replaces the old one, so a failed save leaves the old roster
    // whole.  False when nothing was loaded (no path) or the write failed.
    bool Save();

    // 1..25 of the entry named `name` ignoring case, else 0 (also for an
    // empty name).
    int Find(std::string_view name) const;
    // Enters or refreshes a human player: the entry of the same name, else
    // the first free one, else, with all 25 taken, the first entry without
    // kPlayerProtected is dropped, the entries behind it move up and the
    // last one is used.  The copy has kPlayerRosterCleared cleared.  Returns
    // the entry, or 0 when the record is a computer player, has no name or
    // every entry is protected.
    int Add(const CPlayer& record);

    // Entry i (1..25; other numbers give the empty entry 0).
    CPlayer& Entry(int i) { return m_players[i >= 1 && i <= kRosterSize ? i : 0]; }
    const CPlayer& Entry(int i) const { return m_players[i >= 1 && i <= kRosterSize ? i : 0]; }
    bool IsLoaded() const { return m_loaded; }
    const std::string& Path() const { return m_path; }
    // Every entry free, not loaded, no path.
    void Clear();

private:
    bool m_loaded = false;
    std::string m_path;
    CPlayer m_players[kRosterSize + 1];
};

extern CPlayerRoster g_playerRoster;
