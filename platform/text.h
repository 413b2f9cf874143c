// Fonts and text output into 16-bit surfaces (FreeType).
//
// A device context (DC) draws text into 16-bit pixels the way the game
// expects of a window-system DC: select a font, set the text colour
// (0x00BBGGRR), the background mode (transparent or opaque with a
// background colour) and the alignment, measure and write text.
//
// Face names map to font files:
//   "Arial"                        -> Liberation Sans (same metrics)
//   "Small Fonts", "MS Sans Serif" -> DejaVu Sans
//   a face added with AddFontResource (by its family name and by its file
//   name up to the first ".")      -> that file
//   anything else                  -> Liberation Sans
// Bold and italic use the family's bold / italic files where they exist,
// else an emboldened / slanted outline.  Glyphs are rendered with
// FreeType's own light auto-hinter and 8-bit coverage, which is blended
// into the surface; results do not depend on the fonts' bytecode hinting.
// Text is 8-bit, Windows-1252.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/display.h"

namespace plat {

class Font;

struct TextSize {
    int cx = 0;
    int cy = 0;
};

struct TextMetrics {
    int height = 0;   // ascent + descent
    int ascent = 0;
    int descent = 0;
    int aveCharWidth = 0;
    int maxCharWidth = 0;
};

// Background modes.
enum : int { TRANSPARENT = 1, OPAQUE = 2 };
// Text alignment: one horizontal or-ed with one vertical flag.
enum : unsigned {
    TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6,
    TA_TOP = 0, TA_BOTTOM = 8, TA_BASELINE = 24,
};
// Font weights.
enum : int { FW_NORMAL = 400, FW_BOLD = 700 };

// Makes the faces of a TrueType/OpenType file (host path) available by
// family name and by file name up to the first ".".  Returns the number of
// faces added, 0 when the file cannot be read as a font.
int AddFontResource(const std::string& hostPath);
// Forgets a file added with AddFontResource; false when it was not added.
// Fonts created from it keep working.
bool RemoveFontResource(const std::string& hostPath);

// A font: height < 0 is the character (em) height in pixels, height > 0 the
// cell height (ascent + descent), 0 a default of 12 pixels.  width is
// ignored (0 = natural width); weight >= 600 is bold.  Never null: an
// unknown face falls back to the default font.  When no font file can be
// found at all the font draws nothing and measures 0.
Font* CreateFont(int height, int width, int weight, bool italic, bool underline, bool strikeOut,
                 const std::string& faceName);
void DeleteFont(Font* font);
// The file a face name maps to (empty when none is found); for tests.
std::string FontFileForFace(const std::string& faceName, bool bold, bool italic);

// Converts 0x00BBGGRR to a 16-bit pixel of the given format.
uint16_t ColorRefToPixel(uint32_t colorRef, const SurfacePixelFormat& format);

class DC {
public:
    // Text into a surface (normally through Surface::GetDC).
    explicit DC(Surface* surface);
    // Text into any 16-bit pixel buffer of the given format.
    DC(void* pixels, int width, int height, int pitchBytes, const SurfacePixelFormat& format);
    DC(const DC&) = delete;
    DC& operator=(const DC&) = delete;
    ~DC();

    // Selects a font (null: the default font); returns the previous one
    // (null when the default was selected).
    Font* SelectFont(Font* font);
    Font* SelectedFont() const { return m_font; }
    // Each returns the previous value.
    uint32_t SetTextColor(uint32_t colorRef);
    uint32_t SetBkColor(uint32_t colorRef);
    int SetBkMode(int mode);
    unsigned SetTextAlign(unsigned flags);
    uint32_t GetTextColor() const { return m_textColor; }
    uint32_t GetBkColor() const { return m_bkColor; }
    int GetBkMode() const { return m_bkMode; }
    unsigned GetTextAlign() const { return m_align; }

    // Width (sum of advances) and cell height of the text in the selected font.
    TextSize GetTextExtent(std::string_view text) const;
    bool GetTextMetrics(TextMetrics* metrics) const;
    // Writes the text with its reference point at (x, y) as the alignment
    // says.  Opaque mode fills the text's box (extent at the aligned
    // position) with the background colour first.  Nothing is drawn outside
    // that box or outside the buffer.  False when there is nothing to draw on.
    bool TextOut(int x, int y, std::string_view text);

    Surface* GetSurface() const { return m_surface; }

    // The rectangle (buffer coordinates) the text drawn through this DC
    // belongs to, such as the control or button it labels; the whole buffer
    // by default.  Text whose box leaves it is reported to the overflow
    // observer, if one is installed.
    void SetTextBounds(const Rect& bounds) { m_bounds = bounds; m_boundsSet = true; }
    void ClearTextBounds() { m_boundsSet = false; }

private:
    Surface* m_surface = nullptr;
    uint8_t* m_pixels = nullptr;
    int m_width = 0, m_height = 0, m_pitch = 0;
    SurfacePixelFormat m_format;
    Font* m_font = nullptr;
    uint32_t m_textColor = 0;          // black
    uint32_t m_bkColor = 0x00FFFFFF;   // white
    int m_bkMode = OPAQUE;
    unsigned m_align = TA_LEFT | TA_TOP;
    Rect m_bounds;
    bool m_boundsSet = false;
};

// Called for every text drawn whose box (extent at the aligned position)
// leaves the DC's text bounds, with both rectangles in the DC's buffer
// coordinates.  For checks over whole screens; null removes it.
using TextOverflowObserver = std::function<void(std::string_view text, const Rect& box, const Rect& bounds)>;
void SetTextOverflowObserver(TextOverflowObserver observer);

}  // namespace plat
