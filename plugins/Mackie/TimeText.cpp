// The host's time text as the ten seven-segment digits of a master's time display.
#include "TimeText.h"

#include <algorithm>

namespace mackiecontroller {

namespace {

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

using Digits = TimeDigits;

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

TimeDigits TimeDisplayDigits(TimeFormat format, std::string_view text) {
    TimeDigits digits;
    digits.fill(' ');
    switch (format) {
    case TimeFormat::Clock: ParseClockTime(text, digits); break;
    case TimeFormat::Smpte: ParseSmpteTime(text, digits); break;
    case TimeFormat::Count: ParseCount(text, digits); break;
    case TimeFormat::Beats: ParseBeats(text, digits); break;
    default: break;
    }
    return digits;
}

} // namespace mackiecontroller
