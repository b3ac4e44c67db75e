#pragma once

// Readable failure output for the library's string types and property lists.

#include <ostream>
#include <string>

#include "vekcore/PropList.h"
#include "vekcore/Strings.h"

namespace vekcore::utility {

// UTF-16 text as \u escapes outside printable ASCII, so that a wrong code unit shows.
inline void PrintTo(const UTF16String& text, std::ostream* os)
{
    static const char hex[] = "0123456789ABCDEF";
    *os << "u\"";
    for (char16_t c : text) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            *os << static_cast<char>(c);
        } else {
            *os << "\\u" << hex[(c >> 12) & 15] << hex[(c >> 8) & 15] << hex[(c >> 4) & 15] << hex[c & 15];
        }
    }
    *os << '"';
}

inline void PrintTo(const UTF8String& text, std::ostream* os)
{
    *os << '"' << std::string(text.data(), text.size()) << '"';
}

}  // namespace vekcore::utility

namespace vekcore::proplist {

// A list shown as its text form.
inline void PrintTo(const PropList& list, std::ostream* os)
{
    utility::UTF8String text;
    utils::WritePropList(text, list);
    *os << "\n" << std::string(text.data(), text.size());
}

}  // namespace vekcore::proplist
