/*
 * Tests the manual mode of HighPrecisionTime and its conversion from ticks to nanoseconds. A test
 * using the manual clock sets the time with SetManualNanos, moves it with AdvanceManualNanos and
 * reads it with GetTickCount. The fixture switches back to the system clock after each test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "vekcore/HighPrecisionTime.h"

using vekcore::utility::HighPrecisionTime;

namespace {

// The clock mode is process-wide; every test leaves it on the system clock.
class HighPrecisionTimeTest : public testing::Test {
protected:
    void TearDown() override { HighPrecisionTime::UseManualClock(false); }
};

}  // namespace

TEST_F(HighPrecisionTimeTest, TheManualClockMovesOnlyWhenDriven)
{
    HighPrecisionTime::UseManualClock(true);
    HighPrecisionTime::SetManualNanos(5'000'000'000);
    const std::uint64_t start = HighPrecisionTime::GetTickCount();
    // A tick is 100 ns here: 5,000,000,000 ns reads as 50,000,000 ticks.
    EXPECT_EQ(start, 50'000'000u);
    EXPECT_EQ(HighPrecisionTime::GetTickCount(), start);

    HighPrecisionTime::AdvanceManualNanos(29'000'000);  // 29 ms, as between two jog messages
    const std::uint64_t later = HighPrecisionTime::GetTickCount();
    EXPECT_EQ(HighPrecisionTime::ConvertToNanos(later - start), 29'000'000u);
    EXPECT_DOUBLE_EQ(static_cast<double>(HighPrecisionTime::ConvertToNanos(later)) / 1e6, 5029.0);

    HighPrecisionTime::AdvanceManualNanos(99);  // below one tick
    EXPECT_EQ(HighPrecisionTime::GetTickCount(), later);
}

TEST_F(HighPrecisionTimeTest, TheSystemClockNeverGoesBackwardsAfterLeavingManualMode)
{
    HighPrecisionTime::UseManualClock(true);
    HighPrecisionTime::SetManualNanos(0);
    HighPrecisionTime::UseManualClock(false);
    std::uint64_t previous = HighPrecisionTime::GetTickCount();
    // Back on the system clock, the count is nonzero and reads never decrease, whatever the manual
    // time was set to.
    EXPECT_GT(previous, 0u);
    for (int i = 0; i < 1000; ++i) {
        const std::uint64_t now = HighPrecisionTime::GetTickCount();
        ASSERT_GE(now, previous);
        previous = now;
    }
}

TEST(HighPrecisionTime, ConvertToNanosSaturatesInsteadOfWrapping)
{
    EXPECT_EQ(HighPrecisionTime::ConvertToNanos(0), 0u);
    EXPECT_EQ(HighPrecisionTime::ConvertToNanos(7), 700u);
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(HighPrecisionTime::ConvertToNanos(max / 100), (max / 100) * 100);
    // max/100 ticks times 100 still fits in 64 bits; one tick more would overflow, so the result
    // is pinned at the maximum.
    EXPECT_EQ(HighPrecisionTime::ConvertToNanos(max / 100 + 1), max);
    EXPECT_EQ(HighPrecisionTime::ConvertToNanos(max), max);
}
