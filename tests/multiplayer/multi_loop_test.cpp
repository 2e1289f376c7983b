// The network loop's pieces that need no server: chat commands, the car
// state's cadence, the between-races dispatch and its deferred messages, the
// in-race dispatch, the server's error and its reason, the player's name and
// the command line.
#include "net_game_fixture.h"

#include "multiplayer/end_tells.h"
#include "race/race_setup_detail.h"
#include "shell/config.h"
#include "support/file_wait.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>

using namespace net_test;

namespace {

using MultiLoop = NetGameTest;

TEST_F(MultiLoop, ChatCommandsRunAndSayWhatTheyDid)
{
    struct Case {
        const char* text;
        uint32_t command;
        const char* shown; // the chat line, "" when none
        uint32_t rate, predict;
        bool joinSent;
    } cases[] = {
        {"/RATE 20", 1, "Invalid rate! Server maxrate: 10", 5, 2, false},
        {"/rate 7", 1, "Invalid rate! Valid values are: 1, 5, 10, 20, 40, 80, 160", 5, 2, false},
        {"/rate 99999999999999", 1, "Invalid rate! Valid values are: 1, 5, 10, 20, 40, 80, 160", 5, 2, false},
        {"/rate -10", 1, "Invalid rate! Valid values are: 1, 5, 10, 20, 40, 80, 160", 5, 2, false},
        {"/rate", 1, "Current rate: 5", 5, 2, false},
        {"/Rate 10", 1, "Rate changed to: 10", 10, 2, true},
        {"/predict 0", 1, "Invalid predict value! Valid range is: 1 - 6", 5, 2, false},
        {"/predict 7", 1, "Invalid predict value! Valid range is: 1 - 6", 5, 2, false},
        {"/predict 4x", 1, "Invalid predict value! Valid range is: 1 - 6", 5, 2, false},
        {"/PREDICT 6", 1, "Predict value changed to: 6 (default 2)", 5, 6, false},
        {"/predict", 1, "Current predict value: 2 (default 2)", 5, 2, false},
        {"hello /rate 20", 0, "", 5, 2, false},
        {"/pizza 3", 0, "", 5, 2, false},
        {"/p 3", 0, "", 5, 2, false},
        {"/ratex 10", 0, "", 5, 2, false},
        {"", 0, "", 5, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        hud_Init();
        sent().clear();
        MultiMessages& m = multi_Messages();
        m.rate = 5;
        m.predict = 2;
        m.serverMaxRate = 10;
        EXPECT_EQ(multi_ChatCommand(c.text), c.command);
        EXPECT_EQ(newestChat(), c.shown);
        EXPECT_EQ(m.rate, c.rate);
        EXPECT_EQ(m.predict, c.predict);
        EXPECT_EQ(!sent().empty() && sent()[0].data[0] == MSG_JOIN, c.joinSent);
    }
    EXPECT_EQ(multi_ChatCommand(nullptr), 0u);
}

TEST_F(MultiLoop, TheCarStateGoesOutAtTheRateOfPhysicsSteps)
{
    setUpRace(0, 2);
    RaceSetup.Cars[0].loadedModel = &RaceSetup; // in use
    struct Case {
        uint32_t rate, expected;
    } cases[] = {{10, 10}, {160, 160}, {1, 1}, {40, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        multi_Messages().rate = c.rate;
        sent().clear();
        for (uint32_t step = 0; step < 160; ++step) {
            RaceSetup.StepCount = 960 + step;
            multi_SendCarState();
        }
        uint32_t states = 0;
        for (const Sent& s : sent())
            if (s.data[0] == MSG_CAR_STATE) {
                ++states;
                EXPECT_EQ(s.flags, 0u);
                EXPECT_EQ(s.data.size(), 41u);
                EXPECT_EQ(s.data[1], 0u); // the own grid position
            }
        EXPECT_EQ(states, c.expected);
    }
    // The race over, or a spectator: nothing.
    sent().clear();
    RaceSetup.NetRaceWord |= NET_RACE_OVER;
    multi_SendCarState();
    EXPECT_TRUE(sent().empty());
}

// Before the start the state goes out every 1000 / rate ms of the run's
// clock, with the sender's race time 1; at most one a frame.
TEST_F(MultiLoop, BeforeTheStartTheCarStateGoesOutAtTheRateOfTheClock)
{
    setUpRace(0, 2);
    RaceSetup.Cars[0].loadedModel = &RaceSetup; // in use
    struct Case {
        uint32_t rate, frameMs, expected; // states in one second
    } cases[] = {{10, 10, 10}, {1, 10, 1}, {40, 10, 40}, {20, 25, 20}, {160, 10, 100}, {5, 8, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        multi_Messages().rate = c.rate;
        RaceSetup.RunTicks = 0;
        multi_ResetAndNotify();
        sent().clear();
        uint32_t states = 0;
        for (uint32_t ms = c.frameMs; ms <= 1000; ms += c.frameMs) {
            RaceSetup.RunTicks = ms * 10;
            RaceSetup.State &= ~uint32_t(STATE_QUIT); // no server here: the link reads as gone
            sent().clear();
            multi_WaitForServerStart();
            uint32_t frameStates = 0;
            for (const Sent& s : sent())
                if (s.data[0] == MSG_CAR_STATE) {
                    ++frameStates;
                    EXPECT_EQ(s.data[2] | s.data[3] << 8 | s.data[4] << 16 | s.data[5] << 24, 1) << ms;
                }
            EXPECT_LE(frameStates, 1u) << ms;
            states += frameStates;
        }
        EXPECT_EQ(states, c.expected);
    }
}

// With pages to show and a screen set, the show screen message only asks
// for the screen: the wait pushes it, and the join that answers the server
// follows once it has shown them; a screen that ends network mode sends
// nothing.
TEST_F(MultiLoop, TheShowScreenWaitsForTheScreenBeforeItsJoin)
{
    setUpRace(0, 2);
    static std::vector<uint32_t> shown;
    static uint32_t answer;
    shown.clear();
    multi_SetScreenHook([](uint32_t pageWord) -> ActivityTask<uint32_t> {
        shown.push_back(pageWord);
        co_return answer;
    });
    struct Unhook {
        ~Unhook() { multi_SetScreenHook(nullptr); }
    } unhook;
    const Bytes show = {3};
    for (const uint32_t screenAnswer : {1u, 0u}) {
        SCOPED_TRACE(screenAnswer);
        answer = screenAnswer;
        shown.clear();
        sent().clear();
        multi_Messages().pageWord = 6;
        EXPECT_EQ(multi_DispatchBetween(show.data(), 1), uint32_t(MULTI_DISPATCH_SCREEN));
        EXPECT_TRUE(sent().empty()) << "no join before the pages are shown";
        EXPECT_TRUE(shown.empty());
        EXPECT_EQ(activity_RunTask("MultiScreen", multi_ShowScreenTask()), screenAnswer);
        EXPECT_EQ(shown, std::vector<uint32_t>{6});
        EXPECT_EQ(sent().size(), size_t(screenAnswer));
        if (screenAnswer) {
            EXPECT_EQ(sent()[0].data[0], MSG_JOIN);
            EXPECT_EQ(multi_Messages().pageWord, uint32_t(MULTI_PAGE_NONE));
        }
    }
    // Nothing to show: the join goes at once, the screen is not asked.
    shown.clear();
    sent().clear();
    multi_Messages().pageWord = MULTI_PAGE_NONE;
    EXPECT_EQ(multi_DispatchBetween(show.data(), 1), 1u);
    EXPECT_TRUE(shown.empty());
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].data[0], MSG_JOIN);
}

TEST_F(MultiLoop, ASeventeenthDeferredMessageIsDroppedAndTheRestRunInOrder)
{
    setUpRace(0, 2);
    for (uint32_t i = 0; i < 17; ++i) {
        const Bytes page = {1, uint8_t(i < 16 ? i % 4 : 3), 0, 0};
        EXPECT_EQ(multi_DispatchBetween(page.data(), uint32_t(page.size())), 1u);
    }
    // A driver list too long for an entry is dropped whole.
    Bytes huge(500, 0);
    huge[0] = 2;
    huge[1] = 1;
    EXPECT_EQ(multi_DispatchBetween(huge.data(), uint32_t(huge.size())), 1u);
    multi_Messages().pageWord = 1;
    multi_RunDeferred();
    EXPECT_EQ(multi_Messages().pageWord, 1u | 2u | 4u | 8u | 16u);
    // The show screen runs what was deferred and answers with a join.
    sent().clear();
    const Bytes show = {3};
    EXPECT_EQ(multi_DispatchBetween(show.data(), 1), 1u);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].data[0], MSG_JOIN);
    // An error ends network mode; chat and statuses are no business here.
    const Bytes error = {0};
    EXPECT_EQ(multi_DispatchBetween(error.data(), 1), 0u);
    const Bytes chat = {9, 'x', 0};
    EXPECT_EQ(multi_DispatchBetween(chat.data(), 3), 1u);
    EXPECT_EQ(newestChat(), "");
    const Bytes setup = raceSetup(1, 40, 2);
    race_End();
    EXPECT_EQ(multi_DispatchBetween(setup.data(), uint32_t(setup.size())), 2u);
    const Bytes refused = raceSetup(0, 40, 0);
    EXPECT_EQ(multi_DispatchBetween(refused.data(), uint32_t(refused.size())), 0u);
}

TEST_F(MultiLoop, InRaceMessagesOfAnotherPhaseAreSkipped)
{
    setUpRace(0, 2);
    const Bytes unknown[] = {{1, 0, 0, 0}, {2}, {3}, {5}, {4}, {200, 1, 2}};
    for (const Bytes& m : unknown)
        EXPECT_TRUE(multi_DispatchInRace(m.data(), uint32_t(m.size()), false));
    EXPECT_EQ(RaceSetup.NetRaceWord, 0u);
    const Bytes error = {0};
    EXPECT_FALSE(multi_DispatchInRace(error.data(), 1, false));
    // A replay's chat was shown live; watching a saved one shows it.
    const Bytes chat = {9, 'h', 'i', 0};
    multi_DispatchInRace(chat.data(), uint32_t(chat.size()), true);
    EXPECT_EQ(newestChat(), "");
    RaceSetup.State |= STATE_NO_BEST_TIMES;
    multi_DispatchInRace(chat.data(), uint32_t(chat.size()), true);
    EXPECT_EQ(newestChat(), "hi");
}

TEST_F(MultiLoop, TheCommandLineSetsNetworkModeAndBoundsItsValues)
{
    TempDir dir;
    const std::string file = (dir / "pw.txt").string();
    std::ofstream(file) << "secret\nsecond line\n";
    const std::string longAddress(300, 'a');
    RaceSetup.State = 0;
    {
        const char* argv[] = {"vrax2", "-nointro", "-ADDRESS", "127.0.0.1:16600", "-gamemasterid", "42"};
        ASSERT_EQ(multi_ParseCommandLine(6, argv), 1u);
        EXPECT_STREQ(multi_Address(), "127.0.0.1:16600");
        EXPECT_TRUE(RaceSetup.State & STATE_NETWORK);
        EXPECT_EQ(multi_Messages().gameMasterId, 42u);
    }
    RaceSetup.State = 0;
    {
        // As the game hands them over: without the program's name, the
        // address first (the lobby's order).
        const char* argv[] = {"-address", "127.0.0.1:16601", "-nointro"};
        ASSERT_EQ(multi_ParseCommandLine(3, argv), 1u);
        EXPECT_STREQ(multi_Address(), "127.0.0.1:16601");
        EXPECT_TRUE(RaceSetup.State & STATE_NETWORK);
    }
    RaceSetup.State = 0;
    {
        const char* argv[] = {"vrax2", "-address", longAddress.c_str(), "-gamemasterid", "12345678901234567"};
        ASSERT_EQ(multi_ParseCommandLine(5, argv), 1u);
        EXPECT_STREQ(multi_Address(), "");
        EXPECT_FALSE(RaceSetup.State & STATE_NETWORK);
        EXPECT_EQ(multi_Messages().gameMasterId, 0u);
    }
    {
        const char* argv[] = {"vrax2", "-passwordfile", file.c_str()};
        EXPECT_EQ(multi_ParseCommandLine(3, argv), 1u);
        const std::string missing = (dir / "none.txt").string();
        const char* bad[] = {"vrax2", "-passwordfile", missing.c_str()};
        EXPECT_EQ(multi_ParseCommandLine(3, bad), 0u);
        std::ofstream(file) << "a password of more than fifteen\n";
        EXPECT_EQ(multi_ParseCommandLine(3, argv), 0u);
    }
    const char* last[] = {"vrax2", "-address"};
    EXPECT_EQ(multi_ParseCommandLine(2, last), 1u);
    EXPECT_EQ(multi_Messages().rate, 10u);
    EXPECT_EQ(multi_Messages().predict, 2u);
}

TEST_F(MultiLoop, WithoutAServerTheStatsAreZeroAndTheWaitsGiveUp)
{
    uint32_t counts[6] = {1, 1, 1, 1, 1, 1}, rate = 0, predict = 0, misses = 9;
    multi_GetStats(counts, &rate, &predict, &misses);
    for (uint32_t c : counts)
        EXPECT_EQ(c, 0u);
    EXPECT_EQ(rate, 10u);
    EXPECT_EQ(predict, 2u);
    EXPECT_EQ(misses, 0u);
    // No client: the receive says the link is gone, and the quit bit is set.
    EXPECT_FALSE(multi_ReceiveInRace(false, false));
    EXPECT_TRUE(RaceSetup.State & STATE_QUIT);
    EXPECT_EQ(newestChat(), "Gameserver disconnected!");
}

// The server's error ends network mode wherever it comes. The reason it
// gives is said in the log and a message, and a game the lobby started
// writes it where the lobby reads it (VRAX2_LOBBY_NOTE); an error without
// one, as a server that sends the type alone gives, only ends the game.
TEST_F(MultiLoop, AnErrorsReasonIsToldAndWrittenForTheLobby)
{
    TempDir dir;
    const std::string note = (dir / "note.txt").string();
    ScopedEnv noteFile(MULTI_LOBBY_NOTE_VARIABLE, note.c_str());
    const std::string refusal = "The game server refused the join: choose a name of your own, not the server's";
    uint8_t error[MSG_ERROR_TEXT_SIZE + 1];
    const uint32_t length = msg_BuildError(error, "choose a name of your own, not the server's");
    struct Case {
        const char* name;
        bool byLobby, inRace, reason;
    };
    const Case cases[] = {
        {"between races, started by the lobby", true, false, true},
        {"in a race, started by the lobby", true, true, true},
        {"started by hand", false, false, true},
        {"without a reason", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(note);
        const char* argv[] = {"vrax2", "-address", "127.0.0.1:1", c.byLobby ? "-lobby" : "-nointro"};
        ASSERT_EQ(multi_ParseCommandLine(4, argv), 1u);
        const uint32_t used = c.reason ? length : 1u;
        LogCapture log;
        if (c.inRace)
            EXPECT_FALSE(multi_DispatchInRace(error, used, false));
        else
            EXPECT_EQ(multi_DispatchBetween(error, used), 0u);
        EXPECT_TRUE(log.contains("Error packet received!, closing connection..."));
        EXPECT_EQ(log.contains(refusal), c.reason) << ::testing::PrintToString(log.lines());
        EXPECT_EQ(std::filesystem::exists(note), c.byLobby && c.reason);
        if (c.byLobby && c.reason)
            EXPECT_EQ(readText(note), refusal);
    }
}

// A blank "PlayerName" joins as the default's "Player", never as nobody
// (whom the server refuses); a name of its own joins as it is.
TEST_F(MultiLoop, ABlankPlayerNameJoinsAsTheDefault)
{
    TempDir dir;
    ScopedEnv home("XDG_CONFIG_HOME", dir.str().c_str());
    const char* argv[] = {"vrax2", "-address", "127.0.0.1:70000"};
    for (const auto& [setting, joined] : {std::pair{"", "Player"}, {"  ", "Player"}, {"Tess", "Tess"}}) {
        ASSERT_TRUE(config_Open());
        config_SetString("PlayerName", setting);
        ASSERT_EQ(multi_ParseCommandLine(3, argv), 1u);
        LogCapture log;
        EXPECT_EQ(multi_Init(), 0u); // no server there: the name is taken before the connect
        EXPECT_STREQ(multi_Messages().playerName, joined) << '"' << setting << '"';
        EXPECT_EQ(log.contains("the game joins as Player"), *joined == 'P') << '"' << setting << '"';
        multi_Exit();
        config_Close();
    }
}

// When its link to the server ends, the game tells its player why: the
// reason the server gave when it dropped this game (its last chat line,
// "Game server: you are dropped: ...", between races or in the race), else
// what this end saw (here, the server closed the link). A replay's recorded
// line, or a player's that quotes the server, is no reason.
TEST_F(MultiLoop, TheGameTellsItsPlayerWhyTheServerCutItOff)
{
    struct Case {
        const char* name;
        const char* line; // a chat line before the close; null: none
        int when;         // 0 between races, 1 in the race, 2 in a replay of it
        const char* told;
        uint32_t goodbye = 0; // the reason the server's disconnect gave
    };
    const char* closed = "Network game The game server closed the connection.";
    const char* dropped = "Network game The game server dropped you: the race could wait no longer.";
    const Case cases[] = {
        {"nothing said", nullptr, 0, closed},
        {"said between races", "Game server: you are dropped: the race could wait no longer", 0, dropped},
        {"said in the race", "Game server: you are dropped: the race could wait no longer", 1, dropped},
        {"a replay's line", "Game server: you are dropped: the race could wait no longer", 2, closed},
        {"a player's line", "Ann: Game server: you are dropped: the race could wait no longer", 0, closed},
        {"another server line", "Game server: you send far more than your rate", 1, closed},
        // Its telling lost (the game was held up), its goodbye said why.
        {"a goodbye for silence", nullptr, 1,
         "Network game The game server dropped you: it heard nothing from your game for longer than it waits.",
         APROT_TIMED_OUT},
        {"the telling and the goodbye", "Game server: you are dropped: the race could wait no longer", 1, dropped,
         APROT_TIMED_OUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        multi_Reset();
        RaceSetup.State = STATE_NETWORK;
        if (c.line) {
            Bytes chat = {uint8_t(MSG_CHAT)};
            chat.insert(chat.end(), c.line, c.line + std::strlen(c.line) + 1);
            if (c.when == 0)
                EXPECT_EQ(multi_DispatchBetween(chat.data(), uint32_t(chat.size())), 1u);
            else
                EXPECT_TRUE(multi_DispatchInRace(chat.data(), uint32_t(chat.size()), c.when == 2));
        }
        multi_Client()->goodbye = c.goodbye;
        LogCapture log;
        // No client: the link reads as closed by the server.
        EXPECT_FALSE(multi_ReceiveInRace(false, false));
        EXPECT_EQ(newestChat(), "Gameserver disconnected!");
        EXPECT_TRUE(log.contains(c.told)) << ::testing::PrintToString(log.lines());
    }
}

// A connect the client refuses before it sends anything, an address that
// cannot be one, is told with the part that is wrong (not a bare result
// number), and ends network mode as every result but success does.
TEST_F(MultiLoop, AMalformedAddressSaysWhichPartIsWrong)
{
    const char* argv[] = {"vrax2", "-address", "127.0.0.1:70000"};
    ASSERT_EQ(multi_ParseCommandLine(3, argv), 1u);
    LogCapture log;
    EXPECT_EQ(multi_Init(), 0u);
    EXPECT_TRUE(log.contains("The game server address's port 70000 is out of range (1 to 65535)!"))
        << ::testing::PrintToString(log.lines());
    EXPECT_FALSE(log.contains("result 3"));
    EXPECT_FALSE(log.contains("connected to gameserver"));
    multi_Exit();

    const std::string tooLong(300, 'a');
    const struct {
        std::string address;
        const char* fault; // "" when the address reads as one
    } cases[] = {
        {"", "No game server address was given!"},
        {":16600", "The game server address names no host before its colon!"},
        {"example.org:", "The game server address has no port after its colon!"},
        {"example.org:16x00", "The game server address's port \"16x00\" is not a number!"},
        {"example.org:0", "The game server address's port 0 is out of range (1 to 65535)!"},
        {"example.org:65536", "The game server address's port 65536 is out of range (1 to 65535)!"},
        {"example.org:12345678901234567890123",
         "The game server address's port 1234567890123456.. is out of range (1 to 65535)!"},
        {tooLong, "The game server address is longer than 255 characters!"},
        {"example.org", ""},
        {"10.0.0.1:1", ""},
        {"10.0.0.1:65535", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(multi_AddressFault(c.address.c_str()), c.fault) << c.address;
}

// A join that fails at the connect is told as a join the server refused:
// in the log and on stderr, and written for the lobby that started the game,
// which ends (its quit bit) so that the lobby comes back; a game started by
// hand goes on without the network.
TEST_F(MultiLoop, AFailedConnectIsToldAsARefusedJoinAndEndsALobbysGame)
{
    TempDir dir;
    const std::string note = (dir / "note.txt").string();
    ScopedEnv noteFile(MULTI_LOBBY_NOTE_VARIABLE, note.c_str());
    const std::string said = "The game could not join the game server at 127.0.0.1:70000: The game server address's "
                             "port 70000 is out of range (1 to 65535)!";
    for (const bool byLobby : {true, false}) {
        SCOPED_TRACE(byLobby ? "started by the lobby" : "started by hand");
        std::filesystem::remove(note);
        race_ClearStateBits(STATE_QUIT);
        const char* argv[] = {"vrax2", "-address", "127.0.0.1:70000", byLobby ? "-lobby" : "-nointro"};
        ASSERT_EQ(multi_ParseCommandLine(4, argv), 1u);
        LogCapture log;
        testing::internal::CaptureStderr();
        EXPECT_EQ(multi_Init(), 0u);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("vrax2: " + said), std::string::npos) << err;
        EXPECT_TRUE(log.contains(said)) << ::testing::PrintToString(log.lines());
        EXPECT_EQ(std::filesystem::exists(note), byLobby);
        if (byLobby) {
            EXPECT_EQ(readText(note), said);
        }
        EXPECT_EQ((race_Setup().State & STATE_QUIT) != 0, byLobby);
        multi_Exit();
    }
    race_ClearStateBits(STATE_QUIT);
}

// A game that ends by a loss is told as a refused join is: on stderr, in the
// log and in the lobby's note when the lobby started it (not only in the
// game's own box), whichever way the link ended.
TEST_F(MultiLoop, ALostLinkIsToldOnStderrAndToTheLobby)
{
    TempDir dir;
    const std::string note = (dir / "note.txt").string();
    ScopedEnv noteFile(MULTI_LOBBY_NOTE_VARIABLE, note.c_str());
    const std::string closed = "The game server closed the connection.";
    const std::string dropped = "The game server dropped you: the race could wait no longer.";
    const struct {
        const char* name;
        bool byLobby, droppedFirst;
        const std::string& told;
    } cases[] = {
        {"closed, started by the lobby", true, false, closed},
        {"dropped, started by the lobby", true, true, dropped},
        {"closed, started by hand", false, false, closed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(note);
        multi_Reset();
        race_ClearStateBits(STATE_QUIT);
        RaceSetup.State = STATE_NETWORK;
        const char* argv[] = {"vrax2", "-address", "127.0.0.1:1", c.byLobby ? "-lobby" : "-nointro"};
        ASSERT_EQ(multi_ParseCommandLine(4, argv), 1u);
        if (c.droppedFirst) {
            const char* line = "Game server: you are dropped: the race could wait no longer";
            Bytes chat = {uint8_t(MSG_CHAT)};
            chat.insert(chat.end(), line, line + std::strlen(line) + 1);
            EXPECT_TRUE(multi_DispatchInRace(chat.data(), uint32_t(chat.size()), false));
        }
        LogCapture log;
        testing::internal::CaptureStderr();
        // No client: the link reads as closed by the server.
        EXPECT_FALSE(multi_ReceiveInRace(false, false));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("vrax2: " + c.told), std::string::npos) << err;
        EXPECT_TRUE(log.contains(c.told)) << ::testing::PrintToString(log.lines());
        EXPECT_TRUE(race_Setup().State & STATE_QUIT);
        EXPECT_EQ(std::filesystem::exists(note), c.byLobby);
        if (c.byLobby) {
            EXPECT_EQ(readText(note), c.told);
        }
    }
    race_ClearStateBits(STATE_QUIT);
}

// A player who leaves the race or is dropped from it (the server marks his
// car out) is told to the others in the race's messages, once; this
// player's own car, a car out from the start of the message and a replay's
// recorded flags tell nothing.
TEST_F(MultiLoop, TheOthersAreToldWhenAPlayerLeavesTheRace)
{
    setUpRace(1, 3);
    const Bytes none = {uint8_t(MSG_CAR_FLAGS), 0x01, 0x02, 0x03};
    const Bytes secondOut = {uint8_t(MSG_CAR_FLAGS), 0x01, 0x02, 0x83};
    const Bytes ownOut = {uint8_t(MSG_CAR_FLAGS), 0x01, 0x82, 0x83};
    ASSERT_TRUE(multi_DispatchInRace(none.data(), uint32_t(none.size()), false));
    EXPECT_EQ(newestChat(), "");
    ASSERT_TRUE(multi_DispatchInRace(secondOut.data(), uint32_t(secondOut.size()), false));
    EXPECT_EQ(newestChat(), "Player2 left the race.");
    hud_Init();
    // Still out: said once. This player's own car out: not his to hear.
    ASSERT_TRUE(multi_DispatchInRace(secondOut.data(), uint32_t(secondOut.size()), false));
    ASSERT_TRUE(multi_DispatchInRace(ownOut.data(), uint32_t(ownOut.size()), false));
    EXPECT_EQ(newestChat(), "");
    // The replay plays the flags again: what was said is not said twice.
    ASSERT_TRUE(multi_DispatchInRace(none.data(), uint32_t(none.size()), true));
    ASSERT_TRUE(multi_DispatchInRace(secondOut.data(), uint32_t(secondOut.size()), true));
    EXPECT_EQ(newestChat(), "");
}

} // namespace
