// The sound manager: forwarding to the driver, the mixer bracket and the
// tweak-file loaders.
#include "scene_draw/engine_start.h"
#include "sound/audio_platform.h"

#include "scene/cameras.h"
#include "scene/engine.h"
#include "sound/sounder_ds_detail.h"

#include "sound/samples.h"
#include "sound_fixture.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Tweak buffers, the sounder and the line levels are process-wide, so whatever a test leaves
// behind is cleared here for the next one. The listener camera, the frame state and the output
// kind are not covered; a test that changes those puts them back itself.
class SoundManager : public ::testing::Test {
protected:
    void TearDown() override
    {
        audio_UnloadTrackPlatform();
        // The loops run over the whole range whether or not a test loaded anything, so unloading
        // an empty slot has to be harmless.
        for (uint32_t slot = 0; slot < AUDIO_CAR_SLOTS; ++slot)
            audio_UnloadCarPlatform(slot);
        for (uint32_t i = 0; i < AUDIO_FILES; ++i)
            audio_UnloadFilePlatform(i);
        sdr_Destroy();
        platform::sound_SetLineLevel(platform::SoundLine::Wave, platform::SOUND_LINE_MAX);
    }
};

// No driver has been created here. The calls in the table report that by returning false and
// logging it, while exit is the exception: it succeeds and only leaves a message.
TEST_F(SoundManager, WithoutADriverEveryCallFails)
{
    SoundInstance s{};
    s.sampleId = 1;
    const std::function<bool()> calls[] = {
        [] { return audio_InitPlatform(); },
        [] { return audio_UpdatePlatform(0.1f, 0, 0, nullptr); },
        [&] { return audio_SoundCreatePlatform(&s, 1, 10, 100); },
        [&] { return audio_SoundReleasePlatform(&s); },
        [&] { return audio_SoundPlayPlatform(&s, nullptr); },
        [&] { return audio_SoundStopPlatform(&s); },
        [&] { return audio_SoundIsPlayingPlatform(&s); },
        [&] { return audio_SoundSetPitchPlatform(&s, 1); },
        [&] { return audio_SoundSetVolumePlatform(&s, 1); },
        [&] { return audio_SoundSetPanPlatform(&s, 1); },
    };
    for (size_t i = 0; i < std::size(calls); ++i) {
        // A fresh capture per call keeps the message of an earlier call from satisfying this
        // check.
        LogCapture log;
        EXPECT_FALSE(calls[i]()) << i;
        EXPECT_TRUE(log.contains("pSounder == NULL")) << i;
    }
    LogCapture log;
    EXPECT_TRUE(audio_ExitPlatform());
    EXPECT_TRUE(log.contains("Sound system not initiated"));
}

TEST_F(SoundManager, ForwardsToTheDriverAndBracketsTheMixer)
{
    // The probe that reports 0 is needed only while the drivers are enumerated; it is cleared
    // straight after so that it does not stay set for later tests.
    sdr_SetProbe([]() -> uint32_t { return 0; });
    sdr_EnumDrivers(nullptr);
    sdr_SetProbe(nullptr);
    ASSERT_EQ(sdr_Create(sdr_IdNoSound), 1u);
    SoundInstance s{};
    // This instance was given no buffers, so success here is simply the no-sound driver's answer
    // passed through.
    EXPECT_TRUE(audio_SoundPlayPlatform(&s, nullptr));
    EXPECT_TRUE(audio_UpdatePlatform(0.1f, 1, 3000, nullptr));

    // The level has to be set before the init, because this is the value the exit is expected to
    // bring back: 65535 * 40 / 100 = 26214, against 58981 while the mixer stands at 0.9.
    sdr_SetWaveVolume(0.4f);
    ASSERT_TRUE(audio_InitPlatform());
    audio_SetMixerVolumes(0.9f);
    EXPECT_EQ(platform::sound_GetLineLevel(platform::SoundLine::Wave), 65535u * 90 / 100);
    EXPECT_EQ(platform::sound_GetLineLevel(platform::SoundLine::Cd), 65535u * 90 / 100);
    EXPECT_TRUE(audio_ExitPlatform());
    EXPECT_EQ(platform::sound_GetLineLevel(platform::SoundLine::Wave), 65535u * 40 / 100) << "restored";
    EXPECT_EQ(platform::sound_GetLineLevel(platform::SoundLine::Cd), uint32_t(platform::SOUND_LINE_MAX));
    // A second exit no longer restores.
    sdr_SetWaveVolume(0.7f);
    // The level must stay at 65535 * 70 / 100 = 45874; a second restore would put it back to
    // 26214.
    EXPECT_TRUE(audio_ExitPlatform());
    EXPECT_EQ(platform::sound_GetLineLevel(platform::SoundLine::Wave), 65535u * 70 / 100);
}

TEST_F(SoundManager, TheRaceViewHearsFromTheCamera)
{
    ASSERT_EQ(ge_Init(), 1u);
    uint32_t camera = 0;
    ASSERT_EQ(ge_CameraCreate(&camera), 1u);
    ASSERT_EQ(ge_CameraSetPosition(camera, 0, 0, -20), 1u);
    audio_SetListenerCamera(camera);
    // The point differs from the camera by (3, 4, 0), which gives the distance 5.
    const float point[3] = {3, 4, -20};
    EXPECT_FLOAT_EQ(audio_DistanceToCamera(point), 5.0f);
    EXPECT_EQ(audio_DistanceToCamera(nullptr), 0.0f);

    SoundPackages packs;
    // 2205 mono frames at 22050 Hz last 0.1 s; the loop flag below repeats them.
    std::vector<int16_t> pcm(2205, 1000);
    packs.add(sample_FileName(1), wave_Write16(pcm.data(), 2205, 1, 22050));
    sdr_SetOutputKind(platform::SoundDeviceKind::Recording);
    sdr_SetProbe(nullptr);
    sdr_EnumDrivers(nullptr);
    ASSERT_EQ(sdr_Create(sdr_IdDS), 1u);
    ASSERT_TRUE(audio_InitPlatform());
    SoundInstance s{};
    s.sampleId = 1;
    s.flags = SOUND_FLAG_POSITIONAL | SOUND_FLAG_LOOP;
    s.volume = 1;
    s.pitch = 1;
    ASSERT_TRUE(audio_SoundCreatePlatform(&s, 1, 10, 150));
    const float origin[3] = {0, 0, 0};
    ASSERT_TRUE(audio_SoundPlayPlatform(&s, origin));
    // Outside the race view the listener stands at the origin.
    audio_Frame.gameFlags = 0;
    ASSERT_TRUE(audio_UpdatePlatform(0.02f, 0, 0, nullptr));
    platform::SoundVoiceState state{};
    // At the origin the listener is at distance 0, inside the minimum distance of 10, so the
    // volume is the full 0. From the camera it is 10 / 20 = 0.5, which the voice shows as -1000.
    platform::sound_GetState(ds_BoundRecord(&s)->voice, &state);
    EXPECT_EQ(state.volume, 0);
    // In it, at the camera 20 units away: half the gain.
    audio_Frame.gameFlags = AUDIO_RACE_VIEW;
    ASSERT_TRUE(audio_UpdatePlatform(0.02f, 0, 0, nullptr));
    platform::sound_GetState(ds_BoundRecord(&s)->voice, &state);
    EXPECT_EQ(state.volume, -1000);
    audio_SoundReleasePlatform(&s);
    audio_ExitPlatform();
    // These settings outlive the test and the fixture does not reset them. With listener camera 0
    // the distance reads 0 again.
    sdr_SetOutputKind(platform::SoundDeviceKind::Default);
    audio_Frame = AudioFrameState{};
    audio_SetListenerCamera(0);
    EXPECT_EQ(audio_DistanceToCamera(point), 0.0f);
    EXPECT_EQ(ge_Exit(), 1u);
}

// The high half of the code is the location, counted from 1, and the low half picks short (0) or
// long (1). 0x00030001 is therefore location 3, long. Locations 0 and 9 are refused, and so is
// track 2.
TEST_F(SoundManager, TrackFileNames)
{
    struct Case {
        uint32_t code;
        const char* name;
        const char* message;
    } cases[] = {
        {0x00030001, "data\\location\\glenmoor\\long\\track.aut", nullptr},
        {0x00010000, "data\\location\\ashvale\\short\\track.aut", nullptr},
        {0x00080000, "data\\location\\larkspur\\short\\track.aut", nullptr},
        {0x00090000, nullptr, "audio_LoadTrackPlatform-> Unknown location."},
        {0x00000001, nullptr, "audio_LoadTrackPlatform-> Unknown location."},
        {0x00020002, nullptr, "audio_LoadTrackPlatform-> Unknown track."},
    };
    for (const Case& c : cases) {
        LogCapture log;
        char buffer[128];
        const char* name = audio_TrackFileName(c.code, buffer, sizeof buffer);
        if (c.name) {
            ASSERT_NE(name, nullptr) << std::hex << c.code;
            EXPECT_STREQ(name, c.name);
        } else {
            EXPECT_EQ(name, nullptr) << std::hex << c.code;
            EXPECT_EQ(audio_LoadTrackPlatform(c.code), nullptr);
            EXPECT_TRUE(log.contains(c.message)) << std::hex << c.code;
        }
    }
}

TEST_F(SoundManager, LoadsTweakFilesWhole)
{
    SoundPackages packs;
    // The three contents differ in length and first byte, so a mix-up between the loaders would
    // show.
    const std::vector<uint8_t> track = {'T', 1}, car = {'C', 2, 3}, materials = {'M'};
    packs.add("data\\location\\glenmoor\\long\\track.aut", track);
    packs.add("data\\car\\car10\\car.aut", car);
    packs.add(AUDIO_MATERIALS_FILE, materials);
    uint32_t size = 0;
    // The loader keeps ownership of the buffer until the next load or the unload, so the test
    // frees nothing itself.
    void* t = audio_LoadTrackPlatform(0x00030001, &size);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(std::memcmp(t, track.data(), 2), 0);
    // The car index counts from 0 but the folders from 1, so 9 reads car10. The second argument is
    // the slot that keeps the buffer.
    void* c = audio_LoadCarPlatform(9, 3, &size);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::memcmp(c, car.data(), 3), 0);
    EXPECT_EQ(audio_LoadCarPlatform(0, 4), nullptr) << "data\\car\\car01\\car.aut is not there";
    EXPECT_EQ(audio_LoadCarPlatform(9, AUDIO_CAR_SLOTS), nullptr);
    void* m = audio_LoadFilePlatform(AUDIO_FILE_MATERIALS, &size);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(audio_LoadFilePlatform(0), nullptr);
    EXPECT_EQ(audio_LoadFilePlatform(AUDIO_FILES), nullptr);
    // Loading again replaces the kept buffer (the old one is freed).
    EXPECT_NE(audio_LoadTrackPlatform(0x00030001), nullptr);
    EXPECT_EQ(audio_UnloadTrackPlatform(), 1u);
    EXPECT_EQ(audio_UnloadCarPlatform(3), 1u);
    EXPECT_EQ(audio_UnloadFilePlatform(AUDIO_FILE_MATERIALS), 1u);
}

} // namespace
