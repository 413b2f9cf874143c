// Input as a player gives it: pointer moves, button presses and key strokes
// sent through the X server's test extension, so that they arrive at the
// game's window by the same road as a real mouse and keyboard (the window
// system, SDL's event queue, the game's scaling of the picture).  Points are
// points of the 640x480 picture, mapped to the window as the open display
// shows it and then to the screen.
//
// Each call sends its events and flushes them; the game sees them at its
// next pump.  Nothing waits for the game to react.
#pragma once

#include <string>

namespace ui {
class Dialog;
}

class XInput {
public:
    XInput() = default;
    ~XInput();
    XInput(const XInput&) = delete;
    XInput& operator=(const XInput&) = delete;

    // Opens its own connection to $DISPLAY and checks the test extension;
    // false with the reason in *why.
    bool Open(std::string* why);

    // A pointer move to the picture point (x, y) of the game's window.
    void Move(int x, int y);
    // A move, then a press and release of the button (1 left, 3 right).
    void Click(int x, int y, int button = 1);
    // Two clicks in quick succession at one point.
    void DoubleClick(int x, int y);
    // A press at (x0, y0), moves in steps to (x1, y1), a release there.
    void Drag(int x0, int y0, int x1, int y1, int button = 1);
    // Presses or releases a key by its X key symbol name ("Shift_L", "Return").
    void KeyDown(const char* keysym);
    void KeyUp(const char* keysym);
    // A press and release of a named key.
    void Key(const char* keysym);
    // Plain text (ASCII), each character as its key, shifted where needed.
    void Type(const std::string& text);

    // A click in the middle of a dialog's control, and on a list box's row.
    void ClickControl(ui::Dialog* d, int id);
    void ClickRow(ui::Dialog* d, int id, int row);

private:
    bool ScreenPoint(int x, int y, int* sx, int* sy) const;
    void Button(int button, bool down);
    void KeyCode(unsigned code, bool down);
    void Flush();

    void* m_display = nullptr;   // Display*
};
