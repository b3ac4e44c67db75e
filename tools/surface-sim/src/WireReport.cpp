/*
 * Measures how much a plug-in sends down each unit's cable and renders the result as a text table
 * or as JSON. WireMeter receives each message with its host time. It keeps totals, adds the bytes
 * to a WindowAccumulator that buckets them into windows, and passes the message to a PaintCoverage
 * that watches for a complete paint of the strip LEDs and LCD cells. CameOnline opens a
 * first-paint span and a completed paint closes it; Summarise later splits the windows into those
 * spans and the rest. MakeUnitWireReport reads a meter into a UnitWireReport for the two
 * renderers.
 */
#include "surfacesim/WireReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "surfacesim/Json.h"

namespace surfacesim {

namespace {

// LCD write: F0 00 00 66 <model> 12 <position> <characters> F7.
constexpr std::size_t kLcdHeader = 7;
constexpr int kLcdColumns = 56;
constexpr int kLcdPositions = 2 * kLcdColumns;  // line 2 starts at position 0x38
constexpr int kStrips = 8;
// Strip s starts at column 7*s, so strip 7 starts at 49 and its six cells end at 54, within the 56
// columns.
constexpr int kStripColumns = 7;
constexpr int kCellWidth = 6;  // the seventh column of a strip separates it from the next
constexpr std::uint8_t kStripLedCount = 0x20;  // rec 00.., solo 08.., mute 10.., select 18..

std::string Fixed(double value, int decimals) {
    char text[64];
    // The precision comes from the argument: Fixed(2.5, 1) gives "2.5".
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::optional<double> MeanBytesPerSecond(std::size_t bytes, double hostMs) {
    // With no host time there is no mean, and it is shown as "-" or null.
    if (hostMs <= 0.0) return std::nullopt;
    // Example: 3120 bytes over 10000 ms gives 312.0 bytes/s.
    return static_cast<double>(bytes) * 1000.0 / hostMs;
}

double UnchangedPercent(const UnitWireReport& unit) {
    return unit.bytes == 0 ? 0.0 : 100.0 * static_cast<double>(unit.unchangedBytes) / static_cast<double>(unit.bytes);
}

std::string JsonWindows(const WindowStats& stats) {
    return "{\"windows\":" + std::to_string(stats.windows) +
           ",\"worst_window_bytes\":" + std::to_string(stats.worstWindowBytes) +
           ",\"windows_over_312\":" + std::to_string(stats.windowsOverBudget) +
           ",\"bytes\":" + std::to_string(stats.bytes) + ",\"unchanged_bytes\":" + std::to_string(stats.unchangedBytes) +
           "}";
}

// Display width of UTF-8 text: one column per code point.
std::size_t Width(const std::string& text) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so the two-byte "·"
    // counts once.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string Left(const std::string& text, std::size_t width) {
    const std::size_t w = Width(text);
    // Text already at or past the width comes back whole and is never cut, so an overlong entry
    // pushes the rest of its row right.
    return w >= width ? text : text + std::string(width - w, ' ');
}

std::string Right(const std::string& text, std::size_t width) {
    const std::size_t w = Width(text);
    return w >= width ? text : std::string(width - w, ' ') + text;
}

} // namespace

// ---------------------------------------------------------------- windows

std::int64_t WindowAccumulator::WindowOf(double ms) {
    // Negative times count as window 0; with 100 ms windows, 250 ms falls in window 2.
    return static_cast<std::int64_t>(std::floor(std::max(ms, 0.0) / kWireWindowMs));
}

void WindowAccumulator::Add(double ms, std::size_t bytes, bool changed) {
    bytesByWindow[WindowOf(ms)] += bytes;
    // Unchanged bytes are also counted in bytesByWindow, so they are always a part of that
    // window's total.
    if (!changed) unchangedByWindow[WindowOf(ms)] += bytes;
}

void WindowAccumulator::Close(std::int64_t lastWindow) {
    // The span is inclusive and capped at kFirstPaintMaxWindows windows from where it opened; a
    // slower paint only has those first windows counted as first paint.
    spans.emplace_back(*openSince, std::min(lastWindow, *openSince + kFirstPaintMaxWindows - 1));
    openSince.reset();
}

void WindowAccumulator::CameOnline(double ms) {
    const std::int64_t window = WindowOf(ms);
    // Coming online again before the paint completed starts over: the earlier span ends here.
    if (openSince) Close(window);
    openSince = window;
}

void WindowAccumulator::Painted(double ms) {
    // A paint with no open span, such as a repaint without coming online, changes nothing here.
    if (openSince) Close(WindowOf(ms));
}

WindowAccumulator::Summary WindowAccumulator::Summarise(double endMs) const {
    std::int64_t last = WindowOf(endMs);
    // The last window is the later of the one holding endMs and the last one that carried bytes.
    if (!bytesByWindow.empty()) last = std::max(last, bytesByWindow.rbegin()->first);

    std::vector<std::pair<std::int64_t, std::int64_t>> merged = spans;
    // A span still open at the end counts at its full cap and is clipped to last on the next line.
    if (openSince) merged.emplace_back(*openSince, *openSince + kFirstPaintMaxWindows - 1);
    for (auto& [first, end] : merged) end = std::min(end, last);
    std::sort(merged.begin(), merged.end());
    std::vector<std::pair<std::int64_t, std::int64_t>> paints;  // disjoint, in order
    for (const auto& span : merged) {
        // Drops spans left empty by the clipping.
        if (span.first > span.second) continue;
        // Overlapping or adjacent spans merge, so [2,5] and [6,8] become [2,8] and no window is
        // counted twice.
        if (!paints.empty() && span.first <= paints.back().second + 1)
            paints.back().second = std::max(paints.back().second, span.second);
        else
            paints.push_back(span);
    }

    Summary summary;
    for (const auto& [first, end] : paints) summary.firstPaint.windows += static_cast<std::size_t>(end - first + 1);
    // Every window from 0 to last that is in no paint span: with last 9 and a paint over [2,5],
    // first paint has 4 windows and the rest 6.
    summary.rest.windows = static_cast<std::size_t>(last + 1) - summary.firstPaint.windows;
    for (const auto& [window, bytes] : bytesByWindow) {
        const bool inPaint = std::any_of(paints.begin(), paints.end(), [window = window](const auto& span) {
            return window >= span.first && window <= span.second;
        });
        WindowStats& stats = inPaint ? summary.firstPaint : summary.rest;
        stats.worstWindowBytes = std::max(stats.worstWindowBytes, bytes);
        stats.bytes += bytes;
        const auto unchanged = unchangedByWindow.find(window);
        if (unchanged != unchangedByWindow.end()) stats.unchangedBytes += unchanged->second;
        // Only windows strictly over the budget count; a window at exactly the budget does not.
        if (bytes > kWireWindowBudget) ++stats.windowsOverBudget;
    }
    return summary;
}

// ---------------------------------------------------------------- full paints

bool PaintCoverage::Observe(std::span<const std::uint8_t> m) {
    // A note-on below 0x20 with any velocity byte, 0 included, marks that LED as written.
    if (m.size() == 3 && m[0] == 0x90 && m[1] < kStripLedCount && m[2] < 0x80) {
        stripLeds.set(m[1]);
    } else if (m.size() > kLcdHeader + 1 && m[0] == 0xF0 && m[1] == 0x00 && m[2] == 0x00 && m[3] == 0x66 &&
               m[4] == model && m[5] == 0x12 && m.back() == 0xF7) {
        // The characters lie between the header and the end byte; m[6] is the position of the
        // first one.
        const std::size_t characters = m.size() - kLcdHeader - 1;
        for (std::size_t i = 0; i < characters && m[6] + i < kLcdPositions; ++i) lcdColumns.set(m[6] + i);
    } else {
        return false;
    }
    // A full paint needs all 32 LEDs, plus the first six columns of each strip on both lines; the
    // separator columns (6, 13, ...) never matter.
    if (!stripLeds.all()) return false;
    for (int line = 0; line < 2; ++line)
        for (int strip = 0; strip < kStrips; ++strip)
            for (int column = 0; column < kCellWidth; ++column)
                if (!lcdColumns.test(static_cast<std::size_t>(line * kLcdColumns + strip * kStripColumns + column)))
                    return false;
    // Coverage starts over once a paint is reported, so the next full paint has to cover
    // everything again.
    Restart();
    return true;
}

void PaintCoverage::Restart() {
    lcdColumns.reset();
    stripLeds.reset();
}

// ---------------------------------------------------------------- one unit's cable

void WireMeter::Sent(double ms, std::span<const std::uint8_t> message, bool changed) {
    // Every message is counted, including those sent before the unit ever came online.
    bytes += message.size();
    ++messages;
    if (!changed) {
        unchangedBytes += message.size();
        ++unchangedMessages;
    }
    windows.Add(ms, message.size(), changed);
    if (coverage.Observe(message)) {
        ++fullPaints;
        awaitingPaint = false;
        windows.Painted(ms);
    }
}

void WireMeter::CameOnline(double ms) {
    // Repeated calls before a paint count as one coming online, but each one restarts the coverage
    // and the window span.
    if (!awaitingPaint) ++comingsOnline;
    awaitingPaint = true;
    coverage.Restart();
    windows.CameOnline(ms);
}

// ---------------------------------------------------------------- the report

UnitWireReport MakeUnitWireReport(std::size_t unit, std::string model, std::string port, const WireMeter& meter,
                                  double hostMs) {
    UnitWireReport report;
    report.unit = unit;
    report.model = std::move(model);
    report.port = std::move(port);
    report.bytes = meter.Bytes();
    report.messages = meter.Messages();
    // Summarising to the report's host time gives every unit at least the same range of windows.
    const WindowAccumulator::Summary windows = meter.Windows().Summarise(hostMs);
    report.firstPaint = windows.firstPaint;
    report.rest = windows.rest;
    report.fullPaints = meter.FullPaints();
    report.comingsOnline = meter.ComingsOnline();
    report.unchangedBytes = meter.UnchangedBytes();
    report.unchangedMessages = meter.UnchangedMessages();
    return report;
}

std::string WireReportText(const WireReport& report) {
    // The index of the window holding hostMs, plus one: 1000 ms with 100 ms windows gives 11
    // windows.
    const std::int64_t windows = WindowAccumulator::WindowOf(report.hostMs) + 1;
    std::string text = "wire report · " + report.script + " · " + Fixed(report.hostMs / 1000.0, 3) +
                       " s of host time · " + std::to_string(windows) + " windows of 100 ms · a MIDI cable carries " +
                       std::to_string(kWireWindowBudget) + " bytes a window\n\n";

    // Both columns widen to their longest entry so the rows line up under the header.
    std::size_t modelWidth = Width("model"), portWidth = Width("port");
    for (const UnitWireReport& unit : report.units) {
        modelWidth = std::max(modelWidth, Width(unit.model));
        portWidth = std::max(portWidth, Width(unit.port));
    }
    text += "unit  " + Left("model", modelWidth) + "  " + Left("port", portWidth) +
            "     bytes  messages   bytes/s  full paints   unchanged bytes  unchanged messages\n";
    for (const UnitWireReport& unit : report.units) {
        const std::optional<double> mean = MeanBytesPerSecond(unit.bytes, report.hostMs);
        text += Right(std::to_string(unit.unit), 4) + "  " + Left(unit.model, modelWidth) + "  " +
                Left(unit.port, portWidth) + Right(std::to_string(unit.bytes), 10) +
                Right(std::to_string(unit.messages), 10) + Right(mean ? Fixed(*mean, 1) : "-", 10) +
                Right(std::to_string(unit.fullPaints), 13) +
                Right(std::to_string(unit.unchangedBytes) + " (" + Fixed(UnchangedPercent(unit), 1) + " %)", 18) +
                Right(std::to_string(unit.unchangedMessages), 20) + "\n";
    }
    text += "\n      first paint after coming online                the rest of the run\n"
            "unit   windows    worst  over 312  unchanged          windows    worst  over 312  unchanged\n";
    // Same rule as UnchangedPercent, applied per group of windows; no bytes reads as 0 %.
    const auto share = [](const WindowStats& stats) {
        const double percent =
            stats.bytes == 0 ? 0.0 : 100.0 * static_cast<double>(stats.unchangedBytes) / static_cast<double>(stats.bytes);
        return Fixed(percent, 1) + " %";
    };
    for (const UnitWireReport& unit : report.units) {
        text += Right(std::to_string(unit.unit), 4) + Right(std::to_string(unit.firstPaint.windows), 10) +
                Right(std::to_string(unit.firstPaint.worstWindowBytes), 9) +
                Right(std::to_string(unit.firstPaint.windowsOverBudget), 10) + Right(share(unit.firstPaint), 11) +
                Right(std::to_string(unit.rest.windows), 17) + Right(std::to_string(unit.rest.worstWindowBytes), 9) +
                Right(std::to_string(unit.rest.windowsOverBudget), 10) + Right(share(unit.rest), 11) + "\n";
    }
    return text;
}

std::string WireReportJson(const WireReport& report) {
    // Only the text fields go through JsonString; numbers are written as they are.
    std::string json = "{\"run\":{\"script\":" + JsonString(report.script) + ",\"host_ms\":" +
                       Fixed(report.hostMs, 3) + ",\"window_ms\":100,\"window_budget_bytes\":" +
                       std::to_string(kWireWindowBudget) +
                       ",\"windows\":" + std::to_string(WindowAccumulator::WindowOf(report.hostMs) + 1) +
                       "},\"units\":[";
    for (std::size_t i = 0; i < report.units.size(); ++i) {
        const UnitWireReport& unit = report.units[i];
        const std::optional<double> mean = MeanBytesPerSecond(unit.bytes, report.hostMs);
        // A comma goes before every unit but the first, and each unit is on its own line.
        json += std::string(i == 0 ? "" : ",") + "\n  {\"unit\":" + std::to_string(unit.unit) +
                ",\"model\":" + JsonString(unit.model) + ",\"port\":" + JsonString(unit.port) +
                ",\"bytes\":" + std::to_string(unit.bytes) + ",\"messages\":" + std::to_string(unit.messages) +
                ",\"mean_bytes_per_s\":" + (mean ? Fixed(*mean, 1) : "null") +
                ",\"first_paint\":" + JsonWindows(unit.firstPaint) + ",\"rest\":" + JsonWindows(unit.rest) +
                ",\"full_paints\":" + std::to_string(unit.fullPaints) +
                ",\"comings_online\":" + std::to_string(unit.comingsOnline) +
                ",\"unchanged_bytes\":" + std::to_string(unit.unchangedBytes) +
                ",\"unchanged_messages\":" + std::to_string(unit.unchangedMessages) +
                ",\"unchanged_percent\":" + Fixed(UnchangedPercent(unit), 1) + "}";
    }
    return json + "\n]}\n";
}

} // namespace surfacesim
