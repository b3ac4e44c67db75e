#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "vekcore/Export.h"
#include "vekcore/SmallBlockAllocator.h"

namespace vekcore::utility {

// Conversions. Invalid input never throws: bytes that are not ASCII, malformed UTF-8
// sequences and lone surrogates each become U+FFFD.

// Widens `length` bytes of 7-bit text; bytes of 0x80 and above become U+FFFD.
VEKCORE_API UTF16String AsciiToUTF16(const char* text, std::size_t length);

// Decodes UTF-8. Overlong forms, encoded surrogates, values past U+10FFFF and truncated
// sequences are errors; each maximal ill-formed part becomes one U+FFFD. When given,
// *errorOffset receives the byte offset of the first error (text.size() when there is
// none) and *hadErrors whether there was any.
VEKCORE_API UTF16String UTF8to16(const UTF8String& text, std::size_t* errorOffset = nullptr,
                                 bool* hadErrors = nullptr);

// Encodes UTF-16 as UTF-8; a lone surrogate becomes U+FFFD.
VEKCORE_API UTF8String UTF16to8(const UTF16String& text);

namespace detail {
template <typename I>
inline constexpr bool IsStreamInteger =
    std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char> &&
    !std::is_same_v<I, char8_t> && !std::is_same_v<I, char16_t> && !std::is_same_v<I, char32_t> &&
    !std::is_same_v<I, wchar_t>;
}

// Text streams: append text and numbers, then take the string. Numbers are written in
// decimal without leading zeros; signed ones with a leading '-' when negative.
class VEKCORE_API oUTF8StringStream {
public:
    oUTF8StringStream() = default;

    oUTF8StringStream& operator<<(const char* text);  // null appends nothing
    oUTF8StringStream& operator<<(const UTF8String& text);
    oUTF8StringStream& operator<<(char c);
    oUTF8StringStream& operator<<(std::uint64_t value);

    // Every other integer type; also keeps `stream << 0` from being ambiguous with the
    // pointer overload.
    template <typename I, std::enable_if_t<detail::IsStreamInteger<I> && !std::is_same_v<I, std::uint64_t>, int> = 0>
    oUTF8StringStream& operator<<(I value)
    {
        if constexpr (std::is_signed_v<I>) {
            if (value < 0) {
                *this << '-';
                return *this << (std::uint64_t{0} - static_cast<std::uint64_t>(value));
            }
        }
        return *this << static_cast<std::uint64_t>(value);
    }

    UTF8String str() const;
    void Clear();

private:
    UTF8String text;
};

class VEKCORE_API oUTF16StringStream {
public:
    oUTF16StringStream() = default;

    oUTF16StringStream& operator<<(const char16_t* text);  // null appends nothing
    oUTF16StringStream& operator<<(const UTF16String& text);
    oUTF16StringStream& operator<<(char16_t c);
    oUTF16StringStream& operator<<(std::uint64_t value);

    template <typename I, std::enable_if_t<detail::IsStreamInteger<I> && !std::is_same_v<I, std::uint64_t>, int> = 0>
    oUTF16StringStream& operator<<(I value)
    {
        if constexpr (std::is_signed_v<I>) {
            if (value < 0) {
                *this << u'-';
                return *this << (std::uint64_t{0} - static_cast<std::uint64_t>(value));
            }
        }
        return *this << static_cast<std::uint64_t>(value);
    }

    UTF16String str() const;
    void Clear();

private:
    UTF16String text;
};

}  // namespace vekcore::utility
