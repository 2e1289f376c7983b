// What the game-server benches share: their clocks and the players' join.
#pragma once
#include "network/client.h"

#include <chrono>
#include <ctime>
#include <string>

inline double steadySeconds()
{
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    return duration<double>(steady_clock::now() - start).count();
}

inline double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Readies a client on the steady clock and connects it to the server on the
// loopback port: client_Connect's result.
inline uint32_t joinLoopback(AprotClient* client, uint32_t port)
{
    client->clock = &steadySeconds;
    client_Init(client, APROT_GAME_VERSION, CHANNEL_CLIENT_WINDOW);
    const std::string address = "127.0.0.1:" + std::to_string(port);
    return client_Connect(client, address.c_str(), "", 10.0);
}
