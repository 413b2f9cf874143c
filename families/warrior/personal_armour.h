// Personal armour: a passive module worn in an equipment slot that adds its
// weight to the warrior's load and its four resistance percentages to the
// warrior's resistances while it is installed.  The five armours are one
// behaviour over a table ("CModulePerArmor" derives from the plain module,
// not from carried equipment).
//
// A warrior wears at most one body armour (ids 412 to 416) and at most one
// of each armour, so the Dinoskin Talisman can go over a body armour.  The
// values are added and taken off with each byte kept within 0..255, so
// putting an armour on and off again can leave less than before when the
// sum was cut at 255.  Nothing of it is stored: Recalculate rebuilds it.
#pragma once

// Binds the armour base and the five armours to their classes.  Safe to
// call again.
void RegisterPersonalArmour();
