// The LCDs: names on the upper line and values on the lower one in every assignment and track
// view mode, the centred volume text, meters on the LCD, caching and forcing, and host text
// that is missing, foreign or far too long.
#include <limits>

#include "HostInterposer.h"
#include "OutputFixture.h"
#include "vekcore/FaderTranslator.h"

namespace eotest {
namespace {

constexpr std::uint8_t kTrackView = 0x34;
constexpr std::uint8_t kAssignTrack = 0x28;
constexpr std::uint8_t kAssignPan = 0x2A;
constexpr std::uint8_t kAssignEq = 0x2C;

class LcdText : public OutputTest {
protected:
    // Track view 1 (channel numbers) -> 2 (meters) -> 0 (volume).
    void ShowVolumes(EmulatedUnit& unit) {
        unit.Click(kTrackView);
        unit.Click(kTrackView);
        Tick();
        Forget();
    }
};

// Control characters have no glyph on the unit's LCD (codes below 0x20 draw meter bars or
// nothing at all), so they show as underscores too.
TEST_F(LcdText, NamesAreCutToSixAndForeignAndControlCharactersShowAsUnderscores) {
    EmulatedUnit& unit = AddUnit(kMackie);
    AddTracks({u"Kick", u"Snare Drum", u"B\u00e4\u00df", u"", u"Vocals", u"G\U0001F3B8r", u"Tab\tX", u"A\x01\x7F"});
    Start();
    const char* upper[] = {"Kick  ", "Snare ", "B__   ", "      ", "Vocals", "G__r  ", "Tab_X ", "A__   "};
    const char* lower[] = {" 001  ", " 002  ", " 003  ", " 004  ", " 005  ", " 006  ", " 007  ", " 008  "};
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(upper[c], Upper(unit, c)) << "strip " << c << "\n" << unit.Render();
        EXPECT_EQ(lower[c], Lower(unit, c)) << "strip " << c << "\n" << unit.Render();
    }
    EXPECT_TRUE(unit.Problems().empty()) << unit.Problems().front();
    const std::vector<hostsim::Call> reads = rig.Host().Log().FindCalls("mixer", 19);
    ASSERT_FALSE(reads.empty());
    for (const hostsim::Call& call : reads) EXPECT_EQ("6", call.Arg("maxLength")) << call.ToString();
    EXPECT_EQ(0u, rig.Host().LiveStrings()) << "every host string read is disposed";
}

TEST_F(LcdText, Strip9OfATwoUnitChainIsCell1OfTheSecondUnit) {
    AddUnit(kMackie);
    EmulatedUnit& extender = AddUnit(kMackieXt);
    AddTracks({u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"10"});
    Start();
    rig.Session().RenameTrack(tracks[9], u"Vocals");
    Deliver();
    EXPECT_EQ("", Received(0));
    EXPECT_EQ("F0 00 00 66 15 12 07 56 6F 63 61 6C 73 F7\n", Received(1));
    EXPECT_EQ("Vocals", Upper(extender, 1)) << extender.Render();
}

TEST_F(LcdText, VolumesAreCentredInTheCellAndMinus300DbOrLessIsMinusInfinity) {
    EmulatedUnit& unit = AddUnit(kMackie);
    AddTracks({u"A", u"B"});
    Start();
    ShowVolumes(unit);
    struct Case {
        float decibels;
        const char* cell;
    };
    const Case cases[] = {
        {-6.5f, " -6.5 "},   {0.0f, "  0   "},   {-12.5f, "-12.5 "}, {-6.02f, "-6.02 "},
        {12.0f, "  12  "},   {7.25f, " 7.25 "},  {15.0f, "  15  "},  {-299.5f, "-299.5"},
        {-300.0f, " -oo  "}, {-1000.0f, " -oo  "},
        {-std::numeric_limits<float>::infinity(), " -oo  "},
        {std::numeric_limits<float>::quiet_NaN(), " -oo  "},
    };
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
    const std::vector<Bytes> sent = Take(0);
    ASSERT_EQ(2u, sent.size()) << mackietest::Hex(sent);
    EXPECT_EQ(0xE1, sent[0][0]);
    EXPECT_EQ(LcdWrite(kMackie, 0x38 + 7, " -6.5 "), sent[1]) << mackietest::Hex(sent);
}

TEST_F(LcdText, ParameterNamesAndValuesFillTheCellsInPanAndEqMode) {
    EmulatedUnit& unit = AddUnit(kMackie);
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
        {kAssignPan, "PN", {"Pan Le", "Width ", "      "}, {"L 50  ", "50    ", "      "}},
        {kAssignEq, "EQ", {"Low Fr", "      ", "      "}, {"120 Hz", "      ", "      "}},
        {kAssignTrack, "TR", {"A     ", "B     ", "C     "}, {" 001  ", " 002  ", " 003  "}},
    };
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
    EmulatedUnit& unit = AddUnit(kMackie);
    AddTracks({u"A", u"B", u"C", u"D", u"E"});
    Start();

    unit.Click(kTrackView);   // channel numbers -> meters
    std::vector<Bytes> expected{LcdClear(kMackie, 1)};
    for (std::uint8_t c = 0; c < 8; ++c) expected.push_back(MeterMode(kMackie, c, c < 5 ? 0x07 : 0x01));
    EXPECT_EQ(mackietest::Hex(expected), Received(0));
    EXPECT_EQ(std::string(55, ' '), unit.LcdLine(1).substr(0, 55));

    rig.Session().SetVolume(tracks[0], -10.0f);
    Tick();
    EXPECT_EQ(1u, Take(0).size()) << "the fader moves; the lower line belongs to the meters";

    unit.Click(kTrackView);   // meters -> volumes
    expected.clear();
    for (std::uint8_t c = 0; c < 8; ++c) expected.push_back(MeterMode(kMackie, c, 0x01));
    expected.push_back(LcdClear(kMackie, 1));
    expected.push_back(LcdWrite(kMackie, 0x38, " -10  "));
    for (std::uint8_t c = 1; c < 5; ++c) expected.push_back(LcdWrite(kMackie, 0x38 + 7 * c, "  0   "));
    EXPECT_EQ(mackietest::Hex(expected), Received(0));
    for (int c = 0; c < 8; ++c) EXPECT_EQ(0x01, unit.MeterMode(c));
}

TEST_F(LcdText, AnUnchangedTickSendsNoByteToAnyUnit) {
    AddUnit(kMackie);
    AddUnit(kMackieXt);
    rig.Session().AddMasterTrack(u"Master");
    AddTracks({u"A", u"B", u"C", u"D", u"E", u"F", u"G", u"H", u"I", u"J", u"K", u"L"});
    rig.Session().SetParameters(tracks[0], 1, {hostsim::Parameter{u"Pan", 0.3f, {}}});
    rig.Session().SetParameters(tracks[9], 1, {hostsim::Parameter{u"Pan", 0.7f, {}}});
    rig.Session().SetVolume(tracks[4], -8.0f);
    rig.Session().SetTimeDisplay(1, u"1:02:03.456");
    Start();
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
    rig.Session().QueueNotification(hostsim::Notification::SetFirstChannel(0));
    rig.Session().QueueNotification(hostsim::Notification::SetTimeDisplay(1, u"1:02:03.456"));
    Deliver();
    EXPECT_TRUE(NothingSent());
}

TEST_F(LcdText, ARenameRewritesOneCellAndARefreshRewritesEveryCell) {
    AddUnit(kMackie);
    AddUnit(kMackieXt);
    AddTracks({u"A", u"B", u"C", u"D", u"E", u"F", u"G", u"H", u"I", u"J"});
    Start();
    rig.Session().RenameTrack(tracks[3], u"Bass");
    Deliver();
    EXPECT_EQ(mackietest::Hex(LcdWrite(kMackie, 21, "Bass  ")) + "\n", Received(0));
    EXPECT_EQ("", Received(1));

    EXPECT_EQ(errNone, Mixer().SetTrackCount(MixerHandle(), 10));
    for (std::size_t u = 0; u < 2; ++u) {
        const std::vector<Bytes> sent = Take(u);
        std::vector<std::uint8_t> positions;
        for (const Bytes& m : sent)
            if (m.size() == 14 && m[5] == 0x12) positions.push_back(m[6]);
        const std::vector<std::uint8_t> everyCell{0, 7, 14, 21, 28, 35, 42, 49, 56, 63, 70, 77, 84, 91, 98, 105};
        EXPECT_EQ(everyCell, positions) << "unit " << u << ":\n" << mackietest::Hex(sent);
    }
}

TEST_F(LcdText, AFailedHostReadLeavesTheCellEmpty) {
    EmulatedUnit& unit = AddUnit(kMackie);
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
        {"track name", kAssignTrack, 19, 0, "Kick  "},
        {"parameter name", kAssignPan, 25, 0, "Pan   "},
        {"parameter value text", kAssignPan, 26, 1, "C     "},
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
    EXPECT_EQ(0u, rig.Host().LiveStrings());
}

TEST_F(LcdText, AFailedVolumeReadShowsNothing) {
    EmulatedUnit& unit = AddUnit(kMackie);
    AddTracks({u"A"});
    rig.Session().SetVolume(tracks[0], -6.5f);
    Start();
    ShowVolumes(unit);
    ASSERT_EQ(" -6.5 ", Lower(unit, 0));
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
    EmulatedUnit& unit = AddUnit(kMackie);
    AddTracks({u"A"});
    static const vekcore::utility::FaderTranslator<float> hostCurve(0.65f, 15.0f);
    rig.Session().SetVolumeLaw(hostsim::VolumeLaw{[](float dB) { return hostCurve.GetNormalizedValue(dB); },
                                                  [](float position) { return hostCurve.GetDecibelValue(position); }});
    rig.Session().SetVolume(tracks[0], -6.5f);
    Start();
    unit.Click(kTrackView);
    unit.Click(kTrackView);
    EXPECT_EQ(" -6.5 ", Lower(unit, 0)) << unit.Render();
    EXPECT_GE(rig.Host().CountCalls("mixer", 28), 1u);

    rig.Host().FailOperation("mixer", 28, 0x4641494C);
    EXPECT_EQ(errNone, Mixer().SetTrackCount(MixerHandle(), 1));
    EXPECT_EQ("  0   ", Lower(unit, 0)) << unit.Render();
}

class LcdTextFromACarelessHost : public LcdText {
protected:
    HostInterposer interposer{rig.Plugin(), rig.Host()};
};

TEST_F(LcdTextFromACarelessHost, TextsOfAnyLengthAreCutToTheCell) {
    EmulatedUnit& unit = AddUnit(kMackie);
    const std::u16string longName = u"Overdrive" + std::u16string(10000, u'x');
    AddTracks({longName, u"B"});
    rig.Session().SetParameters(tracks[0], 1,
                                {hostsim::Parameter{u"Resonance" + std::u16string(10000, u'y'), 0.5f,
                                                    u"12.5 kHz" + std::u16string(10000, u'z')}});
    interposer.SetTextLengthOverride(0xFFFFFFFFu);   // the host answers whole texts
    Start();
    EXPECT_EQ("Overdr", Upper(unit, 0)) << unit.Render();
    unit.Click(kAssignPan);
    EXPECT_EQ("Resona", Upper(unit, 0)) << unit.Render();
    EXPECT_EQ("12.5 k", Lower(unit, 0)) << unit.Render();
    unit.Click(kAssignTrack);
    for (const Bytes& m : Take(0))
        EXPECT_LE(m.size(), 63u) << "no LCD message is longer than a whole line: " << mackietest::Hex(m);
    EXPECT_EQ(0u, rig.Host().LiveStrings());
    EXPECT_TRUE(rig.Host().Misuses().empty());
    EXPECT_TRUE(unit.Emulator().Problems().empty());
}

} // namespace
} // namespace eotest
