// The players of a battle.  Entry 0 of the table owns neutral things and is
// never a side; entries 1..8 are the sides.  The same record serves the
// roster of recent human players (units/roster.h) and travels between peers
// as the player record message (type 4).
//
// Every peer must hold the same nine records: a change made on one machine
// in a network battle is sent with SendToPeers and the sender's own copy is
// restored, so that the change arrives through the message on every peer,
// the sender included, when its turn executes.
//
// Stored layout (Serialize), little-endian, in this order: score, kill
// points, colour as the int32 red + green x 256 + blue x 65536, alliance
// mask, base x, base y, name, biography (archive strings), faction, current
// unit, flags, network id, credits, controller, spare, script, script
// position, think interval, last think minus the game clock, committed, the
// six statistics, the 64 technology bytes.  Fields load only when the global
// archive version is 1.  A store made to compare machines writes the current
// unit as 0 and leaves out the protected flag: they are this machine's view
// and roster.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/archive.h"

// Controller values.
enum : int32_t {
    kControllerNone = 0,
    kControllerHuman = 1,    // an open place while the name is empty
    kControllerAiFirst = 2,  // 2..6: the five computer personalities
    kControllerAiLast = 6,   // above: custom
};

// Flag bits.
enum : uint32_t {
    kPlayerProtected = 0x1,       // the roster keeps this entry when it is full
    kPlayerGoalUnits = 0x2,       // goal: destroy every enemy unit
    kPlayerGoalBuildings = 0x4,   // goal: destroy every enemy building
    kPlayerGoalHeroes = 0x8,      // goal: kill every enemy hero
    kPlayerFlag10 = 0x10,         // kept for the screens that show it
    kPlayerEconomy = 0x20,        // read by the computer player's economy order
    kPlayerGoalReached = 0x100,   // set by unit deaths, read by the victory test
    // Cleared when a player enters the roster: goals, marks and the result.
    kPlayerRosterCleared = 0x13e,
};

constexpr int kFactionCount = 7;        // 0 General (civilians), 1..6 the tribes
constexpr int kMaxPlayerName = 16;      // characters of a callsign
constexpr int kMaxPlayerScript = 64;    // characters of a computer player's script
constexpr int kTechnologyBytes = 64;    // one bit per module type
constexpr int kPlayerStatistics = 6;    // the sixth counts captured buildings
// Largest unpacked player record accepted from the network.
constexpr size_t kMaxPlayerRecordBytes = 65536;

class CPlayer : public CObject {
    DECLARE_SERIAL(CPlayer)
public:
    CPlayer();   // Init

    int32_t score = 0;            // chooses the rank title
    int32_t kill_points = 0;      // raised by the units' kills
    uint16_t color = 0;           // in the screen's pixel format
    uint32_t alliance_mask = 0;   // bit n: player n counts as an ally
    int32_t base_x = -1;          // pixels; -1: no base
    int32_t base_y = 0;
    std::string biography;
    int32_t faction = 0;          // 0..6
    int32_t current_unit = 0;     // unit the control panel shows, 0 none
    uint32_t flags = kPlayerGoalUnits | kPlayerGoalBuildings;
    int32_t network_id = 0;       // network player id of the machine playing this side
    int32_t credits = 0;          // 0..999999
    int32_t controller = kControllerNone;
    int32_t spare = 0;            // stored and copied, nothing else
    std::string script;           // the computer player's script
    int32_t script_pos = 0;       // index of the current letter and digit pair
    int32_t think_interval = 3000;   // ms between two orders
    int32_t last_think = 0;       // game time of the last order
    int32_t committed = 0;        // units currently given to attack
    uint8_t technology[kTechnologyBytes];   // all 255: everything allowed
    int32_t stats[kPlayerStatistics] = {};

    // The values of a new player: the fields as declared above, the colour
    // the neutral grey of the current screen format, an empty name and
    // biography and the script "A5D5S2E5R3".
    void Init();

    // Keeps the first 16 characters.
    void SetName(std::string_view name);
    const std::string& GetName() const { return m_name; }
    void SetFaction(int faction) { this->faction = faction; }

    // Sets the controller.  Types 0 and 1 get the script " ", the five
    // computer personalities 2..6 their own script; a custom type above 6
    // keeps the player's script.  The think interval becomes 3000 ms less
    // 150 ms per rank (3000 at rank 0, 1650 at rank 9).  Nothing changes
    // when the type is the current controller.
    void SetAIType(int type);

    // The rank 0..9: how many rank thresholds lie below the score.
    int GetRankIndex() const;
    // The title of that rank (empty until the rank titles are loaded).
    const std::string& GetRankTitle() const;

    bool IsAlliedWith(int player) const
    {
        return player >= 0 && player < 32 && (alliance_mask >> player & 1u) != 0;
    }

    // Loads only when g_archiveVersion is 1.  A loaded name ends at its
    // first NUL and is cut to 16 characters, a script is cut to 64, a faction outside 0..6 becomes 0 and a
    // script position outside the script 0.  The last think time is stored
    // relative to the game clock.
    void Serialize(CArchive& ar) override;

    // The player record message for this record as player `number`.
    std::vector<uint8_t> BuildRecordMessage(int number) const;
    // In a network battle with a session open: sends the player record
    // message (as the player PlayerIndexOf names) through the network
    // session to network player `to` (0 = all).  1 when sent, else 0.
    int SendToPeers(int to) const;
    // Replaces every field from a player record message.  False, the record
    // unchanged, unless the message is of type 4, names a player 1..8, holds
    // exactly its stated bytes, unpacks to its raw size and reads whole as
    // version 1.
    bool LoadFromMessage(const uint8_t* message, size_t length);

    // ---- The computer player (units/computer_player.cpp) ----
    // The think step of player `self` at game time now: when the think
    // interval has passed (elapsed ms x the battle's speed factor x 1000),
    // the script moves on one pair (back to 0 when no whole pair is left;
    // a script shorter than one pair does nothing) and the pair's order
    // runs.  The shared generator is left as it was found.
    void RunAI(int now, int self);
    // The five orders with their weight, for player `self`.
    void AIAttack(int weight, int self);
    void AIDefend(int weight, int self);
    void AIBuildNanoMine(int weight, int self);
    void AIScout(int weight, int self);
    void AIResupply(int weight, int self);

private:
    std::string m_name;
};

constexpr int kPlayerCount = 9;
extern CPlayer g_playerTable[kPlayerCount];
// The player at this machine: 1..8 in a battle, 0 in the design screens and
// the editor.
extern int g_localPlayer;

// The table entry of player p; numbers outside 0..8 give entry 0.
CPlayer& GetPlayer(int p);

// The battle's number of players, always 1..8 (unit id blocks are 256
// divided by it); the battle document sets it, out-of-range values are
// bounded.  8 until set.
int BattlePlayerCount();
void SetBattlePlayerCount(int count);

// The colour of player p (entry 0 for numbers outside 0..8).
inline uint16_t PlayerColor(int p) { return GetPlayer(p).color; }

// Init on entry n (1..8; other numbers do nothing), then n is its own ally.
void ResetPlayer(int n);
// 1..8 of the first entry whose name equals `name` ignoring case, else 0
// (an empty name is nobody).
int FindPlayerByName(std::string_view name);
// 1..8 when `record` is one of the table's entries 1..8, else 0.
int PlayerIndexOf(const CPlayer* record);
// Entries 1..8 with controller 1 and an empty / a non-empty name.
int CountOpenSlots();
int CountJoinedPlayers();
// An open place (controller 1, empty name): the search starts at a player
// chosen from the game clock, (((clock x 3877 + 29573) >> 17) & 7) + 1, and
// steps upward through ten entries, wrapping from 8 to 1.  0 when there is
// none.  Draws nothing from the shared random generator.
int PickOpenSlot();
// Entry 0 grey (200, 200, 200); players 1..8 red, orange, yellow, green,
// cyan, blue, violet and pink, in the current screen format.
void SetDefaultPlayerColours();

// Two colours clash when each channel agrees at 32 levels ((c + 31) / 32).
bool ColoursClash(uint16_t a, uint16_t b);
// Keeps `record` (the record of player n) apart from the colours of the
// other players 1..BattlePlayerCount() that have a controller.  On a clash
// with player l, the first colour of the eleven-colour list that clashes
// with none of them (nor with the record) is given to the record when l is
// a named human, else to player l, whose units are then given to it again
// to take the new colour.  1 when a colour was changed, else 0.
int AssignUniquePlayerColour(int n, CPlayer& record);

// The game clock the records store times against (0 without a battle).
int PlayerGameClock();

// Sends a finished message to network player `to` (0 = all); non-zero when
// it went out.  The network session's send unless replaced (tests); null
// restores it.
using PlayerMessageSender = std::function<int(const uint8_t* message, size_t length, int to)>;
void SetPlayerMessageSender(PlayerMessageSender sender);

// Gives every unit of player p to p again, so that it takes p's new colour:
// every unit of the unit table unless replaced (tests); null restores it.
using PlayerUnitRetint = std::function<void(int player)>;
void SetPlayerUnitRetint(PlayerUnitRetint retint);
