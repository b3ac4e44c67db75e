/*
 * Turns raw MIDI messages between a host and a control-surface unit into one-line English
 * descriptions for traces. It also holds the model tests, the host-answer calculation, button
 * names and short-message lengths that the unit model shares. Describe is the entry point: F0
 * messages go to DescribeSysex, and other messages are checked against ShortMessageLength before
 * going to the note, controller, meter or pitch-bend describers. The towardsUnit flag picks the
 * reading, since the same status is an LED or display command going to the unit but a button or
 * control report coming from it. Anything unrecognised falls back to its bytes in hex.
 */
#include "mcu/Protocol.h"

#include <array>
#include <cstdio>

#include "Charset.h"

namespace mcu {

namespace {

// Formats only the low byte as two upper-case hex digits, so 0x1A5 gives "A5"; the buffer leaves
// room for the terminator.
std::string Hex2(unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02X", value & 0xFFu);
  return buffer;
}

std::string Hex0x(unsigned value) { return "0x" + Hex2(value); }

// Every note first gets a generic "Note 0xNN" name, then the strip groups and the fixed table
// overwrite the ones the unit uses, so 0x6A becomes "Fader 3 Touch" while 0x74 stays "Note 0x74".
std::array<std::string, 128> BuildButtonNames() {
  std::array<std::string, 128> names;
  for (int note = 0; note < 128; ++note) names[note] = "Note " + Hex0x(static_cast<unsigned>(note));
  // Each strip function repeats at a fixed base: 0-based strip c uses base + c, so Solo 3 is 0x08
  // + 2 = 0x0A.
  for (int c = 0; c < 8; ++c) {
    const std::string n = std::to_string(c + 1);
    names[0x00 + c] = "Rec " + n;
    names[0x08 + c] = "Solo " + n;
    names[0x10 + c] = "Mute " + n;
    names[0x18 + c] = "Select " + n;
    names[0x20 + c] = "V-Pot " + n;  // pressing the encoder
    names[0x36 + c] = "F" + n;
    names[0x68 + c] = "Fader " + n + " Touch";
  }
  const std::pair<int, const char*> fixed[] = {
      {0x28, "Track"},        {0x29, "Send"},          {0x2A, "Pan"},
      {0x2B, "Plug-in"},      {0x2C, "EQ"},            {0x2D, "Instrument"},
      {0x2E, "Bank Left"},    {0x2F, "Bank Right"},    {0x30, "Channel Left"},
      {0x31, "Channel Right"}, {0x32, "Flip"},         {0x33, "Host Flag"},
      {0x34, "Track View"},   {0x35, "SMPTE/Beats"},   {0x3E, "MIDI Tracks"},
      {0x3F, "Inputs"},       {0x40, "Audio Tracks"},  {0x41, "Audio Instrument"},
      {0x42, "Aux"},          {0x43, "Busses"},        {0x44, "Outputs"},
      {0x45, "User"},         {0x46, "Shift"},         {0x47, "Option"},
      {0x48, "Control"},      {0x49, "Cmd/Alt"},       {0x4A, "Read/Off"},
      {0x4B, "Write"},        {0x4C, "Trim"},          {0x4D, "Touch"},
      {0x4E, "Latch"},        {0x4F, "Group"},         {0x50, "Save"},
      {0x51, "Undo"},         {0x52, "Cancel"},        {0x53, "Enter"},
      {0x54, "Marker"},       {0x55, "Nudge"},         {0x56, "Cycle"},
      {0x57, "Drop"},         {0x58, "Replace"},       {0x59, "Click"},
      {0x5A, "Solo"},         {0x5B, "Rewind"},        {0x5C, "Fast Forward"},
      {0x5D, "Stop"},         {0x5E, "Play"},          {0x5F, "Record"},
      {0x60, "Cursor Up"},    {0x61, "Cursor Down"},   {0x62, "Cursor Left"},
      {0x63, "Cursor Right"}, {0x64, "Zoom"},          {0x65, "Scrub"},
      {0x66, "User Switch A"}, {0x67, "User Switch B"}, {0x70, "Master Touch"},
      // LED-only notes of the time display and the rude-solo lamp.
      {0x71, "SMPTE"},        {0x72, "Beats"},         {0x73, "Rude Solo"},
  };
  for (const auto& [note, name] : fixed) names[note] = name;
  return names;
}

// Turns a 0-based channel into the 1-based strip number shown in text.
std::string Strip(int channel) { return std::to_string(channel + 1); }

// Built by appending: the "+" + to_string form trips a false -Wrestrict in GCC 12 (mingw).
std::string Signed(int ticks) {
  // Zero and positive values get an explicit "+" (0 gives "+0"); negatives already carry "-" from
  // to_string, so -3 gives "-3".
  std::string text = ticks >= 0 ? "+" : "";
  text += std::to_string(ticks);
  return text;
}

// A frame needs F0 first, F7 last and only 7-bit bytes between; the bare F0 F7 passes because the
// loop then checks nothing.
bool IsWellFormedSysex(std::span<const std::uint8_t> m) {
  if (m.size() < 2 || m.front() != 0xF0 || m.back() != 0xF7) return false;
  for (std::size_t i = 1; i + 1 < m.size(); ++i) {
    if (m[i] >= 0x80) return false;
  }
  return true;
}

// Anything outside printable ASCII becomes '?', so a serial or version field never puts control
// bytes into a trace line.
std::string Quoted(std::span<const std::uint8_t> ascii) {
  std::string text = "'";
  for (std::uint8_t b : ascii) text += (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '?';
  return text + "'";
}

std::string DescribeLcd(std::span<const std::uint8_t> m) {
  // F0 00 00 66 m 12 pp text... F7
  if (m.size() < 8) return "malformed LCD message " + HexBytes(m);
  const int position = m[6];
  const auto text = m.subspan(7, m.size() - 8);
  constexpr int kLineLength = 0x38;
  constexpr int kEnd = 2 * kLineLength;
  std::string d;
  if (position >= kEnd) {
    d = "LCD position " + Hex0x(static_cast<unsigned>(position)) + " past the end";
  } else {
    d = "LCD line " + std::to_string(position / kLineLength) + " col " + std::to_string(position % kLineLength);
  }
  d += " '" + detail::LcdText(text.data(), text.size()) + "'";
  const int end = position + static_cast<int>(text.size());
  if (position < kLineLength && end > kLineLength) d += " (continues on line 1)";
  // A write that starts inside the display but ends beyond 2 × 56 reports how many characters fall
  // off.
  if (position < kEnd && end > kEnd) d += " (" + std::to_string(end - kEnd) + " past the end)";
  return d;
}

// Names each set mode bit, so 0x05 gives "signal LED, LCD meter"; bits 0x78 are listed as
// undefined, and a mode of 0 reads "off".
std::string DescribeMeterMode(std::uint8_t mode) {
  std::string d;
  auto add = [&d](const char* what) { d += (d.empty() ? "" : ", ") + std::string(what); };
  if (mode & 0x01) add("signal LED");
  if (mode & 0x02) add("peak hold");
  if (mode & 0x04) add("LCD meter");
  if (mode & 0x78) add(("undefined bits " + Hex0x(mode & 0x78u)).c_str());
  return d.empty() ? "off" : d;
}

// The caller has already required at least six bytes and the 00 00 66 header, so m[4] exists
// before the length check. An unknown model is reported before any command is parsed.
std::string DescribeMackieSysex(bool towardsUnit, std::span<const std::uint8_t> m) {
  const std::uint8_t model = m[4];
  if (!IsKnownModel(model)) return "sysex for unknown model " + Hex0x(model) + ": " + HexBytes(m);
  if (m.size() < 7) return "malformed sysex " + HexBytes(m);
  const std::uint8_t command = m[5];
  const std::size_t n = m.size();
  // Commands are read by direction. Each known command needs its exact length, such as 18 bytes
  // for the connection messages (6 header + 7 serial + 4 + F7). A known command of the wrong
  // length breaks out to the "malformed" line at the end, an unknown command returns at once, and
  // LCD writes of any length go to DescribeLcd.
  if (towardsUnit) {
    switch (command) {
      case 0x00:
        if (n == 7) return "device query";
        break;
      case 0x02:
        if (n == 18) return "host connection reply serial " + Quoted(m.subspan(6, 7)) + " response " + HexBytes(m.subspan(13, 4));
        break;
      case 0x0F:
        if (n == 8 && m[6] == 0x7F) return "go offline";
        break;
      case 0x12:
        return DescribeLcd(m);
      case 0x13:
        if (n == 8 && m[6] == 0x00) return "version request";
        break;
      case 0x20:
        if (n == 9) return "meter mode strip " + Strip(m[6]) + ": " + DescribeMeterMode(m[7]);
        break;
      default:
        return "unknown sysex command " + Hex0x(command) + ": " + HexBytes(m);
    }
  } else {
    switch (command) {
      case 0x01:
        if (n == 18) return "connection message serial " + Quoted(m.subspan(6, 7)) + " challenge " + HexBytes(m.subspan(13, 4));
        break;
      case 0x03:
        if (n == 14) return "connection confirmed serial " + Quoted(m.subspan(6, 7));
        break;
      case 0x04:
        if (n == 14) return "connection error serial " + Quoted(m.subspan(6, 7));
        break;
      case 0x14:
        if (n == 12) return "version reply " + Quoted(m.subspan(6, 5));
        break;
      default:
        return "unknown sysex command " + Hex0x(command) + ": " + HexBytes(m);
    }
  }
  return "malformed sysex command " + Hex0x(command) + ": " + HexBytes(m);
}

// The identity request F0 7E <device> 06 01 F7 must be exactly six bytes, while replies are
// recognised by their header alone. Messages with the 00 00 66 header go to the model parser, and
// any other sysex prints as raw bytes.
std::string DescribeSysex(bool towardsUnit, std::span<const std::uint8_t> m) {
  if (!IsWellFormedSysex(m)) return "malformed sysex " + HexBytes(m);
  if (m.size() == 6 && m[1] == 0x7E && m[3] == 0x06 && m[4] == 0x01) return "identity request";
  if (m.size() >= 5 && m[1] == 0x7E && m[3] == 0x06 && m[4] == 0x02) return "identity reply " + HexBytes(m);
  if (m.size() >= 6 && m[1] == 0x00 && m[2] == 0x00 && m[3] == 0x66) return DescribeMackieSysex(towardsUnit, m);
  return "sysex " + HexBytes(m);
}

// Going to the unit, a note sets an LED: 7F on, 00 off, 01 blink. Coming from it, the note is a
// button, except that fader touch notes 0x68..0x6F and 0x70 read as touch for any non-zero
// velocity or release for zero.
std::string DescribeNote(bool towardsUnit, std::uint8_t note, std::uint8_t velocity) {
  if (towardsUnit) {
    std::string d = "LED " + ButtonName(note);
    if (velocity == 0x7F) return d + " on";
    if (velocity == 0x00) return d + " off";
    if (velocity == 0x01) return d + " blink";
    // Other velocities: odd ones blink, even ones switch the LED off.
    return d + " velocity " + Hex0x(velocity) + ((velocity & 1) ? " (blink)" : " (off)");
  }
  std::string action = velocity == 0x7F ? "press" : velocity == 0x00 ? "release" : "press (velocity " + Hex0x(velocity) + ")";
  if (note >= 0x68 && note <= 0x6F) return "fader " + Strip(note - 0x68) + " " + (velocity == 0 ? "release" : "touch");
  if (note == 0x70) return std::string("master fader ") + (velocity == 0 ? "release" : "touch");
  return "button " + ButtonName(note) + " " + action;
}

// In a ring value the low nibble is the position and bit 6 the centre LED, so 0x46 prints position
// 6 plus "centre". Time digits 0x40..0x49 are numbered from 0. From the unit, 0x10..0x17 are V-pot
// turns and 0x3C the jog wheel, both in sign-and-magnitude ticks.
std::string DescribeController(bool towardsUnit, std::uint8_t controller, std::uint8_t value) {
  if (towardsUnit) {
    if (controller >= 0x30 && controller <= 0x37) {
      std::string d = "V-pot " + Strip(controller - 0x30) + " ring " + std::string(detail::RingModeName(value)) + " " +
                      std::to_string(value & 0x0F);
      return (value & 0x40) ? d + " centre" : d;
    }
    if (controller >= 0x40 && controller <= 0x49)
      return "time digit " + std::to_string(controller - 0x40) + " '" + detail::SegmentText(value) + "'";
    if (controller == 0x4A) return "assignment right '" + detail::SegmentText(value) + "'";
    if (controller == 0x4B) return "assignment left '" + detail::SegmentText(value) + "'";
  } else {
    if (controller >= 0x10 && controller <= 0x17)
      return "V-pot " + Strip(controller - 0x10) + " turn " + Signed(detail::RelativeTicks(value));
    if (controller == 0x3C) return "jog " + Signed(detail::RelativeTicks(value));
  }
  return "unknown controller " + Hex0x(controller) + " value " + Hex0x(value);
}

// The data byte packs the strip in the high nibble and the value in the low one. So 0x3C is strip
// 4 at level 12, 0x2E turns strip 3's overload on, and 0x0D, the only gap, reads as undefined.
std::string DescribeMeter(std::uint8_t data) {
  const int channel = data >> 4;
  const int value = data & 0x0F;
  const std::string d = "meter " + Strip(channel);
  if (value <= 0x0C) return d + " level " + std::to_string(value);
  if (value == 0x0E) return d + " overload on";
  if (value == 0x0F) return d + " overload off";
  return d + " undefined value " + Hex0x(static_cast<unsigned>(value));
}

}  // namespace

bool IsKnownModel(std::uint8_t model) {
  return model == kMackieControl || model == kMackieControlXt || model == kLogicControl || model == kLogicControlXt;
}

bool NeedsHostAnswer(std::uint8_t model) { return model == kLogicControl || model == kLogicControlXt; }

// ReceiveHostAnswer compares the host's four bytes with this function applied to the unit's own
// challenge, so both sides of the handshake use the same calculation.
std::array<std::uint8_t, 4> HostAnswer(const std::array<std::uint8_t, 4>& challenge) {
  // Computed in int: intermediate values go negative or above 0x7F; only the low seven bits
  // of each result travel.
  const int l1 = challenge[0], l2 = challenge[1], l3 = challenge[2], l4 = challenge[3];
  return {static_cast<std::uint8_t>(0x7F & (l1 + (l2 ^ 0x0A) - l4)),
          static_cast<std::uint8_t>(0x7F & ((l3 >> 4) ^ (l1 + l4))),
          static_cast<std::uint8_t>(0x7F & ((l4 - (l3 << 2)) ^ (l1 | l2))),
          static_cast<std::uint8_t>(0x7F & (l2 - l3 + (0xF0 ^ (l4 << 4))))};
}

bool IsMasterModel(std::uint8_t model) { return model == kMackieControl || model == kLogicControl; }

std::string ModelName(std::uint8_t model) {
  switch (model) {
    case kMackieControl: return "Mackie Control";
    case kMackieControlXt: return "Mackie Control XT";
    case kLogicControl: return "Logic Control";
    case kLogicControlXt: return "Logic Control XT";
    default: return "unknown model " + Hex0x(model);
  }
}

// The 128 names are built once, on the first call, into a function-local static; notes 0x80 and up
// get a generic name instead of reading past the table.
std::string ButtonName(std::uint8_t note) {
  static const std::array<std::string, 128> kNames = BuildButtonNames();
  if (note >= 0x80) return "Note " + Hex0x(note);
  return kNames[note];
}

// Returns the full length of the short message a status byte starts, status included, e.g. D0
// gives 2, E8 gives 3 and FE gives 1. It returns 0 for data bytes, for F0/F7 and for the undefined
// F4/F5.
std::size_t ShortMessageLength(std::uint8_t status) {
  if (status < 0x80) return 0;
  if (status < 0xC0) return 3;  // note off/on, poly pressure, controller
  if (status < 0xE0) return 2;  // program change, channel pressure (meters)
  if (status < 0xF0) return 3;  // pitch bend (faders)
  switch (status) {
    case 0xF1: case 0xF3: return 2;
    case 0xF2: return 3;
    case 0xF6: case 0xF8: case 0xF9: case 0xFA: case 0xFB: case 0xFC: case 0xFD: case 0xFE: case 0xFF: return 1;
    default: return 0;  // F0/F7 frame system-exclusive data; F4/F5 are undefined
  }
}

// Separates bytes with single spaces, so {F0, 7E} gives "F0 7E"; three characters per byte are
// reserved up front.
std::string HexBytes(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 3);
  for (std::uint8_t b : bytes) {
    if (!text.empty()) text += ' ';
    text += Hex2(b);
  }
  return text;
}

// A short message is decoded only if it has exactly its status's length and no status byte among
// its data. Only channel-1 statuses 90, B0 and D0 are decoded, so other channels print as unknown,
// and meter messages are decoded only going to the unit.
std::string Describe(bool towardsUnit, std::span<const std::uint8_t> m) {
  if (m.empty()) return "empty message";
  const std::uint8_t status = m[0];
  if (status == 0xF0) return DescribeSysex(towardsUnit, m);
  const std::size_t length = ShortMessageLength(status);
  bool wellFormed = length != 0 && m.size() == length;
  for (std::size_t i = 1; wellFormed && i < m.size(); ++i) wellFormed = m[i] < 0x80;
  if (!wellFormed) return "malformed message " + HexBytes(m);
  switch (status) {
    case 0x90: return DescribeNote(towardsUnit, m[1], m[2]);
    case 0xB0: return DescribeController(towardsUnit, m[1], m[2]);
    case 0xD0:
      if (towardsUnit) return DescribeMeter(m[1]);
      break;
    default:
      break;
  }
  // Pitch bend carries 14 bits, low seven first: E0 00 40 gives 0x40 << 7 = 8192 for fader 1. E8
  // is the master fader; towards the unit it drives the motor, from the unit it reports a move.
  if (status >= 0xE0 && status <= 0xE8) {
    const int value = (m[2] << 7) | m[1];
    const std::string fader = status == 0xE8 ? "master fader" : "fader " + Strip(status - 0xE0);
    return fader + (towardsUnit ? " motor " : " move ") + std::to_string(value);
  }
  return "unknown message " + HexBytes(m);
}

// A null pointer is described as an empty message, whatever length is passed.
std::string Describe(bool towardsUnit, const std::uint8_t* data, std::size_t length) {
  if (data == nullptr) return Describe(towardsUnit, std::span<const std::uint8_t>{});
  return Describe(towardsUnit, std::span<const std::uint8_t>(data, length));
}

}  // namespace mcu
