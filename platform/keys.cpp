/*
 * Turns SDL keyboard and text events into key messages with virtual-key codes. A key event is
 * translated to a code and a set of modifier bits, and the modifiers of a press are kept in a
 * table until the release of the same code reads and clears them. That table is shared by all
 * calls and has no lock, so events must be passed in one at a time and in the order they arrived.
 */
#include "platform/keys.h"

#include <SDL.h>

#include "platform/codepage.h"

namespace plat {

int VirtualKeyFromSdl(int32_t sdlKey)
{
    if (sdlKey >= SDLK_a && sdlKey <= SDLK_z)
        return 'A' + (sdlKey - SDLK_a);
    if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9)
        return '0' + (sdlKey - SDLK_0);
    if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12)
        return VK_F1 + (sdlKey - SDLK_F1);
    // SDL places keypad 0 after keypad 9, while the virtual-key codes start with 0, so 0 has its
    // own case below.
    if (sdlKey >= SDLK_KP_1 && sdlKey <= SDLK_KP_9)
        return VK_NUMPAD0 + 1 + (sdlKey - SDLK_KP_1);
    switch (sdlKey) {
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_SLASH: return VK_OEM_2;
    default: return 0;
    }
}

namespace {
// The modifiers held when each key (by virtual-key code) went down, until
// it comes up.
unsigned g_pressMods[256] = {};
}  // namespace

unsigned KeyModifiersFromSdl(unsigned sdlMods)
{
    // Each SDL mask covers the left and right key together.
    return ((sdlMods & KMOD_SHIFT) ? kKeyShift : 0u) | ((sdlMods & KMOD_CTRL) ? kKeyCtrl : 0u) |
           ((sdlMods & KMOD_ALT) ? kKeyAlt : 0u);
}

std::vector<KeyMessage> TranslateKeyEvent(const SDL_Event& event)
{
    std::vector<KeyMessage> out;
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const unsigned mods = KeyModifiersFromSdl(event.key.keysym.mod);
        const int vk = VirtualKeyFromSdl(event.key.keysym.sym);
        if (event.type == SDL_KEYUP) {
            if (vk) {
                out.push_back({KeyMessageKind::Up, vk, mods | g_pressMods[vk]});
                // Cleared after use, so that these modifiers do not carry over to a later release.
                g_pressMods[vk] = 0;
            }
            break;
        }
        if (vk) {
            // A repeat adds what is held now to what the first press held.
            g_pressMods[vk] = event.key.repeat ? (g_pressMods[vk] | mods) : mods;
            out.push_back({KeyMessageKind::Down, vk, mods});
        }
        // Text input carries no Backspace or Enter: they are characters of their own.
        if (vk == VK_BACK || vk == VK_RETURN) out.push_back({KeyMessageKind::Char, vk, mods});
        break;
    }
    case SDL_TEXTINPUT:
        for (char c : Utf8ToCp1252(event.text.text))
            out.push_back({KeyMessageKind::Char, static_cast<unsigned char>(c)});
        break;
    default:
        break;
    }
    return out;
}

}  // namespace plat
