// What the host keeps per plug-in instance: the settings and the surface they drive.
#ifndef MACKIE_MODULE_INSTANCEDATA_H
#define MACKIE_MODULE_INSTANCEDATA_H

#include <memory>

#include "MackieControlSurface.h"
#include "vekcore/PropList.h"

namespace mackiecontroller {

struct InstanceData {
    vekcore::proplist::PropList settings;
    std::unique_ptr<MackieControlSurface> surface;   // null until CreateSurface
};

} // namespace mackiecontroller

#endif
