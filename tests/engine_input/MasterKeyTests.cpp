// The master unit's keys beyond their bindings: bank steps by chain size, cursor keys with
// zoom, the host flag, the track view cycle, automation and the assignment keys' second press.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StudioRig.h"

namespace {

using namespace engineinput;
using mackietest::Hex;

constexpr OrvexErr kRefused = 0x4E4F5045;   // 'NOPE'

std::string Cell(EmulatedUnit& unit, int line, int channel) { return unit.LcdCell(line, channel).substr(0, 6); }

TEST(BankKeys, MoveByAllStripsOfTheChainOrByOneChannel) {
    struct Case {
        std::vector<std::uint8_t> models;
        std::size_t master;
        int bank;
    };
    const Case cases[] = {
        {{kMackieControl}, 0, 8},
        {{kLogicControlXT, kLogicControl}, 1, 16},
        {{kMackieControl, kMackieControlXT, kMackieControlXT}, 0, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.models.size()) + " units");
        Studio studio(Studio::Options{c.models, 40, 1, true});
        EmulatedUnit& master = studio.Unit(c.master);
        for (std::uint8_t note : {0x2F, 0x2E, 0x31, 0x30}) master.Click(note);
        EXPECT_EQ(Lines({"mixer.MoveBank(step=" + std::to_string(c.bank) + ")",
                         "mixer.MoveBank(step=" + std::to_string(-c.bank) + ")", "mixer.MoveBank(step=1)",
                         "mixer.MoveBank(step=-1)"}),
                  Lines(studio.TakeActions()));
        // The strips follow once the host reports its new first channel.
        master.Click(0x2F);
        studio.rig.Pump();
        EXPECT_EQ(static_cast<std::uint32_t>(c.bank), studio.rig.Session().FirstChannel());
        EXPECT_EQ(" " + std::string(c.bank < 10 ? "00" : "0") + std::to_string(c.bank + 1) + "  ",
                  Cell(studio.Unit(0), 1, 0))
            << studio.Unit(0).Render();
    }
}

TEST(CursorKeys, CarryTheZoomModeWhichTheZoomKeyTogglesWithItsLed) {
    Studio studio;
    for (bool zoom : {false, true, false}) {
        studio.Unit(0).Click(0x62);
        const std::string z = zoom ? "true" : "false";
        EXPECT_EQ(Lines({"command.CursorKey(pressed=true, dx=-1, dy=0, zoom=" + z + ")",
                         "command.CursorKey(pressed=false, dx=-1, dy=0, zoom=" + z + ")"}),
                  Lines(studio.TakeActions()));
        studio.Unit(0).Click(0x64);
        EXPECT_EQ(zoom ? mcu::LedState::Off : mcu::LedState::On, studio.Unit(0).Led(0x64)) << studio.Unit(0).Render();
    }
}

TEST(HostFlagKey, TogglesTheHostFlagOnlyForHostKindOne) {
    struct Case {
        std::uint32_t hostKind;
        bool refuseRead;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {1, false, {"mixer.GetHostFlag() -> false", "mixer.SetHostFlag(on=true)"}},
        {1, true, {"mixer.GetHostFlag() -> error 'NOPE'"}},
        {0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("host kind " + std::to_string(c.hostKind) + (c.refuseRead ? ", read refused" : ""));
        Studio studio(Studio::Options{{kMackieControl}, 4, c.hostKind, true});
        if (c.refuseRead) studio.rig.Host().FailOperation("mixer", 1, kRefused);
        studio.Unit(0).Click(0x33);
        EXPECT_EQ(Lines(c.calls), Lines(studio.TakeActions()));
    }
}

TEST(TrackViewKey, CyclesChannelNumbersMetersAndVolumesInTrackModeOnly) {
    Studio studio;
    studio.rig.Session().SetVolume(studio.tracks[0], -12.5f);
    ASSERT_EQ(" 001  ", Cell(studio.Unit(0), 1, 0));
    ASSERT_EQ(0x01, studio.Unit(0).MeterMode(0));

    studio.Unit(0).Click(0x34);   // 1 -> 2: level meters on the lower line
    EXPECT_EQ(0x07, studio.Unit(0).MeterMode(0)) << studio.Unit(0).Render();
    EXPECT_EQ("      ", Cell(studio.Unit(0), 1, 0)) << studio.Unit(0).Render();
    studio.Unit(0).Click(0x34);   // 2 -> 0: volumes
    EXPECT_EQ(0x01, studio.Unit(0).MeterMode(0));
    EXPECT_EQ("-12.5 ", Cell(studio.Unit(0), 1, 0)) << studio.Unit(0).Render();
    studio.Unit(0).Click(0x34);   // 0 -> 1: channel numbers again
    EXPECT_EQ(" 001  ", Cell(studio.Unit(0), 1, 0)) << studio.Unit(0).Render();

    studio.Unit(0).Click(0x2A);   // pan mode: the key does nothing
    studio.Unit(0).TakeReceived();
    studio.Unit(0).Click(0x34);
    EXPECT_TRUE(studio.Unit(0).TakeReceived().empty());
    studio.Unit(0).Click(0x28);   // back to track mode: still channel numbers
    EXPECT_EQ(" 001  ", Cell(studio.Unit(0), 1, 0)) << studio.Unit(0).Render();
}

TEST(AutomationKeys, SetTheSelectedTracksModeAndReadOffToggles) {
    struct Case {
        std::uint8_t note;
        std::uint32_t before;
        std::uint32_t after;
    };
    const Case cases[] = {
        {0x4A, 0, 1}, {0x4A, 1, 0}, {0x4A, 2, 1}, {0x4A, 4, 1},
        {0x4B, 0, 4}, {0x4D, 1, 3}, {0x4E, 4, 2},
    };
    Studio studio;
    studio.Select(studio.tracks[2]);
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(Bytes{c.note}) + " from mode " + std::to_string(c.before));
        studio.rig.Session().SetAutomationMode(studio.tracks[2], c.before);
        studio.rig.Pump();
        studio.Unit(0).Click(c.note);
        EXPECT_EQ(c.after, studio.rig.Session().GetTrack(studio.tracks[2]).automationMode)
            << studio.rig.Host().CallsText();
    }
    // Without a selected track the keys do nothing.
    studio.Select(0);
    studio.Quiet();
    for (std::uint8_t note : {0x4A, 0x4B, 0x4D, 0x4E}) studio.Unit(0).Click(note);
    EXPECT_EQ("  (none)\n", Lines(studio.TakeActions()));
}

TEST(AssignmentKeys, SecondEqPressSwitchesTheSelectedTracksEq) {
    Studio studio;
    studio.Select(studio.tracks[1]);
    studio.Unit(0).Click(0x2C);
    EXPECT_EQ(Lines({"mixer.ChooseAssignment(assignment=3, on=true)"}), Lines(studio.TakeActions()));
    EXPECT_EQ(mcu::LedState::On, studio.Unit(0).Led(0x2C));
    EXPECT_EQ("EQ", studio.Unit(0).AssignmentDisplay());
    for (bool on : {true, false}) {
        studio.Unit(0).Click(0x2C);
        const std::string v = on ? "true" : "false";
        EXPECT_EQ(Lines({"mixer.GetTrackOption(track=2, option=2) -> " + std::string(on ? "false" : "true"),
                         "mixer.SetTrackOption(track=2, option=2, on=" + v + ")"}),
                  Lines(studio.TakeActions()));
        EXPECT_EQ(on, studio.rig.Session().GetTrack(studio.tracks[1]).Option(2));
    }
    // A refused read switches nothing.
    studio.rig.Host().FailOperation("mixer", 33, kRefused, 1);
    studio.Unit(0).Click(0x2C);
    EXPECT_EQ(Lines({"mixer.GetTrackOption(track=2, option=2) -> error 'NOPE'"}), Lines(studio.TakeActions()));
    // Without a selection the press chooses the EQ assignment again.
    studio.Select(0);
    studio.Quiet();
    studio.Unit(0).Click(0x2C);
    EXPECT_EQ(Lines({"mixer.ChooseAssignment(assignment=3, on=true)"}), Lines(studio.TakeActions()));
}

TEST(AssignmentKeys, PanAndTrackKeysSwitchTheModeAndASecondPressSendsNothing) {
    Studio studio;
    studio.Unit(0).Click(0x2A);
    EXPECT_EQ("PN", studio.Unit(0).AssignmentDisplay());
    EXPECT_EQ(mcu::LedState::On, studio.Unit(0).Led(0x2A));
    EXPECT_EQ(mcu::LedState::Off, studio.Unit(0).Led(0x28));
    studio.Unit(0).TakeReceived();
    studio.Unit(0).Click(0x2A);
    EXPECT_TRUE(studio.Unit(0).TakeReceived().empty());
    for (std::uint8_t note : {0x29, 0x2B, 0x2D}) studio.Unit(0).Click(note);   // no function here
    EXPECT_TRUE(studio.Unit(0).TakeReceived().empty());
    EXPECT_EQ("PN", studio.Unit(0).AssignmentDisplay());
    studio.Unit(0).Click(0x28);
    EXPECT_EQ("TR", studio.Unit(0).AssignmentDisplay());
    EXPECT_EQ("  (none)\n", Lines(studio.TakeActions()));
}

} // namespace
