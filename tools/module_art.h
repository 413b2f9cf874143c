// The part models of the catalogue clips of modules that no unit draws:
// vehicle armour (a plate with its rivets), the add-ons (springs, power
// cells, the sensor dish, the shield ring...) and the droppers (a hopper
// with its chute and what it drops).  The clips turn them once like the
// pictures of chassis and turrets.
#pragma once

#include <string>
#include <vector>

#include "tools/vehicle_model.h"

namespace datagen {

// One model per catalogue movie it stands for; its file is the movie's
// stem with ".AVI" (only the name is used).
std::vector<Model> ModuleClipModels();

}  // namespace datagen
