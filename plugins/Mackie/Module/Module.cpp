// The module: the one exported function, the module-wide state, start-up and shutdown, the
// suites the plug-in registers, and the plug-in suite through which the host creates and
// drives one surface per instance. Every function the host can call runs its body through
// GuardedCall: no exception crosses into the host.
#include <windows.h>

#include <memory>
#include <string>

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

namespace {

const std::u16string kIdentifier = u"Orvex.ControlSurfacePlugIn.Mackie";
const std::u16string kDisplayName = u"Mackie";

using orvexsdk::GuardedCall;

InstanceData* Instance(OrvexInstanceData instance) { return reinterpret_cast<InstanceData*>(instance); }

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
        orvexsdk::ControlSurfaceBase::RegisterSuite(sSuitesSuite, sSuiteList);
        orvexsdk::ControlSurfaceCommandBase::RegisterSuite(sSuitesSuite, sSuiteList);
        orvexsdk::ControlSurfaceTransportBase::RegisterSuite(sSuitesSuite, sSuiteList);
        orvexsdk::ControlSurfaceMixerBase::RegisterSuite(sSuitesSuite, sSuiteList);
        return errNone;
    });
}

OrvexErr PluginShutdown() {
    GuardedCall([]() -> OrvexErr {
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
    instance.surface->Disconnect();
    instance.surface.reset();
}

OrvexErr DisposeInstanceData(OrvexInstanceData instance) {
    if (instance == nullptr) return errNone;
    GuardedCall([&]() -> OrvexErr {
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
    return GuardedCall([&] { return MakeHostString(sStringSuite, WriteSettingsText(*Instance(instance)), outSettings); });
}

OrvexErr SetSettings(OrvexInstanceData instance, OrvexString* settings) {
    if (instance == nullptr || settings == nullptr) return errBadParameter;
    return GuardedCall([&]() -> OrvexErr {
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
        if (Instance(instance)->surface) Instance(instance)->surface->Suspend();
        return errNone;
    });
}

OrvexErr ResumeSurface(OrvexInstanceData instance) {
    if (instance == nullptr) return errBadParameter;
    return GuardedCall([&]() -> OrvexErr {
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
