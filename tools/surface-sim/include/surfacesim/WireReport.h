// The wire report: what went over the MIDI cable to each unit during a run. A DIN MIDI cable
// carries 31,250 baud, ten bits a byte: 3,125 bytes/s, 312 bytes in 100 ms. The report adds
// up the bytes the plug-in sent each unit in consecutive 100 ms windows of host time, tells
// the windows of a unit's first paint after it comes online from the rest, counts full
// paints, and counts the messages that changed nothing on the unit (the emulator decides).
//
// Everything goes by host time, so a run reports the same figures every time. The simulator
// hands a burst of messages over at one instant; a real cable would need bytes / 3,125 s
// for it, which is what the per-window budget shows.
#ifndef SURFACESIM_WIREREPORT_H
#define SURFACESIM_WIREREPORT_H

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace surfacesim {

inline constexpr double kWireWindowMs = 100.0;
// Bytes a DIN MIDI cable carries in one window: 3,125 bytes/s for 100 ms, whole bytes.
inline constexpr std::size_t kWireWindowBudget = 312;
// A first paint that has not completed this many windows after the unit came online ends
// there; what follows counts with the rest.
inline constexpr std::int64_t kFirstPaintMaxWindows = 10;

struct WindowStats {
    std::size_t windows = 0;          // windows of this kind, empty ones included
    std::size_t worstWindowBytes = 0; // the most bytes in one of them
    std::size_t windowsOverBudget = 0;  // how many carried more than kWireWindowBudget
    std::size_t bytes = 0;            // sent in them
    std::size_t unchangedBytes = 0;   // of which changed nothing on the unit
    bool operator==(const WindowStats&) const = default;
};

// Host time cut into consecutive windows [100 k, 100 k + 100) ms from host time 0, and the
// bytes sent in each. A first paint spans the windows from the one in which the unit came
// online (CameOnline) to the one in which it had been sent a full paint (Painted), at most
// kFirstPaintMaxWindows; a unit that comes online again before that starts a new span.
class WindowAccumulator {
public:
    void Add(double ms, std::size_t bytes, bool changed = true);
    void CameOnline(double ms);
    void Painted(double ms);

    struct Summary {
        WindowStats firstPaint;
        WindowStats rest;
    };
    // The run's windows run from 0 to the one holding `endMs` (the last may be partial).
    Summary Summarise(double endMs) const;

    static std::int64_t WindowOf(double ms);

private:
    void Close(std::int64_t lastWindow);

    std::map<std::int64_t, std::size_t> bytesByWindow;  // windows with bytes only
    std::map<std::int64_t, std::size_t> unchangedByWindow;
    std::vector<std::pair<std::int64_t, std::int64_t>> spans;  // first paints, windows first..last
    std::optional<std::int64_t> openSince;  // a first paint waiting for its full paint
};

// Which strip cells and strip LEDs a unit was written since its last full paint. A full
// paint is every strip's cell on both LCD lines (the six columns 7c..7c+5 of strip c) and
// every strip's rec, solo, mute and select LED (notes 0x00..0x1F) written, whatever the
// values. Faders and rings are left out: they are sent when they move, not to repaint.
class PaintCoverage {
public:
    explicit PaintCoverage(std::uint8_t model) : model(model) {}
    // Takes one message to the unit; true when it completes a full paint (and coverage
    // starts afresh). Only what the unit reads as an LCD write or an LED counts.
    bool Observe(std::span<const std::uint8_t> message);
    void Restart();

private:
    std::uint8_t model;
    std::bitset<112> lcdColumns;  // both lines, position 0x00..0x6F
    std::bitset<32> stripLeds;
};

// One unit's cable, as the messages go by.
class WireMeter {
public:
    explicit WireMeter(std::uint8_t model) : coverage(model) {}
    // A message from the plug-in to the unit at host time `ms`; `changed`: the unit says it
    // changed something (mcu::Unit::LastReceiveChanged).
    void Sent(double ms, std::span<const std::uint8_t> message, bool changed);
    // The unit came online: a first paint starts, and so does the coverage of a full paint.
    void CameOnline(double ms);

    std::size_t Bytes() const { return bytes; }
    std::size_t Messages() const { return messages; }
    std::size_t UnchangedBytes() const { return unchangedBytes; }
    std::size_t UnchangedMessages() const { return unchangedMessages; }
    std::size_t FullPaints() const { return fullPaints; }
    std::size_t ComingsOnline() const { return comingsOnline; }
    const WindowAccumulator& Windows() const { return windows; }

private:
    std::size_t bytes = 0;
    std::size_t messages = 0;
    std::size_t unchangedBytes = 0;
    std::size_t unchangedMessages = 0;
    std::size_t fullPaints = 0;
    // Comings online, each counted once: coming online again before the paint it waits for
    // (the surface starting and the unit announcing itself at once) is the same one.
    std::size_t comingsOnline = 0;
    bool awaitingPaint = false;
    WindowAccumulator windows;
    PaintCoverage coverage;
};

struct UnitWireReport {
    std::size_t unit = 0;
    std::string model;  // "Mackie Control"
    std::string port;   // the name of the unit's output device ("MCU Pro"), UTF-8
    std::size_t bytes = 0;
    std::size_t messages = 0;
    WindowStats firstPaint;
    WindowStats rest;
    std::size_t fullPaints = 0;
    std::size_t comingsOnline = 0;
    std::size_t unchangedBytes = 0;
    std::size_t unchangedMessages = 0;
};

struct WireReport {
    std::string script;  // the script's name, "demo.sim"
    double hostMs = 0.0; // host time from the start to the end of the run
    std::vector<UnitWireReport> units;
};

UnitWireReport MakeUnitWireReport(std::size_t unit, std::string model, std::string port, const WireMeter& meter,
                                  double hostMs);
// The readable table, lines ending in '\n'.
std::string WireReportText(const WireReport& report);
// The same figures as one JSON object (keys in tools/surface-sim/README.md), with '\n' at
// the end.
std::string WireReportJson(const WireReport& report);

} // namespace surfacesim

#endif
