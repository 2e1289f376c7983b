#include "foundation/process_launcher.h"

#include "foundation/error_reporter.h"
#include "foundation/strings.h"
#include "platform/process.h"

#include <string>
#include <vector>

uint32_t process_Launch(const char* commandLine)
{
    if (!commandLine) {
        LOG_NULL_ARG();
        return 0;
    }
    std::vector<std::string> args;
    int32_t count = str_ArgCount(commandLine);
    for (int32_t i = 0; i < count; ++i) {
        const char* arg = str_ArgGet(commandLine, i);
        // The splitter cuts what does not fit its buffer; a cut argument
        // would start something other than what was asked for.
        if (str_Length(arg) >= STR_ARG_BUFFER_SIZE - 1) {
            LOG_ERROR("Command line argument too long: ", commandLine);
            return 0;
        }
        args.emplace_back(arg);
    }
    if (args.empty() || args[0].empty() || platform::process_Spawn(args[0].c_str(), args) < 0) {
        LOG_ERROR("Couldn't start program: ", args.empty() ? log_EmptyText : args[0].c_str());
        return 0;
    }
    return 1;
}
