// Kits that act on other units: the bribe kit and persuasion take a unit
// over, the build kit repairs buildings and sets down wall pieces, the
// vehicle repair kit repairs vehicles.  All are carried equipment
// (EquipBehaviour) with their own Fire; persuasion also has its own Update.
//
// A unit taken over changes owner to the warrior's player and forgets its
// target; then the new owner's elimination goals are tested
// (TestConversionVictory).  Only the machine of the player concerned hears
// or reads about it: the briber's own player hears his voice, the victim's
// player reads the message line.
//
// Everything here is lockstep simulation and draws no random numbers; the
// order of the steps (hold-back of the kind module before the item's own
// time, the count spent before the conversion) must not change.
#pragma once

struct CModule;
class CWarrior;

// Binds the bribe kit, persuasion, build kit and vehicle repair kit to
// their classes, and the bribe to the Lobbyist kind (SetLobbyistBribe).
// Safe to call again.
void RegisterKitEquipment();

// The Lobbyist's bribe: the bribe kit's Fire without the mode test, with
// the Lobbyist's own time set to now + 1000 after the kind hold-back (the
// Lobbyist is that kind module).  What SetLobbyistBribe is bound to.
int RunLobbyistBribe(CModule& m, CWarrior& w, int now);
