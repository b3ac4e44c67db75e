// The host's side towards a surface: notifications queued from plug-in and test changes and
// delivered through the surface-side suites on the caller's thread; the update tick.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

namespace hostsim::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Twelve tracks plus one instance with a created surface, on top of the plug-in, probe and host of
// FakePluginTest.
class HostNotifications : public FakePluginTest {
protected:
    void SetUp() override {
        FakePluginTest::SetUp();
        for (int i = 0; i < 12; ++i) tracks.push_back(host.GetSession().AddTrack(u"Track " + Utf16(std::to_string(i))));
        instance = plugin->NewInstance();
        surface = plugin->CreateSurface(instance);
        ASSERT_EQ(errNone, surface.result);
        // Delivering and draining here clears what adding tracks and creating the surface caused,
        // so each test starts with an empty probe and delivery log.
        host.DeliverNotifications();
        probe->Take();
        host.TakeDeliveries();
    }

    Session& session() { return host.GetSession(); }

    std::vector<OrvexTrackId> tracks;
    OrvexInstanceData instance = nullptr;
    SurfaceInterfaces surface;
};

TEST_F(HostNotifications, ChangesByThePluginWaitForDeliveryAndArriveOnTheDeliveringThread) {
    // The plug-in moves the bank and selects from a MIDI driver thread.
    std::thread driver([&] {
        // Created inside the thread so that acquiring the suites and making the calls all happen
        // on the driver thread.
        PluginSide side(host);
        side.mixer->MoveBank(side.mixerRef, 8);
        side.mixer->SelectTrack(side.mixerRef, tracks[3]);
    });
    driver.join();
    EXPECT_THAT(probe->Take(), IsEmpty()) << "nothing reaches the surface before delivery";
    EXPECT_EQ(2u, host.PendingNotifications());

    // Returns the number delivered, and runs the surface calls on the calling thread, which the
    // loop checks against this thread's id.
    EXPECT_EQ(2u, host.DeliverNotifications());
    const auto events = probe->Take();
    // tracks[3] is the fourth track, so its id is 4.
    EXPECT_THAT(EventTexts(events), ElementsAre("SetFirstChannel(8)", "SelectionChanged(selected=4)"));
    for (const auto& e : events) EXPECT_EQ(std::this_thread::get_id(), e.thread) << e.text;
    for (const auto& d : host.TakeDeliveries()) EXPECT_EQ(errNone, d.result) << d.ToString();
}

TEST_F(HostNotifications, SessionChangesReachTheSurfaceAsTheMatchingCalls) {
    struct Case {
        const char* what;
        std::function<void(Session&)> change;
        std::vector<std::string> events;
    };
    const OrvexTrackId t = tracks[1];
    const std::vector<Case> cases = {
        {"rename", [&](Session& s) { s.RenameTrack(t, u"Bass"); }, {"TrackChanged(2, 0)"}},
        {"parameters", [&](Session& s) { s.SetParameters(t, 1, {{u"Pan", 0.5f, {}}}); }, {"TrackChanged(2, 4)"}},
        {"mute", [&](Session& s) { s.SetTrackState(t, 0, true); }, {"SetTrackState(2, 0, 1)"}},
        {"solo", [&](Session& s) { s.SetTrackState(t, 1, true); }, {"SetTrackState(2, 1, 1)", "SetRudeSolo(1)"}},
        {"automation", [&](Session& s) { s.SetAutomationMode(t, 4); }, {"SetAutomationMode(2, 4)"}},
        {"selection", [&](Session& s) { s.SelectTrack(t); }, {"SelectionChanged(selected=2)"}},
        {"bank", [&](Session& s) { s.SetFirstChannel(8); }, {"SetFirstChannel(8)"}},
        {"track count", [&](Session& s) { s.AddTrack(u"New"); }, {"SetTrackCount(13)"}},
        {"play", [&](Session& s) { s.SetPlaying(true); }, {"SetPlaying(1)"}},
        {"record", [&](Session& s) { s.SetRecording(false); }, {"SetRecording(0)"}},
        {"rewind", [&](Session& s) { s.SetRewinding(true); }, {"SetRewinding(1)"}},
        {"forward", [&](Session& s) { s.SetFastForwarding(true); }, {"SetFastForwarding(1)"}},
        {"time", [&](Session& s) { s.SetTimeDisplay(2, u"01:02:03;04"); }, {"SetTimeDisplay(2, \"01:02:03;04\")"}},
        {"no time", [&](Session& s) { s.SetTimeDisplay(1, std::nullopt); }, {"SetTimeDisplay(1, null)"}},
        {"volume", [&](Session& s) { s.SetVolume(t, -20.0f); }, {}},
    };
    // Each change is delivered before the next one, so each case's events stand alone; the volume
    // case expects none.
    for (const Case& c : cases) {
        c.change(session());
        host.DeliverNotifications();
        EXPECT_EQ(c.events, EventTexts(probe->Take())) << c.what;
    }
    EXPECT_EQ(0u, host.LiveStrings()) << "the time text strings are the host's and disposed after the call";
}

TEST_F(HostNotifications, ChangesMadeWhileDeliveringFollowInTheNextRoundUpToTheRoundLimit) {
    {
        // The probe's fields are written under its mutex, the same one Add and Take use.
        std::lock_guard lock(probe->mutex);
        probe->moveBankOnFirstChannel = 1;  // the surface answers every new bank with another move
    }
    session().SetFirstChannel(2);
    // With a limit of three rounds: 2 is delivered and the fake answers MoveBank(1), queueing 3; 3
    // queues 4; 4 queues 5, which is left pending.
    EXPECT_EQ(3u, host.DeliverNotifications(3));
    EXPECT_THAT(EventTexts(probe->Take()), ElementsAre("SetFirstChannel(2)", "SetFirstChannel(3)", "SetFirstChannel(4)"));
    EXPECT_EQ(1u, host.PendingNotifications()) << "the fourth stays queued";

    // At the last channel the bank stops moving, and so does the exchange.
    session().SetFirstChannel(11);
    // The bank cannot move past 11, so the answer changes nothing, queues nothing, and delivery
    // ends.
    host.DeliverNotifications();
    EXPECT_EQ(0u, host.PendingNotifications());
    EXPECT_EQ(11u, session().FirstChannel());
}

TEST_F(HostNotifications, ADisposedSurfaceHearsNothingAndNothingWaitsForIt) {
    plugin->DisposeSurface(instance);
    session().SetPlaying(true);
    // The notification still counts as delivered but reaches no surface, and nothing stays queued.
    EXPECT_EQ(1u, host.DeliverNotifications());
    EXPECT_THAT(probe->Take(), IsEmpty());
    EXPECT_EQ(0u, host.PendingNotifications());
    EXPECT_EQ(errBadParameter, host.UpdateTick()) << "no surface to tick";
}

TEST_F(HostNotifications, UpdateTickReachesEveryAttachedSurface) {
    OrvexInstanceData other = plugin->NewInstance();
    plugin->CreateSurface(other);
    // The host ticks both attached surfaces, while plugin->UpdateTick ticks a single one directly.
    EXPECT_EQ(errNone, host.UpdateTick());
    EXPECT_THAT(EventTexts(probe->Take()), ElementsAre("UpdateTick", "UpdateTick"));
    EXPECT_EQ(errNone, plugin->UpdateTick(surface));
}

TEST_F(HostNotifications, TheCurrentStateCanBeAnnouncedToANewSurface) {
    session().SelectTrack(tracks[0]);
    session().SetTimeDisplay(3, u"1234");
    // Drains the notifications these two changes queued, so only those of QueueCurrentState
    // remain.
    host.GetSession().TakeNotifications();
    // Queues the whole current state, which arrives in the order listed below.
    host.QueueCurrentState();
    host.DeliverNotifications();
    EXPECT_THAT(EventTexts(probe->Take()),
                ElementsAre("SetTrackCount(12)", "SetFirstChannel(0)", "SelectionChanged(selected=1)",
                            "SetPlaying(0)", "SetRecording(0)", "SetRudeSolo(0)", "SetTimeDisplay(3, \"1234\")"));
}

} // namespace
} // namespace hostsim::test
