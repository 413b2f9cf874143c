// The AVI reader of the movie panes, through FFmpeg's libraries.  It lives
// in a library of its own (gv_movie): only the programs that play movies
// link it, and with it FFmpeg, and install it with
// ui::SetMovieOpener(ui::OpenAviClip) at start-up.
//
// The first video stream is decoded as the frames are asked for and
// converted to 24-bit pixels of its source size: a clip holds one decoded
// picture at a time, whatever its length.  Pictures larger than 1024 x 768
// pixels are refused.  The first audio stream (if any) is read through a
// second input of the same file as its samples are asked for, resampled
// to 16-bit stereo at 22050 Hz: a clip holds one decoded piece of it (a
// frame's length in the clips the game writes).  Going back (a clip played
// again or backwards, its sound from the start) reads the file again from
// its start.
#pragma once

#include <memory>
#include <string>

#include "frontend/movie_player.h"

namespace ui {

// Null with a reason in *error when the file cannot be read as a clip.
std::unique_ptr<MovieClip> OpenAviClip(const std::string& hostPath, std::string* error);

}  // namespace ui
