// Animations: CPix frames arranged by facing direction and frame, loaded
// once from a FLIC file and afterwards kept in archived form.  Callers ask
// for the frame to show for an angle (0-255), a time and a speed, and get
// the frame plus the mirror flags to draw it with, so symmetric art stores
// only half of its directions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/archive.h"
#include "engine/pix.h"

class CPal;

// Animation flags.
constexpr int ANIM_MIRROR_X = 0x01;     // stored directions cover half the circle, mirrored left-right
constexpr int ANIM_MIRROR_Y = 0x02;     // mirrored top-bottom
constexpr int ANIM_PINGPONG = 0x04;     // frames run forward then backward
constexpr int ANIM_LOOP = 0x08;
constexpr int ANIM_ONCE = 0x10;         // play once and hold
constexpr int ANIM_REST_FRAME = 0x20;   // frame 0 is a rest frame, left out of the cycle
constexpr int ANIM_OWNS_PALETTE = 0x100;

class CAnimPix : public CObject {
    DECLARE_SERIAL(CAnimPix)
public:
    CAnimPix() = default;
    ~CAnimPix() override;
    CAnimPix(const CAnimPix&) = delete;
    CAnimPix& operator=(const CAnimPix&) = delete;

    // Loads the frames of a FLIC file: `storedDirections` directions of
    // `framesPerDirection` frames (0: all the file's frames, divided among
    // the directions).  With the key flag the first frame's top-left colour
    // becomes transparent; with the centre flag every hot spot is the
    // centre of the FLIC frame.  True when the file was read.  A file whose
    // frames x width x height are more than its size can hold (a budget of
    // a million pixels plus 1024 a byte), or with a damaged or
    // missing frame, is refused with a message naming it; the animation is
    // then empty (or, refused before loading began, as it was).
    bool LoadFlc(const std::string& fileName, int storedDirections, int framesPerDirection, int flags,
                 bool transparentKey, bool centre);
    // The frame index for an angle, a time (ms) and a speed (percent);
    // mirror flags are or-ed into *drawFlags (may be null).  Always a valid
    // index when there are frames; 0 when there are none.
    int SelectFrame(int* drawFlags, int angle, uint32_t time, int speed) const;
    // The frame SelectFrame picks; null when the animation has no frames.
    CPix* GetFrame(int* drawFlags, int angle, uint32_t time, int speed);
    // The frame at frame + direction x frames per direction, clamped to the
    // array; null when there are no frames.
    CPix* GetFrameAt(int frame, int direction);
    void OffsetHotSpots(int dx, int dy);
    // Deletes the frames and an owned palette: the animation is empty.
    void Empty();
    // flags, directions, stored directions, frames per direction, frame
    // count, frame delay (int32 each), the palette as an object (null when
    // none), then each frame.  A loaded palette read as a new object is
    // owned; a bad archive leaves the animation empty.
    void Serialize(CArchive& ar) override;

    int Flags() const { return m_flags; }
    int Directions() const { return m_directions; }
    int StoredDirections() const { return m_storedDirections; }
    int FramesPerDirection() const { return m_framesPerDirection; }
    int FrameCount() const { return static_cast<int>(m_frames.size()); }
    int FrameDelay() const { return m_frameDelay; }
    CPal* Palette() const { return m_palette; }
    // The 16-bit colour table of the animation's palette (null without one).
    const uint16_t* ColourTable() const;
    // Uses a palette the caller owns (the animation keeps an owned one
    // until then, and deletes it).
    void SetPalette(CPal* palette, bool owned);
    // Sets the layout fields directly (tests and tools).
    void SetLayout(int flags, int directions, int storedDirections, int framesPerDirection, int frameDelay);
    std::vector<CPix>& Frames() { return m_frames; }

private:
    int m_flags = 0;
    int m_directions = 0;
    int m_storedDirections = 0;
    int m_framesPerDirection = 0;
    int m_frameDelay = 0;
    CPal* m_palette = nullptr;
    std::vector<CPix> m_frames;
};
