// Periodic timers.
//
// A timer calls its callback every period on a thread of its own.  Stop()
// never returns while the callback is running on another thread, so whatever
// the callback touches may be freed afterwards; called from inside the
// callback it only marks the timer stopped (no self-join), and the callback
// is not called again.
//
// Tests switch to manual timers: they never fire by themselves, only when
// FireManualTimers() is called, on the caller's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace plat {

class PeriodicTimer {
public:
    using Callback = std::function<void()>;
    virtual ~PeriodicTimer() = default;
    // Starts calling `callback` every `periodMs` (at least 1); a running
    // timer is stopped first.  False when no timer could be started.
    virtual bool Start(uint32_t periodMs, Callback callback) = 0;
    virtual void Stop() = 0;
    virtual bool IsRunning() const = 0;
};

// A thread timer, or a manual one while manual timers are in use.
std::unique_ptr<PeriodicTimer> CreatePeriodicTimer();

void UseManualTimers(bool manual);
bool IsManualTimers();
// Calls every running manual timer's callback once; returns how many ran.
int FireManualTimers();
// Number of manual timers currently running.
int RunningManualTimers();

}  // namespace plat
