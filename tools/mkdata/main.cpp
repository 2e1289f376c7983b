// mkdata OUT: writes the sample game folder into OUT (made when missing).
#include "tool_support.h"
#include "foundation/error_reporter.h"
#include "mkdata/sample_folder.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    // An option is never taken for a folder's name: "mkdata --help" once
    // wrote a whole game folder called "--help". A folder whose name starts
    // with '-' is reached as ./-name.
    const bool help = argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(help ? stdout : stderr, "usage: mkdata OUT\nwrites the sample game folder into OUT\n");
        return help ? 0 : 2;
    }
    log_SetOutput(tool_LogToStderr);
    if (!sample_WriteGameFolder(argv[1])) {
        std::fprintf(stderr, "mkdata: couldn't write the game folder %s\n", argv[1]);
        return 1;
    }
    return 0;
}
