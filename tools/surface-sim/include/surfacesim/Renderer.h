// Text pictures of the emulated hardware, and the terminal view that animates them.
//
// A unit is drawn strip by strip under its LCD, each strip seven columns wide like its LCD
// cell, so every row lines up with the display above it:
//
//   unit 0 · Mackie Control · MCU Pro · online
//            1      2      3      4      5      6      7      8
//     LCD  |Kick   Snare  Hi-Hat Toms   Overhe Room   Bass D Bass A|
//          | -4.0   -6.0  -12.0   -8.5  -10.0  -14.0   -5.0   -9.0 |
//     ring  ··▐···  ··█···  ...          (11 ring LEDs in six columns: ▌ left, ▐ right)
//     keys  R·· ▲   ··M     ...          (rec, solo, mute lit as R S M; select ▲)
//     fader ▄ 9830  ▅11469* ...          (motor position 0..16383; * touched)
//     meter ████▌·  ██····  ...          (12 segments in six columns; ! overload)
//
// A master unit adds its time display, assignment display and the LEDs of its transport,
// assignment, automation and other keys. Blinking LEDs show as ◐ (lower-case letters on the
// strip keys).
#ifndef SURFACESIM_RENDERER_H
#define SURFACESIM_RENDERER_H

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "mcu/Unit.h"

namespace surfacesim {

struct UnitView {
    std::size_t index = 0;
    std::string deviceName;  // UTF-8
    bool plugged = true;
    mcu::Unit state;
};

// What a frame says besides the units.
struct FrameText {
    std::string title;
    std::string caption;                  // the scripted step, may be empty
    std::vector<std::string> surfaceDid;  // host operations the surface called (text form)
    std::vector<std::string> hostTold;    // notifications the host gave the surface
    std::vector<std::string> hostDid;     // what the host did for commands
};

std::vector<std::string> RenderUnit(const UnitView& unit);
// The whole frame: title, caption, every unit, then the status lines, each cut to `width`
// columns.
std::vector<std::string> RenderFrame(const FrameText& text, const std::vector<UnitView>& units,
                                     std::size_t width = 100);

// A frame made to fit `rows` lines of a terminal: blank lines go first, then the strip
// number rows, then the master's mode and automation rows, then lines from the end.
std::vector<std::string> FitToHeight(std::vector<std::string> lines, std::size_t rows);

// The time display as the unit shows it, grouped like the panel: "[001 02 03 456]".
std::string TimeDisplayText(const mcu::Unit& unit);

// Columns a UTF-8 text takes (every code point one column).
std::size_t DisplayWidth(const std::string& text);
// The text cut to `width` columns, ending with "…" when it was cut.
std::string CutToWidth(const std::string& text, std::size_t width);

// Redraws a frame in place on an ANSI terminal, writing only the lines that changed since
// the last frame, so nothing flickers.
class TerminalView {
public:
    explicit TerminalView(std::ostream& out);
    ~TerminalView();
    TerminalView(const TerminalView&) = delete;
    TerminalView& operator=(const TerminalView&) = delete;

    void Show(const std::vector<std::string>& lines);
    // Leaves the cursor under the last frame and shows it again.
    void Finish();

private:
    std::ostream& out;
    std::vector<std::string> shown;
    bool started = false;
    bool finished = false;
};

} // namespace surfacesim

#endif
