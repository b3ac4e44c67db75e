// The wire report: 100 ms windows and first paints, full paints, and a run's figures in
// both forms, checked against the trace of the same run.
#include <cstdio>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <algorithm>
#include <iterator>
#include <regex>
#include <sstream>

#include "SimTestSupport.h"
#include "surfacesim/WireReport.h"

namespace {

using boost::property_tree::ptree;
using surfacesim::PaintCoverage;
using surfacesim::WindowAccumulator;
using surfacesim::WindowStats;
using simtest::RunMain;
using simtest::ScratchFile;

std::string Describe(const WindowStats& s) {
    return std::to_string(s.windows) + " windows, worst " + std::to_string(s.worstWindowBytes) + " bytes, " +
           std::to_string(s.windowsOverBudget) + " over 312, " + std::to_string(s.bytes) + " bytes of which " +
           std::to_string(s.unchangedBytes) + " changed nothing";
}

// ---------------------------------------------------------------- windows

struct Event {
    enum Kind { Bytes, Online, Painted, Unchanged } kind;   // Unchanged: bytes that changed nothing
    double ms;
    std::size_t bytes = 0;
};

struct WindowCase {
    const char* name;
    std::vector<Event> events;
    double endMs;
    WindowStats firstPaint;
    WindowStats rest;
};

class Windows : public testing::TestWithParam<WindowCase> {};

TEST_P(Windows, AddUpEachHundredMillisecondsAndTellTheFirstPaintFromTheRest) {
    const WindowCase& c = GetParam();
    WindowAccumulator windows;
    for (const Event& e : c.events) {
        if (e.kind == Event::Bytes || e.kind == Event::Unchanged) windows.Add(e.ms, e.bytes, e.kind == Event::Bytes);
        if (e.kind == Event::Online) windows.CameOnline(e.ms);
        if (e.kind == Event::Painted) windows.Painted(e.ms);
    }
    const WindowAccumulator::Summary summary = windows.Summarise(c.endMs);
    EXPECT_EQ(summary.firstPaint, c.firstPaint) << "first paint: " << Describe(summary.firstPaint);
    EXPECT_EQ(summary.rest, c.rest) << "rest: " << Describe(summary.rest);
}

std::vector<Event> EveryWindow(double fromMs, int count, std::size_t bytes) {
    std::vector<Event> events;
    for (int i = 0; i < count; ++i) events.push_back({Event::Bytes, fromMs + 100.0 * i, bytes});
    return events;
}

std::vector<Event> Join(std::vector<Event> a, const std::vector<Event>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Timelines, Windows,
    testing::Values(
        // 100 + 212 = 312 fits; 313 from 100.0 ms on is the next window's and is over.
        WindowCase{"BytesCountInTheWindowOfTheirHostTime",
                   {{Event::Bytes, 0.0, 100}, {Event::Bytes, 99.999, 212}, {Event::Bytes, 100.0, 313}},
                   250.0, {}, {3, 313, 1, 625, 0}},
        WindowCase{"EmptyWindowsUpToTheEndCount", {{Event::Bytes, 50.0, 10}}, 1000.0, {}, {11, 10, 0, 10, 0}},
        WindowCase{"APaintSentAtOnceIsTheWindowOfComingOnline",
                   {{Event::Online, 20.0}, {Event::Bytes, 20.0, 5000}, {Event::Painted, 20.0},
                    {Event::Bytes, 60.0, 400}, {Event::Bytes, 150.0, 400}},
                   299.0, {1, 5400, 1, 5400, 0}, {2, 400, 1, 400, 0}},
        WindowCase{"APaintSpreadOverWindowsKeepsThemAll",
                   Join(Join({{Event::Online, 250.0}}, EveryWindow(250.0, 3, 300)),
                        {{Event::Painted, 450.0}, {Event::Bytes, 550.0, 313}}),
                   600.0, {3, 300, 0, 900, 0}, {4, 313, 1, 313, 0}},
        WindowCase{"APaintThatNeverCompletesEndsAfterTenWindows", Join({{Event::Online, 0.0}}, EveryWindow(0.0, 16, 400)),
                   1500.0, {10, 400, 10, 4000, 0}, {6, 400, 6, 2400, 0}},
        WindowCase{"ComingOnlineAgainStartsAnotherFirstPaint",
                   {{Event::Online, 0.0}, {Event::Painted, 0.0}, {Event::Bytes, 500.0, 600}, {Event::Online, 1000.0},
                    {Event::Bytes, 1000.0, 500}, {Event::Painted, 1050.0}},
                   1999.0, {2, 500, 1, 500, 0}, {18, 600, 1, 600, 0}},
        WindowCase{"APaintWithoutComingOnlineIsNoFirstPaint", {{Event::Bytes, 0.0, 400}, {Event::Painted, 0.0}}, 0.0, {},
                   {1, 400, 1, 400, 0}},
        WindowCase{"BytesThatChangedNothingCountInThePartTheyWereSentIn",
                   {{Event::Online, 0.0}, {Event::Unchanged, 0.0, 200}, {Event::Bytes, 0.0, 100}, {Event::Painted, 50.0},
                    {Event::Unchanged, 250.0, 30}, {Event::Bytes, 300.0, 10}},
                   399.0, {1, 300, 0, 300, 200}, {3, 30, 0, 40, 30}}),
    [](const testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- full paints

std::vector<std::uint8_t> Lcd(std::uint8_t model, std::uint8_t position, const std::string& text) {
    std::vector<std::uint8_t> m{0xF0, 0x00, 0x00, 0x66, model, 0x12, position};
    for (char c : text) m.push_back(static_cast<std::uint8_t>(c));
    m.push_back(0xF7);
    return m;
}

TEST(FullPaint, IsEveryStripCellOnBothLinesAndEveryStripLedWritten) {
    PaintCoverage coverage(0x15);
    // Strip LEDs: rec 00..07, solo 08..0F, mute 10..17, select 18..1F; the last one written
    // completes a paint when the glass is done already.
    const auto leds = [&coverage] {
        std::string completedBy;
        for (std::uint8_t note = 0; note < 0x20; ++note)
            if (coverage.Observe(std::vector<std::uint8_t>{0x90, note, 0x00})) completedBy += std::to_string(note) + " ";
        return completedBy;
    };
    EXPECT_EQ("", leds());
    EXPECT_FALSE(coverage.Observe(Lcd(0x15, 0x00, std::string(56, ' '))));
    // Writes addressed to another model are not written on this unit.
    for (std::uint8_t strip = 0; strip < 8; ++strip) EXPECT_FALSE(coverage.Observe(Lcd(0x14, 0x38 + 7 * strip, "Cell  ")));
    // Six characters a strip do it; the column between the strips does not matter.
    for (std::uint8_t strip = 0; strip < 8; ++strip)
        EXPECT_EQ(strip == 7, coverage.Observe(Lcd(0x15, 0x38 + 7 * strip, "Cell  "))) << "strip " << int(strip);
    // Coverage starts afresh after a full paint: one write of both lines, then every LED.
    EXPECT_FALSE(coverage.Observe(Lcd(0x15, 0x00, std::string(112, ' '))));
    EXPECT_EQ("31 ", leds());
}

// A unit coming online again while it still waits for its paint (the surface starts and the
// unit announces itself at once) comes online once; after the paint, again.
TEST(FullPaint, ComingOnlineCountsOncePerPaintItWaitsFor) {
    surfacesim::WireMeter meter(0x14);
    const auto paint = [&meter](double ms) {
        meter.Sent(ms, Lcd(0x14, 0x00, std::string(112, ' ')), true);
        for (std::uint8_t note = 0; note < 0x20; ++note) meter.Sent(ms, std::vector<std::uint8_t>{0x90, note, 0x00}, true);
    };
    meter.CameOnline(0.0);
    meter.CameOnline(0.0);
    paint(10.0);
    EXPECT_EQ(1u, meter.ComingsOnline());
    EXPECT_EQ(1u, meter.FullPaints());
    meter.CameOnline(500.0);
    paint(510.0);
    paint(900.0);   // a paint nobody waited for
    EXPECT_EQ(2u, meter.ComingsOnline());
    EXPECT_EQ(3u, meter.FullPaints());
}

// ---------------------------------------------------------------- a run's report

ptree ReadJson(const std::string& path) {
    ptree json;
    boost::property_tree::read_json(path, json);  // throws on text that is not JSON
    return json;
}

ptree UnitOf(const ptree& json, std::size_t index) {
    auto it = json.get_child("units").begin();
    std::advance(it, static_cast<std::ptrdiff_t>(index));
    return it->second;
}

// Bytes and messages the trace shows going to a unit.
std::pair<std::size_t, std::size_t> TracedToUnit(const std::string& trace, std::size_t unit) {
    std::size_t bytes = 0, messages = 0;
    std::istringstream lines(trace);
    const std::string marker = "unit " + std::to_string(unit) + " ← ";
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#' || line.find(marker) == std::string::npos) continue;
        const std::string hex = line.substr(line.rfind('[') + 1);
        bytes += static_cast<std::size_t>(std::count(hex.begin(), hex.end(), ' ')) + 1;
        ++messages;
    }
    return {bytes, messages};
}

// The blank-separated words of the text table's row for a unit, in each of its two tables.
std::vector<std::vector<std::string>> TextRows(const std::string& text, std::size_t unit) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    const std::regex row("^ *" + std::to_string(unit) + "  .*");
    for (std::string line; std::getline(lines, line);) {
        if (!std::regex_match(line, row)) continue;
        std::istringstream words(line);
        rows.emplace_back(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
    }
    return rows;
}

const char* const kQuietStart = "chain mcu\nsession empty\ntrack \"Kick\"\n";

TEST(RunReport, CountsEveryByteSentAndTheMessagesThatChangedNothing) {
    // The same session three times: quiet; with one fader move and Play lit; and with the
    // host saying Play a second time.
    const std::string moves = "wait 500\nhost volume 1 -10\nwait 100\nhost play\n";
    const std::string quietJson = ScratchFile("quiet.json", ""), onceJson = ScratchFile("once.json", ""),
                      json = ScratchFile("twice.json", ""), trace = ScratchFile("twice.trace", "");
    ASSERT_EQ(0, RunMain({"run", ScratchFile("quiet.sim", std::string(kQuietStart) + "wait 600\n"), "--wire-report-json",
                          quietJson})
                     .code);
    ASSERT_EQ(0, RunMain({"run", ScratchFile("once.sim", kQuietStart + moves), "--wire-report=" + onceJson}).code);
    const std::string table = ScratchFile("twice.txt", "");
    const simtest::Result result = RunMain({"run", ScratchFile("twice.sim", kQuietStart + moves + "host play\n"),
                                            "--wire-report", "--wire-report-json", json, "--wire-report=" + table,
                                            "--trace", trace});
    ASSERT_EQ(0, result.code) << result.err;
    const ptree quiet = UnitOf(ReadJson(quietJson), 0);
    const ptree once = UnitOf(ReadJson(onceJson), 0);
    const ptree twice = UnitOf(ReadJson(json), 0);
    const auto number = [](const ptree& unit, const char* key) { return unit.get<long>(key); };

    // Every message of the trace, the plug-in's goodbye at the end included.
    const auto [tracedBytes, tracedMessages] = TracedToUnit(simtest::ReadFile(trace), 0);
    EXPECT_EQ(tracedBytes, twice.get<std::size_t>("bytes"));
    EXPECT_EQ(tracedMessages, twice.get<std::size_t>("messages"));
    EXPECT_EQ("600.000", ReadJson(json).get<std::string>("run.host_ms"));
    EXPECT_EQ("Mackie Control", twice.get<std::string>("model"));
    EXPECT_EQ("MCU Pro", twice.get<std::string>("port"));

    // The motor message E0 lsb msb, Play on, and the goodbye's Play off: 9 bytes, each of which
    // changes the unit (the goodbye darkens only what is lit).
    EXPECT_EQ(number(quiet, "bytes") + 9, number(once, "bytes"));
    EXPECT_EQ(number(quiet, "messages") + 3, number(once, "messages"));
    EXPECT_EQ(number(quiet, "unchanged_bytes"), number(once, "unchanged_bytes"));
    EXPECT_EQ(number(quiet, "unchanged_messages"), number(once, "unchanged_messages"));
    // Play on again is not sent: the unit shows it already.
    EXPECT_EQ(number(once, "bytes"), number(twice, "bytes"));
    EXPECT_EQ(number(once, "unchanged_bytes"), number(twice, "unchanged_bytes"));
    EXPECT_EQ(number(once, "unchanged_messages"), number(twice, "unchanged_messages"));

    // The table before the run's result line, which comes last, carries the same figures.
    const std::size_t okLine = result.out.find("twice.sim: ok (");
    const std::size_t tableLine = result.out.find("wire report · ");
    ASSERT_NE(std::string::npos, okLine) << result.out;
    ASSERT_LT(tableLine, okLine) << result.out;
    const std::string text = result.out.substr(tableLine, okLine - tableLine);
    const std::vector<std::vector<std::string>> rows = TextRows(text, 0);
    ASSERT_EQ(2u, rows.size()) << text;
    const std::vector<std::string>& totals = rows[0];
    const std::size_t n = totals.size();
    ASSERT_GE(n, 10u) << text;
    EXPECT_EQ(twice.get<std::string>("bytes"), totals[n - 8]) << text;
    EXPECT_EQ(twice.get<std::string>("messages"), totals[n - 7]) << text;
    EXPECT_EQ(twice.get<std::string>("mean_bytes_per_s"), totals[n - 6]) << text;
    EXPECT_EQ(twice.get<std::string>("full_paints"), totals[n - 5]) << text;
    EXPECT_EQ(twice.get<std::string>("unchanged_bytes"), totals[n - 4]) << text;
    EXPECT_EQ("(" + twice.get<std::string>("unchanged_percent"), totals[n - 3]) << text;
    EXPECT_EQ(twice.get<std::string>("unchanged_messages"), totals[n - 1]) << text;
    // For the first paints and for the rest: windows, worst, over 312, and the share of the
    // bytes that changed nothing.
    const auto share = [&twice](const std::string& part) {
        const double bytes = twice.get<double>(part + ".bytes");
        const double unchanged = twice.get<double>(part + ".unchanged_bytes");
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", bytes == 0.0 ? 0.0 : 100.0 * unchanged / bytes);
        return std::string(text);
    };
    const std::vector<std::string> windows = {"0",
                                              twice.get<std::string>("first_paint.windows"),
                                              twice.get<std::string>("first_paint.worst_window_bytes"),
                                              twice.get<std::string>("first_paint.windows_over_312"),
                                              share("first_paint"),
                                              "%",
                                              twice.get<std::string>("rest.windows"),
                                              twice.get<std::string>("rest.worst_window_bytes"),
                                              twice.get<std::string>("rest.windows_over_312"),
                                              share("rest"),
                                              "%"};
    EXPECT_EQ(windows, rows[1]) << text;
    EXPECT_EQ("6", windows[6]) << "600 ms: windows 0..6, the first one the first paint";
    EXPECT_EQ(twice.get<long>("bytes"), twice.get<long>("first_paint.bytes") + twice.get<long>("rest.bytes"));
    EXPECT_EQ(twice.get<long>("unchanged_bytes"),
              twice.get<long>("first_paint.unchanged_bytes") + twice.get<long>("rest.unchanged_bytes"));
    // The table written into a file is the one printed.
    const std::string written = simtest::ReadFile(table);
    EXPECT_FALSE(written.empty());
    EXPECT_NE(std::string::npos, text.find(written)) << written;
}

// Each way a unit comes online starts a first paint: the start, plugging it back in, the
// host resuming the surface, and the unit announcing itself.
TEST(RunReport, HasAFirstPaintForEachTimeAUnitComesOnline) {
    const std::string json = ScratchFile("online.json", "");
    const simtest::Result result = RunMain(
        {"run",
         ScratchFile("online.sim", "wait 300\nunplug unit 1\nwait 300\nplug unit 1\nwait 300\nsuspend\nwait 300\n"
                                   "resume\nwait 300\nconnect unit 1\nwait 300\n"),
         "--wire-report-json", json});
    ASSERT_EQ(0, result.code) << result.err;
    const ptree report = ReadJson(json);
    EXPECT_EQ(2u, UnitOf(report, 0).get<std::size_t>("first_paint.windows")) << "start, resume";
    EXPECT_EQ(4u, UnitOf(report, 1).get<std::size_t>("first_paint.windows")) << "start, plug, resume, connect";
    for (std::size_t unit : {0u, 1u}) {
        EXPECT_EQ(UnitOf(report, unit).get<std::size_t>("first_paint.windows"),
                  UnitOf(report, unit).get<std::size_t>("first_paint.windows_over_312"))
            << "each first paint is a whole surface at once, unit " << unit;
        EXPECT_EQ(19u, UnitOf(report, unit).get<std::size_t>("first_paint.windows") +
                           UnitOf(report, unit).get<std::size_t>("rest.windows"));
    }
}

} // namespace
