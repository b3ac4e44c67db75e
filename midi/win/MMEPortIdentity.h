// Name and identity string of a WinMM device, built the same way by the port constructors and
// by the lookup that finds a stored identity again.
#ifndef VEKMIDI_WIN_MMEPORTIDENTITY_H
#define VEKMIDI_WIN_MMEPORTIDENTITY_H

#include <windows.h>
#include <mmsystem.h>

#include <string>
#include <string_view>

namespace vekmidi {

// The capability records are read by size; the Windows headers and the stand-in agree on these.
static_assert(sizeof(MIDIINCAPSW) == 76 && sizeof(MIDIOUTCAPSW) == 84, "64-bit Windows capability layouts");

inline constexpr std::u16string_view kInputIDPrefix = u"MMEIN:";
inline constexpr std::u16string_view kOutputIDPrefix = u"MMEOUT:";

// szPname is normally zero-terminated within its 32 code units, but a driver may fill all of
// them: the name ends at the first zero or at the end of the field, never beyond it.
template <typename Caps>
std::u16string DeviceName(const Caps& caps) {
  std::u16string name;
  for (std::size_t i = 0; i < MAXPNAMELEN && caps.szPname[i] != 0; ++i) {
    name.push_back(static_cast<char16_t>(caps.szPname[i]));
  }
  return name;
}

inline void AppendDecimal(std::u16string& text, unsigned value) {
  char16_t digits[10];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) text.push_back(digits[--count]);
}

// prefix, manufacturer number, ":", product number, ":", device name. Two identical devices
// give equal strings.
template <typename Caps>
std::u16string BuildPortID(std::u16string_view prefix, const Caps& caps) {
  std::u16string id(prefix);
  AppendDecimal(id, caps.wMid);
  id.push_back(u':');
  AppendDecimal(id, caps.wPid);
  id.push_back(u':');
  id += DeviceName(caps);
  return id;
}

}  // namespace vekmidi

#endif
