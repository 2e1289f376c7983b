// The race as a player sees it: the real vrax2, headless on the sample
// folder, saves its frames ("-saveframes") while the computer drives the
// human car, and the frames are checked as a player would look at them.
#include "shell/config.h"
#include "support/frame_checks.h"
#include "support/game_run.h"
#include "support/input_recording.h"
#include "support/kept_folder.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

namespace fs = std::filesystem;

namespace {

// The race load's loading bar comes first, a frame at each step: the
// track's nine, the one car's, then the full bar twice.
const float kLoadingSteps[] = {0.05f, 0.1f, 0.15f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 1.0f, 1.0f, 1.0f};
constexpr uint32_t kLoadingFrames = std::size(kLoadingSteps);
// The countdown's swooping cameras look down on the cars; the chase view
// takes over at this frame of 0.6 s.
constexpr uint32_t kCountdownFrames = kLoadingFrames + 14;
constexpr uint32_t kHeadingStep = 8;      // frames between the four looks round the oval
constexpr uint32_t kLastFrame = kCountdownFrames + 4 * kHeadingStep + 1;

// The display's own pictures stand in front of the scene: the logo at the
// top right and the bars and texts along the bottom.
const std::vector<FrameRect> kDisplay = {{470, 0, 170, 90}, {0, 400, 640, 80}};
// The chase view's camera looks a little down: these rows are sky at every heading.
const FrameRect kSky = {0, 0, 640, 90};

class SavedFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(makeGameFolder(m_game.path())) << "vrax2 is not built";
        ASSERT_TRUE(writeSampleSettings(m_game.path()));
        ASSERT_TRUE(config_Open());
        config_SetDword("GameNLaps", 1);
        config_Close();
        // The race is a time attack that a script starts from the main menu.
        m_game.write("start.rec", timeAttackScript().bytes());
    }

    // Races until the frame of that number is saved, then closes the game.
    ::testing::AssertionResult raceUntilFrame(uint32_t last)
    {
        const std::string why = raceUntilSavedFrame(m_game.path(), "start.rec", last);
        return why.empty() ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << why;
    }

    SavedFrame frame(uint32_t number) const { return frameOf(m_game.path(), number); }
    static SavedFrame frameOf(const fs::path& folder, uint32_t number)
    {
        SavedFrame f;
        EXPECT_TRUE(readSavedFrame(savedFrameName(folder, number), &f)) << number;
        return f;
    }

    // The race at the sample settings, from its loading bar to kLastFrame:
    // raced once for the checks that read it.
    struct Run {
        TempDir config, game;
        std::string why;
    };
    static const Run& daylightRun()
    {
        if (!s_daylight) {
            s_daylight = std::make_unique<Run>();
            ScopedEnv configHome("XDG_CONFIG_HOME", s_daylight->config.str().c_str());
            ScopedEnv fixedFrames("VRAX2_FIXED_FRAME_MS", "600");
            ScopedEnv computerDrives("VRAX2_COMPUTER_DRIVES_HUMAN", "1");
            const fs::path game = s_daylight->game.path();
            if (!makeGameFolder(game) || !writeSampleSettings(game) || !config_Open()) {
                s_daylight->why = "no game folder (is vrax2 built?)";
                return *s_daylight;
            }
            config_SetDword("GameNLaps", 1);
            config_Close();
            s_daylight->game.write("start.rec", timeAttackScript().bytes());
            s_daylight->why = raceUntilSavedFrame(game, "start.rec", kLastFrame);
        }
        return *s_daylight;
    }
    static void TearDownTestSuite() { s_daylight.reset(); }
    static std::unique_ptr<Run> s_daylight;

    TempDir m_config;
    ScopedEnv m_configHome{"XDG_CONFIG_HOME", m_config.str().c_str()};
    ScopedEnv m_fixedFrames{"VRAX2_FIXED_FRAME_MS", "600"};
    ScopedEnv m_computerDrives{"VRAX2_COMPUTER_DRIVES_HUMAN", "1"};
    TempDir m_game;
};
std::unique_ptr<SavedFrames::Run> SavedFrames::s_daylight;

// One daylight sky whatever way the chase camera looks round the oval and
// from one frame to the next, and no large flat polygon over the scene.
TEST_F(SavedFrames, TheSkyIsTheSameDaylightAtEveryHeadingAndNoLargeFlatPolygonAppears)
{
    const Run& run = daylightRun();
    ASSERT_EQ(run.why, "");
    const auto frame = [&](uint32_t n) { return frameOf(run.game.path(), n); };
    const SavedFrame first = frame(kCountdownFrames);
    ASSERT_EQ(first.width, 640u);
    EXPECT_TRUE(daylightSky(first, kSky, kDisplay));
    for (uint32_t look = 1; look < 4; ++look) {
        const SavedFrame other = frame(kCountdownFrames + look * kHeadingStep);
        EXPECT_TRUE(daylightSky(other, kSky, kDisplay)) << look;
        EXPECT_TRUE(skiesAgree(first, other, kSky, 30.0f, kDisplay)) << look;
    }
    EXPECT_TRUE(skiesAgree(frame(kLastFrame - 1), frame(kLastFrame), kSky, 16.0f, kDisplay));
    for (uint32_t n = kCountdownFrames; n <= kLastFrame; ++n)
        EXPECT_TRUE(noLargeFlatPolygon(frame(n), 0.25f, kDisplay)) << n;
}

// While the race loads, the bar along the bottom (rows 472 to 479, under
// the imprint's text) fills to each step's share of the width, its grey
// going from dark at the left edge to light at its right end.
TEST_F(SavedFrames, TheLoadingBarFillsStepByStepBeforeTheRace)
{
    const Run& run = daylightRun();
    ASSERT_EQ(run.why, "");
    constexpr uint32_t kRow = 478;
    for (uint32_t n = 0; n < kLoadingFrames; ++n) {
        const SavedFrame f = frameOf(run.game.path(), n);
        ASSERT_EQ(f.width, 640u);
        const uint32_t end = uint32_t(kLoadingSteps[n] * 640.0f);
        for (uint32_t x : {2u, end / 4, end / 2, end * 3 / 4, end - 2}) {
            const uint32_t c = f.at(x, kRow), r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
            const float expected = 48.0f + 128.0f * float(x) / float(end);
            // A 16-bit screen keeps green a bit finer than red and blue.
            for (uint32_t channel : {r, g, b})
                EXPECT_NEAR(float(channel), expected, 12.0f) << "frame " << n << " x " << x << ": " << std::hex << c;
        }
    }
}

// The band over the chase view's car: hills, grass and road, never red.
const FrameRect kOverTheCar = {0, 180, 640, 80};

// The share of the area's pixels that a red or orange light tints: red
// well above green and blue.
float redTintedShare(const SavedFrame& frame, const FrameRect& area)
{
    uint32_t tinted = 0;
    for (uint32_t y = area.y; y < area.y + area.height; ++y)
        for (uint32_t x = area.x; x < area.x + area.width; ++x) {
            const uint32_t c = frame.at(x, y), r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
            tinted += r > g + 30 && r > b + 30 ? 1u : 0u;
        }
    return float(tinted) / float(area.width * area.height);
}

// In the rain the race is seen through grey streaks: no large coloured
// wash lies over the scene. The frames stay under the build folder
// (saved_frames_rain/) for people to look at.
TEST_F(SavedFrames, RainFallsAsGreyStreaksWithNoColouredWashOverTheScene)
{
    ASSERT_TRUE(config_Open());
    config_SetString("GameAtmosphere", "Rain");
    config_Close();
    ASSERT_TRUE(raceUntilFrame(kLastFrame));
    const fs::path kept = buildOutputFolder("saved_frames_rain");
    std::error_code ec;
    fs::remove_all(kept, ec);
    fs::create_directories(kept, ec);
    for (uint32_t n = kCountdownFrames; n <= kLastFrame; ++n) {
        fs::copy_file(savedFrameName(m_game.path(), n), savedFrameName(kept, n), ec);
        EXPECT_LT(redTintedShare(frame(n), kOverTheCar), 0.002f) << n;
    }
}

// The checks themselves, on frames made here: a white wall of sky and a
// black night are no daylight, skies a little apart agree and far apart do
// not, and one flat quarter of the frame is found where noise is not.
TEST(FrameChecks, TellDaylightAgreementAndFlatRegions)
{
    SavedFrame sky{8, 8, std::vector<uint32_t>(64, 0x6E96D2)};
    const FrameRect all{0, 0, 8, 8};
    EXPECT_TRUE(daylightSky(sky, all));
    SavedFrame wall = sky, night = sky, near = sky;
    std::fill(wall.pixels.begin(), wall.pixels.end(), 0xF8F8F8u);
    std::fill(night.pixels.begin(), night.pixels.end(), 0u);
    std::fill(near.pixels.begin(), near.pixels.end(), 0x7A9CD8u);
    EXPECT_FALSE(daylightSky(wall, all));
    EXPECT_FALSE(daylightSky(night, all));
    EXPECT_TRUE(skiesAgree(sky, near, all, 16.0f));
    EXPECT_FALSE(skiesAgree(sky, wall, all, 16.0f));
    // A mask keeps a white display picture out of the mean.
    wall.pixels.assign(64, 0x6E96D2u);
    for (uint32_t i = 0; i < 8; ++i)
        wall.pixels[i] = 0xFFFFFF;
    EXPECT_FALSE(skiesAgree(sky, wall, all, 4.0f));
    EXPECT_TRUE(skiesAgree(sky, wall, all, 4.0f, {{0, 0, 8, 1}}));

    SavedFrame noise{16, 16, std::vector<uint32_t>(256)};
    for (uint32_t i = 0; i < 256; ++i)
        noise.pixels[i] = (i * 2654435761u) >> 8 & 0xFFFFFF;
    EXPECT_LT(largestFlatShare(noise), 0.02f);
    EXPECT_TRUE(noLargeFlatPolygon(noise, 0.25f));
    for (uint32_t y = 4; y < 12; ++y)
        for (uint32_t x = 2; x < 12; ++x)
            noise.pixels[y * 16 + x] = 0xB85848; // 80 of 256 pixels
    uint32_t colour = 0;
    EXPECT_FLOAT_EQ(largestFlatShare(noise, {}, &colour), 80.0f / 256.0f);
    EXPECT_EQ(colour, 0xB85848u);
    EXPECT_FALSE(noLargeFlatPolygon(noise, 0.25f));
    EXPECT_TRUE(noLargeFlatPolygon(noise, 0.25f, {{2, 4, 4, 8}}));
}

} // namespace

namespace {

// The view distance reaches the picture: the same race seen from the chase
// view with the shortest view distance and with the longest, the far one
// drawing the distant track and scenery that the near one cuts off, while
// the frames otherwise agree (the sky, the display).
TEST_F(SavedFrames, TheViewDistanceSettingReachesTheFarPlane)
{
    const uint32_t shown = kCountdownFrames + 2;
    auto raceWith = [&](uint32_t percent, SavedFrame* out) {
        for (const auto& entry : fs::directory_iterator(m_game.path()))
            if (entry.path().extension() == ".tga")
                fs::remove(entry.path());
        ASSERT_TRUE(config_Open());
        config_SetDword("GfxViewdistance", percent);
        config_Close();
        ASSERT_TRUE(raceUntilFrame(shown));
        *out = frame(shown);
    };
    SavedFrame nearView, farView;
    raceWith(50, &nearView);
    raceWith(250, &farView);
    ASSERT_EQ(nearView.width, 640u);
    ASSERT_EQ(farView.width, 640u);
    // The rows under the sky and above the display's bottom.
    uint32_t differing = 0, counted = 0;
    for (uint32_t y = kSky.y + kSky.height; y < 400; ++y)
        for (uint32_t x = 0; x < 640; ++x, ++counted)
            differing += nearView.at(x, y) != farView.at(x, y) ? 1 : 0;
    EXPECT_GT(differing, counted / 50) << "the far plane left the picture as it was";
    EXPECT_TRUE(skiesAgree(nearView, farView, kSky, 16.0f, kDisplay));
}

} // namespace
