// The four unit models as the dialogs show them: the order of the type popup, the fixed row
// text of the unit list and the localised popup item.
#ifndef MACKIE_DIALOGS_MODELTABLE_H
#define MACKIE_DIALOGS_MODELTABLE_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "DeviceConfig.h"

namespace mackiecontroller {

struct ModelEntry {
    std::uint8_t modelId;
    const char16_t* rowText;   // fixed English text of the unit list
    const char* popupKey;      // localised item of the type popup
};

// In type popup order.
inline constexpr std::array<ModelEntry, 4> kModelTable = {{
    {kModelMackieControl, u"Mackie Control", "$$$/mackiecontroller/MCUTitle=Mackie Control"},
    {kModelMackieControlXT, u"Mackie Control XT", "$$$/mackiecontroller/XTTitle=Mackie Control XT"},
    {kModelLogicControl, u"Logic Control", "$$$/mackiecontroller/LogicTitle=Logic Control"},
    {kModelLogicControlXT, u"Logic Control XT", "$$$/mackiecontroller/LogicXTTitle=Logic Control XT"},
}};

// Popup index of a model; a byte outside the table is shown as the first model.
constexpr int ModelPopupIndex(std::uint8_t modelId) {
    for (std::size_t i = 0; i < kModelTable.size(); ++i)
        if (kModelTable[i].modelId == modelId) return static_cast<int>(i);
    return 0;
}

// Model of a popup index; an index outside the table gives a Mackie Control.
constexpr std::uint8_t ModelForPopupIndex(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= kModelTable.size()) return kModelMackieControl;
    return kModelTable[static_cast<std::size_t>(index)].modelId;
}

constexpr const char16_t* ModelRowText(std::uint8_t modelId) {
    return kModelTable[static_cast<std::size_t>(ModelPopupIndex(modelId))].rowText;
}

} // namespace mackiecontroller

#endif
