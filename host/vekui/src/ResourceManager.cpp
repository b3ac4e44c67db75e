/*
 * Loads layout archives by name, from an in-memory replacement when one is set and otherwise from
 * the module's Windows resources of type "XML". Replacements live in one process-wide map guarded
 * by a mutex. The headless controls add and remove entries, and the detail functions look entries
 * up and clear them. Keys are upper-cased, so a name matches regardless of ASCII case. Resource
 * names are upper-cased in the same way before FindResourceW.
 */
#include "vekui/ResourceManager.h"

#include <windows.h>

#include <cctype>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "Replacements.h"
#include "vekui/HeadlessDriver.h"

namespace vekui {

namespace {

std::string UpperCase(std::string text)
{
    // The cast to unsigned char is needed because std::toupper on a negative char value is
    // undefined.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Resource names are ASCII; they widen unit by unit.
std::basic_string<WCHAR> Wide(const char* text)
{
    std::basic_string<WCHAR> wide;
    // Each byte becomes the code unit of the same value, so non-ASCII bytes are not decoded as
    // UTF-8.
    for (; *text != '\0'; ++text) wide.push_back(static_cast<WCHAR>(static_cast<unsigned char>(*text)));
    return wide;
}

struct Replacements {
    std::mutex mutex;
    std::map<std::string, std::string> byName;   // upper-case archive name -> layout text
};

Replacements& GetReplacements()
{
    // A function-local static is created on first use, with thread-safe initialisation, so every
    // caller shares one map.
    static Replacements sReplacements;
    return sReplacements;
}

}  // namespace

namespace detail {

std::optional<std::string> FindLayoutReplacement(const std::string& archiveName)
{
    Replacements& r = GetReplacements();
    std::lock_guard lock(r.mutex);
    const auto found = r.byName.find(UpperCase(archiveName));
    if (found == r.byName.end()) return std::nullopt;
    // Returns a copy, so the caller can move it after the lock is released.
    return found->second;
}

void ClearLayoutReplacements()
{
    Replacements& r = GetReplacements();
    std::lock_guard lock(r.mutex);
    r.byName.clear();
}

}  // namespace detail

namespace headless {

void SetLayoutReplacement(const std::string& archiveName, const std::string& text)
{
    Replacements& r = GetReplacements();
    std::lock_guard lock(r.mutex);
    // Setting a name again, in any case, overwrites the earlier text.
    r.byName[UpperCase(archiveName)] = text;
}

void RemoveLayoutReplacement(const std::string& archiveName)
{
    Replacements& r = GetReplacements();
    std::lock_guard lock(r.mutex);
    // Removing an unknown name does nothing.
    r.byName.erase(UpperCase(archiveName));
}

}  // namespace headless

namespace utility {

// The module is kept untyped here and cast to HMODULE when used; Windows treats a null HMODULE as
// the process's executable.
OS_ResourceManager::OS_ResourceManager(void* module) : module(module) {}

OS_ResourceManager::~OS_ResourceManager() = default;

bool OS_ResourceManager::GetResource(const char* type, const char* name, std::string& out) const
{
    if (type == nullptr || name == nullptr) return false;
    const HMODULE handle = static_cast<HMODULE>(module);
    const std::basic_string<WCHAR> wideName = Wide(name);
    const std::basic_string<WCHAR> wideType = Wide(type);
    const HRSRC info = FindResourceW(handle, wideName.c_str(), wideType.c_str());
    if (info == nullptr) return false;
    const HGLOBAL loaded = LoadResource(handle, info);
    if (loaded == nullptr) return false;
    const void* data = LockResource(loaded);
    const DWORD size = SizeofResource(handle, info);
    // A zero-size resource is accepted even with null data and yields an empty string; on any
    // failure out is left untouched.
    if (data == nullptr && size != 0) return false;
    out.assign(static_cast<const char*>(data), size);
    return true;
}

bool OS_ResourceManager::GetArchive(const char* archiveName, std::string& out) const
{
    if (archiveName == nullptr) return false;
    // A replacement takes precedence over the built-in resource.
    if (std::optional<std::string> replacement = detail::FindLayoutReplacement(archiveName)) {
        out = std::move(*replacement);
        return true;
    }
    return GetResource("XML", UpperCase(archiveName).c_str(), out);
}

}  // namespace utility

}  // namespace vekui
