#include "platform/open_document.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// A stand-in opener that writes its arguments to a file.
class OpenDocument : public ::testing::Test {
protected:
    void SetUp() override {
        game = dir.path() / "game";
        std::filesystem::create_directories(game / "Data");
        dir.write("game/Manual.html", "manual");
        dir.write("outside.txt", "secret");
        dir.write("opener.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + (dir / "args").string() + "\"\n");
        std::filesystem::permissions(dir / "opener.sh", std::filesystem::perms::owner_all);
        std::filesystem::create_symlink(dir / "outside.txt", game / "Data" / "link.txt");
        desktop_SetOpenProgram((dir / "opener.sh").c_str());
    }
    void TearDown() override { desktop_SetOpenProgram(nullptr); }

    std::string openedWith() {
        for (int i = 0; i < 200 && !std::filesystem::exists(dir / "args"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(dir / "args");
        std::string line;
        std::getline(in, line);
        std::filesystem::remove(dir / "args");
        return line;
    }

    TempDir dir;
    std::filesystem::path game;
};

TEST_F(OpenDocument, OpensAddressesAndFilesInTheGameFolderOnly) {
    struct Case {
        std::string target;
        uint32_t result;
        std::string argument;
    } cases[] = {
        {"https://example.org/vrax2", OPEN_STARTED, "https://example.org/vrax2"},
        {"HTTP://example.org", OPEN_STARTED, "HTTP://example.org"},
        {"Manual.html", OPEN_STARTED, (game / "Manual.html").string()},
        {(game / "Data" / ".." / "Manual.html").string(), OPEN_STARTED, (game / "Manual.html").string()},
        {"../outside.txt", OPEN_REFUSED, ""},
        {(dir / "outside.txt").string(), OPEN_REFUSED, ""},
        {"Data/link.txt", OPEN_REFUSED, ""},        // a link leading out
        {"Missing.html", OPEN_REFUSED, ""},
        {"Data", OPEN_REFUSED, ""},                 // a folder
        {"ftp://example.org", OPEN_REFUSED, ""},
        {"file:///etc/passwd", OPEN_REFUSED, ""},
        {"https://a b", OPEN_REFUSED, ""},
        {"https://", OPEN_REFUSED, ""},
        {"-h", OPEN_REFUSED, ""},
        {"", OPEN_REFUSED, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(desktop_Open(c.target.c_str(), game.c_str()), c.result) << c.target;
        if (c.result == OPEN_STARTED) {
            EXPECT_EQ(openedWith(), c.argument) << c.target;
        }
    }
    EXPECT_EQ(desktop_Open(nullptr, game.c_str()), static_cast<uint32_t>(OPEN_REFUSED));
    EXPECT_EQ(desktop_Open("Manual.html", nullptr), static_cast<uint32_t>(OPEN_REFUSED));
}

TEST_F(OpenDocument, MissingProgramIsAFailure) {
    desktop_SetOpenProgram((dir / "no-such-program").c_str());
    EXPECT_EQ(desktop_Open("https://example.org", game.c_str()), static_cast<uint32_t>(OPEN_FAILED));
}

} // namespace
