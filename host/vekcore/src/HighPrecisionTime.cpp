/*
 * Serves ticks from either the steady clock or a process-wide manual nanosecond counter, and an
 * atomic flag chooses between them on each call. Both values are atomics, so a test may switch or
 * move the clock from another thread. The manual count keeps its value while the flag is off.
 */
#include "vekcore/HighPrecisionTime.h"

#include <atomic>
#include <chrono>
#include <limits>

namespace vekcore::utility {
namespace {

std::atomic<bool> sManualClock{false};
std::atomic<std::uint64_t> sManualNanos{0};

std::uint64_t SteadyNanos()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

}  // namespace

std::uint64_t HighPrecisionTime::GetTickCount()
{
    const std::uint64_t nanos = sManualClock.load() ? sManualNanos.load() : SteadyNanos();
    // Integer division drops the remainder: 250 ns reads as 2 ticks.
    return nanos / NanosPerTick;
}

std::uint64_t HighPrecisionTime::ConvertToNanos(std::uint64_t ticks)
{
    constexpr std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() / NanosPerTick;
    return ticks > limit ? std::numeric_limits<std::uint64_t>::max() : ticks * NanosPerTick;
}

void HighPrecisionTime::UseManualClock(bool manual)
{
    sManualClock.store(manual);
}

void HighPrecisionTime::SetManualNanos(std::uint64_t nanos)
{
    sManualNanos.store(nanos);
}

void HighPrecisionTime::AdvanceManualNanos(std::uint64_t nanos)
{
    sManualNanos.fetch_add(nanos);
}

}  // namespace vekcore::utility
