// Every function the plug-in exports or publishes runs its body through GuardedCall, so that
// no C++ exception ever crosses the C boundary into the host.
#ifndef ORVEXSDK_GUARDEDCALL_H
#define ORVEXSDK_GUARDEDCALL_H

#include <exception>
#include <new>

#include "orvexsdk/OrvexTypes.h"

namespace orvexsdk {

// Answer for a failure inside the plug-in that has no code of its own: an error raised by the
// host's core library (its errors are exceptions), a failed allocation, any other exception.
// '!ERR' when read as four characters.
inline constexpr OrvexErr errInternalFailure = 0x21455252;

template <typename Body>
OrvexErr GuardedCall(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return errInternalFailure;
    }
}

} // namespace orvexsdk

#endif
