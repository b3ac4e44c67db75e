#include "LcdText.h"

#include <cstdio>

namespace mackiecontroller {

std::string ToUnitText(const std::u16string& text) {
    std::string out(text.size(), '_');
    // Printable ASCII only: the units draw meter bars or nothing for codes below 0x20, and a
    // host's name may hold a tab or any other control character.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] >= 0x20 && text[i] < 0x7F) out[i] = static_cast<char>(text[i]);
    return out;
}

std::string CellText(const std::u16string& text) {
    std::string converted = ToUnitText(text.substr(0, kCellWidth));
    return converted;
}

std::string VolumeText(float decibels) {
    std::string text;
    if (decibels > -300.0f) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(decibels));
        text = buffer;
    } else {
        text = "-oo";
    }
    if (text.size() < kCellWidth) text.insert(0, (kCellWidth - text.size()) / 2, ' ');
    return text;
}

std::string ChannelNumberText(std::int64_t channel) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, " %03lld", static_cast<long long>(channel + 1));
    return buffer;
}

} // namespace mackiecontroller
