// The effect animations under <data>/Effects/: projectiles with their smoke
// trails, explosions, smoke, fire, gas, nets, force fields and the small
// hit and blood animations the effect art cache loads by art type.
#pragma once

#include <string>
#include <vector>

namespace datagen {

// One animation file: its name, how many directions it stores (0: one
// picture sequence for every heading, 13: north clockwise to south in steps
// of 15 degrees, the west half mirrored by the player), its play mode
// (8 loops, 16 plays once, +1 mirrored), frames per direction, frame size
// and the time per frame.
struct EffectArtFile {
    const char* file;
    int directions;
    int mode;
    int framesPerDirection;
    int width, height;
    int delayMs;
};
const std::vector<EffectArtFile>& EffectArtFiles();

// Writes every file of EffectArtFiles(); with a non-empty sheetDir also
// contact sheets of the frames over plain ground.  False (with a line on
// stderr) when a file cannot be written.
bool WriteEffectArt(const std::string& dataDir, const std::string& sheetDir);

}  // namespace datagen
