// The assignable keys as the host sees them through the command interface: the table of the
// 35 keys, the default assignments of each host kind, reading and changing assignments, and
// what a press of an assigned key asks the host to do.
#include <map>
#include <utility>

#include <gtest/gtest.h>

#include "ProtocolNames.h"
#include "Rig.h"
#include "SettingsTestSupport.h"

namespace {

using namespace mackietest::names;
using mackietest::EmulatedUnit;
using mackietest::Rig;
using settingstest::Arg;
using settingstest::AssignmentAnswer;
using settingstest::CommandKeys;
using settingstest::Describe;
using settingstest::U8;

// The code the simulated String suite returns when it is told to fail a make; the tests expect it
// to be passed back unchanged.
constexpr OrvexErr kHostRefuses = 0x4E4F5045;   // 'NOPE'

// One row of the expected key table: its position in the listing, its decimal id text and its
// display name.
struct KeyRow {
    std::uint32_t index;
    std::u16string id;
    std::u16string name;
};

// The 35 keys in the order GetButtonId lists them. The ids have gaps (51, 52, 74, 75, 77 and 78
// are absent), so an index cannot be turned into an id by adding a base.
const std::vector<KeyRow>& AllKeys() {
    static const std::vector<KeyRow> rows = {
        {0, u"50", u"Flip"},
        {1, u"53", u"SMPTE/Beats"},
        {2, u"54", u"F1"},
        {3, u"55", u"F2"},
        {4, u"56", u"F3"},
        {5, u"57", u"F4"},
        {6, u"58", u"F5"},
        {7, u"59", u"F6"},
        {8, u"60", u"F7"},
        {9, u"61", u"F8"},
        {10, u"62", u"MIDI Tracks"},
        {11, u"63", u"Inputs"},
        {12, u"64", u"Audio Tracks"},
        {13, u"65", u"Audio Instrument"},
        {14, u"66", u"Aux"},
        {15, u"67", u"Busses"},
        {16, u"68", u"Outputs"},
        {17, u"69", u"User"},
        {18, u"70", u"Modifiers: Shift"},
        {19, u"71", u"Modifiers: Option"},
        {20, u"72", u"Modifiers: Control"},
        {21, u"73", u"Modifiers: Cmd/Alt"},
        {22, u"76", u"Automation: Trim"},
        {23, u"79", u"Automation: Group"},
        {24, u"80", u"Utilities: Save"},
        {25, u"81", u"Utilities: Undo"},
        {26, u"82", u"Utilities: Cancel"},
        {27, u"83", u"Utilities: Enter"},
        {28, u"84", u"Marker"},
        {29, u"85", u"Nudge"},
        {30, u"86", u"Cycle"},
        {31, u"87", u"Drop"},
        {32, u"88", u"Replace"},
        {33, u"89", u"Click"},
        {34, u"90", u"Solo"},
    };
    return rows;
}

// A running surface with one master unit.
class CommandKeysTest : public ::testing::Test {
protected:
    // The host kind defaults to 1, whose defaults the fixture's tests depend on, such as Trim
    // running cmd.edit.undo. TakeCalls after Start drops the start-up calls, so each test counts
    // only the calls it causes.
    explicit CommandKeysTest(std::uint32_t hostKind = 1) : rig(hostKind), master(rig.AddUnit(kModelMackieControl)) {
        rig.Start();
        rig.Host().TakeCalls();
    }

    // Checks both leak signals: no host string the plug-in made is still live, and the host
    // recorded no misuse. misuses.front() is streamed only when the expectation fails, so it never
    // reads an empty vector.
    void ExpectNothingLeft() {
        EXPECT_EQ(0u, rig.Host().LiveStrings()) << "host strings left behind";
        const std::vector<std::string> misuses = rig.Host().Misuses();
        EXPECT_TRUE(misuses.empty()) << misuses.front();
    }

    // Declared before master and keys, so the rig exists when the unit is added and when keys is
    // bound to it.
    Rig rig;
    EmulatedUnit& master;
    CommandKeys keys{rig};
};

TEST_F(CommandKeysTest, EveryKeyIsListedInTableOrderWithItsIdAndName) {
    ASSERT_EQ(35u, keys.Count());
    for (const KeyRow& row : AllKeys()) {
        const settingstest::Answer id = keys.Id(row.index);
        EXPECT_EQ(errNone, id.result) << "index " << row.index;
        EXPECT_EQ(U8(row.id), U8(id.text)) << "index " << row.index;
        const settingstest::Answer name = keys.Name(row.id);
        EXPECT_EQ(errNone, name.result) << "id " << U8(row.id);
        EXPECT_EQ(U8(row.name), U8(name.text)) << "id " << U8(row.id);
    }
    ExpectNothingLeft();
}

TEST_F(CommandKeysTest, ButtonIdOutsideTheTableOrWithoutAnOutArgumentIsABadParameter) {
    // 35 is one past the last index, and 0xFFFFFFFF checks that the index does not wrap around
    // into the table.
    for (std::uint32_t index : {35u, 36u, 0xFFFFFFFFu})
        EXPECT_EQ(errBadParameter, keys.Id(index).result) << "index " << index;
    EXPECT_EQ(errBadParameter, rig.Plugin().CommandSuite()->GetButtonId(rig.Surface().command, 0, nullptr));
    // A host that cannot make the string gets its own code back.
    rig.Host().Strings().FailMakeAfter(0, kHostRefuses);
    EXPECT_EQ(kHostRefuses, keys.Id(0).result);
    rig.Host().Strings().ClearFailures();
    ExpectNothingLeft();
}

// Ids are unsigned decimal numbers of at most 32 bits naming a key of the table; anything else
// names no key, for every operation, and changes nothing.
TEST_F(CommandKeysTest, TextThatNamesNoKeyIsABadParameterEverywhereAndChangesNothing) {
    // The list covers null, empty text, ids outside the table, spaces, signs, suffixes, hex,
    // full-width digits, and numbers that would match 76 only after truncation to 32 or 64 bits.
    // The forty nines overflow any integer type.
    const std::vector<Arg> notKeys = {
        std::nullopt,  u"",          u"91",         u"49",  u"0",   u"abc", u"7 6", u" 76", u"76 ",
        u"-76",        u"+76",       u"76x",        u"0x4C", u"７６", u"4294967372" /* 2^32 + 76 */,
        u"18446744073709551692" /* 2^64 + 76 */, std::u16string(40, u'9'),
    };
    for (const Arg& id : notKeys) {
        // Quotes the text for failure messages, or shows null when the argument is absent.
        const std::string shown = id ? "\"" + U8(*id) + "\"" : "null";
        EXPECT_EQ(errBadParameter, keys.Name(id).result) << shown;
        // Both a real assignment and a clearing one must be refused for text that names no key.
        EXPECT_EQ(errBadParameter, keys.Set(id, u"global", u"cmd.edit.cut")) << shown;
        EXPECT_EQ(errBadParameter, keys.Set(id, std::nullopt, std::nullopt)) << shown;
        const AssignmentAnswer got = keys.Get(id);
        EXPECT_EQ(errBadParameter, got.result) << shown << ": " << Describe(got);
    }
    // The defaults of host kind 1 are untouched.
    const AssignmentAnswer trim = keys.Get(u"76");
    EXPECT_EQ(errNone, trim.result);
    EXPECT_EQ(u"global", trim.context.value_or(u"?"));
    EXPECT_EQ(u"cmd.edit.undo", trim.command.value_or(u"?"));
    // None of the refused calls reached the host's command runner.
    EXPECT_TRUE(rig.Session().CommandsRun().empty());
    ExpectNothingLeft();
}

TEST_F(CommandKeysTest, LeadingZerosStillNameTheKey) {
    // "076" and "0050" parse to 76 and 50. Setting under one spelling and reading under another
    // proves that both reach the same key.
    EXPECT_EQ(u"Automation: Trim", keys.Name(u"076").text);
    EXPECT_EQ(errNone, keys.Set(u"0050", std::nullopt, u"Edit.Undo"));
    EXPECT_EQ(u"Edit.Undo", keys.Get(u"50").command.value_or(u"?"));
    ExpectNothingLeft();
}

TEST_F(CommandKeysTest, SettingStoresTheCommandWithItsContextOrAnEmptyOne) {
    EXPECT_EQ(errNone, keys.Set(u"50", u"timeline", u"cmd.marker.add"));
    AssignmentAnswer flip = keys.Get(u"50");
    EXPECT_EQ(errNone, flip.result);
    EXPECT_EQ(u"timeline", flip.context.value_or(u"?"));
    EXPECT_EQ(u"cmd.marker.add", flip.command.value_or(u"?"));

    // A null context is stored as an empty one, and handed back as an empty host string.
    EXPECT_EQ(errNone, keys.Set(u"50", std::nullopt, u"Edit.Undo"));
    flip = keys.Get(u"50");
    EXPECT_EQ(errNone, flip.result) << Describe(flip);
    ASSERT_TRUE(flip.context.has_value()) << "an empty context is still a string";
    EXPECT_EQ(u"", *flip.context);
    EXPECT_EQ(u"Edit.Undo", flip.command.value_or(u"?"));

    // Without a context out argument only the command is made.
    flip = keys.Get(u"50", false);
    EXPECT_EQ(errNone, flip.result);
    EXPECT_FALSE(flip.context.has_value());
    EXPECT_EQ(u"Edit.Undo", flip.command.value_or(u"?"));
    ExpectNothingLeft();
}

TEST_F(CommandKeysTest, ANullOrEmptyCommandLeavesTheKeyUnassigned) {
    // Assigns first, so that the clear that follows is seen to remove something.
    EXPECT_EQ(errNone, keys.Set(u"50", u"global", u"cmd.edit.cut"));
    EXPECT_EQ(errNone, keys.Set(u"50", u"global", std::nullopt));
    EXPECT_EQ(errBadParameter, keys.Get(u"50").result) << "Flip unassigned";
    // A default goes the same way.
    EXPECT_EQ(errNone, keys.Set(u"86", std::nullopt, std::nullopt));
    EXPECT_EQ(errBadParameter, keys.Get(u"86").result) << "Cycle unassigned";
    // An empty command names no command: the key is unassigned, not assigned "".
    EXPECT_EQ(errNone, keys.Set(u"76", u"global", u""));
    const AssignmentAnswer trim = keys.Get(u"76");
    EXPECT_EQ(errBadParameter, trim.result) << Describe(trim);
    // With Trim unassigned, a press must record no command-suite op 3 call, which is the call an
    // assigned key's press makes.
    master.Click(note::kTrim);
    EXPECT_EQ(0u, rig.Host().CountCalls("command", 3)) << rig.Host().CallsText();
    ExpectNothingLeft();
}

// A null handle is the host's "no string": never read through the String suite.
TEST_F(CommandKeysTest, ANullHandleIsNoStringAtAll) {
    const auto* suite = rig.Plugin().CommandSuite();
    const OrvexCommandHandle handle = rig.Surface().command;
    // none is a null host string passed by address. As an id it is refused, as a context it stores
    // an empty one, and as a command it leaves the key unassigned.
    OrvexString none = nullptr;
    OrvexString out = nullptr;
    EXPECT_EQ(errBadParameter, suite->GetButtonName(handle, &none, &out));
    EXPECT_EQ(errBadParameter, suite->GetAssignment(handle, &none, nullptr, &out));
    // GetAssignment refused before making anything, so out stays null.
    EXPECT_EQ(nullptr, out);

    OrvexString flip = rig.Host().MakeString(u"50");
    OrvexString command = rig.Host().MakeString(u"cmd.flip");
    OrvexString context = rig.Host().MakeString(u"global");
    EXPECT_EQ(errBadParameter, suite->SetAssignment(handle, &none, &context, &command));
    EXPECT_EQ(errNone, suite->SetAssignment(handle, &flip, &none, &command));
    AssignmentAnswer got = keys.Get(u"50");
    EXPECT_EQ(u"", got.context.value_or(u"?")) << Describe(got);
    EXPECT_EQ(u"cmd.flip", got.command.value_or(u"?")) << Describe(got);
    EXPECT_EQ(errNone, suite->SetAssignment(handle, &flip, &context, &none));
    EXPECT_EQ(errBadParameter, keys.Get(u"50").result) << "no command: unassigned";
    // The strings this test made are its own to dispose, so that ExpectNothingLeft counts none.
    for (OrvexString s : {flip, command, context}) rig.Host().Strings().Dispose(s);
    ExpectNothingLeft();
}

TEST_F(CommandKeysTest, AStringTheHostCannotReadIsRefusedAndChangesNothing) {
    const auto* suite = rig.Plugin().CommandSuite();
    const OrvexCommandHandle handle = rig.Surface().command;
    OrvexString trim = rig.Host().MakeString(u"76");
    OrvexString good = rig.Host().MakeString(u"cmd.other");
    OrvexString gone = rig.Host().MakeString(u"cmd.gone");
    rig.Host().Strings().Dispose(gone);   // the host no longer knows it; reading it fails

    // Both a disposed command and a disposed context make SetAssignment fail. The Get that follows
    // shows that Trim's default context and command survived both attempts.
    EXPECT_NE(errNone, suite->SetAssignment(handle, &trim, nullptr, &gone));
    EXPECT_NE(errNone, suite->SetAssignment(handle, &trim, &gone, &good));
    const AssignmentAnswer got = keys.Get(u"76");
    EXPECT_EQ(u"global", got.context.value_or(u"?")) << Describe(got);
    EXPECT_EQ(u"cmd.edit.undo", got.command.value_or(u"?")) << Describe(got);
    rig.Host().Strings().Dispose(trim);
    rig.Host().Strings().Dispose(good);
    rig.Host().ClearMisuses();   // the unknown handle was ours
    ExpectNothingLeft();
}

TEST_F(CommandKeysTest, ReadingNeedsACommandOutArgumentAndAnAssignment) {
    const auto* suite = rig.Plugin().CommandSuite();
    OrvexString id = rig.Host().MakeString(u"76");
    OrvexString context = nullptr;
    // With a null command out pointer the call is refused even though a context out pointer is
    // given.
    EXPECT_EQ(errBadParameter, suite->GetAssignment(rig.Surface().command, &id, &context, nullptr));
    EXPECT_EQ(nullptr, context) << "nothing made";
    rig.Host().Strings().Dispose(id);
    // Nudge has no default.
    EXPECT_EQ(errBadParameter, keys.Get(u"85").result);
    ExpectNothingLeft();
}

TEST_F(CommandKeysTest, AContextMadeBeforeTheCommandFailsIsDisposedAgain) {
    rig.Host().Strings().FailMakeAfter(1, kHostRefuses);   // the context succeeds, the command does not
    AssignmentAnswer trim = keys.Get(u"76");
    // The context made first is disposed again, so neither value comes back and no live string
    // remains.
    EXPECT_EQ(kHostRefuses, trim.result) << Describe(trim);
    EXPECT_FALSE(trim.context.has_value());
    EXPECT_FALSE(trim.command.has_value());
    ExpectNothingLeft();

    rig.Host().Strings().FailMakeAfter(0, kHostRefuses);   // the context fails
    trim = keys.Get(u"76");
    EXPECT_EQ(kHostRefuses, trim.result) << Describe(trim);
    EXPECT_FALSE(trim.command.has_value());
    rig.Host().Strings().ClearFailures();
    EXPECT_EQ(errNone, keys.Get(u"76").result) << "the assignment itself is still there";
    ExpectNothingLeft();
}

// With only an extender, the command interface lists zero keys and refuses every key operation,
// yet the assignments made when the surface was built are kept until a master is configured.
TEST(CommandKeysWithoutMaster, ExtendersAloneOfferNoKeysButKeepTheAssignments) {
    Rig rig(1);
    EmulatedUnit& extender = rig.AddUnit(kModelMackieControlXT);
    rig.Start();
    CommandKeys keys(rig);
    // A sentinel that must be overwritten with 0.
    std::uint32_t count = 0xDEAD;
    EXPECT_EQ(errNone, keys.Count(count));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(errBadParameter, keys.Id(0).result);
    EXPECT_EQ(errBadParameter, keys.Name(u"50").result);
    EXPECT_EQ(errBadParameter, keys.Set(u"76", std::nullopt, u"Edit.Undo"));
    EXPECT_EQ(errBadParameter, keys.Get(u"76").result);
    // Cycle pressed on the extender must run nothing.
    extender.Click(note::kCycle);
    EXPECT_EQ(0u, rig.Host().CountCalls("command", 3)) << rig.Host().CallsText();

    // With a master configured again, the defaults made at construction are all there.
    EmulatedUnit& master = rig.AddUnit(kModelMackieControl);
    // Reconfigures the same instance with the master alone; the keys object built earlier now
    // answers 35 and reads Trim's default.
    ASSERT_EQ(errNone, rig.Plugin().SetSettingsText(rig.Instance(), Rig::PortSettings({&master})));
    EXPECT_EQ(35u, keys.Count());
    EXPECT_EQ(u"cmd.edit.undo", keys.Get(u"76").command.value_or(u"?"));
    EXPECT_EQ(0u, rig.Host().LiveStrings());
}

// ---- defaults -------------------------------------------------------------------------------

struct Default {
    // The expected default for one key: its context, which is empty under host kind 0, and its
    // command id.
    std::u16string context;
    std::u16string command;
};

// Host kind 1 pairs its commands with contexts. Kind 0 leaves the contexts empty and also gives
// SMPTE/Beats a default. Any other kind, such as 2, expects no default for any key.
std::map<std::u16string, Default> DefaultsOf(std::uint32_t hostKind) {
    if (hostKind == 1)
        return {{u"76", {u"global", u"cmd.edit.undo"}},
                {u"79", {u"global", u"cmd.edit.redo"}},
                {u"83", {u"global", u"uif.window.Audio Mixers"}},
                {u"84", {u"timeline", u"cmd.marker.setclipmarker"}},
                {u"86", {u"source.monitor", u"cmd.monitor.loop"}},
                {u"87", {u"global", u"cmd.common.setin"}},
                {u"88", {u"global", u"cmd.common.setout"}},
                {u"89", {u"global", u"cmd.goto.in"}},
                {u"90", {u"global", u"cmd.goto.out"}}};
    if (hostKind == 0)
        return {{u"53", {u"", u"View.NextTimeDisplayFormat"}},
                {u"76", {u"", u"Edit.Undo"}},
                {u"79", {u"", u"Edit.Redo"}},
                {u"83", {u"", u"Window.Mixer"}},
                {u"84", {u"", u"Edit.AddCueMarker"}},
                {u"86", {u"", u"Transport.ToggleLooping"}},
                {u"87", {u"", u"Edit.SetInPointToCTI"}},
                {u"88", {u"", u"Edit.SetOutPointToCTI"}},
                {u"89", {u"", u"Transport.MoveCTIToBeginning"}},
                {u"90", {u"", u"Transport.MoveCTIToEnd"}}};
    return {};
}

class DefaultAssignments : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(DefaultAssignments, EveryKeyStartsWithTheDefaultOfItsHostKindOrNone) {
    Rig rig(GetParam());
    rig.AddUnit(kModelMackieControl);
    rig.Start();
    CommandKeys keys(rig);
    const std::map<std::u16string, Default> defaults = DefaultsOf(GetParam());
    for (const KeyRow& row : AllKeys()) {
        const AssignmentAnswer got = keys.Get(row.id);
        const auto it = defaults.find(row.id);
        // A key missing from the map must read as unassigned, which Get reports as
        // errBadParameter.
        if (it == defaults.end()) {
            EXPECT_EQ(errBadParameter, got.result) << U8(row.name) << ": " << Describe(got);
            continue;
        }
        EXPECT_EQ(errNone, got.result) << U8(row.name);
        EXPECT_EQ(U8(it->second.context), U8(got.context.value_or(u"?"))) << U8(row.name);
        EXPECT_EQ(U8(it->second.command), U8(got.command.value_or(u"?"))) << U8(row.name);
    }
    EXPECT_EQ(0u, rig.Host().LiveStrings());
}

// Kind 2 reaches the empty map in DefaultsOf, so under it every key must come back unassigned.
INSTANTIATE_TEST_SUITE_P(HostKinds, DefaultAssignments, ::testing::Values(0u, 1u, 2u),
                         [](const auto& info) { return "HostKind" + std::to_string(info.param); });

// ---- presses --------------------------------------------------------------------------------

struct PressCase {
    std::string label;
    std::uint32_t hostKind;
    // The note number pressed and released on the master.
    std::uint8_t key;
    std::optional<std::pair<std::string, std::string>> runs;   // quoted context and command
};

class AssignedKeyPress : public ::testing::TestWithParam<PressCase> {};

TEST_P(AssignedKeyPress, RunsTheAssignedCommandOnPressAndNothingOnRelease) {
    const PressCase& c = GetParam();
    Rig rig(c.hostKind);
    EmulatedUnit& master = rig.AddUnit(kModelMackieControl);
    rig.Start();
    // Drops the start-up calls, so the press is the first call recorded.
    rig.Host().TakeCalls();

    master.Press(c.key);
    const std::vector<hostsim::Call> pressed = rig.Host().TakeCalls();
    master.Release(c.key);
    const std::vector<hostsim::Call> released = rig.Host().TakeCalls();

    // front() is evaluated only when the expectation fails, that is when released is not empty.
    EXPECT_TRUE(released.empty()) << released.front().ToString();
    if (!c.runs) {
        EXPECT_TRUE(pressed.empty()) << pressed.front().ToString();
    } else {
        // An assigned key makes exactly one host call, command-suite op 3, whose context and
        // command arguments are recorded as quoted strings.
        ASSERT_EQ(1u, pressed.size()) << rig.Host().CallsText();
        EXPECT_EQ("command", pressed[0].suite);
        EXPECT_EQ(3, pressed[0].op) << pressed[0].ToString();
        EXPECT_EQ(c.runs->first, pressed[0].Arg("context"));
        EXPECT_EQ(c.runs->second, pressed[0].Arg("command"));
    }
    EXPECT_EQ(0u, rig.Host().LiveStrings()) << "both strings disposed after the call";
    EXPECT_TRUE(rig.Host().Misuses().empty());
}

// The cases cover Cycle's default under both kinds, a key that has a default only under kind 0, a
// key with no default at all, and kind 2, under which Cycle has none.
INSTANTIATE_TEST_SUITE_P(
    Keys, AssignedKeyPress,
    ::testing::Values(
        PressCase{"CycleUnderHostKind1", 1, note::kCycle, {{"\"source.monitor\"", "\"cmd.monitor.loop\""}}},
        PressCase{"CycleUnderHostKind0", 0, note::kCycle, {{"\"\"", "\"Transport.ToggleLooping\""}}},
        PressCase{"SmpteBeatsUnderHostKind0", 0, note::kSmpteBeats, {{"\"\"", "\"View.NextTimeDisplayFormat\""}}},
        PressCase{"SmpteBeatsUnderHostKind1", 1, note::kSmpteBeats, std::nullopt},
        PressCase{"NudgeHasNoDefault", 1, note::kNudge, std::nullopt},
        PressCase{"CycleUnderHostKind2", 2, note::kCycle, std::nullopt}),
    [](const auto& info) { return info.param.label; });

TEST_F(CommandKeysTest, APressRunsWhatTheHostAssignedLast) {
    // Nudge has no default, so the one recorded run can only come from this assignment.
    ASSERT_EQ(errNone, keys.Set(u"85", u"timeline", u"cmd.nudge.right"));
    master.Click(note::kNudge);
    const std::vector<hostsim::Session::CommandRun> runs = rig.Session().CommandsRun();
    ASSERT_EQ(1u, runs.size()) << rig.Host().CallsText();
    EXPECT_EQ(u"timeline", runs[0].context);
    EXPECT_EQ(u"cmd.nudge.right", runs[0].commandId);
    ExpectNothingLeft();
}

TEST_F(CommandKeysTest, APressWhoseStringsCannotBeMadeRunsNothingAndLeavesNoString) {
    // Fails the first or the second string that the press makes. Either way nothing may run, and
    // any string already made must be disposed.
    for (std::size_t successes : {0u, 1u}) {
        rig.Host().Strings().FailMakeAfter(successes, kHostRefuses);
        master.Click(note::kCycle);
        EXPECT_EQ(0u, rig.Host().CountCalls("command", 3)) << "after " << successes << " made";
        ExpectNothingLeft();
    }
    // After the failures are cleared the same key runs once, which shows that the failed presses
    // left its assignment in place.
    rig.Host().Strings().ClearFailures();
    master.Click(note::kCycle);
    EXPECT_EQ(1u, rig.Host().CountCalls("command", 3));
}

TEST(CommandKeysWithoutCommandSuite, APressDoesNothingWhenTheHostOffersNoCommandSuite) {
    Rig rig(1);
    // Without the host's command suite a press calls nothing and makes no string, yet a fresh
    // CommandKeys still reads Cycle's kind-1 default.
    rig.Host().SetSuiteAbsent("ORVEXSDK ControlSurfaceHost Command Suite");
    EmulatedUnit& master = rig.AddUnit(kModelMackieControl);
    rig.Start();
    master.Click(note::kCycle);
    EXPECT_EQ(0u, rig.Host().CountCalls("command", 3));
    EXPECT_EQ(0u, rig.Host().LiveStrings());
    EXPECT_EQ(u"cmd.monitor.loop", CommandKeys(rig).Get(u"86").command.value_or(u"?"))
        << "the keys are still listed and read";
}

} // namespace
