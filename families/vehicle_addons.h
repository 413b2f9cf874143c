// Vehicle add-ons: the modules with ids 205 to 215 that are neither
// chassis, guns nor armour.
//
// Suspensions trade capacity against load, power caps and cells raise the
// power capacity, sensors and the sensor turret widen the view, backup
// systems add health, and the ammunition store reloads the vehicle's other
// modules.  The supercharger, the stealth field, the force shield and the
// sensor turret run while armed and spend the vehicle's power every step.
//
// Each add-on is a behaviour of its own (they share the small steps
// below); all but the sensor turret derive from the plain module.  Stat
// bytes stay within 0..255 and the power within 0..999999999.
#pragma once

#include "modules/module.h"

// Binds the eleven classes (module_families.cpp).
void RegisterAddOnModules();
