// The main frame: owner of the display, the game clock and the frame loop.
//
// Display set-up opens the 640 by 480 16-bit display (a window in test
// mode, full screen otherwise), builds the pixel-format tables, and loads
// the heads-up art: eight cursor animations and the health and power bars.
// Full screen flips a primary surface with an attached back buffer when the
// driver reports enough free video memory for both; otherwise (and always
// in a window) everything is drawn into a separate back surface whose dirty
// 32-pixel cells are copied to the screen, merged into horizontal runs.
//
// The clock: the application's state machine calls one tick per idle pass.
// Single-player and campaign battles take game time from the tick count
// (minus the time spent stopped) and run at most one 20 ms step per pass;
// network battles run turns of fixed 20 ms steps, catching up after a slow
// frame.  Every 500 ms of game time (every few turns in a network battle)
// the periodic pass runs.  A frame is rendered every 16 ms.
//
// Everything outside the shell (effects, units, the document, the network
// session, the view, the control panel, editor and campaign) is reached
// through FrameServices.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim_pix.h"
#include "platform/display.h"
#include "shell/frame_services.h"

class CMap;
class CControlPanel;
class CResultScreen;

// Cursor animations (index: what the view selects).
enum : int { kCursorCount = 8, kCursorArrow = 7, kCursorWait = 6, kCursorRange = 4 };
// Free video memory needed for a flipping chain: two 640 x 480 16-bit pictures.
constexpr uint32_t kFlipChainVideoMemory = 640u * 480u * 2u * 2u;
// A flip that keeps answering "busy" is given up after this many tries (the
// frame is shown by the next one).
constexpr int kMaxFlipTries = 64;
// How long set-up waits for the first lock of a primary that is still drawing.
constexpr int kMaxLockTries = 100;

// System commands the frame swallows: the screen saver and the monitor's
// power-down.
enum : unsigned { kSysCommandScreenSave = 0xF140, kSysCommandMonitorPower = 0xF170 };

// String-table ids of the display set-up and the renderer.
enum : unsigned {
    kMsgGamePaused = 62018,
    kMsgNoDirectDraw2 = 62168,
    kMsgNeed16Bit = 62169,
    kMsgCreateSurface = 62170,
    kMsgCreatePrimary = 62171,
    kMsgCreateBack = 62172,
    kMsgAttachSurface = 61206,
    kMsgDisplayMode = 61207,
    kMsgCooperativeLevel = 61208,
};

// Copies the dirty cells of a block of the grid from `src` to `dst`: rows
// firstRow.. of rowCount, columns firstCol.. of colCount, the block's top
// left cell shown at (screenX, screenY).  A cell whose flags hold 0x08 or
// 0x10 joins the current run of its row and loses the grid's redraw mask; a
// clean cell or the row's end copies the run.  Cells outside the grid's
// planes are copied as if dirty and nothing is written for them.  Runs are
// clipped to both surfaces.  Returns the number of copies; `runs` (may be
// null) receives their rectangles.
int CopyDirtyCells(CMap& map, plat::Surface* dst, plat::Surface* src, int firstCol, int colCount,
                   int firstRow, int rowCount, int screenX, int screenY,
                   std::vector<plat::Rect>* runs = nullptr);

class CMainFrame {
public:
    CMainFrame();
    ~CMainFrame();
    CMainFrame(const CMainFrame&) = delete;
    CMainFrame& operator=(const CMainFrame&) = delete;

    // Replaces the outside services (tests).  Null restores the default.
    void SetServices(std::unique_ptr<FrameServices> services);
    FrameServices& Services() { return *m_services; }

    // ---- Display set-up ----
    // Opens the display (windowed in test mode), then loads the host
    // cursors, the cursor animations, the bar art and the roster, sets the
    // system colours and registers the button classes whatever the display
    // did.  Non-zero when the display is usable.
    int InitDisplay();
    // Why the display could not be opened, as the system said it; empty
    // when it was.
    const std::string& DisplayError() const { return m_displayError; }
    // 1 on success, 0 on failure (the display is then released).
    int InitDirectDrawWindowed();
    int InitDirectDrawFullScreen();
    void ReleaseDirectDraw();

    // ---- Window messages ----
    // Shows the host's wait cursor while paused or while the network waits
    // for its peers, else the arrow.  Always true (handled).
    bool OnSetCursor();
    // True when the system command is swallowed (screen saver 0xF140,
    // monitor power 0xF170); false sends it to the default handling.
    static bool OnSysCommand(unsigned command);

    // ---- Battlefield view ----
    // Edge scrolling may move the map: full screen, or the control panel is
    // not playing its opening animation.
    bool MapScrollAllowed() const;

    // ---- Clock and frame loop ----
    // One idle pass of the states 8, 0, 12, 15 and 9.
    void TickBattle();
    void TickPaused();
    void TickEditor();
    void TickCampaign();
    void TickResultScreen();
    // Milliseconds from `now` until the tick of the application state
    // `state` has work again (a step, a render, a scroll or a panel
    // refresh), 0 when some is due now.  The loop sleeps that long, or
    // until input arrives, instead of calling the tick in vain; -1 when
    // the state has no cadence of its own.
    int MsUntilNextTick(int state, int now) const;

    // One step of exactly 20 ms of game time, then the periodic pass when
    // its interval has passed; no clock is read and nothing is drawn.  What
    // a battle without a window runs, step by step.
    void StepHeadless();
    // A network turn has been executed as turn `turn`: the shared generator
    // starts again from the turn, the periodic pass runs on every (turns per
    // periodic pass)-th turn, and the turn's steps are due.  Then
    // StepNetworkTurn runs each of them: 20 ms of game time, no clock read.
    void BeginNetworkTurn(int turn);
    void StepNetworkTurn();

    // Starts (1) or stops (0) the game clock and the frame loop.
    void SetGameRunning(int on);
    // Shows (1) or hides (0) the bottom control panel (shell/control_panel.h).
    void LoadPanel(int on);
    void RedrawPanel();
    void BlitPanel();
    void RefreshPanel();
    CControlPanel& Panel() { return *m_controlPanel; }
    // Writes the message lines (from y 0, 12 pixels apart, at most
    // kMaxMessageLines, black shadow under white) and the tooltip (centred
    // over the pointer's 32-pixel cell, one cell up) through `dc`.
    void DrawMessageLines(plat::DC* dc);
    // Renders one frame; `area` (may be null) limits the clip rectangle.
    void RenderFrame(const plat::Rect* area);
    // Empties the message lines and the tooltip.
    void ClearMessageText();
    // A message line: a text is added as a line of its own; an empty text
    // drops the oldest line once more than 5 s have passed since the last
    // change (a line added or dropped; an empty text that drops nothing is
    // none).  Only the oldest kMaxMessageLines lines are shown; newer ones
    // wait for their turn.
    void AddMessageLine(const std::string& text);
    // The string-table text `id` as the line "[text]".
    void AddMessageId(unsigned id);
    // Opens the result screen (victory 1, defeat 0; shell/result_screen.h):
    // message lines cleared, no corner minimap, the battle's picture ended,
    // art and music, the document's clock restarted at now with a 30-minute
    // limit, state 9.
    void ShowBattleResult(int victory);
    // Leaves the battle (state 10): corner minimap allowed again, the
    // result screen's music stopped and its art freed.
    void LeaveBattle();
    // The result screen's texts (state 9's part of the frame text).
    void DrawResultScreen(plat::DC* dc);
    // The result screen's clock at `now`; true when it left the battle.
    bool ResultScreenExpired(int now);
    CResultScreen& ResultScreen() { return *m_resultScreen; }
    int BattleResultVictory() const { return m_resultVictory; }
    static constexpr int kMaxMessageLines = 20;
    // A line outlives the last change of the lines by more than this (ms);
    // with the periodic pass every 500 ms lines leave 5.5 s apart.
    static constexpr int kMessageLineLife = 5000;

    // The clock's rule.  Two kinds of marks are kept: game time (the game
    // clock and last periodic) and the tick count (last step, last render,
    // last panel, last scroll, pause start, run start); in single-player and
    // campaign battles game time is the tick count less paused total.  A
    // mark is only ever compared with one of its own kind, since the two
    // part as soon as the clock is paused or a load raises it.
    //
    // A new battle (or editor or campaign screen) calls ResetGameClock before
    // anything is loaded into it: game time restarts at the tick count, with
    // its periodic pass, and pause start, paused total and steps left are
    // cleared; the tick-count marks keep running.  A load then raises the
    // clock (RaiseGameClock) to the loaded floor, moving the game-time marks
    // with it and taking the lift off the paused total, so that the tick
    // count goes on driving it.  A reset after a load would put game time back
    // under the loaded times: the set-up screens and a joining peer reset
    // first, and a later load (a saved game, a received battle) raises again.
    void ResetGameClock();
    // Moves the game clock forward to `floor` when it is below it (the
    // periodic pass and the pause keep their places relative to it).  A
    // stored battle keeps its times relative to the clock, and the records
    // read "0 or less" as "not set": loading on a clock at least this far
    // along turns every stored time back into a set one, whatever the tick
    // count of the loading machine.
    void RaiseGameClock(int floor);
    static constexpr int kLoadedClockFloor = 1 << 30;
    // The network turn length in ms: steps per turn = length / 20 and turns
    // per periodic pass = 500 / (steps x 20), both at least 1.
    void SetTurnInterval(int ms);

    plat::Display* GetDisplay() const { return m_display.get(); }
    plat::Surface* PrimarySurface() const { return m_primary; }
    plat::Surface* BackBuffer() const { return m_backBuffer; }
    CAnimPix& CursorAnimation(int index) { return m_cursorAnims[index]; }

    // What the display is opened with (backend, video memory, test hooks);
    // set-up chooses full screen or a window itself.
    plat::DisplayOptions m_displayOptions;

    // ---- Timing (ms; tick counts or game time) ----
    int m_renderInterval = 16;
    int m_lastRender = 0;
    int m_gameClock = 0;        // game time: "now" of the simulation
    int m_stepInterval = 20;
    int m_lastStep = 0;         // tick count of the last step
    int m_pauseStart = 0;       // 0 = not stopped
    int m_pausedTotal = 0;
    int m_stepsLeft = 0;        // steps left in the current network turn
    int m_stepsPerTurn = 5;
    int m_panelInterval = 200;
    int m_lastPanel = 0;
    int m_scrollInterval = 33;
    int m_lastScroll = 0;
    int m_periodicInterval = 500;
    int m_lastPeriodic = 0;     // game time of the last periodic pass
    int m_lastMapExpiry = 0;    // tick count when the campaign map last dropped an old message line
    int m_turnsPerPeriodic = 5;
    int m_animTime = 0;         // tick count - run start at the last render
    int m_runStart = 0;

    // ---- Heads-up art and cursor ----
    CAnimPix m_cursorAnims[kCursorCount];
    int m_cursorIndex = 0;
    int m_cursorX = 0;          // the mouse in screen pixels, read at every render
    int m_cursorY = 0;
    CAnimPix m_healthBar;
    CAnimPix m_powerBar;

    // ---- Panel and message lines ----
    std::string m_messageText;
    int m_messageChanged = 0;   // tick count of the last change of the lines
    int m_resultVictory = 0;    // what the result screen shows
    std::string m_tooltip;
    int m_panelShown = 0;
    int m_minimapOverlay = 1;   // corner minimap while the panel is hidden
    int m_panelRedraw = 0;
    int m_panelWidth = 640;
    int m_panelHeight = 96;

    int m_running = 0;
    int m_pageFlipping = 0;

private:
    // Creates the display; false when it cannot (DisplayError tells why).
    bool OpenDisplay(bool fullScreen);
    // Locks the primary, checks its format (9 to 23 bits) and builds the
    // pixel-format tables.  0 when it cannot be locked or the format is
    // refused (with 62169).
    int ReadPrimaryFormat();
    void LoadHeadsUpArt();
    void SetSystemColours();
    void RestoreSystemColours();

    // One simulation step at the game clock (effects, then units).
    void Step(bool units);
    void PeriodicPass(bool network, int turn);
    // The single-player step at the game clock and the periodic pass when due.
    void StepWithPeriodicPass();
    // The cadences of a running clock: scroll, panel, render.
    void RunCadences(int now, bool editorPanel);
    void RenderEvery(int now);
    void DrawDragBox();
    void DrawCursor();
    // Text over the frame: a running clock's, and the campaign map's labels always.
    void DrawFrameText(bool running);
    void Present();
    // Marks a screen rectangle (right and bottom exclusive) for redraw in
    // both frames.
    void MarkScreenDirty(int left, int top, int right, int bottom);
    // Hands the display's surfaces to the map's scrolling (after set-up)
    // and takes them back (on release).
    void InstallScrollTarget();
    void RemoveScrollTarget();

    std::unique_ptr<FrameServices> m_services;
    std::unique_ptr<CControlPanel> m_controlPanel;
    std::unique_ptr<CResultScreen> m_resultScreen;
    std::unique_ptr<plat::Display> m_display;
    std::string m_displayError;
    plat::Surface* m_primary = nullptr;
    plat::Surface* m_backBuffer = nullptr;
    plat::Rect m_clip;

    // System colours saved before set-up changed them.
    bool m_coloursSaved = false;
    uint32_t m_savedColours[11] = {};
};

// The one main frame while it exists.
extern CMainFrame* g_mainFrame;
