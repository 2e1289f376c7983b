/*
 * Exercises the byte streams over memory and files, and TextWriter, which formats text onto
 * whichever stream it is given. Return values need care, because they differ: MemReader::Read
 * answers 1 for a whole read and 0 otherwise, while FileStream::Read and MemWriter::Write answer a
 * byte count. Within a test a stream is moved on step by step, so an expectation depends on the
 * position left by the calls before it.
 */
#include "foundation/streams.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

TEST(Streams, MemReaderReadsAllOrNothing)
{
    const uint8_t data[] = {1, 2, 3, 4, 5};
    MemReader in(data, sizeof data);
    ASSERT_EQ(in.Skip(2), 1u);
    EXPECT_EQ(in.Available(), 3u);
    uint8_t buffer[4] = {9, 9, 9, 9};
    // Three bytes are left and four are asked for, so nothing is copied and the position stays;
    // the loop below still gets 3, 4 and 5.
    EXPECT_EQ(in.Read(buffer, 4), 0u);
    EXPECT_EQ(buffer[0], 9); // nothing taken
    EXPECT_EQ(in.Skip(4), 0u);
    uint8_t b = 0;
    for (uint8_t expected : {3, 4, 5}) {
        ASSERT_EQ(in.GetByte(&b), 1u);
        EXPECT_EQ(b, expected);
    }
    EXPECT_EQ(in.GetByte(&b), 0u);
    EXPECT_EQ(in.Read(buffer, 0), 1u);
    EXPECT_EQ(in.Available(), 0u);

    // A null source counts as empty whatever size is claimed for it.
    MemReader nothing(nullptr, 100);
    EXPECT_EQ(nothing.Available(), 0u);
    EXPECT_EQ(nothing.GetByte(&b), 0u);
}

TEST(Streams, BufferWriterGrowsAndAnswersWholeWrites)
{
    BufferWriter out;
    EXPECT_EQ(out.PutByte(7), 1u);
    std::vector<uint8_t> block(100000, 3);
    EXPECT_EQ(out.Write(block.data(), uint32_t(block.size())), 1u);
    EXPECT_EQ(out.Write(nullptr, 0), 1u);
    EXPECT_EQ(out.Write(nullptr, 1), 0u);
    ASSERT_EQ(out.Bytes().size(), 100001u);
    EXPECT_EQ(out.Bytes()[0], 7);
    // Take hands over the collected bytes and leaves the writer empty, so it comes after the
    // checks on Bytes().
    EXPECT_EQ(out.Take().back(), 3);
    EXPECT_TRUE(out.Bytes().empty());
}

TEST(Streams, MemWriterKeepsToItsRoom)
{
    uint8_t buffer[6] = {};
    MemWriter out(buffer, 5);
    const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Unlike BufferWriter, this writer takes what fits: five of the eight bytes, answered as 5.
    EXPECT_EQ(out.Write(eight, 8), 5u);
    EXPECT_EQ(out.PutByte(9), 0u);
    EXPECT_EQ(buffer[4], 5);
    EXPECT_EQ(buffer[5], 0); // untouched past the room
    EXPECT_EQ(out.Write(eight, 1), 0u);

    uint8_t two[2];
    MemWriter small(two, 2);
    EXPECT_EQ(small.PutByte(7), 1u);
    EXPECT_EQ(small.Room(), 1u);
}

TEST(Streams, FileRoundTripAndAppend)
{
    TempDir dir;
    std::string name = (dir / "data.bin").string();
    {
        // The block ends the writer's life before the file is opened again, so its bytes must have
        // reached the file by then.
        StdioFile out(name.c_str(), false, false);
        ASSERT_TRUE(out.IsOpen());
        EXPECT_EQ(out.Write("hello", 5), 1u);
        EXPECT_EQ(out.PutByte('!'), 1u);
    }
    {
        StdioFile more(name.c_str(), false, true);
        EXPECT_EQ(more.Write(" again", 6), 1u);
    }
    auto bytes = dir.read("data.bin");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "hello! again");

    FileStream in(name.c_str(), false);
    ASSERT_TRUE(in.IsOpen());
    // Available answers 0 here although twelve bytes wait in the file, so it cannot serve as a
    // test for the end of a FileStream.
    EXPECT_EQ(in.Available(), 0u);
    char text[8] = {};
    EXPECT_EQ(in.Read(text, 5), 5u);
    EXPECT_STREQ(text, "hello");
    EXPECT_EQ(in.Tell(), 5);
    EXPECT_EQ(in.Skip(2), 1u);
    uint8_t b = 0;
    ASSERT_EQ(in.GetByte(&b), 1u);
    EXPECT_EQ(b, 'a');
    EXPECT_EQ(in.Skip(100), 0u); // past the end: stays put
    EXPECT_EQ(in.Tell(), 8);

    // A copy reopens the file from its start.
    FileStream copy(in);
    ASSERT_TRUE(copy.IsOpen());
    ASSERT_EQ(copy.GetByte(&b), 1u);
    EXPECT_EQ(b, 'h');
    EXPECT_EQ(copy.Seek(-1, SEEK_END), 1u);
    ASSERT_EQ(copy.GetByte(&b), 1u);
    EXPECT_EQ(b, 'n');
    EXPECT_EQ(copy.Read(text, 4), 0u);
    EXPECT_EQ(copy.Error(), 0u);

    FileStream assigned;
    EXPECT_FALSE(assigned.IsOpen());
    assigned = in;
    EXPECT_TRUE(assigned.IsOpen());
    EXPECT_EQ(assigned.Tell(), 0);
}

TEST(Streams, MissingFilesAnswerZero)
{
    TempDir dir;
    FileStream in((dir / "none.bin").c_str(), true);
    EXPECT_FALSE(in.IsOpen());
    uint8_t b;
    char buffer[4];
    EXPECT_EQ(in.GetByte(&b), 0u);
    EXPECT_EQ(in.Read(buffer, 4), 0u);
    EXPECT_EQ(in.Skip(1), 0u);
    EXPECT_EQ(in.Seek(0, SEEK_SET), 0u);

    // A folder's name exists but holds no bytes to read, so it must fail like a missing file.
    FileStream folder(dir.str().c_str(), false);
    EXPECT_FALSE(folder.IsOpen());

    StdioFile out((dir / "no/such/folder.bin").c_str(), false, false);
    EXPECT_FALSE(out.IsOpen());
    EXPECT_EQ(out.PutByte(1), 0u);
    EXPECT_EQ(out.Write("x", 1), 0u);
    out.Flush();
}

TEST(Streams, TextWriterFormatsOntoAnyStream)
{
    char buffer[256] = {};
    // One byte less than the zeroed buffer is offered, so a terminator remains for EXPECT_STREQ.
    MemWriter memory(buffer, sizeof buffer - 1);
    TextWriter text(&memory);
    // 65535 and 4000000000 would turn negative if printed as signed 16-bit or 32-bit values.
    text << "a" << static_cast<const char*>(nullptr) << Str() << Str("s") << "|" << int16_t(-3) << "|"
         << uint16_t(65535) << "|" << int32_t(-7) << "|" << uint32_t(4000000000u) << "|" << 1.5f << "|" << 0.25
         << text_EndLine;
    text.Format("%s=%d", "x", 42);
    EXPECT_STREQ(buffer, "a<null>s|-3|65535|-7|4000000000|1.500000|0.250000\nx=42");
}

TEST(Streams, TextWriterFormatsLongText)
{
    std::vector<char> buffer(5000, 0);
    MemWriter memory(buffer.data(), uint32_t(buffer.size() - 1));
    TextWriter text(&memory);
    std::string long_(3000, 'z');
    text.Format("[%s]", long_.c_str());
    EXPECT_EQ(std::string(buffer.data()), "[" + long_ + "]");
}

} // namespace
