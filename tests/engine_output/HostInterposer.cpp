/*
 * Hands the plug-in a basic suite whose Acquire passes every request to the host's, except that an
 * acquired mixer suite is swapped for a copy of the host's table whose operations forward through
 * wrappers. Each wrapper keeps a thread-local depth raised for the length of the host call, which
 * InHost reports. The three text getters also swap the plug-in's maximum length for a forced one
 * when set. The constructor must run before the plug-in acquires its mixer suite, and all state is
 * file-static.
 */
#include "HostInterposer.h"

#include <atomic>
#include <cstring>
#include <stdexcept>

#include "orvexsdk/ControlSurfaceHostSuites.h"

namespace eotest {

namespace {

const OrvexBasicSuite* sHostBasic = nullptr;
const OrvexControlSurfaceHostMixerSuite1* sHostMixer = nullptr;
OrvexControlSurfaceHostMixerSuite1 sMixer{};
// Zero means the plug-in's own maximum length is passed through.
std::atomic<std::uint32_t> sTextLength{0};
bool sInstalled = false;
// A depth rather than a flag, so that an inner scope leaving does not clear an outer one.
thread_local int tHostDepth = 0;

struct HostScope {
    HostScope() { ++tHostDepth; }
    ~HostScope() { --tHostDepth; }
};

// With a forced length of 8 and a request for 55, the host is asked for 8; with 0 forced, for 55.
std::uint32_t TextLength(std::uint32_t asked) {
    const std::uint32_t forced = sTextLength.load();
    return forced != 0 ? forced : asked;
}

// One forwarding function per mixer operation, made from the table member it forwards to.
template <typename Function>
struct Forward;

template <typename... Args>
struct Forward<OrvexErr (*)(Args...)> {
    // Each instantiation is a plain function with the member's exact signature, so its address
    // fits the table slot.
    template <OrvexErr (*OrvexControlSurfaceHostMixerSuite1::*Member)(Args...)>
    static OrvexErr Call(Args... args) {
        HostScope scope;
        return (sHostMixer->*Member)(args...);
    }
};

#define EOTEST_FORWARD(member) \
    sMixer.member = &Forward<decltype(sMixer.member)>::Call<&OrvexControlSurfaceHostMixerSuite1::member>

OrvexErr TrackName(OrvexMixerRef ref, OrvexTrackId track, std::uint32_t maxLength, OrvexString* out) {
    HostScope scope;
    return sHostMixer->GetTrackName(ref, track, TextLength(maxLength), out);
}

OrvexErr ParameterName(OrvexMixerRef ref, OrvexTrackId track, std::uint32_t kind, std::uint32_t index,
                       std::uint32_t maxLength, OrvexString* out) {
    HostScope scope;
    return sHostMixer->GetParameterName(ref, track, kind, index, TextLength(maxLength), out);
}

OrvexErr ParameterValueText(OrvexMixerRef ref, OrvexTrackId track, std::uint32_t kind, std::uint32_t index,
                            std::uint32_t maxLength, OrvexString* out) {
    HostScope scope;
    return sHostMixer->GetParameterValueText(ref, track, kind, index, TextLength(maxLength), out);
}

// The table is copied first, so every slot not replaced below still points at the host's function.
void BuildMixer() {
    sMixer = *sHostMixer;   // reserved slots stay the host's
    EOTEST_FORWARD(SetHostFlag);
    EOTEST_FORWARD(GetHostFlag);
    EOTEST_FORWARD(GetChannelTrack);
    EOTEST_FORWARD(GetMasterTrack);
    EOTEST_FORWARD(SetTrackState);
    EOTEST_FORWARD(GetTrackState);
    EOTEST_FORWARD(SelectTrack);
    EOTEST_FORWARD(GetSelectedTrack);
    EOTEST_FORWARD(MoveBank);
    EOTEST_FORWARD(SetVolume);
    EOTEST_FORWARD(GetVolume);
    EOTEST_FORWARD(GetLevel);
    EOTEST_FORWARD(GetParameterCount);
    EOTEST_FORWARD(GetParameterValue);
    EOTEST_FORWARD(TouchParameter);
    EOTEST_FORWARD(NudgeParameter);
    EOTEST_FORWARD(SetTrackOption);
    EOTEST_FORWARD(GetTrackOption);
    EOTEST_FORWARD(SetAutomationMode);
    EOTEST_FORWARD(GetAutomationMode);
    EOTEST_FORWARD(ChooseAssignment);
    sMixer.GetTrackName = &TrackName;
    sMixer.GetParameterName = &ParameterName;
    sMixer.GetParameterValueText = &ParameterValueText;
}

#undef EOTEST_FORWARD

OrvexErr Acquire(const char* name, std::int32_t version, const void** outSuite) {
    const OrvexErr err = sHostBasic->AcquireSuite(name, version, outSuite);
    if (err == errNone && outSuite != nullptr && *outSuite != nullptr && name != nullptr &&
        std::strcmp(name, kOrvexControlSurfaceHostMixerSuite) == 0) {
        // Built only on the first acquisition; later ones reuse the same table and the first host
        // table.
        if (sHostMixer == nullptr) {
            sHostMixer = static_cast<const OrvexControlSurfaceHostMixerSuite1*>(*outSuite);
            BuildMixer();
        }
        *outSuite = &sMixer;
    }
    return err;
}

OrvexErr Release(const char* name, std::int32_t version) { return sHostBasic->ReleaseSuite(name, version); }

const OrvexBasicSuite sBasic{&Acquire, &Release};

} // namespace

HostInterposer::HostInterposer(hostsim::LoadedPlugin& plugin, hostsim::Host& host) {
    // All state is file-static, so a second interposer would overwrite the first's.
    if (sInstalled) throw std::logic_error("one HostInterposer at a time");
    // Set before EntryPoint runs, since the plug-in may acquire suites from inside it.
    sHostBasic = host.BasicSuite();
    OrvexPluginFunctions functions{};
    if (plugin.CallEntryPoint(&sBasic, host.Kind(), &functions) != errNone)
        throw std::runtime_error("EntryPoint refused the interposed basic suite");
    sInstalled = true;
}

HostInterposer::~HostInterposer() {
    // The forwarding table and host pointer stay.
    sTextLength = 0;
    sInstalled = false;
}

void HostInterposer::SetTextLengthOverride(std::uint32_t maxLength) { sTextLength = maxLength; }

bool HostInterposer::InHost() { return tHostDepth > 0; }

} // namespace eotest
