/* The live-race bench's two helpers (scripts/bench-race-live compiles this
 * file twice with cc, as scripts/bench-start does its bare program):
 *
 * - with -DRACE_LIVE_KEYS, a program that writes the input recording which
 *   starts the debug menu's quick race: a few idle frames, Right (the game
 *   type with opponents), Enter. From the recording's end the computer
 *   drives the player's car (VRAX2_COMPUTER_DRIVES_HUMAN=1).
 * - without it, a library preloaded into the game that timestamps every
 *   frame: the game's window pump drains the system's events once a frame,
 *   so the first SDL_PollEvent() after a pause of over 2 ms starts a frame.
 *   Each start goes to the file VRAX_FRAME_CLOCK names as nanoseconds of
 *   the real-time clock, a line each, written at once (sixty small writes
 *   a second cost nothing measurable), so the bench can keep the frames of
 *   the seconds it times. The game's own code is untouched.
 */
#define _GNU_SOURCE
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#ifdef RACE_LIVE_KEYS

enum {
    KEY_RIGHT = 205,
    KEY_ENTER = 28,
    CONTROL_DOWN = 0x01,
    CONTROL_WAS_DOWN = 0x02,
    CONTROL_WENT_DOWN = 0x04,
    CONTROL_PUSH_BUTTON = 3,
    INPUT_FULL = 0x40000000,
};

static void u8(uint8_t v) { fputc(v, stdout); }
static void u16(uint16_t v)
{
    u8((uint8_t)v);
    u8((uint8_t)(v >> 8));
}
static void u32(uint32_t v)
{
    u16((uint16_t)v);
    u16((uint16_t)(v >> 16));
}
static void u64(uint64_t v)
{
    u32((uint32_t)v);
    u32((uint32_t)(v >> 32));
}
static void f32(float f)
{
    uint32_t v;
    memcpy(&v, &f, 4);
    u32(v);
}
static void f64(double f)
{
    uint64_t v;
    memcpy(&v, &f, 8);
    u64(v);
}

/* One frame of the recording: its time and length, then the key (none
 * when key is 0) with its state bits. */
static void frame(int n, uint32_t key, uint8_t flags)
{
    f64(0.01 * n);
    f64(0.01);
    u32(key ? 1 : 0);
    if (!key)
        return;
    u32(key);
    u32((flags & CONTROL_DOWN) ? INPUT_FULL : 0);
    f32(0.0f);
    u16(0);
    u8(flags);
    u8(CONTROL_PUSH_BUTTON);
}

int main(void)
{
    const uint8_t down = CONTROL_DOWN | CONTROL_WAS_DOWN | CONTROL_WENT_DOWN;
    int n = 0;
    for (int i = 0; i < 3; ++i)
        frame(n++, 0, 0);
    const uint32_t keys[2] = {KEY_RIGHT, KEY_ENTER};
    for (int k = 0; k < 2; ++k) {
        frame(n++, keys[k], down);
        frame(n++, keys[k], 0);
    }
    return fflush(stdout) == 0 ? 0 : 1;
}

#else

#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef union SDL_Event SDL_Event;

static int (*g_poll)(SDL_Event*);
static int g_out = -2; /* -2: not opened yet, -1: no file */
static uint64_t g_last;

int SDL_PollEvent(SDL_Event* event)
{
    if (!g_poll)
        g_poll = (int (*)(SDL_Event*))dlsym(RTLD_NEXT, "SDL_PollEvent");
    if (g_out == -2) {
        const char* name = getenv("VRAX_FRAME_CLOCK");
        g_out = name ? open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    }
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    const uint64_t now = (uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec;
    if (g_out >= 0 && now - g_last > 2000000u) {
        char line[32];
        const int n = snprintf(line, sizeof line, "%llu\n", (unsigned long long)now);
        if (write(g_out, line, (size_t)n) != n)
            g_out = -1;
    }
    g_last = now;
    return g_poll ? g_poll(event) : 0;
}

#endif
