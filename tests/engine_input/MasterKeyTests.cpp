// The master unit's keys beyond their bindings: bank steps by chain size, cursor keys with
// zoom, the host flag, the track view cycle, automation and the assignment keys' second press.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StudioRig.h"

namespace {

using namespace engineinput;
using mackietest::Hex;
using mackiecontroller::protocol::kMeterOnLcd;
using mackiecontroller::protocol::kMeterPeakHold;
using mackiecontroller::protocol::kMeterSignalLed;

constexpr OrvexErr kRefused = 0x4E4F5045;   // 'NOPE'

// Keeps the six shown columns of a strip's LCD cell and drops the gap column.
std::string Cell(EmulatedUnit& unit, int line, int channel) { return unit.LcdCell(line, channel).substr(0, 6); }

TEST(BankKeys, MoveByAllStripsOfTheChainOrByOneChannel) {
    struct Case {
        std::vector<std::uint8_t> models;
        std::size_t master;
        int bank;
    };
    // The bank step is eight strips per unit times the chain length: 8, 16 and 24. master is the
    // index of the main model, which sits second when the extender comes first.
    const Case cases[] = {
        {{kModelMackieControl}, 0, 8},
        {{kModelLogicControlXT, kModelLogicControl}, 1, 16},
        {{kModelMackieControl, kModelMackieControlXT, kModelMackieControlXT}, 0, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.models.size()) + " units");
        // 40 channels exceed one full step of the longest chain, so a step right lands inside the
        // channel list.
        Studio studio(Studio::Options{c.models, 40, 1, true});
        EmulatedUnit& master = studio.Unit(c.master);
        // Bank keys move by the chain's strip count; channel keys always move by one.
        for (std::uint8_t key : {note::kBankRight, note::kBankLeft, note::kChannelRight, note::kChannelLeft})
            master.Click(key);
        EXPECT_EQ(Lines({"mixer.MoveBank(step=" + std::to_string(c.bank) + ")",
                         "mixer.MoveBank(step=" + std::to_string(-c.bank) + ")", "mixer.MoveBank(step=1)",
                         "mixer.MoveBank(step=-1)"}),
                  Lines(studio.TakeActions()));
        // The strips follow once the host reports its new first channel.
        master.Click(note::kBankRight);
        studio.rig.Pump();
        EXPECT_EQ(static_cast<std::uint32_t>(c.bank), studio.rig.Session().FirstChannel());
        // Strip 0 of unit 0 shows the new first channel plus one, padded to three digits: a step
        // of 8 shows " 009  " and a step of 16 shows " 017  ".
        EXPECT_EQ(" " + std::string(c.bank < 10 ? "00" : "0") + std::to_string(c.bank + 1) + "  ",
                  Cell(studio.Unit(0), 1, 0))
            << studio.Unit(0).Render();
    }
}

TEST(CursorKeys, CarryTheZoomModeWhichTheZoomKeyTogglesWithItsLed) {
    Studio studio;
    // Zoom starts off. Each pass checks the cursor call with the current flag, then clicks Zoom,
    // so the LED expected afterwards is the opposite of the flag just checked.
    for (bool zoom : {false, true, false}) {
        studio.Unit(0).Click(note::kCursorLeft);
        const std::string z = zoom ? "true" : "false";
        // The press and the release both reach the host as CursorKey calls with the same offsets
        // and zoom flag.
        EXPECT_EQ(Lines({"command.CursorKey(pressed=true, dx=-1, dy=0, zoom=" + z + ")",
                         "command.CursorKey(pressed=false, dx=-1, dy=0, zoom=" + z + ")"}),
                  Lines(studio.TakeActions()));
        studio.Unit(0).Click(note::kZoom);
        EXPECT_EQ(zoom ? mcu::LedState::Off : mcu::LedState::On, studio.Unit(0).Led(note::kZoom))
            << studio.Unit(0).Render();
    }
}

TEST(HostFlagKey, TogglesTheHostFlagOnlyForHostKindOne) {
    struct Case {
        std::uint32_t hostKind;
        bool refuseRead;
        std::vector<std::string> calls;
    };
    // With host kind 1 the key reads the flag and writes its inverse. A refused read stops before
    // any write, and host kind 0 makes no call at all.
    const Case cases[] = {
        {1, false, {"mixer.GetHostFlag() -> false", "mixer.SetHostFlag(on=true)"}},
        {1, true, {"mixer.GetHostFlag() -> error 'NOPE'"}},
        {0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("host kind " + std::to_string(c.hostKind) + (c.refuseRead ? ", read refused" : ""));
        // Each case gets a fresh Studio because the host kind is fixed when the rig is built.
        Studio studio(Studio::Options{{kModelMackieControl}, 4, c.hostKind, true});
        // The refusal is armed after startup, so only the key's read fails.
        if (c.refuseRead) studio.rig.Host().FailOperation("mixer", 1, kRefused);
        studio.Unit(0).Click(note::kHostFlag);
        EXPECT_EQ(Lines(c.calls), Lines(studio.TakeActions()));
    }
}

TEST(TrackViewKey, CyclesChannelNumbersMetersAndVolumesInTrackModeOnly) {
    Studio studio;
    studio.rig.Session().SetVolume(studio.tracks[0], -12.5f);
    ASSERT_EQ(" 001  ", Cell(studio.Unit(0), 1, 0));
    ASSERT_EQ(kMeterSignalLed, studio.Unit(0).MeterMode(0));

    studio.Unit(0).Click(note::kTrackView);   // 1 -> 2: level meters on the lower line
    // View 2 adds peak hold and LCD meters, which blanks the lower line's text.
    EXPECT_EQ(kMeterSignalLed | kMeterPeakHold | kMeterOnLcd, studio.Unit(0).MeterMode(0)) << studio.Unit(0).Render();
    EXPECT_EQ("      ", Cell(studio.Unit(0), 1, 0)) << studio.Unit(0).Render();
    studio.Unit(0).Click(note::kTrackView);   // 2 -> 0: volumes
    EXPECT_EQ(kMeterSignalLed, studio.Unit(0).MeterMode(0));
    EXPECT_EQ("-12.5 ", Cell(studio.Unit(0), 1, 0)) << studio.Unit(0).Render();
    studio.Unit(0).Click(note::kTrackView);   // 0 -> 1: channel numbers again
    EXPECT_EQ(" 001  ", Cell(studio.Unit(0), 1, 0)) << studio.Unit(0).Render();

    studio.Unit(0).Click(note::kAssignPan);   // pan mode: the key does nothing
    // Drops the bytes from the pan switch so the emptiness check below covers only the track view
    // key.
    studio.Unit(0).TakeReceived();
    studio.Unit(0).Click(note::kTrackView);
    EXPECT_TRUE(studio.Unit(0).TakeReceived().empty());
    studio.Unit(0).Click(note::kAssignTrack);   // back to track mode: still channel numbers
    // The view chosen before the pan switch (channel numbers) survives the return to track mode.
    EXPECT_EQ(" 001  ", Cell(studio.Unit(0), 1, 0)) << studio.Unit(0).Render();
}

TEST(AutomationKeys, SetTheSelectedTracksModeAndReadOffToggles) {
    struct Case {
        std::uint8_t key;
        std::uint32_t before;
        std::uint32_t after;
    };
    // ReadOff toggles between 0 and 1 and sends any other mode to 1; Write, Touch and Latch set 4,
    // 3 and 2 whatever the mode was before.
    const Case cases[] = {
        {note::kReadOff, 0, 1}, {note::kReadOff, 1, 0}, {note::kReadOff, 2, 1}, {note::kReadOff, 4, 1},
        {note::kWrite, 0, 4}, {note::kTouch, 1, 3}, {note::kLatch, 4, 2},
    };
    Studio studio;
    studio.Select(studio.tracks[2]);
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(Bytes{c.key}) + " from mode " + std::to_string(c.before));
        studio.rig.Session().SetAutomationMode(studio.tracks[2], c.before);
        // Pump delivers the mode change so the surface knows the starting mode before the key.
        studio.rig.Pump();
        studio.Unit(0).Click(c.key);
        EXPECT_EQ(c.after, studio.rig.Session().GetTrack(studio.tracks[2]).automationMode)
            << studio.rig.Host().CallsText();
    }
    // Without a selected track the keys do nothing.
    studio.Select(0);
    studio.Quiet();
    for (std::uint8_t key : {note::kReadOff, note::kWrite, note::kTouch, note::kLatch}) studio.Unit(0).Click(key);
    EXPECT_EQ("  (none)\n", Lines(studio.TakeActions()));
}

TEST(AssignmentKeys, SecondEqPressSwitchesTheSelectedTracksEq) {
    Studio studio;
    studio.Select(studio.tracks[1]);
    studio.Unit(0).Click(note::kAssignEq);
    // With a track selected, the first EQ press still only chooses assignment 3; from then on the
    // key works on the selected track.
    EXPECT_EQ(Lines({"mixer.ChooseAssignment(assignment=3, on=true)"}), Lines(studio.TakeActions()));
    EXPECT_EQ(mcu::LedState::On, studio.Unit(0).Led(note::kAssignEq));
    EXPECT_EQ("EQ", studio.Unit(0).AssignmentDisplay());
    for (bool on : {true, false}) {
        studio.Unit(0).Click(note::kAssignEq);
        const std::string v = on ? "true" : "false";
        // Each press reads option 2 and writes its inverse: the first read gives false, so it
        // writes on=true.
        EXPECT_EQ(Lines({"mixer.GetTrackOption(track=2, option=2) -> " + std::string(on ? "false" : "true"),
                         "mixer.SetTrackOption(track=2, option=2, on=" + v + ")"}),
                  Lines(studio.TakeActions()));
        EXPECT_EQ(on, studio.rig.Session().GetTrack(studio.tracks[1]).Option(2));
    }
    // A refused read switches nothing.
    studio.rig.Host().FailOperation("mixer", 33, kRefused, 1);
    studio.Unit(0).Click(note::kAssignEq);
    EXPECT_EQ(Lines({"mixer.GetTrackOption(track=2, option=2) -> error 'NOPE'"}), Lines(studio.TakeActions()));
    // Without a selection the press chooses the EQ assignment again.
    studio.Select(0);
    studio.Quiet();
    studio.Unit(0).Click(note::kAssignEq);
    EXPECT_EQ(Lines({"mixer.ChooseAssignment(assignment=3, on=true)"}), Lines(studio.TakeActions()));
}

TEST(AssignmentKeys, PanAndTrackKeysSwitchTheModeAndASecondPressSendsNothing) {
    Studio studio;
    studio.Unit(0).Click(note::kAssignPan);
    EXPECT_EQ("PN", studio.Unit(0).AssignmentDisplay());
    EXPECT_EQ(mcu::LedState::On, studio.Unit(0).Led(note::kAssignPan));
    EXPECT_EQ(mcu::LedState::Off, studio.Unit(0).Led(note::kAssignTrack));
    studio.Unit(0).TakeReceived();
    studio.Unit(0).Click(note::kAssignPan);
    // A second press of the active mode's key sends no bytes to the unit.
    EXPECT_TRUE(studio.Unit(0).TakeReceived().empty());
    for (std::uint8_t key : {note::kAssignSend, note::kAssignPlugIn, note::kAssignInstrument})
        studio.Unit(0).Click(key);   // no function here
    EXPECT_TRUE(studio.Unit(0).TakeReceived().empty());
    // Send, plug-in and instrument keys leave the mode at pan.
    EXPECT_EQ("PN", studio.Unit(0).AssignmentDisplay());
    studio.Unit(0).Click(note::kAssignTrack);
    EXPECT_EQ("TR", studio.Unit(0).AssignmentDisplay());
    // Mode switches here stay on the surface and cause no host calls.
    EXPECT_EQ("  (none)\n", Lines(studio.TakeActions()));
}

} // namespace
