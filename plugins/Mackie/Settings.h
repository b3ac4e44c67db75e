// Per-instance settings: the unit chain with its ports ("PortConfiguration") and the button
// assignments ("ButtonAssignments"), kept in a property list that travels as text.
#ifndef MACKIE_SETTINGS_H
#define MACKIE_SETTINGS_H

#include <cstddef>
#include <string>

#include "DeviceConfig.h"
#include "vekcore/PropList.h"

namespace mackiecontroller {

class MackieControlSurface;
struct InstanceData;

inline constexpr const char* kPortConfigurationKey = "PortConfiguration";
inline constexpr const char* kButtonAssignmentsKey = "ButtonAssignments";

// Far more units than any chain of real hardware; unit lists from this index on are not read.
inline constexpr std::size_t kMaxUnits = 64;

// The present "devN" lists with N below "devcnt" and below kMaxUnits, in index order.
DeviceConfigList ReadDeviceConfigs(const vekcore::proplist::PropList& portConfiguration);
void WriteDeviceConfigs(const DeviceConfigList& configs, vekcore::proplist::PropList& portConfiguration);

void ApplyPortConfiguration(InstanceData& instance);
void ApplyButtonAssignments(MackieControlSurface& surface, const vekcore::proplist::PropList& assignments);
void StoreButtonAssignments(const MackieControlSurface& surface, vekcore::proplist::PropList& assignments);

std::u16string WriteSettingsText(InstanceData& instance);
// False when the text does not read as settings; `settings` then stays as it was.
bool ApplySettingsText(InstanceData& instance, const std::u16string& text);

} // namespace mackiecontroller

#endif
