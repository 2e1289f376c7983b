/*
 * Takes a network game from its command line to its goodbye and supplies the helpers that the wait
 * loops run on. Options land in g_multiLoop first; multi_Init then adds the configured name, rate
 * and prediction to the shared messages, connects with the stored address and password and sends
 * the join. After that the loops use waitFrame for input and the quit bit, poll for incoming
 * messages and flush for outgoing ones. Ending goes through the quit bit in the race state, which
 * the loops notice, while multi_Exit drops the link. The clientUp flag tells flush, poll and the
 * shut-down whether there is a client to touch.
 */
#include "multiplayer/multi_loop.h"

#include "foundation/error_reporter.h"
#include "foundation/strings.h"
#include "multiplayer/end_tells.h"
#include "multiplayer/game_messages.h"
#include "multiplayer/multi_loop_detail.h"
#include "multiplayer/playback.h"
#include "network/client.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "race/hud.h"
#include "race/race_setup.h"
#include "shell/config.h"
#include "shell/config_values.h"
#include "shell/control_table.h"
#include "shell_media/dialog_box.h"
#include "shell_media/input_poll.h"

#include <cstdio>
#include <cstring>
#include <vector>

using namespace multi_loop_detail;

namespace {

enum : uint32_t {
    KEY_ESCAPE = 1,
    KEY_ALT = 56,
    KEY_F4 = 62,
    NUMBER_DIGITS = 9, // a chat command's number has at most this many digits
    COMMAND_WORD = 32,
    ARGUMENT_WORD = 16,
    // Characters without the terminator, so buffers and copy limits built on it add one.
    PLAYER_NAME_MAX = 19,
};

void chatLine(const char* text) { hud_ChatAddLine(text); }

// A word of at most size - 1 characters from text; the text after it.
const char* word(const char* text, char* out, uint32_t size)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    uint32_t n = 0;
    while (*text && *text != ' ' && *text != '\t') {
        // Keeps one place back for the terminator: with size 16 at most 15 characters are stored.
        if (n + 1 < size)
            out[n++] = *text;
        ++text;
    }
    out[n] = 0;
    return text;
}

// A plain decimal number of at most nine digits.
bool number(const char* text, uint32_t* value)
{
    uint32_t v = 0;
    uint32_t n = 0;
    for (; text[n]; ++n) {
        // Nine digits reach 999999999 at most, which fits 32 bits, so the sum below cannot
        // overflow. "12a" or a tenth digit fails with the value left untouched.
        if (text[n] < '0' || text[n] > '9' || n >= NUMBER_DIGITS)
            return false;
        v = v * 10 + uint32_t(text[n] - '0');
    }
    *value = v;
    // Empty text fails too, though the value has by then been set to 0.
    return n > 0;
}

// Both numbers are passed whatever the format; one with a single placeholder just ignores the
// second. The line is cut at 127 characters.
void show(const char* format, uint32_t a, uint32_t b = 0)
{
    char text[128];
    std::snprintf(text, sizeof text, format, a, b);
    chatLine(text);
}

bool readPassword(const char* path)
{
    std::vector<uint8_t> bytes;
    if (files::readFile(path, &bytes) != 0) {
        LOG_ERROR("The password file '", path, "' cannot be read");
        return false;
    }
    uint32_t n = 0;
    // The password ends at the first line break or zero byte, so a file ending in a newline, of
    // either style, gives the same password as one without.
    while (n < bytes.size() && bytes[n] != '\n' && bytes[n] != '\r' && bytes[n] != 0)
        ++n;
    // 15 characters pass and 16 fail, because the terminator needs the last place. Unlike an
    // overlong "-password", which is ignored, this stops the command line.
    if (n >= MULTI_PASSWORD_SIZE) {
        LOG_ERROR("The password in '", path, "' is longer than 15 characters");
        return false;
    }
    std::memcpy(g_multiLoop.password, bytes.data(), n);
    g_multiLoop.password[n] = 0;
    return true;
}

} // namespace

namespace multi_loop_detail {

// Shared with the between-races code, which keeps its deferred messages, wait texts and status
// socket here.
LoopState g_multiLoop;

uint32_t now() { return platform::clock_Milliseconds(); }

bool watchingOffline() { return (race_Setup().State & STATE_NO_BEST_TIMES) != 0; }

// Only sets a bit: nothing stops at once, and the loops end when they next test it, as waitFrame
// does.
void quit() { race_SetStateBits(STATE_QUIT); }

void flush()
{
    if (g_multiLoop.clientUp)
        client_Flush(multi_Client());
}

// Without a client the answer is APROT_CLOSED, so a loop takes the same way out as when the server
// closes the link.
uint32_t poll(const uint8_t** message, uint32_t* length, double wait)
{
    if (!g_multiLoop.clientUp)
        return APROT_CLOSED;
    return client_Poll(multi_Client(), message, length, wait);
}

void reportIllegal(uint32_t type)
{
    // One bit for each type up to 30; 31 and everything above share the last bit, as a shift by 32
    // or more is undefined. Once type 40 is reported, type 200 stays silent until the mask is
    // cleared, which multi_Process does.
    const uint32_t bit = type < 32 ? 1u << type : 1u << 31;
    if (g_multiLoop.illegalReported & bit)
        return;
    g_multiLoop.illegalReported |= bit;
    char text[64];
    std::snprintf(text, sizeof text, "Illegal packet received!, Type: %u", type);
    LOG_WARNING(text);
}

// False means the caller's loop must end. Outside a race this begins no clock frame, and only
// there does Escape ask about leaving.
bool waitFrame(bool inRace)
{
    if (framehooks_Poll(1) == INPUT_UPDATE_WINDOW_GONE) {
        quit();
        return false;
    }
    if (inRace)
        platform::clock_BeginFrame();
    if (hdl_GetFlag0(KEY_ALT) && hdl_GetFlag0(KEY_F4)) {
        quit();
        return false;
    }
    // Escape offers to leave the network game: only a Yes leaves.
    if (!inRace && hdl_GetRawIfWentDown(KEY_ESCAPE) && dlgbox_AskLeaveNetworkGame()) {
        quit();
        return false;
    }
    // Also catches a quit bit set elsewhere since the last frame.
    return !(race_Setup().State & STATE_QUIT);
}

// A result that multi_TellLinkBroken does not take as a break changes nothing and gives false.
// Otherwise linkLost is kept for multi_MenuAfterLostLink.
bool linkBroken(uint32_t result)
{
    if (!multi_TellLinkBroken(result))
        return false;
    g_multiLoop.linkLost = true;
    // The game ends its network mode: started from the lobby, the lobby
    // comes back; else the main menu opens.
    quit();
    return true;
}

} // namespace multi_loop_detail

void multi_Reset()
{
    if (g_multiLoop.clientUp)
        client_Disconnect(multi_Client());
    *multi_Client() = AprotClient{};
    // Must come before the state is replaced below, which would lose the socket's handle while it
    // is still open.
    socket_Close(&g_multiLoop.wait.query);
    // The screen hook is the one field carried over, so it need not be set again after a reset.
    const MultiScreenFn screen = g_multiLoop.screen;
    g_multiLoop = LoopState{};
    g_multiLoop.screen = screen;
    multi_TellsReset(false);
    multi_Messages() = MultiMessages{};
    multi_ClearHistories();
    multi_Playback().misses = 0;
}

uint32_t multi_ParseCommandLine(int argCount, const char* const* argVector)
{
    MultiMessages& m = multi_Messages();
    m.gameMasterId = 0;
    g_multiLoop.address[0] = 0;
    std::memset(g_multiLoop.password, 0, sizeof g_multiLoop.password);
    m.rate = 10;
    m.predict = 2;
    g_multiLoop.byLobby = false;
    multi_TellsByLobby(false);
    if (argCount < 2 || !argVector)
        return 1;
    // "-lobby" has no value and may be the last word, which the key and value loop below never
    // reads as a key; hence a pass of its own.
    for (int i = 0; i < argCount; ++i)
        if (argVector[i] && str_EqualNoCase(argVector[i], "-lobby"))
            g_multiLoop.byLobby = true;
    multi_TellsByLobby(g_multiLoop.byLobby);
    // From the first word: the game hands its arguments without the
    // program's name, so "-address" may come first (as the lobby puts it).
    for (int i = 0; i + 1 < argCount; ++i) {
        const char* key = argVector[i];
        const char* value = argVector[i + 1];
        if (!key || !value)
            continue;
        const size_t length = std::strlen(value);
        if (str_EqualNoCase(key, "-address")) {
            if (length < MULTI_ADDRESS_SIZE) {
                // The extra byte copies the terminator. Network mode is set only together with an
                // address that fitted.
                std::memcpy(g_multiLoop.address, value, length + 1);
                race_SetStateBits(STATE_NETWORK);
            }
        } else if (str_EqualNoCase(key, "-gamemasterid")) {
            uint32_t id = 0;
            if (length < 16 && number(value, &id))
                m.gameMasterId = id;
        } else if (str_EqualNoCase(key, "-password")) {
            if (length < MULTI_PASSWORD_SIZE)
                std::memcpy(g_multiLoop.password, value, length + 1);
        } else if (str_EqualNoCase(key, "-passwordfile")) {
            if (!readPassword(value))
                return 0;
        }
    }
    return 1;
}

const char* multi_Address() { return g_multiLoop.address; }

// Ask before multi_Exit, which clears linkLost.
bool multi_MenuAfterLostLink() { return g_multiLoop.linkLost && !g_multiLoop.byLobby; }

uint32_t multi_Init()
{
    MultiMessages& m = multi_Messages();
    // Other players see this name: never the account's login name unasked,
    // and never none (the server refuses a join without one): a blank name
    // is the default's.
    const char* setting = config_GetString("PlayerName", CONFIG_DEFAULT_PLAYER_NAME);
    const char* name = config_PlayerName(setting);
    // Compares pointers, not texts: a different one means the default took the setting's place.
    if (name != setting)
        LOG_INFO("No player name (\"PlayerName\" is blank): the game joins as ", name);
    msg_CopyName(m.playerName, PLAYER_NAME_MAX + 1, reinterpret_cast<const uint8_t*>(name), uint32_t(std::strlen(name)));
    const uint32_t rate = config_GetDword("MultiRate", 10);
    // A rate outside the allowed set falls back to 10, while the prediction is clamped: 0 becomes
    // 1 and 9 becomes 6.
    m.rate = msg_RateAllowed(rate) ? rate : 10;
    uint32_t predict = config_GetDword("MultiPredict", 2);
    m.predict = predict < 1 ? 1 : predict > 6 ? 6 : predict;

    AprotClient* client = multi_Client();
    *client = AprotClient{};
    if (client_Init(client, MULTI_GAME_VERSION, MULTI_WINDOW) != APROT_OK) {
        LOG_ERROR("Client init failed");
        return 0;
    }
    // Set only once client_Init has succeeded, so flush, poll and multi_Exit leave a client that
    // failed to start alone.
    g_multiLoop.clientUp = true;
    const uint32_t result = client_Connect(client, g_multiLoop.address, g_multiLoop.password, MULTI_CONNECT_TIME_OUT);
    if (result != APROT_OK) {
        // Comes before the disconnect because it reads retryAfter from the client.
        multi_TellConnectFailed(result, g_multiLoop.address, client->retryAfter);
        client_Disconnect(client);
        g_multiLoop.clientUp = false;
        // A game the lobby started goes back to it: the lobby shows why,
        // and its player chooses again there, not in a front end of the
        // game's own.
        if (g_multiLoop.byLobby) {
            LOG_INFO("The network game could not begin: the lobby that started it comes back");
            quit();
        }
        return 0;
    }
    g_multiLoop.connected = true;
    LOG_INFO("Multiplayer system connected to gameserver: ", g_multiLoop.address);
    multi_SendJoin();
    // Sends the join now instead of leaving it for the first frame of a loop.
    flush();
    return 1;
}

void multi_Exit()
{
    MultiMessages& m = multi_Messages();
    char name[PLAYER_NAME_MAX + 1];
    msg_CopyName(name, sizeof name, reinterpret_cast<const uint8_t*>(m.playerName), sizeof m.playerName);
    // An empty name leaves the one already in the race set-up.
    if (name[0])
        std::snprintf(race_PlayerChoices().playerName, RACE_TEXT_SIZE, "%s", name);
    if (g_multiLoop.clientUp)
        client_Disconnect(multi_Client());
    g_multiLoop.clientUp = false;
    g_multiLoop.connected = false;
    g_multiLoop.linkLost = false;
    // The lobby flag outlives the connection and is handed on to the reset tells.
    multi_TellsReset(g_multiLoop.byLobby);
}

void multi_KeepAlive() { client_KeepAlive(multi_Client()); }

uint32_t multi_StartLobby(const char* program)
{
    // "-game": the lobby starts the game again when the player leaves it.
    if (!program || platform::process_Spawn(program, {program, "-game"}) < 0) {
        LOG_ERROR("Failed to start multiplayer lobby interface: ", program ? program : "");
        return 0;
    }
    LOG_INFO("Started the lobby program '", program, "'");
    return 1;
}

// A known command returns 1 even when its value is refused, since the player has had an answer.
// Plain text and unknown commands such as "/foo" return 0 and are left to the caller.
uint32_t multi_ChatCommand(const char* text)
{
    if (!text || text[0] != '/')
        return 0;
    char command[COMMAND_WORD];
    char argument[ARGUMENT_WORD];
    const char* rest = word(text, command, sizeof command);
    word(rest, argument, sizeof argument);
    MultiMessages& m = multi_Messages();
    uint32_t value = 0;
    if (str_EqualNoCase(command, "/predict")) {
        if (!argument[0])
            show("Current predict value: %d (default %d)", m.predict, 2);
        else if (number(argument, &value) && value >= 1 && value <= 6) {
            m.predict = value;
            show("Predict value changed to: %d (default %d)", value, 2);
        } else {
            chatLine("Invalid predict value! Valid range is: 1 - 6");
        }
        return 1;
    }
    if (str_EqualNoCase(command, "/rate")) {
        if (!argument[0]) {
            show("Current rate: %d", m.rate);
        } else if (number(argument, &value) && msg_RateAllowed(value)) {
            // The value must be in the allowed set and within the server's limit: with a limit of
            // 40, "/rate 80" passes the first test, fails here and leaves the rate as it was.
            if (value <= m.serverMaxRate) {
                m.rate = value;
                show("Rate changed to: %d", value);
                // A changed rate is followed by a new join; "/predict" only stores its value and
                // sends nothing.
                multi_SendJoin();
            } else {
                show("Invalid rate! Server maxrate: %d", m.serverMaxRate);
            }
        } else {
            chatLine("Invalid rate! Valid values are: 1, 5, 10, 20, 40, 80, 160");
        }
        return 1;
    }
    return 0;
}

// Null outputs are skipped, and without a client the six counts are zero.
void multi_GetStats(uint32_t counts[6], uint32_t* rate, uint32_t* predict, uint32_t* misses)
{
    AprotStatistics s{};
    if (g_multiLoop.clientUp)
        client_Statistics(multi_Client(), &s);
    if (counts) {
        counts[0] = s.bytesSent;
        counts[1] = s.bytesReceived;
        counts[2] = s.roundTripMs;
        counts[3] = s.missing;
        counts[4] = s.outOfOrder;
        counts[5] = s.duplicates;
    }
    if (rate)
        *rate = multi_Messages().rate;
    if (predict)
        *predict = multi_Messages().predict;
    if (misses)
        *misses = multi_Playback().misses;
    // Cleared on each call, even when misses is null, so a second caller would see only what came
    // after the first.
    multi_Playback().misses = 0;
}
