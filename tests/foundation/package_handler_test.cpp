/*
 * Stores, loads, lists, renames and deletes members of a package file and checks the results
 * through the handler, in its header and node table, and in the bytes on disk. The fixture gives
 * each test a temporary folder with a new writable package of 4096 nodes; its helpers turn handler
 * calls into vectors and node numbers that compare easily. Several tests open the same file with a
 * second, read-only handler to show that changes reached the disk. Others open damaged copies of a
 * package, or compare a long run of mixed changes with a plain map.
 */
#include "foundation/package_handler.h"

#include "foundation/packed_file.h"
#include "support/log_capture.h"
#include "support/sample_bytes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

namespace {

namespace fs = std::filesystem;

class PackageTest : public ::testing::Test {
protected:
    // Init takes the path, a create flag, a read-only flag and the node capacity; the tests open
    // existing packages with 0, 1 instead. The assert keeps the test body from running without a
    // package.
    void SetUp() override { ASSERT_EQ(pak.Init(name().c_str(), 1, 0, 4096), FILE_OK); }
    std::string name() const { return dir.str() + "/Main.dta"; }
    uint32_t store(const std::string& path, const std::vector<uint8_t>& data, uint32_t mode = 0, uint32_t time = 0)
    {
        return pak.SavePacked(path.c_str(), data.data(), uint32_t(data.size()), mode, time);
    }
    std::vector<uint8_t> load(const std::string& path, UGP007_PakFileHandler* from = nullptr)
    {
        UGP007_PakFileHandler& h = from ? *from : pak;
        uint32_t size = 0;
        void* data = h.LoadFile(path.c_str(), &size);
        // A failed load gives two marker bytes, so it can't pass for an empty member, which gives
        // an empty vector.
        if (!data)
            return {0xDE, 0xAD};
        std::vector<uint8_t> out(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        h.FreeBuffer(data);
        return out;
    }
    // SplitMemberPath leaves the elements of the path in the handler and FindPath looks those up,
    // so the split must succeed first. A malformed path and an absent name both give PDI_NONE.
    uint16_t find(const char* path)
    {
        uint16_t node = PDI_NONE;
        if (!pak.SplitMemberPath(path, nullptr) || !pak.FindPath(&node))
            return PDI_NONE;
        return node;
    }
    std::vector<uint8_t> fileBytes() const
    {
        auto v = dir.read("Main.dta");
        return std::vector<uint8_t>(v.begin(), v.end());
    }
    size_t filesInFolder() const
    {
        size_t n = 0;
        for (auto& e : fs::directory_iterator(dir.path())) {
            (void)e;
            ++n;
        }
        return n;
    }
    // ListDir starts a listing with 1 and continues it with 0, given the same folder and mask.
    // After the end, another call must report the end again and not start over.
    std::vector<std::string> list(const char* folder, const char* mask)
    {
        std::vector<std::string> names;
        FILE_DIR_ENTRY entry;
        uint32_t r = pak.ListDir(1, folder, mask, &entry);
        for (; r == FILE_OK; r = pak.ListDir(0, folder, mask, &entry))
            names.push_back(entry.name);
        EXPECT_EQ(r, FILE_ERR_NO_MORE);
        EXPECT_EQ(pak.ListDir(0, folder, mask, &entry), FILE_ERR_NO_MORE);
        return names;
    }

    // Members are destroyed in reverse order, so pak is gone before dir; swapping the two would
    // let the folder object go while the handler still exists.
    TempDir dir;
    UGP007_PakFileHandler pak;
};

TEST_F(PackageTest, NewPackagesHaveTheSizesOfTheirCapacity)
{
    EXPECT_EQ(pak.GetHandlerType(), 2u);
    // 30 bytes of fixed header, a map of one bit per node (4096 / 8 = 512) and 4096 nodes of 68
    // bytes (278528). The node table thus starts at 542 and the data at 279070.
    EXPECT_EQ(fs::file_size(name()), 30u + 512u + 278528u);
    PDI_HEADER_INFO info;
    ASSERT_EQ(pak.GetHeaderInfo(&info), FILE_OK);
    EXPECT_EQ(info.capacity, 4096u);
    EXPECT_EQ(info.headerSize, 279070u);
    EXPECT_EQ(info.tableOffset, 542u);
    EXPECT_EQ(info.root, PDI_NONE);

    LogCapture log;
    UGP007_PakFileHandler odd;
    // Capacity goes up to a multiple of 32: 4100 becomes 129 * 32 = 4128.
    ASSERT_EQ(odd.Init((dir.str() + "/odd.dta").c_str(), 1, 0, 4100), FILE_OK);
    EXPECT_TRUE(log.contains("Maxnodes must dividable by 32 adjusting"));
    ASSERT_EQ(odd.GetHeaderInfo(&info), FILE_OK);
    EXPECT_EQ(info.capacity, 4128u);
    EXPECT_EQ(fs::file_size(dir.str() + "/odd.dta"), pdi_HeaderBlockSize(4128));

    UGP007_PakFileHandler missing;
    EXPECT_EQ(missing.Init((dir.str() + "/none.dta").c_str(), 0, 1, 4096), FILE_ERR_OPEN_READ);
    EXPECT_TRUE(log.contains("Fatal the requested pdi file doesn't exist : "));
    uint32_t size;
    EXPECT_EQ(missing.GetFileSize("X", &size, 0), FILE_ERR_PACKAGE_NOT_OPEN);
}

TEST_F(PackageTest, NestedMembersMakeTheirFoldersAndAreFoundInAnyCase)
{
    ASSERT_EQ(store("A\\B\\C.TXT", sample::bytes("deep")), FILE_OK);
    uint16_t a = find("A\\X"); // the folder exists, the name does not
    EXPECT_EQ(a, PDI_NONE);
    const PDI_HEADER* h = pak.Header();
    // Two folders and the file: storing one nested member took three nodes, and the failed lookup
    // of A\X took none.
    EXPECT_EQ(h->used, 3u);
    const PDI_ENTRY* folderA = pak.Node(h->root);
    ASSERT_NE(folderA, nullptr);
    EXPECT_STREQ(folderA->name, "A");
    EXPECT_EQ(folderA->kind, FILE_KIND_FOLDER);
    const PDI_ENTRY* folderB = pak.Node(folderA->contents);
    ASSERT_NE(folderB, nullptr);
    EXPECT_STREQ(folderB->name, "B");
    EXPECT_EQ(folderB->owner, h->root);
    const PDI_ENTRY* file = pak.Node(folderB->contents);
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file->name, "C.TXT");
    EXPECT_EQ(file->kind, FILE_KIND_FILE);

    EXPECT_EQ(load("a/b/c.txt"), sample::bytes("deep"));
    EXPECT_EQ(pak.Exists("a\\B"), FILE_OK);
    EXPECT_EQ(pak.Exists("a\\Q"), FILE_ERR_NOT_FOUND);
    // Small letters in Latin-1; their capitals lie 0x20 lower (E4 to C4), so case folding must
    // reach beyond ASCII.
    char latin[] = "a\\b\\\xe4\xe5\xf6.txt";
    ASSERT_EQ(store(latin, sample::bytes("umlaut")), FILE_OK);
    EXPECT_EQ(load("A\\B\\\xc4\xc5\xd6.TXT"), sample::bytes("umlaut"));
    // A member path through a file is refused and changes nothing.
    LogCapture log;
    EXPECT_NE(store("A\\B\\C.TXT\\D", sample::bytes("x")), FILE_OK);
    // A, B, C.TXT and the umlaut name. A fifth node would mean that the refused store had left
    // something behind.
    EXPECT_EQ(pak.Header()->used, 4u);
}

TEST_F(PackageTest, RoundTripsEverySaveMode)
{
    const uint32_t modes[] = {0, 0x01, SAVE_MODE_ENCRYPT, 0x01 | SAVE_MODE_ENCRYPT};
    int n = 0;
    for (const auto& c : sample::roundTripCases()) {
        for (uint32_t mode : modes) {
            // The counter runs through four modes per case, so M0 to M3 hold case 0 and M4 to M7
            // hold case 1.
            std::string path = "DATA\\M" + std::to_string(n++) + ".BIN";
            ASSERT_EQ(store(path, c.data, mode), FILE_OK) << c.name;
            EXPECT_EQ(load(path), c.data) << c.name << " mode " << mode;
            uint32_t size = 0;
            ASSERT_EQ(pak.GetFileSize(path.c_str(), &size, 1), FILE_OK);
            EXPECT_EQ(size, c.data.size()) << c.name << " mode " << mode;
        }
    }
    // Everything is still there for a fresh handler on the same file.
    UGP007_PakFileHandler again;
    ASSERT_EQ(again.Init(name().c_str(), 0, 1, 4096), FILE_OK);
    // M5 is case 5 / 4 = 1, stored with the second mode; the lower-case path must find it too.
    EXPECT_EQ(load("data\\m5.bin", &again), sample::roundTripCases()[1].data);
}

TEST_F(PackageTest, StoringOverAMemberNeedsLeave)
{
    ASSERT_EQ(store("A.TXT", sample::bytes("first")), FILE_OK);
    ASSERT_EQ(store("B.TXT", sample::bytes("second")), FILE_OK);
    auto before = fileBytes();
    LogCapture log;
    EXPECT_EQ(store("a.txt", sample::bytes("other")), FILE_ERR_EXISTS);
    EXPECT_TRUE(log.contains("File exist and not allowed to overwrite"));
    EXPECT_EQ(fileBytes(), before);

    ASSERT_EQ(store("a.txt", sample::bytes("replaced!"), SAVE_MODE_OVERWRITE | 0x01), FILE_OK);
    EXPECT_EQ(load("A.TXT"), sample::bytes("replaced!"));
    EXPECT_EQ(load("B.TXT"), sample::bytes("second"));
    // The data area must account for the whole file after the header; bytes of the old member left
    // behind, uncounted, would break this equality.
    EXPECT_EQ(pak.Header()->dataSize, fs::file_size(name()) - pak.Header()->headerSize);
    EXPECT_EQ(filesInFolder(), 1u); // no temporary file left
}

// Many members at once give the bytes of storing them one by one, and a
// refusal anywhere in the list stores none of them.
TEST_F(PackageTest, NewMembersAtOnceAreStoredAsOneByOne)
{
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> members = {
        {"DATA\\CAR\\CARS.BIN", sample::bytes("cars")}, {"Data\\Car\\Empty.bin", {}},
        {"TOP.TXT", sample::bytes("top")}, {"DATA\\TRACK\\A.TRK", sample::bytes("a track")}};
    ASSERT_EQ(store("OLD.TXT", sample::bytes("old"), 0, 7), FILE_OK);
    UGP007_PakFileHandler single;
    const std::string singleName = dir.str() + "/Single.dta";
    ASSERT_EQ(single.Init(singleName.c_str(), 1, 0, 4096), FILE_OK);
    ASSERT_EQ(single.SavePacked("OLD.TXT", sample::bytes("old").data(), 3, 0, 7), FILE_OK);
    // data() of an empty vector may be null, so the empty member points at this byte and passes
    // size 0.
    static const uint8_t kNothing = 0;
    std::vector<PDI_NEW_MEMBER> list;
    for (const auto& [path, data] : members) {
        const uint8_t* bytes = data.empty() ? &kNothing : data.data();
        ASSERT_EQ(single.SavePacked(path.c_str(), bytes, uint32_t(data.size()), 0, 9), FILE_OK) << path;
        // The loop binds by reference, so these pointers lead into members, which outlives list.
        // Binding copies would leave them dangling after each pass.
        list.push_back({path.c_str(), bytes, uint32_t(data.size())});
    }
    ASSERT_EQ(pak.SaveNewMembers(list.data(), list.size(), 9), FILE_OK);
    auto wanted = dir.read("Single.dta");
    EXPECT_EQ(fileBytes(), std::vector<uint8_t>(wanted.begin(), wanted.end()));
    EXPECT_EQ(load("data\\track\\a.trk"), sample::bytes("a track"));

    const std::vector<uint8_t> before = fileBytes();
    const uint8_t more[] = {1, 2, 3};
    struct Refused {
        std::vector<PDI_NEW_MEMBER> list;
        uint32_t result;
    };
    // Each list opens with a storable NEW.TXT and fails on its second entry, so storing entries as
    // they come would leave a trace.
    const Refused refusals[] = {
        {{{"NEW.TXT", more, 3}, {"top.txt", more, 3}}, FILE_ERR_EXISTS},        // already stored
        {{{"NEW.TXT", more, 3}, {"NEW.TXT", more, 3}}, FILE_ERR_EXISTS},        // twice in the list
        {{{"NEW.TXT", more, 3}, {"TOP.TXT\\INSIDE", more, 3}}, FILE_ERR_WRITE}, // a file used as a folder
        {{{"NEW.TXT", more, 3}, {nullptr, more, 3}}, FILE_ERR_NULL},
        {{{"NEW.TXT", more, 3}, {"", more, 3}}, FILE_ERR_FAILED},
    };
    LogCapture log;
    for (const Refused& r : refusals) {
        EXPECT_EQ(pak.SaveNewMembers(r.list.data(), r.list.size(), 9), r.result);
        EXPECT_EQ(fileBytes(), before);
        // The file could be intact while the handler's own nodes are not, so the name is looked up
        // as well.
        EXPECT_EQ(find("NEW.TXT"), PDI_NONE);
    }
    UGP007_PakFileHandler readOnly;
    ASSERT_EQ(readOnly.Init(singleName.c_str(), 0, 1, 4096), FILE_OK);
    EXPECT_EQ(readOnly.SaveNewMembers(list.data(), 1, 9), FILE_ERR_READ_ONLY);
}

TEST_F(PackageTest, DeletingTheLastMemberRemovesEmptyFolders)
{
    ASSERT_EQ(store("A\\B\\C.TXT", sample::bytes("c")), FILE_OK);
    ASSERT_EQ(store("A\\X.TXT", sample::bytes("x")), FILE_OK);
    ASSERT_EQ(store("Z.TXT", sample::bytes("z")), FILE_OK);
    ASSERT_EQ(pak.DeleteFile("a\\b\\c.txt"), FILE_OK);
    EXPECT_EQ(pak.Exists("A\\B"), FILE_ERR_NOT_FOUND);
    EXPECT_EQ(pak.Exists("A"), FILE_OK);
    EXPECT_EQ(load("A\\X.TXT"), sample::bytes("x"));
    EXPECT_EQ(load("Z.TXT"), sample::bytes("z"));
    ASSERT_EQ(pak.DeleteFile("A\\X.TXT"), FILE_OK);
    EXPECT_EQ(pak.Exists("A"), FILE_ERR_NOT_FOUND);
    // Only the node of Z.TXT is left, and its one byte of data, first stored behind two others,
    // now makes up the whole data area.
    EXPECT_EQ(pak.Header()->used, 1u);
    EXPECT_EQ(pak.Header()->dataSize, 1u);
    EXPECT_EQ(fs::file_size(name()), pak.Header()->headerSize + 1u);
    EXPECT_EQ(filesInFolder(), 1u);

    LogCapture log;
    EXPECT_EQ(pak.DeleteFile("A\\X.TXT"), FILE_ERR_NOT_FOUND);
    ASSERT_EQ(store("F\\G.TXT", sample::bytes("g")), FILE_OK);
    // A folder is found by name but refused, with the same code as an absent file; the log tells
    // the two apart.
    EXPECT_EQ(pak.DeleteFile("F"), FILE_ERR_NOT_FOUND);
    EXPECT_TRUE(log.contains("Not a file "));
}

// The names of one folder form a binary search tree whose shape follows the order of storing, so
// the orders here are chosen to give two forms of removal. Loading each remaining name walks down
// from the root and would miss one that had been cut off.
TEST_F(PackageTest, RemovingKeepsEveryOtherNameFindable)
{
    // Top-level tree: M with lesser F and greater T; F has lesser B and no
    // greater child; B has lesser A. Removing M puts F in its place.
    for (const char* n : {"M", "F", "T", "B", "A", "R", "Z"})
        ASSERT_EQ(store(n, sample::bytes(n)), FILE_OK);
    ASSERT_EQ(pak.DeleteFile("M"), FILE_OK);
    for (const char* n : {"F", "T", "B", "A", "R", "Z"})
        EXPECT_EQ(load(n), sample::bytes(n)) << n;
    EXPECT_STREQ(pak.Node(pak.Header()->root)->name, "F");
    // And a node whose replacement sits deeper in its lesser subtree.
    for (const char* n : {"C", "D"})
        ASSERT_EQ(store(n, sample::bytes(n)), FILE_OK);
    // C went to the greater side of B, and D to the greater side of C. The greatest name below F
    // is therefore D, two links under B; it replaces F and leaves C without a greater child.
    ASSERT_EQ(pak.DeleteFile("F"), FILE_OK);
    for (const char* n : {"T", "B", "A", "R", "Z", "C", "D"})
        EXPECT_EQ(load(n), sample::bytes(n)) << n;
    EXPECT_STREQ(pak.Node(pak.Header()->root)->name, "D");
}

TEST_F(PackageTest, ListsWithMasksInNameOrder)
{
    ASSERT_EQ(store("D\\B.TGA", sample::bytes("b")), FILE_OK);
    ASSERT_EQ(store("D\\A.TXT", sample::bytes("a")), FILE_OK);
    ASSERT_EQ(store("D\\C\\E.TXT", sample::bytes("e")), FILE_OK);
    // C is a folder and comes through although *.TXT does not match it: wildcards here filter
    // files, not folders. The order is by name, not by storing, as B.TGA went in first.
    EXPECT_EQ(list("D\\", "*.TXT"), (std::vector<std::string>{"A.TXT", "C"}));
    EXPECT_EQ(list("d\\", "*.*"), (std::vector<std::string>{"A.TXT", "B.TGA", "C"}));
    EXPECT_EQ(list("D\\", "B*"), (std::vector<std::string>{"B.TGA", "C"}));
    EXPECT_EQ(list("D\\C\\", "*.txt"), (std::vector<std::string>{"E.TXT"}));
    // Without the separator: the tree around the named node, not its contents.
    EXPECT_EQ(list("D", "*.*"), (std::vector<std::string>{"D"}));
    EXPECT_EQ(list("D\\C", "*.*"), (std::vector<std::string>{"C"}));
    // A single named entry.
    EXPECT_EQ(list("D", "B.TGA"), (std::vector<std::string>{"B.TGA"}));
    EXPECT_EQ(list("", "D"), (std::vector<std::string>{"D"}));

    FILE_DIR_ENTRY entry;
    ASSERT_EQ(pak.ListDir(1, "d\\", "A.TXT", &entry), FILE_OK);
    EXPECT_STREQ(entry.fullPath, "D\\A.TXT");
    EXPECT_STREQ(entry.folder, "D\\");
    LogCapture log;
    EXPECT_EQ(pak.ListDir(1, "Q\\", "*.*", &entry), FILE_ERR_NO_FOLDER);
    EXPECT_TRUE(log.contains("No such dir"));
}

TEST_F(PackageTest, RenamesKeepDataTimeAndFlags)
{
    auto text = sample::text(3000);
    ASSERT_EQ(store("OLD\\NAME.TXT", text, 0x01 | SAVE_MODE_ENCRYPT, 123456), FILE_OK);
    ASSERT_EQ(store("TAKEN.TXT", sample::bytes("taken")), FILE_OK);
    auto before = fileBytes();
    LogCapture log;
    EXPECT_EQ(pak.RenameFile("old\\name.txt", "taken.txt"), FILE_ERR_NEW_NAME_EXISTS);
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(pak.RenameFile("nothing.txt", "new.txt"), FILE_ERR_NOT_FOUND);
    EXPECT_EQ(pak.RenameFile("OLD", "NEWFOLDER"), FILE_ERR_NOT_FOUND); // folders do not move

    ASSERT_EQ(pak.RenameFile("old\\name.txt", "New\\Place\\Name2.txt"), FILE_OK);
    EXPECT_EQ(pak.Exists("OLD"), FILE_ERR_NOT_FOUND);
    EXPECT_EQ(load("NEW\\PLACE\\NAME2.TXT"), text);
    uint32_t time = 0;
    ASSERT_EQ(pak.GetFileTime("new\\place\\name2.txt", &time), FILE_OK);
    EXPECT_EQ(time, 123456u);
    // The node's kind carries the save mode beside the file kind: 0x11 is 0x01 together with
    // SAVE_MODE_ENCRYPT.
    EXPECT_EQ(pak.Node(find("NEW\\PLACE\\NAME2.TXT"))->kind, FILE_KIND_FILE | 0x11);
    UGP007_PakFileHandler again;
    ASSERT_EQ(again.Init(name().c_str(), 0, 1, 4096), FILE_OK);
    EXPECT_EQ(load("new\\place\\name2.txt", &again), text);
}

TEST_F(PackageTest, ReorganisingKeepsEveryMemberByteForByte)
{
    std::map<std::string, std::vector<uint8_t>> members;
    for (int i = 0; i < 60; ++i) {
        std::string path = "F" + std::to_string(i % 5) + "\\M" + std::to_string(i) + ".BIN";
        members[path] = sample::mixed(500 + i * 37, uint32_t(i));
        ASSERT_EQ(store(path, members[path], i % 3 ? 0x01 : 0), FILE_OK);
    }
    for (int i = 0; i < 60; i += 4) {
        std::string path = "F" + std::to_string(i % 5) + "\\M" + std::to_string(i) + ".BIN";
        ASSERT_EQ(pak.DeleteFile(path.c_str()), FILE_OK);
        members.erase(path);
    }
    uint32_t used = pak.Header()->used;
    ASSERT_EQ(pak.Reorganize(40), FILE_OK);
    // 45 files and 5 folders use 50 nodes: 50 & ~31 is 32, plus 32 gives 64, and the 40 asked for
    // round up to 64 more, 128 in total.
    EXPECT_EQ(pak.Header()->capacity, (used & ~31u) + 32 + 64);
    EXPECT_EQ(pak.Header()->used, used);
    // Nodes must now fill the places from 0 upwards without a hole.
    for (uint32_t i = 0; i < used; ++i)
        EXPECT_NE(pak.Node(uint16_t(i)), nullptr) << i;
    for (const auto& [path, data] : members)
        EXPECT_EQ(load(path), data) << path;
    EXPECT_EQ(fs::file_size(name()), uint64_t(pak.Header()->headerSize) + pak.Header()->dataSize);
    EXPECT_EQ(filesInFolder(), 1u);
}

TEST_F(PackageTest, TheAlternatePackageWins)
{
    ASSERT_EQ(store("DATA\\TEXT.TXT", sample::bytes("main")), FILE_OK);
    ASSERT_EQ(store("DATA\\ONLY.TXT", sample::bytes("main only")), FILE_OK);
    {
        // The inner block ends this handler's life before both opens the same file. Its capacity
        // of 64 differs from the 4096 passed later, and the package must open all the same.
        UGP007_PakFileHandler patch;
        ASSERT_EQ(patch.Init((dir.str() + "/Patch.dta").c_str(), 1, 0, 64), FILE_OK);
        ASSERT_EQ(patch.SavePacked("data\\text.txt", "patched", 7, 0x01, 0), FILE_OK);
    }
    UGP007_PakFileHandler both;
    ASSERT_EQ(both.InitWithAlternate(name().c_str(), (dir.str() + "/Patch.dta").c_str(), 0, 1, 4096), FILE_OK);
    EXPECT_EQ(load("Data\\Text.txt", &both), sample::bytes("patched"));
    EXPECT_EQ(load("Data\\Only.txt", &both), sample::bytes("main only"));

    LogCapture log;
    UGP007_PakFileHandler noAlternate;
    // A missing alternate is logged but is no failure: the main package works alone.
    ASSERT_EQ(noAlternate.InitWithAlternate(name().c_str(), (dir.str() + "/none.dta").c_str(), 0, 1, 4096), FILE_OK);
    EXPECT_TRUE(log.contains("Cannot initialize alternate PDI FILE"));
    EXPECT_EQ(load("Data\\Text.txt", &noAlternate), sample::bytes("main"));
}

TEST_F(PackageTest, ReadOnlyPackagesRefuseChanges)
{
    ASSERT_EQ(store("A.TXT", sample::bytes("a")), FILE_OK);
    UGP007_PakFileHandler ro;
    ASSERT_EQ(ro.Init(name().c_str(), 0, 1, 4096), FILE_OK);
    LogCapture log;
    EXPECT_EQ(ro.SavePacked("B.TXT", "b", 1, 0, 0), FILE_ERR_READ_ONLY);
    EXPECT_EQ(ro.DeleteFile("A.TXT"), FILE_ERR_READ_ONLY);
    EXPECT_EQ(ro.Reorganize(0), FILE_ERR_READ_ONLY);
    EXPECT_TRUE(log.contains("PDI in read only mode"));
}

TEST_F(PackageTest, ExtractsOnlyInsideTheTargetFolder)
{
    ASSERT_EQ(store("A.TXT", sample::bytes("a")), FILE_OK);
    LogCapture log;
    // The first path climbs at once, the second goes down one folder and up two, which ends above
    // the start, and the other two are absolute, one by a leading slash and one by a drive letter.
    for (const char* bad : {"..\\evil.txt", "sub/../../evil.txt", "/tmp/evil.txt", "C:\\evil.txt"})
        EXPECT_EQ(pak.ExtractMember("A.TXT", bad, 0), FILE_ERR_FAILED) << bad;
    EXPECT_TRUE(log.contains("Extracted file would leave the target folder"));
}

TEST_F(PackageTest, RawAccessEndsAtTheMember)
{
    ASSERT_EQ(store("A.TXT", sample::bytes("alpha")), FILE_OK);
    ASSERT_EQ(store("B.TXT", sample::bytes("beta")), FILE_OK);
    RAW_FILE raw;
    // B.TXT was stored with mode 0, so its bytes in the package are the text itself and can be
    // read straight from the stream.
    ASSERT_EQ(pak.OpenRaw("b.txt", &raw, RAW_MODE_BINARY), FILE_OK);
    char text[4];
    EXPECT_EQ(pak.AtEnd(&raw), FILE_OK);
    ASSERT_EQ(std::fread(text, 1, 4, raw.stream), 4u);
    EXPECT_EQ(std::memcmp(text, "beta", 4), 0);
    EXPECT_EQ(pak.AtEnd(&raw), FILE_ERR_AT_END);
    UGP007_FileHandler::CloseRaw(&raw);
    uint8_t big[16];
    LogCapture log;
    // A.TXT has 5 bytes and 16 are asked for; reading on would bring in the data of B.TXT, stored
    // after it.
    EXPECT_EQ(pak.LoadRaw("A.TXT", big, sizeof big), FILE_ERR_SHORT_READ); // never into the next member
}

// Damage to a package's header block: each is refused with a report when
// the package is opened, never used.
TEST_F(PackageTest, RefusesDamagedPackages)
{
    ASSERT_EQ(store("A\\B.TXT", sample::bytes("bbbb")), FILE_OK);
    ASSERT_EQ(store("A\\C.TXT", sample::bytes("cccc")), FILE_OK);
    ASSERT_EQ(store("D.TXT", sample::bytes("dd")), FILE_OK);
    const auto good = fileBytes();
    // The node table follows 30 header bytes and the map of 512, so it starts at 542. Node n lies
    // at table + 68 * n, with the owner at +2, a tree link at +4, contents at +8, the data offset
    // at +12 and 44 bytes of name at +20.
    const size_t table = 30 + 4096 / 8;
    auto put16 = [](std::vector<uint8_t>& v, size_t at, uint16_t x) {
        v[at] = uint8_t(x);
        v[at + 1] = uint8_t(x >> 8);
    };
    auto put32 = [](std::vector<uint8_t>& v, size_t at, uint32_t x) {
        for (int i = 0; i < 4; ++i)
            v[at + size_t(i)] = uint8_t(x >> (8 * i));
    };
    // The good package has 10 data bytes: B.TXT at 0, C.TXT at 4, D.TXT at 8. Moving D.TXT to 9
    // makes its 2 bytes end at 11, past the data; moving C.TXT to 2 lays it over the last two
    // bytes of B.TXT. A used count of 3 contradicts the four nodes in use, and 44 letters X leave
    // the name no room for its terminator.
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    // Nodes: 0 folder A, 1 B.TXT, 2 C.TXT, 3 D.TXT.
    const Case cases[] = {
        {"magic", [&](auto& v) { v[3] = '2'; }},
        {"capacity", [&](auto& v) { put32(v, 4, 4095); }},
        {"header size", [&](auto& v) { put32(v, 20, 1000); }},
        {"data past the end", [&](auto& v) { put32(v, 24, 100000); }},
        {"used count", [&](auto& v) { put32(v, 8, 3); }},
        {"root outside the map", [&](auto& v) { put16(v, 28, 5000); }},
        {"root unused", [&](auto& v) { put16(v, 28, 9); }},
        {"link to the root (a cycle)", [&](auto& v) { put16(v, table + 68 * 1 + 4, 0); }},
        {"parent link wrong", [&](auto& v) { put16(v, table + 68 * 2 + 2, 3); }},
        {"name unterminated", [&](auto& v) { std::memset(v.data() + table + 68 * 3 + 20, 'X', 44); }},
        {"empty name", [&](auto& v) { v[table + 68 * 3 + 20] = 0; }},
        {"data offset outside", [&](auto& v) { put32(v, table + 68 * 3 + 12, 9); }},
        {"overlapping members", [&](auto& v) { put32(v, table + 68 * 2 + 12, 2); }},
        {"unknown kind", [&](auto& v) { put16(v, table + 68 * 3, 0x40); }},
        {"file with contents", [&](auto& v) { put16(v, table + 68 * 3 + 8, 1); }},
        {"cut short", [&](auto& v) { v.resize(v.size() - 3); }},
        {"cut inside the header", [&](auto& v) { v.resize(100); }},
    };
    for (const auto& c : cases) {
        auto bytes = good;
        c.damage(bytes);
        dir.write("bad.dta", std::vector<unsigned char>(bytes.begin(), bytes.end()));
        LogCapture log;
        UGP007_PakFileHandler bad;
        EXPECT_NE(bad.Init((dir.str() + "/bad.dta").c_str(), 0, 1, 4096), FILE_OK) << c.name;
        EXPECT_TRUE(log.contains("Error!!")) << c.name;
        EXPECT_EQ(bad.Exists("D.TXT"), FILE_ERR_PACKAGE_NOT_OPEN) << c.name;
    }
    // The undamaged copy opens.
    dir.write("bad.dta", std::vector<unsigned char>(good.begin(), good.end()));
    UGP007_PakFileHandler fine;
    EXPECT_EQ(fine.Init((dir.str() + "/bad.dta").c_str(), 0, 1, 4096), FILE_OK);
}

TEST_F(PackageTest, SplitsPathsByTheElementRules)
{
    struct Case {
        const char* path;
        bool ok;
        uint32_t folders;
        const char* message;
    };
    // A name field has 44 bytes, terminator included, so 44 letters are one too many, in a folder
    // name as in the last element.
    std::string long44(44, 'N');
    std::string deep;
    for (int i = 0; i < 33; ++i)
        deep += "F\\";
    deep += "X";
    const Case cases[] = {
        {"A\\B/C.TXT", true, 2, nullptr},
        {"NAME", true, 0, nullptr},
        {"\\NAME", false, 0, "backslash placed first"},
        {"A\\\\B", false, 0, "backslash placed first"},
        {"A\\", false, 0, nullptr},
        {"", false, 0, nullptr},
    };
    for (const auto& c : cases) {
        LogCapture log;
        uint32_t folders = 99;
        EXPECT_EQ(pak.SplitMemberPath(c.path, &folders), c.ok) << c.path;
        if (c.ok) {
            EXPECT_EQ(folders, c.folders) << c.path;
        }
        if (c.message) {
            EXPECT_TRUE(log.contains(c.message)) << c.path;
        } else if (!c.ok) {
            EXPECT_TRUE(log.lines().empty()) << c.path;
        }
    }
    LogCapture log;
    EXPECT_FALSE(pak.SplitMemberPath((long44 + "\\X").c_str(), nullptr));
    EXPECT_TRUE(log.contains("Max Path length reached"));
    EXPECT_FALSE(pak.SplitMemberPath(long44.c_str(), nullptr));
    EXPECT_TRUE(log.contains("Max Name length reached"));
    EXPECT_FALSE(pak.SplitMemberPath(deep.c_str(), nullptr));
}

} // namespace

namespace {

// Random stores, overwrites, deletes, renames and reorganisations against a
// plain map: after each step every member reads back, and a fresh handler
// opening the file (which checks the whole node map) agrees.
TEST_F(PackageTest, StaysConsistentThroughRandomChanges)
{
    std::map<std::string, std::vector<uint8_t>> model;
    uint32_t state = 12345;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods (the lowest one just
        // alternates), which would show in next() % 2, so they are dropped.
        return state >> 8;
    };
    // There are 45 paths for 300 steps, so collisions are common. A and B serve both as file names
    // and as folders, which makes files and folders contend for a path.
    auto randomPath = [&] {
        static const char* folders[] = {"", "A\\", "A\\B\\", "C\\", "C\\D\\E\\"};
        static const char* names[] = {"M", "K", "Z", "B", "Q.TXT", "A", "X1", "Y2", "N"};
        return std::string(folders[next() % 5]) + names[next() % 9];
    };
    // True when path is a folder on the way to a member, as A is for A\M. The separator is part of
    // the comparison, so A does not match a member named A.TXT.
    auto isFolderOfModel = [&](const std::string& path) {
        for (const auto& [member, data] : model)
            if (member.compare(0, path.size() + 1, path + "\\") == 0)
                return true;
        return false;
    };
    // The reverse question: path A\M leads through A, which is itself a stored file.
    auto throughFile = [&](const std::string& path) {
        for (const auto& [member, data] : model)
            if (path.compare(0, member.size() + 1, member + "\\") == 0)
                return true;
        return false;
    };
    LogCapture log;
    for (int step = 0; step < 300; ++step) {
        std::string path = randomPath();
        switch (next() % 6) {
        case 0:
        case 1: {
            auto data = sample::mixed(next() % 3000, next());
            bool exists = model.count(path) > 0;
            bool blocked = isFolderOfModel(path) || throughFile(path);
            uint32_t r =
                store(path, data, (next() % 2 ? uint32_t(SAVE_MODE_OVERWRITE) : 0u) | (next() % 3 == 0 ? 0x11u : 0u));
            if (r == FILE_OK) {
                ASSERT_FALSE(blocked) << path;
                model[path] = data;
            } else {
                ASSERT_TRUE(exists || blocked) << path << " " << r;
            }
            break;
        }
        case 2: {
            uint32_t r = pak.DeleteFile(path.c_str());
            // erase runs whatever the handler did, and returns 1 if the member was there, so both
            // sides must agree.
            ASSERT_EQ(r == FILE_OK, model.erase(path) == 1) << path;
            break;
        }
        case 3: {
            std::string to = randomPath();
            bool possible = model.count(path) && !model.count(to) && !isFolderOfModel(to) && to != path;
            uint32_t r = pak.RenameFile(path.c_str(), to.c_str());
            if (r == FILE_OK) {
                ASSERT_TRUE(model.count(path)) << path;
                // A copy, since erase ends the life of the map's own vector.
                auto data = model[path];
                model.erase(path);
                // Asked after the old name has left the model, so A may move to A\M if no other
                // file is in the way.
                if (throughFile(to))
                    FAIL() << "renamed through a file: " << to;
                model[to] = data;
            } else if (possible && !throughFile(to)) {
                // The new path may pass through the old member's own name.
                ASSERT_EQ(to.compare(0, path.size() + 1, path + "\\"), 0) << path << " -> " << to << " " << r;
            }
            break;
        }
        case 4:
            // One case in six, then one draw in four: about 12 reorganisations in 300 steps.
            if (next() % 4 == 0) {
                ASSERT_EQ(pak.Reorganize(int32_t(next() % 40)), FILE_OK);
            }
            break;
        default: break;
        }
        // Reading back every member, not just the one changed, catches a step that spoils the data
        // of a bystander.
        for (const auto& [member, data] : model)
            ASSERT_EQ(load(member), data) << "step " << step << " " << member;
        ASSERT_EQ(pak.Header()->dataSize, fs::file_size(name()) - pak.Header()->headerSize);
    }
    UGP007_PakFileHandler again;
    ASSERT_EQ(again.Init(name().c_str(), 0, 1, 4096), FILE_OK);
    for (const auto& [member, data] : model)
        EXPECT_EQ(load(member, &again), data) << member;
    // An empty model would let the loop above pass without checking anything.
    EXPECT_FALSE(model.empty());
}

} // namespace
