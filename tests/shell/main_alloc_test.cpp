/*
 * Checks that the allocation wrappers hand out blocks tracked by the memory manager, accept null
 * on release and refuse oversized requests.
 */
#include "foundation/memory.h"
#include "shell/file_load.h"
#include "shell/main_alloc.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class MainAlloc : public ::testing::Test {
protected:
    void TearDown() override { mem_FreeAll(); }
};

TEST_F(MainAlloc, AllocationGoesThroughTheMemoryManager)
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
    // An empty root list proves that both blocks were unlinked.
    EXPECT_EQ(mem_RootHead(), nullptr);
    main_Delete(nullptr);
    main_DeleteArray(nullptr);
    file_Free(nullptr);

    LogCapture log;
    // Cut to 32 bits, this size would be 0, so a narrowed request could seem to succeed.
    EXPECT_EQ(main_New(size_t(1) << 33), nullptr); // beyond the 32-bit block size
    EXPECT_TRUE(log.contains("Couldn't allocate memory"));
    EXPECT_EQ(mem_RootHead(), nullptr);
}

} // namespace
