/*
 * Owns one dynamic-library handle opened through the platform layer and closes it on destruction,
 * reassignment or reload. It keeps a readable message for the last failed load or symbol lookup.
 */
#include "hostsim/PluginLibrary.h"

#include <utility>

#include "DynamicLibrary.h"

namespace hostsim {

PluginLibrary::PluginLibrary(const std::string& libraryPath) { Load(libraryPath); }

PluginLibrary::~PluginLibrary() { Unload(); }

// The source is left with a null handle so that its destructor does not close the library now
// owned here.
PluginLibrary::PluginLibrary(PluginLibrary&& other) noexcept
    : handle(std::exchange(other.handle, nullptr)), path(std::move(other.path)), error(std::move(other.error)) {}

PluginLibrary& PluginLibrary::operator=(PluginLibrary&& other) noexcept {
    if (this != &other) {
        Unload();
        handle = std::exchange(other.handle, nullptr);
        path = std::move(other.path);
        error = std::move(other.error);
    }
    return *this;
}

// Any previous library is closed and the old error cleared before the new path is tried; on
// failure handle stays null.
bool PluginLibrary::Load(const std::string& libraryPath) {
    Unload();
    path = libraryPath;
    error.clear();
    std::string reason;
    handle = platform::OpenLibrary(libraryPath, reason);
    if (handle == nullptr) {
        error = "cannot load " + libraryPath + ": " + reason;
        return false;
    }
    return true;
}

void PluginLibrary::Unload() {
    if (handle != nullptr) platform::CloseLibrary(std::exchange(handle, nullptr));
}

void* PluginLibrary::Symbol(const char* name) {
    if (handle == nullptr) {
        error = std::string("cannot look up ") + name + ": no library loaded";
        return nullptr;
    }
    std::string reason;
    void* symbol = platform::FindSymbol(handle, name, reason);
    // A successful lookup leaves any earlier error text in place.
    if (symbol == nullptr) error = path + " exports no " + name + ": " + reason;
    return symbol;
}

OrvexEntryPointFunction PluginLibrary::EntryPoint() {
    // The entry point is found by its SDK-defined export name and cast to the entry function type.
    return reinterpret_cast<OrvexEntryPointFunction>(Symbol(kOrvexEntryPointName));
}

} // namespace hostsim
