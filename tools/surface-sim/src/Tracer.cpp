/*
 * Writes one timestamped line per MIDI message or note to a single stream, using a mutex so lines
 * from several threads do not interleave. Function hands out a callback bound to this tracer, so
 * the tracer has to outlive every unit that holds that callback.
 */
#include "surfacesim/Tracer.h"

#include <cstdio>

#include "mcu/Protocol.h"

namespace surfacesim {

namespace {

std::string TimeStamp(double milliseconds) {
    char text[32];
    // The fixed width of 12 keeps the timestamps in aligned columns.
    std::snprintf(text, sizeof text, "%12.3f ms", milliseconds);
    return text;
}

} // namespace

std::string TraceText(std::size_t unit, bool towardsUnit, const Bytes& message) {
    return "unit " + std::to_string(unit) + (towardsUnit ? " ← " : " → ") + mcu::Describe(towardsUnit, message) +
           "  [" + mcu::HexBytes(message) + "]";
}

Tracer::Tracer(std::ostream& out, std::function<double()> now) : out(out), now(std::move(now)) {}

void Tracer::Message(std::size_t unit, bool towardsUnit, const Bytes& message) {
    // The line is built, and the clock read, before the lock is taken; only the write is
    // serialised.
    const std::string line = TimeStamp(now()) + "  " + TraceText(unit, towardsUnit, message) + "\n";
    std::lock_guard<std::mutex> lock(mutex);
    out << line;
}

void Tracer::Note(const std::string& text) {
    const std::string line = "# " + TimeStamp(now()) + "  " + text + "\n";
    std::lock_guard<std::mutex> lock(mutex);
    out << line;
    // Notes are flushed at once, while message lines are left to the stream's buffering.
    out.flush();
}

TraceFunction Tracer::Function() {
    return [this](std::size_t unit, bool towardsUnit, const Bytes& message) { Message(unit, towardsUnit, message); };
}

} // namespace surfacesim
