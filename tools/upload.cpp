// upload highscores GAME
// upload bugreport GAME [--text FILE] [--no-log] [--no-sysinfo]
//
// Makes the highscore upload or the bug report of the set-up dialogs from the
// command line, in GAME as the game folder with the stored settings (the
// account is "InternetAccount", the server "UploadServer" ...). Prints each
// status text, then the result's caption and text; exits with 0 when the
// upload succeeded, 1 when it failed and 2 for bad arguments or an account
// the dialogs would not take.
#include "app/program_entry.h"
#include "foundation/error_reporter.h"
#include "foundation/program_help.h"
#include "platform/files.h"
#include "shell/config.h"
#include "shell/config_values.h"
#include "shell/languages.h"
#include "shell_media/upload.h"
#include "tool_support.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kUsage[] = "usage: upload highscores GAME\n"
                      "       upload bugreport GAME [--text FILE] [--no-log] [--no-sysinfo]\n";

int usage() { return help_Refuse(kUsage); }

// Says what is wrong with an argument, then how the program is used.
int refuse(const char* why, const std::string& arg)
{
    std::fprintf(stderr, "upload: %s %s\n", arg.c_str(), why);
    return usage();
}

uint32_t printStatus(void*, const char* status)
{
    std::printf("%s\n", status);
    std::fflush(stdout);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (help_Answer(argc, argv, kUsage,
                    {kHelpGameVariables, kHelpClockVariables, kHelpSettingsVariables, kHelpStartClockVariables,
                     kHelpMediaVariables}))
        return 0;
    if (argc < 3)
        return usage();
    const std::string kind = argv[1];
    if (kind != "highscores" && kind != "bugreport")
        return refuse("is no upload: highscores or bugreport", kind);
    const char* textFile = nullptr;
    bool attachLog = true, attachSystemInfo = true;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool reportOption = arg == "--text" || arg == "--no-log" || arg == "--no-sysinfo";
        if (!reportOption)
            return refuse("is no option of upload", arg);
        if (kind != "bugreport")
            return refuse("is taken with bugreport only: a highscore upload sends the highscore table alone", arg);
        if (arg == "--text" && i + 1 >= argc)
            return refuse("needs the FILE holding the report's text", arg);
        if (arg == "--text")
            textFile = argv[++i];
        else if (arg == "--no-log")
            attachLog = false;
        else
            attachSystemInfo = false;
    }
    log_SetOutput(tool_LogToStderr);

    std::string description;
    if (textFile) {
        std::vector<uint8_t> bytes;
        if (files::readFile(textFile, &bytes) != files::ERR_NONE) {
            std::fprintf(stderr, "upload: can't read %s\n", textFile);
            return 2;
        }
        description.assign(bytes.begin(), bytes.end());
    }
    if (files::setCurrentFolder(argv[2]) != files::ERR_NONE) {
        std::fprintf(stderr, "upload: no game folder %s\n", argv[2]);
        return 2;
    }
    if (!config_Open()) {
        std::fprintf(stderr, "upload: the settings can't be opened\n");
        return 2;
    }
    const std::string account = config_GetString(UPLOAD_SETTING_ACCOUNT, "");
    if (!upload_AccountAccepted(account.c_str())) {
        std::fprintf(stderr, "upload: the account (InternetAccount) must have %u to %u characters\n",
                     unsigned(UPLOAD_ACCOUNT_MIN), unsigned(UPLOAD_ACCOUNT_MAX));
        config_Close();
        return 2;
    }

    int32_t result = UPLOAD_OK;
    if (kind == "highscores") {
        result = upload_Highscores(account.c_str(), printStatus, nullptr);
    } else {
        if (main_LanguageScan())
            main_Settings.languageNames = language_Names();
        BugReport report;
        report.text = description;
        report.account = account;
        report.processor = bugreport_Processors().front();
        report.attachLog = attachLog;
        report.attachSystemInfo = attachSystemInfo && bugreport_WriteSystemInfo();
        result = bugreport_Send(report, main_LogDefaultName, printStatus, nullptr);
        language_Free();
    }
    const UploadMessage message = upload_ResultMessage(kind == "bugreport", result);
    std::printf("%s\n%s\n", message.caption, message.text);
    config_Close();
    return result == UPLOAD_OK ? 0 : 1;
}
