#include "platform/start_clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace platform {

namespace {

struct MainEntry {
    timespec wall{};
    timespec cpu{};
    bool marked = false;
};

MainEntry g_startClock;

double seconds(const timespec& t) { return double(t.tv_sec) + double(t.tv_nsec) * 1e-9; }

// Seconds the calling thread stood ready while the core ran something else,
// as the scheduler counts them; negative when it does not say.
double runQueueSeconds()
{
    std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
    if (!f)
        return -1.0;
    unsigned long long ran = 0, waited = 0;
    const bool read = std::fscanf(f, "%llu %llu", &ran, &waited) == 2;
    std::fclose(f);
    return read ? double(waited) * 1e-9 : -1.0;
}

} // namespace

void clock_MarkMain()
{
    clock_gettime(CLOCK_REALTIME, &g_startClock.wall);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &g_startClock.cpu);
    g_startClock.marked = true;
}

const char* clock_StartText(char* out, uint32_t size)
{
    if (!out || !size)
        return out;
    timespec wall{}, cpu{};
    clock_gettime(CLOCK_REALTIME, &wall);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    if (!g_startClock.marked) {
        std::snprintf(out, size, "%.3f s of CPU", seconds(cpu));
        return out;
    }
    // The launch is the launcher's word: a clock that is no number or lies
    // after main's entry times nothing.
    char launch[80] = "";
    const char* launched = std::getenv("VRAX2_LAUNCH_CLOCK");
    char* end = nullptr;
    const double at = launched ? std::strtod(launched, &end) : 0.0;
    if (launched && end != launched && *end == '\0' && at > 0.0 && at <= seconds(g_startClock.wall))
        std::snprintf(launch, sizeof launch, "%.3f s after the launch (%.3f s to main), ", seconds(wall) - at,
                      seconds(g_startClock.wall) - at);
    char queued[64] = "";
    const double waited = runQueueSeconds();
    if (waited >= 0.0)
        std::snprintf(queued, sizeof queued, ", %.3f s waiting for a core", waited);
    std::snprintf(out, size, "%s%.3f s after main, %.3f s of CPU (%.3f s before main)%s", launch,
                  seconds(wall) - seconds(g_startClock.wall), seconds(cpu), seconds(g_startClock.cpu), queued);
    return out;
}

} // namespace platform
