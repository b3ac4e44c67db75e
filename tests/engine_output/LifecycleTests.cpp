// The surface's life cycle on the wire: what Configure sends and in which order, Disconnect,
// Suspend and Resume, a unit that announces itself again, and chains with two masters.
#include "OutputFixture.h"

namespace eotest {
namespace {

constexpr std::uint8_t kTrackView = 0x34;

// Notes that ledsOff darkens on a master before the strips: assignment, transport, the keys
// from marker to solo, zoom, scrub, SMPTE, BEATS; then automation, rude solo, host flag.
const std::uint8_t kMasterLeds[] = {0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x5B, 0x5C, 0x5D, 0x5E,
                                    0x5F, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x64, 0x65,
                                    0x71, 0x72, 0x4A, 0x4B, 0x4D, 0x4E, 0x73, 0x33};

// What a unit showed before the plug-in took it over: every LED lit, faders up, rings lit,
// text and time on the displays.
std::vector<Bytes> BusyUnit(std::uint8_t model) {
    std::vector<Bytes> m;
    for (std::uint8_t note : kMasterLeds) m.push_back(Short(0x90, note, 0x7F));
    for (std::uint8_t note = 0x00; note < 0x20; ++note) m.push_back(Short(0x90, note, 0x7F));
    for (std::uint8_t c = 0; c <= 8; ++c) m.push_back(Short(static_cast<std::uint8_t>(0xE0 + c), 0x7F, 0x7F));
    for (std::uint8_t c = 0; c < 8; ++c) m.push_back(Short(0xB0, static_cast<std::uint8_t>(0x30 + c), 0x06));
    for (std::uint8_t d = 0; d < 10; ++d) m.push_back(Short(0xB0, static_cast<std::uint8_t>(0x40 + d), 0x38));
    m.push_back(LcdWrite(model, 0x00, std::string(55, 'X')));
    m.push_back(LcdWrite(model, 0x38, std::string(55, 'Y')));
    return m;
}

TEST(ConfigureOutput, EachUnitIsGreetedFirstAndThenShownTheWholePictureOverWhateverItShowed) {
    for (std::uint32_t hostKind : {1u, 0u}) {
        SCOPED_TRACE("host kind " + std::to_string(hostKind));
        Rig rig(hostKind);
        EmulatedUnit& master = rig.AddUnit(kMackie);
        EmulatedUnit& extender = rig.AddUnit(kLogicXt);
        ASSERT_EQ(errNone, rig.Plugin().SetSettingsText(rig.Instance(), Rig::PortSettings({&master, &extender})));
        rig.CreateSurface();
        // The units answer: the master announces itself, the Logic Control is answered; the
        // next tick paints them.
        rig.Pump();
        rig.Tick();
        const std::vector<Bytes> toMaster = master.TakeReceived();
        const std::vector<Bytes> toExtender = extender.TakeReceived();
        const Bytes identityRequest{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};
        ASSERT_GE(toMaster.size(), 1u);
        EXPECT_EQ(mackietest::Hex(identityRequest), mackietest::Hex(toMaster[0]));
        ASSERT_GE(toExtender.size(), 2u);
        EXPECT_EQ(mackietest::Hex(identityRequest), mackietest::Hex(toExtender[0]));
        // A Logic Control that came up before its port opened is asked to announce itself.
        EXPECT_EQ(mackietest::Hex(Bytes{0xF0, 0x00, 0x00, 0x66, kLogicXt, 0x00, 0xF7}), mackietest::Hex(toExtender[1]));

        // Nothing of what the master showed before stays: a dark unit with the track
        // assignment lit and shown, and LED 33 lit unless the host (kind 1) has its own flag.
        std::vector<Bytes> replayed = BusyUnit(kMackie);
        replayed.insert(replayed.end(), toMaster.begin(), toMaster.end());
        Picture expected = Picture::Of(mcu::Unit(kMackie));
        expected.leds[0x28] = mcu::LedState::On;
        expected.leds[0x33] = hostKind != 1 ? mcu::LedState::On : mcu::LedState::Off;
        expected.assignment = "TR";
        expected.meterModes.fill(0x01);
        EXPECT_EQ("", Picture::Diff(expected, Picture::Of(Replay(kMackie, replayed))));
    }
}

class Lifecycle : public OutputTest {
protected:
    // A chain showing a bit of everything: names, a selection, a soloed track, moved faders,
    // rings, the time, play.
    void StartBusyChain(std::vector<std::uint8_t> models) {
        for (std::uint8_t model : models) AddUnit(model);
        rig.Session().AddMasterTrack(u"Master");
        AddTracks({u"Kick", u"Snare", u"Hats", u"Bass", u"Gtr", u"Keys", u"Vox", u"Pad", u"FX", u"Choir"});
        for (std::size_t t = 0; t < tracks.size(); ++t)
            rig.Session().SetParameters(tracks[t], 1, {hostsim::Parameter{u"Pan", 0.1f * static_cast<float>(t), {}}});
        rig.Session().SetVolume(tracks[2], -12.0f);
        rig.Session().SetVolume(tracks[9], 4.0f);
        rig.Session().SetAutomationMode(tracks[3], 3);
        rig.Session().SetTrackState(tracks[0], 0, true);
        rig.Session().SetTrackState(tracks[9], 2, true);
        rig.Session().SetTrackState(tracks[4], 1, true);   // and rude solo
        rig.Session().SelectTrack(tracks[3]);
        rig.Session().SetTimeDisplay(2, u"01:02:03:04");
        rig.Session().SetPlaying(true);
        Start();
        Tick(20);
        Forget();
    }

    void ExpectWholePictureAfterAnnouncement(std::size_t u) {
        EmulatedUnit& unit = *units[u];
        const Picture shown = Picture::Of(unit);
        unit.Send(unit.Emulator().ConnectionMessage());
        const Picture resent = Picture::Of(Replay(unit.Model(), Take(u)));
        EXPECT_EQ("", Picture::Diff(shown, resent));
    }
};

TEST_F(Lifecycle, ReconfiguringTheSameChainShowsEverythingAsBefore) {
    StartBusyChain({kMackie, kMackieXt});
    ASSERT_EQ("001020304 ", units[0]->TimeDisplay());
    ASSERT_EQ(mcu::LedState::On, units[0]->Led(0x1B)) << "Bass selected";
    ASSERT_EQ(mcu::LedState::On, units[0]->Led(0x4D)) << "its automation mode: touch";
    const Picture before[] = {Picture::Of(*units[0]), Picture::Of(*units[1])};
    // OK in the configuration dialog with the chain unchanged.
    ASSERT_EQ(errNone, rig.Plugin().SetSettingsText(rig.Instance(), Rig::PortSettings({units[0], units[1]})));
    Deliver();   // the units announce themselves
    Tick();
    for (std::size_t u = 0; u < units.size(); ++u)
        EXPECT_EQ("", Picture::Diff(before[u], Picture::Of(*units[u]))) << "unit " << u << "\n" << units[u]->Render();
}

TEST_F(Lifecycle, DisconnectClearsEveryUnitSwitchesAllLedsOffAndSaysGoodbye) {
    StartBusyChain({kMackie, kMackieXt});
    units[0]->Click(kTrackView);   // LCD meters on: switched off again on leaving
    Forget();
    ASSERT_EQ(errNone, rig.Plugin().DisposeSurface(rig.Instance()));
    for (std::size_t u = 0; u < units.size(); ++u) {
        SCOPED_TRACE("unit " + std::to_string(u));
        const EmulatedUnit& unit = *units[u];
        const std::vector<Bytes> sent = Take(u);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(GoOffline(), sent.back()) << "the go-offline message names 0x14 whatever the unit";
        EXPECT_EQ(std::string(55, ' '), unit.LcdLine(0).substr(0, 55)) << unit.Render();
        EXPECT_EQ(std::string(55, ' '), unit.LcdLine(1).substr(0, 55)) << unit.Render();
        for (int note = 0; note < 128; ++note)
            EXPECT_EQ(mcu::LedState::Off, unit.Led(static_cast<std::uint8_t>(note)))
                << mcu::ButtonName(static_cast<std::uint8_t>(note)) << "\n" << unit.Render();
        for (int c = 0; c < 8; ++c) EXPECT_EQ(0x01, unit.MeterMode(c)) << "strip " << c;
        EXPECT_FALSE(unit.Online());
    }
    EXPECT_EQ("  ", units[0]->AssignmentDisplay());
    EXPECT_EQ(std::string(10, ' '), units[0]->TimeDisplay());
    // The ports are closed: nothing reaches the units any more.
    rig.Session().SetTrackState(tracks[1], 0, true);
    Deliver();
    Tick(20);
    EXPECT_TRUE(NothingSent());
}

TEST_F(Lifecycle, SuspendDarkensTheUnitsAndThenSendsNothing) {
    StartBusyChain({kMackie, kMackieXt});
    ASSERT_EQ(errNone, rig.Plugin().Suspend(rig.Instance()));
    for (std::size_t u = 0; u < units.size(); ++u) {
        const EmulatedUnit& unit = *units[u];
        EXPECT_EQ(std::string(55, ' '), unit.LcdLine(0).substr(0, 55)) << unit.Render();
        EXPECT_EQ(std::string(55, ' '), unit.LcdLine(1).substr(0, 55)) << unit.Render();
        for (int note = 0; note < 128; ++note)
            EXPECT_EQ(mcu::LedState::Off, unit.Led(static_cast<std::uint8_t>(note)))
                << "unit " << u << " " << mcu::ButtonName(static_cast<std::uint8_t>(note));
    }
    Forget();
    rig.Session().RenameTrack(tracks[0], u"Kick 2");
    rig.Session().SetTrackState(tracks[1], 0, true);
    rig.Session().SetVolume(tracks[2], 3.0f);
    rig.Session().SetLevel(tracks[2], 1.0f);
    rig.Session().SetTimeDisplay(2, u"01:02:03:05");
    rig.Session().SetRecording(true);
    rig.Session().SelectTrack(tracks[5]);
    Deliver();
    Tick(25);
    MeterTick();
    units[0]->Click(0x2A);
    EXPECT_TRUE(NothingSent());
}

TEST_F(Lifecycle, ResumeResendsTheWholePictureToEveryUnit) {
    StartBusyChain({kMackie, kMackieXt});
    std::vector<Picture> before;
    for (EmulatedUnit* unit : units) before.push_back(Picture::Of(*unit));
    ASSERT_EQ(errNone, rig.Plugin().Suspend(rig.Instance()));
    Forget();
    ASSERT_EQ(errNone, rig.Plugin().Resume(rig.Instance()));
    for (std::size_t u = 0; u < units.size(); ++u) {
        SCOPED_TRACE("unit " + std::to_string(u));
        // What a unit that had forgotten everything would show from the resend alone.
        const Picture resent = Picture::Of(Replay(units[u]->Model(), Take(u)));
        EXPECT_EQ("", Picture::Diff(before[u], resent));
        EXPECT_EQ("", Picture::Diff(before[u], Picture::Of(*units[u])));
    }
}

TEST_F(Lifecycle, HostChangesDuringSuspendShowAfterResume) {
    StartBusyChain({kMackie});
    EmulatedUnit& unit = *units[0];
    ASSERT_EQ(errNone, rig.Plugin().Suspend(rig.Instance()));
    rig.Session().RenameTrack(tracks[0], u"Kick 2");
    rig.Session().SetTrackState(tracks[1], 0, true);
    rig.Session().SetTimeDisplay(2, u"01:02:03:05");
    Deliver();
    ASSERT_EQ(errNone, rig.Plugin().Resume(rig.Instance()));
    EXPECT_EQ("Kick 2", Upper(unit, 0)) << unit.Render();
    EXPECT_EQ(mcu::LedState::On, unit.Led(0x11));
    EXPECT_EQ("001020305 ", unit.TimeDisplay());
}

// A unit that was switched off and on again shows nothing of ours; its connection message
// must bring back everything from the resend alone.
TEST_F(Lifecycle, AMasterThatAnnouncesItselfIsSentItsWholePicture) {
    StartBusyChain({kMackie, kMackieXt});
    ExpectWholePictureAfterAnnouncement(0);
}

TEST_F(Lifecycle, AnExtenderThatAnnouncesItselfIsSentItsWholePicture) {
    StartBusyChain({kMackie, kMackieXt});
    ExpectWholePictureAfterAnnouncement(1);
}

TEST_F(Lifecycle, TwoMastersBothShowTheMasterSection) {
    StartBusyChain({kMackie, kMackieXt, kLogic});
    units[2]->Click(0x2A);   // pan, pressed on the second master
    rig.Session().SetRecording(true);
    Deliver();
    for (std::size_t u : {0u, 2u}) {
        SCOPED_TRACE("unit " + std::to_string(u));
        const EmulatedUnit& master = *units[u];
        EXPECT_EQ("PN", master.AssignmentDisplay());
        EXPECT_EQ("001020304 ", master.TimeDisplay());
        EXPECT_EQ(mcu::LedState::On, master.Led(0x71)) << "SMPTE";
        EXPECT_EQ(mcu::LedState::On, master.Led(0x5E)) << "play";
        EXPECT_EQ(mcu::LedState::On, master.Led(0x5F)) << "record";
        EXPECT_EQ(mcu::LedState::Blink, master.Led(0x73)) << "rude solo";
        EXPECT_EQ(mcu::LedState::On, master.Led(0x4D)) << "touch, the selected track's automation";
        EXPECT_EQ(mcu::LedState::On, master.Led(0x2A)) << "pan assignment";
    }
    const EmulatedUnit& extender = *units[1];
    EXPECT_EQ(std::string(10, ' '), extender.TimeDisplay());
    for (std::uint8_t note : {0x71, 0x5E, 0x5F, 0x73, 0x4D, 0x2A})
        EXPECT_EQ(mcu::LedState::Off, extender.Led(note)) << mcu::ButtonName(note);
    for (const std::string& problem : units[1]->Emulator().Problems())
        EXPECT_NE(std::string::npos, problem.find("master fader")) << problem;
}

} // namespace
} // namespace eotest
