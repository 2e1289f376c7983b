// The game server program as a separate process on loopback: its command
// line, its refusal to run without game data, and a player's welcome.
#include "multiplayer/client.h"
#include "multiplayer/game_messages.h"
#include "support/file_wait.h"
#include "support/loopback_server.h"
#include "support/run_program.h"
#include "support/sample_game.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

const std::string kServer = VRAX_BIN_DIR "/vrax2server";

TEST(Vrax2Server, RefusesABadCommandLineAndAFolderWithoutGameData)
{
    const std::vector<std::vector<std::string>> usage = {
        {kServer},
        {kServer, "0"},
        {kServer, "70000"},
        {kServer, "16600x"},
        {kServer, "16600", "-maxplayers", "1"},
        {kServer, "16600", "-maxplayers", "20"},
        {kServer, "16600", "-maxplayers"},
        {kServer, "16600", "-other"},
    };
    for (const auto& argv : usage)
        EXPECT_EQ(runProgram(argv), 2) << argv.size();
    TempDir dir;
    const std::string out = (dir / "out.txt").string();
    EXPECT_EQ(runProgram({kServer, std::to_string(loopbackFreePort())}, out), 1);
}

TEST(Vrax2Server, WelcomesAPlayerOnlyAfterAValidJoinAndStopsOnSigterm)
{
    TempDir dir;
    ASSERT_TRUE(copySampleGameFolder(dir.path()));
    // The program finds the data beside itself.
    std::filesystem::copy_file(kServer, dir / "vrax2server");
    const int port = loopbackFreePort();
    const std::string err = (dir / "server.err").string();
    const int pid = startProgram({(dir / "vrax2server").string(), std::to_string(port), "-maxplayers", "2"},
                                 (dir / "server.out").string(), err);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitForText(dir / "server.err", "at most 2 players")) << dir.read("server.err").size();

    auto client = std::make_unique<AprotClient>();
    ASSERT_EQ(client_Init(client.get(), APROT_GAME_VERSION, 32), 0u);
    const std::string address = "127.0.0.1:" + std::to_string(port);
    ASSERT_EQ(client_Connect(client.get(), address.c_str(), "", 10.0), 0u);
    uint8_t join[MSG_JOIN_SIZE] = {MSG_JOIN};
    join[3] = 10; // rate
    join[4] = 7;  // a track the sample table does not have
    std::memcpy(join + 17, "Tester", 7);
    client_Send(client.get(), join, sizeof join, CHANNEL_RELIABLE);
    join[4] = 0;
    client_Send(client.get(), join, sizeof join, CHANNEL_RELIABLE);
    client_Flush(client.get());
    std::vector<uint8_t> types;
    for (int i = 0; i < 200 && types.size() < 4; ++i) {
        const uint8_t* m = nullptr;
        uint32_t length = 0;
        if (client_Poll(client.get(), &m, &length, 0.05) == APROT_OK && length)
            types.push_back(m[0]);
        client_Flush(client.get());
    }
    EXPECT_EQ(types, (std::vector<uint8_t>{MSG_DRIVER_LIST, MSG_SCREEN_PAGE, MSG_SCREEN_PAGE, MSG_SHOW_SCREEN}));
    client_Disconnect(client.get());
    kill(pid, SIGTERM);
    EXPECT_EQ(waitProgram(pid), 0);
    const auto bytes = dir.read("server.err");
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("Game server: Tester joined"), std::string::npos) << text;
    EXPECT_NE(text.find("a join out of range (type 4) ignored"), std::string::npos) << text;
    EXPECT_NE(text.find("vrax2server: stopped"), std::string::npos) << text;
}

} // namespace
