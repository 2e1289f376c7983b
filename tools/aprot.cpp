// aprot: a small game server, a test client and a LAN browser speaking the
// game's network protocol, for trying the multiplayer code by hand and for
// tests that drive it as separate processes.
//
//   aprot serve --port N [--bind ADDR] [--max N] [--per-address N] [--window N]
//               [--master HOST[:PORT]] [--name TEXT] [--map TEXT]
//               [--password-file FILE] [--seconds S]
//       admits clients (at most --per-address from one address, default 4)
//       and returns each message to its sender; answers status queries on
//       the same port
//   aprot connect HOST[:PORT] [--password-file FILE] [--seconds S]
//       stays connected, sending a little every 50 ms, and prints its
//       traffic figures once a second
//   aprot browse ADDRESS[:PORT] [--seconds S]
//       prints every status answer
//
// A password is read from the first line of a file, so that it never shows
// on a command line; it is never printed or logged.
#include "tool_support.h"
#include "foundation/error_reporter.h"
#include "foundation/program_help.h"
#include "foundation/timers.h"
#include "network/client.h"
#include "server/server.h"
#include "server_program.h"
#include "platform/files.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs one of three commands on options that stay text until the command that uses them converts
// and checks them. The serve command loops over poll, echo and flush, while its query callbacks
// build their answers from the live server through a shared Served. The connect command sends on
// two timers and counts what comes back, relying on serve to return each message with its flags.
// Both loops end on g_stop or a time limit. Bad arguments lead to the usage text before any
// networking starts, and a failed network call's result becomes the exit code.
const char kUsage[] = "usage: aprot serve --port N [--bind ADDR] [--max N] [--per-address N] [--window N]\n"
                      "                   [--master HOST[:PORT]] [--name TEXT] [--map TEXT] [--password-file FILE]\n"
                      "                   [--seconds S]\n"
                      "       aprot connect HOST[:PORT] [--password-file FILE] [--seconds S]\n"
                      "       aprot browse ADDRESS[:PORT] [--seconds S]\n";

int usage() { return help_Refuse(kUsage); }

struct Options {
    // Arguments without a leading "--", in order. The command word itself is not among them.
    std::vector<std::string> positional;
    // An empty string means the option was not given, so serve keeps the value from
    // server_DefaultSettings for an absent --max, --per-address or --window.
    std::string port, bind, max, perAddress, window, master, name = "VRAX 2 server", map = "Ring", passwordFile, seconds;
};

// Options with a value each; false on an unknown or incomplete one.
bool parse(int argc, char** argv, Options* o)
{
    struct Known {
        const char* name;
        std::string* value;
    };
    const Known known[] = {
        {"--port", &o->port},      {"--bind", &o->bind}, {"--max", &o->max}, {"--per-address", &o->perAddress},
        {"--window", &o->window},
        {"--master", &o->master},  {"--name", &o->name}, {"--map", &o->map}, {"--password-file", &o->passwordFile},
        {"--seconds", &o->seconds}};
    // Starts at 2 because argv[1] is the command.
    for (int i = 2; i < argc; ++i) {
        if (std::strncmp(argv[i], "--", 2) != 0) {
            o->positional.emplace_back(argv[i]);
            continue;
        }
        const Known* match = nullptr;
        for (const Known& k : known)
            if (std::strcmp(argv[i], k.name) == 0)
                match = &k;
        // The next argument is taken as the value whatever it looks like: "--name --map" names the
        // server "--map". A repeated option overwrites the earlier value.
        if (!match || i + 1 >= argc)
            return false;
        *match->value = argv[++i];
    }
    return true;
}

// Accepts a decimal number within min and max, and writes *value only on success. Empty text needs
// its own test, since strtol then stops on the terminator just as after a full parse. "80x" fails
// because parsing stops at the x.
bool number(const std::string& text, long min, long max, long* value)
{
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || v < min || v > max)
        return false;
    *value = v;
    return true;
}

// Empty text succeeds and leaves *value alone, so the caller's initial value is the default: 0, no
// limit, in serve and connect, 2 seconds in browse. Written as !(v >= 0), the test refuses NaN as
// well as negatives, and the upper bound refuses infinity.
bool seconds(const std::string& text, double* value)
{
    if (text.empty())
        return true;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (*end || !(v >= 0) || v > 1e7)
        return false;
    *value = v;
    return true;
}

// The array parameter is really a pointer, so the caller must provide all APROT_PASSWORD_SIZE
// bytes.
bool readPassword(const std::string& path, char out[APROT_PASSWORD_SIZE])
{
    return serverProgram_ReadPassword("aprot", path, out);
}

double realSeconds() { return timer_ReadClock(); }

// ---- serve ----

struct Served {
    // Borrowed; the unique_ptr in serve owns it.
    AprotServer* server;
    std::string name;
    std::string map;
};

// The four query callbacks share one signature and write backslash-separated key and value pairs,
// cut to size by snprintf. This one is constant and ignores its user pointer.
void basicText(char* buffer, uint32_t size, void*)
{
    std::snprintf(buffer, size, "\\gamename\\%s\\gamever\\%u", QUERY_GAME_NAME, unsigned(APROT_GAME_VERSION));
}

uint32_t playerCount(const AprotServer* server)
{
    uint32_t count = 0;
    // Client numbers run from 1 to maxClients inclusive; serve treats 0 as no client.
    for (uint32_t n = 1; n <= server->settings.maxClients; ++n)
        count += server_IsConnected(server, n);
    return count;
}

// The players are counted anew for each answer, so the figure needs no upkeep when clients come
// and go.
void infoText(char* buffer, uint32_t size, void* user)
{
    auto* s = static_cast<Served*>(user);
    std::snprintf(buffer, size, "\\hostname\\%s\\mapname\\%s\\numplayers\\%u\\maxplayers\\%u\\gametype\\race",
                  s->name.c_str(), s->map.c_str(), playerCount(s->server), s->server->settings.maxClients);
}

void rulesText(char* buffer, uint32_t size, void* user)
{
    auto* s = static_cast<Served*>(user);
    // Tells only whether a password is set, as 1 or 0, never the text.
    std::snprintf(buffer, size, "\\password\\%d", s->server->settings.password[0] ? 1 : 0);
}

// Lists the connected clients as whole entries. The index numbers the entries without gaps while n
// is the client number: with clients 2 and 5 connected, player_0 is Client 2 and player_1 is
// Client 5.
void playersText(char* buffer, uint32_t size, void* user)
{
    auto* s = static_cast<Served*>(user);
    uint32_t used = 0;
    // Leaves a valid empty text when nobody is connected.
    buffer[0] = '\0';
    uint32_t index = 0;
    for (uint32_t n = 1; n <= s->server->settings.maxClients && used < size; ++n) {
        if (!server_IsConnected(s->server, n))
            continue;
        uint32_t ping = server_ClientPing(s->server, n);
        int w = std::snprintf(buffer + used, size - used, "\\player_%u\\Client %u\\ping_%u\\%u", index, n, index, ping);
        // snprintf returns the length it wanted, without the terminator. With 10 bytes left, an
        // entry of 10 characters doesn't fit, so the text is cut back to the end of the last whole
        // entry.
        if (w < 0 || uint32_t(w) >= size - used) {
            buffer[used] = '\0';
            break;
        }
        used += uint32_t(w);
        ++index;
    }
}

int serve(const Options& o)
{
    ServerSettings settings = server_DefaultSettings();
    long value = 0;
    // An empty text fails here, which makes --port mandatory.
    if (!number(o.port, 1, 65535, &value))
        return usage();
    settings.port = uint32_t(value);
    if (!o.max.empty()) {
        if (!number(o.max, 1, SERVER_MAX_CLIENTS, &value))
            return usage();
        settings.maxClients = uint32_t(value);
    }
    if (!o.perAddress.empty()) {
        if (!number(o.perAddress, 1, SERVER_MAX_CLIENTS, &value))
            return usage();
        settings.perAddress = uint32_t(value);
    }
    if (!o.window.empty()) {
        if (!number(o.window, 1, CHANNEL_MAX_WINDOW, &value))
            return usage();
        settings.windowSize = uint32_t(value);
    }
    double limit = 0;
    // Texts that would not fit with their terminator are refused here, so the copies below never
    // cut an address short.
    if (!seconds(o.seconds, &limit) || o.bind.size() >= SERVER_TEXT_SIZE || o.master.size() >= SERVER_TEXT_SIZE ||
        !o.positional.empty())
        return usage();
    std::snprintf(settings.localAddress, sizeof settings.localAddress, "%s", o.bind.c_str());
    std::snprintf(settings.master, sizeof settings.master, "%s", o.master.c_str());
    if (!readPassword(o.passwordFile, settings.password))
        return 1;

    auto server = std::make_unique<AprotServer>();
    // The callbacks receive the address of this local, so it has to stay in place while the server
    // can answer queries, that is until server_Stop.
    Served served{server.get(), o.name, o.map};
    settings.callbacks = QueryCallbacks{&basicText, &infoText, &rulesText, &playersText, &served};
    uint32_t result = server_Start(server.get(), APROT_GAME_VERSION, &settings);
    std::memset(settings.password, 0, sizeof settings.password);
    if (result != APROT_OK) {
        std::fprintf(stderr, "aprot: the server did not start: %s (%u)\n", aprot_ResultText(result), result);
        return int(result);
    }
    std::printf("serving on port %u, up to %u clients\n", settings.port, settings.maxClients);
    // Output to a pipe is normally held back in a buffer; flushing lets a process that drives this
    // one see the line at once.
    std::fflush(stdout);
    double start = realSeconds();
    // A limit of 0 means running until g_stop is set.
    while (!g_stop && (limit == 0 || realSeconds() - start < limit)) {
        for (;;) {
            // Reset on each pass, so a nonzero client after the poll was set by it. That separates
            // a client's departure from a result that concerns no client.
            uint32_t client = 0, length = 0, flags = 0;
            const uint8_t* message = nullptr;
            result = server_Poll(server.get(), &client, &message, &length, 0.05, &flags);
            if (result == APROT_NOTHING)
                break;
            if (result == APROT_OK) {
                // Passing the flags back returns a reliable message reliably, which the reliable
                // count in connect depends on. The echo is made before the next poll, while
                // message still refers to this one.
                server_Send(server.get(), client, message, length, flags);
                continue;
            }
            if (result == SERVER_JOINED) {
                char dotted[SOCKET_TEXT_SIZE];
                uint16_t port = 0;
                server_ClientAddress(server.get(), client, dotted, &port);
                std::printf("client %u joined from %s:%u\n", client, dotted, unsigned(port));
            } else if (client) {
                std::printf("client %u left: %s (%u)\n", client, aprot_ResultText(result), result);
            } else {
                std::printf("poll: %s (%u)\n", aprot_ResultText(result), result);
            }
            std::fflush(stdout);
        }
        // Reached when the poll has nothing more, so the replies to a whole batch share one flush.
        server_Flush(server.get());
    }
    server_Stop(server.get());
    std::printf("stopped\n");
    return 0;
}

// ---- connect ----

int connect(const Options& o)
{
    double limit = 0;
    // The port belongs to the HOST[:PORT] argument, so --port is refused instead of being ignored.
    if (o.positional.size() != 1 || !seconds(o.seconds, &limit) || !o.port.empty())
        return usage();
    char password[APROT_PASSWORD_SIZE];
    if (!readPassword(o.passwordFile, password))
        return 1;
    auto client = std::make_unique<AprotClient>();
    uint32_t result = client_Init(client.get(), APROT_GAME_VERSION, CHANNEL_CLIENT_WINDOW);
    // Connecting is tried only after a good init, so result holds the first failure and one check
    // below covers both calls.
    if (result == APROT_OK)
        result = client_Connect(client.get(), o.positional[0].c_str(), password, 10.0);
    std::memset(password, 0, sizeof password);
    if (result != APROT_OK) {
        std::printf("connect failed: %s (%u)\n", aprot_ResultText(result), result);
        client_Disconnect(client.get());
        return int(result);
    }
    char dotted[SOCKET_TEXT_SIZE];
    uint16_t port = 0;
    client_ServerAddress(client.get(), dotted, &port);
    std::printf("connected to %s:%u as client %u\n", dotted, unsigned(port), unsigned(client->ownSlot));
    std::fflush(stdout);

    double start = realSeconds();
    // The first tick and beat are due at once; the first report waits until a second of traffic
    // has passed.
    double nextTick = start;
    double nextBeat = start;
    double nextReport = start + 1.0;
    uint32_t ticks = 0, beats = 0, echoes = 0, reliableEchoes = 0;
    int exitCode = 0;
    while (!g_stop && (limit == 0 || realSeconds() - start < limit)) {
        double now = realSeconds();
        if (now >= nextTick) {
            char text[32];
            int n = std::snprintf(text, sizeof text, "tick %u", ticks++);
            client_Send(client.get(), text, uint32_t(n), 0);
            // Advances from the planned time, not from now, so delays don't add up: a tick sent 20
            // ms late still leaves the next one due at its old time. After a longer stall each
            // pass sends one tick until the schedule is caught up.
            nextTick += 0.05;
        }
        if (now >= nextBeat) {
            char text[32];
            int n = std::snprintf(text, sizeof text, "beat %u", beats++);
            // Beats use the reliable channel and ticks don't, so the report can tell the two kinds
            // of echo apart.
            client_Send(client.get(), text, uint32_t(n), CHANNEL_RELIABLE);
            nextBeat += 1.0;
        }
        client_Flush(client.get());
        const uint8_t* message = nullptr;
        uint32_t length = 0, flags = 0;
        result = client_Poll(client.get(), &message, &length, 0.01, &flags);
        while (result == APROT_OK) {
            ++echoes;
            reliableEchoes += (flags & CHANNEL_RELIABLE) != 0;
            // Later polls pass a time of 0, to take what has already arrived without holding up
            // the next tick.
            result = client_Poll(client.get(), &message, &length, 0, &flags);
        }
        // The loop above ends on the first result other than APROT_OK. APROT_NOTHING is the normal
        // case; another value means the connection is over and becomes the exit code.
        if (result != APROT_NOTHING) {
            std::printf("connection ended: %s (%u)\n", aprot_ResultText(result), result);
            exitCode = int(result);
            break;
        }
        // Reads the clock again because polling has taken time since now was set.
        if (realSeconds() >= nextReport) {
            AprotStatistics s{};
            client_Statistics(client.get(), &s);
            std::printf("sent %u B/s, received %u B/s, ping %u ms, missing %u, out of order %u, duplicates %u, "
                        "echoes %u (%u reliable)\n",
                        s.bytesSent, s.bytesReceived, s.roundTripMs, s.missing, s.outOfOrder, s.duplicates, echoes,
                        reliableEchoes);
            std::fflush(stdout);
            nextReport += 1.0;
        }
    }
    // Reached from the time limit, from g_stop and from a broken connection alike; exitCode stays
    // 0 in the first two cases.
    client_Disconnect(client.get());
    return exitCode;
}

// ---- browse ----

uint32_t printAnswer(const char* server, const char* answer, uint32_t, double seconds, void*)
{
    // Here seconds is the parameter, hiding the parsing function of that name; 0.034 prints as 34
    // ms.
    std::printf("%s %.0f ms %s\n", server, seconds * 1000.0, answer);
    std::fflush(stdout);
    return 1;
}

int browse(const Options& o)
{
    // Stays at 2 seconds unless --seconds replaces it.
    double limit = 2.0;
    if (o.positional.size() != 1 || !seconds(o.seconds, &limit) || !o.port.empty())
        return usage();
    uint32_t result = client_Browse(o.positional[0].c_str(), &printAnswer, limit, nullptr);
    if (result != APROT_OK)
        std::printf("browse: %s (%u)\n", aprot_ResultText(result), result);
    return int(result);
}

} // namespace

int main(int argc, char** argv)
{
    // Help is answered before the arguments are checked, so it needs no valid command.
    if (help_Answer(argc, argv, kUsage, {kHelpClockVariables, kHelpSettingsVariables, kHelpStartClockVariables}))
        return 0;
    log_SetOutput(&tool_LogToStderr);
    if (argc < 2)
        return usage();
    Options options;
    // Options are parsed before the command is looked at, so an unknown one is refused whatever
    // the command.
    if (!parse(argc, argv, &options))
        return usage();
    // Installed before a command starts, since the loops in serve and connect watch g_stop.
    serverProgram_CatchStop();
    std::string command = argv[1];
    if (command == "serve")
        return serve(options);
    if (command == "connect")
        return connect(options);
    if (command == "browse")
        return browse(options);
    return usage();
}
