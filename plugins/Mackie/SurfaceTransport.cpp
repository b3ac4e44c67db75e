// Transport LEDs and the ten-digit time display of the master units.
#include <cstdint>
#include <optional>
#include <string_view>

#include "HostStrings.h"
#include "MackieControlSurface.h"

namespace mackiecontroller {

namespace {

namespace note = protocol::note;

// Largest value a field is read as: far beyond any field's digits, small enough that no
// digit arithmetic on it can overflow.
constexpr std::int64_t kFieldCeiling = 999'999'999'999LL;

// A field reads as a decimal integer like strtol would (leading blanks, a sign, digits; what
// does not start with a number counts as 0), saturating instead of overflowing.
std::int64_t ReadField(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min(kFieldCeiling, value * 10 + (text[i] - '0'));
    return negative ? -value : value;
}

using Digits = std::array<char, 10>;   // index 0 is the rightmost digit

char Digit(std::int64_t value) { return static_cast<char>('0' + value % 10); }

void FillStars(Digits& digits) { digits.fill('*'); }

// Time text "H:M:S.F" or "M:S.F" (hours and fraction up to three digits).
void ParseClockTime(std::string_view text, Digits& digits) {
    const std::size_t first = text.find(':');
    if (first == std::string_view::npos) {
        digits.fill('0');
        return;
    }
    std::int64_t h = 0, m = 0, s = 0, f = 0;
    std::size_t lastColon = first;
    const std::size_t second = text.find(':', first + 1);
    if (second != std::string_view::npos) {
        h = ReadField(text.substr(0, first));
        m = ReadField(text.substr(first + 1, second - first - 1));
        lastColon = second;
    } else {
        m = ReadField(text.substr(0, first));
    }
    const std::size_t dot = text.find('.', lastColon + 1);
    if (dot != std::string_view::npos) {
        s = ReadField(text.substr(lastColon + 1, dot - lastColon - 1));
        f = ReadField(text.substr(dot + 1));
    }
    if (h < 0 || m < 0 || s < 0 || f < 0) return;                    // no defined picture: blank
    if (h > 999 || m > 99 || s > 99 || f > 999) return FillStars(digits);   // does not fit its digits
    digits = {Digit(f), Digit(f / 10), Digit(f / 100), Digit(s), Digit(s / 10),
              Digit(m), Digit(m / 10), Digit(h), Digit(h / 10), Digit(h / 100)};
}

// SMPTE "H:M:S:F"; each separator may also be ";" (drop-frame).
void ParseSmpteTime(std::string_view text, Digits& digits) {
    std::size_t separators[3];
    std::size_t from = 0;
    for (std::size_t& separator : separators) {
        separator = text.find(':', from);
        if (separator == std::string_view::npos) separator = text.find(';', from);
        if (separator == std::string_view::npos) return;
        from = separator + 1;
    }
    const std::int64_t h = ReadField(text.substr(0, separators[0]));
    const std::int64_t m = ReadField(text.substr(separators[0] + 1, separators[1] - separators[0] - 1));
    const std::int64_t s = ReadField(text.substr(separators[1] + 1, separators[2] - separators[1] - 1));
    const std::int64_t f = ReadField(text.substr(separators[2] + 1));
    if (h < 0 || m < 0 || s < 0 || f < 0) return;
    if (m > 99 || s > 99 || f > 99) return FillStars(digits);
    digits = {' ', Digit(f), Digit(f / 10), Digit(s), Digit(s / 10),
              Digit(m), Digit(m / 10), Digit(h), Digit(h / 10), Digit(h / 100)};
}

// Samples or frames: one decimal number, of which the display shows the low ten digits,
// zero-filled, however many digits the text has.
void ParseCount(std::string_view text, Digits& digits) {
    constexpr std::int64_t kTenDigits = 10'000'000'000LL;
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t low = 0;
    bool nonZero = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        low = (low * 10 + (text[i] - '0')) % kTenDigits;
        nonZero = nonZero || text[i] != '0';
    }
    if (negative && nonZero) return;   // a negative count: blank
    for (char& digit : digits) {
        digit = Digit(low);
        low /= 10;
    }
}

// Musical time "B:T.S" (bars, beats, sub-beats); leading zeros of bars and beats stay dark.
void ParseBeats(std::string_view text, Digits& digits) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return;
    const std::size_t dot = text.find('.', colon + 1);
    if (dot == std::string_view::npos) return;
    const std::int64_t b = ReadField(text.substr(0, colon));
    const std::int64_t t = ReadField(text.substr(colon + 1, dot - colon - 1));
    const std::int64_t s = ReadField(text.substr(dot + 1));
    if (b < 0 || t < 0 || s < 0) return;
    if (b > 999 || t > 99 || s > 99) return FillStars(digits);
    digits[3] = Digit(s);
    digits[4] = Digit(s / 10);
    digits[5] = Digit(t);
    if (t > 9) digits[6] = Digit(t / 10);
    digits[7] = Digit(b);
    if (b > 9) digits[8] = Digit(b / 10);
    if (b > 99) digits[9] = Digit(b / 100);
}

} // namespace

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

OrvexErr MackieControlSurface::SetTimeDisplay(std::uint32_t format, OrvexString* text) {
    EntryScope scope(*this);
    const std::string time = text != nullptr ? ToUnitText(ReadHostString(stringSuite, text)) : std::string();
    timeDigits.fill(' ');
    switch (static_cast<TimeFormat>(format)) {
    case TimeFormat::Clock:
        setTimeModeLeds(false, false);
        ParseClockTime(time, timeDigits);
        break;
    case TimeFormat::Smpte:
        setTimeModeLeds(true, false);
        ParseSmpteTime(time, timeDigits);
        break;
    case TimeFormat::Count:
        setTimeModeLeds(false, false);
        ParseCount(time, timeDigits);
        break;
    case TimeFormat::Beats:
        setTimeModeLeds(false, true);
        ParseBeats(time, timeDigits);
        break;
    default:
        break;
    }
    setTimeDigits();
    return errNone;
}

void MackieControlSurface::setTimeModeLeds(bool smpte, bool beats) {
    smpteLit = smpte;
    beatsLit = beats;
    setMasterLed(note::kSmpteLed, smpte ? protocol::kLedOn : protocol::kLedOff);
    setMasterLed(note::kBeatsLed, beats ? protocol::kLedOn : protocol::kLedOff);
}

void MackieControlSurface::setTimeDigits() {
    for (SurfaceDevice& device : devices) {
        if (!device.IsMaster()) continue;
        for (std::uint8_t j = 0; j < UnitState::kTimeDigits; ++j)
            device.picture.SetTimeDigit(j, static_cast<std::uint8_t>(timeDigits[j]));
    }
}

} // namespace mackiecontroller
