// What the player is told of a best-time file the game will not use: a
// notice over the menu naming it, why and where it went, once; and of a
// value of the settings the start refused, in the notice naming the settings
// file.
#include "frontend/file_notices.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "race/records.h"
#include "shell/config.h"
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
        config_TakeRefused();
        g_noticeTrace.clear();
        me_SetDialogTrace(keepNoticeTrace);
    }
    void TearDown() override
    {
        me_SetDialogTrace(nullptr);
        race_TakeKeptAside();
        config_TakeRefused();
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

// A display size no screen can have is told over the menu with what was used
// instead: after what the notice naming the settings file says of it, when
// the start has one (a damaged file, one left as it is), else in a notice of
// its own that names the file; another file's notice is not its place. The
// number and its unit stay on one line; told once.
TEST_F(FileNotices, ARefusedDisplaySizeIsToldInTheNoticeNamingTheSettingsFile)
{
    const std::string what = "The display size 100000x100000 of the settings is no size a screen can have (a side of "
                             "1 to 65535 pixels): 1600x1200 is used.";
    const std::string refusal = "The display size 100000x100000 of the settings\nis no size a screen can have (a side "
                                "of 1 to\n65535 pixels): 1600x1200 is used.";
    const std::string file = platform::settings_FilePath();
    const std::string named = fe_RefusedText({what, "100000x100000", file});
    const std::string damaged = "Settings damaged at line 4, every other setting read";
    const std::string tooLarge = "Settings file too large, the defaults used";
    const std::string bestTimes = "Best-time file refused, it has the wrong size";
    struct Case {
        const char* what;
        std::vector<KeptAsideNotice> kept;
        std::vector<std::string> shown; // "title" "text" of each notice opened
    };
    const auto notice = [](const char* title, const std::string& text) {
        return "dialog open GameMessageDialog \"" + std::string(title) + "\" \"" + text + "\"";
    };
    const std::vector<Case> cases = {
        {"alone", {}, {notice(FE_REFUSED_TITLE, named)}},
        {"with the damaged file",
         {{damaged, file, "settings.txt.corrupt"}},
         {notice(FE_KEPT_ASIDE_TITLE, fe_KeptAsideText({damaged, file, "settings.txt.corrupt"}) + "\n" + refusal)}},
        {"with the file left as it is",
         {{tooLarge, file, ""}},
         {notice(FE_LEFT_ALONE_TITLE, fe_KeptAsideText({tooLarge, file, ""}) + "\n" + refusal)}},
        {"with another file's notice",
         {{bestTimes, "Highscores\\Best.dta", "Highscores\\Best.dta.bak"}},
         {notice(FE_KEPT_ASIDE_TITLE,
                 fe_KeptAsideText({bestTimes, "Highscores\\Best.dta", "Highscores\\Best.dta.bak"})),
          notice(FE_REFUSED_TITLE, named)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_noticeTrace.clear();
        for (const KeptAsideNotice& kept : c.kept)
            race_NoteKeptAside(kept);
        config_NoteRefused(what, "100000x100000");
        EXPECT_EQ(fe_ShowKeptAside(&screen), c.shown.size());
        EXPECT_EQ(opened(), c.shown);
        g_noticeTrace.clear();
        EXPECT_EQ(fe_ShowKeptAside(&screen), 0u) << "told once";
    }
    // Its own notice: what, the file, and that the file keeps the size.
    const std::string start = refusal + "\n";
    ASSERT_TRUE(named.starts_with(start)) << named;
    std::string rest = named.substr(start.size());
    std::erase(rest, '\n');
    EXPECT_TRUE(rest == "The file " + file + "keeps 100000x100000 as it was written." ||
                rest == file + "keeps 100000x100000 as it was written.")
        << named;
}

} // namespace
