// The network game's two running costs.
//
// playback: 18 network cars (and the player's own) each sending 40 states a
// second, played back every 10 ms frame; the figure is the mean time of a
// frame's playback step with the states that arrived in it.
//
// director: a game server on loopback with 18 players racing: each player
// sends its car state 40 times a second and takes in the other 17 cars'
// states; the server's thread runs the race director (its poll waits for
// datagrams) and the figure is that thread's CPU time over 10 s, as a share
// of one core. Lap counting runs without a track here.
//
// idle: the same server with no player at all, its loop as vrax2server runs
// it (asleep in the socket until a datagram or its next timer); the figure is
// its thread's CPU time over 5 s, as a share of one core.
#include "aprot_bench.h"
#include "race/race_setup_detail.h"
#include "server/director.h"
#include "multiplayer/game_messages.h"
#include "multiplayer/playback.h"
#include "physics/car_state.h"
#include "race/race_setup.h"
#include "support/loopback_server.h"
#include "bench_help.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kCars = 18;
constexpr double kPlaybackTarget = 20.0; // us a frame
constexpr double kDirectorTarget = 10.0; // % of a core
constexpr double kMeasure = 10.0;        // s
constexpr double kIdleTarget = 0.1;      // % of a core
constexpr double kIdleMeasure = 5.0;     // s

uint32_t packedState(uint32_t car, uint32_t time, uint8_t out[PHY_STATE_FULL_SIZE])
{
    PHY_NETSTATE s{};
    s.position[0] = float(car) * 5.0f + float(time) * 0.04f;
    s.position[2] = float(time) * 0.01f;
    s.orientation[0] = 0.9f;
    s.orientation[2] = 0.43f;
    s.speedMagnitude = 40.0f;
    s.engineRpm = 6000.0f;
    return phy_CarStatePack(out, PHY_STATE_FULL_SIZE, s, 0);
}

double playbackBench()
{
    RaceSetup.NumPlayers = kCars + 1;
    for (uint32_t i = 0; i <= kCars; ++i) {
        race_Cars()[i] = PHY_CAR{};
        race_Cars()[i].playerType = i == 0 ? PHY_PLAYER_HUMAN : PHY_PLAYER_NETWORK;
    }
    multi_ClearHistories();
    uint8_t packed[kCars + 1][PHY_STATE_FULL_SIZE];
    const uint32_t frames = 200000;
    double total = 0.0;
    for (uint32_t f = 0; f < frames; ++f) {
        const uint32_t now = 1000 + f * 10;
        // The packing is the sender's: done before the timing.
        const bool arrive = now % 25 < 10;
        if (arrive)
            for (uint32_t c = 1; c <= kCars; ++c)
                packedState(c, now, packed[c]);
        const double start = steadySeconds();
        if (arrive)
            for (uint32_t c = 1; c <= kCars; ++c)
                multi_StoreState(c, now, packed[c], PHY_STATE_FULL_SIZE, 0, now);
        multi_PlaybackStep(now, 2);
        total += steadySeconds() - start;
    }
    return total / frames * 1e6;
}

struct ServerRun {
    std::unique_ptr<AprotServer> server = std::make_unique<AprotServer>();
    Director director{};
    std::atomic<bool> stop{false};
    std::atomic<bool> measuring{false};
    double cpuUsed = 0, wallUsed = 0;
};

void serve(ServerRun* run)
{
    double cpuStart = 0, wallStart = 0;
    bool measuring = false;
    while (!run->stop.load()) {
        if (!measuring && run->measuring.load()) {
            measuring = true;
            cpuStart = threadCpuSeconds();
            wallStart = steadySeconds();
        } else if (measuring && !run->measuring.load()) {
            measuring = false;
            run->cpuUsed = threadCpuSeconds() - cpuStart;
            run->wallUsed = steadySeconds() - wallStart;
        }
        director_Step(&run->director, steadySeconds(), director_Wait(&run->director));
    }
}

struct Player {
    std::unique_ptr<AprotClient> client = std::make_unique<AprotClient>();
    uint32_t grid = 0;
    bool racing = false;
    uint64_t statesIn = 0;
};

// Polls a player: its grid position from the race set-up; a show screen is
// answered with a join.
void take(Player& p, uint32_t index)
{
    for (;;) {
        const uint8_t* m = nullptr;
        uint32_t length = 0;
        const uint32_t result = client_Poll(p.client.get(), &m, &length, 0);
        if (result != APROT_OK)
            break;
        if (length == 0)
            continue;
        if (m[0] == MSG_SHOW_SCREEN) {
            uint8_t join[MSG_JOIN_SIZE] = {MSG_JOIN};
            join[3] = 40;
            join[4] = 0;
            join[5] = 3;
            join[6] = 0;
            std::snprintf(reinterpret_cast<char*>(join + 17), 20, "Bench%u", index);
            client_Send(p.client.get(), join, sizeof join, CHANNEL_RELIABLE);
        } else if (m[0] == MSG_RACE_SETUP && length > 3) {
            p.grid = m[3];
            p.racing = true;
            uint8_t begun[MSG_STATUS_CODE_SIZE] = {MSG_STATUS_CODE, MSG_CODE_LOOP_BEGUN};
            client_Send(p.client.get(), begun, sizeof begun, CHANNEL_RELIABLE);
        } else if (m[0] == MSG_CAR_STATE) {
            ++p.statesIn;
        }
    }
    client_Flush(p.client.get());
}

int directorBench(double* share)
{
    ServerRun run;
    run.server->clock = &steadySeconds;
    ServerSettings settings = server_DefaultSettings();
    settings.maxClients = kCars;
    settings.perAddress = kCars;
    if (startOnLoopback(run.server.get(), &settings) != APROT_OK) {
        std::printf("netgame: the server did not start\n");
        return 1;
    }
    DirectorSettings rules;
    rules.maxPlayers = kCars;
    rules.trackCount = 1;
    rules.carCount = 1;
    director_Start(&run.director, run.server.get(), rules);
    std::thread thread(&serve, &run);
    std::vector<Player> players(kCars);
    for (uint32_t i = 0; i < kCars; ++i) {
        if (joinLoopback(players[i].client.get(), settings.port) != APROT_OK) {
            std::printf("netgame: player %u did not connect\n", i + 1);
            run.stop = true;
            thread.join();
            return 1;
        }
        uint8_t join[MSG_JOIN_SIZE] = {MSG_JOIN};
        join[3] = 40;
        join[5] = 3;
        std::snprintf(reinterpret_cast<char*>(join + 17), 20, "Bench%u", i);
        client_Send(players[i].client.get(), join, sizeof join, CHANNEL_RELIABLE);
        client_Flush(players[i].client.get());
    }
    const double start = steadySeconds();
    double next = start;
    double raceStart = -1.0;
    bool measured = false;
    for (;;) {
        const double now = steadySeconds();
        bool allRacing = true;
        for (Player& p : players)
            allRacing = allRacing && p.racing;
        if (allRacing && raceStart < 0.0)
            raceStart = now;
        if (raceStart >= 0.0 && !run.measuring.load() && !measured && now - raceStart >= 1.0)
            run.measuring = true;
        if (run.measuring.load() && now - raceStart >= 1.0 + kMeasure) {
            run.measuring = false;
            measured = true;
        }
        if (measured || now - start > 60.0)
            break;
        if (now >= next) {
            for (Player& p : players) {
                if (!p.racing)
                    continue;
                uint8_t packed[PHY_STATE_FULL_SIZE];
                const uint32_t time = uint32_t((now - (raceStart < 0 ? now : raceStart)) * 1000.0) + 2;
                packedState(p.grid, time, packed);
                uint8_t m[MSG_CAR_STATE_SIZE];
                msg_BuildCarState(m, sizeof m, p.grid, time, packed, sizeof packed);
                client_Send(p.client.get(), m, sizeof m, 0);
            }
            next += 1.0 / 40.0;
        }
        for (uint32_t i = 0; i < kCars; ++i)
            take(players[i], i);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The server's thread notes the end of the measurement before it stops.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    run.stop = true;
    thread.join();
    uint64_t statesIn = 0;
    for (Player& p : players) {
        statesIn += p.statesIn;
        client_Disconnect(p.client.get());
    }
    director_Stop(&run.director);
    server_Stop(run.server.get());
    if (!measured || run.wallUsed <= 0.0) {
        uint32_t racing = 0;
        for (Player& p : players)
            racing += p.racing ? 1 : 0;
        std::printf("netgame: the race never started (%u players, %u set up)\n",
                    director_PlayerCount(&run.director), racing);
        return 1;
    }
    *share = run.cpuUsed / run.wallUsed * 100.0;
    std::printf("netgame: %llu car states passed on to the players\n", static_cast<unsigned long long>(statesIn));
    return 0;
}

int idleBench(double* share)
{
    auto server = std::make_unique<AprotServer>();
    server->clock = &steadySeconds;
    ServerSettings settings = server_DefaultSettings();
    settings.maxClients = kCars;
    if (startOnLoopback(server.get(), &settings) != APROT_OK) {
        std::printf("netgame: the idle server did not start\n");
        return 1;
    }
    auto director = std::make_unique<Director>();
    DirectorSettings rules;
    rules.maxPlayers = kCars;
    rules.trackCount = 1;
    rules.carCount = 1;
    director_Start(director.get(), server.get(), rules);
    const double cpuStart = threadCpuSeconds();
    const double wallStart = steadySeconds();
    uint32_t steps = 0;
    while (steadySeconds() - wallStart < kIdleMeasure) {
        director_Step(director.get(), steadySeconds(), director_Wait(director.get()));
        ++steps;
    }
    *share = (threadCpuSeconds() - cpuStart) / (steadySeconds() - wallStart) * 100.0;
    std::printf("netgame: the idle server woke %u times in %.0f s\n", steps, kIdleMeasure);
    director_Stop(director.get());
    server_Stop(server.get());
    return 0;
}

} // namespace

constexpr char kUsage[] =
    "usage: bench_netgame\n"
    "The network game's running costs: the playback of 18 network cars a frame (target 20 us),\n"
    "the race director of a loopback server with 18 players (target 10% of a core) and the\n"
    "idle server (target 0.1% of a core). No arguments.\n";

int main(int argc, char** argv)
{
    if (help_Answer(argc, argv, kUsage, {kHelpClockVariables, kHelpSettingsVariables}))
        return 0;
    const double playback = playbackBench();
    std::printf("playback %u cars: %.1f us a frame (target <= %.0f us)\n", kCars, playback, kPlaybackTarget);
    double share = 0.0;
    const int failed = directorBench(&share);
    if (!failed)
        std::printf("director %u players at 40 Hz: %.1f%% of a core (target <= %.0f%%)\n", kCars, share,
                    kDirectorTarget);
    double idle = 0.0;
    const int idleFailed = idleBench(&idle);
    if (!idleFailed)
        std::printf("idle server: %.3f%% of a core (target <= %.1f%%)\n", idle, kIdleTarget);
    return failed || idleFailed || playback > kPlaybackTarget || share > kDirectorTarget || idle > kIdleTarget ? 1
                                                                                                               : 0;
}
