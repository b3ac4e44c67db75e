/*
 * POSIX form of the loader: dlopen, dlsym and dlclose, with dlerror text as the failure reason.
 */
#include <dlfcn.h>

#include "DynamicLibrary.h"

namespace hostsim::platform {
namespace {

std::string LastError() {
    const char* text = dlerror();
    return text != nullptr ? text : "unknown error";
}

} // namespace

void* OpenLibrary(const std::string& path, std::string& error) {
    // Clears any stale dlerror state so the text read after a failure belongs to this call.
    dlerror();
    // RTLD_LOCAL: the plug-in's symbols stay its own, as with LoadLibrary.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) error = LastError();
    return library;
}

void* FindSymbol(void* library, const char* name, std::string& error) {
    dlerror();
    void* symbol = dlsym(library, name);
    if (symbol == nullptr) error = LastError();
    return symbol;
}

void CloseLibrary(void* library) { dlclose(library); }

} // namespace hostsim::platform
