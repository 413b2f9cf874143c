// The vehicle chassis pictures under <data>/Units/Art/: every chassis, the
// bikes with their riders, the flyers and the two trucks, seen from above.
#pragma once

#include <string>
#include <vector>

namespace datagen {

// One picture file: 13 stored directions (north clockwise to south in steps
// of 15 degrees; the game mirrors the west half), `framesPerDirection`
// frames each of size x size pixels.  Ground vehicles, walkers and flyers
// loop their frames (wheels, legs, rotors, wings); the bikes' pictures are
// their riders' (frame 0 at rest, then the shot).  Magenta marks the
// owner's colour.
struct ChassisArtFile {
    const char* file;
    int size;
    int framesPerDirection;
    int delayMs;
};
std::vector<ChassisArtFile> ChassisArtFiles();

// Writes every file of ChassisArtFiles(); with a non-empty sheetDir also a
// contact sheet of every picture in magenta and in two owners' colours.
// False (with a line on stderr) when a file cannot be written.  The work
// may be split into `parts` jobs, each a call of ...Part doing job `part`
// (tools/parallel.h: OwnsPart).
bool WriteChassisArt(const std::string& dataDir, const std::string& sheetDir);
bool WriteChassisArtPart(const std::string& dataDir, const std::string& sheetDir, int part, int parts);

}  // namespace datagen
