/*
 * Plays a queue of scripted steps from the ui idle hook, at most one step a call, and turns them
 * into SDL events for the application queue. The script methods only queue closures, so a control
 * id is looked up in whichever dialog is active when its step runs. A step that returns false
 * stays at the front and is tried again on the next pass. Waits and timeouts count from the step's
 * first try, not from when it was queued.
 */
#include "ui_driver.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "frontend/ui_controls.h"
#include "platform/app.h"
#include "platform/clock.h"

UiScreen::UiScreen()
{
    plat::DisplayOptions options;
    options.backend = plat::DisplayBackend::Headless;
    m_display = plat::Display::Create(options);
    if (m_display) {
        m_display->SetDisplayMode(640, 480, 16);
        m_display->CreatePrimarySurface(0, &m_primary);
    }
    ui::SetScreenSurface(m_primary);
}

UiScreen::~UiScreen()
{
    // The ui lets go of the surface before the display releases it, and the display goes last
    // because the release needs it.
    ui::SetScreenSurface(nullptr);
    if (m_display && m_primary) m_display->ReleaseSurface(m_primary);
    m_display.reset();
}

UiDriver::UiDriver()
{
    plat::UseHeadlessApp(true);
    ui::SetIdleHook([this] { Pass(); });
}

// The hook captures this, so it has to be removed before the driver is gone.
UiDriver::~UiDriver() { ui::SetIdleHook(nullptr); }

UiDriver& UiDriver::Add(Step step)
{
    m_steps.push_back(std::move(step));
    return *this;
}

void PostMouse(uint32_t type, int x, int y)
{
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
    }
    plat::PostAppEvent(e);
}

void PostClick(int x, int y)
{
    PostMouse(SDL_MOUSEMOTION, x, y);
    PostMouse(SDL_MOUSEBUTTONDOWN, x, y);
    PostMouse(SDL_MOUSEBUTTONUP, x, y);
}

UiDriver& UiDriver::Move(int x, int y)
{
    return Add([x, y] { PostMouse(SDL_MOUSEMOTION, x, y); return true; });
}

UiDriver& UiDriver::Press(int x, int y)
{
    return Add([x, y] { PostMouse(SDL_MOUSEBUTTONDOWN, x, y); return true; });
}

UiDriver& UiDriver::Release(int x, int y)
{
    return Add([x, y] { PostMouse(SDL_MOUSEBUTTONUP, x, y); return true; });
}

UiDriver& UiDriver::ClickAt(int x, int y)
{
    return Add([x, y] {
        PostClick(x, y);
        return true;
    });
}

UiDriver& UiDriver::Click(int id)
{
    return Add([id] {
        ui::Dialog* top = ui::Dialog::Active();
        ui::Window* w = top ? top->Item(id) : nullptr;
        if (!w) {
            // Returning true drops the failed step, so the failure is reported once and the script
            // goes on instead of retrying on every pass.
            ADD_FAILURE() << "no control " << id << " in the active dialog";
            return true;
        }
        const plat::Rect r = w->WindowRect();
        PostClick((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        return true;
    });
}

UiDriver& UiDriver::ClickRow(int id, int row)
{
    return Add([id, row] {
        ui::Dialog* top = ui::Dialog::Active();
        auto* list = top ? dynamic_cast<ui::ListBoxControl*>(top->Item(id)) : nullptr;
        if (!list || row < list->TopIndex() || row >= list->Count()) {
            ADD_FAILURE() << "no row " << row << " in list " << id << " of the active dialog";
            return true;
        }
        const plat::Rect r = list->WindowRect();
        const int x = (r.left + r.right) / 2;
        // Rows are placed relative to the first one in view: with top index 2 and item height 16,
        // row 4 is clicked 2 * 16 + 8 = 40 pixels below the list's top.
        PostClick(x, r.top + (row - list->TopIndex()) * list->ItemHeight() + list->ItemHeight() / 2);
        return true;
    });
}

UiDriver& UiDriver::Key(int sdlKey, uint16_t mod)
{
    return Add([sdlKey, mod] {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = sdlKey;
        e.key.keysym.mod = mod;
        plat::PostAppEvent(e);
        return true;
    });
}

UiDriver& UiDriver::Type(const std::string& utf8)
{
    return Add([utf8] {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        // Text longer than the event's fixed buffer is cut to fit, terminator included.
        std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8.c_str());
        plat::PostAppEvent(e);
        return true;
    });
}

UiDriver& UiDriver::Wait(uint32_t ms)
{
    return Add([this, ms] { return plat::GetTickCount() - m_stepStart >= ms; });
}

UiDriver& UiDriver::Until(std::function<bool()> ready, uint32_t timeoutMs, std::string what)
{
    return Add([this, ready, timeoutMs, what] {
        // The condition is tested before the deadline, so one that comes true on the last pass
        // still succeeds. A timeout also finishes the step, and the steps after it still run.
        if (ready()) return true;
        if (plat::GetTickCount() - m_stepStart >= timeoutMs) {
            ADD_FAILURE() << "timed out waiting for " << what;
            return true;
        }
        return false;
    });
}

UiDriver& UiDriver::Do(std::function<void()> action)
{
    return Add([action] { action(); return true; });
}

void UiDriver::Pass()
{
    const uint32_t now = plat::GetTickCount();
    if (m_steps.empty()) {
        if (!m_idle) {
            m_idle = true;
            m_idleSince = now;
        }
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // it gives 32.
        if (now - m_idleSince >= m_graceMs) {
            ADD_FAILURE() << "script ended with a dialog still open";
            for (ui::Dialog* d : ui::Dialog::Stack()) d->EndDialog(-2);
        }
        return;
    }
    // A step queued after the script ran dry ends the idle period, so the next one gets the full
    // grace time.
    m_idle = false;
    if (!m_stepStarted) {
        m_stepStarted = true;
        m_stepStart = now;
    }
    if (m_steps.front()()) {
        m_steps.pop_front();
        m_stepStarted = false;
    }
}
