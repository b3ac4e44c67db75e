/*
 * Checks the text localisation and error paths of the config layer, and the debug log of contract
 * reports. Localizer turns a key text of the form $$$/path=default into its default text and
 * passes other text through. ThrowError builds an Error from such a key, filling numbered
 * replacement markers. BreakAfterContractDialog appends reports that TakeContractReports hands
 * back and clears, so each test first drains whatever earlier tests left.
 */
#include <gtest/gtest.h>

#include <string>

#include "TestPrinting.h"
#include "vekcore/Config.h"
#include "vekcore/Debug.h"

using namespace vekcore;
using utility::UTF16String;

TEST(Localizer, TakesTheDefaultTextOfKeyTextsAndPassesOtherTextThrough)
{
    struct Case {
        const char* input;
        std::u16string_view expected;
    };
    for (const Case& c : {
             // The default text is everything after the first '=', so later '=' signs stay in it.
             // One pair of parentheses around a key is dropped. Text with no '=', or not starting
             // with $$$, comes back whole, and UTF-8 is decoded to UTF-16.
             Case{"$$$/mackiecontroller/ConfigDialog/DialogTitle=Configure Mackie Control", u"Configure Mackie Control"},
             Case{"($$$/MackieConfigDialog/Edit=Edit)", u"Edit"},
             Case{"($$$/MackieMIDIConfig/DeviceType=Device Type:)", u"Device Type:"},
             Case{"$$$/a/b=x=y (z)", u"x=y (z)"},
             Case{"$$$/a/b=", u""},
             Case{"$$$/no/default", u"$$$/no/default"},
             Case{"Plain text", u"Plain text"},
             Case{"(Parenthesised, not a key)", u"(Parenthesised, not a key)"},
             Case{"$$$/x=Gr\xC3\xBC\xC3\x9F" "e", u"Gr\u00FC\u00DFe"},
             Case{"", u""},
         }) {
        EXPECT_EQ(config::Localizer::Get().Localize(c.input), UTF16String(c.expected)) << c.input;
    }
    EXPECT_EQ(config::Localizer::Get().Localize(nullptr), UTF16String());
    EXPECT_EQ(&config::Localizer::Get(), &config::Localizer::Get());
}

TEST(ThrowError, ThrowsAnErrorCarryingItsLevelCodeAndLocalisedMessage)
{
    try {
        // The arguments land in Level, Category, Code and Flag in that order; what() carries the
        // localised message in UTF-8, while MessageKey keeps the full key text.
        config::ThrowError(1, "$$$/vekcore/utility/Error/InvalidTypeConversion=Invalid type conversion.", 105, 21,
                           true);
        FAIL() << "ThrowError returned";
    } catch (const config::Error& e) {
        EXPECT_EQ(e.Level(), 1);
        EXPECT_EQ(e.Category(), 105);
        EXPECT_EQ(e.Code(), 21);
        EXPECT_TRUE(e.Flag());
        EXPECT_STREQ(e.MessageKey(), "$$$/vekcore/utility/Error/InvalidTypeConversion=Invalid type conversion.");
        EXPECT_EQ(e.Message(), UTF16String(u"Invalid type conversion."));
        EXPECT_STREQ(e.what(), "Invalid type conversion.");

        const config::Error copy(e);
        EXPECT_EQ(copy.Code(), 21);
        EXPECT_STREQ(copy.what(), e.what());
    }
    // Caught as a standard exception too, as the plug-in's boundary does.
    EXPECT_THROW(config::ThrowError(0,
                                    "$$$/vekcore/utility/Error/Contract/InputContractViolation="
                                    "An input contract violation has occurred!",
                                    105, 25, true),
                 std::exception);
}

TEST(ThrowError, PutsReplacementTextsInPlaceOfTheirMarkers)
{
    try {
        // ^1 and ^2 take the two replacement values; markers with no value, such as ^3 and ^5, and
        // a lone ^ are left as written.
        config::ThrowError(0, "$$$/x=^1 of ^2 (^3^4) ^5^", 105, 1, false, config::ReplacementValue(u"one"),
                           config::ReplacementValue(u"\u00E9"));
    } catch (const config::Error& e) {
        EXPECT_EQ(e.Message(), UTF16String(u"one of \u00E9 (^3^4) ^5^"));
        EXPECT_STREQ(e.what(), "one of \xC3\xA9 (^3^4) ^5^");
        EXPECT_FALSE(e.Flag());
        return;
    }
    FAIL() << "ThrowError returned";
}

TEST(ContractReports, AreRecordedInOrderAndTakenOnce)
{
    debug::TakeContractReports();
    const bool breakHere = debug::BreakAfterContractDialog("count > 0", "Module.cpp", "InitResourceManager", 42);
    // A test run has no debugger attached; if one is, the answer must follow it.
    EXPECT_EQ(breakHere, debug::IsDebuggerAttached());
    if (!debug::IsDebuggerAttached()) {
        EXPECT_FALSE(breakHere);
    }
    // A null expression is recorded as an empty string.
    debug::BreakAfterContractDialog(nullptr, "f", "g", 7);

    const std::vector<debug::ContractReport> reports = debug::TakeContractReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].expression, "count > 0");
    EXPECT_EQ(reports[0].file, "Module.cpp");
    EXPECT_EQ(reports[0].function, "InitResourceManager");
    EXPECT_EQ(reports[0].line, 42);
    EXPECT_EQ(reports[1].expression, "");
    EXPECT_EQ(reports[1].line, 7);
    // Taking the reports empties the log, so a second take finds nothing.
    EXPECT_TRUE(debug::TakeContractReports().empty());
}

TEST(ContractReports, KeepOnlyTheNewestWhenNobodyTakesThem)
{
    debug::TakeContractReports();
    const int total = static_cast<int>(debug::MaxContractReports) + 10;
    for (int i = 0; i < total; ++i) {
        debug::BreakAfterContractDialog("x", "f", "g", i);
    }
    const std::vector<debug::ContractReport> reports = debug::TakeContractReports();
    ASSERT_EQ(reports.size(), debug::MaxContractReports);
    EXPECT_EQ(reports.front().line, 10);
    EXPECT_EQ(reports.back().line, total - 1);
}
