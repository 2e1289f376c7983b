// Name tags as a player sees them: the real vrax2, headless, races a
// ZID single-race heat against computer cars twice on a fixed frame time,
// tags on and off, the computer at the player's keys, and saves its frames;
// the frames of the two runs differ only by the tags over the cars ahead,
// which lighten what they cover.
// The frames stay under the build folder (name_tags_run/on, off).
#include "shell/config.h"
#include "support/frame_checks.h"
#include "support/game_run_fixture.h"
#include "support/input_recording.h"
#include "support/kept_folder.h"
#include "support/scoped_env.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

enum : unsigned {
    TAGS_ZID_RACE = 2,
    TAGS_ZID_CLASS = 7,
    TAGS_SCREEN_FRAMES = 20,
    TAGS_LAST_FRAME = 70, // well into the race's first seconds
};

fs::path tagsFrameName(const fs::path& folder, unsigned number)
{
    char name[32];
    std::snprintf(name, sizeof name, "f%04u.tga", number);
    return folder / name;
}

class NameTagsRun : public GameFolderTest {
protected:
    // Races with the tags on or off until TAGS_LAST_FRAME + 1 is saved.
    // With `pausePolls`, Escape that many polls into the race opens the
    // pause menu, which holds the race; frames are saved up to `last`.
    ::testing::AssertionResult race(bool tags, const fs::path& frames, int pausePolls = 0,
                                    unsigned last = TAGS_LAST_FRAME)
    {
        if (!config_Open())
            return ::testing::AssertionFailure() << "no settings";
        config_SetDword("GameNLaps", 1);
        config_SetDword("GameNOpponents", 5);
        config_SetDword("GfxNameTags", tags ? 1 : 0);
        config_Close();
        InputScript s;
        s.idle(5);
        // The class button says what it changed: Enter takes the message's OK.
        pressFunction(s, TAGS_ZID_CLASS).idle(TAGS_SCREEN_FRAMES).press(SCRIPT_KEY_ENTER).idle(TAGS_SCREEN_FRAMES);
        pressFunction(s, TAGS_ZID_RACE).idle(TAGS_SCREEN_FRAMES);
        pressIngame(s, "Race");
        if (pausePolls)
            s.idle(pausePolls).press(SCRIPT_KEY_ESCAPE).idle(200);
        m_game.write("heat.rec", s.bytes());
        fs::remove_all(frames);
        fs::create_directories(frames);
        GameProcess game;
        if (!game.start(m_game.path(),
                        {"-nointro", "-script", "heat.rec", "-saveframes", tagsFrameName(frames, 0).string()}))
            return ::testing::AssertionFailure() << "vrax2 did not start";
        const fs::path after = tagsFrameName(frames, last + 1);
        std::error_code ec;
        const bool saved = game.waitUntil(frames, [&] { return fs::exists(after, ec); }, kGameGuardMs);
        game.signal(SIGTERM);
        game.wait(kGameGuardMs);
        if (!saved)
            return ::testing::AssertionFailure()
                   << "frame " << last + 1 << " not saved: " << readText(m_game / "stdout.txt");
        return ::testing::AssertionSuccess();
    }

    ScopedEnv m_fixedFrames{"VRAX2_FIXED_FRAME_MS", "200"};
    ScopedEnv m_computerDrives{"VRAX2_COMPUTER_DRIVES_HUMAN", "1"};
};

TEST_F(NameTagsRun, TagsStandOverTheCarsAheadAndNothingElseChanges)
{
    const fs::path on = buildOutputFolder("name_tags_run") / "on", off = buildOutputFolder("name_tags_run") / "off";
    ASSERT_TRUE(race(true, on));
    ASSERT_TRUE(race(false, off));
    unsigned framesWithTags = 0;
    for (unsigned n = 0; n <= TAGS_LAST_FRAME; ++n) {
        SavedFrame a, b;
        ASSERT_TRUE(readSavedFrame(tagsFrameName(on, n), &a)) << n;
        ASSERT_TRUE(readSavedFrame(tagsFrameName(off, n), &b)) << n;
        ASSERT_EQ(a.pixels.size(), b.pixels.size());
        auto sum = [](uint32_t c) { return (c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF); };
        unsigned changed = 0, lighter = 0;
        for (size_t i = 0; i < a.pixels.size(); ++i)
            if (a.pixels[i] != b.pixels[i]) {
                ++changed;
                lighter += sum(a.pixels[i]) > sum(b.pixels[i]) ? 1 : 0;
            }
        // A tag is white text (dimmed with the picture while the race fades
        // in): what it changes it lightens.
        if (changed > 40) {
            ++framesWithTags;
            EXPECT_GT(lighter * 10, changed * 9) << "frame " << n;
        }
    }
    EXPECT_GT(framesWithTags, 5u);
    // The speed and the gear, small white glyphs at the lower right, stand
    // on a dark plate whatever the road behind: light glyph pixels on a
    // near-black ground (the frame is still fading in, the glyphs grey).
    SavedFrame hud;
    ASSERT_TRUE(readSavedFrame(tagsFrameName(on, TAGS_LAST_FRAME), &hud));
    const FrameRect plate = {510, 428, 112, 38};
    unsigned dark = 0, light = 0;
    for (uint32_t y = plate.y; y < plate.y + plate.height; ++y)
        for (uint32_t x = plate.x; x < plate.x + plate.width; ++x) {
            const uint32_t c = hud.at(x, y);
            const uint32_t sum = (c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF);
            dark += sum < 3 * 45 ? 1 : 0;
            light += sum > 3 * 120 ? 1 : 0;
        }
    EXPECT_GT(dark * 10, plate.width * plate.height * 7) << "the plate behind the speed and gear";
    EXPECT_GT(light, 20u) << "the speed and gear glyphs";
}


// The pause menu over the race covers the tags as it covers the cars: with
// the menu up, its opaque panel is the same with the tags on and off, while
// the tags still stand over the cars round it.
TEST_F(NameTagsRun, ThePauseMenuCoversTheTags)
{
    enum : unsigned { PAUSED_FRAME = 95 };
    constexpr int kPausePolls = 150; // into the countdown, where the field stands round the player
    const FrameRect panel = {200, 90, 240, 200}; // the pause menu's panel
    const fs::path on = buildOutputFolder("name_tags_run") / "paused_on";
    const fs::path off = buildOutputFolder("name_tags_run") / "paused_off";
    ASSERT_TRUE(race(true, on, kPausePolls, PAUSED_FRAME));
    ASSERT_TRUE(race(false, off, kPausePolls, PAUSED_FRAME));
    SavedFrame a, b;
    ASSERT_TRUE(readSavedFrame(tagsFrameName(on, PAUSED_FRAME), &a));
    ASSERT_TRUE(readSavedFrame(tagsFrameName(off, PAUSED_FRAME), &b));
    ASSERT_EQ(a.pixels.size(), b.pixels.size());
    unsigned black = 0, inside = 0, outside = 0;
    for (uint32_t y = 0; y < a.height; ++y)
        for (uint32_t x = 0; x < a.width; ++x) {
            const bool under = panel.holds(x, y);
            black += under && a.at(x, y) == 0 ? 1 : 0;
            if (a.at(x, y) != b.at(x, y))
                ++(under ? inside : outside);
        }
    ASSERT_GT(black * 2, panel.width * panel.height) << "the pause menu is up";
    EXPECT_GT(outside, 40u) << "the tags stand beside the menu";
    EXPECT_EQ(inside, 0u) << "pixels of the menu's panel a tag changed";
}

} // namespace
