// The game server's race director, fed client messages by hand with its
// sends recorded: players from valid joins only (a join refused answered
// with its reason and its client dropped), the screens before and
// after a race, the start rules, car states passed on with the sender's own
// grid byte, and everything it must not take from a client ignored.
#include "server/director.h"
#include "server/protocol_bot.h"

#include "foundation/byte_io.h"
#include "multiplayer/game_messages.h"
#include "physics/car_state.h"
#include "scene/sample_oval.h"
#include "scene/world_collision_sample.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Out {
    uint32_t client;
    Bytes data;
    uint32_t flags;
};

// What the director sent and whom it dropped.
struct Sink {
    std::vector<Out> out;
    std::vector<uint32_t> dropped;
    const WCOL_MAP* map = nullptr; // every track's collision map
    double topSpeed = 0.0;         // every car's, m/s; 0 unknown
    std::vector<std::pair<uint32_t, uint32_t>> askedSpeed; // (car, track)
};

uint32_t record(void* user, uint32_t client, const uint8_t* data, uint32_t length, uint32_t flags)
{
    static_cast<Sink*>(user)->out.push_back({client, Bytes(data, data + length), flags});
    return 0;
}

void recordDrop(void* user, uint32_t client) { static_cast<Sink*>(user)->dropped.push_back(client); }

Bytes join(const char* name, uint32_t track = 1, uint32_t car = 2, uint32_t rate = 10, uint32_t laps = 3,
           uint32_t options = 0)
{
    Bytes m(37, 0);
    m[0] = 4;
    m[1] = uint8_t(options);
    m[2] = uint8_t(options >> 8);
    m[3] = uint8_t(rate);
    m[4] = uint8_t(track);
    m[5] = uint8_t(laps);
    m[6] = uint8_t(car);
    std::strncpy(reinterpret_cast<char*>(&m[17]), name, 20);
    return m;
}

Bytes carState(uint32_t grid, uint32_t time, float x = 0.0f, float z = 0.0f)
{
    return bot_CarStateMessage(grid, time, x, z);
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
        s.drop = recordDrop;
        s.trackMap = [](uint32_t, void* user) { return static_cast<Sink*>(user)->map; };
        s.carTopSpeed = [](uint32_t car, uint32_t track, void* user) {
            static_cast<Sink*>(user)->askedSpeed.emplace_back(car, track);
            return static_cast<Sink*>(user)->topSpeed;
        };
        s.user = &sink;
        ASSERT_TRUE(director_Start(&d, &server, s));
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
    // Chat lines sent to a client.
    std::vector<std::string> chatTo(uint32_t client) const
    {
        std::vector<std::string> lines;
        for (const Out& o : out)
            if (o.client == client && o.data[0] == MSG_CHAT)
                lines.emplace_back(reinterpret_cast<const char*>(&o.data[1]));
        return lines;
    }
    AprotServer server{};
    Director d{};
    Sink sink;
    std::vector<Out>& out = sink.out;
};

// Only a valid join makes a player. What a client sends before its join is
// ignored; a join refused is answered with its reason, in the server's line
// in the client's chat and in the error that ends the client's game, and
// the client is dropped at once, never left to time out unjoined.
TEST_F(DirectorTest, OnlyAValidJoinMakesAPlayer)
{
    director_Joined(&d, 1);
    message(1, carState(0, 5)); // nothing before the join
    message(1, Bytes{9, 'h', 'i', 0});
    EXPECT_TRUE(out.empty());
    Bytes unterminated = join("x");
    std::memset(&unterminated[17], 'N', 20);
    struct Case {
        Bytes join;
        const char* why;
    };
    const Case refused[] = {
        {join("Far", 4), "this server has no track 4 (it has 4)"},
        {join("Car", 1, 10), "this server has no car 10 (it has 10)"},
        {join("Rate", 1, 2, 30), "30 car states a second is no rate the game sends"},
        {join(""), "choose a name of your own, not the server's"},
        {join(" \t "), "choose a name of your own, not the server's"},
        {unterminated, "your name does not end within its 19 characters"},
        {Bytes(37 - 1, 4), "your join is 36 bytes long, not 37"},
    };
    uint32_t c = 2;
    for (const Case& k : refused) {
        SCOPED_TRACE(k.why);
        director_Joined(&d, c);
        message(c, k.join);
        EXPECT_EQ(d.players[c - 1].client, 0u);
        EXPECT_EQ(sink.dropped.back(), c);
        const Out* error = last(c, MSG_ERROR);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->data.back(), 0u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&error->data[1])), k.why);
        ASSERT_FALSE(chatTo(c).empty());
        EXPECT_EQ(chatTo(c).back(), std::string("Game server: you are dropped: ") + k.why);
        ++c;
    }
    EXPECT_EQ(sink.dropped.size(), std::size(refused));
    EXPECT_EQ(director_PlayerCount(&d), 0u);
    out.clear();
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

// The master's rain, direction and start type reach every player's race
// set-up as the race options the client maps them onto; its rolling start
// is the whole field's (race option 4, every car on a slot of its own), not
// the lone car's of a time attack (race option 8, every car on one spot).
TEST_F(DirectorTest, TheMastersRaceChoicesReachEveryPlayersSetUp)
{
    struct Case {
        const char* name;
        uint32_t options;
        uint8_t bitsA; // with the bit that lets a player leave the replay
    };
    const Case cases[] = {
        {"none", 0, 0x04},
        {"rain", MSG_JOIN_CONDITION, 0x04 | 0x08},
        {"reversed", MSG_JOIN_DIRECTION, 0x04 | 0x10},
        {"rolling start", MSG_JOIN_START_TYPE, 0x04 | 0x20},
        {"all three", MSG_JOIN_CONDITION | MSG_JOIN_DIRECTION | MSG_JOIN_START_TYPE, 0x04 | 0x08 | 0x10 | 0x20},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        out.clear();
        director_Joined(&d, 1);
        director_Joined(&d, 2);
        for (int i = 0; i < 2; ++i) {
            message(1, join("First", 2, 3, 10, 2, c.options));
            message(2, join("Second", 1, 4));
        }
        director_Tick(&d, 10.0);
        director_Tick(&d, 15.0);
        ASSERT_EQ(d.phase, DIRECTOR_RACE) << c.name;
        for (uint32_t client = 1; client <= 2; ++client) {
            const Out* setup = last(client, MSG_RACE_SETUP);
            ASSERT_NE(setup, nullptr) << c.name;
            EXPECT_EQ(setup->data[1], c.bitsA) << c.name;
            EXPECT_EQ(setup->data[2], 0u) << c.name;
        }
    }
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

// As the race ends every car still on the grid gets its results, which
// name every finisher: one that left after its finish keeps its place and
// time, one that left before it comes last without a time.
TEST_F(DirectorTest, TheResultsComeAsTheRaceEndsWithEveryFinisherThoughItLeft)
{
    director_Joined(&d, 1);
    director_Joined(&d, 2);
    director_Joined(&d, 3);
    for (int round = 0; round < 2; ++round) {
        message(1, join("First", 2, 3, 10, 2));
        message(2, join("Second", 1, 4));
        message(3, join("Third", 1, 5));
    }
    director_Tick(&d, 15.0);
    director_Tick(&d, 20.0);
    ASSERT_EQ(d.phase, DIRECTOR_RACE);
    ASSERT_EQ(d.gridCount, 3u);
    d.gridComplete = d.mayStart = true;
    DirectorPlayer& first = d.players[0];
    first.finished = true;
    first.finishTime = 60000;
    first.bestLap = 29000;
    const uint32_t firstGrid = first.grid, secondGrid = d.players[1].grid, thirdGrid = d.players[2].grid;
    director_Left(&d, 1); // gone after its finish
    director_Left(&d, 2); // gone before it
    director_Tick(&d, 70.0);
    ASSERT_FALSE(d.raceOver);
    out.clear();
    d.players[2].finished = true;
    d.players[2].finishTime = 65000;
    d.players[2].bestLap = 31000;
    director_Tick(&d, 75.0);
    ASSERT_TRUE(d.raceOver);
    constexpr uint32_t kNoTime = 594000; // hundredths: what the results say of no time
    const Out* results = last(3, MSG_RESULTS);
    ASSERT_NE(results, nullptr) << "the results as the race ends";
    ASSERT_EQ(results->data.size(), 1u + 3u * MSG_RESULTS_ENTRY);
    struct Row {
        uint32_t grid, place, time, best;
    } rows[] = {{firstGrid, 1, 6000, 2900}, {thirdGrid, 2, 6500, 3100}, {secondGrid, 3, kNoTime, kNoTime}};
    for (const Row& row : rows) {
        ByteReader r(results->data.data() + 1 + row.grid * MSG_RESULTS_ENTRY, MSG_RESULTS_ENTRY);
        EXPECT_EQ(r.u32le(), row.place) << "grid " << row.grid;
        EXPECT_EQ(r.u32le(), row.time) << "grid " << row.grid;
        EXPECT_EQ(r.u32le(), row.best) << "grid " << row.grid;
    }
    // The car flags place the finisher that left first too.
    const Out* flags = last(3, MSG_CAR_FLAGS);
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(flags->data[1 + firstGrid] & MSG_FLAG_POSITION, 0u);
    EXPECT_EQ(flags->data[1 + thirdGrid] & MSG_FLAG_POSITION, 1u);
    // After the replay the same results again, and points only for who is there.
    director_Tick(&d, 110.0);
    ASSERT_EQ(d.phase, DIRECTOR_LOBBY);
    const Out* again = last(3, MSG_RESULTS);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->data, results->data);
    EXPECT_EQ(d.players[2].points, 6u);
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
    EXPECT_FALSE(director_Start(&other, &server, s));
    s.maxPlayers = 20;
    EXPECT_FALSE(director_Start(&other, &server, s));
    s.maxPlayers = 8;
    s.maxRate = 30;
    EXPECT_FALSE(director_Start(&other, &server, s));
}

TEST_F(DirectorTest, DuplicateNamesAreMadeUnique)
{
    const char* names[] = {"Victim", "Other", "Victim", "Victim", "Nineteen characters", "Nineteen characters"};
    for (uint32_t c = 1; c <= 6; ++c) {
        director_Joined(&d, c);
        message(c, join(names[c - 1]));
    }
    const char* expected[] = {"Victim", "Other", "Victim (2)", "Victim (3)", "Nineteen characters",
                              "Nineteen charac (2)"};
    for (uint32_t c = 1; c <= 6; ++c)
        EXPECT_STREQ(d.players[c - 1].name, expected[c - 1]) << c;
    // A chat line shows the unique name, so "Victim: " is only ever the first.
    out.clear();
    message(3, Bytes{9, 'h', 'i', 0});
    ASSERT_FALSE(chatTo(1).empty());
    EXPECT_EQ(chatTo(1).back(), "Victim (2): hi");
}

TEST_F(DirectorTest, AClientThatNeverJoinsIsDroppedAfterTenSeconds)
{
    director_Tick(&d, 100.0);
    director_Joined(&d, 1);
    director_Joined(&d, 2);
    message(2, join("Player"));
    director_Tick(&d, 109.9);
    EXPECT_TRUE(sink.dropped.empty());
    director_Tick(&d, 110.0);
    EXPECT_EQ(sink.dropped, std::vector<uint32_t>{1});
    EXPECT_EQ(d.players[0].client, 0u);
    // A player is never dropped for that.
    director_Tick(&d, 200.0);
    EXPECT_EQ(sink.dropped, std::vector<uint32_t>{1});
}

// Once two players are ready, the race waits 30 s more for the others; who
// has not joined again by then is dropped and the race goes on without it,
// before the first race as after one.
TEST_F(DirectorTest, APlayerWhoNeverJoinsAgainDoesNotStopTheRaces)
{
    LogCapture log;
    twoReady();
    director_Joined(&d, 3);
    message(3, join("Sleeper")); // joined once, never again
    director_Tick(&d, 10.0);
    director_Tick(&d, 39.9);
    EXPECT_EQ(d.phase, DIRECTOR_LOBBY);
    EXPECT_TRUE(sink.dropped.empty());
    director_Tick(&d, 40.0);
    EXPECT_EQ(sink.dropped, std::vector<uint32_t>{3});
    ASSERT_FALSE(chatTo(3).empty());
    EXPECT_EQ(chatTo(3).back().rfind("Game server: you are dropped", 0), 0u);
    // Read by the game as its reason, when its link closes.
    EXPECT_EQ(chatTo(3).back().rfind(MSG_DROPPED_LINE, 0), 0u);
    EXPECT_TRUE(log.contains("Game server: Sleeper left: dropped by the server"))
        << ::testing::PrintToString(log.lines());
    // The wait is over: the race starts with those ready at once.
    ASSERT_EQ(d.phase, DIRECTOR_RACE);
    EXPECT_EQ(d.gridCount, 2u);

    // A third arrives during race 1 and waits for the next; race 1 ends.
    director_Joined(&d, 3);
    message(3, join("Racer"));
    message(3, join("Racer"));
    d.gridComplete = d.mayStart = true;
    d.players[0].finished = d.players[1].finished = true;
    director_Tick(&d, 50.0);
    director_Tick(&d, 80.0);
    ASSERT_EQ(d.phase, DIRECTOR_LOBBY);
    // After it, two join again and one never does: race 2 starts without it.
    message(1, join("First"));
    message(3, join("Racer"));
    sink.dropped.clear();
    director_Tick(&d, 81.0);
    director_Tick(&d, 110.9);
    EXPECT_TRUE(sink.dropped.empty());
    director_Tick(&d, 111.0);
    EXPECT_EQ(sink.dropped, std::vector<uint32_t>{2});
    ASSERT_EQ(d.phase, DIRECTOR_RACE);
    EXPECT_EQ(d.gridCount, 2u);
}

// A blocker that is never ready and leaves and comes back again and again,
// as a new client each time, holds no race up: the wait that began when two
// were ready runs on, and when it is over the race starts with those ready.
TEST_F(DirectorTest, ABlockerComingBackAgainAndAgainDoesNotRestartTheWait)
{
    twoReady();
    director_Tick(&d, 10.0);
    uint32_t blocker = 3;
    for (double t = 10.0; t < 40.0; t += 4.0) {
        director_Joined(&d, blocker);
        message(blocker, join("Blocker"));
        director_Tick(&d, t);
        EXPECT_EQ(d.phase, DIRECTOR_LOBBY) << t;
        director_Left(&d, blocker);
        blocker = blocker == 3 ? 4 : 3;
    }
    director_Joined(&d, blocker);
    message(blocker, join("Blocker"));
    director_Tick(&d, 39.9);
    EXPECT_EQ(d.phase, DIRECTOR_LOBBY);
    director_Tick(&d, 40.0);
    ASSERT_EQ(d.phase, DIRECTOR_RACE);
    EXPECT_EQ(d.gridCount, 2u);
    EXPECT_EQ(d.grid[0], 1u);
    EXPECT_EQ(d.grid[1], 2u);
    // Only just back, it is not dropped: it waits for the next race.
    EXPECT_TRUE(sink.dropped.empty());
    EXPECT_EQ(d.players[blocker - 1].client, blocker);
    EXPECT_FALSE(d.players[blocker - 1].inRace);
}

// Names are one when they read alike: case, blanks, control characters,
// accents and digits standing for letters make no other name. A name that
// reads as the server's, anywhere in it, makes no player; chat loses its
// control characters.
TEST_F(DirectorTest, NamesThatReadAlikeAreOneAndTheServersNameIsRefused)
{
    const char* refused[] = {"Game server", "game SERVER", " Game\tserver ", "GameServer", ("Gam\xe9" " Server"),
                             "G4me 5erver", "Game_server (2)", "xGame server:", "\x01\x02", "   "};
    uint32_t c = 1;
    for (const char* name : refused) {
        director_Joined(&d, c);
        message(c, join(name));
        EXPECT_EQ(d.players[c - 1].client, 0u) << name;
        ASSERT_FALSE(chatTo(c).empty()) << name;
        EXPECT_EQ(chatTo(c).back().rfind("Game server: you are dropped", 0), 0u) << name;
        ++c;
    }
    EXPECT_EQ(director_PlayerCount(&d), 0u);
    EXPECT_EQ(sink.dropped.size(), std::size(refused));

    struct Case {
        const char* joined;
        const char* shown;
    };
    const Case cases[] = {
        {"Victim", "Victim"},         {"victim", "victim (2)"},      {" Victim\t", "Victim (3)"},
        {"Vic\x01tim", "Victim (4)"}, {"V\xed" "ctim", "V\xed" "ctim (5)"}, {"V1ct1m", "V1ct1m (6)"},
        {"Other", "Other"},
    };
    for (const Case& k : cases) {
        director_Joined(&d, c);
        message(c, join(k.joined));
        EXPECT_STREQ(d.players[c - 1].name, k.shown) << k.joined;
        ++c;
    }
    out.clear();
    message(c - 1, Bytes{9, 'h', 'i', '\n', 'G', 'a', 'm', 'e', ' ', 's', 'e', 'r', 'v', 'e', 'r', ':', '\r', 'x', 0x1B, 0});
    ASSERT_FALSE(chatTo(c - 1).empty());
    EXPECT_EQ(chatTo(c - 1).back(), "Other: hiGame server:x");
}

// A name two letters or fewer from the server's, once case, accents and
// full-width letters are folded, or its last word alone, makes no player;
// names further off do. Terminal escape sequences go whole, from names and
// chat alike, leaving none of their bytes behind.
TEST_F(DirectorTest, NamesNearTheServersAreRefusedAndEscapeSequencesGoWhole)
{
    struct Case {
        const char* name;
        const char* shown; // null: refused
    };
    const Case cases[] = {
        {"Server", nullptr},
        {" server ", nullptr},
        {"Garne server", nullptr},                           // rn for m
        {"Game sever", nullptr},                             // a letter dropped
        {"\xc7" "ame server", nullptr},                       // Latin-1 C cedilla
        {"G\xc3\xa1me server", nullptr},                      // UTF-8 a acute
        {"\xef\xbc\xa7\xef\xbd\x81\xef\xbd\x8d\xef\xbd\x85Server", nullptr}, // full-width "Game"
        {"Tame servers", nullptr},                           // two changed
        {"Gamer", "Gamer"},
        {"Observer", "Observer"},
        {"Same sermon", "Same sermon"},                      // four off
        {"\x1b[31mRed\x1b[0m", "Red"},
        {"\x1b]0;t\x07" "Blue", "Blue"},
        {"\x1b" "cGreen\x1b", "Green"},
    };
    uint32_t c = 1;
    for (const Case& k : cases) {
        director_Joined(&d, c);
        message(c, join(k.name));
        if (!k.shown) {
            EXPECT_EQ(d.players[c - 1].client, 0u) << k.name;
        } else {
            ASSERT_NE(d.players[c - 1].client, 0u) << k.name;
            EXPECT_STREQ(d.players[c - 1].name, k.shown) << k.name;
        }
        ++c;
    }
    out.clear();
    const std::string line = "\x1b[2J\x1b[1;1Hhi \x1b]2;owned\x1b\\there\x1b[";
    Bytes chat = {9};
    chat.insert(chat.end(), line.begin(), line.end());
    chat.push_back(0);
    message(c - 1, chat);
    ASSERT_FALSE(chatTo(c - 1).empty());
    EXPECT_EQ(chatTo(c - 1).back(), "Green: hi there");
}

TEST_F(DirectorTest, CarStatesAndChatAreRateLimitedAndAFloodIsWarnedThenDropped)
{
    twoRacing();
    out.clear();
    // Rate 10 announced: a burst of 30 states at one instant, 10 go on.
    for (uint32_t i = 0; i < 30; ++i)
        message(2, carState(1, 1));
    EXPECT_EQ(typesTo(1).size(), 10u);
    EXPECT_TRUE(chatTo(2).empty());
    // Far over the rate within a second: a warning, then (next time) a drop.
    d.now = 20.5;
    for (uint32_t i = 0; i < 100; ++i)
        message(2, carState(1, 1));
    ASSERT_EQ(chatTo(2).size(), 1u);
    EXPECT_NE(chatTo(2)[0].find("slow down"), std::string::npos);
    EXPECT_TRUE(sink.dropped.empty());
    d.now = 22.0;
    for (uint32_t i = 0; i < 100; ++i)
        message(2, carState(1, 1));
    EXPECT_EQ(sink.dropped, std::vector<uint32_t>{2});

    // Chat: a few lines at once, then two a second.
    out.clear();
    d.now = 30.0;
    for (uint32_t i = 0; i < 10; ++i)
        message(1, Bytes{9, 'h', 'i', 0});
    EXPECT_EQ(chatTo(1).size(), 4u);
    d.now = 31.0;
    for (uint32_t i = 0; i < 10; ++i)
        message(1, Bytes{9, 'h', 'i', 0});
    EXPECT_EQ(chatTo(1).size(), 6u);
}

TEST_F(DirectorTest, AnIdleServerWaitsInTheSocket)
{
    EXPECT_GE(director_Wait(&d), 1.0);
    director_Joined(&d, 1);
    EXPECT_LE(director_Wait(&d), 0.1);
}

// Races on the sample oval's collision map (40 segments, 491 m a lap), cars
// driven along its centre line by states sent at 10 a second.
class DirectorLapTest : public DirectorTest {
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        const std::vector<uint8_t> oval = wcol_SampleOval();
        map = wcol_MapInit(oval.data(), uint32_t(oval.size()));
        ASSERT_NE(map, nullptr);
        sink.map = map;
    }
    void TearDown() override
    {
        DirectorTest::TearDown();
        sink = Sink{};
        if (map)
            wcol_MapFree(map);
    }
    // Two players on a one-lap race, the master's options; the grid
    // complete. beforeStart runs between the set-up and the start.
    void race(uint32_t options, const std::function<void()>& beforeStart = {})
    {
        director_Joined(&d, 1);
        director_Joined(&d, 2);
        for (int i = 0; i < 2; ++i) {
            message(1, join("First", 2, 3, 10, 1, options));
            message(2, join("Second", 1, 4));
        }
        director_Tick(&d, 10.0);
        director_Tick(&d, 15.0);
        ASSERT_EQ(d.phase, DIRECTOR_RACE);
        ASSERT_EQ(d.map, map);
        if (beforeStart)
            beforeStart();
        message(1, statusCode(2));
        message(2, statusCode(2));
        director_Tick(&d, 16.0);
        ASSERT_TRUE(d.mayStart);
    }
    // Where a car is at a distance along the line (either way round).
    static void at(float s, float* x, float* z)
    {
        float p[3];
        oval_Point(s, 0.0f, p);
        *x = p[0];
        *z = p[2];
    }
    // Both cars driven for 40 s of server time, ten states a second: each
    // state's distance and race time from the functions given (k counts
    // the states, from 0).
    // sent1: whether car 1's state k reaches the server (all when null).
    void drive(const std::function<float(uint32_t)>& distance1, const std::function<uint32_t(uint32_t)>& time1,
               const std::function<float(uint32_t)>& distance2, const std::function<bool(uint32_t)>& sent1 = {})
    {
        for (uint32_t c = 1; c <= 2; ++c) {
            float x, z;
            at(c == 1 ? distance1(0) : distance2(0), &x, &z);
            message(c, carState(c - 1, 1, x, z));
        }
        director_Tick(&d, 16.05);
        ASSERT_TRUE(d.gridComplete);
        // The cars go when the game's countdown is over.
        ASSERT_DOUBLE_EQ(d.startTime, 16.05 + DIRECTOR_COUNTDOWN);
        for (uint32_t k = 1; k < 400; ++k) {
            d.now = d.startTime + 0.05 + 0.1 * k;
            float x, z;
            if (d.players[0].client && (!sent1 || sent1(k))) {
                at(distance1(k), &x, &z);
                message(1, carState(0, time1(k), x, z));
            }
            if (d.players[1].client) {
                at(distance2(k), &x, &z);
                message(2, carState(1, 100 * k, x, z));
            }
            director_Tick(&d, d.now);
        }
    }
    WCOL_MAP* map = nullptr;
};

// A lap counts driven the race's way round only; the second car stays put.
TEST_F(DirectorLapTest, LapsCountInTheRacesDirectionOnly)
{
    struct Case {
        const char* name;
        uint32_t options;
        float way; // +1 along the node order
        bool finishes;
    };
    const Case cases[] = {
        {"normal race driven forwards", 0, 1.0f, true},
        {"normal race driven backwards", 0, -1.0f, false},
        {"reversed race driven backwards", MSG_JOIN_DIRECTION, -1.0f, true},
        {"reversed race driven forwards", MSG_JOIN_DIRECTION, 1.0f, false},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        race(c.options);
        // 40 m/s from 25 m behind the line the way it drives.
        drive([&](uint32_t k) { return c.way * (-25.0f + 4.0f * float(k)); }, [](uint32_t k) { return 100 * k; },
              [](uint32_t) { return -25.0f; });
        const DirectorPlayer& p = d.players[0];
        EXPECT_EQ(p.finished, c.finishes) << c.name;
        EXPECT_EQ(p.lapsDone, c.finishes ? 1u : 0u) << c.name;
        EXPECT_TRUE(sink.dropped.empty()) << c.name;
        if (c.finishes) {
            // 491 m and 25 at 40 m/s: about 12.9 s by the server's clock.
            EXPECT_NEAR(double(p.finishTime), 12900.0, 400.0) << c.name;
        }
    }
}

// The car flags rank two cars on one count of progress by where their
// states put them along the line: further the race's way round is ahead,
// which against the line's direction is the smaller distance, also over
// the lap's seam. A larger count ranks first whatever the distances.
TEST_F(DirectorLapTest, OnOneCountOfProgressTheCarFurtherTheRacesWayIsAhead)
{
    struct Case {
        const char* name;
        uint32_t options;
        uint32_t score[2];
        double along[2]; // m along the line, of 491
        uint32_t firstPlace; // the first car's
    };
    const Case cases[] = {
        {"forward, the second further", 0, {7, 7}, {100.0, 103.0}, 1},
        {"forward, the first further", 0, {7, 7}, {103.0, 100.0}, 0},
        {"reversed, the first further", MSG_JOIN_DIRECTION, {7, 7}, {100.0, 103.0}, 0},
        {"reversed, the second further", MSG_JOIN_DIRECTION, {7, 7}, {103.0, 100.0}, 1},
        {"forward over the seam", 0, {0, 0}, {490.0, 1.0}, 1},
        {"reversed over the seam", MSG_JOIN_DIRECTION, {0, 0}, {1.0, 490.0}, 1},
        {"reversed, a count ahead", MSG_JOIN_DIRECTION, {8, 7}, {103.0, 100.0}, 0},
        {"side by side", MSG_JOIN_DIRECTION, {7, 7}, {100.0, 100.0}, 0},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        race(c.options);
        for (uint32_t i = 0; i < 2; ++i) {
            DirectorPlayer& p = d.players[i];
            p.progress.positionScore = c.score[i];
            p.haveAlong = true;
            p.along = c.along[i];
        }
        ASSERT_LT(d.players[0].grid, d.players[1].grid);
        d.players[0].crossed = true; // a crossing sends the places
        out.clear();
        director_Tick(&d, 16.1);
        const Out* flags = last(1, MSG_CAR_FLAGS);
        ASSERT_NE(flags, nullptr) << c.name;
        EXPECT_EQ(flags->data[1 + d.players[0].grid] & MSG_FLAG_POSITION, c.firstPlace) << c.name;
        EXPECT_EQ(flags->data[1 + d.players[1].grid] & MSG_FLAG_POSITION, 1u - c.firstPlace) << c.name;
    }
}

// The grid may stand across the line, most of it past it: the car flags
// rank the first lap from the line for every car, as the cars lie on the
// road, not by what each drove from its own slot (the pole, driving less
// far than a car that started behind it, is still ahead), either way round.
TEST_F(DirectorLapTest, TheFirstLapIsRankedFromTheLine)
{
    struct Case {
        const char* name;
        uint32_t options;
        float first[2], then[2]; // m from the line the race's way, by grid place
        uint32_t firstPlace;     // the first car's
    };
    const Case cases[] = {
        {"both past the line, the pole ahead", 0, {30.0f, 5.0f}, {60.0f, 50.0f}, 0},
        {"both past the line, passed", 0, {30.0f, 5.0f}, {40.0f, 50.0f}, 1},
        {"the second behind the line", 0, {30.0f, -10.0f}, {40.0f, 25.0f}, 0},
        {"reversed, both past the line", MSG_JOIN_DIRECTION, {30.0f, 5.0f}, {60.0f, 50.0f}, 0},
        {"reversed, the second behind the line", MSG_JOIN_DIRECTION, {30.0f, -10.0f}, {40.0f, 25.0f}, 0},
    };
    constexpr uint32_t kStates = 20; // a tenth of a second apart
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        race(c.options);
        const float way = (c.options & MSG_JOIN_DIRECTION) ? -1.0f : 1.0f;
        const auto send = [&](uint32_t k, uint32_t time) {
            for (uint32_t g = 0; g < 2; ++g) {
                const float along = c.first[g] + (c.then[g] - c.first[g]) * float(k) / float(kStates);
                float x, z;
                at(way * along, &x, &z);
                message(d.players[g].client, carState(d.players[g].grid, time, x, z));
            }
        };
        send(0, 1);
        director_Tick(&d, 16.05);
        ASSERT_TRUE(d.gridComplete) << c.name;
        for (uint32_t k = 1; k <= kStates; ++k) {
            d.now = d.startTime + 0.1 * k;
            send(k, 100 * k);
            director_Tick(&d, d.now);
        }
        ASSERT_TRUE(sink.dropped.empty()) << c.name;
        ASSERT_LT(d.players[0].grid, d.players[1].grid);
        d.players[0].crossed = true; // a crossing sends the places
        out.clear();
        director_Tick(&d, d.now + 0.01);
        const Out* flags = last(1, MSG_CAR_FLAGS);
        ASSERT_NE(flags, nullptr) << c.name;
        EXPECT_EQ(flags->data[1 + d.players[0].grid] & MSG_FLAG_POSITION, c.firstPlace) << c.name;
        EXPECT_EQ(flags->data[1 + d.players[1].grid] & MSG_FLAG_POSITION, 1u - c.firstPlace) << c.name;
    }
}

// Honest cars the server must not take for cheats: a rolling start, whose
// clock reads 0 while the field drives up to the line, and a car whose
// states are lost for three seconds. Each finishes its lap.
TEST_F(DirectorLapTest, AnHonestCarIsNotTakenForACheat)
{
    struct Case {
        const char* name;
        std::function<float(uint32_t)> distance;
        std::function<uint32_t(uint32_t)> time;
        std::function<bool(uint32_t)> sent;
    };
    const Case cases[] = {
        {"rolling start",
         [](uint32_t k) { return k < 50 ? -75.0f + float(k) : -25.0f + 4.0f * float(k - 50); },
         [](uint32_t k) { return k < 50 ? 0u : 100 * (k - 50); }, {}},
        {"three seconds of states lost", [](uint32_t k) { return -25.0f + 4.0f * float(k); },
         [](uint32_t k) { return 100 * k; }, [](uint32_t k) { return k < 60 || k >= 90; }},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        race(0);
        drive(c.distance, c.time, [](uint32_t) { return -25.0f; }, c.sent);
        EXPECT_TRUE(sink.dropped.empty()) << c.name;
        EXPECT_TRUE(d.players[0].finished) << c.name;
    }
}

// A lap is timed where the car crossed the line, between the two states
// either side of it, not when the later one came: a car sending few states
// loses nothing by it.
TEST_F(DirectorLapTest, ALapIsTimedWhereTheCarCrossedTheLine)
{
    // 40 m/s from 25 m behind the line: over it after 516.3 m, 12.908 s
    // after the drive began 50 ms past the start.
    const double crossed = 50.0 + (oval_LapLength() + 25.0) / 40.0 * 1000.0;
    for (uint32_t every : {1u, 5u, 7u, 13u}) {
        TearDown();
        SetUp();
        race(0);
        drive([](uint32_t k) { return -25.0f + 4.0f * float(k); }, [](uint32_t k) { return 100 * k; },
              [](uint32_t) { return -25.0f; }, [every](uint32_t k) { return k % every == 0; });
        const DirectorPlayer& p = d.players[0];
        ASSERT_TRUE(p.finished) << every;
        EXPECT_NEAR(double(p.finishTime), crossed, 30.0) << "one state in " << every;
        EXPECT_TRUE(sink.dropped.empty()) << every;
    }
}

// Before the start a car stays on its grid place: one that drives off more
// than a few metres has jumped the start, is told so, and finishes with the
// penalty on its time, however it drives after. A rolling start's field
// drives up to the line before the start and is not held.
TEST_F(DirectorLapTest, AJumpStartCostsItsPenaltyAndARollingStartNothing)
{
    struct Case {
        const char* name;
        uint32_t options;
        float moved; // m from its grid place before the start
        bool penalty;
    };
    const Case cases[] = {
        {"nudged within its place", 0, 4.0f, false},
        {"driven off", 0, 12.0f, true},
        {"a rolling start", MSG_JOIN_START_TYPE, 12.0f, false},
    };
    const double crossed = 50.0 + (oval_LapLength() + 25.0) / 40.0 * 1000.0;
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        race(c.options, [&] {
            float x, z;
            d.now = 15.2;
            at(-25.0f, &x, &z);
            message(1, carState(0, 1, x, z));
            d.now = 15.6;
            at(-25.0f + c.moved, &x, &z);
            message(1, carState(0, 1, x, z));
        });
        drive([](uint32_t k) { return -25.0f + 4.0f * float(k); }, [](uint32_t k) { return 100 * k; },
              [](uint32_t) { return -25.0f; });
        const DirectorPlayer& p = d.players[0];
        ASSERT_TRUE(p.finished) << c.name;
        EXPECT_NEAR(double(p.finishTime), crossed + (c.penalty ? DIRECTOR_JUMP_PENALTY * 1000.0 : 0.0), 30.0)
            << c.name;
        bool told = false;
        for (const std::string& line : chatTo(1))
            told = told || line.find("jumped the start") != std::string::npos;
        EXPECT_EQ(told, c.penalty) << c.name;
        EXPECT_TRUE(sink.dropped.empty()) << c.name;
    }
}

// A test double of a cheating client: each way of forging its states is
// caught, told, dropped and scores nothing; the honest car beside it wins.
TEST_F(DirectorLapTest, ACheatingClientIsDroppedAndNeitherWinsNorScores)
{
    struct Case {
        const char* name;
        std::function<float(uint32_t)> distance;
        std::function<uint32_t(uint32_t)> time;
    };
    const auto honestTime = [](uint32_t k) { return 100 * k; };
    const auto honestWay = [](uint32_t k) { return -25.0f + 4.0f * float(k); };
    const Case cases[] = {
        {"ten times as fast", [](uint32_t k) { return -25.0f + 40.0f * float(k); }, honestTime},
        {"race time a tenth", honestWay, [](uint32_t k) { return 10 * k; }},
        {"teleports", [](uint32_t k) { return -25.0f + 4.0f * float(k) + float(k / 3) * 60.0f; }, honestTime},
        {"race time held at 2 ms", honestWay, [](uint32_t) { return 2u; }},
        {"race time 4,000,000,000 on", honestWay, [](uint32_t k) { return 4000000000u + 100 * k; }},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        race(0);
        drive(c.distance, c.time, [](uint32_t k) { return -25.0f + 3.5f * float(k); });
        EXPECT_EQ(sink.dropped, std::vector<uint32_t>{1}) << c.name;
        EXPECT_EQ(d.players[0].client, 0u) << c.name;
        const std::vector<std::string> told = chatTo(1);
        ASSERT_FALSE(told.empty()) << c.name;
        EXPECT_EQ(told.back().rfind("Game server: you are dropped: ", 0), 0u) << told.back();
        // The honest car finishes, the race ends and it alone scores.
        EXPECT_TRUE(d.players[1].finished) << c.name;
        for (double t = 60.0; t < 200.0 && d.phase != DIRECTOR_LOBBY; t += 10.0)
            director_Tick(&d, t);
        ASSERT_EQ(d.phase, DIRECTOR_LOBBY) << c.name;
        EXPECT_EQ(d.players[1].points, 10u) << c.name;
        const Out* results = last(2, MSG_RESULTS);
        ASSERT_NE(results, nullptr) << c.name;
        ByteReader r(results->data.data() + 1, results->data.size() - 1);
        EXPECT_EQ(r.u32le(), 2u) << c.name; // the cheat's grid place: second, no time
        EXPECT_EQ(r.u32le(), 594000u) << c.name;
    }
}

} // namespace

namespace {

// Cars whose data give them a top speed of 30 m/s; the honest one drives
// 28 m/s along the centre line from 25 m behind the line.
class DirectorJudgeTest : public DirectorLapTest {
protected:
    void SetUp() override
    {
        DirectorLapTest::SetUp();
        sink.topSpeed = kTop;
    }
    static constexpr float kTop = 30.0f;
    static constexpr float kHonest = 2.8f; // m a state
    static float honest(uint32_t k) { return -25.0f + kHonest * float(k); }
};

// The speed bound is the car's own: twice the car's top speed was credited
// under a fixed bound of 150 m/s; now it is caught and dropped, and the
// honest car wins. The bound is asked for each car on the race's track.
TEST_F(DirectorJudgeTest, TwiceItsCarsTopSpeedIsCaughtAndAtItsTopSpeedIsNot)
{
    struct Case {
        const char* name;
        float perState; // m
        bool dropped;
    };
    const Case cases[] = {
        {"at its top speed", 3.0f, false},
        {"at the margin's edge", 3.6f, false},
        {"at twice its top speed", 6.0f, true},
        {"at three times", 9.0f, true},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        race(0);
        EXPECT_EQ(sink.askedSpeed, (std::vector<std::pair<uint32_t, uint32_t>>{{3, 2}, {4, 2}})) << c.name;
        drive([&](uint32_t k) { return -25.0f + c.perState * float(k); }, [](uint32_t k) { return 100 * k; },
              &DirectorJudgeTest::honest);
        EXPECT_EQ(sink.dropped, c.dropped ? std::vector<uint32_t>{1} : std::vector<uint32_t>{}) << c.name;
        if (c.dropped) {
            EXPECT_FALSE(d.players[0].finished) << c.name;
            EXPECT_TRUE(d.players[1].finished) << c.name;
            EXPECT_EQ(chatTo(1).back(), "Game server: you are dropped: its car moved further than a car can")
                << c.name;
        } else {
            EXPECT_TRUE(d.players[0].finished) << c.name;
        }
    }
}

// Ways round the track that are no lap: straight across the infield from
// one straight to the other (a chord, within the car's speed, far from the
// line) and a detour 30 m out beside the track, each within the car's own
// speed: no lap counts until the car has driven a whole one after it, so
// the honest car beside it wins.
TEST_F(DirectorJudgeTest, AChordADetourOrAHopAlongTheTrackIsNoProgress)
{
    // Along the line to s, then across: the straights lie at x = +40 and
    // x = -40, the first driven towards +z from s = 0 at z = -60.
    struct Case {
        const char* name;
        std::function<void(uint32_t, float*, float*)> at;
    };
    const auto along = [](float s, float* x, float* z) {
        float p[3];
        oval_Point(s, 0.0f, p);
        *x = p[0];
        *z = p[2];
    };
    const Case cases[] = {
        {"across the infield",
         [&](uint32_t k, float* x, float* z) {
             // Up the straight to z = 0, across to the far straight at 28 m/s,
             // then on along the line from there.
             const float s = honest(k);
             if (s < 60.0f)
                 return along(s, x, z);
             const float over = (s - 60.0f);
             if (over < 80.0f) {
                 *x = 40.0f - over;
                 *z = 0.0f;
                 return;
             }
             // The far straight at z = 0 lies 120 + 125.7 + 60 along.
             along(305.7f + over - 80.0f, x, z);
         }},
        {"a detour 30 m out",
         [&](uint32_t k, float* x, float* z) {
             // Out beside the first straight and back, 5 m out for every
             // 10 m along.
             float p[3];
             const float s = honest(k);
             const float out = s < 20.0f ? 0.0f : s < 80.0f ? (s - 20.0f) * 0.5f : std::max(0.0f, 30.0f - (s - 80.0f) * 0.5f);
             oval_Point(s, out, p);
             *x = p[0];
             *z = p[2];
         }},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        race(0);
        // Both cars driven by position, ten states a second.
        for (uint32_t car = 1; car <= 2; ++car) {
            float x, z;
            if (car == 1)
                c.at(0, &x, &z);
            else
                along(honest(0), &x, &z);
            message(car, carState(car - 1, 1, x, z));
        }
        director_Tick(&d, 16.05);
        for (uint32_t k = 1; k < 400 && !d.players[1].finished; ++k) {
            d.now = d.startTime + 0.05 + 0.1 * k;
            float x, z;
            c.at(k, &x, &z);
            message(1, carState(0, 100 * k, x, z));
            along(honest(k), &x, &z);
            message(2, carState(1, 100 * k, x, z));
            director_Tick(&d, d.now);
        }
        ASSERT_TRUE(d.players[1].finished) << c.name;
        EXPECT_FALSE(d.players[0].finished) << c.name;
        EXPECT_EQ(d.players[0].lapsDone, 0u) << c.name;
    }
}

// A pace strike voids the lap it was made in, on the way to the car's
// first line crossing too: on a grid past the line (the sample track's
// start lies an eighth of the lap on) the first crossing ends no lap, but
// the time to it counts in the race. The marks a strike leaves, before the
// first crossing or after it, and the car's one lap does not count, so the
// honest car beside it finishes and it has no lap when that one does.
TEST_F(DirectorJudgeTest, AStrikeBeforeTheFirstCrossingVoidsTheFirstLap)
{
    struct Case {
        const char* name;
        int32_t strikeAt; // the state after which the car is struck; < 0 never
    };
    // From 61 m past the line: the line lies 430 m on, 154 states.
    const auto past = [](uint32_t k) { return 61.0f + kHonest * float(k); };
    const Case cases[] = {{"no strike", -1}, {"struck before the first crossing", 3}, {"struck after it", 200}};
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        race(0);
        float x, z;
        for (uint32_t car = 1; car <= 2; ++car) {
            at(past(0), &x, &z);
            message(car, carState(car - 1, 1, x, z));
        }
        director_Tick(&d, 16.05);
        for (uint32_t k = 1; k < 500 && !d.players[1].finished; ++k) {
            d.now = d.startTime + 0.05 + 0.1 * k;
            at(past(k), &x, &z);
            message(1, carState(0, 100 * k, x, z));
            message(2, carState(1, 100 * k, x, z));
            if (int32_t(k) == c.strikeAt)
                d.players[0].lapVoid = d.players[0].paceVoid = true;
            director_Tick(&d, d.now);
        }
        ASSERT_TRUE(d.players[1].finished) << c.name;
        EXPECT_EQ(d.players[0].finished, c.strikeAt < 0) << c.name;
        EXPECT_EQ(d.players[0].lapsDone, c.strikeAt < 0 ? 1u : 0u) << c.name;
    }
}

// A car that drives off while its clock claims it has not started gains
// nothing: every car's race runs from the start the server set, so the
// same drive finishes in the same time however late its clock starts.
TEST_F(DirectorJudgeTest, AClockThatStartsLateGainsNothing)
{
    race(0);
    drive(&DirectorJudgeTest::honest, [](uint32_t k) { return k < 30 ? 1u : 100 * (k - 30) + 2; },
          &DirectorJudgeTest::honest);
    ASSERT_TRUE(d.players[0].finished);
    ASSERT_TRUE(d.players[1].finished);
    EXPECT_EQ(d.players[0].finishTime, d.players[1].finishTime);
    EXPECT_TRUE(sink.dropped.empty());
}

} // namespace
