// vrax2server: the game server that network games are played on. Players
// join it with "vrax2 -address HOST:PORT"; its race director sets the races
// up from the game master's choices, passes the cars' states on, counts the
// laps and tells everyone the race status.
//
//   vrax2server PORT [-maxplayers N] [-peraddress N] [-password-file FILE]
//               [-master HOST[:PORT]] [-name TEXT]
//       N from 2 to 19, default 8. -peraddress: players one address may hold
//       (default 4; players behind one router share its address, so a LAN
//       party behind NAT raises it). -password-file: the first line of FILE
//       is the password players need. -master: the master server told of it
//       by heartbeats. -name: the name a server browser shows. Runs in the
//       game folder (or the folder of the program, where scripts/play
//       installs it beside vrax2): the tables and the tracks' collision maps
//       come from its "Data\Main.dta". Answers status queries (a LAN browse,
//       qstat) on its port with its name, track, players and slots.
//       SIGINT or SIGTERM ends it, saying goodbye to every player.
#include "tool_log.h"
#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "foundation/package_handler.h"
#include "foundation/program_help.h"
#include "foundation/timers.h"
#include "server/director.h"
#include "server/grid.h"
#include "server/pace.h"
#include "server/server.h"
#include "server_program.h"
#include "physics/car.h"
#include "physics/car_setup.h"
#include "physics/telemetry.h"
#include "scene/world_collision.h"
#include "shell/file_load.h"
#include "shell/main_package.h"
#include "shell/track_table.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const char kUsage[] = "usage: vrax2server PORT [-maxplayers N] [-peraddress N] [-password-file FILE]\n"
                      "                   [-master HOST[:PORT]] [-name TEXT]\n"
                      "       (-maxplayers 2..19, default 8; -peraddress 1..19, default 4)\n";

int usage() { return help_Refuse(kUsage); }

bool number(const char* text, uint32_t low, uint32_t high, uint32_t* out)
{
    if (!text || !*text || std::strlen(text) > 5)
        return false;
    uint32_t v = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9')
            return false;
        v = v * 10 + uint32_t(*c - '0');
    }
    if (v < low || v > high)
        return false;
    *out = v;
    return true;
}

struct GameData {
    UGP007_PakFileHandler package;
    TrackEntry* tracks = nullptr;
    uint32_t trackCount = 0;
    uint32_t carCount = 0;
    CarDataRecord* cars = nullptr;
    std::vector<WCOL_MAP*> maps; // by track id, loaded when first raced
    // By track id, loaded with the map: the track's gear table (from its
    // recorded lap), on which class 0 cars and the top gears run.
    std::vector<std::vector<float>> gears;
};

GameData g_data;

bool openData()
{
    std::error_code error;
    if (!std::filesystem::exists("Data/Main.dta", error)) {
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
        if (!error)
            std::filesystem::current_path(self.parent_path(), error);
    }
    if (g_data.package.Init("Data\\Main.dta", 0, 1, 4096) != FILE_OK) {
        std::fprintf(stderr, "vrax2server: no game data here (Data/Main.dta): run it in the game folder\n");
        return false;
    }
    main_PakHandler = &g_data.package;
    uint32_t size = 0;
    void* tracks = file_Load("Data\\Location\\Tracks.Bin", &size);
    if (tracks)
        g_data.tracks = track_ReadTable(tracks, size, &g_data.trackCount);
    file_Free(tracks);
    void* cars = file_Load("Data\\Car\\Cars.Bin", &size);
    if (cars)
        g_data.cars = cardata_ReadTable(cars, size, &g_data.carCount);
    file_Free(cars);
    if (!g_data.tracks || !g_data.carCount) {
        std::fprintf(stderr, "vrax2server: the game data has no track or car table\n");
        return false;
    }
    g_data.maps.assign(g_data.trackCount, nullptr);
    g_data.gears.assign(g_data.trackCount, {});
    return true;
}

// A file of the track's folder.
std::string trackFile(uint32_t trackId, const char* file)
{
    const TrackEntry& entry = g_data.tracks[trackId];
    const char* location = track_LocationName(track_LocationIndex(entry));
    const char* variant = track_VariantName(track_VariantIndex(entry));
    char name[192];
    std::snprintf(name, sizeof name, "Data\\Location\\%s\\%s\\%s", location ? location : "", variant ? variant : "",
                  file);
    return name;
}

// The track's gear table from its recorded lap, as a race load takes it.
void loadGears(uint32_t trackId)
{
    if (!g_data.gears[trackId].empty())
        return;
    const std::string name = trackFile(trackId, "Track.tmd");
    uint32_t size = 0;
    void* text = file_Load(name.c_str(), &size);
    TM_DATA* data = text ? tm_Parse(static_cast<char*>(text), size) : nullptr;
    std::vector<float> gears(TM_GEARS, 0.0f);
    if (data && tm_CalcGearRatios(data, gears.data())) {
        g_data.gears[trackId] = gears;
    } else {
        g_data.gears[trackId] = {0.0f}; // tried
        std::fprintf(stderr,
                     "vrax2server: no gear table in '%s': its cars' speed is bounded by a fixed figure, their pace "
                     "not at all\n",
                     name.c_str());
    }
    mem_Free(data);
    file_Free(text);
}

const WCOL_MAP* trackMap(uint32_t trackId, void*)
{
    if (trackId >= g_data.trackCount)
        return nullptr;
    if (g_data.maps[trackId])
        return g_data.maps[trackId];
    loadGears(trackId);
    const std::string file = trackFile(trackId, "Track.WC");
    const char* name = file.c_str();
    uint32_t size = 0;
    void* data = file_Load(name, &size);
    if (data)
        g_data.maps[trackId] = wcol_MapInit(data, size);
    file_Free(data);
    if (!g_data.maps[trackId])
        std::fprintf(stderr, "vrax2server: no collision map '%s': laps are not counted on this track\n", name);
    return g_data.maps[trackId];
}

// The car's top speed on the track: at its rev limit through its longest
// gear, on the track's gear table (loaded with the track's map, which the
// race set-up asks for first).
double carTopSpeed(uint32_t car, uint32_t track, void*)
{
    if (car >= g_data.carCount || track >= g_data.trackCount || g_data.gears[track].size() != TM_GEARS)
        return 0.0;
    return phy_TopSpeed(&g_data.cars[car], car, g_data.gears[track].data());
}

// The car as a point mass on the track, which its sectors are held to.
bool carPace(uint32_t car, uint32_t track, PaceCar* out, void*)
{
    if (car >= g_data.carCount || track >= g_data.trackCount || g_data.gears[track].size() != TM_GEARS)
        return false;
    return pace_CarOf(&g_data.cars[car], car, g_data.gears[track].data(), out);
}

// The track's start line and grid direction for the way round the race
// goes, from its table entry's block for that track mode.
bool gridStart(uint32_t track, bool reverse, GridStart* out, void*)
{
    if (track >= g_data.trackCount)
        return false;
    return grid_StartOf(g_data.tracks[track].modeBlock[reverse ? 1 : 0], TRACK_MODE_BLOCK_SIZE, out);
}

// ---- status answers ----

struct Served {
    Director* director;
    AprotServer* server;
    std::string name;
};

void basicText(char* buffer, uint32_t size, void*)
{
    std::snprintf(buffer, size, "\\gamename\\%s\\gamever\\%u", QUERY_GAME_NAME, unsigned(APROT_GAME_VERSION));
}

// The track the next race takes: the game master's, or the first.
std::string trackName(const Director* director)
{
    const uint32_t master = director_GameMaster(director);
    const uint32_t id = master ? director->players[master - 1].track : 0;
    if (id >= g_data.trackCount)
        return "";
    const TrackEntry& entry = g_data.tracks[id];
    const char* location = track_LocationName(track_LocationIndex(entry));
    const char* variant = track_VariantName(track_VariantIndex(entry));
    return std::string(location ? location : "") + " " + (variant ? variant : "");
}

// Backslashes would end a value early.
std::string plain(std::string text)
{
    for (char& c : text)
        if (c == '\\')
            c = '/';
    return text;
}

void infoText(char* buffer, uint32_t size, void* user)
{
    const auto* s = static_cast<const Served*>(user);
    std::snprintf(buffer, size, "\\hostname\\%s\\mapname\\%s\\numplayers\\%u\\maxplayers\\%u\\gametype\\race",
                  plain(s->name).c_str(), plain(trackName(s->director)).c_str(), director_PlayerCount(s->director),
                  s->director->settings.maxPlayers);
}

void rulesText(char* buffer, uint32_t size, void* user)
{
    const auto* s = static_cast<const Served*>(user);
    std::snprintf(buffer, size, "\\password\\%d\\racing\\%d", s->server->settings.password[0] ? 1 : 0,
                  s->director->phase == DIRECTOR_LOBBY ? 0 : 1);
}

void playersText(char* buffer, uint32_t size, void* user)
{
    const auto* s = static_cast<const Served*>(user);
    uint32_t used = 0;
    uint32_t index = 0;
    buffer[0] = '\0';
    for (const DirectorPlayer& p : s->director->players) {
        if (!p.client || !p.player)
            continue;
        // ready_N: back from the pages between races and waiting for the
        // start, so a waiting player can be told who the race waits for;
        // a reader that knows no such key passes over it.
        const int w =
            std::snprintf(buffer + used, size - used, "\\player_%u\\%s\\ping_%u\\%u\\frags_%u\\%u\\ready_%u\\%u", index,
                          plain(p.name).c_str(), index, server_ClientPing(s->server, p.client), index, p.points, index,
                          p.ready ? 1u : 0u);
        if (w < 0 || uint32_t(w) >= size - used) {
            buffer[used] = '\0';
            break;
        }
        used += uint32_t(w);
        ++index;
    }
}

void closeData()
{
    for (WCOL_MAP*& map : g_data.maps)
        if (map)
            wcol_MapFree(map);
    mem_Free(g_data.tracks);
    g_data.tracks = nullptr;
    mem_Free(g_data.cars);
    g_data.cars = nullptr;
    main_PakHandler = nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    if (help_Answer(argc, argv, kUsage, {kHelpClockVariables, kHelpSettingsVariables, kHelpStartClockVariables}))
        return 0;
    log_SetOutput(&tool_LogToStderr);
    uint32_t port = 0;
    uint32_t maxPlayers = DIRECTOR_DEFAULT_PLAYERS;
    uint32_t perAddress = SERVER_PER_ADDRESS;
    std::string passwordFile, master, name = "VRAX 2 server";
    if (argc < 2 || !number(argv[1], 1, 65535, &port))
        return usage();
    for (int i = 2; i < argc; ++i) {
        const bool value = i + 1 < argc;
        if (std::strcmp(argv[i], "-maxplayers") == 0 && value &&
            number(argv[i + 1], 2, DIRECTOR_MAX_PLAYERS, &maxPlayers))
            ++i;
        else if (std::strcmp(argv[i], "-peraddress") == 0 && value &&
                 number(argv[i + 1], 1, DIRECTOR_MAX_PLAYERS, &perAddress))
            ++i;
        else if (std::strcmp(argv[i], "-password-file") == 0 && value)
            passwordFile = argv[++i];
        else if (std::strcmp(argv[i], "-master") == 0 && value && std::strlen(argv[i + 1]) < SERVER_TEXT_SIZE)
            master = argv[++i];
        else if (std::strcmp(argv[i], "-name") == 0 && value && std::strlen(argv[i + 1]) < 64)
            name = argv[++i];
        else
            return usage();
    }
    ServerSettings settings = server_DefaultSettings();
    if (!serverProgram_ReadPassword("vrax2server", passwordFile, settings.password))
        return 1;
    if (!openData())
        return 1;
    serverProgram_CatchStop();

    static AprotServer server{};
    static Director director{};
    Served served{&director, &server, name};
    settings.port = port;
    settings.maxClients = maxPlayers;
    settings.perAddress = perAddress;
    settings.gather = SERVER_GATHER;
    std::snprintf(settings.master, sizeof settings.master, "%s", master.c_str());
    settings.callbacks = QueryCallbacks{&basicText, &infoText, &rulesText, &playersText, &served};
    const uint32_t started = server_Start(&server, APROT_GAME_VERSION, &settings);
    std::memset(settings.password, 0, sizeof settings.password);
    if (started != APROT_OK) {
        closeData();
        return 1;
    }
    DirectorSettings rules;
    rules.maxPlayers = maxPlayers;
    rules.trackCount = g_data.trackCount;
    rules.carCount = g_data.carCount;
    rules.trackMap = trackMap;
    rules.carTopSpeed = carTopSpeed;
    rules.carPace = carPace;
    rules.gridStart = gridStart;
    director_Start(&director, &server, rules);
    serverProgram_WakeOnStop(uint16_t(port));
    std::fprintf(stderr, "vrax2server: port %u, at most %u players, %u from one address%s\n", port, maxPlayers,
                 perAddress, server.settings.password[0] ? ", password" : "");
    // Asleep in the socket until a datagram comes or a timer is due.
    while (!g_stop)
        director_Step(&director, timer_ReadClock(), director_Wait(&director));
    director_Stop(&director);
    server_Stop(&server);
    closeData();
    std::fprintf(stderr, "vrax2server: stopped\n");
    return 0;
}
