// The join of the real vrax2, headless, on the real game server: a blank
// player name joins as "Player", and a join the server refuses is answered
// at once with its reason, which the game says on stderr, in its log and in
// its message, and writes for the lobby that started it; never left to be
// dropped unjoined 10 s later.
#include "multiplayer/multi_loop.h"
#include "support/game_run_fixture.h"
#include "support/game_server.h"

#include <csignal>
#include <string>

namespace fs = std::filesystem;

namespace {

class NetworkJoin : public GameFolderTest {
protected:
    static void setName(const char* name)
    {
        ASSERT_TRUE(config_Open());
        config_SetString("PlayerName", name);
        config_Close();
    }
    std::string said() const { return readText(m_game / "stdout.txt"); }

    GameServer m_server;
};

TEST_F(NetworkJoin, ABlankPlayerNameJoinsAsPlayer)
{
    ASSERT_TRUE(m_server.start(2));
    setName(" ");
    GameProcess game;
    ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-address", m_server.address()}));
    ASSERT_TRUE(waitForText(m_server.log(), "Game server: Player joined")) << readText(m_server.log());
    EXPECT_TRUE(game.signal(SIGTERM));
    EXPECT_EQ(game.wait(kGameGuardMs), 0) << said();
    EXPECT_NE(readText(log()).find("the game joins as Player"), std::string::npos) << readText(log());
    EXPECT_EQ(readText(m_server.log()).find("refused"), std::string::npos) << readText(m_server.log());
}

// A name that passes for the server's: the server refuses the join with its
// reason and ends the connection; the game, started as the lobby starts it,
// says why and ends its network game by itself, leaving the reason where the
// lobby reads it.
TEST_F(NetworkJoin, ARefusedJoinIsToldWithTheServersReasonAtOnce)
{
    ASSERT_TRUE(m_server.start(2));
    setName("Game server");
    const fs::path note = m_game / "note.txt";
    ScopedEnv noteFile(MULTI_LOBBY_NOTE_VARIABLE, note.c_str());
    GameProcess game;
    ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-address", m_server.address(), "-lobby"}));
    EXPECT_EQ(game.wait(kGameGuardMs), 0) << said();
    const std::string why = "The game server refused the join: choose a name of your own, not the server's";
    EXPECT_NE(said().find("vrax2: " + why), std::string::npos) << said();
    const std::string text = readText(log());
    EXPECT_NE(text.find(why), std::string::npos) << text;
    EXPECT_NE(text.find("Dialog answered with its default button (no display): Network game"), std::string::npos)
        << text;
    EXPECT_EQ(readText(note), why);
    const std::string served = readText(m_server.log());
    EXPECT_NE(served.find("join refused: choose a name of your own, not the server's"), std::string::npos) << served;
    EXPECT_EQ(served.find("no join within"), std::string::npos) << served;
}

} // namespace
