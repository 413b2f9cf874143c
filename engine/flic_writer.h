// Encodes FLIC animations (FLC or FLI) from 8-bit frames.
//
// Each frame is coded with the chunk that comes out smallest (BLACK,
// BYTE_RUN, FLI_COPY or the format's delta: DELTA_FLC for FLC, DELTA_FLI
// for FLI), or with a chunk chosen by the caller; palettes become COLOR_256
// (FLC) or COLOR_64 (FLI) chunks holding the changed entries.  Finish adds
// the ring frame (last picture back to the first) and the header, with the
// standard fields filled so that common FLIC readers accept the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class FlicWriter {
public:
    enum class Format { Flc, Fli };
    // How a frame's picture is coded.  Black codes a BLACK chunk, followed
    // by a delta when the picture is not all 0.
    enum class Coding { Auto, Black, ByteRun, Copy, DeltaFlc, DeltaFli };
    // How palettes are coded.  Colour64 keeps the top 6 bits of each value.
    enum class Colours { Auto, Colour256, Colour64 };

    // delayMs: milliseconds per frame (FLI stores 1/70 s units, rounded).
    FlicWriter(int width, int height, Format format, int delayMs);

    // Adds a frame of width x height pixels (rows `pitch` bytes apart).
    // palette768 (red, green, blue 0-255) is coded when it differs from the
    // one in effect (always on the first frame); null keeps it.
    void AddFrame(const uint8_t* pixels, int pitch, const uint8_t* palette768,
                  Coding coding = Coding::Auto, Colours colours = Colours::Auto);
    // Adds a frame holding no chunk (the picture stays).
    void AddEmptyFrame();
    int FrameCount() const { return m_frameCount; }

    // The whole file: header, frames, ring frame.  Empty when no frame was
    // added or the size is out of range (1 to kMaxImageSide per side).
    std::vector<uint8_t> Finish();
    bool WriteFile(const std::string& path);

private:
    void AppendFrame(const std::vector<std::vector<uint8_t>>& chunks);
    void AddChunkFor(std::vector<std::vector<uint8_t>>& chunks, const uint8_t* picture,
                     const uint8_t* previous, Coding coding);

    int m_width;
    int m_height;
    Format m_format;
    int m_delayMs;
    int m_frameCount = 0;
    std::vector<uint8_t> m_frames;       // frame records after the header
    size_t m_firstFrameSize = 0;
    std::vector<uint8_t> m_first;        // first picture (for the ring frame)
    std::vector<uint8_t> m_previous;     // the picture in effect
    std::vector<uint8_t> m_firstPalette;
    std::vector<uint8_t> m_palette;      // the palette in effect (768 bytes)
    bool m_hasPalette = false;
};

// The chunk bodies (without their 6-byte chunk header); `previous` is the
// picture the delta starts from.
std::vector<uint8_t> FlicEncodeByteRun(const uint8_t* picture, int width, int height);
std::vector<uint8_t> FlicEncodeDeltaFlc(const uint8_t* picture, const uint8_t* previous, int width,
                                        int height);
std::vector<uint8_t> FlicEncodeDeltaFli(const uint8_t* picture, const uint8_t* previous, int width,
                                        int height);
// Palette entries that differ from `previous` (null: all), as packets of
// 0-255 values (COLOR_256) or 0-63 values (COLOR_64).
std::vector<uint8_t> FlicEncodeColours(const uint8_t* palette768, const uint8_t* previous, bool sixBit);
