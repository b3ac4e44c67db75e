/*
 * Runs allocator, clock and contract-report code on several threads at once and checks that the
 * results add up as if the threads had run in turn. RunTogether starts every thread first and only
 * then lets them run their bodies, so the bodies overlap as much as possible. The allocator tests
 * keep each thread's blocks marked with a byte of its own, and hand strings to a thread other than
 * the one that made them. The clock and report tests sum each thread's work into one expected
 * total.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "vekcore/Debug.h"
#include "vekcore/HighPrecisionTime.h"
#include "vekcore/SmallBlockAllocator.h"

using vekcore::utility::HighPrecisionTime;
using vekcore::utility::SmallBlockAllocator;
using vekcore::utility::UTF8String;

namespace {

constexpr int kThreads = 4;

// Runs body(threadIndex) on kThreads threads released together.
template <typename Body>
void RunTogether(Body body)
{
    // The threads spin on this flag until every thread has been launched, so that no body gets a
    // head start.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            body(t);
        });
    }
    go.store(true);
    for (std::thread& thread : threads) {
        thread.join();
    }
}

}  // namespace

TEST(SmallBlockAllocatorThreads, BlocksStayPrivateToTheirThreadWhileOthersAllocateAndRelease)
{
    std::atomic<int> corrupted{0};
    RunTogether([&](int t) {
        struct Held {
            unsigned char* p;
            std::size_t bytes;
        };
        std::vector<Held> held;
        // Each thread has its own seed and steps it with a linear congruential update, so its
        // sizes and choices repeat from run to run but differ between threads.
        std::uint32_t seed = 12345u + static_cast<std::uint32_t>(t);
        const auto mark = static_cast<unsigned char>(0x40 + t);
        for (int round = 0; round < 20000; ++round) {
            seed = seed * 1664525u + 1013904223u;
            const std::size_t bytes = (seed >> 8) % 300;
            // Allocates while fewer than 64 blocks are held and a seed bit is clear, and otherwise
            // releases one; sizes run from 0 to 299 bytes.
            if (held.size() < 64 && ((seed >> 20) & 1) == 0) {
                auto* p = static_cast<unsigned char*>(SmallBlockAllocator::Allocate(bytes));
                std::memset(p, mark, bytes);
                held.push_back({p, bytes});
            } else if (!held.empty()) {
                const std::size_t index = (seed >> 4) % held.size();
                const Held h = held[index];
                for (std::size_t i = 0; i < h.bytes; ++i) {
                    // Any byte other than this thread's mark means that another thread's
                    // allocation reached into this block.
                    if (h.p[i] != mark) {
                        ++corrupted;
                        break;
                    }
                }
                SmallBlockAllocator::Dispose(h.p, h.bytes);
                // Moves the last entry into the freed slot so that removal takes constant time;
                // the order of held blocks does not matter.
                held[index] = held.back();
                held.pop_back();
            }
        }
        for (const Held& h : held) {
            SmallBlockAllocator::Dispose(h.p, h.bytes);
        }
    });
    EXPECT_EQ(corrupted.load(), 0);
}

TEST(SmallBlockAllocatorThreads, StringsMadeOnOneThreadCanBeReleasedOnAnother)
{
    // Each inner vector is filled by one thread in the first run and cleared by one other thread
    // in the second, so no vector is touched by two threads at once.
    std::vector<std::vector<UTF8String>> made(kThreads);
    RunTogether([&](int t) {
        for (int i = 0; i < 2000; ++i) {
            made[t].push_back(UTF8String(static_cast<std::size_t>(i % 200), static_cast<char>('a' + t)));
        }
    });
    // Each thread releases the strings another one made.
    RunTogether([&](int t) { made[(t + 1) % kThreads].clear(); });
    for (const auto& strings : made) {
        EXPECT_TRUE(strings.empty());
    }
}

TEST(ManualClockThreads, AdvancesFromSeveralThreadsAddUp)
{
    HighPrecisionTime::UseManualClock(true);
    HighPrecisionTime::SetManualNanos(0);
    RunTogether([](int) {
        for (int i = 0; i < 10000; ++i) {
            HighPrecisionTime::AdvanceManualNanos(100);
            (void)HighPrecisionTime::GetTickCount();
        }
    });
    // Four threads each advance the clock 10000 times by 100 ns, which is one tick, so the total
    // is 40000 ticks; a lost update would show as fewer.
    EXPECT_EQ(HighPrecisionTime::GetTickCount(), static_cast<std::uint64_t>(kThreads) * 10000u);
    HighPrecisionTime::UseManualClock(false);
}

TEST(ContractReportThreads, ReportsFromSeveralThreadsAreAllRecorded)
{
    vekcore::debug::TakeContractReports();
    RunTogether([](int t) {
        for (int i = 0; i < 100; ++i) {
            vekcore::debug::BreakAfterContractDialog("x", "file", "function", t * 1000 + i);
        }
    });
    EXPECT_EQ(vekcore::debug::TakeContractReports().size(), static_cast<std::size_t>(kThreads) * 100u);
}
