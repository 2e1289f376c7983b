// The sample renderer, run as a program on the sample folder; sox reads
// what it wrote: length, the level of each side and the tone.
#include "support/run_program.h"
#include "support/sample_folder_suite.h"
#include "support/sound_render.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr uint32_t kRate = 22050;

class SndRender : public SampleFolderSuite {
protected:
    static int render(std::vector<std::string> args)
    {
        std::vector<std::string> argv = {VRAX_BIN_DIR "/sndrender", game(), (dir() / "out.wav").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return runProgram(argv);
    }
};

TEST_F(SndRender, WritesWhatTheDriverPlayed)
{
    if (!programAvailable("sox"))
        GTEST_SKIP() << "sox is not installed";
    const double kMinus10Db = std::pow(10.0, -0.5);
    struct Case {
        std::vector<std::string> args;
        double seconds, left, right; // peak levels
        double hz;                   // the tone on the louder side, 0 for silence
    } cases[] = {
        {{"--driver", "Direct Sound", "--sample", "10", "--pan", "1", "--seconds", "0.5"}, 0.5, 0, 0.5, 100},
        {{"--driver", "Direct Sound", "--sample", "10", "--pan", "-0.5"}, 1, 0.5, 0.5 * kMinus10Db, 100},
        {{"--driver", "Direct Sound", "--sample", "150", "--position", "0,0,20"},
         1,
         0.5 * kMinus10Db,
         0.5 * kMinus10Db,
         800},
        {{"--driver", "Direct Sound", "--sample", "231", "--seconds", "0.3"}, 0.3, 0.5, 0.5, 1205},
        {{"--driver", "Direct Sound", "--sample", "300", "--seconds", "0.25"}, 0.25, 0.5, 0.5, 3100},
        {{"--driver", "No Sound", "--sample", "10", "--seconds", "0.2"}, 0.2, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const std::string what = ::testing::PrintToString(c.args);
        ASSERT_EQ(render(c.args), 0) << what;
        SoxHeard heard;
        ASSERT_TRUE(sox_Read((dir() / "out.wav").string(), (dir() / "out.dat").string(), &heard)) << what;
        EXPECT_EQ(heard.rate, kRate) << what;
        EXPECT_EQ(heard.channels, 2u) << what;
        EXPECT_EQ(heard.mix.left.size(), size_t(std::lround(c.seconds * kRate))) << what;
        // Speech went through ADPCM, which overshoots a fast tone a little.
        const double tolerance = c.hz > 3000 ? 0.07 : 2e-3;
        EXPECT_NEAR(heard.mix.peakLeft(), c.left, tolerance) << what;
        EXPECT_NEAR(heard.mix.peakRight(), c.right, tolerance) << what;
        if (c.left == 0) {
            EXPECT_EQ(heard.mix.peakLeft(), 0.0) << what;
        }
        if (c.hz > 0) {
            // The tone lasts 0.2 s from the start.
            StereoMix start;
            start.left.assign(heard.mix.left.begin(), heard.mix.left.begin() + kRate / 5);
            start.right.assign(heard.mix.right.begin(), heard.mix.right.begin() + kRate / 5);
            EXPECT_NEAR(start.toneHz(c.right > c.left, kRate), c.hz, c.hz * 0.01) << what;
            EXPECT_EQ(heard.mix.peakRight(kRate / 5 + 64), 0.0) << what << ": silent after the sample";
        }
    }
}

TEST_F(SndRender, RefusesWhatItCannotRender)
{
    EXPECT_EQ(render({"--driver", "Aureal 3D 2.0", "--sample", "10"}), 1);
    EXPECT_EQ(render({"--driver", "Direct Sound", "--sample", "131"}), 1) << "a sample without a file";
    EXPECT_EQ(render({"--driver", "Direct Sound", "--sample", "1501"}), 2);
    EXPECT_EQ(render({"--driver", "Direct Sound"}), 2);
    EXPECT_EQ(render({"--sample", "10", "--driver"}), 2);
    EXPECT_EQ(render({"--driver", "Direct Sound", "--sample", "10", "--position", "1,2"}), 2);
    EXPECT_EQ(runProgram({VRAX_BIN_DIR "/sndrender", (dir() / "nothing").string(), (dir() / "x.wav").string(),
                          "--driver", "No Sound", "--sample", "10"}),
              1);
}

} // namespace
