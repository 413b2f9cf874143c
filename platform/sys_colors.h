// The desktop's system colours (the host's colour scheme): the colours that
// dialogs and their controls are drawn with when they do not choose their
// own.  One process-wide table that starts at the usual desktop defaults;
// the game recolours a few elements while it runs and puts them back at exit.
// Colours are 0x00BBGGRR.
#pragma once

#include <cstdint>

namespace plat {

enum SysColorIndex : int {
    COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_ACTIVECAPTION = 2, COLOR_INACTIVECAPTION = 3,
    COLOR_MENU = 4, COLOR_WINDOW = 5, COLOR_WINDOWFRAME = 6, COLOR_MENUTEXT = 7, COLOR_WINDOWTEXT = 8,
    COLOR_CAPTIONTEXT = 9, COLOR_ACTIVEBORDER = 10, COLOR_INACTIVEBORDER = 11, COLOR_APPWORKSPACE = 12,
    COLOR_HIGHLIGHT = 13, COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNFACE = 15, COLOR_BTNSHADOW = 16,
    COLOR_GRAYTEXT = 17, COLOR_BTNTEXT = 18, COLOR_INACTIVECAPTIONTEXT = 19, COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21, COLOR_3DLIGHT = 22, COLOR_INFOTEXT = 23, COLOR_INFOBK = 24,
    kSysColorCount = 25,
};

constexpr uint32_t Rgb(int r, int g, int b)
{
    return static_cast<uint32_t>(r & 255) | static_cast<uint32_t>(g & 255) << 8 |
           static_cast<uint32_t>(b & 255) << 16;
}

// The colour of an element; 0 for an index out of range.
uint32_t GetSysColor(int index);
// Sets `count` elements; false (nothing changed) when an index is out of
// range or an array is null with a positive count.
bool SetSysColors(int count, const int* elements, const uint32_t* colors);
// Back to the desktop defaults (tests).
void ResetSysColors();

}  // namespace plat
