// The sound service measured on OpenAL Soft's loopback device: levels, pan,
// rate, looping and the sharing of buffers; the recording device; when a
// one-shot on the machine's output ends under a fixed frame time; and the
// music player on the sound's own context.
#include "platform/clock.h"
#include "platform_media/music.h"
#include "platform_media/sound.h"
#include "platform_media/sound_detail.h"
#include "sound/samples.h"
#include "support/sound_render.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace platform;

namespace {

constexpr uint32_t kRate = 22050;

class SoundService : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sound_Open(SoundDeviceKind::Loopback, kRate)); }
    void TearDown() override
    {
        sound_Close();
        sound_SetLineLevel(SoundLine::Wave, SOUND_LINE_MAX);
        sound_SetLineLevel(SoundLine::Cd, SOUND_LINE_MAX);
    }

    // A mono 16-bit buffer holding one value throughout: its level on the
    // output is exactly value / 32768 times the gains.
    static uint32_t constant(int16_t value, uint32_t frames)
    {
        std::vector<int16_t> pcm(frames, value);
        return sound_CreateBuffer(pcm.data(), frames * 2, {1, 16, kRate});
    }
    // OpenAL Soft moves to a new gain over a few hundred frames.
    static void settle() { renderMix(2048); }
    static uint32_t tone(double hz, uint32_t frames, uint32_t rate = kRate)
    {
        std::vector<int16_t> pcm(frames);
        for (uint32_t i = 0; i < frames; ++i)
            pcm[i] = int16_t(std::lround(16384 * std::sin(6.283185307179586 * hz * i / rate)));
        return sound_CreateBuffer(pcm.data(), frames * 2, {1, 16, rate});
    }
};

TEST_F(SoundService, SilenceIsExactlyZero)
{
    StereoMix mix = renderMix(2000);
    EXPECT_EQ(mix.peakLeft(), 0.0);
    EXPECT_EQ(mix.peakRight(), 0.0);
}

TEST_F(SoundService, VolumeAndPanAttenuateOneSideOnly)
{
    const double kDb10 = std::pow(10.0, -0.5); // -1000 hundredths of a decibel
    struct Case {
        int32_t volume, pan;
        double left, right; // times the full level
    } cases[] = {
        {0, 0, 1, 1},
        {0, SOUND_PAN_RIGHT, 0, 1},
        {0, SOUND_PAN_LEFT, 1, 0},
        {0, -1000, 1, kDb10},
        {0, 1000, kDb10, 1},
        {-1000, 0, kDb10, kDb10},
        {-2000, -1000, 0.1, 0.1 * kDb10},
        {SOUND_VOLUME_MIN, 0, 0, 0},
        {-20000, 30000, 0, 0}, // clamped
    };
    const uint32_t buffer = constant(16384, kRate);
    for (const Case& c : cases) {
        const uint32_t voice = sound_CreateVoice(buffer);
        ASSERT_NE(voice, 0u);
        sound_SetVolume(voice, c.volume);
        sound_SetPan(voice, c.pan);
        ASSERT_TRUE(sound_Play(voice, 1));
        StereoMix mix = renderMix(500);
        EXPECT_NEAR(mix.peakLeft(), 0.5 * c.left, 1e-4) << c.volume << " " << c.pan;
        EXPECT_NEAR(mix.peakRight(), 0.5 * c.right, 1e-4) << c.volume << " " << c.pan;
        if (c.left == 0) {
            EXPECT_EQ(mix.peakLeft(), 0.0) << "the silent side is exactly silent";
        }
        if (c.right == 0) {
            EXPECT_EQ(mix.peakRight(), 0.0);
        }
        sound_DeleteVoice(voice);
    }
    sound_ReleaseBuffer(buffer);
}

TEST_F(SoundService, StereoBuffersKeepTheirSidesAnd8BitIsUnsigned)
{
    // Left a constant half scale, right silence.
    std::vector<int16_t> stereo;
    for (int i = 0; i < 1000; ++i)
        stereo.insert(stereo.end(), {16384, 0});
    const uint32_t both = sound_CreateBuffer(stereo.data(), uint32_t(stereo.size() * 2), {2, 16, kRate});
    const uint32_t voice = sound_CreateVoice(both);
    sound_Play(voice, 1);
    StereoMix mix = renderMix(500);
    EXPECT_NEAR(mix.peakLeft(), 0.5, 1e-4);
    EXPECT_EQ(mix.peakRight(), 0.0);
    sound_SetPan(voice, SOUND_PAN_RIGHT);
    settle();
    mix = renderMix(500);
    EXPECT_EQ(mix.peakLeft(), 0.0);
    sound_DeleteVoice(voice);
    sound_ReleaseBuffer(both);

    std::vector<uint8_t> eight(1000, 192); // 8-bit silence is 128
    const uint32_t b8 = sound_CreateBuffer(eight.data(), 1000, {1, 8, kRate});
    const uint32_t v8 = sound_CreateVoice(b8);
    sound_Play(v8, 1);
    mix = renderMix(500);
    EXPECT_NEAR(mix.peakLeft(), 0.5, 1e-3);
    sound_DeleteVoice(v8);
    sound_ReleaseBuffer(b8);
}

TEST_F(SoundService, FrequencySetsThePlaybackRate)
{
    const uint32_t buffer = tone(441, kRate);
    const uint32_t voice = sound_CreateVoice(buffer);
    SoundVoiceState state{};
    ASSERT_TRUE(sound_GetState(voice, &state));
    EXPECT_EQ(state.frequency, kRate) << "a voice starts at its buffer's rate";
    sound_Play(voice, 1);
    EXPECT_NEAR(renderMix(kRate / 2).toneHz(false, kRate), 441, 2);
    sound_SetFrequency(voice, kRate * 2);
    renderMix(64);
    EXPECT_NEAR(renderMix(kRate / 2).toneHz(false, kRate), 882, 3);
    sound_SetFrequency(voice, 10);
    sound_GetState(voice, &state);
    EXPECT_EQ(state.frequency, SOUND_FREQUENCY_MIN);
    sound_DeleteVoice(voice);
    sound_ReleaseBuffer(buffer);
}

TEST_F(SoundService, OneShotsEndAndLoopsGoOn)
{
    const uint32_t buffer = constant(8192, kRate / 10); // 0.1 s
    const uint32_t once = sound_CreateVoice(buffer);
    const uint32_t looped = sound_DuplicateVoice(once);
    ASSERT_NE(looped, 0u);
    sound_Play(once, 0);
    sound_Play(looped, 1);
    uint32_t status = 0;
    sound_GetStatus(once, &status);
    EXPECT_EQ(status, SOUND_STATUS_PLAYING);
    StereoMix mix = renderMix(kRate * 3 / 10);
    // Both play for 0.1 s, then the loop alone.
    EXPECT_NEAR(mix.peakLeft(0, 2000), 0.5, 1e-4);
    EXPECT_NEAR(mix.peakLeft(3000, 6600), 0.25, 1e-4);
    sound_GetStatus(once, &status);
    EXPECT_EQ(status, 0u);
    sound_GetStatus(looped, &status);
    EXPECT_EQ(status, SOUND_STATUS_PLAYING | SOUND_STATUS_LOOPING);
    sound_Stop(looped);
    sound_GetStatus(looped, &status);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(renderMix(100).peakLeft(), 0.0);
    // A stopped one-shot plays again from its start.
    sound_Play(once, 0);
    EXPECT_NEAR(renderMix(100).peakLeft(), 0.25, 1e-4);
    sound_DeleteVoice(once);
    sound_DeleteVoice(looped);
    sound_ReleaseBuffer(buffer);
}

TEST_F(SoundService, VoicesKeepAReleasedBufferUntilTheLastGoes)
{
    const uint32_t buffer = constant(16384, 1000);
    const uint32_t a = sound_CreateVoice(buffer);
    const uint32_t b = sound_DuplicateVoice(a);
    sound_ReleaseBuffer(buffer);
    EXPECT_EQ(sound_CreateVoice(buffer), 0u) << "a released buffer takes no new voice";
    EXPECT_EQ(sound_BufferCount(), 1u);
    sound_Play(b, 1);
    EXPECT_NEAR(renderMix(200).peakRight(), 0.5, 1e-4);
    sound_DeleteVoice(a);
    EXPECT_EQ(sound_BufferCount(), 1u);
    sound_DeleteVoice(b);
    EXPECT_EQ(sound_BufferCount(), 0u);
    EXPECT_EQ(sound_VoiceCount(), 0u);
    EXPECT_FALSE(sound_Play(b, 0));
}

TEST_F(SoundService, TheWaveLineScalesTheOutput)
{
    const uint32_t buffer = constant(16384, 1000);
    const uint32_t voice = sound_CreateVoice(buffer);
    sound_Play(voice, 1);
    EXPECT_EQ(sound_SetLineLevel(SoundLine::Wave, 32768), uint32_t(SOUND_LINE_MAX));
    settle();
    EXPECT_NEAR(renderMix(200).peakLeft(), 0.5 * 32768 / 65535, 1e-4);
    EXPECT_EQ(sound_SetLineLevel(SoundLine::Wave, 70000), 32768u);
    EXPECT_EQ(sound_GetLineLevel(SoundLine::Wave), uint32_t(SOUND_LINE_MAX));
    sound_SetLineLevel(SoundLine::Cd, 0);
    settle();
    EXPECT_NEAR(renderMix(200).peakLeft(), 0.5, 1e-4) << "the CD line is the music player's";
    sound_DeleteVoice(voice);
    sound_ReleaseBuffer(buffer);
}

TEST_F(SoundService, RefusesWhatItCannotPlay)
{
    const int16_t pcm[8] = {};
    struct Case {
        uint32_t bytes;
        SoundPcmFormat format;
    } cases[] = {
        {16, {3, 16, kRate}}, // channels
        {16, {1, 12, kRate}}, // bits
        {16, {1, 16, 0}},     // rate
        {6, {2, 16, kRate}},  // not whole frames
        {3, {1, 16, kRate}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sound_CreateBuffer(pcm, c.bytes, c.format), 0u) << c.format.channels << " " << c.format.bits;
    EXPECT_FALSE(sound_Open(SoundDeviceKind::Recording, kRate)) << "one device at a time";
    EXPECT_EQ(sound_CreateVoice(12345), 0u);
    EXPECT_EQ(sound_SetVolume(12345, 0), 0u);
}

// The outputs OpenAL lists (the null back end's, in a test): each one
// chosen is the one the default device opens on; a name the machine does not
// list opens its default instead, and "" is the default.
TEST(SoundOutputs, TheChosenOutputIsTheOneOpened)
{
    const std::vector<std::string> outputs = sound_OutputNames();
    ASSERT_FALSE(outputs.empty());
    struct Case {
        std::string chosen;
        std::string opened;
    };
    std::vector<Case> cases;
    for (const std::string& output : outputs)
        cases.push_back({output, output});
    cases.push_back({"No Such Output", outputs.front()});
    cases.push_back({"", outputs.front()});
    for (const Case& c : cases) {
        sound_SetOutput(c.chosen);
        ASSERT_EQ(sound_Open(SoundDeviceKind::Default, kRate), 1u) << c.chosen;
        EXPECT_EQ(sound_OutputOpened(), c.opened) << c.chosen;
        sound_Close();
    }
    sound_SetOutput("");
    EXPECT_EQ(sound_OutputOpened(), "") << "none open";
}

// The output devices close on threads of their own; an open right after a
// close, of the sound's device or the music's, waits for the closes still
// going on, and the devices open and close again as often as asked. (The
// music opened after the sound plays on the sound's device, opened before it
// on its own.)
TEST(SoundOutputs, OpenAgainRightAfterTheirCloses)
{
    for (int round = 0; round < 6; ++round) {
        const bool musicFirst = round % 2 == 1;
        if (musicFirst)
            ASSERT_TRUE(music_Open(SoundDeviceKind::Default, kRate)) << round;
        ASSERT_EQ(sound_Open(SoundDeviceKind::Default, kRate), 1u) << round;
        if (!musicFirst)
            ASSERT_TRUE(music_Open(SoundDeviceKind::Default, kRate)) << round;
        EXPECT_EQ(music_IsOpen(), 1u);
        music_Close();
        EXPECT_EQ(music_IsOpen(), 0u);
        sound_Close();
        EXPECT_EQ(sound_IsOpen(), 0u);
    }
    sound_WaitForDeviceCloses();
    sound_WaitForDeviceCloses(); // none left: returns at once
}

TEST(SoundRecording, KeepsTheCallsAndPlaysNothing)
{
    ASSERT_TRUE(sound_Open(SoundDeviceKind::Recording, kRate));
    const int16_t pcm[4] = {1, 2, 3, 4};
    const uint32_t buffer = sound_CreateBuffer(pcm, 8, {1, 16, 11025});
    const uint32_t voice = sound_CreateVoice(buffer);
    sound_SetVolume(voice, -1000);
    sound_SetPan(voice, 20000);
    sound_Play(voice, 1);
    sound_Stop(voice);
    float out[4];
    EXPECT_FALSE(sound_Render(out, 2));
    const std::vector<std::string> expected = {
        "buffer 1 8 bytes 1x16 11025", "voice 2 on 1", "volume 2 -1000", "pan 2 10000", "play 2 loop", "stop 2",
    };
    EXPECT_EQ(sound_Calls(), expected);
    sound_Close();
    EXPECT_EQ(sound_IsOpen(), 0u);
}

// Under a fixed frame time a one-shot on the machine's output ends by the
// game's clock, whatever the device's own pace: the device plays on the wall
// clock, and a run that asked it whether an engine sample still played drew
// its next sample and fired its car's backfire at a frame that followed the
// machine's load. Here the wall clock hardly moves while the frames go on.
class SoundOnTheGamesClock : public ::testing::Test {
protected:
    static constexpr uint64_t kFrameNs = 100000000; // 0.1 s
    static uint64_t standingSource() { return 7000000000u; }

    void SetUp() override
    {
        clock_SetSource(&standingSource);
        clock_SetFixedFrame(kFrameNs);
        ASSERT_TRUE(sound_Open(SoundDeviceKind::Default, kRate));
        clock_BeginFrame(); // the frames start here
    }
    void TearDown() override
    {
        sound_Close();
        clock_SetFixedFrame(0);
        clock_SetSource(nullptr);
    }
};

TEST_F(SoundOnTheGamesClock, AOneShotEndsWhenItsLengthHasPassedOnTheFrames)
{
    // Per frame after the start: 'P' still playing, 'E' ended.
    enum Change { NONE, DOUBLE_RATE, LET_GO };
    struct Case {
        const char* what;
        uint32_t bufferMs;
        bool looped;
        Change change;       // made after the frame of this index
        uint32_t changeAt;
        const char* frames;
    };
    const Case cases[] = {
        {"once at its own rate", 250, false, NONE, 0, "PPEE"},
        {"twice as fast after 0.1 s: 0.1 + 0.2 s", 250, false, DOUBLE_RATE, 0, "PEE"},
        {"a loop goes on", 250, true, NONE, 0, "PPPPPPPPPP"},
        {"a loop let go after 1 s plays out its round", 300, true, LET_GO, 9, "PPPPPPPPPPPEE"},
    };
    for (const Case& c : cases) {
        std::vector<int16_t> pcm(kRate * c.bufferMs / 1000, 4096);
        const uint32_t buffer = sound_CreateBuffer(pcm.data(), uint32_t(pcm.size() * 2), {1, 16, kRate});
        const uint32_t voice = sound_CreateVoice(buffer);
        ASSERT_TRUE(sound_Play(voice, c.looped ? 1 : 0)) << c.what;
        std::string seen;
        for (size_t n = 0; c.frames[n]; ++n) {
            clock_BeginFrame();
            uint32_t status = 0;
            ASSERT_TRUE(sound_GetStatus(voice, &status)) << c.what;
            seen += (status & SOUND_STATUS_PLAYING) ? 'P' : 'E';
            if (n == c.changeAt && c.change == DOUBLE_RATE)
                sound_SetFrequency(voice, kRate * 2);
            if (n == c.changeAt && c.change == LET_GO)
                sound_Play(voice, 0);
        }
        EXPECT_EQ(seen, c.frames) << c.what;
        sound_DeleteVoice(voice);
        sound_ReleaseBuffer(buffer);
    }
}

// The music on the machine's output while the sound service is open there:
// one context for both (OpenAL Soft's voices cost megabytes a context), each
// mixer line in its own sources' gains, and either let go of first.
class SoundAndMusicShared : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(sound_detail::contextsOpen(), 0u) << "a test before left a context open";
        std::vector<int16_t> pcm(size_t(kRate) * 2 / 2, 3000); // 0.5 s of stereo
        m_dir.write("half.wav", wave_Write16(pcm.data(), kRate / 2, 2, kRate));
        m_music = (m_dir / "half.wav").string();
    }
    void TearDown() override
    {
        music_Close();
        sound_Close();
        sound_SetLineLevel(SoundLine::Wave, SOUND_LINE_MAX);
        sound_SetLineLevel(SoundLine::Cd, SOUND_LINE_MAX);
        EXPECT_EQ(sound_detail::contextsOpen(), 0u);
    }
    static bool shared() { return music_IsOpen() && sound_detail::musicContext() == sound_detail::soundContext(); }
    static float gainOf(ALuint source)
    {
        float gain = -1;
        alGetSourcef(source, AL_GAIN, &gain);
        return gain;
    }
    // Polls until the condition holds; false after seconds.
    static bool within(double seconds, const std::function<bool()>& condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // A mono voice playing in a loop: positional, or panned by its sides.
    static uint32_t playingVoice(bool positional)
    {
        std::vector<int16_t> pcm(kRate / 10, 8000);
        const uint32_t buffer = sound_CreateBuffer(pcm.data(), uint32_t(pcm.size() * 2), {1, 16, kRate});
        const uint32_t voice = positional ? sound_CreateVoice3D(buffer) : sound_CreateVoice(buffer);
        sound_ReleaseBuffer(buffer);
        sound_Play(voice, 1);
        return voice;
    }

    TempDir m_dir;
    std::string m_music;
};

TEST_F(SoundAndMusicShared, OneContextAndEachLineReachesOnlyItsOwnSources)
{
    ASSERT_TRUE(sound_Open(SoundDeviceKind::Default, kRate));
    ALCcontext* soundCurrent = alcGetCurrentContext();
    ASSERT_TRUE(music_Open(SoundDeviceKind::Default, 44100));
    EXPECT_EQ(sound_detail::contextsOpen(), 1u);
    EXPECT_TRUE(shared());
    EXPECT_EQ(alcGetCurrentContext(), soundCurrent) << "the main thread's current context is still the sound's";
    EXPECT_EQ(music_OutputRate(), 44100u) << "the rate it was opened with, as before";
    EXPECT_EQ(music_Kind(), SoundDeviceKind::Default);
    EXPECT_EQ(sound_OutputRate(), kRate);

    const uint32_t flat = playingVoice(false), placed = playingVoice(true);
    sound_SetVolume(flat, -1000);
    sound_SetPan(flat, 1000);
    sound_SetVolume(placed, -600);
    ASSERT_TRUE(music_Play(m_music.c_str(), 1));
    EXPECT_EQ(music_IsPlaying(), 1u);
    EXPECT_EQ(music_Starts(), 1u);
    uint32_t status = 0;
    ASSERT_TRUE(sound_GetStatus(flat, &status));
    EXPECT_EQ(status, SOUND_STATUS_PLAYING | SOUND_STATUS_LOOPING);
    ALuint flatSources[2] = {}, placedSources[2] = {};
    ASSERT_EQ(sound_detail::voiceSources(flat, flatSources), 2u);
    ASSERT_EQ(sound_detail::voiceSources(placed, placedSources), 1u);
    const ALuint musicSource = sound_detail::musicSource();

    const double kDb10 = std::pow(10.0, -0.5);
    const double placedGain = std::pow(10.0, -0.3);
    const struct Case {
        uint32_t wave, cd;
    } cases[] = {
        {SOUND_LINE_MAX, SOUND_LINE_MAX}, {32768, SOUND_LINE_MAX}, {32768, 16384}, {SOUND_LINE_MAX, 0}, {0, 6554}};
    for (const Case& c : cases) {
        sound_SetLineLevel(SoundLine::Wave, c.wave);
        sound_SetLineLevel(SoundLine::Cd, c.cd);
        music_IsPlaying(); // the player takes the CD line as it feeds
        const double wave = double(c.wave) / double(SOUND_LINE_MAX), cd = double(c.cd) / double(SOUND_LINE_MAX);
        EXPECT_NEAR(gainOf(flatSources[0]), kDb10 * kDb10 * wave, 1e-6) << c.wave << " " << c.cd;
        EXPECT_NEAR(gainOf(flatSources[1]), kDb10 * wave, 1e-6) << c.wave << " " << c.cd;
        EXPECT_NEAR(gainOf(placedSources[0]), placedGain * wave, 1e-6) << c.wave << " " << c.cd;
        EXPECT_NEAR(gainOf(musicSource), cd, 1e-6) << c.wave << " " << c.cd;
        float listener = -1;
        alGetListenerf(AL_GAIN, &listener);
        EXPECT_EQ(listener, 1.0f);
    }

    // Past its maximum a voice silent there stays silent whatever the line,
    // and comes back at its volume times the line.
    const float origin[3] = {}, still[3] = {}, ahead[3] = {0, 0, 1}, up[3] = {0, 1, 0};
    const float far[3] = {0, 0, 50}, near[3] = {0, 0, 5};
    sound_SetListener(origin, still, ahead, up);
    ASSERT_TRUE(sound_SetDistances3D(placed, 1, 10, 1));
    sound_SetPosition3D(placed, far);
    sound_SetLineLevel(SoundLine::Wave, SOUND_LINE_MAX);
    EXPECT_EQ(gainOf(placedSources[0]), 0.0f);
    sound_SetPosition3D(placed, near);
    EXPECT_NEAR(gainOf(placedSources[0]), placedGain, 1e-6);
    EXPECT_EQ(music_IsPlaying(), 1u);
}

// The sound service defers its settings a frame at a time over the whole
// context: the music goes on being fed, started and ended meanwhile.
TEST_F(SoundAndMusicShared, TheMusicPlaysWhileTheSoundDefersItsUpdates)
{
    ASSERT_TRUE(sound_Open(SoundDeviceKind::Default, kRate));
    ASSERT_TRUE(music_Open(SoundDeviceKind::Default, 44100));
    ASSERT_TRUE(shared());
    const uint32_t voice = playingVoice(false);
    sound_DeferUpdates();
    sound_SetVolume(voice, -2000);
    ASSERT_TRUE(music_Play(m_music.c_str(), 0));
    EXPECT_EQ(music_IsPlaying(), 1u);
    EXPECT_TRUE(within(10, [] { return music_IsPlaying() == 0; })) << "half a second of music never ended";
    ASSERT_TRUE(music_Play(m_music.c_str(), 0)) << "and plays again";
    EXPECT_EQ(music_Starts(), 2u);
    EXPECT_TRUE(sound_CommitUpdates());
    EXPECT_TRUE(within(10, [] { return music_IsPlaying() == 0; }));
}

// The music's feeder sleeps while nothing plays; a change of the CD line
// still reaches the music's source, before a file plays and after one was
// stopped, without anything else calling the player.
TEST_F(SoundAndMusicShared, TheCdLineReachesTheMusicWhileNothingPlays)
{
    ASSERT_TRUE(sound_Open(SoundDeviceKind::Default, kRate));
    ASSERT_TRUE(music_Open(SoundDeviceKind::Default, 44100));
    const ALuint source = sound_detail::musicSource();
    const auto gainReaches = [source](uint32_t level) {
        const double wanted = double(level) / double(SOUND_LINE_MAX);
        return within(10, [&] { return std::fabs(gainOf(source) - wanted) < 1e-6; });
    };
    for (uint32_t level : {16384u, 0u, uint32_t(SOUND_LINE_MAX)}) {
        sound_SetLineLevel(SoundLine::Cd, level);
        EXPECT_TRUE(gainReaches(level)) << "before a play, level " << level << ": " << gainOf(source);
    }
    ASSERT_TRUE(music_Play(m_music.c_str(), 1));
    ASSERT_EQ(music_Stop(), 1u);
    for (uint32_t level : {6554u, uint32_t(SOUND_LINE_MAX)}) {
        sound_SetLineLevel(SoundLine::Cd, level);
        EXPECT_TRUE(gainReaches(level)) << "after a stop, level " << level << ": " << gainOf(source);
    }
}

// Either may close first, and either opens again after: the music goes on
// playing on the context the sound left, a sound opened meanwhile has a
// device of its own, and the last to close takes the context with it.
TEST_F(SoundAndMusicShared, EitherClosesFirstAndOpensAgain)
{
    enum Step { SOUND_DEFAULT, SOUND_LOOPBACK, SOUND_RECORDING, SOUND_CLOSE, MUSIC_OPEN, MUSIC_CLOSE };
    struct After {
        Step step;
        uint32_t contexts;
        bool shared;
    };
    struct Case {
        const char* what;
        std::vector<After> steps;
    };
    const Case cases[] = {
        {"sound closes first",
         {{SOUND_DEFAULT, 1, false},
          {MUSIC_OPEN, 1, true},
          {SOUND_CLOSE, 1, false},
          {SOUND_DEFAULT, 2, false},
          {MUSIC_CLOSE, 1, false},
          {MUSIC_OPEN, 1, true},
          {SOUND_CLOSE, 1, false},
          {MUSIC_CLOSE, 0, false}}},
        {"music closes first",
         {{SOUND_DEFAULT, 1, false},
          {MUSIC_OPEN, 1, true},
          {MUSIC_CLOSE, 1, false},
          {MUSIC_OPEN, 1, true},
          {MUSIC_CLOSE, 1, false},
          {SOUND_CLOSE, 0, false}}},
        {"music first: each its own",
         {{MUSIC_OPEN, 1, false}, {SOUND_DEFAULT, 2, false}, {SOUND_CLOSE, 1, false}, {MUSIC_CLOSE, 0, false}}},
        {"a loopback or recording sound is not shared",
         {{SOUND_LOOPBACK, 1, false},
          {MUSIC_OPEN, 2, false},
          {SOUND_CLOSE, 1, false},
          {MUSIC_CLOSE, 0, false},
          {SOUND_RECORDING, 0, false},
          {MUSIC_OPEN, 1, false},
          {MUSIC_CLOSE, 0, false},
          {SOUND_CLOSE, 0, false}}},
    };
    for (const Case& c : cases) {
        for (size_t n = 0; n < c.steps.size(); ++n) {
            const After& a = c.steps[n];
            switch (a.step) {
            case SOUND_DEFAULT:
            case SOUND_LOOPBACK:
            case SOUND_RECORDING: {
                const SoundDeviceKind kind = a.step == SOUND_DEFAULT    ? SoundDeviceKind::Default
                                             : a.step == SOUND_LOOPBACK ? SoundDeviceKind::Loopback
                                                                        : SoundDeviceKind::Recording;
                ASSERT_TRUE(sound_Open(kind, kRate)) << c.what << " step " << n;
                const uint32_t voice = playingVoice(false);
                uint32_t status = 0;
                EXPECT_TRUE(sound_GetStatus(voice, &status) && status != 0) << c.what << " step " << n;
                break;
            }
            case SOUND_CLOSE: sound_Close(); break;
            case MUSIC_OPEN:
                ASSERT_TRUE(music_Open(SoundDeviceKind::Default, 44100)) << c.what << " step " << n;
                ASSERT_TRUE(music_Play(m_music.c_str(), 1)) << c.what << " step " << n;
                break;
            case MUSIC_CLOSE: music_Close(); break;
            }
            EXPECT_EQ(sound_detail::contextsOpen(), a.contexts) << c.what << " step " << n;
            EXPECT_EQ(shared(), a.shared) << c.what << " step " << n;
            if (a.step == SOUND_CLOSE && music_IsOpen()) {
                // The loop is decoded as the device uses it up.
                EXPECT_EQ(music_IsPlaying(), 1u) << c.what << " step " << n;
                const uint32_t wraps = music_Wraps();
                EXPECT_TRUE(within(10, [wraps] { return music_IsPlaying() && music_Wraps() >= wraps + 2; }))
                    << c.what << " step " << n << ": the music stopped where the sound closed";
            }
        }
        EXPECT_EQ(sound_IsOpen(), 0u) << c.what;
        EXPECT_EQ(music_IsOpen(), 0u) << c.what;
    }
    sound_WaitForDeviceCloses();
}

TEST(SoundGain, HundredthsOfADecibel)
{
    EXPECT_EQ(sound_VolumeGain(0), 1.0f);
    EXPECT_EQ(sound_VolumeGain(SOUND_VOLUME_MIN), 0.0f);
    EXPECT_NEAR(sound_VolumeGain(-2000), 0.1f, 1e-6);
    EXPECT_NEAR(sound_VolumeGain(-600), 0.501f, 1e-3);
}

} // namespace
