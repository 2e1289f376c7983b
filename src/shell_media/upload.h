// Highscore upload and bug report: the local highscore table, or a report of
// the player's description, machine facts, the system-information file and
// the log, sent to the FTP server the settings name under a name made of the
// player's account. The server, its account and its password file are
// settings; nothing of them is built into the program.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

extern const char UPLOAD_SETTING_SERVER[];           // "UploadServer": "host[:port]", empty: uploads off
extern const char UPLOAD_SETTING_USER[];             // "UploadUser": empty: anonymous
extern const char UPLOAD_SETTING_PASSWORD_FILE[];    // "UploadPasswordFile": its first line is the password
extern const char UPLOAD_SETTING_HIGHSCORE_FOLDER[]; // "UploadHighscoreFolder", default "highscores/"
extern const char UPLOAD_SETTING_BUGREPORT_FOLDER[]; // "UploadBugReportFolder", default "bugreports/"
extern const char UPLOAD_SETTING_ACCOUNT[];          // "InternetAccount"
extern const char UPLOAD_SETTING_HIGHSCORE_FILE[];   // "FileHighscores", default the game's own (CONFIG_DEFAULT_HIGHSCORES)
extern const char BUGREPORT_FILE[];                  // "ZQ_BugReport.TXT", beside the log
extern const char BUGREPORT_SYSINFO_FILE[];          // "ZQ_SystemInfo.TXT", in the working folder

// Upload results.
enum : int32_t {
    UPLOAD_OK = 0,
    UPLOAD_CANCELLED = 1,
    UPLOAD_NO_LOCAL_FILE = -1,
    UPLOAD_NO_SESSION = -2,
    UPLOAD_NO_CONNECTION = -3,
    UPLOAD_NO_REMOTE_FILE = -4,
    UPLOAD_WRITE_FAILED = -5,
    UPLOAD_INCOMPLETE = -6,
};

// An account's characters: at least 3, and at most 120, whose hex name with
// the transfer's ".part" stays inside a file name's 255 bytes.
enum : uint32_t { UPLOAD_ACCOUNT_MIN = 3, UPLOAD_ACCOUNT_MAX = 120, UPLOAD_ACCOUNT_SIZE = 512 };

// Told each step's status text before it starts; 0 cancels the upload.
using UploadStatusFn = uint32_t (*)(void* context, const char* status);

// Whether the dialogs take the account (3 to 120 characters).
bool upload_AccountAccepted(const char* account);
// Every byte of the account as two lower-case hex digits ("abc": "616263").
std::string upload_RemoteName(const char* account);
// Sends the highscore file named by "FileHighscores". UPLOAD_* result; an
// account the dialogs would not take gives UPLOAD_NO_REMOTE_FILE before
// anything is sent.
int32_t upload_Highscores(const char* account, UploadStatusFn status, void* context);
// Sends a written report file (BUGREPORT_FILE beside the log when null).
int32_t upload_BugReport(const char* account, UploadStatusFn status, void* context, const char* reportFile = nullptr);

// How a result is shown: message number, icon (0 information, 2 error),
// caption and text.
struct UploadMessage {
    int32_t number;
    uint32_t icon;
    const char* caption;
    const char* text;
};
UploadMessage upload_ResultMessage(bool bugReport, int32_t result);

// The highscore upload dialog over the account setting; the result of the
// upload, or UPLOAD_CANCELLED when none was made.
int32_t upload_Dialog();

// Writes BUGREPORT_SYSINFO_FILE; true, or false with "Can't open systeminfo file".
bool bugreport_WriteSystemInfo();
// The processor choices: this machine's processor, then the classic list.
std::vector<std::string> bugreport_Processors();

struct BugReport {
    std::string text; // the player's description
    std::string account;
    std::string processor;
    bool attachSystemInfo = true;
    bool attachLog = true;
};
// The report's bytes: the sections opened by lines that start with the
// character 1; the log is read from logFile.
std::string bugreport_Compose(const BugReport& report, const char* logFile);
// BUGREPORT_FILE in the log file's folder.
std::string bugreport_FilePath(const char* logFile);
// Writes the report whole (never a part of it) and sends it: UPLOAD_* result,
// UPLOAD_NO_LOCAL_FILE when it could not be written.
int32_t bugreport_Send(const BugReport& report, const char* logFile, UploadStatusFn status, void* context);
// The two questions before a report (the FAQ, the log file): 1 to go on.
bool bugreport_Ask(const char* logFile);
// The bug-report dialog; the upload's result, or UPLOAD_CANCELLED.
int32_t bugreport_Dialog(const char* logFile);
