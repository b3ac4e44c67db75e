#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vekcore/Export.h"
#include "vekcore/SmallBlockAllocator.h"

namespace vekcore::proplist {

// A tree of named values: 32-bit signed integers, UTF-16 strings and nested lists, under
// 8-bit keys. Keys keep the order in which they were first set; setting an existing key
// replaces its value in place, also when the kind of value changes. A null key is
// treated as absent by the getters and ignored by the setters.
//
// A list reached through GetList or GetOrCreateList stays valid until its key is removed
// or given another value, or the parent is cleared, assigned or destroyed.
//
// The data lives behind a pointer allocated inside the library, so lists can be owned by
// value on either side of a DLL boundary. A moved-from list is empty.
class VEKCORE_API PropList {
public:
    PropList();
    ~PropList();
    PropList(const PropList& other);
    PropList& operator=(const PropList& other);
    PropList(PropList&& other) noexcept;
    PropList& operator=(PropList&& other) noexcept;

    // Reads return whether the key holds a value of that kind; `out` is left unchanged otherwise.
    bool GetI32(const char* key, std::int32_t& out) const;
    void SetI32(const char* key, std::int32_t value);

    bool GetUTF16String(const char* key, utility::UTF16String& out) const;
    void SetUTF16String(const char* key, const utility::UTF16String& value);

    // Null when the key is absent or holds another kind of value.
    PropList* GetList(const char* key);
    const PropList* GetList(const char* key) const;
    // The list under `key`; a missing key or one holding another kind gets an empty list.
    PropList& GetOrCreateList(const char* key);
    // Stores `value` under `key` (replacing whatever was there) and returns the stored list.
    // These two must return a list held by this one, so they take a null key as "".
    PropList& SetList(const char* key, PropList value);

    void RemoveValue(const char* key);

    bool HasKey(const char* key) const;
    std::size_t Size() const;
    bool Empty() const;
    void Clear();

    // Keys in order.
    std::vector<std::string> Keys() const;

    // Equal when both hold the same keys with values of the same kind and content, nested
    // lists compared the same way. The order of keys is not compared.
    bool operator==(const PropList& other) const;

    void Swap(PropList& other) noexcept;

private:
    struct Impl;
    friend class PropListAccess;
    Impl& Data();

    std::unique_ptr<Impl> impl;  // null only after a move
};

namespace utils {

// Writes the whole tree as UTF-8 XML text into `out` (replacing its content).
VEKCORE_API void WritePropList(utility::UTF8String& out, const PropList& list);

// Reads the whole text into `list`, replacing its content. Malformed, truncated or
// hostile text (too large, nested too deeply, ...) gives false and leaves `list` exactly
// as it was.
VEKCORE_API bool ReadPropList(const utility::UTF8String& text, PropList& list);

// Limits of the reader.
inline constexpr std::size_t MaxTextBytes = 16u * 1024u * 1024u;
inline constexpr std::size_t MaxListDepth = 64;  // the top-level list counts as 1

}  // namespace utils

}  // namespace vekcore::proplist
