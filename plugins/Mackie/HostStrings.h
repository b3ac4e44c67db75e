// Moving text between our UTF-16 strings and the host's String suite.
#ifndef MACKIE_HOSTSTRINGS_H
#define MACKIE_HOSTSTRINGS_H

#include <string>

#include "orvexsdk/StringSuite.h"

namespace mackiecontroller {

// A host string made or received by the plug-in, disposed when the holder goes.
class ScopedHostString {
public:
    explicit ScopedHostString(const OrvexStringSuite1* suite) : suite(suite) {}
    ~ScopedHostString() { Dispose(); }
    ScopedHostString(const ScopedHostString&) = delete;
    ScopedHostString& operator=(const ScopedHostString&) = delete;

    OrvexString* Address() { return &string; }
    OrvexString Get() const { return string; }
    void Dispose();

private:
    const OrvexStringSuite1* suite;
    OrvexString string = nullptr;
};

// String suite op 3. A missing suite answers errBadParameter.
OrvexErr MakeHostString(const OrvexStringSuite1* suite, const std::u16string& text, OrvexString* outString);

// Two-step read (op 4 with no room, then with the length the host asked for). The text ends
// at its first zero. Any failure, or a host that misreports the length, gives empty text.
std::u16string ReadHostString(const OrvexStringSuite1* suite, OrvexString* string);

// The same read for settings text: the whole buffer is the text, and a failure is answered
// with the String suite's code (outText untouched).
OrvexErr ReadWholeHostString(const OrvexStringSuite1* suite, OrvexString* string, std::u16string& outText);

// Host text for the units: printable ASCII (0x20 to 0x7E) passes as that byte, any other code
// unit is "_".
std::string ToUnitText(const std::u16string& text);

} // namespace mackiecontroller

#endif
