// The pictures and clips of the screens outside battle, all in the one
// green-on-black look: the main menu's panel clips (an opening animation
// that ends on the panel's still picture) with their ".pcx" stills, the
// start-up logos, the title and the credits movies under "UI", and under
// "Units/Art" a short turntable clip for every catalogue movie plus the
// empty-slot and no-movie clips.  A turntable shows the module's own
// picture (chassis, turret, warrior) or model (armour, add-on, dropper:
// tools/module_art.h) turning once; the remaining modules show a box.
#pragma once

#include <string>
#include <vector>

namespace datagen {

// A catalogue movie: its file name and the label its turntable shows.
struct CatalogueMovie {
    std::string file;
    std::string label;
};

// Every movie the module catalogue names, once each, with the module's
// display name as its label; the empty slot first.
std::vector<CatalogueMovie> CatalogueMovies();

// Writes everything into dataDir; with sheetDir, also "screens.png": the
// first and last frame of every screen and movie.  The work may be split
// into `parts` (each part a call, in any order or at once): part 0 writes
// the screens and the sheet, parts 1 to parts - 1 the catalogue's
// turntables between them; with one part, part 0 writes everything.
bool WriteScreenMedia(const std::string& dataDir, const std::string& sheetDir,
                      const std::vector<CatalogueMovie>& catalogue, int part = 0, int parts = 1);

}  // namespace datagen
