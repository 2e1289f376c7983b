// What the loopback tests' protocol bots send and how they come in: the
// game messages of a client built by hand, and a connect with the server
// stepped meanwhile on the test's clock.
#pragma once
#include "server/director.h"

#include "network/client.h"
#include "multiplayer/game_messages.h"
#include "physics/car_state.h"
#include "scene/world_collision_sample.h"
#include "support/fake_clock.h"
#include "support/loopback_server.h"
#include "foundation/timers.h"

#include <cstring>
#include <string>
#include <vector>

// A join at ten states a second.
inline std::vector<uint8_t> bot_Join(const std::string& name, uint32_t track, uint32_t laps, uint32_t car = 0,
                                     uint32_t options = 0)
{
    std::vector<uint8_t> m(MSG_JOIN_SIZE, 0);
    m[0] = MSG_JOIN;
    m[1] = uint8_t(options);
    m[3] = 10; // states a second
    m[4] = uint8_t(track);
    m[5] = uint8_t(laps);
    m[6] = uint8_t(car);
    std::memcpy(m.data() + 17, name.c_str(), name.size());
    return m;
}

inline void bot_Send(AprotClient* client, const std::vector<uint8_t>& m, uint32_t flags = CHANNEL_RELIABLE)
{
    client_Send(client, m.data(), uint32_t(m.size()), flags);
}

inline void bot_StatusCode(AprotClient* client, uint8_t code)
{
    std::vector<uint8_t> m(MSG_STATUS_CODE_SIZE, 0);
    m[0] = MSG_STATUS_CODE;
    m[1] = code;
    bot_Send(client, m);
}

// A car state at (x, y, z), by default on flat ground and upright (else
// turned by the unit quaternion `orientation`, its scalar first).
inline std::vector<uint8_t> bot_CarStateMessage(uint32_t grid, uint32_t time, float x, float z, float y = 0.3f,
                                                const float* orientation = nullptr)
{
    PHY_NETSTATE s{};
    s.position[0] = x;
    s.position[1] = y;
    s.position[2] = z;
    s.orientation[0] = 1.0f;
    if (orientation)
        for (int i = 0; i < 4; ++i)
            s.orientation[i] = orientation[i];
    uint8_t packed[PHY_STATE_FULL_SIZE];
    phy_CarStatePack(packed, sizeof packed, s, 0);
    std::vector<uint8_t> m(MSG_CAR_STATE_SIZE);
    msg_BuildCarState(m.data(), MSG_CAR_STATE_SIZE, grid, time, packed, sizeof packed);
    return m;
}

// The same sent unreliably, as the game sends its states.
inline void bot_CarState(AprotClient* client, uint32_t grid, uint32_t time, float x, float z)
{
    bot_Send(client, bot_CarStateMessage(grid, time, x, z), 0);
}

// A director on a real server end on loopback with four places, every
// track the sample oval: what the loopback tests race their bots on.
struct BotRace {
    WCOL_MAP* map = nullptr;
    AprotServer server{};
    Director director{};

    // Starts both with the rules given (their track map and user are the
    // race's own), the clock begun again: false when it could not.
    bool open(DirectorSettings rules)
    {
        timer_Restart();
        const std::vector<uint8_t> oval = wcol_SampleOval();
        map = wcol_MapInit(oval.data(), uint32_t(oval.size()));
        ServerSettings s = server_DefaultSettings();
        s.maxClients = 4;
        if (!map || startOnLoopback(&server, &s) != APROT_OK)
            return false;
        rules.maxPlayers = 4;
        rules.user = this;
        rules.trackMap = [](uint32_t, void* user) -> const WCOL_MAP* { return static_cast<BotRace*>(user)->map; };
        return director_Start(&director, &server, rules);
    }
    void close()
    {
        director_Stop(&director);
        server_Stop(&server);
        if (map)
            wcol_MapFree(map);
        map = nullptr;
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(server.settings.port); }
};

// Connects to the server, stepping its director on the clock (50 ms a
// try, 100 tries at most): APROT_OK once in, else why not.
inline uint32_t bot_Connect(Director* director, AprotClient* client, const std::string& address, FakeClock& clock,
                            double (*now)())
{
    uint32_t result = client_ConnectStart(client, address.c_str(), "", 10.0);
    for (int i = 0; i < 100 && result == APROT_OK; ++i) {
        director_Step(director, now());
        const uint32_t step = client_ConnectStep(client);
        if (step != APROT_NOTHING)
            return step;
        clock.advanceSeconds(0.05);
    }
    return result;
}
