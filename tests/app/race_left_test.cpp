// A championship race left before its flag, in the real vrax2, headless,
// driven by "-script" recordings from a saved ZID season of four entries
// (the player and three computer drivers) whose first weekend races over a
// few laps: left by the pause menu's Retire, by the quit keys (Alt+F4) and
// by SIGTERM, in the countdown, in lap 1 and in lap 5 of its six.
//
// A retire scores the race with the player retired: he has no time and is
// last, each computer car is estimated for the whole race from its own laps
// (not given the seconds it had driven), and the weekend's results page
// lists them in the order the points give. A close is no retire: the race is
// not scored, the season stays saved as its weekend's menu left it, and a
// Load offers the same race again.
//
// The computer drives the player's car. At the player's keys it holds them
// only once a script has ended, so there the car stands while the script
// plays on to its leave; as one of the computer's own cars (the player's car
// still, scored as his) it drives while the script plays, and so reaches
// lap 5.
#include "frontend/ingame_sample.h"
#include "frontend/main_menu_sample.h"
#include "frontend/menu_functions.h"
#include "race/championship.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "support/game_folder.h"
#include "support/game_run_fixture.h"
#include "support/input_recording.h"
#include "support/scoped_env.h"
#include "support/screen_texts.h"
#include "support/text_pattern.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

enum : unsigned {
    LEFT_FRAME_MS = 200,                       // few pictures; the race reads the script a step at a time
    LEFT_SCREEN_FRAMES = 2000 / LEFT_FRAME_MS, // a screen comes up and settles
    RACE_LAPS = 6,                             // lap 5 is driven, the flag still ahead
    ENTRIES = 4,
    PLAYER_POINTS = 8, // fourth place of four
};

// Polls from the press of Race on: in the countdown (after the track's
// intro), in lap 1 and in lap 5, one poll a race step.
constexpr int kCountdownPolls = 250;
constexpr int kLap1Polls = 2200;
constexpr int kLap5Polls = 25000;
// SIGTERM comes once the race has made this many race steps fewer than the
// script's polls to its pause (where the pause menu holds the race until
// the signal): the polls also count the intro and the countdown.
constexpr int kSignalMargin = 1500;
// Polls no run reaches before its close.
constexpr int kLongWait = 60000;

// A "mm:ss:hh" text in hundredths.
uint32_t hundredths(const std::string& text)
{
    unsigned m = 0, s = 0, h = 0;
    return std::sscanf(text.c_str(), "%u:%u:%u", &m, &s, &h) == 3 ? (m * 60 + s) * 100 + h : 0;
}

class RaceLeft : public GameFolderTest {
protected:
    void SetUp() override
    {
        GameFolderTest::SetUp();
        ASSERT_TRUE(config_Open());
        config_SetDword("GameCar", FE_ZID_FIRST_CAR);
        config_SetString("PlayerName", "Player");
        config_Close();
        saveSeason();
    }

    // A fresh ZID season of four entries at its first weekend, its races
    // RACE_LAPS laps long, saved as "Left".
    void saveSeason()
    {
        ScopedCwd cwd(m_game.path());
        fs::remove_all(CHAMP_SAVE_FOLDER);
        fs::create_directories(CHAMP_SAVE_FOLDER);
        RaceSetup = RaceSetupBlock{};
        std::snprintf(RaceSetup.PlayerName, sizeof RaceSetup.PlayerName, "%s", "Player");
        RaceSetup.GameCar = FE_ZID_FIRST_CAR;
        Championship3 season;
        ASSERT_EQ(season.New(ENTRIES, FE_GAME_TYPE_ZID_CHAMPIONSHIP, 1), 1u);
        season.weekends[0].SetSession2(RACE_LAPS, ENTRIES, 0);
        season.weekends[0].SetSession3(RACE_LAPS, ENTRIES, 0);
        ASSERT_TRUE(champ_SetSaveName("Left"));
        ASSERT_EQ(champ_Save(&season), 1u);
        champ_Standings() = ChampStandings{};
        RaceSetup = RaceSetupBlock{};
    }

    // The season as saved: its first weekend's state and the standings.
    struct Saved {
        bool read = false;
        uint32_t raceDone = 0;
        uint32_t playerEntry = 0;
        ChampStanding entry[CHAMP_MAX_ENTRIES] = {};
    };
    Saved saved() const
    {
        Saved out;
        const std::string bytes = readText(m_game / CHAMP_SAVE_FOLDER / "Left.sav");
        Championship3 season;
        RaceSetup = RaceSetupBlock{};
        out.read = champ_LoadImage(&season, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        out.raceDone = season.weekends[0].raceDone[0];
        const ChampStandings& st = champ_Standings();
        out.playerEntry = st.playerEntry;
        for (uint32_t i = 0; i < CHAMP_MAX_ENTRIES; ++i)
            out.entry[i] = st.entry[i];
        champ_Standings() = ChampStandings{};
        RaceSetup = RaceSetupBlock{};
        return out;
    }

    // From the start of a run: the saved season loaded, its weekend's menu
    // up, and its Race pressed.
    static InputScript loadAndRace()
    {
        InputScript s;
        s.idle(5);
        float pageX = 0.0f, pageY = 0.0f;
        EXPECT_TRUE(fe_SampleMainPageCentre(kChampPageRow, &pageX, &pageY));
        s.pressAt(pageX, pageY).idle(LEFT_SCREEN_FRAMES).pressAt(kChampFirstSaveX, kChampFirstSaveY).idle(5);
        s.pressAt(kChampLoadX, kChampLoadY).idle(3 * LEFT_SCREEN_FRAMES);
        pressIngame(s, "Race");
        return s;
    }

    // Plays the script; with `signalAfter` steps of the race written
    // (`kind`: "L c " or "L r "), SIGTERM. The exit status.
    int play(const InputScript& script, const char* kind = nullptr, size_t signalAfter = 0)
    {
        m_game.write("left.rec", script.bytes());
        fs::remove(m_steps);
        fs::remove_all(m_pictures);
        fs::create_directories(m_pictures);
        GameProcess game;
        if (!game.start(m_game.path(), {"-nointro", "-script", "left.rec"}))
            return -1;
        if (kind) {
            StepLineCount raced(m_steps, kind);
            EXPECT_TRUE(game.waitUntil(
                m_game.path(), [&] { return raced() >= signalAfter; }, kGameGuardMs))
                << readText(log());
            game.signal(SIGTERM);
        }
        return game.wait(kGameGuardMs);
    }

    std::vector<std::string> screens() const { return screenTextLinesOfFolder(m_pictures); }

    const fs::path m_steps = m_game / "steps.txt";
    const fs::path m_pictures = m_game / "screens";
    ScopedEnv m_fixedFrames{"VRAX2_FIXED_FRAME_MS", std::to_string(unsigned(LEFT_FRAME_MS)).c_str()};
    ScopedEnv m_hashes{"VRAX2_STEP_HASHES", m_steps.c_str()};
    ScopedEnv m_screens{"VRAX2_SCREEN_PICTURES", (m_pictures / "screen0000.tga").c_str()};
};

// The rows "place name time" of the first screen that lists the weekend's
// first heat with the player's row; empty when none does.
std::vector<std::vector<std::string>> heatRows(const std::vector<std::string>& screens)
{
    const TextPattern row(std::string("^([0-9]+) (.+) (") + kShownTime + "|--:--:--)$");
    for (const std::string& screen : screens) {
        const std::vector<std::vector<std::string>> rows = row.lineRows(screen);
        for (const auto& r : rows)
            if (r[1] == "Player")
                return rows;
    }
    return {};
}

// The log's line of where the race was left, or what stands for none.
std::string leftLine(const std::string& log)
{
    const size_t at = log.find("Race left before its flag");
    return at == std::string::npos ? "no line of where the race was left" : log.substr(at, log.find('\n', at) - at);
}

TEST_F(RaceLeft, ARetireScoresTheRaceEstimatedAndACloseLeavesItToBeDrivenAgain)
{
    enum class How { RETIRE, QUIT_KEYS, SIGNAL };
    struct Case {
        const char* name;
        How how;
        int polls;         // from the press of Race
        const char* where; // the log's line of where the race was left
        // VRAX2_COMPUTER_DRIVES_HUMAN: "1" at the player's keys, "2" as one
        // of the computer's own cars.
        const char* drives;
    };
    const Case cases[] = {
        {"retire in the countdown", How::RETIRE, kCountdownPolls, "in the countdown", "1"},
        {"retire in lap 1", How::RETIRE, kLap1Polls, "lap 1 of 6", "1"},
        {"retire in lap 1, the player's car the computer's own", How::RETIRE, kLap1Polls, "lap 1 of 6", "2"},
        {"retire in lap 5", How::RETIRE, kLap5Polls, "lap 5 of 6", "2"},
        {"Alt+F4 in the countdown", How::QUIT_KEYS, kCountdownPolls, "in the countdown", "1"},
        {"Alt+F4 in lap 1", How::QUIT_KEYS, kLap1Polls, "lap 1 of 6", "1"},
        {"Alt+F4 in lap 5", How::QUIT_KEYS, kLap5Polls, "lap 5 of 6", "2"},
        {"SIGTERM in the countdown", How::SIGNAL, kCountdownPolls, "in the countdown", "1"},
        {"SIGTERM in lap 1", How::SIGNAL, kLap1Polls, "lap 1 of 6", "1"},
        {"SIGTERM in lap 5", How::SIGNAL, kLap5Polls, "lap 5 of 6", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv drives("VRAX2_COMPUTER_DRIVES_HUMAN", c.drives);
        saveSeason();
        const Saved before = saved();
        ASSERT_TRUE(before.read);
        InputScript script = loadAndRace();
        script.idle(c.polls);
        const char* kind = nullptr;
        size_t signalAfter = 0;
        switch (c.how) {
        case How::RETIRE:
            script.press(SCRIPT_KEY_ESCAPE).idle(3);
            pressIngame(script, "RetireRace").idle(4 * LEFT_SCREEN_FRAMES).quit().idle(kLongWait);
            break;
        case How::QUIT_KEYS: script.quit().idle(kLongWait); break;
        case How::SIGNAL:
            // The pause menu holds the race where the script left it.
            script.press(SCRIPT_KEY_ESCAPE).idle(kLongWait);
            kind = c.polls == kCountdownPolls ? "L c " : "L r ";
            signalAfter = size_t(c.polls == kCountdownPolls ? 1 : c.polls - kSignalMargin);
            break;
        }
        ASSERT_EQ(play(script, kind, signalAfter), 0) << readText(m_game / "stdout.txt");
        const std::string text = readText(log());
        EXPECT_NE(text.find("Program closed"), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("Race left before its flag: ") + c.where), std::string::npos)
            << leftLine(text) << "; steps: " << stepLines(m_steps, 'L').size();

        const Saved after = saved();
        ASSERT_TRUE(after.read);
        const ChampStanding& player = after.entry[after.playerEntry];
        if (c.how == How::RETIRE) {
            // Scored with the player retired: no time, last, the points of
            // fourth place; each computer car estimated for the whole race.
            EXPECT_EQ(after.raceDone, 1u);
            EXPECT_EQ(player.time[2], uint32_t(CHAMP_NO_TIME));
            // Points of places; the fastest lap's bonus aside.
            EXPECT_EQ(player.points - player.bonus, uint32_t(PLAYER_POINTS));
            uint32_t points = 0;
            for (const ChampStanding& e : after.entry) {
                if (e.active != 1 || e.kind == 0)
                    continue;
                // A lap of the track takes well over twenty seconds.
                EXPECT_GT(e.time[2], RACE_LAPS * 2000u) << "driver " << e.driverId;
                EXPECT_LT(e.time[2], uint32_t(CHAMP_NO_TIME)) << "driver " << e.driverId;
                points += e.points - e.bonus;
            }
            EXPECT_EQ(points, 15u + 12u + 10u);
            // The weekend's first-heat page lists them as they scored: the
            // computer cars by their times, the player last without one.
            const std::vector<std::string> shown = screens();
            const auto rows = heatRows(shown);
            ASSERT_EQ(rows.size(), size_t(ENTRIES)) << listedScreens(shown);
            uint32_t last = 0;
            for (size_t i = 0; i < rows.size(); ++i) {
                SCOPED_TRACE(rows[i][1]);
                EXPECT_EQ(rows[i][0], std::to_string(i + 1));
                if (i + 1 == rows.size()) {
                    EXPECT_EQ(rows[i][1], "Player");
                    EXPECT_EQ(rows[i][2], "--:--:--");
                    continue;
                }
                const uint32_t time = hundredths(rows[i][2]);
                EXPECT_GT(time, RACE_LAPS * 2000u);
                EXPECT_GE(time, last);
                last = time;
                // Its points are those of its place.
                for (const ChampStanding& e : after.entry) {
                    if (e.active == 1 && e.kind != 0 && e.time[2] == time) {
                        EXPECT_EQ(e.points - e.bonus, CHAMP_POINTS[i]);
                    }
                }
            }
            continue;
        }
        // Not scored: the season as the weekend's menu left it.
        EXPECT_EQ(after.raceDone, 0u);
        for (uint32_t i = 0; i < CHAMP_MAX_ENTRIES; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(after.entry[i].points, 0u);
            EXPECT_EQ(after.entry[i].time[2], before.entry[i].time[2]);
            EXPECT_EQ(after.entry[i].active, before.entry[i].active);
        }
        // Loaded again, the weekend's menu offers the race: no first heat
        // is listed, and its Race starts it.
        InputScript again = loadAndRace();
        again.idle(kLongWait);
        ASSERT_EQ(play(again, "L c ", 1), 0) << readText(m_game / "stdout.txt");
        const std::vector<std::string> shown = screens();
        EXPECT_TRUE(heatRows(shown).empty()) << listedScreens(shown);
        EXPECT_FALSE(stepLines(m_steps, 'L').empty()) << "the race was not driven again";
        EXPECT_EQ(saved().raceDone, 0u);
    }
}

} // namespace
