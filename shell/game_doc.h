// The battle document: the battle being played or edited (scenario texts and
// settings, clock bookkeeping, the network turn counter, the flags that
// choose how a battle plays).  Its Serialize writes the whole battle
// (document fields, battlefield grid, players, effects, units) and is the
// body of every battle file (".BFD": saved battlefields, saved battles, the
// quick save and the restart snapshot) and of the game-state message a
// network host sends to joining peers.
//
// Battle file: a Datafile whose entry (named by the battlefield; "DEFAULT"
// for the quick save, "restart" for the restart snapshot) holds an archive
// image: int32 archive version (1), then Serialize, little-endian:
//   local player i32, briefing, post-game text, author (strings), start
//   time - game clock (0 when not started) i32, time limit i32, starting
//   credits i32, income i16, flags i16, speed i16, turn i16, steps left in
//   the network turn i32, reserved 1 i32, shade level i32, reserved 2 i32,
//   players i32, name (string), the grid, players 1..8, the effect count and
//   per effect its slot (i32) and object record, the unit count (the default
//   unit at id 0 counted) and per unit its id (i32) and object record.
// Saved battles and peers rely on this order byte for byte.
//
// A file that cannot be read whole leaves an empty battle, never part of
// one, and says what was wrong with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CArchive;

// Document flags.
enum : uint16_t {
    kDocSettingsStored = 0x01,   // loading keeps the stored settings
    kDocComputerPlayers = 0x02,
    kDocShroud = 0x10,
    kDocFog = 0x20,
    kDocAlliedVictory = 0x40,
    kDocScenarioLocked = 0x80,
};

// The longest time limit a battle may have, and the furthest its stored start
// may lie from the game clock (100 hours in ms): a file beyond them is damaged.
constexpr int32_t kMaxTimeLimit = 100 * 3600 * 1000;

class CGameDoc {
public:
    CGameDoc();

    std::string name;          // the Datafile entry the battle was loaded from
    std::string briefing;
    std::string postText;      // shown after the battle
    std::string author;        // kept by DeleteContents
    int32_t startTime = 0;     // game clock when the evaluation started (0 = not yet)
    int32_t timeLimit = 1800000;
    int32_t lastEvaluation = 0;
    int32_t startingCredits = 50000;
    int16_t income = 0;        // per income interval of the headquarters
    uint16_t flags = kDocComputerPlayers;
    int16_t speed = 4;         // 2..6
    float speedFactor = 0.001f;   // speed / 1000 / 4
    int16_t turn = 0;          // network turn 0..255
    int32_t reserved1 = 5000;  // carried in the file unchanged
    int32_t shadeLevel = 0;
    int32_t reserved2 = 0;
    int32_t players = 2;       // 1..8
    int32_t winner = 0;
    // The winner's end-of-battle text, shown by the result screen (not stored).
    std::string endText;
    bool modified = false;

    // Empties name, briefing and post-game text; every other field (but the
    // author) back to its default.
    void DeleteContents();
    // An empty battle: ClearBattleState, players 1..8 reset, the module
    // prototypes' art released, no battlefield, no local player; then
    // DeleteContents.
    void ResetForNewGame();
    // What a battle reads besides its file, back to how it was before any
    // battle: no units (and a new default unit), no effects, the module
    // prototypes as their classes make them, no winner, end text or
    // evaluation, no purchase of this machine in flight.  Every load (a
    // battle file, the game state a joiner receives, a battle put back) and
    // every new battle starts here, so that nothing an earlier battle in
    // this process left plays a part in the next.
    void ClearBattleState();
    bool IsNamed() const { return !name.empty(); }

    // The whole battle in the order above.  Loading bounds what it reads
    // (local player 0..8, players 1..8, speed 2..6, effect slots, unit ids,
    // classes of the expected kind) and fails the archive on anything else.
    void Serialize(CArchive& ar);

    // A battle file: `path` is a game path (".BFD" added when missing,
    // resolved whatever the case of its parts), `entry` the entry's name (a
    // file with one entry is read whatever its entry is called).  1 on
    // success.  A load that fails leaves an empty battle and sets LastError;
    // the name becomes the entry name either way.  A save is written beside
    // the file and renamed over it, keeping the file's other battles unless
    // `alone`; one that fails tells nobody itself: LastError names the file
    // and LastWriteProblem says why, in the system's words.
    int LoadBattlefield(const std::string& path, const std::string& entry);
    // LoadBattlefield over the battle being played: a load that fails puts
    // that battle back as it was, with its name (LastError says why).
    int LoadBattlefieldKeeping(const std::string& path, const std::string& entry);
    // Whether the battle file loads (LastError says why not), read without
    // the art of its modules or its terrain set; the battle being played
    // stays as it was.  For files that come from elsewhere before they are
    // put in place.
    int CheckBattlefield(const std::string& path, const std::string& entry);
    int SaveBattlefield(const std::string& path, const std::string& entry, bool alone = false);
    // Opens a battle file named on the command line: the entry is its file
    // name without directory and extension.
    int OnOpenDocument(const std::string& path);
    // Saves as a battle of its own (settings stored) under its file name.
    int OnSaveDocument(const std::string& path);
    // What the last failed load or save found wrong (empty after success).
    const std::string& LastError() const { return m_lastError; }
    const std::string& LastWriteProblem() const { return m_lastWriteProblem; }

    // Start time and winner 0; every player's score and six counters 0; a
    // computer player thinks next at the game clock + 100 x its number.
    void ResetBattleTimes();

    // The quick save ("\Maps\QUICKSAVE.BFD", entry "DEFAULT"; settings
    // stored) and its load, which keeps the battle when it fails.
    int QuickSave();
    int QuickLoad();
    // The restart snapshot, in a temporary folder of this game's own: two
    // games running side by side each restart their own battle.  Removed
    // with that folder when the game ends.
    int SaveRestartSnapshot();
    int LoadRestartSnapshot();
    static std::string RestartSnapshotPath();

    // The game-state message (type 1): header, packed length at 6, raw
    // length at 10, the (LZ-packed when smaller) battle image from 14.
    std::vector<uint8_t> MakeGameStateMessage();
    // Sends it to a network player (0 = all) when in a network battle.
    void SendGameState(uint32_t to);
    // Loads the battle from a game-state message; the local player stays.
    // False for a message whose lengths do not agree with its size, whose
    // image does not unpack to its raw length or does not load.
    bool ReceiveGameState(const uint8_t* message, size_t size);

    // The images of Serialize, for the battle file and the message.
    std::vector<uint8_t> StoreImage();
    // The stored battle as a state to compare: StoreImage without what
    // belongs to this machine alone (its player number, the view).
    std::vector<uint8_t> StoreComparisonImage();
    bool LoadImage(const uint8_t* data, size_t size);

    // Largest battle image accepted from a message or a file.
    static constexpr size_t kMaxImageBytes = 64u * 1024 * 1024;

private:
    std::string m_lastError;
    std::string m_lastWriteProblem;
};

extern CGameDoc g_gameDoc;

// Copies the player's options into the battle document: speed (bounded to
// 2..6) and speed factor, shroud and fog (unless the scenario is locked),
// computer players, allied victory.
void ApplyOptionsToDocument();

// The game clock battle files store times against (0 without a main frame).
int DocumentGameClock();

// The start of every battle's set-up, before its battle is loaded, made or
// received (the set-up screens, a joiner's game state, the headless runner):
// the game clock restarted (no pause, no steps left; a load then lifts it to
// the loaded clock's floor), turns of `turnMs` and the shared generator at 1.
void StartBattleClock(int turnMs);
