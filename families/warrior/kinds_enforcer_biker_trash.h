// The eighteen warrior kinds of the Enforcer (tribe 1), Biker (tribe 2) and
// Trailer Trash (tribe 6) tribes, the Exploda-Pig among them.
//
// Each kind is one row of constants (the getters' values and the effect
// arguments of its hit and shot, typed in the launchers' order) under the
// shared kind behaviour.  The kinds whose weapon works differently have
// small behaviours of their own:
// - energy kinds (the five Enforcer guns) shoot from the warrior's power
//   and take no ammunition;
// - the stun cannon colours its hit, poisons by target class (vehicles
//   take less) and lets go of a target that is already stunned;
// - the anti-gravity trooper explodes when it dies;
// - the Boss fires two shots, 50 ms apart, for one round;
// - the missile launcher and the bazookas aim better at anything that is
//   not a warrior;
// - the flamethrowers hold back each flame a random moment and spill their
//   remaining fuel as fires when they die;
// - the Exploda-Pig explodes next to its target, or on death while it has
//   its charge, exactly once.
//
// Random draws (shared generator, every peer the same): a flamethrower's
// shot draws once after its hit is launched; its death draws once per shot
// left and four more for each fire started, in that order.  Changing the
// order or the number of draws splits a lockstep battle.
#pragma once

// Binds the eighteen kinds to their classes (the module list holds their
// names and ids).  Safe to call again: the same behaviours are bound.
void RegisterEnforcerBikerTrashKinds();
