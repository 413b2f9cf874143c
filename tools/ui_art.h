// The interface art under <data>/UI/: the cursor animations, the Windows
// cursors, the health and power bars, the control panel, the victory and
// defeat screens, and the game font.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace datagen {

// Writes every file; with a non-empty sheetDir also a contact sheet per
// family there.  False (with a line on stderr) when a file cannot be written.
bool WriteShellArt(const std::string& dataDir, const std::string& sheetDir);

// Windows cursor files from 32-bit ARGB pictures (top row first).
struct CursorPicture {
    int width = 32, height = 32, hotX = 0, hotY = 0;
    std::vector<uint32_t> argb;
};
std::vector<uint8_t> EncodeCur(const CursorPicture& picture);
// An animated cursor: the frames in order, each shown `jiffies` 1/60 s.
std::vector<uint8_t> EncodeAni(const std::vector<CursorPicture>& frames, int jiffies);

}  // namespace datagen
