/*
 * Writes 32-bit patterns in both byte orders, checks the end bytes, and reads them back as floats.
 */
#include "foundation/memory_endian.h"

#include <gtest/gtest.h>

namespace {

TEST(MemoryBytes, ByteOrderHelpers)
{
    uint8_t b[4];
    mem_PutU32LE(b, 0x3F800000); // 1.0f
    EXPECT_EQ(b[0], 0x00);
    EXPECT_EQ(b[3], 0x3F);
    EXPECT_EQ(mem_GetFloatLE(b), 1.0f);
    mem_PutU32BE(b, 0xC0000000); // -2.0f
    EXPECT_EQ(b[0], 0xC0);
    EXPECT_EQ(mem_GetFloatBE(b), -2.0f);
}

} // namespace
