/*
 * Models one control-surface unit as a host sees it. Receive takes one complete MIDI message,
 * checks it, updates the LCD, LED, ring, meter, fader and display state, and returns the replies
 * the unit would send. Each irregularity goes through Problem, and Changed and Shown bump per-area
 * revisions and mark whether the last Receive altered anything. Models for which NeedsHostAnswer
 * is true start offline and come online only through a correct answer to their connection
 * challenge. The remaining methods build what the unit sends when a control is used, and
 * AdvanceTime lets meters fall between messages.
 */
#include "mcu/Unit.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "Charset.h"

namespace mcu {

namespace {

// Only these exact channel-1 statuses are acted on; the same kinds on other channels are reported
// as problems in ReceiveShort.
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kController = 0xB0;
constexpr std::uint8_t kMeter = 0xD0;
constexpr std::uint8_t kPitchBend = 0xE0;
constexpr std::uint8_t kMasterPitchBend = 0xE8;

// Touch notes run 0x68..0x6F for strips and 0x70 for the master. V-pot turns go out as controllers
// 0x10..0x17, and rings come in as 0x30..0x37.
constexpr std::uint8_t kFaderTouchNote = 0x68;
constexpr std::uint8_t kMasterTouchNote = 0x70;
constexpr std::uint8_t kVPotTurn = 0x10;
constexpr std::uint8_t kRing = 0x30;
constexpr std::uint8_t kJog = 0x3C;
constexpr std::uint8_t kTimeDigit = 0x40;
constexpr std::uint8_t kAssignmentRight = 0x4A;
constexpr std::uint8_t kAssignmentLeft = 0x4B;

// System-exclusive commands after F0 00 00 66 <model>.
constexpr std::uint8_t kDeviceQuery = 0x00;
constexpr std::uint8_t kConnection = 0x01;
constexpr std::uint8_t kHostConnectionReply = 0x02;
constexpr std::uint8_t kConnectionConfirmed = 0x03;
constexpr std::uint8_t kConnectionError = 0x04;
constexpr std::uint8_t kGoOffline = 0x0F;
constexpr std::uint8_t kLcdWrite = 0x12;
constexpr std::uint8_t kVersionRequest = 0x13;
constexpr std::uint8_t kVersionReply = 0x14;
constexpr std::uint8_t kMeterMode = 0x20;

// LCD writes address one flat range across both lines, so any position reaching this value is
// beyond the display.
constexpr int kLcdEnd = Unit::kLcdLines * Unit::kLcdColumns;  // positions 0x00..0x6F
constexpr std::size_t kProblemHexBytes = 16;                   // bytes quoted per problem

// Formats only the low byte, so 0x1A5 gives "0xA5".
std::string Hex0x(unsigned value) {
  const std::uint8_t b = static_cast<std::uint8_t>(value);
  return "0x" + HexBytes(std::span<const std::uint8_t>(&b, 1));
}

// A whole Mackie system-exclusive message. Built byte by byte: inserting a body after a
// six-byte header trips a false bounds warning in GCC 12's optimiser (mingw).
template <typename... Parts>
Bytes MackieSysex(std::uint8_t model, std::uint8_t command, const Parts&... body) {
  Bytes message{0xF0, 0x00, 0x00, 0x66, model, command};
  // The fold reserves room for every body part plus the F7, e.g. 6 header + 7 serial + 4 challenge
  // + 1 = 18 bytes for a connection message. Body parts are appended in argument order.
  message.reserve(message.size() + (body.size() + ... + 1));
  (..., [&] { for (std::uint8_t b : body) message.push_back(b); }());
  message.push_back(0xF7);
  return message;
}

// Accepts only 0x20..0x7E; an empty string passes here and is rejected by the constructor's length
// checks instead.
bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// Encodes ticks as sign and magnitude, so 5 gives 0x05 and -3 gives 0x43. Zero and anything beyond
// ±63 cannot be encoded and throw.
std::uint8_t Relative(int ticks) {
  if (ticks == 0 || ticks < -63 || ticks > 63) throw std::invalid_argument("ticks must be -63..-1 or 1..63");
  return static_cast<std::uint8_t>(ticks < 0 ? 0x40 | -ticks : ticks);
}

}  // namespace

// A Logic Control powers up offline and waits for the host's answer; a Mackie Control is
// online from the start.
Unit::Unit(std::uint8_t modelByte, UnitOptions unitOptions)
    : model(modelByte), options(std::move(unitOptions)), online(!NeedsHostAnswer(modelByte)) {
  // These fields are copied byte for byte into sysex replies, where only 7-bit bytes may appear.
  // So the constructor rejects an unknown model, a serial or version of the wrong length or with
  // unprintable characters, and challenge bytes above 0x7F. The LCD and time digits then start
  // filled with space codes.
  if (!IsKnownModel(model)) throw std::invalid_argument("unknown model byte " + Hex0x(model));
  if (options.serial.size() != 7 || !IsAscii(options.serial))
    throw std::invalid_argument("serial must be 7 ASCII characters");
  if (options.version.size() != 5 || !IsAscii(options.version))
    throw std::invalid_argument("version must be 5 ASCII characters");
  for (std::uint8_t b : options.challenge) {
    if (b > 0x7F) throw std::invalid_argument("challenge bytes must be 7-bit");
  }
  for (auto& line : lcd) line.fill(0x20);
  timeDigits.fill(0x20);
}

// ---------------------------------------------------------------- bookkeeping

void Unit::Changed(Area area) {
  // revision is one counter shared by all areas, and each area keeps the revision of its latest
  // change. A caller holding an earlier revision can compare against it to see which areas changed
  // since.
  ++revision;
  areaRevision[static_cast<std::size_t>(area)] = revision;
}

void Unit::Shown(Area area) {
  // Shown is used for changes the host causes through Receive and also marks the current Receive
  // as having changed something. Local changes such as Touch or AdvanceTime use Changed alone.
  lastReceiveChanged = true;
  Changed(area);
}

std::uint64_t Unit::Revision(Area area) const {
  // Count is not a real area and is rejected like any value beyond it.
  if (area >= Area::Count) throw std::out_of_range("area");
  return areaRevision[static_cast<std::size_t>(area)];
}

// The count grows on every call. The text, up to sixteen bytes in hex plus the reason, is stored
// only while the list is below kMaxProblems and holds no identical text, and only a stored text
// bumps the Status revision.
void Unit::Problem(std::span<const std::uint8_t> message, const std::string& what) {
  ++problemCount;
  std::string text = HexBytes(message.first(std::min(message.size(), kProblemHexBytes)));
  if (message.size() > kProblemHexBytes) text += " ...";
  text += ": " + what;
  if (problems.size() >= kMaxProblems || std::find(problems.begin(), problems.end(), text) != problems.end()) return;
  problems.push_back(std::move(text));
  Changed(Area::Status);
}

void Unit::ClearProblems() {
  // Returns early when there is nothing to clear, so no revision is spent.
  if (problems.empty() && problemCount == 0) return;
  problems.clear();
  problemCount = 0;
  Changed(Area::Status);
}

// A Mackie Control works without a handshake: whatever the host shows on it brings a unit
// that went offline back on line.
void Unit::HostSpoke() {
  // A Logic Control comes online only through the host's connection answer.
  if (online || NeedsHostAnswer(model)) return;
  online = true;
  Shown(Area::Status);
}

// Offline, a Logic Control shows and lights nothing of the host's; its faders stay where
// they are (the motors do not move by themselves). A Mackie Control keeps showing what it
// showed until the host addresses it again.
void Unit::GoOffline() {
  // A second call while offline does nothing. Only models needing a host answer then blank the
  // LCD, LEDs, rings, meters, modes and displays; fader positions, touch state and motor targets
  // stay as they are.
  if (!online) return;
  online = false;
  Shown(Area::Status);
  if (!NeedsHostAnswer(model)) return;
  for (auto& line : lcd) line.fill(0x20);
  leds.fill(LedState::Off);
  rings.fill(0);
  meterLevel.fill(0);
  meterSinceStep.fill(0.0);
  meterOverload.fill(false);
  meterMode.fill(0);
  timeDigits.fill(0x20);
  assignmentLeft = assignmentRight = 0x20;
  for (Area area : {Area::Lcd, Area::Leds, Area::Rings, Area::Meters, Area::Displays}) Changed(area);
}

// F0 00 00 66 m 02 s1..s7 r1..r4 F7, the host's answer to the connection message.
void Unit::ReceiveHostAnswer(std::span<const std::uint8_t> m, std::vector<Bytes>& replies) {
  // The caller has checked that the message is 18 bytes long: the serial is at bytes 6..12 and the
  // answer at 13..16.
  if (!NeedsHostAnswer(model)) return;  // a Mackie Control needs none and ignores it
  const bool serialMatches = std::equal(options.serial.begin(), options.serial.end(), m.begin() + 6);
  const std::array<std::uint8_t, 4> expected = HostAnswer(options.challenge);
  const bool answerMatches = std::equal(expected.begin(), expected.end(), m.begin() + 13);
  // A correct answer is confirmed even when the unit is already online. A wrong one is recorded as
  // a problem, gets an error reply and sends the unit offline, which blanks its display state.
  if (serialMatches && answerMatches) {
    replies.push_back(ConnectionConfirmed());
    if (!online) {
      online = true;
      Shown(Area::Status);
    }
    return;
  }
  Problem(m, serialMatches ? "wrong connection answer, expected " + HexBytes(expected)
                           : "connection answer for another serial number");
  replies.push_back(ConnectionError());
  GoOffline();
}

// The master fader is a valid channel only when allowMaster is set and the unit is a master;
// otherwise channels run 0..kStrips-1. The channel is returned so callers can index with the
// result directly.
int Unit::CheckChannel(int channel, bool allowMaster) const {
  const int limit = allowMaster && IsMaster() ? kMasterFader : kStrips - 1;
  if (channel < 0 || channel > limit) throw std::out_of_range("channel " + std::to_string(channel) + " on " + ModelName(model));
  return channel;
}

// ---------------------------------------------------------------- receiving

std::vector<Bytes> Unit::Receive(const std::uint8_t* data, std::size_t length) {
  // A null pointer is taken as an empty message whatever the length, which is then reported as
  // "empty message".
  if (data == nullptr) length = 0;
  return Receive(std::span<const std::uint8_t>(data, length));
}

std::vector<Bytes> Unit::Receive(std::span<const std::uint8_t> message) {
  std::vector<Bytes> replies;
  // The flag is reset on each call so it reflects only this message; any reply also counts as a
  // change.
  lastReceiveChanged = false;
  if (message.empty()) {
    Problem(message, "empty message");
  } else if (message[0] == 0xF0) {
    ReceiveSysex(message, replies);
  } else {
    ReceiveShort(message);
  }
  if (!replies.empty()) lastReceiveChanged = true;
  return replies;
}

void Unit::ReceiveShort(std::span<const std::uint8_t> m) {
  const std::uint8_t status = m[0];
  const std::size_t length = ShortMessageLength(status);
  // The checks run in a fixed order so each faulty message gets one reason: a lone data byte
  // first, then a byte that starts no short message, then a wrong length, then a status byte among
  // the data.
  if (status < 0x80) {
    Problem(m, "data byte without a status byte (running status is not used)");
    return;
  }
  if (length == 0) {
    Problem(m, "not the start of a message");
    return;
  }
  if (m.size() != length) {
    Problem(m, "malformed: this status takes " + std::to_string(length) + " bytes, got " + std::to_string(m.size()));
    return;
  }
  if (std::any_of(m.begin() + 1, m.end(), [](std::uint8_t b) { return b >= 0x80; })) {
    Problem(m, "malformed: status byte among the data bytes");
    return;
  }

  // Only the exact channel-1 statuses are acted on below; kind only sorts the rest into the right
  // problem text.
  const std::uint8_t kind = status & 0xF0;
  if (status == kNoteOn) {
    const std::uint8_t note = m[1];
    const std::uint8_t velocity = m[2];
    // Velocities other than 7F, 01 and 00 are reported but still applied by their lowest bit, so
    // 0x41 blinks and 0x40 switches the LED off.
    LedState state = LedState::Off;
    if (velocity == 0x7F) {
      state = LedState::On;
    } else if (velocity == 0x01) {
      state = LedState::Blink;
    } else if (velocity != 0x00) {
      // Units read the other velocities by their lowest bit: odd blinks, even is off.
      state = (velocity & 1) ? LedState::Blink : LedState::Off;
      Problem(m, "LED velocity " + Hex0x(velocity) + " is none of 00, 01, 7F");
    }
    // The problem above is recorded before Ignoring() is consulted, so an ignored message is still
    // checked but changes no state and does not count as the host speaking.
    if (Ignoring()) return;
    if (leds[note] != state) {
      leds[note] = state;
      Shown(Area::Leds);
    }
    HostSpoke();
  } else if (status == kController) {
    ReceiveController(m);
  } else if (status == kMeter) {
    const int channel = m[1] >> 4;  // a data byte: 0..7
    const int value = m[1] & 0x0F;
    // Value 0x0D has no meaning and is rejected before anything changes.
    if (value == 0x0D) {
      Problem(m, "undefined meter value 0xD");
      return;
    }
    if (Ignoring()) return;
    // Levels go through SetMeterLevel so that the fall restarts even when the level stays the
    // same.
    if (value <= kMeterMax) {
      SetMeterLevel(channel, value);
    } else {  // 0x0E sets the overload LED, 0x0F clears it
      const bool overload = value == 0x0E;
      if (meterOverload[channel] != overload) {
        meterOverload[channel] = overload;
        Shown(Area::Meters);
      }
    }
    HostSpoke();
  } else if (status >= kPitchBend && status <= kMasterPitchBend) {
    // Statuses E0..E8 give channels 0..8.
    const int channel = status - kPitchBend;
    // An extender has no master fader and lets its message pass unread: no harm, so no
    // problem. Hosts send the master fader to every unit of a chain without asking which one
    // carries it.
    if (channel == kMasterFader && !IsMaster()) return;
    if (Ignoring()) return;
    // Low seven bits come first, so E2 7F 7F gives 16383 for strip 3.
    const auto value = static_cast<std::uint16_t>((m[2] << 7) | m[1]);
    // A touched fader stays under the hand, but its motor takes the new target and drives
    // there on release.
    if (motorTarget[channel] != value) lastReceiveChanged = true;
    motorTarget[channel] = value;
    // While the fader is touched only the target changes; Untouch later moves the position there.
    if (!touched[channel] && faderPosition[channel] != value) {
      faderPosition[channel] = value;
      Shown(Area::Faders);
    }
    HostSpoke();
  } else if (kind == 0x80) {
    Problem(m, "note off: units take note-on with velocity 00");
  } else if (kind == 0x90 || kind == 0xB0 || kind == 0xD0) {
    Problem(m, "MIDI channel " + std::to_string((status & 0x0F) + 1) + ": units listen on channel 1");
  } else if (kind == 0xE0) {
    Problem(m, "pitch bend on channel " + std::to_string((status & 0x0F) + 1) + ": no such fader");
  } else {
    Problem(m, "message this unit does not use");
  }
}

void Unit::ReceiveController(std::span<const std::uint8_t> m) {
  const std::uint8_t controller = m[1];
  const std::uint8_t value = m[2];
  // A ring position above 11 is reported, but the value is still stored as sent.
  if (controller >= kRing && controller < kRing + kStrips) {
    if ((value & 0x0F) > 11) Problem(m, "ring position " + std::to_string(value & 0x0F) + ": the ring has 11 LEDs");
    if (Ignoring()) return;
    const int channel = controller - kRing;
    if (rings[channel] != value) {
      rings[channel] = value;
      Shown(Area::Rings);
    }
    HostSpoke();
    return;
  }
  // Time digits and the two assignment characters exist only on a master; other units report these
  // messages and change nothing.
  const bool timeDigit = controller >= kTimeDigit && controller < kTimeDigit + kTimeDigits;
  if (timeDigit || controller == kAssignmentLeft || controller == kAssignmentRight) {
    if (!IsMaster()) {
      Problem(m, timeDigit ? "time display message to an extender, which has none"
                           : "assignment display message to an extender, which has none");
      return;
    }
    // An unknown segment code is reported yet still stored, and SegmentText later shows it as "?".
    if (detail::SegmentChar(value) == '\0') Problem(m, "display code " + Hex0x(value) + " has no known character");
    if (Ignoring()) return;
    // The target cell is taken by reference so one compare-and-store serves all three displays.
    std::uint8_t& cell = timeDigit ? timeDigits[controller - kTimeDigit]
                                   : (controller == kAssignmentLeft ? assignmentLeft : assignmentRight);
    if (cell != value) {
      cell = value;
      Shown(Area::Displays);
    }
    HostSpoke();
    return;
  }
  // Any other controller, including those the unit itself sends such as V-pot turns and jog, is
  // only reported.
  Problem(m, "controller " + Hex0x(controller) + " means nothing to the unit");
}

// Every level taken restarts the meter's fall, so it is a change even when the level is
// the one shown.
void Unit::SetMeterLevel(int channel, int level) {
  // Resetting the time since the last step makes AdvanceTime measure the fall from this message.
  meterSinceStep[channel] = 0.0;
  lastReceiveChanged = true;
  if (meterLevel[channel] != level) {
    meterLevel[channel] = level;
    Changed(Area::Meters);
  }
}

void Unit::ReceiveSysex(std::span<const std::uint8_t> m, std::vector<Bytes>& replies) {
  // A sysex must end in F7 and carry no status byte between its ends; either fault drops the whole
  // message.
  if (m.size() < 2 || m.back() != 0xF7) {
    Problem(m, "malformed sysex: no F7 at the end");
    return;
  }
  if (std::any_of(m.begin() + 1, m.end() - 1, [](std::uint8_t b) { return b >= 0x80; })) {
    Problem(m, "malformed sysex: status byte inside");
    return;
  }
  // Of the universal messages (7E and 7F), only the six-byte identity request F0 7E <device> 06 01
  // F7 is understood. It is answered with a connection message only when answerIdentityRequest is
  // set, and is otherwise accepted without a reply.
  if (m.size() >= 3 && (m[1] == 0x7E || m[1] == 0x7F)) {
    const bool identityRequest = m.size() == 6 && m[1] == 0x7E && m[3] == 0x06 && m[4] == 0x01;
    if (!identityRequest) {
      Problem(m, "universal sysex this unit does not use");
    } else if (options.answerIdentityRequest) {
      replies.push_back(ConnectionMessage());
      HostSpoke();
    }
    return;
  }
  if (m.size() >= 4 && m[1] == 0x00 && m[2] == 0x00 && m[3] == 0x66) {
    ReceiveMackieSysex(m, replies);
    return;
  }
  Problem(m, "sysex for another manufacturer");
}

void Unit::ReceiveMackieSysex(std::span<const std::uint8_t> m, std::vector<Bytes>& replies) {
  const std::size_t n = m.size();
  // Seven bytes are the fewest a command can have: the 00 00 66 header, model, command and F7
  // after F0.
  if (n < 7) {
    Problem(m, "malformed sysex: no model and command");
    return;
  }
  const std::uint8_t addressed = m[4];
  const std::uint8_t command = m[5];
  // Go offline is exactly F0 00 00 66 <model> 0F 7F F7. It is worked out before the model check
  // because a message addressed to another model may still be taken as go offline.
  const bool goOffline = command == kGoOffline && n == 8 && m[6] == 0x7F;
  if (!IsKnownModel(addressed)) {
    Problem(m, "sysex for unknown model " + Hex0x(addressed) + "; ignored");
    return;
  }
  if (addressed != model) {
    // A unit ignores what is addressed to another model. The go-offline message is the
    // exception: hosts send it with one model byte to every unit, and an extender may take it.
    Problem(m, "sysex for model " + Hex0x(addressed) + ", this unit is " + Hex0x(model) +
                   (goOffline ? "; taken as go offline" : "; ignored"));
    if (!goOffline) return;
  }
  auto malformed = [&] { Problem(m, "malformed sysex command " + Hex0x(command)); };
  // Every command except an LCD write must have one exact length; a mismatch is reported as
  // malformed and nothing else happens. Commands the unit itself sends, 01, 03, 04 and 14, fall to
  // default and are reported as unknown.
  switch (command) {
    case kDeviceQuery:
      if (n != 7) return malformed();
      replies.push_back(ConnectionMessage());
      HostSpoke();
      return;
    case kHostConnectionReply:
      if (n != 18) return malformed();
      ReceiveHostAnswer(m, replies);
      return;
    case kGoOffline:
      if (!goOffline) return malformed();
      GoOffline();
      return;
    case kLcdWrite:
      WriteLcd(m);
      return;
    case kVersionRequest:
      if (n != 8 || m[6] != 0x00) return malformed();
      replies.push_back(VersionReply());
      HostSpoke();
      return;
    case kMeterMode: {
      if (n != 9) return malformed();
      const int channel = m[6];
      if (channel >= kStrips) {
        Problem(m, "meter mode for channel " + std::to_string(channel) + ": there are 8 strips");
        return;
      }
      // Only bits 0..2 are kept, so 0x0D stores 0x05 and is also reported.
      const std::uint8_t mode = m[7] & 0x07;
      if (m[7] != mode) Problem(m, "meter mode bits above bit 2 are undefined");
      if (Ignoring()) return;
      if (meterMode[channel] != mode) {
        meterMode[channel] = mode;
        Shown(Area::Meters);
      }
      HostSpoke();
      return;
    }
    default:
      Problem(m, "unknown sysex command " + Hex0x(command));
      return;
  }
}

void Unit::WriteLcd(std::span<const std::uint8_t> m) {
  // Eight bytes cover header, model, command, position and F7, so the text may be empty; that is
  // reported but still counts as the host speaking.
  if (m.size() < 8) {
    Problem(m, "LCD message without a position");
    return;
  }
  const int position = m[6];
  const auto text = m.subspan(7, m.size() - 8);
  if (text.empty()) Problem(m, "LCD message without characters");
  const bool ignoring = Ignoring();
  int pastEnd = 0;
  bool changed = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Writing runs on from the end of line 1 into line 2 and stops at the end of line 2.
    const int at = position + static_cast<int>(i);
    // Characters at position 0x70 and beyond are counted but dropped: position 0x6C with six
    // characters stores four and reports two not shown.
    if (at >= kLcdEnd) {
      ++pastEnd;
      continue;
    }
    // A code without a known glyph is reported but stored as sent.
    if (!detail::LcdHasGlyph(text[i])) Problem(m, "LCD character " + Hex0x(text[i]) + " has no known glyph");
    if (ignoring) continue;
    std::uint8_t& cell = lcd[at / kLcdColumns][at % kLcdColumns];
    if (cell != text[i]) {
      cell = text[i];
      changed = true;
    }
  }
  if (pastEnd > 0) Problem(m, "LCD write runs past the end: " + std::to_string(pastEnd) + " not shown");
  // Only a changed cell counts as shown, while HostSpoke runs even when nothing changed or the
  // message was ignored.
  if (changed) Shown(Area::Lcd);
  HostSpoke();
}

void Unit::AdvanceTime(double milliseconds) {
  // Rejects NaN, infinity and negative time.
  if (!std::isfinite(milliseconds) || milliseconds < 0.0) throw std::invalid_argument("time must be finite and not negative");
  bool changed = false;
  for (int c = 0; c < kStrips; ++c) {
    // Each meter falls one level every kMeterDecayMs; a meter already at 0 does not gather time.
    if (meterLevel[c] == 0) continue;
    meterSinceStep[c] += milliseconds;
    // When enough time has passed to fall all the way, both the level and the leftover time are
    // cleared, so no fall carries over below zero.
    if (meterSinceStep[c] >= meterLevel[c] * kMeterDecayMs) {
      meterLevel[c] = 0;
      meterSinceStep[c] = 0.0;
      changed = true;
      continue;
    }
    // Only whole steps are taken and the remainder is kept for the next call. For example, a level
    // of 5 with 2.5 decay periods since the last step drops to 3, leaving half a period.
    const int steps = static_cast<int>(meterSinceStep[c] / kMeterDecayMs);
    if (steps > 0) {
      meterLevel[c] -= steps;
      meterSinceStep[c] -= steps * kMeterDecayMs;
      changed = true;
    }
  }
  // Meters fall with time rather than through the host, so Changed is used and the last Receive is
  // not marked.
  if (changed) Changed(Area::Meters);
}

// ---------------------------------------------------------------- what it shows

std::string Unit::LcdLine(int line) const {
  if (line < 0 || line >= kLcdLines) throw std::out_of_range("LCD line");
  return detail::LcdText(lcd[line].data(), kLcdColumns);
}

std::uint8_t Unit::LcdCode(int line, int column) const {
  if (line < 0 || line >= kLcdLines || column < 0 || column >= kLcdColumns) throw std::out_of_range("LCD position");
  return lcd[line][column];
}

std::string Unit::LcdCell(int line, int channel) const {
  if (line < 0 || line >= kLcdLines) throw std::out_of_range("LCD line");
  CheckChannel(channel, false);
  // Strip c's cell is columns 7c..7c+6 of the line.
  return detail::LcdText(lcd[line].data() + 7 * channel, 7);
}

LedState Unit::Led(std::uint8_t note) const {
  // The LED table's size bounds the note, so any note past its end throws.
  if (note >= leds.size()) throw std::out_of_range("note");
  return leds[note];
}

std::uint16_t Unit::Fader(int channel) const { return faderPosition[CheckChannel(channel, true)]; }

bool Unit::Touched(int channel) const { return touched[CheckChannel(channel, true)]; }

std::uint8_t Unit::Ring(int channel) const { return rings[CheckChannel(channel, false)]; }

std::uint16_t Unit::RingLeds(int channel) const { return detail::RingLedMask(Ring(channel)); }

bool Unit::RingCentre(int channel) const { return (Ring(channel) & 0x40) != 0; }

int Unit::MeterLevel(int channel) const { return meterLevel[CheckChannel(channel, false)]; }

bool Unit::MeterOverload(int channel) const { return meterOverload[CheckChannel(channel, false)]; }

std::uint8_t Unit::MeterMode(int channel) const { return meterMode[CheckChannel(channel, false)]; }

std::string Unit::TimeDisplay() const {
  std::string text;
  // Digit 9 comes first so the text reads left to right as the display does. A lit point adds ".",
  // so the result can be longer than ten characters.
  for (int j = kTimeDigits - 1; j >= 0; --j) text += detail::SegmentText(timeDigits[j]);
  return text;
}

std::uint8_t Unit::TimeDigitCode(int digit) const {
  if (digit < 0 || digit >= kTimeDigits) throw std::out_of_range("time digit");
  return timeDigits[digit];
}

std::string Unit::AssignmentDisplay() const {
  return detail::SegmentText(assignmentLeft) + detail::SegmentText(assignmentRight);
}

// ---------------------------------------------------------------- what it sends

Bytes Unit::Press(std::uint8_t note) const {
  // A press is a note-on with velocity 7F; notes above 0x7F cannot be sent as data bytes and
  // throw.
  if (note > 0x7F) throw std::invalid_argument("note above 0x7F");
  return {kNoteOn, note, 0x7F};
}

// A release is the same note-on with velocity 00 rather than a note-off.
Bytes Unit::Release(std::uint8_t note) const {
  if (note > 0x7F) throw std::invalid_argument("note above 0x7F");
  return {kNoteOn, note, 0x00};
}

// Marking the fader as held means later host pitch bends change only its motor target. The
// returned note-on is what the unit would send.
Bytes Unit::Touch(int channel) {
  CheckChannel(channel, true);
  if (!touched[channel]) {
    touched[channel] = true;
    Changed(Area::Faders);
  }
  return Press(channel == kMasterFader ? kMasterTouchNote : static_cast<std::uint8_t>(kFaderTouchNote + channel));
}

Bytes Unit::Untouch(int channel) {
  CheckChannel(channel, true);
  if (touched[channel]) {
    touched[channel] = false;
    // Released, the servo drives the fader to the last position the host asked for.
    faderPosition[channel] = motorTarget[channel];
    Changed(Area::Faders);
  }
  return Release(channel == kMasterFader ? kMasterTouchNote : static_cast<std::uint8_t>(kFaderTouchNote + channel));
}

// A hand move changes the position directly and leaves the motor target alone. It is sent as pitch
// bend, low seven bits first, so 0x2000 on strip 2 gives E1 00 40.
Bytes Unit::MoveFader(int channel, std::uint16_t value) {
  CheckChannel(channel, true);
  if (value > 0x3FFF) throw std::invalid_argument("fader value above 16383");
  if (faderPosition[channel] != value) {
    faderPosition[channel] = value;
    Changed(Area::Faders);
  }
  return {static_cast<std::uint8_t>(kPitchBend + channel), static_cast<std::uint8_t>(value & 0x7F),
          static_cast<std::uint8_t>(value >> 7)};
}

Bytes Unit::TurnVPot(int channel, int ticks) const {
  CheckChannel(channel, false);
  // Relative checks the ticks and throws for 0 or anything beyond ±63.
  return {kController, static_cast<std::uint8_t>(kVPotTurn + channel), Relative(ticks)};
}

Bytes Unit::Jog(int ticks) const { return {kController, kJog, Relative(ticks)}; }

// Serial and challenge after the header make the 18-byte message that the host answers with
// HostAnswer of the same challenge.
Bytes Unit::ConnectionMessage() const { return MackieSysex(model, kConnection, options.serial, options.challenge); }

std::pair<Bytes, Bytes> Unit::ConnectionMessageSplit(std::size_t firstLength) const {
  const Bytes whole = ConnectionMessage();
  // For the 18-byte message, firstLength may be 1..17, so both parts hold at least one byte.
  if (firstLength < 1 || firstLength >= whole.size()) throw std::invalid_argument("split must leave bytes in both parts");
  return {Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(firstLength)),
          Bytes(whole.begin() + static_cast<std::ptrdiff_t>(firstLength), whole.end())};
}

// Confirmation and error carry only the serial: 6 + 7 + 1 = 14 bytes.
Bytes Unit::ConnectionConfirmed() const { return MackieSysex(model, kConnectionConfirmed, options.serial); }

Bytes Unit::ConnectionError() const { return MackieSysex(model, kConnectionError, options.serial); }

// The five-character version gives 6 + 5 + 1 = 12 bytes.
Bytes Unit::VersionReply() const { return MackieSysex(model, kVersionReply, options.version); }

}  // namespace mcu
