// AVI clips for the default data: 8-bit canvases through the game palette
// into 16-bit pictures coded losslessly (Zip Motion Blocks Video), with an
// optional 16-bit mono sound track, written with FFmpeg's encoders and
// muxer in bit-exact mode so that the same frames give the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/canvas.h"

namespace datagen {

// All frames the same size.  Sound: 22050 Hz mono samples (may be empty).
// False (with a message) when nothing could be written.
bool WriteAviClip(const std::string& path, const std::vector<Canvas>& frames, const Palette& palette, int fps,
                  const std::vector<int16_t>& sound = {});

}  // namespace datagen
