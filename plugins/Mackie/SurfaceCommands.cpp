// The assignable keys: listing them to the host, reading and changing their assignments, and
// running the assigned host command on a press.
#include <optional>
#include <utility>

#include "ButtonNameTable.h"
#include "HostStrings.h"
#include "MackieControlSurface.h"

namespace mackiecontroller {

namespace {

// A string argument is given when both the address and the handle are set; a null handle is
// the host's "no string" and never goes back to its String suite.
bool Given(const OrvexString* string) { return string != nullptr && *string != nullptr; }

// The text of a string argument, ending at its first zero. A string the host cannot read is
// a failure with the String suite's code, not an empty text.
OrvexErr ReadArgument(const OrvexStringSuite1* suite, OrvexString* string, std::u16string& outText) {
    std::u16string text;
    const OrvexErr err = ReadWholeHostString(suite, string, text);
    if (err != errNone) return err;
    const std::size_t end = text.find(u'\0');
    if (end != std::u16string::npos) text.resize(end);
    outText = std::move(text);
    return errNone;
}

// The key a button id names, if it is one of the table.
std::optional<std::uint32_t> KeyOf(const OrvexStringSuite1* suite, const ButtonNameTable& table,
                                   OrvexString* buttonId) {
    if (!Given(buttonId)) return std::nullopt;
    const std::optional<std::uint32_t> note = ParseButtonId(ReadHostString(suite, buttonId));
    if (!note || !table.Contains(*note)) return std::nullopt;
    return note;
}

} // namespace

OrvexErr MackieControlSurface::GetButtonCount(std::uint32_t* outCount) {
    if (outCount == nullptr) return errBadParameter;
    Lock lock(stateMutex);
    *outCount = buttonNames ? static_cast<std::uint32_t>(buttonNames->Notes().size()) : 0;
    return errNone;
}

OrvexErr MackieControlSurface::GetButtonId(std::uint32_t index, OrvexString* outButtonId) {
    Lock lock(stateMutex);
    if (!buttonNames || outButtonId == nullptr || index >= buttonNames->Notes().size()) return errBadParameter;
    return MakeHostString(host.Strings(), ButtonIdText(buttonNames->Notes()[index]), outButtonId);
}

OrvexErr MackieControlSurface::GetButtonName(OrvexString* buttonId, OrvexString* outName) {
    Lock lock(stateMutex);
    if (!buttonNames || outName == nullptr) return errBadParameter;
    const std::optional<std::uint32_t> note = KeyOf(host.Strings(), *buttonNames, buttonId);
    if (!note) return errBadParameter;
    return MakeHostString(host.Strings(), *buttonNames->NameOf(*note), outName);
}

OrvexErr MackieControlSurface::SetAssignment(OrvexString* buttonId, OrvexString* context, OrvexString* commandId) {
    Lock lock(stateMutex);
    if (!buttonNames) return errBadParameter;
    const std::optional<std::uint32_t> note = KeyOf(host.Strings(), *buttonNames, buttonId);
    if (!note) return errBadParameter;
    // Both strings are read before anything changes: one the host cannot read leaves the
    // assignment as it was.
    Assignment assignment;
    if (Given(commandId)) {
        const OrvexErr err = ReadArgument(host.Strings(), commandId, assignment.commandId);
        if (err != errNone) return err;
    }
    if (Given(context)) {
        const OrvexErr err = ReadArgument(host.Strings(), context, assignment.context);
        if (err != errNone) return err;
    }
    // An assignment is only ever stored with a command (an empty one names none, and would
    // not survive the settings either); a missing context is an empty one.
    if (assignment.commandId.empty())
        assignments.erase(*note);
    else
        assignments[*note] = std::move(assignment);
    return errNone;
}

OrvexErr MackieControlSurface::GetAssignment(OrvexString* buttonId, OrvexString* outContext,
                                             OrvexString* outCommandId) {
    Lock lock(stateMutex);
    if (outCommandId == nullptr || !buttonNames) return errBadParameter;
    const std::optional<std::uint32_t> note = KeyOf(host.Strings(), *buttonNames, buttonId);
    if (!note) return errBadParameter;
    auto it = assignments.find(*note);
    if (it == assignments.end()) return errBadParameter;

    OrvexString context = nullptr;
    if (outContext != nullptr) {
        const OrvexErr err = MakeHostString(host.Strings(), it->second.context, &context);
        if (err != errNone) return err;
    }
    OrvexString command = nullptr;
    const OrvexErr err = MakeHostString(host.Strings(), it->second.commandId, &command);
    if (err != errNone) {
        if (context != nullptr) host.Strings()->DisposeString(&context);
        return err;
    }
    if (outContext != nullptr) *outContext = context;
    *outCommandId = command;
    return errNone;
}

void MackieControlSurface::executeAssignedButton(std::uint32_t note, bool pressed) {
    if (!host.HasCommands() || !buttonNames || !pressed) return;
    auto it = assignments.find(note);
    if (it == assignments.end()) return;
    ScopedHostString context(host.Strings());
    if (MakeHostString(host.Strings(), it->second.context, context.Address()) != errNone) return;
    ScopedHostString command(host.Strings());
    if (MakeHostString(host.Strings(), it->second.commandId, command.Address()) != errNone) return;
    host.RunCommand(context.Address(), command.Address());
    command.Dispose();   // the command string goes first, then the context
}

} // namespace mackiecontroller
