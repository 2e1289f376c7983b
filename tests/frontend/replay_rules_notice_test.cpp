// A recording made under other rules of the race than this version's still
// plays, and the player is told, naming the file: at once on stderr and in
// the log, and in a notice over the menu, once. One of this version is not
// told, unless its race did not end as its file holds.
#include "foundation/byte_io.h"
#include "frontend/file_notices.h"
#include "shell/recordings.h"
#include "platform/files.h"
#include "race/replay.h"
#include "shell/config_values.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "widgets/dialog.h"

#include "game_screen.h"

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_rulesTrace;
void keepRulesTrace(const char* line) { g_rulesTrace.push_back(line); }

class ReplayRulesNotice : public GameScreen {
protected:
    void SetUp() override
    {
        GameScreen::SetUp();
        previous = files::currentFolder();
        files::setCurrentFolder(dir.str().c_str());
        std::snprintf(main_Settings.pathRecordings, sizeof main_Settings.pathRecordings, "%s", "Recordings");
        files::createDirectory("Recordings");
        replay_Init();
        fe_ForgetReplayRules();
        g_rulesTrace.clear();
        me_SetDialogTrace(keepRulesTrace);
    }
    void TearDown() override
    {
        me_SetDialogTrace(nullptr);
        fe_ForgetReplayRules();
        replay_Exit();
        main_Settings.pathRecordings[0] = 0;
        files::setCurrentFolder(previous.c_str());
    }
    // The temporary replay as a recording of that rules mark puts it there:
    // the header's magic, its mark, and a control after it.
    void playing(uint16_t mark)
    {
        std::vector<unsigned char> file(REPLAY_HEADER_SIZE + 2, 0);
        file[0] = REPLAY_MAGIC;
        ByteWriter rules(file.data() + REPLAY_RULES_OFFSET, 2);
        rules.u16le(mark);
        dir.write("Recordings/$Temp$.RC", file);
    }
    // A case's start: the temporary replay of that mark, nothing logged or
    // traced yet, stderr caught (the case takes it).
    void caseBegins(uint16_t mark)
    {
        playing(mark);
        log.clear();
        g_rulesTrace.clear();
        testing::internal::CaptureStderr();
    }
    std::vector<std::string> opened() const
    {
        std::vector<std::string> lines;
        for (const std::string& line : g_rulesTrace)
            if (line.rfind("dialog open ", 0) == 0)
                lines.push_back(line);
        return lines;
    }

    TempDir dir;
    std::string previous;
    LogCapture log;
};

const char kSaid[] = " version of the game, which ran races a little differently: it plays, but may depart from "
                     "the race as it was driven";
const char kNotice[] = "That version ran races a little differently:\nthis replay plays, but may depart from the\n"
                       "race as it was driven.\n";

TEST_F(ReplayRulesNotice, AnotherVersionsRecordingIsToldOnceNamingTheFile)
{
    const std::string longPath = "/home/player/games/vrax2/Recordings/season 3/" + std::string(60, 'r') + ".RCD";
    struct Case {
        const char* what;
        uint16_t mark;
        std::string file;
        const char* version; // "" when not told
        const char* title;
        std::string named; // the file as the notice names it
    } cases[] = {
        {"this version's", REPLAY_RULES_CURRENT, "Recordings/Today.RCD", "", "", ""},
        {"before the mark", REPLAY_RULES_UNMARKED, "Recordings/Old race.RCD", "an earlier", FE_REPLAY_EARLIER_TITLE,
         "The file Recordings/Old race.RCD"},
        {"a later version's", 7, "Later.RCD", "a later", FE_REPLAY_LATER_TITLE, "The file Later.RCD"},
        {"a long path, whole", REPLAY_RULES_UNMARKED, longPath, "an earlier", FE_REPLAY_EARLIER_TITLE,
         fe_WrapPath(longPath)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        caseBegins(c.mark);
        const bool told = fe_TellReplayRules(c.file.c_str());
        const std::string said = testing::internal::GetCapturedStderr();
        const uint32_t shown = fe_ShowKeptAside(&screen);
        if (!*c.version) {
            EXPECT_FALSE(told);
            EXPECT_EQ(said, "");
            EXPECT_TRUE(log.lines().empty());
            EXPECT_EQ(shown, 0u);
            EXPECT_TRUE(opened().empty());
            continue;
        }
        EXPECT_TRUE(told);
        const std::string line = "Replay '" + c.file + "' is from " + c.version + kSaid;
        EXPECT_EQ(said, "vrax2: " + line + "\n");
        EXPECT_TRUE(log.contains(line));
        EXPECT_EQ(shown, 1u);
        EXPECT_EQ(opened(), (std::vector<std::string>{"dialog open GameMessageDialog \"" + std::string(c.title) +
                                                      "\" \"" + kNotice + c.named + "\""}));
        // Told once: the next menu shows nothing more.
        g_rulesTrace.clear();
        EXPECT_EQ(fe_ShowKeptAside(&screen), 0u);
        EXPECT_TRUE(opened().empty());
    }
}

// "-replay" alone plays the last race, the temporary file, by its own name:
// the tell keeps that name as it was given (the temporary name is made
// again when the file is read), and names it as the player writes it.
TEST_F(ReplayRulesNotice, TheLastRaceIsToldByTheTemporaryFilesName)
{
    playing(REPLAY_RULES_UNMARKED);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(fe_TellReplayRules(replay_TempName()));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "vrax2: Replay 'Recordings/$Temp$.RC' is from an earlier" + std::string(kSaid) + "\n");
    EXPECT_EQ(fe_ShowKeptAside(&screen), 1u);
    EXPECT_EQ(opened(), (std::vector<std::string>{"dialog open GameMessageDialog \"" +
                                                  std::string(FE_REPLAY_EARLIER_TITLE) + "\" \"" + kNotice +
                                                  "The file Recordings/$Temp$.RC\""}));
}

// A replay whose race did not end as its file holds (the race loop notes
// it) is told after it played, naming the file: when it is of this
// version's rules. One of another version's is told as such alone (it may
// depart from its race); a replay the loop found whole is not told.
TEST_F(ReplayRulesNotice, ADamagedReplayIsToldAfterItPlayedNamingTheFile)
{
    const std::string damaged = "Its race does not end as the file holds:\nthe file is damaged, and the replay "
                                "played\nonly as far as the file reads.\n";
    struct Case {
        const char* what;
        uint16_t mark;
        bool noted;
        std::vector<std::string> notices;
    } cases[] = {
        {"whole", REPLAY_RULES_CURRENT, false, {}},
        {"damaged", REPLAY_RULES_CURRENT, true,
         {"dialog open GameMessageDialog \"" + std::string(FE_REPLAY_DAMAGED_TITLE) + "\" \"" + damaged +
          "The file Recordings/Kept.RCD\""}},
        {"another version's", REPLAY_RULES_UNMARKED, true,
         {"dialog open GameMessageDialog \"" + std::string(FE_REPLAY_EARLIER_TITLE) + "\" \"" + kNotice +
          "The file Recordings/Kept.RCD\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        caseBegins(c.mark);
        fe_TellReplayRules("Recordings\\Kept.RCD");
        if (c.noted)
            replay_NoteDamaged();
        const uint32_t shown = fe_ShowKeptAside(&screen);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(shown, c.notices.size());
        EXPECT_EQ(opened(), c.notices);
        const std::string line = "Replay 'Recordings/Kept.RCD' is damaged: its race does not end as the file holds, "
                                 "and it played only as far as the file reads";
        const bool told = c.mark == REPLAY_RULES_CURRENT && c.noted;
        EXPECT_EQ(said.find("vrax2: " + line + "\n") != std::string::npos, told) << said;
        EXPECT_EQ(log.contains(line), told);
        // Taken: the next menu tells nothing more.
        g_rulesTrace.clear();
        EXPECT_EQ(fe_ShowKeptAside(&screen), 0u);
        EXPECT_FALSE(replay_TakeDamaged());
    }
}

// A replay told and then not played (its race did not load) is told as
// refused instead: its notice is not left for a later menu.
TEST_F(ReplayRulesNotice, AReplayThatDidNotPlayLeavesNoNotice)
{
    playing(REPLAY_RULES_UNMARKED);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(fe_TellReplayRules("Recordings/Old race.RCD"));
    testing::internal::GetCapturedStderr();
    fe_ForgetReplayRules();
    EXPECT_EQ(fe_ShowKeptAside(&screen), 0u);
    EXPECT_TRUE(opened().empty());
}

// No temporary replay, or one that is no replay: nothing to tell, and no
// notice made up.
TEST_F(ReplayRulesNotice, NoReplayIsNoNotice)
{
    EXPECT_FALSE(fe_TellReplayRules("Recordings/Gone.RCD"));
    dir.write("Recordings/$Temp$.RC", std::vector<unsigned char>(40, 'x'));
    EXPECT_FALSE(fe_TellReplayRules("Recordings/Noise.RCD"));
    EXPECT_FALSE(fe_TellReplayRules(nullptr));
    EXPECT_EQ(fe_ShowKeptAside(&screen), 0u);
}

} // namespace
