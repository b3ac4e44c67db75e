/*
 * Models the host side of a control-surface session: tracks keyed by id, the ordered channel list
 * the surface banks over, the selection, transport state and a log of commands run. One mutex
 * guards all of it; public methods lock it, and the *Locked helpers assume it is already held.
 * Changes a surface should hear about are appended to pending as Notification values, which
 * TakeNotifications drains in order. Driver-side setters throw invalid_argument on bad input,
 * while the Op methods return errBadParameter and leave state unchanged; several setters are thin
 * wrappers over the matching Op method.
 */
#include "hostsim/Session.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "hostsim/Text.h"

namespace hostsim {
namespace {

// Spells a flag the way ToString prints booleans.
std::string OnText(bool on) { return on ? "true" : "false"; }

// Marked noreturn so that callers such as RequireLocked can dereference after the null check.
[[noreturn]] void ThrowUnknownTrack(OrvexTrackId track) {
    throw std::invalid_argument("hostsim::Session: no track " + std::to_string(track));
}

// Turns any error into invalid_argument naming the calling method; errNone passes through
// silently.
void Check(OrvexErr err, const char* what) {
    if (err != errNone) throw std::invalid_argument(std::string("hostsim::Session::") + what + ": invalid argument");
}

// Clamps the count so that substr never reads past the end; a maxLength of 0 yields an empty
// string.
std::u16string Truncated(const std::u16string& text, std::uint32_t maxLength) {
    return text.substr(0, std::min<std::size_t>(text.size(), maxLength));
}

} // namespace

// ---- Notification -------------------------------------------------------------------------

std::string Notification::ToString() const {
    // Renders the notification as a call-like string prefixed mixer. or transport., printing only
    // the fields that kind sets.
    switch (kind) {
    case Kind::TrackChanged:
        // value holds the change kind cast to unsigned, so a negative kind such as -1 prints as
        // 4294967295.
        return "mixer.TrackChanged(track=" + std::to_string(track) + ", kind=" + std::to_string(value) + ")";
    case Kind::SelectionChanged:
        return "mixer.SelectionChanged()";
    case Kind::SetTrackState:
        return "mixer.SetTrackState(track=" + std::to_string(track) + ", kind=" + std::to_string(value) +
               ", on=" + OnText(on) + ")";
    case Kind::SetAutomationMode:
        return "mixer.SetAutomationMode(track=" + std::to_string(track) + ", mode=" + std::to_string(value) + ")";
    case Kind::SetFirstChannel:
        return "mixer.SetFirstChannel(first=" + std::to_string(value) + ")";
    case Kind::SetTrackCount:
        return "mixer.SetTrackCount(count=" + std::to_string(value) + ")";
    case Kind::SetRudeSolo:
        return "mixer.SetRudeSolo(on=" + OnText(on) + ")";
    case Kind::SetPlaying:
        return "transport.SetPlaying(on=" + OnText(on) + ")";
    case Kind::SetRecording:
        return "transport.SetRecording(on=" + OnText(on) + ")";
    case Kind::SetRewinding:
        return "transport.SetRewinding(on=" + OnText(on) + ")";
    case Kind::SetFastForwarding:
        return "transport.SetFastForwarding(on=" + OnText(on) + ")";
    case Kind::SetTimeDisplay:
        // A time display without text prints null rather than an empty quoted string.
        return "transport.SetTimeDisplay(format=" + std::to_string(value) +
               ", text=" + (text ? Quoted(*text) : std::string("null")) + ")";
    }
    // Reached only for a kind value outside the enumerators.
    return "?";
}

Notification Notification::TrackChanged(OrvexTrackId track, std::int32_t changeKind) {
    // Every factory fills all five fields in the order kind, track, value, on, text, zeroing the
    // ones its kind does not use.
    return {Kind::TrackChanged, track, static_cast<std::uint32_t>(changeKind), false, std::nullopt};
}
Notification Notification::SelectionChanged() { return {Kind::SelectionChanged, 0, 0, false, std::nullopt}; }
Notification Notification::SetTrackState(OrvexTrackId track, std::uint32_t kind, bool on) {
    return {Kind::SetTrackState, track, kind, on, std::nullopt};
}
Notification Notification::SetAutomationMode(OrvexTrackId track, std::uint32_t mode) {
    return {Kind::SetAutomationMode, track, mode, false, std::nullopt};
}
Notification Notification::SetFirstChannel(std::uint32_t first) {
    return {Kind::SetFirstChannel, 0, first, false, std::nullopt};
}
Notification Notification::SetTrackCount(std::uint32_t count) {
    return {Kind::SetTrackCount, 0, count, false, std::nullopt};
}
Notification Notification::SetRudeSolo(bool on) { return {Kind::SetRudeSolo, 0, 0, on, std::nullopt}; }
Notification Notification::SetPlaying(bool on) { return {Kind::SetPlaying, 0, 0, on, std::nullopt}; }
Notification Notification::SetRecording(bool on) { return {Kind::SetRecording, 0, 0, on, std::nullopt}; }
Notification Notification::SetRewinding(bool on) { return {Kind::SetRewinding, 0, 0, on, std::nullopt}; }
Notification Notification::SetFastForwarding(bool on) { return {Kind::SetFastForwarding, 0, 0, on, std::nullopt}; }
Notification Notification::SetTimeDisplay(std::uint32_t format, std::optional<std::u16string> text) {
    return {Kind::SetTimeDisplay, 0, format, false, std::move(text)};
}

VolumeLaw VolumeLaw::Default() {
    // Maps -60 dB to +15 dB linearly onto 0..1, clamped at both ends; NaN maps to the bottom. For
    // example, 0 dB gives 60/75 = 0.8, and position 0.8 gives 0.8 * 75 - 60 = 0 dB. Values below
    // -60 dB clamp to 0, so they come back as -60 dB.
    return VolumeLaw{
        [](float dB) {
            if (std::isnan(dB)) return 0.0f;
            return std::clamp((dB + 60.0f) / 75.0f, 0.0f, 1.0f);
        },
        [](float position) {
            if (std::isnan(position)) return -60.0f;
            return std::clamp(position, 0.0f, 1.0f) * 75.0f - 60.0f;
        }};
}

// ---- Session: set-up and changes ----------------------------------------------------------

Session::Session() : volumeLaw(VolumeLaw::Default()) {}

// Returns nullptr for an unknown id; the mutex must already be held.
Track* Session::FindLocked(OrvexTrackId track) {
    const auto it = tracks.find(track);
    return it == tracks.end() ? nullptr : &it->second;
}

const Track* Session::FindLocked(OrvexTrackId track) const {
    const auto it = tracks.find(track);
    return it == tracks.end() ? nullptr : &it->second;
}

Track& Session::RequireLocked(OrvexTrackId track) {
    Track* found = FindLocked(track);
    if (found == nullptr) ThrowUnknownTrack(track);
    return *found;
}

// Ids come from nextTrackId and are never reused; the new track joins no channel and queues
// nothing.
OrvexTrackId Session::NewTrackLocked(std::u16string name) {
    const OrvexTrackId id = nextTrackId++;
    Track track;
    track.id = id;
    track.name = std::move(name);
    tracks.emplace(id, std::move(track));
    return id;
}

OrvexTrackId Session::AddTrack(std::u16string name) {
    std::lock_guard lock(mutex);
    const OrvexTrackId id = NewTrackLocked(std::move(name));
    channels.push_back(id);
    // The count is announced after the channel is appended, so it already includes the new track.
    pending.push_back(Notification::SetTrackCount(static_cast<std::uint32_t>(channels.size())));
    return id;
}

OrvexTrackId Session::AddMasterTrack(std::u16string name) {
    std::lock_guard lock(mutex);
    // The master track stays off the channel list and raises no notification; a second call
    // replaces the id, while the old track stays in tracks.
    masterTrack = NewTrackLocked(std::move(name));
    return masterTrack;
}

OrvexTrackId Session::AddTrackOffChannel(std::u16string name) {
    std::lock_guard lock(mutex);
    return NewTrackLocked(std::move(name));
}

void Session::SetChannels(std::vector<OrvexTrackId> newChannels) {
    std::lock_guard lock(mutex);
    for (OrvexTrackId id : newChannels) {
        // Id 0 is accepted as an empty slot. All ids are checked before channels is replaced, so a
        // throw leaves the old list intact.
        if (id != 0 && FindLocked(id) == nullptr) ThrowUnknownTrack(id);
    }
    channels = std::move(newChannels);
    // The count is announced even if it did not change.
    pending.push_back(Notification::SetTrackCount(static_cast<std::uint32_t>(channels.size())));
}

void Session::RenameTrack(OrvexTrackId track, std::u16string name) {
    std::lock_guard lock(mutex);
    RequireLocked(track).name = std::move(name);
    // A rename queues TrackChanged with change kind 0; parameter-list changes use 4.
    pending.push_back(Notification::TrackChanged(track, 0));
}

void Session::SetVolume(OrvexTrackId track, float decibels) {
    std::lock_guard lock(mutex);
    // Unlike OpSetVolume, this accepts NaN and queues no notification.
    RequireLocked(track).volumeDb = decibels;
}

void Session::SetLevel(OrvexTrackId track, float linear) {
    std::lock_guard lock(mutex);
    RequireLocked(track).level = linear;
}

void Session::SetTrackState(OrvexTrackId track, std::uint32_t kind, bool on) {
    // No lock here: the Op method takes it, and Check turns its error into an exception.
    Check(OpSetTrackState(track, kind, on), "SetTrackState");
}

void Session::SetAutomationMode(OrvexTrackId track, std::uint32_t mode) {
    Check(OpSetAutomationMode(track, mode), "SetAutomationMode");
}

void Session::SetParameters(OrvexTrackId track, std::uint32_t kind, std::vector<Parameter> parameters) {
    std::lock_guard lock(mutex);
    // Check throws here, so kind is 0, 1 or 2 by the next line.
    if (kind > 2) Check(errBadParameter, "SetParameters");
    RequireLocked(track).parameters[kind] = std::move(parameters);
    pending.push_back(Notification::TrackChanged(track, 4));
}

void Session::SetParameterValue(OrvexTrackId track, std::uint32_t kind, std::uint32_t index, float value,
                                std::u16string valueText) {
    std::lock_guard lock(mutex);
    Track& t = RequireLocked(track);
    // Index 0 of kind 0 is the volume: value is read as a fader position and stored in decibels
    // through the volume law, and valueText is dropped.
    if (kind == 0 && index == 0) {
        t.volumeDb = volumeLaw.toDecibels(value);
        return;
    }
    Parameter* p = ParameterLocked(t, kind, index);
    // Check throws on a null p, so the dereferences below only run for a parameter that was found.
    if (p == nullptr) Check(errBadParameter, "SetParameterValue");
    p->value = value;
    p->valueText = std::move(valueText);
}

void Session::SetTrackOption(OrvexTrackId track, std::uint32_t option, bool on) {
    Check(OpSetTrackOption(track, option, on), "SetTrackOption");
}

void Session::SelectTrack(OrvexTrackId track) { Check(OpSelectTrack(track), "SelectTrack"); }

void Session::SetFirstChannel(std::uint32_t first) {
    std::lock_guard lock(mutex);
    // There is no range check against the channel count, unlike OpMoveBank; an unchanged value
    // queues nothing.
    if (first == firstChannel) return;
    firstChannel = first;
    pending.push_back(Notification::SetFirstChannel(first));
}

void Session::SetHostFlag(bool on) { OpSetHostFlag(on); }

// Takes the transport member to change and the factory for its notification; a notification is
// queued only when the value actually changes.
void Session::SetFlagLocked(bool TransportState::*field, bool on, Notification (*make)(bool)) {
    if (transport.*field == on) return;
    transport.*field = on;
    pending.push_back(make(on));
}

void Session::SetPlaying(bool on) {
    std::lock_guard lock(mutex);
    // The driver setters always queue, even when the flag already has that value, unlike the Op
    // paths that go through SetFlagLocked.
    transport.playing = on;
    pending.push_back(Notification::SetPlaying(on));
}

void Session::SetRecording(bool on) {
    std::lock_guard lock(mutex);
    transport.recording = on;
    pending.push_back(Notification::SetRecording(on));
}

void Session::SetRewinding(bool on) {
    std::lock_guard lock(mutex);
    transport.rewinding = on;
    pending.push_back(Notification::SetRewinding(on));
}

void Session::SetFastForwarding(bool on) {
    std::lock_guard lock(mutex);
    transport.fastForwarding = on;
    pending.push_back(Notification::SetFastForwarding(on));
}

void Session::SetTimeDisplay(std::uint32_t format, std::optional<std::u16string> text) {
    std::lock_guard lock(mutex);
    transport.timeFormat = format;
    // text is copied into the transport before being moved into the notification, so both end up
    // holding it.
    transport.timeText = text;
    pending.push_back(Notification::SetTimeDisplay(format, std::move(text)));
}

void Session::QueueNotification(Notification notification) {
    std::lock_guard lock(mutex);
    pending.push_back(std::move(notification));
}

void Session::SetNudgeStep(float step) {
    std::lock_guard lock(mutex);
    nudgeStep = step;
}

void Session::SetVolumeLaw(VolumeLaw law) {
    // Both directions are required; the check happens before locking, and a rejected law leaves
    // the current one in place.
    if (!law.toNormalised || !law.toDecibels) throw std::invalid_argument("hostsim::Session::SetVolumeLaw: empty law");
    std::lock_guard lock(mutex);
    volumeLaw = std::move(law);
}

// ---- Session: reads -----------------------------------------------------------------------

std::optional<Track> Session::FindTrack(OrvexTrackId track) const {
    // Returns a copy, so the caller never holds a reference into tracks after the lock is
    // released.
    std::lock_guard lock(mutex);
    const Track* found = FindLocked(track);
    if (found == nullptr) return std::nullopt;
    return *found;
}

Track Session::GetTrack(OrvexTrackId track) const {
    // FindTrack takes the lock itself, so this method must not hold it.
    auto found = FindTrack(track);
    if (!found) ThrowUnknownTrack(track);
    return *found;
}

std::vector<OrvexTrackId> Session::Channels() const {
    std::lock_guard lock(mutex);
    return channels;
}

std::uint32_t Session::ChannelCount() const {
    std::lock_guard lock(mutex);
    return static_cast<std::uint32_t>(channels.size());
}

std::uint32_t Session::FirstChannel() const {
    std::lock_guard lock(mutex);
    return firstChannel;
}

OrvexTrackId Session::SelectedTrack() const {
    std::lock_guard lock(mutex);
    return selectedTrack;
}

OrvexTrackId Session::MasterTrack() const {
    std::lock_guard lock(mutex);
    return masterTrack;
}

bool Session::HostFlag() const {
    std::lock_guard lock(mutex);
    return hostFlag;
}

bool Session::RudeSolo() const {
    std::lock_guard lock(mutex);
    return RudeSoloLocked();
}

TransportState Session::Transport() const {
    std::lock_guard lock(mutex);
    return transport;
}

std::optional<std::pair<std::uint32_t, bool>> Session::ChosenAssignment() const {
    std::lock_guard lock(mutex);
    return chosenAssignment;
}

std::vector<Session::CommandRun> Session::CommandsRun() const {
    std::lock_guard lock(mutex);
    return commandsRun;
}

float Session::NormalisedVolume(OrvexTrackId track) const {
    std::lock_guard lock(mutex);
    const Track* t = FindLocked(track);
    if (t == nullptr) ThrowUnknownTrack(track);
    // Converts the stored decibels through the current law; with the default law, 0 dB gives 0.8.
    return volumeLaw.toNormalised(t->volumeDb);
}

std::vector<Notification> Session::TakeNotifications() {
    std::lock_guard lock(mutex);
    // Copying and clearing under one lock means no notification queued between the two steps can
    // be lost or duplicated.
    std::vector<Notification> taken(pending.begin(), pending.end());
    pending.clear();
    return taken;
}

std::size_t Session::PendingNotifications() const {
    std::lock_guard lock(mutex);
    return pending.size();
}

// ---- Session: host operations -------------------------------------------------------------

bool Session::RudeSoloLocked() const {
    // Looks at every track in tracks, including the master and off-channel tracks, not only those
    // on channels.
    return std::any_of(tracks.begin(), tracks.end(), [](const auto& entry) { return entry.second.solo; });
}

void Session::SetStateLocked(Track& track, std::uint32_t kind, bool on) {
    // Kind 0 is mute, 1 is solo and anything else is arm; callers reject kinds above 2 first.
    bool& field = kind == 0 ? track.mute : kind == 1 ? track.solo : track.arm;
    if (field == on) return;
    // Rude solo is compared before and after, so SetRudeSolo is queued only on a transition and
    // always after the SetTrackState it follows. For example, unsoloing one of two soloed tracks
    // queues no SetRudeSolo.
    const bool rudeBefore = RudeSoloLocked();
    field = on;
    pending.push_back(Notification::SetTrackState(track.id, kind, on));
    const bool rudeAfter = RudeSoloLocked();
    if (rudeAfter != rudeBefore) pending.push_back(Notification::SetRudeSolo(rudeAfter));
}

const Parameter* Session::ParameterLocked(const Track& track, std::uint32_t kind, std::uint32_t index) const {
    if (kind > 2) return nullptr;
    if (kind == 0 && index == 0) return nullptr;  // the volume, not a listed parameter
    const auto& list = track.parameters[kind];
    // Kind 0 indices are shifted by one because index 0 is the volume: kind 0 index 1 reads
    // list[0], while kinds 1 and 2 use index directly. Kind 0 with index 0 never reaches this
    // line, so the subtraction cannot wrap.
    const std::uint32_t position = kind == 0 ? index - 1 : index;
    return position < list.size() ? &list[position] : nullptr;
}

Parameter* Session::ParameterLocked(Track& track, std::uint32_t kind, std::uint32_t index) {
    // Reuses the const lookup; the result points into a track that was passed in as non-const.
    return const_cast<Parameter*>(std::as_const(*this).ParameterLocked(std::as_const(track), kind, index));
}

OrvexErr Session::OpSetHostFlag(bool on) {
    std::lock_guard lock(mutex);
    hostFlag = on;
    return errNone;
}

OrvexErr Session::OpGetHostFlag(bool& on) const {
    std::lock_guard lock(mutex);
    on = hostFlag;
    return errNone;
}

OrvexErr Session::OpGetChannelTrack(std::int32_t channel, OrvexTrackId& track) const {
    std::lock_guard lock(mutex);
    // Negative and past-the-end channels are rejected; a valid channel may still yield 0 for an
    // empty slot.
    if (channel < 0 || static_cast<std::size_t>(channel) >= channels.size()) return errBadParameter;
    track = channels[static_cast<std::size_t>(channel)];
    return errNone;
}

OrvexErr Session::OpGetMasterTrack(OrvexTrackId& track) const {
    std::lock_guard lock(mutex);
    track = masterTrack;
    return errNone;
}

OrvexErr Session::OpSetTrackState(OrvexTrackId track, std::uint32_t kind, bool on) {
    std::lock_guard lock(mutex);
    Track* t = FindLocked(track);
    if (t == nullptr || kind > 2) return errBadParameter;
    SetStateLocked(*t, kind, on);
    return errNone;
}

OrvexErr Session::OpGetTrackState(OrvexTrackId track, std::uint32_t kind, bool& on) const {
    std::lock_guard lock(mutex);
    const Track* t = FindLocked(track);
    if (t == nullptr || kind > 2) return errBadParameter;
    on = t->State(kind);
    return errNone;
}

OrvexErr Session::OpSelectTrack(OrvexTrackId track) {
    std::lock_guard lock(mutex);
    // Track 0 clears the selection; selecting the current track again queues nothing.
    if (track != 0 && FindLocked(track) == nullptr) return errBadParameter;
    if (track == selectedTrack) return errNone;
    selectedTrack = track;
    pending.push_back(Notification::SelectionChanged());
    return errNone;
}

OrvexErr Session::OpGetSelectedTrack(OrvexTrackId& track) const {
    std::lock_guard lock(mutex);
    track = selectedTrack;
    return errNone;
}

OrvexErr Session::OpMoveBank(std::int32_t step) {
    std::lock_guard lock(mutex);
    // The bank may start at any channel; it never leaves the channels the host has.
    const std::int64_t last = channels.empty() ? 0 : static_cast<std::int64_t>(channels.size()) - 1;
    // int64 arithmetic keeps firstChannel + step from wrapping. With 8 channels, firstChannel 6
    // and step +4, the target clamps to 7; with no channels it clamps to 0.
    const std::int64_t target = std::clamp<std::int64_t>(static_cast<std::int64_t>(firstChannel) + step, 0, last);
    // Only an actual move queues SetFirstChannel.
    if (target != static_cast<std::int64_t>(firstChannel)) {
        firstChannel = static_cast<std::uint32_t>(target);
        pending.push_back(Notification::SetFirstChannel(firstChannel));
    }
    return errNone;
}

OrvexErr Session::OpSetVolume(OrvexTrackId track, float decibels) {
    std::lock_guard lock(mutex);
    Track* t = FindLocked(track);
    // NaN is refused; a volume change queues no notification.
    if (t == nullptr || std::isnan(decibels)) return errBadParameter;
    t->volumeDb = decibels;
    return errNone;
}

OrvexErr Session::OpGetVolume(OrvexTrackId track, float& decibels) const {
    std::lock_guard lock(mutex);
    const Track* t = FindLocked(track);
    if (t == nullptr) return errBadParameter;
    decibels = t->volumeDb;
    return errNone;
}

OrvexErr Session::OpGetLevel(OrvexTrackId track, std::uint32_t which, float& level) const {
    std::lock_guard lock(mutex);
    const Track* t = FindLocked(track);
    // Only meter 1 is served; any other value of which gives errBadParameter.
    if (t == nullptr || which != 1) return errBadParameter;
    level = t->level;
    return errNone;
}

OrvexErr Session::OpGetTrackName(OrvexTrackId track, std::uint32_t maxLength, std::u16string& name) const {
    std::lock_guard lock(mutex);
    const Track* t = FindLocked(track);
    if (t == nullptr) return errBadParameter;
    // maxLength counts UTF-16 code units.
    name = Truncated(t->name, maxLength);
    return errNone;
}

OrvexErr Session::OpGetParameterCount(OrvexTrackId track, std::uint32_t kind, std::uint32_t& count) const {
    std::lock_guard lock(mutex);
    const Track* t = FindLocked(track);
    if (t == nullptr || kind > 2) return errBadParameter;
    // Kind 0 reports one extra entry for the volume slot, so two listed parameters give 3.
    count = static_cast<std::uint32_t>(t->parameters[kind].size()) + (kind == 0 ? 1 : 0);
    return errNone;
}

OrvexErr Session::OpGetParameterName(OrvexTrackId track, std::uint32_t kind, std::uint32_t index,
                                     std::uint32_t maxLength, std::u16string& text) const {
    std::lock_guard lock(mutex);
    const Track* t = FindLocked(track);
    if (t == nullptr) return errBadParameter;
    // Index 0 of kind 0 names the volume slot; kinds above 2 fall through to ParameterLocked,
    // which rejects them.
    if (kind == 0 && index == 0) {
        text = Truncated(u"Volume", maxLength);
        return errNone;
    }
    const Parameter* p = ParameterLocked(*t, kind, index);
    if (p == nullptr) return errBadParameter;
    text = Truncated(p->name, maxLength);
    return errNone;
}

OrvexErr Session::OpGetParameterValueText(OrvexTrackId track, std::uint32_t kind, std::uint32_t index,
                                          std::uint32_t maxLength, std::u16string& text) const {
    std::lock_guard lock(mutex);
    const Track* t = FindLocked(track);
    if (t == nullptr) return errBadParameter;
    if (kind == 0 && index == 0) {
        // Volume text is the decibel value as formatted by FloatText.
        text = Truncated(Utf16(FloatText(t->volumeDb)), maxLength);
        return errNone;
    }
    const Parameter* p = ParameterLocked(*t, kind, index);
    if (p == nullptr) return errBadParameter;
    const std::u16string full =
        p->valueText.empty() ? Utf16(std::to_string(std::lround(p->value * 100.0f))) : p->valueText;
    text = Truncated(full, maxLength);
    return errNone;
}

OrvexErr Session::OpGetParameterValue(OrvexTrackId track, std::uint32_t kind, std::uint32_t index,
                                      float& value) const {
    std::lock_guard lock(mutex);
    const Track* t = FindLocked(track);
    if (t == nullptr) return errBadParameter;
    if (kind == 0 && index == 0) {
        // The volume is reported as a fader position through the law, not in decibels.
        value = volumeLaw.toNormalised(t->volumeDb);
        return errNone;
    }
    const Parameter* p = ParameterLocked(*t, kind, index);
    if (p == nullptr) return errBadParameter;
    value = p->value;
    return errNone;
}

OrvexErr Session::OpTouchParameter(OrvexTrackId track, std::uint32_t kind, std::uint32_t index, bool touched) {
    std::lock_guard lock(mutex);
    Track* t = FindLocked(track);
    if (t == nullptr) return errBadParameter;
    // The volume slot is always valid; any other slot must exist before it can be touched.
    if (!(kind == 0 && index == 0) && ParameterLocked(*t, kind, index) == nullptr) return errBadParameter;
    if (touched) {
        // touched holds (kind, index) pairs, so repeating a touch or releasing an untouched slot
        // changes nothing.
        t->touched.insert({kind, index});
    } else {
        t->touched.erase({kind, index});
    }
    return errNone;
}

OrvexErr Session::OpNudgeParameter(OrvexTrackId track, std::uint32_t kind, std::uint32_t index, float delta) {
    std::lock_guard lock(mutex);
    Track* t = FindLocked(track);
    if (t == nullptr || std::isnan(delta)) return errBadParameter;
    if (kind == 0 && index == 0) {
        // Volume nudges move in fader space and are converted back. With the default law and a
        // nudgeStep of 0.01, 0 dB is 0.8; delta 2 makes 0.82, which is stored as 1.5 dB.
        const float position = std::clamp(volumeLaw.toNormalised(t->volumeDb) + delta * nudgeStep, 0.0f, 1.0f);
        t->volumeDb = volumeLaw.toDecibels(position);
        return errNone;
    }
    Parameter* p = ParameterLocked(*t, kind, index);
    if (p == nullptr) return errBadParameter;
    // Listed parameters are clamped to 0..1 after delta is scaled by nudgeStep.
    p->value = std::clamp(p->value + delta * nudgeStep, 0.0f, 1.0f);
    return errNone;
}

OrvexErr Session::OpSetTrackOption(OrvexTrackId track, std::uint32_t option, bool on) {
    std::lock_guard lock(mutex);
    Track* t = FindLocked(track);
    if (t == nullptr) return errBadParameter;
    // Any option number is accepted and stored.
    t->options[option] = on;
    return errNone;
}

OrvexErr Session::OpGetTrackOption(OrvexTrackId track, std::uint32_t option, bool& on) const {
    std::lock_guard lock(mutex);
    const Track* t = FindLocked(track);
    if (t == nullptr) return errBadParameter;
    on = t->Option(option);
    return errNone;
}

OrvexErr Session::OpSetAutomationMode(OrvexTrackId track, std::uint32_t mode) {
    std::lock_guard lock(mutex);
    Track* t = FindLocked(track);
    // Modes 0 to 4 are accepted; setting the current mode queues nothing.
    if (t == nullptr || mode > 4) return errBadParameter;
    if (t->automationMode == mode) return errNone;
    t->automationMode = mode;
    pending.push_back(Notification::SetAutomationMode(track, mode));
    return errNone;
}

OrvexErr Session::OpGetAutomationMode(OrvexTrackId track, std::uint32_t& mode) const {
    std::lock_guard lock(mutex);
    const Track* t = FindLocked(track);
    if (t == nullptr) return errBadParameter;
    mode = t->automationMode;
    return errNone;
}

OrvexErr Session::OpChooseAssignment(std::uint32_t assignment, bool on) {
    std::lock_guard lock(mutex);
    // Only the latest choice is kept.
    chosenAssignment = std::pair{assignment, on};
    return errNone;
}

OrvexErr Session::OpRewind(bool pressed) {
    std::lock_guard lock(mutex);
    // pressed mirrors the button, and the flag notifies only when it changes.
    SetFlagLocked(&TransportState::rewinding, pressed, &Notification::SetRewinding);
    return errNone;
}

OrvexErr Session::OpFastForward(bool pressed) {
    std::lock_guard lock(mutex);
    SetFlagLocked(&TransportState::fastForwarding, pressed, &Notification::SetFastForwarding);
    return errNone;
}

OrvexErr Session::OpStop() {
    std::lock_guard lock(mutex);
    // Playing is cleared before recording, so when both were on, the queue gets SetPlaying and
    // then SetRecording.
    SetFlagLocked(&TransportState::playing, false, &Notification::SetPlaying);
    SetFlagLocked(&TransportState::recording, false, &Notification::SetRecording);
    return errNone;
}

OrvexErr Session::OpPlay() {
    std::lock_guard lock(mutex);
    SetFlagLocked(&TransportState::playing, true, &Notification::SetPlaying);
    return errNone;
}

OrvexErr Session::OpRecord() {
    std::lock_guard lock(mutex);
    // Record starts recording and, with it, playback.
    SetFlagLocked(&TransportState::recording, true, &Notification::SetRecording);
    // When both flags change, the queue gets SetRecording and then SetPlaying.
    SetFlagLocked(&TransportState::playing, true, &Notification::SetPlaying);
    return errNone;
}

OrvexErr Session::OpJog(float amount, float stepsPerUnit, bool scrub) {
    std::lock_guard lock(mutex);
    // Non-finite input and a zero divisor are refused before the division.
    if (!std::isfinite(amount) || !std::isfinite(stepsPerUnit) || stepsPerUnit == 0.0f) return errBadParameter;
    // The position accumulates as a double: amount 3 at 12 steps per unit adds 0.25.
    transport.jogPosition += static_cast<double>(amount) / stepsPerUnit;
    transport.scrubbing = scrub;
    return errNone;
}

OrvexErr Session::OpIsRecording(bool& on) const {
    std::lock_guard lock(mutex);
    on = transport.recording;
    return errNone;
}

OrvexErr Session::OpIsPlaying(bool& on) const {
    std::lock_guard lock(mutex);
    on = transport.playing;
    return errNone;
}

void Session::ClearCommandsRun() {
    std::lock_guard lock(mutex);
    commandsRun.clear();
}

OrvexErr Session::OpRunCommand(std::u16string context, std::u16string commandId) {
    std::lock_guard lock(mutex);
    // Commands are logged in call order until ClearCommandsRun empties the log.
    commandsRun.push_back(CommandRun{std::move(context), std::move(commandId)});
    return errNone;
}

} // namespace hostsim
