/*
 * Checks how mounted CD file systems are picked out of a mount table. The parser is first given
 * fixed tables, then the machine's own table, where its result must equal that of the function
 * that reads the table itself.
 */
#include "platform/mounts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

TEST(Mounts, CdFileSystemsAreFoundInTableOrder)
{
    struct Case {
        const char* table;
        std::vector<std::string> mounts;
    };
    // Only the exact types iso9660 and udf count, in lower case. An escape is a backslash and
    // three octal digits: \040 is 4 * 8 = 32, a blank. The bad ones are too short (\04), a zero
    // byte (\000), above 255 (\777 is 511) or not octal (\9xx).
    const Case cases[] = {
        {"", {}},
        {"proc /proc proc rw 0 0\n/dev/sda1 / ext4 rw 0 0\n", {}},
        {"/dev/sr0 /media/cdrom0 iso9660 ro 0 0\n/dev/sr1 /media/dvd udf ro 0 0\n", {"/media/cdrom0", "/media/dvd"}},
        // Blanks in names come as octal escapes; tabs separate as blanks do.
        {"/dev/sr0 /media/My\\040Disc iso9660 ro 0 0", {"/media/My Disc"}},
        {"/dev/sr0\t/mnt/cd\tiso9660\tro 0 0\n", {"/mnt/cd"}},
        // Malformed lines are skipped, the good ones around them kept.
        {"/dev/sr0 /a\\04 iso9660 ro\n/dev/sr0 /b\\000 udf ro\n/dev/sr0 /c\\777 udf ro\n/dev/sr0 /d\\9xx udf ro\n"
         "/dev/sr0 relative iso9660 ro\n/dev/sr0 /only-two\n/dev/sr0 /ok udf ro\n",
         {"/ok"}},
        {"/dev/sr0 /x ISO9660 ro\n/dev/sr0 /y iso9660x ro\n", {}},
        {"\n\n   \n/dev/sr0   /z   udf\n", {"/z"}},
    };
    for (const Case& c : cases) {
        std::string text = c.table;
        EXPECT_EQ(platform::mounts_ParseCdRoms(text.data(), text.size()), c.mounts) << c.table;
    }
    // A null table gives an empty list even with a length that is not zero.
    EXPECT_TRUE(platform::mounts_ParseCdRoms(nullptr, 10).empty());
}

TEST(Mounts, TheTableOfThisMachineCanBeRead)
{
    // The machine's own table, read here apart, gives what the service finds.
    std::ifstream in("/proc/self/mounts", std::ios::binary);
    if (!in)
        GTEST_SKIP() << "this machine has no /proc/self/mounts: nothing to compare";
    std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(table.empty()) << "a mount table lists the root at least";
    const std::vector<std::string> found = platform::mounts_CdRoms();
    EXPECT_EQ(found, platform::mounts_ParseCdRoms(table.data(), table.size()));
    // Skips only after the comparison above, which holds for an empty list too.
    if (found.empty())
        GTEST_SKIP() << "no CD file system is mounted here: the paths of one are not checked";
    for (const std::string& mount : found)
        EXPECT_EQ(mount.front(), '/') << mount;
}

} // namespace
