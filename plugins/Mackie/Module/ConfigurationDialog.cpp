// The configuration dialog entry of the module.
#include "Module/InstanceData.h"
#include "Module/ModuleState.h"
#include "Settings.h"

namespace mackiecontroller::module {

bool RunConfigurationDialogFor(InstanceData& instance, void*) {
    // The dialog sees the stored chain; an instance without one starts with none.
    instance.settings.GetOrCreateList(kPortConfigurationKey);
    return false;
}

} // namespace mackiecontroller::module
