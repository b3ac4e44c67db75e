#pragma once

// Code-point helpers shared by the conversions and the property-list text.

#include <cstddef>

#include "vekcore/SmallBlockAllocator.h"

namespace vekcore::utility::unicode {

inline constexpr char32_t ReplacementCharacter = 0xFFFD;

inline bool IsSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

inline void AppendUTF16(UTF16String& out, char32_t c)
{
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

template <typename Out>
void AppendUTF8(Out& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

struct Decoded {
    char32_t codePoint;
    std::size_t length;  // bytes consumed; for an ill-formed sequence its maximal part (at least 1)
    bool valid;
};

// Decodes one UTF-8 sequence from `p` (with `available` >= 1 bytes). Overlong forms,
// encoded surrogates, values past U+10FFFF and truncated sequences are ill-formed.
inline Decoded DecodeUTF8(const unsigned char* p, std::size_t available)
{
    const unsigned char lead = p[0];
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    char32_t c = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
        return {ReplacementCharacter, 1, false};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= available) {
            return {ReplacementCharacter, i, false};
        }
        const unsigned char next = p[i];
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
            return {ReplacementCharacter, i, false};
        }
        c = (c << 6) | (next & 0x3F);
    }
    return {c, length, true};
}

// Calls f(codePoint) for each code point of UTF-16 text; a lone surrogate gives U+FFFD.
template <typename F>
void ForEachCodePoint(const UTF16String& text, F&& f)
{
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size; ++i) {
        const char32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < size && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            f(0x10000 + ((unit - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (IsSurrogate(unit)) {
            f(ReplacementCharacter);
        } else {
            f(unit);
        }
    }
}

}  // namespace vekcore::utility::unicode
