#include "shell_media/intro.h"

#include "platform/clock.h"
#include "renderer/drender_fixture.h"
#include "renderer/frame_present.h"
#include "renderer/intro_display.h"
#include "platform_media/input.h"
#include "platform_media/window.h"
#include "shell_media/activity.h"
#include "shell/config_values.h"
#include "shell_media/input_devices.h"
#include "shell/main_package.h"
#include "shell_media/main_window.h"
#include "support/sample_game.h"
#include "support/sdl_events.h"
#include "support/temp_dir.h"
#include "support/test_movie.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A clock that moves on by 10 ms at every reading, so a movie plays
// at its own pace in a fraction of its length.
uint64_t s_ticks = 0;
uint64_t steppingClock() { return s_ticks += 10000000; }

struct SkipAfter {
    int questions = 0;
    int skipAt = -1; // answer yes on this question (1-based); -1 never
};

bool askSkip(void* context)
{
    auto* s = static_cast<SkipAfter*>(context);
    ++s->questions;
    return s->questions == s->skipAt;
}

class IntroTest : public DRenderTest {
protected:
    void SetUp() override
    {
        DRenderTest::SetUp();
        main_Settings = ConfigSettings{};
        platform::clock_SetSource(steppingClock);
        intro_SetDisplay(drender_IntroDisplay());
        intro_SetSkipCheck(askSkip, &skip);
        // A movie is an activity of the game's loop; here each of its frames
        // is shown as it comes.
        ActivityHooks loop;
        loop.run = [](Activity& activity) { return activity_RunPlain(activity, frame_Present); };
        activity_SetHooks(&loop);
        previousFolder = fs::current_path();
        fs::current_path(dir.path());
    }
    void TearDown() override
    {
        fs::current_path(previousFolder);
        activity_SetHooks(nullptr);
        intro_SetSkipCheck(intro_SkipKeysWentDown, nullptr);
        intro_SetDisplay(nullptr);
        platform::clock_SetSource(nullptr);
        main_Settings = ConfigSettings{};
        DRenderTest::TearDown();
    }
    // The colour at a point of what the display shows, as 8-bit channels.
    void shown(uint32_t x, uint32_t y, int* r, int* g, int* b)
    {
        DRENDER_SCREEN s{};
        ASSERT_EQ(drender_LockFrontBuffer(&s), 1);
        uint32_t v = ReadPixel(s, x, y);
        drender_UnlockFrontBuffer();
        auto channel = [&](uint32_t shift, uint32_t bits) {
            return int(((v >> shift) & ((1u << bits) - 1)) * 255 / ((1u << bits) - 1));
        };
        *r = channel(s.redShift, s.redBits);
        *g = channel(s.greenShift, s.greenBits);
        *b = channel(s.blueShift, s.blueBits);
    }
    bool red(uint32_t x, uint32_t y)
    {
        int r, g, b;
        shown(x, y, &r, &g, &b);
        return r > 200 && g < 60 && b < 60;
    }
    bool blue(uint32_t x, uint32_t y)
    {
        int r, g, b;
        shown(x, y, &r, &g, &b);
        return b > 200 && r < 60 && g < 60;
    }

    TempDir dir;
    fs::path previousFolder;
    SkipAfter skip;
};

TEST_F(IntroTest, AMovieFillsTheWholeBackBufferFrameByFrame)
{
    ASSERT_TRUE(writeQuarterMovie((dir / "quarter.avi").string(), 1.0)) << "the ffmpeg program is needed";
    struct Mode {
        uint32_t width, height, flags;
    } modes[] = {{640, 480, 0x16}, {800, 600, DRENDER_ZBUFFER | DRENDER_32BIT | DRENDER_ONE_BACKBUFFER}};
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.width);
        drender_Exit();
        Start(m.width, m.height, m.flags);
        uint32_t before = presenter.presents;
        EXPECT_EQ(intro_PlayMovie("quarter.avi"), 1);
        EXPECT_EQ(presenter.presents - before, 10u); // one flip a frame
        EXPECT_GE(skip.questions, 10);
        // The movie's top-left quarter is red, the rest blue, at any size.
        EXPECT_TRUE(red(0, 0));
        EXPECT_TRUE(red(m.width / 4, m.height / 4));
        EXPECT_TRUE(blue(m.width * 3 / 4, m.height / 4));
        EXPECT_TRUE(blue(m.width / 4, m.height * 3 / 4));
        EXPECT_TRUE(blue(m.width - 1, m.height - 1));
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(IntroTest, TheFramesKeepTheMoviesPace)
{
    ASSERT_TRUE(writeQuarterMovie((dir / "quarter.avi").string(), 1.0));
    Start();
    uint64_t begin = platform::clock_PerformanceCounter();
    EXPECT_EQ(intro_PlayMovie("quarter.avi"), 1);
    double seconds =
        double(platform::clock_PerformanceCounter() - begin) / double(platform::clock_PerformanceFrequency());
    EXPECT_NEAR(seconds, 1.0, 0.05);
}

TEST_F(IntroTest, ASkipEndsTheMovieAndTheNextOnePlays)
{
    fs::create_directories(dir / "Data" / "Movies");
    fs::create_directories(dir / "Data" / "Publishers");
    ASSERT_TRUE(writeQuarterMovie((dir / "Data/Publishers/Primary.bik").string(), 5.0));
    ASSERT_TRUE(writeQuarterMovie((dir / "Data/Movies/intro.bik").string(), 0.5));
    Start();
    uint32_t before = presenter.presents;
    skip.skipAt = 1; // at the first question, after the first frame
    EXPECT_EQ(intro_PlayStartMovies(), 1);
    // One frame of the first movie, then all five of the second.
    EXPECT_EQ(presenter.presents - before, 1u + 5u);
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

TEST_F(IntroTest, AMovieMissingFromTheGameFolderIsFoundUnderTheDataRoot)
{
    fs::create_directories(dir / "Medium" / "Data" / "Movies");
    ASSERT_TRUE(writeQuarterMovie((dir / "Medium/Data/Movies/Winner.bik").string(), 0.5));
    Start();
    uint32_t before = presenter.presents;
    std::snprintf(main_DataRoot, MAIN_DATA_ROOT_SIZE, "%s", (dir.str() + "\\Medium\\").c_str());
    EXPECT_EQ(intro_PlayWinner(), 1);
    main_DataRoot[0] = '\0';
    EXPECT_EQ(presenter.presents - before, 5u);
    EXPECT_TRUE(log.lines().empty());
}

// The sample folder, as mkdata writes it, carries a winner movie and a
// closing movie, so a won season plays both: each shown whole, frame by
// frame, without a word in the log.
TEST_F(IntroTest, TheSampleFoldersWinnerAndClosingMoviesPlayWhole)
{
    ASSERT_TRUE(copyMkdataFolder(dir / "game")) << "mkdata is not built";
    fs::current_path(dir / "game");
    Start();
    uint32_t before = presenter.presents;
    EXPECT_EQ(intro_PlayWinner(), 1);
    EXPECT_EQ(presenter.presents - before, 12u) << "the winner movie's frames";
    before = presenter.presents;
    EXPECT_EQ(intro_PlayExtro(), 1);
    EXPECT_EQ(presenter.presents - before, 6u) << "the closing movie's frames";
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

TEST_F(IntroTest, MissingMoviesAreLeftOutSilently)
{
    Start();
    uint32_t before = presenter.presents;
    EXPECT_EQ(intro_PlayStartMovies(), 1);
    EXPECT_EQ(intro_PlayWinner(), 1);
    EXPECT_EQ(presenter.presents, before);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(IntroTest, MoviesSwitchedOffPlayNothing)
{
    ASSERT_TRUE(writeQuarterMovie((dir / "quarter.avi").string(), 0.5));
    Start();
    uint32_t before = presenter.presents;
    main_Settings.gfxFlags &= ~0x4000u;
    EXPECT_EQ(intro_PlayMovie("quarter.avi"), 1);
    EXPECT_EQ(intro_PlayMovie("missing.avi"), 1);
    EXPECT_EQ(intro_PlayExtro(), 1);
    EXPECT_EQ(presenter.presents, before);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(IntroTest, AMovieThatCannotPlayIsSkippedWithAWarning)
{
    ASSERT_TRUE(writeQuarterMovie((dir / "quarter.avi").string(), 0.5));
    dir.write("broken.bik", std::string(3000, 'x'));
    Start();
    uint32_t before = presenter.presents;
    EXPECT_EQ(intro_PlayMovie("broken.bik"), 0);
    EXPECT_TRUE(log.contains("Couldn't open movie 'broken.bik'"));
    EXPECT_TRUE(log.contains(", movie skipped"));
    log.clear();
    // The extro is played without a search: missing, it says so.
    EXPECT_EQ(intro_PlayExtro(), 1);
    EXPECT_TRUE(log.contains("Couldn't open movie 'Data\\Movies\\Extro.BIK'"));
    log.clear();
    intro_SetDisplay(nullptr);
    EXPECT_EQ(intro_PlayMovie("quarter.avi"), 0);
    EXPECT_TRUE(log.contains("Couldn't get backbuffer surface pointer, movie skipped"));
    EXPECT_EQ(presenter.presents, before);
}

// The game's own skip check over the input devices of a headless window.
class IntroKeysTest : public IntroTest {
protected:
    enum : uint32_t { KEY_SPACE = 57, KEY_A = 30 };
    void SetUp() override
    {
        IntroTest::SetUp();
        ASSERT_TRUE(windows_Create(640, 480));
        ASSERT_EQ(platform::sysinput_Open(), 1u);
        table = di_Open(nullptr, 1);
        ASSERT_NE(table, nullptr);
        intro_SetSkipCheck(intro_SkipKeysWentDown, nullptr);
        ASSERT_TRUE(writeQuarterMovie((dir / "quarter.avi").string(), 1.0));
        Start();
    }
    void TearDown() override
    {
        if (table)
            di_Close(table);
        platform::sysinput_Close();
        windows_Destroy();
        platform::window_Quit();
        IntroTest::TearDown();
    }
    ControlTable* table = nullptr;
};

// Presses keys at chosen questions, then asks the game's check.
struct Script {
    int questions = 0;
    std::vector<std::pair<int, std::pair<uint32_t, bool>>> keys; // question, key, down
};

bool scriptedSkip(void* context)
{
    auto* s = static_cast<Script*>(context);
    ++s->questions;
    for (auto& k : s->keys)
        if (k.first == s->questions)
            inject::key(k.second.first, k.second.second);
    return intro_SkipKeysWentDown(nullptr);
}

TEST_F(IntroKeysTest, AKeyHeldFromBeforeDoesNotSkipButAFreshPressDoes)
{
    // Space went down and was read before the movie began.
    inject::key(KEY_SPACE, true);
    windows_PumpMessages();
    di_ReadDevices();
    Script script;
    script.keys = {{2, {KEY_A, true}}}; // not a skip key
    intro_SetSkipCheck(scriptedSkip, &script);
    uint32_t before = presenter.presents;
    EXPECT_EQ(intro_PlayMovie("quarter.avi"), 1);
    EXPECT_EQ(presenter.presents - before, 10u);

    // Let go and press again while the next movie plays.
    script = Script{};
    script.keys = {{3, {KEY_SPACE, false}}, {6, {KEY_SPACE, true}}};
    before = presenter.presents;
    EXPECT_EQ(intro_PlayMovie("quarter.avi"), 1);
    EXPECT_GE(presenter.presents - before, 1u);
    EXPECT_LT(presenter.presents - before, 10u);
    EXPECT_EQ(script.questions, 6);
}

TEST_F(IntroKeysTest, AClosedWindowSkipsTheMovies)
{
    inject::quit();
    uint32_t before = presenter.presents;
    EXPECT_EQ(intro_PlayMovie("quarter.avi"), 1);
    EXPECT_EQ(presenter.presents - before, 1u);
}

// The movies stop the music that plays and give the same track back after;
// no music playing, nothing is played after; without a music layer nothing
// is asked; a restore without a save plays nothing.
TEST(IntroMusic, TheTrackThatPlayedComesBackAfterTheMovies)
{
    static uint32_t playing = INTRO_NO_TRACK;
    static std::vector<std::string> calls;
    IntroMusic music;
    music.track = [] { return playing; };
    music.play = [](int32_t track, uint32_t) -> uint32_t {
        calls.push_back("play " + std::to_string(track));
        playing = uint32_t(track);
        return 1;
    };
    music.stop = []() -> uint32_t {
        calls.push_back("stop");
        playing = INTRO_NO_TRACK;
        return 1;
    };
    struct Case {
        uint32_t before;
        bool save;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {2, true, {"stop", "play 2"}},
        {INTRO_NO_TRACK, true, {"stop"}},
        {5, false, {}},
    };
    intro_SetMusic(&music);
    for (const Case& c : cases) {
        playing = c.before;
        calls.clear();
        if (c.save)
            intro_MusicSave();
        intro_MusicRestore();
        EXPECT_EQ(calls, c.expected) << c.before;
        EXPECT_EQ(playing, c.before);
    }
    intro_SetMusic(nullptr);
    playing = 3;
    calls.clear();
    intro_MusicSave();
    intro_MusicRestore();
    EXPECT_TRUE(calls.empty());
}

} // namespace
