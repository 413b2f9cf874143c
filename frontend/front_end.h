// The front end's entry into the program: registers its screens (movie
// screen, main menu, sound test) with the shell's registry, hands display
// set-up the registration of the two custom button classes, and lets the
// dialog loops advance the movie panes.  Called once at start-up.
#pragma once

void RegisterFrontEnd();
