/*
 * Wraps a byte string in double quotes, escaping quotes and backslashes and writing control bytes
 * as hex.
 */
#include "Text.h"

#include <cstdio>

namespace vekui::detail {

std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02X", byte);
            out += buffer;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

}  // namespace vekui::detail
