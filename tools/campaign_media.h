// The campaign dialogs' media: the twelve event pictures "CM_EVENT00" ..
// "CM_EVENT11" (".pcx" under "UI"), the good and bad news jingles
// "GOODNEWS.WAV" and "BADNEWS.WAV" under "Music", and the lost and won
// movies "RESLOSTC.avi" and "RESWONC.avi" under "UI", in the green look of
// the other screens.  The same program always writes the same bytes.
#pragma once

#include <string>

namespace datagen {

// Writes everything into dataDir; with sheetDir, also "campaign_media.png":
// the event pictures and the first and last frames of both movies.
bool WriteCampaignMedia(const std::string& dataDir, const std::string& sheetDir);

}  // namespace datagen
