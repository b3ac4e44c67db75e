#pragma once

#include <cstddef>
#include <limits>
#include <new>
#include <string>
#include <type_traits>

#include "vekcore/Export.h"

namespace vekcore::utility {

// Storage for the library's string types. Every module that exchanges strings with the
// library allocates and frees them here, so a string made on one side of a DLL boundary
// can be freed on the other even when each DLL carries its own C++ runtime.
//
// Blocks up to MaxSmallBlock bytes come from per-size-class free lists carved out of
// larger chunks; bigger blocks go to the global operator new. Dispose must be given the
// same byte count that Allocate was given. Blocks are aligned to Alignment bytes.
class VEKCORE_API SmallBlockAllocator {
public:
    static constexpr std::size_t Alignment = 16;
    static constexpr std::size_t MaxSmallBlock = 256;

    static void* Allocate(std::size_t bytes);
    static void Dispose(void* p, std::size_t bytes);
};

// Standard allocator adaptor over SmallBlockAllocator.
template <typename T>
class SBAllocator {
public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using propagate_on_container_move_assignment = std::true_type;
    using is_always_equal = std::true_type;

    static_assert(alignof(T) <= SmallBlockAllocator::Alignment,
                  "SBAllocator cannot hold over-aligned types");

    SBAllocator() noexcept = default;
    template <typename U>
    SBAllocator(const SBAllocator<U>&) noexcept {}

    T* allocate(std::size_t n)
    {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        return static_cast<T*>(SmallBlockAllocator::Allocate(n * sizeof(T)));
    }

    void deallocate(T* p, std::size_t n) noexcept { SmallBlockAllocator::Dispose(p, n * sizeof(T)); }

    template <typename U>
    friend bool operator==(const SBAllocator&, const SBAllocator<U>&) noexcept
    {
        return true;
    }
};

using UTF8String = std::basic_string<char, std::char_traits<char>, SBAllocator<char>>;
using UTF16String = std::basic_string<char16_t, std::char_traits<char16_t>, SBAllocator<char16_t>>;

}  // namespace vekcore::utility
