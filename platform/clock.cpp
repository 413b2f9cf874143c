#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace plat {

namespace {

// The real clock starts here, well away from 0, which the game reads as "unset".
constexpr uint32_t kRealClockStart = 0x00100000;

std::atomic<bool> g_manual{false};
std::atomic<uint32_t> g_manualTicks{0};

const std::chrono::steady_clock::time_point& ProcessStart()
{
    static const auto start = std::chrono::steady_clock::now();
    return start;
}

// Taken at start-up so that the first reading is not delayed into the game.
const bool g_startTaken = (ProcessStart(), true);

}  // namespace

uint32_t GetTickCount()
{
    if (g_manual.load(std::memory_order_acquire))
        return g_manualTicks.load(std::memory_order_acquire);
    const auto elapsed = std::chrono::steady_clock::now() - ProcessStart();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    // Wraps at 2^32 like the system's tick count.
    return kRealClockStart + static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

void UseManualClock(uint32_t start)
{
    g_manualTicks.store(start, std::memory_order_release);
    g_manual.store(true, std::memory_order_release);
}

void AdvanceManualClock(uint32_t ms)
{
    g_manualTicks.fetch_add(ms, std::memory_order_acq_rel);   // wraps
}

void UseRealClock()
{
    g_manual.store(false, std::memory_order_release);
}

bool IsManualClock()
{
    return g_manual.load(std::memory_order_acquire);
}

void SleepMs(uint32_t ms)
{
    if (IsManualClock()) {
        AdvanceManualClock(ms);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace plat
