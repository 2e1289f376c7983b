/*
 * Resolves hosts and carries one TCP connection at a time over the handles of the platform layer.
 * A HostEntry supplies the address, and a TcpSocket gets its handle by a waiting connect, by a
 * started connect that is polled, or by attaching one already connected. Reads go from
 * SocketReader through WaitForData, which applies the time-out, to Receive. Failures in sending,
 * waiting or receiving end in Close, so IsOpen afterwards tells a lost connection from a mere
 * time-out.
 */
#include "foundation/tcp_client.h"

#include "platform/tcp.h"

#include <string>
#include <vector>

// ----------------------------------------------------------------- HostEntry

HostEntry::HostEntry(const char* name)
{
    std::vector<uint32_t> addresses;
    if (!platform::tcp_Resolve(name, addresses))
        return;
    m_resolved = true;
    m_address = addresses.front();
    // Keeps the name as the caller gave it, so Name() makes no reverse lookup for this entry.
    m_name = name;
    m_nameKnown = true;
}

HostEntry HostEntry::FromAddress(uint32_t address)
{
    HostEntry entry;
    entry.m_resolved = true;
    entry.m_address = address;
    return entry;
}

// Only the address is carried over, not the name: Name() on the result does its own lookup.
HostEntry HostEntry::FromAddressOf(const HostEntry& other)
{
    return other.m_resolved ? FromAddress(other.m_address) : HostEntry();
}

HostEntry HostEntry::LocalHost()
{
    std::string name;
    return platform::tcp_LocalHostName(name) ? HostEntry(name.c_str()) : HostEntry();
}

HostEntry& HostEntry::operator=(const HostEntry& other)
{
    if (this != &other && other.m_resolved) {
        m_resolved = true;
        m_address = other.m_address;
        m_name = other.m_name;
        m_nameKnown = other.m_nameKnown;
    }
    return *this;
}

bool HostEntry::operator==(const HostEntry& other) const
{
    // Names don't count: entries made from a name and from its address are equal, and so are two
    // unresolved ones.
    return m_resolved == other.m_resolved && m_address == other.m_address;
}

Str HostEntry::AddressText() const { return m_resolved ? Str(platform::tcp_DottedText(m_address).c_str()) : Str(); }

Str HostEntry::Name() const
{
    if (!m_resolved)
        return Str();
    if (!m_nameKnown) {
        std::string name;
        // The dotted text stands in when the lookup fails and is kept like a real name, so the
        // lookup runs once per entry.
        m_name = platform::tcp_NameOf(m_address, name) ? name.c_str() : platform::tcp_DottedText(m_address).c_str();
        m_nameKnown = true;
    }
    return m_name;
}

// ----------------------------------------------------------------- TcpSocket

TcpSocket::TcpSocket(const HostEntry& host, uint16_t port) { Connect(host, port); }

TcpSocket::TcpSocket(const char* hostName, uint16_t port) { Connect(hostName, port); }

TcpSocket::~TcpSocket() { Close(); }

uint32_t TcpSocket::Connect(const HostEntry& host, uint16_t port)
{
    if (!host.IsResolved())
        return 0;
    // Close leaves m_host alone, so a reference obtained from Host() can be passed in to
    // reconnect. An unresolved host has already returned above, with the old connection still
    // open.
    Close();
    int handle = platform::tcp_Connect(host.Address(), port, TCP_CONNECT_TIMEOUT_MS);
    if (handle == platform::TCP_NO_HANDLE)
        return 0;
    m_handle = handle;
    // The port the system chose, not the 0 that asked it to choose.
    if (!platform::tcp_LocalAddress(handle, m_localAddress, m_localPort)) {
        m_localAddress = 0;
        m_localPort = 0;
    }
    m_remoteAddress = host.Address();
    m_remotePort = port;
    m_host = host;
    return 1;
}

uint32_t TcpSocket::Connect(const char* hostName, uint16_t port)
{
    HostEntry host(hostName);
    if (!host.IsResolved())
        return 0;
    return Connect(host, port);
}

uint32_t TcpSocket::Attach(int handle, uint32_t localAddress, uint16_t localPort)
{
    Close();
    m_handle = handle;
    m_localAddress = localAddress;
    m_localPort = localPort;
    // The host is made from the address alone; its name is looked up only when Name() asks.
    if (platform::tcp_PeerAddress(handle, m_remoteAddress, m_remotePort))
        m_host = HostEntry::FromAddress(m_remoteAddress);
    return 1;
}

bool TcpSocket::StartConnect(const HostEntry& host, uint16_t port)
{
    // Unlike Connect, this gives up the old connection even when the host turns out to be
    // unresolved.
    Close();
    if (!host.IsResolved())
        return false;
    const int handle = platform::tcp_ConnectStart(host.Address(), port);
    if (handle == platform::TCP_NO_HANDLE)
        return false;
    m_pending = handle;
    m_remoteAddress = host.Address();
    m_remotePort = port;
    m_host = host;
    return true;
}

int32_t TcpSocket::PollConnect()
{
    if (m_handle >= 0)
        return 1;
    if (m_pending < 0)
        return -1;
    const int state = platform::tcp_ConnectPoll(m_pending);
    if (state == 0)
        return 0;
    const int handle = m_pending;
    // The handle leaves m_pending before the outcome is handled, so it has one owner: m_handle on
    // success, or nobody once closed here. Otherwise a later Close would close it a second time.
    m_pending = -1;
    if (state < 0) {
        platform::tcp_Close(handle);
        return -1;
    }
    m_handle = handle;
    if (!platform::tcp_LocalAddress(handle, m_localAddress, m_localPort)) {
        m_localAddress = 0;
        m_localPort = 0;
    }
    return 1;
}

uint32_t TcpSocket::Close()
{
    if (m_pending >= 0) {
        platform::tcp_Close(m_pending);
        m_pending = -1;
    }
    if (m_handle < 0)
        return 1;
    int handle = m_handle;
    // Cleared first, so the socket counts as closed even if the platform call reports failure, and
    // a repeated Close gives 1.
    m_handle = -1;
    return platform::tcp_Close(handle) ? 1 : 0;
}

uint32_t TcpSocket::SetSendBufferSize(uint32_t size)
{
    return IsOpen() ? platform::tcp_SetBufferSize(m_handle, true, size) : 0;
}

uint32_t TcpSocket::SetReceiveBufferSize(uint32_t size)
{
    return IsOpen() ? platform::tcp_SetBufferSize(m_handle, false, size) : 0;
}

uint32_t TcpSocket::GetSendBufferSize() const { return IsOpen() ? platform::tcp_GetBufferSize(m_handle, true) : 0; }

uint32_t TcpSocket::GetReceiveBufferSize() const { return IsOpen() ? platform::tcp_GetBufferSize(m_handle, false) : 0; }

void TcpSocket::SetTimeout(uint32_t seconds, uint32_t microseconds)
{
    m_timeoutSeconds = seconds;
    m_timeoutMicroseconds = microseconds;
}

// Widened before multiplying: 5000 seconds make 5,000,000,000 microseconds, more than 32 bits
// hold.
uint64_t TcpSocket::TimeoutUs() const { return uint64_t(m_timeoutSeconds) * 1000000 + m_timeoutMicroseconds; }

uint32_t TcpSocket::Send(const void* data, uint32_t count)
{
    if (!IsOpen() || (!data && count))
        return 0;
    long sent = platform::tcp_Send(m_handle, data, count);
    // A short send also ends the connection, but its count is still returned: 600 of 1000 bytes
    // sent gives 600 and a closed socket, an error gives 0.
    if (sent < long(count)) {
        Close();
        return sent > 0 ? uint32_t(sent) : 0;
    }
    return uint32_t(sent);
}

bool TcpSocket::WaitForData()
{
    if (!IsOpen())
        return false;
    int ready = platform::tcp_WaitReadable(m_handle, TimeoutUs());
    if (ready < 0) {
        Close();
        return false;
    }
    return ready;
}

uint32_t TcpSocket::Receive(void* buffer, uint32_t count)
{
    // A count of 0 must stop here, because a result of 0 bytes below means the end of the stream
    // and closes the connection.
    if (!IsOpen() || !buffer || !count)
        return 0;
    long received = platform::tcp_Receive(m_handle, buffer, count);
    if (received <= 0) {
        Close();
        return 0;
    }
    return uint32_t(received);
}

// -------------------------------------------------------------- SocketReader

uint32_t SocketReader::Available() { return m_socket ? m_socket->WaitForData() : 0; }

uint32_t SocketReader::GetByte(uint8_t* out)
{
    // Waiting first keeps a time-out apart from the end of the stream: with nothing waiting,
    // Receive isn't reached and the connection stays open.
    if (!m_socket || !out || !m_socket->WaitForData())
        return 0;
    return m_socket->Receive(out, 1) == 1 ? 1 : 0;
}

uint32_t SocketReader::Read(void* buffer, uint32_t count)
{
    if (!m_socket || !buffer || !count || !m_socket->WaitForData())
        return 0;
    // One receive per call, so the result may be less than count; a caller needing a fixed amount
    // has to loop.
    return m_socket->Receive(buffer, count);
}
