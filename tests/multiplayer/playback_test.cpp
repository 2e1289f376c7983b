// Car-state playback: the other cars shown a few send intervals behind their
// newest state, interpolated, the playback clock catching up or falling
// back, silent cars lost once, and the histories' block byte for byte.
#include "net_game_fixture.h"

#include "foundation/byte_io.h"
#include "physics/car_state.h"
#include "race/race_setup_detail.h"
#include "support/temp_dir.h"

#include <cmath>
#include <cstddef>
#include <fstream>
#include <sstream>

using namespace net_test;

namespace {

class Playback : public NetGameTest {
protected:
    void SetUp() override
    {
        NetGameTest::SetUp();
        setUpRace(0, 3);
    }
    // A state of car 1 at x = sender time / 100 m.
    void receive(uint32_t senderTime, uint32_t localTime, uint32_t car = 1)
    {
        PHY_NETSTATE s{};
        s.position[0] = float(senderTime) / 100.0f;
        s.orientation[0] = 1.0f;
        uint8_t packed[PHY_STATE_FULL_SIZE];
        phy_CarStatePack(packed, sizeof packed, s, 0);
        multi_StoreState(car, senderTime, packed, sizeof packed, 0, localTime);
    }
    // States every 100 ms, sent and received at the same time.
    void stream(uint32_t from, uint32_t to, uint32_t predict)
    {
        for (uint32_t t = from; t <= to; t += 10) {
            if (t % 100 == 0)
                receive(t, t);
            multi_PlaybackStep(t, predict);
        }
    }
    float shownAt() const { return RaceSetup.Cars[1].netState.position[0] * 100.0f; }
};

TEST_F(Playback, WithStatesEvery100MsAndPredictTwoTheCarIsShown200MsBehind)
{
    stream(100, 3000, 2);
    // The playback clock follows two intervals behind the newest state; it
    // moves in whole milliseconds, so it trails a frame or a few more.
    const uint32_t p = multi_Playback().history[1].playbackTime;
    EXPECT_GE(3000u - p, 200u);
    EXPECT_LT(3000u - p, 300u);
    EXPECT_NEAR(shownAt(), float(p), 1.0f);
    EXPECT_EQ(RaceSetup.Cars[1].controls.buttons, 1u);
    // The physics is told to follow only the network car.
    EXPECT_EQ(RaceSetup.Cars[0].controls.buttons, 0u);
    EXPECT_EQ(multi_Playback().misses, 0u);
}

TEST_F(Playback, PlaybackStartsWithTheEighthState)
{
    for (uint32_t t = 100; t <= 700; t += 100) {
        receive(t, t);
        multi_PlaybackStep(t, 2);
    }
    EXPECT_EQ(multi_Playback().history[1].playbackTime, 0u);
    receive(800, 800);
    multi_PlaybackStep(800, 2);
    EXPECT_EQ(multi_Playback().history[1].playbackTime, 600u);
}

TEST_F(Playback, APlaybackTimeBeyondTheNewestStateCountsAMissAndSnapsBack)
{
    stream(100, 2000, 2);
    // No state for a while: the playback runs past the newest one.
    for (uint32_t t = 2010; t <= 2600 && multi_Playback().misses == 0; t += 10)
        multi_PlaybackStep(t, 2);
    EXPECT_EQ(multi_Playback().misses, 1u);
    EXPECT_EQ(multi_Playback().history[1].playbackTime, 2000u - 200u);
    uint32_t counts[6], rate, predict, misses;
    multi_GetStats(counts, &rate, &predict, &misses);
    EXPECT_GE(misses, 1u);
    multi_GetStats(counts, &rate, &predict, &misses);
    EXPECT_EQ(misses, 0u); // read and reset
}

TEST_F(Playback, TheDelayIsHeldToOneToSixIntervalsAndTheRateToHalfAndDouble)
{
    stream(100, 3000, 9); // predict 9 counts as 6
    EXPECT_GE(3000u - multi_Playback().history[1].playbackTime, 600u);
    EXPECT_LT(3000u - multi_Playback().history[1].playbackTime, 700u);
    multi_ClearHistories();
    stream(100, 3000, 0); // 0 counts as 1
    EXPECT_GE(3000u - multi_Playback().history[1].playbackTime, 100u);
    EXPECT_LT(3000u - multi_Playback().history[1].playbackTime, 200u);
    // Far behind, the playback at most doubles its pace.
    multi_ClearHistories();
    for (uint32_t t = 1000; t <= 8000; t += 1000)
        receive(t, t);
    multi_PlaybackStep(8000, 1);
    PlaybackHistory& h = multi_Playback().history[1];
    ASSERT_EQ(h.playbackTime, 7000u);
    h.playbackTime = 3000;
    multi_PlaybackStep(8100, 1);
    EXPECT_EQ(h.playbackTime, 3200u);
}

TEST_F(Playback, StatesNotNewerThanTheNewestAreDropped)
{
    receive(500, 10);
    receive(500, 20);
    receive(400, 30);
    EXPECT_EQ(multi_Playback().history[1].entries[1].time, 0u);
    EXPECT_EQ(multi_Playback().history[1].lastReceive, 10u);
    EXPECT_FALSE(multi_StoreState(19, 600, nullptr, 0, 0, 0));
}

TEST_F(Playback, OppositeHemispheresInterpolateAlongTheShorterArc)
{
    PHY_NETSTATE a{}, b{}, out{};
    const float h = std::sqrt(0.5f);
    a.orientation[0] = 1.0f;             // no turn
    b.orientation[0] = -h;               // 90 degrees about y, written on the far hemisphere
    b.orientation[2] = -h;
    multi_Interpolate(&out, a, b, 0.5f);
    // Halfway is 45 degrees: cos 22.5, sin 22.5 (not the long way round).
    EXPECT_NEAR(out.orientation[0], 0.9238795f, 1e-5f);
    EXPECT_NEAR(out.orientation[2], 0.3826834f, 1e-5f);
    EXPECT_NEAR(out.orientation[1], 0.0f, 1e-6f);

    // Nearly equal ones mix linearly, equal ones give b.
    b = a;
    b.orientation[1] = 1e-5f;
    multi_Interpolate(&out, a, b, 0.5f);
    EXPECT_NEAR(out.orientation[0], 1.0f, 1e-6f);
    multi_Interpolate(&out, a, a, 0.3f);
    EXPECT_EQ(out.orientation[0], 1.0f);

    // A zero-length orientation keeps the newer state's.
    PHY_NETSTATE zero{};
    b.orientation[0] = 0.0f;
    b.orientation[1] = 1.0f;
    multi_Interpolate(&out, zero, b, 0.0f);
    EXPECT_EQ(out.orientation[1], 1.0f);
}

TEST_F(Playback, TheOtherValuesMixAndThePerWheelTypesComeFromTheNewer)
{
    PHY_NETSTATE a{}, b{}, out{};
    a.position[1] = 2.0f;
    b.position[1] = 4.0f;
    a.engineRpm = 1000.0f;
    b.engineRpm = 3000.0f;
    a.wheelValue[3] = 0.0f;
    b.wheelValue[3] = 1.0f;
    a.wheelType[2] = 5;
    b.wheelType[2] = 9;
    a.damageBits = 1;
    b.damageBits = 2;
    a.orientation[0] = b.orientation[0] = 1.0f;
    multi_Interpolate(&out, a, b, 0.25f);
    EXPECT_EQ(out.position[1], 2.5f);
    EXPECT_EQ(out.engineRpm, 1500.0f);
    EXPECT_EQ(out.wheelValue[3], 0.25f);
    EXPECT_EQ(out.wheelType[2], 9);
    EXPECT_EQ(out.damageBits, 2);
}

TEST_F(Playback, ACarSilentFor20sIsMarkedLostOnceAndSkipped)
{
    TempDir dir;
    const std::string trace = (dir / "trace.txt").string();
    multi_SetTraceFile(trace.c_str());
    stream(100, 1000, 2);
    // Played back, the car is put where its states say every step.
    EXPECT_EQ(RaceSetup.Cars[1].controls.buttons, 1u);
    for (uint32_t t = 1000; t <= 22000; t += 500)
        multi_PlaybackStep(t, 2);
    const uint32_t shown = multi_Playback().history[1].playbackTime;
    multi_PlaybackStep(23000, 2);
    multi_SetTraceFile(nullptr);
    EXPECT_TRUE(RaceSetup.Cars[1].carFlags & PLAYBACK_CAR_LOST);
    EXPECT_EQ(multi_Playback().history[1].playbackTime, shown);
    // Lost, it stands where it was left: the cars it meets push it aside.
    EXPECT_EQ(RaceSetup.Cars[1].controls.buttons, 0u);
    std::ifstream in(trace);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    EXPECT_NE(all.find("L 21500 1\n"), std::string::npos);
    EXPECT_EQ(all.find("L ", all.find("L 21500") + 1), std::string::npos);
    // Car 2 never sent: lost 20 s into the race as well.
    EXPECT_TRUE(RaceSetup.Cars[2].carFlags & PLAYBACK_CAR_LOST);
}

TEST_F(Playback, ACarSilentSinceTheLastRaceIsNotLostAtTheStartOfTheNext)
{
    stream(100, 30000, 2); // the last race went on for 30 s
    multi_ClearHistories();
    EXPECT_EQ(multi_Playback().history[1].lastReceive, 0u);
    RaceSetup.Cars[1].carFlags = 0;
    multi_PlaybackStep(100, 2);
    multi_PlaybackStep(19000, 2);
    EXPECT_FALSE(RaceSetup.Cars[1].carFlags & PLAYBACK_CAR_LOST);
    multi_PlaybackStep(20100, 2);
    EXPECT_TRUE(RaceSetup.Cars[1].carFlags & PLAYBACK_CAR_LOST);
}

TEST_F(Playback, OutOfRaceCarsAreNotPlayedBack)
{
    RaceSetup.Cars[1].carFlags |= PLAYBACK_CAR_OUT;
    stream(100, 3000, 2);
    EXPECT_EQ(multi_Playback().history[1].playbackTime, 0u);
    // Played back until its player is out: from then on no longer put
    // back where its last state said every step.
    RaceSetup.Cars[2].carFlags = 0;
    for (uint32_t t = 3000; t <= 4000; t += 100) {
        receive(t, t, 2);
        multi_PlaybackStep(t, 2);
    }
    EXPECT_EQ(RaceSetup.Cars[2].controls.buttons, 1u);
    RaceSetup.Cars[2].carFlags |= PLAYBACK_CAR_OUT;
    multi_PlaybackStep(4100, 2);
    EXPECT_EQ(RaceSetup.Cars[2].controls.buttons, 0u);
}

TEST_F(Playback, TheHistoriesBlockIsWrittenAndReadFieldByField)
{
    stream(100, 1500, 2);
    PlaybackHistory& h = multi_Playback().history[1];
    h.entries[0].state.wheelType[3] = -1;
    h.entries[0].state.damageAndSound = 0xAB;
    h.entries[0].state.modeLowBits = 0x1C;
    h.entries[0].state.damageBits = 0xCD;
    h.entries[0].state.modeBits = 7;
    std::vector<uint8_t> block(PLAYBACK_BLOCK_SIZE);
    multi_HistoriesWrite(block.data());
    ASSERT_EQ(block.size(), 20976u);
    // Car 1's history: reserved 0 and 1, playback time, last receive, then
    // entry 0 with its time and the state's fields in order.
    ByteReader r(block.data() + 1104, 1104);
    EXPECT_EQ(r.u32le(), 0u);
    EXPECT_EQ(r.u32le(), 1u);
    EXPECT_EQ(r.u32le(), h.playbackTime);
    EXPECT_EQ(r.u32le(), 1500u);
    EXPECT_EQ(r.u32le(), 1500u);                    // entry 0's time
    EXPECT_EQ(r.f32le(), h.entries[0].state.position[0]);
    r.seek(16 + 4 + 12 + 12 + 16 + 12 + 8 + 48 + 12);
    EXPECT_EQ(r.i32le(), -1);                       // the fourth wheel's type
    EXPECT_EQ(r.u32le(), 7u);
    EXPECT_EQ(r.u8(), 0xAB);
    EXPECT_EQ(r.u8(), 0x1C);
    EXPECT_EQ(r.u8(), 0xCD);
    EXPECT_EQ(r.u8(), 0);                           // the spare byte
    EXPECT_EQ(r.u32le(), 1400u);                    // entry 1's time

    const PlaybackHistory before = h;
    multi_ClearHistories();
    EXPECT_FALSE(multi_HistoriesRead(block.data(), block.size() - 1));
    EXPECT_EQ(h.entries[0].time, 0u);
    ASSERT_TRUE(multi_HistoriesRead(block.data(), block.size()));
    EXPECT_EQ(std::memcmp(&h.entries, &before.entries, sizeof h.entries), 0);
    std::vector<uint8_t> again(PLAYBACK_BLOCK_SIZE);
    multi_HistoriesWrite(again.data());
    EXPECT_EQ(again, block);
}

// Every field of a history, given a value of its own, comes back from the
// replay block: a field left out of the layout comes back as nothing.
TEST_F(Playback, EveryFieldOfAHistoryComesBackFromTheBlock)
{
    PlaybackHistory& h = multi_Playback().history[2];
    auto* bytes = reinterpret_cast<uint8_t*>(&h);
    for (size_t i = 0; i < sizeof h; ++i)
        bytes[i] = uint8_t(1 + i % 120); // no float of these bytes is a NaN
    const PlaybackHistory before = h;
    std::vector<uint8_t> block(PLAYBACK_BLOCK_SIZE);
    multi_HistoriesWrite(block.data());
    multi_ClearHistories();
    ASSERT_TRUE(multi_HistoriesRead(block.data(), block.size()));
    EXPECT_EQ(std::memcmp(&h, &before, offsetof(PlaybackHistory, entries)), 0);
    // Up to the state's last byte; the record's padding is no field.
    const size_t fields = offsetof(PlaybackEntry, state) + offsetof(PHY_NETSTATE, damageBits) + 1;
    for (uint32_t e = 0; e < PLAYBACK_ENTRIES; ++e)
        EXPECT_EQ(std::memcmp(&h.entries[e], &before.entries[e], fields), 0) << "entry " << e;
    ASSERT_EQ(PLAYBACK_ENTRY_SIZE, fields + 1); // and the spare byte
}

} // namespace
