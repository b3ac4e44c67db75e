/*
 * Holds the simulator's records behind their own mutexes: MisuseLog collects misuse texts, and
 * CallLog keeps Call records under an optional cap, answers queries over them and decides injected
 * failures. Failures come in two forms that TakeFailure checks on every served operation: one call
 * number counted from the last FailCallNumber, and per-suite-and-op rules that repeat a set number
 * of times or until cleared.
 */
#include "hostsim/CallLog.h"

#include <algorithm>
#include <iterator>

#include "hostsim/Text.h"

namespace hostsim {

// A non-zero result replaces the out text: with args {"track=3"} the record reads
// suite.name(track=3) -> error followed by ErrText of the code.
std::string Call::ToString() const {
    std::string text = suite + "." + name + "(";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) text += ", ";
        text += args[i];
    }
    text += ")";
    if (result != errNone) {
        text += " -> error " + ErrText(result);
    } else if (!out.empty()) {
        text += " -> " + out;
    }
    return text;
}

std::string Call::Arg(std::string_view argName) const {
    for (const auto& arg : args) {
        const auto eq = arg.find('=');
        if (eq != std::string::npos && std::string_view(arg).substr(0, eq) == argName) return arg.substr(eq + 1);
    }
    return {};
}

void MisuseLog::Add(std::string text) {
    std::lock_guard lock(mutex);
    entries.push_back(std::move(text));
}

std::vector<std::string> MisuseLog::Entries() const {
    std::lock_guard lock(mutex);
    return entries;
}

void MisuseLog::Clear() {
    std::lock_guard lock(mutex);
    entries.clear();
}

// With a non-zero limit the oldest calls are dropped from the front and counted; limit 0 keeps
// all.
void CallLog::Record(Call call) {
    if (!recording) return;
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
    while (limit != 0 && calls.size() > limit) {
        calls.pop_front();
        ++dropped;
    }
}

// Trims at once: 10 stored calls and SetLimit(4) drop 6 and add 6 to Dropped().
void CallLog::SetLimit(std::size_t maxCalls) {
    std::lock_guard lock(mutex);
    limit = maxCalls;
    while (limit != 0 && calls.size() > limit) {
        calls.pop_front();
        ++dropped;
    }
}

std::size_t CallLog::Dropped() const {
    std::lock_guard lock(mutex);
    return dropped;
}

std::vector<Call> CallLog::Calls() const {
    std::lock_guard lock(mutex);
    return {calls.begin(), calls.end()};
}

std::vector<Call> CallLog::TakeCalls() {
    std::lock_guard lock(mutex);
    std::vector<Call> taken(std::make_move_iterator(calls.begin()), std::make_move_iterator(calls.end()));
    calls.clear();
    return taken;
}

void CallLog::Clear() {
    std::lock_guard lock(mutex);
    calls.clear();
}

std::size_t CallLog::CountCalls(std::string_view suite, int op) const {
    std::lock_guard lock(mutex);
    return static_cast<std::size_t>(
        std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.suite == suite && c.op == op; }));
}

std::vector<Call> CallLog::FindCalls(std::string_view suite, int op) const {
    std::lock_guard lock(mutex);
    std::vector<Call> found;
    for (const auto& c : calls) {
        if (c.suite == suite && c.op == op) found.push_back(c);
    }
    return found;
}

std::string CallLog::Text() const {
    std::lock_guard lock(mutex);
    std::string text;
    for (const auto& c : calls) text += c.ToString() + "\n";
    return text;
}

// errNone or times 0 removes the rule; a negative times never counts down to zero in TakeFailure,
// so that rule lasts until cleared.
void CallLog::FailOperation(std::string suite, int op, OrvexErr code, int times) {
    std::lock_guard lock(mutex);
    if (code == errNone || times == 0) {
        failures.erase(std::pair{suite, op});
        return;
    }
    failures[std::pair{std::move(suite), op}] = Failure{code, times};
}

void CallLog::ClearFailures() {
    std::lock_guard lock(mutex);
    failures.clear();
}

// n is counted from the next TakeFailure; n 0 never matches, since the pre-incremented counter is
// at least 1.
void CallLog::FailCallNumber(std::uint64_t n, OrvexErr code) {
    std::lock_guard lock(mutex);
    counted = 0;
    failNumber = n;
    failNumberCode = code;
}

std::uint64_t CallLog::CallsCounted() const {
    std::lock_guard lock(mutex);
    return counted;
}

// Runs once per served operation, and the call-number rule wins over a per-operation rule. A rule
// set with times 2 answers twice and is erased on the second.
OrvexErr CallLog::TakeFailure(std::string_view suite, int op) {
    std::lock_guard lock(mutex);
    if (++counted == failNumber) return failNumberCode;
    const auto it = failures.find(std::pair{std::string(suite), op});
    if (it == failures.end()) return errNone;
    const OrvexErr code = it->second.code;
    if (it->second.remaining > 0 && --it->second.remaining == 0) failures.erase(it);
    return code;
}

} // namespace hostsim
