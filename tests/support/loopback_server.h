// A game server on a free loopback port, for the tests, fuzz targets and
// benches that need one running.
#pragma once
#include "server/server.h"

#include <cstdio>

// Starts the server on 127.0.0.1 at a port a probe socket was just given,
// trying again when someone took it in between: server_Start's result.
inline uint32_t startOnLoopback(AprotServer* server, ServerSettings* settings)
{
    std::snprintf(settings->localAddress, sizeof settings->localAddress, "127.0.0.1");
    uint32_t started = APROT_PORT_FAILED;
    for (int attempt = 0; attempt < 10 && started == APROT_PORT_FAILED; ++attempt) {
        SocketRecord probe;
        socket_OpenOnPort(&probe, "127.0.0.1", 0);
        settings->port = probe.local.port;
        socket_Close(&probe);
        started = server_Start(server, APROT_GAME_VERSION, settings);
    }
    return started;
}

// A UDP port nobody holds right now on 127.0.0.1 (a probe socket's, closed
// again), for a server started in another process.
inline uint16_t loopbackFreePort()
{
    SocketRecord probe;
    socket_OpenOnPort(&probe, "127.0.0.1", 0);
    const uint16_t port = probe.local.port;
    socket_Close(&probe);
    return port;
}
