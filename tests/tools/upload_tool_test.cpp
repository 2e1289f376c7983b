/*
 * Runs the built upload program against an FTP server on the loopback address and checks its exit
 * status, what it prints and which files reach the server's folder. Before each test the fixture
 * fills a game folder, makes the server's two target folders and stores the connection settings,
 * which have to be written and closed before the program starts. Uploads are then read straight
 * from the server's folder on disk. Status 0 means sent, 1 a failed transfer and 2 a refusal,
 * after which both target folders must still be empty.
 */
#include "shell/config.h"
#include "shell_media/upload.h"
#include "support/file_wait.h"
#include "support/ftp_server.h"
#include "support/game_folder.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The tool in a game folder whose stored settings name the loopback server.
class UploadTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests look for uploads in these two folders, and fs::is_empty throws on a path that
        // doesn't exist.
        fs::create_directories(serverRoot / "highscores");
        fs::create_directories(serverRoot / "bugreports");
        ASSERT_NE(server.port(), 0) << server.failure();
        folder.dir().write("Highscores/Default_Highscores.dta", std::string("table"));
        folder.dir().write("VRAX2000.LOG", std::string("the log's last line\n"));
        folder.dir().write("ftp.pw", std::string("secret\n"));
        folder.dir().write("description.txt", std::string("Wheels fall off."));
        setAccount("abc");
    }
    // Writes the whole set of settings again with another account. A failed assertion here returns
    // from this function only, so the calling test goes on.
    void setAccount(const char* account)
    {
        ASSERT_TRUE(config_Open());
        config_SetString(UPLOAD_SETTING_ACCOUNT, account);
        config_SetString(UPLOAD_SETTING_SERVER, server.address().c_str());
        config_SetString(UPLOAD_SETTING_USER, "writer");
        // The setting holds the path of the password file, not the password.
        config_SetString(UPLOAD_SETTING_PASSWORD_FILE, folder.path("ftp.pw").c_str());
        config_Close();
    }
    // Standard output goes to out.txt, where output() finds the latest run's text alone.
    int run(std::vector<std::string> args)
    {
        args.insert(args.begin(), VRAX_BIN_DIR "/upload");
        return runProgram(args, folder.path("out.txt"));
    }
    std::string output() const { return readText(folder.path("out.txt")); }

    GameFolder folder;
    TempDir serverFolder;
    // Members are built in this order and destroyed in reverse: the folder must exist before the
    // server is given its path, and the server goes before the folder does.
    fs::path serverRoot = serverFolder.path();
    FtpServer server{serverRoot};
};

TEST_F(UploadTool, HighscoresPrintEachStatusAndTheResult)
{
    EXPECT_EQ(run({"highscores", folder.dir().str()}), 0);
    EXPECT_EQ(output(), "Loading highscore file\nOpen internet connection\nOpen a FTP connection to server\n"
                        "Create remote file\nTransfering file\nInfo\nHighscores uploaded successfully\n");
    // The remote file is named by the account's bytes in hexadecimal: "abc" is 61 62 63.
    EXPECT_EQ(readText(serverRoot / "highscores/616263"), "table");
    EXPECT_EQ(output().find("secret"), std::string::npos);

    // With no local table the run must end before it connects, so no connection line appears in
    // the output.
    fs::remove(folder.path("Highscores/Default_Highscores.dta"));
    EXPECT_EQ(run({"highscores", folder.dir().str()}), 1);
    EXPECT_EQ(output(), "Loading highscore file\nFile transfer error\nLocal highscore file not found\n\n\n");
}

TEST_F(UploadTool, ABugReportCarriesTheTextAndWhatItIsAskedToAttach)
{
    EXPECT_EQ(run({"bugreport", folder.dir().str(), "--text", folder.path("description.txt"), "--no-sysinfo"}), 0);
    EXPECT_NE(output().find("Loading tempfile\n"), std::string::npos);
    EXPECT_NE(output().find("Bugreport sent successfully\n"), std::string::npos);
    const std::string report = readText(serverRoot / "bugreports/616263");
    EXPECT_NE(report.find("\1== Text ====="), std::string::npos);
    // description.txt has no newline at its end; the report adds one.
    EXPECT_NE(report.find("Wheels fall off.\n"), std::string::npos);
    EXPECT_EQ(report.find("\1== Additional info"), std::string::npos);
    EXPECT_NE(report.find("\1== Logfile ====="), std::string::npos);
    EXPECT_NE(report.find("the log's last line\n"), std::string::npos);

    EXPECT_EQ(run({"bugreport", folder.dir().str(), "--no-log"}), 0);
    // The account is the same, so the second report takes the first one's name. It must replace
    // it, as a log section left from the first would fail the last check.
    const std::string second = readText(serverRoot / "bugreports/616263");
    EXPECT_NE(second.find("\1== Additional info"), std::string::npos);
    EXPECT_EQ(second.find("\1== Logfile"), std::string::npos);
}

TEST_F(UploadTool, AnAccountTheDialogWouldNotTakeIsRefusedBeforeAnythingIsSent)
{
    // One account is too short and one too long; the three letters of "abc" are enough in the
    // other tests.
    for (const std::string& account : {std::string("ab"), std::string(121, 'a')}) {
        setAccount(account.c_str());
        EXPECT_EQ(run({"highscores", folder.dir().str()}), 2);
        EXPECT_EQ(run({"bugreport", folder.dir().str()}), 2);
        // Not even the first status line may be printed.
        EXPECT_EQ(output(), "");
    }
    EXPECT_TRUE(fs::is_empty(serverRoot / "highscores"));
    EXPECT_TRUE(fs::is_empty(serverRoot / "bugreports"));
    EXPECT_EQ(run({"sideways", folder.dir().str()}), 2);
}

// The report's options are a bug report's alone: given to the highscore
// upload, or mistyped, they are refused with the reason and the usage,
// before anything is sent.
TEST_F(UploadTool, AnArgumentItDoesNotTakeIsRefusedSayingWhy)
{
    const std::string game = folder.dir().str();
    const struct {
        std::vector<std::string> args;
        const char* why;
    } cases[] = {
        {{"highscores", game, "--no-log"}, "upload: --no-log is taken with bugreport only"},
        {{"highscores", game, "--no-sysinfo"}, "upload: --no-sysinfo is taken with bugreport only"},
        {{"highscores", game, "--text", folder.path("description.txt")}, "upload: --text is taken with bugreport only"},
        {{"bugreport", game, "--text"}, "upload: --text needs the FILE holding the report's text"},
        {{"bugreport", game, "--no-log", "--verbose"}, "upload: --verbose is no option of upload"},
        {{"sideways", game}, "upload: sideways is no upload: highscores or bugreport"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = c.args;
        argv.insert(argv.begin(), VRAX_BIN_DIR "/upload");
        // Started directly instead of through run(), because the reason and the usage go to
        // standard error, which needs a file of its own.
        const int pid = startProgram(argv, folder.path("out.txt"), folder.path("err.txt"));
        ASSERT_GT(pid, 0);
        EXPECT_EQ(waitProgram(pid), 2) << c.why;
        const std::string said = readText(folder.path("err.txt"));
        // A result of 0 from rfind means the text begins with the reason, so the usage can only
        // follow it.
        EXPECT_EQ(said.rfind(c.why, 0), 0u) << said;
        EXPECT_NE(said.find("usage: upload highscores GAME\n"
                            "       upload bugreport GAME [--text FILE] [--no-log] [--no-sysinfo]\n"),
                  std::string::npos)
            << said;
        EXPECT_EQ(output(), "") << c.why;
    }
    EXPECT_TRUE(fs::is_empty(serverRoot / "highscores"));
    EXPECT_TRUE(fs::is_empty(serverRoot / "bugreports"));
}

} // namespace
