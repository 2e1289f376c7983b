// The car-sound sweep, run as a program on the sample folder: the layers'
// values it prints, and (read by sox) the tone of the engine it played.
#include "support/run_program.h"
#include "support/sample_folder_suite.h"
#include "support/sound_render.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// Samples per second the tone test expects in the WAV. It turns seconds into sample positions with
// it, so two steps of one second are 2 * 22050 = 44100 samples.
constexpr uint32_t kRate = 22050;

// The sweep's CSV in memory. Cell i of a row belongs to columns[i]; the rpm cell stays in the row
// as well as being its key, so the two indexes line up.
struct Table {
    std::vector<std::string> columns;
    std::map<int, std::vector<double>> rows; // by engine speed
    double at(int rpm, const std::string& column) const
    {
        // An unknown column ends in NAN, which fails any EXPECT_NEAR, while a speed the sweep did
        // not print throws from rows.at.
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i] == column)
                return rows.at(rpm).at(i);
        return NAN;
    }
};

// Takes the first non-empty line as the header and the others as numbers. A file that cannot be
// opened gives an empty table, which the caller's check on the column count catches.
Table readCsv(const std::string& path)
{
    Table t;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream cells(line);
        std::string cell;
        std::vector<std::string> row;
        while (std::getline(cells, cell, ','))
            row.push_back(cell);
        if (t.columns.empty()) {
            t.columns = row;
            continue;
        }
        std::vector<double> values;
        for (const std::string& c : row)
            values.push_back(std::stod(c));
        // The speed is cut to a whole number for the key, so a test can ask for 6000 however the
        // cell was written. A speed printed twice keeps its last row.
        t.rows[int(values.at(0))] = values;
    }
    return t;
}

class CarSweep : public SampleFolderSuite {
protected:
    // Runs carsweep on the sample folder and returns its exit status. The folder goes first and
    // the test's own arguments follow; a name in out puts the printed table in the suite's folder.
    static int sweep(std::vector<std::string> args, const std::string& out = "")
    {
        std::vector<std::string> argv = {VRAX_BIN_DIR "/carsweep", game()};
        argv.insert(argv.end(), args.begin(), args.end());
        return runProgram(argv, out.empty() ? "" : (dir() / out).string());
    }
};

TEST_F(CarSweep, PrintsEachLayersVolumeAndPitchPerEngineSpeed)
{
    // The expected pitches fit 0.5 + rpm / 8000, held at 1.5 from 8000: 6000 gives 0.5 + 0.75 =
    // 1.25, and 9000 stays at 1.5. For the volume, 4000 is halfway from 0.6 to 1.0, so 0.8, times
    // the layer's 0.5 is 0.4.
    const struct {
        std::vector<std::string> args;
        int rpm;
        const char* column;
        double value, tolerance;
    } cases[] = {
        // The engine's pitch curve, with its random offset of at most 0.02.
        {{"--car", "1", "--rpm", "3000:9000:3000"}, 6000, "ENGINE.pitch", 1.25, 0.0201},
        {{"--car", "1", "--rpm", "3000:9000:3000"}, 9000, "ENGINE.pitch", 1.5, 0.0201},
        {{"--car", "1", "--rpm", "3000:9000:3000", "--view", "incar"}, 6000, "ENGINE.pitch", 1.25, 0.0201},
        {{"--car", "2", "--rpm", "3000:9000:3000", "--driver", "No Sound"}, 9000, "ENGINE.pitch", 1.5, 0.0201},
        // Its volume curve (0.6 at rest, 1.0 from 8000) at full throttle, on
        // the layer's own 0.5.
        {{"--car", "1", "--rpm", "4000:8000:4000"}, 4000, "ENGINE.volume", 0.5 * 0.8, 1e-4},
        // Off the throttle the engine layer is silent and the other one sounds.
        {{"--car", "1", "--rpm", "4000:8000:4000", "--throttle", "0"}, 8000, "ENGINE.volume", 0, 0},
        {{"--car", "1", "--rpm", "4000:8000:4000", "--throttle", "0"}, 8000, "NOTHROTTLE.volume", 0.4, 1e-4},
        {{"--car", "1", "--rpm", "4000:8000:4000", "--throttle", "0"}, 8000, "NOTHROTTLE.pitch", 1.3, 1e-4},
    };
    for (const auto& c : cases) {
        const std::string what = ::testing::PrintToString(c.args);
        // Each case overwrites the same sweep.csv, so the table is read before the next run. A
        // failed run ends the test here, as the file could still hold the case before.
        ASSERT_EQ(sweep(c.args, "sweep.csv"), 0) << what;
        const Table t = readCsv((dir() / "sweep.csv").string());
        ASSERT_GE(t.columns.size(), 3u) << what;
        EXPECT_EQ(t.columns[0], "rpm");
        EXPECT_EQ(t.columns[1], "ENGINE.volume");
        EXPECT_EQ(t.columns.back(), "HANDBRAKE.pitch") << "eleven layers of the file, then the built ones";
        // The rpm column, then a volume and a pitch for each of 13 layers: 27 columns.
        EXPECT_EQ(t.columns.size(), 1u + 2u * 13u);
        EXPECT_NEAR(t.at(c.rpm, c.column), c.value, c.tolerance) << what << " " << c.column;
    }
}

TEST_F(CarSweep, TheEngineToneRisesWithTheEngineSpeed)
{
    if (!programAvailable("sox"))
        GTEST_SKIP() << "sox is not installed";
    const std::string wav = (dir() / "ramp.wav").string(), dat = (dir() / "ramp.dat").string();
    // The step of 7000 leaves just two speeds, 1000 and 8000, and only the engine layer is played,
    // so no other layer's tone can be measured in its place.
    ASSERT_EQ(sweep({"--car", "1", "--rpm", "1000:8000:7000", "--only", "ENGINE", "--wav", wav}), 0);
    SoxHeard heard;
    ASSERT_TRUE(sox_Read(wav, dat, &heard));
    const StereoMix& mix = heard.mix;
    ASSERT_EQ(mix.left.size(), 2u * kRate) << "two steps of one second";
    // Past the fade-in of each step: the sample's 55 Hz at the curve's pitch.
    StereoMix low, high;
    // Samples 11025 to 22050 are the second half of the first step, and 33075 to 44100 that of the
    // second. The length check above keeps these positions inside the recording.
    low.left.assign(mix.left.begin() + kRate / 2, mix.left.begin() + kRate);
    high.left.assign(mix.left.begin() + kRate * 3 / 2, mix.left.end());
    const double lowHz = low.toneHz(false, kRate), highHz = high.toneHz(false, kRate);
    // At 1000 rpm the pitch is 0.5 + 0.125 = 0.625, so 34.4 Hz; at 8000 it is 1.5, so 82.5 Hz. The
    // 0.03 leaves room for the pitch's random offset of up to 0.02 and for the measuring.
    EXPECT_NEAR(lowHz, 55.0 * 0.625, 55.0 * 0.03);
    EXPECT_NEAR(highHz, 55.0 * 1.5, 55.0 * 0.03);
    EXPECT_GT(low.peakLeft(), 0.05);
}

TEST_F(CarSweep, RefusesWhatItCannotSweep)
{
    // Status 2 answers arguments that make no sweep: no car, a range without its step, a falling
    // range, a step of zero, an unknown view. Status 1 answers well-formed ones that lead to no
    // sounds.
    EXPECT_EQ(sweep({"--rpm", "1000:2000:500"}), 2) << "no car";
    EXPECT_EQ(sweep({"--car", "1", "--rpm", "1000:2000"}), 2);
    EXPECT_EQ(sweep({"--car", "1", "--rpm", "2000:1000:500"}), 2);
    EXPECT_EQ(sweep({"--car", "1", "--rpm", "1000:2000:0"}), 2);
    EXPECT_EQ(sweep({"--car", "1", "--rpm", "1000:2000:500", "--view", "above"}), 2);
    EXPECT_EQ(sweep({"--car", "41", "--rpm", "1000:2000:500"}), 1) << "past the sample cars: no sounds";
    EXPECT_EQ(sweep({"--car", "1", "--rpm", "1000:2000:500", "--driver", "Sound Blaster"}), 1); // no such driver
}

} // namespace
