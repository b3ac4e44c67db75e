// The strip controls beyond their bindings: the LED answer of the strip buttons, the V-pot
// push stepping through parameters, and a touched fader showing its volume.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StudioRig.h"

namespace {

using namespace engineinput;
using mackietest::Hex;

constexpr OrvexErr kRefused = 0x4E4F5045;   // 'NOPE'

// The six columns a strip's cell shows, without the gap column.
std::string Cell(EmulatedUnit& unit, int line, int channel) { return unit.LcdCell(line, channel).substr(0, 6); }

TEST(StripButtons, ReleaseLightsTheLedWithWhatTheHostMadeOfThePress) {
    struct Case {
        const char* what;
        bool before;        // the track's state before the press
        bool refuse;        // the host refuses to change it
        bool expected;      // state and LED afterwards
    };
    // The LED follows the state the host ends up with, not the press, so a refused change leaves
    // the LED as it was.
    const Case cases[] = {
        {"off, switched on", false, false, true},
        {"on, switched off", true, false, false},
        {"off, host refuses", false, true, false},
        {"on, host refuses", true, true, true},
    };
    const struct {
        const char* name;
        std::uint8_t base;
        std::uint32_t kind;
    } buttons[] = {{"rec-arm", note::kRecArm, 2}, {"solo", note::kSolo, 1}, {"mute", note::kMute, 0}};
    for (const Case& c : cases) {
        for (const auto& button : buttons) {
            SCOPED_TRACE(std::string(button.name) + ": " + c.what);
            // A fresh Studio for each combination keeps one case's state and refusal out of the
            // next.
            Studio studio;
            const OrvexTrackId track = studio.tracks[5];
            studio.rig.Session().SetTrackState(track, button.kind, c.before);
            // Pump lets the surface learn the starting state before the press.
            studio.rig.Pump();
            // Refusing operation 6 makes the host reject the state change.
            if (c.refuse) studio.rig.Host().FailOperation("mixer", 6, kRefused);
            const std::uint8_t key = StripNote(button.base, 5);
            studio.Unit(0).Press(key);
            studio.Unit(0).Release(key);
            EXPECT_EQ(c.expected, studio.rig.Session().GetTrack(track).State(button.kind)) << studio.rig.Host().CallsText();
            EXPECT_EQ(c.expected ? mcu::LedState::On : mcu::LedState::Off, studio.Unit(0).Led(key))
                << studio.Unit(0).Render();
            // The press selects the track first.
            EXPECT_EQ(track, studio.rig.Session().SelectedTrack());
        }
    }
}

TEST(StripButtons, OneClickWritesTheLedThatChangedOnce) {
    // The host's notification and the release both answer a press: the unit hears one write.
    const std::uint8_t select = StripNote(note::kSelect, 5);
    // The select button itself is in the list, so its single write is checked too.
    for (std::uint8_t key :
         {StripNote(note::kRecArm, 5), StripNote(note::kSolo, 5), StripNote(note::kMute, 5), select}) {
        SCOPED_TRACE("note " + Hex(Bytes{key}));
        Studio studio;
        // Pumping after the click delivers the host's notification, which is the second answer to
        // the same press.
        studio.Unit(0).Click(key);
        studio.rig.Pump();
        // The first click already selected the track, so this select press changes nothing and
        // must add no write.
        studio.Unit(0).Click(select);   // the track is selected: nothing changes
        studio.rig.Pump();
        const std::vector<Bytes> received = studio.Unit(0).TakeReceived();
        std::size_t writes = 0;
        // Counts three-byte note-on messages for this key; the notification and the release
        // together must produce one.
        for (const Bytes& m : received) writes += m.size() == 3 && m[0] == status::kNoteOn && m[1] == key;
        EXPECT_EQ(1u, writes) << Hex(received);
        EXPECT_EQ(mcu::LedState::On, studio.Unit(0).Led(key)) << studio.Unit(0).Render();
    }
}

TEST(StripButtons, SelectLedShowsWhetherTheStripHoldsTheSelectedTrack) {
    Studio studio;
    studio.Select(studio.tracks[3]);
    studio.Unit(0).Click(StripNote(note::kSelect, 3));
    EXPECT_EQ(mcu::LedState::On, studio.Unit(0).Led(StripNote(note::kSelect, 3))) << studio.Unit(0).Render();
    // Pressing another strip's select asks the host to select; until the host reports the new
    // selection the LED answers with the one the surface knows.
    studio.Unit(0).Click(StripNote(note::kSelect, 4));
    EXPECT_EQ(studio.tracks[4], studio.rig.Session().SelectedTrack());
    // The host has selected the track, but the surface has not been told yet.
    EXPECT_EQ(mcu::LedState::Off, studio.Unit(0).Led(StripNote(note::kSelect, 4))) << studio.Unit(0).Render();
    studio.rig.Pump();
    EXPECT_EQ(mcu::LedState::On, studio.Unit(0).Led(StripNote(note::kSelect, 4))) << studio.Unit(0).Render();
    EXPECT_EQ(mcu::LedState::Off, studio.Unit(0).Led(StripNote(note::kSelect, 3))) << studio.Unit(0).Render();
}

TEST(StripButtons, EmptyStripsAskNothingAndAnswerNothing) {
    Studio::Options options;
    options.tracks = 4;
    Studio studio(options);
    // A hole in the channel list (channel 1 without a track) and channels past the last.
    studio.rig.Session().SetChannels({studio.tracks[0], 0, studio.tracks[2], studio.tracks[3]});
    studio.rig.Pump();
    studio.Quiet();
    // Channel 1 is the hole and channel 6 lies past the four channels; neither may ask the host
    // anything or light anything.
    for (std::uint8_t c : {1, 6}) {
        for (std::uint8_t base : {note::kRecArm, note::kSolo, note::kMute, note::kSelect, note::kVPotPush}) {
            const std::uint8_t key = StripNote(base, c);
            studio.Unit(0).Click(key);
            EXPECT_EQ("  (none)\n", Lines(studio.TakeActions())) << "note " << int(key);
            const std::vector<Bytes> received = studio.Unit(0).TakeReceived();
            EXPECT_TRUE(received.empty()) << "note " << int(key) << "\n" << Hex(received);
        }
        studio.Unit(0).Send(VPotTurn(c, 0x01));
        EXPECT_EQ("  (none)\n", Lines(studio.TakeActions()));
    }
}

// ---- V-pot push --------------------------------------------------------------------------

TEST(VPotPush, StepsThroughTheStripsParametersInPanAndEqModes) {
    // Two units and 16 tracks, so strips 8 to 15 live on the extender and hold tracks 9 to 16.
    Studio studio(Studio::Options{{kModelMackieControl, kModelMackieControlXT}, 16, 1, true});
    studio.Select(studio.tracks[0]);
    studio.Unit(0).Click(note::kAssignPan);   // pan: the upper line shows parameter names
    ASSERT_EQ("Pan1  ", Cell(studio.Unit(0), 0, 0)) << studio.Unit(0).Render();

    studio.Unit(0).Click(StripNote(note::kVPotPush, 0));
    EXPECT_EQ("Wid1  ", Cell(studio.Unit(0), 0, 0)) << studio.Unit(0).Render();
    // Wid's value of 0.25 is shown as 25.
    EXPECT_EQ("25    ", Cell(studio.Unit(0), 1, 0)) << "the value of the new parameter";
    // The V-pot now turns that parameter.
    studio.rig.Host().TakeCalls();
    studio.Unit(0).Send(VPotTurn(0, 0x02));
    // After the push, the turn goes to parameter index 1 (the second one) instead of 0.
    EXPECT_EQ(1u, studio.rig.Host().Log().FindCalls("mixer", 31).size());
    EXPECT_EQ("1", studio.rig.Host().Log().FindCalls("mixer", 31).at(0).Arg("index")) << studio.rig.Host().CallsText();
    // Pan has two parameters, so the second push wraps back to the first.
    studio.Unit(0).Click(StripNote(note::kVPotPush, 0));   // two parameters: back to the first
    EXPECT_EQ("Pan1  ", Cell(studio.Unit(0), 0, 0)) << studio.Unit(0).Render();

    // Each unit keeps its own: strip 8 is channel 0 of the extender.
    studio.Unit(1).Click(StripNote(note::kVPotPush, 0));
    EXPECT_EQ("Wid9  ", Cell(studio.Unit(1), 0, 0)) << studio.Unit(1).Render();
    EXPECT_EQ("Pan1  ", Cell(studio.Unit(0), 0, 0)) << studio.Unit(0).Render();

    // EQ pushes cycle Gain, Freq, Q and then wrap back to Gain.
    studio.Unit(0).Click(note::kAssignEq);   // EQ: three parameters of kind 2
    EXPECT_EQ("Gain1 ", Cell(studio.Unit(0), 0, 0)) << studio.Unit(0).Render();
    for (const char* name : {"Freq1 ", "Q1    ", "Gain1 "}) {
        studio.Unit(0).Click(StripNote(note::kVPotPush, 0));
        EXPECT_EQ(name, Cell(studio.Unit(0), 0, 0)) << studio.Unit(0).Render();
    }
}

TEST(VPotPush, OnlySelectsInTrackModeWithoutASelectionOrWithoutParameters) {
    struct Case {
        const char* what;
        bool pan;
        bool selection;
        int parameters;
        std::vector<std::string> calls;
    };
    // The push first asks for the strip's kind-1 parameter count. It selects the track in track
    // mode or when nothing is selected. In pan mode with a selection and zero parameters it stops
    // after the count.
    const std::vector<Case> cases = {
        {"track mode", false, true, 2,
         {"mixer.GetParameterCount(track=3, kind=1) -> 2", "mixer.SelectTrack(track=3)"}},
        {"pan mode, nothing selected", true, false, 2,
         {"mixer.GetParameterCount(track=3, kind=1) -> 2", "mixer.SelectTrack(track=3)"}},
        {"pan mode, no parameters", true, true, 0, {"mixer.GetParameterCount(track=3, kind=1) -> 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Studio studio;
        // Gives the third strip's track an empty kind-1 parameter list.
        if (c.parameters == 0) studio.rig.Session().SetParameters(studio.tracks[2], 1, {});
        if (c.selection) studio.Select(studio.tracks[0]);
        if (c.pan) studio.Unit(0).Click(note::kAssignPan);
        studio.rig.Pump();
        // Drains the setup traffic so only the push's calls are compared.
        studio.Quiet();
        studio.Unit(0).Click(StripNote(note::kVPotPush, 2));
        EXPECT_EQ(Lines(c.calls), Lines(studio.TakeActions()));
    }
}

// ---- fader touch ---------------------------------------------------------------------------

TEST(FaderTouch, ShowsTheVolumeInTheLowerCellWhileTouchedInChannelNumberView) {
    Studio studio;
    studio.rig.Session().SetVolume(studio.tracks[1], -6.5f);
    EXPECT_EQ(" 002  ", Cell(studio.Unit(0), 1, 1)) << studio.Unit(0).Render();
    studio.Unit(0).Press(StripNote(note::kFaderTouch, 1));
    // While touched, the lower cell swaps the channel number for the track's volume.
    EXPECT_EQ(" -6.5 ", Cell(studio.Unit(0), 1, 1)) << studio.Unit(0).Render();
    EXPECT_EQ(" 003  ", Cell(studio.Unit(0), 1, 2)) << "other strips keep their numbers";
    // touched gains the pair {0, 0} on press and loses it on release.
    EXPECT_TRUE(studio.rig.Session().GetTrack(studio.tracks[1]).touched.count({0, 0}));
    studio.Unit(0).Release(StripNote(note::kFaderTouch, 1));
    EXPECT_EQ(" 002  ", Cell(studio.Unit(0), 1, 1)) << studio.Unit(0).Render();
    EXPECT_FALSE(studio.rig.Session().GetTrack(studio.tracks[1]).touched.count({0, 0}));
}

TEST(FaderTouch, LeavesTheLowerLineAloneInTheOtherTrackViews) {
    Studio studio;
    studio.rig.Session().SetVolume(studio.tracks[1], -6.5f);
    studio.Unit(0).Click(note::kTrackView);   // meters on the lower line
    // Two clicks go from view 1 through 2 to 0, where the lower line already shows volumes.
    studio.Unit(0).Click(note::kTrackView);   // volumes on the lower line
    ASSERT_EQ(" -6.5 ", Cell(studio.Unit(0), 1, 1)) << studio.Unit(0).Render();
    studio.Unit(0).TakeReceived();
    studio.Unit(0).Press(StripNote(note::kFaderTouch, 1));
    studio.Unit(0).Release(StripNote(note::kFaderTouch, 1));
    EXPECT_EQ(" -6.5 ", Cell(studio.Unit(0), 1, 1)) << studio.Unit(0).Render();
    // The touch writes nothing to the unit in this view.
    EXPECT_TRUE(studio.Unit(0).TakeReceived().empty());
    // The press and the release each make one call 29.
    EXPECT_EQ(2u, studio.rig.Host().CountCalls("mixer", 29)) << "the touch still reaches the host";
}

} // namespace
