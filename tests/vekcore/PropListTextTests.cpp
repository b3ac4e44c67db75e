/*
 * Tests the text form of property lists by writing lists with WritePropList and reading texts back
 * with ReadPropList. Small helpers build documents by hand: the declaration, prop.map, top-level
 * prop.list, pairs, i32 ints and chains of nested lists. RichList builds one list with strings
 * that need escaping, extreme integers, odd keys and nested lists, and several tests reuse it. The
 * round-trip tests compare the read list, its key order and a second write against the original.
 * The rejection table feeds each malformed text to ReadPropList and checks that the target list
 * still equals a copy taken before the read.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <limits>
#include <string>

#include "TestPrinting.h"
#include "vekcore/PropList.h"

using vekcore::proplist::PropList;
using vekcore::proplist::utils::MaxListDepth;
using vekcore::proplist::utils::MaxTextBytes;
using vekcore::proplist::utils::ReadPropList;
using vekcore::proplist::utils::WritePropList;
using vekcore::utility::UTF16String;
using vekcore::utility::UTF8String;
using namespace std::string_view_literals;

namespace {

// Writes into a fresh string, so the result holds only this list's text.
UTF8String Write(const PropList& list)
{
    UTF8String text;
    WritePropList(text, list);
    return text;
}

UTF8String Text(const std::string& s)
{
    // Passing the size as well as the data keeps any embedded NUL byte instead of ending the
    // string there.
    return UTF8String(s.data(), s.size());
}

// A document around the given content of the top-level list.
UTF8String Document(const std::string& listContent)
{
    // There is no indentation inside the map, unlike the writer's layout, so reader tests also
    // cover unindented input. Document("") gives an empty top-level list.
    return Text("<?xml version='1.0'?>\n<prop.map version='4'>\n<prop.list>" + listContent +
                "</prop.list>\n</prop.map>\n");
}

std::string Pair(const std::string& key, const std::string& value)
{
    // The value is raw markup put between the key and the closing tag without escaping, so callers
    // can inject missing, doubled or malformed values.
    return "<prop.pair><key>" + key + "</key>" + value + "</prop.pair>";
}

std::string Int(const std::string& digits)
{
    // The digits go in as given, so the rejection table can supply empty, signed, spaced or
    // out-of-range numbers.
    return "<int type='i32' size='4'>" + digits + "</int>";
}

// Builds depth pairs, each opening a list under key n, and closes them in reverse. With depth 2
// and the document's own top-level list, the deepest list is at level 3.
std::string NestedLists(std::size_t depth)
{
    std::string open, close;
    for (std::size_t i = 0; i < depth; ++i) {
        open += "<prop.pair><key>n</key><prop.list>";
        close += "</prop.list></prop.pair>";
    }
    return open + close;
}

// Every value kind, extreme integers, nesting, and strings that need escaping.
PropList RichList()
{
    PropList list;
    list.SetI32("zero", 0);
    // The two i32 extremes check that the full range survives writing and reading.
    list.SetI32("min", std::numeric_limits<std::int32_t>::min());
    list.SetI32("max", std::numeric_limits<std::int32_t>::max());
    list.SetI32("minus one", -1);
    list.SetUTF16String("empty", u"");
    // Holds all five XML-special characters, a text that already looks like an entity, and the ]]>
    // and -- sequences, so any missing escape breaks the round trip.
    list.SetUTF16String("markup", u"<a href=\"x\">'&amp;'</a> ]]> --");
    list.SetUTF16String("non-ascii", u"Gr\u00FC\u00DFe \u65E5\u672C \u0416");
    list.SetUTF16String("astral", u"\U0001F3B9 and \U00010000\U0010FFFF");
    // Built from a u16 string_view so the embedded NUL is kept. The string also holds tab,
    // newline, carriage return, other control characters, and FFFE and FFFF.
    list.SetUTF16String("controls", UTF16String(u"a\0b\t\n\r\u0001\u001F\u007F\u0085\uFFFE\uFFFF z"sv));
    list.SetUTF16String("spaces", u"  leading and trailing  ");
    // The key mixes non-ASCII UTF-8 bytes with markup characters and both quote kinds, so escaping
    // is checked in keys as well as values.
    list.SetUTF16String("Gr\xC3\xBC\xC3\x9F<&>'\" key", u"value of an escaped key");
    // An empty key must round-trip like any other.
    list.SetUTF16String("", u"empty key");
    PropList& port = list.GetOrCreateList("PortConfiguration");
    port.SetI32("devcnt", 2);
    PropList& dev0 = port.GetOrCreateList("dev0");
    dev0.SetI32("devtype", 20);
    dev0.SetUTF16String("in", u"MMEIN:65:1:USB MIDI");
    // Counting the top-level list as level 1, the leaf sits in the fifth level: top,
    // PortConfiguration, dev0, deeper, deepest.
    dev0.GetOrCreateList("deeper").GetOrCreateList("deepest").SetUTF16String("leaf", u"\u00E9");
    // Created but left empty, to check that an empty nested list is written and read back rather
    // than dropped.
    port.GetOrCreateList("empty list");
    // Set after the nested list, so the key order that follows a list is checked too.
    list.SetI32("after the list", 9);
    return list;
}

}  // namespace

TEST(PropListText, EveryValueKindReadsBackAsWritten)
{
    const PropList original = RichList();
    const UTF8String text = Write(original);

    PropList read;
    ASSERT_TRUE(ReadPropList(text, read)) << text.c_str();
    EXPECT_EQ(read, original);
    // Keys() order is compared separately, at the top and inside PortConfiguration. A second write
    // of the read list must then reproduce the first text byte for byte.
    EXPECT_EQ(read.Keys(), original.Keys());
    EXPECT_EQ(read.GetList("PortConfiguration")->Keys(), original.GetList("PortConfiguration")->Keys());
    EXPECT_EQ(Write(read), text);
}

TEST(PropListText, LoneSurrogatesReadBackAsReplacementCharacters)
{
    PropList list;
    // A high surrogate before x, a low surrogate after x, and a low-then-high pair are all
    // unpaired. Each unpaired unit reads back as one U+FFFD.
    list.SetUTF16String("high", UTF16String(1, char16_t(0xD800)) + u"x");
    list.SetUTF16String("low", u"x" + UTF16String(1, char16_t(0xDC00)));
    list.SetUTF16String("reversed", UTF16String{char16_t(0xDC00), char16_t(0xD800)});

    PropList read;
    ASSERT_TRUE(ReadPropList(Write(list), read));
    UTF16String value;
    EXPECT_TRUE(read.GetUTF16String("high", value));
    EXPECT_EQ(value, u"\uFFFDx");
    EXPECT_TRUE(read.GetUTF16String("low", value));
    EXPECT_EQ(value, u"x\uFFFD");
    EXPECT_TRUE(read.GetUTF16String("reversed", value));
    EXPECT_EQ(value, u"\uFFFD\uFFFD");
}

TEST(PropListText, WriterProducesTheDocumentedLayout)
{
    PropList list;
    PropList& port = list.GetOrCreateList("PortConfiguration");
    port.SetI32("devcnt", 2);
    port.SetUTF16String("in", u"MMEIN:65:1:USB MIDI");
    port.GetOrCreateList("none");

    // The expected text fixes two spaces of indentation per level and one pair per line. A nested
    // pair's prop.list opens on the pair's own line, and its closing tags share the closing line.
    EXPECT_EQ(Write(list), Text("<?xml version='1.0'?>\n"
                                "<prop.map version='4'>\n"
                                "  <prop.list>\n"
                                "    <prop.pair><key>PortConfiguration</key><prop.list>\n"
                                "      <prop.pair><key>devcnt</key><int type='i32' size='4'>2</int></prop.pair>\n"
                                "      <prop.pair><key>in</key><ustring>MMEIN:65:1:USB MIDI</ustring></prop.pair>\n"
                                "      <prop.pair><key>none</key><prop.list></prop.list></prop.pair>\n"
                                "    </prop.list></prop.pair>\n"
                                "  </prop.list>\n"
                                "</prop.map>\n"));
    // An empty list is written with its open and close tags on one line.
    EXPECT_EQ(Write(PropList()), Text("<?xml version='1.0'?>\n<prop.map version='4'>\n"
                                      "  <prop.list></prop.list>\n</prop.map>\n"));
}

TEST(PropListText, ReaderAcceptsWhitespaceQuotesReferencesAndAByteOrderMark)
{
    // Covers a byte order mark, double quotes, an encoding attribute, CRLF, spaces around = and
    // before >, int attributes in the other order, hex and decimal references in a key, leading
    // zeros, all five predefined entities, an astral reference, and a newline inside a closing
    // tag.
    const UTF8String text = Text(
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding='UTF-8' ?>\r\n"
        "<prop.map  version = \"4\" >\t<prop.list >\n"
        " <prop.pair >\n <key>a&#x41;&#66;</key>\n <int size=\"4\" type='i32'>-0042</int>\n </prop.pair>\n"
        " <prop.pair><key>s</key><ustring>&lt;&#x1F3B9;&gt; &amp;&quot;&apos;\nline</ustring></prop.pair>\n"
        "</prop.list\n>\n</prop.map >\n\n");
    PropList read;
    ASSERT_TRUE(ReadPropList(text, read));
    std::int32_t number = 0;
    // The key's &#x41; and &#66; stand for A and B, so the key is aAB, and -0042 reads as -42.
    EXPECT_TRUE(read.GetI32("aAB", number));
    EXPECT_EQ(number, -42);
    UTF16String value;
    EXPECT_TRUE(read.GetUTF16String("s", value));
    EXPECT_EQ(value, u"<\U0001F3B9> &\"'\nline");
}

TEST(PropListText, ASuccessfulReadReplacesTheWholeContent)
{
    PropList list;
    list.SetI32("stale", 1);
    // stale is gone after the read, so reading replaces the content rather than merging into it.
    ASSERT_TRUE(ReadPropList(Document(Pair("fresh", Int("2"))), list));
    EXPECT_EQ(list.Keys(), std::vector<std::string>{"fresh"});
}

TEST(PropListText, TheLastOfRepeatedKeysWinsInThePlaceOfTheFirst)
{
    PropList read;
    // a and b each appear twice. The later value replaces the earlier one, even when it is of
    // another kind, but the key keeps its first position, so Keys() gives a, b and not b, a.
    ASSERT_TRUE(ReadPropList(Document(Pair("a", "<prop.list>" + Pair("old", Int("1")) + "</prop.list>") +
                                      Pair("b", Int("2")) + Pair("a", "<prop.list>" + Pair("new", Int("3")) + "</prop.list>") +
                                      Pair("b", "<ustring>two</ustring>")),
                             read));
    EXPECT_EQ(read.Keys(), (std::vector<std::string>{"a", "b"}));
    ASSERT_NE(read.GetList("a"), nullptr);
    EXPECT_EQ(read.GetList("a")->Keys(), std::vector<std::string>{"new"});
    UTF16String b;
    EXPECT_TRUE(read.GetUTF16String("b", b));
    EXPECT_EQ(b, u"two");
}

TEST(PropListText, AcceptsNestingUpToTheLimit)
{
    // The top-level list counts as one.
    PropList read;
    // MaxListDepth - 1 nested lists plus the top-level list reach exactly MaxListDepth levels.
    ASSERT_TRUE(ReadPropList(Document(NestedLists(MaxListDepth - 1)), read));
    std::size_t depth = 1;
    // Walks down through key n, counting each level found until GetList returns null.
    for (const PropList* l = &read; (l = l->GetList("n")) != nullptr;) {
        ++depth;
    }
    EXPECT_EQ(depth, MaxListDepth);
}

// Malformed, truncated or hostile texts: each is rejected and the list is left as it was.
struct BadText {
    // Names the case; PrintTo and the test-name generator both use it.
    const char* what;
    UTF8String text;
};

// Prints only the description, keeping failure output short even for the case whose text exceeds
// MaxTextBytes.
void PrintTo(const BadText& bad, std::ostream* os)
{
    *os << bad.what;
}

class PropListTextRejects : public testing::TestWithParam<BadText> {};

TEST_P(PropListTextRejects, AndLeavesTheListUntouched)
{
    PropList list = RichList();
    const PropList before = list;
    // The failure message shows at most the first 300 bytes of the rejected text.
    EXPECT_FALSE(ReadPropList(GetParam().text, list)) << GetParam().text.substr(0, 300).c_str();
    // Both equality and key order must match the copy, so a failed read must leave no partial
    // content behind.
    EXPECT_EQ(list, before);
    EXPECT_EQ(list.Keys(), before.Keys());
}

namespace {

std::vector<BadText> BadTexts()
{
    const std::string decl = "<?xml version='1.0'?>";
    // For example, trailing garbage appends one x after a complete Document(""). The c_str step
    // turns the UTF8String into a std::string so it can be concatenated.
    std::vector<BadText> cases = {
        {"empty text", Text("")},
        {"only whitespace", Text("  \n")},
        {"no declaration", Text("<prop.map version='4'><prop.list></prop.list></prop.map>")},
        {"wrong xml version", Text("<?xml version='1.1'?><prop.map version='4'><prop.list></prop.list></prop.map>")},
        {"unknown declaration attribute",
         Text("<?xml version='1.0' standalone='yes'?><prop.map version='4'><prop.list></prop.list></prop.map>")},
        {"wrong map version", Text(decl + "<prop.map version='3'><prop.list></prop.list></prop.map>")},
        {"map without version", Text(decl + "<prop.map><prop.list></prop.list></prop.map>")},
        {"mismatched quotes", Text(decl + "<prop.map version='4\"><prop.list></prop.list></prop.map>")},
        {"map without list", Text(decl + "<prop.map version='4'></prop.map>")},
        {"two lists in the map",
         Text(decl + "<prop.map version='4'><prop.list></prop.list><prop.list></prop.list></prop.map>")},
        {"duplicate root",
         Text(decl + "<prop.map version='4'><prop.list></prop.list></prop.map><prop.map version='4'>"
                     "<prop.list></prop.list></prop.map>")},
        {"trailing garbage", Text(std::string(Document("").c_str()) + "x")},
        {"unknown element in list", Document("<prop.thing></prop.thing>")},
        {"unknown value element", Document(Pair("k", "<float>1.5</float>"))},
        {"element name with a suffix", Document("<prop.pairs><key>k</key>" + Int("1") + "</prop.pairs>")},
        {"missing key", Document("<prop.pair>" + Int("1") + "</prop.pair>")},
        {"missing value", Document(Pair("k", ""))},
        {"two values", Document(Pair("k", Int("1") + Int("2")))},
        {"wrong closing tag", Document("<prop.pair><key>k</key>" + Int("1") + "</prop.list>")},
        {"crossed nesting", Document("<prop.pair><key>k</key><prop.list></prop.pair></prop.list>")},
        {"text between elements", Document("junk" + Pair("k", Int("1")))},
        {"self-closing string", Document(Pair("k", "<ustring/>"))},
        {"attribute on key", Document("<prop.pair><key id='1'>k</key>" + Int("1") + "</prop.pair>")},
        {"int without attributes", Document(Pair("k", "<int>1</int>"))},
        {"int of another type", Document(Pair("k", "<int type='i64' size='8'>1</int>"))},
        {"int with an extra attribute", Document(Pair("k", "<int type='i32' size='4' x='y'>1</int>"))},
        {"int with a repeated attribute", Document(Pair("k", "<int type='i32' type='i32' size='4'>1</int>"))},
        {"non-numeric int", Document(Pair("k", Int("12a")))},
        {"empty int", Document(Pair("k", Int("")))},
        {"int with a plus sign", Document(Pair("k", Int("+5")))},
        {"int with spaces", Document(Pair("k", Int(" 5")))},
        {"int above the range", Document(Pair("k", Int("2147483648")))},
        {"int below the range", Document(Pair("k", Int("-2147483649")))},
        {"huge int", Document(Pair("k", Int("99999999999")))},
        {"unknown entity", Document(Pair("k", "<ustring>&nbsp;</ustring>"))},
        {"entity without semicolon", Document(Pair("k", "<ustring>&amp</ustring>"))},
        {"bare ampersand", Document(Pair("k", "<ustring>a & b</ustring>"))},
        {"empty numeric reference", Document(Pair("k", "<ustring>&#;</ustring>"))},
        {"reference past U+10FFFF", Document(Pair("k", "<ustring>&#x110000;</ustring>"))},
        {"reference with many digits", Document(Pair("k", "<ustring>&#99999999999999999999;</ustring>"))},
        {"reference to a surrogate", Document(Pair("k", "<ustring>&#xD800;</ustring>"))},
        {"bad hex digit", Document(Pair("k", "<ustring>&#x12G;</ustring>"))},
        {"zero reference in a key", Document(Pair("a&#0;b", Int("1")))},
        {"raw control character", Document(Pair("k", "<ustring>a\x01" "b</ustring>"))},
        {"invalid UTF-8", Document(Pair("k", "<ustring>\xC3\x28</ustring>"))},
        {"overlong UTF-8", Document(Pair("k", "<ustring>\xC0\xAF</ustring>"))},
        {"encoded surrogate", Document(Pair("k", "<ustring>\xED\xA0\x80</ustring>"))},
        {"nesting one past the limit", Document(NestedLists(MaxListDepth))},
        {"100000 nested lists", Document(NestedLists(100000))},
        {"100000 unclosed lists",
         Text(decl + "<prop.map version='4'><prop.list>" + [] {
             // Opens 100000 lists and closes none, so the text ends mid-document, far past the
             // nesting limit.
             std::string s;
             for (int i = 0; i < 100000; ++i) s += "<prop.list>";
             return s;
         }())},
    };
    // Larger than the reader takes, though well-formed.
    std::string big = Pair("k", "<ustring>" + std::string(MaxTextBytes, 'x') + "</ustring>");
    // The run of x alone is MaxTextBytes long, and the surrounding markup makes the document
    // longer still.
    cases.push_back({"text over the size limit", Document(big)});
    return cases;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Table, PropListTextRejects, testing::ValuesIn(BadTexts()),
                         [](const testing::TestParamInfo<BadText>& info) {
                             // Derives each instance name from what by replacing every
                             // non-alphanumeric character with an underscore, so "empty text"
                             // becomes empty_text.
                             std::string name;
                             for (const char* c = info.param.what; *c != '\0'; ++c) {
                                 // The cast to unsigned char is needed because isalnum is
                                 // undefined for negative char values.
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

TEST(PropListText, EveryTruncationOfAValidTextIsRejected)
{
    const UTF8String text = Write(RichList());
    // Whitespace after the closing tag is optional, so the cut has to be before it.
    const std::size_t lastTag = text.rfind('>');
    PropList list;
    list.SetI32("keep", 1);
    // Length 0 covers the empty text as well.
    for (std::size_t length = 0; length <= lastTag; ++length) {
        ASSERT_FALSE(ReadPropList(text.substr(0, length), list)) << "accepted the first " << length << " bytes";
        // Checked on each round, so a rejected prefix that changed the list is caught at its own
        // length.
        ASSERT_EQ(list.Keys(), std::vector<std::string>{"keep"});
    }
}
