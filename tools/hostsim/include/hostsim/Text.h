// Text helpers shared by the host simulator, its tests and the simulator's status line.
#ifndef HOSTSIM_TEXT_H
#define HOSTSIM_TEXT_H

#include <string>
#include <string_view>

#include "orvexsdk/OrvexTypes.h"

namespace hostsim {

// UTF-8 form of host text, for messages. Unpaired surrogates become U+FFFD.
std::string Utf8(std::u16string_view text);
// UTF-16 form of UTF-8 text (malformed bytes become U+FFFD).
std::u16string Utf16(std::string_view text);

// A result code as a reader wants it: "0", the four characters when they are printable
// ('Parm'), otherwise hex (0x00000007).
std::string ErrText(OrvexErr err);

// Shortest text that reads back as the same float: -6.5, 0, 1e-05.
std::string FloatText(float value);

// Host text quoted for a call record: "Audio 1" with quotes and backslashes escaped.
std::string Quoted(std::u16string_view text);

} // namespace hostsim

#endif
