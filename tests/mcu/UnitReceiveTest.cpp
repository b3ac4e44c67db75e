// What the unit shows and answers for the bytes it receives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HexBytes.h"
#include "mcu/Unit.h"

namespace mcu {
namespace {

using testing::Feed;
using testing::Hex;
using testing::ProblemText;

// LcdLine returns the whole 56-column line, so expected text is padded with spaces; the text must
// not exceed 56 characters.
std::string Pad56(const std::string& text) { return text + std::string(56 - text.size(), ' '); }

// Builds an LCD write as Hex text: model and position as two hex digits and the text quoted, so
// Hex copies its characters as raw bytes.
std::string Lcd(std::uint8_t model, int position, const std::string& text) {
  char head[32];
  std::snprintf(head, sizeof head, "F0 00 00 66 %02X 12 %02X ", model, position);
  return head + ("'" + text + "'") + " F7";
}

// The host's right answer to the default connection message (serial EMU0001, challenge
// 11 22 33 44), worked out by hand: r1 = 0x11 + (0x22 ^ 0x0A) - 0x44 = -11 -> 75,
// r2 = 3 ^ 0x55 = 56, r3 = (0x44 - 0xCC) ^ 0x33 -> 4B, r4 = 0x22 - 0x33 + 0x4B0 -> 1F.
std::string RightAnswer(std::uint8_t model) {
  // Command 0x02 carries the serial and four answer bytes; these bytes fit only serial EMU0001
  // with challenge 11 22 33 44.
  char head[32];
  std::snprintf(head, sizeof head, "F0 00 00 66 %02X 02 ", model);
  return head + std::string("'EMU0001' 75 56 4B 1F F7");
}

// A Logic Control as it is once the host has answered it.
Unit ConnectedLogicControl(std::uint8_t model) {
  // Units of these models start waiting; the right answer brings them online, and the confirmation
  // replied here is dropped.
  Unit unit(model);
  unit.Receive(Hex(RightAnswer(model)));
  return unit;
}

// Used where a problem is expected among others and the exact count is not the point.
bool AnyProblemContains(const Unit& unit, const std::string& part) {
  for (const std::string& problem : unit.Problems()) {
    if (problem.find(part) != std::string::npos) return true;
  }
  return false;
}

// ------------------------------------------------------------------ LCD

struct LcdCase {
  const char* name;
  std::vector<std::string> messages;
  std::string line0;
  std::string line1;
  std::string problem;  // part of the one expected problem, empty for none
};

class UnitLcd : public ::testing::TestWithParam<LcdCase> {};

// Each case starts from a fresh model 0x14 unit and checks both lines plus at most one expected
// problem.
TEST_P(UnitLcd, ShowsWhatWasWrittenWhereItWasWritten) {
  const LcdCase& c = GetParam();
  Unit unit(0x14);
  Feed(unit, c.messages);
  EXPECT_EQ(unit.LcdLine(0), Pad56(c.line0)) << unit.Render();
  EXPECT_EQ(unit.LcdLine(1), Pad56(c.line1)) << unit.Render();
  if (c.problem.empty()) {
    EXPECT_TRUE(unit.Problems().empty()) << ProblemText(unit);
  } else {
    ASSERT_EQ(unit.Problems().size(), 1u) << ProblemText(unit);
    EXPECT_NE(unit.Problems()[0].find(c.problem), std::string::npos) << ProblemText(unit);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Writes, UnitLcd,
    ::testing::Values(
        LcdCase{"CellOfStrip2", {Lcd(0x14, 0x07, "Vocals")}, "       Vocals", "", ""},
        LcdCase{"StartOfLine2", {Lcd(0x14, 0x38, "Bass")}, "", "Bass", ""},
        LcdCase{"LaterWriteReplacesOnlyItsColumns", {Lcd(0x14, 0, "Guitar"), Lcd(0x14, 2, "XY")}, "GuXYar", "", ""},
        LcdCase{"RunsOnFromLine1IntoLine2", {Lcd(0x14, 0x35, "ABCDEF")}, std::string(53, ' ') + "ABC", "DEF", ""},
        LcdCase{"StopsAtTheEndOfLine2", {Lcd(0x14, 0x6D, "ABCDE")}, "", std::string(53, ' ') + "ABC",
                "past the end: 2 not shown"},
        LcdCase{"PositionPastTheEndShowsNothing", {Lcd(0x14, 0x70, "X")}, "", "", "past the end: 1 not shown"},
        LcdCase{"FiftyFiveSpacesClearALine",
                {Lcd(0x14, 0, "Vocals"), Lcd(0x14, 0x38, "-6.5"), Lcd(0x14, 0x00, std::string(55, ' '))}, "", "-6.5",
                ""},
        LcdCase{"OtherModelsTextIsIgnored", {Lcd(0x15, 0, "Vocals")}, "", "", "sysex for model 0x15"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnitLcdGlyphs, KeepsRawCodesAndShowsTheUnitsCharacterSet) {
  Unit unit(0x15);
  // yen, right arrow, left arrow, lowest and highest meter glyph, two blank codes
  unit.Receive(Hex("F0 00 00 66 15 12 00 5C 7E 7F 00 07 10 1F F7"));
  // LcdCell returns the 7-column cell from that position in the unit's glyphs, while LcdCode keeps
  // the raw byte.
  EXPECT_EQ(unit.LcdCell(0, 0), "¥→←▁█  ");
  EXPECT_EQ(unit.LcdCode(0, 0), 0x5C);
  EXPECT_EQ(unit.LcdCode(0, 4), 0x07);
  EXPECT_TRUE(unit.Problems().empty()) << ProblemText(unit);

  unit.Receive(Hex("F0 00 00 66 15 12 38 08 F7"));  // 0x08..0x0F have no documented glyph
  // An undocumented code shows as '?' and is recorded as a problem.
  EXPECT_EQ(unit.LcdCell(1, 0), "?      ");
  EXPECT_TRUE(AnyProblemContains(unit, "LCD character 0x08")) << ProblemText(unit);
}

// ------------------------------------------------------------------ LEDs

struct LedCase {
  std::uint8_t velocity;
  LedState state;
  bool problem;
};

class UnitLed : public ::testing::TestWithParam<LedCase> {};

TEST_P(UnitLed, FollowsTheVelocity) {
  const LedCase& c = GetParam();
  // Each velocity is tried from both Off and On, so the result must not depend on the LED's
  // earlier state.
  for (LedState before : {LedState::Off, LedState::On}) {
    Unit unit(0x14);
    if (before == LedState::On) unit.Receive(Hex("90 5E 7F"));
    unit.Receive(Bytes{0x90, 0x5E, c.velocity});
    EXPECT_EQ(unit.Led(0x5E), c.state) << "velocity " << int(c.velocity) << "\n" << unit.Render();
    EXPECT_EQ(unit.ProblemCount(), c.problem ? 1u : 0u) << ProblemText(unit);
  }
}

INSTANTIATE_TEST_SUITE_P(Velocities, UnitLed,
                         ::testing::Values(LedCase{0x7F, LedState::On, false}, LedCase{0x00, LedState::Off, false},
                                           LedCase{0x01, LedState::Blink, false},
                                           // other values: odd blinks, even is off, both look wrong
                                           LedCase{0x03, LedState::Blink, true}, LedCase{0x40, LedState::Off, true}));

// LEDs are kept per note; a note never addressed reads Off.
TEST(UnitLed, KeepsEveryNoteSeparately) {
  Unit unit(0x15);
  Feed(unit, {"90 00 7F", "90 18 01", "90 7F 7F"});
  EXPECT_EQ(unit.Led(0x00), LedState::On);
  EXPECT_EQ(unit.Led(0x18), LedState::Blink);
  EXPECT_EQ(unit.Led(0x7F), LedState::On);
  EXPECT_EQ(unit.Led(0x01), LedState::Off);
}

// ------------------------------------------------------------------ faders

struct FaderCase {
  const char* message;
  int channel;
  std::uint16_t value;
};

class UnitFader : public ::testing::TestWithParam<FaderCase> {};

// The channel is the status's low nibble and the value is the second data byte * 128 + the first:
// "E3 7E 3F" = 63 * 128 + 126 = 8190, "E3 00 01" = 128; E8 is the master fader, index 8.
TEST_P(UnitFader, MovesToTheFourteenBitValue) {
  const FaderCase& c = GetParam();
  Unit unit(0x14);
  unit.Receive(Hex(c.message));
  EXPECT_EQ(unit.Fader(c.channel), c.value) << c.message;
  EXPECT_TRUE(unit.Problems().empty()) << ProblemText(unit);
}

INSTANTIATE_TEST_SUITE_P(Packing, UnitFader,
                         ::testing::Values(FaderCase{"E0 00 00", 0, 0}, FaderCase{"E0 7F 7F", 0, 16383},
                                           FaderCase{"E7 01 00", 7, 1}, FaderCase{"E3 00 01", 3, 128},
                                           FaderCase{"E3 7E 3F", 3, 8190}, FaderCase{"E8 7F 7F", 8, 16383}));

// While touched, Fader follows the hand set by MoveFader and a motor message only stores its
// target; Untouch moves to that last target, 0x20 * 128 = 4096, and later messages move it at
// once, 0x10 * 128 = 2048.
TEST(UnitFader, TouchedFaderIgnoresTheMotorAndReturnsToItsLastPositionOnRelease) {
  Unit unit(0x14);
  unit.Receive(Hex("E2 00 40"));  // 8192
  unit.Touch(2);
  unit.MoveFader(2, 1000);
  unit.Receive(Hex("E2 00 20"));  // 4096 while touched
  EXPECT_EQ(unit.Fader(2), 1000);
  EXPECT_TRUE(unit.Touched(2));
  unit.Untouch(2);
  EXPECT_EQ(unit.Fader(2), 4096);
  unit.Receive(Hex("E2 00 10"));
  EXPECT_EQ(unit.Fader(2), 2048);
}

// A unit without a master fader lets E8 pass with no problem or change and throws out_of_range for
// index 8, but E9, on a channel no unit uses, is still reported.
TEST(UnitFader, ExtenderLetsTheMasterFaderMessagePassUnreadAndChangesNothing) {
  Unit unit(0x15);
  unit.Receive(Hex("E8 7F 7F"));
  EXPECT_EQ(unit.ProblemCount(), 0u) << ProblemText(unit);
  EXPECT_FALSE(unit.LastReceiveChanged());
  EXPECT_THROW(unit.Fader(8), std::out_of_range);
  // What it would misread is still reported: a fader on a MIDI channel it does not use.
  unit.Receive(Hex("E9 7F 7F"));
  EXPECT_TRUE(AnyProblemContains(unit, "no such fader")) << ProblemText(unit);
}

// ------------------------------------------------------------------ V-pot rings

struct RingCase {
  std::uint8_t value;
  const char* lit;  // eleven LEDs from the left, 'o' lit
  bool centre;
  bool problem;
};

// Bit 0 is the leftmost of the eleven LEDs.
std::string LitText(std::uint16_t mask) {
  std::string text;
  for (int led = 0; led < 11; ++led) text += (mask >> led) & 1 ? 'o' : '.';
  return text;
}

class UnitRing : public ::testing::TestWithParam<RingCase> {};

// Controller 0x34 addresses strip index 4; strip 3 must stay dark.
TEST_P(UnitRing, LightsTheLedsOfItsMode) {
  const RingCase& c = GetParam();
  Unit unit(0x15);
  unit.Receive(Bytes{0xB0, 0x34, c.value});
  EXPECT_EQ(unit.Ring(4), c.value);
  EXPECT_EQ(LitText(unit.RingLeds(4)), c.lit) << "ring value " << int(c.value);
  EXPECT_EQ(unit.RingCentre(4), c.centre);
  EXPECT_EQ(unit.ProblemCount(), c.problem ? 1u : 0u) << ProblemText(unit);
  EXPECT_EQ(unit.RingLeds(3), 0) << "other strips stay dark";
}

// The value holds the position in its low nibble (1 to 11), the mode in bits 4 and 5 and the
// centre LED in 0x40: 0x13 is mode 1 at 3, lighting 3 to 6 towards the centre; 0x16 is mode 1 at
// the centre; 0x24 is mode 2 lighting 1 to 4; 0x33 is mode 3 spreading 5 LEDs round the centre.
// 0x0C, position 12, lights nothing and is a problem.
INSTANTIATE_TEST_SUITE_P(
    Modes, UnitRing,
    ::testing::Values(RingCase{0x00, "...........", false, false}, RingCase{0x01, "o..........", false, false},
                      RingCase{0x06, ".....o.....", false, false}, RingCase{0x0B, "..........o", false, false},
                      RingCase{0x13, "..oooo.....", false, false},  // boost/cut left of centre
                      RingCase{0x19, ".....oooo..", false, false},  // boost/cut right of centre
                      RingCase{0x16, ".....o.....", false, false}, RingCase{0x24, "oooo.......", false, false},
                      RingCase{0x2B, "ooooooooooo", false, false}, RingCase{0x31, ".....o.....", false, false},
                      RingCase{0x33, "...ooooo...", false, false}, RingCase{0x36, "ooooooooooo", false, false},
                      RingCase{0x46, ".....o.....", true, false}, RingCase{0x40, "...........", true, false},
                      RingCase{0x0C, "...........", false, true}));

// ------------------------------------------------------------------ meters

TEST(UnitMeter, SetsLevelsAndOverloadAndTakesItsMode) {
  // The high nibble picks the strip and the low one the value: "D0 39" strip 3 level 9, "D0 7C"
  // strip 7 level 12, E sets and F clears the overload; the sysex sets strip 3's meter mode to 07.
  Unit unit(0x14);
  Feed(unit, {"D0 39", "D0 7C", "D0 3E", "F0 00 00 66 14 20 03 07 F7"});
  EXPECT_EQ(unit.MeterLevel(3), 9);
  EXPECT_EQ(unit.MeterLevel(7), 12);
  EXPECT_TRUE(unit.MeterOverload(3));
  EXPECT_EQ(unit.MeterMode(3), 0x07);
  EXPECT_EQ(unit.MeterMode(2), 0x00);
  unit.Receive(Hex("D0 3F"));
  EXPECT_FALSE(unit.MeterOverload(3));
  EXPECT_EQ(unit.MeterLevel(3), 9) << "clearing the overload leaves the level";
  EXPECT_TRUE(unit.Problems().empty()) << ProblemText(unit);
}

// A level falls one segment per 300 ms of AdvanceTime: 299 ms leaves 9, one ms more makes 8, and
// 950 ms more is three steps (900) with 50 ms carried, giving 5.
TEST(UnitMeter, FallsOneSegmentPerDecayStepOfItsOwnClock) {
  Unit unit(0x14);
  Feed(unit, {"D0 09", "D0 1E"});
  unit.AdvanceTime(299.0);
  EXPECT_EQ(unit.MeterLevel(0), 9);
  unit.AdvanceTime(1.0);
  EXPECT_EQ(unit.MeterLevel(0), 8);
  unit.AdvanceTime(950.0);  // three more steps, 50 ms towards the next
  EXPECT_EQ(unit.MeterLevel(0), 5);
  unit.Receive(Hex("D0 05"));  // a fresh level restarts the step
  unit.AdvanceTime(299.0);
  EXPECT_EQ(unit.MeterLevel(0), 5);
  // A very long time ends at level 0, while the overload of strip 1, set by "D0 1E", does not
  // decay; negative time throws.
  unit.AdvanceTime(1e12);
  EXPECT_EQ(unit.MeterLevel(0), 0);
  EXPECT_TRUE(unit.MeterOverload(1)) << "overload stays until cleared";
  EXPECT_THROW(unit.AdvanceTime(-1.0), std::invalid_argument);
}

// ------------------------------------------------------------------ time and assignment displays

TEST(UnitTimeDisplay, ShowsTenCellsLeftToRightWithDots) {
  Unit unit(0x14);
  // TimeDisplay has ten cells, blank at first; a point is written after its cell's character, so
  // the string can grow beyond ten.
  EXPECT_EQ(unit.TimeDisplay(), "          ");
  // 1:02:03.456 as the host sends it, leftmost digit (controller 0x49) first
  Feed(unit, {"B0 49 30", "B0 48 30", "B0 47 31", "B0 46 30", "B0 45 32", "B0 44 30", "B0 43 33", "B0 42 34",
              "B0 41 35", "B0 40 36"});
  EXPECT_EQ(unit.TimeDisplay(), "0010203456");
  Feed(unit, {"B0 47 71", "B0 40 01", "B0 49 60"});  // '1' with point, letter A, blank with point
  // 0x40 adds the point: 0x71 is '1' with point, 0x60 a blank with point, and 0x01 is 'A', giving
  // twelve characters.
  EXPECT_EQ(unit.TimeDisplay(), " .01.020345A");
  EXPECT_EQ(unit.TimeDigitCode(0), 0x01);
  EXPECT_TRUE(unit.Problems().empty()) << ProblemText(unit);

  unit.Receive(Hex("B0 41 1B"));  // no documented character
  EXPECT_EQ(unit.TimeDisplay(), " .01.02034?A");
  EXPECT_TRUE(AnyProblemContains(unit, "no known character")) << ProblemText(unit);
}

// Model 0x10 shows nothing until answered, so it is connected first; 0x14 shows 'T', 0x12 'R',
// 0x05 'E' and 0x51 'Q' with point.
TEST(UnitAssignmentDisplay, ShowsLeftThenRightCharacter) {
  Unit unit = ConnectedLogicControl(0x10);
  EXPECT_EQ(unit.AssignmentDisplay(), "  ");
  Feed(unit, {"B0 4B 14", "B0 4A 12"});
  EXPECT_EQ(unit.AssignmentDisplay(), "TR");
  Feed(unit, {"B0 4B 05", "B0 4A 51"});  // Q with its point
  EXPECT_EQ(unit.AssignmentDisplay(), "EQ.");
}

// Model 0x11 has neither display, so both messages are dropped and each counts as a problem.
TEST(UnitTimeDisplay, ExtenderHasNoDisplaysToShow) {
  Unit unit(0x11);
  Feed(unit, {"B0 40 31", "B0 4B 14"});
  EXPECT_EQ(unit.TimeDisplay(), "          ");
  EXPECT_EQ(unit.AssignmentDisplay(), "  ");
  EXPECT_EQ(unit.ProblemCount(), 2u) << ProblemText(unit);
}

// ------------------------------------------------------------------ online, replies, problems

TEST(UnitOnline, GoesOfflineAndBackWhenTheHostShowsSomething) {
  // Model 0x14 starts online; after going offline, only a message that shows something brings it
  // back.
  Unit unit(0x14);
  EXPECT_TRUE(unit.Online());
  unit.Receive(Hex("F0 00 00 66 14 0F 7F F7"));
  EXPECT_FALSE(unit.Online());
  unit.Receive(Hex("F0 7E 00 06 01 F7"));  // ignored identity request does not count
  EXPECT_FALSE(unit.Online());
  unit.Receive(Hex("90 5E 00"));
  EXPECT_TRUE(unit.Online());
  EXPECT_TRUE(unit.Problems().empty()) << ProblemText(unit);
}

// Model 0x15 acts on model 0x14's go-offline and records one problem for it.
TEST(UnitOnline, ExtenderTakesTheMasterModelGoOfflineButRecordsIt) {
  Unit unit(0x15);
  unit.Receive(Hex("F0 00 00 66 14 0F 7F F7"));
  EXPECT_FALSE(unit.Online());
  ASSERT_EQ(unit.Problems().size(), 1u);
  EXPECT_NE(unit.Problems()[0].find("taken as go offline"), std::string::npos) << ProblemText(unit);
}

// Designated initialisers set the unit's identity. The query reply (command 0x01) is 6 header
// bytes + 7 serial + 4 challenge + F7 = 18; the version request (0x13) is answered with 0x14 and
// the version text.
TEST(UnitReplies, AnswersDeviceQueryAndVersionRequestOfItsModel) {
  Unit unit(0x15, {.serial = "XT00002", .version = "V2.01", .challenge = {0x01, 0x02, 0x03, 0x7F}});
  const auto replies = Feed(unit, {"F0 00 00 66 15 00 F7", "F0 00 00 66 15 13 00 F7"});
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0], Hex("F0 00 00 66 15 01 'XT00002' 01 02 03 7F F7"));
  EXPECT_EQ(replies[0].size(), 18u);
  EXPECT_EQ(replies[1], Hex("F0 00 00 66 15 14 'V2.01' F7"));
  EXPECT_TRUE(unit.Problems().empty()) << ProblemText(unit);

  // A query naming another model gets no reply and one problem.
  EXPECT_TRUE(unit.Receive(Hex("F0 00 00 66 14 00 F7")).empty()) << "a query for another model";
  EXPECT_EQ(unit.ProblemCount(), 1u);
}

// By default the identity request is ignored without a problem; with answerIdentityRequest the
// reply is the unit's connection message, here for device byte 7F.
TEST(UnitReplies, IdentityRequestIsAnsweredOnlyWhenAsked) {
  Unit quiet(0x14);
  EXPECT_TRUE(quiet.Receive(Hex("F0 7E 00 06 01 F7")).empty());
  EXPECT_TRUE(quiet.Problems().empty()) << ProblemText(quiet);

  Unit answering(0x14, {.answerIdentityRequest = true});
  const auto replies = answering.Receive(Hex("F0 7E 7F 06 01 F7"));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0], answering.ConnectionMessage());
}

// ------------------------------------------------------------------ Logic Control handshake

// What a host shows on a unit: LCD, LED, motor, ring, meter, meter mode, and on a master the
// time and assignment displays.
std::vector<std::string> HostPicture(std::uint8_t model) {
  // "E0 00 40" sets fader 1 to 0x2000, "B0 30 16" ring 1 to 0x16, "D0 07" meter 1 to level 7, and
  // the sysex strip index 1's meter mode to 07; a master also gets '1' in the rightmost time digit
  // and 'T' on the left of the assignment display.
  char mm[3];
  std::snprintf(mm, sizeof mm, "%02X", model);
  std::vector<std::string> messages = {Lcd(model, 0, "Kick"), "90 18 7F", "E0 00 40", "B0 30 16", "D0 07",
                                       "F0 00 00 66 " + std::string(mm) + " 20 01 07 F7"};
  if (IsMasterModel(model)) {
    messages.push_back("B0 40 31");
    messages.push_back("B0 4B 14");
  }
  return messages;
}

// The fader is not checked here because motors keep their place when a unit goes dark.
void ExpectShowsNothing(const Unit& unit) {
  EXPECT_EQ(unit.LcdLine(0), Pad56("")) << unit.Render();
  EXPECT_EQ(unit.Led(0x18), LedState::Off);
  EXPECT_EQ(unit.Ring(0), 0);
  EXPECT_EQ(unit.MeterLevel(0), 0);
  EXPECT_EQ(unit.MeterMode(1), 0);
  EXPECT_EQ(unit.TimeDisplay(), std::string(10, ' '));
  EXPECT_EQ(unit.AssignmentDisplay(), "  ");
}

void ExpectShowsHostPicture(const Unit& unit) {
  EXPECT_EQ(unit.LcdLine(0), Pad56("Kick")) << unit.Render();
  EXPECT_EQ(unit.Led(0x18), LedState::On);
  EXPECT_EQ(unit.Fader(0), 0x2000);
  EXPECT_EQ(unit.Ring(0), 0x16);
  EXPECT_EQ(unit.MeterLevel(0), 7);
  EXPECT_EQ(unit.MeterMode(1), 7);
  // Time and assignment displays exist only on masters.
  if (unit.IsMaster()) {
    EXPECT_EQ(unit.TimeDisplay(), "         1");
    EXPECT_EQ(unit.AssignmentDisplay(), "T ");
  }
}

TEST(UnitHandshake, LogicControlShowsNothingUntilTheHostAnswersRightThenConfirms) {
  // Both models wait for the host, start offline and take the default identity EMU0001 with
  // challenge 11 22 33 44.
  for (std::uint8_t model : {kLogicControl, kLogicControlXt}) {
    SCOPED_TRACE(ModelName(model));
    char mm[3];
    std::snprintf(mm, sizeof mm, "%02X", model);
    Unit unit(model);
    EXPECT_FALSE(unit.Online());
    EXPECT_TRUE(unit.WaitingForHost());
    EXPECT_NE(unit.Render().find("offline, waiting for the host's connection answer\n"), std::string::npos)
        << unit.Render();

    // Waiting, it drops what it would show; that is no fault of the host's.
    Feed(unit, HostPicture(model));
    ExpectShowsNothing(unit);
    EXPECT_EQ(unit.Fader(0), 0) << "nor do its motors follow";
    EXPECT_FALSE(unit.Online());
    EXPECT_EQ(unit.ProblemCount(), 0u) << ProblemText(unit);
    // It tells a host that asks who it is, with the challenge to answer.
    const auto query = Feed(unit, {"F0 00 00 66 " + std::string(mm) + " 00 F7"});
    ASSERT_EQ(query.size(), 1u);
    // Compared as hex text so a failure prints readable bytes.
    EXPECT_EQ(HexBytes(query[0]), HexBytes(Hex("F0 00 00 66 " + std::string(mm) + " 01 'EMU0001' 11 22 33 44 F7")));

    // The right answer is confirmed with command 0x03 and brings the unit online, after which the
    // same picture is shown.
    const auto confirmed = Feed(unit, {RightAnswer(model)});
    ASSERT_EQ(confirmed.size(), 1u);
    EXPECT_EQ(HexBytes(confirmed[0]), HexBytes(Hex("F0 00 00 66 " + std::string(mm) + " 03 'EMU0001' F7")));
    EXPECT_TRUE(unit.Online());
    EXPECT_FALSE(unit.WaitingForHost());
    Feed(unit, HostPicture(model));
    ExpectShowsHostPicture(unit);
    EXPECT_EQ(unit.ProblemCount(), 0u) << ProblemText(unit);
  }
}

TEST(UnitHandshake, AnswerIsWorkedOutFromTheUnitsOwnSerialAndChallenge) {
  // l4 = 7F drives r1 and r4 through negative and large intermediates:
  // r1 = 0 + 0x0A - 0x7F = -117 -> 0B, r2 = 0 ^ 0x7F = 7F, r3 = 0x7F ^ 0 = 7F,
  // r4 = 0xF0 ^ 0x7F0 = 0x700 -> 00.
  Unit unit(0x11, {.serial = "LCX0042", .challenge = {0x00, 0x00, 0x00, 0x7F}});
  EXPECT_EQ(HexBytes(unit.ConnectionMessage()), HexBytes(Hex("F0 00 00 66 11 01 'LCX0042' 00 00 00 7F F7")));
  // at(0) throws if no reply came instead of reading an empty vector.
  EXPECT_EQ(HexBytes(Feed(unit, {"F0 00 00 66 11 02 'LCX0042' 0B 7F 7F 00 F7"}).at(0)),
            HexBytes(Hex("F0 00 00 66 11 03 'LCX0042' F7")));
  EXPECT_TRUE(unit.Online());
}

TEST(UnitHandshake, WrongAnswerIsRefusedAndTheUnitStaysDark) {
  struct Case {
    const char* what;
    const char* answer;
    const char* problem;
  };
  // Each wrong answer is refused with command 0x04 and a problem naming why; the unit stays
  // offline and dark, yet the right answer still connects it.
  const Case cases[] = {
      {"one answer byte off", "F0 00 00 66 10 02 'EMU0001' 75 56 4B 1E F7", "wrong connection answer, expected 75 56 4B 1F"},
      {"the answer to another challenge", "F0 00 00 66 10 02 'EMU0001' 0A 00 00 70 F7", "wrong connection answer"},
      {"another unit's serial", "F0 00 00 66 10 02 'EMU0002' 75 56 4B 1F F7", "another serial number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit unit(0x10);
    const auto replies = Feed(unit, {c.answer});
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(HexBytes(replies[0]), HexBytes(Hex("F0 00 00 66 10 04 'EMU0001' F7")));
    EXPECT_FALSE(unit.Online());
    ASSERT_EQ(unit.Problems().size(), 1u) << ProblemText(unit);
    EXPECT_NE(unit.Problems()[0].find(c.problem), std::string::npos) << ProblemText(unit);
    Feed(unit, HostPicture(0x10));
    ExpectShowsNothing(unit);
    // The right answer still brings it online.
    EXPECT_EQ(Feed(unit, {RightAnswer(0x10)}).size(), 1u);
    EXPECT_TRUE(unit.Online());
  }
  // Nor is a malformed answer taken: it is no answer at all.
  Unit unit(0x10);
  // Only three answer bytes: no reply, not even a refusal.
  EXPECT_TRUE(Feed(unit, {"F0 00 00 66 10 02 'EMU0001' 75 56 4B F7"}).empty());
  EXPECT_FALSE(unit.Online());
  EXPECT_TRUE(AnyProblemContains(unit, "malformed sysex command 0x02")) << ProblemText(unit);
}

TEST(UnitHandshake, GoingOfflineBlanksALogicControlUntilItIsAnsweredAgain) {
  Unit unit = ConnectedLogicControl(0x10);
  Feed(unit, HostPicture(0x10));
  // Going offline leaves a connected unit waiting again: it blanks but its fader stays at 0x2000,
  // and messages stay dropped until it is answered again.
  unit.Receive(Hex("F0 00 00 66 10 0F 7F F7"));
  EXPECT_FALSE(unit.Online());
  EXPECT_TRUE(unit.WaitingForHost());
  ExpectShowsNothing(unit);
  EXPECT_EQ(unit.Fader(0), 0x2000) << "the motors do not move by themselves";
  Feed(unit, HostPicture(0x10));
  EXPECT_EQ(unit.LcdLine(0), Pad56("")) << "addressing it is not enough";
  Feed(unit, {RightAnswer(0x10)});
  Feed(unit, HostPicture(0x10));
  ExpectShowsHostPicture(unit);
  EXPECT_EQ(unit.ProblemCount(), 0u) << ProblemText(unit);

  // A wrong answer to a connected unit takes it offline as well.
  EXPECT_EQ(HexBytes(Feed(unit, {"F0 00 00 66 10 02 'EMU0001' 00 00 00 00 F7"}).at(0)),
            HexBytes(Hex("F0 00 00 66 10 04 'EMU0001' F7")));
  EXPECT_FALSE(unit.Online());
  ExpectShowsNothing(unit);
}

TEST(UnitHandshake, MackieControlNeedsNoAnswerAndIgnoresOne) {
  // These models start online, never wait, and ignore an answer without reply or problem.
  for (std::uint8_t model : {kMackieControl, kMackieControlXt}) {
    SCOPED_TRACE(ModelName(model));
    Unit unit(model);
    EXPECT_TRUE(unit.Online());
    EXPECT_FALSE(unit.WaitingForHost());
    Feed(unit, HostPicture(model));
    ExpectShowsHostPicture(unit);
    char answer[64];
    std::snprintf(answer, sizeof answer, "F0 00 00 66 %02X 02 'OTHER01' 00 00 00 00 F7", model);
    EXPECT_TRUE(Feed(unit, {answer}).empty());
    EXPECT_TRUE(unit.Online());
    ExpectShowsHostPicture(unit);
    EXPECT_EQ(unit.ProblemCount(), 0u) << ProblemText(unit);
  }
}

struct ProblemCase {
  const char* message;
  const char* problem;
};

class UnitProblem : public ::testing::TestWithParam<ProblemCase> {};

// Each malformed message must give exactly one problem whose text starts with the message bytes,
// no reply, and no revision in any area.
TEST_P(UnitProblem, IsRecordedAndChangesNothingShown) {
  const ProblemCase& c = GetParam();
  Unit unit(0x14);
  const auto replies = unit.Receive(Hex(c.message));
  EXPECT_TRUE(replies.empty());
  ASSERT_EQ(unit.Problems().size(), 1u) << c.message << ProblemText(unit);
  EXPECT_NE(unit.Problems()[0].find(c.problem), std::string::npos) << ProblemText(unit);
  EXPECT_EQ(unit.Problems()[0].rfind(HexBytes(Hex(c.message)), 0), 0u) << "starts with the bytes";
  EXPECT_FALSE(unit.LastReceiveChanged());
  for (Area area : {Area::Lcd, Area::Leds, Area::Faders, Area::Rings, Area::Meters, Area::Displays})
    EXPECT_EQ(unit.Revision(area), 0u) << static_cast<int>(area) << "\n" << unit.Render();
}

// Worked: "90 5E 7F 00" is one byte too long and "D0 31 00" too long for a 2-byte status; "5E 7F"
// starts without a status; "91" is MIDI channel 2; "E9" has no fader; sysex fails on a missing F7,
// a byte of 0x80 or more inside, another maker's ID, model 0x13, a device query with an extra
// byte, or strip index 8.
INSTANTIATE_TEST_SUITE_P(
    Malformed, UnitProblem,
    ::testing::Values(ProblemCase{"90 5E", "malformed"}, ProblemCase{"90 5E 7F 00", "malformed"},
                      ProblemCase{"D0 31 00", "malformed"}, ProblemCase{"90 5E 90", "status byte among"},
                      ProblemCase{"5E 7F", "running status"}, ProblemCase{"80 5E 40", "note off"},
                      ProblemCase{"91 5E 7F", "MIDI channel 2"}, ProblemCase{"B0 20 01", "controller 0x20"},
                      ProblemCase{"E9 00 00", "no such fader"}, ProblemCase{"C0 01", "does not use"},
                      ProblemCase{"D0 3D", "undefined meter value"}, ProblemCase{"F0 00 00 66 14 12 00 41", "no F7"},
                      ProblemCase{"F0 00 00 66 14 12 00 C1 F7", "status byte inside"},
                      ProblemCase{"F0 43 10 4C 00 F7", "another manufacturer"},
                      ProblemCase{"F0 7E 00 06 02 F7", "universal sysex"},
                      ProblemCase{"F0 00 00 66 14 55 F7", "unknown sysex command 0x55"},
                      ProblemCase{"F0 00 00 66 13 12 00 41 F7", "unknown model 0x13"},
                      ProblemCase{"F0 00 00 66 14 00 00 F7", "malformed sysex command 0x00"},
                      ProblemCase{"F0 00 00 66 14 20 08 07 F7", "there are 8 strips"}));

TEST(UnitProblem, PluginTrafficLeavesNoProblem) {
  // What a plug-in sends in normal use, to either model, must leave no problem; master-only
  // messages are sent only to model 0x14.
  for (std::uint8_t model : {0x14, 0x15}) {
    Unit unit(model);
    char m[3];
    std::snprintf(m, sizeof m, "%02X", model);
    const std::string mm = m;
    Feed(unit, {"F0 7E 00 06 01 F7", "F0 00 00 66 " + mm + " 20 00 07 F7", Lcd(model, 0, std::string(55, ' ')),
                Lcd(model, 0x38, std::string(55, ' ')), Lcd(model, 0x0E, "Bass  "), "90 68 00", "90 18 7F",
                "E1 7E 3F", "B0 31 06", "D0 1C", "F0 00 00 66 " + mm + " 13 00 F7", "F0 00 00 66 " + mm + " 00 F7"});
    if (model == 0x14) Feed(unit, {"90 5B 01", "E8 7E 7F", "B0 49 20", "B0 4B 14", "B0 4A 12"});
    EXPECT_EQ(unit.ProblemCount(), 0u) << unit.Render();
  }
}

TEST(UnitProblem, ListKeepsEachProblemOnceAndStaysBounded) {
  Unit unit(0x14);
  // The same problem twice is listed once but counted twice.
  Feed(unit, {"90 5E", "90 5E"});
  EXPECT_EQ(unit.Problems().size(), 1u);
  EXPECT_EQ(unit.ProblemCount(), 2u);
  // Four bytes after B0 are malformed and i & 0x7F varies the text, so the list fills to
  // kMaxProblems while the count takes every occurrence: 2 + 300 = 302.
  for (int i = 0; i < 300; ++i) unit.Receive(Bytes{0xB0, 0x20, static_cast<std::uint8_t>(i & 0x7F), 0x00});
  EXPECT_EQ(unit.Problems().size(), Unit::kMaxProblems);
  EXPECT_EQ(unit.ProblemCount(), 302u);
  // ClearProblems resets both the list and the count.
  unit.ClearProblems();
  EXPECT_TRUE(unit.Problems().empty());
  EXPECT_EQ(unit.ProblemCount(), 0u);
}

// ------------------------------------------------------------------ change detection

TEST(UnitRevision, BumpsOnlyOnVisibleChangesAndNamesTheArea) {
  Unit unit(0x14);
  unit.Receive(Hex("90 5E 7F"));
  const std::uint64_t afterLed = unit.Revision();
  EXPECT_GT(afterLed, 0u);
  // An area's revision takes the overall value at the area's last change.
  EXPECT_EQ(unit.Revision(Area::Leds), afterLed);
  // The same LED state, a fader already at 0 and time with no meter to fall change nothing
  // visible.
  unit.Receive(Hex("90 5E 7F"));
  unit.Receive(Hex("E0 00 00"));  // already at the bottom
  unit.AdvanceTime(1000.0);       // no meter to fall
  EXPECT_EQ(unit.Revision(), afterLed) << "nothing visible changed";

  unit.Receive(Hex(Lcd(0x14, 0, "Keys")));
  EXPECT_GT(unit.Revision(Area::Lcd), afterLed);
  EXPECT_EQ(unit.Revision(Area::Leds), afterLed);
  unit.Receive(Hex("D0 03"));
  const std::uint64_t afterMeter = unit.Revision(Area::Meters);
  // 300 ms makes level 3 fall one segment, a visible change of the meters.
  unit.AdvanceTime(300.0);
  EXPECT_GT(unit.Revision(Area::Meters), afterMeter) << "decay is a visible change";
}

// What one message does to a unit in a known state: a Mackie Control showing 'Kick  ' in
// the first cell, Play lit, fader 1 at 8192, ring 1 at 6, meter 1 at level 5 with its
// overload LED on and signal-LED mode, '1' in the rightmost time digit and 'T' on the left
// of the assignment display.
struct ChangeCase {
  const char* name;
  std::vector<std::string> before;  // sent first, to reach the case's state
  std::string message;
  bool changed;
  bool touchFader1 = false;  // the hand holds fader 1 before the message
};

class UnitChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(UnitChange, SaysWhetherTheMessageChangedAnything) {
  const ChangeCase& c = GetParam();
  Unit unit(0x14);
  // Baseline: "D0 05" and "D0 0E" give meter 1 level 5 with overload, the sysex puts strip index 0
  // in signal-LED mode 01, and "B0 40 31" is '1' in the rightmost time digit.
  Feed(unit, {Lcd(0x14, 0, "Kick  "), "90 5E 7F", "E0 00 40", "B0 30 06", "D0 05", "D0 0E", "F0 00 00 66 14 20 00 01 F7",
              "B0 40 31", "B0 4B 14"});
  if (c.touchFader1) unit.Touch(0);
  Feed(unit, c.before);
  // The copy keeps the earlier state for the failure message.
  const Unit before = unit;
  unit.Receive(Hex(c.message));
  EXPECT_EQ(unit.LastReceiveChanged(), c.changed) << c.message << "\nbefore:\n" << before.Render() << "after:\n"
                                                  << unit.Render() << "problems:" << ProblemText(unit);
}

// A message counts as a change when it alters what the unit shows or answers: a repeated meter
// level restarts the fall and a device query gets a reply, so both count; "Kick   " rewrites an
// already blank seventh column, so nothing changes.
INSTANTIATE_TEST_SUITE_P(
    KnownState, UnitChange,
    ::testing::Values(
        ChangeCase{"SameLcdText", {}, Lcd(0x14, 0, "Kick  "), false},
        ChangeCase{"SameLcdTextWithinALongerWrite", {}, Lcd(0x14, 0, "Kick   "), false},
        ChangeCase{"OneLcdCharacterDiffers", {}, Lcd(0x14, 0, "Kick 2"), true},
        ChangeCase{"SameLedState", {}, "90 5E 7F", false},
        ChangeCase{"LedOnToBlink", {}, "90 5E 01", true},
        ChangeCase{"DarkLedSwitchedOff", {}, "90 5F 00", false},
        ChangeCase{"SameFaderPosition", {}, "E0 00 40", false},
        ChangeCase{"NewFaderPosition", {}, "E0 01 40", true},
        ChangeCase{"TouchedFaderGetsANewTarget", {}, "E0 00 20", true, true},
        ChangeCase{"SameRing", {}, "B0 30 06", false},
        ChangeCase{"NewRing", {}, "B0 30 46", true},
        ChangeCase{"SameMeterLevelRestartsTheFall", {}, "D0 05", true},
        ChangeCase{"OverloadAlreadyOn", {}, "D0 0E", false},
        ChangeCase{"OverloadCleared", {}, "D0 0F", true},
        ChangeCase{"SameMeterMode", {}, "F0 00 00 66 14 20 00 01 F7", false},
        ChangeCase{"NewMeterMode", {}, "F0 00 00 66 14 20 00 07 F7", true},
        ChangeCase{"SameTimeDigit", {}, "B0 40 31", false},
        ChangeCase{"SameAssignmentCharacter", {}, "B0 4B 14", false},
        ChangeCase{"GoOffline", {}, "F0 00 00 66 14 0F 7F F7", true},
        ChangeCase{"GoOfflineWhenOffline", {"F0 00 00 66 14 0F 7F F7"}, "F0 00 00 66 14 0F 7F F7", false},
        ChangeCase{"SameLedBringsAnOfflineUnitBack", {"F0 00 00 66 14 0F 7F F7"}, "90 5E 7F", true},
        ChangeCase{"DeviceQueryIsAnswered", {}, "F0 00 00 66 14 00 F7", true},
        ChangeCase{"IdentityRequestIsIgnored", {}, "F0 7E 00 06 01 F7", false},
        ChangeCase{"MalformedMessage", {}, "90 5E", false},
        ChangeCase{"LcdWriteForAnotherModel", {}, Lcd(0x15, 0, "Bass  "), false}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

TEST(UnitChange, ALogicControlWaitingForTheHostIsChangedOnlyByTheRightAnswer) {
  Unit unit(0x10);
  // A waiting unit drops these messages, so none counts as a change until the right answer brings
  // it online.
  for (const char* dropped : {"90 5E 7F", "D0 05", "E0 00 40"}) {
    unit.Receive(Hex(dropped));
    EXPECT_FALSE(unit.LastReceiveChanged()) << dropped << " reaches a dark unit\n" << unit.Render();
  }
  unit.Receive(Hex(RightAnswer(0x10)));
  EXPECT_TRUE(unit.LastReceiveChanged()) << "it comes online";
  unit.Receive(Hex("90 5E 7F"));
  EXPECT_TRUE(unit.LastReceiveChanged()) << unit.Render();
}

// ------------------------------------------------------------------ construction

TEST(UnitConstruction, RejectsAnUnknownModelAndMalformedIdentity) {
  // Model 0x12 does not exist; the serial must have 7 characters ("SHORT" has 5), "V1.000" is
  // refused at six characters where "V2.01" of five is accepted, and a challenge byte of 0x80 is
  // refused where 0x7F is accepted.
  EXPECT_THROW(Unit(0x12), std::invalid_argument);
  EXPECT_THROW(Unit(0x14, {.serial = "SHORT"}), std::invalid_argument);
  EXPECT_THROW(Unit(0x14, {.version = "V1.000"}), std::invalid_argument);
  EXPECT_THROW(Unit(0x14, {.challenge = {0x80, 0, 0, 0}}), std::invalid_argument);
  EXPECT_TRUE(Unit(0x10).IsMaster());
  EXPECT_FALSE(Unit(0x11).IsMaster());
}

}  // namespace
}  // namespace mcu
