// Settings texts come from the host's stored documents, so they are outside input: a text
// that does not read changes nothing and is refused; one that reads but holds values of the
// wrong kind, huge counts or stray keys gives defaults, never a crash or a long walk.
#include <climits>

#include <gtest/gtest.h>

#include "ProtocolNames.h"
#include "Rig.h"
#include "SettingsTestSupport.h"
#include "vekcore/Strings.h"

namespace {

using namespace mackietest::names;
using mackietest::EmulatedUnit;
using mackietest::Rig;
using settingstest::CommandKeys;
using settingstest::Describe;
using settingstest::IdentityRequests;
using settingstest::Parse;
using settingstest::PortConfiguration;
using settingstest::PropList;
using settingstest::Settings;
using settingstest::Text;
using settingstest::U8;
using settingstest::UnitList;
using vekcore::utility::UTF16String;

// A host error code the String suite is told to fail with, so the test can see that SetSettings
// hands back the host's own code rather than one of its own.
constexpr OrvexErr kHostRefuses = 0x4E4F5045;   // 'NOPE'

// Reads the plug-in's current settings text through the host simulator; a failed GetSettings
// becomes a test failure, but the text is still returned so the caller can go on comparing.
std::u16string SettingsText(Rig& rig) {
    const hostsim::StringResult got = rig.Plugin().GetSettingsText(rig.Instance());
    EXPECT_EQ(errNone, got.result);
    return got.text;
}

// Concatenates `times` copies of `text`; reserving first keeps the twenty-thousand-fold case to
// one allocation, and zero times gives an empty string.
std::u16string Repeat(const std::u16string& text, std::size_t times) {
    std::u16string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

// The frame of a version 4 property map with its outer list left open; each hand-written case puts
// its pairs between kHead and kTail.
const std::u16string kHead = u"<?xml version='1.0'?>\n<prop.map version='4'>\n<prop.list>\n";
const std::u16string kTail = u"</prop.list>\n</prop.map>\n";

// Builds a ButtonAssignments value of `depth` nested lists, each holding one pair keyed x and the
// innermost one empty; opening and closing repeats match, so the text is well formed and only its
// depth is at fault. For depth 1 the value is
// <prop.list><prop.pair><key>x</key><prop.list></prop.list></prop.pair></prop.list>.
std::u16string Nested(std::size_t depth) {
    return kHead + u"<prop.pair><key>ButtonAssignments</key>" +
           Repeat(u"<prop.list><prop.pair><key>x</key>", depth) + u"<prop.list></prop.list>" +
           Repeat(u"</prop.pair></prop.list>", depth) + u"</prop.pair>\n" + kTail;
}

// Writes a PortConfiguration whose only entry is devcnt as an i32 element with the given raw
// digits, so counts the writer could never produce (too wide, empty, hexadecimal) reach the
// reader.
std::u16string WithCount(const std::u16string& number) {
    return kHead + u"<prop.pair><key>PortConfiguration</key><prop.list><prop.pair><key>devcnt</key>" +
           u"<int type='i32' size='4'>" + number + u"</int></prop.pair></prop.list></prop.pair>\n" + kTail;
}

// A running master with an extender, a changed assignment, and the text that describes it.
class UnreadableSettings : public ::testing::Test {
protected:
    // rig is declared before master and extender, so it exists when AddUnit runs here; key 85 is
    // changed so that a text falling back to defaults would show, and the units' inboxes are
    // drained last so that ExpectUnchanged counts only what a refused text sends.
    UnreadableSettings() : master(rig.AddUnit(kModelMackieControl)), extender(rig.AddUnit(kModelMackieControlXT)) {
        rig.Start();
        EXPECT_EQ(errNone, keys.Set(u"85", u"timeline", u"cmd.nudge"));
        before = SettingsText(rig);
        master.TakeReceived();
        extender.TakeReceived();
    }

    // Shared check after each refused text: SCOPED_TRACE tags every failure with the case label,
    // and the checks cover both units, the key table, the stored text and the host's string and
    // misuse records.
    void ExpectUnchanged(const std::string& label) {
        SCOPED_TRACE(label);
        EXPECT_EQ(0u, master.ReceivedCount()) << "the chain was not touched";
        EXPECT_EQ(0u, extender.ReceivedCount());
        // A master's key table has 35 keys, as the model test also expects; a refused text must
        // neither rebuild nor clear it.
        EXPECT_EQ(35u, keys.Count());
        EXPECT_EQ(u"cmd.nudge", keys.Get(u"85").command.value_or(u"?"));
        EXPECT_EQ(U8(before), U8(SettingsText(rig))) << "the settings are as they were";
        // Every host string made while reading or writing settings has been disposed again.
        EXPECT_EQ(0u, rig.Host().LiveStrings());
        const std::vector<std::string> misuses = rig.Host().Misuses();
        EXPECT_TRUE(misuses.empty()) << misuses.front();
    }

    // Host kind 1 is the kind whose defaults give Trim the command cmd.edit.undo, which the
    // odd-value cases below rely on.
    Rig rig{1};
    EmulatedUnit& master;
    EmulatedUnit& extender;
    CommandKeys keys{rig};
    std::u16string before;
};

// All cases run one after another on the same fixture, so each case also shows that the ones
// before it left the state exactly as it was.
TEST_F(UnreadableSettings, TextThatDoesNotReadIsRefusedAndChangesNothing) {
    // The cases are, in order: broken XML; a NUL placed at offset 22 of the valid text; lone high
    // and low surrogates; nesting of 80 and of 20000 levels, both refused the same way; counts of
    // 2^32, of 2^31 (one past the largest i32) and of a thousand digits, with no digits, or in
    // hex; a float element; a string never closed; map version 5; and a character reference to a
    // surrogate.
    const std::vector<std::pair<std::string, std::u16string>> cases = {
        {"empty", u""},
        {"not XML", u"hello"},
        {"cut in half", before.substr(0, before.size() / 2)},
        {"last tag unfinished", before.substr(0, before.size() - 2)},
        {"twice", before + before},
        {"NUL between elements", before.substr(0, 22) + std::u16string(1, u'\0') + before.substr(22)},
        {"lone surrogate in a tag", kHead + u"<prop.pa\xD800ir></prop.pair>" + kTail},
        {"unpaired low surrogate before the text", u"\xDC00" + before},
        {"nested too deep", Nested(80)},
        {"nested twenty thousand deep", Nested(20000)},
        {"count beyond 32 bits", WithCount(u"4294967296")},
        {"count beyond the signed range", WithCount(u"2147483648")},
        {"count of a thousand digits", WithCount(std::u16string(1000, u'9'))},
        {"count without digits", WithCount(u"-")},
        {"count in hex", WithCount(u"0x10")},
        {"unknown value kind", kHead + u"<prop.pair><key>devcnt</key><float>1.5</float></prop.pair>" + kTail},
        {"string never closed", kHead + u"<prop.pair><key>a</key><ustring>text" + kTail},
        {"unknown map version", u"<?xml version='1.0'?><prop.map version='5'><prop.list></prop.list></prop.map>"},
        {"bad character reference", kHead + u"<prop.pair><key>a</key><ustring>&#xD800;</ustring></prop.pair>" + kTail},
    };
    // EXPECT rather than ASSERT, so every case is tried even after one fails.
    for (const auto& [label, text] : cases) {
        EXPECT_EQ(errBadParameter, rig.Plugin().SetSettingsText(rig.Instance(), text)) << label;
        ExpectUnchanged(label);
    }
}

TEST_F(UnreadableSettings, AHostStringThatCannotBeReadAnswersTheHostsCodeAndChangesNothing) {
    // Makes host string reads fail with kHostRefuses while the plug-in reads the settings text.
    rig.Host().Strings().FailRead(kHostRefuses, 1);
    EXPECT_EQ(kHostRefuses, rig.Plugin().SetSettingsText(rig.Instance(), before));
    // Cleared before ExpectUnchanged, whose SettingsText reads host strings again.
    rig.Host().Strings().ClearFailures();
    ExpectUnchanged("read refused");

    // A null handle is no string: refused without asking the String suite about it.
    OrvexString none = nullptr;
    // The raw suite call is used because the rig's SetSettingsText would always make a real
    // string; the pointer is valid but the handle it points at is null.
    EXPECT_EQ(errBadParameter, rig.Plugin().PluginSuite()->SetSettings(rig.Instance(), &none));
    EXPECT_TRUE(rig.Host().Misuses().empty());
    ExpectUnchanged("null string");
}

// ---- texts that read, with values that make no sense -----------------------------------------

struct OddCase {
    // Names the case in SCOPED_TRACE output.
    std::string label;
    std::u16string text;
    // The mixer channel count expected after the text is read: eight per unit built.
    std::uint32_t channels;
    // The number of command keys expected: 35 with a master in the chain, 0 without.
    std::uint32_t keys;
    std::optional<std::u16string> trimCommand;   // none: Trim unassigned
};

// Copies std::u16string into vekcore's own UTF-16 string type for the PropList setters.
UTF16String Wide(const std::u16string& text) { return UTF16String(text.begin(), text.end()); }

// Builds the cases for a master and an extender on these ports.
std::vector<OddCase> OddCases(const EmulatedUnit& master, const EmulatedUnit& extender) {
    // Returns a fresh two-unit port list each time, so each case edits its own copy.
    auto ports = [&] {
        return PortConfiguration(2, {{"dev0", UnitList(master, kModelMackieControl)},
                                     {"dev1", UnitList(extender, kModelMackieControlXT)}});
    };
    std::vector<OddCase> cases;
    {
        PropList p = ports();
        p.SetUTF16String("devcnt", Wide(u"2"));
        // A devcnt that is not an i32 builds no units: 0 channels, and with no master no key
        // table.
        cases.push_back({"count as a string", Text(Settings(p)), 0, 0, u"cmd.edit.undo"});
    }
    {
        PropList s;
        s.SetI32("PortConfiguration", 2);
        // PortConfiguration that is not a list likewise builds no units.
        cases.push_back({"port configuration as a number", Text(s), 0, 0, u"cmd.edit.undo"});
    }
    {
        PropList p = ports();
        p.SetI32("dev0", 20);
        // dev0 not being a list drops the master, leaving only the extender's 8 channels and no
        // keys.
        cases.push_back({"master list as a number", Text(Settings(p)), 8, 0, u"cmd.edit.undo"});
    }
    {
        PropList p = ports();
        p.GetList("dev1")->SetUTF16String("devtype", Wide(u"21"));
        // A devtype that is not an i32 reads as absent, which makes the unit a Mackie Control;
        // both units are still built.
        cases.push_back({"devtype as a string", Text(Settings(p)), 16, 35, u"cmd.edit.undo"});
    }
    {
        PropList p = ports();
        p.GetList("dev0")->SetI32("in", 7);
        p.GetList("dev0")->SetList("out", PropList());
        // Ports of the wrong kind still leave the unit in the chain, so the count stays at 16.
        cases.push_back({"port ids of other kinds", Text(Settings(p)), 16, 35, u"cmd.edit.undo"});
    }
    {
        PropList a;
        a.SetList("76_command", PropList());
        // Stored assignments replace every key, and a command that is not a string counts as none,
        // so Trim ends up unassigned.
        cases.push_back({"command as a list", Text(Settings(ports(), a)), 16, 35, std::nullopt});
    }
    {
        PropList a;
        a.SetI32("76_context", 5);
        a.SetUTF16String("76_command", Wide(u"Edit.Undo"));
        // A context that is not a string is dropped while the command still applies.
        cases.push_back({"context as a number", Text(Settings(ports(), a)), 16, 35, u"Edit.Undo"});
    }
    {
        PropList s = Settings(ports());
        s.SetUTF16String("ButtonAssignments", Wide(u"76_command"));
        // An assignments value that is not a list reads as no assignments, so the cmd.edit.undo
        // set before the case stays.
        cases.push_back({"assignments as a string", Text(s), 16, 35, u"cmd.edit.undo"});
    }
    {
        // The writer cannot produce a lone surrogate; the host's text can hold one.
        PropList a;
        a.SetUTF16String("76_command", Wide(u"cmd.@"));
        std::u16string text = Text(Settings(ports(), a));
        // The first '@' in the written text is the placeholder in the command value; it becomes a
        // lone high surrogate, which reads as U+FFFD.
        text[text.find(u'@')] = u'\xD800';
        cases.push_back({"lone surrogate in a value", text, 16, 35, u"cmd.\xFFFD"});
    }
    return cases;
}

// One running rig serves every case; each case is first reset to the plain two-unit chain with
// Trim assigned, so cases do not feed one another.
TEST(OddSettings, ValuesOfTheWrongKindReadAsAbsent) {
    Rig rig(1);
    EmulatedUnit& master = rig.AddUnit(kModelMackieControl);
    EmulatedUnit& extender = rig.AddUnit(kModelMackieControlXT);
    rig.Start();
    CommandKeys keys(rig);
    for (const OddCase& c : OddCases(master, extender)) {
        SCOPED_TRACE(c.label);
        // Each case starts from the plain chain with the defaults of host kind 1.
        ASSERT_EQ(errNone, rig.Plugin().SetSettingsText(rig.Instance(), Rig::PortSettings({&master, &extender})));
        // Sets the value that cases which read assignments as absent expect to survive.
        ASSERT_EQ(errNone, keys.Set(u"76", u"global", u"cmd.edit.undo"));

        // Each odd text is still accepted: errNone, unlike the unreadable texts above.
        EXPECT_EQ(errNone, rig.Plugin().SetSettingsText(rig.Instance(), c.text));
        // A sentinel that shows if GetChannelCount returns without writing its out argument.
        std::uint32_t channels = 0xDEAD;
        EXPECT_EQ(errNone, rig.Plugin().MixerSuite()->GetChannelCount(rig.Surface().mixer, &channels));
        EXPECT_EQ(c.channels, channels);
        EXPECT_EQ(c.keys, keys.Count());
        // With no master there is no key table, so there is no Trim key to ask about.
        if (c.keys != 0) {
            const settingstest::AssignmentAnswer trim = keys.Get(u"76");
            if (c.trimCommand)
                EXPECT_EQ(U8(*c.trimCommand), U8(trim.command.value_or(u"?"))) << Describe(trim);
            else
                EXPECT_EQ(errBadParameter, trim.result) << Describe(trim);
        }
        // Whatever was read, the settings still make a text that reads.
        Parse(SettingsText(rig));
        // Checked per case, so a string leaked by any single case shows.
        EXPECT_EQ(0u, rig.Host().LiveStrings());
    }
}

// A count of 0xFFFFFFFF (stored as the i32 -1) with a few unit lists: the units are the lists
// present at the first 64 indices, in index order, found without trying four billion keys.
TEST(OddSettings, AHugeCountTakesThePresentListsOfTheFirstSixtyFourIndicesInIndexOrder) {
    // 24 tracks give three units' worth of strips, one bank of eight per unit built.
    Rig rig(1);
    const std::vector<OrvexTrackId> tracks = rig.AddTracks(24);
    EmulatedUnit& master = rig.AddUnit(kModelMackieControl);
    EmulatedUnit& middle = rig.AddUnit(kModelMackieControlXT);
    EmulatedUnit& last = rig.AddUnit(kModelMackieControlXT);
    EmulatedUnit& ignored = rig.AddUnit(kModelMackieControlXT);
    // Keys in the text keep the order in which they were set: highest index first.
    PropList ports = PortConfiguration(-1, {{"dev4294967295", UnitList(ignored, kModelMackieControlXT)},   // = count
                                            {"dev4294967294", UnitList(ignored, kModelMackieControlXT)},
                                            {"dev64", UnitList(ignored, kModelMackieControlXT)},
                                            {"dev63", UnitList(last, kModelMackieControlXT)},
                                            {"dev07", UnitList(ignored, kModelMackieControlXT)},   // not a unit key
                                            {"dev-1", UnitList(ignored, kModelMackieControlXT)},
                                            {"dev", UnitList(ignored, kModelMackieControlXT)},
                                            {"device", UnitList(ignored, kModelMackieControlXT)},
                                            {"dev7", UnitList(middle, kModelMackieControlXT)},
                                            {"dev0", UnitList(master, kModelMackieControl)}});
    // The text is applied before any surface exists, so the chain is built only at CreateSurface.
    ASSERT_EQ(errNone, rig.Plugin().SetSettingsText(rig.Instance(), Text(Settings(ports))));
    rig.CreateSurface();
    // As a host does for a new instance: it tells the surface its state and then lets the queued
    // work run.
    rig.Host().QueueCurrentState();
    rig.Pump();

    std::uint32_t channels = 0;
    EXPECT_EQ(errNone, rig.Plugin().MixerSuite()->GetChannelCount(rig.Surface().mixer, &channels));
    EXPECT_EQ(24u, channels);
    EXPECT_EQ(0u, ignored.ReceivedCount());
    // The unit at index 63 is built, and its output port is opened once.
    EXPECT_EQ(1u, IdentityRequests(last.TakeReceived()));
    // The keys were written highest index first, yet strips follow index order: dev0, dev7 and
    // dev63 take tracks 0, 8 and 16.
    const std::pair<EmulatedUnit*, OrvexTrackId> order[] = {{&master, tracks[0]}, {&middle, tracks[8]},
                                                            {&last, tracks[16]}};
    for (const auto& [unit, track] : order) {
        unit->Click(StripNote(note::kSelect, 0));
        EXPECT_EQ(track, rig.Session().SelectedTrack()) << "unit on " << U8(unit->InputPortId());
    }
}

// A text of a few megabytes of unit lists builds no more units than any real chain has: the
// lists at indices 0 to 63.
TEST(OddSettings, AtMostSixtyFourUnitsAreTakenLowestIndicesFirst) {
    // Only indices 63 and 64 have ports; the other 198 lists are empty and still build units.
    Rig rig(1);
    EmulatedUnit& last = rig.AddUnit(kModelMackieControlXT);
    EmulatedUnit& beyond = rig.AddUnit(kModelMackieControlXT);
    PropList ports;
    ports.SetI32("devcnt", -1);
    // Counting down writes the keys highest index first, so the text holds dev199 before dev0.
    for (int i = 199; i >= 0; --i) {
        PropList unit;   // no ports
        if (i == 63) unit = UnitList(last, kModelMackieControlXT);
        if (i == 64) unit = UnitList(beyond, kModelMackieControlXT);
        ports.SetList(("dev" + std::to_string(i)).c_str(), unit);
    }
    ASSERT_EQ(errNone, rig.Plugin().SetSettingsText(rig.Instance(), Text(Settings(ports))));
    rig.CreateSurface();

    std::uint32_t channels = 0;
    EXPECT_EQ(errNone, rig.Plugin().MixerSuite()->GetChannelCount(rig.Surface().mixer, &channels));
    // 64 units of 8 strips each: indices 0 through 63, port-less ones included.
    EXPECT_EQ(8u * 64u, channels);
    EXPECT_EQ(1u, IdentityRequests(last.TakeReceived()));
    // Index 64 is past the limit, so its unit's port is never opened.
    EXPECT_EQ(0u, beyond.ReceivedCount());
}

} // namespace
