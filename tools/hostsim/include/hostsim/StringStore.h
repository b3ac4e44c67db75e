// The strings behind "ORVEXSDK StringSuite" version 1.
//
// Length convention of the read operation (op 4): a length is the number of UTF-16 code units
// of the text and never counts a terminating zero. A read whose buffer holds exactly that many
// units succeeds; when the buffer has room for one more unit a zero is written after the text
// as a courtesy, never beyond the given size. A buffer shorter than the text gets
// errStringBufferTooSmall with the needed length and nothing copied.
#ifndef HOSTSIM_STRINGSTORE_H
#define HOSTSIM_STRINGSTORE_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "hostsim/CallLog.h"
#include "orvexsdk/StringSuite.h"

namespace hostsim {

class StringStore {
public:
    explicit StringStore(MisuseLog& misuse);
    StringStore(const StringStore&) = delete;
    StringStore& operator=(const StringStore&) = delete;

    // Helpers for tests and the host itself; they bypass failure injection and are not
    // counted as plug-in calls.
    OrvexString MakeString(std::u16string text);
    // Text of a live string; std::nullopt for an unknown handle.
    std::optional<std::u16string> Find(OrvexString string) const;
    // True when the handle was live.
    bool Dispose(OrvexString string);
    std::size_t LiveStrings() const;
    // Total made and disposed since construction (helpers included).
    std::size_t MadeCount() const;
    std::size_t DisposedCount() const;

    // After `successes` more successful makes through the suite, op 3 answers `code` (until
    // cleared). FailRead makes op 4 answer `code` `times` times (negative: until cleared).
    void FailMakeAfter(std::size_t successes, OrvexErr code);
    void FailRead(OrvexErr code, int times = -1);
    // Failure by count: from now on every make through the suite counts (from 1), and make
    // number `n` answers `code` (0: none). MakesCounted() is how many were counted since.
    void FailMakeNumber(std::uint64_t n, OrvexErr code);
    std::uint64_t MakesCounted() const;
    void ClearFailures();

    // The suite operations themselves (what the C table calls).
    OrvexErr SuiteDispose(OrvexString* string);
    OrvexErr SuiteMake(const OrvexChar16* text, OrvexString* outString);
    OrvexErr SuiteRead(OrvexString* string, OrvexChar16* buffer, std::uint32_t* ioLength);

private:
    OrvexString NewHandleLocked(std::u16string text);

    MisuseLog& misuse;
    mutable std::mutex mutex;
    std::map<std::uintptr_t, std::u16string> strings;
    std::uintptr_t nextHandle;
    std::size_t made = 0;
    std::size_t disposed = 0;
    std::optional<std::size_t> makeSuccessesLeft;
    OrvexErr makeFailure = errNone;
    std::uint64_t makesCounted = 0;
    std::uint64_t makeFailNumber = 0;
    OrvexErr makeFailNumberCode = errNone;
    OrvexErr readFailure = errNone;
    int readFailuresLeft = 0;
};

} // namespace hostsim

#endif
