// The platform part of loading a library: dlopen/dlsym on POSIX, LoadLibraryW/GetProcAddress
// on Windows. Each function fills `error` with the system's reason on failure.
#ifndef HOSTSIM_SRC_DYNAMICLIBRARY_H
#define HOSTSIM_SRC_DYNAMICLIBRARY_H

#include <string>

namespace hostsim::platform {

void* OpenLibrary(const std::string& path, std::string& error);
void* FindSymbol(void* library, const char* name, std::string& error);
void CloseLibrary(void* library);

} // namespace hostsim::platform

#endif
