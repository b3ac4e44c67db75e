// What the dialogs need of the module: the resources of this library (their layouts) and the
// drawing supplier. Handed down from the module's dialog entry, so no dialog reaches for
// module state.
#ifndef MACKIE_DIALOGS_DIALOGTOOLKIT_H
#define MACKIE_DIALOGS_DIALOGTOOLKIT_H

#include "vekui/Paintkit.h"
#include "vekui/ResourceManager.h"

namespace mackiecontroller {

struct DialogToolkit {
    const vekui::utility::OS_ResourceManager& resources;
    vekui::paintkit::DrawingSupplier& drawing;
};

} // namespace mackiecontroller

#endif
