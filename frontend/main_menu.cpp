/*
 * Runs two modal dialogs: the menu, which hands control to other screens, and a player for a
 * single clip. A menu button either runs a registered screen on top of the menu or sets g_appState
 * and ends the dialog, leaving the caller to act on the new state. The menu's timer and its clip
 * pane work as a pair: a tick starts a clip only when the pane is free, and both are stopped
 * before another screen or message box opens. The movie dialog ends when its clip finishes, on a
 * click, or at once for a very short clip.
 */
#include "frontend/main_menu.h"

#include "engine/gamemath.h"
#include "frontend/net_screens.h"
#include "platform/clock.h"
#include "shell/game_app.h"
#include "shell/net_session.h"
#include "shell/screens.h"

CatalogClips g_catalogClips;

const char* const kTitleNotice = "Grimvast - a game of tribes, vehicles and warriors. Click to go on.";

namespace {

// Button size in design units.
constexpr int kButtonW = 59;

}  // namespace

ui::DialogTemplate MainMenuTemplate()
{
    ui::DialogTemplate t;
    t.id = kMenuTemplate;
    t.caption = "Main menu";
    // The panels first: they lie under the controls.
    t.controls = {
        {1201, "Static", "", 55, 18, 86, 70, 0},
        {1204, "Static", "", 176, 12, 101, 71, 0},
        {1203, "Static", "", 57, 142, 86, 60, 0},
        {1202, "Static", "", 176, 106, 101, 71, 0},
        {1205, "Static", "", 222, 203, 52, 26, 0},
        {0, "Static", "play game", 63, 27, 59, 9, 0},
        {0, "Static", "design", 65, 151, 59, 9, 0},
        ui::FancyButtonTemplate(kMenuSinglePlayer, "}single player", 63, 36, kButtonW),
        ui::FancyButtonTemplate(kMenuCampaign, ">campaign", 63, 49, kButtonW),
        ui::FancyButtonTemplate(kMenuJoin, ">join battle", 63, 61, kButtonW),
        ui::FancyButtonTemplate(kMenuHost, ">host battle", 63, 74, kButtonW),
        ui::FancyButtonTemplate(kMenuVehicle, ">vehicle", 65, 160, kButtonW),
        ui::FancyButtonTemplate(kMenuWarrior, ">warrior", 65, 173, kButtonW),
        ui::FancyButtonTemplate(kMenuBattlefield, ">battlefield", 65, 186, kButtonW),
        ui::FancyButtonTemplate(kMenuCallsign, ">callsign", 195, 125, kButtonW),
        ui::FancyButtonTemplate(kMenuRanking, ">ranking", 195, 138, kButtonW),
        ui::FancyButtonTemplate(kMenuOptions, ">options", 195, 151, kButtonW),
        ui::FancyButtonTemplate(kMenuBooster, ">install booster", 152, 226, kButtonW, ui::kDisabled),
        ui::FancyButtonTemplate(kMenuExit, "@exit", 230, 211, 36),
        {kMenuMovieWindow, "Static", "", 184, 20, 85, 55, 0},
        {kMenuNotice, "Static", "Grimvast 0.1", 2, 230, 120, 9, 0},
    };
    return t;
}

ui::DialogTemplate MovieTemplate()
{
    ui::DialogTemplate t;
    t.id = kMovieTemplate;
    t.caption = "Movie";
    t.fontPoints = 10;
    t.controls = {
        {kMovieFrame, "Static", "", 0, 1, 319, 238, 0},
        {kMovieNotice, "Static", kTitleNotice, 0, 227, 320, 12, ui::kCentre},
    };
    return t;
}

// ---- main menu ----------------------------------------------------------------------

CMainMenuDialog::CMainMenuDialog() : CSkinDialog(MainMenuTemplate()) {}

void CMainMenuDialog::DeclareItems()
{
    // The ids must match the five empty statics at the head of MainMenuTemplate, which give these
    // panels their place and size.
    m_skin.AddButton(Item(1201), "pd14lnb", 9, 9);
    m_skin.AddButton(Item(1204), "pd13rnb", 9, 9);
    m_skin.AddButton(Item(1203), "pd13lnb", 9, 9);
    m_skin.AddButton(Item(1202), "pd13rnb", 9, 9);
    m_skin.AddButton(Item(1205), "pd12bsb", 11, 11);
}

bool CMainMenuDialog::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    // Each opening of the menu drops the network session and starts from a fresh document, so
    // nothing from the last game carries over. Without an application object the catalogue and
    // document steps are skipped.
    g_netSession.Close();
    RestoreOwnCallsign();
    if (CGameApp* app = GameApp()) {
        app->Services().BuildUnitCatalog();
        app->Services().ResetDocumentForNewGame();
    }
    return true;
}

void CMainMenuDialog::OnFirstPaint()
{
    g_randomSeed = plat::GetTickCount();
    CSkinDialog::OnFirstPaint();
    SetTimer(kMenuTimer, 500);
}

void CMainMenuDialog::OnTimer(int id)
{
    // Ticks do nothing until the skin reports itself finished, and while a clip is still open, so
    // a running clip is never cut off by the next one.
    if (id != kMenuTimer || !m_skin.m_finished || m_pane.IsOpen()) return;
    m_lastClipId = 0;
    std::string path;
    for (int draw = 0; draw < 1000; ++draw) {
        // RandomInt(445) gives 0 to 444 and 0 is turned into 1, so id 1 answers to two of the 445
        // values and the others to one each.
        int n = RandomInt(445);
        if (n == 0) n = 1;
        std::string art;
        // An id without art, or whose art has failed before, just uses up a draw. The limit of
        // 1000 keeps the loop finite when no clip is usable; path then stays empty and the next
        // tick tries again.
        if (g_catalogClips.artFor && g_catalogClips.artFor(n, &art) && !m_failedClips.count(art)) {
            m_lastClipId = n;
            path = art;
            break;
        }
    }
    if (path.empty()) return;
    if (!m_pane.Play(this, Item(kMenuMovieWindow), path, kClipOnce, kClipNotify, 0, 0))
        m_failedClips.insert(path);   // said once; not tried again
}

void CMainMenuDialog::OnClipDone(int code, int device)
{
    if (m_pane.IsOpen() && device == m_pane.Device()) {
        // Closing the pane is what lets the next tick choose a new clip. Other codes from this
        // device are swallowed, while notices from other devices go to the base class.
        if (code == kClipSuccessful) m_pane.Close();
        return;
    }
    CSkinDialog::OnClipDone(code, device);
}

void CMainMenuDialog::OnDestroy()
{
    StopClip();
    CSkinDialog::OnDestroy();
}

void CMainMenuDialog::StopClip()
{
    // May run more than once on the way out, for instance twice in RunSubScreen when the menu
    // leaves, so it must stay harmless when the timer and pane are already stopped.
    KillTimer(kMenuTimer);
    m_pane.Close();
}

void CMainMenuDialog::Leave(int state)
{
    StopClip();
    // The state is set before the dialog ends, so it is in place when RunModal returns to the
    // caller.
    g_appState = state;
    EndDialog(1);
}

void CMainMenuDialog::LeaveFor(int state, std::string_view name)
{
    // A screen this version lacks is said so, and the menu stays.
    if (!Screens().Has(name)) {
        // The timer is off while the message box is up and must be started again afterwards, or
        // the menu would play no more clips.
        StopClip();
        ui::SkinMessageBox("This screen is not part of this version yet.");
        SetTimer(kMenuTimer, 500);
        return;
    }
    Leave(state);
}

void CMainMenuDialog::RunSubScreen(std::string_view name, bool mayLeave)
{
    StopClip();
    if (Screens().Run(name) == kScreenFailed)
        ui::SkinMessageBox("This screen is not part of this version yet.");
    // A screen run with mayLeave can end the menu by changing g_appState: if single player sets
    // another state, the menu closes with 1. With mayLeave false, as for the callsign screen, the
    // menu stays whatever the state is.
    if (mayLeave && g_appState != kStateMainMenu) {
        StopClip();
        EndDialog(1);
        return;
    }
    SetTimer(kMenuTimer, 500);
}

void CMainMenuDialog::OnSkinCommand(int id, int)
{
    switch (id) {
    case kMenuSinglePlayer: RunSubScreen(screen::kSinglePlayerDialog, true); break;
    case kMenuCampaign: RunSubScreen(screen::kCampaignSetupDialog, true); break;
    case kMenuJoin: RunSubScreen(screen::kJoinBattleDialog, true); break;
    case kMenuHost: RunSubScreen(screen::kHostBattleDialog, true); break;
    case kMenuCallsign: RunSubScreen(screen::kCallsignDialog, false); break;
    case kMenuRanking: RunSubScreen(screen::kRankingsDialog, false); break;
    case kMenuOptions: RunSubScreen(screen::kOptionsDialog, false); break;
    case kMenuBooster: RunSubScreen(screen::kBoosterDialog, false); break;
    case kMenuVehicle: LeaveFor(kStateVehicleDesign, screen::kVehicleDesignDialog); break;
    case kMenuWarrior: LeaveFor(kStateWarriorDesign, screen::kWarriorDesignDialog); break;
    case kMenuBattlefield: LeaveFor(kStateEnterEditor, screen::kMapEditorInit); break;
    case kMenuExit: Leave(kStateExit); break;
    default: break;
    }
}

// ---- movie screen -----------------------------------------------------------------------

CMovieDialog::CMovieDialog() : ui::Dialog(MovieTemplate()) {}

bool CMovieDialog::OnInitDialog()
{
    if (!m_showNotice) {
        if (ui::Window* notice = Item(kMovieNotice)) {
            // Besides being hidden, the notice is moved to negative x, outside the picture, before
            // the children are scaled.
            notice->Move({-500, 0, -100, 100}, false);
            notice->Show(false);
        }
    }
    std::vector<ui::Window*> children;
    for (const auto& w : Children()) children.push_back(w.get());
    for (ui::Window* w : children) ScaleChildTo640x480(this, w);
    MoveWindow({0, 0, 640, 480}, false);
    // Every click lands on the dialog: its statics never take the mouse.
    return true;
}

void CMovieDialog::OnFirstPaint()
{
    const std::string path = SkinMediaDir() + "\\UI\\" + m_name;
    // If the clip cannot be played the dialog stays up with no clip to end it, and
    // OnBackgroundClick is the way out.
    if (!m_pane.Play(this, Item(kMovieFrame), path, kClipOnce, kClipNotify, -1, -1))
        return;   // stays until skipped
    // A length of 29 ends the screen at once with result 0, while 30 plays on; a finished or
    // skipped clip gives 1.
    if (m_pane.Length() < 30) {
        m_pane.Close();
        EndDialog(0);
    }
}

void CMovieDialog::OnClipDone(int code, int device)
{
    // Codes other than success, and notices from a device that is not this pane's, leave the
    // dialog open.
    if (device != m_pane.Device() || code != kClipSuccessful) return;
    m_pane.Close();
    EndDialog(1);
}

void CMovieDialog::OnBackgroundClick(int, int)
{
    m_pane.Close();
    EndDialog(1);
}

void CMovieDialog::OnDestroy() { m_pane.Close(); }
