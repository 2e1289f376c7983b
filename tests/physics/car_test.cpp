/*
 * Checks the reading and writing of the driver and car data tables as raw byte images. Records are
 * written to an image, single bytes are compared at fixed offsets, and the image is read back into
 * an allocated array that the caller must release with mem_Free. Images that are empty or end in a
 * partial record have to be refused with a null result.
 */
#include "physics/car.h"

#include "foundation/memory.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(CarTables, DriverFieldsSitAtTheirOffsets)
{
    DriverEntry d[2] = {};
    std::strcpy(d[0].name, "Anna Vell");
    d[0].speed = 200;
    d[0].aggression = 17;
    d[0].reserved[5] = 0x5A;
    std::memset(d[1].name, 'Z', sizeof d[1].name); // no terminator in memory
    std::vector<uint8_t> image = driver_WriteTable(d, 2);
    ASSERT_EQ(image.size(), 2u * DRIVER_ENTRY_SIZE);
    EXPECT_EQ(image[32], 200);
    EXPECT_EQ(image[33], 17);
    EXPECT_EQ(image[39], 0x5A);
    EXPECT_EQ(image[40 + 30], 'Z');
    // The name field is 32 bytes, so the last of the 32 letters gives way to the terminator and 31
    // come back.
    EXPECT_EQ(image[40 + 31], 0); // the file's names are always terminated

    uint32_t count = 0;
    DriverEntry* back = driver_ReadTable(image.data(), image.size(), &count);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(back[0].name, "Anna Vell");
    EXPECT_EQ(std::strlen(back[1].name), 31u);
    // Writing the table that was read must reproduce the image byte for byte, reserved bytes
    // included.
    EXPECT_EQ(driver_WriteTable(back, count), image);
    mem_Free(back);
}

TEST(CarTables, CarDataWordsRoundTrip)
{
    CarDataRecord r = {};
    r.word[1].u = 6;
    r.word[100].f = 950.0f;
    r.word[401].u = 0xA1B2C3D4;
    std::vector<uint8_t> image = cardata_WriteTable(&r, 1);
    ASSERT_EQ(image.size(), size_t(CAR_DATA_SIZE));
    EXPECT_EQ(image[4], 6);
    // Word 401 starts at 401 x 4 = 1604, lowest byte first.
    EXPECT_EQ(image[1604], 0xD4);
    uint32_t count = 0;
    CarDataRecord* back = cardata_ReadTable(image.data(), image.size(), &count);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(back->word[100].f, 950.0f);
    EXPECT_EQ(back->word[401].u, 0xA1B2C3D4u);
    mem_Free(back);
}

TEST(CarTables, RefusesPartialRecords)
{
    LogCapture log;
    std::vector<uint8_t> image(CAR_DATA_SIZE + 40);
    // A non-zero start shows that a refused read sets the count to zero.
    uint32_t count = 5;
    EXPECT_EQ(cardata_ReadTable(image.data(), image.size(), &count), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(log.contains("Corrupt car table"));
    // 41 bytes are one 40-byte entry and one byte over.
    EXPECT_EQ(driver_ReadTable(image.data(), 41, &count), nullptr);
    EXPECT_TRUE(log.contains("Corrupt driver table"));
    EXPECT_EQ(driver_ReadTable(image.data(), 0, &count), nullptr);
    EXPECT_EQ(mem_RootHead(), nullptr);
}

} // namespace
