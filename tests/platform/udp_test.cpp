/*
 * Exercises the UDP layer over real sockets on the loopback address: sending and receiving,
 * waiting, the broadcast switch and the parsing of dotted addresses. The tests that need a socket
 * make a LoopbackSocket, which binds to a port the system picks and closes itself at the end of
 * its scope. Addresses are plain numbers with the first quad in the top byte, and waits are given
 * in microseconds.
 */
#include "platform/udp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;

// A non-blocking socket on 127.0.0.1 and a free port.
struct LoopbackSocket {
    LoopbackSocket()
    {
        handle = platform::udp_Create();
        EXPECT_NE(handle, platform::UDP_NO_HANDLE);
        // Port 0 leaves the choice to the system, so the real port can only be read back after the
        // bind.
        EXPECT_TRUE(platform::udp_Bind(handle, kLoopback, 0));
        EXPECT_TRUE(platform::udp_SetNonBlocking(handle));
        EXPECT_TRUE(platform::udp_LocalAddress(handle, nullptr, &port));
    }
    ~LoopbackSocket() { platform::udp_Close(handle); }
    int handle;
    uint16_t port = 0;
};

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A receive without a datagram queued gives -1 at once (a blocking one would
// hang the test); each datagram sent is received once.
TEST(Udp, DatagramsCarryTheirSenderAndNothingWaitsWithoutOne)
{
    LoopbackSocket a, b;
    char buffer[16];
    uint32_t from = 1;
    uint16_t fromPort = 1;
    EXPECT_EQ(platform::udp_ReceiveFrom(a.handle, buffer, sizeof buffer, &from, &fromPort), -1);

    ASSERT_EQ(platform::udp_SendTo(b.handle, kLoopback, a.port, "hello", 5), 5);
    int handles[] = {b.handle, a.handle};
    // Only a has a datagram queued and it stands second in the list, so a wait that watched just
    // the first handle would run out its five seconds.
    ASSERT_EQ(platform::udp_Wait(handles, 2, 5000000), 1);
    ASSERT_EQ(platform::udp_ReceiveFrom(a.handle, buffer, sizeof buffer, &from, &fromPort), 5);
    EXPECT_EQ(std::memcmp(buffer, "hello", 5), 0);
    EXPECT_EQ(from, kLoopback);
    EXPECT_EQ(fromPort, b.port);
    EXPECT_EQ(platform::udp_ReceiveFrom(a.handle, buffer, sizeof buffer, &from, &fromPort), -1);
}

TEST(Udp, AWaitWithoutHandlesSleeps)
{
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(platform::udp_Wait(nullptr, 0, 60000), 0);
    // 60000 microseconds are 0.06 s. Only the lower bound is checked, since a busy machine may
    // wake the test later.
    EXPECT_GE(secondsSince(start), 0.06);

    LoopbackSocket quiet;
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(platform::udp_Wait(&quiet.handle, 1, 30000), 0);
    EXPECT_GE(secondsSince(start), 0.03);
}

TEST(Udp, BroadcastIsOffUntilSwitchedOn)
{
    LoopbackSocket s;
    EXPECT_FALSE(platform::udp_IsBroadcast(s.handle));
    ASSERT_TRUE(platform::udp_SetBroadcast(s.handle, true));
    EXPECT_TRUE(platform::udp_IsBroadcast(s.handle));
    ASSERT_TRUE(platform::udp_SetBroadcast(s.handle, false));
    EXPECT_FALSE(platform::udp_IsBroadcast(s.handle));
    EXPECT_FALSE(platform::udp_IsBroadcast(platform::UDP_NO_HANDLE));
}

TEST(Udp, DottedAddressesAreStrictQuads)
{
    struct Case {
        const char* text;
        bool valid;
        uint32_t address;
    };
    // Four parts of one to three decimal digits, each at most 255: 001 reads as 1, while 0001 has
    // a digit too many.
    const Case cases[] = {
        {"127.0.0.1", true, kLoopback},
        {"255.255.255.255", true, 0xFFFFFFFFu},
        {"0.0.0.0", true, 0},
        {"10.1.2.300", false, 0},
        {"127.1", false, 0},
        {"1.2.3.4.", false, 0},
        {"1..3.4", false, 0},
        {"001.002.003.004", true, 0x01020304u},
        {"0001.2.3.4", false, 0},
        {"localhost", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        uint32_t address = 0;
        EXPECT_EQ(platform::udp_ParseDotted(c.text, &address), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(address, c.address) << c.text;
        }
    }
}

} // namespace
