// Sprites: 8-bit palettised pictures with a hot spot, stored raw or
// run-length coded with transparent spans, drawn into the locked 16-bit
// surface of g_drawState (engine/draw16.h) through a table of 256 16-bit
// colours, with mirroring, clipping and the blend modes 0 to 14.  Also the
// PCX reader used by palettes and terrain, the average colour of an image
// and the masked draw of the battlefield grid.
//
// Run-length data: every row is coded on its own as codes covering exactly
// the picture's width (no row terminator):
//   0, n (1-255)        n transparent pixels (nothing drawn)
//   0x80 + n (1-127), i n pixels of index i
//   n (1-127), i...     n literal indices
// Pictures are validated when they are built or loaded, so drawing carries
// no checks of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/archive.h"

class CPal;

// Draw flags: the low four bits select the blend mode.
constexpr int PIX_MODE_MASK = 0x0F;
constexpr int PIX_MIRROR_X = 0x100;  // mirror left-right
constexpr int PIX_MIRROR_Y = 0x200;  // mirror top-bottom

// Raw (bit 0 of the mode) or run-length coded pixel data.
constexpr int PIX_RAW = 1;
constexpr int PIX_RLE = 0;

// Colour of modes 7 and 9 (units set it before drawing; 0 at start).
extern uint16_t g_pixTint;
// Weights of mode 10 (both 128).
extern int g_pixBlendWeightA;
extern int g_pixBlendWeightB;

// An inclusive screen rectangle.
struct PixRect {
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;
};

class CPix : public CObject {
    DECLARE_SERIAL(CPix)
public:
    CPix() = default;
    CPix(const CPix&) = default;
    CPix(CPix&&) noexcept = default;
    CPix& operator=(const CPix&) = default;
    CPix& operator=(CPix&&) noexcept = default;

    // Builds the picture from width x height 8-bit pixels (rows `pitch`
    // bytes apart).  When the palette (may be null) marks any entry
    // transparent (flag 8), the picture is cropped to the bounding box of
    // the other pixels and the hot spot moves with the crop; a picture with
    // no visible pixel becomes empty (0 x 0).  mode 1 stores raw; mode 0
    // stores run-length unless no colour is transparent and the coding
    // would not save a tenth.  0 (picture empty) when the arguments are bad
    // or memory runs out, else 1.
    int Create(int width, int height, const uint8_t* pixels, int pitch, const CPal* palette, int mode);
    // Reads a PCX picture (the name must contain ".PCX" in any case).  With
    // the key flag the colour of the top-left pixel and its near colours
    // are marked transparent in the palette first.  True when read.
    bool LoadPcx(const std::string& fileName, CPal* palette, bool transparentKey, int mode);

    // Draws with the hot spot at (x, y), clipped to g_drawState's clip
    // rectangle.  flags: blend mode in the low four bits, PIX_MIRROR_X,
    // PIX_MIRROR_Y.  Modes 7, 9, 10, 11, 13 draw nothing on raw pictures,
    // mode 14 nothing on run-length ones, mode 15 nothing at all.  0 when
    // nothing is locked, the picture is empty or wholly clipped, else 1.
    int Draw(int x, int y, const uint16_t* table, int flags) const;
    // The inclusive rectangle that Draw covers.
    void GetScreenRect(PixRect* out, int x, int y, int flags) const;
    // Frees the data; zeroes mode, size, hot spot and length.
    void Clear();
    // mode, width, height, hot x, hot y, length (int32 each), data bytes.
    // Loading validates the data; a bad picture fails the archive and is
    // left empty.
    void Serialize(CArchive& ar) override;

    int Mode() const { return m_mode; }
    bool IsRaw() const { return (m_mode & PIX_RAW) != 0; }
    bool IsEmpty() const { return m_width <= 0 || m_height <= 0; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Length() const { return static_cast<int>(m_data.size()); }
    const uint8_t* Data() const { return m_data.data(); }
    // Row r's first code in the run-length data (raw: r x width).
    size_t RowOffset(int row) const;
    // The picture as width x height indices; transparent pixels get
    // `transparentFill`; `mask` (optional) gets 1 for drawn pixels, 0 else.
    void Decode(std::vector<uint8_t>& out, uint8_t transparentFill,
                std::vector<uint8_t>* mask = nullptr) const;

    int m_hotX = 0;  // hot spot, relative to the top-left corner
    int m_hotY = 0;

private:
    // Checks the data against the size and builds the row table; false
    // when the data does not code exactly width x height pixels.
    bool Validate();

    // Run-length pictures are drawn from a decoded form built once when the
    // codes are validated, so that drawing never walks the codes.
    void BuildDrawForm();

    int m_mode = 0;
    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_data;
    std::vector<uint32_t> m_rows;  // run-length: offset of every row's first code
    // Run-length only (empty for raw pictures):
    std::vector<uint8_t> m_pixels;     // width x height indices, 0 where transparent
    std::vector<uint8_t> m_drawnBits;  // a bit per pixel, set where drawn; rows padded to bytes
    std::vector<uint32_t> m_spanRows;  // row r's spans are [m_spanRows[r], m_spanRows[r + 1])
    std::vector<uint32_t> m_spans;     // runs of drawn pixels, left to right: first column | length << 16
};

// Largest width and height a picture, PCX file or FLIC may have.
constexpr int kMaxImageSide = 8192;
// Largest number of pixels of one picture.
constexpr int64_t kMaxImagePixels = 16 * 1024 * 1024;

// Most bytes a PCX line may hold beyond the picture's width (xmax - xmin
// + 1): the padding of writers that align lines to four bytes.
constexpr int kMaxPcxLinePadding = 3;

// Reads a PCX file (game path).  Each output may be null.  0 on success,
// 1 when the file cannot be opened, 2 when it is not an 8-bit PCX with a
// 256-colour palette, its width and line length disagree, its size is out
// of range, or it ends early (the pixels decoded so far are still
// returned).  With `why`, a refused file gets the reason, in words that
// follow "<file name>: ".
int ReadPcxFile(const std::string& path, int* width, int* height, std::vector<uint8_t>* pixels,
                uint8_t* palette768, std::string* why = nullptr);
// The same over a file already in memory (returns 0 or 2).
int DecodePcx(const uint8_t* file, size_t size, int* width, int* height,
              std::vector<uint8_t>* pixels, uint8_t* palette768, std::string* why = nullptr);

// Decodes (out not null) or skips `count` pixels of run-length data and
// returns the position after the last code used.  A code that runs past
// `count` is used whole but only `count` pixels are written.  Transparent
// pixels leave `out` untouched.  The data must be valid (as held by CPix).
const uint8_t* RleSkipPixels(uint8_t* out, const uint8_t* data, int count);

// The mean colour of the pixels whose palette flags byte is not exactly 8,
// in the screen's 16-bit format; 0 when there is no such pixel.
uint16_t AverageColour16(int width, int height, const uint8_t* pixels, int pitch, const CPal* palette);

// Draws three raw pictures of one size as one: where `overlay` is non-zero
// g_colorBlack, else tableB where `selector` is non-zero, else tableA, at
// `pix`'s index.  With any of flag bits 1 to 3 a colour of 0 is not
// written.  Mirroring as CPix::Draw.  Nothing (0) when a picture is
// run-length coded, the sizes differ or nothing is visible; else 1.
// `selector` and `overlay` may be null (treated as all zero).
int DrawMaskedPix(int x, int y, int flags, const CPix* pix, const uint16_t* tableA,
                  const uint16_t* tableB, const CPix* selector, const CPix* overlay);

// Pictures and 8-bit images are drawn with vector instructions in the plain,
// shaded, average, additive, solid, shadow, black-key and refraction modes
// (with the same results as the plain loops): 64 pixels at a time (32 in
// refraction) where the processor has 512-bit byte permutes, else 16 at a
// time where it has 256-bit vectors (chosen at run time).  The 256-bit path
// leaves raw pictures' copies, keyed copies, averages and black keys to the
// plain loops, which draw those faster than its gathers.
//
// The widest vector path allowed (tests, benchmarks): 512, 256 or 0 (plain
// loops only); returns the previous limit.  The processor still decides what
// is available.
int SetPixVectorLimit(int bits);
// The width of the path drawing now uses: 512, 256 or 0.
int PixVectorWidth();

// Draws an 8-bit image (frame buffers of the FLIC player) with its top-left
// corner at (x, y) through `table`, mirrored by PIX_MIRROR_X / PIX_MIRROR_Y,
// clipped to g_drawState.  With `skipFlags` (a palette), pixels whose entry
// has flag 8 are left out.  0 when nothing was drawn, else 1.
int DrawIndexedImage(int x, int y, int width, int height, const uint8_t* pixels, int pitch,
                     const uint16_t* table, int flags, const CPal* skipFlags);
