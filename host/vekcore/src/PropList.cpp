/*
 * Implements PropList over an Impl held by unique_ptr; Impl's Find, Put and Remove keep the
 * entries and their key index. Only a move leaves impl null, so every reader treats null as empty,
 * while every writer goes through Data, which recreates it. Nested lists are stored as
 * unique_ptr<PropList> inside an entry's variant, so the list a reference points to stays at one
 * address while its sibling entries change. Copy assignment copies first and then swaps, so a
 * throwing copy leaves the target as it was.
 */
#include "vekcore/PropList.h"

#include "PropListImpl.h"

namespace vekcore::proplist {

using utility::UTF16String;

PropList::PropList() : impl(std::make_unique<Impl>()) {}

PropList::~PropList() = default;

// Copying a moved-from list gives a new empty list, not another null impl.
PropList::PropList(const PropList& other)
    : impl(other.impl ? std::make_unique<Impl>(*other.impl) : std::make_unique<Impl>())
{
}

PropList& PropList::operator=(const PropList& other)
{
    if (this != &other) {
        PropList copy(other);
        Swap(copy);
    }
    return *this;
}

PropList::PropList(PropList&& other) noexcept : impl(std::move(other.impl)) {}

PropList& PropList::operator=(PropList&& other) noexcept
{
    if (this != &other) {
        // The source is left with a null impl, which the getters read as an empty list.
        impl = std::move(other.impl);
    }
    return *this;
}

void PropList::Swap(PropList& other) noexcept
{
    impl.swap(other.impl);
}

PropList::Impl& PropList::Data()
{
    if (!impl) {
        impl = std::make_unique<Impl>();
    }
    return *impl;
}

bool PropList::GetI32(const char* key, std::int32_t& out) const
{
    if (key == nullptr || !impl) {
        return false;
    }
    const Impl::Entry* e = impl->Find(key);
    if (e == nullptr) {
        return false;
    }
    if (const auto* v = std::get_if<std::int32_t>(&e->value)) {
        out = *v;
        return true;
    }
    return false;
}

void PropList::SetI32(const char* key, std::int32_t value)
{
    if (key != nullptr) {
        Data().Put(key, value);
    }
}

bool PropList::GetUTF16String(const char* key, UTF16String& out) const
{
    if (key == nullptr || !impl) {
        return false;
    }
    const Impl::Entry* e = impl->Find(key);
    if (e == nullptr) {
        return false;
    }
    if (const auto* v = std::get_if<UTF16String>(&e->value)) {
        out = *v;
        return true;
    }
    return false;
}

void PropList::SetUTF16String(const char* key, const UTF16String& value)
{
    if (key == nullptr) {
        return;
    }
    // Assign into an existing string of that key rather than building a variant first.
    Impl& d = Data();
    if (Impl::Entry* e = d.Find(key)) {
        if (auto* v = std::get_if<UTF16String>(&e->value)) {
            *v = value;
            return;
        }
    }
    d.Put(key, value);
}

PropList* PropList::GetList(const char* key)
{
    if (key == nullptr || !impl) {
        return nullptr;
    }
    Impl::Entry* e = impl->Find(key);
    if (e == nullptr) {
        return nullptr;
    }
    auto* v = std::get_if<std::unique_ptr<PropList>>(&e->value);
    return v != nullptr ? v->get() : nullptr;
}

const PropList* PropList::GetList(const char* key) const
{
    // The const_cast only serves a lookup; the non-const GetList changes nothing.
    return const_cast<PropList*>(this)->GetList(key);
}

PropList& PropList::GetOrCreateList(const char* key)
{
    if (PropList* existing = GetList(key)) {
        return *existing;
    }
    // An integer or string under this key is overwritten by the new empty list.
    return SetList(key, PropList());
}

PropList& PropList::SetList(const char* key, PropList value)
{
    auto list = std::make_unique<PropList>(std::move(value));
    // The reference is taken before the unique_ptr moves into Put; the PropList it names stays at
    // the same address.
    PropList& result = *list;
    if (key == nullptr) {
        key = "";
    }
    Data().Put(key, std::move(list));
    return result;
}

void PropList::RemoveValue(const char* key)
{
    if (key != nullptr && impl) {
        impl->Remove(key);
    }
}

bool PropList::HasKey(const char* key) const
{
    return key != nullptr && impl && impl->Find(key) != nullptr;
}

std::size_t PropList::Size() const
{
    return impl ? impl->entries.size() : 0;
}

bool PropList::Empty() const
{
    return Size() == 0;
}

void PropList::Clear()
{
    if (impl) {
        impl->index.clear();
        impl->entries.clear();
    }
}

std::vector<std::string> PropList::Keys() const
{
    std::vector<std::string> keys;
    if (impl) {
        keys.reserve(impl->entries.size());
        for (const Impl::Entry& e : impl->entries) {
            keys.push_back(e.key);
        }
    }
    return keys;
}

bool PropList::operator==(const PropList& other) const
{
    if (Size() != other.Size()) {
        return false;
    }
    // Guards the loop below, which dereferences impl: two empty lists compare equal, even
    // moved-from ones with a null impl.
    if (Size() == 0) {
        return true;
    }
    for (const Impl::Entry& mine : impl->entries) {
        const Impl::Entry* theirs = other.impl->Find(mine.key);
        // Equal sizes, plus every key of this list found in the other with the same kind and
        // content, prove equality, because Put replaces an existing key instead of adding a second
        // entry.
        if (theirs == nullptr || mine.value.index() != theirs->value.index()) {
            return false;
        }
        const bool same = std::visit(
            [&](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                const V& w = std::get<V>(theirs->value);
                if constexpr (std::is_same_v<V, std::unique_ptr<PropList>>) {
                    // Nested lists are compared by content, not by pointer, recursing to any
                    // depth.
                    return *v == *w;
                } else {
                    return v == w;
                }
            },
            mine.value);
        if (!same) {
            return false;
        }
    }
    return true;
}

}  // namespace vekcore::proplist
