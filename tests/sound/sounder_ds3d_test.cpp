// The 3-D back ends measured on the loopback device (levels, direction,
// distance, Doppler, the reverb's tail) and read on the recording device
// (what each frame hands the service).
#include "sound/sounder_ds3d.h"

#include "sound/audio_platform.h"
#include "sound/samples_sample.h"
#include "sound/sounder_ds3d_detail.h"
#include "sound/sounder_ds_detail.h"
#include "sound_fixture.h"
#include "support/log_capture.h"
#include "support/sound_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace platform;

namespace {

// Runs the four 3-D back ends through the global pSounder and checks either the sound they render
// or the calls they make. The fixture fills the packages with samples of known content, so that a
// peak shows a gain and a tone shows a pitch. A test starts a driver, creates an instance, plays
// it, and calls Update, which is what starts voices and applies positions, before it renders or
// reads the calls. Output kind, device rate, frame state and pSounder are global, so a driver is
// released, exited and destroyed before the next one starts.
constexpr uint16_t kConstantId = 203; // a sample holding one value throughout
constexpr uint16_t kToneId = 10;      // the folder's 100 Hz tone
constexpr uint16_t kShortId = 204;    // 0.05 s of a constant, for the reverb's tail
// A member of the language package that exists but holds no bytes, so reading it yields no
// samples.
constexpr uint16_t kEmptySpeechId = 301;
constexpr uint16_t kHighToneId = 150; // the folder's 800 Hz tone: heads tell its side apart
constexpr uint32_t kSampleRate = 22050;
// Three rows for right, up and forward, then the position in elements 9 to 11. Here the listener
// sits at the origin and looks along +z.
constexpr float kListener[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// SCOPED_TRACE prints these as numbers: DS3D is 0, EAX 1, A12 2 and A20 3.
enum class Driver { DS3D, EAX, A12, A20 };

// The caller owns the new driver, which is not initialised yet.
SOUNDER* makeDriver(Driver d)
{
    switch (d) {
    case Driver::DS3D: return new SOUNDER_DS3D;
    case Driver::EAX: return new SOUNDER_EAX;
    case Driver::A12: return new SOUNDER_A12;
    case Driver::A20: return new SOUNDER_A20;
    }
    return nullptr;
}

class Sounder3d : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before the fixture's own samples, since it may replace both package files with
        // stored copies. The three ids are left out because their contents are written below, and
        // addLanguage, unlike add, does not delete an old member first.
        m_packs.addSampleSounds({kConstantId, kShortId, kEmptySpeechId});
        m_packs.addLanguage(sample_FileName(kEmptySpeechId), {});
        // One second at half of full scale. As the value never changes, any rendered peak gives
        // the gain directly, wherever in the sample it is taken.
        std::vector<int16_t> constant(kSampleRate, 16384);
        m_packs.add(sample_FileName(kConstantId), wave_Write16(constant.data(), kSampleRate, 1, kSampleRate));
        m_packs.add(sample_FileName(kShortId), wave_Write16(constant.data(), kSampleRate / 20, 1, kSampleRate));
        // The frame state is global, so it is reset first and nothing from an earlier test reaches
        // this one.
        audio_Frame = AudioFrameState{};
        audio_Frame.gameFlags = AUDIO_GAME_RUNNING;
        audio_Frame.frameTime = 0.02;
    }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT leaves its driver running. It is shut down here,
        // before the packages go.
        if (pSounder) {
            pSounder->SoundExit();
            sdr_Destroy();
        }
        // Output kind and device rate outlive the driver, so they are put back for the tests that
        // follow.
        sdr_SetOutputKind(SoundDeviceKind::Default);
        a3d_SetDeviceRate(0);
        audio_Frame = AudioFrameState{};
    }
    // The driver on the output kind, initialised.
    void start(Driver d, SoundDeviceKind kind = SoundDeviceKind::Loopback)
    {
        // Set before the driver is initialised, so that SoundInit opens the wanted kind of device.
        sdr_SetOutputKind(kind);
        pSounder = makeDriver(d);
        ASSERT_NE(pSounder, nullptr);
        ASSERT_EQ(pSounder->SoundInit(nullptr), 1) << ::testing::PrintToString(m_log.lines());
    }
    static SoundInstance instance(uint16_t id, uint32_t flags) { return sound_TestInstance(id, flags); }
    // One frame, then the output once the mixer's gains have settled.
    static StereoMix frame(const float* listener = kListener, float dt = 0.02f)
    {
        // Play only prepares a sound. This call starts it and hands over the current positions, so
        // it must come before rendering.
        pSounder->Update(listener, dt, 0, 0, nullptr);
        // Thrown away: while the gains still glide from the previous setting, a peak would mix the
        // old level with the new.
        renderMix(4096);
        return renderMix(2000);
    }

    // Destroyed only after TearDown has run, so the packages stay installed while the driver shuts
    // down.
    SoundPackages m_packs;
    LogCapture m_log;
};

TEST_F(Sounder3d, ASoundWithoutAPlaceSitsOneUnitAheadShiftedByItsPan)
{
    for (Driver d : {Driver::DS3D, Driver::EAX, Driver::A12, Driver::A20}) {
        SCOPED_TRACE(int(d));
        start(d);
        // Positional without a live position; for the back ends that place
        // every sound, a menu sound too.
        for (uint32_t flags : {SOUND_FLAG_LOOP | SOUND_FLAG_POSITIONAL, uint32_t(SOUND_FLAG_LOOP)}) {
            // DS3D and A12 therefore run only the positional case, while EAX and A20 run both.
            const bool placedByDevice = (flags & SOUND_FLAG_POSITIONAL) || d == Driver::EAX || d == Driver::A20;
            if (!placedByDevice)
                continue;
            SoundInstance s = instance(kHighToneId, flags);
            ASSERT_EQ(pSounder->Create(&s, 1, 1, 100), 1);
            ASSERT_EQ(pSounder->Play(&s, nullptr), 1);
            const StereoMix ahead = frame();
            EXPECT_GT(ahead.rmsLeft(), 0.05);
            // Equal levels alone would also hold for silence, hence the check on the left level
            // first.
            EXPECT_NEAR(ahead.rmsRight() / ahead.rmsLeft(), 1.0, 0.02) << "straight ahead";
            pSounder->SetPan(&s, 1);
            const StereoMix right = frame();
            EXPECT_GT(right.rmsRight(), right.rmsLeft() * 1.2) << "ahead and to the right";
            EXPECT_EQ(pSounder->Release(&s), 1);
        }
        pSounder->SoundExit();
        sdr_Destroy();
    }
}

// The gain is the minimum distance over the distance, with the distance held between minimum and
// maximum. With 10 and 150, a distance of 20 gives 0.5, 40 gives 0.25, and 300 counts as 150 and
// gives 0.067.
TEST_F(Sounder3d, TwiceTheMinimumDistanceHalvesTheAmplitude)
{
    for (Driver d : {Driver::DS3D, Driver::A20}) {
        SCOPED_TRACE(int(d));
        start(d);
        // Doppler is off because the source jumps between measurements and only its level is of
        // interest.
        SoundInstance s = instance(kConstantId, SOUND_FLAG_LOOP | SOUND_FLAG_POSITIONAL | SOUND_FLAG_NO_DOPPLER);
        ASSERT_EQ(pSounder->Create(&s, 1, 10, 150), 1);
        float at[3] = {0, 0, 5};
        ASSERT_EQ(pSounder->Play(&s, at), 1);
        // Taken at 5, inside the minimum, where the gain is full. The later peaks are divided by
        // it, so the device's own scaling drops out.
        const double inside = frame().peakLeft();
        // The sounder keeps the pointer given to Play and reads it at each Update. Moving the
        // sound means writing to this array, which must live as long as the sound plays.
        at[2] = 10;
        EXPECT_NEAR(frame().peakLeft() / inside, 1.0, 0.01) << "at the minimum distance";
        at[2] = 20;
        EXPECT_NEAR(frame().peakLeft() / inside, 0.5, 0.01);
        at[2] = 40;
        EXPECT_NEAR(frame().peakLeft() / inside, 0.25, 0.01);
        at[2] = 300;
        EXPECT_NEAR(frame().peakLeft() / inside, 10.0 / 150, 0.005) << "no quieter past the maximum";
        EXPECT_EQ(pSounder->Release(&s), 1);
        pSounder->SoundExit();
        sdr_Destroy();
    }
}

TEST_F(Sounder3d, FurtherCopiesOfTheSecondA3dAreSilentPastTheirMaximum)
{
    start(Driver::A20);
    // Two instances of one sample: the second plays on the chain's copy.
    SoundInstance first = instance(kConstantId, SOUND_FLAG_LOOP | SOUND_FLAG_POSITIONAL | SOUND_FLAG_NO_DOPPLER);
    SoundInstance second = first;
    // One Create makes two voices for the sample. The second instance has the same sample id and
    // needs no Create of its own.
    ASSERT_EQ(pSounder->Create(&first, 2, 10, 150), 1);
    float near[3] = {0, 0, 5}, far[3] = {0, 0, 200};
    ASSERT_EQ(pSounder->Play(&first, far), 1);
    const double firstFar = frame().peakLeft();
    // A second frame at the same level shows that the first was already settled and not still
    // fading out.
    EXPECT_NEAR(firstFar, frame().peakLeft(), 1e-6);
    EXPECT_GT(firstFar, 0.01) << "the first copy stays at its level past the maximum";
    pSounder->Stop(&first);
    // The first instance is played first again, so it takes the original voice and leaves the copy
    // to the second.
    ASSERT_EQ(pSounder->Play(&first, near), 1);
    ASSERT_EQ(pSounder->Play(&second, far), 1);
    const double both = frame().peakLeft();
    pSounder->Stop(&first);
    // With the first stopped only the copy is left. The level must be exactly 0, where the usual
    // limit at the maximum would leave 10/150 of it.
    EXPECT_EQ(frame().peakLeft(), 0.0) << "the copy past its maximum is silent";
    EXPECT_GT(both, 0.1);
    pSounder->Release(&first);

    // A maximum of 1 becomes 1.1.
    SoundInstance s = instance(kConstantId, SOUND_FLAG_LOOP | SOUND_FLAG_POSITIONAL | SOUND_FLAG_NO_DOPPLER);
    // The minimum of 0.5 is raised to 1 as well. At distance 5 the gain is then 1/1.1, about 0.91;
    // a minimum left at 0.5 would give about 0.45.
    ASSERT_EQ(pSounder->Create(&s, 1, 0.5f, 1.0f), 1);
    float at[3] = {0, 0, 0.5f};
    ASSERT_EQ(pSounder->Play(&s, at), 1);
    const double inside = frame().peakLeft();
    at[2] = 5;
    EXPECT_NEAR(frame().peakLeft() / inside, 1 / 1.1, 0.01);
    pSounder->Release(&s);
}

TEST_F(Sounder3d, DopplerComesFromTheRelativeVelocityOnly)
{
    for (Driver d : {Driver::DS3D, Driver::A12, Driver::EAX, Driver::A20}) {
        SCOPED_TRACE(int(d));
        start(d);
        // Asked for after the start, as the frames rendered below are counted at the rate of the
        // running device.
        const uint32_t rate = sound_OutputRate();
        // These two hand the device a velocity for the listener. The others fold the listener's
        // motion into the source's velocity.
        const bool listenerMoves = d == Driver::A12 || d == Driver::EAX;
        SoundInstance s = instance(kToneId, SOUND_FLAG_LOOP | SOUND_FLAG_POSITIONAL);
        ASSERT_EQ(pSounder->Create(&s, 1, 1, 1000), 1);
        // One unit in 0.02 s is 50 units a second. A source coming closer gives 343.3/293.3 =
        // 1.170 and a listener coming closer 393.3/343.3 = 1.146, far enough apart for the
        // tolerance of 0.01 to tell them.
        struct Case {
            float listenerStep, sourceStep; // units along z each 0.02 s frame
            bool noDoppler;
            double factor; // of the tone's pitch
        } cases[] = {
            {1, 1, false, 1.0},                   // moving together
            {0, -1, false, 343.3 / (343.3 - 50)}, // coming closer at 50 units/s
            {0, 1, false, 343.3 / (343.3 + 50)},  // going away
            {0, -1, true, 1.0},                   // no Doppler for this sound
            // The listener comes closer: heard as such where it carries its
            // velocity, as the source coming closer where only the relative
            // velocity reaches the device.
            {1, 0, false, listenerMoves ? (343.3 + 50) / 343.3 : 343.3 / (343.3 - 50)},
        };
        for (const Case& c : cases) {
            float listener[12];
            std::copy(kListener, kListener + 12, listener);
            float at[3] = {0, 0, 60};
            // The flags are changed on the instance between plays, so one Create serves the cases
            // with and without Doppler.
            s.flags = SOUND_FLAG_LOOP | SOUND_FLAG_POSITIONAL | (c.noDoppler ? SOUND_FLAG_NO_DOPPLER : 0u);
            ASSERT_EQ(pSounder->Play(&s, at), 1);
            // Steady motion for a while, then the tone heard over six frames.
            StereoMix mix;
            for (int f = 0; f < 12; ++f) {
                listener[11] += c.listenerStep;
                at[2] += c.sourceStep;
                pSounder->Update(listener, 0.02f, 0, 0, nullptr);
                // Renders exactly the time that Update was told, so that the sound and the motion
                // keep the same pace.
                const StereoMix part = renderMix(uint32_t(rate * 0.02));
                // The first six frames let the velocity settle. The six kept make 0.12 s, about
                // twelve cycles of the 100 Hz tone.
                if (f >= 6)
                    mix.left.insert(mix.left.end(), part.left.begin(), part.left.end());
            }
            EXPECT_NEAR(mix.toneHz(false, rate) / 100.0, c.factor, 0.01)
                << c.listenerStep << " " << c.sourceStep << " " << c.noDoppler;
            // Stopped before the position array goes out of scope, as the sounder still holds a
            // pointer to it.
            pSounder->Stop(&s);
            pSounder->Update(listener, 0.02f, 0, 0, nullptr);
        }
        pSounder->Release(&s);
        pSounder->SoundExit();
        sdr_Destroy();
    }
}

// A car placed on its slot (the countdown's start, after the intro) leaps
// hundreds of units in one frame: heard as motion, its Doppler took the
// tone's pitch to almost nothing for the frame (0.55 s of silence after a
// long first frame). A leap is no motion: the tone goes on at its pitch,
// through a long frame and a short one, away and towards the listener.
TEST_F(Sounder3d, ALeapOfTheSourceIsNoMotion)
{
    for (Driver d : {Driver::DS3D, Driver::A12, Driver::EAX, Driver::A20}) {
        SCOPED_TRACE(int(d));
        start(d);
        const uint32_t rate = sound_OutputRate();
        SoundInstance s = instance(kToneId, SOUND_FLAG_LOOP | SOUND_FLAG_POSITIONAL);
        ASSERT_EQ(pSounder->Create(&s, 1, 1, 1000), 1);
        // As motion, 300 units would be 600 units a second in the long frame and 15000 in the
        // short one, both beyond the 343.3 in the Doppler formula.
        struct Case {
            float leap; // units along z
            float dt;   // s, of the frame of the leap
        } cases[] = {{300, 0.5f}, {-300, 0.5f}, {300, 0.02f}, {-300, 0.02f}};
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.leap) + " in " + std::to_string(c.dt) + " s");
            float at[3] = {0, 0, 20};
            ASSERT_EQ(pSounder->Play(&s, at), 1);
            // Several frames at rest give the sounder a settled position, so that the next change
            // can only be the leap.
            for (int f = 0; f < 6; ++f) {
                pSounder->Update(kListener, 0.02f, 0, 0, nullptr);
                renderMix(uint32_t(rate * 0.02));
            }
            const StereoMix before = renderMix(uint32_t(rate * 0.02));
            at[2] += c.leap;
            if (at[2] < 0)
                at[2] = -at[2] / 10; // still ahead of the listener
            pSounder->Update(kListener, c.dt, 0, 0, nullptr);
            const StereoMix leap = renderMix(uint32_t(rate * c.dt));
            // The mixer glides to the new distance's gain within its first
            // few milliseconds; the rest of the frame plays the tone.
            const size_t settled = rate / 100;
            // Skips the first 10 ms, where the gain is still gliding. Only the left side is
            // filled, which is the side both measurements read.
            StereoMix rest;
            rest.left.assign(leap.left.begin() + long(settled), leap.left.end());
            EXPECT_GT(rest.peakLeft(), 0.0) << "silent through the frame of the leap";
            // A short frame leaves just 10 ms after the skip, a single cycle of the tone and too
            // little to measure a pitch. The long one leaves 0.49 s.
            if (c.dt >= 0.1f) {
                EXPECT_NEAR(rest.toneHz(false, rate) / 100.0, 1.0, 0.05);
            }
            EXPECT_GT(before.peakLeft(), 0.0);
            pSounder->Stop(&s);
            pSounder->Update(kListener, 0.02f, 0, 0, nullptr);
        }
        pSounder->Release(&s);
        pSounder->SoundExit();
        sdr_Destroy();
    }
}

TEST_F(Sounder3d, EveryBackEndHandsTheDeviceTheListenerWithZMirrored)
{
    for (Driver d : {Driver::DS3D, Driver::EAX, Driver::A12, Driver::A20}) {
        SCOPED_TRACE(int(d));
        start(d);
        // Axes straight and position 1, 2, 3. The device must get z as -3 and forward as -1 along
        // z, with x, y and up unchanged.
        float listener[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3};
        pSounder->Update(listener, 0.02f, 0, 0, nullptr);
        float position[3], forward[3], up[3];
        ASSERT_TRUE(sound_GetDeviceListener(position, forward, up));
        EXPECT_EQ(std::vector<float>(position, position + 3), (std::vector<float>{1, 2, -3}));
        EXPECT_EQ(std::vector<float>(forward, forward + 3), (std::vector<float>{0, 0, -1}));
        EXPECT_EQ(std::vector<float>(up, up + 3), (std::vector<float>{0, 1, 0}));
        pSounder->SoundExit();
        sdr_Destroy();
    }
}

// What one voice was handed in the last frame on the recording device.
std::string lastCall(const std::string& prefix)
{
    const std::vector<std::string>& calls = sound_Calls();
    // Searches from the newest call backwards, so an earlier frame's call with the same prefix is
    // passed over. rfind with position 0 matches only at the start of the text.
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (it->rfind(prefix, 0) == 0)
            return *it;
    return std::string();
}

TEST_F(Sounder3d, WhereEachBackEndPlacesAPlacedSound)
{
    // Listener at the origin; the sound 3 right and 4 ahead, pan 0.5.
    struct Case {
        Driver driver;
        // Here z stays +4: the recorded call shows what the back end gives the service, before the
        // mirroring seen at the device's listener.
        const char* position; // given to the service
    } cases[] = {
        {Driver::DS3D, "3 0 4"}, {Driver::EAX, "1.5 0 4"}, // the pan scales the sideways offset
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.driver));
        start(c.driver, SoundDeviceKind::Recording);
        SoundInstance s = instance(kConstantId, SOUND_FLAG_POSITIONAL);
        ASSERT_EQ(pSounder->Create(&s, 1, 0.5f, 0), 1);
        // A minimum of 0.5 and a maximum of 0 are both lifted to 1, and the service is told the
        // same values.
        EXPECT_EQ(ds_BoundRecord(&s)->minDistance, 1.0f);
        EXPECT_EQ(ds_BoundRecord(&s)->maxDistance, 1.0f);
        const uint32_t voice = ds_BoundRecord(&s)->voice;
        EXPECT_EQ(lastCall("distances"), "distances " + std::to_string(voice) + " 1 1 0");
        float at[3] = {3, 0, 4};
        // DS3D ignores the pan for a sound with a position, while EAX multiplies the sideways
        // offset by it: 3 x 0.5 = 1.5.
        s.pan = 0.5f;
        ASSERT_EQ(pSounder->Play(&s, at), 1);
        // A frame without time starts nothing.
        EXPECT_EQ(pSounder->Update(kListener, 0, 0, 0, nullptr), 0);
        EXPECT_EQ(pSounder->IsPlaying(&s), 0);
        EXPECT_EQ(pSounder->Update(kListener, 0.02f, 0, 0, nullptr), 1);
        EXPECT_EQ(pSounder->IsPlaying(&s), 1);
        EXPECT_EQ(lastCall("position"), "position " + std::to_string(voice) + " " + c.position);
        // The commit must be the last call of the frame, after the position it is to put into
        // effect.
        EXPECT_EQ(sound_Calls().back(), "commit");
        pSounder->Release(&s);
        pSounder->SoundExit();
        sdr_Destroy();
    }
}

TEST_F(Sounder3d, OnlyPositionalVoicesDuckUnderTheEngine)
{
    start(Driver::DS3D, SoundDeviceKind::Recording);
    SoundInstance placed = instance(kConstantId, SOUND_FLAG_LOOP | SOUND_FLAG_POSITIONAL);
    SoundInstance menu = instance(kToneId, SOUND_FLAG_LOOP);
    ASSERT_EQ(pSounder->Create(&placed, 1, 1, 100), 1);
    ASSERT_EQ(pSounder->Create(&menu, 1, 1, 100), 1);
    pSounder->Play(&placed, nullptr);
    pSounder->Play(&menu, nullptr);
    // Set after Play and before the frames below, as Update reads these flags from the global
    // frame state.
    audio_Frame.gameFlags = AUDIO_GAME_RUNNING | AUDIO_RACE_VIEW;
    // 60 frames of 0.02 s give the duck factor 1.2 s to come down under a loud engine.
    for (int f = 0; f < 60; ++f)
        pSounder->Update(kListener, 0.02f, 1.0f, 6000, nullptr);
    const float duck = ds_DuckFactor();
    EXPECT_LT(duck, 0.9f);
    // The instance plays at volume 1, so the duck factor alone decides the volume sent. It is read
    // after the last Update and so belongs to the same frame as the call.
    EXPECT_EQ(lastCall("volume " + std::to_string(ds_BoundRecord(&placed)->voice)),
              "volume " + std::to_string(ds_BoundRecord(&placed)->voice) + " " +
                  std::to_string(ds_VolumeFromGain(duck)));
    // 0 is full volume on the device's scale: the sound without the positional flag is not lowered
    // at all.
    EXPECT_EQ(lastCall("volume " + std::to_string(ds_BoundRecord(&menu)->voice)),
              "volume " + std::to_string(ds_BoundRecord(&menu)->voice) + " 0");
    pSounder->Release(&placed);
    pSounder->Release(&menu);
}

TEST_F(Sounder3d, TheReverbFollowsTheEngineLevelAndLeavesATail)
{
    start(Driver::EAX, SoundDeviceKind::Recording);
    auto reverbs = [] {
        std::vector<std::string> out;
        for (const std::string& call : sound_Calls())
            if (call.rfind("reverb", 0) == 0)
                out.push_back(call);
        return out;
    };
    sound_ClearCalls();
    // Each step depends on the one before. Level 0.8 sends 0.28, the same level again sends
    // nothing, a frame without time ignores the new level 0.3, and level 0 is sent as a change
    // from 0.8.
    struct Step {
        float dt, level;
        const char* sent; // null: nothing sent
    } steps[] = {
        {0.02f, 0.8f, "reverb 0.28 1 0.5"}, {0.02f, 0.8f, nullptr}, {0, 0.3f, nullptr}, {0.02f, 0, "reverb 0 1 0.5"}};
    for (const Step& s : steps) {
        // Cleared before each Update, so the list holds only what this step sent.
        sound_ClearCalls();
        pSounder->Update(kListener, s.dt, s.level, 0, nullptr);
        EXPECT_EQ(reverbs(), s.sent ? std::vector<std::string>{s.sent} : std::vector<std::string>{}) << s.level;
    }
    // The recording device renders no sound to measure, so the driver is taken down and started
    // again on the loopback device.
    pSounder->SoundExit();
    sdr_Destroy();

    // Measured: a short sound with and without the reverb.
    for (float level : {0.8f, 0.0f}) {
        start(Driver::EAX);
        SoundInstance s = instance(kShortId, 0);
        ASSERT_EQ(pSounder->Create(&s, 1, 1, 100), 1);
        ASSERT_EQ(pSounder->Play(&s, nullptr), 1);
        pSounder->Update(kListener, 0.02f, level, 0, nullptr);
        // Lets the short sound itself run out, so that what is rendered next can only be the
        // reverb.
        renderMix(kSampleRate / 10);
        const StereoMix tail = renderMix(kSampleRate / 5);
        if (level > 0) {
            EXPECT_GT(tail.peakLeft(), 0.005) << "the reverb rings on";
        } else {
            // The same sound at level 0 must leave silence, which proves that the tail above comes
            // from the reverb and not from the sample.
            EXPECT_LT(tail.peakLeft(), 1e-6);
        }
        pSounder->Release(&s);
        pSounder->SoundExit();
        sdr_Destroy();
    }
}

TEST_F(Sounder3d, A3dDetection)
{
    // A result of 1 comes from the company name, in either letter case, or from the product name
    // alone. Other text gives 0, and -1 means there was nothing to judge, as with two null
    // pointers.
    struct Info {
        const char *company, *product;
        int32_t result;
    } infos[] = {
        {"AUREAL SEMICONDUCTOR", "", 1},
        {"Aureal Semiconductor Inc.", "Other", 1},
        {"Someone", "SM Emulation", 1},
        {"Someone", "", 0},
        {"", "A product", 0},
        {"", "", -1},
        {nullptr, nullptr, -1},
    };
    for (const Info& i : infos)
        EXPECT_EQ(a3d_CheckVersionInfo(i.company, i.product), i.result) << (i.company ? i.company : "-");
    EXPECT_EQ(a3d_CheckDriverFile(), -1) << "no driver file: passes";

    sdr_SetOutputKind(SoundDeviceKind::Loopback);
    // The answer has three values: 1 for usable, 2 for a device whose rate is too low for the head
    // filtering, and 0 for a device that lacks it.
    EXPECT_EQ(a3d_CreateDirectSound(44100), 1);
    EXPECT_EQ(a3d_CreateDirectSound(22050), 2) << "no head filtering at this rate";
    sdr_SetOutputKind(SoundDeviceKind::Recording);
    EXPECT_EQ(a3d_CreateDirectSound(44100), 0) << "a device without it at all";

    // A driver that is not current refuses to start.
    sdr_SetOutputKind(SoundDeviceKind::Loopback);
    // Forces the low rate on the device, so that the probe and both SoundInit calls below meet the
    // case of result 2.
    a3d_SetDeviceRate(22050);
    EXPECT_EQ(sdr_ProbeA12(), 0u);
    // Made directly and not through start(), which requires SoundInit to succeed.
    SOUNDER_A12 old;
    EXPECT_EQ(old.SoundInit(nullptr), 0);
    EXPECT_TRUE(m_log.contains(std::string("Your A3D drivers are not current. Please upgrade them at ") +
                               A3D_UPGRADE_ADDRESS + "."));
    // A refused start must leave no device open behind it.
    EXPECT_EQ(sound_IsOpen(), 0u);
    SOUNDER_A20 old2;
    EXPECT_EQ(old2.SoundInit(nullptr), 0);
    EXPECT_TRUE(m_log.contains("SOUNDER_A20::SoundInit(): Init failed!"));
}

TEST_F(Sounder3d, ReleaseLeavesNoVoiceBehindAndEmptySamplesAreRefused)
{
    for (Driver d : {Driver::DS3D, Driver::A20}) {
        SCOPED_TRACE(int(d));
        start(d);
        // Counts are compared with this number and not with 0, so voices the driver keeps for
        // itself do not matter.
        const uint32_t before = sound_VoiceCount();
        // Repeated so that a voice left behind by one round would also show in the next.
        for (int race = 0; race < 3; ++race) {
            SoundInstance s = instance(kConstantId, SOUND_FLAG_POSITIONAL);
            // Four copies add four voices, and a single Release of the instance must free them
            // all.
            ASSERT_EQ(pSounder->Create(&s, 4, 1, 100), 1);
            EXPECT_EQ(sound_VoiceCount(), before + 4);
            EXPECT_EQ(pSounder->Release(&s), 1);
            EXPECT_EQ(sound_VoiceCount(), before);
        }
        SoundInstance empty = instance(kEmptySpeechId, 0);
        // The log spans the whole test, so without this the second driver could pass on the first
        // one's message.
        m_log.clear();
        EXPECT_EQ(pSounder->Create(&empty, 1, 1, 100), 0);
        EXPECT_TRUE(m_log.contains("No wave data in sample: audio\\pitcrew\\002.zqspeech"));
        // A refused Create must undo its own work: no chain stays for the sample and no voice is
        // held.
        EXPECT_EQ(ds_Chain(kEmptySpeechId), nullptr);
        EXPECT_EQ(sound_VoiceCount(), before);
        pSounder->SoundExit();
        sdr_Destroy();
    }
}

} // namespace
