#include "shell/main_frame.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <SDL.h>

#include "effects/effect.h"
#include "battlefield/map.h"
#include "battlefield/view.h"
#include "engine/draw16.h"
#include "engine/gamemath.h"
#include "engine/messages.h"
#include "engine/palette.h"
#include "engine/strings.h"
#include "platform/clock.h"
#include "platform/menu_bar.h"
#include "platform/sys_colors.h"
#include "platform/text.h"
#include "shell/control_panel.h"
#include "shell/game_app.h"
#include "shell/game_doc.h"
#include "shell/result_screen.h"
#include "shell/options.h"
#include "units/player.h"

CMainFrame* g_mainFrame = nullptr;

namespace {

const StringTableEntries kFrameStrings{
    {kMsgGamePaused, "Game Paused"},
    // The display is SDL's here; %1 is the reason the display gave.
    {kMsgNoDirectDraw2, "SDL display failed - Could not get the SDL renderer: %1"},
    {kMsgNeed16Bit, "SDL display failed - Must run in 16-bit mode: %1"},
    {kMsgCreateSurface, "SDL display Failed - Create surface: %1"},
    {kMsgCreatePrimary, "SDL display Failed - Create primary surface: %1"},
    {kMsgCreateBack, "SDL display Failed - Create back surface: %1"},
    {kMsgAttachSurface, "SDL display Failed - Attach Surface: %1"},
    {kMsgDisplayMode, "SDL display Failed - Display mode: %1"},
    {kMsgCooperativeLevel, "SDL display Failed - Cooperative level set: %1"},
};

// A display answer in words, for the messages above.
const char* AnswerText(int answer)
{
    switch (answer) {
    case plat::DD_OK: return "no error";
    case plat::DDERR_SURFACELOST: return "the surface was lost";
    case plat::DDERR_WASSTILLDRAWING: return "the surface is still being drawn";
    case plat::DDERR_SURFACEBUSY: return "the surface is busy";
    case plat::DDERR_INVALIDPARAMS: return "invalid parameters";
    case plat::DDERR_UNSUPPORTED: return "not supported (the display runs at 640 x 480 in 16 bits only)";
    case plat::DDERR_OUTOFMEMORY: return "out of memory";
    case plat::DDERR_NOTFOUND: return "not found";
    default: return "the display refused it";
    }
}

// The cursor animations by index; note that 2 and 3 are crossed.
constexpr const char* kCursorFiles[kCursorCount] = {
    "xhair0.flc", "xhair1.flc", "xhair3.flc", "xhair2.flc",
    "range.flc",  "xhair4.flc", "wait.flc",   "arrow.flc",
};
// The arrow's tip lies this far from the top left of its FLIC frame.
constexpr int kArrowHotX = 2;
constexpr int kArrowHotY = 5;

// The system colours the game's dialogs are drawn with: green on black.
constexpr int kColourElements[11] = {
    plat::COLOR_BTNFACE,   plat::COLOR_WINDOWTEXT, plat::COLOR_BTNTEXT,       plat::COLOR_WINDOW,
    plat::COLOR_BTNSHADOW, plat::COLOR_BTNHIGHLIGHT, plat::COLOR_3DLIGHT,     plat::COLOR_HIGHLIGHT,
    plat::COLOR_HIGHLIGHTTEXT, plat::COLOR_GRAYTEXT, plat::COLOR_WINDOWFRAME,
};
constexpr uint32_t kGameColours[11] = {
    plat::Rgb(0, 0, 0),   plat::Rgb(0, 255, 0), plat::Rgb(0, 255, 0), plat::Rgb(0, 0, 0),
    plat::Rgb(0, 128, 0), plat::Rgb(0, 128, 0), plat::Rgb(0, 128, 0), plat::Rgb(0, 128, 0),
    plat::Rgb(0, 32, 0),  plat::Rgb(0, 255, 0), plat::Rgb(0, 255, 0),
};

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kPanelTop = 384;
constexpr int kDragThreshold = 3;
// More frames than any panel art holds: a bound on playing one out.
constexpr int kPanelArtFramesMax = 1000;

int Now() { return static_cast<int>(plat::GetTickCount()); }

// now - last on the wrapping 32-bit tick count.
int Elapsed(int now, int last)
{
    return static_cast<int>(static_cast<uint32_t>(now) - static_cast<uint32_t>(last));
}

// Game time from the tick count: now - paused total, wrapping like the ticks.
int GameTimeAt(int now, int pausedTotal) { return Elapsed(now, pausedTotal); }

// The polled cadence: true (and last = now) when more than `interval` passed.
bool Due(int now, int& last, int interval)
{
    if (Elapsed(now, last) <= interval)
        return false;
    last = now;
    return true;
}

bool Intersect(const plat::Rect& a, const plat::Rect& b, plat::Rect* out)
{
    plat::Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    if (r.left >= r.right || r.top >= r.bottom)
        return false;
    *out = r;
    return true;
}

// The battle's settings as the options give them (speed factor, shroud and
// fog); the battle document takes the same values when it applies them.
// The battle's speed and option flags, as the document holds them.
BattleOptionFields OptionFields()
{
    return BattleOptionFields{g_gameDoc.speed, g_gameDoc.speedFactor, g_gameDoc.flags};
}

// Effects run on the frame's game clock and the speed factor of the chosen
// game speed.
EffectClock FrameEffectClock()
{
    EffectClock clock;
    clock.speedFactor = OptionFields().speedFactor;
    if (g_mainFrame)
        clock.gameTime = g_mainFrame->m_gameClock;
    return clock;
}

// What the map's drawing reads of the battle and the frame: shroud and fog
// (flags 0x10 and 0x20), the shade level, the local player, the panel, Shift
// for the current unit's path.
MapDrawContext FrameDrawContext()
{
    MapDrawContext context;
    const BattleOptionFields fields = OptionFields();
    context.shroudOn = (fields.flags & 0x10) != 0;
    context.fogOn = (fields.flags & 0x20) != 0;
    context.shadeLevel = g_gameDoc.shadeLevel;
    context.localPlayer = g_localPlayer;
    context.panelShown = g_mainFrame && g_mainFrame->m_panelShown != 0;
    context.shiftDown = (SDL_GetModState() & KMOD_SHIFT) != 0;
    return context;
}

// A page-flipping scroll shows the frame between its two copies.
void PresentForScroll()
{
    if (g_mainFrame)
        g_mainFrame->RenderFrame(nullptr);
}

}  // namespace

// ---- Dirty-cell present ---------------------------------------------------

int CopyDirtyCells(CMap& map, plat::Surface* dst, plat::Surface* src, int firstCol, int colCount,
                   int firstRow, int rowCount, int screenX, int screenY, std::vector<plat::Rect>* runs)
{
    if (!dst || !src || colCount <= 0 || rowCount <= 0)
        return 0;
    const plat::Rect bounds{0, 0, std::min(dst->Width(), src->Width()), std::min(dst->Height(), src->Height())};
    const uint8_t clear = static_cast<uint8_t>(~map.m_redrawMask);
    int copies = 0;
    auto copyRun = [&](int row, int runStart, int runEnd) {
        const int y = screenY + (row - firstRow) * kCellPixels;
        const plat::Rect cells{screenX + (runStart - firstCol) * kCellPixels, y,
                               screenX + (runEnd - firstCol) * kCellPixels, y + kCellPixels};
        plat::Rect r;
        if (!Intersect(cells, bounds, &r))
            return;
        dst->Blt(&r, src, &r, 0);
        ++copies;
        if (runs)
            runs->push_back(r);
    };
    for (int row = firstRow; row < firstRow + rowCount; ++row) {
        int runStart = -1;
        for (int col = firstCol; col < firstCol + colCount; ++col) {
            bool dirty = true;
            if (CMap::IsInPlanes(col, row)) {
                uint8_t& flags = map.m_cellFlags[MapIndex(col, row)];
                dirty = (flags & CELL_REDRAW_BOTH) != 0;
                if (dirty)
                    flags &= clear;
            }
            if (dirty) {
                if (runStart < 0)
                    runStart = col;
            } else if (runStart >= 0) {
                copyRun(row, runStart, col);
                runStart = -1;
            }
        }
        if (runStart >= 0)
            copyRun(row, runStart, firstCol + colCount);
    }
    return copies;
}

// ---- Construction -----------------------------------------------------------

CMainFrame::CMainFrame()
    : m_services(MakeDefaultFrameServices()),
      m_controlPanel(std::make_unique<CControlPanel>(*this)),
      m_resultScreen(std::make_unique<CResultScreen>(*this))
{
    const int now = Now();
    m_lastRender = now;
    m_gameClock = now;
    m_lastStep = now;
    m_lastPanel = now;
    m_lastScroll = now;
    m_lastPeriodic = now;
    m_runStart = now;
    m_clip = plat::Rect{0, 0, kScreenWidth, kScreenHeight};
    g_mainFrame = this;
    SetEffectClockProvider(&FrameEffectClock);
    SetMapDrawContextProvider(&FrameDrawContext);
}

CMainFrame::~CMainFrame()
{
    ReleaseDirectDraw();
    RestoreSystemColours();
    if (g_mainFrame == this) {
        g_mainFrame = nullptr;
        SetEffectClockProvider(nullptr);
        SetMapDrawContextProvider(nullptr);
    }
}

void CMainFrame::SetServices(std::unique_ptr<FrameServices> services)
{
    m_services = services ? std::move(services) : MakeDefaultFrameServices();
}

// ---- Display set-up ---------------------------------------------------------

int CMainFrame::InitDisplay()
{
    const int result = g_testMode ? InitDirectDrawWindowed() : InitDirectDrawFullScreen();
    m_services->LoadCursors();
    LoadHeadsUpArt();
    m_services->LoadRoster();
    SetSystemColours();
    m_services->RegisterButtonClasses();
    if (result)
        InstallScrollTarget();
    return result;
}

void CMainFrame::InstallScrollTarget()
{
    MapScrollTarget target;
    target.back = m_backBuffer;
    target.front = m_primary;
    target.pageFlipping = m_pageFlipping != 0;
    target.present = &PresentForScroll;
    SetMapScrollTarget(target);
}

void CMainFrame::RemoveScrollTarget()
{
    const MapScrollTarget& target = GetMapScrollTarget();
    if (target.back && (target.back == m_backBuffer || target.front == m_primary))
        SetMapScrollTarget(MapScrollTarget{});
}

bool CMainFrame::OpenDisplay(bool fullScreen)
{
    ReleaseDirectDraw();
    plat::DisplayOptions options = m_displayOptions;
    options.fullScreen = fullScreen;
    // The test mode's menu bar gets a strip of its own above the picture.
    if (!fullScreen && GameApp() && GameApp()->MenuBar())
        options.topBand = plat::MenuBar::kBarHeight;
    std::string error;
    m_display = plat::Display::Create(options, &error);
    m_displayError = m_display ? std::string() : error;
    return m_display != nullptr;
}

int CMainFrame::InitDirectDrawWindowed()
{
    if (!OpenDisplay(false))
        return 0;
    // A window without a primary surface or a back buffer has nothing to
    // draw on: refuse it rather than report success.
    if (m_display->CreatePrimarySurface(0, &m_primary) != plat::DD_OK ||
        m_display->CreateSurface(kScreenWidth, kScreenHeight, &m_backBuffer) != plat::DD_OK) {
        ReleaseDirectDraw();
        return 0;
    }
    m_pageFlipping = 0;
    return ReadPrimaryFormat();
}

int CMainFrame::InitDirectDrawFullScreen()
{
    if (!OpenDisplay(true))
        return 0;
    if (const int answer = m_display->SetDisplayMode(kScreenWidth, kScreenHeight, 16); answer != plat::DD_OK)
        FatalMessage(kMsgDisplayMode, AnswerText(answer));

    uint32_t total = 0, freeBytes = 0;
    m_display->GetAvailableVidMem(&total, &freeBytes);
    if (freeBytes < kFlipChainVideoMemory) {
        if (const int answer = m_display->CreatePrimarySurface(0, &m_primary); answer != plat::DD_OK) {
            FatalMessage(kMsgCreatePrimary, AnswerText(answer));
            ReleaseDirectDraw();
            return 0;
        }
        if (const int answer = m_display->CreateSurface(kScreenWidth, kScreenHeight, &m_backBuffer);
            answer != plat::DD_OK) {
            FatalMessage(kMsgCreateBack, AnswerText(answer));
            ReleaseDirectDraw();
            return 0;
        }
        m_pageFlipping = 0;
    } else {
        if (const int answer = m_display->CreatePrimarySurface(1, &m_primary); answer != plat::DD_OK) {
            FatalMessage(kMsgCreateSurface, AnswerText(answer));
            ReleaseDirectDraw();
            return 0;
        }
        m_backBuffer = m_primary->GetAttachedSurface();
        if (!m_backBuffer) {
            FatalMessage(kMsgAttachSurface, AnswerText(plat::DDERR_NOTFOUND));
            ReleaseDirectDraw();
            return 0;
        }
        m_pageFlipping = 1;
    }
    return ReadPrimaryFormat();
}

int CMainFrame::ReadPrimaryFormat()
{
    plat::SurfaceDesc desc;
    int answer = plat::DDERR_WASSTILLDRAWING;
    for (int tries = 0; tries < kMaxLockTries && answer == plat::DDERR_WASSTILLDRAWING; ++tries)
        answer = m_primary->Lock(&desc, plat::DDLOCK_NOSYSLOCK);
    if (answer != plat::DD_OK) {
        // No pixel format can be read: nothing could be drawn correctly.
        ReleaseDirectDraw();
        return 0;
    }
    if (desc.format.bitCount <= 8 || desc.format.bitCount >= 24) {
        m_primary->Unlock();
        MessageBoxFormat1(kMsgNeed16Bit,
                          FormatString("the screen gives %d bits per pixel", int(desc.format.bitCount)).c_str());
        ReleaseDirectDraw();
        return 0;
    }
    CPal palette;
    BuildPixelTables(&palette, desc.format.redMask, desc.format.greenMask, desc.format.blueMask);
    m_primary->Unlock();
    return 1;
}

void CMainFrame::ReleaseDirectDraw()
{
    if (!m_display)
        return;
    m_controlPanel->Release();
    m_panelShown = 0;
    m_panelRedraw = 0;
    RemoveScrollTarget();
    if (m_primary)
        m_display->ReleaseSurface(m_primary);   // a flipping chain's back buffer goes with it
    if (m_backBuffer && !m_pageFlipping)
        m_display->ReleaseSurface(m_backBuffer);
    m_backBuffer = nullptr;
    m_primary = nullptr;
    m_pageFlipping = 0;
    m_display.reset();
}

void CMainFrame::LoadHeadsUpArt()
{
    const std::string ui = m_services->DataDir() + "\\UI\\";
    for (int i = 0; i < kCursorCount; ++i) {
        const bool arrow = i == kCursorArrow;
        // Cross-hairs are centred on the mouse; the arrow points with its tip.
        m_cursorAnims[i].LoadFlc(ui + kCursorFiles[i], 1, 0, ANIM_LOOP, true, !arrow);
    }
    m_cursorAnims[kCursorArrow].OffsetHotSpots(kArrowHotX, kArrowHotY);
    m_cursorIndex = 0;
    m_healthBar.LoadFlc(ui + "health.flc", 1, 0, ANIM_ONCE, true, false);
    m_powerBar.LoadFlc(ui + "power.flc", 1, 0, ANIM_ONCE, true, false);
}

void CMainFrame::SetSystemColours()
{
    if (!m_coloursSaved) {
        for (int i = 0; i < 11; ++i)
            m_savedColours[i] = plat::GetSysColor(kColourElements[i]);
        m_coloursSaved = true;
    }
    plat::SetSysColors(11, kColourElements, kGameColours);
}

void CMainFrame::RestoreSystemColours()
{
    if (!m_coloursSaved)
        return;
    plat::SetSysColors(11, kColourElements, m_savedColours);
    m_coloursSaved = false;
}

// ---- Window messages ----------------------------------------------------------

bool CMainFrame::OnSetCursor()
{
    CGameApp* app = GameApp();
    if (!app)
        return true;
    const bool wait = g_appState == kStatePaused || m_services->WaitingForPeers();
    (wait ? app->g_waitCursor : app->g_arrowCursor).Show(plat::GetTickCount());
    return true;
}

bool CMainFrame::OnSysCommand(unsigned command)
{
    const unsigned kind = command & 0xFFF0;
    return kind == kSysCommandScreenSave || kind == kSysCommandMonitorPower;
}

bool CMainFrame::MapScrollAllowed() const
{
    const bool fullScreen = m_display && m_display->IsFullScreen();
    return fullScreen || !m_panelRedraw;
}

// ---- Clock ------------------------------------------------------------------------

void CMainFrame::ResetGameClock()
{
    m_gameClock = Now();
    m_pauseStart = 0;
    m_pausedTotal = 0;
    m_stepsLeft = 0;
    // The last battle's periodic pass may lie far ahead of the new clock (a
    // loaded battle runs above the floor).
    m_lastPeriodic = m_gameClock;
}

void CMainFrame::RaiseGameClock(int floor)
{
    if (m_gameClock >= floor)
        return;
    const int lift = floor - m_gameClock;
    m_gameClock = floor;
    m_pausedTotal -= lift;
    m_lastPeriodic += lift;
}

void CMainFrame::SetTurnInterval(int ms)
{
    m_stepsPerTurn = std::max(1, ms / 20);
    m_turnsPerPeriodic = std::max(1, 500 / (m_stepsPerTurn * 20));
}

void CMainFrame::SetGameRunning(int on)
{
    if (m_running == on)
        return;
    const int now = Now();
    if (on) {
        m_services->ShowMouseCursor(false);
        if (m_pauseStart != 0) {
            m_pausedTotal += Elapsed(now, m_pauseStart);
            m_pauseStart = 0;
        }
    } else {
        m_services->ShowMouseCursor(true);
        m_pauseStart = now;
    }
    m_running = on;
    g_map.SetCellFlags(CELL_REDRAW_BOTH);
    RenderFrame(nullptr);
    m_lastRender = now;
    m_lastPanel = now;
    m_lastScroll = now;
    // The steps are paced by the tick count, the periodic pass by game
    // time: the two part once the clock has been paused or raised by a load.
    m_lastStep = now;
    m_lastPeriodic = m_gameClock;
    m_runStart = now;
}

void CMainFrame::Step(bool units)
{
    m_services->UpdateEffects(m_gameClock);
    if (units)
        m_services->UpdateUnits(m_gameClock);
}

void CMainFrame::PeriodicPass(bool network, int turn)
{
    m_services->ExpireMessageLine();
    m_services->UnitsTurnPass();
    m_services->TickGameClock(m_gameClock);
    if (network)
        g_randomSeed = static_cast<uint32_t>(turn + 1);
    m_services->RunComputerPlayers(m_gameClock);
}

void CMainFrame::TickBattle()
{
    const int now = Now();
    FrameServices& s = *m_services;
    if (g_gameMode == kModeJoin || g_gameMode == kModeHost) {
        if (s.GetMessageCount() > 0)
            s.ReceiveAll();
        while (m_stepsLeft > 0 && Elapsed(now, m_lastStep) > m_stepInterval) {
            StepNetworkTurn();
            // Behind on rendering: the next step may follow at once.
            if (Elapsed(now, m_lastRender) > m_renderInterval)
                m_lastStep += 20;
            else
                m_lastStep = now;
        }
        if (m_stepsLeft <= 0) {
            m_stepsLeft = 0;
            if (s.ExecuteTurn(s.TurnCounter()))
                BeginNetworkTurn(s.TurnCounter());
        }
    } else if (Elapsed(now, m_lastStep) > m_stepInterval) {
        m_gameClock = GameTimeAt(now, m_pausedTotal);
        m_lastStep = now;
        StepWithPeriodicPass();
    }
    if (m_running)
        RunCadences(now, false);
}

void CMainFrame::BeginNetworkTurn(int turn)
{
    m_stepsLeft = std::max(1, m_stepsPerTurn);
    g_randomSeed = static_cast<uint32_t>(turn + 1);
    if ((turn & 0xFF) % std::max(1, m_turnsPerPeriodic) == 0)
        PeriodicPass(true, turn);
}

void CMainFrame::StepNetworkTurn()
{
    m_gameClock += 20;
    Step(true);
    --m_stepsLeft;
}

void CMainFrame::StepWithPeriodicPass()
{
    Step(true);
    if (Elapsed(m_gameClock, m_lastPeriodic) > m_periodicInterval) {
        m_lastPeriodic = m_gameClock;
        PeriodicPass(false, 0);
    }
}

void CMainFrame::StepHeadless()
{
    m_gameClock += 20;
    StepWithPeriodicPass();
}

void CMainFrame::RunCadences(int now, bool editorPanel)
{
    if (Due(now, m_lastScroll, m_scrollInterval))
        m_services->UpdateScrollAndCursor();
    if (Due(now, m_lastPanel, m_panelInterval)) {
        if (editorPanel)
            m_services->EditorDrawPanel();
        else
            m_services->RefreshPanel();
    }
    RenderEvery(now);
}

void CMainFrame::RenderEvery(int now)
{
    if (Due(now, m_lastRender, m_renderInterval))
        RenderFrame(nullptr);
}

void CMainFrame::TickPaused()
{
    if (m_running)
        RenderEvery(Now());
}

void CMainFrame::TickEditor()
{
    const int now = Now();
    if (Elapsed(now, m_lastStep) > m_stepInterval) {
        m_gameClock = GameTimeAt(now, m_pausedTotal);
        Step(false);
        m_lastStep = now;
        // The time limit never runs down: the start follows game time, which
        // a loaded battlefield has raised above the tick count.
        m_services->SetDocumentStartTime(m_gameClock);
        if (Elapsed(m_gameClock, m_lastPeriodic) > m_periodicInterval) {
            m_lastPeriodic = m_gameClock;
            m_services->ExpireMessageLine();
        }
    }
    if (m_running)
        RunCadences(now, g_appState == kStateEditor);
}

void CMainFrame::TickCampaign()
{
    const int now = Now();
    m_services->CampaignTick(now);
    // The map's message lines (the news of attacks settled there) go as a
    // battle's do, though no battle clock runs here.
    if (Due(now, m_lastMapExpiry, m_periodicInterval))
        m_services->ExpireMessageLine();
    if (!m_running)
        return;
    if (Due(now, m_lastPanel, m_panelInterval))
        m_services->CampaignDrawStatusPanel();
    RenderEvery(now);
}

void CMainFrame::TickResultScreen()
{
    const int now = Now();
    if (m_services->ResultScreenExpired(now))
        return;
    if (m_running)
        RenderEvery(now);
}

int CMainFrame::MsUntilNextTick(int state, int now) const
{
    // A cadence "every n ms" runs once now - last exceeds n.
    int wait = std::numeric_limits<int>::max();
    const auto until = [&](int last, int interval) { wait = std::min(wait, std::max(0, interval + 1 - Elapsed(now, last))); };
    switch (state) {
    case kStateBattle:
    case kStateEditor:
        // Between network turns the peers' messages are awaited: look again soon.
        if (state == kStateBattle && (g_gameMode == kModeJoin || g_gameMode == kModeHost) && m_stepsLeft <= 0)
            wait = 1;
        else
            until(m_lastStep, m_stepInterval);
        if (m_running) {
            until(m_lastScroll, m_scrollInterval);
            until(m_lastPanel, m_panelInterval);
            until(m_lastRender, m_renderInterval);
        }
        break;
    case kStatePaused:
    case kStateResult:
        // Stopped, nothing moves: input or the next look at the result
        // screen's time limit wakes the loop.
        if (m_running)
            until(m_lastRender, m_renderInterval);
        else
            wait = m_stepInterval;
        break;
    case kStateCampaign:
        // The campaign's step looks at the clock itself; what is due here
        // is the panel and the next frame.
        if (m_running) {
            until(m_lastPanel, m_panelInterval);
            until(m_lastRender, m_renderInterval);
        } else {
            wait = m_stepInterval;
        }
        break;
    default:
        // The other states run screens.
        return -1;
    }
    return wait == std::numeric_limits<int>::max() ? -1 : wait;
}

void CMainFrame::LoadPanel(int on) { m_controlPanel->Load(on); }
void CMainFrame::RedrawPanel() { m_controlPanel->Redraw(); }
void CMainFrame::BlitPanel() { m_controlPanel->Blit(); }
void CMainFrame::RefreshPanel() { m_controlPanel->Refresh(); }

void CMainFrame::AddMessageLine(const std::string& text)
{
    const int now = Now();
    if (!text.empty()) {
        // Lines beyond the shown ones wait below them until older lines go.
        m_messageText += text;
        m_messageText += '\n';
    } else if (!m_messageText.empty() && Elapsed(now, m_messageChanged) > kMessageLineLife) {
        const size_t end = m_messageText.find('\n');
        m_messageText.erase(0, end == std::string::npos ? m_messageText.size() : end + 1);
    } else {
        // Nothing changed: the 5 s run on from the last change.
        return;
    }
    m_messageChanged = now;
}

void CMainFrame::AddMessageId(unsigned id)
{
    AddMessageLine("[" + ResourceString(id) + "]");
}

void CMainFrame::ShowBattleResult(int victory)
{
    ClearMessageText();
    m_minimapOverlay = 0;
    m_resultVictory = victory;
    const int now = Now();
    m_lastPanel = now;
    m_resultScreen->Open(victory, now);
}

void CMainFrame::LeaveBattle()
{
    g_appState = kStateLeaveBattle;
    m_minimapOverlay = 1;
    m_resultScreen->Close();
    // The panel's closing art may still be playing (the result screen left at
    // once, or a busy machine drew few of its frames): it is played out here,
    // or the next screen's panel would not open while it plays.
    for (int frames = 0; m_panelRedraw && frames < kPanelArtFramesMax; ++frames)
        m_controlPanel->Redraw();
}

void CMainFrame::DrawResultScreen(plat::DC* dc) { m_resultScreen->DrawText(dc); }

bool CMainFrame::ResultScreenExpired(int now) { return m_resultScreen->Expired(now); }

void CMainFrame::DrawMessageLines(plat::DC* dc)
{
    CGameApp* app = GameApp();
    plat::Font* small = app ? app->SmallFont() : nullptr;
    constexpr int kLineStep = 12;
    constexpr int kLinesEnd = kLineStep * kMaxMessageLines;   // stops before y 240
    size_t start = 0;
    for (int y = 0; y < kLinesEnd && start < m_messageText.size(); y += kLineStep) {
        size_t end = m_messageText.find('\n', start);
        if (end == std::string::npos)
            end = m_messageText.size();
        const std::string line = m_messageText.substr(start, end - start);
        start = end + 1;
        CDraw16::DrawText(dc, small, 1, y + 1, line, plat::Rgb(0, 0, 0), 1, 0, plat::TA_LEFT);
        const int width = CDraw16::DrawText(dc, small, 0, y, line, plat::Rgb(255, 255, 255), 1, 0, plat::TA_LEFT);
        MarkScreenDirty(0, y, width + 2, y + 17);
    }
    if (m_tooltip.empty())
        return;
    const int x = (m_cursorX & ~31) + 16;
    const int y = (m_cursorY & ~31) - 16;
    const int width =
        CDraw16::DrawText(dc, small, x, y, m_tooltip, plat::Rgb(255, 255, 255), 1, 0, plat::TA_CENTER);
    MarkScreenDirty(x - width / 2, y, x + width / 2 + 1, y + 13);
}

void CMainFrame::ClearMessageText()
{
    m_messageText.clear();
    m_tooltip.clear();
}

// ---- Renderer ---------------------------------------------------------------------

void CMainFrame::MarkScreenDirty(int left, int top, int right, int bottom)
{
    if (right <= left || bottom <= top)
        return;
    g_map.InvalidateViewRect(MapRect{left, top, right - 1, bottom - 1}, CELL_REDRAW_BOTH);
}

void CMainFrame::RenderFrame(const plat::Rect* area)
{
    if (!m_display || !m_primary || !m_backBuffer)
        return;
    if (g_map.GetWidth() <= 0 || !m_services->IsDocumentNamed())
        return;
    const int now = Now();

    if (m_primary->IsLost() == plat::DDERR_SURFACELOST) {
        m_primary->Restore();
        if (m_backBuffer->IsLost() == plat::DDERR_SURFACELOST)
            m_backBuffer->Restore();
        m_services->PlaySound(15);
        g_map.ReapplyScroll();
    }
    int x = m_cursorX, y = m_cursorY;
    if (m_services->GetCursorPoint(&x, &y)) {
        m_cursorX = x;
        m_cursorY = y;
    }
    const bool running = m_running != 0;
    if (!running)
        m_services->ShowMouseCursor(false);

    const plat::Rect screen{0, 0, kScreenWidth, kScreenHeight};
    m_clip = screen;
    bool visible = true;
    if (area)
        visible = Intersect(screen, *area, &m_clip);

    auto finish = [&] {
        if (!running) {
            if (visible)
                m_primary->Blt(&m_clip, m_backBuffer, &m_clip, plat::DDBLT_WAIT);
            m_services->ShowMouseCursor(true);
        }
    };

    m_services->BlitPanel();
    if (!visible || !CDraw16::Lock(m_backBuffer)) {
        finish();
        return;
    }
    m_animTime = Elapsed(now, m_runStart);
    g_drawState.clipLeft = std::max(m_clip.left, 0);
    g_drawState.clipTop = std::max(m_clip.top, 0);
    g_drawState.clipRight = std::min(m_clip.right, g_drawState.width) - 1;
    g_drawState.clipBottom = std::min(m_clip.bottom, g_drawState.height) - 1;

    const bool minimap = m_minimapOverlay && !m_panelShown;
    if (g_appState == kStateCampaign) {
        m_services->CampaignDraw();
    } else if (g_appState == kStateEditor) {
        m_services->DrawDirtyTerrain(m_pageFlipping);
        m_services->EditorPaintTerrainAt(m_cursorX, m_cursorY);
        if (minimap)
            m_services->DrawMinimapCells();
    } else {
        m_services->DrawTerrain(m_pageFlipping);
        if (minimap)
            m_services->DrawMinimap();
        if (g_appState == kStateResult)
            m_resultScreen->DrawArt(now);
    }
    if (running && g_appState != kStateResult) {
        DrawDragBox();
        DrawCursor();
    }
    CDraw16::Unlock(m_backBuffer);

    DrawFrameText(running);
    if (m_panelRedraw)
        m_services->RedrawPanel();
    // A stopped clock shows the frame by the copy below: a flip first would
    // bring the previous picture into the back buffer and copy that over.
    if (running || !m_pageFlipping)
        Present();
    finish();
}

void CMainFrame::DrawDragBox()
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!m_services->GetDragPoints(&x0, &y0, &x1, &y1))
        return;
    if (std::abs(x1 - x0) <= kDragThreshold && std::abs(y1 - y0) <= kDragThreshold)
        return;
    const int lines[4][4] = {{x0, y0, x1, y0}, {x1, y0, x1, y1}, {x1, y1, x0, y1}, {x0, y1, x0, y0}};
    for (const auto& l : lines) {
        int ax = l[0], ay = l[1], bx = l[2], by = l[3];
        if (!CDraw16::ClipLine(ax, ay, bx, by))
            continue;
        CDraw16::DrawLine(ax, ay, bx, by, g_colorGreen);
        MarkScreenDirty(std::min(ax, bx), std::min(ay, by), std::max(ax, bx) + 1, std::max(ay, by) + 1);
    }
}

void CMainFrame::DrawCursor()
{
    if (m_cursorIndex < 0 || m_cursorIndex >= kCursorCount)
        return;
    CAnimPix& anim = m_cursorAnims[m_cursorIndex];
    const uint16_t* table = anim.ColourTable();
    int flags = 0;
    CPix* frame = anim.GetFrame(&flags, 0, static_cast<uint32_t>(m_animTime), 100);
    if (!frame || !table)
        return;
    frame->Draw(m_cursorX, m_cursorY, table, flags);
    PixRect r;
    frame->GetScreenRect(&r, m_cursorX, m_cursorY, flags);
    MarkScreenDirty(r.left, r.top, r.right + 1, r.bottom + 1);
}

void CMainFrame::DrawFrameText(bool running)
{
    // The campaign map's zone labels are part of its picture: drawn also in
    // the frame that stops the clock, which a question's box then lies over.
    // The rest is text of a running clock.
    if (!running && g_appState != kStateCampaign)
        return;
    plat::DC* dc = nullptr;
    if (m_backBuffer->GetDC(&dc) != plat::DD_OK || !dc)
        return;
    if (!running) {
        m_services->CampaignDrawText(dc);
    } else if (g_appState == kStateResult) {
        m_services->DrawResultScreen(dc);
    } else if (g_appState == kStatePaused) {
        CGameApp* app = GameApp();
        plat::Font* bold = app ? app->m_boldFont : nullptr;
        const std::string text = ResourceString(kMsgGamePaused);
        const unsigned align = plat::TA_CENTER | plat::TA_BOTTOM;
        CDraw16::DrawText(dc, bold, 322, 242, text, plat::Rgb(0, 0, 0), 1, 0, align);
        const int width = CDraw16::DrawText(dc, bold, 320, 240, text, plat::Rgb(255, 255, 255), 1, 0, align);
        const int left = 318 - width / 2;
        MarkScreenDirty(left, 230, left + width + 4, 250);
    } else {
        if (g_appState == kStateCampaign)
            m_services->CampaignDrawText(dc);
        if (!m_messageText.empty() || !m_tooltip.empty())
            m_services->DrawMessageLines(dc);
    }
    m_backBuffer->ReleaseDC(dc);
}

void CMainFrame::Present()
{
    if (m_pageFlipping) {
        for (int tries = 0; tries < kMaxFlipTries; ++tries)
            if (m_primary->Flip(plat::DDFLIP_WAIT) != plat::DDERR_SURFACEBUSY)
                break;
        return;
    }
    CopyDirtyCells(g_map, m_primary, m_backBuffer, g_map.m_scrollX, g_map.m_viewCols, g_map.m_scrollY,
                   g_map.m_viewRows, 0, 0);
    if (m_panelShown && !m_panelRedraw) {
        const int rows = (m_panelHeight + kCellPixels - 1) / kCellPixels;
        const int cols = (m_panelWidth + kCellPixels - 1) / kCellPixels;
        CopyDirtyCells(g_map, m_primary, m_backBuffer, g_map.m_scrollX, cols, g_map.m_scrollY + 12, rows, 0,
                       kPanelTop);
    }
}
