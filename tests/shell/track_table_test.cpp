/*
 * Checks that a track entry keeps its values at fixed byte offsets when written to an image, and
 * that it survives the way back. The first test marks chosen fields, looks for them in the image,
 * then reads, rewrites and names the entry. The second gives the reader sizes it must refuse and
 * the name lookups indexes outside their range.
 */
#include "foundation/memory.h"
#include "shell/track_table.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace {

TEST(TrackTable, FieldsSitAtTheirOffsets)
{
    TrackEntry e = {};
    e.flags = 0x11000000;
    e.trackId = (3u << 16) | 1;
    e.fogColour[1] = 0x00A0B0C0;
    e.fogEnd[0] = 90;
    e.fogStart[1] = -5;
    e.fogRange[1] = 40;
    e.modeBlock[1][0] = 0xEE;
    e.reserved168[99] = 0x77;
    std::vector<uint8_t> image = track_WriteTable(&e, 1);
    ASSERT_EQ(image.size(), size_t(TRACK_ENTRY_SIZE));
    EXPECT_EQ(image[3], 0x11);
    EXPECT_EQ(image[4], 1);
    EXPECT_EQ(image[6], 3);
    EXPECT_EQ(image[28], 0xC0);
    EXPECT_EQ(image[30], 0xA0);
    EXPECT_EQ(image[44], 90);
    EXPECT_EQ(image[49], 0xFB);
    EXPECT_EQ(image[53], 40);
    // The first mode block begins at 64 and each takes 52 bytes, so the second one's first byte is
    // at 116.
    EXPECT_EQ(image[64 + 52], 0xEE);
    EXPECT_EQ(image[267], 0x77);

    uint32_t count = 0;
    TrackEntry* back = track_ReadTable(image.data(), image.size(), &count);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(track_WriteTable(back, count), image);
    EXPECT_EQ(back->fogStart[1], -5);
    EXPECT_STREQ(track_LocationName(track_LocationIndex(*back)), "Glenmoor");
    EXPECT_STREQ(track_VariantName(track_VariantIndex(*back)), "Long");
    mem_Free(back);
}

TEST(TrackTable, RefusesPartialEntriesAndUnknownNames)
{
    LogCapture log;
    std::vector<uint8_t> image(TRACK_ENTRY_SIZE + 10);
    // Starts at 99 so that the zero checked below can only have come from the refused read.
    uint32_t count = 99;
    EXPECT_EQ(track_ReadTable(image.data(), image.size(), &count), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(log.contains("Corrupt track table"));
    EXPECT_EQ(track_ReadTable(image.data(), 0, &count), nullptr);
    EXPECT_EQ(mem_RootHead(), nullptr);

    EXPECT_EQ(track_LocationName(0), nullptr);
    EXPECT_STREQ(track_LocationName(1), "Ashvale");
    EXPECT_STREQ(track_LocationName(8), "Larkspur");
    EXPECT_EQ(track_LocationName(9), nullptr);
    EXPECT_STREQ(track_VariantName(0), "Short");
    EXPECT_EQ(track_VariantName(2), nullptr);
}

} // namespace
