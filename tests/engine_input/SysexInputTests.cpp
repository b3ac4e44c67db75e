// System-exclusive input: the connection message a unit sends when it comes on line makes the
// surface resend everything to that unit; every other message, and anything broken or
// endless, is dropped without disturbing the other units.
#include <algorithm>
#include <bitset>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StudioRig.h"

namespace {

using namespace engineinput;
using mackietest::Hex;

// F0 00 00 66 m 01, seven serial and four challenge bytes, F7.
Bytes ConnectionMessage(std::uint8_t model) {
    Bytes message{kSysexStart, 0x00, 0x00, 0x66, model, sysex::kConnection};
    for (char c : std::string("EMU0001")) message.push_back(static_cast<std::uint8_t>(c));
    for (std::uint8_t b : {0x11, 0x22, 0x33, 0x44}) message.push_back(b);
    message.push_back(kSysexEnd);
    return message;
}

// A whole LCD line: the 55 visible columns from column 0 in one message (offset 00 is the upper
// line's first column, 38 the lower line's).
bool IsWholeLine(const Bytes& m, std::uint8_t model) {
    return m.size() == 8 + 55 && m[0] == kSysexStart && m[4] == model && m[5] == sysex::kLcd &&
           (m[6] == 0x00 || m[6] == 0x38);
}

// The unit was painted whole: both LCD lines over every column, and every strip LED.
::testing::AssertionResult GotResend(const std::vector<Bytes>& received, std::uint8_t model) {
    bool lines[2] = {false, false};
    std::bitset<32> stripLeds;
    for (const Bytes& m : received) {
        if (IsWholeLine(m, model)) lines[m[6] == 0x38 ? 1 : 0] = true;
        // Rec-arm, solo, mute and select of the eight strips: the notes below the V-pot pushes.
        if (m.size() == 3 && m[0] == status::kNoteOn && m[1] < note::kVPotPush) stripLeds.set(m[1]);
    }
    if (lines[0] && lines[1] && stripLeds.all()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not painted whole (upper line " << lines[0] << ", lower line " << lines[1]
                                         << ", strip LEDs " << stripLeds.count() << " of 32) by:\n"
                                         << Hex(received);
}

std::size_t WholeLines(const std::vector<Bytes>& received, std::uint8_t model) {
    return static_cast<std::size_t>(
        std::count_if(received.begin(), received.end(), [model](const Bytes& m) { return IsWholeLine(m, model); }));
}

// What a unit shows, without the emulator's list of what it would not accept.
std::string Shown(const EmulatedUnit& unit) {
    const std::string render = unit.Render();
    return render.substr(0, render.find("\nproblems:"));
}

// Two units (a Mackie Control and an XT); the test sends on `unit` and checks that exactly that
// unit was resent to, or nobody; the other unit shows what it showed before and gets none of
// the resend's clearing.
struct Chain : Studio {
    Chain() : Studio(Options{{kModelMackieControl, kModelMackieControlXT}, 16, 1, true}) {
        // Suspend and resume once, so that every unit shows the whole state (rings included)
        // and a further resend changes nothing anybody sees.
        rig.Plugin().Suspend(rig.Instance());
        rig.Plugin().Resume(rig.Instance());
        Quiet();
    }

    void ExpectResendTo(std::size_t unit, const std::vector<Bytes>& messages) {
        const std::string before[2] = {Shown(Unit(0)), Shown(Unit(1))};
        for (const Bytes& message : messages) Unit(unit).Send(message);
        const std::vector<std::vector<Bytes>> received = TakeAllReceived();
        for (std::size_t u = 0; u < 2; ++u) {
            const std::uint8_t model = Unit(u).Model();
            if (u == unit) {
                EXPECT_TRUE(GotResend(received[u], model)) << "unit " << u;
                EXPECT_EQ(before[u], Shown(Unit(u))) << "a resend shows the same state again";
                continue;
            }
            EXPECT_EQ(before[u], Shown(Unit(u))) << "unit " << u << " was not asked";
            EXPECT_EQ(0u, WholeLines(received[u], model)) << "unit " << u << ":\n" << Hex(received[u]);
        }
        // The resend reads the host's state; it changes nothing there.
        for (const std::string& call : TakeActions())
            EXPECT_TRUE(call.find(".Get") != std::string::npos || call.find(".Is") != std::string::npos) << call;
    }

    void ExpectNothing(std::size_t unit, const std::vector<Bytes>& messages) {
        for (const Bytes& message : messages) Unit(unit).Send(message);
        const std::vector<std::vector<Bytes>> received = TakeAllReceived();
        for (std::size_t u = 0; u < 2; ++u) EXPECT_TRUE(received[u].empty()) << "unit " << u << ":\n" << Hex(received[u]);
        EXPECT_EQ("  (none)\n", Lines(TakeActions()));
    }
};

// The connection message is system exclusive: WinMM hands it over only in input buffers the
// plug-in gave the driver, and they come back to it after every message.
TEST(ConnectionMessage, FromAnyMackieModelResendsToTheUnitThatSentIt) {
    Chain chain;
    for (std::size_t unit : {0u, 1u}) ASSERT_GT(chain.Unit(unit).InputBuffersHeld(), 0u) << "unit " << unit;
    const std::size_t held = chain.Unit(0).InputBuffersHeld();
    for (std::size_t unit : {0u, 1u}) {
        for (std::uint8_t model :
             {kModelMackieControl, kModelMackieControlXT, kModelLogicControl, kModelLogicControlXT}) {
            SCOPED_TRACE("unit " + std::to_string(unit) + " says it is model " + Hex(Bytes{model}));
            chain.ExpectResendTo(unit, {ConnectionMessage(model)});
        }
        SCOPED_TRACE("the emulator's own");
        chain.ExpectResendTo(unit, {chain.Unit(unit).Emulator().ConnectionMessage()});
    }
    // The shortest that counts: the six header bytes and F7.
    chain.ExpectResendTo(0, {{kSysexStart, 0x00, 0x00, 0x66, kModelMackieControl, sysex::kConnection, kSysexEnd}});
    EXPECT_EQ(held, chain.Unit(0).InputBuffersHeld());
}

TEST(ConnectionMessage, AMessageLongerThanAnInputBufferIsFollowedAcrossItsPiecesAndDropped) {
    // 1507 bytes arrive in two pieces: the first starts with the connection header but has no
    // F7, the second starts with a data byte and ends the message. No unit message is that long.
    Chain chain;
    Bytes longer{kSysexStart, 0x00, 0x00, 0x66, kModelMackieControl, sysex::kConnection};
    longer.insert(longer.end(), 1500, 0x41);
    longer.push_back(kSysexEnd);
    chain.ExpectNothing(0, {longer});
    // The second piece ended the message: the unit is heard at once, and its next
    // connection message counts.
    chain.Unit(0).Click(note::kStop);
    EXPECT_EQ(Lines({"transport.Stop()"}), Lines(chain.TakeActions()));
    chain.TakeAllReceived();
    chain.ExpectResendTo(0, {chain.Unit(0).Emulator().ConnectionMessage()});
}

TEST(ConnectionMessage, OtherSystemExclusiveMessagesAreIgnored) {
    Chain chain;
    Bytes otherModel = ConnectionMessage(kModelMackieControl);
    otherModel[4] = 0x12;
    Bytes otherManufacturer = ConnectionMessage(kModelMackieControl);
    otherManufacturer[3] = 0x67;
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"unknown model byte", otherModel},
        {"another manufacturer", otherManufacturer},
        {"version reply", chain.Unit(0).Emulator().VersionReply()},
        {"header cut short by F7", {kSysexStart, 0x00, 0x00, 0x66, kModelMackieControl, kSysexEnd}},
        {"identity reply", {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x00, 0x00, 0x66, 0xF7}},
        {"empty message", {kSysexStart, kSysexEnd}},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        chain.ExpectNothing(0, {bytes});
        // The unit is heard normally afterwards.
        chain.Unit(0).Send(chain.Unit(0).Emulator().MoveFader(0, 0));
        EXPECT_EQ(Lines({"mixer.SetVolume(track=1, dB=-inf)"}), Lines(chain.TakeActions()));
        chain.TakeAllReceived();   // the motor follows the host
    }
}

TEST(ConnectionMessage, AMessageCutShortIsDroppedAndEveryUnitStaysHeard) {
    // A message whose F7 never came (a byte lost on the cable, a unit switched off while
    // sending) comes back from the driver as a broken buffer, which the plug-in does not pass on.
    Chain chain;
    const Bytes whole = chain.Unit(0).Emulator().ConnectionMessage();
    const Bytes unfinished(whole.begin(), whole.end() - 1);
    chain.ExpectNothing(0, {unfinished});
    chain.Unit(0).Click(note::kStop);
    EXPECT_EQ(Lines({"transport.Stop()"}), Lines(chain.TakeActions()));
    chain.TakeAllReceived();
    chain.ExpectResendTo(0, {whole});
}

TEST(ConnectionMessage, AMessageThatNeverEndsLeavesTheOtherUnitsHeardAndEndsAtTheUnitsNextStatusByte) {
    // Longer than a buffer and cut short: the first piece (F0, no F7) reaches the surface and
    // the rest comes back broken, so the surface is left in the middle of unit 0's message.
    Chain chain;
    Bytes endless{kSysexStart, 0x00, 0x00, 0x66, kModelMackieControl, sysex::kConnection};
    endless.insert(endless.end(), 1500, 0x41);
    const Bytes whole = chain.Unit(0).Emulator().ConnectionMessage();
    for (bool nextIsStatusByte : {true, false}) {
        SCOPED_TRACE(nextIsStatusByte ? "then a button" : "then a connection message");
        chain.ExpectNothing(0, {endless});
        // Each unit is collected on its own: the other unit is heard, its system exclusive too.
        chain.Unit(1).Send(chain.Unit(1).Emulator().MoveFader(0, 0));
        chain.Unit(1).Click(StripNote(note::kMute, 0));
        EXPECT_EQ(Lines({"mixer.SetVolume(track=9, dB=-inf)", "mixer.SelectTrack(track=9)",
                         "mixer.GetTrackState(track=9, kind=0) -> false", "mixer.SetTrackState(track=9, kind=0, on=true)",
                         "mixer.GetTrackState(track=9, kind=0) -> true"}),
                  Lines(chain.TakeActions()));
        chain.Unit(1).Click(StripNote(note::kMute, 0));
        chain.TakeActions();
        chain.TakeAllReceived();
        chain.ExpectResendTo(1, {chain.Unit(1).Emulator().ConnectionMessage()});
        // Any status byte but a real-time one ends a system-exclusive message: a button is
        // heard, a new message starts afresh.
        if (nextIsStatusByte) {
            chain.ExpectNothing(0, {{0xF8}});   // timing clock, a real-time byte
            chain.Unit(0).Click(note::kStop);
            EXPECT_EQ(Lines({"transport.Stop()"}), Lines(chain.TakeActions()));
            chain.TakeAllReceived();
        }
        chain.ExpectResendTo(0, {whole});
    }
}

} // namespace
