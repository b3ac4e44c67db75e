// A Logic Control comes up dark and waits for the host to answer the challenge in its
// connection message; the surface answers it, then resends everything. A Mackie Control needs
// no answer. A unit that refuses the answer is reported once on the debugger output.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MackieProtocol.h"
#include "StudioRig.h"
#include "win32stub/VirtualMidi.h"

namespace {

using namespace engineinput;
using mackietest::Hex;
using mackiecontroller::protocol::ConnectionAnswer;

Bytes Ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes MessageBytes(const mackiecontroller::protocol::Message& m) { return Bytes(m.data(), m.data() + m.size); }

// Each answer byte worked out by hand from r1 = l1 + (l2 ^ 0A) - l4, r2 = (l3 >> 4) ^ (l1 + l4),
// r3 = (l4 - (l3 << 2)) ^ (l1 | l2), r4 = l2 - l3 + (F0 ^ (l4 << 4)), each cut to seven bits.
TEST(ConnectionAnswer, IsWorkedOutFromTheChallengeAndEchoesModelAndSerial) {
    struct Case {
        const char* what;
        std::array<std::uint8_t, 4> challenge;
        Bytes answer;
    };
    const Case cases[] = {
        // r1 = 0 + 0A - 0 = 0A; r2 = 0; r3 = 0; r4 = F0 -> 70.
        {"all zero", {0x00, 0x00, 0x00, 0x00}, {0x0A, 0x00, 0x00, 0x70}},
        // r1 = 11 + 28 - 44 = -11 -> 75; r2 = 3 ^ 55 = 56; r3 = (44 - CC) ^ 33 = -88 ^ 33 -> 4B;
        // r4 = 22 - 33 + (F0 ^ 440) = 49F -> 1F.
        {"the emulator's default", {0x11, 0x22, 0x33, 0x44}, {0x75, 0x56, 0x4B, 0x1F}},
        // r1 = 0A - 7F = -75 -> 0B; r2 = 7F; r3 = 7F; r4 = F0 ^ 7F0 = 700 -> 00.
        {"large l4 makes r1 negative", {0x00, 0x00, 0x00, 0x7F}, {0x0B, 0x7F, 0x7F, 0x00}},
        // r1 = 7F + 75 - 7F = 75; r2 = 7 ^ FE = F9 -> 79; r3 = (7F - 1FC) ^ 7F = -17D ^ 7F -> 7C;
        // r4 = 0 + 700 -> 00.
        {"all at the top", {0x7F, 0x7F, 0x7F, 0x7F}, {0x75, 0x79, 0x7C, 0x00}},
        // r1 = 1 + 0 - 0 = 1; r2 = 1 ^ 1 = 0; r3 = -40 ^ 0B -> 4B; r4 = 0A - 10 + F0 = EA -> 6A.
        {"l2 cancels the 0A", {0x01, 0x0A, 0x10, 0x00}, {0x01, 0x00, 0x4B, 0x6A}},
    };
    const Bytes serial = Ascii("LCX0042");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes expected = Concat({{0xF0, 0x00, 0x00, 0x66, 0x11, 0x02}, serial, c.answer, {0xF7}});
        const auto answer =
            ConnectionAnswer(kModelLogicControlXT, std::span<const std::uint8_t, 7>(serial.data(), 7), c.challenge);
        EXPECT_EQ(Hex(expected), Hex(MessageBytes(answer)));
    }
}

// A connection message with the given serial and challenge, as the emulator sends it.
mcu::UnitOptions Identity(const std::string& serial, std::array<std::uint8_t, 4> challenge) {
    mcu::UnitOptions options;
    options.serial = serial;
    options.challenge = challenge;
    return options;
}

bool IsAnswer(const Bytes& m) {
    return m.size() >= 6 && m[0] == kSysexStart && m[3] == 0x66 && m[5] == sysex::kConnectionAnswer;
}

std::size_t CountAnswers(const std::vector<Bytes>& received) {
    std::size_t n = 0;
    for (const Bytes& m : received) n += IsAnswer(m) ? 1 : 0;
    return n;
}

// Whether the units are switched on after the surface opened their ports (they then announce
// themselves) or were on already (the surface asks them).
enum class SwitchedOn { AfterStart, BeforeStart };

struct Chain {
    Rig rig;
    std::vector<OrvexTrackId> tracks;

    explicit Chain(const std::vector<std::pair<std::uint8_t, mcu::UnitOptions>>& units,
                   SwitchedOn switchedOn = SwitchedOn::AfterStart) {
        for (const auto& [model, options] : units) {
            EmulatedUnit& unit = rig.AddUnit(model, options);
            if (switchedOn == SwitchedOn::AfterStart) unit.SwitchOff();
        }
        rig.TickAfterEveryDelivery();
        tracks = rig.AddTracks(24);
        rig.Session().SetVolume(tracks[0], 0.0f);    // strip 1 of the first unit
        rig.Session().SetVolume(tracks[8], 0.0f);    // strip 1 of the second
        rig.Start();
        win32stub::TakeDebugOutput();
    }
};

bool IsDeviceQuery(const Bytes& m) {
    return m.size() == 7 && m[0] == kSysexStart && m[3] == 0x66 && m[5] == sysex::kDeviceQuery;
}

TEST(LogicControlHandshake, EachLogicUnitComesOnlineOnTheSurfacesAnswerAndThenShowsTheHost) {
    Chain chain({{kModelLogicControl, Identity("LC00001", {0x11, 0x22, 0x33, 0x44})},
                 {kModelLogicControlXT, Identity("LCX0042", {0x00, 0x00, 0x00, 0x7F})}});
    const Bytes expected[] = {
        Concat({{0xF0, 0x00, 0x00, 0x66, 0x10, 0x02}, Ascii("LC00001"), {0x75, 0x56, 0x4B, 0x1F, 0xF7}}),
        Concat({{0xF0, 0x00, 0x00, 0x66, 0x11, 0x02}, Ascii("LCX0042"), {0x0B, 0x7F, 0x7F, 0x00, 0xF7}}),
    };
    for (std::size_t u = 0; u < 2; ++u) {
        SCOPED_TRACE("unit " + std::to_string(u));
        EmulatedUnit& unit = chain.rig.Unit(u);
        unit.TakeReceived();   // the other unit's resend redraws every unit's text
        unit.SwitchOn();
        const std::vector<Bytes> received = unit.TakeReceived();
        ASSERT_FALSE(received.empty());
        EXPECT_EQ(Hex(expected[u]), Hex(received.front())) << "the answer comes before the resend";
        EXPECT_EQ(1u, CountAnswers(received)) << Hex(received);
        EXPECT_TRUE(unit.Online()) << unit.Render();
        // Its strips show their tracks: name above, number below (strip 1 of the second unit
        // is channel 9).
        EXPECT_EQ("Track  ", unit.LcdCell(0, 0)) << unit.Render();
        EXPECT_NE(std::string::npos, unit.LcdCell(1, 0).find(u == 0 ? "001" : "009")) << unit.Render();
        EXPECT_GT(unit.Fader(0), 0) << "the resend moved the fader to the track's volume\n" << unit.Render();
        for (const std::string& problem : unit.Problems())
            EXPECT_EQ(std::string::npos, problem.find("connection")) << problem;
    }
    // The units confirmed; the surface took that silently.
    EXPECT_TRUE(win32stub::TakeDebugOutput().empty());
}

TEST(LogicControlHandshake, AMackieControlGetsTheResendWithoutAnAnswer) {
    Chain chain({{kModelMackieControl, {}}, {kModelMackieControlXT, {}}});
    for (std::size_t u = 0; u < 2; ++u) {
        EmulatedUnit& unit = chain.rig.Unit(u);
        unit.SwitchOn();
        const std::vector<Bytes> received = unit.TakeReceived();
        EXPECT_EQ(0u, CountAnswers(received)) << Hex(received);
        EXPECT_GT(received.size(), 16u) << "the resend";
        EXPECT_TRUE(unit.Online());
    }
}

TEST(LogicControlHandshake, ARefusedAnswerIsReportedOnceAndNotRepeated) {
    Chain chain({{kModelMackieControl, {}}, {kModelLogicControl, {}}});
    EmulatedUnit& logic = chain.rig.Unit(1);
    logic.PowerUp();
    logic.TakeReceived();
    // The challenge changed on the way: the surface answers what it got, the unit finds the
    // answer wrong and says so.
    Bytes corrupted = logic.Emulator().ConnectionMessage();
    corrupted[16] ^= 0x01;
    logic.Send(corrupted);
    chain.rig.Pump();
    chain.rig.Tick(5);
    const std::vector<Bytes> received = logic.TakeReceived();
    EXPECT_EQ(1u, CountAnswers(received)) << Hex(received);
    EXPECT_TRUE(logic.WaitingForHost()) << logic.Render();
    EXPECT_EQ(std::string(56, ' '), logic.LcdLine(0)) << logic.Render();
    EXPECT_EQ(std::vector<std::u16string>{u"Mackie Control: unit 2 refused the connection answer\n"},
              win32stub::TakeDebugOutput());

    // Switched on again with its real challenge, it comes online.
    logic.SwitchOn();
    EXPECT_TRUE(logic.Online()) << logic.Render();
    EXPECT_TRUE(win32stub::TakeDebugOutput().empty());
}

TEST(LogicControlHandshake, AConnectionMessageOfTheWrongLengthGetsTheResendButNoAnswer) {
    Chain chain({{kModelLogicControl, mcu::UnitOptions{}}});
    EmulatedUnit& logic = chain.rig.Unit(0);
    logic.PowerUp();
    const Bytes whole = logic.Emulator().ConnectionMessage();
    Bytes longer = whole;
    longer.insert(longer.end() - 1, 0x00);
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"header only", {kSysexStart, 0x00, 0x00, 0x66, kModelLogicControl, sysex::kConnection, kSysexEnd}},
        {"one challenge byte short", Concat({Bytes(whole.begin(), whole.end() - 2), {kSysexEnd}})},
        {"one byte too many", longer},
    };
    for (const auto& [what, message] : cases) {
        SCOPED_TRACE(what);
        logic.Send(message);
        const std::vector<Bytes> received = logic.TakeReceived();
        EXPECT_EQ(0u, CountAnswers(received)) << Hex(received);
        EXPECT_GT(received.size(), 16u) << "the resend goes all the same";
        EXPECT_TRUE(logic.WaitingForHost());
    }
}

TEST(LogicControlHandshake, ALogicControlAlreadyOnWhenItsPortOpensIsAskedToAnnounceItselfAndComesOnline) {
    Chain chain({{kModelMackieControl, {}}, {kModelLogicControl, Identity("LC00001", {0x11, 0x22, 0x33, 0x44})}},
                SwitchedOn::BeforeStart);
    const std::vector<Bytes> mackie = chain.rig.Unit(0).TakeReceived();
    const std::vector<Bytes> logic = chain.rig.Unit(1).TakeReceived();
    EXPECT_EQ(0u, std::count_if(mackie.begin(), mackie.end(), IsDeviceQuery)) << "a Mackie Control needs no answer\n"
                                                                            << Hex(mackie);
    ASSERT_GE(logic.size(), 3u);
    EXPECT_EQ(Hex(Bytes{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7}), Hex(logic[0])) << "the identity request";
    EXPECT_EQ(Hex(Bytes{0xF0, 0x00, 0x00, 0x66, 0x10, 0x00, 0xF7}), Hex(logic[1])) << "the device query";
    EXPECT_EQ(1u, CountAnswers(logic)) << Hex(logic);
    EXPECT_TRUE(chain.rig.Unit(1).Online()) << chain.rig.Unit(1).Render();
    EXPECT_EQ("Track  ", chain.rig.Unit(1).LcdCell(0, 0)) << chain.rig.Unit(1).Render();
    EXPECT_TRUE(win32stub::TakeDebugOutput().empty());
}

// Windows allows next to nothing inside a MIDI input callback: whatever a unit's input makes
// the plug-in show goes out on the host's thread (here the test's), never on the driver's.
TEST(OutputThread, NothingIsSentFromTheDriversThread) {
    Chain chain({{kModelMackieControl, {}}, {kModelLogicControl, Identity("LC00001", {0x11, 0x22, 0x33, 0x44})}});
    EmulatedUnit& master = chain.rig.Unit(0);
    EmulatedUnit& logic = chain.rig.Unit(1);
    logic.SwitchOn();   // connection message, answer, paint
    master.SwitchOn();
    // strip, transport, modes
    for (std::uint8_t key : {StripNote(note::kMute, 0), StripNote(note::kSelect, 0), note::kPlay, note::kZoom,
                             note::kAssignPan, StripNote(note::kVPotPush, 0), note::kTrackView, note::kAssignTrack})
        master.Click(key);
    master.Send(master.Emulator().Touch(0));
    master.Send(master.Emulator().MoveFader(0, 4000));
    master.Send(master.Emulator().Untouch(0));
    logic.Click(StripNote(note::kSolo, 0));
    EXPECT_TRUE(logic.Online()) << logic.Render();
    EXPECT_EQ(mcu::LedState::On, master.Led(note::kZoom)) << master.Render();
    for (std::size_t u = 0; u < 2; ++u)
        EXPECT_EQ(std::set<std::thread::id>{std::this_thread::get_id()}, chain.rig.Unit(u).SendingThreads()) << "unit " << u;
}

} // namespace
