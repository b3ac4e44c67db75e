/*
 * Windows form of the loader: paths are converted from UTF-8 to UTF-16 for LoadLibraryW, and
 * failures are reported as the system message text plus the numeric GetLastError code.
 */
#include <windows.h>

#include <string>

#include "DynamicLibrary.h"

namespace hostsim::platform {
namespace {

std::wstring Wide(const std::string& text) {
    if (text.empty()) return {};
    // The first call only measures: with a null buffer and size 0 it returns the needed count of
    // UTF-16 units, and the second fills a string of that size.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string LastError() {
    const DWORD code = GetLastError();
    wchar_t* message = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::string text;
    // System messages end in a line break; trailing newlines, carriage returns and spaces are cut
    // so the reason fits on one line.
    if (length > 0 && message != nullptr) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, message, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        text.resize(static_cast<std::size_t>(size));
        WideCharToMultiByte(CP_UTF8, 0, message, static_cast<int>(length), text.data(), size, nullptr, nullptr);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    }
    if (message != nullptr) LocalFree(message);
    // The code is appended even when no message could be formatted.
    return text + " (error " + std::to_string(code) + ")";
}

} // namespace

void* OpenLibrary(const std::string& path, std::string& error) {
    HMODULE library = LoadLibraryW(Wide(path).c_str());
    if (library == nullptr) error = LastError();
    return reinterpret_cast<void*>(library);
}

void* FindSymbol(void* library, const char* name, std::string& error) {
    FARPROC symbol = GetProcAddress(reinterpret_cast<HMODULE>(library), name);
    if (symbol == nullptr) {
        error = LastError();
        return nullptr;
    }
    return reinterpret_cast<void*>(symbol);
}

void CloseLibrary(void* library) { FreeLibrary(reinterpret_cast<HMODULE>(library)); }

} // namespace hostsim::platform
