// The host's time text as the time display's digits, read from the left (digit 9) as the
// unit shows them.
#include <string>

#include <gtest/gtest.h>

#include "TimeText.h"

namespace {

using mackiecontroller::TimeDisplayDigits;
using mackiecontroller::TimeFormat;

// TimeDigits lists digit 0, the rightmost, first; reversing them gives the left-to-right order the
// unit shows.
std::string Shown(TimeFormat format, const std::string& text) {
    const mackiecontroller::TimeDigits digits = TimeDisplayDigits(format, text);
    return std::string(digits.rbegin(), digits.rend());
}

TEST(TimeText, EachFormatFillsItsDigitsAndTextWithoutADefinedPictureIsBlank) {
    struct Case {
        TimeFormat format;
        const char* text;
        const char* shown;
    };
    // In Clock, "2:03.4" fills minutes and seconds and zero-fills the fraction to "004", and text
    // with no colon gives all zeros. Count keeps the last ten digits of a longer number. None and
    // an out-of-range value such as 99 give all blanks.
    const Case cases[] = {
        {TimeFormat::Clock, "1:02:03.456", "0010203456"},
        {TimeFormat::Clock, "2:03.4", "0000203004"},
        {TimeFormat::Clock, "1000:00:00.000", "**********"},
        {TimeFormat::Clock, "-1:00:00.000", "          "},
        {TimeFormat::Clock, "no colon", "0000000000"},
        {TimeFormat::Smpte, "01:02:03;04", "001020304 "},
        {TimeFormat::Smpte, "01:02:03", "          "},
        {TimeFormat::Count, "12345678901234", "5678901234"},
        {TimeFormat::Count, "-5", "          "},
        {TimeFormat::Beats, "12:3.45", " 12 345   "},
        {TimeFormat::Beats, "1000:1.1", "**********"},
        {TimeFormat::None, "1:02:03.456", "          "},
        {static_cast<TimeFormat>(99), "1", "          "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.shown, Shown(c.format, c.text)) << "format " << static_cast<int>(c.format) << " text " << c.text;
}

} // namespace
