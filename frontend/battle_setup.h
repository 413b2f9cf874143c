// What the single-player set-up and the network host screen share when they
// turn a loaded battlefield into a battle: the clock restarted for a new
// battle, open places handed to computer players, the local player taken
// from the roster, the headquarters a side must get for its own tribe.
//
// The computer players' faction and name are drawn from the shared
// generator, faction first (only for a place without one) and then the
// name's variant (only for a place that has a faction by then): peers and
// tests rely on that number and order of draws.
#pragma once

#include <string>

// String-table ids of the computer players' names: 299 "Civilian" for a
// place without a tribe, 299 + tribe + 10 x k (k 0..2) for the three names
// of each tribe.
enum : unsigned { kStrCivilianName = 299 };

// The data directory the screens read battlefields and saves from.
std::string FrontEndDataDir();

// Where every battle set-up starts: a single-player battle (the host's
// screen switches to host mode once its session is open, so nothing done
// while it sets up is sent) and the shell's StartBattleClock with turns of
// 100 ms (five 20 ms steps): the game clock at the tick count with nothing
// paused, the shared generator at 1.
void ResetBattleClock();

// The name a computer player of `faction` gets with variant k.
std::string ComputerPlayerName(int faction, int k);

// True when the unit on player p's base cell is p's own headquarters; it is
// then removed from the battle.
bool KillOwnHeadquartersAtBase(int p);

// Player p (an open place) becomes a computer player: controller 2, a random
// available tribe when it has none, a name for its tribe, and its
// placeholder headquarters replaced by one of its tribe.
void MakeComputerPlayer(int p);

// The local player's record from the roster entry of the callsign (score,
// kill points 0, colour, name, biography), or the callsign and pure red
// when the roster has none.
void TakeLocalPlayerFromRoster(int p, const std::string& callsign);

// The local player's units are given to it again (they take its colour).
void ReclaimLocalUnits(int p);

// Scrolls the battlefield view so that player p's base cell is in the middle.
void CentreViewOnBase(int p);

// The tribe a tribe list's selection names: the entry's data, 0 becoming 1
// and 7 or more becoming 6; no selection (index -1) gives 0.
int TribeFromSelection(int index, unsigned data);
