// The game sound layer and the car sound layers, on a driver that records
// what it is asked to play.
#include "sound/audio_game.h"

#include "foundation/byte_io.h"
#include "physics/body.h"
#include "race/commentary.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "sound/audio_commentary.h"
#include "shell/main_package.h"
#include "sound/audio_game_detail.h"
#include "sound/audio_tree_sample.h"
#include "sound/audio_platform.h"
#include "sound_fixture.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <set>

namespace {

// One simulated frame in seconds. frames() adds the same step to the game clock as 20 ms, so the
// two must change together.
constexpr float kFrame = 0.02f; // s
const char kCar01[] = "data\\car\\car01\\car.aut";
const char kShort[] = "data\\location\\ashvale\\short\\track.aut";
const char kLong[] = "data\\location\\ashvale\\long\\track.aut";
constexpr uint32_t kShortCode = 0x10000, kLongCode = 0x10001;

// A driver that keeps what each sound record was told.
class Recorder : public SOUNDER {
public:
    // The present state of one sound record. Play fills it in, and SetVolume and SetPitch then
    // keep it up to date, while pan stays as it was at the last Play.
    struct Voice {
        bool playing = false;
        uint16_t id = 0;
        float volume = 0, pitch = 0, pan = 0;
        int plays = 0;
    };
    // A snapshot taken when a sound starts. Later volume or pitch changes do not reach it, so
    // tests read starting values here and running values in Voice.
    struct Heard {
        uint16_t id;
        float volume, pitch, pan;
    };
    // Keyed by the address of the sound record, which outlives the record itself. Tests that
    // unload a car and load another clear this map, because a new record at an old address would
    // inherit the old play count.
    std::map<const SoundInstance*, Voice> voices;
    std::vector<Heard> plays;
    std::multiset<uint16_t> created;

    int32_t Create(SoundInstance* s, uint8_t copies, float, float) override
    {
        // A refused record leaves no trace in created, so a count in that set means a sample the
        // driver accepted.
        if (s->sampleId == 0 || s->sampleId > SOUND_MAX_SAMPLE_ID || copies == 0)
            return 0;
        created.insert(s->sampleId);
        return 1;
    }
    int32_t Release(SoundInstance* s) override
    {
        created.erase(s->sampleId);
        return 1;
    }
    int32_t Play(SoundInstance* s, const float*) override
    {
        // A record without a sample fails before voices is touched, so it adds neither a play nor
        // a playing voice.
        if (s->sampleId == 0)
            return 0;
        Voice& v = voices[s];
        v.playing = true;
        v.id = s->sampleId;
        v.volume = s->volume;
        v.pitch = s->pitch;
        v.pan = s->pan;
        ++v.plays;
        plays.push_back({s->sampleId, s->volume, s->pitch, s->pan});
        return 1;
    }
    int32_t Stop(SoundInstance* s) override
    {
        // Indexing the map adds a silent default entry for a record never played, so stopping or
        // querying an unknown record is harmless.
        voices[s].playing = false;
        return 1;
    }
    int32_t IsPlaying(SoundInstance* s) override { return voices[s].playing ? 1 : 0; }
    int32_t SetVolume(SoundInstance* s, float v) override
    {
        voices[s].volume = v;
        return 1;
    }
    int32_t SetPitch(SoundInstance* s, float p) override
    {
        voices[s].pitch = p;
        return 1;
    }
    // Every sound reaches its end.
    void endAll()
    {
        // Only the driver's side changes here. The sound records keep their started flag until the
        // sound layer itself finds that the driver has finished.
        for (auto& [s, v] : voices)
            v.playing = false;
    }
    // Counts the starts logged since plays was last cleared, with both ends of the id range
    // included. A sound that merely keeps running adds nothing.
    int playsOf(uint32_t first, uint32_t last) const
    {
        return int(
            std::count_if(plays.begin(), plays.end(), [&](const Heard& p) { return p.id >= first && p.id <= last; }));
    }
};

// Runs the real sound layer against the recorder and a set of sample packages. A test loads a
// track or cars, places a view, writes the car's sound fields as the physics would, steps time
// with frames() and then reads what the driver was told. The race setup, the frame state and the
// driver pointer are globals, so SetUp and TearDown both put them back to a known state.
class GameSound : public ::testing::Test {
protected:
    void SetUp() override
    {
        pSounder = &m_driver;
        race_SetupClear();
        RaceSetup.NumPlayers = 2;
        RaceSetup.ViewedCar = 0;
        RaceSetup.Viewed = RaceViewedCar{};
        // With ~0u at both ends the window lies far from the small segment numbers used by the
        // speech tests, which set their own window to bring a message up.
        RaceSetup.Viewed.segmentWindow[0] = RaceSetup.Viewed.segmentWindow[1] = ~0u;
        RaceSetup.State = 0;
        RaceSetup.GameClock = 0;
        RaceSetup.GameTrackMode = 0;
        RaceSetup.SoundVolumeSpeech = 1;
        // The frame flags, the packages and the driver must all be in place before audio_Init,
        // which looks for the materials file and logs an error when it is absent.
        audio_Frame.gameFlags = AUDIO_RACE_VIEW | AUDIO_GAME_RUNNING;
        m_packages.add(AUDIO_MATERIALS_FILE, audio_SampleMaterialsTree());
        m_packages.add(kCar01, audio_SampleCarTree(1));
        m_packages.add(kShort, audio_SampleTrackTree(false));
        m_packages.add(kLong, audio_SampleTrackTree(true));
        // A fixed seed makes the random pitch offsets and variant choices the same on every run.
        audio_RandomSeed(7);
        ASSERT_EQ(audio_Init(), 1u);
    }
    void TearDown() override
    {
        // The sound layer shuts down first, while pSounder still points at a living driver. The
        // pointer is cleared afterwards because the driver is a member of the fixture and dies
        // with it.
        audio_Exit();
        audio_SetViews(nullptr, 0);
        audio_SetTrackMaterials(~uint64_t(0));
        audio_Frame = AudioFrameState{};
        pSounder = nullptr;
        race_SetupClear();
    }

    static PHY_CAR& car(uint32_t i) { return RaceSetup.Cars[i]; }
    // Replaces all views with a single one. The z argument moves the listener along one axis,
    // which is enough for the tests that depend on distance.
    static void view(int32_t target, uint32_t mode, float z = 0)
    {
        AudioView v{target, mode, 0, {0, 0, z}};
        audio_SetViews(&v, 1);
    }
    // One set of car model 0 for each car of the list, assigned in order.
    static void cars(uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i) {
            // A failed ASSERT in a helper returns from the helper alone and the calling test goes
            // on, so a load error here can be followed by further failures in the test body.
            ASSERT_EQ(audio_LoadCar(0), 1u);
            ASSERT_TRUE(audio_CarAssign(0, int32_t(i)));
            car(i).sound.hasBody = true;
        }
    }
    static void frames(int n)
    {
        // The update runs before the clock moves, so the first update sees the clock as the test
        // left it. Tests that call audio_Update directly leave the game clock standing, which
        // matters for anything aged by it, such as the one-shot voices.
        for (int i = 0; i < n; ++i) {
            audio_Update(kFrame, true);
            RaceSetup.GameClock += 20;
        }
    }
    static AudioLayer* layer(uint32_t set, const char* name)
    {
        AudioCarSet* s = audio_CarSet(set);
        // engineNode and engine are parallel arrays, so the index of the matching name also
        // selects the layer. The result is null for a missing set or an unknown name, and the
        // first match wins when a name occurs twice.
        for (uint32_t i = 0; s && i < s->engineCount; ++i)
            if (std::strcmp(s->engineNode[i].name, name) == 0)
                return &s->engine[i];
        return nullptr;
    }
    // Accepts null and reports it as not started, so the result of layer() can be passed in
    // directly. voiceOf() has no such check and needs a real layer.
    static bool started(const AudioLayer* l) { return l && (l->node->flags & SOUND_FLAG_STARTED); }
    Recorder::Voice& voiceOf(const AudioLayer* l) { return m_driver.voices[l->node]; }

    SoundPackages m_packages;
    Recorder m_driver;
};

TEST_F(GameSound, OneShotVoicesAreLimitedAndSpeechPlaysAtTwiceThePitch)
{
    // Ids from 300 up are spoken samples and go to the driver at double pitch: 319 asked for at
    // 0.5 is played at 1.0, while 299 stays as requested.
    const struct {
        uint32_t id;
        float pitch, played;
    } cases[] = {{10, 1.0f, 1.0f}, {299, 1.0f, 1.0f}, {300, 1.0f, 2.0f}, {319, 0.5f, 1.0f}};
    for (const auto& c : cases) {
        SoundInstance* v = audio_PlaySample(0, c.id, 0.5f, c.pitch, nullptr);
        ASSERT_NE(v, nullptr) << c.id;
        EXPECT_FLOAT_EQ(m_driver.plays.back().pitch, c.played) << c.id;
        EXPECT_EQ(v->flags & SOUND_FLAG_ONE_SHOT, uint32_t(SOUND_FLAG_ONE_SHOT));
    }
    // The four cases above still hold their voices, since neither the clock nor endAll has moved,
    // so this loop starts at 4 to fill the rest.
    for (uint32_t i = 4; i < AUDIO_VOICES; ++i)
        EXPECT_NE(audio_PlaySample(0, 10, 1, 1, nullptr), nullptr) << i;
    EXPECT_EQ(audio_PlaySample(0, 10, 1, 1, nullptr), nullptr) << "the eleventh while all ten are young";
    // A voice can be reused only when it is both older than its lifetime and finished. Ageing
    // alone is tried first, then the end of the sounds, so each condition is shown to be needed.
    RaceSetup.GameClock += AUDIO_VOICE_LIFE_MS + 1;
    EXPECT_EQ(audio_PlaySample(0, 10, 1, 1, nullptr), nullptr) << "old but still playing";
    m_driver.endAll();
    EXPECT_NE(audio_PlaySample(0, 10, 1, 1, nullptr), nullptr) << "old and finished";
}

// A track scene object's sound is stopped by its sample, leaving the other
// one-shot voices alone.
TEST_F(GameSound, StoppingASampleStopsOnlyItsOwnVoices)
{
    const float at[3] = {5, 0, 5};
    SoundInstance* scene = audio_PlaySample(SOUND_FLAG_POSITIONAL, 501, 1.0f, 1.0f, at);
    SoundInstance* other = audio_PlaySample(0, 216, 1.0f, 1.0f, nullptr);
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(audio_SampleStop(501), 1u);
    EXPECT_FALSE(m_driver.voices[scene].playing);
    EXPECT_FALSE(scene->flags & SOUND_FLAG_STARTED);
    EXPECT_TRUE(m_driver.voices[other].playing);
    // The return value tells whether anything was stopped, so a second stop of the same sample
    // gives 0.
    EXPECT_EQ(audio_SampleStop(501), 0u);
}

TEST_F(GameSound, TheCarLevelFadesOverAQuarterSecond)
{
    audio_SetCarVolumeInstant(1.0f);
    audio_SetCarVolume(0.0f);
    // Each update is 0.05 s, a fifth of the quarter second, so the level drops by 0.2 a step. The
    // sixth value checks that the fade rests at 0 instead of running below it, and the environment
    // level must not move with the car level.
    for (float expected : {0.8f, 0.6f, 0.4f, 0.2f, 0.0f, 0.0f}) {
        audio_Update(0.05f, false);
        EXPECT_NEAR(audio_CarOutput(), expected, 1e-5f);
        EXPECT_FLOAT_EQ(audio_EnvironmentOutput(), 1.0f);
    }
    EXPECT_FLOAT_EQ(audio_GetCarVolume(), 0.0f);
}

TEST_F(GameSound, CurvesInterpolateAndHoldTheirLastPoint)
{
    // A pair of zeros after the first point ends the curve, whereas a first point at input 0 is a
    // normal one. At 2000, halfway from 0.5 to 1.0, the result is 0.75.
    const float curve[5][2] = {{0, 0.5f}, {4000, 1.0f}, {8000, 1.5f}, {0, 0}, {0, 0}};
    // Two points at the same input make a jump. Exactly at 200 the later point wins and gives 3,
    // and 250 lies halfway to the point at 300 and gives 3.5. Below the first input the first
    // value holds.
    const float steps[5][2] = {{100, 1}, {200, 2}, {200, 3}, {300, 4}, {0, 0}};
    const struct {
        const float (*points)[2];
        float input, value;
    } cases[] = {
        {curve, -10, 0.5f},  {curve, 0, 0.5f}, {curve, 2000, 0.75f}, {curve, 6000, 1.25f}, {curve, 8000, 1.5f},
        {curve, 9000, 1.5f}, {steps, 50, 1},   {steps, 200, 3},      {steps, 250, 3.5f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(audio_CurveEval(c.points, c.input), c.value) << c.input;
}

TEST_F(GameSound, TheEngineLevelComesFromTheTracksTableOrTheBuiltInOne)
{
    ASSERT_EQ(audio_LoadTrack(kShortCode), 1u);
    // Each key in the table is the upper end of its range, itself included: 10 still gets 1.0 and
    // 11 already gets 0.8, which lasts up to 30.
    const struct {
        uint32_t key;
        float level;
    } cases[] = {{0, 1.0f}, {10, 1.0f}, {11, 0.8f}, {30, 0.8f}, {31, 1.0f}, {70000, 1.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(audio_LevelLookup(c.key), c.level) << c.key;

    // A file without a table, and one whose table runs past its end.
    std::vector<uint8_t> truncated = {1, 0, 0, 0, 5, 0, 0, 0};
    const float half = 0.5f;
    truncated.insert(truncated.end(), reinterpret_cast<const uint8_t*>(&half),
                     reinterpret_cast<const uint8_t*>(&half) + 4);
    // Three bytes cannot hold another four-byte key, so the reader has to stop after the one
    // complete entry and let its 0.5 stand for larger keys.
    truncated.insert(truncated.end(), {9, 0, 0});
    // A value that is no number ends the table as a 0 does.
    auto table = [](std::initializer_list<std::pair<uint32_t, float>> entries) {
        ByteWriter w;
        w.u32le(1);
        // The comma joins both writes into the single statement of the loop, so every entry is
        // written as a key followed by its level.
        for (const auto& [key, value] : entries)
            w.u32le(key), w.f32le(value);
        return w.take();
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    AudioWriteNode layout;
    layout.name = "SHORT";
    // A tail that is empty or does not start with 1 falls back to the built-in level of 1.0. In a
    // table cut short by a bad value, the last good entry holds: key 7 gets 0.5 because the nan at
    // 9 ends the table and 20 is never reached. When the very first entry is bad the table counts
    // as present but empty and gives 0.
    const struct {
        std::vector<uint8_t> tail;
        uint32_t key;
        float level;
    } files[] = {{{}, 100, 1.0f},
                 {{2, 0, 0, 0}, 100, 1.0f},
                 {truncated, 100, 0.5f},
                 {table({{5, 0.5f}, {9, nan}, {20, 0.7f}}), 7, 0.5f},
                 {table({{5, 0.5f}, {9, -inf}}), 100, 0.5f},
                 {table({{5, nan}}), 1, 0.0f}};
    for (const auto& f : files) {
        // The old track goes first, so that the load below reads the file just put in its place.
        audio_UnloadTrack();
        m_packages.add(kShort, audio_TreeWrite({layout}, f.tail));
        ASSERT_EQ(audio_LoadTrack(kShortCode), 1u);
        EXPECT_FLOAT_EQ(audio_LevelLookup(f.key), f.level) << f.tail.size();
    }
    audio_UnloadTrack();
    EXPECT_FLOAT_EQ(audio_LevelLookup(1), 0.0f) << "no table";
}

TEST_F(GameSound, MissingTweakFilesAreReported)
{
    // The fixture has already started the sound layer with full packages, so it is shut down and
    // started again with none. Starting up succeeds without the materials and only logs, while a
    // car or a track without its file fails with 0.
    audio_Exit();
    SoundPackages empty;
    LogCapture log;
    pSounder = &m_driver;
    EXPECT_EQ(audio_Init(), 1u);
    EXPECT_TRUE(log.contains(AUDIO_NO_MATERIALS));
    EXPECT_EQ(audio_LoadCar(0), 0u);
    EXPECT_TRUE(log.contains(AUDIO_NO_CAR));
    EXPECT_EQ(audio_CarSetCount(), 0u);
    EXPECT_EQ(audio_LoadTrack(kShortCode), 0u);
    EXPECT_TRUE(log.contains(AUDIO_NO_TRACK));
    EXPECT_EQ(audio_LoadTrack(0x10002), 0u) << "no such layout";
}

TEST_F(GameSound, ThrottleGainHalvesALayerWithTheThrottleOff)
{
    cars(1);
    view(0, 3);
    car(0).sound.throttle = 1.0f;
    // Twenty frames are 0.4 s, time for the layer to start and fade in, so the voice is at the
    // layer's own level before the throttle is lifted.
    frames(20);
    AudioLayer* whine = layer(0, "WHINE");
    ASSERT_TRUE(started(whine));
    const float full = whine->node->volume; // the sample whine's own level
    EXPECT_FLOAT_EQ(voiceOf(whine).volume, full);
    // The gain acts on the level sent to the driver and leaves the volume in the node alone. It is
    // not faded, so one frame is enough to see half the level.
    car(0).sound.throttle = 0.05f; // taken as 0
    frames(1);
    EXPECT_FLOAT_EQ(voiceOf(whine).volume, 0.5f * full);
}

TEST_F(GameSound, AFadeOutEndsInTheLayersFadeTime)
{
    cars(1);
    view(0, 3);
    car(0).sound.throttle = 1.0f;
    car(0).sound.engineRpm = 6000;
    frames(20);
    AudioLayer* engine = layer(0, "ENGINE");
    ASSERT_TRUE(started(engine));
    // The curve gives 1.25 at 6000 rpm, and a random offset of at most 0.02.
    EXPECT_NEAR(voiceOf(engine).pitch, 1.25f, 0.02f + 1e-5f);
    // Beyond the curve's last point its value of 1.5 holds, so 9000 rpm sounds no higher than the
    // end of the curve.
    car(0).sound.engineRpm = 9000;
    frames(1);
    EXPECT_NEAR(voiceOf(engine).pitch, 1.5f, 0.02f + 1e-5f);
    car(0).sound.throttle = 0;
    // Starts above any level the voice can have, so the first comparison passes and each later
    // frame must be quieter than the one before.
    float last = 2;
    int frame = 0;
    // A fade of 0.5 s takes 25 frames of 0.02 s, and one frame either way is allowed for rounding.
    // The limit of 40 keeps a fade that never ends from hanging the test.
    for (; frame < 40 && started(engine); ++frame) {
        frames(1);
        EXPECT_LT(voiceOf(engine).volume, last) << frame;
        last = voiceOf(engine).volume;
    }
    EXPECT_FALSE(started(engine));
    EXPECT_GE(frame, 24);
    EXPECT_LE(frame, 26) << "0.5 s of 20 ms frames";
    EXPECT_FALSE(voiceOf(engine).playing);
}

// A sound fades in over its layer's fade time, each frame heard at the level
// the fade reaches by the frame's end: started in a long frame (real time on
// a loaded machine, a quarter of a second and more), it is heard through that
// frame rather than silent for all of it, and it comes to its full level
// once the fade time has passed.
TEST_F(GameSound, ASoundStartedInALongFrameIsHeardThroughIt)
{
    constexpr float kLongFrame = 0.25f; // s
    cars(1);
    view(0, 3);
    car(0).sound.throttle = 1.0f;
    car(0).sound.engineRpm = 6000;
    AudioLayer* engine = layer(0, "ENGINE");
    ASSERT_NE(engine, nullptr);
    int frame = 0;
    // The layer need not start in the very first update, so the loop runs until it does and stops
    // right there. The level read next is then the one from the starting frame itself.
    for (; frame < 20 && !started(engine); ++frame)
        audio_Update(kLongFrame, true);
    ASSERT_TRUE(started(engine));
    const float first = voiceOf(engine).volume;
    const float fadeTime = audio_NodeGetFadeParam(&engine->view, 1);
    ASSERT_GT(fadeTime, 0.0f);
    // Runs past the whole fade with at least a frame to spare. With a fade time of 0.5 s, k goes
    // from 0 to 3, which adds 1 s, and the first level must have been 0.25 / 0.5, or half of the
    // full one.
    for (int k = 0; k * kLongFrame <= fadeTime + kLongFrame; ++k)
        audio_Update(kLongFrame, true);
    const float full = voiceOf(engine).volume;
    ASSERT_GT(full, 0.0f);
    EXPECT_NEAR(first, full * std::min(kLongFrame / fadeTime, 1.0f), 1e-5f) << "the fade's level at the frame's end";
}

TEST_F(GameSound, BodyContactChangesPlayTheirCollisionSample)
{
    // The sample depends on which contact bits change, whether they are set or cleared: 2 gives
    // 206 both ways. From 0 to 17 the bits 1 and 16 change together, yet 205 alone is heard, and
    // from 8 to 12 only bit 4 changes.
    const struct {
        uint32_t from, to;
        uint16_t id;
    } cases[] = {{0, 2, 206}, {2, 0, 206}, {0, 16, 207}, {0, 17, 205}, {8, 12, 205}};
    cars(1);
    view(0, 3);
    for (const auto& c : cases) {
        car(0).sound.bodyContactMask = c.from;
        // Lets the layer take the first mask as the known state. That may play a sample of its
        // own, so the log is emptied, the voices are ended and the clock is moved past their
        // lifetime before the change under test.
        frames(1);
        m_driver.plays.clear();
        m_driver.endAll();
        RaceSetup.GameClock += AUDIO_VOICE_LIFE_MS + 1;
        car(0).sound.bodyContactMask = c.to;
        // The second frame sees the same mask again and must stay silent, as only a change counts.
        frames(2);
        EXPECT_EQ(m_driver.playsOf(205, 207), 1) << c.from << " -> " << c.to;
        EXPECT_EQ(m_driver.playsOf(c.id, c.id), 1) << c.from << " -> " << c.to;
    }
}

// The body rubbing on asphalt: the friction layer of that material sounds
// at the contact point while the car reports friction, and fades after.
TEST_F(GameSound, FrictionSoundsWhileTheCarReportsItAndFadesAfter)
{
    cars(1);
    view(0, 3);
    PhyCarSound& s = car(0).sound;
    s.frictionValue = 400;
    s.frictionMaterial = 1; // asphalt
    const float at[3] = {3, 0, 4};
    std::copy(at, at + 3, s.contactPosition);
    frames(2);
    // The contact position has to be copied into the set's positions, and the acknowledgement
    // tells the physics that its report was taken.
    AudioCarSet* set = audio_CarSet(0);
    const AudioLayer* friction = &set->friction[0];
    ASSERT_EQ(friction->material, 1u);
    EXPECT_TRUE(started(friction));
    EXPECT_TRUE(voiceOf(friction).playing);
    EXPECT_EQ(std::vector<float>(set->raw[POS_CONTACT], set->raw[POS_CONTACT] + 3), std::vector<float>(at, at + 3));
    EXPECT_EQ(s.soundAcknowledge & PHY_SOUND_ACKNOWLEDGED, uint32_t(PHY_SOUND_ACKNOWLEDGED));
    s.frictionValue = 0;
    frames(10);
    EXPECT_TRUE(started(friction)) << "fading out over its half second";
    // Together with the ten frames above this makes 26 frames, or 0.52 s, just past the
    // half-second fade.
    frames(16);
    EXPECT_FALSE(started(friction));
    EXPECT_FALSE(voiceOf(friction).playing);
}

// A knock plays its material's impulse once, however long the car keeps
// reporting it, when it is hard enough for its collision type.
TEST_F(GameSound, AKnockPlaysItsImpulseOnceWhenHardEnough)
{
    const struct {
        float impulse;
        uint32_t type;
        int plays;
    } cases[] = {
        {1000, 2, 1}, // 0.61 of full
        {300, 2, 0},  // 0.18: too soft
        {150, 0, 1},  // 0.3
        {90, 1, 0},   // 0.18
        {5000, 3, 0}, // another type keeps the last intensity, here none
    };
    cars(1);
    view(0, 3);
    PhyCarSound& s = car(0).sound;
    s.frictionMaterial = 1; // asphalt: sample 14 of the sample materials
    for (const auto& c : cases) {
        // A frame without impulse closes the previous knock. Without it the next value would look
        // like the same knock still being reported, and the last row would find an intensity left
        // over from the row before.
        s.collisionImpulse = 0;
        frames(1);
        m_driver.endAll();
        m_driver.plays.clear();
        s.collisionImpulse = c.impulse;
        s.collisionType = c.type;
        // The impulse stays set for all four frames, so a count of 1 also shows that a lasting
        // report is not played again.
        frames(4);
        EXPECT_EQ(m_driver.playsOf(14, 14), c.plays) << c.impulse << " type " << c.type;
    }
}

// A knock against another car (crash kind 64), a wall (the sample track's
// surface 24) or a bush plays that partner's impulse of the sample tree.
TEST_F(GameSound, KnocksAgainstCarsWallsAndBushesPlayTheirPartnersImpulse)
{
    // frictionMaterial doubles as the partner of the knock here, so changing it alone selects
    // another impulse sample while force and type stay the same.
    const struct {
        uint32_t material;
        uint32_t sample; // of the sample materials tree
    } cases[] = {{PHY_CRASH_CAR, 18}, {24, 26}, {29, 28}, {37, 30}, {35, 32}};
    cars(1);
    view(0, 3);
    PhyCarSound& s = car(0).sound;
    for (const auto& c : cases) {
        s.collisionImpulse = 0;
        frames(1);
        m_driver.endAll();
        m_driver.plays.clear();
        s.frictionMaterial = c.material;
        s.collisionImpulse = 1000;
        s.collisionType = PHY_CRASH_STATE;
        frames(4);
        EXPECT_EQ(m_driver.playsOf(c.sample, c.sample), 1) << "material " << c.material;
    }
}

// The whole round: the physics posts a knock, the sound plays it and
// acknowledges, the next body step clears it, and the next knock plays too.
TEST_F(GameSound, EachKnockThePhysicsPostsIsHeardOnce)
{
    cars(1);
    view(0, 3);
    PHY_CAR& c = car(0);
    const float at[3] = {1, 0, 2};
    for (int knock = 0; knock < 2; ++knock) {
        m_driver.endAll(); // the last knock's sound has ended
        frames(1);
        m_driver.plays.clear();
        // Posts through the physics function instead of writing the fields, so both sides of the
        // handshake are exercised.
        phy_ContactSoundImpulse(&c, 1000, PHY_CRASH_STATE, 1, at);
        frames(3);
        EXPECT_EQ(m_driver.playsOf(14, 14), 1) << knock;
        EXPECT_EQ(c.sound.soundAcknowledge & PHY_SOUND_ACKNOWLEDGED, uint32_t(PHY_SOUND_ACKNOWLEDGED));
        // Called once the sound has set its acknowledgement, it clears both the impulse and the
        // acknowledge bit. The frame that follows lets the sound layer see the quiet state, so the
        // second knock counts as a new one.
        phy_ContactSoundBegin(&c);
        EXPECT_EQ(c.sound.collisionImpulse, 0.0f);
        EXPECT_EQ(c.sound.soundAcknowledge & PHY_SOUND_ACKNOWLEDGED, 0u);
        frames(1);
    }
}

TEST_F(GameSound, TheHandbrakeFadesOutQuicklyAndRestartsFromTheBeginning)
{
    cars(1);
    view(0, 3);
    AudioLayer* handbrake = layer(0, "HANDBRAKE");
    ASSERT_NE(handbrake, nullptr);
    car(0).sound.soundFlags = PHY_SOUND_HANDBRAKE;
    frames(3);
    EXPECT_EQ(voiceOf(handbrake).plays, 1);
    EXPECT_FLOAT_EQ(voiceOf(handbrake).volume, 0.3f);
    car(0).sound.soundFlags = 0;
    int frame = 0;
    float last = 1.0f;
    // 0.08 s is four frames of 0.02 s, with a fifth allowed for rounding. The level may stay equal
    // from one frame to the next here, so the check is not strict.
    for (; frame < 10 && started(handbrake); ++frame) {
        frames(1);
        EXPECT_LE(voiceOf(handbrake).volume, last);
        last = voiceOf(handbrake).volume;
    }
    EXPECT_GE(frame, 4);
    EXPECT_LE(frame, 5) << "0.08 s";
    car(0).sound.soundFlags = PHY_SOUND_HANDBRAKE;
    frames(1);
    // The play count rising to 2 shows a new start from the beginning, not the old voice turned up
    // again.
    EXPECT_EQ(voiceOf(handbrake).plays, 2);
}

TEST_F(GameSound, AGearChangePlaysOncePerShiftInAndOutOfTheCar)
{
    // View mode 0 hears the gear change louder and off centre, while modes 3 and 5 hear it at 0.45
    // in the middle.
    const struct {
        uint32_t mode;
        float volume, pan;
    } cases[] = {{0, 0.55f, 0.2f}, {3, 0.45f, 0.0f}, {5, 0.45f, 0.0f}};
    for (const auto& c : cases) {
        cars(1);
        view(0, c.mode);
        frames(1);
        AudioLayer* gear = layer(0, "GEARCHANGE");
        car(0).sound.soundFlags = PHY_SOUND_UPSHIFT;
        // The flag stays up for ten frames and still counts as one shift. It must drop for a frame
        // before the downshift, which then plays the same layer a second time.
        frames(10);
        EXPECT_EQ(voiceOf(gear).plays, 1) << c.mode;
        EXPECT_FLOAT_EQ(m_driver.voices[gear->node].pan, c.pan) << c.mode;
        EXPECT_FLOAT_EQ(gear->node->volume, c.volume) << c.mode;
        car(0).sound.soundFlags = 0;
        frames(1);
        car(0).sound.soundFlags = PHY_SOUND_DOWNSHIFT;
        frames(3);
        EXPECT_EQ(voiceOf(gear).plays, 2) << c.mode;
        car(0).sound.soundFlags = 0;
        audio_UnloadCars();
        // Dropped with the unloaded set, since the next case may get a layer at the same address
        // and would otherwise start with this case's play count.
        m_driver.voices.clear();
    }
}

TEST_F(GameSound, AtMostSixNearCarsAreUpdated)
{
    const struct {
        uint32_t sets;
        uint32_t run;
    } cases[] = {{6, 6}, {7, 6}};
    for (const auto& c : cases) {
        RaceSetup.NumPlayers = c.sets;
        cars(c.sets);
        for (uint32_t i = 0; i < c.sets; ++i) {
            car(i).sound.throttle = 1;
            // The cars stand 20 apart along z with the listener at 0, so the order of distance is
            // the order of index and the seventh car, at 120, is the one left out.
            car(i).sound.bodyPosition[2] = float(i) * 20.0f;
        }
        view(0, 3);
        frames(2);
        uint32_t run = 0;
        for (uint32_t i = 0; i < c.sets; ++i)
            run += started(layer(i, "ENGINE")) ? 1 : 0;
        EXPECT_EQ(run, c.run) << c.sets;
        if (c.sets == 7) {
            EXPECT_FALSE(started(layer(6, "ENGINE"))) << "the farthest";
        }
        audio_UnloadCars();
    }
}

TEST_F(GameSound, SpokenMessagesNeedExactlyOneView)
{
    ASSERT_EQ(audio_LoadTrack(kShortCode), 1u);
    cars(1);
    RaceSetup.Viewed.segmentWindow[0] = 0;
    RaceSetup.Viewed.segmentWindow[1] = 5;
    // Two views come first on purpose: the message held back there must still be available when
    // the same window is seen by a single view.
    for (uint32_t views : {2u, 1u}) {
        AudioView v[2] = {{0, 3, 0, {0, 0, 0}}, {1, 3, 0, {0, 0, 0}}};
        audio_SetViews(v, views);
        m_driver.plays.clear();
        frames(3);
        EXPECT_EQ(m_driver.playsOf(231, 231), views == 1 ? 1 : 0) << views;
    }
}

TEST_F(GameSound, ASpokenSentenceKeepsItsPauses)
{
    ASSERT_EQ(audio_LoadTrack(kShortCode), 1u);
    cars(1);
    view(0, 3);
    RaceSetup.Viewed.segmentWindow[0] = 15;
    RaceSetup.Viewed.segmentWindow[1] = 20;
    std::vector<std::pair<uint16_t, int>> heard; // id, frame
    for (int frame = 0; frame < 60; ++frame) {
        // Emptied before every frame, so whatever the log holds afterwards started in this frame
        // and can be given its number.
        m_driver.plays.clear();
        frames(1);
        for (const Recorder::Heard& p : m_driver.plays)
            if (p.id >= 231 && p.id <= 299) {
                heard.push_back({p.id, frame});
                // Ending the piece at once leaves the pause as nearly all of the gap to the next
                // one. endAll changes only voices, so the loop over plays stays valid.
                m_driver.endAll(); // each piece is short
            }
    }
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].first, 232);
    EXPECT_EQ(heard[1].first, 233);
    EXPECT_EQ(heard[2].first, 234);
    // 0.25 s, then 0.1 s between the pieces.
    EXPECT_NEAR(heard[1].second - heard[0].second, 14, 1);
    // 0.1 s is 5 frames and 0.25 s is 12.5. The expected gaps of 7 and 14 are one to two frames
    // longer than the bare pauses, and each may be off by one.
    EXPECT_NEAR(heard[2].second - heard[1].second, 7, 1);
}

TEST_F(GameSound, EnvironmentSoundsPlayNearTheListener)
{
    ASSERT_EQ(audio_LoadTrack(kShortCode), 1u);
    cars(1);
    const struct {
        float z;
        int crowd;
    } cases[] = {{0, 1}, {400, 0}};
    for (const auto& c : cases) {
        view(0, 3, c.z);
        m_driver.plays.clear();
        frames(3);
        EXPECT_EQ(m_driver.playsOf(143, 143), c.crowd) << c.z;
        // Silences the crowd before the next case. If it were still sounding, the far listener
        // would see no new start either way and the second case would prove nothing.
        audio_StopAll();
    }
}

TEST_F(GameSound, TheTurboComesOnlyInItsEngineSpeedBand)
{
    // The sound is silent at 3000 and at 10000 themselves and plays at 5000 and 9999.
    const struct {
        float rpm;
        bool plays;
    } cases[] = {{2500, false}, {3000, false}, {5000, true}, {9999, true}, {10000, false}};
    for (const auto& c : cases) {
        cars(1);
        view(0, 3);
        car(0).sound.engineRpm = c.rpm;
        car(0).sound.throttle = 1;
        frames(5);
        // The turbo is awaited after the throttle is lifted, so it is first held open for 0.1 s.
        // The 100 frames that follow give it 2 s to appear.
        car(0).sound.throttle = 0;
        frames(100);
        EXPECT_EQ(voiceOf(layer(0, "TURBO")).plays > 0, c.plays) << c.rpm;
        audio_UnloadCars();
        m_driver.voices.clear();
    }
}

TEST_F(GameSound, ATrackLoadsAgainAfterItsUnloadAndBothLayoutsLoad)
{
    const uint32_t pool = audio_PoolNodesInUse();
    UGP007_FileHandler* language = main_LanguagePakHandler;
    SoundInstance* root = audio_TreeRoot();
    ASSERT_EQ(audio_LoadTrack(kShortCode), 1u);
    EXPECT_NE(audio_TreeFind(root->firstChild, "TRACK_01_SHORT_NORMAL_ENV_CROWD"), nullptr);
    // A loaded track takes one node from the pool and must give it back on unload, so a leak shows
    // up as a count above the starting one.
    EXPECT_EQ(audio_PoolNodesInUse(), pool + 1);
    audio_UnloadTrack();
    EXPECT_EQ(audio_PoolNodesInUse(), pool);
    EXPECT_EQ(audio_TreeFind(root->firstChild, "TRACK_01"), nullptr);
    EXPECT_EQ(m_driver.created.count(143), 0u) << "buffers released";
    ASSERT_EQ(audio_LoadTrack(kShortCode), 1u);
    SoundInstance* crowd = audio_TreeFind(root->firstChild, "TRACK_01_SHORT_NORMAL_ENV_CROWD");
    ASSERT_NE(crowd, nullptr);
    EXPECT_TRUE(crowd->flags & SOUND_FLAG_BUFFERS);
    // Loaded without an unload in between: the new layout has to replace the old one, whose branch
    // must then be gone from the tree.
    ASSERT_EQ(audio_LoadTrack(kLongCode), 1u);
    EXPECT_NE(audio_TreeFind(root->firstChild, "TRACK_01_LONG_REVERSE_SPEECH_HAIRPIN"), nullptr);
    EXPECT_EQ(audio_TreeFind(root->firstChild, "TRACK_01_SHORT"), nullptr);
    // The language package stays as the track found it.
    EXPECT_EQ(main_LanguagePakHandler, language);
    audio_UnloadTrack();
    EXPECT_EQ(audio_PoolNodesInUse(), pool);
    EXPECT_EQ(audio_CurveSetsInUse(), 0u);
}

TEST_F(GameSound, UnloadingCarsFreesTheirBranchesAndCurves)
{
    const uint32_t pool = audio_PoolNodesInUse();
    cars(2);
    EXPECT_EQ(audio_PoolNodesInUse(), pool + 1) << "one branch for both sets of the model";
    EXPECT_GT(audio_CurveSetsInUse(), 0u);
    audio_UnloadCars();
    EXPECT_EQ(audio_PoolNodesInUse(), pool);
    EXPECT_EQ(audio_CurveSetsInUse(), 0u);
    cars(1);
    // Loading again after the unload must build a complete set, the file's layers together with
    // the added ones.
    EXPECT_EQ(audio_CarSet(0)->engineCount, 13u);
}

TEST_F(GameSound, ACarKeepsElevenFileLayers)
{
    std::vector<AudioWriteNode> layers;
    // Thirteen names are offered and the first eleven are kept. The second ENGINE and SOMETHING
    // are dropped with a log line, and places 11 and 12 go to the gear change and handbrake
    // layers, which do not come from this file.
    for (const char* name : {"ENGINE", "NOTHROTTLE", "IDLING", "HARDTHROTTLE", "HARDTHROTTLELOOP", "TURBO", "BOOM",
                             "WHINE", "CHATTER", "BIGBOOM", "GEARBOOMS", "ENGINE", "SOMETHING"}) {
        AudioWriteNode n;
        n.name = name;
        n.sample = 1;
        layers.push_back(n);
    }
    m_packages.add(kCar01, audio_TreeWrite(layers));
    LogCapture log;
    ASSERT_EQ(audio_LoadCar(0), 1u);
    AudioCarSet* set = audio_CarSet(0);
    EXPECT_EQ(set->engineCount, 13u);
    EXPECT_STREQ(set->engineNode[10].name, "GEARBOOMS");
    EXPECT_STREQ(set->engineNode[11].name, "GEARCHANGE");
    EXPECT_STREQ(set->engineNode[12].name, "HANDBRAKE");
    EXPECT_TRUE(log.contains("Too many car sound layers"));
}

TEST_F(GameSound, VariantGroupsPlayOnlyTheirOwnVariants)
{
    const struct {
        std::vector<uint8_t> variants;
        std::set<uint16_t> allowed;
    } cases[] = {{{3}, {3}}, {{}, {}}, {{2, 3}, {2, 3}}};
    for (const auto& c : cases) {
        AudioWriteNode booms;
        booms.name = "GEARBOOMS";
        booms.flags = 0x10000000u | SOUND_FLAG_FADE_PARAMS;
        AudioWriteRecord fade{AUDIO_PARAM_FADE, {0.2f, 0.5f, 100, 0, 1}};
        // Starts zeroed, so the places after the copied variants stay 0. With no variants at all
        // the group is entirely zero and nothing may be played.
        AudioWriteRecord group{};
        group.typeMask = AUDIO_PARAM_VARIANTS;
        std::copy(c.variants.begin(), c.variants.end(), group.variants);
        booms.records = {fade, group};
        m_packages.add(kCar01, audio_TreeWrite({booms}));
        cars(1);
        view(0, 3);
        car(0).sound.throttle = 1;
        AudioLayer* l = layer(0, "GEARBOOMS");
        int plays = 0;
        for (int shift = 0; shift < 6; ++shift) {
            // Each shift lasts one frame and is followed by a frame without the flag, with all
            // voices ended in between, so every one of the six is a new event with nothing left
            // sounding from the last.
            car(0).sound.soundFlags = PHY_SOUND_UPSHIFT;
            const int before = voiceOf(l).plays;
            frames(1);
            plays = voiceOf(l).plays;
            if (plays > before) {
                EXPECT_TRUE(c.allowed.count(voiceOf(l).id)) << voiceOf(l).id;
            }
            m_driver.endAll();
            car(0).sound.soundFlags = 0;
            frames(1);
        }
        EXPECT_EQ(plays > 0, !c.allowed.empty());
        if (!c.allowed.empty()) {
            EXPECT_EQ(plays, 6) << "a backfire at every shift";
        }
        // The chosen variant is also left in the node's sample id, so that has to be one of the
        // allowed ones as well.
        EXPECT_TRUE(c.allowed.empty() || c.allowed.count(l->node->sampleId));
        audio_UnloadCars();
        m_driver.voices.clear();
    }
}

TEST_F(GameSound, RandomRangeStaysInsideAndRepeatsFromASeed)
{
    const struct {
        int32_t a, b;
    } cases[] = {{-2, 2}, {0, 9}, {80, 160}, {5, 5}, {0, 99}};
    for (const auto& c : cases) {
        audio_RandomSeed(42);
        std::set<int32_t> seen;
        std::vector<int32_t> first;
        // Both ends belong to the range, so -2 to 2 must yield five different values. 2000 draws
        // are ample even for the widest range of 100 values, and the fixed seed keeps the outcome
        // the same on every run.
        for (int i = 0; i < 2000; ++i) {
            const int32_t r = audio_RandomRange(c.a, c.b);
            ASSERT_GE(r, c.a);
            ASSERT_LE(r, c.b);
            seen.insert(r);
            if (i < 20)
                first.push_back(r);
        }
        EXPECT_EQ(seen.size(), size_t(c.b - c.a + 1)) << c.a << ".." << c.b;
        // Seeding again must restart the sequence from its first number, so the first twenty draws
        // are repeated in the same order.
        audio_RandomSeed(42);
        for (int32_t r : first)
            EXPECT_EQ(audio_RandomRange(c.a, c.b), r);
    }
}

TEST_F(GameSound, ThePitCrewRemarksOnAHumanCar)
{
    // Remarks are still heard with two views, unlike the spoken track messages, but not in a
    // replay or with a single player.
    const struct {
        uint32_t state;
        uint32_t players;
        uint32_t views;
        bool remarks;
    } cases[] = {{0, 2, 1, true}, {0, 2, 2, true}, {STATE_REPLAY, 2, 1, false}, {0, 1, 1, false}};
    for (const auto& c : cases) {
        cars(1);
        const AudioView views[2] = {{0, 3, 0, {0, 0, 0}}, {1, 3, 0, {0, 0, 0}}};
        audio_SetViews(views, c.views);
        RaceSetup.State = c.state;
        RaceSetup.NumPlayers = c.players;
        car(0).playerType = PHY_PLAYER_HUMAN;
        car(0).sound.remarkEnable = 1;
        car(0).sound.remarkValueE = 2000;
        // Forgets what earlier cases have spoken, so a remark made there cannot hold back the one
        // expected here.
        audio_ResetSpeechState();
        m_driver.plays.clear();
        // 1000 frames, or 20 s, leave time for the remark to come up by itself.
        frames(50 * 20);
        const auto remark = std::find_if(m_driver.plays.begin(), m_driver.plays.end(),
                                         [](const Recorder::Heard& p) { return p.id >= 300; });
        ASSERT_EQ(remark != m_driver.plays.end(), c.remarks) << c.state << " " << c.players << " " << c.views;
        if (c.remarks) {
            EXPECT_GE(remark->id, 309);
            EXPECT_LE(remark->id, 313);
            // Spoken samples are doubled in pitch on their way to the driver, so 1.0 here means
            // the remark was requested at 0.5.
            EXPECT_FLOAT_EQ(remark->pitch, 1.0f);
        }
        audio_UnloadCars();
        m_driver.voices.clear();
    }
}

} // namespace

TEST_F(GameSound, CommentaryPlaysItsBankFileAsSpeechAndDimsTheOtherSoundsWhileItSpeaks)
{
    const SpeechHooks hooks = audio_CommentaryHooks();
    speech_SetHooks(&hooks);
    // The instant setters leave no fade under way, so the levels read while the commentary speaks
    // differ from these by the dimming alone.
    audio_SetCarVolumeInstant(1.0f);
    audio_SetEnvironmentVolumeInstant(0.5f);
    audio_SetMusicVolume(0.8f);
    audio_SetSpeechVolumeInstant(0.9f);
    SpeechSubject subject;
    speech_SubjectAdd(&subject, 4); // file 5 of the bank

    EXPECT_EQ(speech_SubjectSpeak(&subject), uint32_t(SPEECH_STATE_PLAYING));
    // The subject takes a zero-based index, so 4 is the fifth file and its sample lies 4 after the
    // first commentary id.
    const uint32_t id = SAMPLE_FIRST_COMMENTARY_ID + 4;
    EXPECT_GT(m_driver.created.count(uint16_t(id)), 0u) << "the file's sample is loaded";
    ASSERT_EQ(m_driver.playsOf(id, id), 1);
    EXPECT_FLOAT_EQ(m_driver.plays.back().pitch, 2.0f) << "speech plays at twice its pitch";
    EXPECT_FLOAT_EQ(m_driver.plays.back().volume, 0.9f) << "at the speech level";
    // While speech plays, each of the three levels falls to 0.3 of its setting: 1.0 to 0.3, 0.5 to
    // 0.15 and 0.8 to 0.24. The speech level is left as it was.
    EXPECT_FLOAT_EQ(audio_GetCarVolume(), 0.3f);
    EXPECT_FLOAT_EQ(audio_GetEnvironmentVolume(), 0.15f);
    EXPECT_FLOAT_EQ(audio_GetMusicVolume(), 0.24f);

    EXPECT_EQ(speech_SubjectSpeak(&subject), uint32_t(SPEECH_STATE_PLAYING)) << "still speaking";
    EXPECT_EQ(m_driver.playsOf(id, id), 1) << "not started again";
    m_driver.endAll();
    // The end is noticed only when the subject is asked again. That call frees the sample and
    // brings the saved levels back.
    EXPECT_EQ(speech_SubjectSpeak(&subject), uint32_t(SPEECH_STATE_DONE));
    EXPECT_EQ(m_driver.created.count(uint16_t(id)), 0u) << "the sample is freed";
    EXPECT_FLOAT_EQ(audio_GetCarVolume(), 1.0f);
    EXPECT_FLOAT_EQ(audio_GetEnvironmentVolume(), 0.5f);
    EXPECT_FLOAT_EQ(audio_GetMusicVolume(), 0.8f);
    // The hooks are shared by the whole program and this object is local, so they are taken back
    // before the test returns.
    speech_SetHooks(nullptr);
}

TEST_F(GameSound, CommentaryOutsideTheBankOrWithoutAVoicePlaysNothing)
{
    // Files are numbered from 1, so 0 and one past the last are the nearest numbers outside the
    // bank.
    for (uint32_t file : {0u, uint32_t(SAMPLE_COMMENTARY_FILES) + 1})
        EXPECT_EQ(audio_CommentaryPlay(file), 0u) << file;
    // Takes every one-shot voice at the same clock time, so none is old enough to be reused and
    // the commentary cannot get one.
    for (uint32_t i = 0; i < AUDIO_VOICES; ++i)
        ASSERT_NE(audio_PlaySample(0, 10, 1, 1, nullptr), nullptr);
    EXPECT_EQ(audio_CommentaryPlay(1), 0u) << "every voice is busy";
    EXPECT_EQ(m_driver.created.count(uint16_t(SAMPLE_FIRST_COMMENTARY_ID)), 0u) << "the sample was not kept";
    EXPECT_EQ(audio_CommentaryIsPlaying(SAMPLE_FIRST_COMMENTARY_ID), 0u);
    // Releasing an id that holds no sample must be accepted, since playing may have failed before
    // anything was kept.
    audio_CommentaryRelease(SAMPLE_FIRST_COMMENTARY_ID); // nothing to free: no harm
}
