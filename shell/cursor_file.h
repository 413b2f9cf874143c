// Reader of the two Windows cursor file formats the game's options load:
//   ".cur": an icon directory (reserved 0, type 2, image count) of 16-byte
//           entries (width, height, colours, reserved, hot spot x and y,
//           byte count, offset), each image a device-independent bitmap
//           (colour rows bottom-up, then a 1-bit AND mask) or a PNG stream;
//   ".ani": a RIFF "ACON" file with an "anih" header, optional "rate" and
//           "seq " tables and a LIST "fram" of "icon" chunks, each a whole
//           ".cur" (or ".ico") file.
// Every count, size and offset is checked against the data; a bad file is
// refused with a message, never read past its end.
//
// SystemCursor turns a loaded file into host cursors and shows the frame
// due at a given time (animated cursors step through their sequence).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct SDL_Cursor;

// One cursor picture: 32-bit ARGB pixels, top row first.
struct CursorImage {
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<uint32_t> pixels;
};

struct CursorFile {
    std::vector<CursorImage> frames;
    // Steps of the animation: the frame shown and its duration in 1/60 s.
    // A plain ".cur" has one step of frame 0.
    std::vector<int> sequence;
    std::vector<int> rates;

    bool IsAnimated() const { return sequence.size() > 1; }
    // Total length of one pass of the animation in milliseconds (0 when
    // not animated).
    uint32_t LoopMs() const;
    // The frame shown `ms` milliseconds after the animation started.
    int FrameAt(uint32_t ms) const;
};

// Limits on what a cursor file may declare.
constexpr int kCursorMaxSide = 256;
constexpr int kCursorMaxFrames = 256;
constexpr int kCursorMaxSteps = 4096;

// A ".cur" or ".ico" file: the largest image (then the deepest) is taken.
bool ParseCurFile(const uint8_t* data, size_t size, CursorImage& out, std::string* error = nullptr);
// A ".ani" file.
bool ParseAniFile(const uint8_t* data, size_t size, CursorFile& out, std::string* error = nullptr);
// Either kind, told apart by the first bytes.
bool ParseCursorFile(const uint8_t* data, size_t size, CursorFile& out, std::string* error = nullptr);
// Reads a file by its game path (plat::ResolvePath rules).
bool LoadCursorFile(std::string_view gamePath, CursorFile& out, std::string* error = nullptr);

// A loaded cursor and its host cursors (created on first use, when a video
// subsystem is running).
class SystemCursor {
public:
    SystemCursor() = default;
    SystemCursor(const SystemCursor&) = delete;
    SystemCursor& operator=(const SystemCursor&) = delete;
    ~SystemCursor();

    // Replaces the cursor with the file's content; false (and the cursor
    // emptied) when the file cannot be read.
    bool Load(std::string_view gamePath, std::string* error = nullptr);
    void Clear();
    bool IsLoaded() const { return !m_file.frames.empty(); }
    const CursorFile& File() const { return m_file; }
    const std::string& Path() const { return m_path; }

    // Makes this the host's cursor, showing the frame due `ms` after the
    // animation started.  Does nothing without a video subsystem.
    void Show(uint32_t ms);

private:
    CursorFile m_file;
    std::string m_path;
    std::vector<SDL_Cursor*> m_host;
    int m_shownFrame = -1;
};
