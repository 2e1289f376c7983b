/*
 * Checks that ByteWriter and ByteReader agree on byte order, field width and failure. One test
 * writes a field of each kind it covers and reads them back in the same order, since the stream
 * carries no tags. The others drive a reader past its data and a writer past a fixed buffer, where
 * the failed state must stay set.
 */
#include "foundation/byte_io.h"

#include <gtest/gtest.h>

namespace {

TEST(ByteIo, RoundTripsEveryFieldKind)
{
    ByteWriter w;
    w.u8(0xFE);
    w.u16le(0x1234);
    w.u32le(0xA1B2C3D4);
    w.i32le(-5);
    w.f32le(-1.25f);
    w.u16be(0x1234);
    w.u32be(0xA1B2C3D4);
    w.f32be(3.5f);
    w.f64le(0.1);
    w.fixedString("NAMEISLONG", 4);
    w.fixedString("ab", 4);
    ASSERT_TRUE(w.ok());
    const uint8_t* d = w.data();
    EXPECT_EQ(d[1], 0x34);
    EXPECT_EQ(d[3], 0xD4);
    EXPECT_EQ(d[15], 0x12); // big-endian u16 after 15 bytes

    ByteReader r(w.data(), w.size());
    EXPECT_EQ(r.u8(), 0xFE);
    EXPECT_EQ(r.u16le(), 0x1234);
    EXPECT_EQ(r.u32le(), 0xA1B2C3D4u);
    EXPECT_EQ(r.i32le(), -5);
    EXPECT_EQ(r.f32le(), -1.25f);
    EXPECT_EQ(r.u16be(), 0x1234);
    EXPECT_EQ(r.u32be(), 0xA1B2C3D4u);
    EXPECT_EQ(r.f32be(), 3.5f);
    EXPECT_EQ(r.f64le(), 0.1);
    EXPECT_EQ(r.fixedString(4), "NAME");
    char small[2];
    // The field takes all four bytes from the stream, but the two-byte buffer keeps one character
    // and a terminator.
    EXPECT_TRUE(r.fixedString(small, sizeof small, 4));
    EXPECT_STREQ(small, "a");
    EXPECT_TRUE(r.atEnd());
    EXPECT_TRUE(r.ok());
}

TEST(ByteIo, ReadsPastTheEndFailStickyAndYieldZero)
{
    const uint8_t data[3] = {1, 2, 3};
    ByteReader r(data, sizeof data);
    EXPECT_EQ(r.u16le(), 0x0201);
    EXPECT_EQ(r.u32le(), 0u); // only one byte left
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.u8(), 0); // sticky, even though a byte remains
    uint8_t out[4] = {9, 9, 9, 9};
    EXPECT_FALSE(r.bytes(out, 4));
    EXPECT_EQ(out[0], 0);

    ByteReader s(data, sizeof data);
    EXPECT_FALSE(s.seek(4));
    ByteReader t(data, sizeof data);
    // Position 3 of 3 is the end and a legal target; only moving beyond it fails.
    EXPECT_TRUE(t.seek(3));
    EXPECT_FALSE(t.skip(1));
    ByteReader empty(nullptr, 10); // a null buffer has no bytes
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.u8(), 0);
    EXPECT_TRUE(empty.failed());
}

TEST(ByteIo, FixedWriterRefusesOverflowAndPatches)
{
    uint8_t buf[6] = {};
    ByteWriter w(buf, sizeof buf);
    w.u32le(0);
    w.u32le(7); // does not fit
    EXPECT_TRUE(w.failed());
    // Four bytes are in and four more would need eight of six, so the second write leaves nothing
    // behind.
    EXPECT_EQ(w.size(), 4u);
    EXPECT_TRUE(w.patchU32be(0, 0x01020304));
    EXPECT_EQ(buf[0], 1);
    EXPECT_FALSE(w.patchU32le(3, 1));
}

} // namespace
