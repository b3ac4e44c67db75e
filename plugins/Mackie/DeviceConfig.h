// One configured unit of the chain, as stored in the settings and edited by the dialogs.
#ifndef MACKIE_DEVICECONFIG_H
#define MACKIE_DEVICECONFIG_H

#include <cstdint>
#include <string>
#include <vector>

#include "MackieNotes.h"

namespace mackiecontroller {

struct DeviceConfig {
    std::uint8_t modelId = kModelMackieControl;
    std::u16string inputPortId;   // port identity string, empty for none
    std::u16string outputPortId;

    bool operator==(const DeviceConfig&) const = default;
};

using DeviceConfigList = std::vector<DeviceConfig>;

// Masters (Mackie Control, Logic Control) carry transport, jog, assignment and function keys
// and the time and assignment displays; extenders only strips. 0x10 and 0x14 differ in one bit.
constexpr bool IsMasterModel(std::uint8_t model) {
    return (static_cast<std::uint8_t>(model - kModelLogicControl) & 0xFB) == 0;
}

} // namespace mackiecontroller

#endif
