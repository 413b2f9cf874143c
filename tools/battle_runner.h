// A battle run without a window or sound: the battle file is loaded, every
// side is given to a computer player (or one side is left to a player who
// gives no orders, the others set up as the single-player set-up does), and
// the simulation runs step by step on the battle clock's own 20 ms steps and
// periodic pass, with the manual platform clock and headless message boxes.
// What the tests and benchmarks use to play whole battles, and the
// `gvbattle` program.
//
// The battle checksum is what peers of a network battle must agree on: the
// CRC-16 of the whole battle as the battle file stores it (the document and
// its times, the grid and terrain items, the players, the effects and every
// unit's full record), without what belongs to one machine's view (its
// player number, scroll, fog and what it drew), followed by the shared
// generator's seed (4 little-endian bytes).  Two runs of one battle file
// give the same checksum after the same number of steps, and so does a run
// that is saved and loaded again on the way, on a clock of any reading.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMainFrame;
class DesignFolderScope;

// The CRC-16 described above, of the battle in memory.
uint16_t BattleChecksum();

class HeadlessBattle {
public:
    // Switches the platform to its manual clock and headless message boxes
    // and creates a main frame that opens no display.  `dataDir` (may be
    // empty) is where the terrain sets and the unit designs the computer
    // players buy are read from (no art is loaded).
    explicit HeadlessBattle(const std::string& dataDir = std::string());
    // The same with the manual clock starting at `startTick` (a machine that
    // has been running for a shorter or longer time).
    HeadlessBattle(const std::string& dataDir, uint32_t startTick);
    ~HeadlessBattle();
    HeadlessBattle(const HeadlessBattle&) = delete;
    HeadlessBattle& operator=(const HeadlessBattle&) = delete;

    // Loads a battle file (a host path) and starts the shared generator at
    // its first value (21); nobody sits at this machine afterwards.  False
    // with the reason in *error.
    bool Load(const std::string& path, std::string* error);
    // Every player 1..the battle's player count who is not a computer
    // player becomes one of personality `type` (2..6), named "Computer <n>"
    // when the place has no name.
    void GiveSidesToComputerPlayers(int type);
    // The single-player set-up with nobody at the controls: open place
    // `idle` becomes the local player, a human side of tribe `tribe` (1..6)
    // named "Idle" that gives no orders; every other open place becomes a
    // computer player as the set-up makes it (a tribe drawn from the shared
    // generator, a name, its placeholder headquarters replaced by its
    // tribe's), then of personality `type`.  The battle's outcome is
    // evaluated from then on, as on screen.  False when `idle` is not an
    // open place of the battle.
    bool SetUpWithIdleSide(int idle, int tribe, int type);
    // `steps` steps of 20 ms of game time; fewer when the battle's outcome
    // is evaluated (SetUpWithIdleSide) and it is decided, where the battle
    // on screen gives way to the result screen.
    void Run(int steps);

    // How a battle ended: the winning player (0: undecided), the end text
    // naming the winner and the reason, and the game time from the battle's
    // start to the deciding step.
    struct Result {
        int winner = 0;
        std::string reason;
        int gameTimeMs = 0;
    };
    // Up to `steps` steps with the clock's victory check evaluated at every
    // periodic pass as in a battle on screen, stopping after the step that
    // decides the battle.
    Result RunToResult(int steps);
    // Saves the battle to `path` as a battle of its own (settings stored)
    // and loads it back.  False with the reason in *error.
    bool SaveAndLoad(const std::string& path, std::string* error);

    int GameClock() const;
    // Game time since Load, in milliseconds.
    int Elapsed() const;

    struct Side {
        int player;
        std::string name;
        int score;
        int credits;
        int units;
        bool headquarters;   // holds a headquarters
        int controller;
        int firstAttack;     // ms of game time since Load when its first attack order went out; -1 none yet
        int firstHit;        // ms since Load when one of its units first hit a unit of another side; -1 none yet
        int firstHitTaken;   // ms since Load when one of its units was first hit by another side's; -1 none yet
    };
    // Players 1..the battle's player count.
    std::vector<Side> Sides() const;
    // The battle's winner (0 while undecided) and when it was decided (ms
    // since Load; -1 undecided).
    int Winner() const;
    int DecidedAt() const { return m_decidedAt; }

private:
    std::unique_ptr<DesignFolderScope> m_designs;
    std::unique_ptr<CMainFrame> m_frame;
    bool m_evaluated = false;
    int m_savedState = 0;   // the application state before the evaluation was turned on
    int m_loadedAt = 0;
    int m_decidedAt = -1;
    int m_firstAttack[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    int m_firstHit[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    int m_firstHitTaken[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
};

// A battle for the tests and benchmarks: a battlefield of `width` x
// `height` cells of the terrain set `terrainSet`, generated from `seed`;
// `players` sides of the tribes 1..6 in turn, each with 5,000 credits (few enough to send what it has
// into the attack), its
// headquarters near a corner or an edge and `warriors` armed warriors of its
// tribe around it.  Needs a HeadlessBattle (its clock); written to `path` as
// a battle file.  False with the reason in *error.
struct SkirmishSetup {
    int width = 64;
    int height = 64;
    std::string terrainSet = "SAND";
    uint32_t seed = 1;
    int players = 2;
    int warriors = 8;
};
bool WriteSkirmishBattle(const SkirmishSetup& setup, const std::string& path, std::string* error);

// The program: gvbattle [--data DIR] [--steps N] [--save-at N --save-to FILE]
// [--personality T] [--idle P [--tribe T]] BATTLE.  Plays until the battle
// is decided or the steps run out, prints "checksum XXXX", a line per side
// (ending in when its first attack order went out, for a computer player,
// and when its units first hit and were first hit by another side's),
// with --idle the winner ("winner player N at m:ss" or "undecided after
// m:ss"), and the result ("result player N "name" after S.SSS s: end text",
// or "result undecided after ..."), returns 0; 1 with a message on standard
// error for a bad command line or a battle that does not load.
int BattleRunnerMain(int argc, char** argv);
// Where gvbattle saves midway when no file is given: the battle's file name
// with ".midway.bfd" in the game's temporary folder, so that a stock battle
// of the read-only data set is never written beside.
std::string MidwaySavePath(const std::string& battle);
