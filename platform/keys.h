// Keyboard codes: the host's (SDL) key symbols translated to the Windows
// virtual-key codes the game's key handlers are written against.
#pragma once

#include <cstdint>
#include <vector>

#include <SDL.h>

namespace plat {

// Virtual-key codes the game reads.
enum VirtualKey : int {
    VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12,
    VK_PAUSE = 0x13, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23,
    VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_INSERT = 0x2D,
    VK_DELETE = 0x2E, VK_NUMPAD0 = 0x60, VK_F1 = 0x70, VK_F3 = 0x72, VK_F4 = 0x73, VK_F12 = 0x7B,
    VK_OEM_2 = 0xBF,   // the "/ ?" key
};

// The virtual-key code of an SDL key symbol (SDL_Keycode): letters as
// 'A'..'Z', digits as '0'..'9', keypad digits as VK_NUMPAD0..9, F1..F12,
// the arrows, editing and navigation keys, Tab, Return, Esc, Space, Pause,
// the "/" key and the Shift, Ctrl and Alt keys of either side.  0 for
// anything else.
int VirtualKeyFromSdl(int32_t sdlKey);

// What a keyboard message is: a key pressed (again for every repeat), a
// character typed, a key released.
enum class KeyMessageKind { Down, Char, Up };
// The modifier keys of a key message (KeyMessage::mods).
enum KeyModifier : unsigned { kKeyShift = 1, kKeyCtrl = 2, kKeyAlt = 4 };
struct KeyMessage {
    KeyMessageKind kind;
    int code;   // a virtual-key code, or for Char the character (Windows-1252)
    // Shift, Ctrl and Alt held with the key: those of the press's own
    // event for Down (and Backspace's and Enter's Char; typed text carries
    // none); for Up, those held when the key went down
    // or when it came up, so that a quick Ctrl+digit whose Ctrl is let go
    // a moment before the digit still reads as Ctrl+digit.
    unsigned mods = 0;
};

// The key messages of one SDL event, in the order the game's key handlers
// expect them: a key press (SDL_KEYDOWN, repeats included) gives Down, then
// for Backspace and Enter the characters 8 and 13; typed text
// (SDL_TEXTINPUT) gives one Char per character; a release gives Up.  SDL
// sends a key's press before its text and its release after, so the order
// down, character, up holds.  Keys without a virtual-key code give no Down
// or Up.  Each message carries its modifiers (KeyMessage::mods): a press
// remembers its own until its key's release.
std::vector<KeyMessage> TranslateKeyEvent(const SDL_Event& event);

// The KeyModifier bits of SDL's modifier state (SDL_Keymod).
unsigned KeyModifiersFromSdl(unsigned sdlMods);

}  // namespace plat
