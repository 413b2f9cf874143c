// The whole game run in its window by a test: the surroundings every such
// test sets up and puts back, and the game's own loop with the test's step
// called on each pass.  The test decides what to do from the game's state
// and acts through real input (support/window_input.h, support/x_input.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "support/temp_dir.h"

class CGameApp;

// For as long as it lives: settings in a fresh folder of its own, the
// terrain read from `dataDir`, and a screen registry holding the front
// end's screens only (a test adds what else it needs).  When it ends the
// registry is emptied, the headless backend is chosen again and the
// terrain folder forgotten.
class GameWindowScope {
public:
    explicit GameWindowScope(const std::string& dataDir);
    ~GameWindowScope();
    GameWindowScope(const GameWindowScope&) = delete;
    GameWindowScope& operator=(const GameWindowScope&) = delete;

    const TempDir& Settings() const { return m_settings; }

private:
    TempDir m_settings;
};

// Runs a started game until its window closes, then ends its work: `pass`
// is called after every pass of the game's loop and whenever a modal
// dialog's loop idles.
void PumpGameWindow(CGameApp& app, const std::function<void()>& pass);

// Runs a started game until its window closes, then ends its work: `step`
// is called after every pass of the game's loop and whenever a modal
// dialog's loop idles.  Once `limit` has passed the window is closed and
// the test fails with what `where` says of the moment.
void RunGameWindow(CGameApp& app, std::chrono::seconds limit, const std::function<void()>& step,
                   const std::function<std::string()>& where);

// The battle panel's buttons the window tests press (the options page's
// save, load and quit, the main page's options and buy, the buy list).
enum : int {
    kBtnOptions = 0, kBtnBuild = 1, kBtnSave = 11, kBtnLoad = 12, kBtnQuit = 15, kBtnBuyBack = 23, kBtnListDown = 25,
    kBtnBuyFirst = 52, kBtnBuyLast = 61
};
// The middle of the battle view's panel button `index` on the screen, when
// it is shown.
bool PanelButton(int index, int* x, int* y);

// The campaign's step comes every few seconds of real time, and what its
// dice bring then (attacks, conquests, news) would depend on how fast the
// machine runs the test.  A test that calls Pass() on every pass of the
// game holds the step back; LetOneStep() lets the next one come, once.
class CampaignStepGate {
public:
    void Pass();
    void LetOneStep();

private:
    bool m_letting = false;
    int32_t m_letFrom = 0;   // the last step's time the gate set
};

// A battle's clock runs on real time too: what the computer sides do (and
// whether the time limit runs out) between two things a test does would
// depend on how fast the machine runs the test.  A test that calls Pass()
// on every pass of the game holds the clock of every battle played on this
// machine alone: game time stands still (nothing moves, no computer side
// thinks, the time limit does not run down) while the battle is drawn and
// takes input.  RunUntil lets the battle go on by one step of 20 ms of game
// time a pass until `done` holds or `limitMs` of game time have passed; a
// held battle's end (a time limit or a side wiped out by the test) needs
// it, since the end is seen by the battle's periodic pass.  Leaving the
// battle ends a run; the next battle is held from its start.
class BattleClockGate {
public:
    void Pass();
    void RunUntil(std::function<bool()> done, int limitMs = 60000);
    // Game time the gate has let the battles run.
    int RanMs() const { return m_ranMs; }

private:
    bool m_holding = false;
    std::function<bool()> m_done;
    int m_runLeftMs = 0;
    int m_ranMs = 0;
};
