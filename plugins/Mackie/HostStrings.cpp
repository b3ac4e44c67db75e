#include "HostStrings.h"

#include <vector>

namespace mackiecontroller {
namespace {

// No text the surface reads is anywhere near this long; a host answering more is broken and
// gets nothing rather than a giant allocation.
constexpr std::uint32_t kMaxHostStringUnits = 64u * 1024u * 1024u;

} // namespace

void ScopedHostString::Dispose() {
    if (string != nullptr && suite != nullptr && suite->DisposeString != nullptr) suite->DisposeString(&string);
    string = nullptr;
}

OrvexErr MakeHostString(const OrvexStringSuite1* suite, const std::u16string& text, OrvexString* outString) {
    if (suite == nullptr || suite->NewStringFromUTF16 == nullptr || outString == nullptr) return errBadParameter;
    return suite->NewStringFromUTF16(text.c_str(), outString);
}

OrvexErr ReadWholeHostString(const OrvexStringSuite1* suite, OrvexString* string, std::u16string& outText) {
    if (string == nullptr || *string == nullptr || suite == nullptr || suite->GetUTF16 == nullptr)
        return errBadParameter;
    std::uint32_t length = 0;
    OrvexErr err = suite->GetUTF16(string, nullptr, &length);
    if (err == errNone) {
        outText.clear();
        return errNone;
    }
    if (err != errStringBufferTooSmall) return err;
    if (length > kMaxHostStringUnits) return errBadParameter;
    std::u16string buffer(length, u'\0');
    std::uint32_t got = length;
    err = suite->GetUTF16(string, buffer.data(), &got);
    if (err != errNone) return err;
    outText = std::move(buffer);
    return errNone;
}

std::u16string ReadHostString(const OrvexStringSuite1* suite, OrvexString* string) {
    if (string == nullptr || *string == nullptr || suite == nullptr || suite->GetUTF16 == nullptr) return {};
    std::uint32_t length = 0;
    if (suite->GetUTF16(string, nullptr, &length) != errStringBufferTooSmall) return {};
    if (length == 0 || length > kMaxHostStringUnits) return {};
    std::u16string buffer(length, u'\0');
    std::uint32_t got = length;
    if (suite->GetUTF16(string, buffer.data(), &got) != errNone) return {};
    const std::size_t end = buffer.find(u'\0');
    if (end != std::u16string::npos) buffer.resize(end);
    return buffer;
}

std::string ToUnitText(const std::u16string& text) {
    std::string out(text.size(), '_');
    // Printable ASCII only: the units draw meter bars or nothing for codes below 0x20, and a
    // host's name may hold a tab or any other control character.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] >= 0x20 && text[i] < 0x7F) out[i] = static_cast<char>(text[i]);
    return out;
}

} // namespace mackiecontroller
