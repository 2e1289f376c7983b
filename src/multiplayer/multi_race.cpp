/*
 * Brings the server's messages into a network race and sends the local car's states out, from the
 * wait for the grid to the end of the race or its replay. Live messages come through poll and
 * recorded ones from the replay file; both go to multi_DispatchInRace, but live ones during a
 * replay have a smaller dispatcher of their own. The functions then read the bits of NetRaceWord
 * and State to tell their caller whether to go on. A failed live receive arms a deadline in
 * g_multiLoop, which multi_ResetAndNotify clears, so that call belongs before a new phase.
 */
#include "multiplayer/multi_loop.h"

#include "multiplayer/end_tells.h"
#include "multiplayer/game_messages.h"
#include "multiplayer/multi_loop_detail.h"
#include "multiplayer/playback.h"
#include "network/client.h"
#include "physics/car_update.h"
#include "race/race_setup.h"
#include "race/replay.h"
#include "renderer/frame_present.h"

using namespace multi_loop_detail;

namespace {

enum : uint32_t {
    RACE_STEPS_PER_SECOND = 160,
};

// The deadline of a wait whose link broke: set once, then passed or not.
bool givenUp(bool received)
{
    // Only the first failure sets the deadline, so further failures cannot push it away. A later
    // success does not take it back either.
    if (!received && !g_multiLoop.deadlineSet) {
        g_multiLoop.deadlineSet = true;
        g_multiLoop.deadline = now() + MULTI_GIVE_UP_MS;
    }
    // The signed difference holds across the clock's wrap: now at 0xFFFFFFF0 and a deadline of
    // 0x10 give -32, not yet passed.
    return g_multiLoop.deadlineSet && int32_t(now() - g_multiLoop.deadline) >= 0;
}

void writeLength(ReplayFile* file, uint32_t length)
{
    // Low byte first, as multi_ReceiveInRace puts it together again: 300 is written as 0x2C, 0x01.
    // Two bytes hold no length above 65535.
    const uint8_t bytes[2] = {uint8_t(length), uint8_t(length >> 8)};
    replay_WritePacked(file, bytes, 2);
}

// Every network car whose newest state has come stands where it says.
void placeNetworkCars()
{
    PlaybackState& p = multi_Playback();
    for (uint32_t i = 0; i < race_PlayerCount() && i < PLAYBACK_CARS; ++i) {
        PHY_CAR& car = race_Cars()[i];
        // A time of 0 marks an empty entry, whose state must not be applied to the car.
        if (car.playerType != PHY_PLAYER_NETWORK || p.history[i].entries[0].time == 0)
            continue;
        car.netState = p.history[i].entries[0].state;
        car.controls.buttons = 1;
        phy_NetCarApplyState(&car, car.netState);
    }
}

// RaceTime counts tenths of a millisecond, the histories whole ones: 12345 becomes 1234.
uint32_t localTime() { return race_Setup().RaceTime / 10; }

// Serves the live link while a recorded race plays, one message a call. Car states from the socket
// count as unexpected here, so they cannot mix with the recorded ones in the histories. False
// means a broken link or a server's error, and the caller passes it to givenUp.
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
        // The count is bounded so that a steady stream of messages cannot hold up the frame.
        for (uint32_t n = 0; n < MULTI_MESSAGES_PER_FRAME; ++n) {
            const uint32_t result = poll(&message, &length, n == 0 ? kFrameSeconds : 0.0);
            if (result == APROT_NOTHING)
                break;
            if (linkBroken(result)) {
                received = false;
                break;
            }
            // An error told by the server is treated as a broken link: the wait goes on until the
            // deadline, then finishes with 1.
            if (result == APROT_OK && !multi_DispatchInRace(message, length, false)) {
                received = false;
                break;
            }
        }
        if (givenUp(received))
            return finish(1);
        flush();
        if (race_Setup().NetRaceWord & NET_GRID_COMPLETE) {
            // Messages of this wait are not recorded one by one. The block of histories stands for
            // the states they brought, and multi_WaitForRaceSetup reads it back at the same place
            // in the replay.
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

// False comes only from the server's error message; an empty message or an unexpected type leaves
// the race running. With playback set, the message is a recorded one and must not act on the live
// link.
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
        // A recorded status says nothing of the present link, so only a live one sets the
        // time-out, and only while the client is up.
        if (!playback && g_multiLoop.clientUp)
            client_SetTimeOut(multi_Client(), MULTI_RACE_TIME_OUT);
        break;
    case MSG_CAR_FLAGS: {
        // Taken before the message changes the flags, because multi_TellCarsGone needs the earlier
        // set to compare with.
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

// Handles one frame's messages, from the replay file in playback, else from the socket. A recorded
// frame is a run of lengths and messages closed by a zero length: messages of 10 and 4 bytes are
// written as 10, the bytes, 4, the bytes, 0. False means the link broke, the server sent an error
// or the recording could not be read further.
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
            // The length is checked before the read, since a damaged file could otherwise write
            // past the buffer.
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
        // Such messages are dropped before the recording: a zero length in the file would read as
        // the end of the frame.
        if (result != APROT_OK || length == 0 || length > APROT_DATAGRAM_SIZE)
            continue;
        // Recorded before it is dispatched, so that a message that makes the dispatcher fail is in
        // the replay too.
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
    // A deadline left from an earlier phase would make givenUp end the new one at its first frame.
    g_multiLoop.deadlineSet = false;
    g_multiLoop.deadline = 0;
    g_multiLoop.sendAccumulator = 0;
    g_multiLoop.lastRunTicks = 0;
    g_multiLoop.illegalReported = 0;
    multi_Playback().lastStep = 0;
    multi_SendStatusCode(MSG_CODE_LOOP_BEGUN);
    flush();
}

// One frame of the wait for the start: 0 to go on waiting, 1 when the link is given up, 2 when the
// race may start.
uint32_t multi_WaitForServerStart()
{
    const bool received = multi_ReceiveInRace(false, false);
    if (givenUp(received))
        return 1;
    const uint32_t ticks = race_Setup().RunTicks;
    g_multiLoop.sendAccumulator += (ticks - g_multiLoop.lastRunTicks) / 10;
    g_multiLoop.lastRunTicks = ticks;
    const MultiMessages& m = multi_Messages();
    // A rate of 0 counts as 1, which avoids a division by zero. At a rate of 20 the interval is 50
    // ms: with 130 ms gathered, one state goes out and 30 ms are carried over.
    const uint32_t interval = 1000 / (m.rate ? m.rate : 1);
    if (g_multiLoop.sendAccumulator >= interval && !(race_Setup().State & STATE_UNDER_WAY_A)) {
        // Before the start the sender's race time is 1: no state of the race yet.
        multi_SendCarStateAt(1);
        // The remainder counts towards the next, so the states keep their
        // rate between frames; at most one goes out a frame.
        g_multiLoop.sendAccumulator %= interval;
    }
    flush();
    // The playback clock does not run in this wait, so the cars are put straight at their newest
    // states.
    placeNetworkCars();
    return (race_Setup().NetRaceWord & NET_MAY_START) ? 2 : 0;
}

ActivityTask<uint32_t> multi_WaitForRaceSetup()
{
    ReplayFile* file = replay_CurrentFile();
    if (race_Setup().State & STATE_REPLAY) {
        static uint8_t block[PLAYBACK_BLOCK_SIZE];
        // A block that cannot be read leaves the histories as they are, and the replay still
        // starts.
        if (replay_ReadPacked(file, block, sizeof block))
            multi_HistoriesRead(block, sizeof block);
        co_return 0;
    }
    RaceSetupWaitActivity wait(file);
    co_return uint32_t(co_await frame_Await(wait));
}

// One frame of the race: 0 while it runs, 1 when the link is given up, 3 when the race or its
// recording is over, 4 when the server has ended the replay.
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
    // Comes after the frame's messages, so that a state received in this frame already counts.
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
        // At a rate of 20 a state goes out every 8th step. A rate above 160 gives 0, which the
        // next test catches before the modulo and takes as every step.
        const uint32_t every = RACE_STEPS_PER_SECOND / (m.rate ? m.rate : 1);
        if (every == 0 || r.StepCount % every == 0)
            multi_SendCarStateAt(localTime());
    }
    // Sent even when the car's own states have stopped, as after the race is over.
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
