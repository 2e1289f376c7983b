/*
 * Checks saving, loading, scanning, copying and splitting of paths through UGP007_FileHandler
 * against real files in a temporary folder. Test files are written either through the handler or
 * directly through TempDir, then looked at from the other side, so an error made equally in saving
 * and loading still shows. Paths go in with backslashes and in mixed case, and must find the file
 * whatever its case on disk. Several calls carry state in the handler from one call to the next:
 * the default save mode, the packer's memory, and the position of a scan or chunked read.
 */
#include "foundation/file_handler.h"

#include "foundation/memory.h"
#include "foundation/packed_file.h"
#include "support/log_capture.h"
#include "support/sample_bytes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Gives each test its own folder and handler. The handler is declared after the folder and so is
// destroyed before it.
class FileHandlerTest : public ::testing::Test {
protected:
    // Joins with a backslash on purpose, so that each call also goes through the handler's path
    // translation.
    std::string path(const std::string& gamePath) const { return dir.str() + "\\" + gamePath; }
    // Copies the loaded buffer and returns it to the handler at once, so no test has to release
    // it. An empty vector may mean an empty file or a failed load; ok tells the two apart.
    std::vector<uint8_t> load(const std::string& gamePath, bool* ok = nullptr)
    {
        uint32_t size = 0;
        void* buffer = handler.LoadFile(path(gamePath).c_str(), &size);
        if (ok)
            *ok = buffer != nullptr;
        if (!buffer)
            return {};
        std::vector<uint8_t> bytes(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + size);
        handler.FreeBuffer(buffer);
        return bytes;
    }
    // Reads past the handler, with the exact spelling on disk, to show the stored bytes rather
    // than the unpacked ones.
    std::vector<uint8_t> onDisk(const std::string& relative) const
    {
        auto v = dir.read(relative);
        return std::vector<uint8_t>(v.begin(), v.end());
    }

    TempDir dir;
    UGP007_FileHandler handler;
};

TEST_F(FileHandlerTest, RoundTripsEverySaveMode)
{
    ASSERT_TRUE(handler.IsInitialised());
    EXPECT_EQ(handler.GetHandlerType(), 1u);
    const uint32_t modes[] = {0, 0x01, 0x02, SAVE_MODE_ENCRYPT, 0x03 | SAVE_MODE_ENCRYPT};
    for (const auto& c : sample::roundTripCases()) {
        for (uint32_t mode : modes) {
            std::string name = "Data\\Out.bin";
            fs::create_directories(dir / "Data");
            // The same file is written again for each case and mode, so without the overwrite flag
            // the second round would be refused.
            ASSERT_EQ(handler.SavePacked(path(name).c_str(), c.data.data(), uint32_t(c.data.size()),
                                         mode | SAVE_MODE_OVERWRITE, 0),
                      FILE_OK)
                << c.name << " mode " << mode;
            bool ok = false;
            // Loading is told no mode: how the file was stored has to be worked out from the file
            // itself.
            auto back = load("DATA\\OUT.BIN", &ok);
            EXPECT_TRUE(ok) << c.name << " mode " << mode;
            EXPECT_EQ(back, c.data) << c.name << " mode " << mode;
        }
    }
}

TEST_F(FileHandlerTest, FindsFilesWrittenTheWindowsWayInAnyCase)
{
    dir.write("data/Car/Cars.Bin", "cars table");
    auto back = load("DATA\\car\\CARS.bin");
    EXPECT_EQ(std::string(back.begin(), back.end()), "cars table");
    uint32_t size = 0;
    EXPECT_EQ(handler.GetFileSize(path("data\\CAR\\cars.bin").c_str(), &size, 0), FILE_OK);
    EXPECT_EQ(size, 10u);
    handler.CloseFile();
}

TEST_F(FileHandlerTest, OverwritesOnlyWhenAllowedAndNeverHalfway)
{
    dir.write("Keep.txt", "the old and longer contents");
    LogCapture log;
    auto fresh = sample::bytes("new");
    // Mode 0 gives no leave to overwrite, and the existing file is found although its name differs
    // in case.
    EXPECT_EQ(handler.SaveFile(path("keep.txt").c_str(), fresh.data(), 3, 0), FILE_ERR_EXISTS);
    EXPECT_TRUE(log.contains("Not allowed to overwrite"));
    EXPECT_EQ(onDisk("Keep.txt"), sample::bytes("the old and longer contents"));

    handler.SetDefaultMode(SAVE_MODE_OVERWRITE);
    // The call still passes 0; the permission comes from the default mode set just before.
    EXPECT_EQ(handler.SaveFile(path("KEEP.TXT").c_str(), fresh.data(), 3, 0), FILE_OK);
    EXPECT_EQ(onDisk("Keep.txt"), fresh); // cut to the new length
    // No temporary file is left behind.
    size_t count = 0;
    for (auto& e : fs::directory_iterator(dir.path())) {
        (void)e;
        ++count;
    }
    // One entry also proves that KEEP.TXT replaced Keep.txt instead of creating a second file
    // beside it.
    EXPECT_EQ(count, 1u);
}

TEST_F(FileHandlerTest, LeavesReadOnlyFilesAlone)
{
    dir.write("Locked.txt", "locked");
    ASSERT_EQ(files::setReadOnly(path("locked.txt").c_str(), true), files::ERR_NONE);
    LogCapture log;
    // Permission to overwrite does not override the read-only attribute.
    EXPECT_EQ(handler.SavePacked(path("LOCKED.TXT").c_str(), "new", 3, SAVE_MODE_OVERWRITE, 0), FILE_ERR_OPEN_WRITE);
    EXPECT_EQ(onDisk("Locked.txt"), sample::bytes("locked"));
    // Reading still works.
    EXPECT_EQ(load("locked.txt"), sample::bytes("locked"));
    files::setReadOnly(path("locked.txt").c_str(), false);
}

TEST_F(FileHandlerTest, WritesTheHeaderOnlyWhenAFlagEndsUpSet)
{
    auto noise = sample::noise(500);
    // Noise does not get smaller by packing, so the data is stored as it is. No flag remains set
    // and the file has no header: 500 bytes in, the same 500 on disk.
    ASSERT_EQ(handler.SavePacked(path("plain.bin").c_str(), noise.data(), 500, 0x01, 0), FILE_OK);
    EXPECT_EQ(onDisk("plain.bin"), noise);
    ASSERT_EQ(handler.SavePacked(path("enc.bin").c_str(), noise.data(), 500, 0x01 | SAVE_MODE_ENCRYPT, 0), FILE_OK);
    auto stored = onDisk("enc.bin");
    // Encryption does need a flag, so a 12-byte header precedes the 500 bytes. Only the encryption
    // flag is set, because packing was again dropped.
    ASSERT_EQ(stored.size(), 512u);
    EXPECT_EQ(stored[10], PACKED_FLAG_ENCRYPTED);
}

// Blocks hanging under the handler's memory owner, buffers handed out included.
size_t ownedBlocks(const UGP007_FileHandler& h)
{
    // Follows the sibling list from the first child, so only direct children are counted and not
    // blocks hanging below them.
    size_t n = 0;
    for (const MemBlockHeader* b = mem_Header(h.MemoryOwner())->firstChild; b; b = b->older)
        ++n;
    return n;
}

TEST_F(FileHandlerTest, TakesThePackersStateOnlyWithTheFirstPack)
{
    dir.write("a.txt", "plain text");
    EXPECT_EQ(load("a.txt"), sample::bytes("plain text"));
    ASSERT_EQ(handler.SavePacked(path("plain.txt").c_str(), "xy", 2, 0, 0), FILE_OK);
    // Zero also shows that the buffer handed out by the load above has been given back.
    EXPECT_EQ(ownedBlocks(handler), 0u); // loads and plain saves never need it

    auto text = sample::text(4000);
    ASSERT_EQ(handler.SavePacked(path("one.bin").c_str(), text.data(), 4000, 0x01, 0), FILE_OK);
    size_t packer = ownedBlocks(handler);
    EXPECT_GT(packer, 0u);
    ASSERT_EQ(handler.SavePacked(path("two.bin").c_str(), text.data(), 4000, 0x01, 0), FILE_OK);
    // An equal count after the second pack means that the packer's state was reused and the
    // temporary buffers were released.
    EXPECT_EQ(ownedBlocks(handler), packer); // kept for the next pack
    EXPECT_EQ(load("two.bin"), text);
}

TEST_F(FileHandlerTest, ReturnsShortFilesUnchanged)
{
    auto twelve = sample::bytes("CDI1\x05\x00\x00\x00\x00\x00\x01\x00");
    // The literal contains NUL bytes, so the length is pinned here to twelve: the size of a header
    // with nothing behind it. Such a file counts as plain data.
    twelve.resize(12);
    dir.write("short.bin", std::vector<unsigned char>(twelve.begin(), twelve.end()));
    EXPECT_EQ(load("short.bin"), twelve);
}

TEST_F(FileHandlerTest, RefusesDamagedPackedFilesWithAReport)
{
    auto text = sample::text(5000);
    ASSERT_EQ(handler.SavePacked(path("good.bin").c_str(), text.data(), 5000, 0x01 | SAVE_MODE_ENCRYPT, 0), FILE_OK);
    auto good = onDisk("good.bin");
    ASSERT_EQ(handler.SavePacked(path("packed.bin").c_str(), text.data(), 5000, 0x01, 0), FILE_OK);
    auto packed = onDisk("packed.bin");

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    auto truncated = packed;
    truncated.resize(packed.size() / 2);
    // Two bytes after the end of the packed stream are an error too, not ignored.
    auto overlong = packed;
    overlong.push_back(0x00);
    overlong.push_back(0x00);
    auto flipped = good;
    // Byte 40 lies behind the 12-byte header, so the header still reads correctly and the damage
    // must be noticed in the data.
    flipped[40] ^= 0x55;
    auto bigger = packed;
    // The size is stored low byte first from byte 4. 5000 is 0x1388, so this makes it 0x13FF, or
    // 5119: plausible, but not what the stream unpacks to.
    bigger[4] = 0xFF; // states more bytes than the stream gives
    auto huge = packed;
    // The top byte of the size turns 5000 into more than two thousand million, which has to be
    // refused.
    huge[7] = 0x7F; // more than any stream of this length could give
    const Case cases[] = {
        {"truncated", truncated}, {"over-long", overlong}, {"corrupt encrypted", flipped},
        {"wrong size", bigger},   {"huge size", huge},
    };
    for (const auto& c : cases) {
        dir.write("bad.bin", std::vector<unsigned char>(c.bytes.begin(), c.bytes.end()));
        LogCapture log;
        // Starts as true so that the check below fails if load leaves it untouched.
        bool ok = true;
        load("bad.bin", &ok);
        EXPECT_FALSE(ok) << c.name;
        EXPECT_FALSE(log.lines().empty()) << c.name;
        // The trace line shows that the failure was passed up through a caller, not just reported
        // where it was found.
        EXPECT_TRUE(log.contains("Called by module ->")) << c.name;
    }
}

TEST_F(FileHandlerTest, ReportsMissingAndUnreadableFiles)
{
    LogCapture log;
    uint32_t size = 0;
    EXPECT_EQ(handler.LoadFile(path("missing.bin").c_str(), &size), nullptr);
    EXPECT_TRUE(log.contains("File doesn't exist "));
    log.clear();
    // Opening a missing file fails silently: the caller reports.
    EXPECT_EQ(handler.GetFileSize(path("missing.bin").c_str(), &size, 0), FILE_ERR_NOT_FOUND);
    EXPECT_TRUE(log.lines().empty());

    uint8_t buffer[8];
    EXPECT_EQ(handler.LoadRaw(path("missing.bin").c_str(), buffer, 8), FILE_ERR_OPEN_READ);
    // The file is missing here as well, so this result shows that the null destination is checked
    // before the file is opened.
    EXPECT_EQ(handler.LoadRaw(path("missing.bin").c_str(), nullptr, 8), FILE_ERR_NULL);
    dir.write("four.bin", "1234");
    // Asking for eight bytes of a four-byte file is an error; the call does not settle for what is
    // there.
    EXPECT_EQ(handler.LoadRaw(path("four.bin").c_str(), buffer, 8), FILE_ERR_SHORT_READ);
    EXPECT_TRUE(log.contains("Couldn't read whole file into memory"));
    EXPECT_EQ(handler.FreeBuffer(nullptr), FILE_ERR_NULL);
    EXPECT_EQ(handler.DeleteFile(path("missing.bin").c_str()), FILE_ERR_DELETE);
    uint32_t time = 0;
    EXPECT_EQ(handler.GetFileTime(path("missing.bin").c_str(), &time), FILE_ERR_NOT_FOUND);
    // Failure overwrites the zero set above, so a time of UINT32_MAX marks a file without one.
    EXPECT_EQ(time, UINT32_MAX);
    EXPECT_EQ(handler.GetFileTime(path("FOUR.BIN").c_str(), &time), FILE_OK);
    EXPECT_NE(time, UINT32_MAX);
}

TEST_F(FileHandlerTest, ScansToTheEndOnce)
{
    dir.write("Layouts/1.RCL", "a");
    dir.write("Layouts/2.rcl", "bb");
    dir.write("Layouts/notes.txt", "c");
    FILE_DIR_ENTRY entry;
    std::string folder = path("layouts\\");
    std::vector<std::string> names;
    // A first argument of 1 starts a scan and 0 continues it. The mask ignores case, so 2.rcl
    // matches too.
    uint32_t result = handler.DirScan(1, folder.c_str(), "*.RCL", &entry);
    while (result == FILE_OK) {
        names.push_back(entry.name);
        // The full path keeps the folder as the caller spelled it, with its backslash, and adds
        // the name as it is on disk.
        EXPECT_EQ(std::string(entry.fullPath), folder + entry.name);
        EXPECT_EQ(entry.kind, FILE_KIND_FILE);
        result = handler.DirScan(0, folder.c_str(), "*.RCL", &entry);
    }
    EXPECT_EQ(result, FILE_ERR_NO_MORE);
    EXPECT_EQ(names, (std::vector<std::string>{"1.RCL", "2.rcl"}));
    LogCapture log;
    // Reaching the end closes the scan, so going on is now a usage error and no longer
    // FILE_ERR_NO_MORE.
    EXPECT_EQ(handler.DirScan(0, folder.c_str(), "*.RCL", &entry), FILE_ERR_FAILED);
    EXPECT_TRUE(log.contains("You must init Dir befor you run it"));
    // A scan that matches nothing fails at its start with a report; FILE_ERR_NO_MORE is for one
    // that has found something.
    EXPECT_EQ(handler.DirScan(1, folder.c_str(), "*.BMP", &entry), FILE_ERR_FAILED);
    EXPECT_TRUE(log.contains("Can't find first file that matches filemask "));

    // Two scans at once on one handler, as a walk through sub-folders needs.
    FILE_DIR_ENTRY outer, inner;
    ASSERT_EQ(handler.DirScanAll(1, path("").c_str(), &outer), FILE_OK);
    ASSERT_EQ(handler.DirScan(1, folder.c_str(), "*.txt", &inner), FILE_OK);
    EXPECT_STREQ(inner.name, "notes.txt");
    // The outer scan goes on from its own position although another was started in between, so
    // DirScanAll and DirScan must not share one.
    EXPECT_EQ(handler.DirScanAll(0, path("").c_str(), &outer), FILE_OK);
    EXPECT_EQ(handler.DirScan(0, folder.c_str(), "*.txt", &inner), FILE_ERR_NO_MORE);
}

TEST_F(FileHandlerTest, ReadsInChunksToTheEnd)
{
    auto data = sample::mixed(100000);
    dir.write("big.bin", std::vector<unsigned char>(data.begin(), data.end()));
    std::vector<uint8_t> back;
    uint8_t chunk[FILE_CHUNK_SIZE];
    uint32_t first = 1, result;
    for (;;) {
        // Holds the room in chunk going in and the bytes read coming out, so it is set afresh for
        // each call.
        uint32_t count = sizeof chunk;
        result = handler.ReadChunk(path("BIG.BIN").c_str(), &count, chunk, first);
        first = 0;
        // Data that comes with any other result is dropped here, so a short last chunk must still
        // arrive with FILE_OK and the end be told by a further call.
        if (result != FILE_OK)
            break;
        back.insert(back.end(), chunk, chunk + count);
    }
    EXPECT_EQ(result, FILE_ERR_END_OF_DATA);
    EXPECT_EQ(back, data);
}

TEST_F(FileHandlerTest, CopiesRenamesAndOpensRaw)
{
    dir.write("a.txt", "hello");
    dir.write("b.txt", "other");
    // With a last argument of 0 an existing target is refused; the next copy succeeds because
    // c.txt is new.
    EXPECT_EQ(handler.CopyFile(path("A.TXT").c_str(), path("b.txt").c_str(), 0), FILE_ERR_COPY);
    EXPECT_EQ(handler.CopyFile(path("A.TXT").c_str(), path("c.txt").c_str(), 0), FILE_OK);
    EXPECT_EQ(onDisk("c.txt"), sample::bytes("hello"));
    LogCapture log;
    // Renaming does not replace an existing file, and it finds b.txt in spite of the case.
    EXPECT_EQ(handler.RenameFile(path("c.txt").c_str(), path("B.TXT").c_str()), FILE_ERR_FAILED);
    EXPECT_TRUE(log.contains("Can't rename file :"));
    EXPECT_EQ(handler.RenameFile(path("c.txt").c_str(), path("d.txt").c_str()), FILE_OK);

    RAW_FILE raw;
    ASSERT_EQ(handler.OpenRaw(path("D.TXT").c_str(), &raw, RAW_MODE_BINARY), FILE_OK);
    // AtEnd compares the position with this field, which the test sets itself. FILE_OK means that
    // data is left; after five bytes are read, 5 has reached 5 and the result changes.
    raw.endPosition = 5;
    char text[5];
    EXPECT_EQ(handler.AtEnd(&raw), FILE_OK);
    EXPECT_EQ(std::fread(text, 1, 5, raw.stream), 5u);
    EXPECT_EQ(handler.AtEnd(&raw), FILE_ERR_AT_END);
    UGP007_FileHandler::CloseRaw(&raw);
    ASSERT_EQ(handler.OpenRaw(path("d.txt").c_str(), &raw, RAW_MODE_HANDLE), FILE_OK);
    raw.endPosition = 2;
    EXPECT_EQ(handler.AtEnd(&raw), FILE_OK);
    UGP007_FileHandler::CloseRaw(&raw);
}

TEST(FileHandlerNames, UpperCasesAndSplits)
{
    // The two accented letters are single bytes above 0x7F. Their capitals lie 0x20 lower, as with
    // ASCII: 0xE4 becomes 0xC4 and 0xF6 becomes 0xD6.
    char name[] = "data\\k\xe4r\xf6.bin";
    EXPECT_TRUE(UGP007_FileHandler::UpperCase(name));
    EXPECT_STREQ(name, "DATA\\K\xc4R\xd6.BIN");
    char empty[] = "";
    EXPECT_FALSE(UGP007_FileHandler::UpperCase(empty));

    struct Case {
        const char* path;
        const char* folder;
        const char* base;
        const char* extension;
    };
    // The folder runs through the last backslash, slash or colon and keeps it. The extension
    // starts at the first dot after that, so "a.b.c" gives "a" and ".b.c".
    const Case cases[] = {
        {"Data\\Car\\Cars.Bin", "Data\\Car\\", "Cars", ".Bin"},
        {"a.b.c", "", "a", ".b.c"},
        {"C:name", "C:", "name", ""},
        {"dir/file", "dir/", "file", ""},
    };
    for (const auto& c : cases) {
        char folder[32], base[32], extension[32];
        ASSERT_TRUE(UGP007_FileHandler::SplitPath(c.path, folder, base, extension, 32)) << c.path;
        EXPECT_STREQ(folder, c.folder);
        EXPECT_STREQ(base, c.base);
        EXPECT_STREQ(extension, c.extension);
    }
    LogCapture log;
    char small[4];
    // The folder part has seven characters and needs eight bytes with its terminator, but only
    // four are offered. Null marks the parts that are not wanted.
    EXPECT_FALSE(UGP007_FileHandler::SplitPath("folder\\x", small, nullptr, nullptr, 4));
    EXPECT_TRUE(log.contains("Not enough memory in destination memory area"));
    EXPECT_FALSE(UGP007_FileHandler::SplitPath("", small, nullptr, nullptr, 4));
    EXPECT_TRUE(log.contains("Source string is empty"));
}

} // namespace
