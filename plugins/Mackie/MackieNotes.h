// The numbers of the Mackie Control protocol the surface speaks: button and LED notes,
// controllers, status bytes, system-exclusive commands and model bytes. Every place that
// reads or writes one of these uses the name here.
#ifndef MACKIE_MACKIENOTES_H
#define MACKIE_MACKIENOTES_H

#include <cstdint>

namespace mackiecontroller {

// Model bytes: the byte that names the model in the unit's system-exclusive messages.
enum : std::uint8_t {
    kModelMackieControl = 0x14,
    kModelMackieControlXT = 0x15,
    kModelLogicControl = 0x10,
    kModelLogicControlXT = 0x11,
};

namespace protocol {

// Channel-voice status bytes, MIDI channel 1 unless noted.
namespace status {
// Buttons press with velocity 7F and release with 00; the same note lights the key's LED.
inline constexpr std::uint8_t kNoteOn = 0x90;
// V-pots, jog wheel, V-pot rings, time and assignment display digits.
inline constexpr std::uint8_t kControlChange = 0xB0;
// Level meters: one message carries strip and level.
inline constexpr std::uint8_t kChannelPressure = 0xD0;
// Motor faders: channel c (0..7) is strip c's fader, channel 9 (E8) the master fader.
inline constexpr std::uint8_t kPitchBend = 0xE0;
inline constexpr std::uint8_t kMasterFader = 0xE8;
} // namespace status

// Note numbers of the keys (and of the LEDs of the keys that have one).
namespace note {
// Strip keys: a base plus the strip (0..7) on its unit; see StripNote.
inline constexpr std::uint8_t kRecArm = 0x00;
inline constexpr std::uint8_t kSolo = 0x08;
inline constexpr std::uint8_t kMute = 0x10;
inline constexpr std::uint8_t kSelect = 0x18;
inline constexpr std::uint8_t kVPotPush = 0x20;
inline constexpr std::uint8_t kFaderTouch = 0x68;   // touch sensor of a strip fader, no LED

// Assignment keys of a master, in assignment-mode order (track first, instrument last).
inline constexpr std::uint8_t kAssignTrack = 0x28;
inline constexpr std::uint8_t kAssignSend = 0x29;
inline constexpr std::uint8_t kAssignPan = 0x2A;
inline constexpr std::uint8_t kAssignPlugIn = 0x2B;
inline constexpr std::uint8_t kAssignEq = 0x2C;
inline constexpr std::uint8_t kAssignInstrument = 0x2D;

// Fader bank keys: a bank moves by all strips, a channel by one.
inline constexpr std::uint8_t kBankLeft = 0x2E;
inline constexpr std::uint8_t kBankRight = 0x2F;
inline constexpr std::uint8_t kChannelLeft = 0x30;
inline constexpr std::uint8_t kChannelRight = 0x31;

// Display keys: Flip, Global View (a host flag: key and LED), Name/Value (the track view),
// SMPTE/BEATS.
inline constexpr std::uint8_t kFlip = 0x32;
inline constexpr std::uint8_t kHostFlag = 0x33;
inline constexpr std::uint8_t kTrackView = 0x34;
inline constexpr std::uint8_t kSmpteBeats = 0x35;

// Function keys F1..F8, then the global view keys (MIDI tracks .. user) and the modifiers.
inline constexpr std::uint8_t kF1 = 0x36;
inline constexpr std::uint8_t kF2 = 0x37;
inline constexpr std::uint8_t kF3 = 0x38;
inline constexpr std::uint8_t kF4 = 0x39;
inline constexpr std::uint8_t kF5 = 0x3A;
inline constexpr std::uint8_t kF6 = 0x3B;
inline constexpr std::uint8_t kF7 = 0x3C;
inline constexpr std::uint8_t kF8 = 0x3D;
inline constexpr std::uint8_t kMidiTracks = 0x3E;
inline constexpr std::uint8_t kInputs = 0x3F;
inline constexpr std::uint8_t kAudioTracks = 0x40;
inline constexpr std::uint8_t kAudioInstrument = 0x41;
inline constexpr std::uint8_t kAux = 0x42;
inline constexpr std::uint8_t kBusses = 0x43;
inline constexpr std::uint8_t kOutputs = 0x44;
inline constexpr std::uint8_t kUser = 0x45;
inline constexpr std::uint8_t kShift = 0x46;
inline constexpr std::uint8_t kOption = 0x47;
inline constexpr std::uint8_t kControl = 0x48;
inline constexpr std::uint8_t kCmdAlt = 0x49;

// Automation keys; read/off, write, touch and latch light for the selected track's mode.
inline constexpr std::uint8_t kReadOff = 0x4A;
inline constexpr std::uint8_t kWrite = 0x4B;
inline constexpr std::uint8_t kTrim = 0x4C;
inline constexpr std::uint8_t kTouch = 0x4D;
inline constexpr std::uint8_t kLatch = 0x4E;
inline constexpr std::uint8_t kGroup = 0x4F;

// Utilities.
inline constexpr std::uint8_t kSave = 0x50;
inline constexpr std::uint8_t kUndo = 0x51;
inline constexpr std::uint8_t kCancel = 0x52;
inline constexpr std::uint8_t kEnter = 0x53;

// The keys above the transport: marker .. solo.
inline constexpr std::uint8_t kMarker = 0x54;
inline constexpr std::uint8_t kNudge = 0x55;
inline constexpr std::uint8_t kCycle = 0x56;
inline constexpr std::uint8_t kDrop = 0x57;
inline constexpr std::uint8_t kReplace = 0x58;
inline constexpr std::uint8_t kClick = 0x59;
inline constexpr std::uint8_t kSoloKey = 0x5A;

// Transport, rewind to record in a row.
inline constexpr std::uint8_t kRewind = 0x5B;
inline constexpr std::uint8_t kFastForward = 0x5C;
inline constexpr std::uint8_t kStop = 0x5D;
inline constexpr std::uint8_t kPlay = 0x5E;
inline constexpr std::uint8_t kRecord = 0x5F;

// Cursor keys, and the zoom and scrub keys in their middle and beside the jog wheel.
inline constexpr std::uint8_t kCursorUp = 0x60;
inline constexpr std::uint8_t kCursorDown = 0x61;
inline constexpr std::uint8_t kCursorLeft = 0x62;
inline constexpr std::uint8_t kCursorRight = 0x63;
inline constexpr std::uint8_t kZoom = 0x64;
inline constexpr std::uint8_t kScrub = 0x65;

// Master fader touch sensor; the LEDs beside the time display (no keys): SMPTE, BEATS and
// rude solo.
inline constexpr std::uint8_t kMasterTouch = 0x70;
inline constexpr std::uint8_t kSmpteLed = 0x71;
inline constexpr std::uint8_t kBeatsLed = 0x72;
inline constexpr std::uint8_t kRudeSoloLed = 0x73;
} // namespace note

// The note of strip key `base` for strip `strip` (0..7) of a unit.
constexpr std::uint8_t StripNote(std::uint8_t base, std::uint32_t strip) {
    return static_cast<std::uint8_t>(base + strip);
}

// Controller numbers.
namespace cc {
inline constexpr std::uint8_t kVPotFirst = 0x10;   // V-pot c turns as 10+c (relative)
inline constexpr std::uint8_t kJog = 0x3C;          // jog wheel (relative)
inline constexpr std::uint8_t kRingFirst = 0x30;    // V-pot LED ring c is 30+c
inline constexpr std::uint8_t kTimeDigitFirst = 0x40;   // time display digit j (0 rightmost) is 40+j
inline constexpr std::uint8_t kAssignmentRight = 0x4A;  // two-character assignment display
inline constexpr std::uint8_t kAssignmentLeft = 0x4B;
} // namespace cc

// The assignment display's character for letter 'A'..'Z' (the unit's set has A at 01), and
// its blank.
constexpr std::uint8_t DisplayLetter(char letter) { return static_cast<std::uint8_t>(letter - 'A' + 1); }
inline constexpr std::uint8_t kDisplayBlank = 0x20;

// System-exclusive framing: a message starts with F0 and ends with F7.
inline constexpr std::uint8_t kSysexStart = 0xF0;
inline constexpr std::uint8_t kSysexEnd = 0xF7;

// System-exclusive commands, the byte after F0 00 00 66 and the model byte.
namespace sysex {
inline constexpr std::uint8_t kDeviceQuery = 0x00;        // host: announce yourself
inline constexpr std::uint8_t kConnection = 0x01;         // unit: serial number and challenge
inline constexpr std::uint8_t kConnectionAnswer = 0x02;   // host: serial number and response
inline constexpr std::uint8_t kConnectionConfirmed = 0x03;   // unit: the response was right
inline constexpr std::uint8_t kConnectionError = 0x04;    // unit: the response was wrong
inline constexpr std::uint8_t kGoOffline = 0x0F;
inline constexpr std::uint8_t kLcd = 0x12;
inline constexpr std::uint8_t kMeterMode = 0x20;
} // namespace sysex

// Fader channel of the master fader (strip faders are 0..7).
inline constexpr std::uint8_t kMasterFaderChannel = 8;

// Full scale of a 14-bit motor fader position.
inline constexpr std::uint16_t kFaderMax = 16383;

// The two LCD lines: names above, values (or LCD meters) below.
inline constexpr std::uint8_t kLcdUpperLine = 0;
inline constexpr std::uint8_t kLcdLowerLine = 1;

// Meter mode bits of a strip.
inline constexpr std::uint8_t kMeterSignalLed = 0x01;
inline constexpr std::uint8_t kMeterPeakHold = 0x02;
inline constexpr std::uint8_t kMeterOnLcd = 0x04;

} // namespace protocol
} // namespace mackiecontroller

#endif
