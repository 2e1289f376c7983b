// mkdata OUT: writes the sample game folder into OUT (made when missing).
#include "tool_support.h"
#include "foundation/error_reporter.h"
#include "foundation/program_help.h"
#include "mkdata/sample_folder.h"

#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] = "usage: mkdata OUT\nwrites the sample game folder into OUT\n";

} // namespace

int main(int argc, char** argv)
{
    if (help_Answer(argc, argv, kUsage,
                    {kHelpClockVariables, kHelpSettingsVariables, kHelpStartClockVariables, kHelpMediaVariables,
                     kHelpGameVariables}))
        return 0;
    // An option is never taken for a folder's name: "mkdata --help" once
    // wrote a whole game folder called "--help". A folder whose name starts
    // with '-' is reached as ./-name.
    if (argc != 2 || argv[1][0] == '-')
        return help_Refuse(kUsage);
    log_SetOutput(tool_LogToStderr);
    if (!sample_WriteGameFolder(argv[1])) {
        std::fprintf(stderr, "mkdata: couldn't write the game folder %s\n", argv[1]);
        return 1;
    }
    return 0;
}
