// The surface's life cycle on the wire: what Configure sends and in which order, Disconnect,
// Suspend and Resume, a unit that announces itself again, and chains with two masters.
#include "OutputFixture.h"

namespace eotest {
namespace {

// Notes that ledsOff darkens on a master before the strips: assignment, transport, the keys
// from marker to solo, zoom, scrub, SMPTE, BEATS; then automation, rude solo, host flag.
const std::uint8_t kMasterLeds[] = {
    note::kAssignTrack, note::kAssignSend, note::kAssignPan, note::kAssignPlugIn, note::kAssignEq,
    note::kAssignInstrument,
    note::kRewind, note::kFastForward, note::kStop, note::kPlay, note::kRecord,
    note::kMarker, note::kNudge, note::kCycle, note::kDrop, note::kReplace, note::kClick, note::kSoloKey,
    note::kZoom, note::kScrub, note::kSmpteLed, note::kBeatsLed,
    note::kReadOff, note::kWrite, note::kTouch, note::kLatch, note::kRudeSoloLed, note::kHostFlag};

// What a unit showed before the plug-in took it over: every LED lit, faders up, rings lit,
// text and time on the displays.
std::vector<Bytes> BusyUnit(std::uint8_t model) {
    std::vector<Bytes> m;
    for (std::uint8_t key : kMasterLeds) m.push_back(Short(status::kNoteOn, key, 0x7F));
    // Rec-arm, solo, mute and select of every strip: the notes below the V-pot pushes.
    for (std::uint8_t key = 0; key < note::kVPotPush; ++key) m.push_back(Short(status::kNoteOn, key, 0x7F));
    for (std::uint8_t c = 0; c <= 8; ++c)
        m.push_back(Short(static_cast<std::uint8_t>(status::kPitchBend + c), 0x7F, 0x7F));
    for (std::uint8_t c = 0; c < 8; ++c)
        m.push_back(Short(status::kControlChange, static_cast<std::uint8_t>(cc::kRingFirst + c), 0x06));
    for (std::uint8_t d = 0; d < 10; ++d)
        m.push_back(Short(status::kControlChange, static_cast<std::uint8_t>(cc::kTimeDigitFirst + d), 0x38));
    m.push_back(LcdWrite(model, 0x00, std::string(55, 'X')));
    m.push_back(LcdWrite(model, 0x38, std::string(55, 'Y')));
    return m;
}

TEST(ConfigureOutput, EachUnitIsGreetedFirstAndThenShownTheWholePictureOverWhateverItShowed) {
    for (std::uint32_t hostKind : {1u, 0u}) {
        SCOPED_TRACE("host kind " + std::to_string(hostKind));
        Rig rig(hostKind);
        EmulatedUnit& master = rig.AddUnit(kModelMackieControl);
        EmulatedUnit& extender = rig.AddUnit(kModelLogicControlXT);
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
        EXPECT_EQ(mackietest::Hex(Bytes{0xF0, 0x00, 0x00, 0x66, kModelLogicControlXT, 0x00, 0xF7}),
                  mackietest::Hex(toExtender[1]));

        // Nothing of what the master showed before stays: a dark unit with the track
        // assignment lit and shown, and the host flag's LED lit unless the host (kind 1) has
        // its own flag.
        std::vector<Bytes> replayed = BusyUnit(kModelMackieControl);
        replayed.insert(replayed.end(), toMaster.begin(), toMaster.end());
        Picture expected = Picture::Of(mcu::Unit(kModelMackieControl));
        expected.leds[note::kAssignTrack] = mcu::LedState::On;
        expected.leds[note::kHostFlag] = hostKind != 1 ? mcu::LedState::On : mcu::LedState::Off;
        expected.assignment = "TR";
        expected.meterModes.fill(kMeterSignalLed);
        EXPECT_EQ("", Picture::Diff(expected, Picture::Of(Replay(kModelMackieControl, replayed))));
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
    StartBusyChain({kModelMackieControl, kModelMackieControlXT});
    ASSERT_EQ("001020304 ", units[0]->TimeDisplay());
    ASSERT_EQ(mcu::LedState::On, units[0]->Led(StripNote(note::kSelect, 3))) << "Bass selected";
    ASSERT_EQ(mcu::LedState::On, units[0]->Led(note::kTouch)) << "its automation mode: touch";
    const Picture before[] = {Picture::Of(*units[0]), Picture::Of(*units[1])};
    // OK in the configuration dialog with the chain unchanged.
    ASSERT_EQ(errNone, rig.Plugin().SetSettingsText(rig.Instance(), Rig::PortSettings({units[0], units[1]})));
    Deliver();   // the units announce themselves
    Tick();
    for (std::size_t u = 0; u < units.size(); ++u)
        EXPECT_EQ("", Picture::Diff(before[u], Picture::Of(*units[u]))) << "unit " << u << "\n" << units[u]->Render();
}

TEST_F(Lifecycle, DisconnectClearsEveryUnitSwitchesAllLedsOffAndSaysGoodbye) {
    StartBusyChain({kModelMackieControl, kModelMackieControlXT});
    units[0]->Click(note::kTrackView);   // LCD meters on: switched off again on leaving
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
        for (int key = 0; key < 128; ++key)
            EXPECT_EQ(mcu::LedState::Off, unit.Led(static_cast<std::uint8_t>(key)))
                << mcu::ButtonName(static_cast<std::uint8_t>(key)) << "\n" << unit.Render();
        for (int c = 0; c < 8; ++c) EXPECT_EQ(kMeterSignalLed, unit.MeterMode(c)) << "strip " << c;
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
    StartBusyChain({kModelMackieControl, kModelMackieControlXT});
    ASSERT_EQ(errNone, rig.Plugin().Suspend(rig.Instance()));
    for (std::size_t u = 0; u < units.size(); ++u) {
        const EmulatedUnit& unit = *units[u];
        EXPECT_EQ(std::string(55, ' '), unit.LcdLine(0).substr(0, 55)) << unit.Render();
        EXPECT_EQ(std::string(55, ' '), unit.LcdLine(1).substr(0, 55)) << unit.Render();
        for (int key = 0; key < 128; ++key)
            EXPECT_EQ(mcu::LedState::Off, unit.Led(static_cast<std::uint8_t>(key)))
                << "unit " << u << " " << mcu::ButtonName(static_cast<std::uint8_t>(key));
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
    units[0]->Click(note::kAssignPan);
    EXPECT_TRUE(NothingSent());
}

TEST_F(Lifecycle, ResumeResendsTheWholePictureToEveryUnit) {
    StartBusyChain({kModelMackieControl, kModelMackieControlXT});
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
    StartBusyChain({kModelMackieControl});
    EmulatedUnit& unit = *units[0];
    ASSERT_EQ(errNone, rig.Plugin().Suspend(rig.Instance()));
    rig.Session().RenameTrack(tracks[0], u"Kick 2");
    rig.Session().SetTrackState(tracks[1], 0, true);
    rig.Session().SetTimeDisplay(2, u"01:02:03:05");
    Deliver();
    ASSERT_EQ(errNone, rig.Plugin().Resume(rig.Instance()));
    EXPECT_EQ("Kick 2", Upper(unit, 0)) << unit.Render();
    EXPECT_EQ(mcu::LedState::On, unit.Led(StripNote(note::kMute, 1)));
    EXPECT_EQ("001020305 ", unit.TimeDisplay());
}

// A host tells a new surface its state (track count first) between creating it and its first
// tick. A unit that announced itself as its ports opened is painted at that tick, once, with
// the whole mix: the cable never carries a paint of the empty bank first.
TEST(ConfigureOutput, AUnitThatAnnouncedItselfAtOnceIsPaintedOnceAtTheFirstTickWithWhatTheHostToldMeanwhile) {
    Rig rig;
    EmulatedUnit& master = rig.AddUnit(kModelMackieControl);
    rig.AddTracks(8);
    ASSERT_EQ(errNone, rig.Plugin().SetSettingsText(rig.Instance(), Rig::PortSettings({&master})));
    rig.CreateSurface();
    master.Send(master.Emulator().ConnectionMessage());
    rig.Host().QueueCurrentState();
    rig.Pump();
    std::size_t beforeTick = 0;
    for (const Bytes& m : master.TakeReceived())
        if (m[0] != 0xF0 || m[1] != 0x7E) ++beforeTick;   // the identity request aside
    EXPECT_EQ(0u, beforeTick) << "painted before the host's first tick\n" << master.Render();
    rig.Tick();
    std::size_t lcdWrites = 0;
    for (const Bytes& m : master.TakeReceived())
        if (m.size() > 6 && m[0] == 0xF0 && m[5] == 0x12) ++lcdWrites;
    EXPECT_EQ(2u, lcdWrites) << "one write for each line\n" << master.Render();
    EXPECT_EQ("Track ", master.LcdCell(0, 7).substr(0, 6)) << master.Render();
}

// A unit that was switched off and on again shows nothing of ours; its connection message
// must bring back everything from the resend alone.
TEST_F(Lifecycle, AMasterThatAnnouncesItselfIsSentItsWholePicture) {
    StartBusyChain({kModelMackieControl, kModelMackieControlXT});
    ExpectWholePictureAfterAnnouncement(0);
}

TEST_F(Lifecycle, AnExtenderThatAnnouncesItselfIsSentItsWholePicture) {
    StartBusyChain({kModelMackieControl, kModelMackieControlXT});
    ExpectWholePictureAfterAnnouncement(1);
}

TEST_F(Lifecycle, TwoMastersBothShowTheMasterSection) {
    StartBusyChain({kModelMackieControl, kModelMackieControlXT, kModelLogicControl});
    units[2]->Click(note::kAssignPan);   // pan, pressed on the second master
    rig.Session().SetRecording(true);
    Deliver();
    for (std::size_t u : {0u, 2u}) {
        SCOPED_TRACE("unit " + std::to_string(u));
        const EmulatedUnit& master = *units[u];
        EXPECT_EQ("PN", master.AssignmentDisplay());
        EXPECT_EQ("001020304 ", master.TimeDisplay());
        EXPECT_EQ(mcu::LedState::On, master.Led(note::kSmpteLed)) << "SMPTE";
        EXPECT_EQ(mcu::LedState::On, master.Led(note::kPlay)) << "play";
        EXPECT_EQ(mcu::LedState::On, master.Led(note::kRecord)) << "record";
        EXPECT_EQ(mcu::LedState::Blink, master.Led(note::kRudeSoloLed)) << "rude solo";
        EXPECT_EQ(mcu::LedState::On, master.Led(note::kTouch)) << "touch, the selected track's automation";
        EXPECT_EQ(mcu::LedState::On, master.Led(note::kAssignPan)) << "pan assignment";
    }
    const EmulatedUnit& extender = *units[1];
    EXPECT_EQ(std::string(10, ' '), extender.TimeDisplay());
    for (std::uint8_t key : {note::kSmpteLed, note::kPlay, note::kRecord, note::kRudeSoloLed, note::kTouch,
                             note::kAssignPan})
        EXPECT_EQ(mcu::LedState::Off, extender.Led(key)) << mcu::ButtonName(key);
    for (const std::string& problem : units[1]->Emulator().Problems())
        EXPECT_NE(std::string::npos, problem.find("master fader")) << problem;
}

} // namespace
} // namespace eotest
