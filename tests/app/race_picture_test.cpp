// What the race shows, frame by frame: the real vrax2, headless on the
// sample folder, saves its frames ("-saveframes") and the frames are looked
// at as a player would. The frames checked stay under the build folder
// (race_picture/) for people to look at.
#include "shell/config.h"
#include "support/frame_checks.h"
#include "support/game_run.h"
#include "support/input_recording.h"
#include "support/kept_folder.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Keeps the game folder's frame of that number under the build folder as
// race_picture/name.tga.
void keepFrame(const fs::path& game, uint32_t number, const std::string& name)
{
    const fs::path kept = buildOutputFolder("race_picture");
    std::error_code ec;
    fs::create_directories(kept, ec);
    fs::copy_file(savedFrameName(game, number), kept / (name + ".tga"), fs::copy_options::overwrite_existing, ec);
}

class RacePicture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(makeGameFolder(m_game.path())) << "vrax2 is not built";
        ASSERT_TRUE(writeSampleSettings(m_game.path()));
    }

    // Runs the script to its end, saving every frame.
    ::testing::AssertionResult runScript(const InputScript& script)
    {
        m_game.write("run.rec", script.bytes());
        GameProcess game;
        const std::string first = savedFrameName(m_game.path(), 0).string();
        if (!game.start(m_game.path(), {"-nointro", "-script", "run.rec", "-saveframes", first}))
            return ::testing::AssertionFailure() << "vrax2 did not start";
        const int status = game.wait(kGameGuardMs);
        return status == 0 ? ::testing::AssertionSuccess()
                           : ::testing::AssertionFailure() << "vrax2 ended with " << status << ": "
                                                           << readText(m_game / "stdout.txt");
    }

    // Starts the script and lets the game run until the frame of that
    // number is saved, then closes it.
    ::testing::AssertionResult runUntilFrame(const InputScript& script, uint32_t last)
    {
        m_game.write("run.rec", script.bytes());
        const std::string why = raceUntilSavedFrame(m_game.path(), "run.rec", last);
        return why.empty() ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << why;
    }

    // The number of the last frame saved.
    uint32_t lastFrame() const
    {
        uint32_t n = 0;
        while (fs::exists(savedFrameName(m_game.path(), n + 1)))
            ++n;
        return n;
    }

    SavedFrame frame(uint32_t number) const
    {
        SavedFrame f;
        EXPECT_TRUE(readSavedFrame(savedFrameName(m_game.path(), number), &f)) << number;
        return f;
    }

    void keep(uint32_t number, const std::string& name) const { keepFrame(m_game.path(), number, name); }

    TempDir m_config;
    ScopedEnv m_configHome{"XDG_CONFIG_HOME", m_config.str().c_str()};
    ScopedEnv m_fixedFrames{"VRAX2_FIXED_FRAME_MS", "20"};
    TempDir m_game;
};

// Pixels of the area whose every channel lies between the two levels.
uint32_t pixelsBetween(const SavedFrame& frame, const FrameRect& area, uint32_t low, uint32_t high)
{
    const auto in = [&](uint32_t v) { return v >= low && v <= high; };
    uint32_t n = 0;
    for (uint32_t y = area.y; y < area.y + area.height; ++y)
        for (uint32_t x = area.x; x < area.x + area.width; ++x) {
            const uint32_t c = frame.at(x, y);
            n += in(c >> 16 & 0xFF) && in(c >> 8 & 0xFF) && in(c & 0xFF) ? 1u : 0u;
        }
    return n;
}

// Near-white pixels in the area: the menu's pointer (a white arrow) over a
// shaded scene, where no text stands.
uint32_t whitePixels(const SavedFrame& frame, const FrameRect& area) { return pixelsBetween(frame, area, 201, 255); }

// Between a weekend's sessions the trackside tour is drawn under the
// weekend's menu every frame: its daylight sky shows through the shade, and
// the pointer moved across an empty part of the menu leaves no trail of
// earlier arrows behind it.
TEST_F(RacePicture, TheWeekendsMenuIsRedrawnUnderThePointerEveryFrame)
{
    InputScript script;
    script.idle(5);
    pressFunction(script, 1).idle(40);
    script.moveTo(40, 280).idle(3).moveTo(180, 280).idle(3).moveTo(180, 370).idle(3).moveTo(40, 370).idle(10);
    script.quit();
    ASSERT_TRUE(runScript(script));
    const uint32_t last = lastFrame();
    ASSERT_GT(last, 20u);
    // The quit's fade to black (some fifteen frames) ends the run: a frame
    // from before it began.
    const uint32_t shown = last - 20;
    keep(shown, "weekend_pointer");
    const SavedFrame f = frame(shown);
    ASSERT_EQ(f.width, 640u);
    // One arrow (under 200 pixels) at the end of the pointer's square path
    // round the empty area left of the standings and under the sessions.
    const FrameRect empty = {0, 250, 220, 140};
    const uint32_t white = whitePixels(f, empty);
    EXPECT_GT(white, 20u) << "the pointer is in the area";
    EXPECT_LT(white, 200u) << "earlier pointer images stay on the screen";
    // Under the shade, the tour's sky: more blue than red, never black.
    const FrameColour sky = meanColour(f, {0, 30, 200, 40});
    EXPECT_GT(sky.b, sky.r + 3.0f) << sky.r << " " << sky.g << " " << sky.b;
}

// A time attack on the sample oval, the computer at the wheel, a frame
// every 50 ms: the countdown's swooping cameras look down on the car until
// about frame 60, then the chase view follows it down the start straight,
// past the pit lane's road (frames 150 to 215).
class RacePictureRace : public RacePicture {
protected:
    void SetUp() override
    {
        RacePicture::SetUp();
        ASSERT_TRUE(runUntilFrame(timeAttackScript(), kLast));
    }
    static constexpr uint32_t kLast = 215;
    ScopedEnv m_frameTime{"VRAX2_FIXED_FRAME_MS", "50"};
    ScopedEnv m_computerDrives{"VRAX2_COMPUTER_DRIVES_HUMAN", "1"};
};

bool neutral(uint32_t c, uint32_t low, uint32_t high)
{
    const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
    return std::abs(r - g) < 12 && std::abs(g - b) < 12 && uint32_t(g) >= low && uint32_t(g) <= high;
}

// Grey pixels in the area between two levels. The road is a grey of about
// 96: the car's shadow darkens it to about 32 (the wheels' dark grey falls
// there too), a tyre's track to 60 to 80.
uint32_t greyPixels(const SavedFrame& frame, const FrameRect& area, uint32_t low, uint32_t high)
{
    uint32_t n = 0;
    for (uint32_t y = area.y; y < area.y + area.height; ++y)
        for (uint32_t x = area.x; x < area.x + area.width; ++x)
            n += neutral(frame.at(x, y), low, high) ? 1u : 0u;
    return n;
}
uint32_t shadowedRoad(const SavedFrame& frame, const FrameRect& area) { return greyPixels(frame, area, 27, 48); }
uint32_t tyreTracks(const SavedFrame& frame, const FrameRect& area) { return greyPixels(frame, area, 50, 80); }

// A pixel of grass colour alone among road-grey neighbours: a crack
// between two road triangles that lets the grass under the road through.
uint32_t roadCracks(const SavedFrame& frame, uint32_t fromRow)
{
    const auto grass = [](uint32_t c) {
        const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
        return g > r + 45 && g > b + 45;
    };
    const auto road = [](uint32_t c) {
        const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
        return std::abs(r - g) < 25 && std::abs(g - b) < 25 && r > 60 && r < 200;
    };
    uint32_t n = 0;
    for (uint32_t y = fromRow; y + 1 < frame.height; ++y)
        for (uint32_t x = 1; x + 1 < frame.width; ++x)
            n += grass(frame.at(x, y)) && road(frame.at(x - 1, y)) && road(frame.at(x + 1, y)) &&
                         road(frame.at(x, y - 1)) && road(frame.at(x, y + 1))
                     ? 1u
                     : 0u;
    return n;
}

// The car casts its shadow on the road: seen from the countdown's cameras,
// the road under the car's body is darkened over some two thousand pixels
// or more, where without a shadow only the wheels are that dark (under a
// thousand).
// The chase view past the pit lane shows no grass through the road.
TEST_F(RacePictureRace, TheCarCastsAShadowAndTheRoadHasNoCracks)
{
    keep(40, "shadow");
    const FrameRect underTheCar = {200, 200, 220, 90};
    for (uint32_t n : {40u, 50u})
        EXPECT_GT(shadowedRoad(frame(n), underTheCar), 1800u) << "frame " << n;
    keep(173, "road");
    uint32_t cracks = 0;
    for (uint32_t n = 100; n <= kLast; ++n)
        cracks += roadCracks(frame(n), 290);
    EXPECT_EQ(cracks, 0u);
}

// The player at the keys of the default layout holds the throttle through
// the countdown and from the green light steers full left with it: the
// front wheels spin far faster than the road under them while the car
// swings left across the road into the wall at its edge (about frame 185),
// where they spin on. The marks they laid curve round behind the car, and
// the chase view sees them below and left of it, where the road was clean
// while the car pulled away. (With the skid marks option off, the same
// frames hold under twenty such pixels there.)
TEST_F(RacePicture, SpinningTyresLaySkidmarksOnTheRoad)
{
    ScopedEnv frameTime{"VRAX2_FIXED_FRAME_MS", "50"};
    InputScript script = timeAttackScript();
    script.hold(SCRIPT_KEY_UP, 1050).hold({SCRIPT_KEY_UP, SCRIPT_KEY_LEFT}, 200).hold(SCRIPT_KEY_UP, 400);
    constexpr uint32_t kLast = 230;
    ASSERT_TRUE(runUntilFrame(script, kLast));
    const FrameRect belowLeftOfTheCar = {0, 380, 200, 80};
    uint32_t before = 0;
    for (uint32_t n = 150; n <= 180; n += 10)
        before += tyreTracks(frame(n), belowLeftOfTheCar);
    keep(210, "skidmarks");
    const uint32_t after = tyreTracks(frame(210), belowLeftOfTheCar) + tyreTracks(frame(kLast), belowLeftOfTheCar);
    EXPECT_LT(before, 10u) << "the road as the car pulls away";
    EXPECT_GT(after, 200u) << "tracks after the wheels spun, against " << before << " before";
}

// The race display at the game's own resolution setting: a quick time
// attack from the debug menu (keys only, so the same script runs at every
// size), the computer at the wheel, seen at 640 x 480 and at 1024 x 768 on
// the same frame of the same race. The display is laid out on 640 x 480 and
// scaled to the screen: each item's box holds the same colours at both
// sizes (an item drawn past the edge, or left where 640 x 480 put it, would
// leave its box at 1024 x 768 as the scene), the speed's digits stand clear
// above their unit, and the rev dial's dark face lies under the needle.
// The frames stay as hud_640.tga and hud_1024.tga.
struct HudItem {
    const char* name;
    FrameRect box; // in 640 x 480
};
const HudItem kHudItems[] = {
    {"times", {8, 8, 204, 134}},           {"lap and place", {468, 8, 164, 58}},
    {"speed and gear", {530, 425, 90, 40}}, {"rev dial", {384, 344, 110, 110}},
    {"rev lights", {508, 392, 114, 20}},
};

// The box of a 640 x 480 place on a frame of another size.
FrameRect scaled(const SavedFrame& f, const FrameRect& r)
{
    const float sx = float(f.width) / 640.0f, sy = float(f.height) / 480.0f;
    return {uint32_t(float(r.x) * sx), uint32_t(float(r.y) * sy), uint32_t(float(r.width) * sx),
            uint32_t(float(r.height) * sy)};
}

// Rows of the box that hold text (light, neutral pixels); the runs of such
// rows, top to bottom.
std::vector<std::pair<uint32_t, uint32_t>> textRowRuns(const SavedFrame& f, const FrameRect& r)
{
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    for (uint32_t y = r.y; y < r.y + r.height; ++y) {
        bool text = false;
        for (uint32_t x = r.x; x < r.x + r.width && !text; ++x)
            text = neutral(f.at(x, y), 170, 255);
        if (!text)
            continue;
        // A row of a glyph drawn dimmer than the threshold (the 640 x 480
        // digits are 7 rows high) does not split the glyph.
        if (!runs.empty() && runs.back().second + 2 >= y)
            runs.back().second = y;
        else
            runs.emplace_back(y, y);
    }
    return runs;
}

// The share of the box's pixels that are dark (the dial's face).
float darkShare(const SavedFrame& f, const FrameRect& r)
{
    return float(pixelsBetween(f, r, 0, 59)) / float(r.width * r.height);
}

TEST_F(RacePicture, TheRaceDisplayFitsTheScreenAtEachResolution)
{
    ScopedEnv frameTime{"VRAX2_FIXED_FRAME_MS", "50"};
    ScopedEnv computerDrives{"VRAX2_COMPUTER_DRIVES_HUMAN", "1"};
    constexpr uint32_t kShown = 200; // down the start straight, the speed in two digits
    InputScript script;
    script.idle(3).press(SCRIPT_KEY_ENTER);
    m_game.write("run.rec", script.bytes());
    SavedFrame shown[2];
    const uint32_t sizes[2][2] = {{640, 480}, {1024, 768}};
    for (uint32_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(sizes[k][0]);
        for (const auto& entry : fs::directory_iterator(m_game.path()))
            if (entry.path().extension() == ".tga")
                fs::remove(entry.path());
        ASSERT_TRUE(config_Open());
        config_SetDword("GfxDisplayWidth", sizes[k][0]);
        config_SetDword("GfxDisplayHeight", sizes[k][1]);
        config_Close();
        // Without the saved frames' corner logos, which stand over the
        // display at a size of their own.
        const std::string why = raceUntilSavedFrame(m_game.path(), "run.rec", kShown, {"-debugmenu", "-nologos"});
        ASSERT_EQ(why, "");
        keep(kShown, "hud_" + std::to_string(sizes[k][0]));
        shown[k] = frame(kShown);
        ASSERT_EQ(shown[k].width, sizes[k][0]);
        ASSERT_EQ(shown[k].height, sizes[k][1]);
    }
    for (const HudItem& item : kHudItems) {
        SCOPED_TRACE(item.name);
        const FrameColour small = meanColour(shown[0], item.box);
        const FrameColour large = meanColour(shown[1], scaled(shown[1], item.box));
        EXPECT_NEAR(large.r, small.r, 16.0f);
        EXPECT_NEAR(large.g, small.g, 16.0f);
        EXPECT_NEAR(large.b, small.b, 16.0f);
    }
    const FrameRect speedDigits = {530, 428, 40, 37}; // the digits over their unit on their plate, left of the gear
    const FrameRect dialFace = {414, 374, 50, 50};    // round the needle's pivot
    for (const SavedFrame& f : shown) {
        SCOPED_TRACE(f.width);
        const auto runs = textRowRuns(f, scaled(f, speedDigits));
        ASSERT_EQ(runs.size(), 2u) << "the digits, then their unit below them";
        EXPECT_GT(runs[1].first, runs[0].second + 1);
        EXPECT_GT(darkShare(f, scaled(f, dialFace)), 0.5f);
    }
}

// Red light added over the road and grass: red well above green and blue,
// which stay at the ground's grey or green. The car's own paint is darker in
// green and blue.
uint32_t redGlowPixels(const SavedFrame& frame, const FrameRect& area)
{
    uint32_t n = 0;
    for (uint32_t y = area.y; y < area.y + area.height; ++y)
        for (uint32_t x = area.x; x < area.x + area.width; ++x) {
            const uint32_t c = frame.at(x, y), r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
            n += r > 150 && g > 60 && b > 60 && r > g + 50 ? 1u : 0u;
        }
    return n;
}

// The player holds the throttle through the countdown (as at a replay's
// start, which shows the countdown again): the car's brake lights are lit
// while the countdown's cameras swoop down behind it (frames 50 to 62). Their
// glow stays a lamp's size: each lit sprite reaches 0.9 m from its lamp, and
// with its light spread to its edge the two washed red over the road wider
// than the car (3,500 to 7,500 pixels from frame 56 on; the car's own lit
// paint makes some 2,000).
TEST_F(RacePicture, TheBrakeLightsGlowNoWiderThanTheCar)
{
    ScopedEnv frameTime("VRAX2_FIXED_FRAME_MS", "50");
    InputScript script = timeAttackScript();
    script.hold(SCRIPT_KEY_UP, 300);
    ASSERT_TRUE(runUntilFrame(script, 62));
    keep(59, "replay_start_glow");
    for (uint32_t n = 50; n <= 62; ++n)
        EXPECT_LT(redGlowPixels(frame(n), {0, 100, 640, 300}), 2800u) << "frame " << n;
}

// The race through the television cameras, as the player's view mode
// "Spectate" and every replay show it: a time attack on the sample oval, the
// computer at the wheel, a frame every 100 ms. Trackside cameras watch the
// car leave the grid (from about frame 20) and run down the first straight;
// from about frame 200 a camera riding beside the back straight zooms onto
// it from far off. Then the race's replay ("-replay"), through the same
// cameras, to frame 120. Both runs are made once for the suite, each ending
// itself at a step a few frames past the last frame looked at (race step
// 4400 is about frame 287, replay step 1840 about frame 127), long before
// the lap's end: a close sent once the frame was seen came seconds late on
// a loaded machine, and the race ran on to its finish.
class RacePictureTelevision : public ::testing::Test {
protected:
    static constexpr uint32_t kFirst = 20, kLast = 280, kReplayLast = 120;
    static constexpr const char* kCloseStep = "L r 4400";
    static constexpr const char* kReplayCloseStep = "R r 1840";

    static void SetUpTestSuite()
    {
        s_run = std::make_unique<Run>();
        ScopedEnv configHome("XDG_CONFIG_HOME", s_run->config.str().c_str());
        ScopedEnv frameTime("VRAX2_FIXED_FRAME_MS", "100");
        ScopedEnv computerDrives("VRAX2_COMPUTER_DRIVES_HUMAN", "1");
        if (!makeGameFolder(s_run->game.path()) || !writeSampleSettings(s_run->game.path()) || !config_Open()) {
            s_run->why = "no game folder (is vrax2 built?)";
            return;
        }
        config_SetString("GameViewmode", "Spectate");
        config_SetDword("GameNLaps", 1);
        config_Close();
        s_run->game.write("run.rec", timeAttackScript().bytes());
        s_run->why = runToStep(s_run->game.path(),
                               {"-nointro", "-script", "run.rec", "-saveframes",
                                savedFrameName(s_run->game.path(), 0).string()},
                               kCloseStep);
        if (s_run->why.empty())
            s_run->why = saved(s_run->game.path(), kLast);
        if (s_run->why.empty())
            s_run->why = replayUntilSavedFrame(kReplayLast);
    }
    // Empty when the frame after the last looked at was saved.
    static std::string saved(const fs::path& frames, uint32_t last)
    {
        return fs::exists(savedFrameName(frames, last + 1))
                   ? std::string()
                   : "the run closed before frame " + std::to_string(last + 1) + " was saved";
    }
    static fs::path replayFolder() { return s_run->game.path() / "replay"; }
    // Plays the race just run ("-replay"), its frames into replayFolder().
    static std::string replayUntilSavedFrame(uint32_t last)
    {
        std::error_code ec;
        fs::create_directories(replayFolder(), ec);
        const std::string why = runToStep(
            s_run->game.path(), {"-nointro", "-saveframes", savedFrameName(replayFolder(), 0).string(), "-replay"},
            kReplayCloseStep);
        return why.empty() ? saved(replayFolder(), last) : why;
    }
    static void TearDownTestSuite() { s_run.reset(); }
    void SetUp() override { ASSERT_EQ(s_run->why, ""); }

    static SavedFrame frame(uint32_t number)
    {
        SavedFrame f;
        EXPECT_TRUE(readSavedFrame(savedFrameName(s_run->game.path(), number), &f)) << number;
        return f;
    }
    static SavedFrame replayFrame(uint32_t number)
    {
        SavedFrame f;
        EXPECT_TRUE(readSavedFrame(savedFrameName(replayFolder(), number), &f)) << number;
        return f;
    }
    static void keep(uint32_t number, const std::string& name) { keepFrame(s_run->game.path(), number, name); }

    struct Run {
        TempDir config, game;
        std::string why;
    };
    static std::unique_ptr<Run> s_run;
};
std::unique_ptr<RacePictureTelevision::Run> RacePictureTelevision::s_run;

// The display's panels at the top left and right.
const std::vector<FrameRect> kTopPanels = {{0, 0, 216, 148}, {464, 0, 176, 84}};

// No frame has a speck in its sky. The cloud layer's two triangles are cut
// at the near plane far off the screen, and the rasterizer cut them again
// at its guard band at points apart by a sixteenth of a pixel: single
// pixels along their shared edge showed the black behind the sky (frames
// 85, 93, 95 and 97, where the cameras look along that edge).
TEST_F(RacePictureTelevision, TheSkyHasNoSpecks)
{
    keep(97, "sky");
    for (uint32_t n = kFirst; n <= kLast; ++n) {
        std::vector<std::pair<uint32_t, uint32_t>> where;
        EXPECT_EQ(skySpecks(frame(n), kTopPanels, &where), 0u)
            << "frame " << n << ", the first at " << where.front().first << ", " << where.front().second;
    }
}

// The cameras beside the back straight zoom onto the car from far off
// (frames 200 to 280): the horizon's hills stand under the sky, which fills
// most of the top rows. Through the zoomed lens itself the hills filled the
// rows above the grass as a flat grey wall, stair-stepped along its top by
// the horizon's texels, with little or no sky left above it (frames 200,
// 210, 230, 240, 260 and 270 less than a tenth).
TEST_F(RacePictureTelevision, TheZoomedCamerasShowTheSkyAboveTheHills)
{
    keep(270, "tv_horizon");
    const FrameRect top = {0, 0, 640, 120};
    for (uint32_t n = 200; n <= kLast; n += 5)
        EXPECT_GT(skyShare(frame(n), top, kTopPanels), 0.4f) << "frame " << n;
}

// The replay's start shows what the live race showed through the same
// cameras: under the horizon (rows 200 to 399, where the car and the road
// stand) each replay frame up to frame 120, the countdown and the getaway,
// is the live frame of that number, pixel for pixel: a replay draws nothing
// at its start that the race did not (the brake lights' red wash was the
// race's own, TheBrakeLightsGlowNoWiderThanTheCar).
TEST_F(RacePictureTelevision, TheReplaysStartShowsWhatTheRaceShowed)
{
    keep(40, "replay_start");
    keepFrame(replayFolder(), 40, "replay_start_replayed");
    for (uint32_t n = kFirst; n <= kReplayLast; ++n) {
        const SavedFrame live = frame(n), replayed = replayFrame(n);
        ASSERT_EQ(live.width, replayed.width);
        uint32_t differing = 0;
        for (uint32_t y = 200; y < 400; ++y)
            for (uint32_t x = 0; x < live.width; ++x)
                differing += live.at(x, y) != replayed.at(x, y) ? 1u : 0u;
        EXPECT_EQ(differing, 0u) << "frame " << n;
        if (differing != 0) {
            keep(n, "replay_differs_" + std::to_string(n) + "_live");
            keepFrame(replayFolder(), n, "replay_differs_" + std::to_string(n) + "_replayed");
        }
    }
}

} // namespace
