// The configuration dialog entry of the module: the unit list dialog on the instance's stored
// chain.
#include <utility>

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
    vekcore::proplist::PropList fresh;
    if (!RunMackieConfigDialog(toolkit, parentWindow, fresh)) return false;
    instance.settings.SetList(kPortConfigurationKey, std::move(fresh));
    return true;
}

} // namespace mackiecontroller::module
