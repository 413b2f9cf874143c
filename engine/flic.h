// The FLIC player: FLI (0xAF11) and FLC (0xAF12) animations decoded frame
// by frame into an 8-bit buffer, with the palette kept as a CPal,
// optionally recoloured around a key hue, and drawn through the palette
// into g_drawState, advancing by the game clock (plat::GetTickCount).
// A file is either streamed from disk or read into memory at open; only a
// preloaded player archives its data.
//
// Every size, count, skip and palette index read from a file is checked:
// a chunk that would write outside the frame buffer or read past its own
// data is abandoned at that point; a frame or chunk whose size runs past
// the data that holds it makes the frame fail.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/archive.h"
#include "engine/palette.h"

// FLIC magics and chunk types.
constexpr uint16_t FLIC_MAGIC_FLI = 0xAF11;
constexpr uint16_t FLIC_MAGIC_FLC = 0xAF12;
constexpr uint16_t FLIC_FRAME_MAGIC = 0xF1FA;
enum FlicChunk : uint16_t {
    FLIC_COLOR_256 = 4,
    FLIC_DELTA_FLC = 7,
    FLIC_COLOR_64 = 11,
    FLIC_DELTA_FLI = 12,
    FLIC_BLACK = 13,
    FLIC_BYTE_RUN = 15,
    FLIC_COPY = 16,
};
constexpr int FLIC_HEADER_SIZE = 128;
constexpr int FLIC_FRAME_HEADER_SIZE = 16;
constexpr int FLIC_CHUNK_HEADER_SIZE = 6;

// Update flags (besides PIX_MIRROR_X / PIX_MIRROR_Y of engine/pix.h).
constexpr int FLIC_LOOP = 0x80;

class CFlic : public CObject {
    DECLARE_SERIAL(CFlic)
public:
    CFlic();
    ~CFlic() override;
    CFlic(const CFlic&) = delete;
    CFlic& operator=(const CFlic&) = delete;

    // Opens a FLIC file (game path); false when it cannot be read or is not
    // a FLIC of a usable size (1 to kMaxImageSide per side, at least one
    // frame).  With preload the frames are read into memory and the file
    // closed.  The key flag makes the first frame's top-left colour
    // transparent.  The recolouring set for a previous file is cleared.
    bool Open(const std::string& fileName, bool preload, bool transparentKey);
    // The same over a whole FLIC file in memory (always preloaded).
    bool OpenMemory(const uint8_t* file, size_t size, bool transparentKey);

    // Decodes the next frame into `buffer` (width x height, rows `pitch`
    // bytes apart).  0 when a read failed or the frame's or one of its
    // chunks' size runs past its data, else 1.
    int NextFrame(uint8_t* buffer, int pitch);
    // Advances by the time since the last frame change and draws the
    // current frame at (x, y).  flags: FLIC_LOOP, PIX_MIRROR_X, PIX_MIRROR_Y.
    // 0 when there is nothing to play, when the animation has ended, or on
    // the call that reached its last frame without FLIC_LOOP (that frame is
    // still drawn); else 1.
    int Update(int x, int y, int flags);
    // Closes the file, frees the frame buffer and the preloaded data.
    void Close();
    // Frame count, width, height, delay, current frame, data position, key
    // flag (int32 each), the palette, remap new colour, remap key colour,
    // hue tolerance, data size and the preloaded bytes.
    void Serialize(CArchive& ar) override;

    // Recolours the palette's colours near the key's hue to the new colour
    // at every colour chunk (colours packed red in the low byte; key 0 = no
    // remap).  Takes effect from the next colour chunk.
    void SetRemap(uint32_t newColour, uint32_t keyColour, int hueTolerance = 16);

    bool IsOpen() const { return m_file != nullptr || !m_data.empty(); }
    bool IsPreloaded() const { return !m_data.empty(); }
    int FrameCount() const { return m_frameCount; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Delay() const { return m_delay; }
    // The size of the opened file in bytes (0 when closed).
    int64_t FileSize() const { return IsOpen() ? m_fileSize : 0; }
    // Frames decoded in the current pass.
    int CurrentFrame() const { return m_currentFrame; }
    bool TransparentKey() const { return m_transparentKey; }
    CPal& Palette() { return m_palette; }
    const CPal& Palette() const { return m_palette; }
    // The frame buffer Update decodes into (null before the first Update).
    const uint8_t* FrameBuffer() const { return m_frameBuffer.empty() ? nullptr : m_frameBuffer.data(); }
    uint32_t LastTick() const { return m_lastTick; }

private:
    bool ReadHeader(const uint8_t* header, int64_t fileSize);
    // Decodes one frame record (header included) of `size` bytes.
    int DecodeFrame(const uint8_t* frame, size_t size, uint8_t* buffer, int pitch);
    void ApplyColours();
    void MarkKeyColour();

    int m_frameCount = 0;
    int m_width = 0;
    int m_height = 0;
    int m_delay = 1;
    int m_currentFrame = 0;
    uint32_t m_dataPosition = 0;   // next frame in m_data
    uint32_t m_secondFrame = 0;    // offset of the second frame in m_data
    bool m_transparentKey = false;
    bool m_keyMarked = false;      // the key colour has been taken
    uint8_t m_keyRgb[3] = {0, 0, 0};
    FILE* m_file = nullptr;
    int64_t m_fileSize = 0;
    int64_t m_firstFrameOffset = FLIC_HEADER_SIZE;
    CPal m_palette;
    std::vector<uint8_t> m_colours;  // 768 bytes; empty once released
    uint32_t m_remapNew = 0;
    uint32_t m_remapKey = 0;
    int m_remapTolerance = 16;
    std::vector<uint8_t> m_frameBuffer;
    uint32_t m_lastTick = 0;
    std::vector<uint8_t> m_data;     // the frames, from the first one on
    std::vector<uint8_t> m_readBuffer;  // streaming: one frame
};
