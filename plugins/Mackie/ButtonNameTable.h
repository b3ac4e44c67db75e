// The 35 assignable keys of a master unit: note number and name, in a fixed order. A key's
// button id towards the host is its note number in unsigned decimal ("76" for Trim).
#ifndef MACKIE_BUTTONNAMETABLE_H
#define MACKIE_BUTTONNAMETABLE_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mackiecontroller {

struct AssignableButton {
    std::uint8_t note;
    const char16_t* name;
};

// Every note bound to the assignable-button handler, in table order.
const std::vector<AssignableButton>& AssignableButtons();

class ButtonNameTable {
public:
    ButtonNameTable();
    const std::vector<std::uint32_t>& Notes() const { return notes; }
    const std::u16string* NameOf(std::uint32_t note) const;
    bool Contains(std::uint32_t note) const { return names.count(note) != 0; }

private:
    std::vector<std::uint32_t> notes;
    std::map<std::uint32_t, std::u16string> names;
};

// Button id text <-> note number. Ids are unsigned decimal: digits only, no sign, no space,
// at most 32 bits; anything else is not an id.
std::u16string ButtonIdText(std::uint32_t note);
std::optional<std::uint32_t> ParseButtonId(std::u16string_view text);

struct DefaultAssignment {
    std::uint8_t note;
    const char16_t* context;
    const char16_t* commandId;
};

// Defaults for host kind 1 ("cmd." ids with a context) and 0 (dotted names, empty context);
// other host kinds start with none.
std::vector<DefaultAssignment> DefaultAssignments(std::uint32_t hostKind);

} // namespace mackiecontroller

#endif
