// The network game's running costs.
//
// playback: 18 network cars (and the player's own) each sending 40 states a
// second, played back every 10 ms frame; the figure is the mean time of a
// frame's playback step with the states that arrived in it.
//
// director: a game server on loopback with 19 players racing the sample oval
// (its collision map, the sample car's figures, the sample track table's
// grid, as the dedicated server reads them from the game's data): each
// player stands on its grid place, drives the track's recorded lap from
// its countdown's end and sends its car's state 40 times a second on its
// race clock, and takes in the other 18 cars' states. The server's thread
// runs the race director as vrax2server does (asleep in the socket until a
// datagram or a timer); the figure is that thread's processor time (user
// and kernel) over 10 s of racing, as a share of one core, beside the
// states sent, passed on and the datagrams that carried them. A run in which
// the server passes on too few of the states (a judge refusing honest
// players) fails, saying what the server logged.
//
// idle: the same server with no player at all, its loop as vrax2server runs
// it (asleep in the socket until a datagram or its next timer); the figure is
// its thread's CPU time over 5 s, as a share of one core.
#include "aprot_bench.h"
#include "bench_help.h"
#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "mkdata/sample_folder.h"
#include "multiplayer/game_messages.h"
#include "multiplayer/playback.h"
#include "physics/car_state.h"
#include "physics/telemetry.h"
#include "physics/telemetry_sample.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "scene/sample_oval.h"
#include "scene/world_collision.h"
#include "scene/world_collision_sample.h"
#include "server/director.h"
#include "server/grid.h"
#include "support/loopback_server.h"
#include "support/sample_director_rules.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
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

// ---- the director with its players ----

constexpr uint32_t kPlayers = DIRECTOR_MAX_PLAYERS;
constexpr uint32_t kRate = 40;       // car states a second, each player
constexpr uint32_t kLaps = 9;        // more than the measurement drives
constexpr double kSettle = 1.0;      // s of racing before the measurement
constexpr double kGiveUp = 60.0;     // s for the race to start
constexpr double kLaunch = 2.5;      // m/s^2, pulling away from the grid
constexpr double kDriveStep = 0.01;  // s
constexpr double kPassedShare = 0.9; // of what each state's 18 others should get

// What the director logs, kept for the reasons a run fails; the server's
// thread writes it.
std::mutex g_logLock;
std::vector<std::string> g_log;

uint32_t keepLine(const char* line)
{
    std::lock_guard<std::mutex> lock(g_logLock);
    if (line[0] && g_log.size() < 200)
        g_log.emplace_back(line);
    return 1;
}

// The sample track's recorded lap: the speed (m/s) an honest car drives at
// each distance from its start line, which lies an eighth of the lap along
// the oval's centre line.
class RecordedLap {
public:
    bool read()
    {
        const std::string text = tm_SampleText();
        TM_DATA* data = tm_Parse(const_cast<char*>(text.data()), uint32_t(text.size()));
        if (!data)
            return false;
        for (uint32_t i = 0; i <= data->sampleCount; ++i) {
            m_distance.push_back(data->channels[TM_LAP_DISTANCE][i]);
            m_speed.push_back(data->channels[TM_SPEED][i] / 3.6f);
        }
        mem_Free(data);
        return m_speed.size() >= 2;
    }
    // At s m along the oval's centre line, driven the node order's way.
    double speedAt(double s) const
    {
        const double lap = oval_LapLength();
        const double d = std::fmod(std::fmod(s - lap / 8.0, lap) + lap, lap);
        const size_t i = std::clamp<size_t>(
            size_t(std::upper_bound(m_distance.begin(), m_distance.end(), float(d)) - m_distance.begin()), 1,
            m_speed.size() - 1);
        return std::min(m_speed[i - 1], m_speed[i]);
    }

private:
    std::vector<float> m_distance, m_speed;
};

// One player's game: it joins, stands on its grid place from the race's
// set-up (its states say race time 1), and once its countdown is over (from
// when it heard the grid was complete) drives the recorded lap from a
// standing start along the centre line, 40 states a second, each timed by
// its own race clock at the instant it stands for; a state the loop comes
// to late goes late, timed as it was due, as a busy game's does.
struct Player {
    std::unique_ptr<AprotClient> client = std::make_unique<AprotClient>();
    uint32_t index = 0, grid = 0;
    bool setUp = false, dropped = false;
    double goAt = -1.0;     // s, when its countdown is over
    double nextState = 0.0; // s
    double gridPlace = 0.0; // m along the oval
    double place = 0.0;     // m along the oval
    double drivenTo = -1.0; // s, the instant its place stands for
    uint64_t statesSent = 0, statesIn = 0;
    std::string told;
};

void sendJoin(Player& p)
{
    uint8_t join[MSG_JOIN_SIZE] = {MSG_JOIN};
    join[3] = uint8_t(kRate);
    join[4] = 0; // the sample oval
    join[5] = uint8_t(kLaps);
    join[6] = 0; // the sample car
    std::snprintf(reinterpret_cast<char*>(join + 17), 20, "Bench%u", p.index);
    client_Send(p.client.get(), join, sizeof join, CHANNEL_RELIABLE);
}

// The game's standing start lays the grid out behind the start line, rows
// apart, the second of each row further back.
double gridPlaceOf(uint32_t grid)
{
    const double back = -GRID_START + double(grid >> 1) * GRID_ROW + ((grid & 1) ? GRID_STAGGER : 0.0);
    return oval_LapLength() / 8.0 - back;
}

void hear(Player& p, const uint8_t* m, uint32_t length, double now)
{
    if (m[0] == MSG_SHOW_SCREEN) {
        sendJoin(p);
    } else if (m[0] == MSG_RACE_SETUP && length > 3 && !p.setUp) {
        p.setUp = true;
        p.grid = m[3];
        p.gridPlace = p.place = gridPlaceOf(p.grid);
        // The players' games run apart: their states come spread over the interval.
        p.nextState = now + double(p.index) / (kPlayers * kRate);
        uint8_t begun[MSG_STATUS_CODE_SIZE] = {MSG_STATUS_CODE, MSG_CODE_LOOP_BEGUN};
        client_Send(p.client.get(), begun, sizeof begun, CHANNEL_RELIABLE);
    } else if (m[0] == MSG_RACE_STATUS && length > 1 && (m[1] & MSG_STATUS_GRID_COMPLETE) && p.setUp && p.goAt < 0.0) {
        p.goAt = now + DIRECTOR_COUNTDOWN;
    } else if (m[0] == MSG_CAR_STATE) {
        ++p.statesIn;
    } else if (m[0] == MSG_CHAT && length > 1) {
        p.told.assign(reinterpret_cast<const char*>(m + 1), strnlen(reinterpret_cast<const char*>(m + 1), length - 1));
    }
}

void driveTo(Player& p, const RecordedLap& lap, double t)
{
    if (p.goAt < 0.0 || t < p.goAt)
        return;
    if (p.drivenTo < 0.0)
        p.drivenTo = p.goAt;
    for (; p.drivenTo + kDriveStep <= t; p.drivenTo += kDriveStep) {
        const double launch = std::sqrt(2.0 * kLaunch * (p.place - p.gridPlace) + 0.25);
        p.place += kDriveStep * std::min(lap.speedAt(p.place), launch);
    }
}

void sendState(Player& p, const RecordedLap& lap, double t)
{
    driveTo(p, lap, t);
    const float length = oval_LapLength();
    const float s = std::fmod(float(p.place), length);
    float at[3], ahead[3];
    oval_Point(s, 0.0f, at);
    oval_Point(s + 1.0f, 0.0f, ahead);
    PHY_NETSTATE state{};
    state.position[0] = at[0];
    state.position[1] = 0.3f;
    state.position[2] = at[2];
    // Upright, facing along the line (the body's forward axis is its z).
    const float yaw = std::atan2(ahead[0] - at[0], ahead[2] - at[2]);
    state.orientation[0] = std::cos(yaw / 2.0f);
    state.orientation[2] = std::sin(yaw / 2.0f);
    const bool going = p.goAt >= 0.0 && t >= p.goAt;
    state.speedMagnitude =
        going ? float(std::min(lap.speedAt(p.place), std::sqrt(2.0 * kLaunch * (p.place - p.gridPlace) + 0.25))) : 0.0f;
    state.engineRpm = 6000.0f;
    uint8_t packed[PHY_STATE_FULL_SIZE];
    const uint32_t size = phy_CarStatePack(packed, sizeof packed, state, 0);
    const uint32_t time = going ? 2 + uint32_t((t - p.goAt) * 1000.0) : 1;
    uint8_t m[MSG_CAR_STATE_SIZE];
    msg_BuildCarState(m, sizeof m, p.grid, time, packed, size);
    client_Send(p.client.get(), m, sizeof m, 0);
    ++p.statesSent;
}

// Takes what came for a player, and sends the states due by now.
void playerStep(Player& p, const RecordedLap& lap, double now)
{
    while (!p.dropped) {
        const uint8_t* m = nullptr;
        uint32_t length = 0;
        const uint32_t result = client_Poll(p.client.get(), &m, &length, 0);
        if (result == APROT_NOTHING)
            break;
        if (result != APROT_OK) {
            p.dropped = true;
            if (p.told.empty())
                p.told = aprot_ResultText(result);
            break;
        }
        if (length)
            hear(p, m, length, now);
    }
    for (; p.setUp && !p.dropped && p.nextState <= now; p.nextState += 1.0 / kRate)
        sendState(p, lap, p.nextState);
    client_Flush(p.client.get());
}

// The server's thread: the director's loop as vrax2server runs it, and
// between the main thread's two marks its thread's processor time (user and
// kernel apart) and the datagrams it sent.
struct ServerRun {
    std::unique_ptr<AprotServer> server = std::make_unique<AprotServer>();
    WCOL_MAP* map = nullptr;
    Director director{};
    std::atomic<bool> stop{false};
    std::atomic<bool> measuring{false};
    std::atomic<bool> measured{false};
    double user = 0, kernel = 0, wall = 0;
    uint64_t datagrams = 0;
};

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; }

void serve(ServerRun* run)
{
    // Apart from the players' thread in a profile (perf report --comm).
    pthread_setname_np(pthread_self(), "netgame-server");
    rusage start{};
    double wallStart = 0;
    uint64_t sentStart = 0;
    bool measuring = false;
    while (!run->stop.load()) {
        if (measuring != run->measuring.load()) {
            measuring = !measuring;
            rusage now{};
            getrusage(RUSAGE_THREAD, &now);
            if (measuring) {
                start = now;
                wallStart = steadySeconds();
                sentStart = run->server->datagramsSent;
            } else {
                run->user = seconds(now.ru_utime) - seconds(start.ru_utime);
                run->kernel = seconds(now.ru_stime) - seconds(start.ru_stime);
                run->wall = steadySeconds() - wallStart;
                run->datagrams = run->server->datagramsSent - sentStart;
                run->measured = true;
            }
        }
        director_Step(&run->director, steadySeconds(), director_Wait(&run->director));
    }
}

// The sample oval for every track, the sample car's figures, the sample
// track table's grid: what the dedicated server reads from the game's data.
bool startDirector(ServerRun& run)
{
    const std::vector<uint8_t> oval = wcol_SampleOval();
    run.map = wcol_MapInit(oval.data(), uint32_t(oval.size()));
    if (!run.map)
        return false;
    DirectorSettings rules;
    rules.maxPlayers = kPlayers;
    rules.trackCount = 1;
    rules.carCount = 1;
    rules.user = &run;
    rules.trackMap = [](uint32_t, void* user) -> const WCOL_MAP* { return static_cast<ServerRun*>(user)->map; };
    sample_DirectorRules(&rules);
    return director_Start(&run.director, run.server.get(), rules);
}

struct DirectorFigures {
    double user = 0, kernel = 0;                  // % of a core
    double sent = 0, passedOn = 0, datagrams = 0; // a second
};

// What the server logged besides the laps: honest players give it nothing
// to say.
void tellLog()
{
    const char* plain[] = {" lap ",
                           " joined",
                           "Game server: race ",
                           "left: its game said goodbye",
                           "vrax2server: port ",
                           "vrax2server: stopped"};
    std::lock_guard<std::mutex> lock(g_logLock);
    uint32_t shown = 0;
    for (const std::string& line : g_log)
        if (std::none_of(std::begin(plain), std::end(plain),
                         [&](const char* text) { return line.find(text) != std::string::npos; }) &&
            shown++ < 40)
            std::printf("netgame: the server logged: %s\n", line.c_str());
}

// Why a run gave no figure: each player's fate and what the server logged.
void tellWhy(const std::vector<Player>& players)
{
    for (const Player& p : players)
        if (p.dropped)
            std::printf("netgame: Bench%u was dropped: %s\n", p.index,
                        p.told.empty() ? "(no reason told)" : p.told.c_str());
    tellLog();
}

// The players' side of a measured race on the server at port: they join
// and race, and over kMeasure s of racing (begun by mark(true), ended by
// mark(false), the players taking what comes until marked() holds) the
// states they sent and heard are counted into out. 0, or 1 with why said.
int raceOn(uint16_t port, std::vector<Player>& players, const std::function<void(bool)>& mark,
           const std::function<bool()>& marked, DirectorFigures* out)
{
    RecordedLap lap;
    if (!lap.read()) {
        std::printf("netgame: the sample track's recorded lap did not read\n");
        return 1;
    }
    for (uint32_t i = 0; i < players.size(); ++i) {
        players[i].index = i;
        if (joinLoopback(players[i].client.get(), port) != APROT_OK) {
            std::printf("netgame: player %u did not connect\n", i + 1);
            return 1;
        }
        sendJoin(players[i]);
        client_Flush(players[i].client.get());
    }
    const double begin = steadySeconds();
    double measureFrom = -1.0;
    uint64_t sentFrom = 0, inFrom = 0;
    for (;;) {
        const double now = steadySeconds();
        double lastGo = 0.0;
        bool allGo = true;
        uint64_t sent = 0, in = 0;
        for (Player& p : players) {
            playerStep(p, lap, now);
            allGo = allGo && p.goAt >= 0.0;
            lastGo = std::max(lastGo, p.goAt);
            sent += p.statesSent;
            in += p.statesIn;
            if (p.dropped)
                return 1;
        }
        if (allGo && measureFrom < 0.0 && now >= lastGo + kSettle) {
            measureFrom = now;
            sentFrom = sent;
            inFrom = in;
            mark(true);
        } else if (measureFrom >= 0.0 && now >= measureFrom + kMeasure) {
            mark(false);
            out->sent = double(sent - sentFrom) / (now - measureFrom);
            out->passedOn = double(in - inFrom) / (now - measureFrom);
            break;
        }
        if (measureFrom < 0.0 && now - begin > kGiveUp) {
            uint32_t setUp = 0, going = 0;
            for (const Player& p : players) {
                setUp += p.setUp ? 1 : 0;
                going += p.goAt >= 0.0 ? 1 : 0;
            }
            std::printf("netgame: the race never started in %.0f s: of %zu players %u set up, %u told the grid is "
                        "complete\n",
                        kGiveUp, players.size(), setUp, going);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    while (!marked()) {
        for (Player& p : players)
            playerStep(p, lap, steadySeconds());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}

// Whether the server passed enough of the states on: said, with why not.
int passedEnough(const std::vector<Player>& players, const DirectorFigures& figures)
{
    if (figures.passedOn <= 0.0) {
        std::printf("netgame: no car state was passed on: the server refused every state the players sent\n");
        tellWhy(players);
        return 1;
    }
    if (figures.passedOn < kPassedShare * figures.sent * (kPlayers - 1)) {
        std::printf("netgame: too few car states were passed on (below %.0f%% of 18 each)\n", kPassedShare * 100.0);
        tellWhy(players);
        return 1;
    }
    tellLog();
    return 0;
}

int directorBench(double gather, DirectorFigures* out)
{
    ServerRun run;
    run.server->clock = &steadySeconds;
    ServerSettings settings = server_DefaultSettings();
    settings.maxClients = kPlayers;
    settings.perAddress = kPlayers;
    settings.gather = gather;
    if (startOnLoopback(run.server.get(), &settings) != APROT_OK || !startDirector(run)) {
        std::printf("netgame: the server did not start\n");
        return 1;
    }
    log_SetOutput(&keepLine);
    std::thread thread(&serve, &run);
    std::vector<Player> players(kPlayers);
    // The server's thread notes the measurement's ends itself.
    const int failed = raceOn(
        uint16_t(settings.port), players, [&](bool on) { run.measuring = on; }, [&] { return run.measured.load(); },
        out);
    run.stop = true;
    thread.join();
    for (Player& p : players)
        client_Disconnect(p.client.get());
    director_Stop(&run.director);
    server_Stop(run.server.get());
    wcol_MapFree(run.map);
    log_SetOutput(nullptr);
    if (failed) {
        tellWhy(players);
        return 1;
    }
    out->user = run.user / run.wall * 100.0;
    out->kernel = run.kernel / run.wall * 100.0;
    out->datagrams = double(run.datagrams) / run.wall;
    std::printf("netgame: %.0f car states a second sent, %.0f passed on (%.1f%% of 18 each), %.0f datagrams a "
                "second from the server (%.1f states each)\n",
                out->sent, out->passedOn, out->passedOn / (out->sent * (kPlayers - 1)) * 100.0, out->datagrams,
                out->datagrams > 0.0 ? out->passedOn / out->datagrams : 0.0);
    return passedEnough(players, *out);
}

// A process's processor time so far, user and kernel (s), from
// /proc/PID/stat: false when it is gone.
bool processTimes(pid_t pid, double* user, double* kernel)
{
    std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!file)
        return false;
    char text[1024];
    const size_t n = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[n] = '\0';
    // The name may hold blanks and brackets: the fields follow its last ")".
    const char* after = std::strrchr(text, ')');
    unsigned long long utime = 0, stime = 0;
    if (!after || std::sscanf(after + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
        return false;
    const double tick = double(sysconf(_SC_CLK_TCK));
    *user = double(utime) / tick;
    *kernel = double(stime) / tick;
    return true;
}

// The dedicated server program itself, in the sample game folder (written
// to a temporary folder), raced the same way: its process's processor time
// as a share of a core. Its log is kept in that folder and shown on a
// failure.
int programBench(const char* program, DirectorFigures* out)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const std::string path = fs::absolute(program, error).string();
    if (access(path.c_str(), X_OK) != 0) {
        std::printf("netgame: no server program %s\n", program);
        return 1;
    }
    const fs::path folder = fs::temp_directory_path() / ("vrax_bench_netgame_" + std::to_string(getpid()));
    fs::create_directories(folder, error);
    const fs::path log = folder / "server.log";
    if (!sample_WriteGameFolder(folder.string().c_str())) {
        std::printf("netgame: the sample folder could not be written\n");
        fs::remove_all(folder, error);
        return 1;
    }
    const uint16_t port = loopbackFreePort();
    const std::string portText = std::to_string(port), most = std::to_string(kPlayers);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0)
            dup2(fd, 2);
        if (chdir(folder.c_str()) == 0)
            execl(path.c_str(), path.c_str(), portText.c_str(), "-maxplayers", most.c_str(), "-peraddress",
                  most.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::vector<Player> players(kPlayers);
    double user0 = 0, kernel0 = 0, user1 = 0, kernel1 = 0, wall0 = 0, wall1 = 0;
    bool timed = pid > 0;
    const int failed = pid < 0
                           ? 1
                           : raceOn(
                                 port, players,
                                 [&](bool on) {
                                     timed = processTimes(pid, on ? &user0 : &user1, on ? &kernel0 : &kernel1) && timed;
                                     (on ? wall0 : wall1) = steadySeconds();
                                 },
                                 [] { return true; }, out);
    for (Player& p : players)
        client_Disconnect(p.client.get());
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    std::ifstream lines(log);
    {
        std::lock_guard<std::mutex> lock(g_logLock);
        for (std::string line; std::getline(lines, line) && g_log.size() < 200;)
            g_log.push_back(line);
    }
    fs::remove_all(folder, error);
    if (failed || !timed) {
        if (!failed)
            std::printf("netgame: the server program's processor time could not be read\n");
        tellWhy(players);
        return 1;
    }
    out->user = (user1 - user0) / (wall1 - wall0) * 100.0;
    out->kernel = (kernel1 - kernel0) / (wall1 - wall0) * 100.0;
    std::printf("netgame: %.0f car states a second sent, %.0f passed on by %s (%.1f%% of 18 each)\n", out->sent,
                out->passedOn, program, out->passedOn / (out->sent * (kPlayers - 1)) * 100.0);
    return passedEnough(players, *out);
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

constexpr char kUsage[] = "usage: bench_netgame [playback] [director] [idle] [program VRAX2SERVER]\n"
                          "The network game's running costs: the playback of 18 network cars a frame (target 20 us),\n"
                          "the race director of a loopback server with 19 players racing the sample oval at 40 states\n"
                          "a second (its thread's processor time, target 10% of a core; fails when the server passes\n"
                          "on too few of their states) and the idle server (target 0.1% of a core). The arguments\n"
                          "pick the figures to take; none: those three. program VRAX2SERVER: the same race on that\n"
                          "server program, run in the sample game folder (written to a temporary folder), its\n"
                          "process's processor time (same target).\n"
                          "  NETGAME_GATHER=S  seconds the director's server holds a player's states back for more to\n"
                          "                    share their datagram (default: vrax2server's, 0.01; 0: a datagram for\n"
                          "                    each state and player)\n";

// The share of a core a run took (its result 0), said beside its target:
// false when over it or when the run gave no figure.
bool tellShare(const char* what, int result, const DirectorFigures& figures)
{
    if (result != 0) {
        std::printf("%s %u players at %u Hz: no figure\n", what, kPlayers, kRate);
        return false;
    }
    const double share = figures.user + figures.kernel;
    std::printf("%s %u players at %u Hz: %.1f%% of a core (user %.1f%%, kernel %.1f%%) (target <= %.0f%%)\n", what,
                kPlayers, kRate, share, figures.user, figures.kernel, kDirectorTarget);
    return share <= kDirectorTarget;
}

int main(int argc, char** argv)
{
    if (help_Answer(argc, argv, kUsage,
                    {kHelpClockVariables, kHelpSettingsVariables, kHelpStartClockVariables, kHelpMediaVariables,
                     kHelpGameVariables}))
        return 0;
    bool run[3] = {argc < 2, argc < 2, argc < 2};
    const char* names[3] = {"playback", "director", "idle"};
    const char* program = nullptr;
    for (int i = 1; i < argc; ++i) {
        bool known = false;
        for (int k = 0; k < 3; ++k)
            if (std::strcmp(argv[i], names[k]) == 0)
                run[k] = known = true;
        if (std::strcmp(argv[i], "program") == 0 && i + 1 < argc) {
            program = argv[++i];
            known = true;
        }
        if (!known) {
            std::fprintf(stderr, "bench_netgame: no figure '%s'\n%s", argv[i], kUsage);
            return 2;
        }
    }
    double load[3] = {};
    if (getloadavg(load, 3) == 3)
        std::printf("netgame: the machine's load %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    bool failed = false;
    if (run[0]) {
        const double playback = playbackBench();
        std::printf("playback %u cars: %.1f us a frame (target <= %.0f us)\n", kCars, playback, kPlaybackTarget);
        failed = failed || playback > kPlaybackTarget;
    }
    if (run[1]) {
        const char* text = std::getenv("NETGAME_GATHER");
        char* end = nullptr;
        const double gather = text ? std::strtod(text, &end) : SERVER_GATHER;
        if (text && (end == text || *end || !(gather >= 0.0 && gather <= 1.0))) {
            std::fprintf(stderr, "bench_netgame: NETGAME_GATHER is seconds from 0 to 1, not '%s'\n", text);
            return 2;
        }
        std::printf("netgame: the server gathers states for %.3f s\n", gather);
        DirectorFigures figures;
        const int result = directorBench(gather, &figures);
        failed = !tellShare("director", result, figures) || failed;
    }
    if (program) {
        DirectorFigures figures;
        const int result = programBench(program, &figures);
        failed = !tellShare("server program", result, figures) || failed;
    }
    if (run[2]) {
        double idle = 0.0;
        if (idleBench(&idle) != 0) {
            failed = true;
        } else {
            std::printf("idle server: %.3f%% of a core (target <= %.1f%%)\n", idle, kIdleTarget);
            failed = failed || idle > kIdleTarget;
        }
    }
    return failed ? 1 : 0;
}
