/*
 * Keeps one process-wide colour array, copied from a constant default table and addressed by
 * bounds-checked index, with no lock around reads or writes.
 */
#include "platform/sys_colors.h"

#include <array>

namespace plat {

namespace {

// Entries stand in SysColorIndex order. A list that is too short still compiles, and the missing
// tail becomes 0.
constexpr std::array<uint32_t, kSysColorCount> kDefaults = {
    Rgb(200, 200, 200), Rgb(0, 128, 128),   Rgb(0, 0, 128),     Rgb(128, 128, 128), Rgb(192, 192, 192),
    Rgb(255, 255, 255), Rgb(0, 0, 0),       Rgb(0, 0, 0),       Rgb(0, 0, 0),       Rgb(255, 255, 255),
    Rgb(192, 192, 192), Rgb(192, 192, 192), Rgb(128, 128, 128), Rgb(0, 0, 128),     Rgb(255, 255, 255),
    Rgb(192, 192, 192), Rgb(128, 128, 128), Rgb(128, 128, 128), Rgb(0, 0, 0),       Rgb(192, 192, 192),
    Rgb(255, 255, 255), Rgb(0, 0, 0),       Rgb(224, 224, 224), Rgb(0, 0, 0),       Rgb(255, 255, 225),
};

std::array<uint32_t, kSysColorCount> g_colors = kDefaults;

}  // namespace

uint32_t GetSysColor(int index)
{
    return index >= 0 && index < kSysColorCount ? g_colors[index] : 0;
}

bool SetSysColors(int count, const int* elements, const uint32_t* colors)
{
    if (count <= 0)
        return count == 0;
    if (!elements || !colors)
        return false;
    // Checks the whole list before writing any of it, so a bad last index cannot leave half the
    // colours changed.
    for (int i = 0; i < count; ++i)
        if (elements[i] < 0 || elements[i] >= kSysColorCount)
            return false;
    for (int i = 0; i < count; ++i)
        g_colors[elements[i]] = colors[i];
    return true;
}

void ResetSysColors() { g_colors = kDefaults; }

}  // namespace plat
