// mkdata OUT: writes the sample game folder into OUT (made when missing).
#include "foundation/error_reporter.h"
#include "mkdata/sample_folder.h"

#include <cstdio>

namespace {

uint32_t toStderr(const char* line)
{
    if (line[0])
        std::fprintf(stderr, "%s\n", line);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkdata OUT\n");
        return 2;
    }
    log_SetOutput(toStderr);
    if (!sample_WriteGameFolder(argv[1])) {
        std::fprintf(stderr, "mkdata: couldn't write the game folder %s\n", argv[1]);
        return 1;
    }
    return 0;
}
