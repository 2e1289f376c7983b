/*
 * Connects to a highscore server without blocking and shows the texts it sends. Running the action
 * opens the connect dialog, whose frame counter calls highscore_Connect; this creates the client,
 * starts its socket, records it in the global reference and adds it to the active group. From then
 * on the client's Update drives everything: it polls the connect, then passes received bytes to
 * the reader and shows each finished text message through the current notice function. Failures
 * while connecting are only logged by the client, and the dialog reports them as it closes.
 * Leaving and releasing both clear the global reference, which is what the query functions look
 * at.
 */
#include "frontend/highscore_client.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "shell/config.h"
#include "widgets/data_string.h"
#include "widgets/layout.h"
#include "widgets/system.h"

#include <cstdlib>
#include <mutex>
#include <string_view>

const char HIGHSCORE_SETTING_SERVER[] = "HighscoreServer";
const char HIGHSCORE_NOTICE_TITLE[] = "Information";
const char HIGHSCORE_CONNECT_TITLE[] = "connect to server";
const char HIGHSCORE_CONNECT_FAILED[] = "Connection failed";
const char HIGHSCORE_CONNECTING[] = "Connecting...";

ME_DEFINE_CLASS(AcUploadHighscores)

namespace {

// The one client. Never destroyed itself: the frame holding the client
// releases it with the screen, and its release clears this reference.
LoControlRef& globalClient()
{
    static auto* reference = new LoControlRef();
    return *reference;
}

HighscoreClient* currentClient() { return static_cast<HighscoreClient*>(globalClient().Get()); }

void defaultNotice(MeSystem* system, const char* title, const char* text)
{
    // Logged in either case, so that a notice without a system to open a dialog in still leaves a
    // trace.
    LOG_INFO(title, ": ", text);
    if (system)
        me_OpenDialog<GameMessageDialog>(system, title, text);
}

// Never null, since highscore_SetNoticeShower replaces null with the default; notice() calls it
// unchecked.
HighscoreNoticeFn g_notice = defaultNotice;

void notice(MeSystem* system, const char* title, const char* text) { g_notice(system, title, text); }

// The setting, read with the settings opened for it when they are closed
// (a tool's menu); the game keeps them open.
std::string configuredServer()
{
    // Remembers the state found, so that settings opened by someone else are not closed under
    // them. If they can't be opened the result is empty, which highscore_ParseServer refuses.
    const bool wasOpen = config_IsOpen();
    if (!wasOpen && !config_Open())
        return {};
    std::string server = config_GetString(HIGHSCORE_SETTING_SERVER, "");
    if (!wasOpen)
        config_Close();
    return server;
}

} // namespace

// ---------------------------------------------------------------- the stream

uint32_t HighscoreReader::totalLength() const
{
    // Meaningful only once the whole header has arrived; both callers check m_received first.
    ByteReader header(m_buffer, HIGHSCORE_HEADER_SIZE);
    return header.u16le();
}

uint32_t HighscoreReader::Wanted() const
{
    // The header is asked for alone because the length of the rest stands in it. For a message of
    // 20 bytes this gives 6 and then 14, so no byte of the following message is taken.
    if (m_received < HIGHSCORE_HEADER_SIZE)
        return HIGHSCORE_HEADER_SIZE - m_received;
    // A length out of range gives 0, as does a complete message, which keeps reads within the
    // 128-byte buffer.
    const uint32_t total = totalLength();
    return total >= HIGHSCORE_HEADER_SIZE && total <= HIGHSCORE_MESSAGE_SIZE && total > m_received ? total - m_received
                                                                                                   : 0;
}

HighscoreReader::Result HighscoreReader::Took(uint32_t count)
{
    const uint32_t wanted = Wanted();
    // Clamped to what was wanted, so that too large a count can't push m_received past the
    // message.
    m_received += count < wanted ? count : wanted;
    if (m_received < HIGHSCORE_HEADER_SIZE)
        return NEED_MORE;
    const uint32_t total = totalLength();
    // m_received is left as it is, so Wanted stays 0 and nothing more is read until Reset.
    if (total < HIGHSCORE_HEADER_SIZE || total > HIGHSCORE_MESSAGE_SIZE)
        return BAD_LENGTH;
    if (m_received < total)
        return NEED_MORE;
    // The type follows the two length bytes. A message of just 6 bytes gets here as soon as its
    // header is complete, with an empty payload.
    ByteReader message(m_buffer, total);
    message.skip(2);
    m_type = message.u32le();
    m_text.clear();
    if (m_type == HIGHSCORE_TYPE_TEXT) {
        // The text ends at its zero byte, or at the message's end without one.
        const std::string_view payload(reinterpret_cast<const char*>(m_buffer + HIGHSCORE_HEADER_SIZE),
                                       total - HIGHSCORE_HEADER_SIZE);
        m_text.assign(payload.substr(0, payload.find('\0')));
    }
    // The next message starts again at the front of the buffer; type and text were taken out above
    // and stay readable.
    m_received = 0;
    return MESSAGE;
}

void HighscoreReader::Reset()
{
    m_received = 0;
    m_type = 0;
    m_text.clear();
}

// ---------------------------------------------------------------- the client

HighscoreNoticeFn highscore_SetNoticeShower(HighscoreNoticeFn shower)
{
    HighscoreNoticeFn previous = g_notice;
    g_notice = shower ? shower : defaultNotice;
    // The default is reported as null, so the returned value can be passed back in later to
    // restore the earlier state.
    return previous == defaultNotice ? nullptr : previous;
}

HighscoreClient::HighscoreClient(MeSystem* system) : LoControl(system, 0.0f, 0.0f) {}

// Gives false for an unusable server text, an unknown host or a connect that can't be started.
// True means only that the connect has begun; Update finds out how it ends.
bool HighscoreClient::Start(const char* server)
{
    std::string host;
    uint16_t port = 0;
    if (!highscore_ParseServer(server, &host, &port))
        return false;
    const HostEntry entry(host.c_str());
    if (!entry.IsResolved()) {
        LOG_WARNING("highscore: the server's host is not known: ", host.c_str());
        return false;
    }
    // The timer and any half-read message are cleared before the new connection can deliver data.
    m_connectingS = 0.0f;
    m_reader.Reset();
    return m_socket.StartConnect(entry, port) != 0;
}

bool HighscoreClient::Update(float dt, LoEntry* entry)
{
    // Whatever this update removes, the client lives to its end.
    LoControlRef self(this);
    if (!LoControl::Update(dt, entry))
        return false;
    if (m_socket.IsConnecting()) {
        // Zero means still under way, a negative value failed, and anything else connected; in
        // that last case this same update goes on to read.
        int32_t state = m_socket.PollConnect();
        if (state == 0) {
            // Negative frame times count as 0. With frames of 0.25 s the sum reaches 5.0 on the
            // twentieth poll, which is no longer below 5000 ms, and the connect is given up.
            m_connectingS += dt > 0.0f ? dt : 0.0f;
            if (m_connectingS * 1000.0f < float(HIGHSCORE_CONNECT_TIMEOUT_MS))
                return true;
            LOG_WARNING("highscore: the server did not answer, connect given up");
            state = -1;
        }
        if (state < 0) {
            // The connect dialog, waiting for this, tells the player.
            LOG_WARNING("highscore: no connection to the server");
            leave();
            return true;
        }
        m_socket.SetTimeout(0, 0); // reads never wait for data
    }
    if (!m_socket.IsOpen()) {
        leave();
        return true;
    }
    SocketReader reader(&m_socket);
    // At most one read is made per update, so a message longer than its header takes at least two
    // updates to arrive.
    const uint32_t got = reader.Read(m_reader.Space(), m_reader.Wanted());
    if (!got)
        return true;
    switch (m_reader.Took(got)) {
    case HighscoreReader::NEED_MORE: break;
    case HighscoreReader::MESSAGE: handle(); break;
    case HighscoreReader::BAD_LENGTH:
        LOG_WARNING("highscore: a message of a bad length, connection closed");
        leave();
        break;
    }
    return true;
}

void HighscoreClient::leave()
{
    // Clearing the global reference and closing may drop the last other references, and
    // ReleaseReferences still has to run on this object.
    LoControlRef self(this);
    // Compared first, so that a client that is no longer the current one doesn't clear the
    // reference to another.
    if (globalClient().Get() == this)
        globalClient().Clear();
    Close();
    ReleaseReferences();
}

void HighscoreClient::handle()
{
    if (m_reader.Type() == HIGHSCORE_TYPE_TEXT)
        notice(m_system, HIGHSCORE_NOTICE_TITLE, m_reader.Text().c_str());
}

void HighscoreClient::ReleaseReferences()
{
    // The socket is closed here as well as the reference cleared, so a client released along with
    // its frame, without leave(), ends its connection too.
    m_socket.Close();
    if (globalClient().Get() == this)
        globalClient().Clear();
    LoControl::ReleaseReferences();
}

AcUploadHighscores::AcUploadHighscores(MeSystem* system) : AcObject(system) {}

bool AcUploadHighscores::Run(MeSystem* system, LoEntry*)
{
    if (system)
        me_OpenDialog<ConnectDialog>(system);
    return true;
}

ConnectDialog::ConnectDialog(MeSystem* system)
    : GameDialog(system, GAMEDIALOG_CONNECTING, DaObjectRef(new DaString(system, HIGHSCORE_CONNECT_TITLE, nullptr)))
{
    if (GetPlacement())
        AddTextLine(DaObjectRef(new DaString(system, HIGHSCORE_CONNECTING, nullptr)), Layout().content);
}

void ConnectDialog::OnFadeInDone()
{
    GameDialog::OnFadeInDone();
    m_step = 1;
}

bool ConnectDialog::Update(float dt, LoEntry* entry)
{
    // Keeps the dialog alive through the Close below, as the base update still runs after it.
    LoControlRef hold(this);
    // Two frames of the dialog are drawn before the connect starts, once:
    // while the client polls it the count waits, and a connect that failed
    // meanwhile is not started again.
    if (m_step == 3 && !m_connectStarted) {
        m_connectStarted = true;
        highscore_Connect(m_system);
    }
    // Reached on one update only, because the counter then moves on to 7 and stops there.
    if (m_step == 6)
        Close();
    // Counting goes 1, 2, 3 and holds at 3 while the client is connecting. The update that finds
    // the connect ended moves to 4, and the third one after it sees 6 and closes. A connect that
    // fails at once doesn't hold the counter at all.
    if (m_step != 0 && m_step < 7 && !(m_step == 3 && highscore_IsConnecting()))
        ++m_step;
    return GameDialog::Update(dt, entry);
}

void ConnectDialog::OnGroupChanged()
{
    GameDialog::OnGroupChanged();
    // Only the closing changes the group once the dialog is built.
    if (IsClosing() && !highscore_IsConnected())
        notice(m_system, HIGHSCORE_CONNECT_TITLE, HIGHSCORE_CONNECT_FAILED);
}

bool highscore_ParseServer(const char* server, std::string* host, uint16_t* port)
{
    const std::string text = server ? server : "";
    // The last colon divides host and port. Without one, substr takes the whole text as the host
    // and the default port stays.
    const size_t colon = text.rfind(':');
    *host = text.substr(0, colon);
    *port = uint16_t(HIGHSCORE_PORT);
    if (colon != std::string::npos) {
        const std::string number = text.substr(colon + 1);
        char* end = nullptr;
        const long value = std::strtol(number.c_str(), &end, 10);
        // "arcade:7000" gives port 7000, while "arcade:", "arcade:70x" and "arcade:65536" are
        // refused. A number too big for long is held at the type's limit by strtol and so fails
        // the range test as well.
        if (number.empty() || *end || value < 1 || value > 65535)
            return false;
        *port = uint16_t(value);
    }
    // A text such as ":7000" has a port but no host. The outputs may have been written even when
    // the result is false.
    return !host->empty();
}

bool highscore_Connect(MeSystem* system)
{
    // An existing client, connecting or connected, is kept and counts as success, so there is
    // never a second one beside it.
    if (!currentClient()) {
        auto* client = new HighscoreClient(system);
        LoControlRef made(client);
        if (!client->Start(configuredServer().c_str())) {
            ObjectRef::ReleaseControl(&made);
            return false;
        }
        // Recorded only after a successful start, so a failed one leaves no current client. The
        // dialog asks highscore_IsConnecting in the same update and needs to find it here.
        globalClient() = made;
        LoGroup* group = system ? system->GetActiveGroup() : nullptr;
        if (group)
            group->AddControl(client, -1.0f, -1.0f);
    }
    return true;
}

bool highscore_IsConnected()
{
    HighscoreClient* client = currentClient();
    return client && client->Socket().IsOpen();
}

bool highscore_IsConnecting()
{
    HighscoreClient* client = currentClient();
    return client && client->Socket().IsConnecting();
}

void highscore_Disconnect()
{
    if (HighscoreClient* client = currentClient())
        client->leave();
}

void highscore_ReleaseAtExit()
{
    static std::once_flag once;
    // Run once, so that the exit handler is registered a single time however often this is called.
    std::call_once(once, [] {
        globalClient().Clear();
        std::atexit([] {
            // Closed explicitly, because clearing the reference alone would not end the connection
            // while something else still holds the client.
            if (HighscoreClient* client = currentClient())
                client->Socket().Close();
            globalClient().Clear();
        });
    });
}
