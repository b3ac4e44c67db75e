#pragma once

// Marks what leaves the vekui library. The project builds with hidden visibility, so
// everything without this marker stays private to the library.
#if defined(_WIN32)
#  if defined(VEKUI_BUILDING)
#    define VEKUI_API __declspec(dllexport)
#  else
#    define VEKUI_API __declspec(dllimport)
#  endif
#else
#  define VEKUI_API __attribute__((visibility("default")))
#endif
