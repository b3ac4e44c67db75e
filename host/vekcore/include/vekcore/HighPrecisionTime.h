#pragma once

#include <cstdint>

#include "vekcore/Export.h"

namespace vekcore::utility {

// A monotonic clock in ticks of 100 ns.
//
// For tests and the simulator the clock can be switched, for the whole process, to a
// manual one that moves only when told to; the plug-in imports this same library, so it
// sees the same manual time.
class VEKCORE_API HighPrecisionTime {
public:
    static constexpr std::uint64_t NanosPerTick = 100;

    static std::uint64_t GetTickCount();
    // Nanoseconds in `ticks` (saturates instead of wrapping).
    static std::uint64_t ConvertToNanos(std::uint64_t ticks);

    // Test control. false returns to the steady system clock.
    static void UseManualClock(bool manual);
    static void SetManualNanos(std::uint64_t nanos);
    static void AdvanceManualNanos(std::uint64_t nanos);
};

}  // namespace vekcore::utility
