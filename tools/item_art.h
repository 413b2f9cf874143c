// Pictures of the warrior equipment that no unit draws (mine kits, bombs,
// the mine detector, personal armour, devices and drugs), for the module
// catalogue's clips: each item drawn flat from a few solids in the game
// palette and turned once about its upright axis.
#pragma once

#include <string>
#include <vector>

#include "tools/canvas.h"

namespace datagen {

// The item whose catalogue clip is `movie` (any case, with or without the
// extension) turning once in `count` frames of 64 x 64; empty when the clip
// shows none of these items.
std::vector<Canvas> ItemTurnViews(const std::string& movie, int count);

}  // namespace datagen
