// The messages a unit sends.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "HexBytes.h"
#include "mcu/Unit.h"

namespace mcu {
namespace {

using testing::Hex;

// Each case builds one message from a fresh Unit of the given model, then checks both its bytes
// and the text Describe gives for them.
struct SendCase {
  const char* name;
  std::uint8_t model;
  std::function<Bytes(Unit&)> make;
  // Text for Hex: hex pairs, with quoted runs such as 'EMU0001' standing for their characters, as
  // in the Connection and Version cases.
  const char* bytes;
  const char* meaning;  // Describe(towardsUnit = false)
};

class UnitSends : public ::testing::TestWithParam<SendCase> {};

TEST_P(UnitSends, TheBytesOfARealUnit) {
  const SendCase& c = GetParam();
  Unit unit(c.model);
  const Bytes message = c.make(unit);
  // Both sides go through HexBytes, so a mismatch is reported as readable hex.
  EXPECT_EQ(HexBytes(message), HexBytes(Hex(c.bytes)));
  EXPECT_EQ(Describe(false, message), c.meaning);
}

// The expected bytes show the encodings. FaderBits: 0x2081 (8321) splits into low seven bits 0x01
// and high bits 0x41 after status E0. VPotCounterClockwise: -3 is sent as 0x43, magnitude 3 with
// 0x40 set. JogBack: -63 is 0x7F. Each instance is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(
    Messages, UnitSends,
    ::testing::Values(
        SendCase{"Press", 0x14, [](Unit& u) { return u.Press(0x5E); }, "90 5E 7F", "button Play press"},
        SendCase{"Release", 0x14, [](Unit& u) { return u.Release(0x02); }, "90 02 00", "button Rec 3 release"},
        SendCase{"Touch", 0x15, [](Unit& u) { return u.Touch(2); }, "90 6A 7F", "fader 3 touch"},
        SendCase{"Untouch", 0x15, [](Unit& u) { return u.Untouch(7); }, "90 6F 00", "fader 8 release"},
        SendCase{"MasterTouch", 0x14, [](Unit& u) { return u.Touch(8); }, "90 70 7F", "master fader touch"},
        SendCase{"FaderTop", 0x15, [](Unit& u) { return u.MoveFader(3, 16383); }, "E3 7F 7F", "fader 4 move 16383"},
        SendCase{"FaderBits", 0x15, [](Unit& u) { return u.MoveFader(0, 0x2081); }, "E0 01 41", "fader 1 move 8321"},
        SendCase{"MasterFader", 0x10, [](Unit& u) { return u.MoveFader(8, 0); }, "E8 00 00", "master fader move 0"},
        SendCase{"VPotClockwise", 0x15, [](Unit& u) { return u.TurnVPot(2, 5); }, "B0 12 05", "V-pot 3 turn +5"},
        SendCase{"VPotCounterClockwise", 0x15, [](Unit& u) { return u.TurnVPot(0, -3); }, "B0 10 43",
                 "V-pot 1 turn -3"},
        SendCase{"VPotFastest", 0x15, [](Unit& u) { return u.TurnVPot(7, 63); }, "B0 17 3F", "V-pot 8 turn +63"},
        SendCase{"JogForward", 0x14, [](Unit& u) { return u.Jog(1); }, "B0 3C 01", "jog +1"},
        SendCase{"JogBack", 0x14, [](Unit& u) { return u.Jog(-63); }, "B0 3C 7F", "jog -63"},
        SendCase{"Connection", 0x11, [](Unit& u) { return u.ConnectionMessage(); },
                 "F0 00 00 66 11 01 'EMU0001' 11 22 33 44 F7",
                 "connection message serial 'EMU0001' challenge 11 22 33 44"},
        SendCase{"Version", 0x14, [](Unit& u) { return u.VersionReply(); }, "F0 00 00 66 14 14 'V1.00' F7",
                 "version reply 'V1.00'"}),
    [](const auto& info) { return std::string(info.param.name); });

// Joining both parts must give back ConnectionMessage(), and the first part must be exactly as
// long as requested.
TEST(UnitSends, ConnectionMessageSplitsIntoTwoDeliveries) {
  const Unit unit(0x14);
  const auto [first, second] = unit.ConnectionMessageSplit(9);
  EXPECT_EQ(first.size(), 9u);
  Bytes joined = first;
  joined.insert(joined.end(), second.begin(), second.end());
  EXPECT_EQ(joined, unit.ConnectionMessage());
  // The connection message in the Connection case is 18 bytes, so a split at 18 leaves nothing for
  // the second delivery, and 0 leaves nothing for the first.
  EXPECT_THROW(unit.ConnectionMessageSplit(0), std::invalid_argument);
  EXPECT_THROW(unit.ConnectionMessageSplit(18), std::invalid_argument);
}

// Indices start at 0. Index 8 is the master fader: model 0x15 refuses it, while 0x14 accepts it in
// MasterTouch. A bad index throws out_of_range, and a bad value throws invalid_argument.
TEST(UnitSends, RefusesWhatNoUnitCouldSend) {
  Unit extender(0x15);
  Unit master(0x14);
  EXPECT_THROW(extender.Touch(8), std::out_of_range) << "extenders have no master fader";
  EXPECT_THROW(extender.MoveFader(8, 0), std::out_of_range);
  EXPECT_THROW(master.Touch(9), std::out_of_range);
  EXPECT_THROW(master.TurnVPot(8, 1), std::out_of_range);
  // 16384 is one past the 14-bit top of 16383 used in FaderTop.
  EXPECT_THROW(master.MoveFader(0, 16384), std::invalid_argument);
  EXPECT_THROW(master.TurnVPot(0, 0), std::invalid_argument);
  EXPECT_THROW(master.Jog(64), std::invalid_argument);
  // 0x80 does not fit the seven bits of the button byte.
  EXPECT_THROW(master.Press(0x80), std::invalid_argument);
}

}  // namespace
}  // namespace mcu
