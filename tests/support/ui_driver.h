// Drives the front end's modal dialogs from a test: a script of steps that
// the dialogs' own loops run one per pass, posting real mouse and key
// events into the application queue and waiting on virtual time (the
// manual clock advances with every pass).  A script that runs out while a
// dialog is still open fails the test and ends the dialogs, so that a
// broken screen never hangs the test.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "frontend/ui.h"
#include "platform/display.h"

// A headless display with a primary surface that the dialogs draw on.
class UiScreen {
public:
    UiScreen();
    ~UiScreen();
    plat::Surface* Surface() const { return m_primary; }
    uint32_t Pixel(int x, int y) const { return m_primary->PixelRgb(x, y); }

private:
    std::unique_ptr<plat::Display> m_display;
    plat::Surface* m_primary = nullptr;
};

// Posts a pointer event at screen pixels into the application's queue, as
// the window system delivers it: SDL_MOUSEMOTION, or the left button's
// SDL_MOUSEBUTTONDOWN or SDL_MOUSEBUTTONUP.  A click is a move there, a
// press and a release.
void PostMouse(uint32_t type, int x, int y);
void PostClick(int x, int y);

class UiDriver {
public:
    UiDriver();
    ~UiDriver();
    UiDriver(const UiDriver&) = delete;
    UiDriver& operator=(const UiDriver&) = delete;

    // Pointer events at screen pixels.
    UiDriver& Move(int x, int y);
    UiDriver& Press(int x, int y);
    UiDriver& Release(int x, int y);
    UiDriver& ClickAt(int x, int y);
    // Moves to the centre of the innermost dialog's control `id`, presses
    // and releases there.  Fails the test when there is no such control.
    UiDriver& Click(int id);
    // Clicks row `row` of the innermost dialog's list box `id` (a row in view).
    UiDriver& ClickRow(int id, int row);
    UiDriver& Key(int sdlKey, uint16_t mod = 0);
    // Text input (UTF-8), as the window system delivers typed characters.
    UiDriver& Type(const std::string& utf8);
    // Lets `ms` of virtual time pass.
    UiDriver& Wait(uint32_t ms);
    // Waits until `ready` holds (fails the test after `timeoutMs`).
    UiDriver& Until(std::function<bool()> ready, uint32_t timeoutMs = 20000, std::string what = "condition");
    UiDriver& Do(std::function<void()> action);

    // Steps not yet run.
    size_t Pending() const { return m_steps.size(); }
    // Virtual ms the loops may idle after the script before the dialogs are
    // ended as failed.
    uint32_t m_graceMs = 5000;

private:
    using Step = std::function<bool()>;   // true when done
    UiDriver& Add(Step step);
    void Pass();
    std::deque<Step> m_steps;
    bool m_stepStarted = false;
    uint32_t m_stepStart = 0;
    uint32_t m_idleSince = 0;
    bool m_idle = false;
};
