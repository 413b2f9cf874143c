// The default terrain sets: desert ("SAND"), urban ("URBN"), wasteland
// ("NUKE") and temperate ("TMPR").  Writes each set's sources into
// <data>/Maps (the 28-column tile sheet <NAME>Base.PCX, the 12-column item
// sheet <NAME>Item.PCX, <NAME>Desc.TXT) and the shared gradients.pcx, then
// builds <NAME>.TER with the game's own terrain set builder and MAIN.TER
// holding all four.
#pragma once

#include <string>

namespace datagen {

// The four set names, in the order the editor offers them.
extern const char* const kTerrainSetNames[4];

// Writes the sources and builds the .TER files.  With a non-empty sheetDir
// also writes a contact sheet per set there (tile sheet, item sheet and a
// demonstration field of transitions, tall edges and joined walls).  False
// (with a line on stderr) when a file cannot be written or a set fails to build.
bool GenerateTerrainSets(const std::string& dataDir, const std::string& sheetDir = "");

}  // namespace datagen
