// menushot's Multi screen: the sample multiplayer screen run as the game
// runs it, its pages traced with their frames, Down and select from the
// centre skipping one, and the pictures of the score and set-up pages.
#include "foundation/memory.h"
#include "support/file_wait.h"
#include "support/run_program.h"
#include "support/sample_folder_suite.h"
#include "support/scoped_env.h"
#include "support/tga_picture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

class MenuShotMulti : public SampleFolderSuite {
protected:
    // The frame of each "page NAME FRAME" and "done FRAME" line.
    static std::map<std::string, long> pageFrames(const std::string& trace)
    {
        std::ifstream in(trace);
        std::map<std::string, long> frames;
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string kind, name;
            long frame = -1;
            words >> kind;
            if (kind == "page")
                words >> name >> frame;
            else if (kind == "done")
                words >> frame, name = "done";
            else
                continue;
            frames[name] = frame;
        }
        return frames;
    }
};

// All four pages, Down and select from the centre at 1 s: the score page
// ends there, each later page runs its 15 s (1500 frames of 10 ms).
TEST_F(MenuShotMulti, AllFourPagesRunInOrderAndShowSkipsOne)
{
    const std::string script = (dir() / "skip.txt").string();
    std::ofstream(script) << "wait 1\nmove 320 240\nkey 7\npress\nrelease\nwait 60\n";
    const std::string shot = (dir() / "skip.tga").string(), trace = (dir() / "skip.trace").string();
    ASSERT_EQ(runProgram({VRAX_BIN_DIR "/menushot", game(), "Multi", shot, "--pages", "30", "--events", script,
                          "--trace"},
                         trace),
              0);
    const std::map<std::string, long> frames = pageFrames(trace);
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames.at("score"), 0);
    EXPECT_NEAR(double(frames.at("track")), 100.0, 1.0);
    EXPECT_NEAR(double(frames.at("car") - frames.at("track")), 1500.0, 2.0);
    EXPECT_NEAR(double(frames.at("setup") - frames.at("car")), 1500.0, 2.0);
    EXPECT_NEAR(double(frames.at("done") - frames.at("setup")), 1500.0, 2.0);
}

// The score page draws a row per driver (the local one in the chosen
// yellow) and no set-up slider; the set-up page the sliders and no row.
TEST_F(MenuShotMulti, TheScoreAndSetupPagesDrawTheirOwnControlsOnly)
{
    MemoryScope scope;
    // The pages move by the time a frame advances: frames of 100 ms end in
    // the pictures frames of 10 ms do, in a tenth of the drawing.
    ScopedEnv frameTime("VRAX2_FIXED_FRAME_MS", "100");
    const std::string score = (dir() / "score.tga").string(), setup = (dir() / "setup.tga").string();
    ASSERT_EQ(runProgram({VRAX_BIN_DIR "/menushot", game(), "Multi", score, "--pages", "16", "--drivers", "3"}), 0);
    ASSERT_EQ(runProgram({VRAX_BIN_DIR "/menushot", game(), "Multi", setup, "--pages", "8", "--drivers", "3"}), 0);
    TgaPicture scorePicture(readBytes(score)), setupPicture(readBytes(setup));
    ASSERT_NE(scorePicture.image(), nullptr);
    ASSERT_NE(setupPicture.image(), nullptr);
    auto count = [](const TgaPicture& picture, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, auto test) {
        int n = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                n += test(picture.pixel(x, y));
        return n;
    };
    auto white = [](const ImagePixel& p) { return p.r > 230 && p.g > 230 && p.b > 230; };
    auto yellow = [](const ImagePixel& p) { return p.r > 150 && p.g > 150 && p.b < 60; };
    // Rows 1 and 3 white, row 2 (this machine's player) yellow, nothing
    // below the third row.
    EXPECT_GT(count(scorePicture, 90, 60, 310, 78, white), 20);
    EXPECT_GT(count(scorePicture, 90, 78, 310, 96, yellow), 20);
    EXPECT_EQ(count(scorePicture, 90, 78, 310, 96, white), 0);
    EXPECT_GT(count(scorePicture, 90, 96, 310, 114, white), 20);
    EXPECT_EQ(count(scorePicture, 40, 120, 300, 400, white), 0); // the pointer lies at the centre
    EXPECT_EQ(count(setupPicture, 90, 60, 310, 114, yellow), 0);
    // The sliders' value labels on the set-up page only.
    EXPECT_GT(count(setupPicture, 140, 20, 300, 230, white), 50);
    EXPECT_EQ(count(scorePicture, 140, 120, 300, 230, white), 0);
}

} // namespace
