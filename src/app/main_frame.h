// The program's frame function: the one loop (app/activity_loop.h) shows
// every activity's frame through it, and input is polled through it by way
// of shell_media/frame_hooks.h (the loading frames and a display mode's first
// buffers, shown inside one call, reach it through renderer/frame_present.h).
// A poll pumps the window and reads the input; a present shows the back
// buffer and holds the frame to the frame rate: the display's retrace when
// the "VSync" choice is on and the display can wait for it, else the
// "GfxFrameLimit" setting (frames a second, 0: no limit). With a fixed frame
// time (VRAX2_FIXED_FRAME_MS) nothing waits: the run's time is not the wall
// clock's. An idle step (nothing on the screen moved) shows nothing and
// waits for input, at most the time the activity names. Every call keeps a
// network game's link alive (multi_KeepAlive).
#pragma once
#include <cstdint>

// The frame function itself (FrameHooks::frame).
uint32_t main_Frame(uint32_t work, uint32_t argument);

// Installs main_Frame behind the frame hooks, with the frame count afresh;
// removing puts back the plain poll and present.
void main_FrameInstall();
void main_FrameRemove();

// Nanoseconds a paced frame lasts at a limit of frames a second; 0 (no
// limit) for 0.
uint64_t main_FramePeriod(uint32_t framesPerSecond);

// What the frame function did since the install: frames shown (paced or
// not), the wall-clock nanoseconds from the first to the last, the frames
// paced, of those the ones that waited, and the nanoseconds waited in all;
// the steps that showed nothing and waited for input (FRAME_WORK_IDLE).
struct FramePacing {
    uint64_t shown;
    uint64_t shownNanoseconds;
    uint64_t paced;
    uint64_t waited;
    uint64_t waitedNanoseconds;
    uint64_t idled;
    uint64_t afterClose; // shown once the window's close was seen (a signal's too)
};
FramePacing main_FramePacing();
// The figures into the log, once a frame was shown (a bench reads them).
void main_FrameLog();
