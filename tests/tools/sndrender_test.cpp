// The sample renderer, run as a program on the sample folder; sox reads
// what it wrote: length, the level of each side and the tone.
#include "sound/cd_audio_sample.h"
#include "support/run_program.h"
#include "support/sample_folder_suite.h"
#include "support/sound_render.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

// The rate every render through a driver is expected to have; music renders have 44100 instead. At
// this rate the 0.2 s sample fills frames 0 to 4409.
constexpr uint32_t kRenderRate = 22050;

class SndRender : public SampleFolderSuite {
protected:
    // Runs the tool on the sample folder with the given options after the two paths and returns
    // its exit status. Each call writes the same out.wav, so a test reads its result before it
    // renders again.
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
    // As an amplitude, 10 dB down is 10^(-10/20), about 0.316, so a peak of 0.5 becomes about
    // 0.158.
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
    // A case without --seconds expects one second of sound, 22050 frames.
    for (const Case& c : cases) {
        const std::string what = ::testing::PrintToString(c.args);
        ASSERT_EQ(render(c.args), 0) << what;
        SoxHeard heard;
        ASSERT_TRUE(sox_Read((dir() / "out.wav").string(), (dir() / "out.dat").string(), &heard)) << what;
        EXPECT_EQ(heard.rate, kRenderRate) << what;
        EXPECT_EQ(heard.channels, 2u) << what;
        // A half frame rounds up: 0.25 s is 5512.5 frames and must give 5513.
        EXPECT_EQ(heard.mix.left.size(), size_t(std::lround(c.seconds * kRenderRate))) << what;
        // Speech went through ADPCM, which overshoots a fast tone a little.
        const double tolerance = c.hz > 3000 ? 0.07 : 2e-3;
        EXPECT_NEAR(heard.mix.peakLeft(), c.left, tolerance) << what;
        EXPECT_NEAR(heard.mix.peakRight(), c.right, tolerance) << what;
        // The tolerance would let a faint leak through, so a left side that should be silent is
        // held to exactly zero.
        if (c.left == 0) {
            EXPECT_EQ(heard.mix.peakLeft(), 0.0) << what;
        }
        if (c.hz > 0) {
            // The tone lasts 0.2 s from the start.
            StereoMix start;
            // Only these 4410 frames go into the pitch measurement, which keeps the silence after
            // them out of it. A case with a tone must therefore render at least 0.2 s, or the end
            // iterator would pass the end of the data.
            start.left.assign(heard.mix.left.begin(), heard.mix.left.begin() + kRenderRate / 5);
            start.right.assign(heard.mix.right.begin(), heard.mix.right.begin() + kRenderRate / 5);
            // The flag is true only for the case panned fully right, whose left side has no tone
            // to measure; equal sides are measured on the left.
            EXPECT_NEAR(start.toneHz(c.right > c.left, kRenderRate), c.hz, c.hz * 0.01) << what;
            // A margin of 64 frames, about 3 ms, follows the sample's end. The shortest case with
            // a tone, 5513 frames, still leaves 1039 to check from frame 4474.
            EXPECT_EQ(heard.mix.peakRight(kRenderRate / 5 + 64), 0.0) << what << ": silent after the sample";
        }
    }
}

// The comparison covers the whole list in order, so a missing, extra or moved driver fails it.
// Listing needs no game folder or output path, hence the direct run instead of render().
TEST_F(SndRender, ListsTheDriversItFinds)
{
    const std::string listed = (dir() / "list.txt").string();
    ASSERT_EQ(runProgram({VRAX_BIN_DIR "/sndrender", "--list"}, listed), 0);
    std::ifstream in(listed);
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);)
        names.push_back(line);
    // The loopback output has 3-D voices, a reverb and head filtering at 44.1 kHz.
    EXPECT_EQ(names, (std::vector<std::string>{"Direct Sound", "Direct Sound 3D", "Aureal 3D 1.2", "Aureal 3D 2.0",
                                               "Creative Labs EAX", "No Sound"}));
}

// A tail needs both a driver with a reverb and an engine level above zero; the second and third
// cases each take one of the two away.
TEST_F(SndRender, TheReverbRingsOnAfterTheSampleWithTheEngineLevel)
{
    if (!programAvailable("sox"))
        GTEST_SKIP() << "sox is not installed";
    struct Case {
        const char* driver;
        const char* level;
        bool tail;
    } cases[] = {
        {"Creative Labs EAX", "0.8", true},
        {"Creative Labs EAX", "0", false},
        {"Direct Sound 3D", "0.8", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.driver) + " " + c.level);
        ASSERT_EQ(render({"--driver", c.driver, "--sample", "10", "--engine-level", c.level}), 0);
        SoxHeard heard;
        ASSERT_TRUE(sox_Read((dir() / "out.wav").string(), (dir() / "out.dat").string(), &heard));
        // Without this, a render that came out wholly silent would pass the cases that expect no
        // tail.
        EXPECT_GT(heard.mix.peakLeft(0, heard.rate / 5), 0.1) << "the sample itself";
        // The sample lasts 0.2 s; from 0.3 s on only a reverb is heard.
        const double after = heard.mix.peakLeft(size_t(heard.rate) * 3 / 10);
        if (c.tail) {
            EXPECT_GT(after, 0.002);
        } else {
            EXPECT_EQ(after, 0.0);
        }
    }
}

TEST_F(SndRender, PlaysAMusicTrackOfTheFolder)
{
    if (!programAvailable("sox"))
        GTEST_SKIP() << "sox is not installed";
    ASSERT_EQ(render({"--music", "2", "--seconds", "0.5"}), 0);
    SoxHeard heard;
    ASSERT_TRUE(sox_Read((dir() / "out.wav").string(), (dir() / "out.dat").string(), &heard));
    EXPECT_EQ(heard.rate, 44100u);
    // This is a frame count, half a second at 44100 frames a second, and equals kRenderRate only
    // by coincidence.
    EXPECT_EQ(heard.mix.left.size(), 22050u);
    EXPECT_NEAR(heard.mix.peakLeft(), CD_SAMPLE_LEVEL, 2e-3);
    EXPECT_NEAR(heard.mix.peakRight(), CD_SAMPLE_LEVEL, 2e-3);
    EXPECT_NEAR(heard.mix.toneHz(false, heard.rate), 440, 4);
    EXPECT_EQ(render({"--music", "9"}), 1) << "no such track";
    // Music and a driver are not taken together: that is status 2, a refused command line, while
    // the missing track above is status 1.
    EXPECT_EQ(render({"--music", "2", "--driver", "No Sound"}), 2);
}

// Status 1 answers a well-formed request that can't be met, such as an unknown driver or a sample
// with no file. Status 2 answers arguments that are wrong in themselves: a sample number out of
// range, no sample at all, an option without its value, or a position of two coordinates.
TEST_F(SndRender, RefusesWhatItCannotRender)
{
    EXPECT_EQ(render({"--driver", "Sound Blaster", "--sample", "10"}), 1) << "no driver of that name";
    EXPECT_EQ(render({"--driver", "Direct Sound", "--sample", "131"}), 1) << "a sample without a file";
    EXPECT_EQ(render({"--driver", "Direct Sound", "--sample", "1501"}), 2);
    EXPECT_EQ(render({"--driver", "Direct Sound"}), 2);
    EXPECT_EQ(render({"--sample", "10", "--driver"}), 2);
    EXPECT_EQ(render({"--driver", "Direct Sound", "--sample", "10", "--position", "1,2"}), 2);
    // render() would put in the sample folder, so this run is spelled out to name a folder that
    // holds no game. Even the silent driver fails without one.
    EXPECT_EQ(runProgram({VRAX_BIN_DIR "/sndrender", (dir() / "nothing").string(), (dir() / "x.wav").string(),
                          "--driver", "No Sound", "--sample", "10"}),
              1);
}

} // namespace
