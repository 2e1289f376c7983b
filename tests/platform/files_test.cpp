/*
 * Runs the platform file service on real folders made by TempDir and compares its results with
 * Win32 rules: names match whatever their case, backslashes separate, and failures come back as
 * Win32-style codes. Most paths go in through game(), in a spelling that often differs from the
 * one on disk, and the outcome is then read back through TempDir or std::filesystem, so the
 * service is not its own witness. The later tests cover replacing and creating files whole, and
 * the temporaries this needs. An open file lock or handle matters there, so the order of begin,
 * write, commit and close is part of what is tested.
 */
#include "platform/files.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Joins with a backslash on purpose: the result mixes the host's own separators in the folder with
// Windows ones after it, and the service has to take both in one path.
std::string game(const TempDir& dir, const std::string& gamePath) { return dir.str() + "\\" + gamePath; }

TEST(Files, ResolvesGamePathsIgnoringCase)
{
    TempDir dir;
    dir.write("data/Car/Cars.Bin", "cars");
    // These three names differ only in case, so the test needs a file system that tells them
    // apart; on one that folds case they would be a single file.
    dir.write("data/Car/cars.txt", "a");
    dir.write("data/Car/CARS.TXT", "b");
    dir.write("data/Car/Cars.txt", "c");
    struct Case {
        const char* gamePath;
        const char* found;
    };
    // For cArS.TxT no name matches exactly, and three match without case. Byte order decides: 'A'
    // (65) sorts before 'a' (97), so CARS.TXT comes before Cars.txt and cars.txt. The doubled
    // separator in the last case counts as one.
    const Case cases[] = {
        {"DATA\\car\\CARS.bin", "data/Car/Cars.Bin"},
        {"data/Car/Cars.Bin", "data/Car/Cars.Bin"},
        {"Data\\Car\\cars.txt", "data/Car/cars.txt"}, // exact match first
        {"Data\\Car\\CARS.TXT", "data/Car/CARS.TXT"},
        {"Data\\Car\\cArS.TxT", "data/Car/CARS.TXT"}, // else the smallest name
        {"Data\\New\\File.bin", "data/New/File.bin"}, // missing parts kept as given
        {"DATA\\\\CAR\\Cars.Bin", "data/Car/Cars.Bin"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(files::resolve(game(dir, c.gamePath).c_str()), dir.str() + "/" + c.found) << c.gamePath;
    EXPECT_TRUE(files::exists(game(dir, "DATA\\CAR\\CARS.BIN").c_str()));
    EXPECT_TRUE(files::isDirectory(game(dir, "DATA\\CAR").c_str()));
}

TEST(Files, MatchesWin32Masks)
{
    struct Case {
        const char* mask;
        const char* name;
        bool match;
    };
    // As in Win32, "*.*" also takes names without a dot, and the ".*" of "A*.*" may match nothing.
    // "*a*b" against xaxxbxb needs backtracking: the first b after the a is not the end of the
    // name, so the star must stretch on to the last one.
    const Case cases[] = {
        {"*.*", "README", true},   {"*.*", "a.b.c", true},
        {"*.txt", "A.TXT", true},  {"*.txt", "a.txt.bak", false},
        {"?.TGA", "b.tga", true},  {"?.TGA", "bb.tga", false},
        {"*", ".", true},          {"A*.*", "ABC", true},
        {"*.RCL", "12.rcl", true}, {"data*.dta", "Data1.dta", true},
        {"*a*b", "xaxxbxb", true}, {"*a*b", "xaxxbx", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(files::matchMask(c.mask, c.name), c.match) << c.mask << " " << c.name;
}

TEST(Files, ScansFoldersInNameOrder)
{
    TempDir dir;
    // The contents differ in length, so the size of 2 checked below can only be that of b.txt.
    dir.write("f/b.txt", "bb");
    dir.write("f/A.TXT", "a");
    dir.write("f/c.tga", "ccc");
    fs::create_directory(dir / "f/Sub");
    std::vector<files::ScanEntry> found;
    ASSERT_EQ(files::scanFolder(game(dir, "F").c_str(), "*.txt", &found), files::ERR_NONE);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "A.TXT");
    EXPECT_EQ(found[1].name, "b.txt");
    EXPECT_EQ(found[1].size, 2u);

    // A trailing separator is accepted. The vector still holds the two entries of the scan before,
    // and the exact list expected below shows that a scan replaces them.
    ASSERT_EQ(files::scanFolder(game(dir, "f\\").c_str(), "*.*", &found), files::ERR_NONE);
    std::vector<std::string> names;
    for (auto& e : found)
        names.push_back(e.name + (e.directory ? "/" : ""));
    // The order ignores case: by bytes "Sub" would stand before "b.txt", as capitals sort first.
    EXPECT_EQ(names, (std::vector<std::string>{"./", "../", "A.TXT", "b.txt", "c.tga", "Sub/"}));

    // A folder without a match and a missing folder give different errors.
    EXPECT_EQ(files::scanFolder(game(dir, "f").c_str(), "*.bmp", &found), files::ERR_FILE_NOT_FOUND);
    EXPECT_EQ(files::scanFolder(game(dir, "nope").c_str(), "*.*", &found), files::ERR_PATH_NOT_FOUND);
}

TEST(Files, OpensWithWin32Errors)
{
    TempDir dir;
    files::Handle h;
    // Starts as the opposite of the first expected answer, so a false below proves that open
    // stored it.
    bool existed = true;
    EXPECT_EQ(files::open(game(dir, "missing.bin").c_str(), files::Access::Read, files::Disposition::OpenExisting, &h,
                          nullptr),
              files::ERR_FILE_NOT_FOUND);
    // OpenAlways creates a missing file but not the folders leading to it.
    EXPECT_EQ(files::open(game(dir, "no\\such\\x.bin").c_str(), files::Access::ReadWrite,
                          files::Disposition::OpenAlways, &h, nullptr),
              files::ERR_PATH_NOT_FOUND);
    ASSERT_EQ(files::open(game(dir, "New.bin").c_str(), files::Access::ReadWrite, files::Disposition::OpenAlways, &h,
                          &existed),
              files::ERR_NONE);
    EXPECT_FALSE(existed);
    EXPECT_EQ(files::write(h, "abc", 3), files::ERR_NONE);
    files::close(h);
    // The other spelling must reach the file just made. Its size of 3 below also shows that
    // OpenAlways keeps the contents of a file that exists.
    ASSERT_EQ(files::open(game(dir, "NEW.BIN").c_str(), files::Access::ReadWrite, files::Disposition::OpenAlways, &h,
                          &existed),
              files::ERR_NONE);
    EXPECT_TRUE(existed);
    uint64_t size = 0;
    EXPECT_EQ(files::size(h, &size), files::ERR_NONE);
    EXPECT_EQ(size, 3u);
    files::close(h);
    EXPECT_EQ(files::errorFromErrno(ENOSPC), files::ERR_DISK_FULL);
}

TEST(Files, ReplacesAtomically)
{
    TempDir dir;
    dir.write("Save.dat", "old contents");
    ::chmod((dir / "Save.dat").c_str(), 0640);
    {
        // The inner block matters: the writer's destructor, run without a commit, is what drops
        // the unfinished save.
        files::AtomicWriter w;
        ASSERT_EQ(w.begin(game(dir, "SAVE.DAT").c_str()), files::ERR_NONE);
        EXPECT_EQ(w.write("half", 4), files::ERR_NONE);
        // Not committed: the old file stays and the temporary goes.
    }
    auto kept = dir.read("Save.dat");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "old contents");
    ASSERT_EQ(files::writeFileAtomic(game(dir, "save.dat").c_str(), "new", 3), files::ERR_NONE);
    auto back = dir.read("Save.dat");
    EXPECT_EQ(std::string(back.begin(), back.end()), "new");
    // The replacement takes over the mode 0640 of the file it replaced, not a default of its own.
    EXPECT_EQ(fs::status(dir / "Save.dat").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // A count of one rules out both a forgotten temporary and a second file under one of the other
    // spellings used above.
    size_t count = 0;
    for (auto& e : fs::directory_iterator(dir.path())) {
        (void)e;
        ++count;
    }
    EXPECT_EQ(count, 1u);
}

// Data come from regular files only: a pipe or a device is refused at once
// instead of waiting for a writer that never comes (or reading for ever).
TEST(Files, OpensOnlyRegularFiles)
{
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    for (const std::string& path : {(dir / "pipe").string(), std::string("/dev/zero"), (dir / "folder").string()}) {
        // Set to the invalid value first, so the check below shows that a refused open leaves no
        // usable handle behind.
        files::Handle h = files::INVALID_HANDLE;
        EXPECT_EQ(files::open(path.c_str(), files::Access::Read, files::Disposition::OpenExisting, &h, nullptr),
                  files::ERR_ACCESS_DENIED)
            << path;
        EXPECT_EQ(h, files::INVALID_HANDLE) << path;
        EXPECT_EQ(files::openStream(path.c_str(), "rb"), nullptr) << path;
        EXPECT_EQ(files::lastError(), files::ERR_ACCESS_DENIED) << path;
    }
    dir.write("plain.txt", "text");
    std::FILE* f = files::openStream(game(dir, "PLAIN.TXT").c_str(), "rt");
    ASSERT_NE(f, nullptr);
    // Zeroed and longer than the four bytes read, which leaves the terminator that the string
    // comparison needs.
    char text[8] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof text, f), 4u);
    EXPECT_STREQ(text, "text");
    std::fclose(f);
}

// A writer holds its temporary until its name is gone: a sweep takes only
// what a dead writer left, and only names the service made.
TEST(Files, SweepsOnlyTheTemporariesOfDeadWriters)
{
    TempDir dir;
    const std::string marker = files::kTemporaryMarker;
    // A temporary's name is the marker and six characters: "dead01" fits, while "toolong1" with
    // eight does not and must survive the sweep.
    dir.write(marker + "dead01", "left by a killed save");
    dir.write(marker + "toolong1", "mine");
    dir.write("settings.txt.backup", "mine");
    std::string living;
    // The open descriptor stands for a living writer; it is kept until after the second look at
    // this file.
    const int fd = files::createTemporary(dir.str(), &living);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fs::path(living).filename().string().rfind(marker, 0), 0u);
    {
        files::AtomicWriter w;
        ASSERT_EQ(w.begin(game(dir, "Save.dat").c_str()), files::ERR_NONE);
        // While the write runs, its temporary is no leftover.
        EXPECT_EQ(files::sweepTemporaries(dir.str()), std::vector<std::string>{(dir / (marker + "dead01")).string()});
        ASSERT_EQ(w.write("new", 3), files::ERR_NONE);
        ASSERT_EQ(w.commit(), files::ERR_NONE);
    }
    EXPECT_TRUE(fs::exists(living));
    ::close(fd);
    // Closing the descriptor ended the hold, so the same file that survived the first sweep is now
    // a leftover.
    EXPECT_EQ(files::sweepTemporaries(dir.str()), std::vector<std::string>{living});
    std::vector<std::string> left;
    for (auto& e : fs::directory_iterator(dir.path()))
        left.push_back(e.path().filename().string());
    // Directory iteration has no set order, so the names are sorted before they are compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{marker + "toolong1", "Save.dat", "settings.txt.backup"}));
}

TEST(Files, CreatesNewFilesExclusively)
{
    TempDir dir;
    ASSERT_EQ(files::writeFileNew(game(dir, "Race.RCD").c_str(), "first", 5), files::ERR_NONE);
    // No file has exactly this spelling, yet the name counts as taken because Race.RCD matches it
    // without case.
    EXPECT_EQ(files::writeFileNew(game(dir, "RACE.rcd").c_str(), "second", 6), files::ERR_FILE_EXISTS);
    auto kept = dir.read("Race.RCD");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "first");
    EXPECT_EQ(files::writeFileNew(game(dir, "Missing\\Race.RCD").c_str(), "x", 1), files::ERR_PATH_NOT_FOUND);

    // Writers racing for one name: exactly one wins, and the file is its own.
    for (int round = 0; round < 20; ++round) {
        std::string name = "race" + std::to_string(round);
        std::atomic<int> winners{0};
        std::atomic<int> winner{-1};
        std::vector<std::thread> threads;
        // The index is captured by value because the loop changes it while threads run. The rest
        // can go by reference, since all threads are joined before the round's variables end.
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                // One writer fills its text with a single letter, 'a' to 'd', so a file mixed from
                // two writers would show.
                std::string text(4096, char('a' + t));
                if (files::writeFileNew(game(dir, name).c_str(), text.data(), text.size()) == files::ERR_NONE) {
                    ++winners;
                    winner = t;
                }
            });
        for (auto& t : threads)
            t.join();
        ASSERT_EQ(winners.load(), 1) << name;
        auto bytes = dir.read(name);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string(4096, char('a' + winner.load())));
    }
    // Every file is whole under its own name: no temporary file stays behind.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

TEST(Files, MovesCopiesAndKeepsFileFacts)
{
    TempDir dir;
    dir.write("a.txt", "A");
    dir.write("b.txt", "B");
    EXPECT_EQ(files::moveFile(game(dir, "A.TXT").c_str(), game(dir, "B.txt").c_str()), files::ERR_ALREADY_EXISTS);
    // A rename that changes only the case: the target name matches the source itself, which must
    // not count as an existing file.
    EXPECT_EQ(files::moveFile(game(dir, "A.TXT").c_str(), game(dir, "A.txt").c_str()), files::ERR_NONE);
    EXPECT_TRUE(fs::exists(dir / "A.txt"));
    EXPECT_FALSE(fs::exists(dir / "a.txt"));
    // The last argument true means fail if the target exists; with false the target is
    // overwritten.
    EXPECT_EQ(files::copyFile(game(dir, "a.txt").c_str(), game(dir, "b.txt").c_str(), true), files::ERR_FILE_EXISTS);
    EXPECT_EQ(files::copyFile(game(dir, "a.txt").c_str(), game(dir, "b.txt").c_str(), false), files::ERR_NONE);
    EXPECT_EQ(dir.read("b.txt"), std::vector<unsigned char>{'A'});

    EXPECT_EQ(files::setFileTime(game(dir, "B.TXT").c_str(), 946684800), files::ERR_NONE);
    int64_t t = 0;
    EXPECT_EQ(files::fileTime(game(dir, "b.txt").c_str(), &t), files::ERR_NONE);
    EXPECT_EQ(t, 946684800);

    bool readOnly = true;
    EXPECT_EQ(files::isReadOnly(game(dir, "b.txt").c_str(), &readOnly), files::ERR_NONE);
    EXPECT_FALSE(readOnly);
    EXPECT_EQ(files::setReadOnly(game(dir, "b.txt").c_str(), true), files::ERR_NONE);
    EXPECT_EQ(files::isReadOnly(game(dir, "b.txt").c_str(), &readOnly), files::ERR_NONE);
    EXPECT_TRUE(readOnly);
    // Cleared again first, so the removal below does not depend on how a read-only file is
    // treated.
    EXPECT_EQ(files::setReadOnly(game(dir, "b.txt").c_str(), false), files::ERR_NONE);
    EXPECT_EQ(files::removeFile(game(dir, "B.TXT").c_str()), files::ERR_NONE);
    EXPECT_EQ(files::removeFile(game(dir, "B.TXT").c_str()), files::ERR_FILE_NOT_FOUND);
}

} // namespace
