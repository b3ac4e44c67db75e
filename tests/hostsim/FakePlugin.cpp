// A tiny plug-in for testing the host simulator without the real one: it registers the
// plug-in suite and the four surface-side suites, makes and reads host strings, binds a
// surface to the host's mixer suite, and records every surface-side call it receives.
#include <cstdint>
#include <string>
#include <vector>

#include "FakePluginProbe.h"
#include "orvexsdk/ControlSurfaceHostSuites.h"
#include "orvexsdk/ControlSurfacePlugin.h"
#include "orvexsdk/ControlSurfaceSuites.h"

// C linkage and default visibility keep EntryPoint and the probe function findable by their plain
// names.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Process-wide state set by EntryPoint and PluginStartup and shared by every instance and surface.
const OrvexBasicSuite* sBasicSuite = nullptr;
const OrvexStringSuite1* sStringSuite = nullptr;
const OrvexSuitesSuite2* sSuitesSuite = nullptr;
OrvexSuiteList sSuiteList = nullptr;
FakeProbe sProbe;

struct FakeSurface;
// Each handle the host gets is the address of one Part inside a FakeSurface; its back-pointer
// leads to the surface.
struct Part {
    FakeSurface* owner;
};

// The back-pointers are taken from this at construction, so Owner works on handles from the
// surface that made them. hostSuite and mixerSuite are non-null only while the matching
// acquisition is held.
struct FakeSurface {
    Part base{this};
    Part transport{this};
    Part mixer{this};
    Part command{this};
    const OrvexControlSurfaceHostSuite1* hostSuite = nullptr;
    const OrvexControlSurfaceHostMixerSuite1* mixerSuite = nullptr;
    OrvexMixerRef mixerRef = 0;
};

// One per host instance; settings outlives any surface, and surface is null when none exists.
struct FakeInstance {
    std::u16string settings;
    FakeSurface* surface = nullptr;
};

FakeSurface* Owner(void* handle) { return static_cast<Part*>(handle)->owner; }

std::string Ascii(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) out += c < 128 ? static_cast<char>(c) : '_';
    return out;
}

// Host string -> text: ask for the length with no room, then read.
OrvexErr ReadString(OrvexString* string, std::u16string& text) {
    // A first call with no buffer either succeeds, meaning the string is empty, or answers
    // errStringBufferTooSmall with the length needed. Any other error is passed on.
    std::uint32_t length = 0;
    OrvexErr err = sStringSuite->GetUTF16(string, nullptr, &length);
    if (err == errNone) {
        text.clear();
        return errNone;
    }
    if (err != errStringBufferTooSmall) return err;
    std::u16string buffer(length, u'\0');
    err = sStringSuite->GetUTF16(string, buffer.data(), &length);
    // The second call updates length, so only that many units are kept.
    if (err == errNone) text = buffer.substr(0, length);
    return err;
}

OrvexErr MakeString(const std::u16string& text, OrvexString* out) {
    return sStringSuite->NewStringFromUTF16(text.c_str(), out);
}

// ---- Surface-side suites ----------------------------------------------------------------------

OrvexErr GetSurfaceName(OrvexSurfaceHandle, OrvexString* out) { return MakeString(u"FakeSurface", out); }
OrvexErr GetU32Property(OrvexSurfaceHandle, std::uint32_t* out) {
    *out = 0;
    return errNone;
}
OrvexErr GetTransportInterface(OrvexSurfaceHandle h, OrvexTransportHandle* out) {
    *out = &Owner(h)->transport;
    return errNone;
}
OrvexErr GetMixerInterface(OrvexSurfaceHandle h, OrvexMixerHandle* out) {
    *out = &Owner(h)->mixer;
    return errNone;
}
OrvexErr GetOtherInterface(OrvexSurfaceHandle, void** out) {
    *out = nullptr;
    return errNone;
}
OrvexErr GetCommandInterface(OrvexSurfaceHandle h, OrvexCommandHandle* out) {
    *out = &Owner(h)->command;
    return errNone;
}
OrvexErr UpdateTick(OrvexSurfaceHandle) {
    sProbe.Add("UpdateTick");
    return errNone;
}

const OrvexControlSurfaceSuite1 kSurfaceSuite = {&GetSurfaceName,    &GetU32Property,    &GetTransportInterface,
                                                 &GetMixerInterface, &GetOtherInterface, &GetCommandInterface,
                                                 &UpdateTick};

template <int Slot>
OrvexErr TransportFlag(OrvexTransportHandle, OrvexBool value) {
    // One template instantiated for slots 0 to 6 fills the seven flag entries of the transport
    // suite, and Slot indexes this table to name the call in the probe.
    static constexpr const char* kNames[] = {"TransportSlot1", "SetPlaying", "SetRecording", "SetRewinding",
                                             "SetFastForwarding", "TransportSlot6", "TransportSlot7"};
    sProbe.Add(std::string(kNames[Slot]) + "(" + std::to_string(value) + ")");
    return errNone;
}
// A null text is logged as null, and a string that cannot be read as <read failed>, so the call
// itself never fails.
OrvexErr SetTimeDisplay(OrvexTransportHandle, std::uint32_t format, OrvexString* text) {
    std::string shown = "null";
    if (text != nullptr) {
        std::u16string read;
        const OrvexErr err = ReadString(text, read);
        shown = err == errNone ? "\"" + Ascii(read) + "\"" : "<read failed>";
    }
    sProbe.Add("SetTimeDisplay(" + std::to_string(format) + ", " + shown + ")");
    return errNone;
}

const OrvexControlSurfaceTransportSuite1 kTransportSuite = {
    &TransportFlag<0>, &TransportFlag<1>, &TransportFlag<2>, &TransportFlag<3>,
    &TransportFlag<4>, &TransportFlag<5>, &TransportFlag<6>, &SetTimeDisplay};

OrvexErr GetChannelCount(OrvexMixerHandle, std::uint32_t* out) {
    *out = 8;
    return errNone;
}
OrvexErr TrackChanged(OrvexMixerHandle, std::int32_t track, std::int32_t kind) {
    sProbe.Add("TrackChanged(" + std::to_string(track) + ", " + std::to_string(kind) + ")");
    return errNone;
}
// The host is called back from inside a notification. If there is no mixer suite or the call
// fails, selected stays 0.
OrvexErr SelectionChanged(OrvexMixerHandle h) {
    // Reads the selection back from the host, as a surface does.
    FakeSurface* s = Owner(h);
    OrvexTrackId selected = 0;
    if (s->mixerSuite != nullptr) s->mixerSuite->GetSelectedTrack(s->mixerRef, &selected);
    sProbe.Add("SelectionChanged(selected=" + std::to_string(selected) + ")");
    return errNone;
}
OrvexErr SetTrackState(OrvexMixerHandle, std::int32_t track, std::uint32_t kind, OrvexBool on) {
    sProbe.Add("SetTrackState(" + std::to_string(track) + ", " + std::to_string(kind) + ", " + std::to_string(on) + ")");
    return errNone;
}
OrvexErr SetAutomationMode(OrvexMixerHandle, std::int32_t track, std::uint32_t mode) {
    sProbe.Add("SetAutomationMode(" + std::to_string(track) + ", " + std::to_string(mode) + ")");
    return errNone;
}
// After logging, the probe's mutex guards a step set by tests. When the step is non-zero, the
// surface calls MoveBank on the host from within this surface call.
OrvexErr SetFirstChannel(OrvexMixerHandle h, std::uint32_t first) {
    sProbe.Add("SetFirstChannel(" + std::to_string(first) + ")");
    FakeSurface* s = Owner(h);
    int step = 0;
    {
        std::lock_guard lock(sProbe.mutex);
        step = sProbe.moveBankOnFirstChannel;
    }
    if (step != 0 && s->mixerSuite != nullptr) s->mixerSuite->MoveBank(s->mixerRef, step);
    return errNone;
}
OrvexErr SetTrackCount(OrvexMixerHandle, std::uint32_t count) {
    sProbe.Add("SetTrackCount(" + std::to_string(count) + ")");
    return errNone;
}
OrvexErr SetRudeSolo(OrvexMixerHandle, OrvexBool on) {
    sProbe.Add("SetRudeSolo(" + std::to_string(on) + ")");
    return errNone;
}
// These two slots accept anything and record nothing.
OrvexErr MixerSlot9(OrvexMixerHandle, std::int32_t, std::uint32_t, OrvexBool) { return errNone; }
OrvexErr MixerSlot10(OrvexMixerHandle, std::int32_t, std::uint32_t, std::uint32_t, float) { return errNone; }

const OrvexControlSurfaceMixerSuite1 kMixerSuite = {
    &GetChannelCount, &TrackChanged, &SelectionChanged, &SetTrackState, &SetAutomationMode,
    &SetFirstChannel, &SetTrackCount, &SetRudeSolo,     &MixerSlot9,    &MixerSlot10};

// No buttons: the count is 0 and each lookup or assignment answers errBadParameter.
OrvexErr GetButtonCount(OrvexCommandHandle, std::uint32_t* out) {
    *out = 0;
    return errNone;
}
OrvexErr GetButtonId(OrvexCommandHandle, std::uint32_t, OrvexString*) { return errBadParameter; }
OrvexErr GetButtonName(OrvexCommandHandle, OrvexString*, OrvexString*) { return errBadParameter; }
OrvexErr SetAssignment(OrvexCommandHandle, OrvexString*, OrvexString*, OrvexString*) { return errBadParameter; }
OrvexErr GetAssignment(OrvexCommandHandle, OrvexString*, OrvexString*, OrvexString*) { return errBadParameter; }

const OrvexControlSurfaceCommandSuite1 kCommandSuite = {&GetButtonCount, &GetButtonId, &GetButtonName,
                                                        &SetAssignment, &GetAssignment};

// ---- Plug-in suite ----------------------------------------------------------------------------

void ReleaseHostSuites(FakeSurface& s) {
    // Releases only what is held, mixer suite first, so the host's counts return to where they
    // were before BindHost.
    if (s.mixerSuite != nullptr) sBasicSuite->ReleaseSuite(kOrvexControlSurfaceHostMixerSuite, 1);
    if (s.hostSuite != nullptr) sBasicSuite->ReleaseSuite(kOrvexControlSurfaceHostSuite, 1);
    s.mixerSuite = nullptr;
    s.hostSuite = nullptr;
}

// With no host reference the surface stays unbound. The host suite is acquired first; if the mixer
// suite then fails, the host suite stays held for ReleaseHostSuites.
void BindHost(FakeSurface& s, void* hostReference) {
    if (hostReference == nullptr) return;
    const void* table = nullptr;
    if (sBasicSuite->AcquireSuite(kOrvexControlSurfaceHostSuite, 1, &table) != errNone || table == nullptr) return;
    s.hostSuite = static_cast<const OrvexControlSurfaceHostSuite1*>(table);
    table = nullptr;
    if (sBasicSuite->AcquireSuite(kOrvexControlSurfaceHostMixerSuite, 1, &table) != errNone || table == nullptr) return;
    s.mixerSuite = static_cast<const OrvexControlSurfaceHostMixerSuite1*>(table);
    // Without a mixer ref the mixer suite is given back at once, leaving only the host suite
    // bound.
    if (s.hostSuite->GetMixerRef(hostReference, &s.mixerRef) != errNone) {
        sBasicSuite->ReleaseSuite(kOrvexControlSurfaceHostMixerSuite, 1);
        s.mixerSuite = nullptr;
    }
}

void DestroySurface(FakeInstance& instance) {
    if (instance.surface == nullptr) return;
    ReleaseHostSuites(*instance.surface);
    delete instance.surface;
    instance.surface = nullptr;
}

// Any earlier surface is destroyed first, so a second create does not leave its suites acquired.
// The returned ref is the base Part, which Owner maps back.
OrvexErr CreateSurface(OrvexInstanceData data, void* hostReference, OrvexControlSurfaceRef* out) {
    auto* instance = reinterpret_cast<FakeInstance*>(data);
    DestroySurface(*instance);
    instance->surface = new FakeSurface;
    BindHost(*instance->surface, hostReference);
    *out = &instance->surface->base;
    return errNone;
}
OrvexErr DisposeSurface(OrvexInstanceData data) {
    DestroySurface(*reinterpret_cast<FakeInstance*>(data));
    return errNone;
}
OrvexErr GetIdentifier(OrvexInstanceData, OrvexString* out) { return MakeString(u"Hostsim.FakePlugin", out); }
OrvexErr GetDisplayName(OrvexInstanceData, OrvexString* out) { return MakeString(u"Fake", out); }
OrvexErr GetSettings(OrvexInstanceData data, OrvexString* out) {
    return MakeString(reinterpret_cast<FakeInstance*>(data)->settings, out);
}
// Stored settings change only when the text reads successfully; on failure the previous settings
// stay.
OrvexErr SetSettings(OrvexInstanceData data, OrvexString* text) {
    std::u16string read;
    const OrvexErr err = ReadString(text, read);
    if (err == errNone) reinterpret_cast<FakeInstance*>(data)->settings = read;
    return err;
}
OrvexErr HasConfigurationDialog(OrvexInstanceData, OrvexBool* out) {
    *out = 1;
    return errNone;
}
OrvexErr RunConfigurationDialog(OrvexInstanceData, void*, OrvexBool* out) {
    *out = 0;
    return errNone;
}
OrvexErr SuspendSurface(OrvexInstanceData) {
    sProbe.Add("Suspend");
    return errNone;
}
OrvexErr ResumeSurface(OrvexInstanceData) {
    sProbe.Add("Resume");
    return errNone;
}

const OrvexControlSurfacePluginSuite1 kPluginSuite = {
    &CreateSurface, &DisposeSurface,         &GetIdentifier,          &GetDisplayName, &GetSettings,
    &SetSettings,   &HasConfigurationDialog, &RunConfigurationDialog, &SuspendSurface, &ResumeSurface};

// ---- Module functions -------------------------------------------------------------------------

OrvexErr PluginStartup() {
    // A null table with errNone is turned into errBadParameter. A suite acquired before a later
    // failure stays set, so PluginShutdown can release it.
    const void* table = nullptr;
    OrvexErr err = sBasicSuite->AcquireSuite(kOrvexStringSuite, kOrvexStringSuiteVersion, &table);
    if (err != errNone) return err;
    if (table == nullptr) return errBadParameter;
    sStringSuite = static_cast<const OrvexStringSuite1*>(table);
    table = nullptr;
    err = sBasicSuite->AcquireSuite(kOrvexSuitesSuite, kOrvexSuitesSuiteVersion, &table);
    if (err != errNone) return err;
    if (table == nullptr) return errBadParameter;
    sSuitesSuite = static_cast<const OrvexSuitesSuite2*>(table);
    // Without a suite list, start-up still succeeds and GetSuiteList answers null.
    if (sSuitesSuite->NewSuiteList(nullptr, nullptr, &sSuiteList) != errNone || sSuiteList == nullptr) {
        sSuiteList = nullptr;
        return errNone;
    }
    OrvexSuiteRef ref = nullptr;
    // Only the plug-in suite's registration decides start-up; the four surface suites are added
    // without checking their results.
    err = sSuitesSuite->AddSuite(sSuiteList, nullptr, kOrvexControlSurfacePluginSuite, 1, 1, &kPluginSuite, &ref);
    if (err != errNone) return err;
    sSuitesSuite->AddSuite(sSuiteList, nullptr, kOrvexControlSurfaceSuite, 1, 1, &kSurfaceSuite, &ref);
    sSuitesSuite->AddSuite(sSuiteList, nullptr, kOrvexControlSurfaceCommandSuite, 1, 1, &kCommandSuite, &ref);
    sSuitesSuite->AddSuite(sSuiteList, nullptr, kOrvexControlSurfaceTransportSuite, 1, 1, &kTransportSuite, &ref);
    sSuitesSuite->AddSuite(sSuiteList, nullptr, kOrvexControlSurfaceMixerSuite, 1, 1, &kMixerSuite, &ref);
    return errNone;
}

OrvexErr PluginShutdown() {
    // The list is freed before the suites suite it needs is released. Each release happens only if
    // its acquisition was made, which balances a partial start-up.
    if (sSuiteList != nullptr) sSuitesSuite->FreeSuiteList(sSuiteList);
    sSuiteList = nullptr;
    if (sStringSuite != nullptr) sBasicSuite->ReleaseSuite(kOrvexStringSuite, kOrvexStringSuiteVersion);
    sStringSuite = nullptr;
    if (sSuitesSuite != nullptr) sBasicSuite->ReleaseSuite(kOrvexSuitesSuite, kOrvexSuitesSuiteVersion);
    sSuitesSuite = nullptr;
    return errNone;
}

OrvexErr NewInstanceData(OrvexInstanceData* out) {
    *out = reinterpret_cast<OrvexInstanceData>(new FakeInstance);
    return errNone;
}

// A null instance is accepted. Otherwise its surface and acquisitions go first, then the instance
// itself.
OrvexErr DisposeInstanceData(OrvexInstanceData data) {
    if (data == nullptr) return errNone;
    auto* instance = reinterpret_cast<FakeInstance*>(data);
    DestroySurface(*instance);
    delete instance;
    return errNone;
}

OrvexErr GetSuiteList(OrvexSuiteList* out) {
    *out = sSuiteList;
    return errNone;
}

} // namespace

// The basic suite is stored before the null check. The function table is filled only when a basic
// suite was given.
FAKE_EXPORT OrvexErr EntryPoint(const OrvexBasicSuite* basicSuite, void*, void*, std::uint32_t,
                                OrvexPluginFunctions* outFunctions) {
    sBasicSuite = basicSuite;
    if (basicSuite == nullptr) return errBadParameter;
    *outFunctions = {&PluginStartup, &PluginShutdown, &NewInstanceData, &DisposeInstanceData, &GetSuiteList};
    return errNone;
}

// Gives tests the one probe that every instance and surface records into.
FAKE_EXPORT FakeProbe* HostsimFakePluginProbe() { return &sProbe; }
