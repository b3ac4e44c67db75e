/*
 * Keeps the UTF-16 strings made for a plug-in under numeric handles and serves the string suite's
 * make, read and dispose calls. One mutex guards the handle map, the made and disposed counters
 * and the failure settings. The Suite entry points check their arguments first and report misuse
 * to the shared MisuseLog. Only then do they take the lock and apply any failure set through
 * FailMakeAfter, FailMakeNumber or FailRead.
 */
#include "hostsim/StringStore.h"

#include <algorithm>
#include <cstdio>

#include "hostsim/Text.h"

namespace hostsim {
namespace {

// Handles are numbers, not addresses: a plug-in that dereferences one crashes at once instead
// of reading stale memory. The high tag keeps them apart from every heap address.
constexpr std::uintptr_t kFirstStringHandle = static_cast<std::uintptr_t>(0x5354000000000010ull);
// Text longer than this without a terminating zero is taken as a missing terminator.
constexpr std::size_t kMaxMakeLength = 1u << 20;

// Formats a handle with %p for misuse messages; 32 characters hold a 64-bit pointer with its
// prefix.
std::string HandleText(OrvexString string) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", static_cast<void*>(string));
    return text;
}

} // namespace

StringStore::StringStore(MisuseLog& misuseLog) : misuse(misuseLog), nextHandle(kFirstStringHandle) {}

// Caller must hold the mutex. Handles step by 0x10 and are never reused, even after Dispose, so
// the third string made gets the first handle plus 0x20.
OrvexString StringStore::NewHandleLocked(std::u16string text) {
    const std::uintptr_t handle = nextHandle;
    nextHandle += 0x10;
    strings.emplace(handle, std::move(text));
    ++made;
    return reinterpret_cast<OrvexString>(handle);
}

OrvexString StringStore::MakeString(std::u16string text) {
    std::lock_guard lock(mutex);
    return NewHandleLocked(std::move(text));
}

// Returns a copy, which stays valid after the handle is disposed.
std::optional<std::u16string> StringStore::Find(OrvexString string) const {
    std::lock_guard lock(mutex);
    const auto it = strings.find(reinterpret_cast<std::uintptr_t>(string));
    if (it == strings.end()) return std::nullopt;
    return it->second;
}

// Returns false for an unknown or already disposed handle; only successful erasures are counted as
// disposed.
bool StringStore::Dispose(OrvexString string) {
    std::lock_guard lock(mutex);
    if (strings.erase(reinterpret_cast<std::uintptr_t>(string)) == 0) return false;
    ++disposed;
    return true;
}

std::size_t StringStore::LiveStrings() const {
    std::lock_guard lock(mutex);
    return strings.size();
}

std::size_t StringStore::MadeCount() const {
    std::lock_guard lock(mutex);
    return made;
}

std::size_t StringStore::DisposedCount() const {
    std::lock_guard lock(mutex);
    return disposed;
}

// Lets `successes` more makes succeed, then fails every later make with code until ClearFailures.
// With 2, the third make and every one after it fail.
void StringStore::FailMakeAfter(std::size_t successes, OrvexErr code) {
    std::lock_guard lock(mutex);
    makeSuccessesLeft = successes;
    makeFailure = code;
}

// Restarts the count of makes that pass argument checks; only the call whose count equals n fails
// with code, e.g. n = 3 fails the third.
void StringStore::FailMakeNumber(std::uint64_t n, OrvexErr code) {
    std::lock_guard lock(mutex);
    makesCounted = 0;
    makeFailNumber = n;
    makeFailNumberCode = code;
}

std::uint64_t StringStore::MakesCounted() const {
    std::lock_guard lock(mutex);
    return makesCounted;
}

// A negative count fails every read until cleared, since the count is only decremented while
// positive; zero turns read failures off.
void StringStore::FailRead(OrvexErr code, int times) {
    std::lock_guard lock(mutex);
    readFailure = code;
    readFailuresLeft = times;
}

void StringStore::ClearFailures() {
    std::lock_guard lock(mutex);
    makeSuccessesLeft.reset();
    makeFailure = errNone;
    readFailure = errNone;
    readFailuresLeft = 0;
}

// A null address is misuse, but a null handle is accepted like free(NULL). Success clears the
// caller's variable, so disposing through it again is a harmless no-op.
OrvexErr StringStore::SuiteDispose(OrvexString* string) {
    if (string == nullptr) {
        misuse.Add("StringSuite.DisposeString with a null address");
        return errBadParameter;
    }
    if (*string == nullptr) return errNone; // nothing to dispose, like free(NULL)
    if (!Dispose(*string)) {
        misuse.Add("StringSuite.DisposeString of unknown or already disposed string " + HandleText(*string));
        return errBadParameter;
    }
    *string = nullptr;
    return errNone;
}

OrvexErr StringStore::SuiteMake(const OrvexChar16* text, OrvexString* outString) {
    if (text == nullptr || outString == nullptr) {
        misuse.Add("StringSuite.NewStringFromUTF16 with a null argument");
        return errBadParameter;
    }
    // The scan stops at the cap, so text with kMaxMakeLength or more characters before its zero is
    // also rejected.
    std::size_t length = 0;
    while (length < kMaxMakeLength && text[length] != 0) ++length;
    if (length == kMaxMakeLength) {
        misuse.Add("StringSuite.NewStringFromUTF16 with text that has no terminating zero");
        return errBadParameter;
    }
    std::lock_guard lock(mutex);
    // This counts every make that passed the checks, including those FailMakeAfter then fails; the
    // FailMakeNumber trigger is checked first.
    if (++makesCounted == makeFailNumber) return makeFailNumberCode;
    if (makeSuccessesLeft) {
        // Zero remaining fails without consuming anything, so the failure repeats.
        if (*makeSuccessesLeft == 0) return makeFailure;
        --*makeSuccessesLeft;
    }
    *outString = NewHandleLocked(std::u16string(text, length));
    return errNone;
}

// ioLength carries the buffer room in characters in, the text length out. For a 5-character text,
// room 3 gives errStringBufferTooSmall with ioLength 5, room 5 copies without a terminator, and
// room 6 also writes a zero at index 5.
OrvexErr StringStore::SuiteRead(OrvexString* string, OrvexChar16* buffer, std::uint32_t* ioLength) {
    if (string == nullptr || *string == nullptr || ioLength == nullptr) {
        misuse.Add("StringSuite.GetUTF16 with a null argument");
        return errBadParameter;
    }
    std::lock_guard lock(mutex);
    // Injected read failures come before the lookup, so they apply even to unknown handles.
    if (readFailuresLeft != 0 && readFailure != errNone) {
        if (readFailuresLeft > 0) --readFailuresLeft;
        return readFailure;
    }
    const auto it = strings.find(reinterpret_cast<std::uintptr_t>(*string));
    if (it == strings.end()) {
        misuse.Add("StringSuite.GetUTF16 of unknown or disposed string " + HandleText(*string));
        return errBadParameter;
    }
    const std::u16string& text = it->second;
    const auto needed = static_cast<std::uint32_t>(text.size());
    const std::uint32_t room = *ioLength;
    if (room < needed) {
        *ioLength = needed;
        return errStringBufferTooSmall;
    }
    if (buffer == nullptr) {
        // Room 0 passes the size check only when the text is empty.
        if (room == 0) { // an empty text fits in no buffer at all
            *ioLength = 0;
            return errNone;
        }
        misuse.Add("StringSuite.GetUTF16 with a null buffer of non-zero size");
        return errBadParameter;
    }
    std::copy(text.begin(), text.end(), buffer);
    if (room > needed) buffer[needed] = 0;
    *ioLength = needed;
    return errNone;
}

} // namespace hostsim
