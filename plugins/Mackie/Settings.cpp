#include "Settings.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "ButtonNameTable.h"
#include "MackieControlSurface.h"
#include "Module/InstanceData.h"
#include "vekcore/Strings.h"

namespace mackiecontroller {

namespace {

using vekcore::proplist::PropList;
using vekcore::utility::UTF16String;

std::u16string ToStd(const UTF16String& text) { return std::u16string(text.begin(), text.end()); }
UTF16String ToLibrary(const std::u16string& text) { return UTF16String(text.begin(), text.end()); }

std::u16string GetText(const PropList& list, const std::string& key, bool* present = nullptr) {
    UTF16String value;
    const bool found = list.GetUTF16String(key.c_str(), value);
    if (present != nullptr) *present = found;
    return found ? ToStd(value) : std::u16string();
}

// "dev" followed by the unit index in decimal without leading zeros.
std::string UnitKey(std::uint64_t index) {
    vekcore::utility::oUTF8StringStream key;
    key << "dev" << index;
    const auto text = key.str();
    return std::string(text.begin(), text.end());
}

// The index of a unit key, or nothing for any other key (including "dev01").
std::optional<std::uint64_t> UnitIndexOf(const std::string& key) {
    if (key.size() < 4 || key.compare(0, 3, "dev") != 0) return std::nullopt;
    if (key.size() > 4 && key[3] == '0') return std::nullopt;
    std::uint64_t index = 0;
    for (std::size_t i = 3; i < key.size(); ++i) {
        if (key[i] < '0' || key[i] > '9' || key.size() - 3 > 10) return std::nullopt;
        index = index * 10 + static_cast<std::uint64_t>(key[i] - '0');
    }
    return index;
}

} // namespace

DeviceConfigList ReadDeviceConfigs(const PropList& portConfiguration) {
    std::int32_t storedCount = 0;
    portConfiguration.GetI32("devcnt", storedCount);
    const std::uint64_t count = static_cast<std::uint32_t>(storedCount);   // an unsigned count

    // The units are the present "devN" lists with N below the count, in index order. Walking
    // the keys that exist gives the same as trying every index, without four billion lookups
    // for a count of 0xFFFFFFFF.
    std::vector<std::pair<std::uint64_t, const PropList*>> units;
    for (const std::string& key : portConfiguration.Keys()) {
        const std::optional<std::uint64_t> index = UnitIndexOf(key);
        if (!index || *index >= count) continue;
        if (const PropList* unit = portConfiguration.GetList(key.c_str())) units.emplace_back(*index, unit);
    }
    std::sort(units.begin(), units.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    // The settings text is outside input: a few megabytes of empty unit lists would otherwise
    // build hundreds of thousands of units (gigabytes, and every update tick walking them).
    if (units.size() > kMaxUnits) units.resize(kMaxUnits);

    DeviceConfigList configs;
    configs.reserve(units.size());
    for (const auto& [index, unit] : units) {
        std::int32_t model = kModelMackieControl;
        unit->GetI32("devtype", model);
        DeviceConfig config;
        config.modelId = static_cast<std::uint8_t>(model & 0xFF);
        config.inputPortId = GetText(*unit, "in");
        config.outputPortId = GetText(*unit, "out");
        configs.push_back(std::move(config));
    }
    return configs;
}

void WriteDeviceConfigs(const DeviceConfigList& configs, PropList& portConfiguration) {
    portConfiguration.SetI32("devcnt", static_cast<std::int32_t>(configs.size()));
    // Lists of an earlier, longer chain stay behind; readers stop at "devcnt".
    for (std::size_t i = 0; i < configs.size(); ++i) {
        PropList& unit = portConfiguration.GetOrCreateList(UnitKey(i).c_str());
        unit.SetI32("devtype", configs[i].modelId);
        unit.SetUTF16String("in", ToLibrary(configs[i].inputPortId));
        unit.SetUTF16String("out", ToLibrary(configs[i].outputPortId));
    }
}

void ApplyPortConfiguration(InstanceData& instance) {
    if (!instance.surface) return;
    PropList& portConfiguration = instance.settings.GetOrCreateList(kPortConfigurationKey);
    instance.surface->Configure(ReadDeviceConfigs(portConfiguration));
}

void ApplyButtonAssignments(MackieControlSurface& surface, const PropList& list) {
    const ButtonNameTable* names = surface.GetButtonNames();
    if (names == nullptr) return;
    for (std::uint32_t note : names->Notes()) {
        const std::u16string id = ButtonIdText(note);
        const std::string stem(id.begin(), id.end());
        bool hasCommand = false;
        Assignment assignment;
        assignment.context = GetText(list, stem + "_context");
        assignment.commandId = GetText(list, stem + "_command", &hasCommand);
        // A button without a stored command ends up unassigned, default or not.
        surface.SetAssignmentFor(note, hasCommand ? &assignment : nullptr);
    }
}

void StoreButtonAssignments(const MackieControlSurface& surface, PropList& list) {
    const ButtonNameTable* names = surface.GetButtonNames();
    if (names == nullptr) return;
    const std::map<std::uint32_t, Assignment> assignments = surface.GetAssignments();
    for (std::uint32_t note : names->Notes()) {
        const std::u16string id = ButtonIdText(note);
        const std::string stem(id.begin(), id.end());
        auto it = assignments.find(note);
        const Assignment none;
        const Assignment& assignment = it == assignments.end() ? none : it->second;
        if (!assignment.context.empty())
            list.SetUTF16String((stem + "_context").c_str(), ToLibrary(assignment.context));
        else
            list.RemoveValue((stem + "_context").c_str());
        if (!assignment.commandId.empty())
            list.SetUTF16String((stem + "_command").c_str(), ToLibrary(assignment.commandId));
        else
            list.RemoveValue((stem + "_command").c_str());
    }
}

std::u16string WriteSettingsText(InstanceData& instance) {
    if (instance.surface && instance.surface->IsConnected())
        StoreButtonAssignments(*instance.surface, instance.settings.GetOrCreateList(kButtonAssignmentsKey));
    vekcore::utility::UTF8String text;
    vekcore::proplist::utils::WritePropList(text, instance.settings);
    return ToStd(vekcore::utility::UTF8to16(text));
}

bool ApplySettingsText(InstanceData& instance, const std::u16string& text) {
    const vekcore::utility::UTF8String utf8 = vekcore::utility::UTF16to8(ToLibrary(text));
    if (!vekcore::proplist::utils::ReadPropList(utf8, instance.settings)) return false;
    if (instance.surface && instance.surface->IsConnected()) {
        ApplyPortConfiguration(instance);
        if (const PropList* assignments = instance.settings.GetList(kButtonAssignmentsKey))
            ApplyButtonAssignments(*instance.surface, *assignments);
    }
    return true;
}

} // namespace mackiecontroller
