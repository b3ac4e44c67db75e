// Module-wide state shared by the module's parts (entry, resources, dialogs).
#ifndef MACKIE_MODULE_MODULESTATE_H
#define MACKIE_MODULE_MODULESTATE_H

#include <windows.h>

#include <cstdint>
#include <memory>

#include "orvexsdk/BasicSuite.h"
#include "orvexsdk/StringSuite.h"
#include "orvexsdk/SuitesSuite.h"

namespace mackiecontroller {
struct InstanceData;
}

namespace mackiecontroller::module {

// Resources of this library file, found through its own module handle.
class ResourceManager {
public:
    explicit ResourceManager(HMODULE module) : module(module) {}
    HMODULE Module() const { return module; }

private:
    HMODULE module;
};

extern const OrvexBasicSuite* sBasicSuite;
extern std::uint32_t sHostKind;
extern const OrvexStringSuite1* sStringSuite;
extern const OrvexSuitesSuite2* sSuitesSuite;
extern OrvexSuiteList sSuiteList;
extern std::unique_ptr<ResourceManager> sResourceManager;

// Runs the configuration dialog on the instance's "PortConfiguration"; true when confirmed
// (the list then holds the new chain).
bool RunConfigurationDialogFor(InstanceData& instance, void* parentWindow);

} // namespace mackiecontroller::module

#endif
