// The unit chain as the host and the cables change it: input before configuration and while
// suspended, chains of two masters or of extenders only, reconfiguring a connected chain,
// units whose ports vanish and return, and device changes while suspended.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StudioRig.h"

namespace {

using namespace engineinput;
using mackietest::Hex;

// Written out byte by byte, as they must appear on the wire: the universal identity request
// (non-real-time, any device) and the goodbye (go offline, always for the Mackie Control model).
const Bytes kIdentityRequest{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};
const Bytes kGoOffline{0xF0, 0x00, 0x00, 0x66, 0x14, 0x0F, 0x7F, 0xF7};

std::size_t IndexOf(const std::vector<Bytes>& messages, const Bytes& wanted) {
    for (std::size_t i = 0; i < messages.size(); ++i)
        if (messages[i] == wanted) return i;
    return messages.size();
}

std::size_t CountOf(const std::vector<Bytes>& messages, const Bytes& wanted) {
    std::size_t count = 0;
    for (const Bytes& message : messages) count += message == wanted ? 1 : 0;
    return count;
}

// Settings naming these units, in this order.
std::u16string Settings(std::vector<const EmulatedUnit*> chain) { return Rig::PortSettings(chain); }

// A little of everything a unit sends.
void Fiddle(EmulatedUnit& unit) {
    unit.Click(StripNote(note::kMute, 0));
    unit.Send(FaderMove(0, 0x7F, 0x7F));
    unit.Send(VPotTurn(0, 0x01));
    unit.Send({status::kControlChange, cc::kJog, 0x01});
    unit.Click(note::kPlay);
    unit.Send(unit.Emulator().ConnectionMessage());
}

TEST(ChainLifecycle, InputBeforeTheUnitIsConfiguredReachesNothing) {
    Studio::Options options;
    options.start = false;
    Studio studio(options);
    Fiddle(studio.Unit(0));
    studio.rig.CreateSurface();   // no settings yet: no unit
    studio.rig.Pump();
    studio.Quiet();
    Fiddle(studio.Unit(0));
    EXPECT_EQ("  (none)\n", Lines(studio.TakeActions()));
    EXPECT_TRUE(studio.Unit(0).TakeReceived().empty());
    EXPECT_FALSE(studio.Unit(0).InputOpen());

    ASSERT_EQ(errNone, studio.rig.Plugin().SetSettingsText(studio.rig.Instance(), Settings({&studio.Unit(0)})));
    EXPECT_EQ(0u, IndexOf(studio.Unit(0).TakeReceived(), kIdentityRequest)) << "greeted first";
    studio.TakeActions();   // what the new unit is shown is read from the host
    studio.Unit(0).Send(FaderMove(0, 0x7F, 0x7F));
    EXPECT_EQ(Lines({"mixer.SetVolume(track=1, dB=15)"}), Lines(studio.TakeActions()));
}

TEST(ChainLifecycle, WhileSuspendedInputIsIgnoredAndNothingIsSent) {
    Studio studio(Studio::Options{{kModelMackieControl, kModelMackieControlXT}, 16, 1, true});
    ASSERT_EQ(errNone, studio.rig.Plugin().Suspend(studio.rig.Instance()));
    studio.Quiet();
    for (std::size_t u = 0; u < 2; ++u) Fiddle(studio.Unit(u));
    studio.rig.Tick(25);
    EXPECT_EQ("  (none)\n", Lines(studio.TakeActions()));
    const std::vector<std::vector<Bytes>> received = studio.TakeAllReceived();
    for (std::size_t u = 0; u < 2; ++u) EXPECT_TRUE(received[u].empty()) << "unit " << u << "\n" << Hex(received[u]);

    ASSERT_EQ(errNone, studio.rig.Plugin().Resume(studio.rig.Instance()));
    EXPECT_EQ("Track ", studio.Unit(1).LcdCell(0, 0).substr(0, 6)) << studio.Unit(1).Render();
    studio.Quiet();
    studio.Unit(1).Send(FaderMove(0, 0x7F, 0x7F));
    EXPECT_EQ(Lines({"mixer.SetVolume(track=9, dB=15)"}), Lines(studio.TakeActions()));
}

TEST(ChainLifecycle, TwoMastersBothWorkTheTransportAndBothShowTheMasterSection) {
    Studio studio(Studio::Options{{kModelMackieControl, kModelLogicControl}, 16, 1, true});
    std::uint32_t count = 0;
    ASSERT_EQ(errNone, studio.rig.Plugin().CommandSuite()->GetButtonCount(studio.rig.Surface().command, &count));
    EXPECT_EQ(35u, count) << "one table of assignable keys, however many masters";

    // Strips count on: the second master's first strip is strip 8.
    studio.Unit(1).Send(FaderMove(0, 0x7F, 0x7F));
    EXPECT_EQ(Lines({"mixer.SetVolume(track=9, dB=15)"}), Lines(studio.TakeActions()));

    studio.Unit(1).Click(note::kPlay);
    EXPECT_EQ(Lines({"transport.Play()", "transport.IsPlaying() -> true"}), Lines(studio.TakeActions()));
    studio.Unit(0).Click(note::kBankRight);
    studio.Unit(1).Click(note::kBankRight);
    EXPECT_EQ(Lines({"mixer.MoveBank(step=16)", "mixer.MoveBank(step=16)"}), Lines(studio.TakeActions()));
    studio.Unit(1).Click(note::kZoom);
    studio.rig.Session().SetTimeDisplay(1, u"1:02:03.456");
    studio.rig.Pump();
    for (std::size_t u = 0; u < 2; ++u) {
        EXPECT_EQ(mcu::LedState::On, studio.Unit(u).Led(note::kPlay)) << studio.Unit(u).Render();
        EXPECT_EQ(mcu::LedState::On, studio.Unit(u).Led(note::kZoom)) << studio.Unit(u).Render();
        EXPECT_EQ("0010203456", studio.Unit(u).TimeDisplay()) << studio.Unit(u).Render();
        EXPECT_EQ("TR", studio.Unit(u).AssignmentDisplay());
    }
}

TEST(ChainLifecycle, ExtendersAloneHaveStripsButNoMasterKeys) {
    Studio studio(Studio::Options{{kModelMackieControlXT, kModelLogicControlXT}, 16, 1, true});
    const OrvexControlSurfaceCommandSuite1* commands = studio.rig.Plugin().CommandSuite();
    std::uint32_t count = 7;
    ASSERT_EQ(errNone, commands->GetButtonCount(studio.rig.Surface().command, &count));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(errBadParameter, studio.Assign(note::kF1, u"global", u"cmd.edit.undo"));

    for (std::size_t u = 0; u < 2; ++u) {
        for (std::uint8_t key : {note::kPlay, note::kRewind, note::kBankLeft, note::kAssignTrack, note::kCursorUp,
                                 note::kZoom, note::kHostFlag, note::kReadOff, note::kMasterTouch, note::kTrim,
                                 note::kF1})
            studio.Unit(u).Click(key);
        studio.Unit(u).Send({status::kMasterFader, 0x7F, 0x7F});
    }
    EXPECT_EQ("  (none)\n", Lines(studio.TakeActions()));
    const std::vector<std::vector<Bytes>> received = studio.TakeAllReceived();
    for (std::size_t u = 0; u < 2; ++u) EXPECT_TRUE(received[u].empty()) << "unit " << u << "\n" << Hex(received[u]);

    studio.Unit(1).Send(FaderMove(7, 0x7F, 0x7F));
    studio.Unit(1).Send({status::kControlChange, cc::kJog, 0x01});
    EXPECT_EQ(Lines({"mixer.SetVolume(track=16, dB=15)", "transport.Jog(amount=1, stepsPerUnit=24, scrub=false)"}),
              Lines(studio.TakeActions()));
}

TEST(ChainLifecycle, ReconfiguringSaysGoodbyeAndClosesTheOldChainBeforeOpeningTheNew) {
    Studio studio(Studio::Options{{kModelMackieControl, kModelMackieControlXT}, 16, 1, false});
    EmulatedUnit& a = studio.Unit(0);
    EmulatedUnit& b = studio.Unit(1);
    ASSERT_EQ(errNone, studio.rig.Plugin().SetSettingsText(studio.rig.Instance(), Settings({&a})));
    studio.rig.CreateSurface();
    studio.rig.Host().QueueCurrentState();
    studio.rig.Pump();
    studio.Quiet();

    // [A] -> [A, B]: A is told to go offline and closed, then both are opened and greeted.
    // A's devices only open once: had its old ports stayed open, the new ones would fail.
    ASSERT_EQ(errNone, studio.rig.Plugin().SetSettingsText(studio.rig.Instance(), Settings({&a, &b})));
    const std::vector<Bytes> toA = a.TakeReceived();
    const std::vector<Bytes> toB = b.TakeReceived();
    EXPECT_EQ(1u, CountOf(toA, kGoOffline)) << Hex(toA);
    EXPECT_LT(IndexOf(toA, kGoOffline), IndexOf(toA, kIdentityRequest)) << Hex(toA);
    EXPECT_EQ(0u, IndexOf(toB, kIdentityRequest)) << Hex(toB);
    EXPECT_TRUE(a.InputOpen() && a.OutputOpen() && b.InputOpen() && b.OutputOpen());
    EXPECT_TRUE(a.Online());
    studio.TakeActions();   // what the new chain is shown is read from the host
    a.Send(FaderMove(0, 0x7F, 0x7F));
    b.Send(FaderMove(0, 0x7F, 0x7F));
    EXPECT_EQ(Lines({"mixer.SetVolume(track=1, dB=15)", "mixer.SetVolume(track=9, dB=15)"}),
              Lines(studio.TakeActions()));

    // [A, B] -> [B]: A goes offline for good; B is unit 0 now.
    ASSERT_EQ(errNone, studio.rig.Plugin().SetSettingsText(studio.rig.Instance(), Settings({&b})));
    const std::vector<Bytes> lastToA = a.TakeReceived();
    ASSERT_FALSE(lastToA.empty());
    EXPECT_EQ(kGoOffline, lastToA.back()) << Hex(lastToA);
    EXPECT_FALSE(a.Online());
    EXPECT_FALSE(a.InputOpen());
    EXPECT_FALSE(a.OutputOpen());
    studio.TakeActions();
    Fiddle(a);
    b.Send(FaderMove(0, 0x7F, 0x7F));
    EXPECT_EQ(Lines({"mixer.SetVolume(track=1, dB=15)"}), Lines(studio.TakeActions()));

    // The goodbye names the Mackie Control model whatever the unit is.
    ASSERT_EQ(errNone, studio.rig.Plugin().SetSettingsText(studio.rig.Instance(), Settings({})));
    const std::vector<Bytes> lastToB = b.TakeReceived();
    ASSERT_FALSE(lastToB.empty());
    EXPECT_EQ(kGoOffline, lastToB.back()) << Hex(lastToB);
    EXPECT_FALSE(b.InputOpen());
}

TEST(ChainLifecycle, AUnitWhoseInputVanishesIsClosedAndReopenedWhenItReturns) {
    Studio studio(Studio::Options{{kModelMackieControl, kModelMackieControlXT}, 16, 1, true});
    EmulatedUnit& xt = studio.Unit(1);
    ASSERT_TRUE(xt.InputOpen() && xt.OutputOpen());

    // Only the input goes: both ports are closed.
    xt.UnplugInput();
    studio.rig.Pump();
    EXPECT_FALSE(xt.OutputOpen());
    EXPECT_TRUE(studio.Unit(0).InputOpen() && studio.Unit(0).OutputOpen()) << "the other unit stays";
    studio.Quiet();
    xt.Plug();
    studio.rig.Pump();
    EXPECT_TRUE(xt.InputOpen() && xt.OutputOpen());
    EXPECT_EQ(1u, CountOf(xt.TakeReceived(), kIdentityRequest));
    EXPECT_TRUE(studio.Unit(0).TakeReceived().empty());
    xt.Send(FaderMove(1, 0x7F, 0x7F));
    EXPECT_EQ(Lines({"mixer.SetVolume(track=10, dB=15)"}), Lines(studio.TakeActions()));

    // The whole cable, then the unit announces itself and gets everything again.
    xt.TakeReceived();
    xt.Unplug();
    studio.rig.Pump();
    xt.Plug();
    studio.rig.Pump();
    EXPECT_EQ(0u, IndexOf(xt.TakeReceived(), kIdentityRequest));
    xt.Send(xt.Emulator().ConnectionMessage());
    EXPECT_EQ("Track ", xt.LcdCell(0, 0).substr(0, 6)) << xt.Render();
    xt.Send(FaderMove(1, 0x7F, 0x7F));
    EXPECT_EQ(1u, studio.rig.Host().CountCalls("mixer", 14));
}

TEST(ChainLifecycle, AUnitRepluggedBeforeTheHostSawItGoIsOpenedAgain) {
    Studio studio(Studio::Options{{kModelMackieControl, kModelMackieControlXT}, 16, 1, true});
    EmulatedUnit& xt = studio.Unit(1);
    studio.Quiet();
    // Out and back in before the host's thread dispatches either change: the identity
    // strings are all present, but the surface's ports hold the handles of the devices that went.
    xt.Unplug();
    xt.Plug();
    EXPECT_FALSE(xt.InputOpen() || xt.OutputOpen());
    studio.rig.Pump();
    EXPECT_TRUE(xt.InputOpen() && xt.OutputOpen());
    EXPECT_EQ(1u, CountOf(xt.TakeReceived(), kIdentityRequest));
    EXPECT_TRUE(studio.Unit(0).TakeReceived().empty()) << "the other unit is left alone";
    xt.Send(FaderMove(1, 0x7F, 0x7F));
    EXPECT_EQ(Lines({"mixer.SetVolume(track=10, dB=15)"}), Lines(studio.TakeActions()));
}

TEST(ChainLifecycle, DeviceChangesWhileSuspendedArePickedUpAtResume) {
    Studio studio;
    EmulatedUnit& unit = studio.Unit(0);
    unit.Unplug();
    studio.rig.Pump();
    ASSERT_FALSE(unit.OutputOpen());

    ASSERT_EQ(errNone, studio.rig.Plugin().Suspend(studio.rig.Instance()));
    unit.Plug();
    studio.rig.Pump();
    EXPECT_FALSE(unit.InputOpen());
    EXPECT_FALSE(unit.OutputOpen());
    studio.Quiet();
    ASSERT_EQ(errNone, studio.rig.Plugin().Resume(studio.rig.Instance()));
    // No further device change comes: the unit is back at once, greeted and, once it had
    // its time to announce itself, painted.
    EXPECT_TRUE(unit.InputOpen() && unit.OutputOpen());
    EXPECT_EQ(0u, IndexOf(unit.TakeReceived(), kIdentityRequest));
    unit.Send(unit.Emulator().ConnectionMessage());
    studio.rig.Tick();
    EXPECT_EQ("Track ", unit.LcdCell(0, 0).substr(0, 6)) << unit.Render();
    studio.TakeActions();   // the paint's reads
    unit.Click(note::kStop);
    EXPECT_EQ(Lines({"transport.Stop()"}), Lines(studio.TakeActions()));

    // Pulled out while suspended: closed at resume.
    ASSERT_EQ(errNone, studio.rig.Plugin().Suspend(studio.rig.Instance()));
    unit.Unplug();
    studio.rig.Pump();
    ASSERT_EQ(errNone, studio.rig.Plugin().Resume(studio.rig.Instance()));
    unit.Plug();
    studio.rig.Pump();
    EXPECT_TRUE(unit.InputOpen() && unit.OutputOpen()) << "closed at resume, so opened again when it came back";
}

} // namespace
