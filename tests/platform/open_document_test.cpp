/*
 * Checks which targets may be handed to the desktop's opener and what reaches it. The fixture puts
 * a shell script in the opener's place; desktop_Open starts it, the script records its arguments
 * in a file, and openedWith() waits for that file and reads it back. Web addresses and files
 * inside the game folder pass, other targets are refused before a program starts.
 */
#include "platform/open_document.h"
#include "support/file_wait.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// A stand-in opener that writes its arguments to a file.
class OpenDocument : public ::testing::Test {
protected:
    void SetUp() override
    {
        game = dir.path() / "game";
        std::filesystem::create_directories(game / "Data");
        dir.write("game/Manual.html", "manual");
        dir.write("outside.txt", "secret");
        // The arguments appear whole or not at all: a reader never sees the
        // file the shell has created but not yet written.
        const std::string args = (dir / "args").string();
        dir.write("opener.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + args + ".part\" && mv \"" + args +
                                   ".part\" \"" + args + "\"\n");
        std::filesystem::permissions(dir / "opener.sh", std::filesystem::perms::owner_all);
        // The link lies inside the game folder but its target does not, so a check of the path's
        // text alone would let it through.
        std::filesystem::create_symlink(dir / "outside.txt", game / "Data" / "link.txt");
        platform::desktop_SetOpenProgram((dir / "opener.sh").c_str());
    }
    // The opener is set outside the fixture object and would otherwise still point into a folder
    // of a finished test.
    void TearDown() override { platform::desktop_SetOpenProgram(nullptr); }

    // Returns the first argument only, as the script writes one to a line. The file is removed
    // after reading so that the next case waits for its own and cannot take this one's.
    std::string openedWith()
    {
        waitForFile(dir / "args");
        std::ifstream in(dir / "args");
        std::string line;
        std::getline(in, line);
        std::filesystem::remove(dir / "args");
        return line;
    }

    TempDir dir;
    std::filesystem::path game;
};

TEST_F(OpenDocument, OpensAddressesAndFilesInTheGameFolderOnly)
{
    struct Case {
        std::string target;
        uint32_t result;
        std::string argument;
    } cases[] = {
        {"https://example.org/vrax2", platform::OPEN_STARTED, "https://example.org/vrax2"},
        {"HTTP://example.org", platform::OPEN_STARTED, "HTTP://example.org"},
        {"Manual.html", platform::OPEN_STARTED, (game / "Manual.html").string()},
        {(game / "Data" / ".." / "Manual.html").string(), platform::OPEN_STARTED, (game / "Manual.html").string()},
        {"../outside.txt", platform::OPEN_REFUSED, ""},
        {(dir / "outside.txt").string(), platform::OPEN_REFUSED, ""},
        {"Data/link.txt", platform::OPEN_REFUSED, ""}, // a link leading out
        {"Missing.html", platform::OPEN_REFUSED, ""},
        {"Data", platform::OPEN_REFUSED, ""}, // a folder
        {"ftp://example.org", platform::OPEN_REFUSED, ""},
        {"file:///etc/passwd", platform::OPEN_REFUSED, ""},
        {"https://a b", platform::OPEN_REFUSED, ""},
        {"https://", platform::OPEN_REFUSED, ""},
        {"-h", platform::OPEN_REFUSED, ""},
        {"", platform::OPEN_REFUSED, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::desktop_Open(c.target.c_str(), game.c_str()), c.result) << c.target;
        // A refused target starts no script, so waiting for its arguments would be in vain.
        if (c.result == platform::OPEN_STARTED) {
            EXPECT_EQ(openedWith(), c.argument) << c.target;
        }
    }
    EXPECT_EQ(platform::desktop_Open(nullptr, game.c_str()), static_cast<uint32_t>(platform::OPEN_REFUSED));
    EXPECT_EQ(platform::desktop_Open("Manual.html", nullptr), static_cast<uint32_t>(platform::OPEN_REFUSED));
}

TEST_F(OpenDocument, MissingProgramIsAFailure)
{
    // The address itself is acceptable, so the result is a failure to start and not a refusal.
    platform::desktop_SetOpenProgram((dir / "no-such-program").c_str());
    EXPECT_EQ(platform::desktop_Open("https://example.org", game.c_str()),
              static_cast<uint32_t>(platform::OPEN_FAILED));
}

} // namespace
