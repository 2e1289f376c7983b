/*
 * Sends highscores and bug reports to an FTP server on the loopback and checks the result codes,
 * the stored files, the statuses and the message boxes. The fixture gives each test a game folder
 * with open settings, a password file and the account that may write; a test then changes one
 * setting or file to provoke a failure. What arrived is read straight from the folder that the
 * server serves. The dialog tests answer through a hook instead of a display.
 */
#include "shell_media/upload.h"

#include "platform_media/dialogs.h"
#include "platform_media/message_box.h"
#include "shell/config.h"
#include "shell/config_values.h"
#include "support/ftp_server.h"
#include "support/game_folder.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A password no other text of the tests holds, to look for where it must not be.
const char kPassword[] = "secret";

struct Shown {
    std::string title, text;
};
// The shower gets no context, so the boxes are caught in this global, which SetUp empties.
std::vector<Shown> g_boxes;
void catchBox(const char* title, const char* text, platform::MessageBoxIcon) { g_boxes.push_back({title, text}); }

// The context is the caller's list of strings; the result 1 lets the upload go on, 0 would cancel
// it.
uint32_t noteStatus(void* context, const char* status)
{
    static_cast<std::vector<std::string>*>(context)->push_back(status);
    return 1;
}

// A game folder with its settings open and a loopback FTP server beside it.
class Upload : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An upload does not create the remote folder: with a missing one it ends in
        // UPLOAD_NO_REMOTE_FILE, so both are made here.
        fs::create_directories(serverRoot / "highscores");
        fs::create_directories(serverRoot / "bugreports");
        ASSERT_NE(server.port(), 0) << server.failure();
        ASSERT_TRUE(config_Open());
        folder.dir().write("Highscores/Default_Highscores.dta", highscores);
        // The password's first line counts; what follows is not part of it.
        folder.dir().write("ftp.pw", std::string(kPassword) + "\nnot the password\n");
        useAccount("writer");
        config_SetString(UPLOAD_SETTING_SERVER, server.address().c_str());
        previousShower = platform::messagebox_SetShower(catchBox);
        g_boxes.clear();
    }
    void TearDown() override
    {
        // The hook's context is a Typist on the test's stack, which is gone by now.
        platform::dialog_SetAnswerHook(nullptr, nullptr);
        platform::messagebox_SetShower(previousShower);
        config_Close();
    }
    // The user name selects how the server behaves: writer may store files, reader is refused the
    // remote file, and dropper loses the connection during the transfer.
    void useAccount(const char* user, const char* passwordFile = "ftp.pw")
    {
        config_SetString(UPLOAD_SETTING_USER, user);
        config_SetString(UPLOAD_SETTING_PASSWORD_FILE, passwordFile);
    }
    std::vector<unsigned char> stored(const std::string& relative) const
    {
        std::vector<unsigned char> bytes;
        // A missing file reads as empty, so a comparison with the expected bytes fails instead of
        // the read.
        if (!fs::exists(serverRoot / relative))
            return bytes;
        return serverFolder.read(relative);
    }

    GameFolder folder;
    // The order matters: the path comes from the folder and the server from the path. Destruction
    // runs the other way, so the server goes before the folder it serves.
    TempDir serverFolder;
    fs::path serverRoot = serverFolder.path();
    FtpServer server{serverRoot};
    // Holds a zero, 0xFF and line ends in an unusual order, which a text transfer or a string copy
    // would change or cut short.
    std::vector<unsigned char> highscores{'H', 'S', 0, 1, 2, 0xFF, '\n', '\r', 'x'};
    platform::MessageBoxFn previousShower = nullptr;
};

TEST_F(Upload, HighscoresAreStoredWholeUnderTheAccountsHexNameAfterEachStatus)
{
    std::vector<std::string> statuses;
    EXPECT_EQ(upload_Highscores("abc", noteStatus, &statuses), UPLOAD_OK);
    // The remote name is the account in hexadecimal: a, b and c are 61, 62 and 63.
    EXPECT_EQ(stored("highscores/616263"), highscores); // binary, byte for byte
    EXPECT_FALSE(fs::exists(serverRoot / "highscores/616263.part"));
    // These five steps, in this order, are also what the cancelling test counts on.
    EXPECT_EQ(statuses,
              (std::vector<std::string>{"Loading highscore file", "Open internet connection",
                                        "Open a FTP connection to server", "Create remote file", "Transfering file"}));
    // Another upload replaces the table; the folder comes from its setting.
    highscores.assign(1000, 'z');
    folder.dir().write("Highscores/Default_Highscores.dta", highscores);
    config_SetString(UPLOAD_SETTING_HIGHSCORE_FOLDER, "bugreports/");
    EXPECT_EQ(upload_Highscores("abc", nullptr, nullptr), UPLOAD_OK);
    EXPECT_EQ(stored("bugreports/616263"), highscores);
}

TEST_F(Upload, EachFailureHasItsResultAndLeavesNoFileUnderTheFinalName)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        // Usually a single result; a dropped connection may show as a failed write or only as an
        // incomplete file at the end, so that case accepts both.
        std::vector<int32_t> results;
    };
    const Case cases[] = {
        {"no local file", [&] { fs::remove(folder.path("Highscores/Default_Highscores.dta")); }, {UPLOAD_NO_LOCAL_FILE}},
        {"uploads off", [&] { config_SetString(UPLOAD_SETTING_SERVER, ""); }, {UPLOAD_NO_SESSION}},
        {"server not a host:port",
         [&] { config_SetString(UPLOAD_SETTING_SERVER, "127.0.0.1:99999"); },
         {UPLOAD_NO_SESSION}},
        {"nobody listens", [&] { config_SetString(UPLOAD_SETTING_SERVER, "127.0.0.1:1"); }, {UPLOAD_NO_CONNECTION}},
        {"wrong password", [&] { useAccount("writer", "missing.pw"); }, {UPLOAD_NO_CONNECTION}},
        {"read-only account", [&] { useAccount("reader"); }, {UPLOAD_NO_REMOTE_FILE}},
        {"no remote folder",
         [&] { config_SetString(UPLOAD_SETTING_HIGHSCORE_FOLDER, "nowhere/"); },
         {UPLOAD_NO_REMOTE_FILE}},
        {"dropped transfer",
         [&] {
             useAccount("dropper");
             folder.dir().write("Highscores/Default_Highscores.dta", std::string(1 << 20, 'd'));
         },
         {UPLOAD_WRITE_FAILED, UPLOAD_INCOMPLETE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Settings and files outlive a case, so all are put back first. With the reader account
        // left over, for instance, the missing remote folder would give its expected result for
        // the wrong reason.
        folder.dir().write("Highscores/Default_Highscores.dta", highscores);
        useAccount("writer");
        config_SetString(UPLOAD_SETTING_SERVER, server.address().c_str());
        config_SetString(UPLOAD_SETTING_HIGHSCORE_FOLDER, "highscores/");
        c.arrange();
        const int32_t result = upload_Highscores("abc", nullptr, nullptr);
        EXPECT_NE(std::find(c.results.begin(), c.results.end(), result), c.results.end()) << result;
        // Checked in each case, since a file under the final name would pass for a complete table.
        EXPECT_FALSE(fs::exists(serverRoot / "highscores/616263"));
    }
}

TEST_F(Upload, TheStatusCallbackCancelsAtAnyStep)
{
    // An upload reports five statuses, so 0 to 4 cancel once at each of them.
    for (int stopAt = 0; stopAt < 5; ++stopAt) {
        struct Stopper {
            int left;
            // Lets the first stopAt calls pass. With 2, left goes to 1 and 0, which both go on,
            // then to -1, which cancels at the third status.
            static uint32_t status(void* context, const char*) { return --static_cast<Stopper*>(context)->left >= 0; }
        } stopper{stopAt};
        EXPECT_EQ(upload_Highscores("abc", Stopper::status, &stopper), UPLOAD_CANCELLED) << stopAt;
        EXPECT_FALSE(fs::exists(serverRoot / "highscores/616263")) << stopAt;
    }
}

TEST_F(Upload, AccountsOutsideThreeTo120CharactersAreRefusedBeforeSending)
{
    EXPECT_EQ(upload_RemoteName("abc"), "616263");
    // The bytes FF, 20 and 41 give two lower-case digits each, so a char above 127 must not be
    // widened with its sign. The space also ends the hex escape, which would otherwise take in the
    // A.
    EXPECT_EQ(upload_RemoteName("\xff A"), "ff2041");
    const std::string longest(UPLOAD_ACCOUNT_MAX, 'a');
    // Both edges are tried: 2 and 3 characters, then the longest account and one more.
    for (const auto& [account, accepted] : std::vector<std::pair<std::string, bool>>{
             {"", false}, {"ab", false}, {"abc", true}, {longest, true}, {longest + "a", false}}) {
        SCOPED_TRACE(account.size());
        EXPECT_EQ(upload_AccountAccepted(account.c_str()), accepted);
        if (!accepted) {
            EXPECT_EQ(upload_Highscores(account.c_str(), nullptr, nullptr), UPLOAD_NO_REMOTE_FILE);
            // Accepted accounts are not uploaded in this loop, so the folder has to stay empty
            // throughout.
            EXPECT_TRUE(fs::is_empty(serverRoot / "highscores"));
        }
    }
    EXPECT_EQ(upload_Highscores(longest.c_str(), nullptr, nullptr), UPLOAD_OK);
    // Two digits for each character make a file name of 240 for the longest account.
    EXPECT_EQ(stored("highscores/" + upload_RemoteName(longest.c_str())), highscores);
}

// The dialog as a person uses it: the answer hook types the account and
// presses a button.
struct Typist {
    std::string account;
    // The result of the button to press, which is returned whether or not that button is enabled.
    uint32_t press;
    bool uploadEnabled = false;
    int dialogs = 0;
    static bool answer(void* context, const platform::DialogSpec* spec, uint32_t* result)
    {
        auto* self = static_cast<Typist*>(context);
        ++self->dialogs;
        // All the text is typed before any button is looked at, because whether the upload button
        // is enabled depends on the account's length.
        for (uint32_t i = 0; i < spec->itemCount; ++i) {
            const platform::DialogItem& item = spec->items[i];
            // Only the low byte of kind tells the type of item; the bits above it are masked off.
            if ((item.kind & 0xFF) == platform::DIALOG_TEXT_FIELD)
                std::snprintf(item.text, item.textSize, "%s", self->account.c_str());
        }
        for (uint32_t i = 0; i < spec->itemCount; ++i) {
            const platform::DialogItem& item = spec->items[i];
            if ((item.kind & 0xFF) == platform::DIALOG_BUTTON && item.result == self->press)
                self->uploadEnabled = !platform::dialog_ItemDisabled(item);
        }
        *result = self->press;
        return true;
    }
};

TEST_F(Upload, TheDialogTakesThreeCharactersStoresTheAccountAndShowsTheResult)
{
    enum : uint32_t { HU_UPLOAD = 1 };
    Typist two{"ab", HU_UPLOAD};
    platform::dialog_SetAnswerHook(Typist::answer, &two);
    // The hook answers with the upload button although two characters leave it disabled, and the
    // dialog must take that as a cancel.
    EXPECT_EQ(upload_Dialog(), UPLOAD_CANCELLED); // a disabled button can't be pressed
    EXPECT_FALSE(two.uploadEnabled);
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_TRUE(fs::is_empty(serverRoot / "highscores"));

    Typist three{"abc", HU_UPLOAD};
    platform::dialog_SetAnswerHook(Typist::answer, &three);
    EXPECT_EQ(upload_Dialog(), UPLOAD_OK);
    EXPECT_TRUE(three.uploadEnabled);
    EXPECT_EQ(stored("highscores/616263"), highscores);
    EXPECT_STREQ(config_GetString(UPLOAD_SETTING_ACCOUNT, ""), "abc");
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].title, "Info");
    EXPECT_EQ(g_boxes[0].text, "Highscores uploaded successfully");

    fs::remove(folder.path("Highscores/Default_Highscores.dta"));
    // The same Typist still answers, so only the missing local file differs from the successful
    // upload.
    EXPECT_EQ(upload_Dialog(), UPLOAD_NO_LOCAL_FILE);
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_boxes[1].title, "File transfer error");
    EXPECT_EQ(g_boxes[1].text, "Local highscore file not found\n\n");
    // The first argument selects the set of messages: the same result is number 2 in one and 10 in
    // the other. A code with no message of its own, such as 77, still gets one, number 16.
    EXPECT_EQ(upload_ResultMessage(false, UPLOAD_NO_LOCAL_FILE).number, 2);
    EXPECT_EQ(upload_ResultMessage(true, UPLOAD_NO_LOCAL_FILE).number, 10);
    EXPECT_EQ(upload_ResultMessage(true, 77).number, 16);

    // With no one to see it the dialog is cancelled, and nothing is sent.
    platform::dialog_SetAnswerHook(nullptr, nullptr);
    folder.dir().write("Highscores/Default_Highscores.dta", highscores);
    // Removes the file of the successful upload, or the check for an empty folder would fail.
    fs::remove(serverRoot / "highscores/616263");
    EXPECT_EQ(upload_Dialog(), UPLOAD_CANCELLED);
    EXPECT_TRUE(fs::is_empty(serverRoot / "highscores"));
}

// The report's section lines: those that start with the character 1.
std::vector<std::string> sections(const std::vector<unsigned char>& bytes)
{
    std::vector<std::string> found;
    std::string text(bytes.begin(), bytes.end());
    // The title runs from behind the marker to the next \" =\". In \"\\1== Text ====\" the search
    // starts at index 3, behind the leading signs, and finds index 8, so 7 characters from index 1
    // give \"== Text\".
    for (size_t at = 0; (at = text.find('\1', at)) != std::string::npos; ++at)
        if (at == 0 || text[at - 1] == '\n')
            found.push_back(text.substr(at + 1, text.find(" =", at + 3) - at - 1));
    return found;
}

TEST_F(Upload, ABugReportIsWrittenWholeBesideTheLogAndSentWithItsSections)
{
    folder.dir().write("Logs/game.log", "first log line\nlast log line\n");
    ASSERT_TRUE(bugreport_WriteSystemInfo());
    BugReport report;
    report.text = "The car flies.";
    report.account = "abc";
    report.processor = bugreport_Processors().front();
    EXPECT_EQ(bugreport_Send(report, "Logs/game.log", nullptr, nullptr), UPLOAD_OK);
    const std::vector<unsigned char> sent = stored("bugreports/616263");
    // The file beside the log and the one on the server must be the same, byte for byte.
    EXPECT_EQ(sent, folder.dir().read("Logs/ZQ_BugReport.TXT"));
    EXPECT_EQ(sections(sent), (std::vector<std::string>{"== Text", "== Info", "== Additional info", "== Logfile"}));
    const std::string text(sent.begin(), sent.end());
    // rfind from position 0 can match only at the start, so this asks whether the report begins
    // with the section line.
    EXPECT_EQ(text.rfind("\1== Text ====", 0), 0u);
    // The text has no line end of its own; the report adds one, since a section marker counts only
    // at the start of a line.
    EXPECT_NE(text.find("The car flies.\n\1== Info ="), std::string::npos);
    EXPECT_NE(text.find("'Email'             'abc'\n"), std::string::npos);
    EXPECT_NE(text.find("'Processor'         '" + report.processor + "'\n"), std::string::npos);
    EXPECT_NE(text.find("'Windows version'   '"), std::string::npos);
    EXPECT_NE(text.find("last log line\n"), std::string::npos);

    report.attachLog = false;
    report.attachSystemInfo = false;
    EXPECT_EQ(bugreport_Send(report, "Logs/game.log", nullptr, nullptr), UPLOAD_OK);
    EXPECT_EQ(sections(stored("bugreports/616263")), (std::vector<std::string>{"== Text", "== Info"}));

    // A report that can't be written is not sent.
    fs::remove(serverRoot / "bugreports/616263");
    // The report is written into the log's folder, so a folder that does not exist makes the
    // writing fail before anything is sent.
    EXPECT_EQ(bugreport_Send(report, "NoFolder/game.log", nullptr, nullptr), UPLOAD_NO_LOCAL_FILE);
    EXPECT_FALSE(fs::exists(serverRoot / "bugreports/616263"));
}

TEST_F(Upload, TheSystemInformationKeepsItsKeysAndMarksTheSelectedEntries)
{
    // Each name ends with a zero and the list with one more, which the literal adds itself. Index
    // 1 is therefore \"Other\", the entry to be marked with a star.
    main_Settings.gfxDeviceNames = "Software\0Other\0";
    main_Settings.gfxDevice = 1;
    main_Settings.soundDeviceNames = "No Sound\0";
    main_Settings.soundDevice = 0;
    main_Settings.languageNames = "English\0";
    main_Settings.language = 0;
    ASSERT_TRUE(bugreport_WriteSystemInfo());
    // The settings are global, so they are reset before the checks, which may leave the test
    // early.
    main_Settings = ConfigSettings{};
    const std::vector<unsigned char> bytes = folder.dir().read(BUGREPORT_SYSINFO_FILE);
    std::vector<std::string> lines;
    std::string line;
    for (unsigned char c : bytes) {
        // Only a line end completes a line, so the count below also proves that the last line has
        // one.
        if (c != '\n') {
            line += char(c);
            continue;
        }
        lines.push_back(line);
        line.clear();
    }
    // Two version lines, two render devices, one sound device and one language.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].rfind("'Windows version'   '", 0), 0u);
    EXPECT_EQ(lines[1].rfind("'Direct X version'  '", 0), 0u);
    EXPECT_EQ(lines[2], "'Render device'     'Software'");
    EXPECT_EQ(lines[3], "'Render device'     'Other' *");
    EXPECT_EQ(lines[4], "'Sound device'      'No Sound' *");
    EXPECT_EQ(lines[5], "'Language'          'English' *");
    const std::vector<std::string> processors = bugreport_Processors();
    ASSERT_EQ(processors.size(), 10u);
    // The first entry is checked only for not being empty, while the others have fixed names.
    EXPECT_FALSE(processors[0].empty());
    EXPECT_EQ(processors[1], "Intel Pentium");
    EXPECT_EQ(processors[9], "AMD K6 with 3DNow II");
}

TEST_F(Upload, ThePasswordShowsNowhere)
{
    LogCapture log;
    std::vector<std::string> statuses;
    // Three ways through the upload are searched: one that succeeds, one refused after the login
    // and one that never connects.
    upload_Highscores("abc", noteStatus, &statuses);
    useAccount("reader");
    upload_Highscores("abc", noteStatus, &statuses);
    config_SetString(UPLOAD_SETTING_SERVER, "127.0.0.1:1");
    upload_Highscores("abc", noteStatus, &statuses);
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
    for (const std::string& status : statuses)
        EXPECT_EQ(status.find(kPassword), std::string::npos) << status;
}

} // namespace
