/*
 * Implements the host's side of the Command suite calls for the settings tests. Each call turns
 * its optional arguments into host strings. It passes their addresses to the plug-in, or a null
 * pointer when an argument is absent, and disposes the strings it made once the call returns. Any
 * string the plug-in returns is read and then disposed as the host's, and an unknown handle fails
 * the test. The free functions build settings texts from property lists, written as UTF-8 by
 * vekcore and widened to UTF-16 as the host stores them, and parse them back the same way.
 */
#include "SettingsTestSupport.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "vekcore/Strings.h"

namespace settingstest {

using vekcore::utility::UTF16String;

CommandKeys::CommandKeys(mackietest::Rig& rig) : rig(rig) {}

// An absent argument gives a null handle, which callers turn into a null pointer rather than a
// pointer to null.
OrvexString CommandKeys::Make(const Arg& text) const {
    return text ? rig.Host().MakeString(*text) : nullptr;
}

void CommandKeys::Dispose(OrvexString string) const {
    // The host's Dispose fails when it no longer holds the string; for a string the test made,
    // that means the plug-in disposed it.
    if (string != nullptr && !rig.Host().Strings().Dispose(string))
        ADD_FAILURE() << "the plug-in disposed a string the host lent it";
}

// A null out handle stays nullopt, so "no string made" differs from an empty string; an unknown
// handle fails the test and also yields nullopt.
std::optional<std::u16string> CommandKeys::Take(OrvexString string) const {
    if (string == nullptr) return std::nullopt;
    std::optional<std::u16string> text = rig.Host().Strings().Find(string);
    if (!text) ADD_FAILURE() << "the plug-in handed out a string the host does not know";
    rig.Host().Strings().Dispose(string);
    return text;
}

OrvexErr CommandKeys::Count(std::uint32_t& count) const {
    return rig.Plugin().CommandSuite()->GetButtonCount(rig.Surface().command, &count);
}

std::uint32_t CommandKeys::Count() const {
    // A sentinel that shows if the suite returns without writing the count.
    std::uint32_t count = 0xDEAD;
    EXPECT_EQ(errNone, Count(count));
    return count;
}

Answer CommandKeys::Id(std::uint32_t index) const {
    OrvexString out = nullptr;
    Answer answer;
    answer.result = rig.Plugin().CommandSuite()->GetButtonId(rig.Surface().command, index, &out);
    // No string read back counts as empty text here, unlike in Get.
    answer.text = Take(out).value_or(u"");
    return answer;
}

Answer CommandKeys::Name(const Arg& id) const {
    OrvexString idString = Make(id);
    OrvexString out = nullptr;
    Answer answer;
    // Only the address of a made handle is passed; an absent id passes null, which the plug-in
    // must refuse.
    answer.result =
        rig.Plugin().CommandSuite()->GetButtonName(rig.Surface().command, id ? &idString : nullptr, &out);
    Dispose(idString);
    answer.text = Take(out).value_or(u"");
    return answer;
}

OrvexErr CommandKeys::Set(const Arg& id, const Arg& context, const Arg& command) const {
    OrvexString idString = Make(id);
    OrvexString contextString = Make(context);
    OrvexString commandString = Make(command);
    const OrvexErr result = rig.Plugin().CommandSuite()->SetAssignment(
        rig.Surface().command, id ? &idString : nullptr, context ? &contextString : nullptr,
        command ? &commandString : nullptr);
    // All three arguments are disposed whatever the result, so LiveStrings checks stay at zero.
    Dispose(idString);
    Dispose(contextString);
    Dispose(commandString);
    return result;
}

AssignmentAnswer CommandKeys::Get(const Arg& id, bool askContext) const {
    OrvexString idString = Make(id);
    OrvexString context = nullptr;
    OrvexString command = nullptr;
    AssignmentAnswer answer;
    answer.result = rig.Plugin().CommandSuite()->GetAssignment(rig.Surface().command, id ? &idString : nullptr,
                                                               askContext ? &context : nullptr, &command);
    Dispose(idString);
    answer.context = Take(context);
    answer.command = Take(command);
    return answer;
}

std::string Describe(const AssignmentAnswer& answer) {
    // Absent strings print as none, present ones in quotes, so an empty context differs from a
    // missing one.
    auto text = [](const std::optional<std::u16string>& s) { return s ? "\"" + U8(*s) + "\"" : std::string("none"); };
    return "result " + hostsim::ErrText(answer.result) + ", context " + text(answer.context) + ", command " +
           text(answer.command);
}

// The vekcore writer produces UTF-8; it is widened to UTF-16 and copied into std::u16string for
// the host.
std::u16string Text(const PropList& settings) {
    vekcore::utility::UTF8String text;
    vekcore::proplist::utils::WritePropList(text, settings);
    const UTF16String wide = vekcore::utility::UTF8to16(text);
    return std::u16string(wide.begin(), wide.end());
}

// A text that does not read is recorded as a failure, with the whole text in the message, and the
// list is still returned.
PropList Parse(const std::u16string& text) {
    PropList list;
    const vekcore::utility::UTF8String utf8 = vekcore::utility::UTF16to8(UTF16String(text.begin(), text.end()));
    EXPECT_TRUE(vekcore::proplist::utils::ReadPropList(utf8, list)) << "settings text that does not read:\n"
                                                                    << U8(text);
    return list;
}

PropList UnitList(const mackietest::EmulatedUnit& unit, std::optional<std::int32_t> devtype) {
    PropList list;
    if (devtype) list.SetI32("devtype", *devtype);
    const std::u16string in = unit.InputPortId();
    const std::u16string out = unit.OutputPortId();
    list.SetUTF16String("in", UTF16String(in.begin(), in.end()));
    list.SetUTF16String("out", UTF16String(out.begin(), out.end()));
    return list;
}

PropList PortConfiguration(std::int32_t count, const std::vector<std::pair<std::string, PropList>>& units) {
    PropList ports;
    ports.SetI32("devcnt", count);
    // Lists are set in vector order, which the text keeps, so tests control the order of the devN
    // keys as written.
    for (const auto& [key, unit] : units) ports.SetList(key.c_str(), unit);
    return ports;
}

// Leaving an empty list out makes Settings(ports) a text with no ButtonAssignments at all, which
// the plug-in reads as "keep the current assignments".
PropList Settings(const PropList& ports, const PropList& assignments) {
    PropList settings;
    if (!ports.Empty()) settings.SetList("PortConfiguration", ports);
    if (!assignments.Empty()) settings.SetList("ButtonAssignments", assignments);
    return settings;
}

std::size_t IdentityRequests(const std::vector<mackietest::Bytes>& messages) {
    // Counts only exact matches of the six-byte message.
    return static_cast<std::size_t>(std::count(messages.begin(), messages.end(), kIdentityRequest));
}

} // namespace settingstest
