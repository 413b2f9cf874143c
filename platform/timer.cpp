/*
 * Provides two kinds of timer behind one interface, picked at creation by a global flag. The
 * threaded kind sleeps on a condition variable until its next deadline or a stop request. Timer
 * and thread share a reference-counted state, so either may end first. The manual kind has no
 * thread; its states are listed in a global registry of weak pointers, which the firing function
 * walks. Callbacks are invoked only after the locks taken around them are released.
 */
#include "platform/timer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace plat {

namespace {

// State shared between a thread timer and its thread, so that a timer
// destroyed from inside its own callback leaves the thread something valid
// to finish with.
struct ThreadState {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
};

// Set once by each timer thread to its own state and null on other threads. Comparing it with
// m_lastState tells whether a call comes from inside that timer's callback.
thread_local const ThreadState* t_currentTimer = nullptr;

class ThreadTimer final : public PeriodicTimer {
public:
    ~ThreadTimer() override
    {
        Stop();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_thread.joinable())
            m_thread.detach();   // destroyed by its own callback: the thread ends after it
    }

    bool Start(uint32_t periodMs, Callback callback) override
    {
        Stop();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_thread.joinable()) {
            if (t_currentTimer == m_lastState.get())
                return false;   // restarting from inside the callback is not supported
            m_thread.join();
        }
        auto state = std::make_shared<ThreadState>();
        const auto period = std::chrono::milliseconds(std::max<uint32_t>(periodMs, 1));
        try {
            // The thread captures the shared state and the callback but not the timer object, so
            // it can finish after the timer is gone.
            m_thread = std::thread([state, period, cb = std::move(callback)] {
                t_currentTimer = state.get();
                auto next = std::chrono::steady_clock::now() + period;
                std::unique_lock<std::mutex> lock(state->mutex);
                while (!state->stop) {
                    // True means a stop was requested, false that the deadline passed. The
                    // predicate also absorbs spurious wake-ups.
                    if (state->wake.wait_until(lock, next, [&] { return state->stop; }))
                        break;
                    // The mutex is not recursive. Were it held here, a callback that stops its own
                    // timer would deadlock.
                    lock.unlock();
                    cb();
                    lock.lock();
                    // Counting from the last deadline avoids drift. With period 10 and deadline
                    // 100, a callback ending at 105 is followed at 110; one ending at 135 is
                    // followed at once, then at 145.
                    next += period;
                    const auto now = std::chrono::steady_clock::now();
                    if (next < now)
                        next = now;   // late: skip the missed periods
                }
            });
        } catch (...) {
            return false;
        }
        m_state = state;
        m_lastState = state;
        return true;
    }

    void Stop() override
    {
        // The thread is moved out and joined after m_mutex is released. A callback that is still
        // running may call IsRunning or Stop, which need that mutex.
        std::thread joinMe;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_state) {
                {
                    // Changing the flag under the state's mutex keeps the notification from
                    // falling between the thread's check and its sleep.
                    std::lock_guard<std::mutex> stateLock(m_state->mutex);
                    m_state->stop = true;
                }
                m_state->wake.notify_all();
                m_state.reset();
            }
            // From inside the callback the thread cannot be joined; it ends
            // when the callback returns and is joined by a later Stop, Start
            // or the destructor.
            if (m_thread.joinable() && t_currentTimer != m_lastState.get())
                joinMe = std::move(m_thread);
        }
        if (joinMe.joinable())
            joinMe.join();
    }

    bool IsRunning() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_state != nullptr;
    }

private:
    mutable std::mutex m_mutex;
    std::thread m_thread;
    std::shared_ptr<ThreadState> m_state;       // null once stopped
    std::shared_ptr<ThreadState> m_lastState;   // of the thread in m_thread
};

struct ManualState {
    bool running = false;
    PeriodicTimer::Callback callback;
};

std::mutex g_manualMutex;
std::vector<std::weak_ptr<ManualState>> g_manualTimers;
std::atomic<bool> g_useManual{false};

class ManualTimer final : public PeriodicTimer {
public:
    ManualTimer() : m_state(std::make_shared<ManualState>())
    {
        std::lock_guard<std::mutex> lock(g_manualMutex);
        g_manualTimers.push_back(m_state);
    }
    ~ManualTimer() override
    {
        std::lock_guard<std::mutex> lock(g_manualMutex);
        // FireManualTimers may still hold this state in its snapshot. Clearing the flag keeps a
        // timer destroyed by an earlier callback from firing later in that pass.
        m_state->running = false;
        g_manualTimers.erase(std::remove_if(g_manualTimers.begin(), g_manualTimers.end(),
                                            [&](const std::weak_ptr<ManualState>& w) {
                                                auto p = w.lock();
                                                return !p || p == m_state;
                                            }),
                             g_manualTimers.end());
    }
    bool Start(uint32_t, Callback callback) override
    {
        std::lock_guard<std::mutex> lock(g_manualMutex);
        m_state->callback = std::move(callback);
        m_state->running = true;
        return true;
    }
    void Stop() override
    {
        std::lock_guard<std::mutex> lock(g_manualMutex);
        m_state->running = false;
    }
    bool IsRunning() const override
    {
        std::lock_guard<std::mutex> lock(g_manualMutex);
        return m_state->running;
    }

private:
    std::shared_ptr<ManualState> m_state;
};

}  // namespace

std::unique_ptr<PeriodicTimer> CreatePeriodicTimer()
{
    // The flag matters only here, so switching it leaves existing timers as they are.
    if (g_useManual)
        return std::make_unique<ManualTimer>();
    return std::make_unique<ThreadTimer>();
}

void UseManualTimers(bool manual) { g_useManual = manual; }

bool IsManualTimers() { return g_useManual; }

int FireManualTimers()
{
    // Strong references are collected first because callbacks may create or destroy timers, which
    // changes the registry. A timer created during the pass waits for the next one.
    std::vector<std::shared_ptr<ManualState>> timers;
    {
        std::lock_guard<std::mutex> lock(g_manualMutex);
        for (auto& w : g_manualTimers)
            if (auto p = w.lock())
                timers.push_back(p);
    }
    int fired = 0;
    for (auto& t : timers) {
        PeriodicTimer::Callback cb;
        {
            std::lock_guard<std::mutex> lock(g_manualMutex);
            // Checked again for each timer, as an earlier callback may have stopped it.
            if (!t->running)
                continue;
            cb = t->callback;   // a copy: the callback may stop or restart its timer
        }
        cb();
        ++fired;
    }
    return fired;
}

int RunningManualTimers()
{
    std::lock_guard<std::mutex> lock(g_manualMutex);
    int n = 0;
    for (auto& w : g_manualTimers)
        if (auto p = w.lock())
            n += p->running ? 1 : 0;
    return n;
}

}  // namespace plat
