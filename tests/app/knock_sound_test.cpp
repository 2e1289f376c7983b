// A knock as a player hears it: the real vrax2 on the sample data, its sound
// on the loopback device (VRAX2_SOUND_CAPTURE), drives a time attack with the
// throttle held and the wheel straight until the car hits the track's wall,
// and once more with the car left on its slot. The capture's frame list
// says where the player's car took its knock (the physics' record, read as
// the sound layer read it); the knock's sample, a tone of its own in the
// sample folder, must sound from there in the first run and nowhere in the
// second. The runs stay under the build folder (knock_sound/).
#include "shell/config.h"
#include "sound/audio_game_detail.h"
#include "sound/audio_tree.h"
#include "sound/audio_tree_sample.h"
#include "sound/samples.h"
#include "sound/samples_sample.h"
#include "support/game_run.h"
#include "support/input_recording.h"
#include "support/run_program.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kKnockCountdownSteps = 960;
constexpr uint32_t kKnockStepsPerSecond = 160;
// Of the race before the close: the wall and the car ahead are hit some 6
// and 3 seconds into it, on every run (fixed frames, a script).
constexpr uint32_t kKnockRaceSeconds = 12;
constexpr int kThrottleFrames = 3000; // polls: past the close (the load takes hundreds)

// One frame of the capture's list.
struct CapturedFrame {
    uint32_t firstSample = 0;
    uint32_t phase = 0;
    float kmh = 0.0f;
    float knock = 0.0f; // N s, 0 none
    uint32_t knockType = 0, material = 0;
};

struct Capture {
    uint32_t rate = 0;
    std::vector<float> mono; // left and right summed, -2..2
    std::vector<CapturedFrame> frames;
};

bool readCapture(const fs::path& wav, Capture* out, std::string* why)
{
    const std::string image = readText(wav);
    SampleData data;
    if (!wave_Parse(image.data(), uint32_t(image.size()), wav.c_str(), &data) || data.format.channels != 2 ||
        data.format.bitsPerSample != 16) {
        *why = "no 16-bit stereo capture in " + wav.string();
        return false;
    }
    out->rate = data.format.samplesPerSec;
    for (uint32_t i = 0; i + 4 <= data.bytes; i += 4) {
        const auto side = [&](uint32_t at) { return float(int16_t(uint16_t(data.data[at] | data.data[at + 1] << 8))); };
        out->mono.push_back((side(i) + side(i + 2)) / 32767.0f);
    }
    std::istringstream lines(readText(fs::path(wav.string() + ".frames")));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        CapturedFrame f;
        uint32_t replay = 0;
        float rpm = 0.0f, fade = 0.0f;
        std::string picture;
        if (!(fields >> f.firstSample >> f.phase >> replay >> rpm >> f.kmh >> fade >> picture >> f.knock >>
              f.knockType >> f.material)) {
            *why = "a frame line without its knock: " + line;
            return false;
        }
        out->frames.push_back(f);
    }
    return !out->frames.empty() || (*why = "no frames beside " + wav.string(), false);
}

// A race the script starts from the main menu, against that many computer
// cars, on frames of 100 ms, closed some seconds into the race.
bool run(const fs::path& folder, const InputScript& script, uint32_t opponents, Capture* capture, std::string* why)
{
    const fs::path game = folder / "game", config = folder / "config";
    fs::remove_all(folder);
    fs::create_directories(config);
    ScopedEnv configHome("XDG_CONFIG_HOME", config.c_str());
    if (!makeGameFolder(game) || !writeSampleSettings(game) || !config_Open()) {
        *why = "no game folder (is vrax2 built?)";
        return false;
    }
    config_SetString("SoundDevice", "Direct Sound"); // whatever the sample settings choose
    config_SetDword("GameNLaps", 1);
    config_SetDword("GameNOpponents", opponents);
    config_Close();
    const std::vector<unsigned char> bytes = script.bytes();
    std::ofstream(game / "knock.rec", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    const fs::path hashes = folder / "race.hashes", wav = folder / "race.wav";
    ScopedEnv frameTime("VRAX2_FIXED_FRAME_MS", "100");
    ScopedEnv hashFile("VRAX2_STEP_HASHES", hashes.c_str());
    ScopedEnv captureFile("VRAX2_SOUND_CAPTURE", wav.c_str());
    GameProcess process;
    if (!process.start(game, {"-nointro", "-script", "knock.rec"})) {
        *why = "vrax2 did not start";
        return false;
    }
    const std::string last =
        "L r " + std::to_string(kKnockCountdownSteps + kKnockRaceSeconds * kKnockStepsPerSecond) + " ";
    if (!process.waitForText(hashes, last, kGameGuardMs)) {
        *why = "the race did not reach its close: " + readText(game / "stdout.txt");
        return false;
    }
    process.signal(SIGTERM);
    if (process.wait(kGameGuardMs) != 0) {
        *why = "vrax2 did not end cleanly: " + readText(game / "stdout.txt");
        return false;
    }
    return readCapture(wav, capture, why);
}

// The power of one frequency over a stretch of the capture (Hann window).
double tonePower(const Capture& c, size_t from, size_t count, double hz)
{
    constexpr double kTwoPi = 6.283185307179586;
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < count && from + i < c.mono.size(); ++i) {
        const double w = 0.5 - 0.5 * std::cos(kTwoPi * double(i) / double(count - 1));
        re += w * c.mono[from + i] * std::cos(kTwoPi * hz * double(i) / c.rate);
        im += w * c.mono[from + i] * std::sin(kTwoPi * hz * double(i) / c.rate);
    }
    return (re * re + im * im) / double(count * count);
}

// The tone of the knock sample the sample folder gives a material.
double knockHz(uint32_t material)
{
    const std::vector<uint8_t> file = audio_SampleMaterialsTree();
    AudioTree* tree = audio_TreeLoad(file.data(), uint32_t(file.size()), "materials");
    if (!tree)
        return 0.0;
    const std::string path = std::string("IMPULSE_") + audio_MaterialClass(material) + audio_MaterialName(material);
    const SoundInstance* node = audio_TreeFind(tree->nodes, path.c_str());
    const double hz = node && node->sampleId ? sample_ToneHz(node->sampleId + AUDIO_BASE_MATERIAL) : 0.0;
    audio_TreeFree(tree);
    return hz;
}

// The first race frame where the player's car took a knock its sound plays
// (an intensity above 0.2: 100 N s, or 330 for a knock of kind 2), against
// anything or against the given material only.
const CapturedFrame* firstKnock(const Capture& c, int64_t material = -1)
{
    for (const CapturedFrame& f : c.frames)
        if (f.phase == 3 && f.knock > (f.knockType == 2 ? 330.0f : 100.0f) &&
            (material < 0 || f.material == uint64_t(material)))
            return &f;
    return nullptr;
}

// A time attack, the throttle held from the first poll after its button
// (the load takes hundreds) past the close, or never.
InputScript timeAttack(bool throttle)
{
    InputScript script = timeAttackScript();
    if (throttle)
        script.hold(SCRIPT_KEY_UP, kThrottleFrames);
    return script;
}

// The largest power of the tone over the second before the sample.
double secondBefore(const Capture& c, size_t at, double hz)
{
    const size_t window = c.rate / 5;
    double before = 0.0;
    for (size_t from = at - c.rate; from + window <= at; from += window / 2)
        before = std::max(before, tonePower(c, from, window, hz));
    return before;
}

// sox's reading of the same: the RMS level of both channels mixed, through a
// band-pass filter 10 Hz wide around the tone, over 0.2 s from `seconds`;
// negative when sox did not give one.
double soxBandLevel(const fs::path& wav, double seconds, double hz)
{
    const fs::path report = wav.string() + ".sox.txt";
    char start[32], band[48];
    std::snprintf(start, sizeof start, "%.3f", seconds);
    std::snprintf(band, sizeof band, "%.0f-%.0f", hz - 5.0, hz + 5.0);
    const int pid = startProgram({"sox", wav.string(), "-n", "remix", "1,2", "trim", start, "0.2", "sinc", band, "stat"},
                                 "", report.string());
    if (pid < 0 || waitProgram(pid) != 0)
        return -1.0;
    std::istringstream lines(readText(report));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("RMS     amplitude:", 0) == 0)
            return std::stod(line.substr(line.find(':') + 1));
    return -1.0;
}

TEST(KnockSound, AWallHitSoundsItsKnockAndAQuietRunDoesNot)
{
    const fs::path root = fs::path(VRAX_BIN_DIR).parent_path() / "knock_sound";
    Capture hit, still;
    std::string why;
    ASSERT_TRUE(run(root / "hit", timeAttack(true), 0, &hit, &why)) << why;
    ASSERT_TRUE(run(root / "still", timeAttack(false), 0, &still, &why)) << why;

    EXPECT_EQ(firstKnock(still), nullptr) << "the car left on its slot took a knock";
    const CapturedFrame* knock = firstKnock(hit);
    ASSERT_NE(knock, nullptr) << "the car with its throttle held never hit anything";
    const double hz = knockHz(knock->material);
    ASSERT_GT(hz, 0.0) << "no knock sample for material " << knock->material;
    std::printf("knock at %.2f s, %.0f N s, kind %u, material %u (%s), %.0f Hz\n",
                double(knock->firstSample) / hit.rate, double(knock->knock), knock->knockType, knock->material,
                audio_MaterialName(knock->material), hz);

    // The knock plays from the frame that heard it, for the 0.2 s of its
    // sample: its tone stands far above what the same stretch of the quiet
    // run holds, and above the hit run's own second before the knock.
    const size_t window = hit.rate / 5;
    const size_t at = knock->firstSample;
    ASSERT_GT(at, size_t(hit.rate)) << "a knock before the race's first second";
    const double heard = tonePower(hit, at, window, hz);
    const double quiet = tonePower(still, at, window, hz);
    const double before = secondBefore(hit, at, hz);
    EXPECT_GT(heard, 100.0 * quiet) << "heard " << heard << ", quiet run " << quiet;
    EXPECT_GT(heard, 100.0 * before) << "heard " << heard << ", the second before " << before;

    // An independent reader hears it too (10 times the level: 20 dB).
    if (!programAvailable("sox"))
        GTEST_SKIP() << "no sox to check the capture with";
    const double seconds = double(at) / hit.rate;
    const double soxHeard = soxBandLevel(root / "hit" / "race.wav", seconds, hz);
    const double soxQuiet = soxBandLevel(root / "still" / "race.wav", seconds, hz);
    ASSERT_GE(soxHeard, 0.0);
    ASSERT_GE(soxQuiet, 0.0);
    EXPECT_GT(soxHeard, 10.0 * soxQuiet) << "sox: " << soxHeard << " against " << soxQuiet;
}

// A single-race heat against five computer cars, the throttle held from the
// back of the grid: the player's car runs into another, and the knock against
// the other car's body ("CARBODY") sounds its own sample where the frame list
// says, far above the second before it.
TEST(KnockSound, RammingACarSoundsTheOtherCarsBody)
{
    enum : unsigned { FN_ZID_RACE = 2, FN_ZID_CLASS = 7, SCREEN_FRAMES = 20 };
    InputScript script;
    script.idle(5);
    // The class button says what it changed: Enter takes the message's OK.
    pressFunction(script, FN_ZID_CLASS).idle(SCREEN_FRAMES).press(SCRIPT_KEY_ENTER).idle(SCREEN_FRAMES);
    pressFunction(script, FN_ZID_RACE).idle(SCREEN_FRAMES);
    pressIngame(script, "Race");
    script.hold(SCRIPT_KEY_UP, kThrottleFrames);
    const fs::path root = fs::path(VRAX_BIN_DIR).parent_path() / "knock_sound";
    Capture ram;
    std::string why;
    ASSERT_TRUE(run(root / "ram", script, 5, &ram, &why)) << why;
    const CapturedFrame* knock = firstKnock(ram, PHY_CRASH_CAR);
    ASSERT_NE(knock, nullptr) << "the player's car never ran into another";
    const double hz = knockHz(knock->material);
    ASSERT_GT(hz, 0.0) << "no knock sample for the other car's body";
    std::printf("car knock at %.2f s, %.0f N s, kind %u, %.0f Hz\n", double(knock->firstSample) / ram.rate,
                double(knock->knock), knock->knockType, hz);
    const size_t at = knock->firstSample;
    ASSERT_GT(at, size_t(ram.rate)) << "a knock before the race's first second";
    const double heard = tonePower(ram, at, ram.rate / 5, hz), before = secondBefore(ram, at, hz);
    EXPECT_GT(heard, 100.0 * before) << "heard " << heard << ", the second before " << before;
    if (!programAvailable("sox"))
        GTEST_SKIP() << "no sox to check the capture with";
    const double seconds = double(at) / ram.rate;
    const double soxHeard = soxBandLevel(root / "ram" / "race.wav", seconds, hz);
    const double soxBefore = soxBandLevel(root / "ram" / "race.wav", seconds - 1.0, hz);
    ASSERT_GE(soxHeard, 0.0);
    ASSERT_GE(soxBefore, 0.0);
    // The five engines and the tyres fill sox's band more than they do the one
    // frequency: three times the level (10 dB) there.
    EXPECT_GT(soxHeard, 3.0 * soxBefore) << "sox: " << soxHeard << " against " << soxBefore;
}

} // namespace
