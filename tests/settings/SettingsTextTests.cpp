// Settings persistence end to end: the text the host stores (GetSettings), the text it gives
// back (SetSettings) and what the running surface makes of it: its unit chain and the
// assignments of its keys.
#include <gtest/gtest.h>

#include "MackieNotes.h"
#include "ProtocolNames.h"
#include "Rig.h"
#include "SettingsTestSupport.h"
#include "vekcore/Strings.h"

namespace {

using namespace mackietest::names;
using mackietest::EmulatedUnit;
using mackietest::Rig;
using settingstest::AssignmentAnswer;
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

UTF16String Wide(const std::u16string& text) { return UTF16String(text.begin(), text.end()); }

// Builds an assignments list of string values under keys such as "76_command" and "50_context", in
// the order given.
PropList Assignments(const std::vector<std::pair<std::string, std::u16string>>& keys) {
    PropList list;
    for (const auto& [key, value] : keys) list.SetUTF16String(key.c_str(), Wide(value));
    return list;
}

std::u16string SettingsText(Rig& rig) {
    const hostsim::StringResult got = rig.Plugin().GetSettingsText(rig.Instance());
    EXPECT_EQ(errNone, got.result);
    return got.text;
}

// Null when the settings hold no ButtonAssignments list.
const PropList* ButtonAssignmentsOf(const PropList& settings) { return settings.GetList("ButtonAssignments"); }

// What the host does for a new instance with stored settings: SetSettings, CreateSurface, then
// it tells the surface its state.
void StartWith(Rig& rig, const PropList& settings) {
    ASSERT_EQ(errNone, rig.Plugin().SetSettingsText(rig.Instance(), Text(settings)));
    rig.CreateSurface();
    rig.Host().QueueCurrentState();
    rig.Pump();
    rig.Tick();   // the units announced themselves: this tick paints them
}

std::uint32_t ChannelCount(Rig& rig) {
    // A sentinel that shows if GetChannelCount returns without writing.
    std::uint32_t count = 0xDEAD;
    EXPECT_EQ(errNone, rig.Plugin().MixerSuite()->GetChannelCount(rig.Surface().mixer, &count));
    return count;
}

// The host channel that strip 0 of `unit` stands for: its select key selects that channel's track.
OrvexTrackId TrackSelectedFrom(Rig& rig, EmulatedUnit& unit) {
    // Pressing Select on the unit's first strip makes the session select the track behind that
    // strip.
    unit.Click(StripNote(note::kSelect, 0));
    return rig.Session().SelectedTrack();
}

// Wraps the list under the key "list" so the settings writer can print it in failure messages.
std::string ShowList(const PropList& list) {
    PropList wrapper;
    wrapper.SetList("list", list);
    return U8(Text(wrapper));
}

// ---- round trip ---------------------------------------------------------------------------

TEST(SettingsRoundTrip, AMasterWithOneExtenderAndTrimAssignedReadsBackIdenticallyAndReconfigures) {
    Rig rig(2);   // no defaults: Trim is the only assignment
    EmulatedUnit& master = rig.AddUnit(kModelMackieControl);
    EmulatedUnit& extender = rig.AddUnit(kModelMackieControlXT);
    rig.Start();
    CommandKeys keys(rig);
    // An absent context, so the written text should hold no 76_context key.
    ASSERT_EQ(errNone, keys.Set(u"76", std::nullopt, u"Edit.Undo"));

    const std::u16string text = SettingsText(rig);
    // Expected: count 2, one list per unit with its devtype and ports, and Trim's command as the
    // only assignment.
    const PropList expected =
        Settings(PortConfiguration(2, {{"dev0", UnitList(master, 20)}, {"dev1", UnitList(extender, 21)}}),
                 Assignments({{"76_command", u"Edit.Undo"}}));
    EXPECT_TRUE(Parse(text) == expected) << "got:\n" << U8(text) << "expected:\n" << U8(Text(expected));

    // Drained so the counts below see only what setting the text sends.
    master.TakeReceived();
    extender.TakeReceived();
    // Setting the text on a running surface rebuilds the chain and reapplies the assignments.
    ASSERT_EQ(errNone, rig.Plugin().SetSettingsText(rig.Instance(), text));
    // The chain was built anew: each unit is greeted again on its new port.
    EXPECT_EQ(1u, IdentityRequests(master.TakeReceived()));
    EXPECT_EQ(1u, IdentityRequests(extender.TakeReceived()));
    // Two units of eight strips.
    EXPECT_EQ(16u, ChannelCount(rig));
    const AssignmentAnswer trim = keys.Get(u"76");
    // A key stored without a context reads back as an empty context string, not as a missing one.
    EXPECT_EQ(u"", trim.context.value_or(u"?")) << Describe(trim);
    EXPECT_EQ(u"Edit.Undo", trim.command.value_or(u"?")) << Describe(trim);

    EXPECT_EQ(U8(text), U8(SettingsText(rig))) << "the text reads back identically";
    EXPECT_EQ(0u, rig.Host().LiveStrings());
    EXPECT_TRUE(rig.Host().Misuses().empty());
}

TEST(SettingsRoundTrip, DefaultsAreStoredAsKeysContextsOnlyWhenNotEmpty) {
    // Kind 1 stores 18 default keys, including 86_context with source.monitor; kind 0 stores 10
    // and leaves 86's empty context without a key. Both store 86_command, and neither stores a
    // command for key 85.
    for (std::uint32_t hostKind : {0u, 1u}) {
        Rig rig(hostKind);
        rig.AddUnit(kModelMackieControl);
        rig.Start();
        const PropList settings = Parse(SettingsText(rig));
        const PropList* assignments = ButtonAssignmentsOf(settings);
        ASSERT_NE(nullptr, assignments) << "host kind " << hostKind;
        UTF16String value;
        if (hostKind == 1) {
            EXPECT_EQ(18u, assignments->Size()) << ShowList(*assignments);
            EXPECT_TRUE(assignments->GetUTF16String("86_context", value));
            EXPECT_EQ(Wide(u"source.monitor"), value);
        } else {
            EXPECT_EQ(10u, assignments->Size()) << ShowList(*assignments);
            EXPECT_FALSE(assignments->HasKey("86_context")) << "an empty context has no key";
        }
        EXPECT_TRUE(assignments->GetUTF16String("86_command", value));
        EXPECT_FALSE(assignments->HasKey("85_command"));
    }
}

TEST(SettingsRoundTrip, ClearingAnAssignmentRemovesBothKeysAtTheNextGetSettings) {
    Rig rig(1);
    rig.AddUnit(kModelMackieControl);
    rig.Start();
    CommandKeys keys(rig);
    PropList before = Parse(SettingsText(rig));
    ASSERT_TRUE(ButtonAssignmentsOf(before)->HasKey("86_context"));
    ASSERT_TRUE(ButtonAssignmentsOf(before)->HasKey("86_command"));

    // Absent context and command clear key 86, so both its keys go.
    ASSERT_EQ(errNone, keys.Set(u"86", std::nullopt, std::nullopt));
    ASSERT_EQ(errNone, keys.Set(u"76", std::nullopt, u"Edit.Undo"));   // the context goes, the command stays
    const PropList after = Parse(SettingsText(rig));
    const PropList* assignments = ButtonAssignmentsOf(after);
    ASSERT_NE(nullptr, assignments);
    EXPECT_FALSE(assignments->HasKey("86_context")) << ShowList(*assignments);
    EXPECT_FALSE(assignments->HasKey("86_command")) << ShowList(*assignments);
    EXPECT_FALSE(assignments->HasKey("76_context")) << ShowList(*assignments);
    UTF16String command;
    EXPECT_TRUE(assignments->GetUTF16String("76_command", command));
    EXPECT_EQ(Wide(u"Edit.Undo"), command);
}

// ---- assignments from the text ------------------------------------------------------------

TEST(SettingsAssignments, StoredAssignmentsReplaceEveryKeyOfTheRunningSurface) {
    // The stored list holds only key 50, so every other key loses its default.
    Rig rig(1);
    EmulatedUnit& master = rig.AddUnit(kModelMackieControl);
    rig.Start();
    CommandKeys keys(rig);
    const PropList ports = PortConfiguration(1, {{"dev0", UnitList(master, kModelMackieControl)}});
    ASSERT_EQ(errNone, rig.Plugin().SetSettingsText(
                           rig.Instance(),
                           Text(Settings(ports, Assignments({{"50_context", u"timeline"}, {"50_command", u"cmd.x"}})))));

    const AssignmentAnswer flip = keys.Get(u"50");
    EXPECT_EQ(u"timeline", flip.context.value_or(u"?")) << Describe(flip);
    EXPECT_EQ(u"cmd.x", flip.command.value_or(u"?")) << Describe(flip);
    // A key without a stored command ends up unassigned, default or not.
    EXPECT_EQ(errBadParameter, keys.Get(u"76").result);
    EXPECT_EQ(errBadParameter, keys.Get(u"86").result);
    // Flip is the key read as 50 above; pressing it runs the stored command exactly once.
    master.Click(note::kFlip);
    const auto runs = rig.Session().CommandsRun();
    ASSERT_EQ(1u, runs.size()) << rig.Host().CallsText();
    EXPECT_EQ(u"cmd.x", runs[0].commandId);
}

TEST(SettingsAssignments, TextWithoutAssignmentsLeavesTheCurrentOnesAlone) {
    Rig rig(1);
    EmulatedUnit& master = rig.AddUnit(kModelMackieControl);
    rig.Start();
    CommandKeys keys(rig);
    ASSERT_EQ(errNone, keys.Set(u"85", u"timeline", u"cmd.nudge"));
    // PortSettings holds no assignments, so key 85's change and Trim's default both survive.
    ASSERT_EQ(errNone, rig.Plugin().SetSettingsText(rig.Instance(), Rig::PortSettings({&master})));
    EXPECT_EQ(u"cmd.nudge", keys.Get(u"85").command.value_or(u"?"));
    EXPECT_EQ(u"cmd.edit.undo", keys.Get(u"76").command.value_or(u"?"));
}

TEST(SettingsAssignments, ExtendersAloneNeitherWriteNorApplyButtonKeys) {
    Rig rig(1);
    EmulatedUnit& extender = rig.AddUnit(kModelMackieControlXT);
    EmulatedUnit& master = rig.AddUnit(kModelMackieControl);
    const PropList stored = Assignments({{"76_command", u"cmd.stored"}, {"50_command", u"cmd.flip"}});
    // The chain is just an extender, so no key table exists and there is nowhere to apply the
    // stored keys.
    StartWith(rig, Settings(PortConfiguration(1, {{"dev0", UnitList(extender, kModelMackieControlXT)}}), stored));
    CommandKeys keys(rig);
    EXPECT_EQ(0u, keys.Count());

    // The stored keys stay exactly as they were: nothing written, nothing removed.
    const PropList written = Parse(SettingsText(rig));
    ASSERT_NE(nullptr, ButtonAssignmentsOf(written));
    EXPECT_TRUE(*ButtonAssignmentsOf(written) == stored) << ShowList(*ButtonAssignmentsOf(written));

    // And none was applied: with a master, the defaults made at construction are still there.
    ASSERT_EQ(errNone, rig.Plugin().SetSettingsText(rig.Instance(), Rig::PortSettings({&master})));
    EXPECT_EQ(u"cmd.edit.undo", keys.Get(u"76").command.value_or(u"?"));
    EXPECT_EQ(errBadParameter, keys.Get(u"50").result);
}

TEST(SettingsAssignments, ExtendersAloneWriteNoButtonKeysOfTheirOwn) {
    Rig rig(1);
    rig.AddUnit(kModelMackieControlXT);
    rig.Start();
    const PropList written = Parse(SettingsText(rig));
    const PropList* assignments = ButtonAssignmentsOf(written);
    // Passes whether the list is missing or present but empty.
    EXPECT_TRUE(assignments == nullptr || assignments->Empty()) << ShowList(*assignments);
}

// ---- before and without a surface -----------------------------------------------------------

TEST(SettingsWithoutSurface, TheTextIsTheOneLastSetWithNothingAdded) {
    Rig rig(1);
    // Before any text is set, the settings are an empty list.
    const PropList fresh = Parse(SettingsText(rig));
    EXPECT_TRUE(fresh.Empty()) << ShowList(fresh);

    EmulatedUnit& master = rig.AddUnit(kModelMackieControl);
    const std::u16string text = Rig::PortSettings({&master});
    ASSERT_EQ(errNone, rig.Plugin().SetSettingsText(rig.Instance(), text));
    // Without a surface, GetSettings adds no assignments list to the text.
    EXPECT_EQ(U8(text), U8(SettingsText(rig))) << "no assignments list of its own";
}

TEST(SettingsWithoutSurface, TextSetBeforeCreateSurfaceIsKeptAndAppliedPortsFirstThenAssignments) {
    Rig rig(1);
    EmulatedUnit& master = rig.AddUnit(kModelMackieControl);
    const std::u16string text = Text(Settings(PortConfiguration(1, {{"dev0", UnitList(master, kModelMackieControl)}}),
                                              Assignments({{"50_command", u"cmd.flip"}})));
    ASSERT_EQ(errNone, rig.Plugin().SetSettingsText(rig.Instance(), text));
    // Without a surface no port is opened, so the master has received nothing.
    EXPECT_EQ(0u, master.ReceivedCount()) << "no surface yet: the text only fills the settings";
    EXPECT_EQ(U8(text), U8(SettingsText(rig))) << "the text as last set";

    rig.CreateSurface();
    EXPECT_EQ(1u, IdentityRequests(master.TakeReceived()));
    CommandKeys keys(rig);
    // The assignments were applied once the master's key table existed.
    EXPECT_EQ(u"cmd.flip", keys.Get(u"50").command.value_or(u"?"));
    // Applying the stored list replaced every key, so Trim lost its default.
    EXPECT_EQ(errBadParameter, keys.Get(u"76").result) << "Trim's default replaced by no assignment";
}

TEST(SettingsWithoutSurface, AfterTheSurfaceIsGoneTheTextIsTheLastOneWritten) {
    Rig rig(1);
    rig.AddUnit(kModelMackieControl);
    rig.Start();
    ASSERT_EQ(errNone, CommandKeys(rig).Set(u"85", std::nullopt, u"cmd.nudge"));
    // The last GetSettings while the surface runs.
    const std::u16string whileRunning = SettingsText(rig);
    // This change has no GetSettings after it before the surface goes, so the later text must not
    // show cmd.later.
    ASSERT_EQ(errNone, CommandKeys(rig).Set(u"85", std::nullopt, u"cmd.later"));
    ASSERT_EQ(errNone, rig.Plugin().DisposeSurface(rig.Instance()));
    EXPECT_EQ(U8(whileRunning), U8(SettingsText(rig)));
}

// ---- the unit chain from the text -----------------------------------------------------------

TEST(SettingsPorts, MissingUnitListsAreSkippedAndTheRestKeepTheirOrder) {
    // dev1 is missing under count 3; dev0 and dev2 become the first and second units.
    Rig rig(1);
    const std::vector<OrvexTrackId> tracks = rig.AddTracks(24);
    EmulatedUnit& master = rig.AddUnit(kModelMackieControl);
    EmulatedUnit& skipped = rig.AddUnit(kModelMackieControlXT);
    EmulatedUnit& third = rig.AddUnit(kModelMackieControlXT);
    StartWith(rig, Settings(PortConfiguration(3, {{"dev0", UnitList(master, kModelMackieControl)},
                                                  {"dev2", UnitList(third, kModelMackieControlXT)}})));

    EXPECT_EQ(16u, ChannelCount(rig));
    EXPECT_EQ(1u, IdentityRequests(master.TakeReceived()));
    EXPECT_EQ(1u, IdentityRequests(third.TakeReceived()));
    EXPECT_EQ(0u, skipped.ReceivedCount());
    EXPECT_EQ(tracks[0], TrackSelectedFrom(rig, master));
    // The unit from dev2 is the second one built, so its strips start at track 8.
    EXPECT_EQ(tracks[8], TrackSelectedFrom(rig, third));
}

TEST(SettingsPorts, ListsBeyondTheCountFromALongerChainStayInTheTextAndAreIgnored) {
    Rig rig(1);
    EmulatedUnit& master = rig.AddUnit(kModelMackieControl);
    EmulatedUnit& old1 = rig.AddUnit(kModelMackieControlXT);
    EmulatedUnit& old2 = rig.AddUnit(kModelMackieControlXT);
    // Count 1 with lists for a longer chain still present: only dev0 is built.
    const PropList ports = PortConfiguration(
        1, {{"dev0", UnitList(master, kModelMackieControl)},
            {"dev1", UnitList(old1, kModelMackieControlXT)},
            {"dev2", UnitList(old2, kModelMackieControlXT)}});
    StartWith(rig, Settings(ports));

    EXPECT_EQ(8u, ChannelCount(rig));
    EXPECT_EQ(0u, old1.ReceivedCount());
    EXPECT_EQ(0u, old2.ReceivedCount());
    const PropList written = Parse(SettingsText(rig));
    ASSERT_NE(nullptr, written.GetList("PortConfiguration"));
    // The extra lists are written back untouched.
    EXPECT_TRUE(*written.GetList("PortConfiguration") == ports) << ShowList(*written.GetList("PortConfiguration"));
}

struct ModelCase {
    std::string label;
    // The raw devtype stored; an absent value exercises the default.
    std::optional<std::int32_t> devtype;   // none: no "devtype" key
    // The model the surface should treat the unit as, and the unit the rig emulates.
    std::uint8_t model;                    // what the surface makes of it
};

class SettingsModel : public ::testing::TestWithParam<ModelCase> {};

// Only the low eight bits of "devtype" count, and a unit without one is a Mackie Control, as is
// one whose low byte could not stand inside system exclusive (0x80 or more).
TEST_P(SettingsModel, TheUnitTypeComesFromTheLowByteOfDevtype) {
    const ModelCase& c = GetParam();
    Rig rig(1);
    EmulatedUnit& unit = rig.AddUnit(c.model);
    StartWith(rig, Settings(PortConfiguration(1, {{"dev0", UnitList(unit, c.devtype)}})));

    // Only master models get the 35-key table; extenders get none.
    const bool master = c.model == kModelMackieControl || c.model == kModelLogicControl;
    EXPECT_EQ(master ? 35u : 0u, CommandKeys(rig).Count());
    // The model byte is also the device byte of every display message the unit gets.
    std::size_t displayMessages = 0;
    for (const mackietest::Bytes& message : unit.TakeReceived()) {
        if (!message.empty() && message[0] == kSysexStart) {
            // No byte between the sysex start and its last byte may have its top bit set, whatever
            // devtype was stored.
            for (std::size_t i = 1; i + 1 < message.size(); ++i)
                ASSERT_LT(message[i], 0x80) << "a status byte inside system exclusive: " << mackietest::Hex(message);
        }
        // Only messages that start F0 00, are at least 6 bytes long and carry the display command
        // at byte 5 count as display messages.
        if (message.size() < 6 || message[0] != kSysexStart || message[1] != 0x00) continue;
        if (message[5] != sysex::kLcd) continue;
        ++displayMessages;
        EXPECT_EQ(c.model, message[4]) << mackietest::Hex(message);
    }
    // At least one display message must arrive, so the model check above never passes vacuously.
    EXPECT_LT(0u, displayMessages);
}

// 0x114 and -236 (0xFFFFFF14) share the low byte 0x14 and expect a Mackie Control; 0x7FFFFF11
// keeps 0x11 and expects a Logic Control extender. 148 is 0x94 and 0x7FFF leaves 0xFF, both 0x80
// or more, so both fall back to a Mackie Control.
INSTANTIATE_TEST_SUITE_P(Devtypes, SettingsModel,
                         ::testing::Values(ModelCase{"Absent", std::nullopt, kModelMackieControl},
                                           ModelCase{"MackieControl", kModelMackieControl, kModelMackieControl},
                                           ModelCase{"LogicControl", kModelLogicControl, kModelLogicControl},
                                           ModelCase{"Extender", kModelMackieControlXT, kModelMackieControlXT},
                                           ModelCase{"HighBitsOfAMaster", 0x114, kModelMackieControl},
                                           ModelCase{"HighBitsOfAnExtender", 0x7FFFFF11, kModelLogicControlXT},
                                           ModelCase{"Negative", -236 /* 0xFFFFFF14 */, kModelMackieControl},
                                           ModelCase{"LowByteWithItsTopBitSet", 148, kModelMackieControl},
                                           ModelCase{"LowByteFF", 0x7FFF, kModelMackieControl}),
                         [](const auto& info) { return info.param.label; });

} // namespace
