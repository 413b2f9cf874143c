// Screen pixel format, ready-made 16-bit colours and 256-entry palettes.
//
// All art is 8-bit palettised; the screen is 16 bits per pixel in whatever
// channel layout the display reports (5-6-5 or 5-5-5).  BuildPixelTables
// records that layout once at display set-up; CPal keeps each palette entry
// both as 8-bit RGB and as the screen's 16-bit value, so sprites draw
// through a plain table of 256 pixels.
#pragma once

#include <cstdint>
#include <string>

#include "engine/archive.h"

// One colour channel of a 16-bit pixel.
struct PixelChannel {
    uint32_t mask = 0;       // the channel's bits as the display reports them
    uint32_t halfMask = 0;   // mask & (mask >> 1): the mask without its lowest bit
    uint32_t shift = 0;      // position of the mask's lowest set bit
    uint32_t precision = 0;  // 8 minus the mask's width in bits
};

struct PixelFormat {
    PixelChannel red;
    PixelChannel green;
    PixelChannel blue;
};

// The screen's format; all masks 0 until BuildPixelTables runs.
extern PixelFormat g_pixelFormat;

// Named colours in the screen's format (0 before BuildPixelTables).
extern uint16_t g_colorGreen;   // 0, 255, 0
extern uint16_t g_colorCyan;    // 0, 255, 255
extern uint16_t g_colorViolet;  // 200, 0, 255
extern uint16_t g_colorBlue;    // 0, 0, 255
extern uint16_t g_colorWhite;   // 255, 255, 255
extern uint16_t g_colorBlack;   // 0
extern uint16_t g_colorRed;     // 255, 0, 0
extern uint16_t g_colorGrey;    // 128, 128, 128
extern uint16_t g_colorOrange;  // 255, 200, 0
extern uint16_t g_colorYellow;  // 255, 255, 0
// The dark green behind the control panel's texts and buttons (0, 20, 0),
// as 0x00BBGGRR and in the screen's format.
constexpr uint32_t kPanelBackRgb = 0x00001400;
extern uint16_t g_colorPanelBack;

// The 16-bit value of an 8-bit colour in the current screen format:
// (r >> red precision) << red shift | the same for green and blue.
inline uint16_t MakePixel16(int r, int g, int b)
{
    const PixelFormat& f = g_pixelFormat;
    return static_cast<uint16_t>((((uint32_t)(r & 255) >> f.red.precision) << f.red.shift) |
                                 (((uint32_t)(g & 255) >> f.green.precision) << f.green.shift) |
                                 (((uint32_t)(b & 255) >> f.blue.precision) << f.blue.shift));
}

// The 8-bit value of one channel of a 16-bit pixel (the channel's bits
// moved to the top of the byte; the low bits the format lacks are 0).
inline int PixelChannel8(uint16_t pixel, const PixelChannel& c)
{
    return static_cast<int>(((pixel & c.mask) >> c.shift) << c.precision) & 255;
}

// The stored form of a colour: a 16-bit pixel as red + green x 256 +
// blue x 65536, each channel through PixelChannel8.
inline int32_t PixelToRgb32(uint16_t pixel)
{
    const PixelFormat& f = g_pixelFormat;
    return PixelChannel8(pixel, f.red) | (PixelChannel8(pixel, f.green) << 8) |
           (PixelChannel8(pixel, f.blue) << 16);
}

// The stored form back to a pixel of the current format.
inline uint16_t Rgb32ToPixel(int32_t rgb)
{
    return MakePixel16(rgb & 255, (rgb >> 8) & 255, (rgb >> 16) & 255);
}

// The relative luminance (0 to 1, the sRGB weighting of the linear
// channels) of a colour in the stored order (red + green x 256 + blue x
// 65536).
double RelativeLuminance(uint32_t rgb32);

// Text written in a side's or a player's colour over a black shadow or
// outline reads when its colour is light enough: a colour darker than this
// luminance is mixed towards white in sixteenths until it reaches it, so
// that a dark colour gives a light text of its own hue (black gives a
// light grey).  Same stored order.
constexpr double kMinTextLuminance = 0.3;
uint32_t TextColourOnDark(uint32_t rgb32);

// Palette entry flag: the colour is transparent (sprites skip it).
constexpr uint8_t PAL_TRANSPARENT = 8;

struct PalEntry {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t flags = 0;
};

class CPal : public CObject {
    DECLARE_SERIAL(CPal)
public:
    CPal();  // all zero

    // Recomputes all 256 pixels; does nothing while any channel mask is 0.
    void RebuildPixels();
    // Clamps the index and channels to 0-255, stores them (flags kept),
    // recomputes that pixel; returns the index used.
    int SetEntry(int index, int red, int green, int blue);
    // 256 red-green-blue triples; flags become 0; pixels rebuilt.
    void SetRgbTable(const uint8_t* rgb768);
    // Takes the 256-colour palette of a PCX file (name containing ".PCX",
    // any case).  Returns false, palette unchanged, otherwise or when the
    // file cannot be read.
    bool LoadFromPcx(const std::string& fileName);
    // Ors `flags` into every entry within Manhattan distance < distance of
    // (r, g, b); true when any matched.
    bool MarkNearColours(uint8_t flags, int red, int green, int blue, int distance);
    // Moves every entry whose hue is within `tolerance` of the key colour's
    // hue to the same offset around the new colour; true when any changed.
    bool ShiftMatchingColours(int newRed, int newGreen, int newBlue, int keyRed, int keyGreen,
                              int keyBlue, int tolerance);
    // Adds (dh, ds, dv) to every entry in HSV; a colour never turns fully
    // black (its formerly non-zero channels stay at 8 at least).
    void ShiftAllColours(int hueOffset, int saturationOffset, int valueOffset);
    // The 1024 entry bytes; loaded only when g_archiveVersion is 1.
    void Serialize(CArchive& ar) override;

    const PalEntry& Entry(int index) const { return m_entries[index & 255]; }
    uint16_t Pixel(int index) const { return m_pixels[index & 255]; }

    PalEntry m_entries[256];
    uint16_t m_pixels[256];
};

// Fills g_pixelFormat and the named colours from the display's channel
// masks and rebuilds the palette's pixels (palette may be null).
void BuildPixelTables(CPal* palette, uint32_t redMask, uint32_t greenMask, uint32_t blueMask);

// Hue in degrees (0-359, -1 for greys), saturation and value 0-255.
void RgbToHsv(int red, int green, int blue, int* hue, int* saturation, int* value);
void HsvToRgb(int hue, int saturation, int value, int* red, int* green, int* blue);
