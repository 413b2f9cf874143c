// Keyboard codes: the host's (SDL) key symbols translated to the Windows
// virtual-key codes the game's key handlers are written against.
#pragma once

#include <cstdint>

namespace plat {

// Virtual-key codes the game reads.
enum VirtualKey : int {
    VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12,
    VK_PAUSE = 0x13, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23,
    VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_INSERT = 0x2D,
    VK_DELETE = 0x2E, VK_NUMPAD0 = 0x60, VK_F1 = 0x70, VK_F12 = 0x7B,
};

// The virtual-key code of an SDL key symbol (SDL_Keycode): letters as
// 'A'..'Z', digits as '0'..'9', keypad digits as VK_NUMPAD0..9, F1..F12,
// the arrows, editing and navigation keys, Tab, Return, Esc, Space, Pause
// and the Shift, Ctrl and Alt keys of either side.  0 for anything else.
int VirtualKeyFromSdl(int32_t sdlKey);

}  // namespace plat
