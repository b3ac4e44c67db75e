/*
 * Tests the UTF-8 and UTF-16 conversions, ASCII widening and the two string stream types. UTF8to16
 * is driven by a table of byte sequences, each with its expected UTF-16 result and the offset of
 * its first invalid byte. UTF16to8 is checked on valid pairs and lone surrogates, and on a round
 * trip of many scalar values through UTF8to16. The stream test checks decimal output of extreme
 * integers and null pointers, and that Clear lets a stream be reused.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "TestPrinting.h"
#include "vekcore/Strings.h"

using namespace vekcore::utility;
using namespace std::string_view_literals;

namespace {

UTF8String Bytes(std::string_view s)
{
    // Passing the size keeps embedded NUL bytes.
    return UTF8String(s.data(), s.size());
}

}  // namespace

// One decoding case, named by what for the test instance.
struct Utf8Case {
    const char* what;
    std::string_view input;
    std::u16string_view expected;
    std::size_t errorOffset;  // input size when there is no error
};

void PrintTo(const Utf8Case& c, std::ostream* os)
{
    *os << c.what;
}

class UTF8to16Decodes : public testing::TestWithParam<Utf8Case> {};

TEST_P(UTF8to16Decodes, WithReplacementCharactersAndTheFirstErrorOffset)
{
    const Utf8Case& c = GetParam();
    // Both outputs start at values the call must overwrite, 12345 and true, so a valid input shows
    // that they are set to the input size and false.
    std::size_t offset = 12345;
    bool hadErrors = true;
    EXPECT_EQ(UTF8to16(Bytes(c.input), &offset, &hadErrors), UTF16String(c.expected));
    EXPECT_EQ(offset, c.errorOffset);
    // An error is expected exactly when the first-error offset falls short of the input's size.
    EXPECT_EQ(hadErrors, c.errorOffset != c.input.size());
}

// One U+FFFD is written per byte for an invalid lead byte or an overlong, surrogate or
// out-of-range sequence, so overlong_three_byte gives three. A sequence cut short by the end of
// input or by an ASCII byte gives one for its whole prefix.
INSTANTIATE_TEST_SUITE_P(
    Table, UTF8to16Decodes,
    testing::Values(
        Utf8Case{"empty", ""sv, u""sv, 0},
        Utf8Case{"ascii_with_nul", "a\0b"sv, u"a\0b"sv, 3},
        Utf8Case{"two_three_four_bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB9"sv, u"\u00E9\u20AC\U0001F3B9"sv, 9},
        Utf8Case{"highest_code_point", "\xF4\x8F\xBF\xBF"sv, u"\U0010FFFF"sv, 4},
        Utf8Case{"lone_continuation", "a\x80z"sv, u"a\uFFFDz"sv, 1},
        Utf8Case{"invalid_lead_bytes", "\xC0\xC1\xF5\xFF"sv, u"\uFFFD\uFFFD\uFFFD\uFFFD"sv, 0},
        Utf8Case{"overlong_three_byte", "\xE0\x80\x80"sv, u"\uFFFD\uFFFD\uFFFD"sv, 0},
        Utf8Case{"encoded_surrogate", "x\xED\xA0\x80"sv, u"x\uFFFD\uFFFD\uFFFD"sv, 1},
        Utf8Case{"past_U_10FFFF", "\xF4\x90\x80\x80"sv, u"\uFFFD\uFFFD\uFFFD\uFFFD"sv, 0},
        Utf8Case{"truncated_sequence_is_one_replacement", "ab\xE2\x82"sv, u"ab\uFFFD"sv, 2},
        Utf8Case{"truncated_then_ascii", "\xF0\x9F\x8E" "A"sv, u"\uFFFD" "A"sv, 0}),
    [](const testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.what); });

TEST(UTF16to8, EncodesPairsAndTurnsLoneSurrogatesIntoReplacementCharacters)
{
    EXPECT_EQ(UTF16to8(UTF16String(u"A\u00E9\u20AC\U0001F3B9\U0010FFFF"sv)),
              Bytes("A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB9\xF4\x8F\xBF\xBF"));
    // A NUL code unit becomes a single zero byte, not an end of string.
    EXPECT_EQ(UTF16to8(UTF16String(u"\0"sv)), Bytes("\0"sv));
    const std::string fffd = "\xEF\xBF\xBD";
    EXPECT_EQ(UTF16to8(UTF16String{char16_t(0xD83C)}), Bytes(fffd));
    EXPECT_EQ(UTF16to8(UTF16String{u'a', char16_t(0xDF39), u'b'}), Bytes("a" + fffd + "b"));
    // A low surrogate before a high one pairs with nothing, so each becomes a replacement.
    EXPECT_EQ(UTF16to8(UTF16String{char16_t(0xDF39), char16_t(0xD83C)}), Bytes(fffd + fffd));
    // The first D83C is lone, but the second still pairs with DF39, giving one replacement and
    // then U+1F339.
    EXPECT_EQ(UTF16to8(UTF16String{char16_t(0xD83C), char16_t(0xD83C), char16_t(0xDF39)}),
              Bytes(fffd + "\xF0\x9F\x8C\xB9"));
}

TEST(UTF16to8, RoundTripsEveryScalarValueThroughUTF8to16)
{
    UTF16String all;
    // Takes every BMP value and every 97th value from 0x10000 up, skipping surrogates. For
    // example, 0x1F3B9 - 0x10000 = 0xF3B9 gives the high unit D800 + 0x3C = D83C and the low unit
    // DC00 + 0x3B9 = DF39.
    for (char32_t c = 0; c <= 0x10FFFF; c += (c < 0x10000 ? 1 : 97)) {
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        if (c < 0x10000) {
            all.push_back(static_cast<char16_t>(c));
        } else {
            all.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            all.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    bool hadErrors = true;
    // The offset pointer may be null when only the error flag is wanted.
    EXPECT_TRUE(UTF8to16(UTF16to8(all), nullptr, &hadErrors) == all);
    EXPECT_FALSE(hadErrors);
}

TEST(AsciiToUTF16, WidensExactlyLengthBytesAndReplacesNonAscii)
{
    // Length 8 reaches past the embedded NUL. 0x7F stays as it is, while 0x80 and 0xFF each become
    // U+FFFD.
    EXPECT_EQ(AsciiToUTF16("dev\0x\x7F\x80\xFF", 8), UTF16String(u"dev\0x\u007F\uFFFD\uFFFD"sv));
    EXPECT_EQ(AsciiToUTF16("abc", 2), UTF16String(u"ab"));
    // A null pointer gives an empty string, whatever the length.
    EXPECT_EQ(AsciiToUTF16(nullptr, 5), UTF16String());
}

TEST(StringStreams, WriteTextAndDecimalNumbersWithoutLeadingZeros)
{
    oUTF8StringStream s8;
    // Mixes characters, 64-bit extremes of both signs, a UTF8String, and a null const char* that
    // adds nothing to the output.
    s8 << "dev" << 0 << ' ' << std::uint64_t{10} << "," << std::numeric_limits<std::uint64_t>::max() << ","
       << -5 << "," << std::numeric_limits<std::int64_t>::min() << "," << 76u << UTF8String("_command")
       << static_cast<const char*>(nullptr);
    EXPECT_EQ(s8.str(), Bytes("dev0 10,18446744073709551615,-5,-9223372036854775808,76_command"));

    oUTF16StringStream s16;
    s16 << u"dev" << std::uint64_t{0} << u' ' << 10 << u"," << std::numeric_limits<std::uint64_t>::max() << u","
        << -7 << UTF16String(u"\u00E9") << static_cast<const char16_t*>(nullptr);
    EXPECT_EQ(s16.str(), UTF16String(u"dev0 10,18446744073709551615,-7\u00E9"));

    // Clear empties the stream, so only the later writes remain.
    s8.Clear();
    s8 << "x" << 1;
    EXPECT_EQ(s8.str(), Bytes("x1"));
}
