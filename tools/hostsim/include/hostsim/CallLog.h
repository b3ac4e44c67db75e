// The record of every host operation a plug-in calls, and the failures a test asks the host
// to answer with. Thread-safe: MIDI input reaches the host on driver threads.
#ifndef HOSTSIM_CALLLOG_H
#define HOSTSIM_CALLLOG_H

#include <atomic>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "orvexsdk/OrvexTypes.h"

namespace hostsim {

// One call of a ControlSurfaceHost suite operation. `suite` is "host", "transport", "mixer"
// or "command"; `op` the 0-based place in that suite's table.
struct Call {
    std::string suite;
    int op = 0;
    std::string name;                 // "SetVolume"
    std::vector<std::string> args;    // "track=3", "dB=-6.5" (the suite handle is left out)
    std::string out;                  // out values on success: "-6.5", "\"Audio 1\""
    OrvexErr result = errNone;
    std::thread::id thread;

    // "mixer.SetVolume(track=3, dB=-6.5)", then " -> out" or " -> error 'Parm'".
    std::string ToString() const;
    // Value of the argument `name` ("3" for "track"), empty when there is none.
    std::string Arg(std::string_view name) const;
};

// Misuse of the host by the plug-in that a real host might survive silently: a dispose of an
// unknown string, an unbalanced release, an operation called with a wrong handle. Tests expect
// this to stay empty.
class MisuseLog {
public:
    void Add(std::string text);
    std::vector<std::string> Entries() const;
    void Clear();

private:
    mutable std::mutex mutex;
    std::vector<std::string> entries;
};

class CallLog {
public:
    void Record(Call call);

    std::vector<Call> Calls() const;
    std::vector<Call> TakeCalls();
    void Clear();
    std::size_t CountCalls(std::string_view suite, int op) const;
    std::vector<Call> FindCalls(std::string_view suite, int op) const;
    // Every call on its own line, for failure messages.
    std::string Text() const;
    // Keep at most `maxCalls` calls, dropping the oldest (0: keep all, the default). A long
    // simulator run that does not take its calls sets one.
    void SetLimit(std::size_t maxCalls);
    std::size_t Dropped() const;
    // Whether calls are recorded (the default). Off, the host still serves every operation,
    // injects failures and notes misuse, but keeps no record and formats no argument: a
    // benchmark's host then costs what the session's own work costs and allocates nothing.
    void SetRecording(bool on) { recording = on; }
    bool Recording() const { return recording; }

    // Make operation `op` of `suite` answer `code` without effect, `times` times (negative:
    // until cleared). A later injection for the same operation replaces the earlier one.
    void FailOperation(std::string suite, int op, OrvexErr code, int times = -1);
    void ClearFailures();
    // Failure by count: from now on every operation counts (from 1), and operation number `n`
    // answers `code` (0: none). CallsCounted() is how many were counted since.
    void FailCallNumber(std::uint64_t n, OrvexErr code);
    std::uint64_t CallsCounted() const;
    // The code to answer for this call, consuming one use; errNone when none is injected.
    OrvexErr TakeFailure(std::string_view suite, int op);

private:
    struct Failure {
        OrvexErr code = errNone;
        int remaining = -1;
    };
    mutable std::mutex mutex;
    std::deque<Call> calls;
    std::size_t limit = 0;
    std::size_t dropped = 0;
    std::atomic<bool> recording{true};
    std::map<std::pair<std::string, int>, Failure, std::less<>> failures;
    std::uint64_t counted = 0;
    std::uint64_t failNumber = 0;
    OrvexErr failNumberCode = errNone;
};

} // namespace hostsim

#endif
