/*
 * Exercises the host's string suite through the tables a plug-in acquires, and the host-side
 * counters behind it. Strings are made from UTF-16, read with a length query followed by a fill
 * into a caller buffer, and disposed through a pointer that the suite sets to null. The host
 * counts live strings, records misuses such as a second dispose instead of crashing, and can
 * inject failure codes into making and reading. Each test disposes its own strings, since this
 * fixture runs no leak check on teardown.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace hostsim::test {
namespace {

class HostStringSuite : public ::testing::Test {
protected:
    // host is declared before side, so side acquires from a built host and releases its suites
    // before the host is destroyed.
    Host host;
    PluginSide side{host};
    const OrvexStringSuite1& suite() const { return *side.strings; }

    // Uses EXPECT rather than ASSERT because gtest's fatal assertions only work in functions
    // returning void; a failed make returns null.
    OrvexString Make(const std::u16string& text) {
        OrvexString string = nullptr;
        EXPECT_EQ(errNone, suite().NewStringFromUTF16(text.c_str(), &string));
        return string;
    }
};

TEST_F(HostStringSuite, RoundTripsTextIncludingNonAsciiAndSurrogatePairs) {
    // The é is one UTF-16 unit and U+1F3B9 is a surrogate pair, so the text is 5 + 1 + 1 + 2 = 9
    // units.
    const std::u16string text = u"Gain \u00e9 \U0001F3B9";
    OrvexString string = Make(text);
    ASSERT_NE(nullptr, string);
    std::uint32_t length = 0;
    // A null buffer with length 0 answers errStringBufferTooSmall and writes the needed length, 9
    // here.
    ASSERT_EQ(errStringBufferTooSmall, suite().GetUTF16(&string, nullptr, &length));
    std::u16string buffer(length, u'?');
    ASSERT_EQ(errNone, suite().GetUTF16(&string, buffer.data(), &length));
    EXPECT_EQ(text, buffer.substr(0, length));
    EXPECT_EQ(errNone, suite().DisposeString(&string));
    EXPECT_EQ(nullptr, string) << "dispose nulls the caller's variable";
}

// The length counts code units without a terminating zero; nothing is written beyond the
// room the caller gave.
TEST_F(HostStringSuite, ReadAnswersTheNeededLengthWhenTheBufferIsShortAndNeverWritesPastTheRoom) {
    OrvexString string = Make(u"Audio");  // 5 units
    struct Case {
        std::uint32_t room;
        OrvexErr result;
        std::uint32_t lengthAfter;
        std::u16string bufferAfter;  // room + 2 units, '#' where nothing may be written
    };
    // Worked: with room 4, "Audio" is too small, length becomes 5 and all six '#' stay; with room
    // 6 the five units plus a zero in the sixth are written, length still 5; with room 5 no zero
    // is written.
    const std::vector<Case> cases = {
        {0, errStringBufferTooSmall, 5, u"##"},
        {4, errStringBufferTooSmall, 5, u"######"},
        {5, errNone, 5, u"Audio##"},
        {6, errNone, 5, std::u16string(u"Audio\0##", 8)},
    };
    for (const Case& c : cases) {
        std::u16string buffer(c.room + 2, u'#');
        // length goes in as the room in units and comes out as the text's length.
        std::uint32_t length = c.room;
        EXPECT_EQ(c.result, suite().GetUTF16(&string, buffer.data(), &length)) << "room " << c.room;
        EXPECT_EQ(c.lengthAfter, length) << "room " << c.room;
        EXPECT_EQ(c.bufferAfter, buffer) << "room " << c.room << ": " << Utf8(buffer);
    }
    suite().DisposeString(&string);
}

TEST_F(HostStringSuite, EmptyTextReadsWithNoRoomAtAll) {
    OrvexString string = Make(u"");
    std::uint32_t length = 0;
    // With no units needed, a null buffer and zero room succeed rather than answering too small.
    EXPECT_EQ(errNone, suite().GetUTF16(&string, nullptr, &length));
    EXPECT_EQ(0u, length);
    suite().DisposeString(&string);
}

TEST_F(HostStringSuite, CountsLiveStringsAndRecordsBadDisposesInsteadOfCrashing) {
    OrvexString first = Make(u"one");
    OrvexString second = Make(u"two");
    EXPECT_EQ(2u, host.LiveStrings());

    // copy keeps the handle value after DisposeString nulls first, so it can dispose and read a
    // string that no longer exists.
    OrvexString copy = first;
    EXPECT_EQ(errNone, suite().DisposeString(&first));
    EXPECT_EQ(1u, host.LiveStrings());
    EXPECT_EQ(errBadParameter, suite().DisposeString(&copy)) << "double dispose";
    EXPECT_EQ(errBadParameter, suite().GetUTF16(&copy, nullptr, nullptr)) << "read of a disposed string";
    OrvexString none = nullptr;
    // A null handle is not recorded as a misuse; the list holds only the double dispose and the
    // bad read.
    EXPECT_EQ(errNone, suite().DisposeString(&none)) << "a null handle is nothing to dispose";

    EXPECT_EQ(1u, host.LiveStrings());
    EXPECT_THAT(host.Misuses(), ::testing::ElementsAre(::testing::HasSubstr("already disposed"),
                                                       ::testing::HasSubstr("GetUTF16")));
    suite().DisposeString(&second);
    EXPECT_EQ(0u, host.LiveStrings());
}

TEST_F(HostStringSuite, MakeFailsWithTheInjectedCodeAfterTheGivenNumberOfSuccesses) {
    constexpr OrvexErr kFull = 0x46554C4C;
    // The first two makes succeed and the third fails with kFull, leaving its out-pointer null.
    host.Strings().FailMakeAfter(2, kFull);
    OrvexString made[3] = {};
    EXPECT_EQ(errNone, suite().NewStringFromUTF16(u"a", &made[0]));
    EXPECT_EQ(errNone, suite().NewStringFromUTF16(u"b", &made[1]));
    EXPECT_EQ(kFull, suite().NewStringFromUTF16(u"c", &made[2]));
    EXPECT_EQ(nullptr, made[2]);
    EXPECT_EQ(2u, host.LiveStrings());

    // ClearFailures lifts the injection, so the third make now succeeds and all three can be
    // disposed.
    host.Strings().ClearFailures();
    EXPECT_EQ(errNone, suite().NewStringFromUTF16(u"c", &made[2]));
    for (auto& s : made) suite().DisposeString(&s);
    EXPECT_EQ(0u, host.LiveStrings());
}

TEST_F(HostStringSuite, ReadFailsWithTheInjectedCodeTheGivenNumberOfTimes) {
    constexpr OrvexErr kBusy = 0x42555359;
    OrvexString string = Make(u"x");
    // Only one read fails; the next read behaves normally and reports the length 1.
    host.Strings().FailRead(kBusy, 1);
    std::uint32_t length = 0;
    EXPECT_EQ(kBusy, suite().GetUTF16(&string, nullptr, &length));
    EXPECT_EQ(0u, length) << "a failed read leaves the length alone";
    EXPECT_EQ(errStringBufferTooSmall, suite().GetUTF16(&string, nullptr, &length));
    EXPECT_EQ(1u, length);
    suite().DisposeString(&string);
}

// MakeString and TakeString use the suite's own store, and TakeString disposes, so reading the
// handle afterwards throws.
TEST_F(HostStringSuite, TestHelpersShareTheStoreWithTheSuite) {
    OrvexString string = host.MakeString(u"Mixer");
    EXPECT_EQ(u"Mixer", side.TakeString(string));
    EXPECT_EQ(0u, host.LiveStrings());
    EXPECT_THROW(host.ReadString(string), std::invalid_argument);
}

} // namespace
} // namespace hostsim::test
