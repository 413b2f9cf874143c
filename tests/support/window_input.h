// Input for window tests that drive the game through its own event queue:
// clicks and typing pushed as SDL events, at points of the 640x480 picture
// mapped to the window through the open display's scaling (a full-screen
// window shows the picture scaled and with bars, so picture and window
// points differ).
#pragma once

namespace ui {
class Dialog;
}

// A pointer move to, then a left press and release at, the picture point
// (x, y).
void PushClick(int x, int y);
// Typed text, as the keyboard's text input would deliver it.
void PushText(const char* text);
// A click in the middle of a dialog's control.
void ClickControl(ui::Dialog* d, int id);
// A click on a list box's visible row.
void ClickRow(ui::Dialog* d, int id, int row);
// Whether the dialog is there and shows the control.
bool Shown(ui::Dialog* d, int id);
