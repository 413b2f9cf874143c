// What the shell calls of the campaign map screen while the application is
// in states 14 and 15: entering the screen, its tick, its status panel, its
// drawing into the back buffer and its labels through a device context, the
// view's mouse messages, the quit key and the pending-event key.
//
// The campaign sits above the shell and implements this; it installs its
// screen when a program starts (campaign/campaign_seams.cpp, linked whole
// into every program).  A program that never installed it stops at the
// first call with a message: a wiring fault, never a silent empty screen.
#pragma once

#include "shell/game_view.h"

namespace plat {
class DC;
}

class CampaignScreenHooks {
public:
    virtual ~CampaignScreenHooks() = default;

    // State 14: settles the last battle, loads the art, builds the buttons.
    virtual void EnterScreen() = 0;
    // Every idle pass in state 15 with the tick count: the 5-second step.
    virtual void Tick(int now) = 0;
    // Every 200 ms: the panel's text area and the nine buttons.
    virtual void DrawStatusPanel() = 0;
    // Every frame, into the locked back buffer: map, zones, arrows, marker.
    virtual void Draw() = 0;
    // After the back buffer is unlocked: the zones' labels.
    virtual void DrawText(plat::DC* dc) = 0;
    // The view's mouse messages (640 x 480 points).
    virtual void Mouse(MouseMessage m, unsigned flags, int x, int y) = 0;
    // The key Q released in state 15.
    virtual void QuitCampaign() = 0;
    // Ctrl+Shift+E: the pending random event of the current zone.
    virtual void SetPendingEvent(int event) = 0;
};

// The installed screen; without one the program stops with a message.
CampaignScreenHooks& GetCampaignScreen();
// Installs the screen (the campaign at start-up; tests their fakes); null
// removes it.
void InstallCampaignScreen(CampaignScreenHooks* screen);
bool CampaignScreenInstalled();
