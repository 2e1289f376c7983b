/* A program that does nothing, to time beside vrax2's start: from the
   launcher's clock (VRAX2_LAUNCH_CLOCK, seconds since the epoch) to main, the
   CPU used before main and the time main's thread waited for its core. The
   start bench builds it twice, with the C library alone and linked against
   every library vrax2 names, so what the libraries cost and what the
   machine's load adds show apart from the game's own start. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

int main(int argc, char** argv)
{
    struct timespec wall, cpu;
    clock_gettime(CLOCK_REALTIME, &wall);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-help") == 0 || strcmp(argv[i], "-h") == 0) {
            printf("usage: %s   (built from bench/bare_start.c by scripts/bench-start)\n"
                   "Prints three times in seconds: from the launcher's clock to main, the CPU used before\n"
                   "main and the time main's thread waited for its core. No arguments.\n"
                   "  VRAX2_LAUNCH_CLOCK=SECONDS  the launcher's clock, seconds since the epoch\n",
                   argv[0]);
            return 0;
        }
    const char* launched = getenv("VRAX2_LAUNCH_CLOCK");
    const double at = launched ? strtod(launched, NULL) : 0.0;
    unsigned long long ran = 0, waited = 0;
    FILE* f = fopen("/proc/thread-self/schedstat", "r");
    if (f) {
        if (fscanf(f, "%llu %llu", &ran, &waited) != 2)
            waited = 0;
        fclose(f);
    }
    printf("%.6f %.6f %.6f\n", wall.tv_sec + wall.tv_nsec * 1e-9 - at, cpu.tv_sec + cpu.tv_nsec * 1e-9,
           waited * 1e-9);
    return 0;
}
