#include "Charset.h"

#include <array>

namespace mcu::detail {

namespace {
// Codes 0x00..0x07 are the LCD's user-defined characters, which hosts fill with bar
// segments for meters; shown here as rising blocks.
constexpr std::array<std::string_view, 8> kMeterGlyphs{"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
constexpr std::array<std::string_view, 128> MakeAsciiGlyphs() {
  // Only used for 0x20..0x7D; a static table avoids building strings per character.
  std::array<std::string_view, 128> table{};
  constexpr std::string_view kAscii =
      " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}";
  for (std::size_t i = 0; i < kAscii.size(); ++i) {
    table[0x20 + i] = kAscii.substr(i, 1);
  }
  return table;
}
constexpr std::array<std::string_view, 128> kAsciiGlyphs = MakeAsciiGlyphs();
}  // namespace

std::string_view LcdGlyph(std::uint8_t code) {
  if (code <= 0x07) return kMeterGlyphs[code];
  if (code >= 0x10 && code <= 0x1F) return " ";
  if (code == 0x5C) return "¥";  // the LCD's character ROM has a yen sign here
  if (code == 0x7E) return "→";
  if (code == 0x7F) return "←";
  if (code >= 0x20 && code <= 0x7D) return kAsciiGlyphs[code];
  return "?";
}

bool LcdHasGlyph(std::uint8_t code) { return code <= 0x07 || (code >= 0x10 && code <= 0x7F); }

std::string LcdText(const std::uint8_t* codes, std::size_t count) {
  std::string text;
  text.reserve(count);
  for (std::size_t i = 0; i < count; ++i) text += LcdGlyph(codes[i]);
  return text;
}

char SegmentChar(std::uint8_t code) {
  const std::uint8_t base = code & 0x3F;
  if (base >= 0x01 && base <= 0x1A) return static_cast<char>('A' + base - 1);
  if (base >= 0x20) return static_cast<char>(base);  // blank, punctuation and digits as ASCII
  return '\0';
}

std::string SegmentText(std::uint8_t code) {
  const char c = code < 0x80 ? SegmentChar(code) : '\0';
  std::string text(1, c == '\0' ? '?' : c);
  if (code < 0x80 && SegmentDot(code)) text += '.';
  return text;
}

std::uint16_t RingLedMask(std::uint8_t value) {
  const int position = value & 0x0F;
  if (position < 1 || position > 11) return 0;
  auto span = [](int from, int to) {  // LEDs from..to inclusive, numbered 1..11
    std::uint16_t mask = 0;
    for (int led = from; led <= to; ++led) mask |= static_cast<std::uint16_t>(1u << (led - 1));
    return mask;
  };
  constexpr int kCentre = 6;
  switch ((value >> 4) & 0x03) {
    case 0:  // dot: the one LED at the position
      return span(position, position);
    case 1:  // boost/cut: from the centre out to the position
      return position < kCentre ? span(position, kCentre) : span(kCentre, position);
    case 2:  // wrap: from the left end up to the position
      return span(1, position);
    default: {  // spread: symmetric about the centre, position 1 = the centre alone
      const int width = position - 1;
      return span(kCentre - width < 1 ? 1 : kCentre - width, kCentre + width > 11 ? 11 : kCentre + width);
    }
  }
}

std::string_view RingModeName(std::uint8_t value) {
  static constexpr std::array<std::string_view, 4> kNames{"dot", "boost/cut", "wrap", "spread"};
  return kNames[(value >> 4) & 0x03];
}

}  // namespace mcu::detail
