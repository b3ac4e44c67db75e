// What a strip's LCD cells show, as the unit's 8-bit characters. The LCD has two lines of 56
// characters; strip c owns columns 7c..7c+5 of each, and the seventh column of a cell is the gap
// between strips, never written by a cell.
#ifndef MACKIE_LCDTEXT_H
#define MACKIE_LCDTEXT_H

#include <cstdint>
#include <string>

namespace mackiecontroller {

inline constexpr std::uint32_t kCellWidth = 6;
constexpr std::uint8_t CellColumn(std::uint32_t strip) { return static_cast<std::uint8_t>(7 * strip); }

// Host text for the units: printable ASCII (0x20 to 0x7E) passes as that byte, any other code
// unit is "_".
std::string ToUnitText(const std::u16string& text);
// What a cell can show of a host text: its first six characters.
std::string CellText(const std::u16string& text);
// A volume as a default-formatted stream prints it (6 significant digits: -6.02, -12.5, 0),
// "-oo" at or below -300 dB; centred in the cell.
std::string VolumeText(float decibels);
// Channel c (0-based) as " 001".
std::string ChannelNumberText(std::int64_t channel);

} // namespace mackiecontroller

#endif
