// A unit's picture: what a flush sends for what was set, as hex lines.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "UnitState.h"

namespace {

using mackiecontroller::UnitState;
namespace protocol = mackiecontroller::protocol;
namespace note = protocol::note;

constexpr std::uint8_t kMaster = mackiecontroller::kModelMackieControl;
constexpr std::uint8_t kExtender = mackiecontroller::kModelMackieControlXT;

// Hex of the message's first size bytes, separated by single spaces.
std::string Hex(const protocol::Message& m) {
    std::string text;
    char byte[4];
    for (std::uint32_t i = 0; i < m.size; ++i) {
        std::snprintf(byte, sizeof byte, i == 0 ? "%02X" : " %02X", m.bytes[i]);
        text += byte;
    }
    return text;
}

// Everything one flush sends, one message per line.
std::string Flush(UnitState& picture) {
    std::string lines;
    // The callback receives each message in flush order and adds one line for it.
    picture.Flush([&lines](const protocol::Message& m) { lines += Hex(m) + "\n"; });
    return lines;
}

std::size_t FlushCount(UnitState& picture) {
    std::size_t count = 0;
    // Counts the messages of a flush without formatting them.
    picture.Flush([&count](const protocol::Message&) { ++count; });
    return count;
}

// LCD message text for `text` at `position`, as hex.
std::string Lcd(std::uint8_t model, std::uint8_t position, const std::string& text) {
    protocol::Message m = protocol::Lcd(model, position >= 0x38 ? 1 : 0, position % 0x38,
                                        static_cast<std::uint32_t>(text.size()), text, false);
    return Hex(m) + "\n";
}

// A master painted once, so that the next flush sends only what changes.
UnitState Painted(std::uint8_t model = kMaster) {
    UnitState picture(model);
    // The first flush of a new picture sends everything, so after this one only changes go out.
    FlushCount(picture);
    return picture;
}

TEST(UnitPicture, IsSentWholeOnceAndThenNothingUntilSomethingChanges) {
    UnitState master(kMaster);
    // Eight meter modes, nine faders, two LCD lines, 32 strip LEDs and 28 more of a master,
    // eight rings, ten digits, two assignment characters.
    constexpr std::size_t kWhole = 8u + 9u + 2u + 32u + 28u + 8u + 10u + 2u;
    EXPECT_EQ(kWhole, FlushCount(master));
    EXPECT_EQ("", Flush(master));
    UnitState extender(kExtender);
    // The extender's 58 messages are 8 meter modes, 8 faders, 2 lines, 32 strip LEDs and 8 rings.
    EXPECT_EQ(8u + 8u + 2u + 32u + 8u, FlushCount(extender)) << "no master fader, no master keys, no displays";
    master.MarkUnsent();
    EXPECT_EQ(kWhole, FlushCount(master)) << "marked unsent, everything goes again";
}

TEST(UnitPicture, LcdTextGoesAsTheChangedSpansMergedWhereThatIsCheaper) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint8_t, std::string>> writes;   // column of line 1, text
        std::string sent;
    };
    // "A" at column 0 and "B" at column 5 go as one six-character message that resends the four
    // unchanged spaces between them. With "B" at column 30, a merged message would cost more, so
    // two messages go.
    const Case cases[] = {
        {"one cell, only the characters that differ", {{7, "Bass"}}, Lcd(kMaster, 7, "Bass")},
        {"a cell written with what it shows", {{7, "      "}}, ""},
        {"two changes a few columns apart: one message over the gap",
         {{0, "A"}, {5, "B"}},
         Lcd(kMaster, 0, "A    B")},
        {"two changes far apart: two messages", {{0, "A"}, {30, "B"}}, Lcd(kMaster, 0, "A") + Lcd(kMaster, 30, "B")},
        {"the lower line", {{0x38 + 14, "-6.5"}}, Lcd(kMaster, 0x38 + 14, "-6.5")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UnitState picture = Painted();
        for (const auto& [position, text] : c.writes)
            picture.SetLcd(position >= 0x38 ? 1 : 0, position % 0x38, text, static_cast<std::uint32_t>(text.size()));
        EXPECT_EQ(c.sent, Flush(picture));
    }
    // A whole line that changed is one message over the 55 visible columns.
    UnitState picture = Painted();
    // Of the 56 characters set, only the 55 visible columns are sent.
    picture.SetLcd(0, 0, std::string(56, 'x'), 56);
    EXPECT_EQ(Lcd(kMaster, 0, std::string(55, 'x')), Flush(picture));
}

TEST(UnitPicture, AnLedIsSentOncePerChangeAndOnlyWhereTheUnitHasIt) {
    UnitState master = Painted();
    master.SetLed(note::kPlay, protocol::kLedOn);
    // The second identical set leaves nothing more to send.
    master.SetLed(note::kPlay, protocol::kLedOn);
    master.SetLed(note::kRewind, protocol::kLedBlink);
    master.SetLed(note::kRewind, protocol::kLedOff);   // set back before the flush: nothing
    EXPECT_EQ("90 5E 7F\n", Flush(master));
    master.SetLed(note::kPlay, protocol::kLedOn);
    EXPECT_EQ("", Flush(master));

    UnitState extender = Painted(kExtender);
    extender.SetLed(note::kPlay, protocol::kLedOn);   // an extender has no transport
    extender.SetLed(protocol::StripNote(note::kMute, 3), protocol::kLedOn);
    // The extender drops the play LED and sends only the mute LED of strip 3.
    EXPECT_EQ("90 13 7F\n", Flush(extender));
}

TEST(UnitPicture, AHeldFaderIsNotDrivenAndOnReleaseMovesOnlyIfTheHostMovedIt) {
    UnitState picture = Painted();
    picture.SetFader(2, 8000);
    EXPECT_EQ(Hex(protocol::Fader(2, 8000)) + "\n", Flush(picture));
    // While the fader is held, the new host position is stored but not sent.
    picture.HoldFader(2, true);
    picture.SetFader(2, 9000);
    EXPECT_EQ("", Flush(picture)) << "the motor would fight the hand";
    // On release, the stored host position, 9000, is sent.
    picture.HoldFader(2, false);
    EXPECT_EQ(Hex(protocol::Fader(2, 9000)) + "\n", Flush(picture));

    picture.HoldFader(2, true);
    picture.HoldFader(2, false);
    EXPECT_EQ("", Flush(picture)) << "the host's position did not move: the servo is where it was sent";
}

TEST(UnitPicture, DarkShowsNothingAndLightingAgainRestoresWhatWasSet) {
    UnitState picture = Painted();
    picture.SetLed(note::kPlay, protocol::kLedOn);
    picture.SetLcd(0, 0, "Kick", 6);
    Flush(picture);
    // Going dark blanks the four columns "Kick" used and turns the play LED off. Lighting again
    // sends the same spans back with the stored text and LED state.
    picture.SetDark(true);
    EXPECT_EQ(Lcd(kMaster, 0, "    ") + "90 5E 00\n", Flush(picture));
    picture.SetDark(false);
    EXPECT_EQ(Lcd(kMaster, 0, "Kick") + "90 5E 7F\n", Flush(picture));
}

TEST(UnitPicture, CommandsGoFirstAndMetersLastAndMetersAreSentEachTime) {
    UnitState picture = Painted();
    picture.QueueMeter(1, 9);
    picture.SetLed(note::kStop, protocol::kLedOn);
    ASSERT_TRUE(picture.QueueCommand(protocol::GoOffline()));
    // The queued command goes first, then the LED change, then the meter, even though the meter
    // was queued first.
    EXPECT_EQ(Hex(protocol::GoOffline()) + "\n90 5D 7F\nD0 19\n", Flush(picture));
    // A meter is sent on every flush, even when its value repeats the last one.
    picture.QueueMeter(1, 9);
    EXPECT_EQ("D0 19\n", Flush(picture)) << "a unit lets its meters fall by itself";
}

TEST(UnitPicture, ALineMarkedUnsentGoesWholeAgain) {
    UnitState picture = Painted();
    picture.SetLcd(1, 0, " 001", 6);
    Flush(picture);
    // After the line is marked unsent, all 55 columns go again: " 001" plus 51 spaces, though
    // nothing changed.
    picture.MarkLineUnsent(1);
    EXPECT_EQ(Lcd(kMaster, 0x38, " 001" + std::string(51, ' ')), Flush(picture));
}

} // namespace
