// The game server under hostile traffic on loopback: three players echo a
// message every 50 ms while, one kind after another, a flood arrives for
// 3 s, or 6 s where the server's 5 s limits are at stake (at most kFloodCap
// datagrams each): status queries from 250
// addresses, random bytes, broken packets, senders that connect and never
// acknowledge, one address on 1,000 ports, malformed packets from a
// connected client and forged pongs. For each kind it prints the server
// thread's CPU share, the bytes the flooding sockets got back per byte they
// sent while unacknowledged, the players' echo rate and the log the server
// wrote. Fails when a player loses its connection or the server log grows
// past 10 KB in one kind.
#include "aprot_bench.h"
#include "bench_help.h"
#include "foundation/error_reporter.h"
#include "network/client.h"
#include "server/server.h"
#include "support/loopback_server.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kTick = 0.05;        // s between a player's messages
constexpr double kFloodSeconds = 3.0; // each kind
constexpr uint32_t kFloodCap = 60000; // datagrams of one kind at most
// The main loop sleeps at least 2 ms after each burst, so 3 s hold at most about 1,500 bursts, or
// 36,000 datagrams. kFloodCap takes 2,500 full bursts, at least 5 s, so only a 6 s kind can reach
// it.
constexpr uint32_t kBurst = 24;       // datagrams sent at a time, about every 2 ms
constexpr uint32_t kPlayers = 3;
// Compared with the growth during one row, the quiet baseline included. Exactly 10,240 bytes still
// pass.
constexpr size_t kLogLimit = 10 * 1024;

// The server's log, counted on its own thread.
std::atomic<size_t> g_logBytes{0};
std::atomic<uint32_t> g_logLines{0};

// Counts a line as its text plus one byte, so 99 characters add 100, and prints nothing. The
// counters are atomic because main reads the byte count while the server thread is still adding to
// it.
uint32_t countLog(const char* line)
{
    g_logBytes += std::strlen(line) + 1;
    ++g_logLines;
    return 1;
}

// Shared by main and the server thread. Main touches the server itself only before the thread
// starts and after it is joined; in between it sets stop and reads cpu. The object has to outlive
// the thread, which holds a plain pointer to it.
struct ServerRun {
    std::unique_ptr<AprotServer> server = std::make_unique<AprotServer>();
    std::atomic<bool> stop{false};
    // A running total, published once a round, so a reader can be one round behind. Main takes the
    // difference of two readings for each kind.
    std::atomic<double> cpu{0}; // s of the server thread's CPU so far
};

// Polls with a short wait and returns every message to its sender.
void serve(ServerRun* run)
{
    AprotServer* server = run->server.get();
    while (!run->stop.load()) {
        // Only the first poll of a round may wait, up to 5 ms, which keeps an idle server from
        // spinning. The following polls use 0 and empty the queue until APROT_NOTHING. The stop
        // flag is looked at between rounds, not inside this loop.
        double wait = 0.005;
        for (;;) {
            uint32_t client = 0, length = 0, flags = 0;
            const uint8_t* message = nullptr;
            uint32_t result = server_Poll(server, &client, &message, &length, wait, &flags);
            wait = 0;
            if (result == APROT_NOTHING)
                break;
            // Results other than APROT_OK and APROT_NOTHING carry nothing to echo; they are passed
            // over and the draining goes on.
            if (result == APROT_OK)
                server_Send(server, client, message, length, flags);
        }
        server_Flush(server);
        // Has to be read here: the clock behind threadCpuSeconds measures the thread that calls
        // it, so main could not take this figure itself.
        run->cpu = threadCpuSeconds();
    }
}

// A bare socket on a loopback address that floods the server.
struct Raw {
    explicit Raw(const std::string& from) { socket_OpenOnPort(&socket, from.c_str(), 0); }
    ~Raw() { socket_Close(&socket); }
    // The destructor closes the socket, so a copy would close the same one twice. The lists in
    // main therefore hold unique_ptr.
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;
    void send(uint16_t to, const void* data, uint32_t length)
    {
        socket.peer = SocketAddress{SOCKET_FAMILY_INET, to, 0x7F000001};
        if (socket_Send(&socket, data, length))
            sent += length;
    }
    void send(uint16_t to, const AprotTransport& message)
    {
        uint8_t datagram[APROT_DATAGRAM_SIZE];
        send(to, datagram, aprot_WriteTransport(&message, datagram, sizeof datagram));
    }
    // Takes everything waiting; each datagram goes to the handler.
    void drain(const std::function<void(const uint8_t*, uint32_t)>& handle = nullptr)
    {
        for (;;) {
            uint8_t buffer[APROT_RECEIVE_BUFFER_SIZE];
            // Goes in as APROT_DATAGRAM_SIZE and comes back as the size of the datagram, so it is
            // set again on each pass. Declared outside the loop, it would carry a short datagram's
            // size into the next call.
            uint32_t length = APROT_DATAGRAM_SIZE;
            if (!socket_ReceiveFrom(&socket, buffer, &length))
                return;
            received += length;
            if (handle)
                handle(buffer, length);
        }
    }
    SocketRecord socket;
    uint64_t sent = 0;
    uint64_t received = 0;
    // 0 means no slot. The floods use that to decide whether to send a connect.
    uint32_t slot = 0;      // when it was accepted
    bool joined = false;    // acknowledged its accept
    // Bytes exchanged while joined was false, the basis of the bytes/byte column. Main zeroes them
    // after each kind, whereas received runs on for the whole program.
    uint64_t sentUnverified = 0, receivedUnverified = 0;
};

// Builds a message under a slot's sender byte, or under the connect sender when slot is 0. The
// version is filled in for every type; the remaining fields stay zero for the caller to set, such
// as a ping's clock.
AprotTransport transport(uint32_t slot, uint32_t type)
{
    AprotTransport m{};
    m.sender = slot ? aprot_SenderByte(slot) : uint8_t(APROT_CONNECT_SENDER);
    m.type = uint8_t(type);
    m.version = aprot_VersionWord(APROT_GAME_VERSION);
    return m;
}

struct Player {
    std::unique_ptr<AprotClient> client = std::make_unique<AprotClient>();
    uint32_t echoes = 0;
    // Stays set once a poll fails, and is looked at only after the last kind, so a lost player
    // does not cut the run short.
    bool lost = false;
};

// One kind of flood: sends a burst (the datagrams it sent), and handles what
// comes back.
struct Flood {
    const char* name;
    double seconds;
    // Called about every 2 ms. What it returns counts against kFloodCap and fills the datagrams
    // column, so it may be less than count, or 0 while the sender is still connecting.
    std::function<uint32_t(uint16_t to, uint32_t count)> burst;
    // Called about every 10 ms and once more after the last burst. It takes the port because it
    // may have to answer, with an acknowledgement or a pong.
    std::function<void(uint16_t to)> drain;
    std::function<void()> report; // a note of its own after the figures
};

} // namespace

constexpr char kUsage[] =
    "usage: bench_aprot_flood\n"
    "The game server on loopback under floods of each hostile kind while three players echo\n"
    "messages: the server thread's CPU share, the bytes sent back per byte, the players' echo\n"
    "rate and the log written, per kind. No arguments.\n";

int main(int argc, char** argv)
{
    if (help_Answer(argc, argv, kUsage, {kHelpClockVariables, kHelpSettingsVariables, kHelpStartClockVariables}))
        return 0;
    log_SetOutput(&countLog);
    ServerRun run;
    run.server->clock = &steadySeconds;
    ServerSettings settings = server_DefaultSettings();
    settings.maxClients = SERVER_MAX_CLIENTS;
    settings.callbacks.basic = [](char* b, uint32_t n, void*) { std::snprintf(b, n, "\\gamename\\brimwold"); };
    // Appends one entry per connected client, whole or not at all, and keeps b terminated. It
    // needs n to be at least 1, since b[0] is written first and stays the whole answer when nobody
    // is connected.
    settings.callbacks.players = [](char* b, uint32_t n, void* user) {
        auto* server = static_cast<AprotServer*>(user);
        uint32_t used = 0;
        b[0] = '\0';
        for (uint32_t c = 1; c <= server->settings.maxClients && used < n; ++c) {
            if (!server_IsConnected(server, c))
                continue;
            int w = std::snprintf(b + used, n - used, "\\player_%u\\Client %u\\ping_%u\\%u", c, c, c,
                                  server_ClientPing(server, c));
            // snprintf returns the length it needed, without the terminator. With 20 bytes left,
            // an entry of 20 or more characters was cut, so the string is ended again at the last
            // whole entry. Going on would let used pass n and n - used wrap round.
            if (w < 0 || uint32_t(w) >= n - used) {
                b[used] = '\0';
                break;
            }
            used += uint32_t(w);
        }
    };
    settings.callbacks.user = run.server.get();
    uint32_t started = startOnLoopback(run.server.get(), &settings);
    if (started != APROT_OK) {
        std::printf("aprot flood: the server did not start (%u)\n", started);
        return 1;
    }
    // Read after startOnLoopback, which gets the settings by address, so a port set there is the
    // one the floods aim at.
    const uint16_t to = uint16_t(settings.port);
    std::thread thread(&serve, &run);

    std::vector<Player> players(kPlayers);
    for (uint32_t i = 0; i < kPlayers; ++i) {
        uint32_t result = joinLoopback(players[i].client.get(), settings.port);
        if (result != APROT_OK) {
            std::printf("aprot flood: player %u did not connect (%u)\n", i + 1, result);
            // Each return from here on has to stop and join the thread first. Destroying a
            // std::thread that is still joinable ends the program, and serve would be left using
            // run after main's frame is gone.
            run.stop = true;
            thread.join();
            return 1;
        }
    }

    // A fixed seed, so the same sequence of draws is used in each run. How many are taken still
    // depends on how many bursts fit into the time.
    std::mt19937 random(20240607);
    auto bytesOf = [&](uint32_t n) {
        std::vector<uint8_t> b(n);
        for (uint8_t& x : b)
            x = uint8_t(random());
        return b;
    };

    // The sockets of every kind, made before the clock starts.
    std::vector<std::unique_ptr<Raw>> askers;
    for (int a = 1; a <= 250; ++a)
        askers.push_back(std::make_unique<Raw>("127.0.1." + std::to_string(a)));
    Raw noise("127.0.0.2");
    std::vector<std::unique_ptr<Raw>> pending;
    for (int p = 0; p < 100; ++p)
        pending.push_back(std::make_unique<Raw>("127.0.0.3"));
    std::vector<std::unique_ptr<Raw>> hoarders;
    for (int p = 0; p < 1000; ++p)
        hoarders.push_back(std::make_unique<Raw>("127.0.0.4"));
    // The client that sends junk, the one that forges pongs and the one that asks for players each
    // have an address of their own, so slots counted per address for one kind do not use up
    // another's share.
    Raw junker("127.0.0.5");
    Raw forger("127.0.0.6");
    Raw forgerAsker("127.0.0.7");

    // Reads a raw socket's datagrams: an accept gives it its slot (and is
    // acknowledged when it should), a ping is answered, a disconnect noted.
    uint32_t junkerReason = 0;
    auto handshake = [&](Raw& r, uint16_t port, bool acknowledge) {
        r.drain([&](const uint8_t* d, uint32_t n) {
            AprotTransport m{};
            // A datagram that does not parse as a transport message is dropped here, before the
            // unverified count.
            if (!aprot_ReadTransport(d, n, &m))
                return;
            // Counted before the accept below is handled, so the accept that completes a handshake
            // still falls on the unverified side.
            if (!r.joined)
                r.receivedUnverified += n;
            if (m.type == APROT_ACCEPT && !r.joined) {
                r.slot = m.slot;
                if (acknowledge) {
                    // The acknowledgement goes out under the slot just given, and joined turns
                    // true only afterwards. Without acknowledge the slot is still noted but joined
                    // stays false, so further traffic keeps counting as unverified.
                    r.send(port, transport(r.slot, APROT_ACCEPT_ACK));
                    r.joined = true;
                }
            } else if (m.type == APROT_PING && r.joined) {
                AprotTransport pong = transport(r.slot, APROT_PONG);
                // The pong returns the ping's own clock value unchanged, as an honest client
                // would. The forged pongs further down are the ones that alter it.
                pong.clock = m.clock;
                r.send(port, pong);
            } else if (m.type == APROT_DISCONNECT) {
                if (&r == &junker)
                    junkerReason = m.reason;
                // Clearing the slot as well lets the forger's burst connect again after a
                // disconnect.
                r.joined = false;
                r.slot = 0;
            }
        });
    };
    auto sendUnverified = [](Raw& r, uint16_t port, const void* d, uint32_t n) {
        r.send(port, d, n);
        // joined is tested at the moment of sending, so one socket's bytes count up to its
        // acknowledgement and not after it. The attempt is counted even when the socket did not
        // take the datagram.
        if (!r.joined)
            r.sentUnverified += n;
    };
    auto sendUnverifiedMessage = [&](Raw& r, uint16_t port, const AprotTransport& m) {
        uint8_t datagram[APROT_DATAGRAM_SIZE];
        sendUnverified(r, port, datagram, aprot_WriteTransport(&m, datagram, sizeof datagram));
    };

    // Cursors that run on from burst to burst, so each burst starts where the last one stopped.
    // With 24 datagrams a burst, the 250 askers each get a turn in about 10 bursts. The lambdas
    // hold them by reference.
    size_t nextAsker = 0, nextPending = 0, nextHoarder = 0;
    const std::string status = "\\status\\";
    const std::string playersQuery = "\\players\\";
    // The kinds run in this order against one running server, so a later kind meets what an
    // earlier one left behind. The lambdas refer to main's locals and are valid only inside main.
    std::vector<Flood> floods = {
        {"status queries from 250 addresses", kFloodSeconds,
         [&](uint16_t port, uint32_t n) {
             for (uint32_t i = 0; i < n; ++i) {
                 Raw& r = *askers[nextAsker++ % askers.size()];
                 sendUnverified(r, port, status.data(), uint32_t(status.size()));
             }
             return n;
         },
         [&](uint16_t) {
             for (auto& r : askers)
                 r->drain([&](const uint8_t*, uint32_t n) { r->receivedUnverified += n; });
         },
         nullptr},
        {"random bytes, 1 to 1400 of them", kFloodSeconds,
         [&](uint16_t port, uint32_t n) {
             for (uint32_t i = 0; i < n; ++i) {
                 // The remainder runs from 0 to APROT_DATAGRAM_SIZE - 1, so the size is at least
                 // 1. Empty datagrams belong to the next kind.
                 auto b = bytesOf(1 + random() % APROT_DATAGRAM_SIZE);
                 sendUnverified(noise, port, b.data(), uint32_t(b.size()));
             }
             return n;
         },
         [&](uint16_t) { noise.drain([&](const uint8_t*, uint32_t n) { noise.receivedUnverified += n; }); },
         nullptr},
        {"truncated, oversized, garbage-bodied and empty datagrams", kFloodSeconds,
         [&](uint16_t port, uint32_t n) {
             for (uint32_t i = 0; i < n; ++i) {
                 std::vector<uint8_t> b;
                 // i starts at 0 in each burst, so a full burst of 24 holds five of each of the
                 // first four shapes and four empty datagrams.
                 switch (i % 5) {
                 // The first byte comes out between 0x81 and 0xFF: the high bit is set and the low
                 // seven bits are not all zero. These two bytes are the whole datagram.
                 case 0: b = {uint8_t(0x80 | (1 + random() % 127)), uint8_t(random() % 16)}; break; // truncated
                 case 1: b = bytesOf(APROT_DATAGRAM_SIZE); b[0] |= 0x80; break;                      // oversized body
                 case 2: {                                                                             // garbage body
                     b = bytesOf(40);
                     b[0] = uint8_t(0x80 | (1 + random() % 127));
                     b[1] = uint8_t(uint32_t(APROT_DATA) | (random() % 2 ? uint32_t(APROT_COMPRESSED) : 0u));
                     break;
                 }
                 case 3: b = bytesOf(25); b[0] = APROT_CONNECT_SENDER; b[1] = APROT_CONNECT; break; // bad version
                 default: break;                                                                      // empty
                 }
                 sendUnverified(noise, port, b.data(), uint32_t(b.size()));
             }
             return n;
         },
         [&](uint16_t) { noise.drain([&](const uint8_t*, uint32_t n) { noise.receivedUnverified += n; }); },
         nullptr},
        {"senders that connect, ping as their slot and never acknowledge", 6.0,
         [&](uint16_t port, uint32_t n) {
             for (uint32_t i = 0; i < n; ++i) {
                 Raw& r = *pending[nextPending++ % pending.size()];
                 // nextPending has already moved on, so this holds just for the first round: each
                 // of the 100 sockets asks to connect once. The fifth burst sends the last 4
                 // connects and then 20 pings.
                 if (r.slot == 0 && nextPending <= pending.size()) {
                     sendUnverifiedMessage(r, port, transport(0, APROT_CONNECT));
                     continue;
                 }
                 // A socket without a slot of its own pings as slot 1, which it was not given.
                 AprotTransport ping = transport(r.slot ? r.slot : 1, APROT_PING);
                 ping.clock = float(steadySeconds());
                 sendUnverifiedMessage(r, port, ping);
             }
             return n;
         },
         [&](uint16_t port) {
             for (auto& r : pending)
                 handshake(*r, port, false);
         },
         nullptr},
        {"one address on 1,000 ports, acknowledging and answering pings", kFloodSeconds,
         [&](uint16_t port, uint32_t n) {
             // Each port connects once. The 42nd burst finds 16 of the 1,000 left and returns 16;
             // later ones return 0. The acknowledgements and pongs sent while draining are not in
             // the figure.
             uint32_t i = 0;
             for (; i < n && nextHoarder < hoarders.size(); ++i)
                 sendUnverifiedMessage(*hoarders[nextHoarder++], port, transport(0, APROT_CONNECT));
             return i;
         },
         [&](uint16_t port) {
             for (auto& r : hoarders)
                 handshake(*r, port, true);
         },
         [&] {
             uint32_t held = 0;
             for (auto& r : hoarders)
                 held += r->joined;
             std::printf("    slots the 1,000 ports hold: %u (limit %u)\n", held, settings.perAddress);
         }},
        {"4-byte malformed packets from a connected client", 6.0,
         [&](uint16_t port, uint32_t n) -> uint32_t {
             // One connect per call until an accept has been read, none of them counted as flood
             // datagrams. Once a nonzero reason has been noted the client does not come back, so
             // the rest of the 6 s stays quiet.
             if (!junker.joined) {
                 if (junker.slot == 0 && junkerReason == 0)
                     junker.send(port, transport(0, APROT_CONNECT));
                 return 0;
             }
             const uint8_t junk[] = {aprot_SenderByte(junker.slot), uint8_t(uint32_t(APROT_DATA) | APROT_COMPRESSED), 0, 7};
             for (uint32_t i = 0; i < n; ++i)
                 junker.send(port, junk, sizeof junk);
             return n;
         },
         [&](uint16_t port) {
             // Joins quietly: it answers no pings, so the junk is all it sends.
             bool was = junker.joined;
             junker.drain([&](const uint8_t* d, uint32_t n) {
                 AprotTransport m{};
                 if (!aprot_ReadTransport(d, n, &m))
                     return;
                 if (m.type == APROT_ACCEPT && !was && junkerReason == 0) {
                     junker.slot = m.slot;
                     junker.send(port, transport(junker.slot, APROT_ACCEPT_ACK));
                     junker.joined = true;
                 } else if (m.type == APROT_DISCONNECT) {
                     junkerReason = m.reason;
                     junker.joined = false;
                 }
             });
         },
         [&] {
             std::printf("    the client was %s\n",
                         junkerReason ? ("dropped with reason " + std::to_string(junkerReason)).c_str()
                                      : "not dropped");
         }},
        {"forged pongs from a connected client, and its players asked for", kFloodSeconds,
         [&](uint16_t port, uint32_t n) -> uint32_t {
             if (!forger.joined) {
                 if (forger.slot == 0)
                     forger.send(port, transport(0, APROT_CONNECT));
                 return 0;
             }
             for (uint32_t i = 0; i < n; ++i) {
                 AprotTransport pong = transport(forger.slot, APROT_PONG);
                 // Alternates between huge negative and huge positive clocks. Both are finite: the
                 // largest float is about 3.4e38.
                 pong.clock = i % 2 ? -1e30f : 3e38f;
                 forger.send(port, pong);
             }
             // One query a burst, from an address that does not take part in the connection, so a
             // full burst returns 25. Its answers are only added up in received, for the report.
             forgerAsker.send(port, playersQuery.data(), uint32_t(playersQuery.size()));
             return n + 1;
         },
         [&](uint16_t port) {
             handshake(forger, port, true);
             forgerAsker.drain();
         },
         [&] {
             std::printf("    players answers: %llu bytes\n", static_cast<unsigned long long>(forgerAsker.received));
         }},
    };

    auto tickPlayers = [&](double now, double* nextTick) {
        // Sends at most one message per call and moves nextTick by a fixed step, so the average
        // rate holds. After a 200 ms stall the next few calls, about 2 ms apart, catch up on the
        // missed messages.
        if (now >= *nextTick) {
            for (Player& p : players) {
                client_Send(p.client.get(), "tick", 4, 0);
                client_Flush(p.client.get());
            }
            *nextTick += kTick;
        }
        for (Player& p : players) {
            for (;;) {
                const uint8_t* message = nullptr;
                uint32_t length = 0;
                uint32_t result = client_Poll(p.client.get(), &message, &length, 0);
                if (result == APROT_NOTHING)
                    break;
                if (result != APROT_OK) {
                    p.lost = true;
                    break;
                }
                ++p.echoes;
            }
            client_Flush(p.client.get());
        }
    };

    std::printf("aprot flood: %u players echoing every %.0f ms; each kind 3 or 6 s, at most %u datagrams\n",
                kPlayers, kTick * 1000, kFloodCap);
    std::printf("  %-62s %7s %9s %10s %9s %7s\n", "kind", "CPU %", "datagrams", "bytes/byte", "echoes/s", "log B");
    bool failed = false;
    // The first row is the quiet baseline.
    std::vector<Flood*> order{nullptr};
    // These are pointers into floods, so that vector must not grow or shrink from here on.
    for (Flood& f : floods)
        order.push_back(&f);
    for (Flood* flood : order) {
        for (Player& p : players)
            p.echoes = 0;
        size_t logAtStart = g_logBytes.load();
        double start = steadySeconds();
        double cpuAtStart = run.cpu.load();
        double nextTick = start;
        double nextDrain = start;
        uint32_t sent = 0;
        for (;;) {
            double now = steadySeconds();
            if (now - start >= (flood ? flood->seconds : kFloodSeconds))
                break;
            tickPlayers(now, &nextTick);
            if (flood && sent < kFloodCap) {
                // The last burst is cut to what the cap leaves. The test above also protects the
                // subtraction: a burst may return one more than it was asked for, and kFloodCap -
                // sent would wrap if sent were already larger.
                sent += flood->burst(to, kBurst < kFloodCap - sent ? kBurst : kFloodCap - sent);
            }
            if (flood && now >= nextDrain) {
                flood->drain(to);
                // About every fifth pass, since one drain can mean at least a receive call on each
                // of 1,000 sockets.
                nextDrain = now + 0.01;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Takes in the answers that came after the last drain, so that the sums and the kind's
        // report include them.
        if (flood)
            flood->drain(to);
        double wall = steadySeconds() - start;
        double cpu = run.cpu.load() - cpuAtStart;
        uint32_t echoes = 0;
        for (Player& p : players)
            echoes += p.echoes;
        uint64_t in = 0, out = 0;
        auto add = [&](const Raw& r) {
            in += r.sentUnverified;
            out += r.receivedUnverified;
        };
        for (auto& r : askers)
            add(*r);
        add(noise);
        for (auto& r : pending)
            add(*r);
        for (auto& r : hoarders)
            add(*r);
        // Zeroed for every list, not just the one in use. Otherwise the next row would count this
        // kind's bytes again, which for noise, shared by two kinds, would mix their ratios.
        for (auto* list : {&askers, &pending, &hoarders})
            for (auto& r : *list)
                r->sentUnverified = r->receivedUnverified = 0;
        noise.sentUnverified = noise.receivedUnverified = 0;
        size_t logged = g_logBytes.load() - logAtStart;
        // The dash stays when no unverified bytes were sent: in the baseline, and for the two
        // connected clients, whose sockets are not in the sum.
        char ratio[16] = "-";
        if (in)
            std::snprintf(ratio, sizeof ratio, "%.3f", double(out) / double(in));
        // The echo rate is per player, near 20 a second when each message comes back, as one is
        // sent every 0.05 s. A server thread that used 0.3 s of CPU in 3 s shows as 10.0.
        std::printf("  %-62s %7.1f %9u %10s %9.1f %7zu\n", flood ? flood->name : "no flood (baseline)",
                    100.0 * cpu / wall, sent, ratio, double(echoes) / kPlayers / wall, logged);
        if (flood && flood->report)
            flood->report();
        std::fflush(stdout);
        if (logged > kLogLimit)
            failed = true;
    }
    // The thread is joined before the clients disconnect and before server_Stop, so the server is
    // not used from two threads at once.
    run.stop = true;
    thread.join();
    for (Player& p : players) {
        failed |= p.lost;
        client_Disconnect(p.client.get());
    }
    server_Stop(run.server.get());
    if (failed) {
        std::printf("aprot flood: FAILED, a player lost its connection or the log grew past %zu bytes\n", kLogLimit);
        return 1;
    }
    return 0;
}
