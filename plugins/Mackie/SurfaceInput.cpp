// What the units send us: the dispatch of incoming MIDI and the handlers that turn buttons,
// faders, V-pots and the jog wheel into host operations.
// <windows.h> first: the port headers undo its SendMessage macro.
#include <windows.h>

#include <cstdio>

#include <boost/bind/bind.hpp>

#include "ButtonNameTable.h"
#include "HostStrings.h"
#include "MackieControlSurface.h"
#include "vekcore/HighPrecisionTime.h"

namespace mackiecontroller {

using namespace boost::placeholders;

namespace {

namespace note = protocol::note;
using protocol::StripNote;

// Sign-and-magnitude encoders: bit 6 set turns counter-clockwise.
constexpr bool CounterClockwise(std::uint8_t value) { return (value & 0x40) != 0; }

// F0 00 00 66 m c ...: a message of the family from any of its models, command c.
bool IsMackieSysex(std::span<const std::uint8_t> b, std::uint8_t command) {
    if (b.size() < 6) return false;
    const std::uint8_t model = b[4];
    return b[0] == protocol::kSysexStart && b[1] == 0x00 && b[2] == 0x00 && b[3] == 0x66 &&
           (model == kModelLogicControl || model == kModelLogicControlXT || model == kModelMackieControl ||
            model == kModelMackieControlXT) &&
           b[5] == command;
}

// One line on the debugger's output, as the MIDI library reports its send errors.
void DebugLine(const char* text) {
    WCHAR wide[128];
    std::size_t i = 0;
    for (; text[i] != '\0' && i + 1 < std::size(wide); ++i) wide[i] = static_cast<WCHAR>(text[i]);
    wide[i] = 0;
    OutputDebugStringW(wide);
}

} // namespace

void MackieControlSurface::buildHandlers(std::uint32_t unit, bool master, std::size_t unitCount) {
    std::map<std::uint8_t, ButtonHandler>& buttons = buttonHandlers.emplace_back();
    std::map<std::uint8_t, MessageHandler>& messages = messageHandlers.emplace_back();
    using S = MackieControlSurface;

    for (std::uint8_t c = 0; c < 8; ++c) {
        const std::uint32_t strip = 8 * unit + c;
        buttons[StripNote(note::kRecArm, c)] =
            boost::bind(&S::onTrackStateButton, this, strip, Kind(TrackState::RecArm), _1);
        buttons[StripNote(note::kSolo, c)] =
            boost::bind(&S::onTrackStateButton, this, strip, Kind(TrackState::Solo), _1);
        buttons[StripNote(note::kMute, c)] =
            boost::bind(&S::onTrackStateButton, this, strip, Kind(TrackState::Mute), _1);
        buttons[StripNote(note::kSelect, c)] = boost::bind(&S::onSelectButton, this, strip, _1);
        buttons[StripNote(note::kVPotPush, c)] = boost::bind(&S::onVPotPush, this, strip, _1);
        buttons[StripNote(note::kFaderTouch, c)] = boost::bind(&S::onFaderTouch, this, strip, _1);
        messages[static_cast<std::uint8_t>(protocol::status::kPitchBend + c)] =
            boost::bind(&S::onFaderMove, this, strip, _1, _2);
    }
    if (!master) return;

    for (std::uint8_t key = note::kRewind; key <= note::kRecord; ++key)
        buttons[key] = boost::bind(&S::onTransportButton, this, key, _1);
    // A bank moves by all strips of this configuration; a channel shift by one.
    const std::int32_t bankStep = static_cast<std::int32_t>(8 * unitCount);
    buttons[note::kBankLeft] = boost::bind(&S::onBankButton, this, -bankStep, _1);
    buttons[note::kBankRight] = boost::bind(&S::onBankButton, this, bankStep, _1);
    buttons[note::kChannelLeft] = boost::bind(&S::onBankButton, this, -1, _1);
    buttons[note::kChannelRight] = boost::bind(&S::onBankButton, this, 1, _1);
    for (AssignmentMode mode : kAssignmentModes)
        buttons[AssignmentNote(mode)] = boost::bind(&S::onAssignmentButton, this, mode, _1);
    buttons[note::kCursorUp] = boost::bind(&S::onCursorButton, this, 0, -1, _1);
    buttons[note::kCursorDown] = boost::bind(&S::onCursorButton, this, 0, 1, _1);
    buttons[note::kCursorLeft] = boost::bind(&S::onCursorButton, this, -1, 0, _1);
    buttons[note::kCursorRight] = boost::bind(&S::onCursorButton, this, 1, 0, _1);
    buttons[note::kZoom] = boost::bind(&S::onZoomButton, this, _1);
    buttons[note::kScrub] = boost::bind(&S::onScrubButton, this, _1);
    for (const AssignableButton& button : AssignableButtons())
        buttons[button.note] = boost::bind(&S::executeAssignedButton, this, std::uint32_t{button.note}, _1);
    buttons[note::kHostFlag] = boost::bind(&S::onHostFlagButton, this, _1);
    buttons[note::kTrackView] = boost::bind(&S::onTrackViewButton, this, _1);
    buttons[note::kReadOff] = boost::bind(&S::onAutomationReadOff, this, _1);
    buttons[note::kWrite] = boost::bind(&S::onAutomationButton, this, Kind(AutomationMode::Write), _1);
    buttons[note::kTouch] = boost::bind(&S::onAutomationButton, this, Kind(AutomationMode::Touch), _1);
    buttons[note::kLatch] = boost::bind(&S::onAutomationButton, this, Kind(AutomationMode::Latch), _1);
    buttons[note::kMasterTouch] = boost::bind(&S::onMasterTouch, this, unit, _1);
    messages[protocol::status::kMasterFader] = boost::bind(&S::onMasterFaderMove, this, _1, _2);
}

bool MackieControlSurface::OnMidiMessage(std::uint64_t, const std::uint8_t* data, std::uint32_t length,
                                         std::uint32_t unit) {
    Lock lock(stateMutex);
    if (!connected || suspended) return true;
    if (unit >= devices.size() || length == 0 || data == nullptr) return true;

    SysexCollector& sysex = devices[unit].sysex;
    if (sysex.Collecting()) {
        if (IsRealTimeByte(data[0])) return true;   // may come in between; means nothing to us
        if (SysexCollector::Continues(data[0])) {
            if (const auto message = sysex.Collect(data, length)) onSysex(unit, *message);
            return true;
        }
        // The unit's message lost its F7 on the way: drop it and hear this one, so that a
        // lost byte never leaves the unit deaf until it sends system exclusive again.
        sysex.Drop();
    }
    if (data[0] == protocol::kSysexStart) {
        if (const auto message = sysex.Collect(data, length)) onSysex(unit, *message);
        return true;
    }
    if (length != 3) return true;

    // Notes and controllers count on MIDI channel 1 only; running status is not supported.
    const std::uint8_t status = data[0];
    if (status == protocol::status::kNoteOn) {
        auto& buttons = buttonHandlers[unit];
        auto it = buttons.find(data[1]);
        if (it != buttons.end()) it->second(data[2] != 0x00);
    } else if (status == protocol::status::kControlChange) {
        if (data[1] == protocol::cc::kJog)
            onJog(data[2]);
        else if ((data[1] & 0xF0) == protocol::cc::kVPotFirst)
            onVPotTurn(unit, data[1], data[2]);
    } else {
        auto& messages = messageHandlers[unit];
        auto it = messages.find(status);
        if (it != messages.end()) it->second(data[1], data[2]);
    }
    return true;
}

void MackieControlSurface::onSysex(std::uint32_t unit, std::span<const std::uint8_t> b) {
    // Connection message F0 00 00 66 m 01 ... F7: the unit came on line and shows nothing
    // of ours yet. The model byte is not compared with the unit's own.
    const bool connection = IsMackieSysex(b, protocol::sysex::kConnection);
    // A unit configured as a Logic Control stays dark until its challenge is answered; the
    // answer goes first so that the unit is online when the paint reaches it, and carries
    // the model byte the unit announced itself with. Only a whole connection message (all of
    // it but the F7) carries a challenge to answer.
    const bool answering = connection && protocol::NeedsConnectionAnswer(devices[unit].modelId) &&
                           b.size() + 1 == protocol::kConnectionMessageSize;
    // Nothing is sent from the driver's thread: the answer and the paint go with the host
    // thread's next flush.
    if (answering)
        devices[unit].picture.QueueCommand(
            protocol::ConnectionAnswer(b[4], std::span<const std::uint8_t, 7>(b.data() + 6, 7),
                                       std::span<const std::uint8_t, 4>(b.data() + 13, 4)));
    if (connection) devices.Announced(unit);
    // The unit found our answer wrong. Answering again would only repeat it: say so once.
    if (IsMackieSysex(b, protocol::sysex::kConnectionError)) {
        char text[96];
        std::snprintf(text, sizeof text, "Mackie Control: unit %u refused the connection answer\n",
                      static_cast<unsigned>(unit + 1));
        DebugLine(text);
    }
}

void MackieControlSurface::onJog(std::uint8_t value) {
    std::int32_t step = value & 0x3F;
    if (CounterClockwise(value)) step = -step;

    using vekcore::utility::HighPrecisionTime;
    const double now = static_cast<double>(HighPrecisionTime::ConvertToNanos(HighPrecisionTime::GetTickCount())) / 1e6;
    host.Jog(static_cast<float>(jog.Turn(step, now)), 24.0f, scrubMode);
}

void MackieControlSurface::onVPotTurn(std::uint32_t unit, std::uint8_t controller, std::uint8_t value) {
    // Controllers 18..1F would address the next unit's strips; only 10..17 are V-pots.
    if ((controller & 0x0F) > 7) return;
    const StripRef strip = bank.Strip(8 * unit + (controller & 0x0F));
    float delta = static_cast<float>(value & 0x0F);
    if (CounterClockwise(value)) delta = -delta;

    if (strip.track == 0) return;
    host.SelectTrack(strip.track);
    const ParamSet set = activeParamSet();
    const std::uint32_t kind = Kind(set);
    if (!strip.visible) return;
    const std::uint32_t index = devices[unit].Slots(set).paramIndex[strip.index];
    host.TouchParameter(strip.track, kind, index, true);
    host.NudgeParameter(strip.track, kind, index, delta);
    host.TouchParameter(strip.track, kind, index, false);
}

void MackieControlSurface::onFaderMove(std::uint32_t strip, std::uint8_t lsb, std::uint8_t msb) {
    const std::uint32_t value = (std::uint32_t{msb} << 7) | (lsb & 0x7F);
    const float position = static_cast<float>(value) / protocol::kFaderMax;
    const float decibels = faderLaw.GetDecibelValue(position);
    const StripRef ref = bank.Strip(strip);
    if (ref.visible) host.SetVolume(ref.track, decibels);
}

void MackieControlSurface::onMasterFaderMove(std::uint8_t lsb, std::uint8_t msb) {
    if (!host.HasMixer()) return;
    const std::uint32_t value = (std::uint32_t{msb} << 7) | (lsb & 0x7F);
    const float decibels = faderLaw.GetDecibelValue(static_cast<float>(value) / protocol::kFaderMax);
    const OrvexTrackId master = host.MasterTrack();
    if (master != 0) host.SetVolume(master, decibels);
}

void MackieControlSurface::onFaderTouch(std::uint32_t strip, bool pressed) {
    // Let go, the unit's servo returns the fader to the last position it was sent: the next
    // flush sends where the host has it now, if that moved meanwhile.
    if (strip / 8 < devices.size()) devices[strip / 8].picture.HoldFader(strip % 8, pressed);
    const StripRef ref = bank.Strip(strip);
    if (!ref.visible) return;
    if (trackViewMode == TrackView::ChannelNumber && strip / 8 < devices.size()) {
        // A touched fader shows its volume in the lower cell until it is let go.
        devices[strip / 8].stripValueMode[strip % 8] = pressed ? TrackView::Volume : TrackView::ChannelNumber;
        drawLowerCell(strip);
    }
    host.TouchParameter(ref.track, Kind(ParamSet::Volume), 0, pressed);
}

void MackieControlSurface::onMasterTouch(std::uint32_t unit, bool pressed) {
    if (unit < devices.size()) devices[unit].picture.HoldFader(protocol::kMasterFaderChannel, pressed);
    if (!host.HasMixer()) return;
    const OrvexTrackId master = host.MasterTrack();
    if (master != 0) host.TouchParameter(master, Kind(ParamSet::Volume), 0, pressed);
}

void MackieControlSurface::onTrackStateButton(std::uint32_t stripIndex, std::uint32_t kind, bool pressed) {
    const StripRef strip = bank.Strip(stripIndex);
    if (strip.track == 0 || !host.HasMixer()) return;
    if (pressed) {
        if (!strip.visible) return;
        host.SelectTrack(strip.track);
        host.SetTrackState(strip.track, kind, host.TrackState(strip.track, kind) == 0);
        return;
    }
    // On release the LED shows what the host made of the press (a host that notified the
    // change already set the same).
    setTrackStateLed(stripIndex, kind, host.TrackState(strip.track, kind) != 0);
}

void MackieControlSurface::onSelectButton(std::uint32_t stripIndex, bool pressed) {
    const StripRef strip = bank.Strip(stripIndex);
    if (strip.track == 0) return;
    if (pressed) {
        if (strip.visible) host.SelectTrack(strip.track);
        return;
    }
    // As the selection's notification would set it.
    setLed(strip.unit, StripNote(note::kSelect, strip.index),
           strip.track == selectedTrack ? protocol::kLedOn : protocol::kLedOff);
}

void MackieControlSurface::onVPotPush(std::uint32_t stripIndex, bool pressed) {
    if (!pressed) return;
    const ParamSet set = activeParamSet();
    const std::uint32_t kind = Kind(set);
    const StripRef strip = bank.Strip(stripIndex);
    if (!strip.visible || strip.track == 0) return;
    const std::uint32_t count = host.ParameterCount(strip.track, kind).value_or(0);
    if (count == 0) return;
    host.SelectTrack(strip.track);
    if (selectedTrack == 0 || !showsParameters()) return;
    if (strip.unit >= devices.size()) return;
    ParamSlots& slots = devices[strip.unit].Slots(set);
    std::uint32_t& index = slots.paramIndex[strip.index];
    index = index + 1 >= count ? 0 : index + 1;
    const std::optional<float> value = host.ParameterValue(strip.track, kind, index);
    if (!value) return;
    slots.lastValue[strip.index] = *value;
    refreshText();
}

void MackieControlSurface::onTransportButton(std::uint8_t key, bool pressed) {
    if (!host.HasTransport()) return;
    switch (key) {
    case note::kRewind:
        host.Rewind(pressed);
        break;
    case note::kFastForward:
        host.FastForward(pressed);
        break;
    case note::kStop:
        if (pressed) host.Stop();
        break;
    case note::kPlay:
    case note::kRecord: {
        if (pressed) {
            key == note::kPlay ? host.Play() : host.Record();
            break;
        }
        const OrvexBool on = (key == note::kPlay ? host.IsPlaying() : host.IsRecording()).value_or(0);
        setMasterLed(key, on ? protocol::kLedOn : protocol::kLedOff);
        break;
    }
    default:
        break;
    }
}

void MackieControlSurface::onBankButton(std::int32_t step, bool pressed) {
    // The offset itself changes when the host reports its new first channel.
    if (pressed) host.MoveBank(step);
}

void MackieControlSurface::onCursorButton(std::int32_t dx, std::int32_t dy, bool pressed) {
    host.CursorKey(pressed, dx, dy, zoomMode);
}

void MackieControlSurface::onZoomButton(bool pressed) {
    if (!pressed) return;
    zoomMode = !zoomMode;
    setMasterLed(note::kZoom, zoomMode ? protocol::kLedOn : protocol::kLedOff);
}

void MackieControlSurface::onScrubButton(bool pressed) {
    if (!pressed) return;
    scrubMode = !scrubMode;
    setMasterLed(note::kScrub, scrubMode ? protocol::kLedOn : protocol::kLedOff);
}

void MackieControlSurface::onAssignmentButton(AssignmentMode mode, bool pressed) {
    if (!pressed || !host.HasMixer()) return;
    switch (mode) {
    case AssignmentMode::Track:
        setAssignmentMode(AssignmentMode::Track);
        break;
    case AssignmentMode::Pan:
        if (vpotMode != AssignmentMode::Pan) setAssignmentMode(AssignmentMode::Pan);
        break;
    case AssignmentMode::Eq:
        // A second press of EQ switches the selected track's EQ instead.
        if (vpotMode == AssignmentMode::Eq && selectedTrack != 0) {
            if (const std::optional<OrvexBool> on = host.TrackOption(selectedTrack, kTrackOptionEq))
                host.SetTrackOption(selectedTrack, kTrackOptionEq, *on == 0);
        } else {
            host.ChooseAssignment(kHostEqAssignment, true);
            setAssignmentMode(AssignmentMode::Eq);
        }
        break;
    default:
        break;   // send, plug-in and instrument assignments have no function here
    }
}

void MackieControlSurface::onHostFlagButton(bool pressed) {
    if (!pressed || hostKind != HostFamily::CommandIds || !host.HasMixerHandle()) return;
    if (const std::optional<OrvexBool> on = host.HostFlag()) host.SetHostFlag(*on == 0);
}

void MackieControlSurface::onTrackViewButton(bool pressed) {
    if (!pressed || !host.Bound() || vpotMode != AssignmentMode::Track) return;
    // Volume, channel number, meters, and round again.
    switch (trackViewMode) {
    case TrackView::Volume:
        setTrackViewMode(TrackView::ChannelNumber);
        break;
    case TrackView::ChannelNumber:
        setTrackViewMode(TrackView::Meters);
        break;
    case TrackView::Meters:
        setTrackViewMode(TrackView::Volume);
        break;
    }
}

void MackieControlSurface::onAutomationReadOff(bool pressed) {
    if (!pressed || selectedTrack == 0 || !host.HasMixer()) return;
    const std::uint32_t mode = host.AutomationMode(selectedTrack);
    const AutomationMode next = mode == Kind(AutomationMode::Read) ? AutomationMode::Off : AutomationMode::Read;
    host.SetAutomationMode(selectedTrack, Kind(next));
}

void MackieControlSurface::onAutomationButton(std::uint32_t mode, bool pressed) {
    if (!pressed || selectedTrack == 0) return;
    host.SetAutomationMode(selectedTrack, mode);
}

} // namespace mackiecontroller
