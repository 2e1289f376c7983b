// Network mode of the real vrax2, headless: a game server in the test (a
// server end on loopback, already full) refuses it; the game says why and
// goes on without the network; the password from its file, which the server
// took (a wrong one is refused before a full house), never shows.
#include "network/client.h"
#include "server/server.h"
#include "support/game_run_fixture.h"
#include "support/loopback_server.h"

#include <atomic>
#include <csignal>
#include <fstream>
#include <memory>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr int kTimeoutMs = 120000;

class NetworkMode : public GameFolderTest {
protected:
    // A server of two places with a password, both taken by clients of the test.
    void SetUp() override
    {
        GameFolderTest::SetUp();
        ServerSettings settings = server_DefaultSettings();
        settings.maxClients = 2;
        std::snprintf(settings.password, sizeof settings.password, "sesame42");
        ASSERT_EQ(startOnLoopback(m_server.get(), &settings), 0u);
        m_port = settings.port;
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                uint32_t client = 0, length = 0;
                const uint8_t* message = nullptr;
                server_Poll(m_server.get(), &client, &message, &length, 0.01);
                server_Flush(m_server.get());
            }
        });
        const std::string address = "127.0.0.1:" + std::to_string(m_port);
        for (auto& client : m_clients) {
            client = std::make_unique<AprotClient>();
            ASSERT_EQ(client_Init(client.get(), APROT_GAME_VERSION, 32), 0u);
            ASSERT_EQ(client_Connect(client.get(), address.c_str(), "sesame42", 10.0), 0u);
        }
    }
    void TearDown() override
    {
        for (auto& client : m_clients)
            if (client)
                client_Disconnect(client.get());
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        server_Stop(m_server.get());
    }
    std::unique_ptr<AprotServer> m_server = std::make_unique<AprotServer>();
    std::unique_ptr<AprotClient> m_clients[2];
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    uint32_t m_port = 0;
};

TEST_F(NetworkMode, AFullServerRefusesTheGameWhichSaysSoAndGoesOnWithoutTheNetwork)
{
    const fs::path secret = m_game / "password.txt";
    std::ofstream(secret) << "sesame42\n";
    GameProcess game;
    const std::string address = "127.0.0.1:" + std::to_string(m_port);
    ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-address", address, "-passwordfile", secret.string()}));
    ASSERT_TRUE(waitForText(log(), "System loaded", kTimeoutMs)) << readText(m_game / "stdout.txt");
    EXPECT_TRUE(game.signal(SIGTERM));
    ASSERT_EQ(game.wait(kTimeoutMs), 0) << readText(m_game / "stdout.txt");
    const std::string text = readText(log());
    EXPECT_NE(text.find("Game server connection error! Server full!"), std::string::npos) << text;
    EXPECT_EQ(text.find("Multiplayer system connected"), std::string::npos);
    EXPECT_EQ(text.find("sesame42"), std::string::npos);
    EXPECT_EQ(readText(m_game / "stdout.txt").find("sesame42"), std::string::npos);
    EXPECT_NE(text.find("Program closed. Logging ended"), std::string::npos);
}

TEST_F(NetworkMode, AnUnreadablePasswordFileEndsTheStartSayingWhy)
{
    GameProcess game;
    ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-address", "127.0.0.1:1", "-passwordfile",
                                           (m_game / "missing.txt").string()}));
    EXPECT_EQ(game.wait(kTimeoutMs), 1);
    EXPECT_NE(readText(log()).find("missing.txt' cannot be read"), std::string::npos);
}

} // namespace
