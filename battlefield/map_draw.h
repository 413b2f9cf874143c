// Helpers shared by the grid's drawing operations (terrain and minimaps).
#pragma once

#include <algorithm>

#include "engine/draw16.h"

namespace mapdraw {

// Clip rectangle of g_drawState, saved limited to the surface and put back
// when the drawing operation ends.
class SavedClip {
public:
    SavedClip()
        : m_left(std::max(g_drawState.clipLeft, 0)),
          m_top(std::max(g_drawState.clipTop, 0)),
          m_right(std::min(g_drawState.clipRight, g_drawState.width - 1)),
          m_bottom(std::min(g_drawState.clipBottom, g_drawState.height - 1))
    {
    }
    ~SavedClip()
    {
        g_drawState.clipLeft = m_left;
        g_drawState.clipTop = m_top;
        g_drawState.clipRight = m_right;
        g_drawState.clipBottom = m_bottom;
    }
    SavedClip(const SavedClip&) = delete;
    SavedClip& operator=(const SavedClip&) = delete;

private:
    int m_left, m_top, m_right, m_bottom;
};

// Inclusive clip rectangle limited to the surface.
inline void SetClip(int left, int top, int right, int bottom)
{
    g_drawState.clipLeft = std::max(left, 0);
    g_drawState.clipTop = std::max(top, 0);
    g_drawState.clipRight = std::min(right, g_drawState.width - 1);
    g_drawState.clipBottom = std::min(bottom, g_drawState.height - 1);
}

}  // namespace mapdraw
