// The module: the one exported function, the module-wide state, start-up and shutdown, the
// suites the plug-in registers, and the plug-in suite through which the host creates and
// drives one surface per instance. Every function the host can call runs its body through
// GuardedCall: no exception crosses into the host.
#include <windows.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "HostStrings.h"
#include "MackieControlSurface.h"
#include "Module/InstanceData.h"
#include "Module/ModuleState.h"
#include "Settings.h"
#include "orvexsdk/ControlSurfaceBases.h"
#include "orvexsdk/ControlSurfacePlugin.h"
#include "orvexsdk/GuardedCall.h"
#include "vekcore/Config.h"
#include "vekcore/Debug.h"
#include "vekmidi/vekmidi.h"

#if defined(_WIN32)
#define MACKIE_ENTRY_EXPORT __declspec(dllexport)
#else
#define MACKIE_ENTRY_EXPORT __attribute__((visibility("default")))
#endif

namespace mackiecontroller::module {

// Module-wide state: one copy per loaded library.
const OrvexBasicSuite* sBasicSuite = nullptr;
std::uint32_t sHostKind = 0;
const OrvexStringSuite1* sStringSuite = nullptr;
const OrvexSuitesSuite2* sSuitesSuite = nullptr;
OrvexSuiteList sSuiteList = nullptr;
std::unique_ptr<vekui::utility::OS_ResourceManager> sResourceManager;
std::unique_ptr<vekui::paintkit::DrawingSupplier> sDrawingSupplier;

vekui::paintkit::DrawingSupplier& GetDrawingSupplier() {
    if (!sDrawingSupplier) sDrawingSupplier = vekui::paintkit::NewOSSupplier();
    return *sDrawingSupplier;
}

// ---- work owed by calls that came from inside a MIDI input callback ---------------------
//
// An assigned key runs its host command on the driver's thread, inside the input callback, and
// a host may handle the command at once and, in it, dispose the surface or give it new
// settings. The surface's own input handler is then still on that thread's stack, and the
// driver refuses to close an input from its callback. So there the surface is disconnected at
// once (its ports stop delivering; vekmidi owes their closes) and destroyed later, and a new
// chain is remembered and configured later; both at the start of the next call the host makes
// on another thread.

namespace {

std::mutex sOwedLock;   // short holds only; also taken inside callbacks
std::vector<std::unique_ptr<MackieControlSurface>> sRetiredSurfaces;
std::map<MackieControlSurface*, DeviceConfigList> sOwedChains;
std::atomic<bool> sAnyOwed{false};
// One finisher at a time; never taken inside a callback (the finisher waits for callbacks).
std::mutex sFinishLock;

bool IsInterfaceOf(MackieControlSurface* surface, void* handle) {
    return handle == static_cast<orvexsdk::ControlSurfaceBase*>(surface) ||
           handle == static_cast<orvexsdk::ControlSurfaceTransportBase*>(surface) ||
           handle == static_cast<orvexsdk::ControlSurfaceMixerBase*>(surface) ||
           handle == static_cast<orvexsdk::ControlSurfaceCommandBase*>(surface);
}

// `called` is the surface the host's call is about (null: none, or unknown), `handle` the
// interface handle the call came with. The surface's owed chain is configured; other
// surfaces' wait for calls of their own (the host may be calling them on another thread right
// now), and a retired surface that is being called (a host that disposed it on one thread and
// still calls it on another) waits for a later call.
void FinishOwedWork(MackieControlSurface* called, const void* handle) {
    if (vekmidi::InInputCallback()) return;
    if (!sAnyOwed.load(std::memory_order_acquire)) {
        vekmidi::FinishDeferredPortWork();   // quick when nothing is owed
        return;
    }
    std::lock_guard<std::mutex> serial(sFinishLock);
    std::vector<std::unique_ptr<MackieControlSurface>> retired;
    DeviceConfigList chain;
    bool chainOwed = false;
    {
        std::lock_guard<std::mutex> lock(sOwedLock);
        for (std::unique_ptr<MackieControlSurface>& surface : sRetiredSurfaces) {
            if (handle == nullptr || !IsInterfaceOf(surface.get(), const_cast<void*>(handle)))
                retired.push_back(std::move(surface));
        }
        std::erase(sRetiredSurfaces, nullptr);
        if (called != nullptr) {
            auto it = sOwedChains.find(called);
            if (it != sOwedChains.end()) {
                chain = std::move(it->second);
                chainOwed = true;
                sOwedChains.erase(it);
            }
        }
        sAnyOwed = !sOwedChains.empty() || !sRetiredSurfaces.empty();
    }
    // The ports these surfaces left behind were deferred before they retired: once their
    // closes are done (each waits for a delivery in progress) nothing can call the surfaces.
    vekmidi::FinishDeferredPortWork();
    retired.clear();
    if (chainOwed) called->Configure(chain);
}

void FinishOwedWorkForHandle(void* handle) {
    MackieControlSurface* called = nullptr;
    if (sAnyOwed.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(sOwedLock);
        for (const auto& [surface, chain] : sOwedChains)
            if (IsInterfaceOf(surface, handle)) called = surface;
    }
    FinishOwedWork(called, handle);
}

} // namespace

void ConfigureChain(MackieControlSurface& surface, DeviceConfigList chain) {
    if (vekmidi::InInputCallback()) {
        std::lock_guard<std::mutex> lock(sOwedLock);
        sOwedChains[&surface] = std::move(chain);
        sAnyOwed = true;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(sOwedLock);
        sOwedChains.erase(&surface);
    }
    surface.Configure(chain);
}

namespace {

const std::u16string kIdentifier = u"Orvex.ControlSurfacePlugIn.Mackie";
const std::u16string kDisplayName = u"Mackie";

using orvexsdk::GuardedCall;

InstanceData* Instance(OrvexInstanceData instance) { return reinterpret_cast<InstanceData*>(instance); }

// At the start of every module call: what earlier calls from inside a callback left owed.
void FinishOwedWorkFor(OrvexInstanceData instance) {
    FinishOwedWork(instance != nullptr ? Instance(instance)->surface.get() : nullptr, nullptr);
}

// A broken promise of the caller: shown through the core library's contract report, then
// raised as its error (which GuardedCall turns into a result code).
[[noreturn]] void ContractViolation(const char* expression, int line) {
    if (vekcore::debug::BreakAfterContractDialog(expression, "..\\..\\Module\\Module",
                                                 "mackiecontroller::module::InitResourceManager", line) &&
        vekcore::debug::IsDebuggerAttached()) {
#if defined(_WIN32)
        DebugBreak();
#endif
    }
    vekcore::config::ThrowError(
        0, "$$$/vekcore/utility/Error/Contract/InputContractViolation=An input contract violation has occurred!", 105,
        25, true);
}

void InitResourceManager() {
    if (sResourceManager) ContractViolation("sResourceManager == 0", 64);
    // Our own module handle, found from an address inside this library; the reference
    // count of the module stays as it is.
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&InitResourceManager), &module);
    if (module == nullptr) ContractViolation("module != 0", 66);
    sResourceManager = std::make_unique<vekui::utility::OS_ResourceManager>(module);
}

template <typename Suite>
OrvexErr AcquireSuite(const char* name, std::int32_t version, const Suite*& out) {
    if (sBasicSuite == nullptr || sBasicSuite->AcquireSuite == nullptr) return errBadParameter;
    const void* suite = nullptr;
    const OrvexErr err = sBasicSuite->AcquireSuite(name, version, &suite);
    if (err != errNone) return err;
    if (suite == nullptr) return errBadParameter;
    out = static_cast<const Suite*>(suite);
    return errNone;
}

// ---- the five module functions ----------------------------------------------------------

const OrvexControlSurfacePluginSuite1& PluginSuite();

OrvexErr PluginStartup() {
    return GuardedCall([]() -> OrvexErr {
        InitResourceManager();
        OrvexErr err = AcquireSuite(kOrvexStringSuite, kOrvexStringSuiteVersion, sStringSuite);
        if (err != errNone) return err;
        err = AcquireSuite(kOrvexSuitesSuite, kOrvexSuitesSuiteVersion, sSuitesSuite);
        if (err != errNone) return err;

        OrvexSuiteList list = nullptr;
        if (sSuitesSuite->NewSuiteList == nullptr || sSuitesSuite->NewSuiteList(nullptr, nullptr, &list) != errNone ||
            list == nullptr)
            return errNone;   // nothing registered, and that is not an error
        sSuiteList = list;

        OrvexSuiteRef ref = nullptr;
        err = sSuitesSuite->AddSuite(sSuiteList, nullptr, kOrvexControlSurfacePluginSuite,
                                     kOrvexControlSurfacePluginSuiteVersion, 1, &PluginSuite(), &ref);
        if (err != errNone) return err;
        orvexsdk::SetCallPrologue(&FinishOwedWorkForHandle);
        orvexsdk::ControlSurfaceBase::RegisterSuite(sSuitesSuite, sSuiteList);
        orvexsdk::ControlSurfaceCommandBase::RegisterSuite(sSuitesSuite, sSuiteList);
        orvexsdk::ControlSurfaceTransportBase::RegisterSuite(sSuitesSuite, sSuiteList);
        orvexsdk::ControlSurfaceMixerBase::RegisterSuite(sSuitesSuite, sSuiteList);
        return errNone;
    });
}

OrvexErr PluginShutdown() {
    GuardedCall([]() -> OrvexErr {
        FinishOwedWork(nullptr, nullptr);
        if (sSuiteList != nullptr) {
            if (sSuitesSuite != nullptr && sSuitesSuite->FreeSuiteList != nullptr) sSuitesSuite->FreeSuiteList(sSuiteList);
            sSuiteList = nullptr;
        }
        if (sStringSuite != nullptr) {
            if (sBasicSuite != nullptr && sBasicSuite->ReleaseSuite != nullptr)
                sBasicSuite->ReleaseSuite(kOrvexStringSuite, kOrvexStringSuiteVersion);
            sStringSuite = nullptr;
        }
        // The suite registry is not released: it was never counted as ours to give back.
        sResourceManager.reset();
        sDrawingSupplier.reset();
        return errNone;
    });
    return errNone;
}

OrvexErr NewInstanceData(OrvexInstanceData* outInstance) {
    if (outInstance == nullptr) return errBadParameter;
    return GuardedCall([&]() -> OrvexErr {
        *outInstance = reinterpret_cast<OrvexInstanceData>(new InstanceData());
        return errNone;
    });
}

void DisposeSurfaceOf(InstanceData& instance) {
    if (!instance.surface) return;
    // A surface the host disposes goes whatever happens on the way: a disconnect that fails
    // half-way (an allocation) leaves the rest to the surface's destructor, which disconnects
    // what is still connected, closes the ports that are left and gives back the host suites.
    try {
        instance.surface->Disconnect();
    } catch (...) {
    }
    {
        std::lock_guard<std::mutex> lock(sOwedLock);
        sOwedChains.erase(instance.surface.get());
        // Its own input handler may be below us on this thread: it goes at the next host call.
        if (vekmidi::InInputCallback()) {
            sRetiredSurfaces.push_back(std::move(instance.surface));
            sAnyOwed = true;
            return;
        }
    }
    instance.surface.reset();
}

OrvexErr DisposeInstanceData(OrvexInstanceData instance) {
    if (instance == nullptr) return errNone;
    GuardedCall([&]() -> OrvexErr {
        FinishOwedWorkFor(instance);
        std::unique_ptr<InstanceData> owned(Instance(instance));
        DisposeSurfaceOf(*owned);
        return errNone;
    });
    return errNone;
}

OrvexErr GetSuiteList(OrvexSuiteList* outList) {
    if (outList == nullptr) return errBadParameter;
    *outList = sSuiteList;
    return errNone;
}

// ---- the plug-in suite ----------------------------------------------------------------

OrvexErr CreateSurface(OrvexInstanceData instance, void* hostReference, OrvexControlSurfaceRef* outSurface) {
    if (instance == nullptr || outSurface == nullptr) return errBadParameter;
    return GuardedCall([&]() -> OrvexErr {
        FinishOwedWorkFor(instance);
        InstanceData& data = *Instance(instance);
        // One surface per instance: a second call replaces the first instead of leaking it.
        DisposeSurfaceOf(data);
        data.surface = std::make_unique<MackieControlSurface>(sHostKind, sBasicSuite);
        data.surface->BindHost(hostReference);
        ApplyPortConfiguration(data);
        if (const vekcore::proplist::PropList* assignments = data.settings.GetList(kButtonAssignmentsKey))
            ApplyButtonAssignments(*data.surface, *assignments);
        *outSurface = static_cast<orvexsdk::ControlSurfaceBase*>(data.surface.get());
        return errNone;
    });
}

OrvexErr DisposeSurface(OrvexInstanceData instance) {
    if (instance == nullptr) return errBadParameter;
    return GuardedCall([&]() -> OrvexErr {
        FinishOwedWorkFor(instance);
        DisposeSurfaceOf(*Instance(instance));
        return errNone;
    });
}

OrvexErr GetIdentifier(OrvexInstanceData, OrvexString* outIdentifier) {
    if (outIdentifier == nullptr) return errBadParameter;
    return GuardedCall([&] { return MakeHostString(sStringSuite, kIdentifier, outIdentifier); });
}

OrvexErr GetDisplayName(OrvexInstanceData, OrvexString* outName) {
    if (outName == nullptr) return errBadParameter;
    return GuardedCall([&] { return MakeHostString(sStringSuite, kDisplayName, outName); });
}

OrvexErr GetSettings(OrvexInstanceData instance, OrvexString* outSettings) {
    if (instance == nullptr || outSettings == nullptr) return errBadParameter;
    return GuardedCall([&] {
        FinishOwedWorkFor(instance);
        return MakeHostString(sStringSuite, WriteSettingsText(*Instance(instance)), outSettings);
    });
}

OrvexErr SetSettings(OrvexInstanceData instance, OrvexString* settings) {
    if (instance == nullptr || settings == nullptr) return errBadParameter;
    return GuardedCall([&]() -> OrvexErr {
        FinishOwedWorkFor(instance);
        std::u16string text;
        const OrvexErr err = ReadWholeHostString(sStringSuite, settings, text);
        if (err != errNone) return err;
        // Text that does not read as settings changes nothing and is reported, not taken as
        // success.
        if (!ApplySettingsText(*Instance(instance), text)) return errBadParameter;
        return errNone;
    });
}

OrvexErr HasConfigurationDialog(OrvexInstanceData, OrvexBool* outHasDialog) {
    if (outHasDialog == nullptr) return errBadParameter;
    *outHasDialog = 1;
    return errNone;
}

OrvexErr RunConfigurationDialog(OrvexInstanceData instance, void* parentWindow, OrvexBool* outConfirmed) {
    if (instance == nullptr || outConfirmed == nullptr) return errBadParameter;
    *outConfirmed = 0;
    return GuardedCall([&]() -> OrvexErr {
        FinishOwedWorkFor(instance);
        InstanceData& data = *Instance(instance);
        const bool confirmed = RunConfigurationDialogFor(data, parentWindow);
        if (confirmed && data.surface && data.surface->IsConnected()) ApplyPortConfiguration(data);
        *outConfirmed = confirmed ? 1 : 0;
        return errNone;
    });
}

OrvexErr SuspendSurface(OrvexInstanceData instance) {
    if (instance == nullptr) return errBadParameter;
    return GuardedCall([&]() -> OrvexErr {
        FinishOwedWorkFor(instance);
        if (Instance(instance)->surface) Instance(instance)->surface->Suspend();
        return errNone;
    });
}

OrvexErr ResumeSurface(OrvexInstanceData instance) {
    if (instance == nullptr) return errBadParameter;
    return GuardedCall([&]() -> OrvexErr {
        FinishOwedWorkFor(instance);
        if (Instance(instance)->surface) Instance(instance)->surface->Resume();
        return errNone;
    });
}

const OrvexControlSurfacePluginSuite1& PluginSuite() {
    static const OrvexControlSurfacePluginSuite1 suite = {
        CreateSurface, DisposeSurface,         GetIdentifier,          GetDisplayName, GetSettings,
        SetSettings,   HasConfigurationDialog, RunConfigurationDialog, SuspendSurface, ResumeSurface,
    };
    return suite;
}

} // namespace
} // namespace mackiecontroller::module

extern "C" MACKIE_ENTRY_EXPORT OrvexErr EntryPoint(const OrvexBasicSuite* basicSuite, void*, void*,
                                                   std::uint32_t hostKind, OrvexPluginFunctions* outFunctions) {
    using namespace mackiecontroller::module;
    // Both are kept before anything is checked.
    sBasicSuite = basicSuite;
    sHostKind = hostKind;
    if (basicSuite == nullptr || outFunctions == nullptr) return errBadParameter;
    outFunctions->PluginStartup = PluginStartup;
    outFunctions->PluginShutdown = PluginShutdown;
    outFunctions->NewInstanceData = NewInstanceData;
    outFunctions->DisposeInstanceData = DisposeInstanceData;
    outFunctions->GetSuiteList = GetSuiteList;
    return errNone;
}
