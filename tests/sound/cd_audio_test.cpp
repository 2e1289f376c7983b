// CD music from the game folder's track files: the player's messages, the
// auto-loop thread on an injected clock, and what the loopback device heard.
#include "sound/cd_audio.h"

#include "platform_media/music.h"
#include "sound/cd_audio_detail.h"
#include "sound/cd_audio_sample.h"
#include "sound/samples.h"
#include "sound/sounder.h"
#include "support/fake_clock.h"
#include "support/game_folder.h"
#include "support/log_capture.h"
#include "support/run_program.h"
#include "support/sound_render.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

using namespace platform;

namespace {

constexpr uint32_t kMusicRate = 44100; // the player's output

class CdAudio : public ::testing::Test {
protected:
    void SetUp() override
    {
        sdr_SetOutputKind(SoundDeviceKind::Loopback);
        sound_SetLineLevel(SoundLine::Cd, SOUND_LINE_MAX);
    }
    void TearDown() override
    {
        if (music_IsOpen())
            cd_Close();
        sdr_SetOutputKind(SoundDeviceKind::Default);
        sound_SetLineLevel(SoundLine::Cd, SOUND_LINE_MAX);
    }
    void writeTrack(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        m_dir.write("Music/" + name, std::vector<unsigned char>(bytes.begin(), bytes.end()));
    }

    TempDir m_dir;
    ScopedCwd m_cwd{m_dir.path()};
    LogCapture m_log;
};

TEST_F(CdAudio, WithoutTrackFilesTheDeviceDoesNotOpen)
{
    EXPECT_FALSE(cd_Open());
    EXPECT_TRUE(m_log.contains("Couldn't open CD device"));
    EXPECT_FALSE(cd_GetStatus());
    EXPECT_TRUE(m_log.contains("CD Device not opened"));
    EXPECT_FALSE(cd_Play(2, 0));
    EXPECT_FALSE(cd_Close());
    EXPECT_EQ(cd_IsPlaying(), 0);
    EXPECT_EQ(music_IsOpen(), 0u);
}

TEST_F(CdAudio, TracksOfEveryKindPlayTheirTone)
{
    for (const CdSampleTrack& t : cd_SampleTracks())
        m_dir.write(t.path, std::vector<unsigned char>(t.bytes.begin(), t.bytes.end()));
    struct Case {
        uint8_t track;
        double hz;
        const char* soxName; // made by sox, or null for our own writer
    } cases[] = {
        {2, 440, nullptr},        {3, 550, nullptr},       {4, 660, "Track04.wav"},
        {5, 770, "Track05.flac"}, {6, 880, "Track06.ogg"},
    };
    const bool sox = programAvailable("sox");
    for (const Case& c : cases) {
        if (c.soxName && sox) {
            ASSERT_EQ(runProgram({"sox", "-n", "-r", "22050", "-c", "2", (m_dir / "Music" / c.soxName).string(),
                                  "synth", "2", "sine", std::to_string(int(c.hz)), "vol", "0.5"}),
                      0);
        }
    }
    ASSERT_TRUE(cd_Open());
    EXPECT_TRUE(m_log.contains("CD Device opened"));
    EXPECT_TRUE(cd_Open());
    EXPECT_TRUE(m_log.contains("CD Device already opened"));
    for (const Case& c : cases) {
        if (c.soxName && !sox)
            continue;
        SCOPED_TRACE(int(c.track));
        EXPECT_EQ(cd_GetTrackLength(c.track), c.soxName ? 2u : uint32_t(CD_SAMPLE_SECONDS));
        ASSERT_TRUE(cd_Play(c.track, 0));
        EXPECT_TRUE(cd_GetStatus());
        EXPECT_EQ(cd_IsPlaying(), c.track);
        const StereoMix mix = renderMusicMix(kMusicRate / 2);
        EXPECT_NEAR(mix.toneHz(false, kMusicRate), c.hz, c.hz * 0.01);
        EXPECT_NEAR(mix.toneHz(true, kMusicRate), c.hz, c.hz * 0.01);
        // Ogg Vorbis is lossy; the others give the level as written.
        const double level = c.soxName ? 0.5 : CD_SAMPLE_LEVEL;
        const double tolerance = c.track == 6 ? 0.08 : 0.02 * level;
        EXPECT_NEAR(mix.peakLeft(), level, tolerance);
        EXPECT_NEAR(mix.peakRight(), level, tolerance);
        ASSERT_TRUE(cd_Stop());
        EXPECT_EQ(cd_IsPlaying(), 0);
        EXPECT_FALSE(cd_GetStatus());
    }
    EXPECT_EQ(cd_GetTrackLength(9), 0u) << "no file";
    EXPECT_FALSE(cd_Play(9, 0));
    EXPECT_TRUE(m_log.contains("Couldn't play CD track"));
}

TEST_F(CdAudio, ATrackThatGivesNoSoundIsRefusedAndNeverReplayed)
{
    // A damaged Ogg Vorbis file (the first 100 bytes of a good one), a wave
    // file of a header and no frames, and bytes of no audio format at all.
    std::ifstream in(VRAX_SOURCE_DIR "/tests/fuzz/seeds/music_file/tone.ogg", std::ios::binary);
    std::vector<uint8_t> ogg(100);
    ASSERT_TRUE(in.read(reinterpret_cast<char*>(ogg.data()), std::streamsize(ogg.size())));
    writeTrack("Track04.ogg", ogg);
    writeTrack("Track05.wav", wave_Write16(nullptr, 0, 2, CD_SAMPLE_RATE));
    writeTrack("Track06.wav", {'n', 'o', ' ', 'w', 'a', 'v', 'e'});
    FakeClock clock(1000000000u);
    ASSERT_TRUE(cd_Open());
    for (int track : {4, 5, 6}) {
        SCOPED_TRACE(track);
        m_log.clear();
        const uint32_t starts = music_Starts();
        EXPECT_FALSE(cd_Play(uint8_t(track), 1));
        EXPECT_TRUE(m_log.contains("Couldn't play CD track"));
        EXPECT_FALSE(cd_LoopThreadExists());
        clock.advanceSeconds(10);
        EXPECT_EQ(cd_CheckLoopNow(), 0u);
        EXPECT_EQ(music_Starts(), starts);
        EXPECT_EQ(cd_IsPlaying(), 0);
    }
    ASSERT_TRUE(cd_Close());
}

TEST_F(CdAudio, TheCdLineIsTheMusicVolumeAndATrackEnds)
{
    writeTrack("Track02.wav", cd_SampleTone(440, 1.0, CD_SAMPLE_RATE));
    ASSERT_TRUE(cd_Open());
    ASSERT_TRUE(cd_Play(2, 0));
    const double full = renderMusicMix(kMusicRate / 4).peakLeft();
    sound_SetLineLevel(SoundLine::Cd, SOUND_LINE_MAX / 2);
    renderMusicMix(2048); // the mixer glides to a new gain
    const StereoMix half = renderMusicMix(kMusicRate / 4);
    EXPECT_NEAR(full, 0.5, 0.01);
    EXPECT_NEAR(half.peakLeft() / full, 0.5, 0.01);
    EXPECT_NEAR(half.peakRight() / full, 0.5, 0.01);
    // Past its end the track is silent and no longer playing.
    renderMusicMix(kMusicRate);
    EXPECT_EQ(renderMusicMix(kMusicRate / 10).peakLeft(), 0.0);
    EXPECT_FALSE(cd_GetStatus());
    EXPECT_EQ(cd_IsPlaying(), 0);
}

TEST_F(CdAudio, AnotherTrackTakesOverAndPausesNest)
{
    for (const CdSampleTrack& t : cd_SampleTracks())
        m_dir.write(t.path, std::vector<unsigned char>(t.bytes.begin(), t.bytes.end()));
    writeTrack("Track05.wav", cd_SampleTone(660, 1.0, CD_SAMPLE_RATE));
    ASSERT_TRUE(cd_Open());
    EXPECT_TRUE(cd_Pause()) << "nothing plays";
    EXPECT_TRUE(m_log.contains("CD not playing"));
    ASSERT_TRUE(cd_Play(3, 0));
    m_log.clear();
    ASSERT_TRUE(cd_Play(5, 0));
    EXPECT_TRUE(m_log.contains("CD Already playing"));
    EXPECT_EQ(cd_IsPlaying(), 5);
    EXPECT_NEAR(renderMusicMix(kMusicRate / 4).toneHz(false, kMusicRate), 660, 7);

    m_log.clear();
    EXPECT_TRUE(cd_Pause());
    EXPECT_TRUE(cd_Pause());
    EXPECT_EQ(m_log.count("CD already paused"), 1);
    EXPECT_FALSE(cd_GetStatus());
    EXPECT_EQ(renderMusicMix(kMusicRate / 10).peakLeft(), 0.0) << "paused";
    EXPECT_TRUE(cd_Resume());
    EXPECT_TRUE(cd_GetStatus());
    EXPECT_GT(renderMusicMix(kMusicRate / 10).peakLeft(), 0.4);
    m_log.clear();
    EXPECT_TRUE(cd_Resume());
    EXPECT_TRUE(m_log.contains("CD not playing")) << "not paused";

    // A play while paused takes the pause off.
    EXPECT_TRUE(cd_Pause());
    m_log.clear();
    ASSERT_TRUE(cd_Play(2, 0));
    EXPECT_TRUE(m_log.contains("CD was paused"));
    EXPECT_TRUE(cd_GetStatus());
    m_log.clear();
    EXPECT_TRUE(cd_Stop());
    EXPECT_TRUE(cd_Stop());
    EXPECT_TRUE(m_log.contains("CD not playing"));
}

TEST_F(CdAudio, TheLoopThreadReplaysAStoppedTrackAfterItsLengthOfUnpausedTime)
{
    // 3 min 20 s and a fraction: 200 whole seconds. A low rate keeps it small.
    std::vector<int16_t> quiet(200500, 0);
    writeTrack("Track07.wav", wave_Write16(quiet.data(), uint32_t(quiet.size()), 1, 1000));
    FakeClock clock(1000000000u);
    ASSERT_TRUE(cd_Open());
    EXPECT_EQ(cd_GetTrackLength(7), 200u);
    ASSERT_TRUE(cd_Play(7, 1));
    ASSERT_TRUE(cd_LoopThreadExists());
    const uint32_t first = music_Starts();
    // The player loops the track itself: a replay would cut it. "drop"
    // stops the player under the thread, as a file that no longer reads does.
    struct Step {
        bool drop;
        double advance; // s of the clock
        bool pause, resume;
        uint32_t replays; // since the play
    } steps[] = {
        {false, 199.9, false, false, 0}, {false, 0.1, false, false, 0}, {true, 150, true, false, 0},
        {false, 500, false, false, 0},   {false, 0, false, true, 0},    {false, 49.9, false, false, 0},
        {false, 0.1, false, false, 1},   {false, 200, false, false, 1}, {true, 199.9, false, false, 1},
        {false, 0.1, false, false, 2},
    };
    for (const Step& s : steps) {
        if (s.drop) {
            ASSERT_EQ(music_Stop(), 1u);
        }
        clock.advanceSeconds(s.advance);
        if (s.pause) {
            ASSERT_TRUE(cd_Pause());
        }
        if (s.resume) {
            ASSERT_TRUE(cd_Resume());
        }
        ASSERT_EQ(cd_CheckLoopNow(), 1u);
        EXPECT_EQ(music_Starts() - first, s.replays) << "at +" << s.advance << " s";
    }
    EXPECT_EQ(cd_IsPlaying(), 7);
    // Stopping joins the loop thread; nothing replays any more.
    ASSERT_TRUE(cd_Stop());
    EXPECT_FALSE(cd_LoopThreadExists());
    clock.advanceSeconds(1000);
    EXPECT_EQ(cd_CheckLoopNow(), 0u);
    EXPECT_EQ(music_Starts() - first, 2u);

    ASSERT_TRUE(cd_Play(7, 1));
    EXPECT_TRUE(cd_LoopThreadExists());
    ASSERT_TRUE(cd_Close());
    EXPECT_TRUE(m_log.contains("CD Device closed"));
    EXPECT_FALSE(cd_LoopThreadExists());
    EXPECT_EQ(music_IsOpen(), 0u);
}

// A looping track goes on from its start with no gap: over several loops of
// the sample track no 5 ms of the mix is quiet, and the player wrapped each
// time rather than being started again. Without the loop it ends.
TEST_F(CdAudio, ALoopingTrackHasNoGapAtItsSeam)
{
    for (const CdSampleTrack& t : cd_SampleTracks())
        m_dir.write(t.path, std::vector<unsigned char>(t.bytes.begin(), t.bytes.end()));
    ASSERT_TRUE(cd_Open());
    ASSERT_TRUE(cd_Play(2, 1));
    const uint32_t starts = music_Starts(), wraps = music_Wraps();
    constexpr uint32_t kLoops = 4;
    const StereoMix mix = renderMusicMix(kLoops * CD_SAMPLE_SECONDS * kMusicRate + kMusicRate / 2);
    const size_t window = kMusicRate / 200;
    size_t quiet = 0;
    double quietAt = -1.0;
    for (size_t at = 0; at + window <= mix.left.size(); at += window / 2) {
        if (mix.peakLeft(at, at + window) < CD_SAMPLE_LEVEL / 2 ||
            mix.peakRight(at, at + window) < CD_SAMPLE_LEVEL / 2) {
            ++quiet;
            if (quietAt < 0.0)
                quietAt = double(at) / kMusicRate;
        }
    }
    EXPECT_EQ(quiet, 0u) << "first quiet 5 ms at " << quietAt << " s";
    EXPECT_NEAR(mix.toneHz(false, kMusicRate), 440, 4.4);
    EXPECT_EQ(music_Wraps() - wraps, kLoops);
    EXPECT_EQ(music_Starts(), starts);
    EXPECT_EQ(cd_IsPlaying(), 2);

    ASSERT_TRUE(cd_Play(2, 0));
    renderMusicMix(CD_SAMPLE_SECONDS * kMusicRate + kMusicRate / 4);
    EXPECT_EQ(cd_IsPlaying(), 0) << "a track played once ends";
}

// A looping track far shorter than the player's buffers is heard as itself
// over and over, whether or not its length divides a buffer: the mix repeats
// with the track's period.
TEST_F(CdAudio, AShortLoopingTrackRepeatsWholeEveryTimeRound)
{
    constexpr uint32_t kFrames = 1000; // no divisor of a buffer's 4096 frames
    writeTrack("Track02.wav", cd_SampleTone(523.0, double(kFrames) / kMusicRate, kMusicRate));
    ASSERT_TRUE(cd_Open());
    ASSERT_TRUE(cd_Play(2, 1));
    const uint32_t wraps = music_Wraps();
    const StereoMix mix = renderMusicMix(12 * kFrames);
    ASSERT_EQ(mix.left.size(), 12u * kFrames);
    size_t differ = 0;
    for (size_t i = kFrames; i + kFrames < mix.left.size(); ++i)
        differ += mix.left[i] != mix.left[i + kFrames] || mix.right[i] != mix.right[i + kFrames];
    EXPECT_EQ(differ, 0u);
    EXPECT_GT(mix.peakLeft(), 0.25f);
    EXPECT_GT(music_Wraps() - wraps, 1u);
    EXPECT_EQ(cd_IsPlaying(), 2);
}

} // namespace
