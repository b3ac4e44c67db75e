// Transport LEDs and the ten-digit time display of the master units.
#include <cstdint>

#include "HostStrings.h"
#include "LcdText.h"
#include "MackieControlSurface.h"
#include "TimeText.h"

namespace mackiecontroller {

namespace note = protocol::note;


// Each transport setter runs inside an EntryScope and changes one LED through setMasterLed. Play
// and record light steadily; rewind and fast forward blink.
OrvexErr MackieControlSurface::SetPlaying(bool playing) {
    EntryScope scope(*this);
    setMasterLed(note::kPlay, playing ? protocol::kLedOn : protocol::kLedOff);
    return errNone;
}

OrvexErr MackieControlSurface::SetRecording(bool recording) {
    EntryScope scope(*this);
    setMasterLed(note::kRecord, recording ? protocol::kLedOn : protocol::kLedOff);
    return errNone;
}

OrvexErr MackieControlSurface::SetRewinding(bool rewinding) {
    EntryScope scope(*this);
    setMasterLed(note::kRewind, rewinding ? protocol::kLedBlink : protocol::kLedOff);
    return errNone;
}

OrvexErr MackieControlSurface::SetFastForwarding(bool fastForwarding) {
    EntryScope scope(*this);
    setMasterLed(note::kFastForward, fastForwarding ? protocol::kLedBlink : protocol::kLedOff);
    return errNone;
}

// A null text is parsed as an empty string. The format number is cast as given, so an unknown
// value gets ten blank digits from TimeDisplayDigits.
OrvexErr MackieControlSurface::SetTimeDisplay(std::uint32_t format, OrvexString* text) {
    EntryScope scope(*this);
    const std::string time = text != nullptr ? ToUnitText(ReadHostString(host.Strings(), text)) : std::string();
    const TimeFormat timeFormat = static_cast<TimeFormat>(format);
    // The digits are kept in timeDigits, which setTimeDigits writes out to the masters.
    timeDigits = TimeDisplayDigits(timeFormat, time);
    // SMPTE and BEATS light for their formats; an unknown format leaves them as they were.
    switch (timeFormat) {
    case TimeFormat::Clock:
    case TimeFormat::Count: setTimeModeLeds(false, false); break;
    case TimeFormat::Smpte: setTimeModeLeds(true, false); break;
    case TimeFormat::Beats: setTimeModeLeds(false, true); break;
    default: break;
    }
    setTimeDigits();
    return errNone;
}

// smpteLit and beatsLit keep the state sent to the LEDs, so it stays known after the call.
void MackieControlSurface::setTimeModeLeds(bool smpte, bool beats) {
    smpteLit = smpte;
    beatsLit = beats;
    setMasterLed(note::kSmpteLed, smpte ? protocol::kLedOn : protocol::kLedOff);
    setMasterLed(note::kBeatsLed, beats ? protocol::kLedOn : protocol::kLedOff);
}

// Writes all ten digits to every master unit and skips the others. Index 0 is the rightmost digit,
// and the blank ' ' and overflow '*' characters are passed as their byte values.
void MackieControlSurface::setTimeDigits() {
    for (SurfaceDevice& device : devices) {
        if (!device.IsMaster()) continue;
        for (std::uint8_t j = 0; j < UnitState::kTimeDigits; ++j)
            device.picture.SetTimeDigit(j, static_cast<std::uint8_t>(timeDigits[j]));
    }
}

} // namespace mackiecontroller
