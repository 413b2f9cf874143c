// Message boxes and the warning beep.  The real backend shows the box inside
// the game's window through the presenter the front end installs (its loop
// keeps the window painted while the box waits), else SDL's message box; the
// headless one logs the text and answers from a script (default: the box's
// first button).  Without an explicit choice the boxes are headless
// when GRIMVAST_HEADLESS=1 or when there is no display; a box that cannot be
// shown is written to stderr and answered with its first button.  Scripted
// answers are used first whatever the backend.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct SDL_Window;

namespace plat {

// Box types (button sets and icons), as the game passes them.
enum : unsigned {
    MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5,
    MB_ICONHAND = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30, MB_ICONASTERISK = 0x40,
    MB_ICONERROR = MB_ICONHAND, MB_ICONWARNING = MB_ICONEXCLAMATION, MB_ICONINFORMATION = MB_ICONASTERISK,
};
// Buttons pressed.
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// Shows the text (Windows-1252) and returns the button pressed.
int MessageBox(const std::string& text, const std::string& caption, unsigned type);
void MessageBeep(unsigned type);
// True when the last box could not be shown and was written to standard
// error instead (so that a caller need not write it there again).
bool LastMessageBoxWentToConsole();

// The buttons of a box type, left to right; the one Escape (or closing the
// box) gives; a button's label.
std::vector<int> MessageBoxButtons(unsigned type);
int MessageBoxEscapeButton(unsigned type);
const char* MessageBoxButtonLabel(int button);

// Shows a box inside the game's own window and returns the button pressed,
// or 0 when it cannot show one now (no screen yet); SDL's box is used then.
// A box asked for while the presenter runs goes to SDL's box.
using MessageBoxPresenter = std::function<int(const std::string& text, const std::string& caption, unsigned type)>;
void SetMessageBoxPresenter(MessageBoxPresenter presenter);

// Headless control, for tests and for runs without a display.
void UseHeadlessMessageBoxes(bool headless);
// True when boxes are answered without being shown (explicit choice, or
// GRIMVAST_HEADLESS=1, or no display).
bool MessageBoxesHeadless();
void PushMessageBoxAnswer(int button);        // answers are used first in, first out
const std::vector<std::string>& MessageBoxLog(); // every text shown, in order
void ClearMessageBoxLog();                    // also resets the beep count
void ClearMessageBoxAnswers();                // drops answers not yet used
int BeepCount();
// The window real boxes are shown over (null: none).
void SetMessageBoxParent(SDL_Window* window);

}  // namespace plat
