/*
 * Wraps one loaded plug-in module for the host simulator. The constructor opens the library,
 * resolves its entry point and calls it once to fill the plug-in's function table. Start-up,
 * instance creation, surface creation and shutdown then all go through that table. The instances
 * map pairs each live instance handle with the surface interfaces created for it, so the host can
 * be told to attach and detach surfaces as they come and go. Suite accessors look the plug-in's
 * published suites up in the host registry on every call, and returned strings are copied out of
 * the host string table and then disposed.
 */
#include "hostsim/PluginLibrary.h"

#include <stdexcept>
#include <vector>

#include "orvexsdk/ControlSurfaceSuites.h"

namespace hostsim {

LoadedPlugin::LoadedPlugin(Host& owner, const std::string& path) : host(owner), library(path) {
    if (!library.IsLoaded()) throw LoadError(library.Error());
    entryPoint = library.EntryPoint();
    if (entryPoint == nullptr) throw LoadError(library.Error());
    // The entry point's result is kept in entryResult rather than thrown, so a failing entry point
    // still yields a constructed object.
    entryResult = CallEntryPoint(host.BasicSuite(), host.Kind(), &functions);
}

LoadedPlugin::~LoadedPlugin() {
    // Keys are copied out first because DisposeInstance erases from instances, which would
    // invalidate the loop's iterator.
    std::vector<OrvexInstanceData> left;
    for (const auto& [instance, surface] : instances) left.push_back(instance);
    for (OrvexInstanceData instance : left) DisposeInstance(instance);
    // Shutdown runs only after every recorded instance is disposed, and only if Startup was
    // called, whatever Startup returned.
    if (started) Shutdown();
}

OrvexErr LoadedPlugin::CallEntryPoint(const OrvexBasicSuite* basicSuite, std::uint32_t hostKind,
                                      OrvexPluginFunctions* outFunctions) {
    return entryPoint(basicSuite, nullptr, nullptr, hostKind, outFunctions);
}

OrvexErr LoadedPlugin::Startup() {
    if (functions.PluginStartup == nullptr) return errBadParameter;
    const OrvexErr result = functions.PluginStartup();
    // A failed start-up may have acquired suites; the host still shuts the module down.
    started = true;
    return result;
}

OrvexErr LoadedPlugin::Shutdown() {
    if (functions.PluginShutdown == nullptr) return errBadParameter;
    // started is cleared before the call, so a later destructor never shuts down a second time,
    // even if PluginShutdown fails.
    started = false;
    return functions.PluginShutdown();
}

OrvexSuiteList LoadedPlugin::SuiteList() {
    OrvexSuiteList list = nullptr;
    // list stays null if the plug-in has no GetSuiteList.
    if (functions.GetSuiteList != nullptr) functions.GetSuiteList(&list);
    return list;
}

// Each accessor asks the registry afresh and returns nullptr if no suite of that name and version
// is registered; the plug-in suite has its own version constant, while the four surface suites
// share one.
const OrvexControlSurfacePluginSuite1* LoadedPlugin::PluginSuite() const {
    return static_cast<const OrvexControlSurfacePluginSuite1*>(
        host.Registry().Find(kOrvexControlSurfacePluginSuite, kOrvexControlSurfacePluginSuiteVersion));
}
const OrvexControlSurfaceSuite1* LoadedPlugin::SurfaceSuite() const {
    return static_cast<const OrvexControlSurfaceSuite1*>(
        host.Registry().Find(kOrvexControlSurfaceSuite, kOrvexControlSurfaceSuitesVersion));
}
const OrvexControlSurfaceTransportSuite1* LoadedPlugin::TransportSuite() const {
    return static_cast<const OrvexControlSurfaceTransportSuite1*>(
        host.Registry().Find(kOrvexControlSurfaceTransportSuite, kOrvexControlSurfaceSuitesVersion));
}
const OrvexControlSurfaceMixerSuite1* LoadedPlugin::MixerSuite() const {
    return static_cast<const OrvexControlSurfaceMixerSuite1*>(
        host.Registry().Find(kOrvexControlSurfaceMixerSuite, kOrvexControlSurfaceSuitesVersion));
}
const OrvexControlSurfaceCommandSuite1* LoadedPlugin::CommandSuite() const {
    return static_cast<const OrvexControlSurfaceCommandSuite1*>(
        host.Registry().Find(kOrvexControlSurfaceCommandSuite, kOrvexControlSurfaceSuitesVersion));
}

// Plug-in suite calls below go through this, so a missing suite becomes a logic_error rather than
// a null dereference.
const OrvexControlSurfacePluginSuite1& LoadedPlugin::RequirePluginSuite() const {
    const auto* suite = PluginSuite();
    if (suite == nullptr) throw std::logic_error("hostsim::LoadedPlugin: the plug-in published no plug-in suite");
    return *suite;
}

OrvexInstanceData LoadedPlugin::NewInstance() {
    if (functions.NewInstanceData == nullptr) return nullptr;
    OrvexInstanceData instance = nullptr;
    // A reported success with a null handle is treated as failure, and nothing is recorded.
    if (functions.NewInstanceData(&instance) != errNone || instance == nullptr) return nullptr;
    // The instance starts with no surface; assigning also resets any stale entry under a reused
    // handle.
    instances[instance] = SurfaceInterfaces{};
    return instance;
}

OrvexErr LoadedPlugin::DisposeInstance(OrvexInstanceData instance) {
    if (const auto it = instances.find(instance); it != instances.end()) {
        // The host is told to detach before the record is erased, so it never keeps a surface for
        // an instance that is gone.
        if (it->second.surface != nullptr) host.DetachSurface(it->second.surface);
        instances.erase(it);
    }
    // Unknown handles are still passed to the plug-in; only the bookkeeping step is skipped.
    if (functions.DisposeInstanceData == nullptr) return errBadParameter;
    return functions.DisposeInstanceData(instance);
}

SurfaceInterfaces LoadedPlugin::CreateSurface(OrvexInstanceData instance) {
    // Passes the host's own reference as hostReference.
    return CreateSurface(instance, host.Reference());
}

SurfaceInterfaces LoadedPlugin::CreateSurface(OrvexInstanceData instance, void* hostReference) {
    const auto& plugin = RequirePluginSuite();
    SurfaceInterfaces interfaces;
    OrvexControlSurfaceRef surface = nullptr;
    interfaces.result = plugin.CreateSurface(instance, hostReference, &surface);
    interfaces.surface = surface;
    // On failure nothing is recorded or attached, and the caller gets the plug-in's result and
    // whatever surface it wrote.
    if (interfaces.result == errNone && surface != nullptr) {
        // Without a ControlSurface suite the transport, mixer and command members stay at their
        // defaults.
        if (const auto* suite = SurfaceSuite(); suite != nullptr) {
            suite->GetTransportInterface(surface, &interfaces.transport);
            suite->GetMixerInterface(surface, &interfaces.mixer);
            suite->GetCommandInterface(surface, &interfaces.command);
        }
        // operator[] also records the instance here if NewInstance never saw it.
        auto& slot = instances[instance];
        // A second surface for the same instance replaces the first, and the host detaches the old
        // one before the new one is attached.
        if (slot.surface != nullptr && slot.surface != surface) host.DetachSurface(slot.surface);
        slot = interfaces;
        host.AttachSurface(interfaces);
    }
    return interfaces;
}

OrvexErr LoadedPlugin::DisposeSurface(OrvexInstanceData instance) {
    // The instance stays in instances with an empty record, so a later DisposeInstance does not
    // detach again.
    if (const auto it = instances.find(instance); it != instances.end() && it->second.surface != nullptr) {
        host.DetachSurface(it->second.surface);
        it->second = SurfaceInterfaces{};
    }
    return RequirePluginSuite().DisposeSurface(instance);
}

SurfaceInterfaces LoadedPlugin::Surface(OrvexInstanceData instance) const {
    const auto it = instances.find(instance);
    return it == instances.end() ? SurfaceInterfaces{} : it->second;
}

// Takes ownership of a string the plug-in returned: its text is copied if the string table knows
// the handle, and the handle is disposed either way. A null handle leaves text at its default and
// disposes nothing.
StringResult LoadedPlugin::ReadOwned(OrvexErr result, OrvexString string) {
    StringResult read;
    read.result = result;
    if (string == nullptr) return read;
    if (auto text = host.Strings().Find(string)) read.text = std::move(*text);
    host.Strings().Dispose(string);
    return read;
}

StringResult LoadedPlugin::GetIdentifier(OrvexInstanceData instance) {
    OrvexString string = nullptr;
    const OrvexErr result = RequirePluginSuite().GetIdentifier(instance, &string);
    return ReadOwned(result, string);
}

StringResult LoadedPlugin::GetDisplayName(OrvexInstanceData instance) {
    OrvexString string = nullptr;
    const OrvexErr result = RequirePluginSuite().GetDisplayName(instance, &string);
    return ReadOwned(result, string);
}

StringResult LoadedPlugin::GetSettingsText(OrvexInstanceData instance) {
    OrvexString string = nullptr;
    const OrvexErr result = RequirePluginSuite().GetSettings(instance, &string);
    return ReadOwned(result, string);
}

OrvexErr LoadedPlugin::SetSettingsText(OrvexInstanceData instance, const std::u16string& text) {
    const auto& plugin = RequirePluginSuite();
    // lent keeps the original handle, because the plug-in receives the address of string and may
    // overwrite it.
    OrvexString string = host.MakeString(text);
    const OrvexString lent = string;
    const OrvexErr result = plugin.SetSettings(instance, &string);
    // The host owns the lent string and disposes it here; if that fails, the plug-in is taken to
    // have disposed it itself, and this is reported as misuse.
    if (!host.Strings().Dispose(lent)) host.ReportMisuse("plug-in disposed the settings string it was lent in SetSettings");
    return result;
}

OrvexErr LoadedPlugin::Suspend(OrvexInstanceData instance) { return RequirePluginSuite().SuspendSurface(instance); }

OrvexErr LoadedPlugin::Resume(OrvexInstanceData instance) { return RequirePluginSuite().ResumeSurface(instance); }

// Unlike the plug-in suite calls, this needs the ControlSurface suite and passes the surface
// handle from the given interfaces.
StringResult LoadedPlugin::SurfaceName(const SurfaceInterfaces& surface) {
    const auto* suite = SurfaceSuite();
    if (suite == nullptr) throw std::logic_error("hostsim::LoadedPlugin: the plug-in published no ControlSurface suite");
    OrvexString string = nullptr;
    const OrvexErr result = suite->GetSurfaceName(surface.surface, &string);
    return ReadOwned(result, string);
}

OrvexErr LoadedPlugin::UpdateTick(const SurfaceInterfaces& surface) {
    const auto* suite = SurfaceSuite();
    if (suite == nullptr) throw std::logic_error("hostsim::LoadedPlugin: the plug-in published no ControlSurface suite");
    return suite->UpdateTick(surface.surface);
}

} // namespace hostsim
