// The mixer half of what the units show: motor faders, V-pot rings, meters and the strip,
// automation and assignment LEDs; the update tick; the flush at the end of each entry point.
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


} // namespace

// ---- the flush ----------------------------------------------------------------------

MackieControlSurface::EntryScope::~EntryScope() {
    // A destructor must not throw: the entry point's own guard is outside it.
    try {
        surface.flushUnits(when);
    } catch (...) {
    }
}

void MackieControlSurface::flushUnits(UnitChain::FlushAt when) {
    if (suspended) return;
    // A unit that announced itself is shown the host's state read afresh, whole, at the tick:
    // a host tells a new surface its state (track count, bank, transport) before it ticks.
    if (when != UnitChain::FlushAt::EntryPoint && devices.TakeAnnouncements()) refreshPictures();
    devices.Flush(when);
}

void MackieControlSurface::sendCommand(std::uint32_t unit, const protocol::Message& message) {
    if (suspended || unit >= devices.size()) return;
    flushUnits(UnitChain::FlushAt::Now);
    devices.SendNow(unit, message);
}

void MackieControlSurface::setLed(std::uint32_t unit, std::uint8_t note, std::uint8_t velocity) {
    if (unit < devices.size()) devices[unit].picture.SetLed(note, velocity);
}

void MackieControlSurface::setMasterLed(std::uint8_t note, std::uint8_t velocity) {
    for (SurfaceDevice& device : devices)
        if (device.IsMaster()) device.picture.SetLed(note, velocity);
}

// ---- fader positions ------------------------------------------------------------------

std::uint16_t MackieControlSurface::faderPositionFor(float decibels) const {
    const double position = static_cast<double>(faderLaw.GetNormalizedValue(decibels)) * protocol::kFaderMax;
    if (!(position > 0.0)) return 0;   // also NaN
    return static_cast<std::uint16_t>(std::min(position, double{protocol::kFaderMax}));
}

std::uint16_t MackieControlSurface::faderPositionFor(float decibels, FaderReading& last) const {
    if (decibels != last.decibels) {
        last.decibels = decibels;
        last.position = faderPositionFor(decibels);
    }
    return last.position;
}

void MackieControlSurface::fullRefresh() {
    for (SurfaceDevice& device : devices) device.stripValueMode.fill(trackViewMode);
    bank.Rebuild(host);
    // Strips the bank left without a track go dark; their parameter is read again once one
    // lands there.
    for (std::uint32_t strip = 0; strip < 8 * devices.size(); ++strip) {
        if (bank.Strip(strip).track != 0) continue;
        for (ParamSlots& slots : devices[strip / 8].paramSlots) slots.lastValue[strip % 8] = -1.0f;
    }
    for (std::uint32_t u = 0; u < devices.size(); ++u) setMeterModes(u, metersOnLcd);
    setSelectLeds();
    runUpdateTick(true);
    setAllVPotRings();
    refreshText();
    setTrackStateLeds();
}

// ---- the update tick ------------------------------------------------------------------

void MackieControlSurface::runUpdateTick(bool readParameters) {
    using vekcore::utility::HighPrecisionTime;
    const std::uint64_t now = HighPrecisionTime::GetTickCount();

    if (host.HasMixer()) {
        const double sinceMeters =
            now >= lastMeterTime ? static_cast<double>(HighPrecisionTime::ConvertToNanos(now - lastMeterTime)) / 1e6 : 0.0;
        const bool meterTick = sinceMeters >= kMeterIntervalMs;
        if (meterTick) lastMeterTime = now;

        if (hostKind == HostFamily::CommandIds) {
            const std::optional<OrvexBool> flag = host.HostFlag();
            if (flag && (*flag != 0) != hostFlagLit) {
                hostFlagLit = *flag != 0;
                setMasterLed(note::kHostFlag, hostFlagLit ? protocol::kLedOn : protocol::kLedOff);
            }
        }

        // Without a master track the master fader rests at the bottom, as a strip without one;
        // a volume the host cannot tell reads as 0 dB.
        const OrvexTrackId master = host.MasterTrack();
        const std::uint16_t masterFaderPosition = master != 0 ? faderPositionFor(host.Volume(master).value_or(0.0f), masterFaderReading) : 0;
        // The V-pots' parameters are read every 20th tick, and at once when the strips change.
        const bool vpotTick = readParameters || tickCount % 20 == 0;
        const ParamSet set = activeParamSet();
        const std::uint32_t kind = Kind(set);

        for (std::uint32_t u = 0; u < devices.size(); ++u) {
            SurfaceDevice& device = devices[u];
            for (std::uint8_t c = 0; c < 8; ++c) {
                const std::uint32_t strip = 8 * u + c;
                const StripRef ref = bank.Strip(strip);
                const bool visible = ref.visible;
                const OrvexTrackId track = ref.track;

                // A strip without a track rests at the bottom.
                std::uint16_t position = 0;
                if (visible && track != 0)
                    position = faderPositionFor(host.Volume(track).value_or(0.0f), device.faderReadings[c]);
                if (position != device.picture.Fader(c)) {
                    // Not driven while the user holds it (see UnitState::HoldFader).
                    device.picture.SetFader(c, position);
                    if (vpotMode == AssignmentMode::Track) drawLowerCell(strip);
                }

                if (vpotTick && visible) {
                    ParamSlots& slots = device.Slots(set);
                    const std::optional<float> value = host.ParameterValue(track, kind, slots.paramIndex[c]);
                    if (value && *value != slots.lastValue[c]) {
                        slots.lastValue[c] = *value;
                        drawLowerCell(strip);
                        setVPotRing(strip);
                    }
                }

                if (meterTick && visible && track != 0) {
                    queueMeter(u, c, host.Level(track, kLevelLinear));
                }
            }
        }
        // Each unit's picture holds it; only masters are sent it.
        for (SurfaceDevice& device : devices) device.picture.SetFader(protocol::kMasterFaderChannel, masterFaderPosition);
    }
    ++tickCount;
}

void MackieControlSurface::queueMeter(std::uint32_t unit, std::uint8_t channel, float level) {
    // Twelve segments over 48 dB; a level at or below -48 dB lights nothing and is not sent
    // (the unit lets its meters fall by themselves).
    if (!(level > 0.0f)) return;
    const double db = std::clamp(20.0 * std::log10(static_cast<double>(level)), -48.0, 0.0);
    const int segmentsDown = static_cast<int>(db / -48.0 * 12.0);
    if (segmentsDown >= 12) return;
    devices[unit].picture.QueueMeter(channel, static_cast<std::uint8_t>(12 - segmentsDown));
}

void MackieControlSurface::setVPotRing(std::uint32_t strip) {
    const std::uint32_t unit = strip / 8;
    if (unit >= devices.size()) return;
    const std::uint8_t c = strip % 8;
    std::uint8_t value = 0;
    const bool ringMode = vpotMode != AssignmentMode::Eq;   // the ring is dark in EQ mode
    const float last = devices[unit].Slots(ParamSet::PanPlugIn).lastValue[c];
    // A parameter never read (its value still the -1 it starts with) leaves the ring dark.
    if (ringMode && bank.Strip(strip).track != 0 && last >= 0.0f) {
        // Dot mode, one of the 11 LEDs: 0.0 lights the first, 1.0 the last; a host value
        // beyond 1.0 stays on the last.
        const double v = static_cast<double>(last) * 10.0 + 0.5 + 1.0;
        value = static_cast<std::uint8_t>(std::min(v, 11.0));
    }
    devices[unit].picture.SetRing(c, value);
}

void MackieControlSurface::setAllVPotRings() {
    for (std::uint32_t strip = 0; strip < 8 * devices.size(); ++strip) setVPotRing(strip);
}

void MackieControlSurface::setTrackStateLeds() {
    for (std::uint32_t u = 0; u < devices.size(); ++u) {
        for (std::uint8_t c = 0; c < 8; ++c) {
            const OrvexTrackId track = bank.Strip(8 * u + c).track;
            bool state[3] = {false, false, false};
            if (track != 0 && host.HasMixer())
                for (std::uint32_t kind = 0; kind < 3; ++kind) state[kind] = host.TrackState(track, kind) == 1;
            for (std::uint32_t kind = 0; kind < 3; ++kind) setTrackStateLed(8 * u + c, kind, state[kind]);
        }
    }
}

void MackieControlSurface::setTrackStateLed(std::uint32_t strip, std::uint32_t kind, bool on) {
    // By track state kind: mute, solo, rec-arm.
    static constexpr std::uint8_t bases[] = {note::kMute, note::kSolo, note::kRecArm};
    if (kind > 2) return;
    setLed(strip / 8, StripNote(bases[kind], strip % 8), on ? protocol::kLedOn : protocol::kLedOff);
}

void MackieControlSurface::setSelectLeds() {
    const std::uint32_t strips = static_cast<std::uint32_t>(8 * devices.size());
    const std::optional<std::uint32_t> selectedStrip =
        selectedTrack != 0 ? bank.StripOfTrack(selectedTrack, strips) : std::nullopt;
    for (std::uint32_t strip = 0; strip < strips; ++strip) {
        const bool lit = strip == selectedStrip;
        setLed(strip / 8, StripNote(note::kSelect, strip % 8), lit ? protocol::kLedOn : protocol::kLedOff);
    }
}

void MackieControlSurface::setAssignmentLeds(std::uint32_t unit) {
    for (AssignmentMode mode : kAssignmentModes)
        setLed(unit, AssignmentNote(mode), vpotMode == mode ? protocol::kLedOn : protocol::kLedOff);
}

void MackieControlSurface::setAutomationLed(std::uint32_t mode, bool on) {
    const std::uint8_t led = AutomationLed(mode);
    if (led != 0) setMasterLed(led, on ? protocol::kLedOn : protocol::kLedOff);
}

void MackieControlSurface::refreshPictures() {
    bank.Rebuild(host);
    for (std::uint32_t u = 0; u < devices.size(); ++u) {
        setMeterModes(u, metersOnLowerLine());
        if (!devices[u].IsMaster()) continue;
        setAssignmentDisplay(u);
        setAssignmentLeds(u);
    }
    metersOnLcd = metersOnLowerLine();
    refreshText();
    setAllVPotRings();
    setTrackStateLeds();
    setSelectLeds();
    setTimeDigits();
    setTimeModeLeds(smpteLit, beatsLit);
    runUpdateTick(true);   // faders and V-pot parameters
    setMasterLed(note::kRudeSoloLed, rudeSoloLit ? protocol::kLedBlink : protocol::kLedOff);
    const bool flagLed = hostKind == HostFamily::CommandIds ? hostFlagLit : true;
    setMasterLed(note::kHostFlag, flagLed ? protocol::kLedOn : protocol::kLedOff);
    // The selected track's automation mode, and play and record as the host has them now.
    for (std::uint32_t mode = 0; mode <= Kind(AutomationMode::Write); ++mode)
        setAutomationLed(mode, selectedTrack != 0 && mode == selectedAutomationMode);
    if (const std::optional<OrvexBool> playing = host.IsPlaying())
        setMasterLed(note::kPlay, *playing != 0 ? protocol::kLedOn : protocol::kLedOff);
    if (const std::optional<OrvexBool> recording = host.IsRecording())
        setMasterLed(note::kRecord, *recording != 0 ? protocol::kLedOn : protocol::kLedOff);
}

void MackieControlSurface::repaintUnit(std::uint32_t unit) {
    if (unit < devices.size()) devices[unit].picture.MarkUnsent();
}

void MackieControlSurface::setAssignmentMode(AssignmentMode mode) {
    if (mode == vpotMode) return;
    vpotMode = mode;
    updateMetersOnLcd();
    for (std::uint32_t u = 0; u < devices.size(); ++u) {
        if (!devices[u].IsMaster()) continue;
        setAssignmentLeds(u);
        setAssignmentDisplay(u);
    }
    refreshText();
    setAllVPotRings();
}

void MackieControlSurface::setTrackViewMode(TrackView mode) {
    if (mode == trackViewMode) return;
    trackViewMode = mode;
    for (SurfaceDevice& device : devices) device.stripValueMode.fill(mode);
    if (vpotMode != AssignmentMode::Track) return;
    updateMetersOnLcd();
    refreshText();
}

// ---- mixer notifications from the host ------------------------------------------------

OrvexErr MackieControlSurface::GetChannelCount(std::uint32_t* outCount) {
    if (outCount == nullptr) return errBadParameter;
    Lock lock(stateMutex);
    *outCount = channelCount;
    return errNone;
}

OrvexErr MackieControlSurface::TrackChanged(std::int32_t track, std::int32_t changeKind) {
    EntryScope scope(*this);
    if (!host.HasMixer()) return errNone;
    const std::optional<std::uint32_t> stripIndex = bank.StripOfTrack(track, channelCount);
    if (!stripIndex) return errNone;
    const StripRef strip = bank.Strip(*stripIndex);
    if (changeKind == static_cast<std::int32_t>(TrackChange::Name)) {
        drawUpperCell(strip.strip);
    } else if (changeKind == static_cast<std::int32_t>(TrackChange::Parameters)) {
        if (!strip.visible || track == 0) return errNone;
        const std::uint32_t count = host.ParameterCount(track, Kind(ParamSet::PanPlugIn)).value_or(0);
        if (count == 0) return errNone;
        SurfaceDevice& device = devices[strip.unit];
        std::uint32_t& index = device.Slots(ParamSet::PanPlugIn).paramIndex[strip.index];
        if (index >= count) index = 0;
        refreshText();
    }
    return errNone;
}

OrvexErr MackieControlSurface::SelectionChanged() {
    EntryScope scope(*this);
    if (!host.HasMixer()) return errNone;
    const OrvexTrackId track = host.SelectedTrack();
    if (track == selectedTrack) return errNone;
    selectedTrack = track;
    setSelectLeds();
    refreshText();
    // The old mode's LED goes off even when nothing is selected any more.
    setAutomationLed(selectedAutomationMode, false);
    if (track != 0) {
        selectedAutomationMode = host.AutomationMode(track);
        setAutomationLed(selectedAutomationMode, true);
    }
    return errNone;
}

OrvexErr MackieControlSurface::SetTrackState(std::int32_t track, std::uint32_t kind, bool on) {
    if (kind > 2) return errBadParameter;
    EntryScope scope(*this);
    if (!host.HasMixer()) return errNone;
    const std::optional<std::uint32_t> strip = bank.StripOfTrack(track, static_cast<std::uint32_t>(8 * devices.size()));
    if (strip) setTrackStateLed(*strip, kind, on);
    return errNone;
}

OrvexErr MackieControlSurface::SetAutomationMode(std::int32_t track, std::uint32_t mode) {
    EntryScope scope(*this);
    // Track 0 is no track: with nothing selected there is no automation LED to light.
    if (track == 0 || mode == selectedAutomationMode || track != selectedTrack) return errNone;
    setAutomationLed(selectedAutomationMode, false);
    selectedAutomationMode = mode;
    setAutomationLed(selectedAutomationMode, true);
    return errNone;
}

OrvexErr MackieControlSurface::SetFirstChannel(std::uint32_t firstChannel) {
    EntryScope scope(*this);
    if (firstChannel == bank.FirstChannel()) return errNone;
    bank.SetFirstChannel(firstChannel);
    fullRefresh();
    return errNone;
}

OrvexErr MackieControlSurface::SetTrackCount(std::uint32_t count) {
    EntryScope scope(*this);
    bank.SetTrackCount(count);
    fullRefresh();
    return errNone;
}

OrvexErr MackieControlSurface::SetRudeSolo(bool on) {
    EntryScope scope(*this);
    rudeSoloLit = on;
    setMasterLed(note::kRudeSoloLed, on ? protocol::kLedBlink : protocol::kLedOff);
    return errNone;
}

} // namespace mackiecontroller
