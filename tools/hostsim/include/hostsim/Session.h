// The simulated session behind the host suites: tracks, host channels, bank, selection,
// transport and time text. Host operations called by the plug-in read and change it; tests and
// the simulator change it through the methods below. Every change that a real host reports to
// the surface queues a Notification; the Host delivers the queue on the caller's thread.
//
// Thread-safe: one mutex guards all state (MIDI input reaches the host on driver threads).
#ifndef HOSTSIM_SESSION_H
#define HOSTSIM_SESSION_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "orvexsdk/ControlSurfaceHostSuites.h"

namespace hostsim {

struct Parameter {
    std::u16string name;
    float value = 0.0f;         // normalised 0..1
    std::u16string valueText;   // empty: the value text op answers the value as a whole percentage ("50")
};

// Parameter kinds: 0 the volume set, 1 the pan/plug-in set, 2 the EQ set. Kind 0 index 0 is
// always the track volume (value through the session's VolumeLaw, text in dB); parameters[0]
// holds the further kind-0 parameters, at indices 1, 2, ...
struct Track {
    OrvexTrackId id = 0;
    std::u16string name;
    float volumeDb = 0.0f;
    bool mute = false;
    bool solo = false;
    bool arm = false;
    float level = 0.0f;                      // linear amplitude
    std::uint32_t automationMode = 0;        // 0 off, 1 read, 2 latch, 3 touch, 4 write
    std::map<std::uint32_t, bool> options;   // track options; 2 is the EQ switch
    std::array<std::vector<Parameter>, 3> parameters;
    std::set<std::pair<std::uint32_t, std::uint32_t>> touched;  // (kind, index) being touched

    bool State(std::uint32_t kind) const { return kind == 0 ? mute : kind == 1 ? solo : arm; }
    bool Option(std::uint32_t option) const {
        const auto it = options.find(option);
        return it != options.end() && it->second;
    }
};

struct TransportState {
    bool playing = false;
    bool recording = false;
    bool rewinding = false;
    bool fastForwarding = false;
    std::uint32_t timeFormat = 1;
    std::optional<std::u16string> timeText;
    double jogPosition = 0.0;  // sum of amount / stepsPerUnit of every jog
    bool scrubbing = false;    // scrub flag of the last jog
};

// What the host tells the surface through the surface-side suites.
struct Notification {
    enum class Kind {
        TrackChanged,       // mixer: track, value = change kind (0 name, 4 parameters)
        SelectionChanged,   // mixer
        SetTrackState,      // mixer: track, value = state kind, on
        SetAutomationMode,  // mixer: track, value = mode
        SetFirstChannel,    // mixer: value
        SetTrackCount,      // mixer: value
        SetRudeSolo,        // mixer: on
        SetPlaying,         // transport: on
        SetRecording,       // transport: on
        SetRewinding,       // transport: on
        SetFastForwarding,  // transport: on
        SetTimeDisplay,     // transport: value = format, text (none: a null string)
    };
    Kind kind = Kind::SelectionChanged;
    OrvexTrackId track = 0;
    std::uint32_t value = 0;
    bool on = false;
    std::optional<std::u16string> text;

    bool IsTransport() const { return kind >= Kind::SetPlaying; }
    // "mixer.SetFirstChannel(8)", "transport.SetTimeDisplay(format=1, text=\"1:02\")".
    std::string ToString() const;
    bool operator==(const Notification&) const = default;

    static Notification TrackChanged(OrvexTrackId track, std::int32_t changeKind);
    static Notification SelectionChanged();
    static Notification SetTrackState(OrvexTrackId track, std::uint32_t kind, bool on);
    static Notification SetAutomationMode(OrvexTrackId track, std::uint32_t mode);
    static Notification SetFirstChannel(std::uint32_t first);
    static Notification SetTrackCount(std::uint32_t count);
    static Notification SetRudeSolo(bool on);
    static Notification SetPlaying(bool on);
    static Notification SetRecording(bool on);
    static Notification SetRewinding(bool on);
    static Notification SetFastForwarding(bool on);
    static Notification SetTimeDisplay(std::uint32_t format, std::optional<std::u16string> text);
};

// How the host turns a volume in dB into the normalised value of kind 0 index 0 and back.
// Tests that compare with the plug-in's own fader law can install that law here.
struct VolumeLaw {
    std::function<float(float)> toNormalised;
    std::function<float(float)> toDecibels;
    // Linear in dB from -60 dB (0.0) to +15 dB (1.0), clamped.
    static VolumeLaw Default();
};

class Session {
public:
    Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // ---- Set-up and changes by the test or simulator. Unknown tracks and out-of-range
    // arguments throw std::invalid_argument (a mistake in the test, not in the plug-in).

    // A new track on a new host channel at the end; queues SetTrackCount.
    OrvexTrackId AddTrack(std::u16string name);
    // A new track that is the master track and on no channel.
    OrvexTrackId AddMasterTrack(std::u16string name);
    // A new track on no channel (put it on one with SetChannels).
    OrvexTrackId AddTrackOffChannel(std::u16string name);
    // Replaces the host channels (index -> track id; 0 is a hole); queues SetTrackCount.
    void SetChannels(std::vector<OrvexTrackId> channels);
    void RenameTrack(OrvexTrackId track, std::u16string name);             // TrackChanged(track, 0)
    void SetVolume(OrvexTrackId track, float decibels);                    // none: the surface polls it
    void SetLevel(OrvexTrackId track, float linear);                       // none: polled
    void SetTrackState(OrvexTrackId track, std::uint32_t kind, bool on);  // SetTrackState (+ SetRudeSolo)
    void SetAutomationMode(OrvexTrackId track, std::uint32_t mode);       // SetAutomationMode
    void SetParameters(OrvexTrackId track, std::uint32_t kind, std::vector<Parameter> parameters); // TrackChanged(track, 4)
    void SetParameterValue(OrvexTrackId track, std::uint32_t kind, std::uint32_t index, float value,
                           std::u16string valueText = {});                // none: polled
    void SetTrackOption(OrvexTrackId track, std::uint32_t option, bool on); // none
    void SelectTrack(OrvexTrackId track);                                  // SelectionChanged (0: none)
    void SetFirstChannel(std::uint32_t first);                             // SetFirstChannel when it changes
    void SetHostFlag(bool on);                                             // none: polled
    void SetPlaying(bool on);                                              // SetPlaying
    void SetRecording(bool on);                                            // SetRecording
    void SetRewinding(bool on);                                            // SetRewinding
    void SetFastForwarding(bool on);                                       // SetFastForwarding
    void SetTimeDisplay(std::uint32_t format, std::optional<std::u16string> text); // SetTimeDisplay
    // Any notification, as is.
    void QueueNotification(Notification notification);

    // A nudge (mixer op 31) moves a normalised value by delta x step (default 0.01).
    void SetNudgeStep(float step);
    void SetVolumeLaw(VolumeLaw law);

    // ---- Reads (copies).
    std::optional<Track> FindTrack(OrvexTrackId track) const;
    Track GetTrack(OrvexTrackId track) const;  // throws std::invalid_argument when unknown
    std::vector<OrvexTrackId> Channels() const;
    std::uint32_t ChannelCount() const;
    std::uint32_t FirstChannel() const;
    OrvexTrackId SelectedTrack() const;
    OrvexTrackId MasterTrack() const;
    bool HostFlag() const;
    bool RudeSolo() const;  // any track soloed
    TransportState Transport() const;
    // Last ChooseAssignment (mixer op 36) as (assignment, on).
    std::optional<std::pair<std::uint32_t, bool>> ChosenAssignment() const;
    struct CommandRun {
        std::u16string context;
        std::u16string commandId;
    };
    std::vector<CommandRun> CommandsRun() const;
    // Forgets the commands run so far (a long run that does not read them keeps them bounded).
    void ClearCommandsRun();
    float NormalisedVolume(OrvexTrackId track) const;

    std::vector<Notification> TakeNotifications();
    std::size_t PendingNotifications() const;

private:
    friend class HostSuites;  // the host operations below

    // Host operations (errNone or errBadParameter); out values written only on success.
    OrvexErr OpSetHostFlag(bool on);
    OrvexErr OpGetHostFlag(bool& on) const;
    OrvexErr OpGetChannelTrack(std::int32_t channel, OrvexTrackId& track) const;
    OrvexErr OpGetMasterTrack(OrvexTrackId& track) const;
    OrvexErr OpSetTrackState(OrvexTrackId track, std::uint32_t kind, bool on);
    OrvexErr OpGetTrackState(OrvexTrackId track, std::uint32_t kind, bool& on) const;
    OrvexErr OpSelectTrack(OrvexTrackId track);
    OrvexErr OpGetSelectedTrack(OrvexTrackId& track) const;
    OrvexErr OpMoveBank(std::int32_t step);
    OrvexErr OpSetVolume(OrvexTrackId track, float decibels);
    OrvexErr OpGetVolume(OrvexTrackId track, float& decibels) const;
    OrvexErr OpGetLevel(OrvexTrackId track, std::uint32_t which, float& level) const;
    OrvexErr OpGetTrackName(OrvexTrackId track, std::uint32_t maxLength, std::u16string& name) const;
    OrvexErr OpGetParameterCount(OrvexTrackId track, std::uint32_t kind, std::uint32_t& count) const;
    OrvexErr OpGetParameterName(OrvexTrackId track, std::uint32_t kind, std::uint32_t index, std::uint32_t maxLength,
                                std::u16string& text) const;
    OrvexErr OpGetParameterValueText(OrvexTrackId track, std::uint32_t kind, std::uint32_t index,
                                     std::uint32_t maxLength, std::u16string& text) const;
    OrvexErr OpGetParameterValue(OrvexTrackId track, std::uint32_t kind, std::uint32_t index, float& value) const;
    OrvexErr OpTouchParameter(OrvexTrackId track, std::uint32_t kind, std::uint32_t index, bool touched);
    OrvexErr OpNudgeParameter(OrvexTrackId track, std::uint32_t kind, std::uint32_t index, float delta);
    OrvexErr OpSetTrackOption(OrvexTrackId track, std::uint32_t option, bool on);
    OrvexErr OpGetTrackOption(OrvexTrackId track, std::uint32_t option, bool& on) const;
    OrvexErr OpSetAutomationMode(OrvexTrackId track, std::uint32_t mode);
    OrvexErr OpGetAutomationMode(OrvexTrackId track, std::uint32_t& mode) const;
    OrvexErr OpChooseAssignment(std::uint32_t assignment, bool on);
    OrvexErr OpRewind(bool pressed);
    OrvexErr OpFastForward(bool pressed);
    OrvexErr OpStop();
    OrvexErr OpPlay();
    OrvexErr OpRecord();
    OrvexErr OpJog(float amount, float stepsPerUnit, bool scrub);
    OrvexErr OpIsRecording(bool& on) const;
    OrvexErr OpIsPlaying(bool& on) const;
    OrvexErr OpRunCommand(std::u16string context, std::u16string commandId);

    // Helpers; the caller holds `mutex`.
    Track* FindLocked(OrvexTrackId track);
    const Track* FindLocked(OrvexTrackId track) const;
    Track& RequireLocked(OrvexTrackId track);
    OrvexTrackId NewTrackLocked(std::u16string name);
    bool RudeSoloLocked() const;
    void SetStateLocked(Track& track, std::uint32_t kind, bool on);
    void SetFlagLocked(bool TransportState::*field, bool on, Notification (*make)(bool));
    const Parameter* ParameterLocked(const Track& track, std::uint32_t kind, std::uint32_t index) const;
    Parameter* ParameterLocked(Track& track, std::uint32_t kind, std::uint32_t index);

    mutable std::mutex mutex;
    std::map<OrvexTrackId, Track> tracks;
    std::vector<OrvexTrackId> channels;
    OrvexTrackId nextTrackId = 1;
    OrvexTrackId masterTrack = 0;
    OrvexTrackId selectedTrack = 0;
    std::uint32_t firstChannel = 0;
    bool hostFlag = false;
    TransportState transport;
    std::optional<std::pair<std::uint32_t, bool>> chosenAssignment;
    std::vector<CommandRun> commandsRun;
    float nudgeStep = 0.01f;
    VolumeLaw volumeLaw;
    std::deque<Notification> pending;
};

} // namespace hostsim

#endif
