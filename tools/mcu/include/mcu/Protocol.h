// Stateless facts of the Mackie Control protocol as a unit sees it: model bytes, button
// names, message lengths and the decoded meaning of a message for traces.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace mcu {

// Model bytes, the fifth byte of every system-exclusive message of the family.
inline constexpr std::uint8_t kMackieControl = 0x14;
inline constexpr std::uint8_t kMackieControlXt = 0x15;
inline constexpr std::uint8_t kLogicControl = 0x10;
inline constexpr std::uint8_t kLogicControlXt = 0x11;

bool IsKnownModel(std::uint8_t model);
// Logic Control models (0x10, 0x11) come up offline and wait for the host to answer the
// challenge of their connection message; Mackie Control models need no answer.
bool NeedsHostAnswer(std::uint8_t model);
// The four bytes a host answers to the challenge l1..l4 of a connection message.
std::array<std::uint8_t, 4> HostAnswer(const std::array<std::uint8_t, 4>& challenge);

// Masters (0x10, 0x14) carry the transport section, time and assignment displays and
// the master fader; extenders (0x11, 0x15) only the eight strips.
bool IsMasterModel(std::uint8_t model);
// "Mackie Control", "Mackie Control XT", "Logic Control", "Logic Control XT"; otherwise
// "unknown model 0xNN".
std::string ModelName(std::uint8_t model);

// Panel label of the button or LED on a note, strips numbered 1..8 as printed on the
// unit: "Rec 3", "Solo 1", "Select 8", "V-Pot 2", "F1", "Bank Left", "Play",
// "Fader 4 Touch", "Master Touch", "SMPTE", "Rude Solo"; "Note 0x75" for a note
// without a control.
std::string ButtonName(std::uint8_t note);

// Length of a short message with this status byte (2 for D0, 3 for notes, controllers
// and pitch bend); 0 for a byte that does not begin a short message.
std::size_t ShortMessageLength(std::uint8_t status);

// Decoded meaning of one whole message, for traces. towardsUnit: host -> unit (LEDs,
// LCD, motors, rings, meters, displays, queries); otherwise unit -> host (buttons,
// touches, fader moves, V-pot turns, jog, connection messages and their confirmation or
// error, version replies).
// Strips are numbered 1..8 as on the panel; LCD lines, columns and time digits from 0
// as they are addressed in the protocol (time digit 0 is the rightmost).
// Examples: "LCD line 0 col 7 'Vocals'", "LED Play on", "fader 3 touch",
// "V-pot 2 ring dot 6", "meter 4 level 9", "time digit 3 '5'", "identity request",
// "go offline", "button Play press". Never fails: anything else is described as
// "unknown ..." or "malformed ..." with its bytes.
std::string Describe(bool towardsUnit, std::span<const std::uint8_t> message);
std::string Describe(bool towardsUnit, const std::uint8_t* data, std::size_t length);

// "90 5E 7F": bytes in upper-case hex separated by spaces.
std::string HexBytes(std::span<const std::uint8_t> bytes);

}  // namespace mcu
