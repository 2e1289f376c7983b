#include "multiplayer/multi_loop.h"

#include "foundation/error_reporter.h"
#include "foundation/strings.h"
#include "network/client.h"
#include "network/link.h"
#include "network/socket.h"
#include "multiplayer/end_tells.h"
#include "multiplayer/game_messages.h"
#include "multiplayer/playback.h"
#include "multiplayer/wait_words.h"
#include "physics/car_update.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "race/hud.h"
#include "race/race_setup.h"
#include "race/replay.h"
#include "renderer/drender.h"
#include "shell/config.h"
#include "shell/config_values.h"
#include "shell/control_table.h"
#include "shell/main_package.h"
#include "shell_media/dialog_box.h"
#include "shell_media/input_poll.h"
#include "renderer/frame_present.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

enum : uint32_t {
    KEY_ESCAPE = 1,
    KEY_ALT = 56,
    KEY_F4 = 62,
    RACE_STEPS_PER_SECOND = 160,
    NUMBER_DIGITS = 9, // a chat command's number has at most this many digits
    COMMAND_WORD = 32,
    ARGUMENT_WORD = 16,
    PLAYER_NAME_MAX = 19,
    MULTI_WAIT_ASK_MS = 2000, // the server's status asked again while the wait lasts
};

constexpr double kFrameSeconds = double(MULTI_FRAME_MS) / 1000.0;

// The wait for the next race's words and the status query they come from.
struct WaitWords {
    bool begun = false;  // asked since the join
    bool logged = false; // said in the log once
    SocketRecord query;  // closed (-1) once the wait ends
    uint32_t askedAt = 0; // frame clock, ms
    MultiWaitStatus status;
    std::string lines[MULTI_WAIT_LINES];
    std::string loggedWait; // the last line of whom it waits for, as logged
};

struct LoopState {
    char address[MULTI_ADDRESS_SIZE] = {};
    char password[MULTI_PASSWORD_SIZE] = {};
    bool clientUp = false;
    bool connected = false;
    bool byLobby = false;  // "-lobby": the lobby waits for the game to end
    bool linkLost = false; // the server went silent or the link broke
    uint8_t deferred[MULTI_DEFERRED][MULTI_DEFERRED_SIZE] = {};
    uint32_t deferredLength[MULTI_DEFERRED] = {};
    bool deadlineSet = false;
    uint32_t deadline = 0; // frame clock, ms
    uint32_t sendAccumulator = 0;
    uint32_t lastRunTicks = 0;
    bool joinSent = false;
    bool activityTraced = false; // the wait's first activity frame is in the trace
    WaitWords wait;               // what the wait for the next race shows
    uint32_t illegalReported = 0; // message types reported in this phase, a bit each
    MultiScreenFn screen = nullptr;
};

LoopState g_multiLoop;

uint32_t now() { return platform::clock_Milliseconds(); }

bool watchingOffline() { return (race_Setup().State & STATE_NO_BEST_TIMES) != 0; }

void quit() { race_SetStateBits(STATE_QUIT); }

void chatLine(const char* text) { hud_ChatAddLine(text); }

void reportIllegal(uint32_t type)
{
    const uint32_t bit = type < 32 ? 1u << type : 1u << 31;
    if (g_multiLoop.illegalReported & bit)
        return;
    g_multiLoop.illegalReported |= bit;
    char text[64];
    std::snprintf(text, sizeof text, "Illegal packet received!, Type: %u", type);
    LOG_WARNING(text);
}

// The deadline of a wait whose link broke: set once, then passed or not.
bool givenUp(bool received)
{
    if (!received && !g_multiLoop.deadlineSet) {
        g_multiLoop.deadlineSet = true;
        g_multiLoop.deadline = now() + MULTI_GIVE_UP_MS;
    }
    return g_multiLoop.deadlineSet && int32_t(now() - g_multiLoop.deadline) >= 0;
}

void flush()
{
    if (g_multiLoop.clientUp)
        client_Flush(multi_Client());
}

uint32_t poll(const uint8_t** message, uint32_t* length, double wait)
{
    if (!g_multiLoop.clientUp)
        return APROT_CLOSED;
    return client_Poll(multi_Client(), message, length, wait);
}

// One frame of a wait loop: the window pumped and the input read once;
// false when the window is gone or Alt+F4 asks to quit. inRace: the race's
// polls leave the frame clock to the race loop, so the wait moves it itself.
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
    return !(race_Setup().State & STATE_QUIT);
}

// How long the between-races wait's frame waits for the server. The server's
// clock is real, so on a fixed frame time (where the frame function's pacing
// waits for nothing) the frame's own length passes in the socket's wait,
// which ends at the first datagram; in real time a short wait, and the frame
// function's pacing holds the frame to the player's rate. Either way a
// waiting screen does not spin a core.
// The screen's pages are shown (or there were none): the settings kept for
// the next race, and the join that tells the server this player waits for it.
void joinAfterScreen()
{
    multi_Messages().pageWord = MULTI_PAGE_NONE;
    prefs_RaceSettingsSave();
    multi_SendJoin();
    flush();
    g_multiLoop.joinSent = true;
    socket_Close(&g_multiLoop.wait.query);
    g_multiLoop.wait.begun = false;
}

double betweenFrameSeconds()
{
    const uint64_t fixed = platform::clock_FixedFrameNanoseconds();
    return fixed ? double(fixed) / 1e9 : kFrameSeconds;
}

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

void writeLength(ReplayFile* file, uint32_t length)
{
    const uint8_t bytes[2] = {uint8_t(length), uint8_t(length >> 8)};
    replay_WritePacked(file, bytes, 2);
}

// Every network car whose newest state has come stands where it says.
void placeNetworkCars()
{
    PlaybackState& p = multi_Playback();
    for (uint32_t i = 0; i < race_PlayerCount() && i < PLAYBACK_CARS; ++i) {
        PHY_CAR& car = race_Cars()[i];
        if (car.playerType != PHY_PLAYER_NETWORK || p.history[i].entries[0].time == 0)
            continue;
        car.netState = p.history[i].entries[0].state;
        car.controls.buttons = 1;
        phy_NetCarApplyState(&car, car.netState);
    }
}

uint32_t localTime() { return race_Setup().RaceTime / 10; }

// A word of at most size - 1 characters from text; the text after it.
const char* word(const char* text, char* out, uint32_t size)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    uint32_t n = 0;
    while (*text && *text != ' ' && *text != '\t') {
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
        if (text[n] < '0' || text[n] > '9' || n >= NUMBER_DIGITS)
            return false;
        v = v * 10 + uint32_t(text[n] - '0');
    }
    *value = v;
    return n > 0;
}

void show(const char* format, uint32_t a, uint32_t b = 0)
{
    char text[128];
    std::snprintf(text, sizeof text, format, a, b);
    chatLine(text);
}

bool afterRaceReceive()
{
    if (race_Setup().NetRaceWord & NET_REPLAY_OVER)
        return true;
    const uint8_t* message = nullptr;
    uint32_t length = 0;
    const uint32_t result = poll(&message, &length, 0.0);
    if (linkBroken(result))
        return false;
    if (result != APROT_OK || length == 0)
        return true;
    switch (message[0]) {
    case MSG_ERROR: multi_TellServerError(message, length); return false;
    case MSG_CHAT:
        multi_ReceiveChat(message, length);
        multi_NoteServerWord(message, length);
        break;
    // The results come as the race ends; on a slow link the replay may
    // have begun by then.
    case MSG_RESULTS: multi_ReceiveResults(message, length); break;
    case MSG_RACE_STATUS:
        multi_ReceiveRaceStatus(message, length);
        client_SetTimeOut(multi_Client(), MULTI_BETWEEN_TIME_OUT);
        break;
    default: reportIllegal(message[0]); break;
    }
    return true;
}

bool readPassword(const char* path)
{
    std::vector<uint8_t> bytes;
    if (files::readFile(path, &bytes) != 0) {
        LOG_ERROR("The password file '", path, "' cannot be read");
        return false;
    }
    uint32_t n = 0;
    while (n < bytes.size() && bytes[n] != '\n' && bytes[n] != '\r' && bytes[n] != 0)
        ++n;
    if (n >= MULTI_PASSWORD_SIZE) {
        LOG_ERROR("The password in '", path, "' is longer than 15 characters");
        return false;
    }
    std::memcpy(g_multiLoop.password, bytes.data(), n);
    g_multiLoop.password[n] = 0;
    return true;
}

// The words of the wait for the next race. The server starts the race once
// every player there is ready, and drops one not ready within its time.
void sayWait()
{
    WaitWords& w = g_multiLoop.wait;
    char self[MULTI_NAME_SIZE + 1];
    const MultiMessages& m = multi_Messages();
    msg_CopyName(self, sizeof self, reinterpret_cast<const uint8_t*>(m.playerName), sizeof m.playerName);
    multi_WaitLines(w.status, g_multiLoop.address, self, w.lines);
}

// The server's status asked again: who is there and who is ready changes
// while the wait lasts. Answers are read frame by frame as they come.
void askWaitStatus()
{
    WaitWords& w = g_multiLoop.wait;
    static const char query[] = "\\status\\";
    w.askedAt = now();
    if (w.query.handle >= 0 && !socket_Send(&w.query, query, sizeof query - 1))
        socket_Close(&w.query);
}

// The wait begins: the server's status asked on a socket of its own.
void beginWait()
{
    WaitWords& w = g_multiLoop.wait;
    socket_Close(&w.query);
    w = WaitWords{};
    w.begun = true;
    char host[LINK_HOST_SIZE];
    uint16_t port = 0;
    if (!link_ParseAddress(g_multiLoop.address, APROT_DEFAULT_PORT, host, &port) ||
        !socket_OpenToHost(&w.query, host, port))
        socket_Close(&w.query);
    askWaitStatus();
    sayWait();
    // The renderer's text font says it; without one the bar shows alone.
    multi_WaitFontLoad(main_PakHandler);
}

// What came of the status query since the last frame; asked again now and
// then.
void readWaitAnswers()
{
    WaitWords& w = g_multiLoop.wait;
    if (w.query.handle >= 0 && now() - w.askedAt >= MULTI_WAIT_ASK_MS)
        askWaitStatus();
    char buffer[APROT_RECEIVE_BUFFER_SIZE];
    bool heard = false;
    for (uint32_t n = 0; n < MULTI_MESSAGES_PER_FRAME && w.query.handle >= 0; ++n) {
        uint32_t length = APROT_DATAGRAM_SIZE;
        if (!socket_ReceiveFrom(&w.query, buffer, &length) || length == 0)
            break;
        multi_WaitStatusRead(&w.status, std::string(buffer, length));
        heard = true;
    }
    if (!heard)
        return;
    sayWait();
    if (w.status.name.empty() || w.status.players.empty())
        return;
    if (!w.logged) {
        w.logged = true;
        LOG_INFO(w.lines[0].c_str(), ". ", w.lines[1].c_str());
        multi_TraceLine(("A waiting for " + w.status.name).c_str());
    }
    // Whom it waits for, each time that changes.
    if (w.lines[2] != w.loggedWait) {
        w.loggedWait = w.lines[2];
        LOG_INFO("Next race: ", w.lines[2].c_str());
        multi_TraceLine(("A " + w.lines[2]).c_str());
    }
}

// The wait between races, a frame at a time, until the server sets up the
// next race (1) or the link or the window goes (0). A frame of only the
// activity bar shows while the next race is set up (the renderer's bar frame
// shows itself, as the loading frames do); the socket's wait for the first
// message paces the rest.
class BetweenRacesActivity : public Activity {
public:
    const char* Name() const override { return "BetweenRaces"; }

    ActivityFrame Step() override
    {
        uint32_t first = 0;
        switch (std::exchange(m_screen, ScreenOpen::NONE)) {
        case ScreenOpen::NONE:
            if (!waitFrame(false) || !drawWait())
                return finish(0);
            break;
        // The screen has ended (Resume): the rest of the step that opened it.
        case ScreenOpen::ASKED:
            if (!m_screenResult)
                return finish(0);
            first = m_batchAt + 1;
            break;
        case ScreenOpen::CLOSING:
            return closed();
        }
        for (uint32_t n = first; n < MULTI_MESSAGES_PER_FRAME; ++n) {
            const uint8_t* message = nullptr;
            uint32_t length = 0;
            const uint32_t result = poll(&message, &length, n == 0 ? betweenFrameSeconds() : 0.0);
            flush();
            if (result == APROT_CLOSED) {
                LOG_WARNING("Gameserver disconnected!");
                multi_RunDeferred();
                // The pages the server left are shown before network mode ends.
                if (multi_Messages().pageWord != MULTI_PAGE_NONE && g_multiLoop.screen &&
                    openScreen(ScreenOpen::CLOSING, n, g_multiLoop.screen(multi_Messages().pageWord)))
                    return {false, FRAME_PRESENT_PACED};
                return closed();
            }
            if (result == APROT_TIMED_OUT || result == APROT_FATAL || result == APROT_OVERFLOW) {
                linkBroken(result);
                return finish(0);
            }
            if (result == APROT_NOTHING)
                break;
            if (result != APROT_OK)
                continue;
            const uint32_t dispatched = multi_DispatchBetween(message, length);
            if (dispatched == MULTI_DISPATCH_SCREEN) {
                // The screen's frames come before the rest of this step.
                if (openScreen(ScreenOpen::ASKED, n, multi_ShowScreenTask()))
                    return {false, FRAME_PRESENT_PACED};
                m_screen = ScreenOpen::NONE;
                if (!m_screenResult)
                    return finish(0);
                continue;
            }
            if (dispatched == 0)
                return finish(0);
            if (dispatched == 2)
                return finish(1);
        }
        return {false, FRAME_PRESENT_PACED};
    }

    void Resume(const Activity&, int32_t result) override { m_screenResult = result != 0; }

private:
    // Why the step opened the multiplayer screen, to go on after it.
    enum class ScreenOpen { NONE, ASKED, CLOSING };

    // While the next race is set up, a frame of only the activity bar; false
    // when it could not be shown.
    static bool drawWait()
    {
        if (!g_multiLoop.joinSent || !drender_IsInitiated())
            return true;
        if (!g_multiLoop.wait.begun)
            beginWait();
        readWaitAnswers();
        if (!multi_WaitFrame(g_multiLoop.wait.lines))
            return false;
        if (!g_multiLoop.activityTraced)
            multi_TraceLine("A activity bar shown");
        g_multiLoop.activityTraced = true;
        return true;
    }

    // Starts the screen's sequence from this step: true when it was pushed
    // (the step ends), false when it ran here to its end (no loop).
    bool openScreen(ScreenOpen why, uint32_t at, ActivityTask<uint32_t> screen)
    {
        m_screen = why;
        m_batchAt = at;
        return activity_StartTask(*this, "MultiScreen", std::move(screen));
    }

    // The server has gone: network mode ends, the player told why.
    ActivityFrame closed()
    {
        multi_TellCutOff(APROT_CLOSED);
        quit();
        return finish(0);
    }

    ActivityFrame finish(int32_t result)
    {
        Finish(result);
        return {false, FRAME_PRESENT_PACED};
    }

    ScreenOpen m_screen = ScreenOpen::NONE;
    uint32_t m_batchAt = 0;     // the message of the step's batch that opened the screen
    bool m_screenResult = true; // what the screen came back with
};

// The wait of a network race's start for the grid, a frame at a time (the
// socket's wait for the first message paces it): 0 once the grid is complete
// (its histories written to the replay), 1 when the window or the link goes.
class RaceSetupWaitActivity : public Activity {
public:
    explicit RaceSetupWaitActivity(ReplayFile* file) : m_file(file) {}
    const char* Name() const override { return "RaceSetupWait"; }

    ActivityFrame Step() override
    {
        if (!waitFrame(true))
            return finish(1);
        // One frame's wait for the first message.
        const uint8_t* message = nullptr;
        uint32_t length = 0;
        bool received = true;
        for (uint32_t n = 0; n < MULTI_MESSAGES_PER_FRAME; ++n) {
            const uint32_t result = poll(&message, &length, n == 0 ? kFrameSeconds : 0.0);
            if (result == APROT_NOTHING)
                break;
            if (linkBroken(result)) {
                received = false;
                break;
            }
            if (result == APROT_OK && !multi_DispatchInRace(message, length, false)) {
                received = false;
                break;
            }
        }
        if (givenUp(received))
            return finish(1);
        flush();
        if (race_Setup().NetRaceWord & NET_GRID_COMPLETE) {
            static uint8_t block[PLAYBACK_BLOCK_SIZE];
            multi_HistoriesWrite(block);
            replay_WritePacked(m_file, block, sizeof block);
            return finish(0);
        }
        return {false, FRAME_PRESENT_PACED};
    }

private:
    ActivityFrame finish(int32_t result)
    {
        Finish(result);
        return {false, FRAME_PRESENT_PACED};
    }

    ReplayFile* m_file;
};

} // namespace

void multi_Reset()
{
    if (g_multiLoop.clientUp)
        client_Disconnect(multi_Client());
    *multi_Client() = AprotClient{};
    socket_Close(&g_multiLoop.wait.query);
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

bool multi_MenuAfterLostLink() { return g_multiLoop.linkLost && !g_multiLoop.byLobby; }

uint32_t multi_Init()
{
    MultiMessages& m = multi_Messages();
    // Other players see this name: never the account's login name unasked,
    // and never none (the server refuses a join without one): a blank name
    // is the default's.
    const char* setting = config_GetString("PlayerName", CONFIG_DEFAULT_PLAYER_NAME);
    const char* name = config_PlayerName(setting);
    if (name != setting)
        LOG_INFO("No player name (\"PlayerName\" is blank): the game joins as ", name);
    msg_CopyName(m.playerName, PLAYER_NAME_MAX + 1, reinterpret_cast<const uint8_t*>(name), uint32_t(std::strlen(name)));
    const uint32_t rate = config_GetDword("MultiRate", 10);
    m.rate = msg_RateAllowed(rate) ? rate : 10;
    uint32_t predict = config_GetDword("MultiPredict", 2);
    m.predict = predict < 1 ? 1 : predict > 6 ? 6 : predict;

    AprotClient* client = multi_Client();
    *client = AprotClient{};
    if (client_Init(client, MULTI_GAME_VERSION, MULTI_WINDOW) != APROT_OK) {
        LOG_ERROR("Client init failed");
        return 0;
    }
    g_multiLoop.clientUp = true;
    const uint32_t result = client_Connect(client, g_multiLoop.address, g_multiLoop.password, MULTI_CONNECT_TIME_OUT);
    if (result != APROT_OK) {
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
    flush();
    return 1;
}

void multi_Exit()
{
    MultiMessages& m = multi_Messages();
    char name[PLAYER_NAME_MAX + 1];
    msg_CopyName(name, sizeof name, reinterpret_cast<const uint8_t*>(m.playerName), sizeof m.playerName);
    if (name[0])
        std::snprintf(race_PlayerChoices().playerName, RACE_TEXT_SIZE, "%s", name);
    if (g_multiLoop.clientUp)
        client_Disconnect(multi_Client());
    g_multiLoop.clientUp = false;
    g_multiLoop.connected = false;
    g_multiLoop.linkLost = false;
    multi_TellsReset(g_multiLoop.byLobby);
}

void multi_SetScreenHook(MultiScreenFn screen) { g_multiLoop.screen = screen; }

void multi_KeepAlive() { client_KeepAlive(multi_Client()); }

void multi_ScreenFrame()
{
    // Its link is kept alive by the frame function, as every frame's.
    if (g_multiLoop.clientUp)
        flush();
}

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

void multi_RunDeferred()
{
    for (uint32_t i = 0; i < MULTI_DEFERRED && !(race_Setup().State & STATE_QUIT); ++i) {
        uint8_t* entry = g_multiLoop.deferred[i];
        const uint32_t length = g_multiLoop.deferredLength[i];
        if (length == 0)
            break;
        switch (entry[0]) {
        case MSG_SCREEN_PAGE: multi_ReceiveScreenPage(entry, length); break;
        case MSG_DRIVER_LIST: multi_ReceiveDriverList(entry, length); break;
        case MSG_RESULTS: multi_ReceiveResults(entry, length); break;
        default: break;
        }
        g_multiLoop.deferredLength[i] = 0;
    }
    for (uint32_t& length : g_multiLoop.deferredLength)
        length = 0;
}

uint32_t multi_DispatchBetween(const uint8_t* message, uint32_t length)
{
    if (!message || length == 0)
        return 1;
    switch (message[0]) {
    case MSG_ERROR: multi_TellServerError(message, length); return 0;
    case MSG_SCREEN_PAGE:
    case MSG_DRIVER_LIST:
    case MSG_RESULTS:
        if (length > MULTI_DEFERRED_SIZE)
            return 1;
        for (uint32_t i = 0; i < MULTI_DEFERRED; ++i) {
            if (g_multiLoop.deferredLength[i] == 0) {
                std::memcpy(g_multiLoop.deferred[i], message, length);
                g_multiLoop.deferredLength[i] = length;
                break;
            }
        }
        return 1;
    case MSG_SHOW_SCREEN:
        multi_RunDeferred();
        if (multi_Messages().pageWord != MULTI_PAGE_NONE && g_multiLoop.screen)
            return MULTI_DISPATCH_SCREEN;
        joinAfterScreen();
        return 1;
    case MSG_RACE_SETUP:
        if (!multi_ReceiveRaceSetup(message, length))
            return 0;
        flush();
        return 2;
    // Nothing shows chat between races; a drop's reason is kept for the close.
    case MSG_CHAT: multi_NoteServerWord(message, length); return 1;
    case MSG_RACE_STATUS: return 1;
    default: reportIllegal(message[0]); return 1;
    }
}

ActivityTask<uint32_t> multi_ShowScreenTask()
{
    if (multi_Messages().pageWord != MULTI_PAGE_NONE && g_multiLoop.screen) {
        ActivityTask<uint32_t> screen = g_multiLoop.screen(multi_Messages().pageWord);
        const uint32_t shown = co_await screen;
        if (!shown)
            co_return 0;
    }
    joinAfterScreen();
    co_return 1;
}

ActivityTask<uint32_t> multi_Process()
{
    prefs_RaceSettingsSave();
    multi_Messages().pageWord = MULTI_PAGE_NONE;
    if (g_multiLoop.clientUp)
        client_SetTimeOut(multi_Client(), MULTI_BETWEEN_TIME_OUT);
    multi_ClearHistories();
    for (uint32_t& length : g_multiLoop.deferredLength)
        length = 0;
    g_multiLoop.joinSent = false;
    g_multiLoop.activityTraced = false;
    g_multiLoop.illegalReported = 0;
    BetweenRacesActivity wait;
    const uint32_t result = uint32_t(co_await frame_Await(wait));
    // The wait is over: its status query has nothing more to tell.
    socket_Close(&g_multiLoop.wait.query);
    co_return result;
}

uint32_t multi_Tick()
{
    prefs_RaceSettingsRestore();
    return 1;
}

bool multi_DispatchInRace(const uint8_t* message, uint32_t length, bool playback)
{
    if (!message || length == 0)
        return true;
    switch (message[0]) {
    case MSG_ERROR: multi_TellServerError(message, length); return false;
    case MSG_RESULTS: multi_ReceiveResults(message, length); break;
    case MSG_CHAT:
        // A replay's recorded chat was shown when it came.
        if (!playback || watchingOffline())
            multi_ReceiveChat(message, length);
        if (!playback)
            multi_NoteServerWord(message, length);
        break;
    case MSG_CAR_STATE:
    case MSG_CAR_STATE_SHORT:
    case MSG_CAR_STATE_SHORTEST: multi_ReceiveCarState(message, length, localTime()); break;
    case MSG_RACE_STATUS:
        multi_ReceiveRaceStatus(message, length);
        if (!playback && g_multiLoop.clientUp)
            client_SetTimeOut(multi_Client(), MULTI_RACE_TIME_OUT);
        break;
    case MSG_CAR_FLAGS: {
        const uint32_t out = multi_CarsOut();
        multi_ReceiveCarFlags(message, length);
        // Who left is said as it happens, as the chat is.
        if (!playback || watchingOffline())
            multi_TellCarsGone(out);
        break;
    }
    default: reportIllegal(message[0]); break;
    }
    return true;
}

bool multi_ReceiveInRace(bool playback, bool recording)
{
    ReplayFile* file = replay_CurrentFile();
    for (uint32_t n = 0; n < MULTI_MESSAGES_PER_FRAME; ++n) {
        if (playback) {
            uint8_t size[2];
            if (!replay_ReadPacked(file, size, 2))
                return false;
            const uint32_t length = uint32_t(size[0]) | uint32_t(size[1]) << 8;
            if (length == 0)
                return true;
            uint8_t message[APROT_DATAGRAM_SIZE];
            if (length > sizeof message || !replay_ReadPacked(file, message, length))
                return false;
            if (!multi_DispatchInRace(message, length, true))
                return false;
            continue;
        }
        const uint8_t* message = nullptr;
        uint32_t length = 0;
        const uint32_t result = poll(&message, &length, 0.0);
        if (result == APROT_NOTHING)
            break;
        if (linkBroken(result))
            return false;
        if (result != APROT_OK || length == 0 || length > APROT_DATAGRAM_SIZE)
            continue;
        if (recording) {
            writeLength(file, length);
            replay_WritePacked(file, message, length);
        }
        if (!multi_DispatchInRace(message, length, false))
            return false;
    }
    // The frame's messages end here in the replay too.
    if (recording)
        writeLength(file, 0);
    return true;
}

void multi_ResetAndNotify()
{
    g_multiLoop.deadlineSet = false;
    g_multiLoop.deadline = 0;
    g_multiLoop.sendAccumulator = 0;
    g_multiLoop.lastRunTicks = 0;
    g_multiLoop.illegalReported = 0;
    multi_Playback().lastStep = 0;
    multi_SendStatusCode(MSG_CODE_LOOP_BEGUN);
    flush();
}

uint32_t multi_WaitForServerStart()
{
    const bool received = multi_ReceiveInRace(false, false);
    if (givenUp(received))
        return 1;
    const uint32_t ticks = race_Setup().RunTicks;
    g_multiLoop.sendAccumulator += (ticks - g_multiLoop.lastRunTicks) / 10;
    g_multiLoop.lastRunTicks = ticks;
    const MultiMessages& m = multi_Messages();
    const uint32_t interval = 1000 / (m.rate ? m.rate : 1);
    if (g_multiLoop.sendAccumulator >= interval && !(race_Setup().State & STATE_UNDER_WAY_A)) {
        // Before the start the sender's race time is 1: no state of the race yet.
        multi_SendCarStateAt(1);
        // The remainder counts towards the next, so the states keep their
        // rate between frames; at most one goes out a frame.
        g_multiLoop.sendAccumulator %= interval;
    }
    flush();
    placeNetworkCars();
    return (race_Setup().NetRaceWord & NET_MAY_START) ? 2 : 0;
}

ActivityTask<uint32_t> multi_WaitForRaceSetup()
{
    ReplayFile* file = replay_CurrentFile();
    if (race_Setup().State & STATE_REPLAY) {
        static uint8_t block[PLAYBACK_BLOCK_SIZE];
        if (replay_ReadPacked(file, block, sizeof block))
            multi_HistoriesRead(block, sizeof block);
        co_return 0;
    }
    RaceSetupWaitActivity wait(file);
    co_return uint32_t(co_await frame_Await(wait));
}

uint32_t multi_WaitForRaceEnd()
{
    if (!(race_Setup().State & STATE_REPLAY)) {
        const bool received = multi_ReceiveInRace(false, true);
        if (givenUp(received))
            return 1;
        if (race_Setup().NetRaceWord & NET_RACE_OVER)
            return 3;
    } else {
        if (!multi_ReceiveInRace(true, false))
            return 3;
        if (!watchingOffline()) {
            const bool received = afterRaceReceive();
            // The server hears what came (its reliable messages wait for that).
            flush();
            if (givenUp(received))
                return 1;
            if (race_Setup().NetRaceWord & NET_REPLAY_OVER)
                return 4;
        }
    }
    multi_PlaybackStep(localTime(), multi_Messages().predict);
    return 0;
}

void multi_SendCarState()
{
    const RaceSetupBlock& r = race_Setup();
    if ((r.State & STATE_REPLAY) || !(r.State & STATE_NETWORK))
        return;
    const MultiMessages& m = multi_Messages();
    if (!(r.NetRaceWord & NET_RACE_OVER) && !(r.State & STATE_UNDER_WAY_A)) {
        const uint32_t every = RACE_STEPS_PER_SECOND / (m.rate ? m.rate : 1);
        if (every == 0 || r.StepCount % every == 0)
            multi_SendCarStateAt(localTime());
    }
    multi_SendViewedCar();
    if (!watchingOffline())
        flush();
}

void multi_SendReady()
{
    if (!(race_Setup().State & STATE_REPLAY) || watchingOffline())
        return;
    multi_SendStatusCode(MSG_CODE_LEAVE_REPLAY);
    flush();
}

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
            if (value <= m.serverMaxRate) {
                m.rate = value;
                show("Rate changed to: %d", value);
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
    multi_Playback().misses = 0;
}
