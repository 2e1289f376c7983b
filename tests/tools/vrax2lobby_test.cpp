// The lobby program as a separate process beside a stand-in for vrax2 that
// writes down how it was started: without a display it finds the game server
// by browsing, lists it, starts the game on it and ends with the game; with
// no server to join it says so.
#include "shell/config.h"
#include "support/file_wait.h"
#include "support/game_server.h"
#include "support/loopback_server.h"
#include "support/run_program.h"
#include "support/sample_game.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/virtual_display.h"
#include "support/watched_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kLobbyHostX = 330; // x of the dialog's "Host a LAN game" button

// A folder with vrax2lobby and a vrax2 that writes its arguments to args.txt.
void lobbyFolder(const TempDir& dir)
{
    fs::copy_file(VRAX_BIN_DIR "/vrax2lobby", dir / "vrax2lobby");
    dir.write("vrax2", std::string("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n"));
    fs::permissions(dir / "vrax2", fs::perms::owner_all);
}

std::string text(const TempDir& dir, const std::string& name)
{
    const auto bytes = dir.read(name);
    return std::string(bytes.begin(), bytes.end());
}

TEST(Vrax2Lobby, FindsAServerByBrowsingAndStartsTheGameOnIt)
{
    GameServer server;
    ASSERT_TRUE(server.start(2, {"-name", "Lobby Test"}));
    TempDir dir, config;
    lobbyFolder(dir);
    ScopedEnv home("XDG_CONFIG_HOME", config.str().c_str());
    const std::string out = (dir / "out.txt").string();
    ASSERT_EQ(runProgram({(dir / "vrax2lobby").string(), "-browse", server.address(), "-seconds", "3", "--",
                          "-nointro"},
                         out),
              0)
        << text(dir, "out.txt");
    const std::string said = text(dir, "out.txt");
    EXPECT_NE(said.find("server " + server.address() + " \"Lobby Test\" track \""), std::string::npos) << said;
    EXPECT_NE(said.find(" 0/2 ping "), std::string::npos) << said;
    EXPECT_NE(said.find("joining " + server.address()), std::string::npos) << said;
    EXPECT_EQ(text(dir, "args.txt"), "-address\n" + server.address() + "\n-lobby\n-nointro\n");
    // The player's name stays in the game's settings.
    EXPECT_NE(text(config, "vrax2/settings.txt").find("PlayerName"), std::string::npos);
}

// In the game's folder the servers' tracks go by the names the game's menus
// give them (the server names a track by its folders).
TEST(Vrax2Lobby, NamesTheServersTrackAsTheGameDoes)
{
    GameServer server;
    ASSERT_TRUE(server.start(2, {"-name", "Lobby Test"}));
    TempDir dir, config;
    ASSERT_TRUE(copySampleGameFolder(dir.path()));
    lobbyFolder(dir);
    ScopedEnv home("XDG_CONFIG_HOME", config.str().c_str());
    const std::string out = (dir / "out.txt").string();
    ASSERT_EQ(runProgram({(dir / "vrax2lobby").string(), "-browse", server.address(), "-seconds", "3"}, out), 0)
        << text(dir, "out.txt");
    const std::string said = text(dir, "out.txt");
    EXPECT_NE(said.find("\"Lobby Test\" track \"Oval\" 0/2"), std::string::npos) << said;
}

TEST(Vrax2Lobby, SaysSoWhenNoServerAnswers)
{
    TempDir dir, config;
    lobbyFolder(dir);
    ScopedEnv home("XDG_CONFIG_HOME", config.str().c_str());
    const std::string nobody = "127.0.0.1:" + std::to_string(loopbackFreePort());
    EXPECT_EQ(runProgram({(dir / "vrax2lobby").string(), "-browse", nobody, "-seconds", "0.5"},
                         (dir / "out.txt").string()),
              1);
    EXPECT_FALSE(fs::exists(dir / "args.txt"));
}

// A game that ends by a signal or with a status other than 0 is said on the
// lobby's standard error with where the game's log is (the game folder's,
// or the file its "FileLog" setting names); one that ends well is not.
// Without a display the lobby ends with its game, with status 1 after such
// an end.
TEST(Vrax2Lobby, AGameThatEndsAbnormallyIsSaidWithWhereItsLogIs)
{
    GameServer server;
    ASSERT_TRUE(server.start(2));
    struct Case {
        const char* name;
        const char* game;    // what the stand-in game does
        const char* fileLog; // its "FileLog" setting; null: none
        int status;          // the lobby's
        const char* said;    // null: nothing
    };
    const Case cases[] = {
        {"a signal", "kill -SEGV $$", nullptr, 1, "The game ended abnormally (signal 11, Segmentation fault)."},
        {"a status", "exit 3", nullptr, 1, "The game ended abnormally (status 3)."},
        {"a log of its own", "exit 1", "/var/games/race.log", 1, "The game ended abnormally (status 1)."},
        {"a normal end", "exit 0", nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        TempDir dir, config;
        lobbyFolder(dir);
        dir.write("vrax2", std::string("#!/bin/sh\n") + c.game + "\n");
        fs::permissions(dir / "vrax2", fs::perms::owner_all);
        ScopedEnv home("XDG_CONFIG_HOME", config.str().c_str());
        if (c.fileLog) {
            ASSERT_TRUE(config_Open());
            config_SetString("FileLog", c.fileLog);
            config_Close();
        }
        const int pid = startProgram({(dir / "vrax2lobby").string(), "-browse", server.address(), "-seconds", "3"},
                                     (dir / "out.txt").string(), (dir / "err.txt").string());
        ASSERT_GT(pid, 0) << c.name;
        EXPECT_EQ(waitProgram(pid), c.status) << c.name << "\n" << text(dir, "err.txt");
        EXPECT_NE(text(dir, "out.txt").find("game ended ("), std::string::npos) << c.name;
        const std::string err = text(dir, "err.txt");
        if (!c.said) {
            EXPECT_EQ(err.find("abnormally"), std::string::npos) << c.name << ": " << err;
            continue;
        }
        const std::string log =
            c.fileLog ? std::string(c.fileLog) : fs::canonical(dir.path()).string() + "/VRAX2000.LOG";
        EXPECT_NE(err.find(std::string("vrax2lobby: ") + c.said + " What it did last is in its log: " + log + "\n"),
                  std::string::npos)
            << c.name << ": " << err;
    }
}

// A lobby's folder and settings, and its environment on a virtual display
// of its own.
struct ShownLobby {
    ShownLobby() { lobbyFolder(dir); }
    // Starts it with the options, its output in the folder.
    bool start(const std::vector<std::string>& options)
    {
        std::vector<std::string> argv = {(dir / "vrax2lobby").string()};
        argv.insert(argv.end(), options.begin(), options.end());
        return lobby.start(argv, dir / "out.txt", dir / "err.txt");
    }
    // The lobby's window once it is shown: "" (display.failure() says why)
    // when it is not.
    std::string window() const { return display.window("VRAX 2 network game", lobby); }

    // Starts it and waits until its window shows the dialog: the window, or
    // "" when it did not.
    std::string startDrawn(const std::vector<std::string>& options)
    {
        const std::string shown = start(options) ? window() : "";
        return !shown.empty() && display.drawnPicture(shown, (dir / "shot.png").string(), lobby) ? shown : "";
    }

    // Whether the notice line atop the dialog (its top 780x40) changes from
    // the picture `before`, waiting for the change (a picture taken at once
    // may still be the one before); the new picture goes to `after`.
    bool noticeChanged(const std::string& window, const std::string& before, const std::string& after)
    {
        return display.changedPicture(window, after, lobby, 0, 0, kNoticeWidth, kNoticeHeight,
                                      display.meanLevel(before, 0, 0, kNoticeWidth, kNoticeHeight));
    }

    static constexpr int kNoticeWidth = 780, kNoticeHeight = 40;
    VirtualDisplay display;
    TempDir dir, config;
    ScopedEnv home{"XDG_CONFIG_HOME", config.str().c_str()};
    ScopedEnv x{"DISPLAY", display.name().c_str()};
    ScopedEnv video{"SDL_VIDEODRIVER", "x11"};
    // The X libraries that SDL loads and unloads again leave blocks behind
    // whose library can no longer be named at exit.
    ScopedEnv leaks{"ASAN_OPTIONS", "detect_leaks=0"};
    // Ended before its display.
    WatchedProgram lobby;
};

// A lobby that ends before its window shows fails the wait for the window
// at once, not at the wait's guard, and the failure says how it ended and
// what it said last: one started with a bad option, and one whose display
// cannot be opened, which, as a lobby without a display does, takes its own
// answer and finds nobody to join.
TEST(Vrax2Lobby, AWaitForItsWindowEndsOnceItHasEndedAndSaysHow)
{
    ASSERT_TRUE(VirtualDisplay::toolsAvailable()) << "scripts/deps installs xvfb, xdotool and imagemagick";
    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* display; // null: the test's own
        const char* ended;
        const char* said;
    };
    const std::string nobody = "127.0.0.1:" + std::to_string(loopbackFreePort());
    const Case cases[] = {
        {"a bad option", {"-seconds", "0"}, nullptr, "ended with status 2", "usage: vrax2lobby"},
        // No X server takes a number this high by itself.
        {"no display", {"-browse", nobody, "-seconds", "0.5"}, ":65535", "ended with status 1",
         "no display to show the dialog on"},
    };
    for (const Case& c : cases) {
        ShownLobby shown;
        ASSERT_TRUE(shown.display.up()) << shown.display.failure();
        ScopedEnv x("DISPLAY", c.display ? c.display : shown.display.name().c_str());
        ASSERT_TRUE(shown.start(c.options)) << c.name;
        EXPECT_EQ(shown.window(), "") << c.name;
        const std::string failure = shown.display.failure();
        EXPECT_NE(failure.find("the program ended"), std::string::npos) << c.name << ": " << failure;
        EXPECT_NE(failure.find(c.ended), std::string::npos) << c.name << ": " << failure;
        EXPECT_NE(failure.find(c.said), std::string::npos) << c.name << ": " << failure;
        const testing::AssertionResult listed = shown.lobby.waitForText(shown.dir / "out.txt", "server ");
        EXPECT_FALSE(listed) << c.name;
        EXPECT_NE(std::string(listed.message()).find(c.ended), std::string::npos) << c.name << ": " << listed.message();
        EXPECT_FALSE(fs::exists(shown.dir / "args.txt")) << c.name;
    }
}

// On a display the lobby's window is shown (it is made hidden), its picture
// holds the dialog with the server list, and SIGTERM ends it while its
// dialog waits for the player, with no game started.
TEST(Vrax2Lobby, ShowsItsWindowOnADisplayAndEndsOnSigterm)
{
    ASSERT_TRUE(VirtualDisplay::toolsAvailable()) << "scripts/deps installs xvfb, xdotool and imagemagick";
    ShownLobby shown;
    ASSERT_TRUE(shown.display.up()) << shown.display.failure();
    const TempDir& dir = shown.dir;
    GameServer server;
    ASSERT_TRUE(server.start(2, {"-name", "Shown Server"}));
    ASSERT_TRUE(shown.start({"-browse", server.address(), "-seconds", "1"}));
    ASSERT_TRUE(shown.lobby.waitForText(dir / "out.txt", "server " + server.address()));
    // Mapped and viewable under its title.
    const std::string window = shown.window();
    ASSERT_FALSE(window.empty()) << shown.display.failure();
    // The window's picture shows the dialog with the server's row: the
    // list's rows are lighter than its empty box, so the window is far from
    // black.
    const std::string shot = (dir / "shot.png").string();
    ASSERT_TRUE(shown.display.drawnPicture(window, shot, shown.lobby)) << shown.display.failure();
    EXPECT_GT(shown.display.meanLevel(shot, 0, 0, 800, 480), 0.1) << "a black window";
    EXPECT_EQ(shown.lobby.stop(), 0) << shown.lobby.account();
    EXPECT_FALSE(fs::exists(dir / "args.txt"));
}

// The dialog's close box ends the lobby as its Quit does; a lobby the game
// handed over to ("-game") then starts the game again, with nothing to join.
// A signal ends it without that (the test above).
TEST(Vrax2Lobby, ClosingItsWindowEndsItAndBringsBackTheGameThatHandedOver)
{
    ASSERT_TRUE(VirtualDisplay::toolsAvailable()) << "scripts/deps installs xvfb, xdotool and imagemagick";
    ShownLobby shown;
    ASSERT_TRUE(shown.display.up()) << shown.display.failure();
    const TempDir& dir = shown.dir;
    const std::string nobody = "127.0.0.1:" + std::to_string(loopbackFreePort());
    const std::string window = shown.startDrawn({"-browse", nobody, "-seconds", "0.5", "-game"});
    ASSERT_FALSE(window.empty()) << shown.display.failure();
    // The close box at the right of the dialog's title bar.
    ASSERT_TRUE(shown.display.click(window, 778, 19));
    EXPECT_EQ(shown.lobby.wait(), 0) << shown.lobby.account();
    EXPECT_TRUE(waitForText(dir / "args.txt", "\n"));
    EXPECT_EQ(text(dir, "args.txt"), "\n") << "the game started again with arguments";
    EXPECT_NE(text(dir, "out.txt").find("game started again"), std::string::npos) << text(dir, "out.txt");
}

// An address and a password typed into the lobby's fields: Join starts the
// game on that address with the password in a file only the player can
// read (the stand-in game copies it while it runs), gone again afterwards;
// the typed address stays in the settings.
TEST(Vrax2Lobby, JoinsATypedAddressWithATypedPassword)
{
    ASSERT_TRUE(VirtualDisplay::toolsAvailable()) << "scripts/deps installs xvfb, xdotool and imagemagick";
    ShownLobby shown;
    ASSERT_TRUE(shown.display.up()) << shown.display.failure();
    const TempDir& dir = shown.dir;
    dir.write("vrax2", std::string("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.part\"\n"
                                   "cat \"$5\" >> \"$(dirname \"$0\")/args.part\"\n"
                                   "mv \"$(dirname \"$0\")/args.part\" \"$(dirname \"$0\")/args.txt\"\n"));
    const std::string nobody = "127.0.0.1:" + std::to_string(loopbackFreePort());
    const std::string window = shown.startDrawn({"-browse", nobody, "-seconds", "0.5"});
    ASSERT_FALSE(window.empty()) << shown.display.failure();
    // The address field, the password field, then the Join button.
    ASSERT_TRUE(shown.display.click(window, 390, 213));
    ASSERT_TRUE(shown.display.type("127.0.0.5:16601"));
    ASSERT_TRUE(shown.display.click(window, 390, 293));
    ASSERT_TRUE(shown.display.type("Secret"));
    ASSERT_TRUE(shown.display.click(window, 36, 316));
    ASSERT_TRUE(shown.lobby.waitForFile(dir / "args.txt"));
    const std::string args = text(dir, "args.txt");
    const std::string passwordFile = (shown.config / "vrax2" / "lobby-password.txt").string();
    EXPECT_EQ(args, "-address\n127.0.0.5:16601\n-lobby\n-passwordfile\n" + passwordFile + "\nSecret");
    EXPECT_TRUE(shown.lobby.waitForText(dir / "out.txt", "game ended (0)"));
    EXPECT_FALSE(fs::exists(passwordFile));
    EXPECT_NE(text(shown.config, "vrax2/settings.txt").find("\"LobbyAddress\"=\"127.0.0.5:16601\""),
              std::string::npos)
        << text(shown.config, "vrax2/settings.txt");
    EXPECT_EQ(shown.lobby.stop(), 0) << shown.lobby.account();
}

// A blank player name in the settings joins as "Player", kept so in the
// settings the game reads; the server sees a name, not nobody.
TEST(Vrax2Lobby, ABlankPlayerNameJoinsAsPlayer)
{
    GameServer server;
    ASSERT_TRUE(server.start(2));
    TempDir dir, config;
    lobbyFolder(dir);
    ScopedEnv home("XDG_CONFIG_HOME", config.str().c_str());
    ASSERT_TRUE(config_Open());
    config_SetString("PlayerName", "  ");
    config_Close();
    ASSERT_EQ(runProgram({(dir / "vrax2lobby").string(), "-browse", server.address(), "-seconds", "3"},
                         (dir / "out.txt").string()),
              0)
        << text(dir, "out.txt");
    EXPECT_NE(text(dir, "out.txt").find("joining " + server.address() + " as Player\n"), std::string::npos)
        << text(dir, "out.txt");
    EXPECT_NE(text(config, "vrax2/settings.txt").find("\"PlayerName\"=\"Player\""), std::string::npos)
        << text(config, "vrax2/settings.txt");
}

// The game's word of a refused join (what it writes to VRAX2_LOBBY_NOTE, as
// the stand-in game here does) is said on the lobby's stderr and atop its
// dialog when it shows again (the line above the list changes); the note's
// file is gone afterwards.
TEST(Vrax2Lobby, AJoinTheServerRefusedIsToldWithItsReason)
{
    ASSERT_TRUE(VirtualDisplay::toolsAvailable()) << "scripts/deps installs xvfb, xdotool and imagemagick";
    GameServer server;
    ASSERT_TRUE(server.start(2));
    ShownLobby shown;
    ASSERT_TRUE(shown.display.up()) << shown.display.failure();
    const TempDir& dir = shown.dir;
    const std::string why = "The game server refused the join: choose a name of your own, not the server's";
    dir.write("vrax2", "#!/bin/sh\nprintf '%s' \"" + why + "\" > \"$VRAX2_LOBBY_NOTE\"\n"
                       "echo \"$VRAX2_LOBBY_NOTE\" > \"$(dirname \"$0\")/note.txt\"\n");
    const std::string window = shown.startDrawn({"-browse", server.address(), "-seconds", "1"});
    ASSERT_FALSE(window.empty()) << shown.display.failure();
    const std::string before = (dir / "before.png").string(), after = (dir / "after.png").string();
    ASSERT_TRUE(shown.display.picture(window, before));
    // The first row, then Join.
    ASSERT_TRUE(shown.display.click(window, 200, 62));
    ASSERT_TRUE(shown.display.click(window, 36, 316));
    ASSERT_TRUE(shown.lobby.waitForText(dir / "err.txt", "vrax2lobby: " + why)) << text(dir, "err.txt");
    // The dialog is shown again with the reason in its first line.
    EXPECT_TRUE(shown.noticeChanged(window, before, after)) << shown.display.failure();
    std::string note = text(dir, "note.txt");
    ASSERT_FALSE(note.empty());
    note.pop_back();
    EXPECT_EQ(note, (shown.config / "vrax2" / "lobby-note.txt").string());
    EXPECT_FALSE(fs::exists(note));
    EXPECT_EQ(shown.lobby.stop(), 0) << shown.lobby.account();
}

// "Host a LAN game" on a port another server already holds says so, on
// stderr and atop the dialog (the line above the list changes), and joins
// nobody: not the server that holds the port in its place.
TEST(Vrax2Lobby, HostingOnAPortAnotherServerHoldsSaysSoAndJoinsNothing)
{
    ASSERT_TRUE(VirtualDisplay::toolsAvailable()) << "scripts/deps installs xvfb, xdotool and imagemagick";
    GameServer holder;
    ASSERT_TRUE(holder.start(2, {"-name", "Holder"}));
    ShownLobby shown;
    ASSERT_TRUE(shown.display.up()) << shown.display.failure();
    const TempDir& dir = shown.dir;
    const std::string nobody = "127.0.0.1:" + std::to_string(loopbackFreePort());
    const std::string window =
        shown.startDrawn({"-browse", nobody, "-seconds", "0.5", "-hostport", std::to_string(holder.port())});
    ASSERT_FALSE(window.empty()) << shown.display.failure();
    const std::string before = (dir / "before.png").string(), after = (dir / "after.png").string();
    ASSERT_TRUE(shown.display.picture(window, before));
    // The Host a LAN game button, fourth on the buttons' line.
    ASSERT_TRUE(shown.display.click(window, kLobbyHostX, 316));
    const std::string why = "port " + std::to_string(holder.port()) + " is in use by another program";
    ASSERT_TRUE(shown.lobby.waitForText(dir / "err.txt", why)) << text(dir, "err.txt");
    // The dialog is shown again with the notice in its first line (a picture
    // taken at once may still be the one before: the wait is for the change).
    EXPECT_TRUE(shown.noticeChanged(window, before, after)) << shown.display.failure();
    // Ended by the signal, its last choice having joined nothing.
    EXPECT_EQ(shown.lobby.stop(), 1) << shown.lobby.account();
    EXPECT_FALSE(fs::exists(dir / "args.txt")) << text(dir, "args.txt");
    EXPECT_EQ(text(dir, "out.txt").find("joining"), std::string::npos) << text(dir, "out.txt");
}

// On a display the line atop the dialog, shown again once the game has
// ended, says how it ended and where its log is: the dialog's trace
// (VRAX2_MENU_TRACE) names it once its frame is on the screen, and that
// line of the picture is not the one before the game.
TEST(Vrax2Lobby, AGameThatDiedIsSaidAtopTheDialogShownAgain)
{
    ASSERT_TRUE(VirtualDisplay::toolsAvailable()) << "scripts/deps installs xvfb, xdotool and imagemagick";
    GameServer server;
    ASSERT_TRUE(server.start(2));
    ShownLobby shown;
    ASSERT_TRUE(shown.display.up()) << shown.display.failure();
    const TempDir& dir = shown.dir;
    dir.write("vrax2", std::string("#!/bin/sh\nkill -SEGV $$\n"));
    const fs::path trace = dir / "trace.txt";
    ScopedEnv traced("VRAX2_MENU_TRACE", trace.c_str());
    ASSERT_TRUE(shown.start({"-browse", server.address(), "-seconds", "1"}));
    const std::string window = shown.window();
    ASSERT_FALSE(window.empty()) << shown.display.failure();
    ASSERT_TRUE(shown.lobby.waitForText(trace, "lobby dialog: Game servers (name, track, players, ping):\n"));
    const std::string before = (dir / "before.png").string(), after = (dir / "after.png").string();
    ASSERT_TRUE(shown.display.drawnPicture(window, before, shown.lobby)) << shown.display.failure();
    // Join, on the server listed first.
    ASSERT_TRUE(shown.display.click(window, 36, 316));
    const std::string said = "The game ended abnormally (signal 11, Segmentation fault).";
    const std::string where = "What it did last is in its log: " + fs::canonical(dir.path()).string() + "/VRAX2000.LOG";
    // Two lines atop the dialog, the log's on the second.
    ASSERT_TRUE(shown.lobby.waitForText(trace, "lobby dialog: " + said + "\n" + where + "\n"))
        << text(dir, "trace.txt");
    ASSERT_TRUE(shown.display.drawnPicture(window, after, shown.lobby)) << shown.display.failure();
    EXPECT_NE(shown.display.meanLevel(before, 0, 0, 780, 40), shown.display.meanLevel(after, 0, 0, 780, 40));
    EXPECT_NE(text(dir, "err.txt").find("vrax2lobby: " + said + " " + where), std::string::npos)
        << text(dir, "err.txt");
    EXPECT_EQ(shown.lobby.stop(), 0) << shown.lobby.account();
}

// An address typed and added to the favourites is kept in the settings, and
// the next lobby asks it beside the browse: it finds the server there and,
// without a display, joins it.
TEST(Vrax2Lobby, AnAddressAddedToTheFavouritesIsAskedNextTime)
{
    ASSERT_TRUE(VirtualDisplay::toolsAvailable()) << "scripts/deps installs xvfb, xdotool and imagemagick";
    GameServer server;
    ASSERT_TRUE(server.start(2, {"-name", "Favourite"}));
    ShownLobby shown;
    ASSERT_TRUE(shown.display.up()) << shown.display.failure();
    const TempDir& dir = shown.dir;
    const std::string nobody = "127.0.0.1:" + std::to_string(loopbackFreePort());
    const std::string window = shown.startDrawn({"-browse", nobody, "-seconds", "0.5"});
    ASSERT_FALSE(window.empty()) << shown.display.failure();
    ASSERT_TRUE(shown.display.click(window, 390, 213));
    ASSERT_TRUE(shown.display.type(server.address()));
    ASSERT_TRUE(shown.display.click(window, 190, 316));
    EXPECT_TRUE(shown.lobby.waitForText(shown.config / "vrax2" / "settings.txt",
                                        "\"LobbyFavourites\"=\"" + server.address() + "\""));
    EXPECT_EQ(shown.lobby.stop(), 0) << shown.lobby.account();

    ScopedEnv headless("SDL_VIDEODRIVER", "dummy");
    EXPECT_EQ(runProgram({(dir / "vrax2lobby").string(), "-browse", nobody, "-seconds", "1"},
                         (dir / "again.txt").string()),
              0);
    const std::string said = text(dir, "again.txt");
    EXPECT_NE(said.find("server " + server.address() + " \"Favourite\""), std::string::npos) << said;
    EXPECT_NE(said.find("joining " + server.address()), std::string::npos) << said;
}

} // namespace

// On a desktop of 640x480 and one of 1024x768 the lobby's window lies whole
// on the screen and centred: at 640x480 it takes the desktop's size rather
// than open 800 wide with Join, the labels and its close box off the screen.
TEST(Vrax2Lobby, ItsWindowIsCentredAndFitsTheDesktop)
{
    ASSERT_TRUE(VirtualDisplay::toolsAvailable()) << "scripts/deps installs xvfb, xdotool and imagemagick";
    struct Case {
        int width, height;
        int windowWidth, windowHeight;
    };
    const std::string nobody = "127.0.0.1:" + std::to_string(loopbackFreePort());
    for (const Case c : {Case{640, 480, 640, 480}, Case{1024, 768, 800, 480}}) {
        const std::string desktop = std::to_string(c.width) + "x" + std::to_string(c.height);
        ShownLobby shown;
        VirtualDisplay display(c.width, c.height);
        ASSERT_TRUE(display.up()) << display.failure();
        ScopedEnv x("DISPLAY", display.name().c_str());
        ASSERT_TRUE(shown.start({"-browse", nobody, "-seconds", "0.5"})) << desktop;
        const std::string window = display.window("VRAX 2 network game", shown.lobby);
        ASSERT_FALSE(window.empty()) << desktop << ": " << display.failure();
        ASSERT_TRUE(display.drawnPicture(window, (shown.dir / "shot.png").string(), shown.lobby))
            << desktop << ": " << display.failure();
        VirtualDisplay::Geometry at;
        ASSERT_TRUE(display.geometry(window, &at)) << desktop;
        EXPECT_EQ(at.width, c.windowWidth) << desktop;
        EXPECT_EQ(at.height, c.windowHeight) << desktop;
        EXPECT_EQ(at.x, (c.width - at.width) / 2) << desktop;
        EXPECT_EQ(at.y, (c.height - at.height) / 2) << desktop;
        EXPECT_GE(at.x, 0) << desktop;
        EXPECT_LE(at.x + at.width, c.width) << desktop;
        // The dialog fills the window less its margin: the close box at the
        // right of its title bar, inside the window.
        EXPECT_GT(display.meanLevel((shown.dir / "shot.png").string(), at.width - 40, 10, 30, 20), 0.05)
            << desktop << ": the dialog's title bar does not reach the window's right";
        EXPECT_EQ(shown.lobby.stop(), 0) << shown.lobby.account();
    }
}
