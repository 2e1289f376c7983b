// The sound service measured on OpenAL Soft's loopback device: levels, pan,
// rate, looping and the sharing of buffers; the recording device; and when a
// one-shot on the machine's output ends under a fixed frame time.
#include "platform/clock.h"
#include "platform_media/music.h"
#include "platform_media/sound.h"
#include "support/sound_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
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
// going on, and the devices open and close again as often as asked.
TEST(SoundOutputs, OpenAgainRightAfterTheirCloses)
{
    for (int round = 0; round < 4; ++round) {
        ASSERT_EQ(sound_Open(SoundDeviceKind::Default, kRate), 1u) << round;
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

TEST(SoundGain, HundredthsOfADecibel)
{
    EXPECT_EQ(sound_VolumeGain(0), 1.0f);
    EXPECT_EQ(sound_VolumeGain(SOUND_VOLUME_MIN), 0.0f);
    EXPECT_NEAR(sound_VolumeGain(-2000), 0.1f, 1e-6);
    EXPECT_NEAR(sound_VolumeGain(-600), 0.501f, 1e-3);
}

} // namespace
