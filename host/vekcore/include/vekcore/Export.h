#pragma once

// Marks what leaves the vekcore library. The project builds with hidden visibility, so
// everything without this marker stays private to the library.
#if defined(_WIN32)
#  if defined(VEKCORE_BUILDING)
#    define VEKCORE_API __declspec(dllexport)
#  else
#    define VEKCORE_API __declspec(dllimport)
#  endif
#else
#  define VEKCORE_API __attribute__((visibility("default")))
#endif
