/*
 * Feeds synthetic pointer and key events to the X server over a connection separate from SDL's, so
 * Open has to succeed before any event is sent. Pointer calls turn a picture point into a
 * root-window point in ScreenPoint, while key calls turn symbols into key codes. Clicks, drags and
 * typing are all built from Move, Button and KeyCode, each of which flushes what it sent.
 */
#include "support/x_input.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <thread>

#include "frontend/ui.h"
#include "frontend/ui_controls.h"
#include "platform/display.h"

namespace {

Display* Dpy(void* p) { return static_cast<Display*>(p); }

// The X window of the game's display, 0 when there is none.
::Window GameWindow()
{
    plat::Display* display = plat::Display::Current();
    if (!display) return 0;
    auto* window = static_cast<SDL_Window*>(display->NativeWindow());
    if (!window) return 0;
    SDL_SysWMinfo info;
    // SDL reads the version from the struct to learn which layout the caller was built with, so it
    // must be filled in before the query.
    SDL_VERSION(&info.version);
    // The x11 member of the info union holds a window only under the X11 driver.
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

XInput::~XInput()
{
    if (m_display) XCloseDisplay(Dpy(m_display));
}

bool XInput::Open(std::string* why)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        *why = "cannot open the X display";
        return false;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d, &event, &error, &major, &minor)) {
        // m_display is still null here, so the destructor would not close this connection.
        XCloseDisplay(d);
        *why = "the X server has no test extension";
        return false;
    }
    m_display = d;
    return true;
}

bool XInput::ScreenPoint(int x, int y, int* sx, int* sy) const
{
    plat::Display* display = plat::Display::Current();
    const ::Window window = GameWindow();
    if (!display || !window || !m_display) return false;
    int wx = x, wy = y;
    display->PictureToWindow(x, y, &wx, &wy);
    ::Window child = 0;
    // Fake motion takes root-window coordinates, so the window's own position is added here. The
    // child result is required by Xlib but not used.
    return XTranslateCoordinates(Dpy(m_display), window, DefaultRootWindow(Dpy(m_display)), wx, wy, sx, sy,
                                 &child) != 0;
}

// Xlib buffers requests on the client side; without a flush an event could stay there unsent.
void XInput::Flush() { XFlush(Dpy(m_display)); }

void XInput::Move(int x, int y)
{
    int sx = 0, sy = 0;
    if (!ScreenPoint(x, y, &sx, &sy)) return;
    // Screen -1 means the screen the pointer is already on.
    XTestFakeMotionEvent(Dpy(m_display), -1, sx, sy, CurrentTime);
    Flush();
}

void XInput::Button(int button, bool down)
{
    XTestFakeButtonEvent(Dpy(m_display), static_cast<unsigned>(button), down ? True : False, CurrentTime);
    Flush();
}

void XInput::Click(int x, int y, int button)
{
    Move(x, y);
    Button(button, true);
    Button(button, false);
}

void XInput::DoubleClick(int x, int y)
{
    Click(x, y);
    Click(x, y);
}

void XInput::Drag(int x0, int y0, int x1, int y1, int button)
{
    Move(x0, y0);
    Button(button, true);
    constexpr int kSteps = 8;
    // Multiplying before dividing makes the last step land exactly on the end point: from 100 to
    // 180 the moves go to 110, 120 and so on up to 180, over about 120 ms.
    for (int i = 1; i <= kSteps; ++i) {
        Pause(15);
        Move(x0 + (x1 - x0) * i / kSteps, y0 + (y1 - y0) * i / kSteps);
    }
    Button(button, false);
}

void XInput::KeyCode(unsigned code, bool down)
{
    // Code 0 is Xlib's answer for a symbol that no key carries.
    if (code == 0) return;
    XTestFakeKeyEvent(Dpy(m_display), code, down ? True : False, CurrentTime);
    Flush();
}

void XInput::KeyDown(const char* keysym)
{
    KeyCode(XKeysymToKeycode(Dpy(m_display), XStringToKeysym(keysym)), true);
}

void XInput::KeyUp(const char* keysym)
{
    KeyCode(XKeysymToKeycode(Dpy(m_display), XStringToKeysym(keysym)), false);
}

void XInput::Key(const char* keysym)
{
    KeyDown(keysym);
    KeyUp(keysym);
}

void XInput::Type(const std::string& text)
{
    Display* d = Dpy(m_display);
    const unsigned shift = XKeysymToKeycode(d, XK_Shift_L);
    for (unsigned char c : text) {
        // Printable ASCII characters have key symbols equal to their codes; newline does not and
        // is mapped to Return.
        const KeySym sym = c == '\n' ? XK_Return : c == ' ' ? XK_space : static_cast<KeySym>(c);
        const unsigned code = XKeysymToKeycode(d, sym);
        if (code == 0) continue;
        // The key's unshifted symbol tells whether Shift is needed.
        const bool shifted = XkbKeycodeToKeysym(d, static_cast<::KeyCode>(code), 0, 0) != sym;
        // On a usual layout 'A' shares a key whose unshifted symbol is 'a', so Shift is held
        // around the stroke.
        if (shifted) KeyCode(shift, true);
        KeyCode(code, true);
        KeyCode(code, false);
        if (shifted) KeyCode(shift, false);
    }
}

void XInput::ClickControl(ui::Dialog* d, int id)
{
    const plat::Rect r = d->Item(id)->WindowRect();
    Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

void XInput::ClickRow(ui::Dialog* d, int id, int row)
{
    auto* list = dynamic_cast<ui::ListBoxControl*>(d->Item(id));
    const plat::Rect r = list->WindowRect();
    // Aims at the middle of the row, counted from 0 at the list's top edge: row 2 with 16-pixel
    // items is clicked 40 below it.
    Click((r.left + r.right) / 2, r.top + row * list->ItemHeight() + list->ItemHeight() / 2);
}
