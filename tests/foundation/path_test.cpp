/*
 * Checks how Path turns a name into an absolute one and what it reports about the file behind it.
 * The text tests need no files, while the others work in a temporary folder and compare the
 * answers of Path with what the file system shows. Names may come with backslashes and in the
 * wrong case, and the lookup must then give the spelling found on disk.
 */
#include "foundation/path.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(Path, MakesPathsAbsoluteAndTakesTheGameForm)
{
    std::string cwd = fs::current_path().string();
    EXPECT_EQ(std::string(Path("Data\\Menu\\x.bin").Text()), cwd + "/Data/Menu/x.bin");
    // Dot parts are resolved in the text, without the folders having to exist. A slash at the end
    // is kept, but a final "/." goes away together with its slash. The temporary Path lives to the
    // end of the statement, so its text is still valid in the comparison.
    EXPECT_STREQ(Path("/a/b/../c/./d.txt").Text(), "/a/c/d.txt");
    EXPECT_STREQ(Path("/a/b/").Text(), "/a/b/");
    EXPECT_STREQ(Path("/a/b/.").Text(), "/a/b");

    Path p("/games/vrax/Data/Cars.Bin");
    EXPECT_EQ(p.FileName(), "Cars.Bin");
    EXPECT_EQ(p.Directory(), "/games/vrax/Data/");
    // There is no drive in such a path, so both directory forms are the same.
    EXPECT_EQ(p.DirectoryNoDrive(), "/games/vrax/Data/");
}

TEST(Path, FindsGameFormNamesInAnyCase)
{
    TempDir dir;
    fs::create_directories(dir / "Data/Menu");
    dir.write("Data/Menu/Main.Control", std::string("x"));
    // Only the part below the temporary folder is changed in case and separators; the folder
    // itself keeps its real spelling.
    std::string game = dir.str() + "\\DATA\\menu\\main.control";
    Path p(game.c_str());
    EXPECT_EQ(std::string(p.Text()), (dir / "Data/Menu/Main.Control").string());
    EXPECT_TRUE(p.Exists());
    EXPECT_EQ(p.Size(), 1u);
}

TEST(Path, FileQuestions)
{
    TempDir dir;
    Path missing((dir / "missing.txt").c_str());
    EXPECT_FALSE(missing.Exists());
    EXPECT_FALSE(missing.IsReadable());
    // A missing file counts as writable but not as updatable, since CanUpdate needs a file that is
    // there. Size and time answer 0 for it, so a size of 0 alone doesn't tell a missing file from
    // an empty one.
    EXPECT_TRUE(missing.IsWritable());
    EXPECT_FALSE(missing.IsInUse());
    EXPECT_FALSE(missing.CanUpdate());
    EXPECT_EQ(missing.Size(), 0u);
    EXPECT_EQ(missing.ModifiedTime(), 0);
    EXPECT_FALSE(missing.Remove());
    EXPECT_FALSE(missing.Touch());

    dir.write("file.bin", std::string("12345"));
    Path file((dir / "file.bin").c_str());
    EXPECT_TRUE(file.Exists());
    EXPECT_TRUE(file.IsReadable());
    EXPECT_TRUE(file.IsWritable());
    EXPECT_TRUE(file.CanUpdate());
    EXPECT_FALSE(file.IsInUse());
    EXPECT_EQ(file.Size(), 5u);
    EXPECT_GT(file.ModifiedTime(), 0);

    if (geteuid() != 0) { // root may write anything
        ::chmod(file.Text(), 0444);
        EXPECT_FALSE(file.IsWritable());
        // IsInUse also answers true for a file that exists but can't be written, here merely for
        // lack of permission.
        EXPECT_TRUE(file.IsInUse());
        ::chmod(file.Text(), 0644);
    }
    EXPECT_TRUE(file.Remove());
    EXPECT_FALSE(file.Exists());
}

TEST(Path, TouchRenewsTimeAndKeepsContent)
{
    TempDir dir;
    // The empty file is a case of its own: its time must be renewed without a byte being added.
    for (std::string content : {std::string("abc"), std::string()}) {
        SCOPED_TRACE(content.size());
        dir.write("t.bin", content);
        std::string name = (dir / "t.bin").string();
        // Sets access and modification time far into the past, so the renewal shows without
        // waiting for the clock to move on.
        struct timespec old[2] = {{1000000, 0}, {1000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), old, 0), 0);
        Path p(name.c_str());
        ASSERT_EQ(p.ModifiedTime(), 1000000);
        EXPECT_TRUE(p.Touch());
        EXPECT_GT(p.ModifiedTime(), 1000000);
        auto bytes = dir.read("t.bin");
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content);
    }
}

TEST(Path, MakeDirectories)
{
    TempDir dir;
    // The last part is taken as a file name: a, b and c are made, file.txt is not.
    Path deep((dir / "a/b/c/file.txt").c_str());
    EXPECT_TRUE(deep.MakeDirectories());
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
    EXPECT_FALSE(fs::exists(dir / "a/b/c/file.txt"));

    // Already there: true, nothing new.
    auto before = std::distance(fs::recursive_directory_iterator(dir.path()), {});
    EXPECT_TRUE(deep.MakeDirectories());
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(dir.path()), {}), before);

    // A file where a folder should be.
    dir.write("plain", std::string("x"));
    EXPECT_FALSE(Path((dir / "plain/sub/file.txt").c_str()).MakeDirectories());
}

} // namespace
