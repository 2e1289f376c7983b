// The client of a highscore server on the local network: a button's
// AcUploadHighscores connects, and an invisible control in the active frame
// reads what the server sends, showing every information text it gets. The
// client sends nothing. The server is the setting "HighscoreServer"
// ("host[:port]", port 55555 when none; empty: no server).
//
// Messages, little-endian: u16 total length (the 6 header bytes included,
// at most 128), u32 type, then the payload; type 10 carries a text that
// ends at its first zero byte or at the message's end. Other types are read
// whole and dropped; a length below 6 or above 128 ends the connection.
//
// The connect never holds a frame: it is started and then polled on each of
// the client's updates, and given up after 5 s of frames. A ConnectDialog
// covers it and, as it closes, tells the player when it failed.
#pragma once
#include "foundation/tcp_client.h"
#include "frontend/game_dialog.h"
#include "widgets/action.h"
#include "widgets/control.h"

#include <cstdint>
#include <string>

class MeSystem;

extern const char HIGHSCORE_SETTING_SERVER[]; // "HighscoreServer"
extern const char HIGHSCORE_NOTICE_TITLE[];   // "Information"
extern const char HIGHSCORE_CONNECT_TITLE[];  // "connect to server"
extern const char HIGHSCORE_CONNECT_FAILED[]; // "Connection failed"
extern const char HIGHSCORE_CONNECTING[];     // "Connecting..."

enum : uint32_t {
    HIGHSCORE_PORT = 55555,
    HIGHSCORE_MESSAGE_SIZE = 128, // the largest message
    HIGHSCORE_HEADER_SIZE = 6,
    HIGHSCORE_TYPE_TEXT = 10,
    HIGHSCORE_CONNECT_TIMEOUT_MS = 5000, // of frame time
};

// Takes the server's byte stream apart into messages, reading no byte past
// the end of the current one.
class HighscoreReader {
public:
    enum Result { NEED_MORE, MESSAGE, BAD_LENGTH };

    // Bytes the next read may take: the rest of the header, then the rest of
    // the message.
    uint32_t Wanted() const;
    // Where the next read puts them.
    uint8_t* Space() { return m_buffer + m_received; }
    // After count bytes (at most Wanted) were put at Space. On MESSAGE the
    // message is in Type and Text until the next Took; BAD_LENGTH leaves the
    // reader unusable until Reset.
    Result Took(uint32_t count);
    uint32_t Type() const { return m_type; }
    // The type-10 text; empty for other types.
    const std::string& Text() const { return m_text; }
    void Reset();

private:
    uint32_t totalLength() const;

    uint8_t m_buffer[HIGHSCORE_MESSAGE_SIZE] = {};
    uint32_t m_received = 0;
    uint32_t m_type = 0;
    std::string m_text;
};

// Shows a titled text to the player; the default opens a GameMessageDialog.
using HighscoreNoticeFn = void (*)(MeSystem* system, const char* title, const char* text);
// Null puts the default back; returns the shower set before.
HighscoreNoticeFn highscore_SetNoticeShower(HighscoreNoticeFn shower);

// The client control, 0 x 0, held by the active frame while it runs and by
// the one global reference. Not a registered class: files can't name it.
class HighscoreClient : public LoControl {
public:
    explicit HighscoreClient(MeSystem* system);

    // Polls the connect, then reads what has come; a closed connection or a
    // bad message removes the client.
    bool Update(float dt, LoEntry* entry) override;
    // Closes the connection and drops the global reference.
    void ReleaseReferences() override;

    // Starts the connect to the configured server; false when there is none
    // or it failed at once.
    bool Start(const char* server);
    TcpSocket& Socket() { return m_socket; }
    // Out of the active frame, the connection closed, no longer the client.
    void leave();

private:
    void handle();

    TcpSocket m_socket;
    HighscoreReader m_reader;
    float m_connectingS = 0.0f; // frame time spent connecting
};

class AcUploadHighscores : public AcObject {
public:
    explicit AcUploadHighscores(MeSystem* system = nullptr);

    ME_DECLARE_CLASS();

    // Opens a ConnectDialog; true.
    bool Run(MeSystem* system, LoEntry* position) override;
};

// "connect to server" with the line "Connecting...". Once faded in it is
// drawn two more frames, then starts the connect, waits while the client
// polls it, and closes three frames after the connect ended; as it closes it
// shows "Connection failed" when no client is connected.
class ConnectDialog : public GameDialog {
public:
    explicit ConnectDialog(MeSystem* system);
    uint32_t GetSize() const override { return sizeof(*this); }

    bool Update(float dt, LoEntry* entry) override;
    const char* GetTraceClass() override { return "ConnectDialog"; }
    const char* GetTraceText() override { return HIGHSCORE_CONNECTING; }
    // 0 while fading in; counts frames from 1 once faded in.
    uint8_t GetStep() const { return m_step; }
    void OnFadeInDone() override;
    void OnGroupChanged() override;

private:
    uint8_t m_step = 0;
    bool m_connectStarted = false;
};

// Makes sure a client exists, connected or connecting, in the active frame.
// True when it is; false when no server is set or the connect failed at
// once (the ConnectDialog tells the player).
bool highscore_Connect(MeSystem* system);
// True while a client exists and its connection is open.
bool highscore_IsConnected();
// True while a client's connect is under way.
bool highscore_IsConnecting();
// Takes the client out of the active frame and drops the global reference.
void highscore_Disconnect();
// Clears the client reference and has it released when the program exits
// (the connection closed); the class registration runs it once.
void highscore_ReleaseAtExit();
// The server of a "host[:port]" text; false for an empty or bad one.
bool highscore_ParseServer(const char* server, std::string* host, uint16_t* port);
