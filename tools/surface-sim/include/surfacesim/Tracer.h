// The trace file: every MIDI message on every unit's cable, both directions, with the host
// time and its meaning, one line each:
//
//     1234.560 ms  unit 1 ← LCD line 0 col 7 'Vocals'  [F0 00 00 66 15 12 07 56 6F 63 61 6C 73 F7]
//     1240.000 ms  unit 0 → fader 3 touch  [90 6A 7F]
//   # 1240.000 ms  script.sim:12: touch 3
//
// "←" is plug-in to unit, "→" unit to plug-in; lines starting with "#" mark what the script
// or demo did next. Thread-safe: the plug-in sends from MIDI driver threads too.
#ifndef SURFACESIM_TRACER_H
#define SURFACESIM_TRACER_H

#include <cstddef>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>

#include "surfacesim/SimUnit.h"

namespace surfacesim {

class Tracer {
public:
    // `now` gives the host time in milliseconds.
    Tracer(std::ostream& out, std::function<double()> now);

    void Message(std::size_t unit, bool towardsUnit, const Bytes& message);
    void Note(const std::string& text);
    // A trace function for SimUnit that writes here.
    TraceFunction Function();

private:
    std::ostream& out;
    std::function<double()> now;
    std::mutex mutex;
};

// One trace line without its time, e.g. "unit 1 ← LCD line 0 col 7 'Vocals'  [F0 ...]".
std::string TraceText(std::size_t unit, bool towardsUnit, const Bytes& message);

} // namespace surfacesim

#endif
