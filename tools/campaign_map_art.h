// The campaign map screen's art under <data>/UI/: the map pictures of the
// three campaign sizes (cm_sml1.PCX 4 x 4 zones, cm_med1.PCX 5 x 4,
// cm_lrg1.PCX 5 x 5; 640 x 480 each), the move and attack arrows
// (MVUP/MVDOWN/MVLEFT/MVRIGHT.FLC, ATUP/ATDOWN/ATLEFT/ATRIGHT.FLC) and the
// battle marker (CM_BATTLE.FLC), all in the game palette with colour 0 as
// the frames' transparent key.
#pragma once

#include <string>

namespace datagen {

// Writes every file; with a non-empty sheetDir also a contact sheet there.
// False (with a line on stderr) when a file cannot be written.
bool WriteCampaignMapArt(const std::string& dataDir, const std::string& sheetDir);

}  // namespace datagen
