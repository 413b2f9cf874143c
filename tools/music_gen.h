// The default music: the seven faction themes, "Ambient", victory and defeat,
// each a procedurally composed loop of 30 to 60 seconds, written as WAVE files
// under <data>/Music/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace datagen {

// The track names, as the music chooser and the result screen open them.
const std::vector<std::string>& MusicTrackNames();

// The WAVE bytes of one track (empty for an unknown name).
std::vector<uint8_t> ComposeTrack(const std::string& name);

// Writes every track to <dataDir>/Music/<name>.WAV.
bool WriteMusic(const std::string& dataDir);

}  // namespace datagen
