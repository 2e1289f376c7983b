/*
 * Drives the commentary code through a fake sound layer, so what was played and how loud the other
 * sounds are can be read back from one global record. Each test starts with that record, the
 * hooks, the bank base, the subject table, the random seed and the game type set afresh. A subject
 * is spoken by calling it repeatedly: one call starts a sample, later ones follow it, and the call
 * after the test clears the playing flag finishes it.
 */
#include "race/commentary.h"

#include "race/game_random.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "race/race_weekend.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A sound layer of the test's own: which files were played, whether the
// current one still plays, and the three levels.
struct FakeSound {
    std::vector<uint32_t> played;
    bool playing = false;
    bool loads = true;
    uint32_t released = 0;
    float volume[SPEECH_VOLUMES] = {0.8f, 0.5f, 1.0f};
};
FakeSound sound;

uint32_t play(uint32_t file)
{
    // A failed load returns 0 and records nothing, so the played list counts only samples that
    // really started.
    if (!sound.loads)
        return 0;
    sound.played.push_back(file);
    sound.playing = true;
    // The offset keeps a successful handle apart from the 0 of a failed load: file 0 would still
    // give 40.
    return 40 + file;
}
uint32_t isPlaying(uint32_t) { return sound.playing ? 1 : 0; }
void release(uint32_t) { ++sound.released; }
float getVolume(uint32_t level) { return sound.volume[level]; }
void setVolume(uint32_t level, float value) { sound.volume[level] = value; }

class CommentaryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sound = FakeSound{};
        // Static, so the table outlives SetUp and is still valid while the test body speaks.
        static const SpeechHooks hooks = {play, isPlaying, release, getVolume, setVolume};
        speech_SetHooks(&hooks);
        speech_SetBankBase(0);
        speech_SubjectTableInit();
        game_SeedRandom(3);
        saved = RaceSetup.GameType;
        RaceSetup.GameType = CHAMP_GAME_TYPE;
    }
    void TearDown() override
    {
        RaceSetup.GameType = saved;
        speech_SetHooks(nullptr);
        speech_SubjectTableInit();
    }
    uint32_t saved = 0;
    LogCapture log;
};

TEST_F(CommentaryTest, OutsideChampionshipsNothingSpeaks)
{
    for (uint32_t type : {0u, 5u, 8u, 9u}) {
        RaceSetup.GameType = type;
        EXPECT_EQ(game_ChampSpeak1(), 0u);
        EXPECT_EQ(game_ChampSpeak2(), 0u);
        EXPECT_EQ(game_ChampSpeak3(), 0u);
        EXPECT_EQ(game_ChampSpeakReplay(), 0u);
        EXPECT_EQ(game_ChampSpeakStandings(), 0u);
    }
    EXPECT_TRUE(sound.played.empty());
}

TEST_F(CommentaryTest, SpeakingDimsTheOtherSoundsUntilTheSampleEnds)
{
    SpeechSubject one;
    speech_SubjectAdd(&one, 5);
    speech_SetBankBase(100);
    EXPECT_EQ(speech_SubjectSpeak(&one), uint32_t(SPEECH_STATE_PLAYING));
    EXPECT_EQ(sound.played, std::vector<uint32_t>{106}); // sample + base + 1
    // Levels are scaled by 0.3 rather than set to it: the car level falls from 0.8 to 0.24, the
    // music level from 1.0 to 0.3.
    EXPECT_FLOAT_EQ(sound.volume[SPEECH_VOLUME_CAR], 0.8f * 0.3f);
    EXPECT_FLOAT_EQ(sound.volume[SPEECH_VOLUME_MUSIC], 0.3f);
    EXPECT_EQ(speech_SubjectSpeak(&one), uint32_t(SPEECH_STATE_PLAYING));
    EXPECT_EQ(sound.played.size(), 1u); // followed, not started again
    sound.playing = false;
    // This one call notices the end, puts the levels back and releases the handle.
    EXPECT_EQ(speech_SubjectSpeak(&one), uint32_t(SPEECH_STATE_DONE));
    EXPECT_FLOAT_EQ(sound.volume[SPEECH_VOLUME_CAR], 0.8f);
    EXPECT_FLOAT_EQ(sound.volume[SPEECH_VOLUME_ENV], 0.5f);
    EXPECT_EQ(sound.released, 1u);
    EXPECT_EQ(speech_SubjectSpeak(&one), uint32_t(SPEECH_STATE_DONE)); // said once
    EXPECT_EQ(sound.played.size(), 1u);
}

TEST_F(CommentaryTest, OneSampleSubjectAlwaysPlaysIt)
{
    SpeechSubject one;
    speech_SubjectAdd(&one, 9);
    // Each round takes two calls, one to start the sample and one to see it end. A finished
    // subject stays silent, so the state is put back to idle by hand before the next round. File
    // 10 is sample 9 + base 0 + 1.
    for (int i = 0; i < 20; ++i) {
        speech_SubjectSpeak(&one);
        sound.playing = false;
        speech_SubjectSpeak(&one);
        one.state = SPEECH_STATE_IDLE;
    }
    EXPECT_EQ(sound.played, std::vector<uint32_t>(20, 10));
}

TEST_F(CommentaryTest, EmptySubjectIsReportedAndCountsAsSpoken)
{
    SpeechSubject empty;
    // Done, not idle, so a caller that waits for done is not held up by a subject with nothing to
    // say.
    EXPECT_EQ(speech_SubjectSpeak(&empty), uint32_t(SPEECH_STATE_DONE));
    EXPECT_TRUE(log.contains(SPEECH_NO_SAMPLES));
    EXPECT_TRUE(sound.played.empty());
}

TEST_F(CommentaryTest, SampleThatDoesNotLoadLeavesTheVolumes)
{
    sound.loads = false;
    // The subject stays idle and the car level stays at 0.8, because no sample is running whose
    // end would restore a dimmed level.
    EXPECT_EQ(game_ChampSpeak1(), uint32_t(SPEECH_STATE_IDLE));
    EXPECT_TRUE(log.contains(SPEECH_LOAD_FAILED));
    EXPECT_FLOAT_EQ(sound.volume[SPEECH_VOLUME_CAR], 0.8f);
}

TEST_F(CommentaryTest, StandingsSpeakAboutTheGap)
{
    ChampStandings& st = champ_Standings();
    // The reference is to the shared standings, so a copy is kept for the last line to put back.
    const ChampStandings before = st;
    st = ChampStandings{};
    st.playerEntry = 0;
    st.eventIndex = 2;
    for (uint32_t k = 0; k < 3; ++k)
        st.entry[k].active = 1;
    st.entry[1].points = 20;
    st.entry[0].points = 10; // ten behind: the leader's "far" subject
    game_ChampSpeakStandings();
    // An assertion that stops the test, as the next lines read the first element. Which of the
    // five samples is chosen may vary, so they check a range.
    ASSERT_EQ(sound.played.size(), 1u);
    EXPECT_GE(sound.played[0], 30u); // samples 29..33, played + 1
    EXPECT_LE(sound.played[0], 34u);
    EXPECT_EQ(speech_DriverSubject(1, 1)->state, uint32_t(SPEECH_STATE_PLAYING));

    st.eventIndex = 7; // the last weekend: a trailing player hears nothing
    EXPECT_EQ(game_ChampSpeakStandings(), 1u);
    st = before;
}

} // namespace
