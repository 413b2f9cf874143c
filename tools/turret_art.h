// The turret pictures under <data>/Units/Art/: every vehicle turret, seen
// from above, drawn over the centre of the chassis picture.
#pragma once

#include <string>
#include <vector>

#include "tools/chassis_art.h"

namespace datagen {

// One picture file: 13 stored directions (the game mirrors the west half),
// four frames each: frame 0 at rest, then the firing run (recoil and
// muzzle flash).  Magenta marks the owner's colour.
std::vector<ChassisArtFile> TurretArtFiles();

// Writes every file of TurretArtFiles(); with a non-empty sheetDir also a
// contact sheet of the turrets alone and one of each turret mounted on a
// chassis.  False (with a line on stderr) when a file cannot be written.
bool WriteTurretArt(const std::string& dataDir, const std::string& sheetDir);

}  // namespace datagen
