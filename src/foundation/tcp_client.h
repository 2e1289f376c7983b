// A blocking TCP client connection with a read time-out, the resolved host
// it talks to, and an InStream over it so that serialising code reads from a
// connection as from a file. Connection and resolver failures give 0 without
// a report; a broken connection is closed by the reader that finds it.
// Main thread only.
#pragma once
#include "foundation/str_class.h"
#include "foundation/streams.h"

#include <cstdint>

constexpr uint32_t TCP_CONNECT_TIMEOUT_MS = 10000;

// A resolved host: its name and first IPv4 address. Each entry keeps its own
// copy, so a later lookup never changes an earlier entry.
class HostEntry {
public:
    HostEntry() = default;
    // Resolves a host name or a dotted address.
    explicit HostEntry(const char* name);
    // The host at the first address of another entry (unresolved when it is).
    static HostEntry FromAddressOf(const HostEntry& other);
    static HostEntry FromAddress(uint32_t address);
    // This machine.
    static HostEntry LocalHost();

    HostEntry(const HostEntry& other) = default;
    // An unresolved source leaves this entry as it is.
    HostEntry& operator=(const HostEntry& other);
    bool operator==(const HostEntry& other) const;
    bool operator!=(const HostEntry& other) const { return !(*this == other); }

    bool IsResolved() const { return m_resolved; }
    // The first address in host byte order, 0 when unresolved.
    uint32_t Address() const { return m_address; }
    Str AddressText() const;
    // The host's name; looked up from the address when the entry was made
    // from one.
    Str Name() const;

private:
    bool m_resolved = false;
    uint32_t m_address = 0;
    mutable Str m_name;
    mutable bool m_nameKnown = false;
};

class TcpSocket {
public:
    TcpSocket() = default;
    // Both connect at once.
    TcpSocket(const HostEntry& host, uint16_t port);
    TcpSocket(const char* hostName, uint16_t port);
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;
    ~TcpSocket();

    // Closes an open connection first; 1 when connected.
    uint32_t Connect(const HostEntry& host, uint16_t port);
    uint32_t Connect(const char* hostName, uint16_t port);
    // Starts a connect without waiting (closing an open connection first);
    // true while it is under way. PollConnect tells, without waiting, how it
    // stands: 1 connected (IsOpen from then on), 0 under way, -1 failed.
    bool StartConnect(const HostEntry& host, uint16_t port);
    int32_t PollConnect();
    bool IsConnecting() const { return m_pending >= 0; }
    // Takes over a connected socket handle (closing an open one) with the
    // local address it was accepted on.
    uint32_t Attach(int handle, uint32_t localAddress, uint16_t localPort);
    // 1 when closed or already closed (a connect under way is given up).
    uint32_t Close();
    uint32_t IsOpen() const { return m_handle >= 0 ? 1 : 0; }
    uint16_t LocalPort() const { return m_localPort; }
    uint32_t RemoteAddress() const { return m_remoteAddress; }
    uint16_t RemotePort() const { return m_remotePort; }
    const HostEntry& Host() const { return m_host; }

    // The size in force afterwards, or 0.
    uint32_t SetSendBufferSize(uint32_t size);
    uint32_t SetReceiveBufferSize(uint32_t size);
    uint32_t GetSendBufferSize() const;
    uint32_t GetReceiveBufferSize() const;
    // How long every wait for data may take; both 0 after construction.
    void SetTimeout(uint32_t seconds, uint32_t microseconds);
    uint64_t TimeoutUs() const;

    // The bytes sent; a broken connection is closed and gives 0.
    uint32_t Send(const void* data, uint32_t count);

    // For SocketReader: 1 when data (or the peer's close) waits within the
    // time-out, 0 when not; an error closes the connection.
    bool WaitForData();
    // Bytes received; the end of the stream or an error closes the
    // connection and gives 0.
    uint32_t Receive(void* buffer, uint32_t count);

private:
    int m_handle = -1;
    int m_pending = -1; // a connect under way
    uint32_t m_localAddress = 0;
    uint16_t m_localPort = 0;
    uint32_t m_remoteAddress = 0;
    uint16_t m_remotePort = 0;
    HostEntry m_host;
    uint32_t m_timeoutSeconds = 0;
    uint32_t m_timeoutMicroseconds = 0;
};

// Reads a connection as an InStream. Every read waits at most the socket's
// time-out; none waiting leaves the connection open.
class SocketReader : public InStream {
public:
    explicit SocketReader(TcpSocket* socket) : m_socket(socket) {}

    // Non-zero when data waits within the time-out.
    uint32_t Available() override;
    // Not possible on a connection: always 0.
    uint32_t Skip(uint32_t) override { return 0; }
    // Anything but exactly one byte closes the connection.
    uint32_t GetByte(uint8_t* out) override;
    // Up to count bytes; 0 when none.
    uint32_t Read(void* buffer, uint32_t count) override;

private:
    TcpSocket* m_socket;
};
