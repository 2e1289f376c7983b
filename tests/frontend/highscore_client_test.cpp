// The LAN highscore client against a small loopback server that sends
// scripted bytes: the messages it shows, the lengths that end the
// connection, and a connect that never holds a frame, covered by the
// connect dialog that tells a failure as it closes.
#include "frontend/highscore_client.h"
#include "frontend/registration.h"
#include "shell/config.h"
#include "support/game_folder.h"

#include "../widgets/test_screen.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// A listener on 127.0.0.1 that takes one client and sends what it is told.
class ScriptServer {
public:
    explicit ScriptServer(int backlog = 4)
    {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(m_listen, backlog);
        socklen_t length = sizeof a;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &length);
        m_port = ntohs(a.sin_port);
    }
    ~ScriptServer()
    {
        if (m_client >= 0)
            close(m_client);
        for (int filler : m_fillers)
            close(filler);
        close(m_listen);
    }
    uint16_t port() const { return m_port; }
    std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }
    bool accept()
    {
        m_client = ::accept(m_listen, nullptr, nullptr);
        return m_client >= 0;
    }
    void send(const std::string& bytes) { ::send(m_client, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    void hangUp()
    {
        close(m_client);
        m_client = -1;
    }
    // Connections nobody accepts, until the queue takes no more: a connect
    // after them is never answered.
    void fillQueue()
    {
        for (int i = 0; i < 4; ++i) {
            int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(m_port);
            connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
            m_fillers.push_back(s);
        }
    }

private:
    int m_listen = -1;
    int m_client = -1;
    uint16_t m_port = 0;
    std::vector<int> m_fillers;
};

// A message: u16 total length, u32 type, payload.
std::string message(uint32_t type, const std::string& payload, int total = -1)
{
    const uint32_t length = total >= 0 ? uint32_t(total) : uint32_t(6 + payload.size());
    std::string out;
    out += char(length & 0xFF);
    out += char(length >> 8);
    for (int i = 0; i < 4; ++i)
        out += char((type >> (8 * i)) & 0xFF);
    return out + payload;
}

std::vector<std::pair<std::string, std::string>> g_notices;
void noteNotice(MeSystem*, const char* title, const char* text) { g_notices.emplace_back(title, text); }

std::vector<std::string> g_dialogs;
void noteDialog(const char* line) { g_dialogs.push_back(line); }

class HighscoreClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(config_Open());
        highscore_SetNoticeShower(noteNotice);
        g_notices.clear();
        g_dialogs.clear();
        me_SetDialogTrace(noteDialog);
    }
    void TearDown() override
    {
        me_SetDialogTrace(nullptr);
        highscore_Disconnect();
        highscore_SetNoticeShower(nullptr);
        config_Close();
    }
    void useServer(const std::string& address) { config_SetString(HIGHSCORE_SETTING_SERVER, address.c_str()); }
    // A frame of the screen, as the menu runs it.
    void frames(int count, float dt = 0.02f)
    {
        for (int i = 0; i < count; ++i)
            screen.Update(dt);
    }
    // Connected to the server, which has taken the client.
    void connect(ScriptServer& server)
    {
        useServer(server.address());
        ASSERT_TRUE(highscore_Connect(&screen));
        ASSERT_TRUE(server.accept());
        frames(1);
        ASSERT_TRUE(highscore_IsConnected());
    }

    // The LAN button's action: the connect dialog, run until it has started
    // the connect (or found it failed at once).
    ConnectDialog* pressLan()
    {
        AcObjectRef action(new AcUploadHighscores(&screen));
        EXPECT_TRUE(action->Run(&screen, nullptr));
        ConnectDialog* dialog = frontConnectDialog();
        for (int i = 0; i < 100 && dialog && dialog->GetStep() < 3; ++i)
            frames(1);
        if (dialog && dialog->GetStep() == 3)
            frames(1); // the connect starts
        return dialog;
    }
    ConnectDialog* frontConnectDialog()
    {
        LoGroup* active = screen.GetActiveGroup();
        for (uint32_t i = 0; active && i < active->GetCount(); ++i)
            if (auto* dialog = dynamic_cast<ConnectDialog*>(active->GetControl(i)->control.Get()))
                return dialog;
        return nullptr;
    }

    GameFolder folder;
    TestScreen screen;
};

using Notices = std::vector<std::pair<std::string, std::string>>;

TEST_F(HighscoreClientTest, InformationTextsShowOneAfterAnotherAcrossFrames)
{
    ScriptServer server;
    connect(server);
    server.send(message(10, "")); // no payload: complete with its header
    frames(1);
    EXPECT_EQ(g_notices, (Notices{{"Information", ""}}));

    // Two in one segment, the first of another type; each read takes only
    // the rest of the current message.
    g_notices.clear();
    server.send(message(7, "skip") + message(10, std::string("Best lap\0junk", 13)) + message(10, "New record"));
    frames(8);
    EXPECT_EQ(g_notices, (Notices{{"Information", "Best lap"}, {"Information", "New record"}}));

    // Split over frames, and a text without its zero ending at the message end.
    g_notices.clear();
    const std::string split = message(10, "unterminated");
    server.send(split.substr(0, 3));
    frames(3);
    server.send(split.substr(3, 5));
    frames(3);
    EXPECT_TRUE(g_notices.empty());
    server.send(split.substr(8));
    frames(2);
    EXPECT_EQ(g_notices, (Notices{{"Information", "unterminated"}}));
    EXPECT_TRUE(highscore_IsConnected());

    // The server going away removes the client, silently.
    server.hangUp();
    frames(3);
    EXPECT_FALSE(highscore_IsConnected());
    EXPECT_EQ(g_notices.size(), 1u);
    EXPECT_EQ(screen.GetActiveGroup()->GetCount(), 0u);
}

TEST_F(HighscoreClientTest, ALengthOutsideSixTo128ClosesTheConnection)
{
    for (int total : {200, 3, 5, 129}) {
        SCOPED_TRACE(total);
        ScriptServer server;
        connect(server);
        server.send(message(10, "text", total) + std::string(200, 'x'));
        frames(3);
        EXPECT_FALSE(highscore_IsConnected());
        EXPECT_TRUE(g_notices.empty());
    }
    ScriptServer server;
    connect(server);
    server.send(message(10, std::string(122, 'y'))); // 128 bytes: the largest
    frames(3);
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_EQ(g_notices[0].second, std::string(122, 'y'));
}

TEST_F(HighscoreClientTest, AFailedConnectIsShownAsTheConnectDialogClosesAndLeavesNoClient)
{
    // No server: the connect fails at once, and the dialog starts closing
    // on the third frame after it, with the failure.
    useServer("");
    EXPECT_FALSE(highscore_Connect(&screen));
    EXPECT_TRUE(g_notices.empty()); // the dialog tells it
    ConnectDialog* dialog = pressLan();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(g_dialogs, (std::vector<std::string>{"dialog open ConnectDialog \"connect to server\" \"Connecting...\""}));
    EXPECT_EQ(dialog->GetStep(), 4);
    frames(2);
    EXPECT_FALSE(dialog->IsClosing());
    EXPECT_TRUE(g_notices.empty());
    frames(1);
    EXPECT_TRUE(dialog->IsClosing());
    EXPECT_EQ(g_notices, (Notices{{"connect to server", "Connection failed"}}));
    frames(20);
    EXPECT_EQ(g_dialogs.back(), "dialog close ConnectDialog");
    EXPECT_EQ(g_notices.size(), 1u);
    EXPECT_FALSE(highscore_IsConnected());
    EXPECT_TRUE(screen.Input().IsActive());

    // Refused: at once or on the client's first frame.
    g_notices.clear();
    uint16_t closedPort = 0;
    {
        ScriptServer gone;
        closedPort = gone.port();
    }
    useServer("127.0.0.1:" + std::to_string(closedPort));
    pressLan();
    frames(20);
    EXPECT_EQ(g_notices, (Notices{{"connect to server", "Connection failed"}}));
    EXPECT_FALSE(highscore_IsConnected());
    EXPECT_FALSE(highscore_IsConnecting());
    EXPECT_EQ(screen.GetActiveGroup()->GetCount(), 0u);
}

TEST_F(HighscoreClientTest, TheConnectDialogWaitsForTheConnectAndLeavesTheClientReading)
{
    ScriptServer server;
    useServer(server.address());
    AcObjectRef action(new AcUploadHighscores(&screen));
    ASSERT_TRUE(action->Run(&screen, nullptr));
    ConnectDialog* dialog = frontConnectDialog();
    ASSERT_NE(dialog, nullptr);
    // Faded in, then drawn two more frames before the connect.
    int fading = 0;
    while (dialog->GetStep() == 0 && fading < 100) {
        frames(1);
        ++fading;
    }
    EXPECT_GT(fading, 1);
    frames(2);
    EXPECT_EQ(dialog->GetStep(), 3);
    EXPECT_FALSE(highscore_IsConnected() || highscore_IsConnecting());
    frames(1);
    EXPECT_TRUE(highscore_IsConnected() || highscore_IsConnecting());
    ASSERT_TRUE(server.accept());
    frames(30);
    EXPECT_TRUE(highscore_IsConnected());
    EXPECT_TRUE(g_notices.empty());
    EXPECT_EQ(g_dialogs.back(), "dialog close ConnectDialog");
    EXPECT_EQ(screen.GetActiveGroup()->GetCount(), 1u); // the client alone

    // Shown through the game's message dialog.
    highscore_SetNoticeShower(nullptr);
    server.send(message(10, "New record"));
    frames(2);
    EXPECT_EQ(g_dialogs.back(), "dialog open GameMessageDialog \"Information\" \"New record\"");
}

TEST_F(HighscoreClientTest, AServerThatNeverAnswersIsGivenUpAfterFiveSecondsOfFrames)
{
    ScriptServer server(0);
    server.fillQueue();
    useServer(server.address());
    ConnectDialog* dialog = pressLan();
    ASSERT_NE(dialog, nullptr);
    frames(4, 1.0f); // each frame returns while the connect waits
    ASSERT_TRUE(highscore_IsConnecting());
    EXPECT_EQ(dialog->GetStep(), 3); // the dialog waits with it
    EXPECT_FALSE(dialog->IsClosing());
    EXPECT_TRUE(g_notices.empty());
    frames(1, 1.0f);
    EXPECT_FALSE(highscore_IsConnecting());
    frames(4);
    EXPECT_EQ(g_notices, (Notices{{"connect to server", "Connection failed"}}));
}

TEST_F(HighscoreClientTest, TheActionKeepsTheOneClient)
{
    fe_RegisterClasses();
    MeClass* descriptor = MeClass::Find("AcUploadHighscores", ME_KIND_ACTION);
    ASSERT_TRUE(descriptor);
    EXPECT_STREQ(descriptor->GetBase()->GetName(), "AcObject");
    ObjectRef made;
    descriptor->Create(&made, &screen);
    ASSERT_TRUE(made);
    auto* action = static_cast<AcObject*>(made.Get());

    ScriptServer server;
    useServer(server.address());
    EXPECT_TRUE(highscore_Connect(&screen));
    ASSERT_TRUE(server.accept());
    EXPECT_TRUE(action->Run(&screen, nullptr)); // a second press keeps the client
    frames(60);
    EXPECT_TRUE(g_notices.empty());
    EXPECT_EQ(screen.GetActiveGroup()->GetCount(), 1u);
    frames(1);
    EXPECT_TRUE(highscore_IsConnected());
    highscore_Disconnect();
    EXPECT_FALSE(highscore_IsConnected());
    EXPECT_EQ(screen.GetActiveGroup()->GetCount(), 0u);
}

TEST(HighscoreServerSetting, HostAndPort)
{
    std::string host;
    uint16_t port = 0;
    EXPECT_TRUE(highscore_ParseServer("scores.lan", &host, &port));
    EXPECT_EQ(host, "scores.lan");
    EXPECT_EQ(port, 55555);
    EXPECT_TRUE(highscore_ParseServer("10.0.0.2:4000", &host, &port));
    EXPECT_EQ(host, "10.0.0.2");
    EXPECT_EQ(port, 4000);
    for (const char* bad : {"", ":4000", "host:", "host:0", "host:65536", "host:12x"})
        EXPECT_FALSE(highscore_ParseServer(bad, &host, &port)) << bad;
}

} // namespace
