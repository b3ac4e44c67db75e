// Where the tests find the built plug-in: its path in the build tree, or under Windows the
// folder of the test program, where it sits with the host libraries it imports as in a host's
// installation (the test runner puts them there).
#ifndef MACKIE_TESTS_PLUGINPATH_H
#define MACKIE_TESTS_PLUGINPATH_H

#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace mackietest {

inline std::string PluginPath() {
#ifdef _WIN32
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) throw std::runtime_error("no path of the test program");
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    path.resize(path.find_last_of(L"\\/") + 1);
    path += L"Mackie.kplug";
    const int size = WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), text.data(), size, nullptr, nullptr);
    return text;
#else
    return MACKIE_PLUGIN_PATH;
#endif
}

} // namespace mackietest

#endif
