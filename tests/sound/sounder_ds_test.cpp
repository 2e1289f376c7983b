// The plain back end measured on the loopback device: pan, distance, rear
// attenuation, Doppler, busy copies, the engine loop and releasing.
#include "sound/sounder_ds.h"

#include "foundation/byte_io.h"
#include "sound/audio_platform.h"
#include "sound/samples_sample.h"
#include "sound/sounder_ds_detail.h"
#include "sound_fixture.h"
#include "support/log_capture.h"
#include "support/sound_render.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace platform;

namespace {

// The rate the constant sample is built at and the frame count taken as one second of mix;
// rendering kRate / 10 frames therefore covers 0.1 s.
constexpr uint32_t kRate = 22050;
constexpr uint16_t kDsConstantId = 203; // a sample holding one value throughout
constexpr uint16_t kDsToneId = 10;      // the folder's 100 Hz tone
constexpr uint16_t kDsEmptySpeechId = 301;
constexpr uint16_t kMissingId = 120; // named, but left out of the folder
// Ten decibels down as a linear factor, about 0.316. The driver turns a gain of 0.5 into -1000
// hundredths of a decibel, so half the gain is expected as 0.316 of the level and not as 0.5.
const double kMinus10Db = std::pow(10.0, -0.5);

// Each test starts with the driver on the loopback device and two engine loop voices already made,
// which is why the voice and buffer counts below start from 2. Play, SetPan and SetVolume are
// heard once Update has run, so the tests go through frame() or call Update themselves before they
// measure.
class SounderDs : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_packs.addSampleSounds({kDsConstantId, kDsEmptySpeechId, kMissingId});
        // 16384 is half of full scale, so an unattenuated copy peaks at 0.5 and the peaks give the
        // gain directly.
        std::vector<int16_t> constant(kRate, 16384);
        m_packs.add(sample_FileName(kDsConstantId), wave_Write16(constant.data(), kRate, 1, kRate));
        // Shared global state: flags or a frame time left by another test would start the engine
        // loops or shift their history.
        audio_Frame = AudioFrameState{};
        sdr_SetOutputKind(SoundDeviceKind::Loopback);
        sdr_SetProbe(nullptr);
        // Enumeration gives sdr_IdDS its value, so it has to come before sdr_Create; the list
        // itself is not wanted here.
        sdr_EnumDrivers(nullptr);
        ASSERT_EQ(sdr_Create(sdr_IdDS), 1u);
        ASSERT_TRUE(audio_InitPlatform());
    }
    void TearDown() override
    {
        // The reverse of SetUp: the platform goes down while the driver still exists. GoogleTest
        // runs this even when an assertion in SetUp failed.
        audio_ExitPlatform();
        sdr_Destroy();
        sdr_SetOutputKind(SoundDeviceKind::Default);
        audio_Frame = AudioFrameState{};
    }

    static SoundInstance instance(uint16_t id, uint32_t flags = SOUND_FLAG_LOOP)
    {
        return sound_TestInstance(id, flags);
    }
    // One frame of the game, then the output once its gains have settled.
    static StereoMix frame(float dt = 0.02f)
    {
        // Engine load and speed are zero here, and with no race view flag in audio_Frame the
        // engine loops stay out of the measured mix.
        pSounder->Update(kListener, dt, 0, 0, nullptr);
        renderMix(2048);
        return renderMix(1000);
    }
    // Identity axes and a zero position: +x is to the right, +y above and +z ahead of the
    // listener.
    static constexpr float kListener[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

    // Destroyed after TearDown has run, so the packages outlast the driver that loads from them.
    SoundPackages m_packs;
};

TEST_F(SounderDs, Conversions)
{
    // The values follow 1000 * log2(gain), kept within -10000 and 0: 0.25 gives -2000, while 1e-6
    // would give about -19932 and stops at -10000. Zero and negative gains have no logarithm and
    // take the floor.
    struct Volume {
        float gain;
        int32_t volume;
    } volumes[] = {{1, 0}, {0.5f, -1000}, {0.25f, -2000}, {0, -10000}, {-1, -10000}, {2, 0}, {1e-6f, -10000}};
    for (const Volume& v : volumes)
        EXPECT_EQ(ds_VolumeFromGain(v.gain), v.volume) << v.gain;
    // The sign picks the side and the size is the attenuation of the other one, from the gain 1 -
    // |pan|: 0.75 leaves 0.25, hence 2000. Values past 1 are clamped and NaN falls back to the
    // centre.
    struct Pan {
        float pan;
        int32_t value;
    } pans[] = {{1, 10000}, {-1, -10000}, {-0.5f, -1000}, {0.5f, 1000}, {0, 0}, {0.75f, 2000}, {3, 10000}, {NAN, 0}};
    for (const Pan& p : pans)
        EXPECT_EQ(ds_PanFromValue(p.pan), p.value) << p.pan;
    // The product is held between 100 and 100000: 0.005 * 11025 is about 55 and becomes 100, 10 *
    // 22050 is 220500 and becomes 100000. NaN takes the lower bound.
    EXPECT_EQ(ds_Frequency(0.005f, 11025), 100u);
    EXPECT_EQ(ds_Frequency(1.0f, 22050), 22050u);
    EXPECT_EQ(ds_Frequency(10.0f, 22050), 100000u);
    EXPECT_EQ(ds_Frequency(NAN, 22050), 100u);
}

TEST_F(SounderDs, PanLeavesOneSideAndAttenuatesTheOther)
{
    SoundInstance s = instance(kDsConstantId);
    ASSERT_EQ(pSounder->Create(&s, 1, 10, 100), 1);
    // Set on the instance before Play, so this checks that the starting pan is honoured; the later
    // changes go through SetPan.
    s.pan = 1.0f;
    ASSERT_EQ(pSounder->Play(&s, nullptr), 1);
    StereoMix mix = frame();
    // Exactly zero, not merely small: full pan has to silence the far side.
    EXPECT_EQ(mix.peakLeft(), 0.0);
    EXPECT_NEAR(mix.peakRight(), 0.5, 1e-4);
    pSounder->SetPan(&s, -0.5f);
    mix = frame();
    EXPECT_NEAR(mix.peakLeft(), 0.5, 1e-4);
    EXPECT_NEAR(mix.peakRight() / mix.peakLeft(), kMinus10Db, 1e-3);
    // With the pan back at the centre only the volume acts, and both sides fall to 0.5 * 0.316,
    // about 0.158.
    pSounder->SetVolume(&s, 0.5f);
    pSounder->SetPan(&s, 0);
    mix = frame();
    EXPECT_NEAR(mix.peakLeft(), 0.5 * kMinus10Db, 1e-4);
    EXPECT_NEAR(mix.peakRight(), 0.5 * kMinus10Db, 1e-4);
    EXPECT_EQ(pSounder->Release(&s), 1);
}

TEST_F(SounderDs, DistanceAndDirectionOfPositionalSounds)
{
    SoundInstance s = instance(kDsConstantId, SOUND_FLAG_LOOP | SOUND_FLAG_POSITIONAL | SOUND_FLAG_NO_DOPPLER);
    ASSERT_EQ(pSounder->Create(&s, 1, 10, 100), 1);
    // Play is given this array and the loop below moves the sound just by writing to it, so the
    // driver reads it again at each Update. It has to live as long as the sound plays.
    float at[3] = {0, 0, 5};
    ASSERT_EQ(pSounder->Play(&s, at), 1);
    const double inside = frame().peakLeft();
    EXPECT_NEAR(inside, 0.5, 1e-4);
    // The level of a gain after its conversion to hundredths of a decibel.
    auto level = [](float gain) { return std::pow(10.0, ds_VolumeFromGain(gain) / 2000.0); };
    struct Case {
        float x, y, z;
        // Apart from the first case the distances stay under the minimum of 10, so only direction
        // counts. Behind, the gain 0.8 becomes -322 hundredths of a decibel, a factor of 0.690. In
        // the last case the sideways part is -3 / sqrt(18), about -0.707, which times 0.9 gives a
        // pan of -0.636 and leaves the right side near 0.19.
        double left, right; // times the level inside the minimum distance
    } cases[] = {
        {0, 0, 20, kMinus10Db, kMinus10Db},                            // twice the minimum distance: half the gain
        {0, 0, -5, 0.690, 0.690},                                      // behind: 20 % quieter
        {0, -5, 0, level(0.9f), level(0.9f)},                          // below: 10 % quieter
        {5, 0, 0, std::pow(10.0, -ds_PanFromValue(0.9f) / 2000.0), 1}, // right: pan 0.9
        {-3, 0, 3, 1, std::pow(10.0, ds_PanFromValue(-0.9f * std::sqrt(0.5f)) / 2000.0)},
    };
    for (const Case& c : cases) {
        at[0] = c.x;
        at[1] = c.y;
        at[2] = c.z;
        StereoMix mix = frame();
        EXPECT_NEAR(mix.peakRight() / inside, c.right, 2e-3) << c.x << " " << c.y << " " << c.z;
        EXPECT_NEAR(mix.peakLeft() / inside, c.left, 2e-3) << c.x << " " << c.y << " " << c.z;
    }
    pSounder->Release(&s);
}

TEST_F(SounderDs, ASourceApproachingAt34UnitsASecondPlaysTenPercentFaster)
{
    SoundInstance s = instance(kDsToneId, SOUND_FLAG_LOOP | SOUND_FLAG_POSITIONAL);
    // The minimum distance of 200 is beyond the whole path from 100 to 66, so the level stays put
    // and only the rate changes.
    ASSERT_EQ(pSounder->Create(&s, 1, 200, 400), 1);
    float at[3] = {0, 0, 100};
    pSounder->Play(&s, at);
    // Gives the driver a first position; the speed comes from the change between two updates.
    pSounder->Update(kListener, 0.1f, 0, 0, nullptr);
    StereoMix heard;
    for (int step = 0; step < 10; ++step) {
        at[2] -= 3.4f;
        pSounder->Update(kListener, 0.1f, 0, 0, nullptr);
        // Renders as much sound as the game step lasts. The ten parts join into one second, enough
        // to measure the tone to within 1 Hz.
        StereoMix part = renderMix(kRate / 10);
        heard.left.insert(heard.left.end(), part.left.begin(), part.left.end());
    }
    SoundVoiceState state{};
    ASSERT_TRUE(sound_GetState(ds_BoundRecord(&s)->voice, &state));
    // 3.4 units in 0.1 s is 34 units a second, which must give 1.1 * 22050 = 24255.
    EXPECT_NEAR(double(state.frequency), 1.1 * kRate, 2);
    EXPECT_NEAR(heard.toneHz(false, kRate), 110, 1);

    // Without Doppler the same motion leaves the rate alone.
    pSounder->Stop(&s);
    s.flags |= SOUND_FLAG_NO_DOPPLER;
    pSounder->Play(&s, at);
    at[2] -= 3.4f;
    pSounder->Update(kListener, 0.1f, 0, 0, nullptr);
    sound_GetState(ds_BoundRecord(&s)->voice, &state);
    EXPECT_EQ(state.frequency, kRate);
    pSounder->Release(&s);
}

TEST_F(SounderDs, BusyCopiesRefuseAFurtherPlayAndDtZeroStartsNothing)
{
    // Three instances of one id share the copies made by the single Create below; b and c need
    // none of their own.
    SoundInstance a = instance(kDsConstantId, 0), b = instance(kDsConstantId, 0), c = instance(kDsConstantId, 0);
    ASSERT_EQ(pSounder->Create(&a, 2, 10, 100), 1);
    EXPECT_EQ(pSounder->Play(&a, nullptr), 1);
    EXPECT_EQ(pSounder->Play(&b, nullptr), 1);
    EXPECT_EQ(pSounder->Play(&c, nullptr), 0) << "both copies are asked for";
    // The requests survive an update with dt 0 and are carried out by the next one with time in
    // it.
    pSounder->Update(kListener, 0, 0, 0, nullptr);
    EXPECT_EQ(pSounder->IsPlaying(&a), 0) << "dt 0 starts nothing";
    EXPECT_EQ(renderMix(500).peakLeft(), 0.0);
    pSounder->Update(kListener, 0.02f, 0, 0, nullptr);
    EXPECT_EQ(pSounder->IsPlaying(&a), 1);
    EXPECT_EQ(pSounder->IsPlaying(&b), 1);
    EXPECT_EQ(pSounder->Play(&c, nullptr), 0) << "both copies play";
    EXPECT_EQ(pSounder->Play(&a, nullptr), 1) << "an instance gets its own copy back";
    EXPECT_EQ(pSounder->Stop(&b), 1);
    EXPECT_EQ(pSounder->IsPlaying(&b), 0);
    // Stopping b freed its copy and c takes it, so the Stop of b that follows finds nothing bound
    // and answers 0.
    EXPECT_EQ(pSounder->Play(&c, nullptr), 1);
    EXPECT_EQ(pSounder->Stop(&b), 0) << "no longer bound";
    pSounder->Release(&a);
}

TEST_F(SounderDs, EngineLoopFollowsTheSpeedFiveEntriesBack)
{
    audio_Frame.gameFlags = AUDIO_RACE_VIEW;
    audio_Frame.frameTime = 0.03;
    ASSERT_NE(ds_EngineLoop(0)->voice, 0u);
    // The figures fit f = (speed - 1000) / 7000 held to 0..1, with rate 0.55 + 0.85 f and loudness
    // 0.3 + 1.4 f up to 1. For 2750, f is 0.25: rate 0.7625 and loudness 0.65. 500 and 9000 lie
    // beyond the two ends.
    struct Case {
        int32_t speed;
        float rate, loudness; // loudness times the base 0.7
    } cases[] = {{9000, 1.4f, 1.0f}, {500, 0.55f, 0.3f}, {4500, 0.975f, 1.0f}, {2750, 0.7625f, 0.65f}};
    for (const Case& c : cases) {
        // Twenty frames of 0.03 s push the previous case's speed out of the delayed history, so
        // the loops have settled.
        for (int i = 0; i < 20; ++i)
            pSounder->Update(kListener, 0.05f, 1.0f, c.speed, nullptr);
        for (uint32_t side = 0; side < 2; ++side) {
            SoundVoiceState state{};
            ASSERT_TRUE(sound_GetState(ds_EngineLoop(side)->voice, &state));
            EXPECT_NEAR(double(state.frequency), c.rate * kRate, 1) << c.speed;
            EXPECT_EQ(state.volume, ds_VolumeFromGain(0.7f * c.loudness)) << c.speed;
            EXPECT_EQ(state.pan, side ? SOUND_PAN_RIGHT : SOUND_PAN_LEFT);
            EXPECT_TRUE(state.playing && state.looping);
        }
        // The louder the engine, the lower the duck factor: at full loudness it is 1 - 0.25 * 0.7
        // = 0.825.
        EXPECT_NEAR(ds_DuckFactor(), 1.0f - 0.25f * 0.7f * c.loudness, 1e-5) << c.speed;
    }
    // The left loop is the 100 Hz sample, the right one the 150 Hz sample.
    for (int i = 0; i < 20; ++i)
        pSounder->Update(kListener, 0.05f, 1.0f, 9000, nullptr);
    renderMix(2048);
    StereoMix mix = renderMix(kRate / 2);
    EXPECT_NEAR(mix.toneHz(false, kRate), 140, 1);
    EXPECT_NEAR(mix.toneHz(true, kRate), 210, 1);

    // A far engine is quieter; leaving the race view stops the loops.
    const float far[3] = {0, 0, 30};
    // At 30 units the gain is half of the base 0.7, hence 0.35.
    pSounder->Update(kListener, 0.05f, 1.0f, 9000, far);
    SoundVoiceState state{};
    sound_GetState(ds_EngineLoop(0)->voice, &state);
    EXPECT_EQ(state.volume, ds_VolumeFromGain(0.35f));
    audio_Frame.gameFlags = 0;
    pSounder->Update(kListener, 0.05f, 1.0f, 9000, nullptr);
    sound_GetState(ds_EngineLoop(0)->voice, &state);
    EXPECT_FALSE(state.playing);
    renderMix(2048);
    EXPECT_EQ(renderMix(500).peakLeft(), 0.0);
}

// The loop follows the revs 0.125 s late in game time, whatever the frame
// length: a step from idle to full revs is not heard 0.1 s on and is heard
// 0.15 s on, at a hundred frames a second and at ten.
TEST_F(SounderDs, EngineLoopLagsTheSameTimeAtAnyFrameLength)
{
    audio_Frame.gameFlags = AUDIO_RACE_VIEW;
    ASSERT_NE(ds_EngineLoop(0)->voice, 0u);
    const auto rate = [] {
        SoundVoiceState state{};
        EXPECT_TRUE(sound_GetState(ds_EngineLoop(0)->voice, &state));
        return double(state.frequency) / kRate;
    };
    for (const double frame : {0.01, 0.03, 0.05, 0.1}) {
        SCOPED_TRACE(frame);
        audio_Frame.frameTime = frame;
        // A full second at idle fills the history, so the step starts from the same state for each
        // frame length.
        for (double t = 0; t < 1.0; t += frame)
            pSounder->Update(kListener, float(frame), 1.0f, 500, nullptr);
        EXPECT_NEAR(rate(), 0.55, 0.01);
        double heardAt = 0;
        // t counts the game time since the step, this update included. If the step is never heard,
        // heardAt stays 0 and the lower bound fails.
        for (double t = frame; t < 0.5 && heardAt == 0; t += frame) {
            pSounder->Update(kListener, float(frame), 1.0f, 9000, nullptr);
            // Any value between the idle rate 0.55 and the full rate 1.4 tells the two apart.
            if (rate() > 1.0)
                heardAt = t;
        }
        // The small margin absorbs the rounding of summed frames. With frames of 0.1 s the first
        // update must still sound idle and the second, at 0.2, is inside the upper bound of 0.25.
        EXPECT_GT(heardAt, 0.1 + 1e-9);
        EXPECT_LT(heardAt, 0.15 + frame);
    }
    // A frame time that is no time leaves the history as it was; a long one
    // refills it at once.
    for (const double frame : {std::nan(""), -1.0, 0.0}) {
        // dt stays a valid 0.05 here, so it is audio_Frame.frameTime that moves the history. Idle
        // revs are passed in, yet the loop must keep its high rate.
        audio_Frame.frameTime = frame;
        pSounder->Update(kListener, 0.05f, 1.0f, 500, nullptr);
        EXPECT_GT(rate(), 1.0) << frame;
    }
    audio_Frame.frameTime = 1e30;
    pSounder->Update(kListener, 0.05f, 1.0f, 500, nullptr);
    EXPECT_NEAR(rate(), 0.55, 0.01);
}

TEST_F(SounderDs, ReleaseFreesTheWholeChain)
{
    SoundInstance s = instance(kDsConstantId);
    ASSERT_EQ(pSounder->Create(&s, 3, 10, 100), 1);
    const uint32_t voices = sound_VoiceCount();
    EXPECT_EQ(voices, 2u + 3u) << "the engine loops and three copies";
    EXPECT_EQ(pSounder->Create(&s, 2, 10, 100), 1);
    EXPECT_EQ(sound_VoiceCount(), voices) << "a smaller count keeps the copies";
    pSounder->Play(&s, nullptr);
    pSounder->Update(kListener, 0.02f, 0, 0, nullptr);
    // A record that lost its voice in the middle of the chain.
    DsSampleRecord* middle = ds_Chain(kDsConstantId)->next;
    // The voice is deleted along with clearing the field, so the voice count checked at the end
    // stays exact.
    sound_DeleteVoice(middle->voice);
    middle->voice = 0;
    LogCapture log;
    // The answer 0 reports the broken record, but the walk must not stop there: the chain is gone
    // and only the engine voices remain.
    EXPECT_EQ(pSounder->Release(&s), 0);
    EXPECT_TRUE(log.contains("pDSBuffer == NULL"));
    EXPECT_EQ(ds_Chain(kDsConstantId), nullptr);
    EXPECT_EQ(sound_VoiceCount(), 2u) << "the records after it went too";
    renderMix(2048);
    EXPECT_EQ(renderMix(500).peakLeft(), 0.0);
}

TEST_F(SounderDs, IdsOfOneFileShareItsData)
{
    // "data\audio\menu\3.wav" serves two ids.
    ASSERT_STREQ(sample_FileName(223), sample_FileName(kDsConstantId));
    SoundInstance a = instance(kDsConstantId), b = instance(223);
    ASSERT_EQ(pSounder->Create(&a, 1, 10, 100), 1);
    ASSERT_EQ(pSounder->Create(&b, 1, 10, 100), 1);
    SoundVoiceState first{}, second{};
    sound_GetState(ds_Chain(kDsConstantId)->voice, &first);
    sound_GetState(ds_Chain(223)->voice, &second);
    // Each id has its own chain and voice, while the sample data behind them is one buffer.
    EXPECT_EQ(first.buffer, second.buffer);
    EXPECT_EQ(sound_BufferCount(), 3u) << "the two engine loops and one sample";
    pSounder->Release(&a);
    pSounder->Release(&b);
    EXPECT_EQ(sound_BufferCount(), 2u);
}

TEST_F(SounderDs, RefusalsAndTheirMessages)
{
    // 0 and 1501 lie outside the range of ids. 5 is inside it but was never created, so Play finds
    // no record for it.
    SoundInstance bad0 = instance(0), bad1501 = instance(1501), ok = instance(kDsConstantId),
                  missing = instance(kMissingId), none = instance(5);
    // A fresh capture for each call, so a message logged by an earlier call cannot satisfy the
    // check.
    auto says = [](const char* message, auto call) {
        LogCapture log;
        EXPECT_EQ(call(), 0) << message;
        EXPECT_TRUE(log.contains(message)) << message;
    };
    says("pSound == NULL", [] { return pSounder->Create(nullptr, 1, 10, 100); });
    says("Sound ID out of range!", [&] { return pSounder->Create(&bad0, 1, 10, 100); });
    says("Sound ID out of range!", [&] { return pSounder->Play(&bad1501, nullptr); });
    says("Sound buffer count == 0", [&] { return pSounder->Create(&ok, 0, 10, 100); });
    says("Can't load sample: data\\car\\car24\\5.wav", [&] { return pSounder->Create(&missing, 1, 10, 100); });
    says("pS == NULL", [&] { return pSounder->Play(&none, nullptr); });
    EXPECT_EQ(ds_Chain(kMissingId), nullptr) << "a failed load keeps no record";
    // The only Create for this instance was refused for its zero count, so there is no copy to
    // stop or to set.
    EXPECT_EQ(pSounder->Stop(&ok), 0) << "nothing bound";
    EXPECT_EQ(pSounder->SetVolume(&ok, 1), 0);
}

TEST_F(SounderDs, SpeechComesDecodedFromTheLanguageAndEmptyOnesAreRefused)
{
    SoundInstance speech = instance(300, 0);
    // Doubles the 11025 Hz of the decoded speech, giving the 22050 expected below.
    speech.pitch = 2;
    ASSERT_EQ(pSounder->Create(&speech, 1, 10, 100), 1);
    EXPECT_EQ(ds_Chain(300)->format.samplesPerSec, 11025u);
    pSounder->Play(&speech, nullptr);
    pSounder->Update(kListener, 0.02f, 0, 0, nullptr);
    SoundVoiceState state{};
    sound_GetState(ds_Chain(300)->voice, &state);
    EXPECT_EQ(state.frequency, 22050u);
    // The folder's speech is a 50 + 5 x 300 Hz tone, heard at twice its rate.
    StereoMix mix = renderMix(2000);
    EXPECT_NEAR(mix.toneHz(false, kRate), 2 * 1550, 40);
    pSounder->Release(&speech);

    // The file is present but holds no bytes, so the refusal comes from the missing wave data and
    // not from a failed load. As with a failed load, no record may remain.
    m_packs.addLanguage(sample_FileName(kDsEmptySpeechId), {});
    SoundInstance empty = instance(kDsEmptySpeechId, 0);
    LogCapture log;
    EXPECT_EQ(pSounder->Create(&empty, 1, 10, 100), 0);
    EXPECT_TRUE(log.contains("No wave data in sample: audio\\pitcrew\\002.zqspeech"));
    EXPECT_EQ(ds_Chain(kDsEmptySpeechId), nullptr);
}

} // namespace
