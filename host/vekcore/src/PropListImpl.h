#pragma once

// The inside of PropList, shared by the list operations and the text form.

#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>

#include "vekcore/PropList.h"

namespace vekcore::proplist {

struct PropList::Impl {
    // Nested lists are held by pointer so that a reference to one survives changes to
    // its siblings.
    using Value = std::variant<std::int32_t, utility::UTF16String, std::unique_ptr<PropList>>;

    struct Entry {
        std::string key;
        Value value;
    };

    // Entries in insertion order; the index points into them (list nodes do not move,
    // so the keys the index views stay in place).
    std::list<Entry> entries;
    std::unordered_map<std::string_view, std::list<Entry>::iterator> index;

    Impl() = default;
    Impl(const Impl& other)
    {
        for (const Entry& e : other.entries) {
            Value copy = std::visit(
                [](const auto& v) -> Value {
                    using V = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<V, std::unique_ptr<PropList>>) {
                        return std::make_unique<PropList>(*v);
                    } else {
                        return v;
                    }
                },
                e.value);
            Append(e.key, std::move(copy));
        }
    }
    Impl& operator=(const Impl&) = delete;

    Entry* Find(std::string_view key)
    {
        const auto it = index.find(key);
        return it == index.end() ? nullptr : &*it->second;
    }

    const Entry* Find(std::string_view key) const
    {
        const auto it = index.find(key);
        return it == index.end() ? nullptr : &*it->second;
    }

    Value& Append(std::string_view key, Value value)
    {
        entries.push_back(Entry{std::string(key), std::move(value)});
        auto last = std::prev(entries.end());
        try {
            index.emplace(std::string_view(last->key), last);
        } catch (...) {
            entries.pop_back();
            throw;
        }
        return last->value;
    }

    // Replaces the value of an existing key in place, or appends the key.
    Value& Put(std::string_view key, Value value)
    {
        if (Entry* e = Find(key)) {
            e->value = std::move(value);
            return e->value;
        }
        return Append(key, std::move(value));
    }

    void Remove(std::string_view key)
    {
        const auto it = index.find(key);
        if (it == index.end()) {
            return;
        }
        const auto entry = it->second;
        index.erase(it);
        entries.erase(entry);
    }
};

class PropListAccess {
public:
    // Null for an empty (moved-from) list.
    static const PropList::Impl* Of(const PropList& list) { return list.impl.get(); }
};

}  // namespace vekcore::proplist
