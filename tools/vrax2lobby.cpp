// vrax2lobby: where a player finds a network game. It lists the game servers
// that answer a LAN browse (and the favourites and addresses it is given)
// with their name, track (by the name the game's menus give it), players
// and ping, takes an address typed by hand, the player's name and the
// server's password, can start a vrax2server of its own for a LAN game, and
// starts vrax2 in network mode on the server chosen; when that game ends the
// lobby comes back.
//
//   vrax2lobby [-browse ADDRESS[:PORT]]... [-seconds S] [-hostport PORT] [-game]
//              [-- GAME OPTIONS...]
//       -browse: ask this address (default: the addresses of the setting
//       "LobbyBrowse", else the LAN's broadcast address; the favourites are
//       asked as well); -seconds: how long a browse waits for answers
//       (default 1); -hostport: the port of a LAN game hosted here (default
//       the setting "LobbyHostPort", else 16600); -game: started by the game
//       as it handed over, so the game
//       comes back when the lobby ends (not when a signal stops it); the
//       options after "--" go to vrax2 as they are.
//
// It runs in the game folder beside vrax2 and vrax2server (scripts/play
// installs it there) and keeps its settings in the game's own: "PlayerName",
// "LobbyAddress" (the last address typed), "LobbyFavourites" and
// "LobbyBrowse" (addresses separated by spaces), "LobbyHostPort"; a blank
// "PlayerName" joins as "Player". A join the server refused, and a game lost
// (its server gone silent, a drop, a broken link), is told atop the dialog
// (and on stderr) with the reason the game writes for the lobby
// (VRAX2_LOBBY_NOTE). Without a display its dialog takes its
// default at once: it joins the first server found (or the address typed
// last), and ends when that game ends. A game that ends by a signal or with a
// status other than 0 is said atop the dialog, with where its log is, and on
// stderr. With VRAX2_MENU_TRACE=FILE (as the game writes its menus' trace)
// each showing of the dialog adds "lobby dialog: " and the text atop it there
// once its first frame is shown.
#include "tool_support.h"
#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "foundation/package_handler.h"
#include "foundation/program_help.h"
#include "network/aprot.h"
#include "network/client.h"
#include "platform_media/dialogs.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/settings.h"
#include "platform/udp.h"
#include "platform_media/window.h"
#include "server_program.h"
#include "shell/config.h"
#include "shell/config_values.h"
#include "shell/file_load.h"
#include "shell/languages.h"
#include "shell/main_package.h"
#include "shell/prefs.h"
#include "shell/track_table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

enum : uint32_t {
    ANSWER_JOIN = 1,
    ANSWER_REFRESH = 2,
    ANSWER_FAVOURITE = 3,
    ANSWER_HOST = 4,
    ANSWER_QUIT = 5,
    FIELD_SIZE = 64,
    DEFAULT_HOST_PORT = 16600,
};

const char kUsage[] = "usage: vrax2lobby [-browse ADDRESS[:PORT]]... [-seconds S] [-hostport PORT] [-game]\n"
                      "                  [-- GAME OPTIONS...]\n";

int usage() { return help_Refuse(kUsage); }

const HelpVariable kLobbyVariables[] = {
    {"VRAX2_MENU_TRACE=FILE", "append \"lobby dialog: \" and the text atop the dialog to FILE at each showing"},
    {"VRAX2_LOBBY_NOTE=FILE", "not read: set for the game it starts, which writes there why it ended"},
};

struct Server {
    std::string address; // a.b.c.d:port
    std::string name, track;
    uint32_t players = 0, slots = 0;
    bool password = false;
    uint32_t pingMs = 0;
};

// The value of a key in a backslash key/value answer; "" when absent.
std::string value(const std::string& answer, const std::string& key)
{
    const std::string marker = "\\" + key + "\\";
    const size_t at = answer.find(marker);
    if (at == std::string::npos)
        return "";
    const size_t from = at + marker.size();
    const size_t end = answer.find('\\', from);
    return answer.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

uint32_t number(const std::string& text)
{
    uint32_t v = 0;
    for (size_t i = 0; i < text.size() && i < 6 && text[i] >= '0' && text[i] <= '9'; ++i)
        v = v * 10 + uint32_t(text[i] - '0');
    return v;
}

std::string utf8(const char16_t* text)
{
    std::string out;
    for (; text && *text; ++text) {
        uint32_t c = *text;
        if (c >= 0xD800 && c < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[1] - 0xDC00);
            ++text;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | c >> 12);
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | c >> 18);
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::map<std::string, std::string> gameTrackNamesHere()
{
    std::map<std::string, std::string> names;
    UGP007_PakFileHandler package;
    if (package.Init("Data\\Main.dta", 0, 1, 4096) != FILE_OK)
        return names;
    UGP007_FileHandler* const before = main_PakHandler;
    main_PakHandler = &package;
    uint32_t size = 0, count = 0;
    void* image = file_Load("Data\\Location\\Tracks.Bin", &size);
    TrackEntry* tracks = image ? track_ReadTable(image, size, &count) : nullptr;
    file_Free(image);
    if (tracks && main_LanguageScan()) {
        const int32_t chosen = config_IsOpen() ? config_GetChoice("Language", language_Names(), 0) : 0;
        void* texts = nullptr;
        uint32_t textsSize = 0;
        if (main_LanguageSelect(chosen < 0 ? 0 : chosen) && main_LanguageLoadTexts(&texts, &textsSize)) {
            prefs_SetLanguageTexts(texts, textsSize);
            for (uint32_t i = 0; i < count && i < LANGUAGE_NAMED_TRACKS; ++i) {
                const char* location = track_LocationName(track_LocationIndex(tracks[i]));
                const char* variant = track_VariantName(track_VariantIndex(tracks[i]));
                const std::string name = utf8(prefs_Text(LANGUAGE_TRACK_NAME_TEXT + i));
                if (location && variant && !name.empty())
                    names.emplace(std::string(location) + " " + variant, name);
            }
        }
        main_LanguageFreeTexts(&texts);
        main_LanguageClose();
    }
    if (tracks)
        mem_Free(tracks);
    main_PakHandler = before;
    return names;
}

// The game's own names of its tracks, as its menus show them in the chosen
// language ("Oval"), by the names of the tracks' folders that a server
// gives ("Ashvale Short"). Empty where the folder holds no game data or no
// language: the server's names are shown then.
std::map<std::string, std::string> gameTrackNames()
{
    std::map<std::string, std::string> names;
    // The game folder is the lobby's own, wherever it was started from.
    std::error_code error;
    const std::filesystem::path started = std::filesystem::current_path(error);
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
        std::filesystem::current_path(self.parent_path(), error);
    names = gameTrackNamesHere();
    if (!started.empty())
        std::filesystem::current_path(started, error);
    return names;
}

struct Browse {
    std::vector<Server>* servers;
};

uint32_t onAnswer(const char* from, const char* answer, uint32_t length, double seconds, void* user)
{
    auto* servers = static_cast<Browse*>(user)->servers;
    const std::string text(answer, length);
    Server* s = nullptr;
    for (Server& known : *servers)
        if (known.address == from)
            s = &known;
    if (!s) {
        servers->push_back(Server{});
        s = &servers->back();
        s->address = from;
        s->pingMs = uint32_t(seconds * 1000.0 + 0.5);
    }
    // An answer may come in several packets, each with some of the keys.
    if (!value(text, "hostname").empty())
        s->name = value(text, "hostname");
    if (!value(text, "mapname").empty())
        s->track = value(text, "mapname");
    if (!value(text, "numplayers").empty())
        s->players = number(value(text, "numplayers"));
    if (!value(text, "maxplayers").empty())
        s->slots = number(value(text, "maxplayers"));
    if (!value(text, "password").empty())
        s->password = value(text, "password") == "1";
    return 1;
}

std::vector<Server> browseAll(const std::vector<std::string>& addresses, double seconds)
{
    std::vector<Server> servers;
    Browse browse{&servers};
    for (const std::string& address : addresses)
        client_Browse(address.c_str(), &onAnswer, seconds, &browse);
    return servers;
}

std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

struct Lobby {
    std::vector<std::string> browseAddresses;
    double seconds = 1.0;
    std::vector<std::string> gameOptions;
    char address[FIELD_SIZE] = {};
    char name[FIELD_SIZE] = {};
    char password[APROT_PASSWORD_SIZE] = {};
    std::vector<std::string> favourites;
    std::vector<Server> servers;
    int64_t hosted = -1; // our own vrax2server
    uint32_t hostPort = DEFAULT_HOST_PORT;
    bool hostPortGiven = false; // "-hostport", which the setting does not override
    // Why the last "Host a LAN game" hosted nothing, or how the last game
    // ended when it ended abnormally; shown atop the dialog.
    std::string notice;
    std::string gameLog;        // the game's log file, from its "FileLog" setting
    bool gameComesBack = false; // "-game"
    std::map<std::string, std::string> trackNames; // gameTrackNames
};

void loadSettings(Lobby& lobby)
{
    if (!config_Open())
        return;
    std::snprintf(lobby.name, sizeof lobby.name, "%s", config_GetString("PlayerName", "Player"));
    std::snprintf(lobby.address, sizeof lobby.address, "%s", config_GetString("LobbyAddress", ""));
    lobby.favourites = words(config_GetString("LobbyFavourites", ""));
    // Addresses given on the command line stand in for the setting's.
    if (lobby.browseAddresses.empty())
        lobby.browseAddresses = words(config_GetString("LobbyBrowse", ""));
    if (!lobby.hostPortGiven) {
        const uint32_t port = config_GetDword("LobbyHostPort", DEFAULT_HOST_PORT);
        if (port >= 1 && port <= 65535)
            lobby.hostPort = port;
    }
    // The game writes its log in its folder, which is the lobby's.
    const std::string log = config_GetString("FileLog", "VRAX2000.LOG");
    lobby.gameLog = !log.empty() && log[0] == '/' ? log : platform::process_ProgramFolder() + log;
}

void saveSettings(const Lobby& lobby)
{
    if (!config_IsOpen())
        return;
    std::string favourites;
    for (const std::string& f : lobby.favourites)
        favourites += (favourites.empty() ? "" : " ") + f;
    config_BeginChanges();
    config_SetString("PlayerName", lobby.name);
    config_SetString("LobbyAddress", lobby.address);
    config_SetString("LobbyFavourites", favourites.c_str());
    config_EndChanges();
}

void refresh(Lobby& lobby)
{
    std::vector<std::string> addresses = lobby.browseAddresses;
    if (addresses.empty())
        addresses.push_back("255.255.255.255");
    addresses.insert(addresses.end(), lobby.favourites.begin(), lobby.favourites.end());
    lobby.servers = browseAll(addresses, lobby.seconds);
    for (Server& s : lobby.servers) {
        const auto known = lobby.trackNames.find(s.track);
        if (known != lobby.trackNames.end())
            s.track = known->second;
    }
    for (const Server& s : lobby.servers)
        std::printf("server %s \"%s\" track \"%s\" %u/%u ping %u ms%s\n", s.address.c_str(), s.name.c_str(),
                    s.track.c_str(), s.players, s.slots, s.pingMs, s.password ? " password" : "");
    std::fflush(stdout);
}

// Why the game just ended, a join refused or a game lost (its server gone
// silent, a drop, a broken link), as the game wrote it to the note file
// (VRAX2_LOBBY_NOTE): said on stderr, and atop the dialog when it shows
// again; the file is gone afterwards.
void takeGameNote(Lobby& lobby, const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (path.empty() || files::readFile(path.c_str(), &bytes) != files::ERR_NONE)
        return;
    files::removeFile(path.c_str());
    const std::string note(bytes.begin(), bytes.end());
    if (note.empty())
        return;
    lobby.notice = note;
    std::fprintf(stderr, "vrax2lobby: %s\n", note.c_str());
}

// A game that ended by a signal or with a status other than 0 ended
// abnormally: said atop the dialog and on stderr, with where to look.
void tellGameEnd(Lobby& lobby, int code, int signal)
{
    if (code == 0 && signal == 0)
        return;
    const std::string how = signal ? "signal " + std::to_string(signal) + ", " + platform::process_SignalName(signal)
                                   : "status " + std::to_string(code);
    const std::string said = "The game ended abnormally (" + how + ").";
    const std::string where = "What it did last is in its log: " + lobby.gameLog;
    // Two lines atop the dialog: a log's path on the first would run off it.
    lobby.notice = said + "\n" + where;
    std::fprintf(stderr, "vrax2lobby: %s %s\n", said.c_str(), where.c_str());
}

// Runs vrax2 on the server until it ends: its exit code, -1 when it did not
// start (or a signal ended it: said atop the dialog). The password goes in a
// file of the settings folder that only the player can read, gone again when
// the game ends; so does the game's note of a refusal (takeGameNote).
int play(Lobby& lobby, const std::string& address)
{
    // "-lobby": a lost server ends the game, so the lobby comes back.
    std::vector<std::string> args = {"vrax2", "-address", address, "-lobby"};
    std::string passwordFile;
    if (lobby.password[0]) {
        const char* home = std::getenv("XDG_CONFIG_HOME");
        const std::string folder = home && *home ? std::string(home) : std::string(std::getenv("HOME")) + "/.config";
        passwordFile = folder + "/vrax2/lobby-password.txt";
        if (files::writeFileAtomic(passwordFile.c_str(), lobby.password, std::strlen(lobby.password)) !=
            files::ERR_NONE) {
            std::fprintf(stderr, "vrax2lobby: cannot write %s\n", passwordFile.c_str());
            return -1;
        }
        args.push_back("-passwordfile");
        args.push_back(passwordFile);
    }
    args.insert(args.end(), lobby.gameOptions.begin(), lobby.gameOptions.end());
    std::printf("joining %s as %s\n", address.c_str(), lobby.name);
    std::fflush(stdout);
    const std::string settings = platform::settings_FilePath();
    const std::string note =
        settings.empty() ? "" : std::filesystem::path(settings).replace_filename("lobby-note.txt").string();
    lobby.notice.clear();
    if (!note.empty()) {
        files::removeFile(note.c_str());
        setenv("VRAX2_LOBBY_NOTE", note.c_str(), 1);
    }
    const int64_t game = platform::process_Spawn("vrax2", args);
    unsetenv("VRAX2_LOBBY_NOTE");
    int code = -1, signal = 0;
    if (game < 0) {
        std::fprintf(stderr, "vrax2lobby: vrax2 did not start (it belongs beside vrax2lobby)\n");
    } else {
        while (!platform::process_Wait(game, 200, &code, &signal))
            if (g_stop)
                platform::process_Stop(game);
    }
    if (!passwordFile.empty())
        files::removeFile(passwordFile.c_str());
    std::printf("game ended (%d)\n", code);
    std::fflush(stdout);
    // A game the lobby stopped itself ends as it was asked to; a refusal's
    // reason, when the game wrote one, says more than its status.
    if (game >= 0 && !g_stop)
        tellGameEnd(lobby, code, signal);
    takeGameNote(lobby, note);
    return code;
}

// The server to join: an address typed in this showing, else the row
// chosen, else the address typed before, else the first found; "" for none.
// A remembered address never wins over the row the player picked.
std::string chosen(const Lobby& lobby, int32_t row, bool typed)
{
    if (typed && lobby.address[0])
        return lobby.address;
    if (row >= 0 && size_t(row) < lobby.servers.size())
        return lobby.servers[size_t(row)].address;
    if (lobby.address[0])
        return lobby.address;
    return lobby.servers.empty() ? "" : lobby.servers[0].address;
}

// The lobby's window and the dialog that fills it, less a margin.
constexpr int32_t kLobbyWidth = 800, kLobbyHeight = 480, kLobbyDialogMargin = 20;
struct LobbyWindow {
    int32_t width = kLobbyWidth, height = kLobbyHeight;
};
LobbyWindow g_lobbyWindow;

// The dialog showing now: its first line, and its frames so far.
struct LobbyShowing {
    std::string firstLine;
    uint32_t frames = 0;
};
LobbyShowing g_lobbyShowing;

void traceLine(const std::string& line)
{
    const char* file = std::getenv("VRAX2_MENU_TRACE");
    std::FILE* f = file && *file ? std::fopen(file, "a") : nullptr;
    if (!f)
        return;
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
}

// Before each frame of the dialog: a stop asked for by a signal ends it, and
// at the second the first is on the screen, which the trace says.
void dialogFrame()
{
    if (g_stop)
        platform::dialog_EndModal(ANSWER_QUIT);
    if (++g_lobbyShowing.frames == 2)
        traceLine("lobby dialog: " + g_lobbyShowing.firstLine);
}

// One showing of the lobby's dialog: its answer, and whether nobody saw it.
uint32_t ask(Lobby& lobby, int32_t* row, bool* unseen)
{
    std::vector<std::string> rows;
    for (const Server& s : lobby.servers) {
        char line[192];
        std::snprintf(line, sizeof line, "%s | %s | %u/%u | %u ms%s | %s", s.name.c_str(), s.track.c_str(),
                      s.players, s.slots, s.pingMs, s.password ? " | password" : "", s.address.c_str());
        rows.emplace_back(line);
    }
    std::vector<const char*> items;
    for (const std::string& r : rows)
        items.push_back(r.c_str());
    using namespace platform;
    DialogItem dialog[10] = {};
    dialog[0].kind = DIALOG_TEXT;
    dialog[0].label = !lobby.notice.empty() ? lobby.notice.c_str()
                      : rows.empty()        ? "No game server answered."
                                            : "Game servers (name, track, players, ping):";
    dialog[1].kind = DIALOG_LIST_BOX;
    dialog[1].label = "Servers";
    dialog[1].value = row;
    dialog[1].items = items.data();
    dialog[1].itemCount = int32_t(items.size());
    const struct {
        const char* label;
        char* text;
        uint32_t size;
    } fields[3] = {{"Address (typed)", lobby.address, sizeof lobby.address},
                   {"Player name", lobby.name, sizeof lobby.name},
                   {"Password", lobby.password, sizeof lobby.password}};
    for (uint32_t i = 0; i < 3; ++i) {
        dialog[2 + i].kind = DIALOG_TEXT_FIELD;
        dialog[2 + i].label = fields[i].label;
        dialog[2 + i].text = fields[i].text;
        dialog[2 + i].textSize = fields[i].size;
    }
    const char* labels[5] = {"Join", "Refresh", "Add to favourites", "Host a LAN game", "Quit"};
    for (uint32_t i = 0; i < 5; ++i) {
        dialog[5 + i].kind = DIALOG_BUTTON | (i ? uint32_t(DIALOG_SAME_LINE) : 0u);
        dialog[5 + i].label = labels[i];
        dialog[5 + i].result = ANSWER_JOIN + i;
    }
    DialogSpec spec{};
    spec.title = "VRAX 2 network game";
    // The whole window, so that every button and the list's rows show.
    spec.width = g_lobbyWindow.width - kLobbyDialogMargin;
    spec.height = g_lobbyWindow.height - kLobbyDialogMargin;
    spec.items = dialog;
    spec.itemCount = 10;
    spec.defaultResult = ANSWER_JOIN;
    spec.cancelResult = ANSWER_QUIT;
    spec.rightMargin = -1;
    spec.topMargin = -1;
    uint32_t answer = ANSWER_JOIN;
    g_lobbyShowing = {dialog[0].label, 0};
    const uint32_t shown = dialog_RunModal(&spec, &answer);
    *unseen = shown != DIALOG_ANSWERED;
    return shown ? answer : uint32_t(ANSWER_JOIN);
}

// Hosting failed: said on stderr and atop the dialog; nothing to join.
std::string hostFailed(Lobby& lobby, const std::string& why)
{
    lobby.notice = "Cannot host a LAN game: " + why;
    std::fprintf(stderr, "vrax2lobby: %s\n", lobby.notice.c_str());
    return "";
}

// Starts a vrax2server of our own on the LAN port: its address to join once
// it answers there, or "" (and the lobby's notice says why) when the port
// is another program's or the server ended. A server that could not have
// the port would leave the player joining whoever holds it.
std::string host(Lobby& lobby)
{
    const std::string port = std::to_string(lobby.hostPort);
    const std::string address = "127.0.0.1:" + port;
    lobby.notice.clear();
    if (lobby.hosted >= 0 && !platform::process_Wait(lobby.hosted, 0, nullptr))
        return address;
    lobby.hosted = -1;
    const int probe = platform::udp_Create();
    const bool free = probe >= 0 && platform::udp_Bind(probe, 0, uint16_t(lobby.hostPort));
    if (probe >= 0)
        platform::udp_Close(probe);
    if (!free)
        return hostFailed(lobby, "port " + port + " is in use by another program (choose another with -hostport)");
    lobby.hosted = platform::process_Spawn("vrax2server", {"vrax2server", port});
    if (lobby.hosted < 0)
        return hostFailed(lobby, "vrax2server did not start (it belongs beside vrax2lobby)");
    // Until it answers on its port, or ends (its reason on its stderr).
    for (uint32_t tries = 0; tries < 60; ++tries) {
        int code = 0;
        if (platform::process_Wait(lobby.hosted, 100, &code)) {
            lobby.hosted = -1;
            return hostFailed(lobby, "the server on port " + port + " ended at once (status " +
                                         std::to_string(code) + "): no game data beside it, or the port was taken");
        }
        if (!browseAll({address}, 0.1).empty())
            return address;
    }
    return hostFailed(lobby, "the server on port " + port + " does not answer");
}

// The game that handed over to the lobby, back on its main menu.
void startGameAgain(const Lobby& lobby)
{
    std::vector<std::string> args = {"vrax2"};
    args.insert(args.end(), lobby.gameOptions.begin(), lobby.gameOptions.end());
    if (platform::process_Spawn("vrax2", args) < 0)
        std::fprintf(stderr, "vrax2lobby: vrax2 did not start (it belongs beside vrax2lobby)\n");
    else
        std::printf("game started again\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (help_Answer(argc, argv, kUsage,
                    {kLobbyVariables, kHelpClockVariables, kHelpSettingsVariables, kHelpStartClockVariables,
                     kHelpMediaVariables}))
        return 0;
    log_SetOutput(&tool_LogToStderr);
    Lobby lobby;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            lobby.gameOptions.assign(argv + i + 1, argv + argc);
            break;
        }
        if (arg == "-browse" && i + 1 < argc) {
            lobby.browseAddresses.push_back(argv[++i]);
        } else if (arg == "-hostport" && i + 1 < argc) {
            char* end = nullptr;
            const long port = std::strtol(argv[++i], &end, 10);
            if (*end || port < 1 || port > 65535)
                return usage();
            lobby.hostPort = uint32_t(port);
            lobby.hostPortGiven = true;
        } else if (arg == "-game") {
            lobby.gameComesBack = true;
        } else if (arg == "-seconds" && i + 1 < argc) {
            char* end = nullptr;
            lobby.seconds = std::strtod(argv[++i], &end);
            if (*end || !(lobby.seconds > 0.0) || lobby.seconds > 60.0)
                return usage();
        } else {
            return usage();
        }
    }
    serverProgram_CatchStop();
    loadSettings(lobby);
    lobby.trackNames = gameTrackNames();
    // A window for the dialog; without a display the dialog answers itself.
    // A display that cannot be opened is said, since the dialog's own
    // answers would look like a player's choice.
    // As large as its dialog wants, or the desktop where that is smaller
    // (at 640x480 an 800-wide window opened with its left 80 pixels, and
    // the close box, off the screen); centred on it.
    int32_t width = kLobbyWidth, height = kLobbyHeight;
    const bool initialised = platform::window_Init();
    if (int32_t desktopWidth = 0, desktopHeight = 0;
        initialised && platform::window_GetDesktopSize(&desktopWidth, &desktopHeight)) {
        width = std::clamp(desktopWidth, 1, kLobbyWidth);
        height = std::clamp(desktopHeight, 1, kLobbyHeight);
    }
    const bool windowed = initialised && platform::window_Create("VRAX 2 network game", width, height);
    g_lobbyWindow = {width, height};
    if (!windowed)
        std::fprintf(stderr, "vrax2lobby: no display to show the dialog on: it takes its own default\n");
    // The window is made hidden: shown here, where someone can see it.
    if (windowed && !platform::window_IsHeadless())
        platform::window_Show();
    platform::dialog_SetFrameHook(&dialogFrame);
    int exitCode = 0;
    int32_t row = -1;
    refresh(lobby);
    while (!g_stop) {
        bool unseen = false;
        const std::string before = lobby.address;
        const uint32_t answer = ask(lobby, &row, &unseen);
        const bool typed = before != lobby.address;
        if (answer == ANSWER_QUIT || g_stop)
            break;
        if (answer == ANSWER_REFRESH) {
            refresh(lobby);
            continue;
        }
        if (answer == ANSWER_FAVOURITE) {
            const std::string address = chosen(lobby, row, typed);
            if (!address.empty())
                lobby.favourites.push_back(address);
            saveSettings(lobby);
            continue;
        }
        const std::string address = answer == ANSWER_HOST ? host(lobby) : chosen(lobby, row, typed);
        if (address.empty()) {
            std::fprintf(stderr, "vrax2lobby: no game server to join\n");
            exitCode = 1;
            if (unseen)
                break;
            continue;
        }
        // A blank name (the field left empty) would join as nobody, whom the
        // server refuses.
        if (config_PlayerName(lobby.name) != lobby.name)
            std::snprintf(lobby.name, sizeof lobby.name, "%s", config_PlayerName(lobby.name));
        saveSettings(lobby);
        const int code = play(lobby, address);
        // Nobody to choose again: the lobby ends with the game.
        if (unseen) {
            exitCode = code == 0 ? 0 : 1;
            break;
        }
        refresh(lobby);
    }
    if (lobby.hosted >= 0) {
        platform::process_Stop(lobby.hosted);
        platform::process_Wait(lobby.hosted, 10000, nullptr);
    }
    std::memset(lobby.password, 0, sizeof lobby.password);
    platform::dialog_SetFrameHook(nullptr);
    platform::window_Destroy();
    platform::window_Quit();
    config_Close();
    if (lobby.gameComesBack && !g_stop)
        startGameAgain(lobby);
    return exitCode;
}
