// An emulated Mackie Control unit: keeps what a real unit shows from the bytes it
// receives and makes the messages a real unit sends. Deterministic: it has no clock of
// its own (see AdvanceTime) and no threads; one Unit is not safe for concurrent use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "mcu/Protocol.h"

namespace mcu {

using Bytes = std::vector<std::uint8_t>;

enum class LedState : std::uint8_t { Off, On, Blink };

// What a change touched, for cheap redraw decisions (see Unit::Revision).
enum class Area : std::uint8_t { Lcd, Leds, Faders, Rings, Meters, Displays, Status, Count };

struct UnitOptions {
  // Seven ASCII characters, sent in the connection message.
  std::string serial = "EMU0001";
  // Five ASCII characters, sent in the version reply.
  std::string version = "V1.00";
  // The four challenge bytes of the connection message (7-bit each).
  std::array<std::uint8_t, 4> challenge{0x11, 0x22, 0x33, 0x44};
  // No public documentation shows these units answering the universal identity request;
  // by default it is ignored, as a real unit does. When set, the unit answers it with its
  // connection message, as it answers a device query.
  bool answerIdentityRequest = false;
};

class Unit {
 public:
  static constexpr int kStrips = 8;
  static constexpr int kMasterFader = 8;  // channel index of the master fader
  static constexpr int kLcdLines = 2;
  static constexpr int kLcdColumns = 56;
  static constexpr int kTimeDigits = 10;
  static constexpr int kMeterMax = 0x0C;
  // A unit lets each meter fall by one segment in about this time.
  static constexpr double kMeterDecayMs = 300.0;

  // Throws std::invalid_argument for a model byte outside 0x10, 0x11, 0x14, 0x15, a serial
  // that is not 7 ASCII characters, a version that is not 5, or a challenge byte above 0x7F.
  explicit Unit(std::uint8_t model, UnitOptions options = {});

  std::uint8_t Model() const { return model; }
  bool IsMaster() const { return IsMasterModel(model); }
  const UnitOptions& Options() const { return options; }

  // One whole message from the host (short message or complete sysex). Returns the
  // messages the unit sends in answer (device query, version request, a Logic Control's
  // confirmation or error for the host's connection answer, optionally the identity
  // request); usually none. Anything a real unit would not accept or would misread is
  // recorded in Problems() and otherwise ignored; what a real unit silently lets pass (the
  // master fader message on an extender) is no problem. This never throws for any input.
  //
  // A Logic Control (0x10, 0x11) comes up offline: it shows and lights nothing until the
  // host answers the challenge of its connection message with F0 00 00 66 m 02, its serial
  // and the four answer bytes (HostAnswer). A right answer brings it online and gets
  // F0 00 00 66 m 03 + serial + F7; a wrong one gets ... 04 + serial + F7 and leaves it
  // offline, blank (and is recorded as a problem: the host got it wrong). While it waits,
  // what it would show (LCD, LEDs, motors, rings, meters, displays, meter modes) is
  // dropped: it is understood and ignored, so it is no problem; malformed messages still
  // are. It answers device queries and version requests meanwhile. A Mackie Control needs
  // no answer and ignores one.
  std::vector<Bytes> Receive(std::span<const std::uint8_t> message);
  std::vector<Bytes> Receive(const std::uint8_t* data, std::size_t length);

  // Whether the last message received changed anything the unit shows or does: LCD
  // characters, LED states, a fader's motor target (also while the fader is touched and
  // stays put), ring values, meter modes and overload LEDs, time and assignment digits,
  // whether it is online; or whether it answered the message. A meter level the unit takes
  // always counts as a change, even the level it shows: it restarts the unit's own fall.
  // A message that only repeats what the unit shows, that it drops (a Logic Control waiting
  // for the host) or that it does not accept changed nothing. False before any message.
  bool LastReceiveChanged() const { return lastReceiveChanged; }

  // Lets time pass on the unit's own clock: meters fall one segment per kMeterDecayMs.
  // Throws std::invalid_argument for a negative or non-finite duration.
  void AdvanceTime(double milliseconds);

  // ---- What it shows ----
  // One LCD line (0 upper, 1 lower) as 56 displayed characters in UTF-8: ASCII for
  // 0x20..0x7D except 0x5C (a yen sign), arrows for 0x7E/0x7F, bar glyphs for the meter
  // characters 0x00..0x07, blanks for 0x10..0x1F, '?' for codes without a known glyph.
  // This is the written text; LCD level meters (meter mode bit 2) are drawn over line 1
  // only in Render().
  std::string LcdLine(int line) const;
  std::uint8_t LcdCode(int line, int column) const;
  // The seven columns 7c..7c+6 of strip c (0..7) on a line, displayed as in LcdLine. The
  // plug-in writes six characters per strip; the seventh column separates the strips (on
  // strip 7 it is the 56th column, which the glass does not show).
  std::string LcdCell(int line, int channel) const;

  LedState Led(std::uint8_t note) const;
  // Where the fader is: channels 0..7, 8 the master (masters only). 14-bit, 0 bottom,
  // 16383 top. Follows the motor messages unless touched through Touch().
  std::uint16_t Fader(int channel) const;
  bool Touched(int channel) const;
  // Last ring value received (B0 30+c v): bits 0..3 position, 4..5 mode, 6 centre LED.
  std::uint8_t Ring(int channel) const;
  // The eleven ring LEDs lit for that value, bit i = LED i+1 from the left.
  std::uint16_t RingLeds(int channel) const;
  bool RingCentre(int channel) const;
  // Current meter level 0..12 after the unit's own decay.
  int MeterLevel(int channel) const;
  bool MeterOverload(int channel) const;
  // Meter mode bits: 0 signal LED, 1 peak hold, 2 level meter on the LCD.
  std::uint8_t MeterMode(int channel) const;
  // Ten characters left to right, each followed by '.' when its decimal point is lit,
  // e.g. "0010203456" or "001.02.03.456". Ten blanks on an extender and at power-up.
  std::string TimeDisplay() const;
  // Raw code of time digit j (0 = rightmost), as received.
  std::uint8_t TimeDigitCode(int digit) const;
  // Left then right character of the assignment display, with dots as in TimeDisplay.
  std::string AssignmentDisplay() const;
  // Mackie Control: false after a go-offline message; true again once the host addresses
  // the unit with anything it shows or answers (it needs no handshake).
  // Logic Control: false from power-up until the host's right connection answer, and again
  // after a go-offline message or a wrong answer, until the next right answer.
  bool Online() const { return online; }
  // A Logic Control that is offline and waits for the host's connection answer.
  bool WaitingForHost() const { return NeedsHostAnswer(model) && !online; }

  // Messages a real unit would not accept or that look wrong, "<bytes>: <what>" each,
  // in arrival order, identical entries once. At most kMaxProblems entries are kept;
  // ProblemCount() counts every occurrence.
  static constexpr std::size_t kMaxProblems = 100;
  const std::vector<std::string>& Problems() const { return problems; }
  std::size_t ProblemCount() const { return problemCount; }
  void ClearProblems();

  // Bumps on every visible change (cheap change detection for animation); the per-area
  // counter says what changed.
  std::uint64_t Revision() const { return revision; }
  std::uint64_t Revision(Area area) const;

  // Readable multi-line picture of the whole unit (UTF-8, lines end with '\n').
  std::string Render() const;

  // ---- What it sends ----
  // A channel outside the model's strips or faders throws std::out_of_range (as do the
  // queries above); a note above 0x7F, ticks outside -63..63 or zero, or a fader value
  // above 16383 throws std::invalid_argument.
  Bytes Press(std::uint8_t note) const;    // 90 nn 7F
  Bytes Release(std::uint8_t note) const;  // 90 nn 00
  // 90 68+c 7F / 00 (master: note 70); also tracks the touch: a touched fader holds its
  // hand position and returns to the last motor position on release.
  Bytes Touch(int channel);
  Bytes Untouch(int channel);
  // E0+c lsb msb (master E8): value = msb << 7 | lsb. Moves the fader by hand.
  Bytes MoveFader(int channel, std::uint16_t value);
  // B0 10+c v: positive ticks clockwise; bit 6 of v marks counter-clockwise, bits 0..5
  // the number of ticks.
  Bytes TurnVPot(int channel, int ticks) const;
  Bytes Jog(int ticks) const;  // B0 3C v, same form
  // F0 00 00 66 m 01 + 7 serial bytes + 4 challenge bytes + F7 (18 bytes).
  Bytes ConnectionMessage() const;
  // The connection message cut after firstLength bytes (1..17), as it may arrive in two
  // deliveries.
  std::pair<Bytes, Bytes> ConnectionMessageSplit(std::size_t firstLength) const;
  // F0 00 00 66 m 14 + 5 version bytes + F7.
  Bytes VersionReply() const;
  // What a Logic Control sends for the host's connection answer: F0 00 00 66 m 03 + serial
  // + F7 when it was right, ... 04 ... when it was wrong.
  Bytes ConnectionConfirmed() const;
  Bytes ConnectionError() const;

 private:
  void Problem(std::span<const std::uint8_t> message, const std::string& what);
  void Changed(Area area);
  // A change the last received message made (see LastReceiveChanged).
  void Shown(Area area);
  void HostSpoke();
  // A Logic Control waiting for the host drops what it would show.
  bool Ignoring() const { return WaitingForHost(); }
  void GoOffline();
  void ReceiveHostAnswer(std::span<const std::uint8_t> message, std::vector<Bytes>& replies);
  void ReceiveShort(std::span<const std::uint8_t> message);
  void ReceiveSysex(std::span<const std::uint8_t> message, std::vector<Bytes>& replies);
  void ReceiveMackieSysex(std::span<const std::uint8_t> message, std::vector<Bytes>& replies);
  void ReceiveController(std::span<const std::uint8_t> message);
  void WriteLcd(std::span<const std::uint8_t> message);
  void SetMeterLevel(int channel, int level);
  int CheckChannel(int channel, bool allowMaster) const;
  std::string DisplayCell(std::uint8_t code) const;
  std::string RenderStrips() const;
  std::string RenderMasterSection() const;

  std::uint8_t model;
  UnitOptions options;
  bool online;

  std::array<std::array<std::uint8_t, kLcdColumns>, kLcdLines> lcd{};
  std::array<LedState, 128> leds{};
  std::array<std::uint16_t, kStrips + 1> faderPosition{};
  std::array<std::uint16_t, kStrips + 1> motorTarget{};
  std::array<bool, kStrips + 1> touched{};
  std::array<std::uint8_t, kStrips> rings{};
  std::array<int, kStrips> meterLevel{};
  std::array<double, kStrips> meterSinceStep{};  // ms since the level was set or last fell
  std::array<bool, kStrips> meterOverload{};
  std::array<std::uint8_t, kStrips> meterMode{};
  std::array<std::uint8_t, kTimeDigits> timeDigits{};  // index 0 = rightmost
  std::uint8_t assignmentLeft = 0x20;
  std::uint8_t assignmentRight = 0x20;

  std::vector<std::string> problems;
  std::size_t problemCount = 0;
  std::uint64_t revision = 0;
  bool lastReceiveChanged = false;
  std::array<std::uint64_t, static_cast<std::size_t>(Area::Count)> areaRevision{};
};

}  // namespace mcu
