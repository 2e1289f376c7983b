// The game server's race director, fed client messages by hand with its
// sends recorded: players from valid joins only, the screens before and
// after a race, the start rules, car states passed on with the sender's own
// grid byte, and everything it must not take from a client ignored.
#include "multiplayer/director.h"

#include "foundation/byte_io.h"
#include "multiplayer/game_messages.h"
#include "physics/car_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Out {
    uint32_t client;
    Bytes data;
    uint32_t flags;
};

uint32_t record(void* user, uint32_t client, const uint8_t* data, uint32_t length, uint32_t flags)
{
    static_cast<std::vector<Out>*>(user)->push_back({client, Bytes(data, data + length), flags});
    return 0;
}

Bytes join(const char* name, uint32_t track = 1, uint32_t car = 2, uint32_t rate = 10, uint32_t laps = 3)
{
    Bytes m(37, 0);
    m[0] = 4;
    m[3] = uint8_t(rate);
    m[4] = uint8_t(track);
    m[5] = uint8_t(laps);
    m[6] = uint8_t(car);
    std::strncpy(reinterpret_cast<char*>(&m[17]), name, 20);
    return m;
}

Bytes carState(uint32_t grid, uint32_t time)
{
    PHY_NETSTATE s{};
    s.orientation[0] = 1.0f;
    uint8_t packed[PHY_STATE_FULL_SIZE];
    phy_CarStatePack(packed, sizeof packed, s, 0);
    Bytes m(41);
    multi_BuildCarState(m.data(), 41, grid, time, packed, sizeof packed);
    return m;
}

// A client's status code message.
Bytes statusCode(uint8_t code)
{
    Bytes m(97, 0);
    m[0] = 13;
    m[1] = code;
    return m;
}

class DirectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DirectorSettings s;
        s.maxPlayers = 3;
        s.trackCount = 4;
        s.carCount = 10;
        s.send = record;
        s.user = &out;
        ASSERT_EQ(director_Start(&d, &server, s), 1u);
    }
    void TearDown() override { director_Stop(&d); }
    void message(uint32_t client, const Bytes& m) { director_Message(&d, client, m.data(), uint32_t(m.size())); }
    std::vector<uint8_t> typesTo(uint32_t client) const
    {
        std::vector<uint8_t> types;
        for (const Out& o : out)
            if (o.client == client)
                types.push_back(o.data[0]);
        return types;
    }
    const Out* last(uint32_t client, uint8_t type) const
    {
        for (auto it = out.rbegin(); it != out.rend(); ++it)
            if (it->client == client && it->data[0] == type)
                return &*it;
        return nullptr;
    }
    // Two players ready, five seconds on: the race set up.
    void twoRacing()
    {
        twoReady();
        director_Tick(&d, 15.0);
        director_Tick(&d, 20.0);
        ASSERT_EQ(d.phase, DIRECTOR_RACE);
    }
    // Two players in, both past their screens.
    void twoReady()
    {
        director_Joined(&d, 1);
        director_Joined(&d, 2);
        message(1, join("First", 2, 3, 10, 2));
        message(2, join("Second", 1, 4));
        message(1, join("First", 2, 3, 10, 2));
        message(2, join("Second", 1, 4));
    }
    AprotServer server{};
    Director d{};
    std::vector<Out> out;
};

TEST_F(DirectorTest, OnlyAValidJoinMakesAPlayer)
{
    director_Joined(&d, 1);
    Bytes unterminated = join("x");
    std::memset(&unterminated[17], 'N', 20);
    const Bytes refused[] = {
        join("Far", 4),             // track beyond the table
        join("Car", 1, 10),         // car beyond the table
        join("Rate", 1, 2, 30),     // no allowed rate
        join(""),                   // no name
        unterminated,
        Bytes(37 - 1, 4), // a join one byte short
        carState(0, 5),             // nothing before the join
        Bytes{9, 'h', 'i', 0},
    };
    for (const Bytes& m : refused)
        message(1, m);
    EXPECT_EQ(director_PlayerCount(&d), 0u);
    EXPECT_TRUE(out.empty());
    message(1, join("Good"));
    EXPECT_EQ(director_PlayerCount(&d), 1u);
    EXPECT_EQ(director_GameMaster(&d), 1u);
    // Before the first race: driver list, car and set-up pages, the screen.
    EXPECT_EQ(typesTo(1), (std::vector<uint8_t>{MSG_DRIVER_LIST, MSG_SCREEN_PAGE, MSG_SCREEN_PAGE, MSG_SHOW_SCREEN}));
    // As the client reads them: its car (page 1) and set-up (page 2) pages.
    EXPECT_EQ(out[1].data[1], 1u);
    EXPECT_EQ(out[2].data[1], 2u);
    const Bytes& list = out[0].data;
    EXPECT_EQ(list[1], 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&list[3])), "Good");
}

TEST_F(DirectorTest, ARaceStartsFiveSecondsAfterTheSecondPlayerIsReadyOnTheMastersChoices)
{
    twoReady();
    director_Tick(&d, 10.0);
    EXPECT_EQ(d.phase, DIRECTOR_LOBBY);
    director_Tick(&d, 14.9);
    EXPECT_EQ(d.phase, DIRECTOR_LOBBY);
    director_Tick(&d, 15.0);
    ASSERT_EQ(d.phase, DIRECTOR_RACE);
    const Out* setup = last(2, MSG_RACE_SETUP);
    ASSERT_NE(setup, nullptr);
    ByteReader r(setup->data.data(), setup->data.size());
    r.skip(3);
    EXPECT_EQ(r.u8(), 1u);  // own grid: join order
    EXPECT_EQ(r.u8(), 40u); // the server's maximum rate
    EXPECT_EQ(r.u8(), 2u);  // players
    EXPECT_EQ(r.u8(), 2u);  // the master's laps
    EXPECT_EQ(r.u8(), 2u);  // the master's track
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.view(21))), "First");
    EXPECT_EQ(r.u8(), 3u);
    r.skip(2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.view(21))), "Second");
    EXPECT_EQ(r.u8(), 4u);
    EXPECT_EQ(setup->data.size(), 8u + 2 * 24);
}

TEST_F(DirectorTest, AFullServerStartsAtOnceAndALateArrivalWaits)
{
    twoReady();
    director_Joined(&d, 3);
    message(3, join("Third"));
    message(3, join("Third"));
    director_Tick(&d, 1.0);
    ASSERT_EQ(d.phase, DIRECTOR_RACE);
    EXPECT_EQ(d.gridCount, 3u);
    director_Left(&d, 3);
    director_Joined(&d, 3);
    out.clear();
    message(3, join("Late"));
    EXPECT_EQ(d.gridCount, 3u);
    EXPECT_EQ(last(3, MSG_RACE_SETUP), nullptr);
}

TEST_F(DirectorTest, CarStatesGoToTheOthersWithTheSendersGridAndWrongOnesAreIgnored)
{
    twoRacing();
    out.clear();
    message(2, carState(0, 100)); // client 2 is grid 1: wrong grid byte
    EXPECT_TRUE(out.empty());
    Bytes shortState = carState(1, 100);
    shortState.pop_back();
    message(2, shortState);
    EXPECT_TRUE(out.empty());
    message(2, carState(1, 100));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].client, 1u);
    EXPECT_EQ(out[0].data[1], 1u);
    EXPECT_EQ(out[0].flags, 0u);
    // Messages of the server's own types from a client change nothing.
    out.clear();
    const Bytes forged[] = {{5, 0, 0, 0, 40, 2, 3, 1}, {13, 0x3F}, {14, 0xC0}, {7}, {2, 0, 0}, {1, 0, 0, 0}, {3}, {0}};
    for (const Bytes& m : forged)
        message(1, m);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(d.phase, DIRECTOR_RACE);
    EXPECT_FALSE(d.mayStart);
}

TEST_F(DirectorTest, TheRaceStatusFollowsTheClientsAndTheirTimeLimits)
{
    twoRacing();
    const Bytes begun = statusCode(2);
    message(1, begun);
    director_Tick(&d, 21.0);
    EXPECT_FALSE(d.mayStart);
    message(2, begun);
    director_Tick(&d, 21.1);
    EXPECT_TRUE(d.mayStart);
    const Out* status = last(1, MSG_RACE_STATUS);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->data.size(), 97u);
    EXPECT_EQ(status->data[1], MSG_STATUS_MAY_START);
    // One state of each completes the grid; one missing, ten seconds do.
    message(1, carState(0, 1));
    director_Tick(&d, 25.0);
    EXPECT_FALSE(d.gridComplete);
    director_Tick(&d, 31.1);
    EXPECT_TRUE(d.gridComplete);
    // No map: no laps; a player leaving takes its car out and, the last
    // unfinished one gone, ends the race.
    director_Left(&d, 2);
    const Out* flags = last(1, MSG_CAR_FLAGS);
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(flags->data[2] & MSG_FLAG_OUT, MSG_FLAG_OUT);
    director_Tick(&d, 40.0);
    EXPECT_FALSE(d.raceOver);
    director_Left(&d, 1);
    director_Tick(&d, 41.0);
    EXPECT_TRUE(d.raceOver);
    director_Tick(&d, 41.1);
    EXPECT_EQ(d.phase, DIRECTOR_LOBBY);
}

TEST_F(DirectorTest, AfterTheReplayEveryoneGetsResultsScoresAndTheScreen)
{
    twoRacing();
    d.gridComplete = d.mayStart = true;
    DirectorPlayer& first = d.players[0];
    first.finished = true;
    first.finishTime = 60000;
    first.bestLap = 30000;
    d.players[1].finished = true;
    d.players[1].finishTime = 61000;
    director_Tick(&d, 80.0);
    ASSERT_EQ(d.phase, DIRECTOR_REPLAY);
    const Bytes leave = statusCode(16);
    message(1, leave);
    director_Tick(&d, 81.0);
    EXPECT_EQ(d.phase, DIRECTOR_REPLAY);
    out.clear();
    director_Tick(&d, 110.0); // 30 s at most
    ASSERT_EQ(d.phase, DIRECTOR_LOBBY);
    EXPECT_EQ(typesTo(2), (std::vector<uint8_t>{MSG_RACE_STATUS, MSG_RESULTS, MSG_DRIVER_LIST, MSG_SCREEN_PAGE,
                                                MSG_SCREEN_PAGE, MSG_SHOW_SCREEN}));
    const Out* results = last(2, MSG_RESULTS);
    ByteReader r(results->data.data() + 1, results->data.size() - 1);
    EXPECT_EQ(r.u32le(), 1u);
    EXPECT_EQ(r.u32le(), 6000u);
    EXPECT_EQ(r.u32le(), 3000u);
    EXPECT_EQ(r.u32le(), 2u);
    EXPECT_EQ(first.points, 10u);
    EXPECT_EQ(d.players[1].points, 6u);
    EXPECT_FALSE(first.ready);
}

TEST_F(DirectorTest, ChatGoesToEveryoneWithTheSendersNameAndBounded)
{
    twoReady();
    out.clear();
    Bytes chat = {9};
    chat.insert(chat.end(), 300, 'c'); // unterminated and long
    message(2, chat);
    ASSERT_EQ(out.size(), 2u);
    const std::string text(reinterpret_cast<const char*>(&out[0].data[1]));
    EXPECT_EQ(text, "Second: " + std::string(95, 'c'));
    EXPECT_EQ(out[0].data.back(), 0u);
}

TEST_F(DirectorTest, SettingsOutOfRangeAreRefused)
{
    DirectorSettings s;
    Director other{};
    s.maxPlayers = 1;
    EXPECT_EQ(director_Start(&other, &server, s), 0u);
    s.maxPlayers = 20;
    EXPECT_EQ(director_Start(&other, &server, s), 0u);
    s.maxPlayers = 8;
    s.maxRate = 30;
    EXPECT_EQ(director_Start(&other, &server, s), 0u);
}

} // namespace
