// Module-wide state shared by the module's parts (entry, resources, dialogs).
#ifndef MACKIE_MODULE_MODULESTATE_H
#define MACKIE_MODULE_MODULESTATE_H

#include <windows.h>

#include <cstdint>
#include <memory>

#include "orvexsdk/BasicSuite.h"
#include "orvexsdk/StringSuite.h"
#include "orvexsdk/SuitesSuite.h"
#include "vekui/Paintkit.h"
#include "vekui/ResourceManager.h"

#include "DeviceConfig.h"

namespace mackiecontroller {
struct InstanceData;
class MackieControlSurface;
}

namespace mackiecontroller::module {

extern const OrvexBasicSuite* sBasicSuite;
extern std::uint32_t sHostKind;
extern const OrvexStringSuite1* sStringSuite;
extern const OrvexSuitesSuite2* sSuitesSuite;
extern OrvexSuiteList sSuiteList;
// Resources of this library file (the dialogs' layouts), found through its own module handle.
extern std::unique_ptr<vekui::utility::OS_ResourceManager> sResourceManager;
// The dialogs draw through it; made on first use, destroyed at shutdown.
extern std::unique_ptr<vekui::paintkit::DrawingSupplier> sDrawingSupplier;
vekui::paintkit::DrawingSupplier& GetDrawingSupplier();

// Runs the configuration dialog on the instance's "PortConfiguration"; true when confirmed
// (the list then holds the new chain).
bool RunConfigurationDialogFor(InstanceData& instance, void* parentWindow);

// Gives the surface this chain now, or, inside a MIDI input callback (where ports can neither
// be closed nor opened again), at the start of the next host call about this surface.
void ConfigureChain(MackieControlSurface& surface, DeviceConfigList chain);

} // namespace mackiecontroller::module

#endif
