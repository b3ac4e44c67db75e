// The ControlSurfaceHost suites as the plug-in calls them: recording, handles, failure
// injection, and the session semantics of the operations the surface uses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace hostsim::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Kind = Notification::Kind;

std::vector<std::string> CallTexts(const std::vector<Call>& calls) {
    std::vector<std::string> texts;
    for (const auto& c : calls) texts.push_back(c.ToString());
    return texts;
}

std::vector<std::string> NotificationTexts(const std::vector<Notification>& notifications) {
    std::vector<std::string> texts;
    for (const auto& n : notifications) texts.push_back(n.ToString());
    return texts;
}

class HostOperations : public ::testing::Test {
protected:
    void SetUp() override {
        // Track ids come from the session in the order added; the expected texts below show audio1
        // as 1 and audio2 as 2.
        audio1 = session.AddTrack(u"Audio 1");
        audio2 = session.AddTrack(u"Audio 2");
        master = session.AddMasterTrack(u"Master");
        // Drains the notifications that adding the tracks queued, so each test sees only those its
        // own steps cause.
        session.TakeNotifications();
        // Without this, calls[0] in the recording test would be one of those handle queries rather
        // than SetVolume.
        host.TakeCalls();  // the handle queries of PluginSide
    }
    void TearDown() override {
        // Every OrvexString the host hands out must be released by the end of each test, so a test
        // that reads text must TakeString or DisposeString each one it receives.
        EXPECT_EQ(0u, host.LiveStrings()) << "host strings the test did not dispose";
    }

    Host host;
    // Declared after host, so this reference and side are initialised from an already constructed
    // host; moving them above host would bind them to an object not yet built.
    Session& session = host.GetSession();
    PluginSide side{host};
    const OrvexControlSurfaceHostMixerSuite1& mixer() const { return *side.mixer; }
    const OrvexControlSurfaceHostTransportSuite1& transport() const { return *side.transport; }
    OrvexMixerRef mref() const { return side.mixerRef; }
    OrvexTrackId audio1 = 0, audio2 = 0, master = 0;
};

// Both the arguments and the result of each call are shown in the log's text, and any error is
// rendered in quotes after the arrow.
TEST_F(HostOperations, RecordsEveryCallWithItsArgumentsAndResultAsText) {
    float dB = 0.0f;
    mixer().SetVolume(mref(), audio1, -6.5f);
    mixer().GetVolume(mref(), audio1, &dB);
    mixer().SetTrackState(mref(), audio2, kOrvexTrackStateMute, 0x02);
    // Track 99 does not exist, so the call is logged together with its error rather than left out.
    mixer().SelectTrack(mref(), 99);
    transport().Jog(side.transportRef, -2.5f, 24.0f, 1);
    // These strings stay live until disposed; disposing both keeps the TearDown count at zero.
    OrvexString context = host.MakeString(u"global");
    OrvexString command = host.MakeString(u"cmd.edit.undo");
    side.command->RunCommand(side.commandRef, &context, &command);
    side.strings->DisposeString(&context);
    side.strings->DisposeString(&command);

    const auto calls = host.TakeCalls();
    EXPECT_THAT(CallTexts(calls), ElementsAre("mixer.SetVolume(track=1, dB=-6.5)",
                                              "mixer.GetVolume(track=1) -> -6.5",
                                              "mixer.SetTrackState(track=2, kind=0, on=true(0x02))",
                                              "mixer.SelectTrack(track=99) -> error 'Parm'",
                                              "transport.Jog(amount=-2.5, stepsPerUnit=24, scrub=true)",
                                              "command.RunCommand(context=\"global\", command=\"cmd.edit.undo\")"));
    // Single arguments can be read back as text, and op is the operation's number within its
    // suite; 14 is SetVolume, the number FailOperation and FindCalls also take.
    EXPECT_EQ("1", calls[0].Arg("track"));
    EXPECT_EQ(14, calls[0].op);
    // TakeCalls empties the log, so a second take is empty.
    EXPECT_EQ(0u, host.TakeCalls().size()) << "taken calls are gone";
    // RunCommand also leaves a record in the session, apart from the call log.
    ASSERT_EQ(1u, session.CommandsRun().size());
    EXPECT_EQ(u"cmd.edit.undo", session.CommandsRun()[0].commandId);
}

TEST_F(HostOperations, ALogLimitKeepsOnlyTheNewestCalls) {
    // With a limit of 2, the three MoveBank calls leave the last two, and the first is counted as
    // dropped.
    host.SetLogLimit(2);
    for (std::int32_t step : {-1, -2, -3}) mixer().MoveBank(mref(), step);
    EXPECT_THAT(CallTexts(host.Calls()), ElementsAre("mixer.MoveBank(step=-2)", "mixer.MoveBank(step=-3)"));
    EXPECT_EQ(1u, host.Log().Dropped());
}

TEST_F(HostOperations, AHostThatDoesNotRecordStillServesInjectsFailuresAndNotesMisuse) {
    constexpr OrvexErr kLocked = 0x4C4F434B;
    // Turning recording off stops only the log; serving, failure injection and misuse notes go on,
    // as the rest of this test checks.
    host.SetCallRecording(false);
    // Operation 15 of the mixer suite is GetVolume here; the last argument makes it fail once
    // only.
    host.FailOperation("mixer", 15, kLocked, 1);
    float dB = 42.0f;
    EXPECT_EQ(errNone, mixer().SetVolume(mref(), audio1, -6.5f));
    EXPECT_EQ(kLocked, mixer().GetVolume(mref(), audio1, &dB));
    // The failed read leaves dB at its starting 42; the next read succeeds and returns the value
    // set above.
    EXPECT_EQ(42.0f, dB);
    EXPECT_EQ(errNone, mixer().GetVolume(mref(), audio1, &dB));
    EXPECT_EQ(-6.5f, dB);
    EXPECT_EQ(errBadParameter, mixer().GetParameterValue(mref(), audio1, 1, 0, nullptr));
    EXPECT_EQ(errBadParameter, mixer().SetVolume(side.transportRef, audio1, -10.0f));
    EXPECT_THAT(host.Misuses(), ElementsAre("mixer.GetParameterValue with a null out pointer",
                                            "mixer.SetVolume called with transport handle passed as mixer handle"));
    // CallsText prints whatever was logged if this expectation fails.
    EXPECT_TRUE(host.Calls().empty()) << host.CallsText();

    // Logging resumes with the next call; nothing done while it was off appears.
    host.SetCallRecording(true);
    mixer().MoveBank(mref(), 1);
    EXPECT_THAT(CallTexts(host.Calls()), ElementsAre("mixer.MoveBank(step=1)"));
}

TEST_F(HostOperations, HandleQueriesGiveOneDistinctHandlePerSuiteAndWrongHandlesAreRejected) {
    EXPECT_EQ(host.MixerRef(), side.mixerRef);
    EXPECT_EQ(host.TransportRef(), side.transportRef);
    EXPECT_EQ(host.CommandRef(), side.commandRef);
    // Each suite gets its own handle, which is what lets a handle of the wrong suite be detected.
    EXPECT_NE(side.mixerRef, side.transportRef);

    // The transport handle handed to a mixer operation: no effect, an error, a misuse.
    EXPECT_EQ(errBadParameter, mixer().SetVolume(side.transportRef, audio1, -10.0f));
    // The rejected call left the volume at its initial 0 dB.
    EXPECT_EQ(0.0f, session.GetTrack(audio1).volumeDb);
    OrvexMixerRef ref = 0;
    // The address of a local is not the host reference, so the query is rejected and the out value
    // stays 0.
    EXPECT_EQ(errBadParameter, side.hostSuite->GetMixerRef(&ref, &ref)) << "not the host reference";
    EXPECT_EQ(0u, ref);
    // A rejected handle appears in the text as a placeholder where the ref argument would be;
    // accepted handles are left out of the text, as in the first test.
    EXPECT_THAT(CallTexts(host.TakeCalls()),
                ElementsAre("mixer.SetVolume(ref=<transport handle passed as mixer handle>, track=1, dB=-10) -> error 'Parm'",
                            HasSubstr("host.GetMixerRef(ref=<unknown host reference")));
    // One misuse per rejected call.
    EXPECT_EQ(2u, host.Misuses().size());
}

TEST_F(HostOperations, InjectedFailuresAnswerTheCodeWithoutEffectTheGivenNumberOfTimes) {
    constexpr OrvexErr kLocked = 0x4C4F434B;
    // SetVolume (14) fails twice and GetVolume (15) once; each failing call returns the code and
    // changes nothing, so the third SetVolume is the first to take effect.
    host.FailOperation("mixer", 14, kLocked, 2);
    host.FailOperation("mixer", 15, kLocked, 1);
    EXPECT_EQ(kLocked, mixer().SetVolume(mref(), audio1, -3.0f));
    EXPECT_EQ(kLocked, mixer().SetVolume(mref(), audio1, -3.0f));
    EXPECT_EQ(0.0f, session.GetTrack(audio1).volumeDb);
    EXPECT_EQ(errNone, mixer().SetVolume(mref(), audio1, -3.0f));
    float dB = 42.0f;
    EXPECT_EQ(kLocked, mixer().GetVolume(mref(), audio1, &dB));
    EXPECT_EQ(42.0f, dB) << "a failing read writes no out value";
    EXPECT_EQ(errNone, mixer().GetVolume(mref(), audio1, &dB));
    EXPECT_EQ(-3.0f, dB);
    // FindCalls selects logged calls by suite and op number, failed ones included: three SetVolume
    // calls, the first with the injected error and the last with errNone.
    const auto setCalls = host.Log().FindCalls("mixer", 14);
    ASSERT_EQ(3u, setCalls.size()) << host.CallsText();
    EXPECT_EQ("mixer.SetVolume(track=1, dB=-3) -> error 'LOCK'", setCalls[0].ToString());
    EXPECT_EQ(errNone, setCalls[2].result);
    // An unknown suite name throws at once instead of silently never matching.
    EXPECT_THROW(host.FailOperation("mixers", 14, kLocked), std::invalid_argument);
}

TEST_F(HostOperations, HandleQueriesCanFailOneByOne) {
    constexpr OrvexErr kNoMixer = 0x4E4F4D58;
    // Operation 2 of the host suite is GetMixerRef here; GetTransportRef is left working.
    host.FailOperation("host", 2, kNoMixer);
    OrvexMixerRef mixerRef = 0;
    OrvexTransportRef transportRef = 0;
    EXPECT_EQ(kNoMixer, side.hostSuite->GetMixerRef(host.Reference(), &mixerRef));
    // The failed query writes nothing to its out value.
    EXPECT_EQ(0u, mixerRef);
    EXPECT_EQ(errNone, side.hostSuite->GetTransportRef(host.Reference(), &transportRef));
    EXPECT_EQ(host.TransportRef(), transportRef);
}

TEST_F(HostOperations, NullOutPointersAreRejectedAndReported) {
    EXPECT_EQ(errBadParameter, mixer().GetVolume(mref(), audio1, nullptr));
    EXPECT_EQ(errBadParameter, mixer().GetTrackName(mref(), audio1, 6, nullptr));
    // Each null out pointer is one misuse; Lines prints them if the count is wrong.
    EXPECT_EQ(2u, host.Misuses().size()) << Lines(host.Misuses());
}

TEST_F(HostOperations, ChannelsMapToTracksWithHolesAndRejectIndicesOutsideTheHost) {
    // Four channels, with 0 at index 1 standing for a hole that has no track.
    session.SetChannels({audio1, 0, master, audio2});
    struct Case {
        std::int32_t channel;
        OrvexErr result;
        OrvexTrackId track;
    };
    // The hole answers errNone with track 0, while 4 and -1 lie outside the four channels and fail
    // without writing.
    for (const Case& c : std::vector<Case>{{0, errNone, audio1}, {1, errNone, 0}, {2, errNone, master},
                                           {3, errNone, audio2}, {4, errBadParameter, -1}, {-1, errBadParameter, -1}}) {
        // The -1 sentinel tells an untouched out value apart from a hole's 0.
        OrvexTrackId track = -1;
        EXPECT_EQ(c.result, mixer().GetChannelTrack(mref(), c.channel, &track)) << "channel " << c.channel;
        EXPECT_EQ(c.track, track) << "channel " << c.channel;
    }
    OrvexTrackId found = 0;
    EXPECT_EQ(errNone, mixer().GetMasterTrack(mref(), &found));
    EXPECT_EQ(master, found);
}

TEST_F(HostOperations, TrackStatesToggleAndQueueTheirNotificationsWithRudeSolo) {
    OrvexBool on = 0;
    ASSERT_EQ(errNone, mixer().GetTrackState(mref(), audio1, kOrvexTrackStateMute, &on));
    // Mute starts off, so !on turns it on and queues the first notification.
    mixer().SetTrackState(mref(), audio1, kOrvexTrackStateMute, !on);
    mixer().SetTrackState(mref(), audio1, kOrvexTrackStateMute, 1);  // unchanged: no notification
    // The first solo while none is active also turns rude solo on, queued right after it; soloing
    // audio1 does not repeat it, and unsoloing audio2 leaves it on because audio1 is still soloed.
    mixer().SetTrackState(mref(), audio2, kOrvexTrackStateSolo, 1);
    mixer().SetTrackState(mref(), audio1, kOrvexTrackStateSolo, 1);
    mixer().SetTrackState(mref(), audio2, kOrvexTrackStateSolo, 0);
    // Kind 3 is rejected and queues nothing, as the notification list shows.
    EXPECT_EQ(errBadParameter, mixer().SetTrackState(mref(), audio1, 3, 1));
    EXPECT_TRUE(session.GetTrack(audio1).mute);
    EXPECT_TRUE(session.RudeSolo());
    EXPECT_THAT(NotificationTexts(session.TakeNotifications()),
                ElementsAre("mixer.SetTrackState(track=1, kind=0, on=true)",
                            "mixer.SetTrackState(track=2, kind=1, on=true)", "mixer.SetRudeSolo(on=true)",
                            "mixer.SetTrackState(track=1, kind=1, on=true)",
                            "mixer.SetTrackState(track=2, kind=1, on=false)"));
}

TEST_F(HostOperations, MoveBankStaysWithinTheHostChannelsAndReportsOnlyChanges) {
    // Five channels, so the first channel can range from 0 to 4.
    session.SetChannels({audio1, audio2, master, audio1, audio2});  // 5 channels
    session.TakeNotifications();
    // Traced: 0+3 gives 3; 3+8 is clamped to 4; 4-1 gives 3; 3-10 is clamped to 0; 0-1 stays at 0
    // and queues nothing, so four notifications.
    for (std::int32_t step : {+3, +8, -1, -10, -1}) mixer().MoveBank(mref(), step);
    EXPECT_EQ(0u, session.FirstChannel());
    EXPECT_THAT(NotificationTexts(session.TakeNotifications()),
                ElementsAre("mixer.SetFirstChannel(first=3)", "mixer.SetFirstChannel(first=4)",
                            "mixer.SetFirstChannel(first=3)", "mixer.SetFirstChannel(first=0)"));
}

TEST_F(HostOperations, SelectionChangesOnlyForKnownTracksAndOnlyWhenDifferent) {
    EXPECT_EQ(errNone, mixer().SelectTrack(mref(), audio2));
    // Selecting the already selected track succeeds but queues nothing, and the unknown track 77
    // fails without changing the selection.
    EXPECT_EQ(errNone, mixer().SelectTrack(mref(), audio2));
    EXPECT_EQ(errBadParameter, mixer().SelectTrack(mref(), 77));
    OrvexTrackId selected = 0;
    mixer().GetSelectedTrack(mref(), &selected);
    EXPECT_EQ(audio2, selected);
    EXPECT_THAT(NotificationTexts(session.TakeNotifications()), ElementsAre("mixer.SelectionChanged()"));
}

TEST_F(HostOperations, NudgeMovesANormalisedValueByDeltaTimesStepWithinZeroToOne) {
    session.SetParameters(audio1, 1, {{u"Pan", 0.5f, {}}, {u"Width", 0.98f, u"98 %"}});
    // The nudge moves a value by delta times this step.
    session.SetNudgeStep(0.01f);
    // Pan: 0.5 + (-5 × 0.01) = 0.45. Width: 0.98 + 7 × 0.01 = 1.05, clamped to 1.0.
    mixer().NudgeParameter(mref(), audio1, 1, 0, -5.0f);
    mixer().NudgeParameter(mref(), audio1, 1, 1, 7.0f);
    // Index 2 and kind 3 do not exist for this track.
    EXPECT_EQ(errBadParameter, mixer().NudgeParameter(mref(), audio1, 1, 2, 1.0f));
    EXPECT_EQ(errBadParameter, mixer().NudgeParameter(mref(), audio1, 3, 0, 1.0f));
    const Track track = session.GetTrack(audio1);
    EXPECT_FLOAT_EQ(0.45f, track.parameters[1][0].value);
    EXPECT_FLOAT_EQ(1.0f, track.parameters[1][1].value);

    // Kind 0 index 0 is the volume, moved through the volume law.
    session.SetVolume(audio2, 0.0f);
    // The volume is compared on its normalised scale, not in dB, so a delta of 10 adds 10 × 0.01 =
    // 0.1 there; GetParameterValue reads that same normalised value.
    const float before = session.NormalisedVolume(audio2);
    mixer().NudgeParameter(mref(), audio2, 0, 0, 10.0f);
    EXPECT_FLOAT_EQ(before + 0.1f, session.NormalisedVolume(audio2));
    float value = 0.0f;
    mixer().GetParameterValue(mref(), audio2, 0, 0, &value);
    EXPECT_FLOAT_EQ(before + 0.1f, value);
}

TEST_F(HostOperations, TextReadsAreCutToTheMaximumLengthAndLeftToTheCallerToDispose) {
    session.RenameTrack(audio1, u"Lead Vocals");
    session.SetParameters(audio1, 1, {{u"Pan", 0.25f, {}}, {u"Frequency", 0.5f, u"1200 Hz"}});
    OrvexString text = nullptr;
    // A maximum length of 6 cuts "Lead Vocals" to "Lead V"; the string counts as live until
    // TakeString releases it.
    ASSERT_EQ(errNone, mixer().GetTrackName(mref(), audio1, 6, &text));
    EXPECT_EQ(1u, host.LiveStrings());
    EXPECT_EQ(u"Lead V", side.TakeString(text));

    struct Case {
        std::uint32_t kind, index;
        std::u16string name, valueText;
    };
    // Pan has no value text, so its value 0.25 is shown as "25"; "1200 Hz" is cut to six
    // characters; kind 0 index 0 is the volume, at 0 dB shown as "0".
    for (const Case& c : std::vector<Case>{{1, 0, u"Pan", u"25"}, {1, 1, u"Freque", u"1200 H"}, {0, 0, u"Volume", u"0"}}) {
        OrvexString name = nullptr, value = nullptr;
        ASSERT_EQ(errNone, mixer().GetParameterName(mref(), audio1, c.kind, c.index, 6, &name));
        ASSERT_EQ(errNone, mixer().GetParameterValueText(mref(), audio1, c.kind, c.index, 6, &value));
        EXPECT_EQ(c.name, side.TakeString(name));
        EXPECT_EQ(c.valueText, side.TakeString(value));
    }
    std::uint32_t count = 0;
    mixer().GetParameterCount(mref(), audio1, 1, &count);
    EXPECT_EQ(2u, count);
    mixer().GetParameterCount(mref(), audio1, 0, &count);
    EXPECT_EQ(1u, count) << "the volume alone";
}

TEST_F(HostOperations, LevelsAutomationOptionsAndTheHostFlagReadBackWhatWasSet) {
    session.SetLevel(audio1, 0.5f);
    float level = 0.0f;
    EXPECT_EQ(errNone, mixer().GetLevel(mref(), audio1, 1, &level));
    EXPECT_EQ(0.5f, level);
    // Kind 0 has no level and is rejected.
    EXPECT_EQ(errBadParameter, mixer().GetLevel(mref(), audio1, 0, &level));

    EXPECT_EQ(errNone, mixer().SetAutomationMode(mref(), audio1, 3));
    // Mode 5 is rejected and leaves mode 3 in place.
    EXPECT_EQ(errBadParameter, mixer().SetAutomationMode(mref(), audio1, 5));
    std::uint32_t mode = 0;
    mixer().GetAutomationMode(mref(), audio1, &mode);
    EXPECT_EQ(3u, mode);

    OrvexBool flag = 0;
    mixer().SetTrackOption(mref(), audio1, 2, 1);
    mixer().GetTrackOption(mref(), audio1, 2, &flag);
    EXPECT_EQ(1, flag);
    mixer().SetHostFlag(mref(), 1);
    mixer().GetHostFlag(mref(), &flag);
    EXPECT_EQ(1, flag);
    mixer().ChooseAssignment(mref(), 3, 1);
    // The assignment is stored as its number paired with the flag converted to bool.
    EXPECT_EQ((std::pair<std::uint32_t, bool>{3, true}), session.ChosenAssignment());
    // Of everything set here, only the automation mode queues a notification.
    EXPECT_THAT(NotificationTexts(session.TakeNotifications()),
                ElementsAre("mixer.SetAutomationMode(track=1, mode=3)"));
}

TEST_F(HostOperations, TransportButtonsDriveTheTransportStateAndItsNotifications) {
    transport().Play(side.transportRef);
    transport().Record(side.transportRef);
    OrvexBool playing = 0, recording = 0;
    transport().IsPlaying(side.transportRef, &playing);
    transport().IsRecording(side.transportRef, &recording);
    EXPECT_EQ(1, playing);
    EXPECT_EQ(1, recording);
    // Stop ends recording as well as playing, each with its own notification.
    transport().Stop(side.transportRef);
    transport().RewindPressed(side.transportRef);
    transport().RewindReleased(side.transportRef);
    EXPECT_FALSE(session.Transport().playing);
    EXPECT_THAT(NotificationTexts(session.TakeNotifications()),
                ElementsAre("transport.SetPlaying(on=true)", "transport.SetRecording(on=true)",
                            "transport.SetPlaying(on=false)", "transport.SetRecording(on=false)",
                            "transport.SetRewinding(on=true)", "transport.SetRewinding(on=false)"));
}

TEST_F(HostOperations, SessionChangesByTheTestQueueTheMatchingNotification) {
    session.RenameTrack(audio1, u"Kick");
    session.SetParameters(audio2, 2, {{u"Gain", 0.5f, {}}});
    session.SelectTrack(audio1);
    session.SetFirstChannel(1);
    // The repeated SetFirstChannel(1) changes nothing and so queues nothing.
    session.SetFirstChannel(1);
    session.SetAutomationMode(audio2, 1);
    session.SetTimeDisplay(4, u"12:3.04");
    // A time display with no text is delivered as text=null.
    session.SetTimeDisplay(1, std::nullopt);
    session.SetVolume(audio1, -12.0f);  // polled by the surface: nothing queued
    EXPECT_THAT(NotificationTexts(session.TakeNotifications()),
                ElementsAre("mixer.TrackChanged(track=1, kind=0)", "mixer.TrackChanged(track=2, kind=4)",
                            "mixer.SelectionChanged()", "mixer.SetFirstChannel(first=1)",
                            "mixer.SetAutomationMode(track=2, mode=1)",
                            "transport.SetTimeDisplay(format=4, text=\"12:3.04\")",
                            "transport.SetTimeDisplay(format=1, text=null)"));
    // A change the test makes to an unknown track throws, whereas the plug-in's calls answer
    // errors.
    EXPECT_THROW(session.RenameTrack(42, u"x"), std::invalid_argument);
}

TEST_F(HostOperations, AbsentHostSuitesCannotBeAcquired) {
    // Marking a suite absent affects later acquisitions: a new PluginSide gets null for that suite
    // while the others are still acquired.
    host.SetSuiteAbsent(kOrvexControlSurfaceHostCommandSuite);
    PluginSide other(host);
    EXPECT_EQ(nullptr, other.command);
    EXPECT_NE(nullptr, other.mixer);
}

} // namespace
} // namespace hostsim::test
