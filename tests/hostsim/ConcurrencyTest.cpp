// Host operations from several MIDI driver threads at once, while the host thread changes the
// session and delivers notifications to the surface.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "TestSupport.h"

namespace hostsim::test {
namespace {

using HostConcurrency = FakePluginTest;

// Four driver threads each run 300 rounds of mixer calls through their own PluginSide. Tracks are
// picked as (t*300+i)%16, so the threads spread over all 16 tracks. Meanwhile the host thread
// renames tracks, sets the time display, delivers notifications and ticks until done is set.
TEST_F(HostConcurrency, DriverThreadCallsAreAllRecordedWhileTheHostThreadDelivers) {
    Session& session = host.GetSession();
    std::vector<OrvexTrackId> tracks;
    for (int i = 0; i < 16; ++i) tracks.push_back(session.AddTrack(u"T"));
    OrvexInstanceData instance = plugin->NewInstance();
    plugin->CreateSurface(instance);

    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    std::atomic<bool> done{false};
    std::vector<std::thread> drivers;
    for (int t = 0; t < kThreads; ++t) {
        drivers.emplace_back([&, t] {
            PluginSide side(host);
            for (int i = 0; i < kRounds; ++i) {
                const OrvexTrackId track = tracks[static_cast<std::size_t>((t * kRounds + i) % 16)];
                side.mixer->SetVolume(side.mixerRef, track, -1.0f * static_cast<float>(i % 60));
                side.mixer->SetTrackState(side.mixerRef, track, kOrvexTrackStateMute, static_cast<OrvexBool>(i & 1));
                OrvexString name = nullptr;
                if (side.mixer->GetTrackName(side.mixerRef, track, 6, &name) == errNone) side.TakeString(name);
                side.mixer->MoveBank(side.mixerRef, (i & 1) != 0 ? 1 : -1);
            }
        });
    }
    // Joining off the main thread lets the main loop keep delivering while drivers run; done is
    // set only after every driver has joined.
    std::thread finisher([&] {
        for (auto& d : drivers) d.join();
        done = true;
    });
    std::size_t delivered = 0;
    int ticks = 0;
    while (!done) {
        session.SetTimeDisplay(3, u"42");
        session.RenameTrack(tracks[static_cast<std::size_t>(ticks % 16)], u"R");
        delivered += host.DeliverNotifications();
        host.UpdateTick();
        ++ticks;
    }
    finisher.join();
    // A final delivery after the loop drains what the last rounds queued, so none may remain
    // pending.
    delivered += host.DeliverNotifications(1000);

    // 4 × 300 = 1200 for each counted mixer entry: every call from every thread was recorded once,
    // none lost.
    EXPECT_EQ(static_cast<std::size_t>(kThreads * kRounds), host.CountCalls("mixer", 14));
    EXPECT_EQ(static_cast<std::size_t>(kThreads * kRounds), host.CountCalls("mixer", 19));
    EXPECT_EQ(0u, host.PendingNotifications());
    EXPECT_GT(delivered, 0u);
    // Each probe event carries its thread; every surface call must come on the test's main thread.
    for (const auto& e : probe->Take()) {
        ASSERT_EQ(std::this_thread::get_id(), e.thread) << e.text << " reached the surface off the host thread";
    }
}

} // namespace
} // namespace hostsim::test
