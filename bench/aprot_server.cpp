// The game server under a full house: 127 loopback clients at 20 Hz, each
// sending 41 bytes unreliably every 50 ms and 97 bytes reliably every second,
// while the server sends each client 18 messages of 40 bytes every 50 ms and
// returns the reliable ones. The server runs on its own thread, polling with
// a wait; the figure is that thread's CPU time over 10 s. Fails when a
// reliable message does not come back whole and in order.
#include "aprot_bench.h"
#include "bench_help.h"
#include "network/client.h"
#include "server/server.h"
#include "support/loopback_server.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kClients = SERVER_MAX_CLIENTS;
constexpr double kTick = 0.05;    // s
constexpr double kMeasure = 10.0; // s
constexpr double kSettle = 3.0;   // s for the last reliable messages to come back
// Only printed beside the result; a higher figure does not fail the bench.
constexpr double kTarget = 25.0;  // % of a core

struct ServerRun {
    std::unique_ptr<AprotServer> server = std::make_unique<AprotServer>();
    std::atomic<bool> stop{false};
    std::atomic<bool> measuring{false};
    // These three are plain doubles because the server thread alone writes them and main reads the
    // results after joining it, when the writes are complete and visible.
    double cpuAtStart = 0; // s of the thread's CPU
    double cpuUsed = 0;
    double wallUsed = 0;
};

void serve(ServerRun* run)
{
    AprotServer* server = run->server.get();
    uint8_t payload[40];
    std::memset(payload, 0x5A, sizeof payload);
    double nextTick = steadySeconds();
    double wallStart = 0;
    // The flag as this thread last saw it. Comparing it with the shared one finds the moments the
    // window opens and closes, and both CPU readings are taken here because the clock covers just
    // the calling thread.
    bool measuring = false;
    while (!run->stop.load()) {
        if (!measuring && run->measuring.load()) {
            measuring = true;
            run->cpuAtStart = threadCpuSeconds();
            wallStart = steadySeconds();
        } else if (measuring && !run->measuring.load()) {
            measuring = false;
            run->cpuUsed = threadCpuSeconds() - run->cpuAtStart;
            run->wallUsed = steadySeconds() - wallStart;
        }
        // Time left until the next send. The first poll may sleep that long, say 12 ms, and later
        // polls use 0. When the tick is overdue the value is negative and is raised to 0 below.
        double wait = nextTick - steadySeconds();
        for (;;) {
            uint32_t client = 0, length = 0, flags = 0;
            const uint8_t* message = nullptr;
            uint32_t result = server_Poll(server, &client, &message, &length, wait > 0 ? wait : 0, &flags);
            wait = 0;
            if (result == APROT_NOTHING)
                break;
            // Unreliable messages are taken off the queue and dropped; only reliable ones go back,
            // with the same bytes.
            if (result == APROT_OK && (flags & CHANNEL_RELIABLE))
                server_Send(server, client, message, length, CHANNEL_RELIABLE);
        }
        if (steadySeconds() >= nextTick) {
            // With all 127 clients connected a tick is 2,286 messages, or 45,720 a second. Client
            // numbers start at 1.
            for (uint32_t n = 1; n <= server->settings.maxClients; ++n)
                if (server_IsConnected(server, n))
                    for (int i = 0; i < 18; ++i)
                        server_Send(server, n, payload, sizeof payload, 0);
            server_Flush(server);
            // A fixed step rather than the current time plus kTick, so a late tick does not slow
            // the average rate; the next round then polls without waiting.
            nextTick += kTick;
        } else {
            // Sends the returned reliable messages on between ticks instead of holding them until
            // the next one.
            server_Flush(server);
        }
    }
}

struct Player {
    std::unique_ptr<AprotClient> client = std::make_unique<AprotClient>();
    uint32_t sentReliable = 0;
    // Also the number of the message expected next.
    uint32_t backReliable = 0; // returned whole and in order
    uint32_t wrong = 0;
    uint32_t unreliableIn = 0;
};

// A reliable message: its number, then bytes made from it.
void reliableMessage(uint32_t number, uint32_t player, uint8_t out[97])
{
    std::memcpy(out, &number, 4);
    // The byte wraps at 256 and depends on number, player and position, so a mixed-up or torn
    // message shows. For number 3, player 2 and position 4 it is 21 + 26 + 4 = 51.
    for (uint32_t i = 4; i < 97; ++i)
        out[i] = uint8_t(number * 7 + player * 13 + i);
}

} // namespace

constexpr char kUsage[] =
    "usage: bench_aprot_server\n"
    "The game server on loopback with a full house of 127 clients at 20 Hz: the server\n"
    "thread's CPU time over 10 s (target 25% of a core). No arguments.\n";

int main(int argc, char** argv)
{
    if (help_Answer(argc, argv, kUsage, {kHelpClockVariables, kHelpSettingsVariables, kHelpStartClockVariables}))
        return 0;
    ServerRun run;
    run.server->clock = &steadySeconds;
    ServerSettings settings = server_DefaultSettings();
    settings.maxClients = kClients;
    // Every player comes from 127.0.0.1.
    settings.perAddress = kClients;
    uint32_t started = startOnLoopback(run.server.get(), &settings);
    if (started != APROT_OK) {
        std::printf("aprot server: the server did not start (%u)\n", started);
        return 1;
    }
    std::thread thread(&serve, &run);

    std::vector<Player> players(kClients);
    for (uint32_t i = 0; i < kClients; ++i) {
        uint32_t result = joinLoopback(players[i].client.get(), settings.port);
        if (result != APROT_OK) {
            std::printf("aprot server: client %u did not connect (%u)\n", i + 1, result);
            // The thread has to be stopped and joined before main returns, here as at the end:
            // destroying a joinable std::thread ends the program.
            run.stop = true;
            thread.join();
            return 1;
        }
    }

    uint8_t unreliable[41];
    std::memset(unreliable, 0x33, sizeof unreliable);
    const double start = steadySeconds();
    // One second of full traffic before measuring, so the joins and the first ticks stay out of
    // the figure. Measuring covers about 1 s to 11 s, and the loop ends at 14 s.
    const double warmUp = 1.0;
    double nextTick = start;
    bool failed = false;
    run.measuring = false;
    bool measured = false;
    for (;;) {
        double now = steadySeconds();
        double elapsed = now - start;
        // Without measured the window would open again right after closing, since elapsed stays
        // past warmUp.
        if (!measured && elapsed >= warmUp && !run.measuring.load())
            run.measuring = true;
        if (run.measuring.load() && elapsed >= warmUp + kMeasure) {
            run.measuring = false;
            measured = true;
        }
        if (elapsed >= warmUp + kMeasure + kSettle)
            break;
        bool sending = elapsed < warmUp + kMeasure;
        if (now >= nextTick) {
            // Adding 0.05 repeatedly leaves rounding errors, so a quotient such as 2.9999 is
            // rounded to 3 rather than cut to 2. The number decides whose turn it is: player 5
            // sends a reliable message at ticks 15, 35 and 55, and each tick has 6 or 7 such
            // players.
            uint32_t tick = uint32_t((nextTick - start) / kTick + 0.5);
            for (uint32_t i = 0; i < kClients; ++i) {
                Player& p = players[i];
                if (sending) {
                    client_Send(p.client.get(), unreliable, sizeof unreliable, 0);
                    // One reliable message a second, the players spread over it.
                    if ((tick + i) % 20 == 0) {
                        uint8_t message[97];
                        // The count is the message's number. It rises only when the send is taken,
                        // so the numbers the server sees have no gaps.
                        reliableMessage(p.sentReliable, i, message);
                        if (client_Send(p.client.get(), message, sizeof message, CHANNEL_RELIABLE) == APROT_OK)
                            ++p.sentReliable;
                        else
                            failed = true;
                    }
                }
                client_Flush(p.client.get());
            }
            nextTick += kTick;
        }
        for (uint32_t i = 0; i < kClients; ++i) {
            Player& p = players[i];
            for (;;) {
                const uint8_t* message = nullptr;
                uint32_t length = 0, flags = 0;
                uint32_t result = client_Poll(p.client.get(), &message, &length, 0, &flags);
                if (result == APROT_NOTHING)
                    break;
                if (result != APROT_OK) {
                    std::printf("aprot server: client %u lost its connection (%u)\n", i + 1, result);
                    failed = true;
                    break;
                }
                if (!(flags & CHANNEL_RELIABLE)) {
                    ++p.unreliableIn;
                    continue;
                }
                uint8_t expected[97];
                // Only the next number in order matches. If 0, 1 and 3 come back, 3 counts as
                // wrong and the expected number stays at 2, so whatever follows a gap counts as
                // wrong too.
                reliableMessage(p.backReliable, i, expected);
                if (length == sizeof expected && std::memcmp(message, expected, length) == 0)
                    ++p.backReliable;
                else
                    ++p.wrong;
            }
            client_Flush(p.client.get());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The 3 s of settling also give the server thread time to see measuring fall and store its
    // figures before this ends its loop.
    run.stop = true;
    thread.join();

    uint32_t lost = 0, wrong = 0, sent = 0;
    uint64_t unreliableIn = 0;
    for (Player& p : players) {
        // Anything not returned in its place counts as lost, so a torn or misplaced message can
        // add to both lost and wrong.
        lost += p.sentReliable - p.backReliable;
        wrong += p.wrong;
        sent += p.sentReliable;
        unreliableIn += p.unreliableIn;
        client_Disconnect(p.client.get());
    }
    server_Stop(run.server.get());
    // Stays 0 when no window was closed, instead of dividing by zero. 2.5 s of CPU over 10 s gives
    // 25%.
    double percent = run.wallUsed > 0 ? 100.0 * run.cpuUsed / run.wallUsed : 0;
    std::printf("aprot server %u clients at 20 Hz: %.1f%% of a core (target <= %.0f%%)\n", kClients, percent, kTarget);
    std::printf("  reliable messages returned %u of %u, out of order or torn %u; server messages received %llu\n",
                sent - lost, sent, wrong, static_cast<unsigned long long>(unreliableIn));
    if (failed || lost || wrong) {
        std::printf("aprot server: FAILED, a reliable message was lost\n");
        return 1;
    }
    return 0;
}
