/*
 * Runs the program's event loop on one shared LoopState, which the public functions change under
 * its mutex. RunAppLoop clears the quit state and repeats RunAppStep, which drains waiting events
 * through NextEvent and Dispatch and then makes one idle call or waits. Dispatch maps pointer
 * positions, sends close events to the close handler and passes the rest to the event hook.
 * Quitting is only a flag that RunAppStep checks between events and after idle calls, so whatever
 * is running finishes first.
 */
#include "platform/app.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/clock.h"
#include "platform/display.h"

namespace plat {

namespace {

enum class Backend { Automatic, Headless, Real };

struct LoopState {
    std::mutex mutex;
    Backend backend = Backend::Automatic;
    EventHook hook;
    std::function<void()> closeHandler;
    std::deque<SDL_Event> posted;   // headless queue; close requests in either backend
    bool closeRequested = false;
    bool quit = false;
    int exitCode = 0;
    long idleCount = 0;
    // Cleared when the idle handler returns false or is empty, and set again by the next event.
    bool idling = true;
};

LoopState& Loop()
{
    static LoopState state;
    return state;
}

// A choice made through UseHeadlessApp wins. Otherwise the variable must be exactly "1"; "10" or
// "true" does not count.
bool Headless()
{
    LoopState& s = Loop();
    if (s.backend != Backend::Automatic)
        return s.backend == Backend::Headless;
    const char* h = std::getenv("GRIMVAST_HEADLESS");
    return h && std::strcmp(h, "1") == 0;
}

bool IsCloseEvent(const SDL_Event& e)
{
    return e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE);
}

void HandleClose()
{
    // The handler is copied under the lock and called after its release. The mutex is not
    // recursive, so a handler that calls PostQuit or SetCloseHandler would otherwise deadlock.
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> lock(Loop().mutex);
        handler = Loop().closeHandler;
    }
    if (handler)
        handler();
    else
        PostQuit(0);
}

// An uncovered or resized window shows its picture again at once, also
// while the game waits for input and draws nothing new.
bool IsRepaintEvent(const SDL_Event& e)
{
    return e.type == SDL_WINDOWEVENT &&
           (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_RESIZED ||
            e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESTORED);
}

// Pointer events arrive in the window's coordinates; the game reads them
// in the picture's, through the scaling the display shows it with.
SDL_Event ToPicture(const SDL_Event& e)
{
    Display* display = Display::Current();
    if (!display)
        return e;
    // Only the position is mapped; the relative motion fields keep the window's units.
    SDL_Event out = e;
    switch (e.type) {
    case SDL_MOUSEMOTION:
        display->WindowToPicture(e.motion.x, e.motion.y, &out.motion.x, &out.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        display->WindowToPicture(e.button.x, e.button.y, &out.button.x, &out.button.y);
        break;
    default:
        break;
    }
    return out;
}

void Dispatch(const SDL_Event& windowEvent)
{
    const SDL_Event e = ToPicture(windowEvent);
    if (IsCloseEvent(e)) {
        HandleClose();
        return;
    }
    // Repaint events are not used up here: after the redraw they still go to the hook.
    if (IsRepaintEvent(e)) {
        if (Display* display = Display::Current())
            display->PresentNow();
    }
    EventHook hook;
    {
        std::lock_guard<std::mutex> lock(Loop().mutex);
        hook = Loop().hook;
    }
    if (hook)
        hook(e);
}

// Takes the next waiting event: posted ones first, then SDL's queue.
bool NextEvent(SDL_Event& e, bool headless)
{
    {
        std::lock_guard<std::mutex> lock(Loop().mutex);
        LoopState& s = Loop();
        // A close request overtakes events posted before it. Being a flag, several requests made
        // before this point give one SDL_QUIT.
        if (s.closeRequested) {
            s.closeRequested = false;
            std::memset(&e, 0, sizeof e);
            e.type = SDL_QUIT;
            return true;
        }
        if (!s.posted.empty()) {
            e = s.posted.front();
            s.posted.pop_front();
            return true;
        }
    }
    return !headless && SDL_PollEvent(&e) == 1;
}

bool AnythingPosted()
{
    std::lock_guard<std::mutex> lock(Loop().mutex);
    return Loop().closeRequested || !Loop().posted.empty();
}

}  // namespace

void SetEventHook(EventHook hook)
{
    std::lock_guard<std::mutex> lock(Loop().mutex);
    Loop().hook = std::move(hook);
}

EventHook GetEventHook()
{
    std::lock_guard<std::mutex> lock(Loop().mutex);
    return Loop().hook;
}

void SetCloseHandler(std::function<void()> handler)
{
    std::lock_guard<std::mutex> lock(Loop().mutex);
    Loop().closeHandler = std::move(handler);
}

void RequestClose()
{
    std::lock_guard<std::mutex> lock(Loop().mutex);
    Loop().closeRequested = true;
}

void PostQuit(int exitCode)
{
    std::lock_guard<std::mutex> lock(Loop().mutex);
    Loop().quit = true;
    Loop().exitCode = exitCode;
}

bool QuitPosted()
{
    std::lock_guard<std::mutex> lock(Loop().mutex);
    return Loop().quit;
}

void PostAppEvent(const SDL_Event& event)
{
    std::lock_guard<std::mutex> lock(Loop().mutex);
    Loop().posted.push_back(event);
}

void UseHeadlessApp(bool headless)
{
    std::lock_guard<std::mutex> lock(Loop().mutex);
    Loop().backend = headless ? Backend::Headless : Backend::Real;
}

bool IsHeadlessApp()
{
    return Headless();
}

void WaitForEventOrTimeout(int ms)
{
    // Posted events live outside SDL's queue, so SDL's wait below would sleep although one is
    // ready.
    if (ms <= 0 || IsManualClock() || AnythingPosted())
        return;
    if (Headless()) {
        SleepMs(uint32_t(ms));
        return;
    }
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        SDL_InitSubSystem(SDL_INIT_EVENTS);
    SDL_WaitEventTimeout(nullptr, ms);
}

bool RunAppStep(const IdleHandler& idle)
{
    const bool headless = Headless();
    if (!headless && !SDL_WasInit(SDL_INIT_EVENTS))
        SDL_InitSubSystem(SDL_INIT_EVENTS);
    LoopState& s = Loop();

    SDL_Event e;
    bool any = false;
    // The quit flag is tested before each event is taken, so after a hook calls PostQuit the
    // remaining events stay queued.
    while (!QuitPosted() && NextEvent(e, headless)) {
        any = true;
        Dispatch(e);
    }
    if (QuitPosted())
        return false;
    // If idle(0) and idle(1) ran and the second returned false, the next event makes the count
    // start again at idle(0).
    if (any) {
        s.idleCount = 0;
        s.idling = true;
    }
    if (s.idling) {
        if (!idle || !idle(s.idleCount++))
            s.idling = false;
        return !QuitPosted();
    }
    if (headless)
        return AnythingPosted();   // nothing else could ever wake the loop
    // A quit or posted event does not enter SDL's queue and cannot end this wait; the 50 ms limit
    // bounds how long it goes unnoticed.
    SDL_WaitEventTimeout(nullptr, 50);
    return true;
}

// The hook, the close handler and the chosen backend survive the reset.
void ResetAppLoop()
{
    std::lock_guard<std::mutex> lock(Loop().mutex);
    LoopState& s = Loop();
    s.quit = false;
    s.exitCode = 0;
    s.closeRequested = false;
    s.posted.clear();
    s.idleCount = 0;
    s.idling = true;
}

int RunAppLoop(const IdleHandler& idle)
{
    {
        // Unlike ResetAppLoop, this keeps posted events and a pending close request, so events
        // queued before the start are still handled.
        std::lock_guard<std::mutex> lock(Loop().mutex);
        Loop().quit = false;
        Loop().exitCode = 0;
        Loop().idleCount = 0;
        Loop().idling = true;
    }
    while (RunAppStep(idle)) {
    }
    std::lock_guard<std::mutex> lock(Loop().mutex);
    return Loop().exitCode;
}

}  // namespace plat
