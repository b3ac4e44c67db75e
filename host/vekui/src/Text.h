// Small text helpers of the library.
#pragma once

#include <string>

#include "vekcore/SmallBlockAllocator.h"
#include "vekcore/Strings.h"

namespace vekui::detail {

inline std::string ToUTF8(const vekcore::utility::UTF16String& text)
{
    const vekcore::utility::UTF8String utf8 = vekcore::utility::UTF16to8(text);
    return std::string(utf8.begin(), utf8.end());
}

inline vekcore::utility::UTF16String ToUTF16(const std::string& text)
{
    return vekcore::utility::UTF8to16(vekcore::utility::UTF8String(text.begin(), text.end()));
}

// "text" with quotes, backslashes and control characters escaped, for one-line descriptions.
std::string Quoted(const std::string& text);

}  // namespace vekui::detail
