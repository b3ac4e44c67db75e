/*
 * Implements HostSuites on top of the basic suite. Bind acquires the host suite and the String
 * suite, then the mixer, transport and command suites, each with a handle got from one of the host
 * suite's queries. Release gives back each suite that is held, the host suite last, and zeroes the
 * pointers and handles. Every operation forwards to its suite with the stored handle and does
 * nothing when that suite is null. Reads preset their out value to zero, and text reads pass
 * through TakeText.
 */
#include "HostSuites.h"

#include "HostStrings.h"

namespace mackiecontroller {

namespace {

// The three handle-bearing suites are acquired and given back at this one version, so each Give
// matches its Acquire.
constexpr std::int32_t kHostSuiteVersion = kOrvexControlSurfaceHostSuitesVersion;

template <typename Suite>
const Suite* Acquire(const OrvexBasicSuite* basic, const char* name, std::int32_t version) {
    // A basic suite that is missing, or has no AcquireSuite, answers null, and callers read that
    // as the suite being absent.
    if (basic == nullptr || basic->AcquireSuite == nullptr) return nullptr;
    const void* suite = nullptr;
    // On an error nothing was acquired, so there is nothing to give back.
    if (basic->AcquireSuite(name, version, &suite) != errNone) return nullptr;
    return static_cast<const Suite*>(suite);
}

// Without ReleaseSuite nothing is given back.
void Give(const OrvexBasicSuite* basic, const char* name, std::int32_t version) {
    if (basic != nullptr && basic->ReleaseSuite != nullptr) basic->ReleaseSuite(name, version);
}

// A host suite whose handle query (op 0, 2 or 3 of the host suite) fails is given back.
template <typename Suite, typename Ref>
const Suite* AcquireWithHandle(const OrvexBasicSuite* basic, const char* name, OrvexErr (*query)(void*, Ref*),
                               void* reference, Ref& outRef) {
    const Suite* suite = Acquire<Suite>(basic, name, kHostSuiteVersion);
    if (suite == nullptr) return nullptr;
    Ref ref = 0;
    // A missing query or a failed query gives the suite back, so the count stays balanced; outRef
    // keeps its old value, which Bind's earlier Release set to 0.
    if (query == nullptr || query(reference, &ref) != errNone) {
        Give(basic, name, kHostSuiteVersion);
        return nullptr;
    }
    outRef = ref;
    return suite;
}

} // namespace

void HostSuites::Bind(void* newReference) {
    // Releasing first keeps a rebind from acquiring a suite twice, and a null reference leaves
    // everything released.
    Release();
    if (newReference == nullptr) return;
    host = Acquire<OrvexControlSurfaceHostSuite1>(basic, kOrvexControlSurfaceHostSuite, kHostSuiteVersion);
    // Without the host suite no handle can be queried, so binding stops with nothing held.
    if (host == nullptr) return;
    strings = Acquire<OrvexStringSuite1>(basic, kOrvexStringSuite, kOrvexStringSuiteVersion);
    // If the String suite is missing, the host suite stays held until Release and Bound() stays
    // false.
    if (strings == nullptr) return;
    // The three acquisitions are independent: one failing leaves the other two as they came.
    command = AcquireWithHandle<OrvexControlSurfaceHostCommandSuite1>(basic, kOrvexControlSurfaceHostCommandSuite,
                                                                      host->GetCommandRef, newReference, commandRef);
    mixer = AcquireWithHandle<OrvexControlSurfaceHostMixerSuite1>(basic, kOrvexControlSurfaceHostMixerSuite,
                                                                  host->GetMixerRef, newReference, mixerRef);
    transport = AcquireWithHandle<OrvexControlSurfaceHostTransportSuite1>(
        basic, kOrvexControlSurfaceHostTransportSuite, host->GetTransportRef, newReference, transportRef);
    // The reference is kept only when at least one handle query succeeded; the host suite and the
    // String suite alone do not make Bound() true.
    if (command || mixer || transport) reference = newReference;
}

// Only non-null suites are given back, and the pointers are cleared afterwards, so a second
// Release gives back nothing.
void HostSuites::Release() {
    if (mixer) Give(basic, kOrvexControlSurfaceHostMixerSuite, kHostSuiteVersion);
    if (transport) Give(basic, kOrvexControlSurfaceHostTransportSuite, kHostSuiteVersion);
    if (command) Give(basic, kOrvexControlSurfaceHostCommandSuite, kHostSuiteVersion);
    if (strings) Give(basic, kOrvexStringSuite, kOrvexStringSuiteVersion);
    if (host) Give(basic, kOrvexControlSurfaceHostSuite, kHostSuiteVersion);
    mixer = nullptr;
    transport = nullptr;
    command = nullptr;
    strings = nullptr;
    host = nullptr;
    // Zero handles make HasMixerHandle false until the next successful Bind.
    commandRef = mixerRef = transportRef = 0;
    reference = nullptr;
}

// ---- mixer reads ------------------------------------------------------------------------



OrvexTrackId HostSuites::SelectedTrack() const {
    // The host's error is ignored, so 0 stands for both "no selection" and "read failed".
    OrvexTrackId track = 0;
    if (mixer) mixer->GetSelectedTrack(mixerRef, &track);
    return track;
}



// A failed read also answers mode 0.
std::uint32_t HostSuites::AutomationMode(OrvexTrackId track) const {
    std::uint32_t mode = 0;
    if (mixer) mixer->GetAutomationMode(mixerRef, track, &mode);
    return mode;
}

std::optional<std::uint32_t> HostSuites::ParameterCount(OrvexTrackId track, std::uint32_t kind) const {
    std::uint32_t count = 0;
    // The optional keeps a failed read apart from a real count of 0.
    if (!mixer || mixer->GetParameterCount(mixerRef, track, kind, &count) != errNone) return std::nullopt;
    return count;
}




std::optional<OrvexBool> HostSuites::TrackOption(OrvexTrackId track, std::uint32_t option) const {
    OrvexBool on = 0;
    if (!mixer || mixer->GetTrackOption(mixerRef, track, option, &on) != errNone) return std::nullopt;
    return on;
}

std::u16string HostSuites::TakeText(OrvexErr err, OrvexString text) const {
    std::u16string result;
    // Any failed read, or a host that misreports the length, gives empty text.
    if (err == errNone) result = ReadHostString(strings, &text);
    // The host's string is disposed even when the read failed, as long as the host set one.
    if (text != nullptr && strings != nullptr) strings->DisposeString(&text);
    return result;
}

std::u16string HostSuites::TrackName(OrvexTrackId track, std::uint32_t maxLength) const {
    if (!mixer) return {};
    // Preset to null, so a host that writes nothing leaves nothing to dispose.
    OrvexString text = nullptr;
    const OrvexErr err = mixer->GetTrackName(mixerRef, track, maxLength, &text);
    return TakeText(err, text);
}

std::u16string HostSuites::ParameterName(OrvexTrackId track, std::uint32_t kind, std::uint32_t index,
                                         std::uint32_t maxLength) const {
    if (!mixer) return {};
    OrvexString text = nullptr;
    const OrvexErr err = mixer->GetParameterName(mixerRef, track, kind, index, maxLength, &text);
    return TakeText(err, text);
}

std::u16string HostSuites::ParameterValueText(OrvexTrackId track, std::uint32_t kind, std::uint32_t index,
                                              std::uint32_t maxLength) const {
    if (!mixer) return {};
    OrvexString text = nullptr;
    const OrvexErr err = mixer->GetParameterValueText(mixerRef, track, kind, index, maxLength, &text);
    return TakeText(err, text);
}

// ---- mixer operations -------------------------------------------------------------------

void HostSuites::SelectTrack(OrvexTrackId track) const {
    // The operations ignore the host's error codes.
    if (mixer) mixer->SelectTrack(mixerRef, track);
}

void HostSuites::SetTrackState(OrvexTrackId track, std::uint32_t kind, bool on) const {
    // Bools go to the host as 1 or 0.
    if (mixer) mixer->SetTrackState(mixerRef, track, kind, on ? 1 : 0);
}

void HostSuites::SetVolume(OrvexTrackId track, float decibels) const {
    if (mixer) mixer->SetVolume(mixerRef, track, decibels);
}

void HostSuites::TouchParameter(OrvexTrackId track, std::uint32_t kind, std::uint32_t index, bool touched) const {
    if (mixer) mixer->TouchParameter(mixerRef, track, kind, index, touched ? 1 : 0);
}

void HostSuites::NudgeParameter(OrvexTrackId track, std::uint32_t kind, std::uint32_t index, float delta) const {
    if (mixer) mixer->NudgeParameter(mixerRef, track, kind, index, delta);
}

void HostSuites::SetAutomationMode(OrvexTrackId track, std::uint32_t mode) const {
    if (mixer) mixer->SetAutomationMode(mixerRef, track, mode);
}

void HostSuites::MoveBank(std::int32_t step) const {
    if (mixer) mixer->MoveBank(mixerRef, step);
}

void HostSuites::ChooseAssignment(std::uint32_t assignment, bool on) const {
    if (mixer) mixer->ChooseAssignment(mixerRef, assignment, on ? 1 : 0);
}

void HostSuites::SetHostFlag(bool on) const {
    if (mixer) mixer->SetHostFlag(mixerRef, on ? 1 : 0);
}

void HostSuites::SetTrackOption(OrvexTrackId track, std::uint32_t option, bool on) const {
    if (mixer) mixer->SetTrackOption(mixerRef, track, option, on ? 1 : 0);
}

// ---- transport --------------------------------------------------------------------------

void HostSuites::Play() const {
    if (transport) transport->Play(transportRef);
}

void HostSuites::Record() const {
    if (transport) transport->Record(transportRef);
}

void HostSuites::Stop() const {
    if (transport) transport->Stop(transportRef);
}

void HostSuites::Rewind(bool pressed) const {
    // Press and release are separate host operations, so the host sees how long the button is
    // held.
    if (transport) pressed ? transport->RewindPressed(transportRef) : transport->RewindReleased(transportRef);
}

void HostSuites::FastForward(bool pressed) const {
    if (transport)
        pressed ? transport->FastForwardPressed(transportRef) : transport->FastForwardReleased(transportRef);
}

std::optional<OrvexBool> HostSuites::IsPlaying() const {
    OrvexBool on = 0;
    // The function pointer is checked too: a null IsPlaying answers no value instead of being
    // called.
    if (!transport || transport->IsPlaying == nullptr || transport->IsPlaying(transportRef, &on) != errNone)
        return std::nullopt;
    return on;
}

std::optional<OrvexBool> HostSuites::IsRecording() const {
    OrvexBool on = 0;
    // Same rule as IsPlaying.
    if (!transport || transport->IsRecording == nullptr || transport->IsRecording(transportRef, &on) != errNone)
        return std::nullopt;
    return on;
}

void HostSuites::Jog(float amount, float rate, bool scrub) const {
    // The scrub flag goes to the host as 1 or 0 with the amount and rate.
    if (transport) transport->Jog(transportRef, amount, rate, scrub ? 1 : 0);
}

// ---- commands ---------------------------------------------------------------------------

void HostSuites::CursorKey(bool pressed, std::int32_t dx, std::int32_t dy, bool zoom) const {
    if (command) command->CursorKey(commandRef, pressed ? 1 : 0, dx, dy, zoom ? 1 : 0);
}

void HostSuites::RunCommand(OrvexString* context, OrvexString* commandId) const {
    // The two strings pass through as given, and the caller keeps ownership of them.
    if (command) command->RunCommand(commandRef, context, commandId);
}

} // namespace mackiecontroller
