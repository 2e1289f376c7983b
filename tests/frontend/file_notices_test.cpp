// What the player is told of a best-time file the game will not use: a
// notice over the menu naming it, why and where it went, once.
#include "frontend/file_notices.h"
#include "platform/files.h"
#include "race/records.h"
#include "support/temp_dir.h"
#include "widgets/dialog.h"

#include "game_screen.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_noticeTrace;
void keepNoticeTrace(const char* line) { g_noticeTrace.push_back(line); }

class FileNotices : public GameScreen {
protected:
    void SetUp() override
    {
        GameScreen::SetUp();
        previous = files::currentFolder();
        files::setCurrentFolder(dir.str().c_str());
        race_TakeKeptAside();
        g_noticeTrace.clear();
        me_SetDialogTrace(keepNoticeTrace);
    }
    void TearDown() override
    {
        me_SetDialogTrace(nullptr);
        race_TakeKeptAside();
        records_Reset();
        files::setCurrentFolder(previous.c_str());
    }
    std::vector<std::string> opened() const
    {
        std::vector<std::string> lines;
        for (const std::string& line : g_noticeTrace)
            if (line.rfind("dialog open ", 0) == 0)
                lines.push_back(line);
        return lines;
    }

    TempDir dir;
    std::string previous;
};

// Each refused best-time file is told over the menu once, with why, the file
// and where it went; a file that loads tells nothing.
TEST_F(FileNotices, ABestTimeFileKeptAsideIsToldOnceWithItsName)
{
    records_Reset();
    const std::vector<uint8_t> good = records_WriteImage();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason; // "" when the file loads
    };
    const Case cases[] = {
        {"0xFF bytes stored plain", std::vector<uint8_t>(RECORDS_FILE_SIZE, 0xFF),
         "Best-time file refused,\nit has a time beyond 99 minutes."},
        {"a short file", std::vector<uint8_t>(100, 0), "Best-time file refused,\nit has the wrong size."},
        {"the default tables", good, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        records_Reset();
        g_noticeTrace.clear();
        dir.write("Highscores/Best.dta", std::vector<unsigned char>(c.bytes.begin(), c.bytes.end()));
        EXPECT_TRUE(records_LoadFile("Highscores\\Best.dta"));
        const uint32_t told = fe_ShowKeptAside(&screen);
        if (!*c.reason) {
            EXPECT_EQ(told, 0u);
            EXPECT_TRUE(opened().empty());
            continue;
        }
        EXPECT_EQ(told, 1u);
        EXPECT_EQ(opened(), (std::vector<std::string>{
                                "dialog open GameMessageDialog \"File kept aside\" \"" + std::string(c.reason) +
                                "\nThe file Highscores\\Best.dta\nis kept as Highscores\\Best.dta.bak\n"
                                "and not used again.\""}));
        EXPECT_EQ(dir.read("Highscores/Best.dta.bak"), std::vector<unsigned char>(c.bytes.begin(), c.bytes.end()));
        // Told once: the next menu shows nothing more.
        EXPECT_EQ(fe_ShowKeptAside(&screen), 0u);
        std::filesystem::remove(dir.path() / "Highscores" / "Best.dta.bak");
    }
}

} // namespace
