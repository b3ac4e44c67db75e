// The picture of a unit: a fixed layout (lines keep their place as state changes) so that a
// terminal can redraw it in place and a failing test can print it.
#include <array>
#include <string_view>

#include "Charset.h"
#include "mcu/Unit.h"

namespace mcu {

namespace {

// Off, and any state not listed, draws a middle dot; Blink draws a half-filled circle.
std::string_view LedGlyph(LedState state) {
  switch (state) {
    case LedState::On: return "●";
    case LedState::Blink: return "◐";
    default: return "·";
  }
}

// Left-pads to the width, so "123" at width 5 gives "  123"; longer text is returned unchanged.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// Level meter drawn over a lower-line LCD cell: six columns of two segments each.
std::string LcdMeter(int level) {
  // Each column shows two, one or no segments of what is left: level 5 draws two full blocks, one
  // half block and three spaces, and level 12 or more fills all six columns.
  std::string bar;
  for (int column = 0; column < 6; ++column) {
    const int segments = level - 2 * column;
    bar += segments >= 2 ? "█" : segments == 1 ? "▌" : " ";
  }
  return bar;
}

// Pairs an LED note with the label printed beside its glyph in the master-section rows.
struct LabelledLed {
  std::uint8_t note;
  const char* label;
};

constexpr LabelledLed kTransportRow[] = {{0x5B, "Rewind"}, {0x5C, "Fast Forward"}, {0x5D, "Stop"}, {0x5E, "Play"},
                                         {0x5F, "Record"}, {0x64, "Zoom"},         {0x65, "Scrub"}};
constexpr LabelledLed kAssignmentRow[] = {{0x28, "Track"},     {0x29, "Send"},       {0x2A, "Pan"},
                                          {0x2B, "Plug-in"},   {0x2C, "EQ"},         {0x2D, "Instrument"},
                                          {0x32, "Flip"},      {0x33, "Host Flag"},  {0x34, "Track View"}};
constexpr LabelledLed kAutomationRow[] = {{0x4A, "Read/Off"}, {0x4B, "Write"}, {0x4C, "Trim"},
                                          {0x4D, "Touch"},    {0x4E, "Latch"}, {0x4F, "Group"}};
constexpr LabelledLed kTimeRow[] = {{0x71, "SMPTE"}, {0x72, "Beats"}, {0x73, "Rude Solo"}};

// Notes below this are drawn in the strip table, so the "other LEDs" list starts here.
constexpr std::uint8_t kStripLedNotes = 0x20;  // rec, solo, mute, select of the eight strips

}  // namespace

std::string Unit::Render() const {
  std::string out;
  out.reserve(2048);
  out += ModelName(model) + " (0x" + HexBytes(std::span<const std::uint8_t>(&model, 1)) + ") " +
         (online ? "online" : WaitingForHost() ? "offline, waiting for the host's connection answer" : "offline") + "\n";

  // LCD: exactly the 56 columns of each line, strip numbers over the start of each cell.
  out += "     ";
  // After the first, each number takes seven characters, six spaces plus the digit. With the
  // five-space indent and the leading space, each strip number then sits over the first column of
  // its seven-column cell.
  for (int c = 0; c < kStrips; ++c) out += (c == 0 ? " " : "      ") + std::to_string(c + 1);
  out += "\n";
  for (int line = 0; line < kLcdLines; ++line) {
    out += line == 0 ? "LCD  |" : "     |";
    for (int c = 0; c < kStrips; ++c) {
      // Strip c owns columns 7c..7c+6 of each line, so eight strips fill the 56 columns.
      const std::uint8_t* cell = lcd[line].data() + 7 * c;
      if (line == 1 && (meterMode[c] & 0x04) != 0) {
        // With the LCD meter on, the unit draws the strip's meter over its lower cell.
        out += LcdMeter(meterLevel[c]) + std::string(detail::LcdGlyph(cell[6]));
      } else {
        out += detail::LcdText(cell, 7);
      }
    }
    out += "|\n";
  }

  out += RenderStrips();
  if (IsMaster()) out += RenderMasterSection();

  std::string other;
  for (int note = kStripLedNotes; note < 128; ++note) {
    if (leds[note] == LedState::Off) continue;
    const auto shownInRows = [&](const auto& row) {
      for (const auto& led : row) {
        if (led.note == note) return true;
      }
      return false;
    };
    // On a master unit, LEDs already drawn in the master-section rows are skipped. On other units
    // those rows are not drawn, so every lit LED from 0x20 up is listed here.
    if (IsMaster() && (shownInRows(kTransportRow) || shownInRows(kAssignmentRow) || shownInRows(kAutomationRow) ||
                       shownInRows(kTimeRow)))
      continue;
    other += (other.empty() ? " " : "  ") + ButtonName(static_cast<std::uint8_t>(note)) + " " + std::string(LedGlyph(leds[note]));
  }
  out += "other LEDs:" + (other.empty() ? std::string(" none") : other) + "\n";

  // problemCount counts every problem, but the stored list is capped and de-duplicated, so the
  // count can exceed the entries. Only the first five stored entries are printed, followed by how
  // many stored ones were left out.
  if (problemCount == 0) {
    out += "problems: none\n";
  } else {
    constexpr std::size_t kShown = 5;
    out += "problems: " + std::to_string(problemCount) + "\n";
    for (std::size_t i = 0; i < problems.size() && i < kShown; ++i) out += "  ! " + problems[i] + "\n";
    if (problems.size() > kShown) out += "  ! ... " + std::to_string(problems.size() - kShown) + " more\n";
  }
  return out;
}

std::string Unit::RenderStrips() const {
  std::string out = "strip ring        c  rec solo mute sel  fader  meter         mode\n";
  for (int c = 0; c < kStrips; ++c) {
    out += "  " + std::to_string(c + 1) + "   ";
    // Only the first eleven bits of the ring mask are drawn, leftmost LED first; bit 6 of the raw
    // value is drawn separately as the centre LED.
    const std::uint16_t ringLeds = detail::RingLedMask(rings[c]);
    for (int led = 0; led < 11; ++led) out += (ringLeds >> led) & 1 ? "●" : "·";
    out += " ";
    out += (rings[c] & 0x40) != 0 ? "●" : "·";
    out += "   " + std::string(LedGlyph(leds[0x00 + c]));
    out += "    " + std::string(LedGlyph(leds[0x08 + c]));
    out += "    " + std::string(LedGlyph(leds[0x10 + c]));
    out += "    " + std::string(LedGlyph(leds[0x18 + c]));
    // Fader values up to 16383 are right-aligned in five characters, with "*" while the fader is
    // touched.
    out += "  " + Padded(std::to_string(faderPosition[c]), 5) + (touched[c] ? "*" : " ");
    out += " ";
    // Draws one block per lit segment up to kMeterMax, then "!" for overload, then S, P and L for
    // mode bits 0x01, 0x02 and 0x04.
    for (int segment = 0; segment < kMeterMax; ++segment) out += segment < meterLevel[c] ? "█" : "·";
    out += meterOverload[c] ? "!" : " ";
    out += " ";
    out += (meterMode[c] & 0x01) != 0 ? 'S' : '-';
    out += (meterMode[c] & 0x02) != 0 ? 'P' : '-';
    out += (meterMode[c] & 0x04) != 0 ? 'L' : '-';
    out += "\n";
  }
  if (IsMaster()) {
    out += "master                                 " + Padded(std::to_string(faderPosition[kMasterFader]), 5) +
           (touched[kMasterFader] ? "*" : "") + "\n";
  }
  return out;
}

std::string Unit::RenderMasterSection() const {
  // Each row prints its title, then every label with its LED glyph as Led() reports it.
  auto row = [this](const char* title, const auto& leds) {
    std::string text = title;
    for (const auto& led : leds) text += "  " + std::string(led.label) + " " + std::string(LedGlyph(Led(led.note)));
    return text + "\n";
  };
  // The time display groups its ten digits 3-2-2-3 (bars/hours, beats/minutes,
  // sub-divisions/seconds, ticks/frames).
  std::string time;
  // Digit 0 is the rightmost, so the loop starts at digit 9 to put the most significant digit on
  // the left.
  for (int j = kTimeDigits - 1; j >= 0; --j) {
    time += detail::SegmentText(timeDigits[j]);
    if (j == 7 || j == 5 || j == 3) time += ' ';
  }
  std::string out = "time        [" + time + "]  assignment [" + AssignmentDisplay() + "]";
  for (const auto& led : kTimeRow) out += "  " + std::string(led.label) + " " + std::string(LedGlyph(Led(led.note)));
  out += "\n";
  out += row("transport ", kTransportRow);
  out += row("assignment", kAssignmentRow);
  out += row("automation", kAutomationRow);
  return out;
}

}  // namespace mcu
