// Drawing into a locked 16-bit surface.
//
// CDraw16::Lock publishes the surface's memory, size, pitch and a clip
// rectangle in the one global g_drawState; everything that draws (lines,
// rectangles, circles, polygons here; sprites, animations and FLIC frames
// elsewhere) writes straight into those pixels.  Screens narrow the clip
// rectangle (inclusive bounds) in g_drawState before they draw.  CDraw16
// holds nothing itself: all its operations are static and any number of
// instances share the state.  Colours are 16-bit pixels in the display's
// format (engine/palette.h); -1 means "not drawn" where stated.
#pragma once

#include <cstdint>
#include <string>

#include "platform/display.h"
#include "platform/text.h"

struct DrawState {
    uint16_t* surface = nullptr;  // null when nothing is locked
    int width = 0;
    int height = 0;
    int pitch = 0;                // pixels between rows
    int clipLeft = 0;             // clip rectangle, all bounds inclusive
    int clipTop = 0;
    int clipRight = -1;
    int clipBottom = -1;
    int* rowOffsets = nullptr;    // row y starts at surface + rowOffsets[y]
};

extern DrawState g_drawState;

// Most vertices FillPolygon fills; larger polygons get their outline only.
constexpr int kMaxPolygonVertices = 256;

class CDraw16 {
public:
    // Locks the whole surface and publishes it with the clip rectangle
    // covering it.  0 when the surface was lost (it is restored, the lock
    // still fails this time), on any other lock error and for a surface
    // that is not 16 bits per pixel; 1 when locked.  Waits while the
    // surface answers "still drawing".
    static int Lock(plat::Surface* surface);
    // Unlocks; returns the surface's answer.  The state's surface is null after.
    static int Unlock(plat::Surface* surface);
    // Rebuilds the row table when the geometry changed; clip = whole
    // surface.  0 when the table cannot be allocated (or the size is bad).
    static int SetSurface(int width, int height, int pitch);
    // Frees the row table (at exit).
    static void FreeRowTable();

    // Cohen-Sutherland against the clip rectangle: 0 when the line lies
    // wholly outside, else 1 with the end points moved onto the rectangle.
    static int ClipLine(int& x1, int& y1, int& x2, int& y2);
    // Solid and half-blended lines, end points inclusive.  The end points
    // must be inside the surface: clip first.
    static void DrawLine(int x1, int y1, int x2, int y2, uint16_t colour);
    static void BlendLine(int x1, int y1, int x2, int y2, uint16_t colour);
    // Clips, then draws (false when wholly outside).
    static bool DrawClippedLine(int x1, int y1, int x2, int y2, uint16_t colour);
    // One pixel, unclipped.
    static void PutPixel(int x, int y, uint16_t colour);
    // Rectangles, clipped; nothing when width or height is not positive.
    static void FillRect(int x, int y, int width, int height, uint16_t colour);
    static void BlendFillRect(int x, int y, int width, int height, uint16_t colour);
    static void FrameRect(int x, int y, int width, int height, uint16_t colour);
    // Filled (fill != -1) and/or outlined (outline != -1) circle, clipped;
    // nothing when the radius is below 1.
    static void DrawCircle(int centreX, int centreY, int radius, int outline, int fill);
    // Polygon of count vertices given as x, y pairs; filled (fill != -1,
    // at most kMaxPolygonVertices vertices) and/or outlined (outline != -1),
    // clipped.  Returns 0 when the fill was refused for too many vertices
    // (the outline is still drawn), else 1.
    static int FillPolygon(int count, const int* vertices, int outline, int fill);

    // Writes text through a device context of a surface (the surface must
    // not be locked): font, colour 0x00BBGGRR, transparent flag, else opaque
    // on the background colour, alignment flags (plat::TA_*).  The previous
    // font is restored.  Returns the width of the whole text in pixels.
    static int DrawText(plat::DC* dc, plat::Font* font, int x, int y, const std::string& text,
                        uint32_t colour, int transparent, uint32_t bkColour, unsigned align);
};

// A font of the given face and character height (the height as the caller
// gives it: negative for character height), width 0, weight 700 when bold
// else 400.  Delete with plat::DeleteFont.
plat::Font* CreateGameFont(const std::string& faceName, int height, bool bold, bool italic,
                           bool underline);
