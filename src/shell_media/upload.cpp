/*
 * Sends the highscore file or a composed bug report to an FTP server and holds the dialogs that
 * start this. Both kinds of upload meet in uploadFile, which reads the local file, checks the
 * account, takes the server from the settings and turns the transfer's outcome into an UPLOAD_
 * code; upload_ResultMessage turns that code into the text shown. The account names the remote
 * file and is kept in the settings between dialogs. A bug report is first written to disk beside
 * the log and then uploaded from there, and its system information must have been written to its
 * own file before the report is composed.
 */
#include "shell_media/upload.h"

#include "foundation/error_reporter.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform_media/system_info.h"
#include "platform/upload.h"
#include "shell/config.h"
#include "shell/config_values.h"
#include "shell_media/dialog_box.h"
#include "shell_media/dialog_texts.h"
#include "shell/languages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// These names are the keys in the configuration, so renaming one loses the value a player has
// stored under it.
const char UPLOAD_SETTING_SERVER[] = "UploadServer";
const char UPLOAD_SETTING_USER[] = "UploadUser";
const char UPLOAD_SETTING_PASSWORD_FILE[] = "UploadPasswordFile";
const char UPLOAD_SETTING_HIGHSCORE_FOLDER[] = "UploadHighscoreFolder";
const char UPLOAD_SETTING_BUGREPORT_FOLDER[] = "UploadBugReportFolder";
const char UPLOAD_SETTING_ACCOUNT[] = "InternetAccount";
const char UPLOAD_SETTING_HIGHSCORE_FILE[] = "FileHighscores";
const char BUGREPORT_FILE[] = "ZQ_BugReport.TXT";
const char BUGREPORT_SYSINFO_FILE[] = "ZQ_SystemInfo.TXT";

namespace {

// 32768 characters of description and the closing zero.
enum : uint32_t { DESCRIPTION_SIZE = 32768 + 1 };

// A setting's text; the default is written back when it is missing.
std::string setting(const char* name, const char* defaultText)
{
    // Without an open configuration the default is used and nothing is written back.
    if (!config_IsOpen())
        return defaultText;
    const char* value = config_GetString(name, defaultText);
    return value ? value : defaultText;
}

// The port stays 0 when the setting names none and is handed on like that.
struct Endpoint {
    std::string host;
    uint16_t port = 0;
    std::string user;
    std::string password;
};

// The server of the settings; false when uploads are off or it is unusable.
bool readEndpoint(Endpoint* out)
{
    const std::string server = setting(UPLOAD_SETTING_SERVER, "");
    if (server.empty())
        return false;
    const size_t colon = server.rfind(':');
    // Without a colon, substr up to npos takes the whole text as the host; "host:2121" gives
    // "host" and port 2121.
    out->host = server.substr(0, colon);
    if (colon != std::string::npos) {
        const std::string port = server.substr(colon + 1);
        char* end = nullptr;
        const long value = std::strtol(port.c_str(), &end, 10);
        // The number must reach the end of the text: "21x" stops at the x and is refused, as are
        // "host:" with nothing after the colon and values outside 1 to 65535.
        if (port.empty() || *end || value < 1 || value > 65535) {
            LOG_ERROR("upload: UploadServer must be host[:port]: ", server.c_str());
            return false;
        }
        out->port = uint16_t(value);
    }
    // A text such as ":21" has a port but no host.
    if (out->host.empty()) {
        LOG_ERROR("upload: UploadServer must be host[:port]: ", server.c_str());
        return false;
    }
    out->user = setting(UPLOAD_SETTING_USER, "");
    const std::string passwordFile = setting(UPLOAD_SETTING_PASSWORD_FILE, "");
    if (!passwordFile.empty()) {
        std::vector<uint8_t> bytes;
        // An unreadable password file doesn't stop the upload; it goes on with the empty password
        // after the warning.
        if (files::readFile(passwordFile.c_str(), &bytes) != files::ERR_NONE) {
            LOG_WARNING("upload: the password file can't be read, an empty password is used: ", passwordFile.c_str());
        } else {
            std::string& password = out->password;
            // Only the first line counts, so the line end that an editor adds doesn't become part
            // of the password.
            for (uint8_t c : bytes) {
                if (c == '\n' || c == '\r')
                    break;
                password.push_back(char(c));
            }
        }
    }
    return true;
}

// Packs the caller's callback and its context into the single pointer that onStep receives. It
// lives on uploadFile's stack, which is enough because it is used only during that call.
struct StatusRelay {
    UploadStatusFn status;
    void* context;
};

// No callback counts as consent; a 0 from the callback asks to cancel.
uint32_t tell(const StatusRelay& relay, const char* text)
{
    return relay.status ? relay.status(relay.context, text) : 1;
}

bool onStep(void* context, platform::UploadStep step)
{
    // Indexed by the step's number, so the order must stay that of platform::UploadStep, and a new
    // step there needs a text here.
    static const char* const kTexts[] = {"Open internet connection", "Open a FTP connection to server",
                                         "Create remote file", "Transfering file"};
    return tell(*static_cast<StatusRelay*>(context), kTexts[uint32_t(step)]) != 0;
}

int32_t resultOf(platform::UploadOutcome outcome)
{
    switch (outcome) {
    case platform::UploadOutcome::Done: return UPLOAD_OK;
    case platform::UploadOutcome::Cancelled: return UPLOAD_CANCELLED;
    case platform::UploadOutcome::NoSession: return UPLOAD_NO_SESSION;
    case platform::UploadOutcome::ConnectFailed: return UPLOAD_NO_CONNECTION;
    case platform::UploadOutcome::CreateFailed: return UPLOAD_NO_REMOTE_FILE;
    case platform::UploadOutcome::WriteFailed: return UPLOAD_WRITE_FAILED;
    case platform::UploadOutcome::ShortWrite: return UPLOAD_INCOMPLETE;
    }
    // Reached only by a value outside the cases above. The switch has no default, so a compiler
    // can warn when an outcome is added and not handled.
    return UPLOAD_WRITE_FAILED;
}

// Both uploads: the local file whole, then the transfer.
int32_t uploadFile(const char* account, const std::string& localFile, const char* loadingText,
                   const char* folderSetting, const char* folderDefault, UploadStatusFn status, void* context)
{
    StatusRelay relay{status, context};
    // The order of the checks decides which failure is reported: a missing local file comes before
    // a bad account, and both come before a missing server.
    if (!tell(relay, loadingText))
        return UPLOAD_CANCELLED;
    std::vector<uint8_t> bytes;
    if (files::readFile(localFile.c_str(), &bytes) != files::ERR_NONE) {
        LOG_ERROR("upload: the local file can't be read: ", localFile.c_str());
        return UPLOAD_NO_LOCAL_FILE;
    }
    // The dialogs' Upload and Send buttons carry the same rule, but upload_Highscores and
    // upload_BugReport can be called without a dialog. The account becomes the remote file's name,
    // hence the result used here.
    if (!upload_AccountAccepted(account)) {
        LOG_ERROR("upload: the account name must have 3 to 120 characters");
        return UPLOAD_NO_REMOTE_FILE;
    }
    Endpoint endpoint;
    // Covers a server text that is empty and one that readEndpoint has already reported as
    // unusable. The first step is still announced, so the caller sees the same start as with a
    // real transfer and can cancel.
    if (!readEndpoint(&endpoint)) {
        if (!tell(relay, "Open internet connection"))
            return UPLOAD_CANCELLED;
        LOG_INFO("upload: no upload server is set (UploadServer)");
        return UPLOAD_NO_SESSION;
    }
    const std::string folder = setting(folderSetting, folderDefault);
    const std::string name = upload_RemoteName(account);
    // Built from c_str() pointers into endpoint, which must stay alive and unchanged until the
    // transfer returns.
    const platform::UploadEndpoint target{endpoint.host.c_str(), endpoint.port, endpoint.user.c_str(),
                                          endpoint.password.c_str()};
    const int32_t result = resultOf(
        platform::upload_FtpStore(target, folder.c_str(), name.c_str(), bytes.data(), bytes.size(), onStep, &relay));
    // A cancelled transfer was asked for by the caller and is no error.
    if (result != UPLOAD_OK && result != UPLOAD_CANCELLED) {
        char number[16];
        std::snprintf(number, sizeof number, "%d", result);
        LOG_ERROR("upload: the transfer to the server failed with ", number, endpoint.host.c_str());
    }
    return result;
}

// A null path or an unreadable file gives an empty text, so a report still goes out with that
// section empty.
std::string wholeFile(const char* path)
{
    std::vector<uint8_t> bytes;
    if (!path || files::readFile(path, &bytes) != files::ERR_NONE)
        return {};
    return std::string(bytes.begin(), bytes.end());
}

// The run-time choice list as lines "'KEY' '%s'", the selected one marked.
void listLines(std::string* out, const char* key, const char* choices, int32_t selected)
{
    // The choices are zero-terminated texts one after another, ended by an empty one: "A", "B" and
    // an empty text with 1 selected give a line for A and a marked line for B. A null list gives
    // no lines, and an index outside the list marks none.
    int32_t index = 0;
    for (const char* p = choices; p && *p; p += std::strlen(p) + 1, ++index) {
        char line[600];
        std::snprintf(line, sizeof line, index == selected ? "%s'%s' *\n" : "%s'%s'\n", key, p);
        *out += line;
    }
}

// False when the question was cancelled or the dialog couldn't run, with *yes left as it was;
// otherwise true, and *yes tells Yes from No.
bool askQuestion(const char* text, bool* yes)
{
    enum : uint32_t { ANSWER_CANCEL = 0, ANSWER_YES = 1, ANSWER_NO = 2 };
    const std::vector<platform::DialogItem> items = {
        {platform::DIALOG_TEXT, text, nullptr, nullptr, 0, 0, 0, 0},
        {platform::DIALOG_BUTTON, "Yes", nullptr, nullptr, 0, 0, 0, ANSWER_YES},
        {platform::DIALOG_BUTTON | platform::DIALOG_SAME_LINE, "No", nullptr, nullptr, 0, 0, 0, ANSWER_NO},
        {platform::DIALOG_BUTTON | platform::DIALOG_SAME_LINE, "Cancel", nullptr, nullptr, 0, 0, 0, ANSWER_CANCEL},
    };
    const platform::DialogSpec spec =
        dlgbox_Centred("Before sending a bugreport...", 360, items, ANSWER_CANCEL, ANSWER_CANCEL);
    // Starts as the cancel answer, so the variable holds a harmless value if the dialog never sets
    // it.
    uint32_t answer = ANSWER_CANCEL;
    if (!dlgbox_Run(&spec, &answer) || answer == ANSWER_CANCEL)
        return false;
    *yes = answer == ANSWER_YES;
    return true;
}

// A language index outside the known languages loads nothing and leaves the texts as constructed.
// The dialogs therefore pass an English text along with every key they look up.
DialogTexts currentTexts()
{
    DialogTexts texts;
    const int32_t language = main_Settings.language;
    if (language >= 0 && uint32_t(language) < language_Count())
        dlg_LoadTexts(language, &texts);
    return texts;
}

// The context is the very buffer the dialog's text field edits, so each call judges the account as
// it stands at that moment.
bool accountRule(void* context) { return upload_AccountAccepted(static_cast<const char*>(context)); }

void showResult(bool bugReport, int32_t result)
{
    const UploadMessage m = upload_ResultMessage(bugReport, result);
    dlg_MessageBox(m.text, m.caption, m.icon, m.number);
}

// Keeps the account for the next dialog, which reads it through loadAccount; without an open
// configuration it is forgotten.
void storeAccount(const char* account)
{
    if (config_IsOpen())
        config_SetString(UPLOAD_SETTING_ACCOUNT, account);
}

// The buffer must hold UPLOAD_ACCOUNT_SIZE bytes; a longer stored account is cut to fit and still
// ends with a zero.
void loadAccount(char* account)
{
    account[0] = 0;
    std::snprintf(account, UPLOAD_ACCOUNT_SIZE, "%s", setting(UPLOAD_SETTING_ACCOUNT, "").c_str());
}

} // namespace

// Both limits are themselves allowed, and a null account counts as length 0. The length is in
// bytes, so a character outside ASCII in UTF-8 counts more than once.
bool upload_AccountAccepted(const char* account)
{
    const size_t length = account ? std::strlen(account) : 0;
    return length >= UPLOAD_ACCOUNT_MIN && length <= UPLOAD_ACCOUNT_MAX;
}

// Two lower-case hex digits for each byte: "a@b" becomes "614062". No slash, dot or space of the
// account can reach the server as part of a path, different accounts never share a name, and the
// same account gets the same name each time.
std::string upload_RemoteName(const char* account)
{
    std::string name;
    for (const char* p = account ? account : ""; *p; ++p) {
        char hex[3];
        // The cast keeps bytes above 127 positive. Where char is signed, 0xE9 would otherwise
        // widen to ffffffe9 and be cut to "ff" by the three-byte buffer.
        std::snprintf(hex, sizeof hex, "%02x", unsigned(static_cast<unsigned char>(*p)));
        name += hex;
    }
    return name;
}

int32_t upload_Highscores(const char* account, UploadStatusFn status, void* context)
{
    return uploadFile(account, setting(UPLOAD_SETTING_HIGHSCORE_FILE, CONFIG_DEFAULT_HIGHSCORES),
                      "Loading highscore file", UPLOAD_SETTING_HIGHSCORE_FOLDER, "highscores/", status, context);
}

// A null reportFile means the standard report name in the current folder; bugreport_Send passes
// the full path it has just written.
int32_t upload_BugReport(const char* account, UploadStatusFn status, void* context, const char* reportFile)
{
    return uploadFile(account, reportFile ? reportFile : BUGREPORT_FILE, "Loading tempfile",
                      UPLOAD_SETTING_BUGREPORT_FOLDER, "bugreports/", status, context);
}

UploadMessage upload_ResultMessage(bool bugReport, int32_t result)
{
    // The message numbers form two runs of eight: 1 to 8 for highscores and 9 to 16 for bug
    // reports. A remote file that couldn't be created is thus 5 or 13, and any result without a
    // case of its own is 8 or 16.
    const int32_t base = bugReport ? 9 : 1;
    const char* error = "File transfer error";
    switch (result) {
    case UPLOAD_OK:
        return {base, 0, "Info", bugReport ? "Bugreport sent successfully" : "Highscores uploaded successfully"};
    case UPLOAD_NO_LOCAL_FILE:
        return {base + 1, 2, error, bugReport ? "Local tempfile not found" : "Local highscore file not found\n\n"};
    case UPLOAD_NO_SESSION:
        return {base + 2, 2, error,
                "Internet couldn't be opened\n\nMake sure you are connected to the internet\nand that You are able to "
                "use FTP"};
    case UPLOAD_NO_CONNECTION:
        return {base + 3, 2, error,
                "FTP connection couldn't be established\n\nThe FTP server might be down for maintaiance\nPlease try "
                "again later"};
    case UPLOAD_NO_REMOTE_FILE:
        return {base + 4, 2, error,
                "Remote file couldn't be created\n\nThe FTP server might be out of discspace\nPlease try again later"};
    case UPLOAD_WRITE_FAILED: return {base + 5, 2, error, "File couldn't be transfered\n\nPlease try again later"};
    case UPLOAD_INCOMPLETE:
        return {base + 6, 2, error, "The complete file was not transfered\n\nPlease try again later"};
    default: return {base + 7, 2, error, "Unkown error\n\nPlease try again later"};
    }
}

// Each round builds the dialog anew around the same account buffer, so what was typed survives a
// visit to the web page. One upload attempt ends the dialog, whether it succeeded or not; a
// cancel, or a dialog that can't run, gives UPLOAD_CANCELLED without a message.
int32_t upload_Dialog()
{
    enum : uint32_t { HU_CANCEL = 0, HU_UPLOAD = 1, HU_VISIT_WEB = 2 };
    const DialogTexts texts = currentTexts();
    const std::string web = dlgtext_ConfiguredAddress(DLG_SETTING_WEB_PRODUCT);
    char account[UPLOAD_ACCOUNT_SIZE];
    loadAccount(account);
    for (;;) {
        std::vector<platform::DialogItem> items;
        items.push_back(
            {platform::DIALOG_TEXT_FIELD, "Account", nullptr, nullptr, 0, 0, 0, 0, account, UPLOAD_ACCOUNT_SIZE});
        platform::DialogItem upload{
            platform::DIALOG_BUTTON, texts.get("HU_UPLOAD", "Upload"), nullptr, nullptr, 0, 0, 0, HU_UPLOAD};
        upload.rule = accountRule;
        upload.ruleContext = account;
        items.push_back(upload);
        // Without a configured address there is nothing to open, so the button is left out.
        if (!web.empty())
            items.push_back({platform::DIALOG_BUTTON | platform::DIALOG_SAME_LINE,
                             texts.get("HU_VISIT_WEB", "Visit web page"), nullptr, nullptr, 0, 0, 0, HU_VISIT_WEB});
        items.push_back({platform::DIALOG_BUTTON | platform::DIALOG_SAME_LINE, texts.get("HU_CANCEL", "Cancel"),
                         nullptr, nullptr, 0, 0, 0, HU_CANCEL});
        const platform::DialogSpec spec =
            dlgbox_Centred(texts.get("IDD_UPLOAD", "Upload highscores"), 380, items, HU_CANCEL, HU_CANCEL);
        uint32_t answer = HU_CANCEL;
        if (!dlgbox_Run(&spec, &answer) || answer == HU_CANCEL)
            return UPLOAD_CANCELLED;
        if (answer == HU_VISIT_WEB) {
            dlgtext_OpenTarget(web);
            continue;
        }
        // Stored before the transfer, so the account is remembered even when the upload fails.
        storeAccount(account);
        // Without a status callback the transfer shows no steps and can't be cancelled through
        // one.
        const int32_t result = upload_Highscores(account, nullptr, nullptr);
        showResult(false, result);
        return result;
    }
}

// Writes the file that bugreport_Compose attaches and the dialog's view button opens, both by the
// same fixed name in the current folder. False means that it couldn't be written, and the dialog
// then offers neither.
bool bugreport_WriteSystemInfo()
{
    const platform::SystemFacts facts = platform::sysinfo_Facts();
    const ConfigSettings& s = main_Settings;
    std::string text;
    // snprintf cuts a line that doesn't fit; the device lists below use their own buffer in
    // listLines.
    char line[1200];
    std::snprintf(line, sizeof line, "'Windows version'   '%s' '%s' '%s' '%s'\n", facts.product.c_str(),
                  facts.kernel.c_str(), facts.build.c_str(), facts.machine.c_str());
    text += line;
    std::snprintf(line, sizeof line, "'Direct X version'  '%s'\n", facts.graphics.c_str());
    text += line;
    // Each key is padded to 20 characters with its quotes, so that the values line up.
    listLines(&text, "'Render device'     ", s.gfxDeviceNames, s.gfxDevice);
    listLines(&text, "'Sound device'      ", s.soundDeviceNames, s.soundDevice);
    listLines(&text, "'Language'          ", s.languageNames, s.language);
    if (files::writeFileAtomic(BUGREPORT_SYSINFO_FILE, text.data(), text.size()) != files::ERR_NONE) {
        LOG_ERROR("Can't open systeminfo file '", BUGREPORT_SYSINFO_FILE, "' for writing");
        return false;
    }
    return true;
}

// The processor found on this machine comes first because the dialog starts with index 0 selected;
// the fixed names follow as other choices.
std::vector<std::string> bugreport_Processors()
{
    std::vector<std::string> list{platform::sysinfo_ProcessorName()};
    for (const char* name : {"Intel Pentium", "Intel Pentium with MMX", "Intel Pentium Pro", "Intel Pentium II",
                             "Intel Pentium III", "Cyrix 686", "AMD K6", "AMD K6 with 3DNow", "AMD K6 with 3DNow II"})
        list.emplace_back(name);
    return list;
}

// Builds the report as sections: the description, the general facts and, when asked for, the
// system information and the log. The attachments are read from disk at this moment, so the system
// information must have been written before.
std::string bugreport_Compose(const BugReport& report, const char* logFile)
{
    std::string out;
    char line[1200];
    // The 1 is printed as a control byte, not as a digit, and starts the heading of each section.
    std::snprintf(line, sizeof line,
                  "%c== Text =====================================================================\n", 1);
    out += line;
    // The same limit as the dialog's buffer, applied here too because a caller can fill a
    // BugReport without the dialog.
    out += report.text.substr(0, DESCRIPTION_SIZE - 1);
    std::snprintf(line, sizeof line,
                  "\n%c== Info =====================================================================\n", 1);
    out += line;
    platform::LocalTime now{};
    char when[64] = "";
    // If the time can't be read, the line is still written with an empty value. The month counts
    // from 0, so January is 0 and prints as 01.
    if (platform::clock_LocalTime(&now))
        std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month + 1, now.day, now.hour,
                      now.minute, now.second);
    std::snprintf(line, sizeof line, "'Time'              '%s'\n", when);
    out += line;
    // Joined as strings and not through the line buffer, so a long account or processor name isn't
    // cut.
    out += "'Email'             '" + report.account + "'\n";
    out += "'Processor'         '" + report.processor + "'\n";
    if (report.attachSystemInfo) {
        std::snprintf(line, sizeof line,
                      "%c== Additional info ==========================================================\n", 1);
        out += line;
        out += wholeFile(BUGREPORT_SYSINFO_FILE);
    }
    // The log goes in whole, without a limit; a null or unreadable log leaves just the heading.
    if (report.attachLog) {
        std::snprintf(line, sizeof line,
                      "%c== Logfile ==================================================================\n", 1);
        out += line;
        out += wholeFile(logFile);
    }
    return out;
}

// Puts the report into the log's folder: "logs/run.txt" gives "logs/ZQ_BugReport.TXT". Either kind
// of slash ends the folder, and a null log or one without a folder gives the bare name in the
// current folder.
std::string bugreport_FilePath(const char* logFile)
{
    const std::string log = logFile ? logFile : "";
    const size_t cut = log.find_last_of("/\\");
    return cut == std::string::npos ? std::string(BUGREPORT_FILE) : log.substr(0, cut + 1) + BUGREPORT_FILE;
}

// The report is written to disk first because uploadFile sends only files, and it isn't deleted
// afterwards, whatever the transfer's result. If it can't be written, nothing is sent and the
// result is the one for a missing local file.
int32_t bugreport_Send(const BugReport& report, const char* logFile, UploadStatusFn status, void* context)
{
    const std::string path = bugreport_FilePath(logFile);
    const std::string bytes = bugreport_Compose(report, logFile);
    if (files::writeFileAtomic(path.c_str(), bytes.data(), bytes.size()) != files::ERR_NONE) {
        LOG_ERROR("Can't open bugreport file '", path.c_str(), "' for writing");
        return UPLOAD_NO_LOCAL_FILE;
    }
    return upload_BugReport(report.account.c_str(), status, context, path.c_str());
}

// Two questions asked before a report. No moves on just as Yes does after opening its target;
// Cancel at either one returns false, which tells the caller not to go on.
bool bugreport_Ask(const char* logFile)
{
    bool yes = false;
    if (!askQuestion("Your bug might already be reported.\nYour answer might be found in the FAQ.\n\nView FAQ?", &yes))
        return false;
    if (yes)
        dlgtext_OpenTarget(dlgtext_ConfiguredAddress(DLG_SETTING_WEB_FAQ));
    if (!askQuestion("Sometimes the log file might give a\nclue about what went wrong.\n\nView logfile?", &yes))
        return false;
    if (yes && logFile)
        dlgtext_OpenTarget(logFile);
    return true;
}

// Like upload_Dialog it loops over buffers declared outside the loop, so the description, the
// choices and the ticks survive the view buttons, and one sending attempt ends it.
int32_t bugreport_Dialog(const char* logFile)
{
    enum : uint32_t { BUG_CANCEL = 0, BUG_SEND = 1, BUG_VIEW_LOG = 2, BUG_VIEW_SYSTEMINFO = 3 };
    const DialogTexts texts = currentTexts();
    char account[UPLOAD_ACCOUNT_SIZE];
    loadAccount(account);
    std::vector<char> description(DESCRIPTION_SIZE, 0);
    const std::vector<std::string> processors = bugreport_Processors();
    // Holds pointers into the strings of processors, which must therefore not change or go away
    // while the dialog is in use.
    std::vector<const char*> processorNames;
    for (const std::string& p : processors)
        processorNames.push_back(p.c_str());
    int32_t processor = 0;
    int32_t attachLog = 1;
    // Written before the dialog opens, so that the view button has a file to show. If that fails,
    // the check box and the button are left out and nothing is attached, so a file left from an
    // earlier run can't slip in.
    const bool haveSystemInfo = bugreport_WriteSystemInfo();
    int32_t attachSystemInfo = haveSystemInfo ? 1 : 0;
    for (;;) {
        std::vector<platform::DialogItem> items;
        items.push_back(
            {platform::DIALOG_TEXT_FIELD, "Email", nullptr, nullptr, 0, 0, 0, 0, account, UPLOAD_ACCOUNT_SIZE});
        items.push_back({platform::DIALOG_TEXT, "Processor", nullptr, nullptr, 0, 0, 0, 0});
        items.push_back({platform::DIALOG_LIST_BOX, "##processor", &processor, processorNames.data(),
                         int32_t(processorNames.size()), 0, 0, 0});
        items.push_back({platform::DIALOG_TEXT_FIELD | platform::DIALOG_MANY_LINES, "Description", nullptr, nullptr, 0,
                         8, 0, 0, description.data(), uint32_t(description.size())});
        items.push_back({platform::DIALOG_CHECK_BOX, texts.get("BUG_ATTACH_LOG", "Attach log file"), &attachLog,
                         nullptr, 0, 0, 0, 0});
        if (haveSystemInfo)
            items.push_back({platform::DIALOG_CHECK_BOX,
                             texts.get("BUG_ATTACH_SYSTEMINFO", "Attach system information"), &attachSystemInfo,
                             nullptr, 0, 0, 0, 0});
        items.push_back({platform::DIALOG_BUTTON, texts.get("BUG_VIEW_LOG", "View log file"), nullptr, nullptr, 0, 0, 0,
                         BUG_VIEW_LOG});
        if (haveSystemInfo)
            items.push_back({platform::DIALOG_BUTTON | platform::DIALOG_SAME_LINE,
                             texts.get("BUG_VIEW_SYSTEMINFO", "View system information"), nullptr, nullptr, 0, 0, 0,
                             BUG_VIEW_SYSTEMINFO});
        platform::DialogItem send{
            platform::DIALOG_BUTTON, texts.get("BUG_SEND", "Send"), nullptr, nullptr, 0, 0, 0, BUG_SEND};
        send.rule = accountRule;
        send.ruleContext = account;
        items.push_back(send);
        items.push_back({platform::DIALOG_BUTTON | platform::DIALOG_SAME_LINE, texts.get("BUG_CANCEL", "Cancel"),
                         nullptr, nullptr, 0, 0, 0, BUG_CANCEL});
        const platform::DialogSpec spec =
            dlgbox_Centred(texts.get("IDD_BUG_MAIN", "Bug report"), 480, items, BUG_CANCEL, BUG_CANCEL);
        uint32_t answer = BUG_CANCEL;
        if (!dlgbox_Run(&spec, &answer) || answer == BUG_CANCEL)
            return UPLOAD_CANCELLED;
        if (answer == BUG_VIEW_LOG) {
            // Without a log the button does nothing and the dialog comes up again.
            if (logFile)
                dlgtext_OpenTarget(logFile);
            continue;
        }
        if (answer == BUG_VIEW_SYSTEMINFO) {
            dlgtext_OpenTarget(BUGREPORT_SYSINFO_FILE);
            continue;
        }
        BugReport report;
        // Makes sure that the text ends inside the buffer before it is read as a C string.
        description.back() = 0;
        report.text = description.data();
        report.account = account;
        // The index comes back from the list box; one outside the list gives an empty name instead
        // of a read past the end.
        report.processor = processor >= 0 && size_t(processor) < processors.size() ? processors[processor] : "";
        report.attachLog = attachLog != 0;
        report.attachSystemInfo = haveSystemInfo && attachSystemInfo != 0;
        storeAccount(account);
        const int32_t result = bugreport_Send(report, logFile, nullptr, nullptr);
        showResult(true, result);
        return result;
    }
}
