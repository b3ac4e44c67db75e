#include "vekcore/SmallBlockAllocator.h"

#include <array>
#include <cstdint>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#  define VEKCORE_POOL_POISONING 1
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer)
#    define VEKCORE_POOL_POISONING 1
#  endif
#endif
#if defined(VEKCORE_POOL_POISONING)
#  include <sanitizer/asan_interface.h>
#endif

namespace vekcore::utility {
namespace {

// Under AddressSanitizer free and unused parts of the pool are poisoned, so that reads
// past a string's end or after its release are caught as they would be with plain new.
void Poison(void* p, std::size_t bytes)
{
#if defined(VEKCORE_POOL_POISONING)
    ASAN_POISON_MEMORY_REGION(p, bytes);
#else
    (void)p;
    (void)bytes;
#endif
}

void Unpoison(void* p, std::size_t bytes)
{
#if defined(VEKCORE_POOL_POISONING)
    ASAN_UNPOISON_MEMORY_REGION(p, bytes);
#else
    (void)p;
    (void)bytes;
#endif
}

constexpr std::size_t ClassCount = SmallBlockAllocator::MaxSmallBlock / SmallBlockAllocator::Alignment;
constexpr std::size_t ChunkBytes = 16 * 1024;

struct FreeBlock {
    FreeBlock* next;
};

// A chunk starts with this header (padded to the block alignment); blocks follow.
struct ChunkHeader {
    ChunkHeader* previous;
};
constexpr std::size_t ChunkHeaderBytes = SmallBlockAllocator::Alignment;
static_assert(sizeof(ChunkHeader) <= ChunkHeaderBytes);

// One size class: blocks of `blockBytes`, a free list of released blocks and the unused
// tail of the newest chunk. Chunks are kept for the life of the process and linked so
// that they stay reachable.
class SizeClass {
public:
    void* Allocate(std::size_t blockBytes, std::size_t requested)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::byte* block;
        if (freeList != nullptr) {
            block = reinterpret_cast<std::byte*>(freeList);
            Unpoison(block, sizeof(FreeBlock));
            freeList = freeList->next;
            Poison(block, blockBytes);
        } else {
            if (tailBytes < blockBytes) {
                NewChunk();
            }
            block = tail;
            tail += blockBytes;
            tailBytes -= blockBytes;
        }
        Unpoison(block, requested);
        return block;
    }

    void Dispose(void* p, std::size_t blockBytes)
    {
        std::lock_guard<std::mutex> lock(mutex);
        Poison(p, blockBytes);
        Unpoison(p, sizeof(FreeBlock));
        auto* block = static_cast<FreeBlock*>(p);
        block->next = freeList;
        Poison(p, sizeof(FreeBlock));
        freeList = block;
    }

private:
    void NewChunk()
    {
        auto* chunk = static_cast<std::byte*>(::operator new(ChunkBytes));
        auto* header = reinterpret_cast<ChunkHeader*>(chunk);
        header->previous = chunks;
        chunks = header;
        // The remnant of the previous chunk (smaller than one block) is simply left unused.
        tail = chunk + ChunkHeaderBytes;
        tailBytes = ChunkBytes - ChunkHeaderBytes;
        Poison(tail, tailBytes);
    }

    std::mutex mutex;
    FreeBlock* freeList = nullptr;
    std::byte* tail = nullptr;
    std::size_t tailBytes = 0;
    ChunkHeader* chunks = nullptr;
};

struct Pool {
    std::array<SizeClass, ClassCount> classes;
};

// The pool is never destroyed: strings held by other static objects may be released
// after this file's statics would have gone, in any order.
Pool& ThePool()
{
    static Pool* const sPool = new Pool();
    return *sPool;
}

std::size_t ClassIndex(std::size_t bytes)
{
    return bytes == 0 ? 0 : (bytes - 1) / SmallBlockAllocator::Alignment;
}

}  // namespace

void* SmallBlockAllocator::Allocate(std::size_t bytes)
{
    if (bytes > MaxSmallBlock) {
        return ::operator new(bytes);
    }
    const std::size_t index = ClassIndex(bytes);
    return ThePool().classes[index].Allocate((index + 1) * Alignment, bytes);
}

void SmallBlockAllocator::Dispose(void* p, std::size_t bytes)
{
    if (p == nullptr) {
        return;
    }
    if (bytes > MaxSmallBlock) {
        ::operator delete(p);
        return;
    }
    const std::size_t index = ClassIndex(bytes);
    ThePool().classes[index].Dispose(p, (index + 1) * Alignment);
}

}  // namespace vekcore::utility
