// The application loop: pumps events, and while none are waiting calls the
// idle handler with a count that rises until an event arrives; when the
// handler returns false the loop waits for the next event instead.  A close
// request (window closed, RequestClose) goes to the close handler, which
// normally ends the loop with PostQuit; without one the loop ends at once.
// The headless variant (tests, GRIMVAST_HEADLESS=1) sees only events posted
// with PostAppEvent and ends when idle returns false with nothing queued.
#pragma once

#include <functional>

#include <SDL.h>

namespace plat {

// Receives every event the loop takes from the queue, apart from close
// requests; pointer positions are in the 640x480 picture's pixels (mapped
// from the window through the display's scaling; above the picture, over
// the test mode's menu strip, y is negative).
using EventHook = std::function<void(const SDL_Event&)>;
// Idle processing: true asks for more idle calls, false waits for an event.
using IdleHandler = std::function<bool(long idleCount)>;

void SetEventHook(EventHook hook);
// The hook installed now (a nested loop saves it and puts it back).
EventHook GetEventHook();
void SetCloseHandler(std::function<void()> handler);

// Queues a close request, processed by the loop like the window being closed.
void RequestClose();
// Ends the loop after the current step with this exit code.
void PostQuit(int exitCode);
bool QuitPosted();
// Queues an event for the loop (either backend).
void PostAppEvent(const SDL_Event& event);

// Chooses the backend explicitly (otherwise GRIMVAST_HEADLESS=1 selects headless).
void UseHeadlessApp(bool headless);
bool IsHeadlessApp();

// Sleeps until an event is waiting or `ms` milliseconds have passed,
// whichever comes first (the event stays queued).  The headless backend
// just sleeps; under a manual clock, whose time only the test moves, it
// returns at once.
void WaitForEventOrTimeout(int ms);

// One step: every waiting event, then (queue empty) one idle call or, after
// idle said false, a short wait.  False once the loop is over.
bool RunAppStep(const IdleHandler& idle);
// Steps until the loop is over; returns the exit code.  Clears the quit state
// first, so the loop can run again (tests).
int RunAppLoop(const IdleHandler& idle);
// The loop as a program starts it: no quit or close request, no queued
// events, idle calls wanted.  For tests that run the game's loop step by
// step, one game after another in one process.
void ResetAppLoop();

}  // namespace plat
