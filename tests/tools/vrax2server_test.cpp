// The game server program as a separate process on loopback: its command
// line, its refusal to run without game data, and a player's welcome.
#include "network/client.h"
#include "network/socket.h"
#include "multiplayer/game_messages.h"
#include "support/file_wait.h"
#include "support/game_server.h"
#include "support/loopback_server.h"
#include "support/run_program.h"
#include "support/sample_game.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

const std::string kServerProgram = VRAX_BIN_DIR "/vrax2server";

TEST(Vrax2Server, RefusesABadCommandLineAndAFolderWithoutGameData)
{
    const std::vector<std::vector<std::string>> usage = {
        {kServerProgram},
        {kServerProgram, "0"},
        {kServerProgram, "70000"},
        {kServerProgram, "16600x"},
        {kServerProgram, "16600", "-maxplayers", "1"},
        {kServerProgram, "16600", "-maxplayers", "20"},
        {kServerProgram, "16600", "-maxplayers"},
        {kServerProgram, "16600", "-other"},
        {kServerProgram, "16600", "-peraddress", "0"},
        {kServerProgram, "16600", "-peraddress", "20"},
        {kServerProgram, "16600", "-password-file"},
        {kServerProgram, "16600", "-master"},
    };
    for (const auto& argv : usage)
        EXPECT_EQ(runProgram(argv), 2) << argv.size();
    TempDir dir;
    const std::string out = (dir / "out.txt").string();
    EXPECT_EQ(runProgram({kServerProgram, std::to_string(loopbackFreePort())}, out), 1);
    // A password file that cannot be read: no server without its password.
    EXPECT_EQ(runProgram(
                  {kServerProgram, std::to_string(loopbackFreePort()), "-password-file", (dir / "none").string()}, out),
              1);
}

// A port another program holds: the server says which and why, and ends.
TEST(Vrax2Server, APortTakenIsNamedWithTheSystemsReason)
{
    TempDir dir;
    ASSERT_TRUE(copySampleGameFolder(dir.path()));
    std::filesystem::copy_file(kServerProgram, dir / "vrax2server");
    SocketRecord holder{};
    ASSERT_TRUE(socket_OpenOnPort(&holder, nullptr, 0));
    const std::string port = std::to_string(holder.local.port);
    const std::string err = (dir / "server.err").string();
    const int pid = startProgram({(dir / "vrax2server").string(), port}, (dir / "server.out").string(), err);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(waitProgram(pid), 1);
    socket_Close(&holder);
    const auto bytes = dir.read("server.err");
    const std::string text(bytes.begin(), bytes.end());
    const std::string where = "Port " + port + " of 0.0.0.0: Address already in use";
    EXPECT_NE(text.find("Cannot bind to port. " + where), std::string::npos) << text;
    EXPECT_NE(text.find("System port creation failed! " + where), std::string::npos) << text;
}

TEST(Vrax2Server, WelcomesAPlayerOnlyAfterAValidJoinAndStopsOnSigterm)
{
    TempDir dir;
    ASSERT_TRUE(copySampleGameFolder(dir.path()));
    // The program finds the data beside itself.
    std::filesystem::copy_file(kServerProgram, dir / "vrax2server");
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

// A client's messages the server takes nothing from, before and after its
// join: short, unterminated, out of range, the server's own types and none.
// The welcome comes as to anyone, nothing else comes back, and a chat
// afterwards comes back as it would have; the first is reported.
TEST(Vrax2Server, MessagesOfNoUseChangeNothing)
{
    TempDir dir;
    ASSERT_TRUE(copySampleGameFolder(dir.path()));
    std::filesystem::copy_file(kServerProgram, dir / "vrax2server");
    const int port = loopbackFreePort();
    const std::string err = (dir / "server.err").string();
    const int pid = startProgram({(dir / "vrax2server").string(), std::to_string(port), "-maxplayers", "3"},
                                 (dir / "server.out").string(), err);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitForText(dir / "server.err", "at most 3 players"));

    auto client = std::make_unique<AprotClient>();
    ASSERT_EQ(client_Init(client.get(), APROT_GAME_VERSION, 32), 0u);
    const std::string address = "127.0.0.1:" + std::to_string(port);
    ASSERT_EQ(client_Connect(client.get(), address.c_str(), "", 10.0), 0u);
    using Bytes = std::vector<uint8_t>;
    auto joinMessage = [](const char* name, uint8_t rate, uint8_t track, uint8_t car) {
        Bytes join(MSG_JOIN_SIZE, 0);
        join[0] = MSG_JOIN;
        join[3] = rate;
        join[4] = track;
        join[6] = car;
        std::memcpy(join.data() + 17, name, std::min<size_t>(std::strlen(name), 20));
        return join;
    };
    Bytes shortJoin = joinMessage("Short", 10, 0, 0);
    shortJoin.pop_back();
    Bytes unterminated = joinMessage("", 10, 0, 0);
    std::memset(unterminated.data() + 17, 'N', 20);
    const std::vector<Bytes> beforeJoin = {
        {MSG_JOIN}, shortJoin, unterminated, joinMessage("", 10, 0, 0), joinMessage("Rate", 7, 0, 0), joinMessage("Rate", 0, 0, 0),
        joinMessage("Track", 10, 200, 0), joinMessage("Car", 10, 0, 200),
        {MSG_CHAT, 'h', 'i'}, {MSG_CAR_STATE, 0, 1, 0, 0, 0}, {MSG_STATUS_CODE, 2}, {MSG_SCREEN_PAGE, 0, 0, 0},
        {MSG_DRIVER_LIST, 0, 0}, {MSG_SHOW_SCREEN}, {MSG_RACE_SETUP, 0, 0, 0, 0, 0, 0, 0}, {MSG_RESULTS},
        {MSG_CAR_FLAGS, 0xC5}, {MSG_ERROR}, {99}, {255}};
    const Bytes afterJoin[] = {
        {MSG_JOIN}, joinMessage("Other", 10, 0, 0), {MSG_CHAT}, {MSG_CAR_STATE, 0}, {MSG_CAR_STATE, 5, 1, 0, 0, 0},
        {MSG_CAR_STATE_SHORTEST, 0, 1, 0, 0, 0, 1, 2, 3}, {MSG_STATUS_CODE}, {MSG_VIEWED_CAR, 1},
        {MSG_SCREEN_PAGE, 0, 0, 0}, {MSG_DRIVER_LIST, 0, 0}, {MSG_SHOW_SCREEN}, {MSG_RACE_SETUP, 0, 0, 0, 0, 0, 0, 0},
        {MSG_RESULTS}, {MSG_CAR_FLAGS, 0xC5}, {MSG_ERROR}, {99}, {255}};
    auto sendAll = [&](const auto& messages) {
        for (const Bytes& m : messages)
            client_Send(client.get(), m.data(), uint32_t(m.size()), CHANNEL_RELIABLE);
        client_Flush(client.get());
    };
    // Every message until the chat comes back (the server answers in order).
    auto receiveUntilChat = [&]() {
        std::vector<Bytes> got;
        for (int i = 0; i < 2000 && (got.empty() || got.back()[0] != MSG_CHAT); ++i) {
            const uint8_t* m = nullptr;
            uint32_t length = 0;
            if (client_Poll(client.get(), &m, &length, 0.05) == APROT_OK && length)
                got.emplace_back(m, m + length);
            client_Flush(client.get());
        }
        return got;
    };
    sendAll(beforeJoin);
    const Bytes join = joinMessage("Tester", 10, 0, 0);
    const Bytes hello = {MSG_CHAT, 'h', 'e', 'l', 'l', 'o', 0};
    sendAll(std::vector<Bytes>{join, hello});
    std::vector<Bytes> got = receiveUntilChat();
    std::vector<uint8_t> types;
    for (const Bytes& m : got)
        types.push_back(m[0]);
    EXPECT_EQ(types, (std::vector<uint8_t>{MSG_DRIVER_LIST, MSG_SCREEN_PAGE, MSG_SCREEN_PAGE, MSG_SHOW_SCREEN, MSG_CHAT}));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(std::string(got.back().begin() + 1, got.back().end()), std::string("Tester: hello", 14));
    sendAll(afterJoin);
    sendAll(std::vector<Bytes>{hello});
    got = receiveUntilChat();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(std::string(got.back().begin() + 1, got.back().end()), std::string("Tester: hello", 14));

    client_Disconnect(client.get());
    kill(pid, SIGTERM);
    EXPECT_EQ(waitProgram(pid), 0);
    const auto bytes = dir.read("server.err");
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("Game server: Tester joined"), std::string::npos) << text;
    EXPECT_EQ(text.find(" joined", text.find("Tester joined") + 13), std::string::npos) << text;
    // Reported at most once a minute: the first of them at least.
    EXPECT_NE(text.find("a short join (type 4) ignored"), std::string::npos) << text;
}

// Every status answer a LAN browse of the address gets, joined: up to the
// packet that ends the server's answer, so the browse need not wait out its
// time-out for more.
std::string browse(const std::string& address)
{
    std::string answers;
    client_Browse(
        address.c_str(),
        [](const char*, const char* answer, uint32_t length, double, void* user) {
            std::string* all = static_cast<std::string*>(user);
            all->append(answer, length);
            return all->find("\\final\\") == std::string::npos ? 1u : 0u;
        },
        5.0, &answers);
    return answers;
}

// A client connected from a loopback address of its own (from: empty, any).
std::unique_ptr<AprotClient> connected(const std::string& address, const char* password, uint32_t* result,
                                       const char* from = "")
{
    auto client = std::make_unique<AprotClient>();
    client_Init(client.get(), APROT_GAME_VERSION, 32);
    std::snprintf(client->localAddress, sizeof client->localAddress, "%s", from);
    *result = client_Connect(client.get(), address.c_str(), password, 10.0);
    return client;
}

// Polls until the server says goodbye (or the guard runs out): its result.
uint32_t untilLeft(AprotClient* client)
{
    for (int i = 0; i < kWaitGuardMs / 50; ++i) {
        const uint8_t* m = nullptr;
        uint32_t length = 0;
        const uint32_t result = client_Poll(client, &m, &length, 0.05);
        if (result != APROT_OK && result != APROT_NOTHING)
            return result;
        client_Flush(client);
    }
    return APROT_OK;
}

std::vector<uint8_t> joinAs(const char* name)
{
    std::vector<uint8_t> join(MSG_JOIN_SIZE, 0);
    join[0] = MSG_JOIN;
    join[3] = 10;
    std::memcpy(join.data() + 17, name, std::strlen(name));
    return join;
}

// A LAN browse (and qstat, where installed) lists the server with its name,
// track, players and slots; its password file lets in only who knows it, and
// the password shows nowhere.
TEST(Vrax2Server, AnswersABrowseAndTakesItsPasswordFromAFile)
{
    TempDir secrets;
    secrets.write("password", std::string("Hush\n"));
    GameServer server;
    ASSERT_TRUE(server.start(2, {"-password-file", (secrets / "password").string(), "-name", "Loop Race"}));
    std::string answer = browse(server.address());
    EXPECT_NE(answer.find("\\hostname\\Loop Race\\mapname\\"), std::string::npos) << answer;
    EXPECT_NE(answer.find("\\numplayers\\0\\maxplayers\\2"), std::string::npos) << answer;
    EXPECT_NE(answer.find("\\password\\1"), std::string::npos) << answer;

    uint32_t result = 0;
    auto wrong = connected(server.address(), "Loud", &result);
    EXPECT_EQ(result, uint32_t(APROT_WRONG_PASSWORD));
    auto player = connected(server.address(), "Hush", &result);
    ASSERT_EQ(result, uint32_t(APROT_OK));
    const std::vector<uint8_t> join = joinAs("Tester");
    client_Send(player.get(), join.data(), uint32_t(join.size()), CHANNEL_RELIABLE);
    client_Flush(player.get());
    ASSERT_TRUE(waitForText(server.log(), "Game server: Tester joined"));
    answer = browse(server.address());
    EXPECT_NE(answer.find("\\numplayers\\1\\maxplayers\\2"), std::string::npos) << answer;
    EXPECT_NE(answer.find("\\player_0\\Tester\\"), std::string::npos) << answer;
    // On the pages until it joins again, then ready for the race.
    EXPECT_NE(answer.find("\\ready_0\\0"), std::string::npos) << answer;
    client_Send(player.get(), join.data(), uint32_t(join.size()), CHANNEL_RELIABLE);
    client_Flush(player.get());
    for (int asked = 0; asked < 50 && answer.find("\\ready_0\\1") == std::string::npos; ++asked)
        answer = browse(server.address());
    EXPECT_NE(answer.find("\\ready_0\\1"), std::string::npos) << answer;
    if (programAvailable("quakestat")) {
        const std::string out = (secrets / "qstat.txt").string();
        ASSERT_EQ(runProgram({"quakestat", "-gps", server.address(), "-R", "-P", "-raw", "|"}, out), 0);
        const auto bytes = secrets.read("qstat.txt");
        const std::string qstat(bytes.begin(), bytes.end());
        EXPECT_NE(qstat.find("|Loop Race|"), std::string::npos) << qstat;
        EXPECT_NE(qstat.find("Tester|"), std::string::npos) << qstat;
    }
    client_Disconnect(player.get());
    const auto bytes = server.folder().read("server.err");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("Hush"), std::string::npos);
}

// One address holds at most four places unless the server is told more, and
// says so to a fifth; a connection that never joins is dropped after 10 s,
// freeing its place for others while its address waits a while.
TEST(Vrax2Server, OneAddressHoldsFourPlacesAndASilentConnectionIsDropped)
{
    GameServer server;
    ASSERT_TRUE(server.start(8));
    std::vector<std::unique_ptr<AprotClient>> clients;
    uint32_t result = 0;
    for (int i = 0; i < 4; ++i) {
        clients.push_back(connected(server.address(), "", &result));
        ASSERT_EQ(result, uint32_t(APROT_OK)) << i;
    }
    auto fifth = connected(server.address(), "", &result);
    EXPECT_EQ(result, uint32_t(APROT_ADDRESS_FULL));
    // None of the four joins: each is told goodbye.
    EXPECT_EQ(untilLeft(clients[0].get()), uint32_t(APROT_CLOSED));
    ASSERT_TRUE(waitForText(server.log(), "no join within 10 s"));
    auto again = connected(server.address(), "", &result);
    EXPECT_EQ(result, uint32_t(APROT_HELD_OFF));
    auto other = connected(server.address(), "", &result, "127.0.0.2");
    EXPECT_EQ(result, uint32_t(APROT_OK));

    GameServer wider;
    ASSERT_TRUE(wider.start(8, {"-peraddress", "6"}));
    std::vector<std::unique_ptr<AprotClient>> more;
    for (int i = 0; i < 6; ++i) {
        more.push_back(connected(wider.address(), "", &result));
        EXPECT_EQ(result, uint32_t(APROT_OK)) << i;
    }
}

} // namespace
