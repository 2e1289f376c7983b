/*
 * Tests a linked list of numbers that carries its own cursor, from filling and walking to removal
 * and clearing.
 */
#include "foundation/memory.h"
#include "shell/nodelist.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class NodeListTest : public ::testing::Test {
protected:
    void TearDown() override { mem_FreeAll(); }
};

// Uses the list's own cursor, so the cursor stands at the end afterwards.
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

TEST_F(NodeListTest, NodeListKeepsOrderAndACursorOnARemovedNodeMovesOn)
{
    NodeList list;
    nodelist_Init(&list);
    EXPECT_TRUE(walk(list).empty());
    for (uint32_t v : {5u, 7u, 9u, 7u})
        ASSERT_TRUE(nodelist_Append(&list, v));
    EXPECT_EQ(nodelist_AtEnd(&list), 1u); // appending never moves the cursor
    EXPECT_EQ(walk(list), (std::vector<uint32_t>{5, 7, 9, 7}));

    nodelist_Rewind(&list);
    nodelist_Next(&list); // on the first 7
    // Only the first match goes: 5 7 9 7 becomes 5 9 7, and the cursor moves from the removed node
    // to 9.
    nodelist_Remove(&list, 7);
    EXPECT_EQ(nodelist_Value(&list), 9u);
    nodelist_Remove(&list, 5); // the first node
    nodelist_Remove(&list, 42);
    EXPECT_EQ(walk(list), (std::vector<uint32_t>{9, 7}));

    nodelist_Rewind(&list);
    nodelist_Next(&list);
    EXPECT_EQ(nodelist_Next(&list), nullptr);
    EXPECT_EQ(nodelist_AtEnd(&list), 1u);
    // Past the end the value reads 0, which a node could also hold, so only the end check tells
    // the two apart.
    EXPECT_EQ(nodelist_Value(&list), 0u);
    nodelist_Clear(&list);
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(mem_RootHead(), nullptr);
}

} // namespace
