// The warriors' animations under <data>/Units/Art/: one file per warrior
// kind, figures of about 20 pixels drawn from body parts (legs, torso, head
// and headgear, arms, weapon) in each tribe's clothing, with the owner's
// colour painted in magenta.
//
// Layout of every file (what the kind base loads and its clock selects):
// five stored directions, north, north-east, east, south-east and south
// (the west half is drawn mirrored), 31 frames each at 83 ms a frame:
// walk 0-7, stand 8, fire 9-12, throw 13-17, kneel 18-20, dying 21-29 and
// the corpse 30.  Palette index 0 is the transparent key and fills every
// frame's top-left pixel.
#pragma once

#include <string>
#include <vector>

#include "tools/canvas.h"

namespace datagen {

// File names of the warrior animations, in the kinds' order.
std::vector<std::string> WarriorArtFileNames();

// The figure of the warrior picture whose name without extension is that of
// `file` (any case) walking and turning once, clockwise from north, in
// `count` frames; empty when no kind has such a picture.
std::vector<Canvas> WarriorTurnViews(const std::string& file, int count);

// Writes every warrior animation; with a non-empty sheetDir also one
// contact sheet per tribe.  False (with a line on stderr) when a file
// cannot be written.
bool WriteWarriorArt(const std::string& dataDir, const std::string& sheetDir);

}  // namespace datagen
