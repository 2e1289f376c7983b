// The music and the race heard together, as a player's mixer sums them: the
// real vrax2 with both sound devices on the loopback (VRAX2_SOUND_CAPTURE,
// the menus' frames too), the race device's mix and the music player's mix
// captured over the same frames. A time attack started from the main menu
// runs into its in-game replay; a second run plays the kept race with
// "-replay" and goes on into the main menu. The menu's music plays in the
// menus and the replays, is silent through the live race, and the two
// devices summed never reach full scale (sox sums them too).
#include "frontend/debug_menu.h"
#include "frontend/menu_functions.h"
#include "support/game_run_fixture.h"
#include "support/input_recording.h"
#include "support/run_program.h"
#include "support/scoped_env.h"
#include "support/screen_texts.h"
#include "support/sound_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kMusicCountdownSteps = 960;
constexpr uint32_t kMusicStepsPerSecond = 160;
constexpr uint32_t kMusicReplaySeconds = 4; // of the replay's race before the close

// A text of the main menu's title page, and the results pages' heading.
const char kMenuWord[] = "Championship";
const char kResultsWord[] = "Best lap";

enum MusicPhase : uint32_t { MUSIC_PHASE_NONE, MUSIC_PHASE_INTRO, MUSIC_PHASE_COUNTDOWN, MUSIC_PHASE_RACE };

struct Stereo {
    uint32_t rate = 0;
    std::vector<float> left, right; // -1..1
};

bool readWave(const fs::path& path, Stereo* out)
{
    StereoMix mix;
    if (!readStereoWave(path.string(), &mix, &out->rate))
        return false;
    out->left = std::move(mix.left);
    out->right = std::move(mix.right);
    return true;
}

struct MusicFrame {
    uint32_t first = 0; // the race device's first stereo frame
    uint32_t phase = MUSIC_PHASE_NONE;
    bool replay = false;
};

// What one run left: the race device, the music beside it and the frames.
struct MusicHeard {
    Stereo race, music;
    std::vector<MusicFrame> frames;

    // The music's sample at the race device's sample: both begin each frame
    // together.
    size_t musicAt(size_t raceSample) const { return size_t(double(raceSample) * music.rate / race.rate); }
    // The race device's samples [from, to) of the frames that match.
    template <class Match>
    std::vector<std::pair<size_t, size_t>> spans(Match match) const
    {
        std::vector<std::pair<size_t, size_t>> out;
        for (size_t i = 0; i < frames.size(); ++i) {
            const size_t from = frames[i].first;
            const size_t to = i + 1 < frames.size() ? frames[i + 1].first : race.left.size();
            if (!match(frames[i]) || to <= from)
                continue;
            if (!out.empty() && out.back().second == from)
                out.back().second = to;
            else
                out.emplace_back(from, to);
        }
        return out;
    }
};

bool readRun(const fs::path& wav, MusicHeard* run, std::string* why)
{
    if (!readWave(wav, &run->race) || !readWave(fs::path(wav.string() + ".music.wav"), &run->music)) {
        *why = "no 16-bit stereo captures at " + wav.string();
        return false;
    }
    std::istringstream lines(readText(fs::path(wav.string() + ".frames")));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        MusicFrame f;
        uint32_t replay = 0;
        if (!(fields >> f.first >> f.phase >> replay)) {
            *why = "a frame line that does not read: " + line;
            return false;
        }
        f.replay = replay != 0;
        run->frames.push_back(f);
    }
    return !run->frames.empty();
}

// Root mean square of the music over the race device's spans (both sides).
double musicRms(const MusicHeard& run, const std::vector<std::pair<size_t, size_t>>& spans)
{
    double sum = 0.0;
    size_t n = 0;
    for (const auto& [from, to] : spans)
        for (size_t i = run.musicAt(from); i < std::min(run.musicAt(to), run.music.left.size()); ++i, ++n)
            sum += double(run.music.left[i]) * run.music.left[i] + double(run.music.right[i]) * run.music.right[i];
    return n ? std::sqrt(sum / double(2 * n)) : 0.0;
}

double raceRms(const MusicHeard& run, const std::vector<std::pair<size_t, size_t>>& spans)
{
    double sum = 0.0;
    size_t n = 0;
    for (const auto& [from, to] : spans)
        for (size_t i = from; i < to; ++i, ++n)
            sum += double(run.race.left[i]) * run.race.left[i] + double(run.race.right[i]) * run.race.right[i];
    return n ? std::sqrt(sum / double(2 * n)) : 0.0;
}

double dbfs(double level) { return level > 0.0 ? 20.0 * std::log10(level) : -200.0; }

// The peak of the two devices summed sample by sample.
double summedPeak(const MusicHeard& run)
{
    double peak = 0.0;
    for (size_t i = 0; i < run.race.left.size(); ++i) {
        const size_t m = run.musicAt(i);
        const double ml = m < run.music.left.size() ? run.music.left[m] : 0.0;
        const double mr = m < run.music.right.size() ? run.music.right[m] : 0.0;
        peak = std::max({peak, std::fabs(run.race.left[i] + ml), std::fabs(run.race.right[i] + mr)});
    }
    return peak;
}

// What sox makes of the sum: the music brought to the race device's rate,
// both mixed at unit gain; its peak in dBFS, and whether the mix clipped.
bool soxSum(const fs::path& wav, const fs::path& work, double* peakDb, bool* clipped, std::string* why)
{
    const fs::path music = work / "music-at-race-rate.wav", out = work / "sox-sum.txt";
    // The music's rate, from the race device's header.
    Stereo race;
    if (!readWave(wav, &race)) {
        *why = "no race capture";
        return false;
    }
    const std::string quote = "'";
    const std::string command = "sox " + quote + wav.string() + ".music.wav' -r " + std::to_string(race.rate) + " '" +
                                music.string() + "' && sox -m -v 1 '" + wav.string() + "' -v 1 '" + music.string() +
                                "' -n stats 2>&1";
    if (runProgram({"sh", "-c", command}, out.string()) != 0) {
        *why = "sox failed: " + readText(out);
        return false;
    }
    const std::string text = readText(out);
    *clipped = text.find("clipped") != std::string::npos;
    const size_t at = text.find("Pk lev dB");
    if (at == std::string::npos) {
        *why = "no peak in sox's stats: " + text;
        return false;
    }
    std::istringstream fields(text.substr(at + 9));
    if (!(fields >> *peakDb)) {
        *why = "sox's peak does not read: " + text;
        return false;
    }
    return true;
}

// The first picture whose lines hold the text at or after `from`; -1 when none.
int pictureWith(const std::vector<std::string>& lines, const std::string& text, size_t from = 0)
{
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos)
            return int(i);
    return -1;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i)
        out += "picture " + std::to_string(i) + ":\n" + lines[i] + "\n";
    return out;
}

class RaceMusicRun : public GameFolderTest {
protected:
    // A quick race against three opponents from the debug menu: the script
    // asks for it, the computer then drives.
    void quickRaceWithOpponents()
    {
        ASSERT_TRUE(config_Open());
        config_SetDword("GameNOpponents", 3);
        config_Close();
        InputScript script;
        script.idle(3).press(DBGMENU_KEY_RIGHT).press(DBGMENU_KEY_ENTER);
        m_game.write("race.rec", script.bytes());
    }
    void SetUp() override
    {
        GameFolderTest::SetUp();
        // With sound, whatever the sample settings choose.
        ASSERT_TRUE(config_Open());
        config_SetString("SoundDevice", "Direct Sound");
        config_SetDword("GameNLaps", 1);
        config_Close();
    }
};

TEST_F(RaceMusicRun, TheMusicIsSilentInTheRaceAndTheSumStaysBelowFullScale)
{
    m_game.write("start.rec", timeAttackScript().bytes());
    const fs::path live = m_game / "live.txt", replayed = m_game / "replayed.txt", trace = m_game / "trace.txt";
    const fs::path raceWav = m_game / "race.wav", replayWav = m_game / "replay.wav", screens = m_game / "screens";
    ScopedEnv frameTime("VRAX2_FIXED_FRAME_MS", "100");
    ScopedEnv computerDrives("VRAX2_COMPUTER_DRIVES_HUMAN", "1");
    ScopedEnv menus("VRAX2_SOUND_CAPTURE_MENUS", "1");
    {
        // The main menu, the time attack, and its replay after the finish.
        ScopedEnv hashes("VRAX2_STEP_HASHES", live.c_str());
        ScopedEnv capture("VRAX2_SOUND_CAPTURE", raceWav.c_str());
        GameProcess game;
        ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-script", "start.rec"}));
        StepLineCount replayLines(live, 'R');
        const bool replayed = game.waitUntil(
            m_game.path(),
            [&] { return replayLines() >= kMusicCountdownSteps + kMusicReplaySeconds * kMusicStepsPerSecond; },
            kGameGuardMs);
        game.signal(SIGTERM);
        ASSERT_EQ(game.wait(kGameGuardMs), 0) << readText(m_game / "stdout.txt");
        ASSERT_TRUE(replayed) << readText(log());
    }
    fs::path kept;
    for (const auto& entry : fs::directory_iterator(m_game / "Recordings"))
        if (entry.path().extension() == ".RCD")
            kept = entry.path();
    ASSERT_FALSE(kept.empty()) << "the finished race is kept among the recordings";
    {
        // The kept race played with "-replay", then the main menu.
        ScopedEnv hashes("VRAX2_STEP_HASHES", replayed.c_str());
        ScopedEnv capture("VRAX2_SOUND_CAPTURE", replayWav.c_str());
        ScopedEnv menuTrace("VRAX2_MENU_TRACE", trace.c_str());
        // A picture of each screen: the replay's results, then the menu's,
        // taken once it has been up for some frames.
        fs::create_directories(screens);
        ScopedEnv pictures("VRAX2_SCREEN_PICTURES", (screens / "screen0000.tga").c_str());
        GameProcess game;
        const std::string name = "Recordings/" + kept.filename().string();
        ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-replay", name.c_str()}));
        const bool menu =
            game.waitForText(trace, "enter Main", kGameGuardMs) &&
            game.waitUntil(
                screens, [&] { return pictureWith(screenTextLinesOfFolder(screens), kMenuWord) >= 0; }, kGameGuardMs);
        const size_t replayLines = stepLines(replayed, 'R').size();
        game.signal(SIGTERM);
        ASSERT_EQ(game.wait(kGameGuardMs), 0) << readText(m_game / "stdout.txt");
        ASSERT_TRUE(menu) << joined(screenTextLinesOfFolder(screens)) << readText(log());
        EXPECT_GT(replayLines, kMusicCountdownSteps + 1000u) << "the replay ran its lap";
    }
    // "-replay" shows the race's results over its replay, as the replay
    // after the live finish does, before the menu.
    const std::vector<std::string> shown = screenTextLinesOfFolder(screens);
    const int results = pictureWith(shown, kResultsWord);
    EXPECT_GE(results, 0) << joined(shown);
    EXPECT_LT(results, pictureWith(shown, kMenuWord)) << joined(shown);
    std::string why;
    MusicHeard race, replay;
    ASSERT_TRUE(readRun(raceWav, &race, &why)) << why;
    ASSERT_TRUE(readRun(replayWav, &replay, &why)) << why;

    const auto menu = [](const MusicFrame& f) { return f.phase == MUSIC_PHASE_NONE; };
    const auto liveRace = [](const MusicFrame& f) { return f.phase != MUSIC_PHASE_NONE && !f.replay; };
    const auto replayRace = [](const MusicFrame& f) { return f.phase != MUSIC_PHASE_NONE && f.replay; };
    const auto seconds = [](const MusicHeard& run, const std::vector<std::pair<size_t, size_t>>& spans) {
        double s = 0.0;
        for (const auto& [from, to] : spans)
            s += double(to - from) / run.race.rate;
        return s;
    };
    // The first run: the menu before the race, the live race, the replay.
    const auto raceMenu = race.spans(menu), raceLive = race.spans(liveRace), raceReplay = race.spans(replayRace);
    ASSERT_GT(seconds(race, raceMenu), 0.5) << "the menu before the race was heard";
    ASSERT_GT(seconds(race, raceLive), 30.0) << "the live race was heard";
    ASSERT_GT(seconds(race, raceReplay), 2.0) << "the replay was heard";
    // The second run: the replay, then the menu.
    const auto fileReplay = replay.spans(replayRace), fileMenu = replay.spans(menu);
    ASSERT_GT(seconds(replay, fileReplay), 30.0);
    ASSERT_GT(seconds(replay, fileMenu), 0.0);
    ASSERT_GT(fileMenu.back().first, fileReplay.back().first) << "the menu follows the replay";

    // The menu's music plays in the menus and the replays, under the race.
    constexpr double kHeard = -40.0; // dBFS RMS
    EXPECT_GT(dbfs(musicRms(race, raceMenu)), kHeard) << "the menu before the race";
    EXPECT_GT(dbfs(musicRms(race, raceReplay)), kHeard) << "the in-game replay";
    EXPECT_GT(dbfs(musicRms(replay, fileReplay)), kHeard) << "-replay";
    EXPECT_GT(dbfs(musicRms(replay, fileMenu)), kHeard) << "the menu after -replay";
    // Silent through the live race: faded out and stopped before it.
    double livePeak = 0.0;
    for (const auto& [from, to] : raceLive)
        for (size_t i = race.musicAt(from); i < std::min(race.musicAt(to), race.music.left.size()); ++i)
            livePeak =
                std::max({livePeak, double(std::fabs(race.music.left[i])), double(std::fabs(race.music.right[i]))});
    EXPECT_EQ(livePeak, 0.0) << "music in the live race";
    // At the default volumes the menu's music and the live race are alike
    // loud: no jump of level at the race's start.
    const double menuDb = dbfs(musicRms(race, raceMenu)), liveDb = dbfs(raceRms(race, raceLive));
    EXPECT_NEAR(menuDb, liveDb, 3.0) << "the menu's music at " << menuDb << " dBFS RMS, the race at " << liveDb;
    // The race is louder than the music under it.
    for (const MusicHeard* run : {&race, &replay}) {
        const auto spans = run->spans([](const MusicFrame& f) { return f.phase == MUSIC_PHASE_RACE && f.replay; });
        EXPECT_GT(dbfs(raceRms(*run, spans)), dbfs(musicRms(*run, spans)) + 6.0)
            << (run == &race ? "in-game replay" : "-replay");
    }
    // Summed as a mixer sums them: below full scale, by our sum and by sox's.
    for (const auto& [run, wav] : {std::pair{&race, raceWav}, std::pair{&replay, replayWav}}) {
        SCOPED_TRACE(wav.filename().string());
        EXPECT_LT(summedPeak(*run), 1.0);
        if (!programAvailable("sox"))
            continue;
        double peakDb = 0.0;
        bool clipped = true;
        ASSERT_TRUE(soxSum(wav, m_game.path(), &peakDb, &clipped, &why)) << why;
        EXPECT_FALSE(clipped);
        EXPECT_LT(peakDb, 0.0);
    }
}

// A quick race against three opponents from the debug menu, with each of the
// two drivers, on long frames of 250 ms and in real time (the frame limit's
// pace, frames as long as a loaded machine makes them): from the countdown's
// first frame on, no 50 ms of the race device's mix is still (digital
// silence, or a tone bent to a standstill). The cars' sounds start with the
// countdown and fade in, each frame heard at the level its fade reaches by
// the frame's end (GameSound.ASoundStartedInALongFrameIsHeardThroughIt):
// a first frame of a quarter second or more is heard, not silent. The field
// is placed on its slots as the countdown begins: a leap that "Direct Sound
// 3D" must not take for motion (Sounder3d.ALeapOfTheSourceIsNoMotion).
TEST_F(RaceMusicRun, EveryDriverSoundsFromTheCountdownsStart)
{
    quickRaceWithOpponents();
    ScopedEnv computerDrives("VRAX2_COMPUTER_DRIVES_HUMAN", "1");
    const struct {
        const char* driver;
        const char* frameMs; // null: real time
    } runs[] = {{"Direct Sound", "250"}, {"Direct Sound 3D", "250"}, {"Direct Sound", nullptr}, {"Direct Sound 3D", nullptr}};
    for (const auto& r : runs) {
        const std::string name = std::string(r.driver) + (r.frameMs ? " on 250 ms frames" : " in real time");
        SCOPED_TRACE(name);
        ScopedEnv frameTime("VRAX2_FIXED_FRAME_MS", r.frameMs);
        ASSERT_TRUE(config_Open());
        config_SetString("SoundDevice", r.driver);
        config_Close();
        const fs::path hashes = m_game / (name + ".txt");
        const fs::path wav = m_game / (name + ".wav");
        {
            ScopedEnv stepHashes("VRAX2_STEP_HASHES", hashes.c_str());
            ScopedEnv capture("VRAX2_SOUND_CAPTURE", wav.c_str());
            GameProcess game;
            ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-debugmenu", "-script", "race.rec"}));
            StepLineCount liveLines(hashes, 'L');
            const bool raced = game.waitUntil(
                m_game.path(), [&] { return liveLines() >= kMusicCountdownSteps + kMusicStepsPerSecond; },
                kGameGuardMs);
            game.signal(SIGTERM);
            ASSERT_EQ(game.wait(kGameGuardMs), 0);
            ASSERT_TRUE(raced) << readText(log());
        }
        std::string why;
        MusicHeard run;
        ASSERT_TRUE(readRun(wav, &run, &why)) << why;
        size_t start = run.race.left.size();
        for (const MusicFrame& f : run.frames)
            if (f.phase == MUSIC_PHASE_COUNTDOWN) {
                start = f.first;
                break;
            }
        const size_t window = run.race.rate / 20;
        ASSERT_LT(start + 6 * run.race.rate, run.race.left.size()) << "the countdown was heard";
        std::string still;
        for (size_t at = start; at + window <= start + 6 * run.race.rate; at += window) {
            // What moves: the level about the window's mean.
            double mean = 0.0, sum = 0.0;
            for (size_t i = at; i < at + window; ++i)
                mean += double(run.race.left[i]) / double(window);
            for (size_t i = at; i < at + window; ++i)
                sum += (run.race.left[i] - mean) * (run.race.left[i] - mean);
            if (std::sqrt(sum / double(window)) < 1e-4)
                still += " " + std::to_string(double(at - start) / run.race.rate);
        }
        EXPECT_EQ(still, "") << "still 50 ms from these seconds after the countdown's start";
    }
}

// The race device's level in the 250-500 Hz band (where the other cars'
// engines sound) over each second from the sample on, through a band-pass
// filter; dBFS of the band's RMS.
std::vector<double> bandLevels(const Stereo& s, size_t from, uint32_t seconds)
{
    constexpr double kTwoPi = 6.283185307179586;
    // A band-pass biquad (constant peak gain) at the band's geometric middle.
    const double centre = 353.6, q = 1.41;
    const double w = kTwoPi * centre / s.rate, alpha = std::sin(w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    const double b0 = alpha / a0, b2 = -alpha / a0, a1 = -2.0 * std::cos(w) / a0, a2 = (1.0 - alpha) / a0;
    std::vector<double> out;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (uint32_t k = 0; k < seconds && from + size_t(k + 1) * s.rate <= s.left.size(); ++k) {
        double sum = 0.0;
        for (size_t i = from + size_t(k) * s.rate; i < from + size_t(k + 1) * s.rate; ++i) {
            const double x = 0.5 * (double(s.left[i]) + s.right[i]);
            const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            sum += y * y;
        }
        out.push_back(dbfs(std::sqrt(sum / s.rate)));
    }
    return out;
}

// A quick race against three opponents from the debug menu, on even frames
// and in real time: its replay after the finish and "-replay" of its kept
// file run the same race, and sound alike, second by second in the band of
// the other cars' engines: one replay, one sound. On even frames both run
// the same frames and agree within 1 dB; in real time each run has frames
// of its own, and they agree within 3 dB (the fault was 7 dB). The real
// time runs hold to 30 frames a second: frames of their own all the same,
// at half the drawing of the default limit's.
TEST_F(RaceMusicRun, TheReplayOfAKeptRaceSoundsAsTheReplayAfterTheFinish)
{
    quickRaceWithOpponents();
    constexpr uint32_t kSeconds = 20; // of the replay's race compared
    ScopedEnv computerDrives("VRAX2_COMPUTER_DRIVES_HUMAN", "1");
    const size_t steps = kMusicCountdownSteps + (kSeconds + 2) * kMusicStepsPerSecond;
    const auto runUntilReplayed = [&](const std::vector<std::string>& args, const fs::path& hashes) {
        GameProcess game;
        if (!game.start(m_game.path(), args))
            return false;
        StepLineCount replayLines(hashes, 'R');
        const bool replayed = game.waitUntil(m_game.path(), [&] { return replayLines() >= steps; }, kGameGuardMs);
        game.signal(SIGTERM);
        return game.wait(kGameGuardMs) == 0 && replayed;
    };
    const struct {
        const char* frameMs; // null: real time
        double tolerance;    // dB
    } runs[] = {{"100", 1.0}, {nullptr, 3.0}};
    for (const auto& r : runs) {
        const std::string name = r.frameMs ? "even" : "real";
        SCOPED_TRACE(r.frameMs ? "on frames of 100 ms" : "in real time");
        ScopedEnv frameTime("VRAX2_FIXED_FRAME_MS", r.frameMs);
        setSetting("GfxFrameLimit", r.frameMs ? 60 : 30);
        const fs::path live = m_game / (name + "-live.txt"), replayed = m_game / (name + "-replayed.txt");
        const fs::path inGameWav = m_game / (name + "-in-game.wav"), fileWav = m_game / (name + "-file.wav");
        if (fs::exists(m_game / "Recordings"))
            for (const auto& entry : fs::directory_iterator(m_game / "Recordings"))
                if (entry.path().extension() == ".RCD")
                    fs::remove(entry.path());
        {
            ScopedEnv hashes("VRAX2_STEP_HASHES", live.c_str());
            ScopedEnv capture("VRAX2_SOUND_CAPTURE", inGameWav.c_str());
            ASSERT_TRUE(runUntilReplayed({"-nointro", "-debugmenu", "-script", "race.rec"}, live)) << readText(log());
        }
        fs::path kept;
        for (const auto& entry : fs::directory_iterator(m_game / "Recordings"))
            if (entry.path().extension() == ".RCD")
                kept = entry.path();
        ASSERT_FALSE(kept.empty());
        {
            ScopedEnv hashes("VRAX2_STEP_HASHES", replayed.c_str());
            ScopedEnv capture("VRAX2_SOUND_CAPTURE", fileWav.c_str());
            const std::string file = "Recordings/" + kept.filename().string();
            ASSERT_TRUE(runUntilReplayed({"-nointro", "-replay", file}, replayed)) << readText(log());
        }
        std::string why;
        MusicHeard inGame, file;
        ASSERT_TRUE(readRun(inGameWav, &inGame, &why)) << why;
        ASSERT_TRUE(readRun(fileWav, &file, &why)) << why;
        const auto raceStart = [](const MusicHeard& run) {
            for (const MusicFrame& f : run.frames)
                if (f.replay && f.phase == MUSIC_PHASE_RACE)
                    return size_t(f.first);
            return run.race.left.size();
        };
        const std::vector<double> a = bandLevels(inGame.race, raceStart(inGame), kSeconds);
        const std::vector<double> b = bandLevels(file.race, raceStart(file), kSeconds);
        ASSERT_EQ(a.size(), size_t(kSeconds));
        ASSERT_EQ(b.size(), size_t(kSeconds));
        std::string levels;
        for (uint32_t k = 0; k < kSeconds; ++k)
            levels += " " + std::to_string(b[k] - a[k]);
        for (uint32_t k = 0; k < kSeconds; ++k)
            EXPECT_NEAR(b[k], a[k], r.tolerance)
                << "second " << k << " of the replay's race (dBFS, 250-500 Hz); -replay minus in-game:" << levels;
    }
}


// The race heard after its end: a weekend's race session (the ZID class's
// single race, the computer at the player's car) run to its flag and into
// its replay, ended from the menu over the replay ("End the replay"), which
// leads to the weekend's menu. The race device's mix, captured with the
// menus, falls silent there within a second: no car's engine or trackside
// sound plays on under the weekend's menu. Nor does the end of the replay
// leave trace lines of failed calls in the log.
TEST_F(RaceMusicRun, TheRaceFallsSilentWhenItsReplayEndsInTheWeekendsMenu)
{
    // Polls as in the players' road: the heat reaches its replay near poll
    // 7,600; the menu over the replay comes some 1,000 steps into it.
    constexpr int kRacePolls = 8600, kFadePolls = 20, kMenuPolls = 40;
    constexpr double kFrameSeconds = 0.2, kSettle = 1.0;
    setShortRaces();
    setSetting("GameCar", FE_ZID_FIRST_CAR);
    InputScript script;
    script.idle(5);
    pressFunction(script, 2).idle(20);
    pressIngame(script, "Race");
    raceToFlag(script, 1, kRacePolls, kFadePolls);
    // The weekend's menu stays up a while (a poll a frame), then the way out.
    script.idle(kMenuPolls);
    proceedEarly(script, kFadePolls);
    quitYes(script);
    m_game.write("weekend.rec", script.bytes());

    const fs::path wav = m_game / "weekend.wav", trace = m_game / "trace.txt";
    ScopedEnv computerDrives("VRAX2_COMPUTER_DRIVES_HUMAN", "2");
    ScopedEnv frameTime("VRAX2_FIXED_FRAME_MS", "200");
    ScopedEnv menus("VRAX2_SOUND_CAPTURE_MENUS", "1");
    ScopedEnv capture("VRAX2_SOUND_CAPTURE", wav.c_str());
    ScopedEnv menuTrace("VRAX2_MENU_TRACE", trace.c_str());
    {
        GameProcess game;
        ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-script", "weekend.rec"}));
        const bool quit = game.waitForText(trace, "quit", 2 * kGameGuardMs);
        if (!quit)
            game.signal(SIGTERM);
        ASSERT_EQ(game.wait(kGameGuardMs), 0) << readText(m_game / "stdout.txt");
        ASSERT_TRUE(quit) << readText(trace);
    }
    const std::string text = readText(trace);
    ASSERT_NE(text.find("call ContinueRace"), std::string::npos) << text << readText(log());
    std::string why;
    MusicHeard run;
    ASSERT_TRUE(readRun(wav, &run, &why)) << why;
    // The weekend's menu: the frames after the replay's last, up to the
    // menu's own time (Proceed comes after it).
    size_t lastReplay = run.frames.size();
    for (size_t i = 0; i < run.frames.size(); ++i)
        if (run.frames[i].replay && run.frames[i].phase != MUSIC_PHASE_NONE)
            lastReplay = i;
    ASSERT_LT(lastReplay + 1, run.frames.size()) << "the replay ran and the weekend's menu followed";
    const size_t menuStart = run.frames[lastReplay + 1].first;
    const size_t from = menuStart + size_t(kSettle * run.race.rate);
    const size_t to = menuStart + size_t((kMenuPolls - 5) * kFrameSeconds * run.race.rate);
    ASSERT_LT(to, run.race.left.size()) << "the weekend's menu was heard";
    const double level = dbfs(raceRms(run, {{from, to}}));
    EXPECT_LT(level, -60.0) << "the race device under the weekend's menu (dBFS RMS)";
    const std::string logged = readText(log());
    EXPECT_EQ(logged.find("Called by module"), std::string::npos) << logged;
}

} // namespace
