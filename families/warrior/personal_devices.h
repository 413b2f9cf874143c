// Personal devices and drugs: carried equipment that changes the warrior
// carrying it instead of acting on a target.
//
// - Unique devices (one of each per warrior): the sensor kit (+2 view range
//   while carried), the stealth field (invisible while armed, 10 power a
//   second), the Ghostwalk amulet (invisible while armed, one of its 120
//   charges a second, not while the warrior is kept visible) and the
//   personal shield (its four shield values on the resistances and a
//   shield effect on the warrior while armed, 25 power every 500 ms; never
//   aboard a vehicle).
// - Drugs: the neural enhancer (+10 health, speed held at 0.9 for two
//   minutes, then -10 health and a dose of energy and toxin damage), tiger
//   root (+20 health up to twice the maximum, one dose a click, never
//   stays armed) and the anti-toxin kit (+100 toxin resistance for seven
//   minutes).
//
// The stealth field and the shield switch themselves off with count 0 when
// the power runs out; once the warrior has power again their count goes
// back to -1 in their step, on every peer alike, so an order arming them
// again finds the same count everywhere.  The status line only draws.
//
// What an armed shield or anti-toxin adds to the resistances is put on
// again whenever the warrior rebuilds its values from its modules (after
// loading, promotion or a change of owner) and taken off with the module,
// so that switching them off later never takes away what was not given.
#pragma once

// Binds the sensor kit, stealth field, amulet, personal shield, neural
// enhancer, tiger root and anti-toxin kit to their classes.  Safe to call
// again.
void RegisterPersonalDevices();
