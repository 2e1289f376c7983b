// The sample main menu's highscore page in menushot: the best times of the
// chosen track drawn from the scroll position the page's variable sets, and
// its LAN button connecting to a loopback highscore server (or to none).
#include "foundation/memory.h"
#include "frontend/highscore_client.h"
#include "shell/config.h"

#include "support/file_wait.h"
#include "support/run_program.h"
#include "support/sample_folder_suite.h"
#include "support/scoped_env.h"
#include "support/tga_picture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Takes one client on 127.0.0.1 and sends it the bytes, then holds the
// connection until it is destroyed.
class OneClientServer {
public:
    // The port is left at 0, so the system picks a free one and getsockname reads it back.
    // Listening starts before the thread does, so address() can be used at once and an early
    // client waits in the queue until serve() takes it.
    explicit OneClientServer(std::string bytes) : m_bytes(std::move(bytes))
    {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(m_listen, 1);
        socklen_t length = sizeof a;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &length);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~OneClientServer()
    {
        // The flag must be set before the join, or serve() would not leave its loops. The
        // listening socket is closed after it, since the thread may still be polling that socket.
        m_stop = true;
        m_thread.join();
        close(m_listen);
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }
    bool accepted() const { return m_accepted; }

private:
    void serve()
    {
        pollfd wait{m_listen, POLLIN, 0};
        // Poll gives 0 after 50 ms without a client, which lets the loop look at m_stop again, so
        // a test whose client does not come can still end.
        while (!m_stop && poll(&wait, 1, 50) == 0) {
        }
        if (m_stop)
            return;
        const int client = accept(m_listen, nullptr, nullptr);
        if (client < 0)
            return;
        // Set before the bytes go out: it tells that a client connected, not that it read the
        // message.
        m_accepted = true;
        // MSG_NOSIGNAL turns a client that has already hung up into an error return; the SIGPIPE
        // would otherwise end the whole test program.
        send(client, m_bytes.data(), m_bytes.size(), MSG_NOSIGNAL);
        while (!m_stop)
            usleep(20000);
        close(client);
    }

    std::string m_bytes;
    int m_listen = -1;
    uint16_t m_port = 0;
    // Both flags are atomic because the test's thread and the serving thread share them without a
    // lock.
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_accepted{false};
    std::thread m_thread;
};

// Builds one message: a length of two bytes, low byte first, four fixed bytes, then the text and
// its closing zero.
std::string textMessage(const std::string& text)
{
    // The length counts the whole message, its own two bytes included: a text of 23 characters
    // gives 6 + 23 + 1 = 30, sent as 1E 00.
    const uint32_t length = uint32_t(6 + text.size() + 1);
    std::string out;
    out += char(length & 0xFF);
    out += char(length >> 8);
    // The count of 4 is needed, as a string made from the bare literal would stop at its first
    // zero byte.
    out += std::string("\x0A\0\0\0", 4);
    return out + text + '\0';
}

std::vector<std::string> lines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> kept;
    for (std::string line; std::getline(in, line);)
        kept.push_back(line);
    return kept;
}

// Matches a whole line, so a trace line with other quoted texts does not count.
bool has(const std::vector<std::string>& all, const std::string& line)
{
    return std::find(all.begin(), all.end(), line) != all.end();
}

// Each test runs menushot as a program of its own, so settings reach it through the configuration
// folder and results come back as a picture and a trace in files.
class HighscorePage : public SampleFolderSuite {
protected:
    // The settings where both this test and menushot find them.
    void useServer(const std::string& address)
    {
        // The settings are closed before shoot() starts menushot. A failed open leaves only this
        // helper; the test itself goes on.
        ASSERT_TRUE(config_Open());
        config_SetString(HIGHSCORE_SETTING_SERVER, address.c_str());
        config_Close();
    }
    // menushot of the main menu on the highscore page, after the lines.
    int shoot(const std::string& name, const std::string& then)
    {
        const std::string script = (dir() / (name + ".txt")).string();
        // The unnamed stream closes at the end of the statement, so the script is complete on disk
        // before menushot reads it.
        std::ofstream(script) << "wait 0.3\nclick control HighscorePage\nwait 0.5\nmove 630 470\n" << then;
        return runProgram({VRAX_BIN_DIR "/menushot", game(), "Main", (dir() / (name + ".tga")).string(), "--events",
                           script, "--trace"},
                          (dir() / (name + ".out")).string());
    }
    std::vector<std::string> trace(const std::string& name) { return lines((dir() / (name + ".out")).string()); }

    // A member, so the variable is set before the test body runs and holds until the fixture goes.
    ScopedEnv m_config{"XDG_CONFIG_HOME", (dir() / "config").string().c_str()};
};

// Pixels that differ between two shots in a band of rows.
int changedIn(const TgaPicture& a, const TgaPicture& b, uint32_t top, uint32_t bottom)
{
    // A pixel counts once however many of its colours differ. The bottom row is left out, and rows
    // are taken as 640 wide.
    int changed = 0;
    for (uint32_t y = top; y < bottom; ++y)
        for (uint32_t x = 0; x < 640; ++x) {
            const ImagePixel p = a.pixel(x, y), q = b.pixel(x, y);
            changed += p.r != q.r || p.g != q.g || p.b != q.b;
        }
    return changed;
}

TEST_F(HighscorePage, TheTableShowsFiveEntriesFromTheScrollAndNoRankAboveTen)
{
    MemoryScope scope;
    // Scroll 10 lies past the last rank and gives the empty table. Comparing with it leaves only
    // what the entries themselves draw.
    for (const char* scroll : {"0", "8", "10"})
        ASSERT_EQ(shoot(std::string("scroll") + scroll,
                        std::string("set HighscoreScroll ") + scroll + "\nwait 0.5\n"),
                  0)
            << scroll;
    const TgaPicture top(readBytes((dir() / "scroll0.tga").string()));
    const TgaPicture ranks9And10(readBytes((dir() / "scroll8.tga").string()));
    const TgaPicture none(readBytes((dir() / "scroll10.tga").string()));
    ASSERT_TRUE(top.image() && ranks9And10.image() && none.image());
    // The table lies at (40, 80) of MainFrame, 40 below the screen's top;
    // an entry takes two lines of 20.
    const uint32_t tableTop = 120, entry = 40;
    for (uint32_t row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        // Row 0 covers picture rows 120 to 155 and row 4 covers 280 to 315; the last 4 of each
        // entry's 40 are not compared.
        const uint32_t from = tableTop + row * entry, to = from + entry - 4;
        EXPECT_GT(changedIn(top, none, from, to), 50);
        // At scroll 8 the first two rows hold ranks 9 and 10. The other three must equal the empty
        // table to the pixel, so not even a bare rank number may be drawn there.
        if (row < 2)
            EXPECT_GT(changedIn(ranks9And10, none, from, to), 50);
        else
            EXPECT_EQ(changedIn(ranks9And10, none, from, to), 0);
    }
    // Ranks 9 and 10 are other rows than ranks 1 and 2.
    EXPECT_GT(changedIn(top, ranks9And10, tableTop, tableTop + 2 * entry), 50);
}

TEST_F(HighscorePage, TheLanButtonConnectsAndShowsWhatTheServerSends)
{
    // The server must be up before the settings are written, since its port is known only then,
    // and it stays until the test ends, so the connection is held through the whole menushot run.
    OneClientServer server(textMessage("Fastest lap: Mira Kovac"));
    useServer(server.address());
    ASSERT_EQ(shoot("lan", "click control HighscoreLan\nwait 1.5\n"), 0);
    const std::vector<std::string> all = trace("lan");
    EXPECT_TRUE(server.accepted());
    const auto open = std::find(all.begin(), all.end(), "dialog open ConnectDialog \"connect to server\" \"Connecting...\"");
    const auto closed = std::find(all.begin(), all.end(), "dialog close ConnectDialog");
    const auto shown =
        std::find(all.begin(), all.end(), "dialog open GameMessageDialog \"Information\" \"Fastest lap: Mira Kovac\"");
    ASSERT_NE(open, all.end()) << ::testing::PrintToString(all);
    EXPECT_LT(open, closed);
    EXPECT_NE(shown, all.end()) << ::testing::PrintToString(all);
    EXPECT_FALSE(has(all, "dialog open GameMessageDialog \"connect to server\" \"Connection failed\""));
}

TEST_F(HighscorePage, WithoutAServerTheConnectFails)
{
    useServer("");
    // A failed connect is something the page shows, not a failure of menushot, so the status is
    // still 0 and the trace has to tell the outcome.
    ASSERT_EQ(shoot("noserver", "click control HighscoreLan\nwait 1\n"), 0);
    const std::vector<std::string> all = trace("noserver");
    EXPECT_TRUE(has(all, "dialog open ConnectDialog \"connect to server\" \"Connecting...\""))
        << ::testing::PrintToString(all);
    EXPECT_TRUE(has(all, "dialog open GameMessageDialog \"connect to server\" \"Connection failed\""));
}

} // namespace
