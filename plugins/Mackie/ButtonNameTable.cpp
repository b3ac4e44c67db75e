#include "ButtonNameTable.h"

namespace mackiecontroller {

const std::vector<AssignableButton>& AssignableButtons() {
    static const std::vector<AssignableButton> table = {
        {0x32, u"Flip"},
        {0x35, u"SMPTE/Beats"},
        {0x36, u"F1"},
        {0x37, u"F2"},
        {0x38, u"F3"},
        {0x39, u"F4"},
        {0x3A, u"F5"},
        {0x3B, u"F6"},
        {0x3C, u"F7"},
        {0x3D, u"F8"},
        {0x3E, u"MIDI Tracks"},
        {0x3F, u"Inputs"},
        {0x40, u"Audio Tracks"},
        {0x41, u"Audio Instrument"},
        {0x42, u"Aux"},
        {0x43, u"Busses"},
        {0x44, u"Outputs"},
        {0x45, u"User"},
        {0x46, u"Modifiers: Shift"},
        {0x47, u"Modifiers: Option"},
        {0x48, u"Modifiers: Control"},
        {0x49, u"Modifiers: Cmd/Alt"},
        {0x4C, u"Automation: Trim"},
        {0x4F, u"Automation: Group"},
        {0x50, u"Utilities: Save"},
        {0x51, u"Utilities: Undo"},
        {0x52, u"Utilities: Cancel"},
        {0x53, u"Utilities: Enter"},
        {0x54, u"Marker"},
        {0x55, u"Nudge"},
        {0x56, u"Cycle"},
        {0x57, u"Drop"},
        {0x58, u"Replace"},
        {0x59, u"Click"},
        {0x5A, u"Solo"},
    };
    return table;
}

ButtonNameTable::ButtonNameTable() {
    for (const AssignableButton& button : AssignableButtons()) {
        notes.push_back(button.note);
        names.emplace(button.note, button.name);
    }
}

const std::u16string* ButtonNameTable::NameOf(std::uint32_t note) const {
    auto it = names.find(note);
    return it == names.end() ? nullptr : &it->second;
}

std::u16string ButtonIdText(std::uint32_t note) {
    std::u16string reversed;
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
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - u'0');
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::vector<DefaultAssignment> DefaultAssignments(std::uint32_t hostKind) {
    if (hostKind == 1) {
        return {
            {0x4C, u"global", u"cmd.edit.undo"},
            {0x4F, u"global", u"cmd.edit.redo"},
            {0x53, u"global", u"uif.window.Audio Mixers"},
            {0x54, u"timeline", u"cmd.marker.setclipmarker"},
            {0x56, u"source.monitor", u"cmd.monitor.loop"},
            {0x57, u"global", u"cmd.common.setin"},
            {0x58, u"global", u"cmd.common.setout"},
            {0x59, u"global", u"cmd.goto.in"},
            {0x5A, u"global", u"cmd.goto.out"},
        };
    }
    if (hostKind == 0) {
        return {
            {0x35, u"", u"View.NextTimeDisplayFormat"},
            {0x4C, u"", u"Edit.Undo"},
            {0x4F, u"", u"Edit.Redo"},
            {0x53, u"", u"Window.Mixer"},
            {0x54, u"", u"Edit.AddCueMarker"},
            {0x56, u"", u"Transport.ToggleLooping"},
            {0x57, u"", u"Edit.SetInPointToCTI"},
            {0x58, u"", u"Edit.SetOutPointToCTI"},
            {0x59, u"", u"Transport.MoveCTIToBeginning"},
            {0x5A, u"", u"Transport.MoveCTIToEnd"},
        };
    }
    return {};
}

} // namespace mackiecontroller
