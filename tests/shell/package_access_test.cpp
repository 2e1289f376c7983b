/*
 * These tests reach the allocation wrappers, the rounding switch and the node list through one
 * header. Each test leaves global state as it found it: blocks are released, the rounding mode
 * ends at 0 and the list is cleared.
 */
#include "foundation/memory.h"
#include "shell/package_access.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

class PackageAccess : public ::testing::Test {
protected:
    // Frees whatever a failed test left behind, since later tests expect an empty root list.
    void TearDown() override { mem_FreeAll(); }
};

TEST_F(PackageAccess, AllocationGoesThroughTheMemoryManager)
{
    void* one = main_New(24);
    void* many = main_NewArray(1000);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(many, nullptr);
    EXPECT_EQ(mem_Header(one)->size, 24u);
    EXPECT_EQ(mem_Header(one)->owner, nullptr);
    std::memset(many, 0x5A, 1000);
    main_Delete(one);
    main_DeleteArray(many);
    EXPECT_EQ(mem_RootHead(), nullptr);
    main_Delete(nullptr);
    main_DeleteArray(nullptr);
    file_Free(nullptr);

    LogCapture log;
    // Two to the power of 33 has only zeroes in its low 32 bits, so the size must be checked
    // before it is narrowed.
    EXPECT_EQ(main_New(size_t(1) << 33), nullptr); // beyond the 32-bit block size
    EXPECT_TRUE(log.contains("Couldn't allocate memory"));
    EXPECT_EQ(mem_RootHead(), nullptr);
}

TEST_F(PackageAccess, RoundingSwitchReturnsThePreviousMode)
{
    EXPECT_EQ(main_SetFpuRounding(1), 0u);
    volatile float x = 2.5f;
    // A value halfway between two integers tells the modes apart: mode 1 rounds down, 2 up, 3
    // towards zero, and 0 to the even neighbour.
    EXPECT_EQ(std::nearbyint(x), 2.0f);
    EXPECT_EQ(std::nearbyint(-x), -3.0f);
    EXPECT_EQ(main_SetFpuRounding(2 | 4), 1u); // only the low two bits count
    EXPECT_EQ(std::nearbyint(x), 3.0f);
    EXPECT_EQ(main_SetFpuRounding(3), 2u);
    EXPECT_EQ(std::nearbyint(-x), -2.0f);
    EXPECT_EQ(main_SetFpuRounding(0), 3u);
    EXPECT_EQ(std::nearbyint(x), 2.0f);
}

std::vector<uint32_t> walk(NodeList& list)
{
    std::vector<uint32_t> values;
    nodelist_Rewind(&list);
    while (!nodelist_AtEnd(&list)) {
        values.push_back(nodelist_Value(&list));
        nodelist_Next(&list);
    }
    return values;
}

TEST_F(PackageAccess, NodeListKeepsOrderAndACursorOnARemovedNodeMovesOn)
{
    NodeList list;
    nodelist_Init(&list);
    EXPECT_TRUE(walk(list).empty());
    for (uint32_t v : {5u, 7u, 9u, 7u})
        ASSERT_EQ(nodelist_Append(&list, v), 1u);
    EXPECT_EQ(nodelist_AtEnd(&list), 1u); // appending never moves the cursor
    EXPECT_EQ(walk(list), (std::vector<uint32_t>{5, 7, 9, 7}));

    nodelist_Rewind(&list);
    nodelist_Next(&list); // on the first 7
    // The cursor is on this node when it is removed, so it has to step on to 9 rather than keep
    // pointing at released memory. The second 7 stays.
    nodelist_Remove(&list, 7);
    EXPECT_EQ(nodelist_Value(&list), 9u);
    nodelist_Remove(&list, 5); // the first node
    // No node holds 42, and removing it changes nothing.
    nodelist_Remove(&list, 42);
    EXPECT_EQ(walk(list), (std::vector<uint32_t>{9, 7}));

    nodelist_Rewind(&list);
    nodelist_Next(&list);
    EXPECT_EQ(nodelist_Next(&list), nullptr);
    EXPECT_EQ(nodelist_AtEnd(&list), 1u);
    EXPECT_EQ(nodelist_Value(&list), 0u);
    nodelist_Clear(&list);
    EXPECT_EQ(list.first, nullptr);
    // The nodes come from the memory manager, so an empty root list shows that clearing released
    // them.
    EXPECT_EQ(mem_RootHead(), nullptr);
}

} // namespace
