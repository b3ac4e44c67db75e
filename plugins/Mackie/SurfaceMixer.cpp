// The mixer half of what the units show: motor faders, V-pot rings, meters and the strip,
// automation and assignment LEDs; the update tick; the one unit send every message leaves by.
#include <algorithm>
#include <cmath>

#include "MackieControlSurface.h"
#include "vekcore/HighPrecisionTime.h"

namespace mackiecontroller {

namespace {

namespace note = protocol::note;
using protocol::StripNote;

// Read, latch, touch and write light their key; other modes have no LED.
std::uint8_t AutomationLed(std::uint32_t mode) {
    switch (static_cast<AutomationMode>(mode)) {
    case AutomationMode::Read: return note::kReadOff;
    case AutomationMode::Latch: return note::kLatch;
    case AutomationMode::Touch: return note::kTouch;
    case AutomationMode::Write: return note::kWrite;
    default: return 0;
    }
}

constexpr double kMeterIntervalMs = 150.0;

// The channel walk asks the host once per channel. No host has more channels than this; a
// count beyond it (up to four billion) would hold the host's thread for hours, so the channels
// past it stay empty strips.
constexpr std::uint32_t kMaxHostChannels = 65536;

} // namespace

// ---- the unit send --------------------------------------------------------------------

void MackieControlSurface::send(std::uint32_t unit, const protocol::Message& message) {
    Lock lock(stateMutex);
    if (suspended || unit >= devices.size()) return;
    // Hold the port for the call: a device change may drop the unit's reference meanwhile.
    vekmidi::MidiOutputPortPtr port = devices[unit].outputPort;
    if (!port) return;
    port->SendMessage(message.data(), message.size);
}

void MackieControlSurface::sendToMasters(const protocol::Message& message) {
    Lock lock(stateMutex);
    for (std::uint32_t u = 0; u < devices.size(); ++u)
        if (devices[u].IsMaster()) send(u, message);
}

void MackieControlSurface::sendLed(std::uint32_t unit, std::uint8_t note, std::uint8_t velocity) {
    send(unit, protocol::Led(note, velocity));
}

void MackieControlSurface::sendMasterLed(std::uint8_t note, std::uint8_t velocity) {
    sendToMasters(protocol::Led(note, velocity));
}

// ---- channel maps ---------------------------------------------------------------------

std::int32_t MackieControlSurface::trackOfChannel(std::int64_t channel) const {
    if (channel < 0 || channel > INT32_MAX) return 0;
    auto it = trackByChannel.find(static_cast<std::int32_t>(channel));
    return it == trackByChannel.end() ? 0 : it->second;
}

std::int64_t MackieControlSurface::channelOfTrack(std::int32_t track) const {
    auto it = channelByTrack.find(track);
    return it == channelByTrack.end() ? -1 : it->second;
}

std::uint16_t MackieControlSurface::faderPositionFor(float decibels) const {
    const double position = static_cast<double>(faderLaw.GetNormalizedValue(decibels)) * protocol::kFaderMax;
    if (!(position > 0.0)) return 0;   // also NaN
    return static_cast<std::uint16_t>(std::min(position, double{protocol::kFaderMax}));
}

void MackieControlSurface::rebuildChannelMaps() {
    channelByTrack.clear();
    trackByChannel.clear();
    if (mixerSuite == nullptr) return;
    OrvexTrackId master = 0;
    mixerSuite->GetMasterTrack(mixerRef, &master);
    const std::uint32_t walked = std::min(trackCount, kMaxHostChannels);
    for (std::uint32_t i = 0; i < walked; ++i) {
        OrvexTrackId track = 0;
        mixerSuite->GetChannelTrack(mixerRef, static_cast<std::int32_t>(i), &track);
        if (track == 0 || track == master) continue;   // a hole in the channel list
        trackByChannel[static_cast<std::int32_t>(i)] = track;
        channelByTrack[track] = static_cast<std::int32_t>(i);
    }
}

void MackieControlSurface::fullRefresh() {
    Lock lock(stateMutex);
    for (SurfaceDevice& device : devices) {
        for (std::size_t c = 0; c < 8; ++c) {
            device.topLineSent[c].clear();
            device.bottomLineSent[c].clear();
            device.stripValueMode[c] = trackViewMode;
        }
    }
    rebuildChannelMaps();
    for (std::uint32_t u = 0; u < devices.size(); ++u) sendMeterModes(u, metersOnLcd);
    sendSelectLeds();
    runUpdateTick();
    // Strips the bank left without a track go dark; their parameter is read again once one
    // lands there.
    for (std::uint32_t strip = 0; strip < 8 * devices.size(); ++strip) {
        if (trackOfChannel(std::int64_t{bankOffset} + strip) != 0) continue;
        for (auto& slots : devices[strip / 8].paramSlots) slots.second.lastValue[strip % 8] = -1.0f;
        sendVPotRing(strip);
    }
    refreshText(true);
    sendTrackStateLedsFull();
}

// ---- the update tick ------------------------------------------------------------------

void MackieControlSurface::runUpdateTick() {
    if (!active) return;
    Lock lock(stateMutex);
    using vekcore::utility::HighPrecisionTime;
    const std::uint64_t now = HighPrecisionTime::GetTickCount();

    if (mixerSuite != nullptr) {
        const double sinceMeters =
            now >= lastMeterTime ? static_cast<double>(HighPrecisionTime::ConvertToNanos(now - lastMeterTime)) / 1e6 : 0.0;
        const bool meterTick = sinceMeters >= kMeterIntervalMs;
        if (meterTick) lastMeterTime = now;

        if (hostKind == HostFamily::CommandIds) {
            OrvexBool flag = 0;
            if (mixerSuite->GetHostFlag(mixerRef, &flag) == errNone && (flag != 0) != hostFlagLit) {
                hostFlagLit = flag != 0;
                sendMasterLed(note::kHostFlag, hostFlagLit ? protocol::kLedOn : protocol::kLedOff);
            }
        }

        OrvexTrackId master = 0;
        mixerSuite->GetMasterTrack(mixerRef, &master);
        float masterDb = 0.0f;
        if (master != 0 && mixerSuite->GetVolume(mixerRef, master, &masterDb) != errNone) masterDb = 0.0f;
        const std::uint16_t masterPosition = faderPositionFor(masterDb);
        const bool vpotTick = tickCount % 20 == 0;
        const ParamSet set = activeParamSet();
        const std::uint32_t kind = Kind(set);

        for (std::uint32_t u = 0; u < devices.size(); ++u) {
            SurfaceDevice& device = devices[u];
            for (std::uint8_t c = 0; c < 8; ++c) {
                const std::uint32_t strip = 8 * u + c;
                const std::int64_t channel = std::int64_t{bankOffset} + strip;
                const bool visible = channel < trackCount;
                const std::int32_t track = trackOfChannel(channel);

                // A strip without a track rests at the bottom.
                std::uint16_t position = 0;
                if (visible && track != 0) {
                    float db = 0.0f;
                    if (mixerSuite->GetVolume(mixerRef, track, &db) != errNone) db = 0.0f;
                    position = faderPositionFor(db);
                }
                if (position != device.faderSent[c]) {
                    device.faderSent[c] = position;
                    if (device.faderTouched[c] != 0)
                        device.faderOwed[c] = 1;
                    else
                        send(u, protocol::Fader(c, position));
                    if (vpotMode == AssignmentMode::Track) drawLowerCell(strip, false);
                }

                if (vpotTick && visible) {
                    auto slots = device.paramSlots.find(set);
                    if (slots != device.paramSlots.end()) {
                        float value = 0.0f;
                        if (mixerSuite->GetParameterValue(mixerRef, track, kind, slots->second.paramIndex[c], &value) ==
                                errNone &&
                            value != slots->second.lastValue[c]) {
                            slots->second.lastValue[c] = value;
                            drawLowerCell(strip, false);
                            sendVPotRing(strip);
                        }
                    }
                }

                if (meterTick && visible && track != 0) {
                    float level = 0.0f;
                    mixerSuite->GetLevel(mixerRef, track, kLevelLinear, &level);
                    sendMeter(u, c, level);
                }
            }
        }
        if (masterPosition != masterFaderSent) {
            masterFaderSent = masterPosition;
            if (masterTouched)
                masterFaderOwed = true;
            else   // every unit gets the master fader, extenders included
                for (std::uint32_t u = 0; u < devices.size(); ++u)
                    send(u, protocol::Fader(protocol::kMasterFaderChannel, masterPosition));
        }
    }
    ++tickCount;
}

void MackieControlSurface::sendMeter(std::uint32_t unit, std::uint8_t channel, float level) {
    // Twelve segments over 48 dB; a level at or below -48 dB lights nothing and is not sent
    // (the unit lets its meters fall by themselves).
    if (!(level > 0.0f)) return;
    const double db = std::clamp(20.0 * std::log10(static_cast<double>(level)), -48.0, 0.0);
    const int segmentsDown = static_cast<int>(db / -48.0 * 12.0);
    if (segmentsDown >= 12) return;
    send(unit, protocol::Meter(channel, static_cast<std::uint8_t>(12 - segmentsDown)));
}

void MackieControlSurface::sendVPotRing(std::uint32_t strip) {
    const std::uint32_t unit = strip / 8;
    if (unit >= devices.size()) return;
    const std::uint8_t c = strip % 8;
    std::uint8_t value = 0;
    const bool ringMode = vpotMode != AssignmentMode::Eq;   // the ring is dark in EQ mode
    const float last = devices[unit].paramSlots[ParamSet::PanPlugIn].lastValue[c];
    // A parameter never read (its value still the -1 it starts with) leaves the ring dark.
    if (ringMode && trackOfChannel(std::int64_t{bankOffset} + strip) != 0 && last >= 0.0f) {
        // Dot mode, one of the 11 LEDs: 0.0 lights the first, 1.0 the last; a host value
        // beyond 1.0 stays on the last.
        const double v = static_cast<double>(last) * 10.0 + 0.5 + 1.0;
        value = static_cast<std::uint8_t>(std::min(v, 11.0));
    }
    send(unit, protocol::VPotRing(c, value));
}

void MackieControlSurface::sendAllVPotRings() {
    for (std::uint32_t strip = 0; strip < 8 * devices.size(); ++strip) sendVPotRing(strip);
}

void MackieControlSurface::sendTrackStateLedsFull() {
    Lock lock(stateMutex);
    for (std::uint32_t u = 0; u < devices.size(); ++u) {
        for (std::uint8_t c = 0; c < 8; ++c) {
            const std::int32_t track = trackOfChannel(std::int64_t{bankOffset} + 8 * u + c);
            bool state[3] = {false, false, false};
            if (track != 0 && mixerSuite != nullptr) {
                for (std::uint32_t kind = 0; kind < 3; ++kind) {
                    OrvexBool on = 0;
                    mixerSuite->GetTrackState(mixerRef, track, kind, &on);
                    state[kind] = on == 1;
                }
            }
            for (std::uint32_t kind = 0; kind < 3; ++kind) sendTrackStateLed(8 * u + c, kind, state[kind], true);
        }
    }
}

void MackieControlSurface::sendTrackStateLed(std::uint32_t strip, std::uint32_t kind, bool on, bool force) {
    // By track state kind: mute, solo, rec-arm.
    static constexpr std::uint8_t bases[] = {note::kMute, note::kSolo, note::kRecArm};
    const std::uint32_t unit = strip / 8;
    if (unit >= devices.size() || kind > 2) return;
    std::uint8_t& lit = devices[unit].stateLit[kind][strip % 8];
    if (!force && lit == (on ? 1 : 0)) return;
    lit = on ? 1 : 0;
    sendLed(unit, StripNote(bases[kind], strip % 8), on ? protocol::kLedOn : protocol::kLedOff);
}

void MackieControlSurface::sendSelectLeds() {
    Lock lock(stateMutex);
    const std::int64_t selectedStrip = channelOfTrack(selectedTrack) - std::int64_t{bankOffset};
    for (std::uint32_t strip = 0; strip < channelCount && strip / 8 < devices.size(); ++strip) {
        const bool lit = strip == selectedStrip;
        devices[strip / 8].selectLit[strip % 8] = lit ? 1 : 0;
        sendLed(strip / 8, StripNote(note::kSelect, strip % 8), lit ? protocol::kLedOn : protocol::kLedOff);
    }
}

void MackieControlSurface::sendAssignmentLeds(std::uint32_t unit) {
    for (AssignmentMode mode : kAssignmentModes)
        sendLed(unit, AssignmentNote(mode), vpotMode == mode ? protocol::kLedOn : protocol::kLedOff);
}

void MackieControlSurface::sendAutomationLed(std::uint32_t mode, bool on) {
    const std::uint8_t led = AutomationLed(mode);
    if (led != 0) sendMasterLed(led, on ? protocol::kLedOn : protocol::kLedOff);
}

void MackieControlSurface::ledsOff(std::uint32_t unit) {
    Lock lock(stateMutex);
    if (unit >= devices.size()) return;
    if (devices[unit].IsMaster()) {
        // assignment, transport, marker..solo keys, zoom, scrub, SMPTE, BEATS; then the LEDs
        // that notifications light and nothing else would darken: automation read, write,
        // touch, latch, rude solo and the host flag.
        static constexpr std::uint8_t masterLeds[] = {
            note::kAssignTrack, note::kAssignSend, note::kAssignPan, note::kAssignPlugIn, note::kAssignEq,
            note::kAssignInstrument, note::kRewind, note::kFastForward, note::kStop, note::kPlay, note::kRecord,
            note::kMarker, note::kNudge, note::kCycle, note::kDrop, note::kReplace, note::kClick, note::kSoloKey,
            note::kZoom, note::kScrub, note::kSmpteLed, note::kBeatsLed, note::kReadOff, note::kWrite, note::kTouch,
            note::kLatch, note::kRudeSoloLed, note::kHostFlag};
        for (std::uint8_t note : masterLeds) sendLed(unit, note, protocol::kLedOff);
    }
    for (std::uint8_t c = 0; c < 8; ++c) {
        for (std::uint8_t base : {note::kFaderTouch, note::kMute, note::kSolo, note::kRecArm, note::kSelect})
            sendLed(unit, StripNote(base, c), protocol::kLedOff);
    }
    for (auto& kind : devices[unit].stateLit) kind.fill(0);
    devices[unit].selectLit.fill(0);
}

void MackieControlSurface::resendUnit(std::uint32_t unit) {
    Lock lock(stateMutex);
    if (unit >= devices.size()) return;
    const bool master = devices[unit].IsMaster();
    // A unit switched on again holds no fader; the cached positions go out below.
    devices[unit].faderTouched.fill(0);
    devices[unit].faderOwed.fill(0);
    if (master) masterTouched = masterFaderOwed = false;
    sendMeterModes(unit, metersOnLowerLine());
    clearLcdLine(unit, protocol::kLcdUpperLine);
    clearLcdLine(unit, protocol::kLcdLowerLine);
    ledsOff(unit);
    sendTimeDigits(false);
    // The assignment display and its LEDs exist on masters only.
    if (master) sendAssignmentDisplay(unit);
    refreshText(true);
    if (master) sendAssignmentLeds(unit);
    sendAllVPotRings();
    sendTrackStateLedsFull();
    // A unit that announces itself has been switched off and on: its select LEDs and motor
    // faders (extenders have eight as well) know nothing of ours any more.
    const std::int64_t selectedStrip = channelOfTrack(selectedTrack) - std::int64_t{bankOffset};
    for (std::uint8_t c = 0; c < 8; ++c) {
        const bool lit = selectedTrack != 0 && std::int64_t{8} * unit + c == selectedStrip;
        devices[unit].selectLit[c] = lit ? 1 : 0;
        sendLed(unit, StripNote(note::kSelect, c), lit ? protocol::kLedOn : protocol::kLedOff);
    }
    if (master) {
        sendTimeDigits(true);
        setTimeModeLeds(smpteLit, beatsLit, true);
    }
    for (std::uint8_t c = 0; c < 8; ++c) send(unit, protocol::Fader(c, devices[unit].faderSent[c]));
    if (!master) return;

    send(unit, protocol::Fader(protocol::kMasterFaderChannel, masterFaderSent));
    sendLed(unit, note::kRudeSoloLed, rudeSoloLit ? protocol::kLedBlink : protocol::kLedOff);
    const bool flagLed = hostKind == HostFamily::CommandIds ? hostFlagLit : true;
    sendLed(unit, note::kHostFlag, flagLed ? protocol::kLedOn : protocol::kLedOff);
    // The selected track's automation mode, and play and record as the host has them now.
    if (selectedTrack != 0) {
        const std::uint8_t led = AutomationLed(selectedAutomationMode);
        if (led != 0) sendLed(unit, led, protocol::kLedOn);
    }
    if (transportSuite != nullptr) {
        OrvexBool on = 0;
        if (transportSuite->IsPlaying != nullptr && transportSuite->IsPlaying(transportRef, &on) == errNone)
            sendLed(unit, note::kPlay, on != 0 ? protocol::kLedOn : protocol::kLedOff);
        on = 0;
        if (transportSuite->IsRecording != nullptr && transportSuite->IsRecording(transportRef, &on) == errNone)
            sendLed(unit, note::kRecord, on != 0 ? protocol::kLedOn : protocol::kLedOff);
    }
}

void MackieControlSurface::setAssignmentMode(AssignmentMode mode) {
    Lock lock(stateMutex);
    if (mode == vpotMode) return;
    vpotMode = mode;
    updateMetersOnLcd();
    for (std::uint32_t u = 0; u < devices.size(); ++u)
        if (devices[u].IsMaster()) sendAssignmentLeds(u);
    for (std::uint32_t u = 0; u < devices.size(); ++u)
        if (devices[u].IsMaster()) sendAssignmentDisplay(u);
    refreshText(true);
    sendAllVPotRings();
}

void MackieControlSurface::setTrackViewMode(TrackView mode) {
    Lock lock(stateMutex);
    if (mode == trackViewMode) return;
    trackViewMode = mode;
    for (SurfaceDevice& device : devices) device.stripValueMode.fill(mode);
    if (vpotMode != AssignmentMode::Track) return;
    updateMetersOnLcd();
    for (std::uint32_t strip = 0; strip < channelCount; ++strip) drawLowerCell(strip, false);
}

// ---- mixer notifications from the host ------------------------------------------------

OrvexErr MackieControlSurface::GetChannelCount(std::uint32_t* outCount) {
    if (outCount == nullptr) return errBadParameter;
    Lock lock(stateMutex);
    *outCount = channelCount;
    return errNone;
}

OrvexErr MackieControlSurface::TrackChanged(std::int32_t track, std::int32_t changeKind) {
    Lock lock(stateMutex);
    if (mixerSuite == nullptr) return errNone;
    const std::int64_t channel = channelOfTrack(track);
    const std::int64_t strip = channel - std::int64_t{bankOffset};
    if (strip < 0 || strip >= channelCount) return errNone;
    if (changeKind == static_cast<std::int32_t>(TrackChange::Name)) {
        drawUpperCell(static_cast<std::uint32_t>(strip), false);
    } else if (changeKind == static_cast<std::int32_t>(TrackChange::Parameters)) {
        if (channel >= trackCount || track == 0) return errNone;
        std::uint32_t count = 0;
        if (mixerSuite->GetParameterCount(mixerRef, track, Kind(ParamSet::PanPlugIn), &count) != errNone || count == 0)
            return errNone;
        SurfaceDevice& device = devices[static_cast<std::size_t>(strip / 8)];
        auto slots = device.paramSlots.find(ParamSet::PanPlugIn);
        if (slots == device.paramSlots.end()) return errNone;
        std::uint32_t& index = slots->second.paramIndex[strip % 8];
        if (index >= count) index = 0;
        refreshText(false);
    }
    return errNone;
}

OrvexErr MackieControlSurface::SelectionChanged() {
    Lock lock(stateMutex);
    if (mixerSuite == nullptr) return errNone;
    OrvexTrackId track = 0;
    mixerSuite->GetSelectedTrack(mixerRef, &track);
    if (track == selectedTrack) return errNone;
    selectedTrack = track;
    sendSelectLeds();
    refreshText(false);
    // The old mode's LED goes off even when nothing is selected any more.
    sendAutomationLed(selectedAutomationMode, false);
    if (track != 0) {
        std::uint32_t mode = 0;
        mixerSuite->GetAutomationMode(mixerRef, track, &mode);
        selectedAutomationMode = mode;
        sendAutomationLed(selectedAutomationMode, true);
    }
    return errNone;
}

OrvexErr MackieControlSurface::SetTrackState(std::int32_t track, std::uint32_t kind, bool on) {
    if (kind > 2) return errBadParameter;
    Lock lock(stateMutex);
    if (mixerSuite == nullptr) return errNone;
    const std::int64_t strip = channelOfTrack(track) - std::int64_t{bankOffset};
    if (channelOfTrack(track) < 0 || strip < 0 || strip >= std::int64_t{8} * static_cast<std::int64_t>(devices.size()))
        return errNone;
    sendTrackStateLed(static_cast<std::uint32_t>(strip), kind, on, false);
    return errNone;
}

OrvexErr MackieControlSurface::SetAutomationMode(std::int32_t track, std::uint32_t mode) {
    Lock lock(stateMutex);
    // Track 0 is no track: with nothing selected there is no automation LED to light.
    if (track == 0 || mode == selectedAutomationMode || track != selectedTrack) return errNone;
    sendAutomationLed(selectedAutomationMode, false);
    selectedAutomationMode = mode;
    sendAutomationLed(selectedAutomationMode, true);
    return errNone;
}

OrvexErr MackieControlSurface::SetFirstChannel(std::uint32_t firstChannel) {
    Lock lock(stateMutex);
    if (firstChannel == bankOffset) return errNone;
    bankOffset = firstChannel;
    fullRefresh();
    return errNone;
}

OrvexErr MackieControlSurface::SetTrackCount(std::uint32_t count) {
    Lock lock(stateMutex);
    trackCount = count;
    fullRefresh();
    return errNone;
}

OrvexErr MackieControlSurface::SetRudeSolo(bool on) {
    Lock lock(stateMutex);
    rudeSoloLit = on;
    sendMasterLed(note::kRudeSoloLed, on ? protocol::kLedBlink : protocol::kLedOff);
    return errNone;
}

} // namespace mackiecontroller
