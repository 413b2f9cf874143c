// The building pictures under <data>/Units/Art/: the tribes' headquarters,
// the service buildings and the businesses, seen from above and a little
// from the south, so that roofs and south walls show.
#pragma once

#include <string>
#include <vector>

namespace datagen {

// One picture file: a single direction of `frames` frames of size x size
// pixels, centred on the building's position.  Frame 0 is the rest frame
// (shown while the building is damaged: lights out, nothing moving); the
// frames after it loop (lights, signs, smoke, turning dishes).  A building
// of footprint 63 stands on four by four cells (128 pixels), one of
// footprint 47 on three by three (96 pixels).  Magenta marks the owner's
// colour.
struct BuildingArtFile {
    const char* file;
    int size;
    int frames;
    int delayMs;
};
std::vector<BuildingArtFile> BuildingArtFiles();

// Writes every file of BuildingArtFiles(); with a non-empty sheetDir also a
// contact sheet of each picture in magenta and in two owners' colours with
// its loop.  False (with a line on stderr) when a file cannot be written.
// The work may be split into `parts` jobs, each a call of ...Part doing job
// `part` (tools/parallel.h: OwnsPart).
bool WriteBuildingArt(const std::string& dataDir, const std::string& sheetDir);
bool WriteBuildingArtPart(const std::string& dataDir, const std::string& sheetDir, int part, int parts);

}  // namespace datagen
