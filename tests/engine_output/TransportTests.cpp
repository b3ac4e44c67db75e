// Transport LEDs and the ten-digit time display of the master units, for every time format
// and for whatever text the host hands over.
#include <cstdio>
#include <optional>

#include "OutputFixture.h"

namespace eotest {
namespace {

// Host text for a failure message: ASCII as is, the rest as \uXXXX, long texts cut.
std::string Printable(const std::optional<std::u16string>& text) {
    // A missing text prints as null, so a failure report tells nullopt apart from an empty text,
    // which prints as "".
    if (!text) return "null";
    std::string out = "\"";
    // At most 32 UTF-16 units are shown, and each unit is handled alone, so a surrogate pair
    // prints as two escapes.
    for (std::size_t i = 0; i < text->size() && i < 32; ++i) {
        const char16_t c = (*text)[i];
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
            out += buffer;
        }
    }
    out += "\"";
    // Longer texts get their length appended; a text of 10 000 colons prints 32 of them followed
    // by " (10000 units)".
    if (text->size() > 32) out += " (" + std::to_string(text->size()) + " units)";
    return out;
}

class TransportOutput : public OutputTest {
protected:
    // Hands the text to the session and delivers it, so one call gives one time-display update to
    // every unit.
    void ShowTime(std::uint32_t format, std::optional<std::u16string> text) {
        rig.Session().SetTimeDisplay(format, std::move(text));
        Deliver();
    }
};

TEST_F(TransportOutput, TransportLedsGoToEveryMasterAndNotToExtenders) {
    AddUnit(kModelMackieControl);
    AddUnit(kModelMackieControlXT);
    AddUnit(kModelLogicControl);
    Start();
    using Setter = OrvexErr (*)(OrvexTransportHandle, OrvexBool);
    struct Case {
        const char* what;
        Setter set;
        std::uint8_t led;
        std::uint8_t onVelocity;
    };
    const OrvexControlSurfaceTransportSuite1& t = Transport();
    // Play and record light with 0x7F, while rewind and fast forward use 0x01, the blinking value.
    const Case cases[] = {
        {"play lights", t.SetPlaying, note::kPlay, 0x7F},
        {"record lights", t.SetRecording, note::kRecord, 0x7F},
        {"rewind blinks", t.SetRewinding, note::kRewind, 0x01},
        {"fast forward blinks", t.SetFastForwarding, note::kFastForward, 0x01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A second set with the same value must send nothing to any unit.
        for (int repeat = 0; repeat < 2; ++repeat) {   // a repeat changes nothing the unit shows
            EXPECT_EQ(errNone, c.set(TransportHandle(), 1));
            const std::string on =
                repeat == 0 ? mackietest::Hex(Short(status::kNoteOn, c.led, c.onVelocity)) + "\n" : "";
            EXPECT_EQ(on, Received(0));
            // Unit 1 is the extender, which never receives transport LEDs.
            EXPECT_EQ("", Received(1));
            EXPECT_EQ(on, Received(2));
        }
        // Switching off sends velocity 0x00 to both masters.
        EXPECT_EQ(errNone, c.set(TransportHandle(), 0));
        const std::string off = mackietest::Hex(Short(status::kNoteOn, c.led, 0x00)) + "\n";
        EXPECT_EQ(off, Received(0));
        EXPECT_EQ(off, Received(2));
    }
}

// Each case checks the ten digits and both format LEDs. Format 3 keeps the last ten digits of a
// longer number, so "12345678901" shows "2345678901". Format 4 fills three bar digits, two beat
// digits and two sub-beat digits, then three blanks. Leading zeros of bars and beats are dark but
// sub-beats keep theirs, so "1:1.1" shows "  1 101   ".
TEST_F(TransportOutput, EveryFormatAndAnyTextGiveADefinedDisplay) {
    EmulatedUnit& unit = AddUnit(kModelMackieControl);
    Start();
    const std::string blank(10, ' ');
    const std::string stars(10, '*');
    struct Case {
        std::uint32_t format;
        std::optional<std::u16string> text;
        std::string display;   // left to right
        bool smpte;
        bool beats;
    };
    // In format 1, "1:02:03.456" fills three hour digits, two each of minutes and seconds, and
    // three of fraction ("001 02 03 456"), and "123:45:06.7" zero-fills its fraction to "007". In
    // format 2, "1234:02:03:04" keeps the last three hour digits ("234"), and the rightmost digit
    // stays blank. In any format, a field too big for its digits gives stars and a minus sign
    // gives blanks.
    const Case cases[] = {
        // 1: hours, minutes, seconds and fraction
        {1, u"1:02:03.456", "0010203456", false, false},
        {1, u"02:03.456", "0000203456", false, false},
        {1, u"123:45:06.7", "1234506007", false, false},
        {1, u"1:02", "0000100000", false, false},
        {1, u"12345", "0000000000", false, false},
        {1, u"", "0000000000", false, false},
        {1, std::nullopt, "0000000000", false, false},
        {1, u"1000:00:00.000", stars, false, false},
        {1, u"1:02:03.4567", stars, false, false},
        {1, u"99999999999999999999999:1:1.1", stars, false, false},
        {1, u"-1:02:03.456", blank, false, false},
        {1, u"1:02:-3.456", blank, false, false},
        {1, u"1:0\u00b2:03.456", "0010003456", false, false},
        {1, u"1:02:03.456" + std::u16string(10000, u'x'), "0010203456", false, false},
        {1, std::u16string(10000, u':'), "0000000000", false, false},
        // 2: SMPTE hours, minutes, seconds, frames
        {2, u"01:02:03;04", "001020304 ", true, false},
        {2, u"01;02;03;04", "001020304 ", true, false},
        {2, u"1234:02:03:04", "234020304 ", true, false},
        {2, u"01:02:03:100", stars, true, false},
        {2, u"01:02:03", blank, true, false},
        {2, u"", blank, true, false},
        {2, u"-1:02:03:04", blank, true, false},
        {2, std::u16string(10000, u':'), "000000000 ", true, false},
        // 3: one number, zero-filled
        {3, u"1234567", "0001234567", false, false},
        {3, u"12345678901", "2345678901", false, false},
        {3, u"98765432109876543210", "9876543210", false, false},
        {3, std::u16string(10000, u'7'), "7777777777", false, false},
        {3, u"abc", "0000000000", false, false},
        {3, u"-5", blank, false, false},
        {3, u"-98765432100000000000", blank, false, false},
        // 4: bars, beats, sub-beats; leading zeros of bars and beats stay dark
        {4, u"12:3.04", " 12 304   ", false, true},
        {4, u"1:1.1", "  1 101   ", false, true},
        {4, u"123:45.67", "1234567   ", false, true},
        {4, u"1000:1.1", stars, false, true},
        {4, u"12:3", blank, false, true},
        {4, u"12.3", blank, false, true},
        {4, u"-3:1.00", blank, false, true},
        {4, std::nullopt, blank, false, true},
        {4, u"\u00e9:\u00e9.\u00e9", "  0 000   ", false, true},
        // no such format: blank, LEDs as they were
        {0, u"1:02:03.456", blank, false, false},
        {5, u"1:02:03.456", blank, false, false},
        {0xFFFFFFFFu, u"01:02:03:04", blank, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("format " + std::to_string(c.format) + ", text " + Printable(c.text));
        // Format 3 with "0" shows every digit and lights neither LED, giving each case the same
        // known starting picture.
        ShowTime(3, u"0");   // a known start: both LEDs off, every digit shown
        ShowTime(c.format, c.text);
        // TimeDisplay reads left to right, as the unit shows the digits.
        EXPECT_EQ(c.display, unit.TimeDisplay());
        EXPECT_EQ(c.smpte ? mcu::LedState::On : mcu::LedState::Off, unit.Led(note::kSmpteLed));
        EXPECT_EQ(c.beats ? mcu::LedState::On : mcu::LedState::Off, unit.Led(note::kBeatsLed));
    }
    EXPECT_TRUE(unit.Emulator().Problems().empty()) << unit.Emulator().Problems().front();
}

TEST_F(TransportOutput, OnlyChangedDigitsAndChangedLedsAreSentAndToEveryMasterOnly) {
    AddUnit(kModelMackieControl);
    AddUnit(kModelMackieControlXT);
    AddUnit(kModelLogicControl);
    Start();
    ShowTime(2, u"01:02:03:04");
    // A fresh display is blank, so the first text sends its LED and every digit that is not blank.
    const std::vector<Bytes> first = Take(0);
    // The displays start blank, and SMPTE leaves the rightmost digit blank.
    ASSERT_EQ(10u, first.size()) << "SMPTE on, then nine digits from the left:\n" << mackietest::Hex(first);
    EXPECT_EQ(Short(status::kNoteOn, note::kSmpteLed, 0x7F), first[0]);
    // Digit j counts from the right: the leftmost of the ten is controller 40+9.
    for (std::uint8_t j = 0; j < 9; ++j)
        EXPECT_EQ(cc::kTimeDigitFirst + 9 - j, first[1 + j][1]) << mackietest::Hex(first);
    Forget();

    // Only the frames digit changed, so one controller message goes to each master and none to the
    // extender.
    ShowTime(2, u"01:02:03:05");
    EXPECT_EQ("B0 41 35\n", Received(0));
    EXPECT_EQ("", Received(1));
    EXPECT_EQ("B0 41 35\n", Received(2));
    // Repeating the same text sends nothing.
    ShowTime(2, u"01:02:03:05");
    EXPECT_TRUE(NothingSent());
    // Going from 03 to 13 changes one seconds digit, which again needs one message per master.
    ShowTime(2, u"01:02:13:05");
    EXPECT_EQ("B0 44 31\n", Received(0));
    EXPECT_EQ("B0 44 31\n", Received(2));

    // Another format changes the LEDs, once.
    ShowTime(4, u"1:1.1");
    // The SMPTE LED goes off before the beats LED comes on, and both precede the digits.
    const std::vector<Bytes> beats = Take(0);
    ASSERT_GE(beats.size(), 2u);
    EXPECT_EQ(Short(status::kNoteOn, note::kSmpteLed, 0x00), beats[0]);
    EXPECT_EQ(Short(status::kNoteOn, note::kBeatsLed, 0x7F), beats[1]);
    Forget();
    // Only the last sub-beat digit changes, so one message is sent.
    ShowTime(4, u"1:1.2");
    EXPECT_EQ("B0 43 32\n", Received(0));
}

TEST_F(TransportOutput, AFormatWithoutLedsLeavesTheLitOneLit) {
    EmulatedUnit& unit = AddUnit(kModelMackieControl);
    Start();
    ShowTime(2, u"01:02:03:04");
    Forget();
    // Formats 0, 5 and 0xFFFFFFFF light no LED of their own: the display blanks, but the SMPTE LED
    // lit by the format 2 text stays on.
    for (std::uint32_t format : {0u, 5u, 0xFFFFFFFFu}) {
        ShowTime(format, u"01:02:03:04");
        EXPECT_EQ(std::string(10, ' '), unit.TimeDisplay());
        EXPECT_EQ(mcu::LedState::On, unit.Led(note::kSmpteLed)) << "format " << format;
    }
}

} // namespace
} // namespace eotest
