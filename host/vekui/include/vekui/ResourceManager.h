#pragma once

// Resources of one library file, found through its module handle: on Windows the resources
// compiled into the DLL, elsewhere the same resource list that the build embeds into the
// library (read back through the same Win32 resource functions of the platform stand-in).

#include <string>

#include "vekui/Export.h"

namespace vekui::utility {

class VEKUI_API OS_ResourceManager {
public:
    // `module` is the library's module handle (an HMODULE); it must stay loaded as long as
    // this manager is used.
    explicit OS_ResourceManager(void* module);
    ~OS_ResourceManager();
    OS_ResourceManager(const OS_ResourceManager&) = delete;
    OS_ResourceManager& operator=(const OS_ResourceManager&) = delete;

    void* GetModule() const { return module; }

    // The bytes of the resource `name` of type `type` (names compare without regard to case,
    // as Windows does). False, with `out` untouched, when the module has no such resource.
    bool GetResource(const char* type, const char* name, std::string& out) const;

    // The node archive (layout) called `archiveName`: the resource of type "XML" whose name is
    // the archive name in capitals ("MackieConfig" is "MACKIECONFIG"). A replacement set
    // through the headless test controls (vekui/HeadlessDriver.h) takes precedence.
    bool GetArchive(const char* archiveName, std::string& out) const;

private:
    void* module;
};

}  // namespace vekui::utility
