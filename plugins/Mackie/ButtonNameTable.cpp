/*
 * Holds the fixed list of assignable master-unit keys as note and name pairs, a lookup built from
 * it, the conversion between a key's note and its decimal id text, and the default command
 * assignments for each host family. AssignableButtons builds its table once, and every
 * ButtonNameTable copies it into an ordered note list and a note-to-name map. ButtonIdText and
 * ParseButtonId are inverses for any 32-bit note.
 */
#include "ButtonNameTable.h"

#include "MackieNotes.h"
#include "SurfaceModes.h"

namespace mackiecontroller {

namespace note = protocol::note;

const std::vector<AssignableButton>& AssignableButtons() {
    // A function-local static is built on the first call only, so the returned reference stays
    // valid for the rest of the program.
    static const std::vector<AssignableButton> table = {
        {note::kFlip, u"Flip"},
        {note::kSmpteBeats, u"SMPTE/Beats"},
        {note::kF1, u"F1"},
        {note::kF2, u"F2"},
        {note::kF3, u"F3"},
        {note::kF4, u"F4"},
        {note::kF5, u"F5"},
        {note::kF6, u"F6"},
        {note::kF7, u"F7"},
        {note::kF8, u"F8"},
        {note::kMidiTracks, u"MIDI Tracks"},
        {note::kInputs, u"Inputs"},
        {note::kAudioTracks, u"Audio Tracks"},
        {note::kAudioInstrument, u"Audio Instrument"},
        {note::kAux, u"Aux"},
        {note::kBusses, u"Busses"},
        {note::kOutputs, u"Outputs"},
        {note::kUser, u"User"},
        {note::kShift, u"Modifiers: Shift"},
        {note::kOption, u"Modifiers: Option"},
        {note::kControl, u"Modifiers: Control"},
        {note::kCmdAlt, u"Modifiers: Cmd/Alt"},
        {note::kTrim, u"Automation: Trim"},
        {note::kGroup, u"Automation: Group"},
        {note::kSave, u"Utilities: Save"},
        {note::kUndo, u"Utilities: Undo"},
        {note::kCancel, u"Utilities: Cancel"},
        {note::kEnter, u"Utilities: Enter"},
        {note::kMarker, u"Marker"},
        {note::kNudge, u"Nudge"},
        {note::kCycle, u"Cycle"},
        {note::kDrop, u"Drop"},
        {note::kReplace, u"Replace"},
        {note::kClick, u"Click"},
        {note::kSoloKey, u"Solo"},
    };
    return table;
}

ButtonNameTable::ButtonNameTable() {
    for (const AssignableButton& button : AssignableButtons()) {
        // `notes` keeps the table's order. If two entries ever shared a note, `notes` would list
        // it twice, while emplace would keep only the first name.
        notes.push_back(button.note);
        names.emplace(button.note, button.name);
    }
}

const std::u16string* ButtonNameTable::NameOf(std::uint32_t note) const {
    auto it = names.find(note);
    // The pointer points into `names` and lives as long as this table; a note outside the table
    // gives nullptr.
    return it == names.end() ? nullptr : &it->second;
}

std::u16string ButtonIdText(std::uint32_t note) {
    std::u16string reversed;
    // Digits come out least significant first and are reversed at the end. The do-while makes 0
    // give "0". For 76 it pushes '6' then '7', and reversing gives "76".
    do {
        reversed.push_back(static_cast<char16_t>(u'0' + note % 10));
        note /= 10;
    } while (note != 0);
    return std::u16string(reversed.rbegin(), reversed.rend());
}

std::optional<std::uint32_t> ParseButtonId(std::u16string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char16_t c : text) {
        // Any sign, space or other non-digit rejects the whole text. Leading zeros pass, so "076"
        // parses to 76.
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - u'0');
        // This is checked after each digit, while `value` is at most 0xFFFFFFFF, so value * 10 + 9
        // cannot overflow 64 bits. "4294967296" fails on its last digit.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::vector<DefaultAssignment> DefaultAssignments(std::uint32_t hostKind) {
    if (hostKind == static_cast<std::uint32_t>(HostFamily::CommandIds)) {
        return {
            {note::kTrim, u"global", u"cmd.edit.undo"},
            {note::kGroup, u"global", u"cmd.edit.redo"},
            {note::kEnter, u"global", u"uif.window.Audio Mixers"},
            {note::kMarker, u"timeline", u"cmd.marker.setclipmarker"},
            {note::kCycle, u"source.monitor", u"cmd.monitor.loop"},
            {note::kDrop, u"global", u"cmd.common.setin"},
            {note::kReplace, u"global", u"cmd.common.setout"},
            {note::kClick, u"global", u"cmd.goto.in"},
            {note::kSoloKey, u"global", u"cmd.goto.out"},
        };
    }
    // This family uses no context, so every entry's context is an empty literal.
    if (hostKind == static_cast<std::uint32_t>(HostFamily::DottedNames)) {
        return {
            {note::kSmpteBeats, u"", u"View.NextTimeDisplayFormat"},
            {note::kTrim, u"", u"Edit.Undo"},
            {note::kGroup, u"", u"Edit.Redo"},
            {note::kEnter, u"", u"Window.Mixer"},
            {note::kMarker, u"", u"Edit.AddCueMarker"},
            {note::kCycle, u"", u"Transport.ToggleLooping"},
            {note::kDrop, u"", u"Edit.SetInPointToCTI"},
            {note::kReplace, u"", u"Edit.SetOutPointToCTI"},
            {note::kClick, u"", u"Transport.MoveCTIToBeginning"},
            {note::kSoloKey, u"", u"Transport.MoveCTIToEnd"},
        };
    }
    // Any other host kind starts with no assignments.
    return {};
}

} // namespace mackiecontroller
