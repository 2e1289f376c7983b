// mkdata OUT: writes the sample game folder into OUT (made when missing).
#include "tool_support.h"
#include "foundation/error_reporter.h"
#include "mkdata/sample_folder.h"

#include <cstdio>

namespace {

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkdata OUT\n");
        return 2;
    }
    log_SetOutput(tool_LogToStderr);
    if (!sample_WriteGameFolder(argv[1])) {
        std::fprintf(stderr, "mkdata: couldn't write the game folder %s\n", argv[1]);
        return 1;
    }
    return 0;
}
