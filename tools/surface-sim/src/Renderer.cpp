/*
 * Draws the state of simulated units as lines of terminal text, and keeps a terminal showing them.
 * RenderUnit turns one unit snapshot into a header, strip numbers, two LCD lines, ring, key, fader
 * and meter rows, and for a master unit the time display and labelled LED rows. RenderFrame stacks
 * those blocks under a title and caption, appends the recent traffic in each direction and cuts
 * every line to the width. FitToHeight drops the lines of least use to fit a screen, and
 * TerminalView rewrites only the rows that changed since its previous Show. Widths are counted in
 * UTF-8 code points, one column each.
 */
#include "surfacesim/Renderer.h"

#include <algorithm>
#include <array>

#include "surfacesim/Names.h"

namespace surfacesim {

namespace {

constexpr const char* kMargin = "        ";  // eight columns, so strips line up with the LCD

// Lit, blinking and dark LEDs show as a filled, a half-filled and a dot glyph; any other state
// shows as dark.
const char* LedGlyph(mcu::LedState state) {
    switch (state) {
        case mcu::LedState::On: return "●";
        case mcu::LedState::Blink: return "◐";
        default: return "·";
    }
}

// A label followed by the glyph for the state of that note's LED on the unit.
std::string Led(const mcu::Unit& unit, std::uint8_t note, const char* label) {
    return std::string(label) + " " + LedGlyph(unit.Led(note));
}

// A strip key LED as its letter: upper case lit, lower case blinking, a dot when dark.
std::string KeyLetter(mcu::LedState state, char letter) {
    switch (state) {
        case mcu::LedState::On: return std::string(1, letter);
        // Subtracting 'A' and adding 'a' lower-cases the upper-case letters R, S and M passed
        // here.
        case mcu::LedState::Blink: return std::string(1, static_cast<char>(letter - 'A' + 'a'));
        default: return "·";
    }
}

// Eleven ring LEDs in six columns, two LEDs per column (the last column holds LED 11).
std::string RingGlyphs(std::uint16_t leds) {
    std::string text;
    for (int column = 0; column < 6; ++column) {
        // Bit 2c of leds is column c's left LED and bit 2c+1 its right; column 5 reads only bit
        // 10, so bit 11 and above never show. Example: leds 0b11 fills column 0 with a full block.
        const bool left = (leds >> (2 * column)) & 1;
        const bool right = column < 5 && ((leds >> (2 * column + 1)) & 1);
        text += left && right ? "█" : left ? "▌" : right ? "▐" : "·";
    }
    return text;
}

// Twelve meter segments in six columns.
std::string MeterGlyphs(int level) {
    std::string text;
    for (int column = 0; column < 6; ++column) {
        // level counts lit segments and each column takes two, a full block for two or more and a
        // half block for one. Example: level 5 draws two full blocks, a half block and three dots.
        const int segments = level - 2 * column;
        text += segments >= 2 ? "█" : segments == 1 ? "▌" : "·";
    }
    return text;
}

std::string FaderGlyph(std::uint16_t value) {
    static const std::array<const char*, 8> kBars = {"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
    // Maps the 14-bit fader range onto eight bar heights: value*8/16384 gives 0 for 0..2047 and 7
    // from 14336, and the min keeps anything larger on the tallest bar.
    return kBars[std::min<std::size_t>(7, value * 8u / 16384u)];
}

std::string RightAligned(const std::string& text, std::size_t width) {
    // Pads on the left to width bytes; a text already that long comes back unchanged, never cut.
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Drops the last UTF-8 character of a text.
std::string DropLastCharacter(std::string text) {
    // Pops continuation bytes (10xxxxxx) until it has removed a lead byte, so a multi-byte
    // character goes as a whole; an empty text stays empty.
    while (!text.empty()) {
        const unsigned char last = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((last & 0xC0) != 0x80) break;
    }
    return text;
}

// A lower LCD cell with the unit's level meter drawn over it (meter mode bit 2).
std::string LcdMeterCell(int level) {
    // Same segment rule as MeterGlyphs but blank instead of dotted, and a trailing blank makes the
    // cell seven columns, one strip's share of the 56-column line.
    std::string text;
    for (int column = 0; column < 6; ++column) {
        const int segments = level - 2 * column;
        text += segments >= 2 ? "█" : segments == 1 ? "▌" : " ";
    }
    return text + " ";
}

std::string LcdLine(const mcu::Unit& unit, int line) {
    std::string text;
    for (int c = 0; c < mcu::Unit::kStrips; ++c) {
        std::string cell = line == 1 && (unit.MeterMode(c) & 0x04) != 0 ? LcdMeterCell(unit.MeterLevel(c))
                                                                         : unit.LcdCell(line, c);
        // The 56th column of a line is not on the glass.
        if (c == mcu::Unit::kStrips - 1) cell = DropLastCharacter(cell);
        text += cell;
    }
    return text;
}

// The rows of the master's LEDs. Each goes by its picture label (PictureLabel), which
// scripts take as well as the panel name.
constexpr std::uint8_t kTransport[] = {0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x64, 0x65};
constexpr std::uint8_t kAssignment[] = {0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x33};
constexpr std::uint8_t kAutomation[] = {0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F};
constexpr std::uint8_t kTime[] = {0x71, 0x72, 0x73};

// The title followed by each listed LED, named by its picture label, with its state glyph.
template <std::size_t N>
std::string LedRow(const mcu::Unit& unit, const char* title, const std::uint8_t (&leds)[N]) {
    std::string text = title;
    for (std::uint8_t note : leds) text += "  " + Led(unit, note, PictureLabel(note).c_str());
    return text;
}

template <std::size_t N>
bool Listed(std::uint8_t note, const std::uint8_t (&leds)[N]) {
    return std::find(std::begin(leds), std::end(leds), note) != std::end(leds);
}

} // namespace

std::string TimeDisplayText(const mcu::Unit& unit) {
    // TimeDisplay() gives each digit's character followed by "." when its point is lit.
    const std::string shown = unit.TimeDisplay();
    std::string text = "[";
    std::size_t at = 0;
    // Walks the digits from the highest index down, taking one character of shown per digit, or
    // two when the digit code is below 0x80 with bit 0x40 set, which it treats as a digit followed
    // by its point; it stops early if shown runs out.
    for (int j = mcu::Unit::kTimeDigits - 1; j >= 0 && at < shown.size(); --j) {
        const std::uint8_t code = unit.TimeDigitCode(j);
        const std::size_t length = code < 0x80 && (code & 0x40) != 0 ? 2 : 1;
        text += shown.substr(at, length);
        at += length;
        // Grouped 3-2-2-3 like the panel: hours or bars, minutes or beats, seconds, frames.
        if (j == 7 || j == 5 || j == 3) text += ' ';
    }
    return text + "]";
}

// Builds one unit's block: the header, strip numbers, the two LCD lines between bars, then one row
// each for rings, keys, faders and meters, every strip seven columns wide so the rows line up
// under the LCD cells.
std::vector<std::string> RenderUnit(const UnitView& view) {
    const mcu::Unit& unit = view.state;
    std::vector<std::string> lines;
    const std::string state = UnitStateText(view.plugged, unit.Online(), unit.WaitingForHost());
    lines.push_back("unit " + std::to_string(view.index) + " · " + mcu::ModelName(unit.Model()) + " · " +
                    view.deviceName + " · " + state);

    std::string numbers = kMargin;
    for (int c = 0; c < mcu::Unit::kStrips; ++c) numbers += " " + std::to_string(c + 1) + "     ";
    lines.push_back(numbers);
    lines.push_back("  LCD  |" + LcdLine(unit, 0) + "|");
    lines.push_back("       |" + LcdLine(unit, 1) + "|");

    std::string ring = "  ring  ", keys = "  keys  ", fader = "  fader ", meter = "  meter ";
    for (int c = 0; c < mcu::Unit::kStrips; ++c) {
        ring += RingGlyphs(unit.RingLeds(c)) + (unit.RingCentre(c) ? "•" : " ");
        // Strip c's four keys are read from notes 0x00+c, 0x08+c, 0x10+c and 0x18+c; because these
        // blocks are drawn here, the scan for other lit LEDs below starts at 0x20.
        keys += KeyLetter(unit.Led(static_cast<std::uint8_t>(0x00 + c)), 'R') +
                KeyLetter(unit.Led(static_cast<std::uint8_t>(0x08 + c)), 'S') +
                KeyLetter(unit.Led(static_cast<std::uint8_t>(0x10 + c)), 'M') + " ";
        const mcu::LedState select = unit.Led(static_cast<std::uint8_t>(0x18 + c));
        keys += select == mcu::LedState::On ? "▲" : select == mcu::LedState::Blink ? "△" : " ";
        keys += "  ";
        fader += FaderGlyph(unit.Fader(c)) + RightAligned(std::to_string(unit.Fader(c)), 5) +
                 (unit.Touched(c) ? "*" : " ");
        meter += MeterGlyphs(unit.MeterLevel(c)) + (unit.MeterOverload(c) ? "!" : " ");
    }
    // Only a master unit has the extra fader, appended after the eight strips with no trailing
    // blank when untouched.
    if (unit.IsMaster()) {
        const std::uint16_t master = unit.Fader(mcu::Unit::kMasterFader);
        fader += " master " + FaderGlyph(master) + RightAligned(std::to_string(master), 5) +
                 (unit.Touched(mcu::Unit::kMasterFader) ? "*" : "");
    }
    lines.push_back(ring);
    lines.push_back(keys);
    lines.push_back(fader);
    lines.push_back(meter);

    if (unit.IsMaster()) {
        lines.push_back("  time " + TimeDisplayText(unit) + "  assignment [" + unit.AssignmentDisplay() + "] " +
                        LedRow(unit, "", kTime));
        lines.push_back(LedRow(unit, "  transport ", kTransport));
        lines.push_back(LedRow(unit, "  mode      ", kAssignment));
        lines.push_back(LedRow(unit, "  automation", kAutomation));
    }
    // Any other lit LED (the strip keys above excepted), so nothing lit goes unseen.
    std::string other;
    // Notes below 0x20 are the strip keys already drawn in the keys row; on a master unit the
    // notes of its labelled rows are skipped too, so each lit LED appears once.
    for (int note = 0x20; note < 128; ++note) {
        const auto n = static_cast<std::uint8_t>(note);
        if (unit.Led(n) == mcu::LedState::Off) continue;
        if (unit.IsMaster() && (Listed(n, kTransport) || Listed(n, kAssignment) || Listed(n, kAutomation) ||
                                Listed(n, kTime)))
            continue;
        other += "  " + Led(unit, n, mcu::ButtonName(n).c_str());
    }
    if (!other.empty()) lines.push_back("  other LEDs" + other);
    return lines;
}

// Title and caption come first, then each unit block after a blank line, then a blank line and the
// traffic lines; an empty caption still leaves its empty line, so the layout below it does not
// move.
std::vector<std::string> RenderFrame(const FrameText& text, const std::vector<UnitView>& units, std::size_t width) {
    std::vector<std::string> lines;
    lines.push_back(text.title);
    lines.push_back(text.caption.empty() ? std::string() : "▶ " + text.caption);
    for (const UnitView& unit : units) {
        lines.emplace_back();
        for (std::string& line : RenderUnit(unit)) lines.push_back(std::move(line));
    }
    lines.emplace_back();
    // Joins items with a middle dot, or shows a dash when there are none.
    const auto joined = [](const std::vector<std::string>& items) {
        std::string all;
        for (const std::string& item : items) all += (all.empty() ? "" : " · ") + item;
        return all.empty() ? std::string("—") : all;
    };
    lines.push_back("surface → host: " + joined(text.surfaceDid));
    lines.push_back("host → surface: " + joined(text.hostTold));
    // The host-did line appears only when there is something to show; the other two traffic lines
    // always appear.
    if (!text.hostDid.empty()) lines.push_back("host did:       " + joined(text.hostDid));
    for (std::string& line : lines) line = CutToWidth(line, width);
    return lines;
}

// Removes lines from the bottom up, one kind per round, until the frame fits rows: blank lines
// first, then strip number rows, then the mode and automation LED rows; if still too tall, the end
// is cut off. Each round stops as soon as the count fits, so lower lines of a kind go first.
std::vector<std::string> FitToHeight(std::vector<std::string> lines, std::size_t rows) {
    const auto dropWhere = [&](auto&& unwanted) {
        for (std::size_t i = lines.size(); i-- > 0 && lines.size() > rows;)
            if (unwanted(lines[i])) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
    };
    dropWhere([](const std::string& line) { return line.empty(); });
    // Strip number rows begin with the eight-blank margin followed by " 1", ten bytes in all.
    dropWhere([](const std::string& line) { return line.compare(0, 10, std::string(kMargin) + " 1") == 0; });
    dropWhere([](const std::string& line) {
        return line.compare(0, 6, "  mode") == 0 || line.compare(0, 12, "  automation") == 0;
    });
    if (lines.size() > rows) lines.resize(rows);
    return lines;
}

std::size_t DisplayWidth(const std::string& text) {
    // Counts every byte that is not a UTF-8 continuation byte, one column per code point, however
    // wide a terminal draws the glyph.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A width of 0 means no limit. Otherwise width-1 code points are kept and an ellipsis added, so
// the result is exactly width columns; width 5 on "abcdefg" gives "abcd…".
std::string CutToWidth(const std::string& text, std::size_t width) {
    if (width == 0 || DisplayWidth(text) <= width) return text;
    std::string cut;
    std::size_t columns = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (starts && ++columns == width) break;
        cut += text[i];
    }
    return cut + "…";
}

// ---- TerminalView ----------------------------------------------------------------------------

TerminalView::TerminalView(std::ostream& out) : out(out) {}

// Destruction gives the cursor back if Finish has not already done so.
TerminalView::~TerminalView() { Finish(); }

// The first call clears the screen and draws all lines; later calls rewrite only rows whose text
// changed, clear the rest of each rewritten row, blank rows the previous frame had beyond the new
// one, and leave the cursor on the row after the last line.
void TerminalView::Show(const std::vector<std::string>& lines) {
    if (!started) {
        // Hide the cursor, clear the screen, draw everything once.
        out << "\x1b[?25l\x1b[2J\x1b[H";
        for (const std::string& line : lines) out << line << "\x1b[K\n";
        shown = lines;
        started = true;
        out.flush();
        return;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i < shown.size() && shown[i] == lines[i]) continue;
        // Cursor positions are 1-based rows, hence i + 1.
        out << "\x1b[" << (i + 1) << ";1H" << lines[i] << "\x1b[K";
    }
    for (std::size_t i = lines.size(); i < shown.size(); ++i) out << "\x1b[" << (i + 1) << ";1H\x1b[K";
    out << "\x1b[" << (lines.size() + 1) << ";1H";
    shown = lines;
    out.flush();
}

void TerminalView::Finish() {
    // Does nothing before the first Show or after an earlier Finish; otherwise puts the cursor
    // below the frame and shows it again.
    if (!started || finished) return;
    finished = true;
    out << "\x1b[" << (shown.size() + 1) << ";1H\x1b[?25h";
    out.flush();
}

} // namespace surfacesim
