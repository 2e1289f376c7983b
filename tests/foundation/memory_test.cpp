/*
 * Exercises an allocator whose blocks form trees: a block allocated with an owner goes to the head
 * of that owner's child list, one without an owner to the head of a global root list. The tests
 * read the block headers to check the links, then free or move blocks at various points of the
 * tree. The root list outlives a single test, so the fixture requires it empty at the start and
 * frees it at the end.
 */
#include "foundation/memory.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Counts the blocks reachable from a list head, subtrees included.
int countTree(const MemBlockHeader* h)
{
    // Siblings are walked in a loop, children by recursion, so the depth of calls follows the
    // depth of the tree; a chain of 200000 blocks would need as many frames.
    int n = 0;
    for (; h; h = h->older)
        n += 1 + countTree(h->firstChild);
    return n;
}

class Memory : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(mem_RootHead(), nullptr); }
    void TearDown() override { mem_FreeAll(); }
};

TEST_F(Memory, AlignmentAndHeaderFields)
{
    for (int32_t alignment : {-5, 0, 1, 3, 16, 64, 4096}) {
        auto* p = static_cast<uint8_t*>(mem_Alloc(nullptr, 10, alignment));
        ASSERT_NE(p, nullptr);
        // Alignments below 1 count as 1, so -5 and 0 accept any address. The check uses a
        // remainder because 3 is not a power of two and a bit mask would be wrong.
        int32_t effective = alignment < 1 ? 1 : alignment;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % uintptr_t(effective), 0u) << alignment;
        EXPECT_EQ(mem_Header(p)->size, 10u);
        EXPECT_EQ(mem_Header(p)->owner, nullptr);
        EXPECT_LT(mem_Header(p)->padding, uint32_t(effective));
        std::memset(p, 0xAB, 10); // the whole user area is ours
    }
    EXPECT_EQ(countTree(mem_RootHead()), 7);
}

TEST_F(Memory, FreeingAnOwnerFreesItsSubtreeAndKeepsSiblings)
{
    void* a = mem_Alloc(nullptr, 8, 1);
    void* b = mem_Alloc(nullptr, 8, 1);
    void* c = mem_Alloc(nullptr, 8, 1);
    void* b1 = mem_Alloc(b, 8, 1);
    void* b2 = mem_Alloc(b, 8, 1);
    void* b11 = mem_Alloc(b1, 8, 1);
    mem_Alloc(b11, 8, 1);
    mem_Alloc(b2, 8, 1);
    EXPECT_EQ(mem_Header(b1)->owner, mem_Header(b));
    EXPECT_EQ(mem_Header(b)->firstChild, mem_Header(b2)); // newest first
    // Three root blocks, b1 and b2, b11, and the two unnamed ones make 8.
    EXPECT_EQ(countTree(mem_RootHead()), 8);

    // Returns 1 for success, not a count: six blocks go here, leaving a and c.
    EXPECT_EQ(mem_Free(b), 1u); // the middle of the root list
    EXPECT_EQ(countTree(mem_RootHead()), 2);
    EXPECT_EQ(mem_RootHead(), mem_Header(c));
    EXPECT_EQ(mem_Header(c)->older, mem_Header(a));
    EXPECT_EQ(mem_Header(a)->newer, mem_Header(c));

    mem_Free(c); // the head: the next older becomes the head
    EXPECT_EQ(mem_RootHead(), mem_Header(a));
    EXPECT_EQ(mem_Header(a)->newer, nullptr);
    mem_Free(a);
    EXPECT_EQ(mem_RootHead(), nullptr);
}

TEST_F(Memory, FreeingAChildUnlinksItFromItsOwner)
{
    void* owner = mem_Alloc(nullptr, 8, 1);
    void* first = mem_Alloc(owner, 8, 1);
    void* second = mem_Alloc(owner, 8, 1);
    mem_Free(second);
    EXPECT_EQ(mem_Header(owner)->firstChild, mem_Header(first));
    mem_Free(first);
    EXPECT_EQ(mem_Header(owner)->firstChild, nullptr);
    EXPECT_EQ(countTree(mem_RootHead()), 1);
}

// A block moved out of its owner's tree lives on when the owner goes, and
// takes its own subtree along; it can never go under itself.
TEST_F(Memory, SetOwnerMovesABlockWithItsSubtree)
{
    void* owner = mem_Alloc(nullptr, 8, 1);
    void* older = mem_Alloc(owner, 8, 1);
    void* moved = mem_Alloc(owner, 8, 1);
    void* newer = mem_Alloc(owner, 8, 1);
    void* below = mem_Alloc(moved, 8, 1);
    {
        LogCapture log;
        EXPECT_FALSE(mem_SetOwner(moved, below));
        EXPECT_FALSE(mem_SetOwner(moved, moved));
        EXPECT_FALSE(mem_SetOwner(nullptr, owner));
    }
    // The children of owner were newer, moved, older; taking out the middle one must relink both
    // neighbours.
    EXPECT_TRUE(mem_SetOwner(moved, nullptr));
    EXPECT_EQ(mem_Header(moved)->owner, nullptr);
    EXPECT_EQ(mem_RootHead(), mem_Header(moved));
    EXPECT_EQ(mem_Header(newer)->older, mem_Header(older)); // the old list closes over the gap
    EXPECT_EQ(mem_Header(older)->newer, mem_Header(newer));
    mem_Free(owner);
    EXPECT_EQ(countTree(mem_RootHead()), 2); // the moved block and the one under it
    // This would write to freed memory if below had gone with owner.
    std::memset(below, 0x5A, 8);
    void* other = mem_Alloc(nullptr, 8, 1);
    EXPECT_TRUE(mem_SetOwner(moved, other));
    EXPECT_EQ(mem_Header(other)->firstChild, mem_Header(moved));
    mem_Free(other);
    EXPECT_EQ(mem_RootHead(), nullptr);
}

TEST_F(Memory, LongSiblingListsAndDeepTreesFreeWithoutRecursion)
{
    void* owner = mem_Alloc(nullptr, 8, 1);
    for (int i = 0; i < 200000; ++i)
        mem_Alloc(owner, 1, 1);
    void* deep = owner;
    // The chain hangs beside the 200000 siblings, so one free must cope with width and depth
    // together.
    for (int i = 0; i < 200000; ++i)
        deep = mem_Alloc(deep, 1, 1);
    EXPECT_EQ(mem_Free(owner), 1u); // ASan would see any block left or freed twice
    EXPECT_EQ(mem_RootHead(), nullptr);
}

TEST_F(Memory, FreeAllOnEmptyAndFull)
{
    EXPECT_EQ(mem_FreeAll(), 1u);
    void* a = mem_Alloc(nullptr, 100, 16);
    mem_Alloc(a, 100, 16);
    mem_Alloc(nullptr, 100, 16);
    EXPECT_EQ(mem_FreeAll(), 1u);
    EXPECT_EQ(mem_RootHead(), nullptr);
}

TEST_F(Memory, FillCopyAndSearch)
{
    uint8_t buf[11];
    mem_Fill(buf, 0x5A, sizeof buf);
    for (uint8_t b : buf)
        EXPECT_EQ(b, 0x5A);
    uint32_t words[3] = {1, 2, 3};
    EXPECT_EQ(mem_FillWords(words, 9, 0), 1u);
    EXPECT_EQ(words[0], 1u);
    // The count is in words: 2 changes words[0] and words[1] and leaves words[2] at 3.
    mem_FillWords(words, 0xDEADBEEF, 2);
    EXPECT_EQ(words[1], 0xDEADBEEFu);
    EXPECT_EQ(words[2], 3u);
    const char field[] = "abcabd";
    // Length 6 leaves out the terminator. The match at offset 0 fails on 'c', and the search goes
    // on to offset 3.
    EXPECT_EQ(mem_Search("abd", 3, field, 6), field + 3);
    EXPECT_EQ(mem_Search("abcabd", 6, field, 6), field);
    EXPECT_EQ(mem_Search("xyz", 3, field, 6), nullptr);
    LogCapture log;
    EXPECT_EQ(mem_Search("abcabdx", 7, field, 6), nullptr);
    EXPECT_TRUE(log.contains("Search field is to small"));
}

} // namespace
