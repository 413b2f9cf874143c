/*
 * Connects the frame's service calls to the program's global objects, such as the unit table, the
 * network session, the document and the map. Most methods are a single forward. Those that need
 * the main frame or the view test the pointer first and otherwise do nothing, answer false or fall
 * back, while the editor calls go through TheEditorScreen, which aborts if no editor is installed.
 * SDL's mouse and keyboard are touched only while its video subsystem runs.
 */
#include "shell/frame_services.h"

#include <SDL.h>

#include <algorithm>

#include "effects/effect.h"
#include "battlefield/map.h"
#include "battlefield/view.h"
#include "engine/sound_manager.h"
#include "platform/display.h"
#include "shell/editor_screen.h"
#include "shell/campaign_seam.h"
#include "shell/game_app.h"
#include "shell/game_clock.h"
#include "shell/game_doc.h"
#include "shell/game_view.h"
#include "shell/main_frame.h"
#include "shell/net_session.h"
#include "shell/options.h"
#include "units/computer_player.h"
#include "units/roster.h"
#include "units/unit_table.h"

// RegisterButtonClasses runs the callbacks stored here and skips unset ones, so they must be
// filled in before it is called.
ButtonClassRegistrars g_buttonClassRegistrars;

void FrameServices::UpdateEffects(int gameClock) { g_effectList.UpdateAll(gameClock); }
void FrameServices::UpdateUnits(int gameClock) { g_unitTable.UpdateAll(gameClock); }
void FrameServices::UnitsTurnPass() { g_unitTable.TurnPass(); }
// The leading :: picks the free function; without it the method would call itself without end.
void FrameServices::RunComputerPlayers(int gameClock) { ::RunComputerPlayers(gameClock); }
// A negative count from the session is passed on as 0.
int FrameServices::GetMessageCount() { return std::max(0, g_netSession.GetMessageCount()); }
void FrameServices::ReceiveAll() { g_netSession.ReceiveAll(); }
int FrameServices::ExecuteTurn(int turn) { return g_netSession.ExecuteTurn(turn); }
int FrameServices::TurnCounter() { return g_gameDoc.turn; }
bool FrameServices::WaitingForPeers() { return g_netSession.Trouble(); }
bool FrameServices::IsDocumentNamed() { return g_gameDoc.IsNamed(); }
void FrameServices::SetDocumentStartTime(int now) { g_gameDoc.startTime = now; }
void FrameServices::ExpireMessageLine()
{
    if (g_mainFrame) g_mainFrame->AddMessageLine(std::string());
}
void FrameServices::UpdateScrollAndCursor()
{
    if (!g_mainView) {
        // With no view, only the map's scrolling is ticked, and it counts as allowed when there is
        // no frame to ask.
        MapScrollTick(!g_mainFrame || g_mainFrame->MapScrollAllowed());
        return;
    }
    // The frame's stored position is the fallback: GetCursorPoint leaves x and y alone when it
    // fails, for instance while the pointer is outside the window.
    int x = g_mainFrame ? g_mainFrame->m_cursorX : 0, y = g_mainFrame ? g_mainFrame->m_cursorY : 0;
    GetCursorPoint(&x, &y);
    unsigned keys = 0;
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        const SDL_Keymod mods = SDL_GetModState();
        if (mods & KMOD_SHIFT) keys |= kMouseShift;
        if (mods & KMOD_CTRL) keys |= kMouseCtrl;
    }
    g_mainView->UpdateScrollAndCursor(keys, x, y);
}

bool FrameServices::GetDragPoints(int* x0, int* y0, int* x1, int* y1)
{
    // Without a view the answer is false and the four outputs are not written.
    return g_mainView && g_mainView->GetDragPoints(x0, y0, x1, y1);
}
void FrameServices::BlitPanel()
{
    if (g_mainFrame) g_mainFrame->BlitPanel();
}
void FrameServices::RefreshPanel()
{
    if (g_mainFrame) g_mainFrame->RefreshPanel();
}
void FrameServices::RedrawPanel()
{
    if (g_mainFrame) g_mainFrame->RedrawPanel();
}
void FrameServices::DrawMessageLines(plat::DC* dc)
{
    if (g_mainFrame) g_mainFrame->DrawMessageLines(dc);
}
void FrameServices::DrawResultScreen(plat::DC* dc)
{
    if (g_mainFrame) g_mainFrame->DrawResultScreen(dc);
}
bool FrameServices::ResultScreenExpired(int now) { return g_mainFrame && g_mainFrame->ResultScreenExpired(now); }
void FrameServices::EditorDrawPanel() { TheEditorScreen().DrawPanel(); }
void FrameServices::EditorPaintTerrainAt(int x, int y) { TheEditorScreen().PaintTerrainAt(x, y); }
void FrameServices::DrawTerrain(int pageFlipping) { g_map.DrawTerrain(pageFlipping); }
void FrameServices::DrawDirtyTerrain(int pageFlipping) { g_map.DrawDirtyTerrain(pageFlipping); }
void FrameServices::DrawMinimap() { g_map.DrawMinimap(); }
void FrameServices::DrawMinimapCells() { g_map.DrawMinimapCells(); }
void FrameServices::CampaignTick(int now) { GetCampaignScreen().Tick(now); }
void FrameServices::CampaignDrawStatusPanel() { GetCampaignScreen().DrawStatusPanel(); }
void FrameServices::CampaignDraw() { GetCampaignScreen().Draw(); }
void FrameServices::CampaignDrawText(plat::DC* dc) { GetCampaignScreen().DrawText(dc); }

bool FrameServices::GetCursorPoint(int* x, int* y)
{
    plat::Display* display = plat::Display::Current();
    if (!display || !display->NativeWindow() || !SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    SDL_Window* window = static_cast<SDL_Window*>(display->NativeWindow());
    // SDL keeps reporting the last position after the pointer has left, so mouse focus is checked
    // before the position is used.
    if (SDL_GetMouseFocus() != window)
        return false;
    int wx = 0, wy = 0;
    SDL_GetMouseState(&wx, &wy);
    // SDL reports window coordinates; callers get them converted to picture coordinates by the
    // display.
    display->WindowToPicture(wx, wy, x, y);
    return true;
}

void FrameServices::ShowMouseCursor(bool show)
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

std::string FrameServices::DataDir()
{
    CGameApp* app = GameApp();
    // Without an application object the directory is an empty string, which LoadRoster would then
    // pass on.
    return app ? app->GetBaseDir() : std::string();
}

bool FrameServices::LoadCursors() { return g_options.LoadCursors(); }

void FrameServices::TickGameClock(int gameClock)
{
    // The services object lives for this one call, so nothing stored in it lasts until the next
    // tick.
    GameClockServices services;
    EvaluateGameClock(g_gameDoc, gameClock, services);
}

void FrameServices::LoadRoster() { g_playerRoster.Load(DataDir(), g_callsign); }

void FrameServices::RegisterButtonClasses()
{
    if (g_buttonClassRegistrars.fancy)
        g_buttonClassRegistrars.fancy();
    if (g_buttonClassRegistrars.pix)
        g_buttonClassRegistrars.pix();
}

void FrameServices::PlaySound(int id) { g_soundManager.Play(id, 0, -32000, -32000, -32000); }

std::unique_ptr<FrameServices> MakeDefaultFrameServices() { return std::make_unique<FrameServices>(); }
