// Character sets and ring geometry of the unit, shared by the state, the picture and the
// trace descriptions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mcu::detail {

// UTF-8 stand-in for an LCD character code.
std::string_view LcdGlyph(std::uint8_t code);
// Whether the LCD has a documented glyph for the code (0x08..0x0F and 8-bit codes do not).
bool LcdHasGlyph(std::uint8_t code);
// The LCD text of codes in displayed form.
std::string LcdText(const std::uint8_t* codes, std::size_t count);

// Seven-segment character for a time or assignment display code, ignoring the decimal
// point bit (0x40); '\0' for a code without a documented character.
char SegmentChar(std::uint8_t code);
inline bool SegmentDot(std::uint8_t code) { return (code & 0x40) != 0; }
// Character plus "." when the point is lit; "?" for an unknown code.
std::string SegmentText(std::uint8_t code);

// Ring LEDs lit for a ring value (bit i = LED i+1 from the left); 0 for positions 12..15.
std::uint16_t RingLedMask(std::uint8_t value);
std::string_view RingModeName(std::uint8_t value);

// Sign-and-magnitude relative value of V-pots and jog: bit 6 counter-clockwise, bits 0..5.
inline int RelativeTicks(std::uint8_t value) {
  const int magnitude = value & 0x3F;
  return (value & 0x40) != 0 ? -magnitude : magnitude;
}

}  // namespace mcu::detail
