// The race director on a real server end on loopback, with the test's clock,
// raced by bots: clients of the real client end, each from a loopback
// address of its own, that join, get ready, count their race clock from the
// end of the game's countdown, which they begin when the race status says
// the grid is complete, and drive the sample oval's centre line
// by car states ten times a second. An honest bot drives its car's speed;
// the others cheat in one way each, or (a blocker) never get ready and,
// once dropped for it, come straight back and join again. The server's steps are handed a time
// read before their socket wait, as the dedicated server's loop does, and on
// a loaded machine that wait, and the gaps between steps, run long.
#include "server/director.h"
#include "server/protocol_bot.h"

#include "foundation/byte_io.h"
#include "foundation/timers.h"
#include "network/client.h"
#include "multiplayer/game_messages.h"
#include "physics/car_state.h"
#include "scene/sample_oval.h"
#include "scene/world_collision_sample.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kTopSpeed = 30.0; // m/s, every car's
constexpr float kHonestSpeed = 28.0f;

enum BotKind { HONEST, TWICE_AS_FAST, CHORD, LATE_CLOCK, BLOCKER };

class Bot {
public:
    Bot(BotKind kind, const char* name, const char* from) : m_kind(kind), m_name(name), m_from(from)
    {
        EXPECT_EQ(client_Init(&m_client, APROT_GAME_VERSION, CHANNEL_CLIENT_WINDOW), APROT_OK);
        std::snprintf(m_client.localAddress, sizeof m_client.localAddress, "%s", from);
    }
    ~Bot() { client_Disconnect(&m_client); }
    AprotClient* client() { return &m_client; }
    void joined(const std::string& server)
    {
        m_server = server;
        ++m_joins;
        send(join());
    }
    bool dropped() const { return m_dropped; }
    uint32_t grid() const { return m_grid; }
    uint32_t joins() const { return m_joins; }
    uint32_t setups() const { return m_setups; }
    uint32_t statesSent() const { return m_statesSent; }
    uint32_t statesHeard() const { return m_statesHeard; }
    const std::vector<std::vector<uint8_t>>& results() const { return m_results; }

    // What it hears, and a state when one is due (ten a second of now).
    void step(double now)
    {
        if (m_dropped)
            return;
        if (m_connecting) {
            const uint32_t result = client_ConnectStep(&m_client);
            if (result == APROT_NOTHING)
                return;
            m_connecting = false;
            if (result != APROT_OK) {
                m_dropped = true;
                return;
            }
            joined(m_server);
        }
        for (;;) {
            const uint8_t* m = nullptr;
            uint32_t length = 0;
            const uint32_t result = client_Poll(&m_client, &m, &length, 0.0);
            if (result == APROT_NOTHING)
                break;
            if (result != APROT_OK) {
                if (m_kind == BLOCKER)
                    connectAgain();
                else
                    m_dropped = true;
                return;
            }
            hear(m, length, now);
        }
        if (m_racing && !m_started && m_goAt >= 0.0 && now >= m_goAt) {
            m_started = true;
            m_start = now;
        }
        if (m_racing && now >= m_nextState) {
            m_nextState = now + 0.1;
            sendState(now);
        }
        client_Flush(&m_client);
    }

private:
    // From the same address, at once.
    void connectAgain()
    {
        client_Disconnect(&m_client);
        m_client = AprotClient{};
        EXPECT_EQ(client_Init(&m_client, APROT_GAME_VERSION, CHANNEL_CLIENT_WINDOW), APROT_OK);
        std::snprintf(m_client.localAddress, sizeof m_client.localAddress, "%s", m_from.c_str());
        m_connecting = client_ConnectStart(&m_client, m_server.c_str(), "", 10.0) == APROT_OK;
        m_dropped = !m_connecting;
    }
    // Track 0, one lap.
    std::vector<uint8_t> join() const { return bot_Join(m_name, 0, 1); }
    void send(const std::vector<uint8_t>& m) { bot_Send(&m_client, m); }
    void statusCode(uint8_t code) { bot_StatusCode(&m_client, code); }
    void hear(const uint8_t* m, uint32_t length, double now)
    {
        switch (m[0]) {
        case MSG_SHOW_SCREEN:
            // A blocker never says it is ready for the race.
            if (m_kind != BLOCKER)
                send(join());
            break;
        case MSG_RACE_SETUP:
            ++m_setups;
            m_grid = m[3];
            m_racing = true;
            m_started = false;
            m_goAt = -1.0;
            m_nextState = now;
            statusCode(MSG_CODE_LOOP_BEGUN);
            break;
        case MSG_RACE_STATUS:
            // The countdown begins as the game hears the grid is complete.
            if (length > 1 && (m[1] & MSG_STATUS_GRID_COMPLETE) && m_goAt < 0.0)
                m_goAt = now + DIRECTOR_COUNTDOWN;
            if (length > 1 && (m[1] & MSG_STATUS_RACE_OVER) && m_racing) {
                m_racing = false;
                statusCode(MSG_CODE_LEAVE_REPLAY);
            }
            break;
        case MSG_RESULTS: m_results.emplace_back(m, m + length); break;
        case MSG_CAR_STATE: ++m_statesHeard; break;
        default: break;
        }
    }
    // Where it drives: the centre line from 25 m behind the start line (the
    // cars may overlap: nothing here collides).
    void position(double driven, float* x, float* z) const
    {
        const float s = -25.0f + float(driven);
        float p[3];
        if (m_kind == CHORD && s > 60.0f && s < 140.0f) {
            // Straight across the infield to the far straight, and on along
            // the line from there.
            *x = 40.0f - (s - 60.0f);
            *z = 0.0f;
            return;
        }
        oval_Point(m_kind == CHORD && s >= 140.0f ? s + 165.66f : s, 0.0f, p);
        *x = p[0];
        *z = p[2];
    }
    void sendState(double now)
    {
        const double since = m_started ? now - m_start : 0.0;
        const double speed = m_kind == TWICE_AS_FAST ? 2.0 * kHonestSpeed : kHonestSpeed;
        uint32_t time = 1;
        if (m_started) {
            time = 2 + uint32_t(since * 1000.0);
            // Its clock claims it has not started for its first 3 s.
            if (m_kind == LATE_CLOCK)
                time = since < 3.0 ? 1u : 2 + uint32_t((since - 3.0) * 1000.0);
        }
        float x = 0.0f, z = 0.0f;
        position(since * speed, &x, &z);
        bot_CarState(&m_client, m_grid, time, x, z);
        ++m_statesSent;
    }

    BotKind m_kind;
    std::string m_name, m_from, m_server;
    AprotClient m_client{};
    bool m_dropped = false, m_racing = false, m_started = false, m_connecting = false;
    uint32_t m_grid = 0, m_joins = 0, m_setups = 0, m_statesSent = 0, m_statesHeard = 0;
    double m_start = 0.0, m_nextState = 0.0, m_goAt = -1.0;
    std::vector<std::vector<uint8_t>> m_results;
};

class DirectorLoopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        DirectorSettings rules;
        rules.trackCount = 1;
        rules.carCount = 1;
        rules.carTopSpeed = [](uint32_t, uint32_t, void*) { return kTopSpeed; };
        ASSERT_TRUE(m_race.open(rules));
    }
    void TearDown() override
    {
        m_bots.clear();
        m_race.close();
    }
    // The server's own clock, which the test's drives.
    double now() const { return timer_ReadClock(); }
    std::string address() const { return m_race.address(); }

    // A bot connected (the server stepped meanwhile) and joined: true when in.
    bool add(BotKind kind, const char* name, const char* from)
    {
        m_bots.push_back(std::make_unique<Bot>(kind, name, from));
        Bot& bot = *m_bots.back();
        if (bot_Connect(&m_director, bot.client(), address(), m_clock, &timer_ReadClock) != APROT_OK)
            return false;
        bot.joined(address());
        return true;
    }
    // Runs the bots and the server for the seconds given: the clock moves
    // by `gap` s at a time, and each server step is handed the time of
    // `stale` s before (its wait). Stops early once `done` holds.
    template <typename Gap, typename Stale, typename Done>
    void run(double seconds, Gap gap, Stale stale, Done done)
    {
        const double end = now() + seconds;
        for (uint32_t k = 0; now() < end && !done(); ++k) {
            for (auto& bot : m_bots)
                bot->step(now());
            director_Step(&m_director, now() - stale(k));
            m_clock.advanceSeconds(gap(k));
        }
    }
    static double even(uint32_t) { return 0.05; }
    static double fresh(uint32_t) { return 0.0; }

    FakeClock m_clock{7'000'000'000};
    BotRace m_race;
    Director& m_director = m_race.director;
    std::vector<std::unique_ptr<Bot>> m_bots;
};

// The results' finish time (hundredths) of a grid place.
uint32_t finishOf(const std::vector<uint8_t>& results, uint32_t grid)
{
    ByteReader r(results.data() + 1 + 12 * grid + 4, 4);
    return r.u32le();
}

uint32_t placeOf(const std::vector<uint8_t>& results, uint32_t grid)
{
    ByteReader r(results.data() + 1 + 12 * grid, 4);
    return r.u32le();
}

// Each cheat races an honest bot over the network and wins nothing: twice
// its car's speed is dropped; straight across the infield its lap does not
// count; a clock that starts 3 s late finishes no sooner than the honest
// car for the same drive.
TEST_F(DirectorLoopback, NoCheatingBotWinsARaceAgainstAnHonestOne)
{
    struct Case {
        BotKind kind;
        const char* name;
        bool dropped;
    };
    const Case cases[] = {
        {TWICE_AS_FAST, "twice as fast", true},
        {CHORD, "across the infield", false},
        {LATE_CLOCK, "a clock started 3 s late", false},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        // The honest bot takes the first slot, so that a dead heat is its.
        ASSERT_TRUE(add(HONEST, "Honest", "127.0.0.2")) << c.name;
        ASSERT_TRUE(add(c.kind, "Cheat", "127.0.0.3")) << c.name;
        Bot& honest = *m_bots[0];
        Bot& cheat = *m_bots[1];
        run(200.0, &even, &fresh, [&] { return !honest.results().empty(); });
        ASSERT_EQ(honest.results().size(), 1u) << c.name;
        EXPECT_FALSE(honest.dropped()) << c.name;
        EXPECT_EQ(cheat.dropped(), c.dropped) << c.name;
        const std::vector<uint8_t>& results = honest.results()[0];
        EXPECT_EQ(placeOf(results, honest.grid()), 1u) << c.name;
        if (c.kind == LATE_CLOCK) {
            // Side by side all the way, a dead heat at best.
            EXPECT_GE(finishOf(results, cheat.grid()), finishOf(results, honest.grid())) << c.name;
            EXPECT_LT(finishOf(results, honest.grid()), 594000u) << c.name;
        }
    }
}

// Two honest bots race twenty races on a loaded machine: the server's steps
// come late and unevenly, and each is handed a time read long before it
// took its datagrams. Neither is ever taken for a cheat, and both finish
// every race.
TEST_F(DirectorLoopback, HonestBotsAreNeverDroppedOnALoadedMachine)
{
    ASSERT_TRUE(add(HONEST, "One", "127.0.0.2"));
    ASSERT_TRUE(add(HONEST, "Two", "127.0.0.3"));
    // Steps 50 ms apart, one in thirteen 0.9 s; once a race has run a
    // second the load comes, and the waits before the steps grow to up to
    // 2.5 s, drawn from a multiplicative hash of the step's number.
    const auto gap = [](uint32_t k) { return k % 13u == 0 ? 0.9 : 0.05; };
    const auto stale = [this](uint32_t k) {
        const bool loaded =
            m_director.phase == DIRECTOR_RACE && m_director.mayStart && now() - m_director.mayStartTime > 1.0;
        return loaded ? 2.5 * double((k * 2654435761u) >> 28) / 15.0 : 0.0;
    };
    run(20 * 200.0, gap, stale, [&] { return m_bots[1]->results().size() >= 20; });
    for (const auto& bot : m_bots) {
        EXPECT_FALSE(bot->dropped());
        ASSERT_EQ(bot->results().size(), 20u);
        for (const auto& results : bot->results())
            for (uint32_t g = 0; g < 2; ++g)
                EXPECT_LT(finishOf(results, g), 594000u);
    }
}

// On a server that gathers the states it passes on (as the dedicated
// server does), three honest bots race to the end: each hears the others'
// states (all but those still on their way as the race ends), carried in
// fewer datagrams than there are states.
TEST_F(DirectorLoopback, HonestBotsRaceOnAServerThatGathersTheStatesItPassesOn)
{
    m_race.server.settings.gather = SERVER_GATHER;
    ASSERT_TRUE(add(HONEST, "One", "127.0.0.2"));
    ASSERT_TRUE(add(HONEST, "Two", "127.0.0.3"));
    ASSERT_TRUE(add(HONEST, "Three", "127.0.0.4"));
    const uint64_t before = m_race.server.datagramsSent;
    run(200.0, &even, &fresh, [&] { return m_bots[0]->results().size() == 1; });
    uint32_t sent = 0, heard = 0;
    for (const auto& bot : m_bots) {
        EXPECT_FALSE(bot->dropped());
        ASSERT_EQ(bot->results().size(), 1u);
        for (uint32_t g = 0; g < 3; ++g)
            EXPECT_LT(finishOf(bot->results()[0], g), 594000u);
        sent += bot->statesSent();
        heard += bot->statesHeard();
    }
    for (const auto& bot : m_bots)
        EXPECT_GE(bot->statesHeard() + 6, sent - bot->statesSent());
    EXPECT_LT(m_race.server.datagramsSent - before, heard);
}

// A blocker never gets ready: dropped for it once the race has waited for
// it, it connects again from its address at once and joins anew, race
// after race. The wait is the race's, not the player's: the honest bots
// race on, and the blocker is never on a grid.
TEST_F(DirectorLoopback, ABlockerJoiningAgainAndAgainHoldsNoRaceUpAndRacesNone)
{
    ASSERT_TRUE(add(HONEST, "One", "127.0.0.2"));
    ASSERT_TRUE(add(HONEST, "Two", "127.0.0.3"));
    ASSERT_TRUE(add(BLOCKER, "Blocker", "127.0.0.4"));
    run(3 * 200.0, &even, &fresh, [&] { return m_bots[1]->results().size() >= 3; });
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_FALSE(m_bots[i]->dropped());
        EXPECT_EQ(m_bots[i]->results().size(), 3u);
    }
    const Bot& blocker = *m_bots[2];
    EXPECT_FALSE(blocker.dropped()) << "refused when it came back";
    EXPECT_GE(blocker.joins(), 3u) << "it came back fewer than twice";
    EXPECT_EQ(blocker.setups(), 0u);
}

// Every player who leaves is named in the log with why: a goodbye, a link
// that failed (here an error message from its address), a link silent past
// its time-out. The silent one is dropped by the director before the
// server's own time-out would close its link without a word: it is told
// why first, so a game that was only held up reads that before the close.
// One that keeps its link alive without reading (as a game's screen or race
// load does) stays.
TEST_F(DirectorLoopback, EachLeaveIsLoggedWithWhyAndASilentPlayerIsToldFirst)
{
    LogCapture log;
    const char* names[] = {"Stays", "Leaves", "Broken", "Silent"};
    std::unique_ptr<AprotClient> clients[std::size(names)];
    for (size_t i = 0; i < std::size(names); ++i) {
        clients[i] = std::make_unique<AprotClient>();
        ASSERT_EQ(client_Init(clients[i].get(), APROT_GAME_VERSION, CHANNEL_CLIENT_WINDOW), APROT_OK);
        ASSERT_EQ(bot_Connect(&m_director, clients[i].get(), address(), m_clock, &timer_ReadClock), APROT_OK);
        bot_Send(clients[i].get(), bot_Join(names[i], 0, 1));
        client_Flush(clients[i].get());
    }
    director_Step(&m_director, now());
    ASSERT_EQ(director_PlayerCount(&m_director), std::size(names));
    AprotClient* stays = clients[0].get();
    AprotClient* silent = clients[3].get();
    client_Disconnect(clients[1].get());
    AprotClient* broken = clients[2].get();
    const uint8_t error[APROT_HEADER_SIZE] = {aprot_SenderByte(broken->ownSlot), uint8_t(APROT_ERROR), 0};
    broken->socket.peer = broken->server;
    ASSERT_TRUE(socket_Send(&broken->socket, error, sizeof error));
    for (int k = 0; k < 60 && !log.contains("Game server: Silent left"); ++k) {
        client_KeepAlive(stays);
        director_Step(&m_director, now());
        m_clock.advanceSeconds(0.5);
    }
    const std::pair<const char*, const char*> left[] = {
        {"Leaves", "its game said goodbye"},
        {"Broken", "its link failed: an error, or nothing but malformed packets"},
        {"Silent", "its link was silent for 10 s"},
    };
    for (const auto& [name, why] : left)
        EXPECT_TRUE(log.contains(std::string("Game server: ") + name + " left: " + why))
            << name << "\n"
            << ::testing::PrintToString(log.lines());
    EXPECT_FALSE(log.contains("Stays left")) << ::testing::PrintToString(log.lines());
    EXPECT_EQ(director_PlayerCount(&m_director), 1u);

    // The silent game reads again: the reason, then the close.
    std::vector<std::string> told;
    uint32_t result = APROT_OK;
    for (;;) {
        const uint8_t* m = nullptr;
        uint32_t length = 0;
        result = client_Poll(silent, &m, &length, 0.0);
        if (result != APROT_OK)
            break;
        if (length > 1 && m[0] == MSG_CHAT)
            told.emplace_back(reinterpret_cast<const char*>(m + 1),
                              strnlen(reinterpret_cast<const char*>(m + 1), length - 1));
    }
    EXPECT_EQ(result, APROT_CLOSED);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), std::string(MSG_DROPPED_LINE) + "the server heard nothing from your game for 10 s");
    for (auto& client : clients)
        client_Disconnect(client.get());
}

} // namespace
