#include "multiplayer/multi_loop.h"

#include "foundation/error_reporter.h"
#include "multiplayer/end_tells.h"
#include "multiplayer/game_messages.h"
#include "multiplayer/multi_loop_detail.h"
#include "multiplayer/playback.h"
#include "multiplayer/wait_words.h"
#include "network/client.h"
#include "network/link.h"
#include "network/socket.h"
#include "platform/clock.h"
#include "race/race_setup.h"
#include "renderer/drender.h"
#include "renderer/frame_present.h"
#include "shell/main_package.h"

#include <cstring>
#include <string>
#include <utility>

using namespace multi_loop_detail;

namespace {

enum : uint32_t {
    MULTI_WAIT_ASK_MS = 2000, // the server's status asked again while the wait lasts
};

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

// How long the between-races wait's frame waits for the server. The server's
// clock is real, so on a fixed frame time (where the frame function's pacing
// waits for nothing) the frame's own length passes in the socket's wait,
// which ends at the first datagram; in real time a short wait, and the frame
// function's pacing holds the frame to the player's rate. Either way a
// waiting screen does not spin a core.
double betweenFrameSeconds()
{
    const uint64_t fixed = platform::clock_FixedFrameNanoseconds();
    return fixed ? double(fixed) / 1e9 : kFrameSeconds;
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

} // namespace

void multi_SetScreenHook(MultiScreenFn screen) { g_multiLoop.screen = screen; }

void multi_ScreenFrame()
{
    // Its link is kept alive by the frame function, as every frame's.
    if (g_multiLoop.clientUp)
        flush();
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
