// Loading a plug-in file and driving it as a host does.
#ifndef HOSTSIM_PLUGINLIBRARY_H
#define HOSTSIM_PLUGINLIBRARY_H

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

#include "hostsim/Host.h"
#include "orvexsdk/ControlSurfacePlugin.h"
#include "orvexsdk/ControlSurfaceSuites.h"

namespace hostsim {

// One loaded library file (dlopen on Linux, LoadLibraryW under Windows). Move-only; unloads
// when destroyed. Note that the system may keep a library mapped after unloading (for example
// one with unique symbols), so its module-wide state can survive into the next load.
class PluginLibrary {
public:
    PluginLibrary() = default;
    // Loads `path`; check IsLoaded() and Error().
    explicit PluginLibrary(const std::string& path);
    ~PluginLibrary();
    PluginLibrary(PluginLibrary&& other) noexcept;
    PluginLibrary& operator=(PluginLibrary&& other) noexcept;
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // Unloads what is loaded, then loads `path`. On failure Error() names the file and the
    // system's reason ("cannot load /x/Mackie.kplug: ... No such file or directory").
    bool Load(const std::string& path);
    void Unload();
    bool IsLoaded() const { return handle != nullptr; }
    const std::string& Path() const { return path; }
    const std::string& Error() const { return error; }

    // Address of an exported symbol; null (and Error() set) when there is none.
    void* Symbol(const char* name);
    // The exported EntryPoint, or null.
    OrvexEntryPointFunction EntryPoint();

private:
    void* handle = nullptr;
    std::string path;
    std::string error;
};

// Thrown by LoadedPlugin when the file cannot be loaded or has no EntryPoint.
class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Result of a helper that reads a host string the plug-in handed out.
struct StringResult {
    OrvexErr result = errNone;
    std::u16string text;
};

// One loaded plug-in with its module functions, on a Host. Destroy it before its Host. Its
// destructor does what a quitting host does: it disposes the instances it made that are still
// alive, calls PluginShutdown when PluginStartup succeeded and no Shutdown followed, and
// unloads the library.
//
// The helpers below throw std::logic_error when the plug-in has not published the suite they
// need (call Startup first); the raw tables are there for everything else, including calls
// with unusual argument bytes (a bool byte of 0x02).
class LoadedPlugin {
public:
    // Loads `path` and calls EntryPoint(host.BasicSuite(), null, null, host.Kind(), &functions).
    // Throws LoadError when the file does not load or exports no EntryPoint.
    LoadedPlugin(Host& host, const std::string& path);
    ~LoadedPlugin();
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    OrvexErr EntryResult() const { return entryResult; }
    const OrvexPluginFunctions& Functions() const { return functions; }
    // Calls EntryPoint again with any arguments (a null basic suite, another host kind).
    OrvexErr CallEntryPoint(const OrvexBasicSuite* basicSuite, std::uint32_t hostKind,
                            OrvexPluginFunctions* outFunctions);
    PluginLibrary& Library() { return library; }
    Host& GetHost() { return host; }

    OrvexErr Startup();
    OrvexErr Shutdown();
    // GetSuiteList's answer (null before start-up).
    OrvexSuiteList SuiteList();

    // What the plug-in published, from the Host's registry; null when absent.
    const OrvexControlSurfacePluginSuite1* PluginSuite() const;
    const OrvexControlSurfaceSuite1* SurfaceSuite() const;
    const OrvexControlSurfaceTransportSuite1* TransportSuite() const;
    const OrvexControlSurfaceMixerSuite1* MixerSuite() const;
    const OrvexControlSurfaceCommandSuite1* CommandSuite() const;

    // ---- Instances, in any order.
    // NewInstanceData; null when it fails or the module functions are missing.
    OrvexInstanceData NewInstance();
    // Detaches the instance's surface from the Host, then DisposeInstanceData.
    OrvexErr DisposeInstance(OrvexInstanceData instance);
    // CreateSurface with the Host's reference (or `hostReference`), then the transport, mixer
    // and command interfaces through the ControlSurface suite, as a real host obtains them.
    // A surface that comes back is attached to the Host for notifications and ticks.
    SurfaceInterfaces CreateSurface(OrvexInstanceData instance);
    SurfaceInterfaces CreateSurface(OrvexInstanceData instance, void* hostReference);
    // Detaches the surface, then DisposeSurface.
    OrvexErr DisposeSurface(OrvexInstanceData instance);
    // The instance's attached surface (all null when none).
    SurfaceInterfaces Surface(OrvexInstanceData instance) const;

    // String results are read and disposed, as the host owns them.
    StringResult GetIdentifier(OrvexInstanceData instance);
    StringResult GetDisplayName(OrvexInstanceData instance);
    StringResult GetSettingsText(OrvexInstanceData instance);
    // Lends the plug-in a host string holding `text` and disposes it after the call.
    OrvexErr SetSettingsText(OrvexInstanceData instance, const std::u16string& text);
    OrvexErr Suspend(OrvexInstanceData instance);
    OrvexErr Resume(OrvexInstanceData instance);
    StringResult SurfaceName(const SurfaceInterfaces& surface);
    OrvexErr UpdateTick(const SurfaceInterfaces& surface);

private:
    const OrvexControlSurfacePluginSuite1& RequirePluginSuite() const;
    StringResult ReadOwned(OrvexErr result, OrvexString string);

    Host& host;
    PluginLibrary library;
    OrvexEntryPointFunction entryPoint = nullptr;
    OrvexPluginFunctions functions{};
    OrvexErr entryResult = errNone;
    bool started = false;
    std::map<OrvexInstanceData, SurfaceInterfaces> instances;  // live instances -> their surface
};

} // namespace hostsim

#endif
