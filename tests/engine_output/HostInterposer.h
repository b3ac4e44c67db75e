// Stands between the loaded plug-in and the simulated host. The plug-in is handed a basic
// suite of ours; everything it acquires comes from the host as usual, except that its mixer
// suite is ours: each operation forwards to the host's. That lets a test
//  - tell the host's work apart from the plug-in's (the simulator records every call it
//    serves and allocates doing so): InHost() is true while a thread runs inside the host;
//  - play a host that ignores the maximum length the plug-in asks for its texts.
#ifndef MACKIE_TESTS_ENGINE_OUTPUT_HOSTINTERPOSER_H
#define MACKIE_TESTS_ENGINE_OUTPUT_HOSTINTERPOSER_H

#include <cstdint>

#include "hostsim/Host.h"
#include "hostsim/PluginLibrary.h"

namespace eotest {

class HostInterposer {
public:
    // Calls the plug-in's EntryPoint again, with our basic suite; do this before
    // CreateSurface. One interposer at a time. Our suite tables forward to the host's static
    // tables, so a plug-in that still holds them after this object is gone stays safe.
    HostInterposer(hostsim::LoadedPlugin& plugin, hostsim::Host& host);
    ~HostInterposer();
    HostInterposer(const HostInterposer&) = delete;
    HostInterposer& operator=(const HostInterposer&) = delete;

    // Track names, parameter names and value texts are asked from the host with this maximum
    // length instead of the plug-in's (0: as the plug-in asks).
    void SetTextLengthOverride(std::uint32_t maxLength);

    // True while the calling thread is inside a host mixer operation the plug-in called.
    static bool InHost();
};

} // namespace eotest

#endif
