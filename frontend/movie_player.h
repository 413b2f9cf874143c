// Opened clips for the movie pane: the pictures (24-bit) and the sound of
// one clip file.
//
// The panes open clips through the opener installed here.  Programs that
// play movies install the AVI reader (frontend/avi_clip.h, the gv_movie
// library, the only code that needs FFmpeg's libraries) at start-up; in a
// program without one every clip fails to open, with a reason that says
// so.  Tests install an opener of fake clips instead, which open, fail or
// refuse to play by name and whose frames are plain colours, so that a
// screen runs on virtual time without files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class MovieClip {
public:
    virtual ~MovieClip() = default;
    virtual int Length() const = 0;        // frames
    virtual int Width() const = 0;         // source size
    virtual int Height() const = 0;
    virtual int FrameMs() const = 0;       // display time of one frame
    // The same in microseconds, for keeping time over a long clip.
    virtual int64_t FrameUs() const { return int64_t(FrameMs()) * 1000; }
    // Frame `index` (0 .. Length-1) as width x height x 3 bytes (r, g, b);
    // null when the index is out of range.  The bytes stay valid until the
    // next call (a clip may decode its pictures as they are asked for).
    virtual const uint8_t* Frame(int index) = 0;
    // The sound track, interleaved 16-bit stereo samples at 22050 Hz, read
    // as it plays.  False when the clip has none.
    virtual bool HasSound() const = 0;
    // Copies up to `frames` stereo frames of the sound track from frame
    // `at` into `out` (2 x frames samples) and returns how many; fewer only
    // at the track's end.  Reading from an earlier frame than the last read
    // ended at reads the track again from its start.
    virtual size_t ReadSound(int64_t at, int16_t* out, size_t frames) = 0;
    // False when the clip opened but cannot be played.
    virtual bool Playable() const { return true; }
};

// Opens the clip at a host path; null with a reason in *error.
using MovieOpener = std::function<std::unique_ptr<MovieClip>(const std::string& hostPath, std::string* error)>;

// The opener the movie panes use (null: none, every clip fails to open).
void SetMovieOpener(MovieOpener opener);
std::unique_ptr<MovieClip> OpenMovie(const std::string& hostPath, std::string* error);

// A clip of plain-colour frames, for tests: frame i is the colour
// colours[i % colours.size()] (0xRRGGBB), black when none are given.
class FakeClip : public MovieClip {
public:
    FakeClip(int frames, int width, int height, int frameMs, std::vector<uint32_t> colours = {},
             bool playable = true);
    int Length() const override { return m_frames; }
    int Width() const override { return m_width; }
    int Height() const override { return m_height; }
    int FrameMs() const override { return m_frameMs; }
    const uint8_t* Frame(int index) override;
    bool HasSound() const override { return false; }
    size_t ReadSound(int64_t, int16_t*, size_t) override { return 0; }
    bool Playable() const override { return m_playable; }

private:
    int m_frames, m_width, m_height, m_frameMs;
    std::vector<std::vector<uint8_t>> m_pictures;   // one per colour
    bool m_playable;
};

}  // namespace ui
