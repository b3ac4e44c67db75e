// The host as the surface uses it: its suites, acquired together when the surface is bound to
// the host and released together, and one method per host operation the surface calls. Each
// operation does nothing, or answers "nothing" (no track, no value), when the host gave no
// suite for it, so that no caller checks for a suite. Out values are preset as the host's
// suites expect; a failed read answers as no value.
//
// Thread: whatever thread the surface is called on; the surface's lock is held.
#ifndef MACKIE_HOSTSUITES_H
#define MACKIE_HOSTSUITES_H

#include <cstdint>
#include <optional>
#include <string>

#include "orvexsdk/BasicSuite.h"
#include "orvexsdk/ControlSurfaceHostSuites.h"
#include "orvexsdk/StringSuite.h"

namespace mackiecontroller {

class HostSuites {
public:
    explicit HostSuites(const OrvexBasicSuite* basicSuite) : basic(basicSuite) {}
    ~HostSuites() { Release(); }
    HostSuites(const HostSuites&) = delete;
    HostSuites& operator=(const HostSuites&) = delete;

    // Acquires the host suite, the String suite and the three suites with their handles for
    // `reference` (each of the three only together with its handle); null releases them all.
    void Bind(void* reference);
    // Every acquisition is balanced, so the host can count its suite users.
    void Release();

    bool HasMixer() const { return mixer != nullptr; }
    // A mixer whose handle is not 0 (the host flag key asks for one).
    bool HasMixerHandle() const { return mixer != nullptr && mixerRef != 0; }
    bool HasTransport() const { return transport != nullptr; }
    bool HasCommands() const { return command != nullptr; }
    // Whether any of the three suites came with a handle.
    bool Bound() const { return reference != nullptr; }
    const OrvexStringSuite1* Strings() const { return strings; }

    // ---- mixer reads
    OrvexTrackId MasterTrack() const;
    OrvexTrackId ChannelTrack(std::int32_t channel) const;
    OrvexTrackId SelectedTrack() const;
    std::optional<float> Volume(OrvexTrackId track) const;
    // As the host answered: 0 when it failed or has no mixer. Callers decide what counts as on.
    OrvexBool TrackState(OrvexTrackId track, std::uint32_t kind) const;
    std::uint32_t AutomationMode(OrvexTrackId track) const;
    std::optional<std::uint32_t> ParameterCount(OrvexTrackId track, std::uint32_t kind) const;
    std::optional<float> ParameterValue(OrvexTrackId track, std::uint32_t kind, std::uint32_t index) const;
    float Level(OrvexTrackId track, std::uint32_t scale) const;   // 0 when unread
    std::optional<OrvexBool> HostFlag() const;
    std::optional<OrvexBool> TrackOption(OrvexTrackId track, std::uint32_t option) const;
    // Texts of at most `maxLength` characters; empty when the host has none.
    std::u16string TrackName(OrvexTrackId track, std::uint32_t maxLength) const;
    std::u16string ParameterName(OrvexTrackId track, std::uint32_t kind, std::uint32_t index,
                                 std::uint32_t maxLength) const;
    std::u16string ParameterValueText(OrvexTrackId track, std::uint32_t kind, std::uint32_t index,
                                      std::uint32_t maxLength) const;

    // ---- mixer operations
    void SelectTrack(OrvexTrackId track) const;
    void SetTrackState(OrvexTrackId track, std::uint32_t kind, bool on) const;
    void SetVolume(OrvexTrackId track, float decibels) const;
    void TouchParameter(OrvexTrackId track, std::uint32_t kind, std::uint32_t index, bool touched) const;
    void NudgeParameter(OrvexTrackId track, std::uint32_t kind, std::uint32_t index, float delta) const;
    void SetAutomationMode(OrvexTrackId track, std::uint32_t mode) const;
    void MoveBank(std::int32_t step) const;
    void ChooseAssignment(std::uint32_t assignment, bool on) const;
    void SetHostFlag(bool on) const;
    void SetTrackOption(OrvexTrackId track, std::uint32_t option, bool on) const;

    // ---- transport
    void Play() const;
    void Record() const;
    void Stop() const;
    void Rewind(bool pressed) const;
    void FastForward(bool pressed) const;
    // No value when the host has no such operation or it failed.
    std::optional<OrvexBool> IsPlaying() const;
    std::optional<OrvexBool> IsRecording() const;
    void Jog(float amount, float rate, bool scrub) const;

    // ---- commands
    void CursorKey(bool pressed, std::int32_t dx, std::int32_t dy, bool zoom) const;
    void RunCommand(OrvexString* context, OrvexString* commandId) const;

private:
    // The text of a read that answered `err` and `text`; the string goes back to the host.
    std::u16string TakeText(OrvexErr err, OrvexString text) const;

    const OrvexBasicSuite* basic;
    const OrvexControlSurfaceHostSuite1* host = nullptr;
    const OrvexControlSurfaceHostMixerSuite1* mixer = nullptr;
    const OrvexControlSurfaceHostTransportSuite1* transport = nullptr;
    const OrvexControlSurfaceHostCommandSuite1* command = nullptr;
    const OrvexStringSuite1* strings = nullptr;
    void* reference = nullptr;
    OrvexMixerRef mixerRef = 0;
    OrvexTransportRef transportRef = 0;
    OrvexCommandRef commandRef = 0;
};

// The reads the tick makes for every strip, inline: the tick runs every few milliseconds.

inline OrvexTrackId HostSuites::MasterTrack() const {
    OrvexTrackId track = 0;
    if (mixer) mixer->GetMasterTrack(mixerRef, &track);
    return track;
}

inline OrvexTrackId HostSuites::ChannelTrack(std::int32_t channel) const {
    OrvexTrackId track = 0;
    if (mixer) mixer->GetChannelTrack(mixerRef, channel, &track);
    return track;
}

inline std::optional<float> HostSuites::Volume(OrvexTrackId track) const {
    float decibels = 0.0f;
    if (!mixer || mixer->GetVolume(mixerRef, track, &decibels) != errNone) return std::nullopt;
    return decibels;
}

inline OrvexBool HostSuites::TrackState(OrvexTrackId track, std::uint32_t kind) const {
    OrvexBool on = 0;
    if (mixer) mixer->GetTrackState(mixerRef, track, kind, &on);
    return on;
}

inline std::optional<float> HostSuites::ParameterValue(OrvexTrackId track, std::uint32_t kind, std::uint32_t index) const {
    float value = 0.0f;
    if (!mixer || mixer->GetParameterValue(mixerRef, track, kind, index, &value) != errNone) return std::nullopt;
    return value;
}

inline float HostSuites::Level(OrvexTrackId track, std::uint32_t scale) const {
    float level = 0.0f;
    if (mixer) mixer->GetLevel(mixerRef, track, scale, &level);
    return level;
}

inline std::optional<OrvexBool> HostSuites::HostFlag() const {
    OrvexBool on = 0;
    if (!mixer || mixer->GetHostFlag(mixerRef, &on) != errNone) return std::nullopt;
    return on;
}

} // namespace mackiecontroller

#endif
