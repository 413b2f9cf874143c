// The front end's entry into the program: registers its screens (movie
// screen, main menu, sound test, single-player set-up and briefing,
// options, callsign, rankings, booster installation, vehicle and warrior
// design, the battlefield editor's entry and exit) with the shell's
// registry, installs the editor screen, hands display set-up the
// registration of the two custom button classes, lets the dialog loops
// advance the movie panes, and binds the skin's faction and colour helpers
// to the player records.  Called once at start-up.
#pragma once

#include <string_view>

#include "shell/screens.h"

void RegisterFrontEnd();
// Registers a modal dialog class as the screen `name`: each run makes a
// dialog of the class and runs it.
template <typename Screen>
void RegisterScreen(std::string_view name)
{
    Screens().Register(name, [](const ScreenCall&) {
        Screen dialog;
        return dialog.RunModal();
    });
}
// The skin's helpers answer from the player table, the faction names and
// the headquarters factory (RegisterFrontEnd does this too).
void BindSkinToPlayers();
