// The real vrax2 plays a kept race with "-replay" whatever rules of the race
// it was made with, and tells the player when they are not this version's:
// a recording from before the mark (every file an earlier version kept) is
// named on stderr before it plays and in a notice over the main menu after
// it; the recording this version kept plays without a word.
#include "foundation/byte_io.h"
#include "foundation/file_handler.h"
#include "foundation/packed_file.h"
#include "frontend/file_notices.h"
#include "frontend/replays_sample.h"
#include "race/replay.h"
#include "support/game_run_fixture.h"
#include "support/input_recording.h"
#include "support/screen_texts.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kRulesCountdownSteps = 960;
const char kRulesMenuWord[] = "Championship";

// The screen pictures' text lines that hold the text.
std::vector<std::string> picturesWith(const std::vector<std::string>& pictures, const std::string& text)
{
    std::vector<std::string> found;
    for (const std::string& picture : pictures)
        if (picture.find(text) != std::string::npos)
            found.push_back(picture);
    return found;
}

class ReplayRulesRun : public GameFolderTest {
protected:
    std::string said() const { return readText(m_game / "stdout.txt"); }

    // A lap of a time attack, the computer at the player's keys, driven to
    // its flag and kept among the recordings; its replay after the finish
    // begins. The step lines go to `live`; the kept recording's path.
    // keptLap on frames of that many ms, the computer at the player's keys,
    // as every game the test runs after it.
    fs::path keptLapOnFrames(const char* frameMs, const fs::path& live)
    {
        m_frameTime.emplace("VRAX2_FIXED_FRAME_MS", frameMs);
        m_computerDrives.emplace("VRAX2_COMPUTER_DRIVES_HUMAN", "1");
        return keptLap(live);
    }
    fs::path keptLap(const fs::path& live)
    {
        setSetting("GameNLaps", 1);
        m_game.write("start.rec", timeAttackScript().bytes());
        ScopedEnv hashes("VRAX2_STEP_HASHES", live.c_str());
        GameProcess game;
        EXPECT_TRUE(game.start(m_game.path(), {"-nointro", "-script", "start.rec"}));
        StepLineCount replayLines(live, 'R');
        const bool replayed = game.waitUntil(
            m_game.path(), [&] { return replayLines() > kRulesCountdownSteps; }, kGameGuardMs);
        game.signal(SIGTERM);
        EXPECT_EQ(game.wait(kGameGuardMs), 0) << said();
        EXPECT_TRUE(replayed) << readText(log());
        fs::path kept;
        for (const auto& entry : fs::directory_iterator(m_game / "Recordings"))
            if (entry.path().extension() == ".RCD")
                kept = entry.path();
        EXPECT_FALSE(kept.empty()) << "the finished race is kept among the recordings";
        return kept;
    }
    // The script played from the start ("-script"), the menus traced into
    // `menuTrace`, until each text is there in turn; then the game stopped.
    // False when one did not come.
    bool scriptUntil(const InputScript& script, const fs::path& menuTrace, const std::vector<std::string>& texts)
    {
        m_game.write("script.rec", script.bytes());
        ScopedEnv traced("VRAX2_MENU_TRACE", menuTrace.c_str());
        GameProcess game;
        if (!game.start(m_game.path(), {"-nointro", "-script", "script.rec"}))
            return false;
        bool all = true;
        for (const std::string& text : texts)
            all = all && game.waitForText(menuTrace, text, kGameGuardMs);
        game.signal(SIGTERM);
        EXPECT_EQ(game.wait(kGameGuardMs), 0) << said();
        return all;
    }

    // One replay's run: "-replay" and its file (none: the last race) to the
    // main menu, and a picture of the screen that shows `shownWord`; then
    // the game stopped. Its step lines, menu trace and pictures are left in
    // replayed, trace and screens. False (told) when either did not come.
    const fs::path replayed = m_game / "replayed.txt", trace = m_game / "trace.txt", screens = m_game / "screens";
    bool replayToMenu(const std::string& file, const std::string& shownWord)
    {
        fs::remove(replayed);
        fs::remove(trace);
        fs::remove_all(screens);
        fs::create_directories(screens);
        ScopedEnv hashes("VRAX2_STEP_HASHES", replayed.c_str());
        ScopedEnv menuTrace("VRAX2_MENU_TRACE", trace.c_str());
        ScopedEnv pictures("VRAX2_SCREEN_PICTURES", (screens / "screen0000.tga").c_str());
        std::vector<std::string> args = {"-nointro", "-replay"};
        if (!file.empty())
            args.push_back(file);
        GameProcess game;
        if (!game.start(m_game.path(), args))
            return false;
        const bool menu =
            game.waitForText(trace, "enter Main", kGameGuardMs) &&
            game.waitUntil(
                screens, [&] { return !picturesWith(screenTextLinesOfFolder(screens), shownWord).empty(); },
                kGameGuardMs);
        game.signal(SIGTERM);
        EXPECT_EQ(game.wait(kGameGuardMs), 0) << said();
        EXPECT_TRUE(menu) << listedScreens(screenTextLinesOfFolder(screens)) << readText(log()) << said();
        return menu;
    }

    // The same race as a version before the mark would have kept it: its
    // mark's bytes 0, as every older file has them. The race file, which the
    // replay after the finish played, holds it as it was recorded (a kept
    // recording is stored packed).
    std::string olderLap() const
    {
        std::string older = readText(m_game / "Recordings" / "$Temp$.RC");
        EXPECT_GT(older.size(), size_t(REPLAY_HEADER_SIZE));
        if (older.size() <= REPLAY_HEADER_SIZE)
            return older;
        EXPECT_EQ(older[REPLAY_RULES_OFFSET], char(REPLAY_RULES_CURRENT)) << "this version marks what it records";
        ByteWriter mark(reinterpret_cast<uint8_t*>(older.data()) + REPLAY_RULES_OFFSET, 2);
        mark.u16le(REPLAY_RULES_UNMARKED);
        return older;
    }

    std::optional<ScopedEnv> m_frameTime, m_computerDrives;
};

TEST_F(ReplayRulesRun, AnOlderRecordingIsToldAndPlaysAndOneOfThisVersionIsNot)
{
    const fs::path live = m_game / "live.txt";
    const fs::path kept = keptLapOnFrames("100", live);
    ASSERT_FALSE(kept.empty());
    const std::string older = olderLap();
    m_game.write("Older.RC", older);
    const std::vector<std::string> raced = stepLines(live, 'L');

    // The last race ("-replay" alone) is the temporary file, named by the
    // name it has in the recordings folder.
    struct Case {
        const char* what;
        std::string file; // "-replay"'s; empty: the last race
        std::string named;
        bool told;
    } cases[] = {
        {"kept by this version", "Recordings/" + kept.filename().string(), "", false},
        {"kept before the mark", "Older.RC", "Older.RC", true},
        {"the last race, before the mark", "", "Recordings/$Temp$.RC", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.file.empty())
            m_game.write("Recordings/$Temp$.RC", older);
        // After the replay the main menu, and over it the notice when there
        // is one: a picture of the menu, or of the notice, once it is up.
        ASSERT_TRUE(replayToMenu(c.file, c.told ? FE_REPLAY_EARLIER_TITLE : kRulesMenuWord));

        // It played the race as it was driven, to its end.
        const std::vector<std::string> played = stepLines(replayed, 'R');
        ASSERT_GT(played.size(), size_t(kRulesCountdownSteps + 1000)) << "the replay ran its lap";
        ASSERT_GE(raced.size(), played.size() - 1);
        for (size_t i = 0; i + 1 < played.size(); ++i)
            ASSERT_EQ(played[i], raced[i]) << "step line " << i;

        const std::string line = "vrax2: Replay '" + c.named +
                                 "' is from an earlier version of the game, which ran "
                                 "races a little differently: it plays, but may depart from the race as it was driven";
        const std::string notice = "dialog open GameMessageDialog \"" + std::string(FE_REPLAY_EARLIER_TITLE) + "\" \"" +
                                   fe_ReplayRulesText(c.named) + "\"";
        const std::string shown = readText(trace);
        const std::vector<std::string> noticePictures =
            picturesWith(screenTextLinesOfFolder(screens), FE_REPLAY_EARLIER_TITLE);
        if (!c.told) {
            EXPECT_EQ(said().find("vrax2: Replay"), std::string::npos) << said();
            EXPECT_EQ(shown.find("GameMessageDialog"), std::string::npos) << shown;
            EXPECT_TRUE(noticePictures.empty()) << listedScreens(noticePictures);
            continue;
        }
        // On stderr before the replay's race loads; over the menu after it.
        const std::string out = said();
        EXPECT_NE(out.find(line + "\n"), std::string::npos) << out;
        EXPECT_NE(shown.find(notice + "\n"), std::string::npos) << shown;
        EXPECT_LT(shown.find("enter Main"), shown.find(notice)) << shown;
        ASSERT_FALSE(noticePictures.empty());
        EXPECT_NE(noticePictures.front().find("may depart from"), std::string::npos) << noticePictures.front();
        EXPECT_NE(noticePictures.front().find(c.named), std::string::npos) << noticePictures.front();
    }
}

// A replay of this version whose file is damaged is told: a bit flipped in
// the race file's laps or in its controls, or in a kept recording's
// controls near their end (a kept file is stored packed: the bit is
// flipped in what it holds), plays another race than the one kept, and its
// race does not end as the file holds. The player is told on stderr and
// in a notice over the main menu, naming the file, beside the log's line;
// the replay plays no step past what the file holds.
TEST_F(ReplayRulesRun, ADamagedReplayIsToldNamingTheFileAndPlaysOnlyWhatItHolds)
{
    const fs::path live = m_game / "live.txt";
    const fs::path kept = keptLapOnFrames("100", live);
    ASSERT_FALSE(kept.empty());
    const std::vector<std::string> raced = stepLines(live, 'L');
    const std::string race = readText(m_game / "Recordings" / "$Temp$.RC");
    ASSERT_GT(race.size(), size_t(REPLAY_HEADER_SIZE) + 100);
    const size_t controls = race.size() - REPLAY_HEADER_SIZE;
    auto flipped = [](std::string bytes, size_t at, uint8_t bit) {
        bytes[at] = char(uint8_t(bytes[at]) ^ bit);
        return bytes;
    };
    // The controls are packed in groups of eight, each a flag byte and the
    // bytes that are not repeats: the flag byte of the first group at or
    // past `at`, and its first repeat's bit. Flipped, a repeat reads as a
    // byte of its own, and every control after it reads otherwise.
    auto repeatFlag = [](const std::string& bytes, size_t at, uint8_t* bit) {
        size_t group = REPLAY_HEADER_SIZE;
        for (; group < bytes.size(); group += 1 + 8 - size_t(__builtin_popcount(uint8_t(bytes[group])))) {
            const auto flags = uint8_t(bytes[group]);
            if (group >= at && flags != 0) {
                *bit = uint8_t(flags & -flags);
                return group;
            }
        }
        return bytes.size();
    };
    uint8_t bodyBit = 0;
    const size_t body = repeatFlag(race, REPLAY_HEADER_SIZE + controls / 3, &bodyBit);
    ASSERT_LT(body, race.size());
    m_game.write("Laps.RC", flipped(race, 3, 0x04));
    m_game.write("Body.RC", flipped(race, body, bodyBit));
    {
        // The kept recording's own bytes, one bit flipped near their end,
        // stored again as the game keeps a recording.
        UGP007_FileHandler handler;
        handler.SetDefaultMode(19);
        uint32_t size = 0;
        auto* data = static_cast<uint8_t*>(handler.LoadFile(kept.c_str(), &size));
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(size, race.size());
        const std::string held(reinterpret_cast<const char*>(data), size);
        uint8_t nearEndBit = 0;
        const size_t nearEnd = repeatFlag(held, REPLAY_HEADER_SIZE + controls * 9 / 10, &nearEndBit);
        ASSERT_LT(nearEnd, held.size());
        data[nearEnd] ^= nearEndBit;
        fs::create_directories(m_game / "Recordings" / "flipped");
        const fs::path stored = m_game / "Recordings" / "flipped" / kept.filename();
        EXPECT_EQ(handler.SavePacked(stored.c_str(), data, size, SAVE_MODE_PACK | SAVE_MODE_ENCRYPT, 0), uint32_t(FILE_OK));
        handler.FreeBuffer(data);
    }
    const std::string keptName = "Recordings/flipped/" + kept.filename().string();
    for (const std::string& file : {std::string("Laps.RC"), std::string("Body.RC"), keptName}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(replayToMenu(file, FE_REPLAY_DAMAGED_TITLE));

        const std::string line = "vrax2: Replay '" + file +
                                 "' is damaged: its race does not end as the file holds, and it played only as far as "
                                 "the file reads\n";
        EXPECT_NE(said().find(line), std::string::npos) << said();
        EXPECT_NE(readText(log()).find("The replay's race does not end as its file holds"), std::string::npos);
        const std::string notice = "dialog open GameMessageDialog \"" + std::string(FE_REPLAY_DAMAGED_TITLE) +
                                   "\" \"" + fe_ReplayDamagedText(file) + "\"\n";
        const std::string shown = readText(trace);
        EXPECT_NE(shown.find(notice), std::string::npos) << shown;
        EXPECT_LT(shown.find("enter Main"), shown.find(notice)) << shown;
        const std::vector<std::string> noticePictures =
            picturesWith(screenTextLinesOfFolder(screens), FE_REPLAY_DAMAGED_TITLE);
        ASSERT_FALSE(noticePictures.empty());
        EXPECT_NE(noticePictures.front().find("the file is damaged"), std::string::npos) << noticePictures.front();
        // The shown replay runs no step past the controls the file holds.
        const std::vector<std::string> played = stepLines(replayed, 'R');
        EXPECT_GT(played.size(), size_t(kRulesCountdownSteps));
        EXPECT_LE(played.size(), raced.size() + 1);
    }
}

// A race left before its flag is the last race, with the results the leave
// wrote: replayed ("-replay" alone) it ends as its file holds, and nothing
// is told of damage.
TEST_F(ReplayRulesRun, ALastRaceLeftBeforeItsFlagIsNotToldDamaged)
{
    m_frameTime.emplace("VRAX2_FIXED_FRAME_MS", "100");
    m_computerDrives.emplace("VRAX2_COMPUTER_DRIVES_HUMAN", "1");
    setSetting("GameNLaps", 1);
    InputScript s = timeAttackScript();
    s.idle(3000).press(SCRIPT_KEY_ESCAPE).idle(3);
    pressIngame(s, "RetireRace").idle(40);
    const fs::path leftTrace = m_game / "left.txt";
    ASSERT_TRUE(scriptUntil(s, leftTrace, {"call RetireRace", "enter Main"})) << readText(leftTrace);
    ASSERT_TRUE(replayToMenu("", kRulesMenuWord));
    EXPECT_GT(stepLines(replayed, 'R').size(), size_t(kRulesCountdownSteps)) << "the race left was replayed";
    EXPECT_EQ(said().find("is damaged"), std::string::npos) << said();
    EXPECT_EQ(readText(trace).find(FE_REPLAY_DAMAGED_TITLE), std::string::npos) << readText(trace);
    EXPECT_EQ(readText(log()).find("does not end as its file holds"), std::string::npos) << readText(log());
}

// Picked on the Replays page, a recording from before the mark plays and,
// once left, is told over the page it was picked on.
TEST_F(ReplayRulesRun, AnOlderRecordingPickedOnTheReplaysPageIsToldThere)
{
    const fs::path kept = keptLapOnFrames("200", m_game / "live.txt");
    ASSERT_FALSE(kept.empty());
    // The older one alone on the page, under a kept recording's name.
    const std::string older = olderLap();
    fs::remove(kept);
    m_game.write("Recordings/Older.RCD", older);

    // The page, its first row, Play; into the replay's race, then left
    // from the in-race menu (frames of 200 ms: a poll each in the menus,
    // 32 in the race).
    const ReplaysPagePlaces& r = kReplaysPage;
    InputScript s;
    s.idle(5).pressAt(r.pageX, r.pageY).idle(10).pressAt(r.firstRowX, r.firstRowY).idle(5);
    s.pressAt(r.playX, r.playY).idle(2000);
    s.press(SCRIPT_KEY_ESCAPE).idle(3);
    pressIngame(s, "RetireRace").idle(20);
    const std::string title = "dialog open GameMessageDialog \"" + std::string(FE_REPLAY_EARLIER_TITLE) + "\"";
    // The notice's text ends with the file's name.
    const bool told = scriptUntil(s, trace, {"Older.RCD\""});
    const std::string shown = readText(trace);
    ASSERT_TRUE(told) << shown << said();
    // The file as the page names it (as "-replay" names it: its folders
    // parted by '/', which the menus' font has), on stderr and in the notice.
    const std::string start = "vrax2: Replay '", end = "' is from an earlier version of the game, which ran races";
    const std::string out = said();
    const size_t from = out.find(start), to = out.find(end);
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos && from < to) << out;
    const std::string file = out.substr(from + start.size(), to - from - start.size());
    EXPECT_EQ(file, "Recordings/Older.RCD") << out;
    const std::string notice = title + " \"" + fe_ReplayRulesText(file) + "\"";
    EXPECT_NE(shown.find(notice), std::string::npos) << shown;
    // Played, left, and told on the page it was picked on.
    const size_t played = shown.find("enter Ingame\n", shown.find("call PlayReplay\n"));
    ASSERT_NE(played, std::string::npos) << shown;
    const size_t returned = shown.find("return PlayReplay 1\n", played);
    EXPECT_NE(returned, std::string::npos) << shown;
    EXPECT_LT(returned, shown.find(notice)) << shown;
    EXPECT_EQ(shown.find("SID_815"), std::string::npos) << "no refusal:\n" << shown;
}

} // namespace
