// WCHAR is wchar_t on Windows and char16_t elsewhere; both hold UTF-16 code units. A constant
// text written once as a char16_t literal becomes a WCHAR array for the W functions.
#ifndef VEKMIDI_WIN_WIDETEXT_H
#define VEKMIDI_WIN_WIDETEXT_H

#include <windows.h>

#include <cstddef>

namespace vekmidi {

template <std::size_t N>
struct WideText {
  WCHAR text[N];

  constexpr WideText(const char16_t (&source)[N]) : text{} {
    for (std::size_t i = 0; i < N; ++i) text[i] = static_cast<WCHAR>(source[i]);
  }
};

}  // namespace vekmidi

#endif
