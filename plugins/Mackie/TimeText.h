// The host's time text as the ten seven-segment digits of a master's time display.
#ifndef MACKIE_TIMETEXT_H
#define MACKIE_TIMETEXT_H

#include <array>
#include <string_view>

#include "SurfaceModes.h"

namespace mackiecontroller {

// Index 0 is the rightmost digit (controller 0x40); a blank digit is ' ', a field too large
// for its digits fills the display with '*'.
using TimeDigits = std::array<char, 10>;

// Formats: clock "H:M:S.F" or "M:S.F"; SMPTE "H:M:S:F" (";" for drop-frame); a count of
// samples or frames (its low ten digits); beats "B:T.S". Text that gives no defined picture
// (a negative field, a missing separator) and unknown formats leave the display blank.
TimeDigits TimeDisplayDigits(TimeFormat format, std::string_view text);

} // namespace mackiecontroller

#endif
