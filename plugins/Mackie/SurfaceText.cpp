// What the strips' LCD cells show (names above, values below), the LCD meter mode and the
// two-character assignment display.
#include "LcdText.h"
#include "MackieControlSurface.h"

namespace mackiecontroller {


// The strip index runs across the whole chain: strip 11 is unit 1, cell 3. A strip beyond the last
// unit draws nothing. Track mode shows the track name; parameter modes show the name of the active
// set's parameter in slot c. In any other case, or when the strip has no visible track, the cell
// is still written, with empty text.
void MackieControlSurface::drawUpperCell(std::uint32_t strip) {
    const std::uint32_t unit = strip / 8;
    if (unit >= devices.size()) return;
    SurfaceDevice& device = devices[unit];
    const std::uint32_t c = strip % 8;
    const StripRef ref = bank.Strip(strip);

    std::u16string text;
    if (vpotMode == AssignmentMode::Track) {
        if (ref.visible) text = host.TrackName(ref.track, kCellWidth);
    } else if (showsParameters()) {
        if (ref.visible)
            text = host.ParameterName(ref.track, Kind(activeParamSet()), device.Slots(activeParamSet()).paramIndex[c],
                                      kCellWidth);
    }
    device.picture.SetLcd(protocol::kLcdUpperLine, CellColumn(c), CellText(text), kCellWidth);
}

// The cell shows the volume in decibels or the channel number in Track mode, depending on the
// strip's view, and the parameter's value text in parameter modes. It needs a visible strip with a
// nonzero track and a host mixer; otherwise it is written empty.
void MackieControlSurface::drawLowerCell(std::uint32_t strip) {
    if (metersOnLowerLine()) return;   // the LCD meters own the lower line
    const std::uint32_t unit = strip / 8;
    if (unit >= devices.size()) return;
    SurfaceDevice& device = devices[unit];
    const std::uint32_t c = strip % 8;
    const StripRef ref = bank.Strip(strip);
    const OrvexTrackId track = ref.track;

    std::string cell;
    if (ref.visible && track != 0 && host.HasMixer()) {
        if (vpotMode == AssignmentMode::Track && device.stripValueMode[c] == TrackView::Volume) {
            float decibels = 0.0f;
            bool known = true;
            // Other hosts report decibels directly, and an absent volume leaves the cell empty. In
            // the branch below, known stays true, so an absent value shows as 0 dB.
            if (hostKind != HostFamily::DottedNames) {
                const std::optional<float> volume = host.Volume(track);
                known = volume.has_value();
                decibels = volume.value_or(0.0f);
            } else {
                // This host family reports the volume as a normalised value on its own curve.
                static const vekcore::utility::FaderTranslator<float> hostVolumeLaw(0.65f, 15.0f);
                if (const std::optional<float> value = host.ParameterValue(track, Kind(ParamSet::Volume), 0))
                    decibels = hostVolumeLaw.GetDecibelValue(*value);
            }
            if (known) cell = VolumeText(decibels);
        } else if (vpotMode == AssignmentMode::Track && device.stripValueMode[c] == TrackView::ChannelNumber) {
            cell = ChannelNumberText(ref.channel);
        } else if (showsParameters()) {
            cell = CellText(host.ParameterValueText(track, Kind(activeParamSet()),
                                                    device.Slots(activeParamSet()).paramIndex[c], kCellWidth));
        }
    }
    device.picture.SetLcd(protocol::kLcdLowerLine, CellColumn(c), cell, kCellWidth);
}

// Upper cells come first. Each lower cell returns at once while the LCD meters own that line.
void MackieControlSurface::refreshText() {
    for (std::uint32_t strip = 0; strip < channelCount; ++strip) drawUpperCell(strip);
    for (std::uint32_t strip = 0; strip < channelCount; ++strip) drawLowerCell(strip);
}

// For each of the unit's eight strips, this switches between LCD metering and signal LED only.
// stopped records whether any strip left LCD metering by this call.
void MackieControlSurface::setMeterModes(std::uint32_t unit, bool on) {
    if (unit >= devices.size()) return;
    UnitState& picture = devices[unit].picture;
    bool stopped = false;
    for (std::uint8_t c = 0; c < 8; ++c) {
        const StripRef strip = bank.Strip(8 * unit + c);
        // A strip with a track meters on the LCD with peak hold; the signal LED always works.
        const bool meter = on && strip.visible && strip.track != 0;
        constexpr std::uint8_t kLcdMeter = protocol::kMeterSignalLed | protocol::kMeterPeakHold | protocol::kMeterOnLcd;
        // For example, a strip that metered on the LCD and now has no track sets stopped, even if
        // the call turns meters on.
        stopped = stopped || (!meter && (picture.MeterMode(c) & protocol::kMeterOnLcd) != 0);
        picture.SetMeterMode(c, meter ? kLcdMeter : protocol::kMeterSignalLed);
    }
    // LCD meters draw over line 2: it is blank while they run, and what they left there is
    // unknown once they stop, so the whole line goes again.
    if (on) picture.ClearLcdLine(protocol::kLcdLowerLine);
    if (stopped) picture.MarkLineUnsent(protocol::kLcdLowerLine);
}

// This acts only when metersOnLowerLine changes. metersOnLcd holds the last applied state, so each
// unit's line clear or resend happens once per switch, not on every call.
void MackieControlSurface::updateMetersOnLcd() {
    const bool wanted = metersOnLowerLine();
    if (wanted == metersOnLcd) return;
    metersOnLcd = wanted;
    for (std::uint32_t u = 0; u < devices.size(); ++u) setMeterModes(u, wanted);
}

// Each known mode shows two letters. Any other mode shows both digits blank, and an out-of-range
// unit is ignored.
void MackieControlSurface::setAssignmentDisplay(std::uint32_t unit) {
    using protocol::DisplayLetter;
    std::uint8_t left = protocol::kDisplayBlank, right = protocol::kDisplayBlank;
    switch (vpotMode) {
    case AssignmentMode::Track: left = DisplayLetter('T'); right = DisplayLetter('R'); break;
    case AssignmentMode::Send: left = DisplayLetter('S'); right = DisplayLetter('E'); break;
    case AssignmentMode::Pan: left = DisplayLetter('P'); right = DisplayLetter('N'); break;
    case AssignmentMode::PlugIn: left = DisplayLetter('P'); right = DisplayLetter('I'); break;
    case AssignmentMode::Eq: left = DisplayLetter('E'); right = DisplayLetter('Q'); break;
    default: break;
    }
    if (unit < devices.size()) devices[unit].picture.SetAssignment(left, right);
}

} // namespace mackiecontroller
