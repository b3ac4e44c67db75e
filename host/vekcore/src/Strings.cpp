/*
 * Converts between ASCII, UTF-8 and UTF-16 strings and provides two append-only string builders
 * that also write unsigned integers in decimal. UTF8to16 decodes one UTF-8 sequence at a time with
 * the shared decoder, turns each ill-formed part into one U+FFFD and reports where the first such
 * part began. UTF16to8 walks the text code point by code point, so a lone surrogate comes out as
 * U+FFFD. Each stream class holds one string: operator<< extends it, str() returns it by value,
 * and Clear empties it.
 */
#include "vekcore/Strings.h"

#include "Unicode.h"

namespace vekcore::utility {
namespace {

// Digits come out least significant first and are pushed in reverse; 20 slots fit the longest
// 64-bit value. For example, 407 is stored as 7,0,4 and written as "407", and zero writes "0"
// because the loop runs once.
template <typename Str, typename Ch>
void AppendDecimal(Str& out, std::uint64_t value)
{
    Ch digits[20];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<Ch>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) {
        out.push_back(digits[--count]);
    }
}

}  // namespace

UTF16String AsciiToUTF16(const char* text, std::size_t length)
{
    UTF16String out;
    if (text == nullptr) {
        return out;
    }
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Each byte of 0x80 or above becomes one U+FFFD, so the output always has exactly `length`
        // units.
        out.push_back(byte < 0x80 ? static_cast<char16_t>(byte) : static_cast<char16_t>(unicode::ReplacementCharacter));
    }
    return out;
}

UTF16String UTF8to16(const UTF8String& text, std::size_t* errorOffset, bool* hadErrors)
{
    UTF16String out;
    // Every UTF-16 unit comes from at least one input byte, so this reserve is enough for the
    // whole result.
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    // If no error is found this stays at the input size, so that value for errorOffset means the
    // text was well-formed.
    std::size_t firstError = size;
    bool errors = false;
    for (std::size_t i = 0; i < size;) {
        const unicode::Decoded d = unicode::DecodeUTF8(bytes + i, size - i);
        // An ill-formed part becomes one U+FFFD (codePoint holds it then).
        unicode::AppendUTF16(out, d.codePoint);
        // Only the first ill-formed part is recorded: for "a\xFFb\xFF" the offset is 1.
        if (!d.valid && !errors) {
            errors = true;
            firstError = i;
        }
        i += d.length;
    }
    if (errorOffset != nullptr) {
        *errorOffset = firstError;
    }
    if (hadErrors != nullptr) {
        *hadErrors = errors;
    }
    return out;
}

UTF8String UTF16to8(const UTF16String& text)
{
    UTF8String out;
    out.reserve(text.size());
    unicode::ForEachCodePoint(text, [&](char32_t c) { unicode::AppendUTF8(out, c); });
    return out;
}

oUTF8StringStream& oUTF8StringStream::operator<<(const char* value)
{
    if (value != nullptr) {
        text.append(value);
    }
    return *this;
}

oUTF8StringStream& oUTF8StringStream::operator<<(const UTF8String& value)
{
    text.append(value);
    return *this;
}

oUTF8StringStream& oUTF8StringStream::operator<<(char c)
{
    text.push_back(c);
    return *this;
}

oUTF8StringStream& oUTF8StringStream::operator<<(std::uint64_t value)
{
    AppendDecimal<UTF8String, char>(text, value);
    return *this;
}

UTF8String oUTF8StringStream::str() const
{
    return text;
}

void oUTF8StringStream::Clear()
{
    text.clear();
}

oUTF16StringStream& oUTF16StringStream::operator<<(const char16_t* value)
{
    if (value != nullptr) {
        text.append(value);
    }
    return *this;
}

oUTF16StringStream& oUTF16StringStream::operator<<(const UTF16String& value)
{
    text.append(value);
    return *this;
}

oUTF16StringStream& oUTF16StringStream::operator<<(char16_t c)
{
    text.push_back(c);
    return *this;
}

oUTF16StringStream& oUTF16StringStream::operator<<(std::uint64_t value)
{
    AppendDecimal<UTF16String, char16_t>(text, value);
    return *this;
}

UTF16String oUTF16StringStream::str() const
{
    return text;
}

void oUTF16StringStream::Clear()
{
    text.clear();
}

}  // namespace vekcore::utility
