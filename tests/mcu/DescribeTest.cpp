// Decoded meaning of messages for traces, and the names of the controls.
#include <gtest/gtest.h>

#include <string>

#include "HexBytes.h"
#include "mcu/Protocol.h"

namespace mcu {
namespace {

using testing::Hex;

// towardsUnit picks the direction because the same bytes decode differently: "D0 39" is a meter
// level towards the unit but unknown towards the host.
struct DescribeCase {
  bool towardsUnit;
  const char* message;
  const char* meaning;
};

class DescribeMessage : public ::testing::TestWithParam<DescribeCase> {};

TEST_P(DescribeMessage, GivesItsMeaning) {
  const DescribeCase& c = GetParam();
  // The message goes through Hex, so quoted runs become the LCD text bytes.
  EXPECT_EQ(Describe(c.towardsUnit, Hex(c.message)), c.meaning) << c.message;
}

constexpr bool kToUnit = true;
constexpr bool kToHost = false;

INSTANTIATE_TEST_SUITE_P(
    TowardsUnit, DescribeMessage,
    ::testing::Values(
        DescribeCase{kToUnit, "F0 00 00 66 14 12 07 'Vocals' F7", "LCD line 0 col 7 'Vocals'"},
        DescribeCase{kToUnit, "F0 00 00 66 15 12 38 '-6.5' F7", "LCD line 1 col 0 '-6.5'"},
        DescribeCase{kToUnit, "F0 00 00 66 14 12 36 'abcd' F7", "LCD line 0 col 54 'abcd' (continues on line 1)"},
        DescribeCase{kToUnit, "F0 00 00 66 14 12 6E 'abcd' F7", "LCD line 1 col 54 'abcd' (2 past the end)"},
        DescribeCase{kToUnit, "F0 00 00 66 14 12 00 5C 7E 00 F7", "LCD line 0 col 0 '¥→▁'"},
        DescribeCase{kToUnit, "90 5E 7F", "LED Play on"}, DescribeCase{kToUnit, "90 5B 01", "LED Rewind blink"},
        DescribeCase{kToUnit, "90 10 00", "LED Mute 1 off"},
        DescribeCase{kToUnit, "90 73 05", "LED Rude Solo velocity 0x05 (blink)"},
        DescribeCase{kToUnit, "E2 7E 3F", "fader 3 motor 8190"},
        DescribeCase{kToUnit, "E8 7F 7F", "master fader motor 16383"},
        DescribeCase{kToUnit, "B0 31 06", "V-pot 2 ring dot 6"},
        DescribeCase{kToUnit, "B0 37 5B", "V-pot 8 ring boost/cut 11 centre"},
        DescribeCase{kToUnit, "B0 30 36", "V-pot 1 ring spread 6"},
        DescribeCase{kToUnit, "D0 39", "meter 4 level 9"}, DescribeCase{kToUnit, "D0 7E", "meter 8 overload on"},
        DescribeCase{kToUnit, "D0 0F", "meter 1 overload off"},
        DescribeCase{kToUnit, "B0 43 35", "time digit 3 '5'"}, DescribeCase{kToUnit, "B0 49 70", "time digit 9 '0.'"},
        DescribeCase{kToUnit, "B0 4B 14", "assignment left 'T'"},
        DescribeCase{kToUnit, "B0 4A 12", "assignment right 'R'"},
        DescribeCase{kToUnit, "F0 7E 00 06 01 F7", "identity request"},
        DescribeCase{kToUnit, "F0 00 00 66 14 0F 7F F7", "go offline"},
        DescribeCase{kToUnit, "F0 00 00 66 15 00 F7", "device query"},
        DescribeCase{kToUnit, "F0 00 00 66 10 13 00 F7", "version request"},
        DescribeCase{kToUnit, "F0 00 00 66 14 20 02 07 F7", "meter mode strip 3: signal LED, peak hold, LCD meter"},
        DescribeCase{kToUnit, "F0 00 00 66 14 20 00 01 F7", "meter mode strip 1: signal LED"},
        DescribeCase{kToUnit, "F0 00 00 66 14 20 00 00 F7", "meter mode strip 1: off"},
        DescribeCase{kToUnit, "F0 00 00 66 14 62 F7", "unknown sysex command 0x62: F0 00 00 66 14 62 F7"},
        DescribeCase{kToUnit, "F0 00 00 66 14 12", "malformed sysex F0 00 00 66 14 12"},
        DescribeCase{kToUnit, "90 5E", "malformed message 90 5E"},
        DescribeCase{kToUnit, "80 5E 00", "unknown message 80 5E 00"}, DescribeCase{kToUnit, "", "empty message"}));

// Towards the host, velocity 7F is a press and 00 a release; in "B0 10 41" bit 0x40 gives the
// sign, so 0x41 turns by -1 and 0x45 by -5. The first sysex has three challenge bytes instead of
// four, so it is malformed.
INSTANTIATE_TEST_SUITE_P(
    TowardsHost, DescribeMessage,
    ::testing::Values(DescribeCase{kToHost, "90 2E 7F", "button Bank Left press"},
                      DescribeCase{kToHost, "90 36 00", "button F1 release"},
                      DescribeCase{kToHost, "90 08 7F", "button Solo 1 press"},
                      DescribeCase{kToHost, "90 70 00", "master fader release"},
                      DescribeCase{kToHost, "B0 10 41", "V-pot 1 turn -1"},
                      DescribeCase{kToHost, "B0 3C 45", "jog -5"},
                      DescribeCase{kToHost, "F0 00 00 66 14 01 'EMU0001' 11 22 33 F7",
                                   "malformed sysex command 0x01: F0 00 00 66 14 01 45 4D 55 30 30 30 31 11 22 33 F7"},
                      DescribeCase{kToHost, "F0 00 00 66 10 03 'EMU0001' F7", "connection confirmed serial 'EMU0001'"},
                      DescribeCase{kToHost, "F0 00 00 66 11 04 'EMU0001' F7", "connection error serial 'EMU0001'"},
                      DescribeCase{kToHost, "D0 39", "unknown message D0 39"}));

// A null pointer is accepted when the length is 0.
TEST(DescribeMessage, AcceptsANullPointerWithoutLength) {
  EXPECT_EQ(Describe(true, nullptr, 0), "empty message");
}

TEST(ButtonName, NamesThePanelControls) {
  // A note without a name falls back to "Note 0x..", as 0x75 shows.
  const std::pair<std::uint8_t, const char*> names[] = {
      {0x00, "Rec 1"},      {0x0A, "Solo 3"},       {0x17, "Mute 8"},        {0x18, "Select 1"},
      {0x27, "V-Pot 8"},    {0x2C, "EQ"},           {0x2E, "Bank Left"},     {0x31, "Channel Right"},
      {0x33, "Host Flag"},  {0x34, "Track View"},   {0x35, "SMPTE/Beats"},   {0x36, "F1"},
      {0x3D, "F8"},         {0x40, "Audio Tracks"}, {0x49, "Cmd/Alt"},       {0x4A, "Read/Off"},
      {0x4F, "Group"},      {0x53, "Enter"},        {0x5A, "Solo"},          {0x5C, "Fast Forward"},
      {0x5E, "Play"},       {0x63, "Cursor Right"}, {0x65, "Scrub"},         {0x6B, "Fader 4 Touch"},
      {0x70, "Master Touch"}, {0x71, "SMPTE"},      {0x73, "Rude Solo"},     {0x75, "Note 0x75"},
  };
  for (const auto& [note, name] : names) EXPECT_EQ(ButtonName(note), name) << int(note);
}

// 0 marks a length the status byte cannot fix: sysex (0xF0) runs to its F7, and 0x5E is a data
// byte, not a status; 0xF8 stands alone as one byte.
TEST(ShortMessageLength, FollowsTheStatusByte) {
  EXPECT_EQ(ShortMessageLength(0x90), 3u);
  EXPECT_EQ(ShortMessageLength(0xB0), 3u);
  EXPECT_EQ(ShortMessageLength(0xD0), 2u);
  EXPECT_EQ(ShortMessageLength(0xE8), 3u);
  EXPECT_EQ(ShortMessageLength(0xF8), 1u);
  EXPECT_EQ(ShortMessageLength(0xF0), 0u);
  EXPECT_EQ(ShortMessageLength(0x5E), 0u);
}

}  // namespace
}  // namespace mcu
