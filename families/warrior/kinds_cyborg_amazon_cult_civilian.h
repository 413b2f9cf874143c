// The seventeen warrior kinds of the Death Cult (tribe 3), Cyborg (tribe 4)
// and Amazon (tribe 5) tribes, and the ten civilian kinds (tribe 0).
//
// Like every kind, each is one row of constants (getters, hit and shot in
// the launchers' order) under the shared kind behaviour; the kinds that
// differ have small behaviours of their own:
// - melee kinds (the two swords, the power saw, the chainsaw) strike the
//   target cell and launch no shot; they never run out, the Cyborg sword
//   instead spends 5 of the warrior's power per stroke;
// - the Cyborg sword and fusion cannon shoot from the warrior's power and
//   stay armed on an empty pack until it is used again (count 0);
// - every Cyborg body explodes when it dies (5 explosive damage);
// - volleys: the Lieutenant, the Hell Sender, Luther, Valeria and Curtis
//   fire two shots, each with its own hit, for one round;
// - the missile launchers aim better at anything that is not a warrior;
// - the Death Cult flamer and Valeria hold back their flames a random
//   moment, as do the compound bow's arrows and the gasser's sprays;
//   the flamer spills its fuel on death, the gasser leaves a gas cloud;
// - the Queen's seeker arrows do their damage through a hit owned by
//   nobody;
// - the Lobbyist bribes instead of shooting (see SetLobbyistBribe).
//
// Random draws (shared generator, every peer the same), in this order:
// the Amazon sword draws its sound before the strike; the bow, the flamer
// and the gasser draw once after their hit; Valeria once after each of
// her two hits; the Lieutenant twice (x then y) after his second hit.
// Changing the order or the number of draws splits a lockstep battle.
#pragma once

struct CModule;
class CWarrior;

// Binds the seventeen tribe kinds to their classes (the module list holds
// their names and ids).  Safe to call again: the same behaviours are bound.
void RegisterCyborgAmazonCultKinds();
// Binds the ten civilian kinds likewise.
void RegisterCivilianKinds();

// The Lobbyist's Fire: the bribe of the bribe kit, run with the Lobbyist's
// module and warrior and the game time (mode is not passed: the Lobbyist
// ignores it).  It returns what Fire returns and sets the module's time
// itself: now + 1000 after a bribe or a dropped bribe item, written after
// the hold-back the bribe gives the kind in slot 0 (which the Lobbyist is).
// An impassable empty target cell returns 1 with no charge spent and no
// time set, so the fire pass counts the Lobbyist as having acted.  The
// kits bind the bribe kit's (RegisterKitEquipment, families/warrior/kits.h);
// with none bound (null) the Lobbyist does not act (Fire returns 0).
using LobbyistBribe = int (*)(CModule& m, CWarrior& w, int now);
void SetLobbyistBribe(LobbyistBribe bribe);
