// An 8-bit palettised drawing surface for making the default art, the game
// palette it draws with, and a contact-sheet writer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace datagen {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

// 256 colours, stored as 768 bytes (red, green, blue) for the writers.
struct Palette {
    std::array<uint8_t, 768> bytes{};
    void Set(int index, Rgb c);
    Rgb Get(int index) const;
    // The entry closest to `c` among [first, last].
    int Nearest(Rgb c, int first = 1, int last = 255) const;
    const uint8_t* data() const { return bytes.data(); }
};

// The shared palette of the interface art and effects.  Ranges are ramps from
// dark to light, so shading is index arithmetic.
namespace pal {
constexpr int kKey = 0;          // black; the transparent key of frames
constexpr int kGrey = 1;         // 1..16 greys, dark to light
constexpr int kGreen = 17;       // 17..32 interface greens
constexpr int kRed = 33;         // 33..48
constexpr int kOrange = 49;      // 49..64 (fire)
constexpr int kYellow = 65;      // 65..80
constexpr int kBlue = 81;        // 81..96
constexpr int kSteel = 97;       // 97..112 blue-grey metal
constexpr int kBrown = 113;      // 113..128
constexpr int kMagenta = 129;    // 129..144 (player colour in unit art)
constexpr int kCyan = 145;       // 145..160
constexpr int kFlesh = 161;      // 161..176
constexpr int kOlive = 177;      // 177..192
constexpr int kPurple = 193;     // 193..208
constexpr int kWhite = 255;
constexpr int kRamp = 16;
}  // namespace pal
const Palette& GamePalette();

class Canvas {
public:
    Canvas(int width, int height, uint8_t fill = 0);
    int width() const { return m_w; }
    int height() const { return m_h; }
    uint8_t* data() { return m_px.data(); }
    const uint8_t* data() const { return m_px.data(); }
    uint8_t At(int x, int y) const;
    void Put(int x, int y, uint8_t c);
    void Fill(uint8_t c);
    void Rect(int x0, int y0, int x1, int y1, uint8_t c);        // filled, inclusive
    void Frame(int x0, int y0, int x1, int y1, uint8_t c);       // outline, inclusive
    void Line(int x0, int y0, int x1, int y1, uint8_t c);
    void ThickLine(int x0, int y0, int x1, int y1, int thickness, uint8_t c);
    void Circle(int cx, int cy, int r, uint8_t c);               // outline
    void Disc(int cx, int cy, int r, uint8_t c);                 // filled
    void Polygon(const std::vector<std::array<int, 2>>& points, uint8_t c);   // filled (even-odd)
    // Vertical ramp: rows from colour index `top` to `bottom` (same ramp).
    void Gradient(int x0, int y0, int x1, int y1, int top, int bottom);
    // Bevelled plate of a ramp (light upper-left edge, dark lower-right).
    void Plate(int x0, int y0, int x1, int y1, int rampBase, int level);
    // Copies `src` with colour 0 transparent.
    void Blit(const Canvas& src, int x, int y);
    // Text in the bold sans-serif font installed with the system (size in
    // pixels); returns false when no font could be loaded.  Centred on cx.
    bool Text(const std::string& text, int cx, int baselineY, int pixelSize, uint8_t colour, uint8_t shadow = 0);

private:
    int m_w, m_h;
    std::vector<uint8_t> m_px;
};

// The colour most of the samples of a pixel show (the first of equals);
// used when a picture is sampled several times a pixel.
int MostCommonColour(const int* colours, int count);

// Writes the frames as an FLC file in the game palette (the palette with
// the first frame); false, with a line on stderr, when it cannot be written.
bool WriteFlcFile(const std::string& path, const std::vector<Canvas>& frames, int delayMs);
// The frame laid over plain ground, the way it will be seen (for sheets).
Canvas OnGround(const Canvas& frame);
// Creates the folder (and its parents); false, with a line on stderr, when
// it cannot be made.
bool MakeDataFolder(const std::string& dir);
// Appends a sheet row of a directional animation over ground: frame 0 of
// each of the `directions`, then the other frames of the east one (6),
// padded to a whole row of `columns`.
void AddDirectionalRow(std::vector<Canvas>& sheet, const std::vector<Canvas>& frames, int directions,
                       int framesPerDirection, int columns);

// Writes a PNG of the canvases laid out in a grid, each with its palette,
// for looking at a family of assets at once.
struct SheetItem {
    const Canvas* canvas;
    const Palette* palette;
};
bool WriteContactSheet(const std::string& path, const std::vector<SheetItem>& items, int columns);

}  // namespace datagen
