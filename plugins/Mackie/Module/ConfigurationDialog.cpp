// The configuration dialog entry of the module: the unit list dialog on the instance's stored
// chain.
#include <optional>

#include "Dialogs/DialogToolkit.h"
#include "Dialogs/MackieConfigDialog.h"
#include "Module/InstanceData.h"
#include "Module/ModuleState.h"
#include "Settings.h"
#include "vekcore/Config.h"

namespace mackiecontroller::module {

bool RunConfigurationDialogFor(InstanceData& instance, void* parentWindow) {
    // Without start-up there are no layouts to show.
    if (!sResourceManager)
        vekcore::config::ThrowError(
            0, "$$$/vekcore/utility/Error/Contract/InputContractViolation=An input contract violation has occurred!",
            105, 25, true);
    const DialogToolkit toolkit{*sResourceManager, GetDrawingSupplier()};

    if (vekcore::proplist::PropList* stored = instance.settings.GetList(kPortConfigurationKey))
        return RunMackieConfigDialog(toolkit, parentWindow, *stored);

    // No chain stored yet: the dialog starts with none, and the list is added to the settings
    // only when the user confirms, so a cancelled (or failed) dialog leaves them as they were.
    const std::optional<DeviceConfigList> edited = RunUnitListDialog(toolkit, parentWindow, DeviceConfigList());
    if (!edited) return false;
    WriteDeviceConfigs(*edited, instance.settings.GetOrCreateList(kPortConfigurationKey));
    return true;
}

} // namespace mackiecontroller::module
