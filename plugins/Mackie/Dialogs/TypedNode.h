// Finding a control of a dialog's layout by its node identifier, as the class the dialog
// expects. A layout without the node, or with a node of another class, cannot make the dialog:
// the core library's "Invalid type conversion." error is raised.
#ifndef MACKIE_DIALOGS_TYPEDNODE_H
#define MACKIE_DIALOGS_TYPEDNODE_H

#include "vekcore/Config.h"
#include "vekui/UI_Dialog.h"

namespace mackiecontroller {

inline constexpr const char* kInvalidTypeConversionKey =
    "$$$/vekcore/utility/Error/InvalidTypeConversion=Invalid type conversion.";
inline constexpr int kInvalidTypeConversionCode = 21;

template <typename Control>
Control& GetTypedNode(vekui::ui::UI_ArchivedDialog& dialog, const char* nodeId) {
    auto* control = dynamic_cast<Control*>(dialog.GetNodeForID(nodeId));
    if (control == nullptr) vekcore::config::ThrowError(1, kInvalidTypeConversionKey, 105, kInvalidTypeConversionCode, true);
    return *control;
}

} // namespace mackiecontroller

#endif
