// The race as a player sees and hears it: the real vrax2 on the sample data,
// with its sound on the loopback device (VRAX2_SOUND_CAPTURE) and every
// frame's picture saved ("-saveframes"). The computer holds the player's
// keys (VRAX2_COMPUTER_DRIVES_HUMAN) through the countdown and the first
// seconds of a race of nineteen cars; the program is closed there, and a
// second run plays the first seconds of that race's replay.
//
// Both runs are made once for every test of this file: the first test
// process to need them makes them under the build folder, while the others
// wait on a lock, and later processes use them as long as the programs have
// not changed. Each test then reads what the runs left: the captured sound
// and the list of frames (phase, the player's engine, the saved picture).
#include "shell/config.h"
#include "support/frame_checks.h"
#include "support/game_run.h"
#include "support/input_recording.h"
#include "support/kept_folder.h"
#include "support/scoped_env.h"
#include "support/sound_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numeric>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Changes to the runs below change this, so that a kept run is made again.
const char kRunsRevision[] = "players-eye 5";

constexpr uint32_t kCountdownSteps = 960;
constexpr uint32_t kStepsPerSecond = 160;
constexpr uint32_t kRaceSeconds = 20;   // of the live race before the close
constexpr uint32_t kReplaySeconds = 3;  // of the replay's race before the close
constexpr const char* kFrameMs = "100"; // every frame advances this much

enum Phase : uint32_t { PHASE_NONE, PHASE_INTRO, PHASE_COUNTDOWN, PHASE_RACE };

// One frame of a run, as the sound capture listed it.
struct Frame {
    uint32_t firstSample = 0; // stereo frames into the capture
    uint32_t phase = PHASE_NONE;
    bool replay = false;
    float rpm = 0.0f, kmh = 0.0f; // the player's car
    float fade = 1.0f;            // 1 in full view, 0 black
    fs::path picture;             // the saved frame ("-saveframes"), empty when none
};

// What one run left: its sound and its frames.
struct Heard {
    uint32_t rate = 0;
    std::vector<float> left, right; // -1..1
    std::vector<Frame> frames;

    // The first sample of the first frame in the phase; the end when none.
    size_t phaseStart(uint32_t phase) const
    {
        for (const Frame& f : frames)
            if (f.phase == phase)
                return f.firstSample;
        return left.size();
    }
    // The frame that plays the sample.
    const Frame* frameAt(size_t sample) const
    {
        const Frame* found = nullptr;
        for (const Frame& f : frames)
            if (f.firstSample <= sample)
                found = &f;
        return found;
    }
};

struct Runs {
    bool made = false;
    std::string why; // when not made
    Heard race, replay;
};

// What the kept runs were made from.
std::string runsKey()
{
    const fs::path bin = VRAX_BIN_DIR;
    return std::string(kRunsRevision) + " " + fileStamp(bin / "vrax2") + " " + fileStamp(bin / "mkdata");
}

bool readCapture(const fs::path& wav, Heard* run, std::string* why)
{
    StereoMix mix;
    if (!readStereoWave(wav.string(), &mix, &run->rate)) {
        *why = "no 16-bit stereo capture in " + wav.string();
        return false;
    }
    run->left = std::move(mix.left);
    run->right = std::move(mix.right);
    std::istringstream lines(readText(fs::path(wav.string() + ".frames")));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        Frame f;
        uint32_t replay = 0;
        std::string picture;
        if (!(fields >> f.firstSample >> f.phase >> replay >> f.rpm >> f.kmh >> f.fade >> picture)) {
            *why = "a frame line that does not read: " + line;
            return false;
        }
        f.replay = replay != 0;
        if (picture != "-")
            f.picture = picture;
        run->frames.push_back(f);
    }
    if (run->frames.empty()) {
        *why = "no frames listed beside " + wav.string();
        return false;
    }
    return true;
}

// Runs the game until it has made the race step (its hash line "K r N"),
// where it closes itself: a close sent from here once the line showed
// would land a loaded machine's seconds later, past the race's end.
bool runUntil(const fs::path& game, const std::vector<std::string>& args, const fs::path& hashes,
              const std::string& step, std::string* why)
{
    *why = runToStep(game, args, step);
    if (!why->empty())
        return false;
    if (readText(hashes).find(step + " ") == std::string::npos) {
        *why = "vrax2 ended before step \"" + step + "\": " + readText(game / "stdout.txt");
        return false;
    }
    return true;
}

std::string stepLine(char kind, uint32_t step) { return std::string(1, kind) + " r " + std::to_string(step); }

// The two runs, made in the folder.
bool makeRuns(const fs::path& folder, std::string* why)
{
    const fs::path game = folder / "game", config = folder / "config";
    fs::remove_all(folder);
    fs::create_directories(config);
    fs::create_directories(game / "frames");
    ScopedEnv configHome("XDG_CONFIG_HOME", config.c_str());
    if (!makeGameFolder(game) || !writeSampleSettings(game)) {
        *why = "no game folder (is vrax2 built?)";
        return false;
    }
    // The sample settings play with sound, as a player does.
    const fs::path settings = config / "vrax2" / "settings.txt";
    if (readText(settings).find("\"SoundDevice\"=\"Direct Sound\"") == std::string::npos) {
        *why = "the sample settings do not choose the plain sound driver";
        return false;
    }
    if (!config_Open()) {
        *why = "the settings do not open";
        return false;
    }
    config_SetDword("GameNLaps", 1);
    config_Close();
    // The race is a time attack that a script starts from the main menu.
    const std::vector<unsigned char> start = timeAttackScript().bytes();
    std::ofstream(game / "start.rec", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(start.data()), std::streamsize(start.size()));

    ScopedEnv frameTime("VRAX2_FIXED_FRAME_MS", kFrameMs);
    ScopedEnv computerDrives("VRAX2_COMPUTER_DRIVES_HUMAN", "1");
    {
        ScopedEnv hashes("VRAX2_STEP_HASHES", (folder / "race.hashes").c_str());
        ScopedEnv capture("VRAX2_SOUND_CAPTURE", (folder / "race.wav").c_str());
        if (!runUntil(game,
                      {"-nointro", "-script", "start.rec", "-saveframes", (game / "frames" / "Race00001.TGA").string(),
                       "-scaleframes", "2"},
                      folder / "race.hashes", stepLine('L', kCountdownSteps + kRaceSeconds * kStepsPerSecond), why))
            return false;
    }
    ScopedEnv hashes("VRAX2_STEP_HASHES", (folder / "replay.hashes").c_str());
    ScopedEnv capture("VRAX2_SOUND_CAPTURE", (folder / "replay.wav").c_str());
    return runUntil(game,
                    {"-nointro", "-saveframes", (game / "frames" / "Replay00001.TGA").string(), "-scaleframes",
                     "2", "-replay"},
                    folder / "replay.hashes", stepLine('R', kCountdownSteps + kReplaySeconds * kStepsPerSecond), why);
}

const Runs& runs()
{
    static Runs kept;
    static bool tried = false;
    if (tried)
        return kept;
    tried = true;
    kept.made = withKeptFolder(
        "players_eye", runsKey(), makeRuns,
        [](const fs::path& folder) {
            return readCapture(folder / "race.wav", &kept.race, &kept.why) &&
                   readCapture(folder / "replay.wav", &kept.replay, &kept.why);
        },
        &kept.why);
    return kept;
}

class PlayersEye : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(runs().made) << runs().why; }
    const Heard& race() const { return runs().race; }
    const Heard& replay() const { return runs().replay; }
};

double rms(const Heard& run, size_t from, size_t count)
{
    double sum = 0.0;
    for (size_t i = from; i < from + count; ++i)
        sum += double(run.left[i]) * run.left[i] + double(run.right[i]) * run.right[i];
    return std::sqrt(sum / double(2 * count));
}

// The strongest frequency (Hz, whole numbers) between low and high of one
// side's samples, through a Hann window. Each frequency's wave is turned a
// step a sample from one sine and cosine rather than computed anew: over a
// quarter second it drifts far less than the power's last digit.
double dominantHz(const std::vector<float>& side, size_t from, size_t count, uint32_t rate, int low, int high)
{
    constexpr double kTwoPi = 6.283185307179586;
    static std::vector<double> window;
    if (window.size() != count) {
        window.resize(count);
        for (size_t i = 0; i < count; ++i)
            window[i] = 0.5 - 0.5 * std::cos(kTwoPi * double(i) / double(count - 1));
    }
    std::vector<double> windowed(count);
    for (size_t i = 0; i < count; ++i)
        windowed[i] = window[i] * side[from + i];
    double best = 0.0, bestHz = 0.0;
    for (int hz = low; hz <= high; ++hz) {
        const double step = kTwoPi * hz / rate;
        const double turnCos = std::cos(step), turnSin = std::sin(step);
        double re = 0.0, im = 0.0, c = 1.0, s = 0.0;
        for (size_t i = 0; i < count; ++i) {
            re += windowed[i] * c;
            im += windowed[i] * s;
            const double next = c * turnCos - s * turnSin;
            s = s * turnCos + c * turnSin;
            c = next;
        }
        const double power = re * re + im * im;
        if (power > best) {
            best = power;
            bestHz = hz;
        }
    }
    return bestHz;
}

// From the first countdown frame to the close, in the race and in its
// replay, no quarter of a second is silent: the engines, the tyres and the
// crowd sound (-46 dBFS at the least).
TEST_F(PlayersEye, TheRaceSoundsFromTheCountdownOn)
{
    constexpr double kSilence = 0.005;
    for (const Heard* run : {&race(), &replay()}) {
        const size_t window = run->rate / 4;
        const size_t start = run->phaseStart(PHASE_COUNTDOWN);
        ASSERT_LT(start + 8 * window, run->left.size()) << "no countdown in the capture";
        for (size_t at = start; at + window <= run->left.size(); at += window) {
            const Frame* frame = run->frameAt(at);
            ASSERT_GT(rms(*run, at, window), kSilence)
                << (run == &race() ? "race" : "replay") << " at " << double(at) / run->rate << " s, phase "
                << (frame ? frame->phase : 0);
        }
    }
}

// Nineteen cars, the crowd and the tyres together stay below full scale.
TEST_F(PlayersEye, NoSampleClips)
{
    for (const Heard* run : {&race(), &replay()}) {
        size_t clipped = 0;
        float peak = 0.0f;
        for (const std::vector<float>* side : {&run->left, &run->right})
            for (const float v : *side) {
                clipped += std::fabs(v) >= 1.0f ? 1 : 0;
                peak = std::max(peak, std::fabs(v));
            }
        EXPECT_EQ(clipped, 0u) << (run == &race() ? "race" : "replay") << ", peak " << peak;
    }
}

// The engine loop of the "Direct Sound" driver plays the viewed car's
// engine: its 100 Hz left sample at 0.55 times its rate up to 1000 rpm,
// rising evenly to 1.4 times at 8000 rpm and above. It follows the engine
// five places back in its history, which takes a place a frame (of at least
// 25 ms).
double loopHz(float rpm)
{
    const double rate = rpm < 1000.0f ? 0.55 : rpm > 8000.0f ? 1.4 : 0.55 + 0.85 * (rpm - 1000.0f) / 7000.0f;
    return 100.0 * rate;
}

// The engine heard loudest is the player's, and its pitch goes up and down
// with the player's engine speed: through the race, most quarter seconds
// sound within 8 % of the pitch the player's engine speed gives, and those
// at the highest revs sound higher than those at the lowest.
TEST_F(PlayersEye, TheEnginesToneRisesAndFallsWithThePlayersEngine)
{
    const Heard& run = race();
    const size_t window = run.rate / 4;
    ASSERT_GE(run.frames.size(), 2u);
    const size_t frame = run.frames[1].firstSample - run.frames[0].firstSample;
    const size_t lag = 5 * std::max<size_t>(frame, run.rate / 40);
    // From the first second after the start: the field has left the grid.
    const size_t start = run.phaseStart(PHASE_RACE) + run.rate;
    std::vector<double> hz, rpm;
    uint32_t followed = 0;
    for (size_t at = start; at + window <= run.left.size(); at += window) {
        const Frame* earlier = run.frameAt(at + window / 2 - lag);
        ASSERT_NE(earlier, nullptr);
        const double heard = dominantHz(run.left, at, window, run.rate, 40, 300);
        const double wanted = loopHz(earlier->rpm);
        followed += std::fabs(heard - wanted) < 0.08 * wanted ? 1 : 0;
        hz.push_back(heard);
        rpm.push_back(earlier->rpm);
    }
    ASSERT_GE(hz.size(), 40u);
    EXPECT_GE(followed, hz.size() * 7 / 10) << "of " << hz.size() << " quarter seconds";
    // The third of the windows at the highest revs against the third at
    // the lowest.
    std::vector<size_t> order(hz.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rpm[a] < rpm[b]; });
    const size_t third = order.size() / 3;
    double low = 0.0, high = 0.0;
    for (size_t i = 0; i < third; ++i) {
        low += hz[order[i]];
        high += hz[order[order.size() - 1 - i]];
    }
    EXPECT_GT(high, low) << "at " << rpm[order.back()] << " rpm against " << rpm[order.front()];
}

// The frames: each listed frame of both runs has its picture saved. The
// picture checks (the sky, the polygons, the sprites) go below, each
// reading the pictures of the frames they need by phase.
TEST_F(PlayersEye, EveryFrameOfTheRaceAndItsReplayIsSaved)
{
    for (const Heard* run : {&race(), &replay()}) {
        uint32_t countdown = 0, racing = 0;
        for (const Frame& f : run->frames) {
            ASSERT_FALSE(f.picture.empty());
            // The last frame's picture is never shown: the close comes first.
            if (&f != &run->frames.back()) {
                EXPECT_TRUE(fs::exists(f.picture)) << f.picture;
            }
            countdown += f.phase == PHASE_COUNTDOWN ? 1 : 0;
            racing += f.phase == PHASE_RACE ? 1 : 0;
        }
        EXPECT_GT(countdown, 0u);
        EXPECT_GT(racing, 0u);
        for (const Frame& f : run->frames)
            EXPECT_EQ(f.replay, run == &replay());
    }
}

// No frame of the race or its replay, from the intro's first on, shows a
// region of one flat colour over a quarter of the picture: the track's
// ground and the cars are textured or shaded per corner, so such a region is
// a stray polygon (a car's panel cut by the camera's near plane filled the
// chase view in the countdown). Frames on their way to or from black are
// flat by the fade and are left out; the display's own pictures are masked.
TEST_F(PlayersEye, NoLargeFlatPolygonCrossesTheView)
{
    uint32_t checked = 0;
    for (const Heard* run : {&race(), &replay()})
        for (const Frame& f : run->frames) {
            SavedFrame frame;
            if (f.fade < 1.0f || f.picture.empty() || !fs::exists(f.picture))
                continue;
            ASSERT_TRUE(readSavedFrame(f.picture, &frame)) << f.picture;
            // The logo at the top right and the bars and texts along the
            // bottom, in a frame of 640 x 480 scaled to this one.
            const auto scaled = [&](uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
                return FrameRect{x * frame.width / 640, y * frame.height / 480, w * frame.width / 640,
                                 h * frame.height / 480};
            };
            EXPECT_TRUE(noLargeFlatPolygon(frame, 0.25f, {scaled(470, 0, 170, 90), scaled(0, 400, 640, 80)}))
                << f.picture << ", phase " << f.phase;
            ++checked;
        }
    EXPECT_GT(checked, 100u);
}

} // namespace
