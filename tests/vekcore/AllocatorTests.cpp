/*
 * Exercises the small-block allocator directly and through its standard-allocator adaptor. The
 * first test takes three blocks for every size from zero up past the largest small size. It fills
 * each block with its own byte, then reads every block back, so an overlap shows as a wrong byte.
 * The second test checks that a released block is handed out again for a request in the same
 * class, and the third runs library strings and a vector through the adaptor. Every block is
 * disposed with the byte count it was allocated with.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "vekcore/SmallBlockAllocator.h"

using vekcore::utility::SBAllocator;
using vekcore::utility::SmallBlockAllocator;
using vekcore::utility::UTF16String;

namespace {

// One live block: where it is, the size it was requested with, and the byte written through all of
// it.
struct Block {
    unsigned char* p;
    std::size_t bytes;
    unsigned char fill;
};

}  // namespace

TEST(SmallBlockAllocator, GivesAlignedBlocksThatDoNotOverlapForEverySize)
{
    // Sizes across every small class, its edges, and the large-block path.
    std::vector<Block> blocks;
    for (std::size_t bytes = 0; bytes <= SmallBlockAllocator::MaxSmallBlock + 40; ++bytes) {
        for (int copy = 0; copy < 3; ++copy) {
            auto* p = static_cast<unsigned char*>(SmallBlockAllocator::Allocate(bytes));
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % SmallBlockAllocator::Alignment, 0u) << bytes;
            // Consecutive blocks get different bytes, such as 7, 38 and 69 for the first three, so
            // a block that spills into its neighbour reads back the neighbour's value.
            const auto fill = static_cast<unsigned char>(blocks.size() * 31 + 7);
            std::memset(p, fill, bytes);
            blocks.push_back({p, bytes, fill});
        }
    }
    for (const Block& b : blocks) {
        for (std::size_t i = 0; i < b.bytes; ++i) {
            ASSERT_EQ(b.p[i], b.fill) << "block of " << b.bytes << " bytes overwritten at " << i;
        }
    }
    // Zero-byte blocks are still distinct.
    EXPECT_NE(blocks[0].p, blocks[1].p);
    for (const Block& b : blocks) {
        SmallBlockAllocator::Dispose(b.p, b.bytes);
    }
    // Null is also passed to Dispose; the test only requires that this returns.
    SmallBlockAllocator::Dispose(nullptr, 16);
}

TEST(SmallBlockAllocator, ReusesReleasedBlocksOfTheSameClass)
{
    void* first = SmallBlockAllocator::Allocate(40);
    SmallBlockAllocator::Dispose(first, 40);
    // 33..48 bytes share a class; the block just released comes back first.
    void* again = SmallBlockAllocator::Allocate(48);
    EXPECT_EQ(again, first);
    SmallBlockAllocator::Dispose(again, 48);
}

TEST(SBAllocator, BacksTheLibraryStringsAndStandardContainers)
{
    UTF16String text;
    for (int i = 0; i < 1000; ++i) {
        text.push_back(static_cast<char16_t>(u'a' + i % 26));
    }
    // The copy is cut to three characters while the original keeps all 1000, so the two do not
    // share one buffer.
    UTF16String copy = text;
    copy.resize(3);
    EXPECT_EQ(copy, UTF16String(u"abc"));
    EXPECT_EQ(text.size(), 1000u);
    EXPECT_EQ(text[999], u'a' + 999 % 26);

    std::vector<std::uint64_t, SBAllocator<std::uint64_t>> numbers;
    for (std::uint64_t i = 0; i < 5000; ++i) {
        numbers.push_back(i * i);
    }
    EXPECT_EQ(numbers[4999], 4999u * 4999u);
    EXPECT_TRUE(SBAllocator<int>() == SBAllocator<char>());
}
