// The frame's common work, run by one function of the program's: the poll
// (the window's messages pumped, the input read or played back) and the
// present (the back buffer shown, then the wait for the next frame's time).
// Every frame, whichever activity of whatever library drew it (a menu, a
// race, a wait for the game server), reaches that function through these
// calls, so the frame rate is decided in one place and the back buffer is
// shown from one place.
#pragma once
#include <cstdint>

enum FrameWork : uint32_t {
    FRAME_WORK_POLL = 0,    // argument: the poll's read mode (see input_Update)
    FRAME_WORK_PRESENT = 1, // argument: FRAME_PRESENT_* flags
    FRAME_WORK_IDLE = 2,    // argument: the most milliseconds to wait for input
};

enum : uint32_t {
    // A frame of a loop: shown, then held until the frame's time is over.
    FRAME_PRESENT_PACED = 0,
    // Shown at once, outside the frame rate: buffers filled as a display
    // mode starts, movie frames on the movie's own clock.
    FRAME_PRESENT_UNPACED = 1,
    // A paced frame that, with a fixed frame time too, lasts at least that
    // time on the wall clock: a live network race runs alike on every machine.
    FRAME_PRESENT_WALL_CLOCK = 2,
};

struct FrameHooks {
    // The program's frame function: returns what input_Update returns for a
    // poll, and 1 (shown) or 0 for a present. Unset, a poll is input_Update
    // and a present the renderer's plain flip, and nothing waits: a test
    // that runs a loop without the program runs it as fast as it can.
    uint32_t (*frame)(uint32_t work, uint32_t argument) = nullptr;
};

// Null removes the hooks.
void framehooks_Set(const FrameHooks* hooks);
const FrameHooks& framehooks_Get();

// The frame's poll: what input_Update returns.
uint32_t framehooks_Poll(uint32_t readMode);
