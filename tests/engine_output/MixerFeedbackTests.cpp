// Mixer feedback on the units: motor faders, meters, V-pot rings and the strip, selection,
// automation and rude-solo LEDs, the refreshes the host asks for, and host input that points
// outside the chain.
#include <algorithm>
#include <limits>

#include "OutputFixture.h"

namespace eotest {
namespace {

using hostsim::Notification;

// Adds nothing to OutputTest; it only gives these tests their own suite name.
class MixerFeedback : public OutputTest {};

TEST_F(MixerFeedback, FullAndHalfFaderTravelAreSentWithTheLowSixBitsShiftedUp) {
    EmulatedUnit& unit = AddUnit(kModelMackieControl);
    AddTracks({u"A", u"B", u"C"});
    Start();
    struct Case {
        float position;
        Bytes expected;
    };
    // 1.0 is 16383 (3FFF), 0.5 is 8191 (1FFF): LSB = (v & 3F) << 1, MSB = v >> 7.
    const std::uint8_t fader2 = status::kPitchBend + 2;
    // Each position goes to the host as decibels through the fader law, so the plug-in must map it
    // back to the same 14-bit value. With the first channel at 0, track 2 sits on strip 2, whose
    // motor is pitch bend on channel 2.
    for (const Case& c : {Case{1.0f, Short(fader2, 0x7E, 0x7F)}, Case{0.5f, Short(fader2, 0x7E, 0x3F)}}) {
        SCOPED_TRACE(c.position);
        rig.Session().SetVolume(tracks[2], DecibelsAt(c.position));
        Tick();
        EXPECT_EQ(mackietest::Hex(c.expected) + "\n", Received(0)) << unit.Render();
        // A second tick with the volume untouched checks that fader positions are sent only when
        // they change.
        Tick();
        EXPECT_TRUE(NothingSent()) << "an unchanged position is not sent again";
    }
}

TEST_F(MixerFeedback, TheMasterFaderGoesToTheMastersOfTheChainNotToExtendersWhichHaveNone) {
    AddUnit(kModelMackieControl);
    AddUnit(kModelMackieControlXT);
    const OrvexTrackId master = rig.Session().AddMasterTrack(u"Master");
    AddTracks({u"A"});
    Start();
    rig.Session().SetVolume(master, DecibelsAt(1.0f));
    Tick();
    // E8 is pitch bend on channel 8, the master fader; 7E 7F is full travel, the same bytes as for
    // strip 2 above.
    EXPECT_EQ("E8 7E 7F\n", Received(0));
    EXPECT_EQ("", Received(1));
}

TEST_F(MixerFeedback, ATouchedFaderIsLeftToTheHandAndDrivenToTheHostsPositionOnRelease) {
    EmulatedUnit& unit = AddUnit(kModelMackieControl);
    const OrvexTrackId master = rig.Session().AddMasterTrack(u"Master");
    AddTracks({u"A", u"B", u"C"});
    Start();
    for (int channel : {2, 8}) {   // a strip and the master
        SCOPED_TRACE(channel == 8 ? "master fader" : "strip 2");
        const OrvexTrackId track = channel == 8 ? master : tracks[2];
        const std::uint8_t motor = static_cast<std::uint8_t>(status::kPitchBend + channel);
        // Drains everything unit 0 received and keeps only this fader's pitch-bend messages, so
        // touch traffic and other feedback cannot disturb the comparison.
        auto motorMessages = [&] {
            std::string text;
            for (const Bytes& m : Take(0))
                if (m[0] == motor) text += mackietest::Hex(m) + "\n";
            return text;
        };
        // Clears what the previous pass through the loop left behind.
        Forget();
        unit.Send(unit.Emulator().Touch(channel));
        unit.Send(unit.Emulator().MoveFader(channel, 6553));
        Tick(3);
        EXPECT_EQ("", motorMessages()) << "the hand's own move is not driven back";
        rig.Session().SetVolume(track, DecibelsAt(0.5f));   // the host moves it meanwhile
        Tick(3);
        EXPECT_EQ("", motorMessages()) << "no motor while the hand holds the fader";
        // The unit still holds the position the hand sent, not the host's newer one.
        EXPECT_EQ(6553, unit.Fader(channel)) << unit.Render();

        // Let go: the motor goes where the host has it now (8191, low six bits shifted up).
        unit.Send(unit.Emulator().Untouch(channel));
        Tick(3);
        EXPECT_EQ(mackietest::Hex(Short(motor, 0x7E, 0x3F)) + "\n", motorMessages());
        // The unit stores MSB << 7 | LSB as received: 0x3F << 7 | 0x7E = 8190, one below the
        // host's 8191, because the low six bits were shifted up by one.
        EXPECT_EQ(0x3F << 7 | 0x7E, unit.Fader(channel)) << unit.Render();

        // Touched and let go with nothing changed: nothing to drive.
        unit.Send(unit.Emulator().Touch(channel));
        Tick(3);
        unit.Send(unit.Emulator().Untouch(channel));
        Tick(3);
        // The host's position equals what was driven on the last release, so nothing is sent.
        EXPECT_EQ("", motorMessages());
    }
}

TEST_F(MixerFeedback, MetersFollowTheTwelveSegmentScaleAndStaySilentAtOrBelowMinus48Db) {
    EmulatedUnit& unit = AddUnit(kModelMackieControl);
    AddTracks({u"A", u"B", u"C", u"D"});
    Start();
    struct Case {
        const char* what;
        float level;        // linear
        int meterValue;     // 0: nothing sent
    };
    // The expected values match one segment per 4 dB above -48 dB, rounded up and capped at 12.
    // For example, -5 dB is 43 / 4 = 10.75, sent as 11, and +6 dB is capped at 12.
    const Case cases[] = {
        {"silence (log of zero)", 0.0f, 0},
        {"-60 dB", Amplitude(-60.0f), 0},
        {"-48 dB", Amplitude(-48.0f), 0},
        {"-47 dB", Amplitude(-47.0f), 1},
        {"-24 dB", Amplitude(-24.0f), 6},
        {"-5 dB", Amplitude(-5.0f), 11},
        {"0 dB", 1.0f, 12},
        {"+6 dB", Amplitude(6.0f), 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Track 3 sits on strip 3, hence the 0x30 in the expected byte.
        rig.Session().SetLevel(tracks[3], c.level);
        MeterTick();
        // Strip 3 in the high nibble, the meter value in the low one.
        const Bytes meter{status::kChannelPressure, static_cast<std::uint8_t>(0x30 | c.meterValue)};
        // A meter value of 0 expects no message at all, not a D0 30.
        const std::string expected = c.meterValue == 0 ? "" : mackietest::Hex(meter) + "\n";
        EXPECT_EQ(expected, Received(0)) << unit.Render();
    }
}

TEST_F(MixerFeedback, MetersAreReadAtMostEvery150Milliseconds) {
    AddUnit(kModelMackieControl);
    AddTracks({u"A"});
    Start();
    rig.Session().SetLevel(tracks[0], 1.0f);
    // 0.1 ms short of the interval, nothing is read yet.
    rig.AdvanceMs(149.9);
    Tick();
    EXPECT_TRUE(NothingSent());
    rig.AdvanceMs(0.1);
    Tick();
    // D0 is channel pressure; 0C is strip 0 at segment 12, the 0 dB level.
    EXPECT_EQ("D0 0C\n", Received(0));
    rig.AdvanceMs(100.0);
    Tick(5);
    EXPECT_TRUE(NothingSent());
    rig.AdvanceMs(50.0);
    Tick();
    // The same unchanged level is sent again, so meters are resent on every read, unlike faders.
    EXPECT_EQ("D0 0C\n", Received(0));
}

TEST_F(MixerFeedback, RingsShowTheParameterValueAndGoDarkInEqMode) {
    EmulatedUnit& unit = AddUnit(kModelMackieControl);
    AddTracks({u"A", u"B"});
    rig.Session().SetParameters(tracks[1], 1, {hostsim::Parameter{u"Pan", 0.5f, {}}});
    rig.Session().SetParameters(tracks[1], 2, {hostsim::Parameter{u"Gain", 0.5f, {}}});
    Start();
    struct Case {
        float value;
        std::uint8_t ring;
    };
    // The cases match a ring value of 1 + value × 10: 0.5 gives 6 and 1.0 gives 11. The control is
    // kRingFirst + 1 because track 1 is on strip 1.
    for (const Case& c : {Case{0.0f, 1}, Case{0.5f, 6}, Case{1.0f, 11}}) {
        SCOPED_TRACE(c.value);
        rig.Session().SetParameterValue(tracks[1], 1, 0, c.value);
        Tick(20);   // values are read every 20th tick
        EXPECT_EQ(mackietest::Hex(Short(status::kControlChange, cc::kRingFirst + 1, c.ring)) + "\n", Received(0));
        EXPECT_EQ(c.ring, unit.Ring(1));
    }
    // A resend draws every ring: strip 0's track has no parameter to read, so its ring stays dark.
    unit.Send(unit.Emulator().ConnectionMessage());
    EXPECT_EQ(0, unit.Ring(0)) << unit.Render();
    EXPECT_EQ(11, unit.Ring(1)) << unit.Render();
    // In EQ assignment every ring on the unit must go dark, including strip 1's lit ring.
    unit.Click(note::kAssignEq);
    for (int c = 0; c < 8; ++c) EXPECT_EQ(0, unit.Ring(c)) << "strip " << c << "\n" << unit.Render();
    // This changes group 2 ("Gain") on track 1 while the unit is in EQ mode.
    rig.Session().SetParameterValue(tracks[1], 2, 0, 0.9f);
    Tick(20);
    EXPECT_EQ(0, unit.Ring(1)) << "a value change in EQ mode keeps the ring dark";
}

TEST_F(MixerFeedback, TrackStatesLightTheirLedOnTheTracksStrip) {
    EmulatedUnit& unit = AddUnit(kModelMackieControl);
    AddTracks({u"A", u"B", u"C"});
    Start();
    struct Case {
        std::uint32_t kind;
        std::uint8_t led;
    };
    // Kinds 0, 1 and 2 light mute, solo and rec-arm on strip 2, where track 2 sits.
    for (const Case& c : {Case{0, StripNote(note::kMute, 2)}, Case{1, StripNote(note::kSolo, 2)},
                          Case{2, StripNote(note::kRecArm, 2)}}) {
        SCOPED_TRACE(c.kind);
        rig.Session().SetTrackState(tracks[2], c.kind, true);
        // The fixture ticks after each delivery, so the LED change reaches the unit within
        // Deliver.
        Deliver();
        EXPECT_EQ(mcu::LedState::On, unit.Led(c.led)) << unit.Render();
        rig.Session().SetTrackState(tracks[2], c.kind, false);
        Deliver();
        EXPECT_EQ(mcu::LedState::Off, unit.Led(c.led)) << unit.Render();
    }
}

TEST_F(MixerFeedback, UnknownTrackStateKindsAreRefusedAndSendNothing) {
    AddUnit(kModelMackieControl);
    AddTracks({u"A"});
    Start();
    // Only kinds 0 to 2 are accepted; 3, 7 and the largest 32-bit value are refused before any
    // byte goes out.
    for (std::uint32_t kind : {3u, 7u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(errBadParameter, Mixer().SetTrackState(MixerHandle(), tracks[0], kind, 1));
        EXPECT_TRUE(NothingSent());
    }
}

TEST_F(MixerFeedback, NotificationsForTracksOffTheSurfaceSendNothing) {
    AddUnit(kModelMackieControl);
    AddTracks({u"T1", u"T2", u"T3", u"T4", u"T5", u"T6", u"T7", u"T8", u"T9", u"T10", u"T11", u"T12", u"T13",
               u"T14", u"T15", u"T16", u"T17", u"T18"});
    // This track is in the session but has no channel, so no bank can show it.
    const OrvexTrackId offChannel = rig.Session().AddTrackOffChannel(u"Off");
    rig.Session().SetParameters(tracks[0], 1, {hostsim::Parameter{u"Pan", 0.5f, {}}});
    rig.Session().SetParameters(tracks[17], 1, {hostsim::Parameter{u"Pan", 0.5f, {}}});
    Start();
    rig.Session().SetFirstChannel(8);   // strips show channels 8..15
    Deliver();
    // The bank change sends output of its own; Forget drops it so that only the later calls are
    // checked.
    Tick();
    Forget();
    // Channel 0 lies left of the bank, channel 17 right of it; the others have no channel.
    for (OrvexTrackId track : {tracks[0], tracks[17], offChannel, OrvexTrackId{0}, OrvexTrackId{999},
                               OrvexTrackId{-5}, std::numeric_limits<OrvexTrackId>::max()}) {
        SCOPED_TRACE(track);
        for (std::uint32_t kind = 0; kind < 3; ++kind)
            EXPECT_EQ(errNone, Mixer().SetTrackState(MixerHandle(), track, kind, 1));
        for (std::int32_t change : {0, 4, 7, -1})
            EXPECT_EQ(errNone, Mixer().TrackChanged(MixerHandle(), track, change));
        EXPECT_EQ(errNone, Mixer().SetAutomationMode(MixerHandle(), track, 2));
        EXPECT_TRUE(NothingSent());
    }
}

TEST_F(MixerFeedback, RudeSoloBlinksOnEveryMaster) {
    AddUnit(kModelMackieControl);
    AddUnit(kModelMackieControlXT);
    AddTracks({u"A"});
    Start();
    EXPECT_EQ(errNone, Mixer().SetRudeSolo(MixerHandle(), 1));
    // Note 0x73 is the rude-solo LED. Velocity 01 makes the emulator show it blinking, and 00
    // turns it off.
    EXPECT_EQ("90 73 01\n", Received(0));
    EXPECT_EQ("", Received(1)) << "an extender has no rude-solo LED";
    EXPECT_EQ(mcu::LedState::Blink, units[0]->Led(note::kRudeSoloLed));
    EXPECT_EQ(errNone, Mixer().SetRudeSolo(MixerHandle(), 0));
    EXPECT_EQ("90 73 00\n", Received(0));
}

TEST_F(MixerFeedback, SelectionLightsTheStripAndTheAutomationModeAndAnEmptySelectionNeither) {
    EmulatedUnit& unit = AddUnit(kModelMackieControl);
    AddTracks({u"A", u"B", u"C"});
    rig.Session().SetAutomationMode(tracks[0], 2);   // latch
    rig.Session().SetAutomationMode(tracks[2], 4);   // write
    Start();
    const std::uint8_t automationLeds[] = {note::kReadOff, note::kLatch, note::kTouch, note::kWrite};
    auto lit = [&](std::uint8_t led) { return unit.Led(led) == mcu::LedState::On; };

    rig.Session().SelectTrack(tracks[0]);
    Deliver();
    EXPECT_TRUE(lit(StripNote(note::kSelect, 0))) << unit.Render();
    // Mode 2 on the selected track lights Latch.
    EXPECT_TRUE(lit(note::kLatch)) << unit.Render();

    rig.Session().SelectTrack(tracks[2]);
    Deliver();
    EXPECT_FALSE(lit(StripNote(note::kSelect, 0)));
    EXPECT_TRUE(lit(StripNote(note::kSelect, 2)));
    // Only the selected track's mode is shown, so Latch goes off when selection moves to track 2
    // (mode 4, Write).
    EXPECT_FALSE(lit(note::kLatch));
    EXPECT_TRUE(lit(note::kWrite)) << unit.Render();

    // The selected track's mode changes: the LED moves; another track's change is ignored.
    rig.Session().SetAutomationMode(tracks[2], 3);
    // Track 1 is not selected; the ReadOff check below shows its mode is ignored.
    rig.Session().SetAutomationMode(tracks[1], 1);
    Deliver();
    EXPECT_FALSE(lit(note::kWrite));
    EXPECT_TRUE(lit(note::kTouch));
    EXPECT_FALSE(lit(note::kReadOff)) << unit.Render();

    // Selecting id 0 is an empty selection: no select LED and no automation LED stays lit.
    rig.Session().SelectTrack(0);
    Deliver();
    for (std::uint8_t c = 0; c < 8; ++c) EXPECT_FALSE(lit(StripNote(note::kSelect, c))) << "select " << int{c};
    for (std::uint8_t led : automationLeds) EXPECT_FALSE(lit(led)) << mcu::ButtonName(led) << "\n" << unit.Render();
}

TEST_F(MixerFeedback, SetTrackCountAlwaysReadsTheHostAgainAndSetFirstChannelOnlyOnAChange) {
    EmulatedUnit& unit = AddUnit(kModelMackieControl);
    AddTracks({u"A", u"B", u"C", u"D"});
    Start();

    // Every strip is read again; what the units show already is not sent again.
    rig.Host().TakeCalls();
    EXPECT_EQ(errNone, Mixer().SetTrackCount(MixerHandle(), 4));
    const std::vector<hostsim::Call> calls = rig.Host().TakeCalls();
    // Four GetTrackName calls, one for each of the four channels.
    EXPECT_EQ(4, std::count_if(calls.begin(), calls.end(), [](const hostsim::Call& call) {
                  return call.name == "GetTrackName";
              })) << rig.Host().CallsText();
    EXPECT_TRUE(NothingSent());
    rig.Session().RenameTrack(tracks[1], u"Bee");
    EXPECT_EQ(errNone, Mixer().SetTrackCount(MixerHandle(), 4));
    // The rename reached the host without a notification; only the reread done by SetTrackCount
    // picks it up.
    EXPECT_EQ("Bee   ", Upper(unit, 1)) << "a name changed without a notification shows";
    Forget();

    // 0 is already the first channel, so the call changes nothing and sends nothing.
    EXPECT_EQ(errNone, Mixer().SetFirstChannel(MixerHandle(), 0));
    EXPECT_TRUE(NothingSent());

    EXPECT_EQ(errNone, Mixer().SetFirstChannel(MixerHandle(), 2));
    // From first channel 2, strips 0 and 1 show channels 2 and 3 (tracks C and D). Strip 2 would
    // show channel 4, which has no track.
    EXPECT_EQ("C     ", Upper(unit, 0)) << unit.Render();
    EXPECT_EQ("D     ", Upper(unit, 1));
    EXPECT_EQ("      ", Upper(unit, 2));
    // The lower cell counts channels from one: channel 2 shows as 003.
    EXPECT_EQ(" 003  ", Lower(unit, 0));
}

TEST_F(MixerFeedback, StripsABankLeavesWithoutATrackShowNothingOfTheTracksBefore) {
    EmulatedUnit& unit = AddUnit(kModelMackieControl);
    AddTracks({u"A", u"B", u"C", u"D", u"E", u"F", u"G", u"H", u"I", u"J"});
    for (OrvexTrackId track : tracks) {
        rig.Session().SetParameters(track, 1, {hostsim::Parameter{u"Pan", 0.5f, {}}});
        rig.Session().SetVolume(track, DecibelsAt(0.8f));
        for (std::uint32_t kind = 0; kind < 3; ++kind) rig.Session().SetTrackState(track, kind, true);
    }
    rig.Session().SelectTrack(tracks[4]);
    Start();
    // Twenty ticks give ring values one read, so every ring is lit before the bank moves.
    Tick(20);
    // Strips 2..7 show their tracks before the bank moves.
    for (int c = 2; c < 8; ++c) {
        ASSERT_NE(0, unit.Fader(c)) << unit.Render();
        ASSERT_NE(0, unit.Ring(c)) << unit.Render();
        ASSERT_EQ(mcu::LedState::On, unit.Led(StripNote(note::kMute, c))) << unit.Render();
    }
    // Track E (tracks[4]) is selected on strip 4.
    ASSERT_EQ(mcu::LedState::On, unit.Led(StripNote(note::kSelect, 4))) << unit.Render();

    EXPECT_EQ(errNone, Mixer().SetFirstChannel(MixerHandle(), 8));
    Tick(20);
    EXPECT_EQ("I     ", Upper(unit, 0)) << unit.Render();
    EXPECT_EQ("J     ", Upper(unit, 1));
    for (int c = 2; c < 8; ++c) {
        SCOPED_TRACE("strip " + std::to_string(c) + " (channel " + std::to_string(8 + c) + ")\n" + unit.Render());
        EXPECT_EQ("      ", Upper(unit, c));
        EXPECT_EQ("      ", Lower(unit, c));
        EXPECT_EQ(0, unit.Fader(c));
        EXPECT_EQ(0, unit.Ring(c));
        // Each LED that was lit before the move must now be off, including strip 4's select.
        for (std::uint8_t base : {note::kRecArm, note::kSolo, note::kMute, note::kSelect})
            EXPECT_EQ(mcu::LedState::Off, unit.Led(StripNote(base, c))) << mcu::ButtonName(StripNote(base, c));
    }
}

TEST_F(MixerFeedback, HugeChannelCountsAndFirstChannelsStayBounded) {
    EmulatedUnit& unit = AddUnit(kModelMackieControl);
    AddTracks({u"A", u"B"});
    Start();
    // A broken host's count must not walk four billion channels.
    EXPECT_EQ(errNone, Mixer().SetTrackCount(MixerHandle(), 0xFFFFFFFFu));
    // The host's count of calls in the "mixer" group with id 3 shows how many channels were read;
    // it must stay bounded despite a count of four billion.
    EXPECT_LE(rig.Host().CountCalls("mixer", 3), 100000u);
    EXPECT_EQ("A     ", Upper(unit, 0)) << unit.Render();
    EXPECT_EQ("      ", Lower(unit, 2)) << "channels past the host's tracks are empty strips";

    // In 32 bits, strip 7 would be 0xFFFFFFF9 + 7, which wraps to channel 0 (track A). A blank
    // 55-column upper line shows that no strip wraps around.
    EXPECT_EQ(errNone, Mixer().SetFirstChannel(MixerHandle(), 0xFFFFFFF9u));
    Tick(25);
    EXPECT_EQ(std::string(55, ' '), unit.LcdLine(0).substr(0, 55)) << unit.Render();
    // Restoring a sane count and first channel brings track A back on strip 0.
    EXPECT_EQ(errNone, Mixer().SetTrackCount(MixerHandle(), 2));
    EXPECT_EQ(errNone, Mixer().SetFirstChannel(MixerHandle(), 0));
    EXPECT_EQ("A     ", Upper(unit, 0)) << unit.Render();
}

} // namespace
} // namespace eotest
