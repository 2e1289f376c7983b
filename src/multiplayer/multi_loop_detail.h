// What network mode's link and settings (multi_loop.cpp), the wait between
// races (multi_between.cpp) and the race's hooks (multi_race.cpp) share: the
// loop's state and the pieces of its link.
#pragma once
#include "multiplayer/multi_loop.h"
#include "multiplayer/wait_words.h"
#include "network/socket.h"

#include <cstdint>
#include <string>

namespace multi_loop_detail {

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

extern LoopState g_multiLoop;

// The clock the loop's deadlines are on, ms (platform::clock_Milliseconds).
uint32_t now();
// A replay file watched on its own, with no server behind it.
bool watchingOffline();
// Network mode ends: the game's quit bit.
void quit();
// What waits to be sent goes out.
void flush();
// The next message from the server within the wait (s): APROT_*.
uint32_t poll(const uint8_t** message, uint32_t* length, double wait);

// A server message no phase expects, said in the log once a phase per type.
void reportIllegal(uint32_t type);
// One frame of a wait loop: the window pumped and the input read once;
// false when the window is gone or Alt+F4 asks to quit. inRace: the race's
// polls leave the frame clock to the race loop, so the wait moves it itself.
bool waitFrame(bool inRace);
// A broken link ends network mode, told to the player: true when it broke.
bool linkBroken(uint32_t result);

} // namespace multi_loop_detail
