#include "UnitState.h"

#include <algorithm>

#include "DeviceConfig.h"

namespace mackiecontroller {

namespace {

namespace note = protocol::note;

// Strip LEDs of every unit: rec-arm, solo, mute and select of the eight strips (00..1F).
constexpr bool IsStripLed(std::uint8_t n) { return n < note::kVPotPush; }

// The LEDs of a master besides its strips that the surface lights: assignment keys, the host
// flag, automation, the keys above the transport, transport, zoom, scrub, SMPTE, BEATS and
// rude solo. The surface never lights the others, and a fader's touch sensor has no LED.
constexpr bool IsMasterLed(std::uint8_t n) {
    return (n >= note::kAssignTrack && n <= note::kAssignInstrument) || n == note::kHostFlag ||
           n == note::kReadOff || n == note::kWrite || n == note::kTouch || n == note::kLatch ||
           (n >= note::kMarker && n <= note::kRecord) || n == note::kZoom || n == note::kScrub ||
           n == note::kSmpteLed || n == note::kBeatsLed || n == note::kRudeSoloLed;
}

} // namespace

UnitState::UnitState(std::uint8_t model) : model(model), master(IsMasterModel(model)) {
    for (auto& line : lcd) line.fill(' ');
    for (Value& digit : time) digit.wanted = ' ';
    for (Value& character : assignment) character.wanted = protocol::kDisplayBlank;
    MarkUnsent();
}

bool UnitState::HasLed(std::uint8_t n) const { return IsStripLed(n) || (master && IsMasterLed(n)); }

void UnitState::SetLed(std::uint8_t n, std::uint8_t velocity) {
    if (n < leds.size() && HasLed(n)) Set(leds[n], velocity);
}

void UnitState::SetLcd(std::uint8_t line, std::uint8_t column, std::string_view text, std::uint32_t width) {
    if (line > 1 || column >= kLcdColumns) return;
    const std::uint32_t end = std::min<std::uint32_t>(kLcdColumns, column + width);
    for (std::uint32_t c = column, i = 0; c < end; ++c, ++i) Set(lcd[line][c], i < text.size() ? text[i] : ' ');
}

bool UnitState::QueueCommand(const protocol::Message& message) {
    if (commandCount == kMaxCommands) return false;
    commands[commandCount++] = message;
    dirty = true;
    return true;
}

void UnitState::MarkUnsent() {
    ledsSent.fill(kUnknownChar);
    for (auto& line : lcdSent) line.fill(kUnknownChar);
    for (Value& ring : rings) ring.sent = kUnknown;
    for (Value& mode : meterModes) mode.sent = kUnknown;
    for (FaderValue& fader : faders) {
        fader.sent = kUnknown;
        fader.held = false;
    }
    for (Value& digit : time) digit.sent = kUnknown;
    for (Value& character : assignment) character.sent = kUnknown;
    meters.fill(0);
    dirty = true;
}

} // namespace mackiecontroller
