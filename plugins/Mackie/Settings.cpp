#include "Settings.h"

#include <algorithm>
#include <utility>

#include "ButtonNameTable.h"
#include "MackieControlSurface.h"
#include "Module/InstanceData.h"
#include "Module/ModuleState.h"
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

} // namespace

DeviceConfigList ReadDeviceConfigs(const PropList& portConfiguration) {
    std::int32_t storedCount = 0;
    portConfiguration.GetI32("devcnt", storedCount);
    const std::uint64_t count = static_cast<std::uint32_t>(storedCount);   // an unsigned count

    // The units are the present "devN" lists with N below the count, in index order. The
    // settings text is outside input: a count of 0xFFFFFFFF must not mean four billion lookups,
    // nor a few megabytes of empty unit lists hundreds of thousands of units (gigabytes, and
    // every update tick walking them). No real chain comes near kMaxUnits units, so only the
    // first kMaxUnits indices are looked at.
    const std::uint64_t indices = std::min<std::uint64_t>(count, kMaxUnits);
    DeviceConfigList configs;
    for (std::uint64_t index = 0; index < indices; ++index) {
        const PropList* unit = portConfiguration.GetList(UnitKey(index).c_str());
        if (unit == nullptr) continue;
        std::int32_t model = kModelMackieControl;
        unit->GetI32("devtype", model);
        DeviceConfig config;
        // The model byte goes inside every system-exclusive message to the unit, where only
        // 7-bit bytes may stand: a low byte of 0x80 or more is no unit type and reads as absent.
        const auto lowByte = static_cast<std::uint8_t>(model & 0xFF);
        config.modelId = lowByte < 0x80 ? lowByte : static_cast<std::uint8_t>(kModelMackieControl);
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
    module::ConfigureChain(*instance.surface, ReadDeviceConfigs(portConfiguration));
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
