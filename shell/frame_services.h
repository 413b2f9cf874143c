// What the main frame's clock, renderer and display set-up call outside the
// shell: the effect list and unit table, the battle document, the network
// session, the view, the control panel and message lines, the editor, the
// campaign, the computer players, the roster and the front end's button
// classes.  The default forwards to those subsystems where they exist and
// otherwise does nothing (an empty battle); tests install recording fakes.
#pragma once

#include <memory>
#include <string>

namespace plat {
class DC;
}

class FrameServices {
public:
    virtual ~FrameServices() = default;

    // ---- Simulation step (game time in ms) ----
    virtual void UpdateEffects(int gameClock);
    virtual void UpdateUnits(int gameClock);

    // ---- Periodic pass ----
    // Expires the oldest message line (an empty message line).
    virtual void ExpireMessageLine();
    // The unit table's periodic pass (visibility, target scans).
    virtual void UnitsTurnPass();
    // Time limit, warnings and victory conditions.
    virtual void TickGameClock(int gameClock);
    // Every computer player's think step (units/computer_player.h).
    virtual void RunComputerPlayers(int gameClock);

    // ---- Network session and the document's turn counter ----
    virtual int GetMessageCount();
    virtual void ReceiveAll();
    // Executes turn `turn`; non-zero when it ran (the turn counter moved on),
    // 0 when its messages are not all in yet.
    virtual int ExecuteTurn(int turn);
    virtual int TurnCounter();
    // The session waits for its peers (the wait cursor shows).
    virtual bool WaitingForPeers();

    // ---- Document ----
    // A battle is loaded (the document has a name); nothing is drawn before.
    virtual bool IsDocumentNamed();
    // The battle's start time (the editor keeps it at now).
    virtual void SetDocumentStartTime(int now);

    // ---- View ----
    // Every 33 ms: the view's edge scrolling and pointer shape (the map's
    // edge scrolling alone while there is no view).
    virtual void UpdateScrollAndCursor();
    // The mouse position in screen pixels; false leaves the frame's point.
    virtual bool GetCursorPoint(int* x, int* y);
    // The drag box: the press point and the current point; false when no
    // button is held.
    virtual bool GetDragPoints(int* x0, int* y0, int* x1, int* y1);
    virtual void ShowMouseCursor(bool show);

    // ---- Control panel, message lines, result screen ----
    // Copies the panel picture into the back buffer.
    virtual void BlitPanel();
    virtual void RefreshPanel();
    virtual void RedrawPanel();
    // Writes the message lines and the tooltip.
    virtual void DrawMessageLines(plat::DC* dc);
    virtual void DrawResultScreen(plat::DC* dc);
    // The result screen's own clock; true when it left the battle.
    virtual bool ResultScreenExpired(int now);

    // ---- Editor and campaign screen ----
    // The installed editor screen (shell/editor_screen.h).
    virtual void EditorDrawPanel();
    virtual void EditorPaintTerrainAt(int x, int y);
    // The campaign map screen (shell/campaign_seam.h).
    virtual void CampaignTick(int now);
    virtual void CampaignDrawStatusPanel();
    virtual void CampaignDraw();
    virtual void CampaignDrawText(plat::DC* dc);

    // ---- Battlefield drawing (terrain, effects, units, minimap) ----
    virtual void DrawTerrain(int pageFlipping);
    virtual void DrawDirtyTerrain(int pageFlipping);
    virtual void DrawMinimap();
    virtual void DrawMinimapCells();

    // ---- Set-up ----
    // The data directory (art is read from its "\UI\").
    virtual std::string DataDir();
    virtual bool LoadCursors();
    // Reads the roster of recent players from the data directory.
    virtual void LoadRoster();
    // The front end's custom button window classes.
    virtual void RegisterButtonClasses();

    // ---- Sound ----
    virtual void PlaySound(int id);
};

std::unique_ptr<FrameServices> MakeDefaultFrameServices();

// The front end's registration of its two custom button classes ("FancyButton"
// and "PixButton"); installed by the front end, run once by display set-up.
struct ButtonClassRegistrars {
    void (*fancy)() = nullptr;
    void (*pix)() = nullptr;
};
extern ButtonClassRegistrars g_buttonClassRegistrars;
