/* The live-race bench's two helpers (scripts/bench-race-live compiles this
 * file twice with cc, as scripts/bench-start does its bare program):
 *
 * - with -DRACE_LIVE_KEYS, a program that writes the input recording which
 *   starts the debug menu's quick race: a few idle frames, Right (the game
 *   type with opponents), Enter. From the recording's end the computer
 *   drives the player's car (VRAX2_COMPUTER_DRIVES_HUMAN=1). `--help` says
 *   so and writes nothing.
 * - without it, a library preloaded into the game that times every frame
 *   where the game shows it, as a player sees it. The window's present
 *   (window_PresentMasks) is the one place a frame goes to the screen, and
 *   its first call into SDL, SDL_MasksToPixelFormatEnum, starts the frame's
 *   showing (the game calls it elsewhere only once, when it readies the
 *   window's frame at the start). Under a display the frame is on the
 *   screen when SDL_RenderPresent returns (or SDL_UpdateWindowSurfaceRects,
 *   for a frame changed in part); headless the present hands the frame over
 *   and returns with no further call, so its showing ends where it starts.
 *   A repaint of the last frame (a window uncovered) is no new frame and is
 *   not counted. Each frame goes to the file VRAX_FRAME_CLOCK names as a
 *   line "START END", nanoseconds of the real-time clock, written at once
 *   (sixty small writes a second cost nothing measurable), so the bench can
 *   keep the frames of the seconds it times. The game's own code is
 *   untouched, so an earlier commit's build is timed the same way (the
 *   present has made that call since the window first showed frames).
 *
 * The input poll is no frame clock: the loop drains the system's events
 * once a frame, but the wait for the frame's turn lies between the poll and
 * the showing and takes up whatever the frame's work left, so the time
 * between two polls can be milliseconds longer or shorter than the time
 * between the two frames the player saw.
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

int main(int argc, char** argv)
{
    if (argc > 1) {
        const int help = strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0;
        fprintf(help ? stdout : stderr, "%s%s",
                help ? "" : "race_live_keys: takes no arguments\n",
                "race_live_keys [--help]\n"
                "  writes to stdout the input recording that starts the debug menu's quick\n"
                "  race (vrax2 -debugmenu -script FILE): idle frames, Right, Enter.\n"
                "The same source, compiled without -DRACE_LIVE_KEYS, is the library\n"
                "scripts/bench-race-live preloads into the game (LD_PRELOAD): with\n"
                "VRAX_FRAME_CLOCK=FILE it writes a line \"START END\" for each frame shown,\n"
                "the start and end of its showing in nanoseconds of the real-time clock.\n"
                "scripts/bench-race-live --help says what the bench takes.\n");
        return help ? 0 : 2;
    }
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

typedef struct SDL_Renderer SDL_Renderer;
typedef struct SDL_Window SDL_Window;
typedef struct SDL_Rect SDL_Rect;

static int g_out = -2; /* -2: not opened yet, -1: no file */
static int g_showing;   /* a frame's showing started and has not ended */
static uint64_t g_start;

static uint64_t now(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec;
}

static void* next(const char* name)
{
    void* f = dlsym(RTLD_NEXT, name);
    if (!f) {
        fprintf(stderr, "race_live: %s not found past the preloaded library\n", name);
        abort();
    }
    return f;
}

static void shown(uint64_t end)
{
    g_showing = 0;
    if (g_out == -2) {
        const char* name = getenv("VRAX_FRAME_CLOCK");
        g_out = name ? open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    }
    if (g_out < 0)
        return;
    char line[48];
    const int n = snprintf(line, sizeof line, "%llu %llu\n", (unsigned long long)g_start, (unsigned long long)end);
    if (write(g_out, line, (size_t)n) != n)
        g_out = -1;
}

uint32_t SDL_MasksToPixelFormatEnum(int bpp, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    static uint32_t (*real)(int, uint32_t, uint32_t, uint32_t, uint32_t);
    if (!real)
        real = (uint32_t(*)(int, uint32_t, uint32_t, uint32_t, uint32_t))next("SDL_MasksToPixelFormatEnum");
    const uint64_t t = now();
    /* The frame before went no further than its present: headless, shown. */
    if (g_showing)
        shown(g_start);
    g_start = t;
    g_showing = 1;
    return real(bpp, r, g, b, a);
}

void SDL_RenderPresent(SDL_Renderer* renderer)
{
    static void (*real)(SDL_Renderer*);
    if (!real)
        real = (void (*)(SDL_Renderer*))next("SDL_RenderPresent");
    real(renderer);
    if (g_showing)
        shown(now());
}

int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count)
{
    static int (*real)(SDL_Window*, const SDL_Rect*, int);
    if (!real)
        real = (int (*)(SDL_Window*, const SDL_Rect*, int))next("SDL_UpdateWindowSurfaceRects");
    const int result = real(window, rects, count);
    if (result == 0 && g_showing)
        shown(now());
    return result;
}

#endif
