// The assignable keys: listing them to the host, reading and changing their assignments, and
// running the assigned host command on a press.
#include "ButtonNameTable.h"
#include "HostStrings.h"
#include "MackieControlSurface.h"

namespace mackiecontroller {

OrvexErr MackieControlSurface::GetButtonCount(std::uint32_t* outCount) {
    if (outCount == nullptr) return errBadParameter;
    Lock lock(stateMutex);
    *outCount = buttonNames ? static_cast<std::uint32_t>(buttonNames->Notes().size()) : 0;
    return errNone;
}

OrvexErr MackieControlSurface::GetButtonId(std::uint32_t index, OrvexString* outButtonId) {
    Lock lock(stateMutex);
    if (!buttonNames || outButtonId == nullptr || index >= buttonNames->Notes().size()) return errBadParameter;
    return MakeHostString(stringSuite, ButtonIdText(buttonNames->Notes()[index]), outButtonId);
}

OrvexErr MackieControlSurface::GetButtonName(OrvexString* buttonId, OrvexString* outName) {
    Lock lock(stateMutex);
    if (!buttonNames || buttonId == nullptr || outName == nullptr) return errBadParameter;
    const std::optional<std::uint32_t> note = ParseButtonId(ReadHostString(stringSuite, buttonId));
    const std::u16string* name = note ? buttonNames->NameOf(*note) : nullptr;
    if (name == nullptr) return errBadParameter;
    return MakeHostString(stringSuite, *name, outName);
}

OrvexErr MackieControlSurface::SetAssignment(OrvexString* buttonId, OrvexString* context, OrvexString* commandId) {
    Lock lock(stateMutex);
    if (!buttonNames || buttonId == nullptr) return errBadParameter;
    const std::optional<std::uint32_t> note = ParseButtonId(ReadHostString(stringSuite, buttonId));
    if (!note || !buttonNames->Contains(*note)) return errBadParameter;
    assignments.erase(*note);
    if (commandId != nullptr) {
        // An assignment is only ever stored with its command; a null context is an empty one.
        Assignment assignment;
        assignment.commandId = ReadHostString(stringSuite, commandId);
        if (context != nullptr) assignment.context = ReadHostString(stringSuite, context);
        assignments[*note] = std::move(assignment);
    }
    return errNone;
}

OrvexErr MackieControlSurface::GetAssignment(OrvexString* buttonId, OrvexString* outContext,
                                             OrvexString* outCommandId) {
    Lock lock(stateMutex);
    if (buttonId == nullptr || outCommandId == nullptr || !buttonNames) return errBadParameter;
    const std::optional<std::uint32_t> note = ParseButtonId(ReadHostString(stringSuite, buttonId));
    if (!note || !buttonNames->Contains(*note)) return errBadParameter;
    auto it = assignments.find(*note);
    if (it == assignments.end()) return errBadParameter;

    OrvexString context = nullptr;
    if (outContext != nullptr) {
        const OrvexErr err = MakeHostString(stringSuite, it->second.context, &context);
        if (err != errNone) return err;
    }
    OrvexString command = nullptr;
    const OrvexErr err = MakeHostString(stringSuite, it->second.commandId, &command);
    if (err != errNone) {
        if (context != nullptr) stringSuite->DisposeString(&context);
        return err;
    }
    if (outContext != nullptr) *outContext = context;
    *outCommandId = command;
    return errNone;
}

void MackieControlSurface::executeAssignedButton(std::uint32_t note, bool pressed) {
    if (commandSuite == nullptr || !buttonNames || !pressed) return;
    auto it = assignments.find(note);
    if (it == assignments.end()) return;
    ScopedHostString context(stringSuite);
    if (MakeHostString(stringSuite, it->second.context, context.Address()) != errNone) return;
    ScopedHostString command(stringSuite);
    if (MakeHostString(stringSuite, it->second.commandId, command.Address()) != errNone) return;
    commandSuite->RunCommand(commandRef, context.Address(), command.Address());
    command.Dispose();   // the command string goes first, then the context
}

} // namespace mackiecontroller
