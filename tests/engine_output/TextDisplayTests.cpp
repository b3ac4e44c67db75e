// The LCDs: names on the upper line and values on the lower one in every assignment and track
// view mode, the centred volume text, meters on the LCD, caching and forcing, and host text
// that is missing, foreign or far too long.
#include <algorithm>
#include <limits>

#include "HostInterposer.h"
#include "OutputFixture.h"
#include "vekcore/FaderTranslator.h"

namespace eotest {
namespace {

// Fixture for the LCD tests; its helper switches a unit's lower line to volumes and leaves no
// output pending, so later expectations see only what their own step sends.
class LcdText : public OutputTest {
protected:
    // Track view 1 (channel numbers) -> 2 (meters) -> 0 (volume).
    void ShowVolumes(EmulatedUnit& unit) {
        // Two clicks are needed because the view cycles from channel numbers through meters to
        // volumes; stopping after one would leave the meters on the lower line.
        unit.Click(note::kTrackView);
        unit.Click(note::kTrackView);
        // Tick, then Forget, so that the redraw caused by the view change is not counted by the
        // caller's expectations.
        Tick();
        Forget();
    }
};

// Control characters have no glyph on the unit's LCD (codes below 0x20 draw meter bars or
// nothing at all), so they show as underscores too.
TEST_F(LcdText, NamesAreCutToSixAndForeignAndControlCharactersShowAsUnderscores) {
    // Each name covers one case: "Snare Drum" is cut to six; each of the two non-ASCII UTF-16
    // units in "Bäß" becomes one underscore; the character past U+FFFF is a surrogate pair of two
    // units, which gives the two underscores of "G__r".
    EmulatedUnit& unit = AddUnit(kModelMackieControl);
    AddTracks({u"Kick", u"Snare Drum", u"B\u00e4\u00df", u"", u"Vocals", u"G\U0001F3B8r", u"Tab\tX", u"A\x01\x7F"});
    Start();
    // Cells are six wide and padded with spaces, so the empty name shows six spaces, while the
    // lower line shows the 1-based track number zero-filled to three digits.
    const char* upper[] = {"Kick  ", "Snare ", "B__   ", "      ", "Vocals", "G__r  ", "Tab_X ", "A__   "};
    const char* lower[] = {" 001  ", " 002  ", " 003  ", " 004  ", " 005  ", " 006  ", " 007  ", " 008  "};
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(upper[c], Upper(unit, c)) << "strip " << c << "\n" << unit.Render();
        EXPECT_EQ(lower[c], Lower(unit, c)) << "strip " << c << "\n" << unit.Render();
    }
    EXPECT_TRUE(unit.Problems().empty()) << unit.Problems().front();
    // Every logged mixer operation 19, which the failure test below pairs with the track name,
    // must ask for at most six units, so text is limited when it is read as well as cut on the
    // unit.
    const std::vector<hostsim::Call> reads = rig.Host().Log().FindCalls("mixer", 19);
    ASSERT_FALSE(reads.empty());
    for (const hostsim::Call& call : reads) EXPECT_EQ("6", call.Arg("maxLength")) << call.ToString();
    // Every host string handed over during start-up must have been released by the end.
    EXPECT_EQ(0u, rig.Host().LiveStrings()) << "every host string read is disposed";
}

// tracks[9] is the tenth track; with eight strips on the master, it lands on the extender's cell 1
// (9 − 8).
TEST_F(LcdText, Strip9OfATwoUnitChainIsCell1OfTheSecondUnit) {
    AddUnit(kModelMackieControl);
    EmulatedUnit& extender = AddUnit(kModelMackieControlXT);
    AddTracks({u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"10"});
    Start();
    rig.Session().RenameTrack(tracks[9], u"Vocals");
    Deliver();
    // The rename reaches only the extender, so the master's output stays empty.
    EXPECT_EQ("", Received(0));
    EXPECT_EQ("F0 00 00 66 15 12 07 56 6F 63 61 6C 73 F7\n", Received(1));
    EXPECT_EQ("Vocals", Upper(extender, 1)) << extender.Render();
}

TEST_F(LcdText, VolumesAreCentredInTheCellAndMinus300DbOrLessIsMinusInfinity) {
    EmulatedUnit& unit = AddUnit(kModelMackieControl);
    AddTracks({u"A", u"B"});
    Start();
    ShowVolumes(unit);
    struct Case {
        float decibels;
        const char* cell;
    };
    // Short values are centred, as in " -6.5 " and "  0   "; "-299.5" fills all six columns; -300
    // dB and below, minus infinity and NaN all show " -oo  ".
    const Case cases[] = {
        {-6.5f, " -6.5 "},   {0.0f, "  0   "},   {-12.5f, "-12.5 "}, {-6.02f, "-6.02 "},
        {12.0f, "  12  "},   {7.25f, " 7.25 "},  {15.0f, "  15  "},  {-299.5f, "-299.5"},
        {-300.0f, " -oo  "}, {-1000.0f, " -oo  "},
        {-std::numeric_limits<float>::infinity(), " -oo  "},
        {std::numeric_limits<float>::quiet_NaN(), " -oo  "},
    };
    // Setting the anchor before each case makes each case a change from what was shown. Without
    // it, a case that renders the same text as the one before it, such as the repeated " -oo  ",
    // would send nothing and prove nothing.
    const float anchor = DecibelsAt(0.6f);   // a fader position none of the cases has
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decibels);
        rig.Session().SetVolume(tracks[1], anchor);
        Tick();
        Forget();
        rig.Session().SetVolume(tracks[1], c.decibels);
        Tick();
        EXPECT_EQ(c.cell, Lower(unit, 1)) << unit.Render();
    }
    // The bytes of one: the fader moves, then the cell is written.
    rig.Session().SetVolume(tracks[1], anchor);
    Tick();
    Forget();
    rig.Session().SetVolume(tracks[1], -6.5f);
    Tick();
    // Exactly two messages: first the pitch bend for strip 1 (the status plus the strip index),
    // then the lower-line write at column 0x38 + 7, because cells sit seven columns apart (six
    // characters and a gap).
    const std::vector<Bytes> sent = Take(0);
    ASSERT_EQ(2u, sent.size()) << mackietest::Hex(sent);
    EXPECT_EQ(status::kPitchBend + 1, sent[0][0]);
    EXPECT_EQ(LcdWrite(kModelMackieControl, 0x38 + 7, " -6.5 "), sent[1]) << mackietest::Hex(sent);
}

// In these cases, the parameters set with 1 are the ones pan mode shows and those set with 2 the
// ones EQ mode shows: the name goes above and the value text below. Track B's Width has no value
// text, and its 0.5 shows as "50". A track without a parameter for the mode stays blank.
TEST_F(LcdText, ParameterNamesAndValuesFillTheCellsInPanAndEqMode) {
    EmulatedUnit& unit = AddUnit(kModelMackieControl);
    AddTracks({u"A", u"B", u"C"});
    rig.Session().SetParameters(tracks[0], 1, {hostsim::Parameter{u"Pan Left Right", 0.25f, u"L 50"}});
    rig.Session().SetParameters(tracks[0], 2, {hostsim::Parameter{u"Low Freq", 0.3f, u"120 Hz"}});
    rig.Session().SetParameters(tracks[1], 1, {hostsim::Parameter{u"Width", 0.5f, {}}});
    Start();
    struct Case {
        std::uint8_t button;
        const char* display;
        const char* upper[3];
        const char* lower[3];
    };
    const Case cases[] = {
        {note::kAssignPan, "PN", {"Pan Le", "Width ", "      "}, {"L 50  ", "50    ", "      "}},
        {note::kAssignEq, "EQ", {"Low Fr", "      ", "      "}, {"120 Hz", "      ", "      "}},
        {note::kAssignTrack, "TR", {"A     ", "B     ", "C     "}, {" 001  ", " 002  ", " 003  "}},
    };
    // The last case returns to track mode, checking that names and numbers come back after the
    // parameter modes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        unit.Click(c.button);
        EXPECT_EQ(c.display, unit.AssignmentDisplay());
        for (int s = 0; s < 3; ++s) {
            EXPECT_EQ(c.upper[s], Upper(unit, s)) << "strip " << s << "\n" << unit.Render();
            EXPECT_EQ(c.lower[s], Lower(unit, s)) << "strip " << s << "\n" << unit.Render();
        }
    }
}

TEST_F(LcdText, MeterViewClearsTheLowerLineAndLightsLcdMetersOnlyWhereATrackIs) {
    EmulatedUnit& unit = AddUnit(kModelMackieControl);
    AddTracks({u"A", u"B", u"C", u"D", u"E"});
    Start();

    unit.Click(note::kTrackView);   // channel numbers -> meters
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(c < 5 ? kMeterSignalLed | kMeterPeakHold | kMeterOnLcd : kMeterSignalLed, unit.MeterMode(c))
            << "strip " << c;
    EXPECT_EQ(std::string(55, ' '), unit.LcdLine(1).substr(0, 55));
    // The blanking goes as one message: the numbers' columns and the spaces between them.
    const std::vector<Bytes> blanking = Take(0);
    // Counts LCD messages by the command byte at index 5, skipping short messages; a count of
    // exactly one means the blanking was not split per cell.
    EXPECT_EQ(1, std::count_if(blanking.begin(), blanking.end(),
                               [](const Bytes& m) { return m.size() > 9 && m[5] == sysex::kLcd; }))
        << mackietest::Hex(blanking);

    rig.Session().SetVolume(tracks[0], -10.0f);
    Tick();
    // While meters own the lower line, a volume change sends only the fader move and no text.
    EXPECT_EQ(1u, Take(0).size()) << "the fader moves; the lower line belongs to the meters";

    unit.Click(note::kTrackView);   // meters -> volumes
    for (int c = 0; c < 8; ++c) EXPECT_EQ(kMeterSignalLed, unit.MeterMode(c));
    // Track A shows -10 and the other four tracks 0, while the three strips without a track get 21
    // spaces (three cells of seven columns).
    EXPECT_EQ(" -10     0      0      0      0   " + std::string(21, ' '), unit.LcdLine(1).substr(0, 55))
        << unit.Render();
    // What the meters drew over is unknown: the whole line goes again, once.
    const std::vector<Bytes> redraw = Take(0);
    ASSERT_FALSE(redraw.empty());
    // The last message rewrites all 55 visible columns starting at the lower line's first column,
    // 0x38.
    EXPECT_EQ(LcdWrite(kModelMackieControl, 0x38, unit.LcdLine(1).substr(0, 55)), redraw.back())
        << mackietest::Hex(redraw);
}

TEST_F(LcdText, AnUnchangedTickSendsNoByteToAnyUnit) {
    AddUnit(kModelMackieControl);
    AddUnit(kModelMackieControlXT);
    rig.Session().AddMasterTrack(u"Master");
    AddTracks({u"A", u"B", u"C", u"D", u"E", u"F", u"G", u"H", u"I", u"J", u"K", u"L"});
    rig.Session().SetParameters(tracks[0], 1, {hostsim::Parameter{u"Pan", 0.3f, {}}});
    rig.Session().SetParameters(tracks[9], 1, {hostsim::Parameter{u"Pan", 0.7f, {}}});
    rig.Session().SetVolume(tracks[4], -8.0f);
    rig.Session().SetTimeDisplay(1, u"1:02:03.456");
    Start();
    // Two ticks and a meter tick bring every unit up to date, and Forget drops that output, so
    // anything sent afterwards would be a change.
    Tick(40);
    MeterTick();
    Forget();

    Tick(41);
    MeterTick();
    MeterTick();
    EXPECT_TRUE(NothingSent());
    // Notifications that change nothing on the units.
    rig.Session().QueueNotification(hostsim::Notification::TrackChanged(tracks[3], 0));
    rig.Session().QueueNotification(hostsim::Notification::TrackChanged(tracks[0], 4));
    rig.Session().QueueNotification(hostsim::Notification::SelectionChanged());
    // The banks already start at channel 0, and the queued time text is the one already shown.
    rig.Session().QueueNotification(hostsim::Notification::SetFirstChannel(0));
    rig.Session().QueueNotification(hostsim::Notification::SetTimeDisplay(1, u"1:02:03.456"));
    Deliver();
    EXPECT_TRUE(NothingSent());
}

TEST_F(LcdText, ARenameRewritesOnlyWhatChangedAndARefreshOfTheSameSendsNothing) {
    AddUnit(kModelMackieControl);
    AddUnit(kModelMackieControlXT);
    AddTracks({u"A", u"B", u"C", u"D", u"E", u"F", u"G", u"H", u"I", u"J"});
    Start();
    // Only four columns are written, starting at 21 because track 3's cell begins at 3 × 7; the
    // trailing spaces of "Bass  " already match those of "D     ".
    rig.Session().RenameTrack(tracks[3], u"Bass");   // "D     " becomes "Bass  "
    Deliver();
    EXPECT_EQ(mackietest::Hex(LcdWrite(kModelMackieControl, 21, "Bass")) + "\n", Received(0));
    EXPECT_EQ("", Received(1));

    // Setting the same track count of ten makes the surface refresh, and since nothing differs,
    // nothing is sent.
    EXPECT_EQ(errNone, Mixer().SetTrackCount(MixerHandle(), 10));
    EXPECT_TRUE(NothingSent());
}

// Each case switches to the mode that shows its text, fails the host call that reads it, and
// refreshes with SetTrackCount. The cell must then be blank, and once the failure is cleared,
// another refresh must bring the text back.
TEST_F(LcdText, AFailedHostReadLeavesTheCellEmpty) {
    EmulatedUnit& unit = AddUnit(kModelMackieControl);
    AddTracks({u"Kick"});
    rig.Session().SetParameters(tracks[0], 1, {hostsim::Parameter{u"Pan", 0.5f, u"C"}});
    Start();
    struct Case {
        const char* what;
        std::uint8_t modeButton;
        int op;
        int line;
        const char* shown;
    };
    const Case cases[] = {
        {"track name", note::kAssignTrack, 19, 0, "Kick  "},
        {"parameter name", note::kAssignPan, 25, 0, "Pan   "},
        {"parameter value text", note::kAssignPan, 26, 1, "C     "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unit.Click(c.modeButton);
        rig.Host().FailOperation("mixer", c.op, 0x4641494C);
        EXPECT_EQ(errNone, Mixer().SetTrackCount(MixerHandle(), 1));
        EXPECT_EQ("      ", unit.LcdCell(c.line, 0).substr(0, 6)) << unit.Render();
        rig.Host().Log().ClearFailures();
        EXPECT_EQ(errNone, Mixer().SetTrackCount(MixerHandle(), 1));
        EXPECT_EQ(c.shown, unit.LcdCell(c.line, 0).substr(0, 6)) << unit.Render();
    }
    // Strings must be released on the failed reads as well as on the good ones.
    EXPECT_EQ(0u, rig.Host().LiveStrings());
}

TEST_F(LcdText, AFailedVolumeReadShowsNothing) {
    EmulatedUnit& unit = AddUnit(kModelMackieControl);
    AddTracks({u"A"});
    rig.Session().SetVolume(tracks[0], -6.5f);
    Start();
    ShowVolumes(unit);
    ASSERT_EQ(" -6.5 ", Lower(unit, 0));
    // A failed mixer operation 15 during a refresh leaves the volume cell blank rather than
    // keeping the old " -6.5 ".
    rig.Host().FailOperation("mixer", 15, 0x4641494C);
    EXPECT_EQ(errNone, Mixer().SetTrackCount(MixerHandle(), 1));
    EXPECT_EQ("      ", Lower(unit, 0)) << unit.Render();
}

// A host of the other family reports the volume as a normalised value on its own curve
// (unity at 0.65); the surface turns it back into dB with that curve.
class LcdTextOtherHostFamily : public OutputTest {
protected:
    LcdTextOtherHostFamily() : OutputTest(0) {}
};

TEST_F(LcdTextOtherHostFamily, VolumeIsReadAsANormalisedValueAndAFailedReadShowsZeroDb) {
    EmulatedUnit& unit = AddUnit(kModelMackieControl);
    AddTracks({u"A"});
    // Static, so that the two lambdas below can use it without capturing anything.
    static const vekcore::utility::FaderTranslator<float> hostCurve(0.65f, 15.0f);
    // The host keeps volume through this curve in both directions, so showing -6.5 requires the
    // surface to read the position and convert it back to decibels.
    rig.Session().SetVolumeLaw(hostsim::VolumeLaw{[](float dB) { return hostCurve.GetNormalizedValue(dB); },
                                                  [](float position) { return hostCurve.GetDecibelValue(position); }});
    rig.Session().SetVolume(tracks[0], -6.5f);
    Start();
    // Two clicks: channel numbers, then meters, then volumes.
    unit.Click(note::kTrackView);
    unit.Click(note::kTrackView);
    EXPECT_EQ(" -6.5 ", Lower(unit, 0)) << unit.Render();
    // At least one mixer operation 28 call shows the volume was read through that operation.
    EXPECT_GE(rig.Host().CountCalls("mixer", 28), 1u);

    rig.Host().FailOperation("mixer", 28, 0x4641494C);
    EXPECT_EQ(errNone, Mixer().SetTrackCount(MixerHandle(), 1));
    // For this host family, a failed read shows 0 dB centred in the cell rather than a blank cell.
    EXPECT_EQ("  0   ", Lower(unit, 0)) << unit.Render();
}

// Reuses the LCD fixture with an interposer between plugin and host; as a member of the derived
// class, it is built after the base's rig that it wraps.
class LcdTextFromACarelessHost : public LcdText {
protected:
    HostInterposer interposer{rig.Plugin(), rig.Host()};
};

TEST_F(LcdTextFromACarelessHost, TextsOfAnyLengthAreCutToTheCell) {
    EmulatedUnit& unit = AddUnit(kModelMackieControl);
    // Each text, whether name, parameter name or value text, is 10 000 units longer than its
    // visible start.
    const std::u16string longName = u"Overdrive" + std::u16string(10000, u'x');
    AddTracks({longName, u"B"});
    rig.Session().SetParameters(tracks[0], 1,
                                {hostsim::Parameter{u"Resonance" + std::u16string(10000, u'y'), 0.5f,
                                                    u"12.5 kHz" + std::u16string(10000, u'z')}});
    interposer.SetTextLengthOverride(0xFFFFFFFFu);   // the host answers whole texts
    Start();
    // Each text is cut to its first six characters, however much the host returns.
    EXPECT_EQ("Overdr", Upper(unit, 0)) << unit.Render();
    unit.Click(note::kAssignPan);
    EXPECT_EQ("Resona", Upper(unit, 0)) << unit.Render();
    EXPECT_EQ("12.5 k", Lower(unit, 0)) << unit.Render();
    unit.Click(note::kAssignTrack);
    // 63 bytes is one whole line: the seven bytes before the text in an LCD message, 55 columns,
    // and the closing F7.
    for (const Bytes& m : Take(0))
        EXPECT_LE(m.size(), 63u) << "no LCD message is longer than a whole line: " << mackietest::Hex(m);
    EXPECT_EQ(0u, rig.Host().LiveStrings());
    // The host recorded no misuse of its interface, and the emulator found no faulty message.
    EXPECT_TRUE(rig.Host().Misuses().empty());
    EXPECT_TRUE(unit.Emulator().Problems().empty());
}

} // namespace
} // namespace eotest
