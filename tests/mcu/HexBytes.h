// Test helpers: messages written as hex text, fed to a unit one by one.
#pragma once

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "mcu/Unit.h"

namespace mcu::testing {

// "90 5E 7F" -> {0x90, 0x5E, 0x7F}; a quoted run 'Vocals' adds its ASCII bytes.
inline Bytes Hex(const std::string& text) {
  Bytes bytes;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
    } else if (text[i] == '\'') {
      const std::size_t end = text.find('\'', i + 1);
      if (end == std::string::npos) throw std::invalid_argument("unclosed quote in " + text);
      bytes.insert(bytes.end(), text.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                   text.begin() + static_cast<std::ptrdiff_t>(end));
      i = end + 1;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
      i += 2;
    }
  }
  return bytes;
}

// Feeds each message and returns every reply, in order.
inline std::vector<Bytes> Feed(Unit& unit, const std::vector<std::string>& messages) {
  std::vector<Bytes> replies;
  for (const std::string& message : messages) {
    for (Bytes& reply : unit.Receive(Hex(message))) replies.push_back(std::move(reply));
  }
  return replies;
}

inline std::string ProblemText(const Unit& unit) {
  std::string text;
  for (const std::string& problem : unit.Problems()) text += "\n  " + problem;
  return text.empty() ? " none" : text;
}

}  // namespace mcu::testing
