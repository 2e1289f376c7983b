// What the player reads on the screens of the real vrax2, headless, driven
// by "-script" recordings: the game keeps a picture of each screen it passes
// and the texts that frame drew (VRAX2_SCREEN_PICTURES), and the tests read
// the texts as a player reads the picture.
#include "frontend/ingame_sample.h"
#include "frontend/main_menu_sample.h"
#include "frontend/menu_functions.h"
#include "shell/config.h"
#include "shell/track_table.h"
#include "support/frame_checks.h"
#include "support/game_run_fixture.h"
#include "support/input_recording.h"
#include "support/kept_folder.h"
#include "support/scoped_env.h"
#include "support/screen_texts.h"
#include "support/text_pattern.h"

#include <algorithm>
#include <csignal>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// A lap with the computer at the wheel, the wait after and the first of the
// replay, a poll a race step: the VRAX car's shoot-out reaches its replay
// near poll 8,800 and is left some 1,000 steps into it, the ZID car's heat
// near 7,600 and is left some 1,000 steps into it. The shoot-out's Escape
// and Continue fall within one frame, so the in-race menu is never drawn
// and the weekend's menu comes up straight from the results: the results
// must not stay under its lists.
constexpr int kTextFadePolls = 400;
// The title menu's Race page, and the frames a page is given to come up.
constexpr uint32_t kRacePageRow = 2;
constexpr int kPageFrames = 20;

// A session of a weekend the title menu's function opens, driven to its
// flag with the player's car.
struct Session {
    const char* name;
    uint32_t car, function;
    const char* session;
    int roundPolls;
};
const Session kShootOut{"shoot-out", 0, 1, "Shootout", 9800};
const Session kHeat{"heat", FE_ZID_FIRST_CAR, 2, "Race", 8600};

class ScreenTexts : public GameFolderTest {
protected:
    void SetUp() override
    {
        GameFolderTest::SetUp();
        setShortRaces();
        ASSERT_TRUE(config_Open());
        config_SetString("PlayerName", "Tester");
        config_Close();
        fs::create_directories(m_pictures);
    }
    // The lines of every kept screen, in the order they were kept.
    std::vector<std::string> screens() const { return screenTextLinesOfFolder(m_pictures); }
    std::string said() const { return readText(m_game / "stdout.txt"); }
    void freshPictures() const
    {
        fs::remove_all(m_pictures);
        fs::create_directories(m_pictures);
    }
    // The session run to its flag, the weekend proceeded and the game quit,
    // its screens kept afresh: the game's exit status.
    int raceSession(const Session& s)
    {
        freshPictures();
        setSetting("GameCar", s.car);
        InputScript script;
        sessionToFlag(script, s.function, s.session, s.roundPolls, kTextFadePolls);
        return playScript("texts.rec", script);
    }
    // The screens stay for people to look at, under the build folder.
    void keep(const char* name) const
    {
        const fs::path kept = buildOutputFolder("screen_texts") / name;
        std::error_code ec;
        fs::remove_all(kept, ec);
        fs::create_directories(kept.parent_path(), ec);
        fs::copy(m_pictures, kept, fs::copy_options::recursive, ec);
    }

    // "-replay" of a kept race, its screens kept afresh and its step hashes
    // written to `steps`, up to the main menu that opens after it.
    void replayKept(const fs::path& kept, const fs::path& steps)
    {
        const fs::path trace = m_game / "trace.txt";
        freshPictures();
        fs::remove(trace);
        fs::remove(steps);
        ScopedEnv menuTrace("VRAX2_MENU_TRACE", trace.c_str());
        ScopedEnv hashes("VRAX2_STEP_HASHES", steps.c_str());
        GameProcess game;
        ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-replay", kept.string()}));
        // After the replay the main menu opens.
        const bool replayed = game.waitForText(trace, "enter Main", kGameGuardMs);
        game.signal(SIGTERM);
        ASSERT_EQ(game.wait(kGameGuardMs), 0) << said();
        ASSERT_TRUE(replayed) << readText(log());
    }

    fs::path m_pictures = m_game / "screens";
    ScopedEnv m_fixedFrames{"VRAX2_FIXED_FRAME_MS", "200"};
    ScopedEnv m_computerDrives{"VRAX2_COMPUTER_DRIVES_HUMAN", "2"};
    ScopedEnv m_screens{"VRAX2_SCREEN_PICTURES", (m_pictures / "screen0000.tga").c_str()};
};

// The first screen among them (from `from` on) that shows the line; -1 when
// none does.
int screenWith(const std::vector<std::string>& screens, const TextPattern& line, size_t from = 0)
{
    for (size_t i = from; i < screens.size(); ++i) {
        std::istringstream lines(screens[i]);
        for (std::string l; std::getline(lines, l);)
            if (line.search(l))
                return int(i);
    }
    return -1;
}

// A session run to its flag shows its results as they come: the row of the
// player with the time driven and the best lap, "mm:ss:hh", never only a
// gap of 00:00:00 and a best lap of "0"; the weekend's menu behind it lists
// the same session's time.
TEST_F(ScreenTexts, AFinishedSessionsResultsShowItsTimesAndBestLap)
{
    struct Case {
        Session session;
        bool field; // against the computer: the finish holds up the cars round the player's
    };
    const Case cases[] = {{kShootOut, false}, {kHeat, true}};
    for (const Case& k : cases) {
        const Session& c = k.session;
        ASSERT_EQ(raceSession(c), 0) << c.name << said();
        const std::vector<std::string> shown = screens();
        keep(c.name);
        // Position, name, the time, the gap, the best lap.
        const TextPattern results(std::string("^1 Tester ") + kShownTime + " " + kShownTime + " " + kShownTime + "$");
        const int page = screenWith(shown, results);
        EXPECT_GE(page, 0) << c.name << ": no results row of the player\n" << listedScreens(shown);
        EXPECT_LT(screenWith(shown, TextPattern("^1 Tester 00:00:00 0$")), 0) << c.name;
        // Before them, at the finish of a race against the computer, the
        // cars round the player's are held up on a place of their own: the
        // player's row, its whole name and no gap (linted below with every
        // screen: over no other text).
        const int standings = screenWith(shown, TextPattern("^[0-9]+ Tester 00:00:00$"));
        if (k.field) {
            EXPECT_GE(standings, 0) << c.name << ": no finish standings\n" << listedScreens(shown);
            EXPECT_LT(standings, page) << c.name;
        }
        // The weekend's menu: position, name, the session's time.
        const TextPattern weekend(std::string("^[0-9]+ Tester ") + kShownTime + "$");
        EXPECT_GT(screenWith(shown, weekend, size_t(std::max(page, 0))), page)
            << c.name << ": no weekend row of the player\n" << listedScreens(shown);
        // Each screen passed reads as menushot --lint reads one: the HUD,
        // the results over the race, the weekend's lists and the menus.
        std::string findings;
        for (const std::string& finding : screenTextFindings(m_pictures))
            findings += finding + "\n";
        EXPECT_EQ(findings, "") << c.name;
    }
}

// The heat above at 1024 x 768, the Race page seen first: the laps of each
// session, the cars round the player's held up at the finish on their
// shaded place, the results and the weekend's menu, each screen with whole
// names and no text over another, as at 640 x 480 (the screens are laid
// out on 640 x 480 and scaled, their letters drawn at the larger size).
// The script's pointer moves in display pixels: its places are scaled to
// the display (given as 640 x 480 places, they pressed other functions of
// the title menu than the single race meant, and the run never reached a
// finish with a field).
TEST_F(ScreenTexts, TheRacePageAndTheFinishReadAt1024x768)
{
    setSetting("GfxDisplayWidth", 1024);
    setSetting("GfxDisplayHeight", 768);
    setSetting("GameCar", FE_ZID_FIRST_CAR);
    float pageX = 0.0f, pageY = 0.0f;
    ASSERT_TRUE(fe_SampleMainPageCentre(kRacePageRow, &pageX, &pageY));
    InputScript script(1024, 768);
    script.idle(5).pressAt(pageX, pageY).idle(kPageFrames).pressAt(kPageBackX, kPageBackY).idle(kPageFrames);
    sessionToFlag(script, 2, "Race", 8600, kTextFadePolls);
    ASSERT_EQ(playScript("texts.rec", script), 0) << said();
    const std::vector<std::string> shown = screens();
    keep("heat-1024");
    SavedFrame first;
    ASSERT_TRUE(readSavedFrame(m_pictures / "screen0000.tga", &first));
    EXPECT_EQ(first.width, 1024u);
    EXPECT_EQ(first.height, 768u);
    EXPECT_GE(screenWith(shown, TextPattern("^Qualifying 25 laps alone$")), 0) << listedScreens(shown);
    EXPECT_GE(screenWith(shown, TextPattern("^Heats 2 x 1 lap$")), 0) << listedScreens(shown);
    const int standings = screenWith(shown, TextPattern("^[0-9]+ Tester 00:00:00$"));
    EXPECT_GE(standings, 0) << "no finish standings\n" << listedScreens(shown);
    const TextPattern results(std::string("^1 Tester ") + kShownTime + " " + kShownTime + " " + kShownTime + "$");
    EXPECT_GT(screenWith(shown, results), standings) << "no results after the finish\n" << listedScreens(shown);
    std::string findings;
    for (const std::string& finding : screenTextFindings(m_pictures))
        findings += finding + "\n";
    EXPECT_EQ(findings, "");
}

// The rows of the first screen that shows a results page: position, name,
// the race time, the gap and the best lap, each a cell; none when no
// screen shows one.
std::vector<std::vector<std::string>> firstResultsRows(const std::vector<std::string>& screens)
{
    const std::string time = std::string("(") + kShownTime + "|--:--:--)";
    const TextPattern row("^([0-9]+) (.+) " + time + " (\\+?" + kShownTime + "|--:--:--) " + time + "$");
    for (const std::string& screen : screens) {
        const std::vector<std::vector<std::string>> rows = row.lineRows(screen);
        if (!rows.empty())
            return rows;
    }
    return {};
}

// The kept race of a session, as the finish keeps it among the recordings.
fs::path keptRace(const fs::path& game)
{
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(game / "Recordings", ec))
        if (e.path().extension() == ".RCD")
            return e.path();
    return {};
}

// "-replay" of a kept race shows the results the live race showed over its
// own replay, cell by cell, from the first screen of the results page: the
// places and times the file keeps and the best laps it does not (the
// replay's race run ahead to its end gives them). The player races a heat
// against the computer and a shoot-out alone, from a flying start the file
// does not keep either.
TEST_F(ScreenTexts, AReplaysResultsReadAsTheLiveRacesResults)
{
    const fs::path liveSteps = m_game / "live.txt", replaySteps = m_game / "replay.txt";
    for (const Session& c : {kHeat, kShootOut}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_game / "Recordings");
        fs::create_directories(m_game / "Recordings");
        fs::remove(liveSteps);
        {
            ScopedEnv hashes("VRAX2_STEP_HASHES", liveSteps.c_str());
            ASSERT_EQ(raceSession(c), 0) << said();
        }
        const std::vector<std::string> live = screens();
        const std::vector<std::vector<std::string>> liveRows = firstResultsRows(live);
        ASSERT_FALSE(liveRows.empty()) << "no results over the live race's replay\n" << listedScreens(live);
        const fs::path kept = keptRace(m_game.path());
        ASSERT_FALSE(kept.empty()) << "the race was not kept";

        ASSERT_NO_FATAL_FAILURE(replayKept(kept, replaySteps));
        const std::vector<std::string> replayed = screens();
        keep((std::string("replay-") + c.name).c_str());
        const std::vector<std::vector<std::string>> replayRows = firstResultsRows(replayed);
        ASSERT_EQ(replayRows.size(), liveRows.size())
            << "live\n" << listedScreens(live) << "replay\n" << listedScreens(replayed);
        const char* const columns[] = {"position", "name", "time", "gap", "best lap"};
        for (size_t r = 0; r < liveRows.size(); ++r)
            for (size_t k = 0; k < liveRows[r].size() && k < replayRows[r].size(); ++k)
                EXPECT_EQ(replayRows[r][k], liveRows[r][k]) << "row " << r + 1 << ", " << columns[k];
        // The rows are the race's own, not a page of empty cells.
        EXPECT_NE(liveRows[0][4], "--:--:--");
        // The replay is the race, step for step, though the file keeps no
        // start (the shoot-out's is a flying one).
        const std::vector<std::string> raced = stepLines(liveSteps, 'L');
        EXPECT_FALSE(raced.empty());
        EXPECT_TRUE(stepLines(replaySteps, 'R') == raced) << "the replay of the kept race is another race";
    }
}

// The first results page among the screens, from its heading ("... Time
// Gap Best lap") to the screen's end, each line's cells; none when no
// screen shows one.
std::vector<std::vector<std::string>> resultsPage(const std::vector<std::string>& screens)
{
    const TextPattern heading(" Time Gap Best lap$");
    for (const std::string& screen : screens) {
        std::vector<std::vector<std::string>> page;
        std::istringstream lines(screen);
        for (std::string l; std::getline(lines, l);) {
            if (page.empty() && !heading.search(l))
                continue;
            std::istringstream words(l);
            page.emplace_back();
            for (std::string w; words >> w;)
                page.back().push_back(w);
        }
        if (!page.empty())
            return page;
    }
    return {};
}

// A kept race is its race whatever it was raced in: day or rain, from a
// standing or a flying start, the circuit either way round, on either
// sample track. The weekends race it one way round (against the computer,
// whose cars the rain puts on other tyres than the player's); the time
// attack, the player alone, the other way round too. "-replay" of the kept
// race steps as the live race did from the countdown's first step, and its
// results page reads as the live race's, cell for cell.
TEST_F(ScreenTexts, AKeptRaceReplaysAsItsRaceInEveryCondition)
{
    struct Case {
        const char* name;
        uint32_t rain, flying, reversed, track;
    };
    const Case cases[] = {
        {"day, standing", 0, 0, 0, 0},
        {"rain, standing", 1, 0, 0, 0},
        {"day, flying", 0, 1, 0, 0},
        {"rain, flying", 1, 1, 0, 0},
        {"day, standing, reversed", 0, 0, 1, 0},
        {"rain, standing, reversed", 1, 0, 1, 0},
        {"day, flying, reversed", 0, 1, 1, 0},
        {"rain, flying, reversed", 1, 1, 1, 0},
        {"rain, standing, long track", 1, 0, 0, 1},
        {"rain, flying, reversed, long track", 1, 1, 1, 1},
    };
    constexpr int kTimeAttackPolls = 13000;
    const fs::path liveSteps = m_game / "live.txt", replaySteps = m_game / "replay.txt";
    float retireX = 0.0f, retireY = 0.0f;
    ASSERT_TRUE(fe_SampleIngameButton("RetireRace", &retireX, &retireY));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(config_Open());
        config_SetString("GameAtmosphere", c.rain ? "Rain" : "Day");
        config_SetDword("GameStartMode", c.flying);
        config_SetDword("GameTrackMode", c.reversed);
        config_SetString("GameLocation", track_LocationName(1));
        config_SetString("GameTrack", track_VariantName(c.track));
        config_Close();
        fs::remove_all(m_game / "Recordings");
        fs::create_directories(m_game / "Recordings");
        fs::remove(liveSteps);
        {
            ScopedEnv hashes("VRAX2_STEP_HASHES", liveSteps.c_str());
            if (c.reversed) {
                // The lap (from a flying start, the run to the line and the
                // lap after it), the finish, then over the replay the pause
                // menu's Retire leaves it for the main menu.
                freshPictures();
                InputScript script = timeAttackScript();
                script.idle(kTimeAttackPolls).press(SCRIPT_KEY_ESCAPE).idle(3).pressAt(retireX, retireY).idle(20);
                ASSERT_EQ(playScript("texts.rec", quitYes(script)), 0) << said();
            } else {
                setSetting("GameCar", kHeat.car);
                ASSERT_EQ(raceSession(kHeat), 0) << said();
            }
        }
        const std::vector<std::string> live = screens();
        const std::vector<std::vector<std::string>> liveRows = firstResultsRows(live);
        const fs::path kept = keptRace(m_game.path());
        ASSERT_FALSE(kept.empty()) << "the race was not kept\n" << readText(log());
        ASSERT_NO_FATAL_FAILURE(replayKept(kept, replaySteps));
        const std::vector<std::string> replayed = screens();
        const std::vector<std::string> raced = stepLines(liveSteps, 'L');
        ASSERT_FALSE(raced.empty());
        const std::vector<std::string> again = stepLines(replaySteps, 'R');
        // The first step that differs says where the two races part.
        size_t parted = 0;
        while (parted < raced.size() && parted < again.size() && raced[parted] == again[parted])
            ++parted;
        EXPECT_TRUE(parted == raced.size() && again.size() == raced.size())
            << "the replay is another race from step line " << parted << " of " << raced.size() << " (" << again.size()
            << " replayed)\n"
            << readText(log());
        // The first results page each shows, from its heading on: a race's
        // places, times, gaps and best laps, a time attack's best laps.
        const std::vector<std::vector<std::string>> livePage = resultsPage(live), replayPage = resultsPage(replayed);
        ASSERT_FALSE(livePage.empty()) << "no results over the live race's replay\n" << listedScreens(live);
        if (!c.reversed) {
            EXPECT_FALSE(liveRows.empty()) << listedScreens(live);
        }
        ASSERT_EQ(replayPage.size(), livePage.size())
            << "live\n" << listedScreens(live) << "replay\n" << listedScreens(replayed);
        for (size_t r = 0; r < livePage.size(); ++r)
            EXPECT_EQ(replayPage[r], livePage[r]) << "line " << r + 1;
    }
}

} // namespace
