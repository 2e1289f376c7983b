// The client's game layer without a network: the race set-up with small
// tables, every message the layer sends kept by a recorder, and the layer's
// state back to its start around each test.
#pragma once
#include "multiplayer/game_messages.h"
#include "multiplayer/multi_loop.h"
#include "multiplayer/playback.h"
#include "race/hud.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace net_test {

using Bytes = std::vector<uint8_t>;

struct Sent {
    Bytes data;
    uint32_t flags;
};

inline std::vector<Sent>& sent()
{
    static std::vector<Sent> list;
    return list;
}

inline uint32_t record(const uint8_t* data, uint32_t length, uint32_t flags)
{
    sent().push_back({Bytes(data, data + length), flags});
    return 0;
}

inline std::string newestChat()
{
    const char* line = hud_State().ChatHistory[0];
    return line ? line : "";
}

// A race set-up message: own grid, server's maximum rate, players (name, car).
inline Bytes raceSetup(uint32_t own, uint32_t maxRate, uint32_t players, uint32_t laps = 3, uint32_t track = 1,
                       uint8_t optionsA = 0, uint8_t optionsB = 0)
{
    Bytes m = {5, optionsA, optionsB, uint8_t(own), uint8_t(maxRate), uint8_t(players), uint8_t(laps), uint8_t(track)};
    for (uint32_t i = 0; i < players; ++i) {
        uint8_t entry[24] = {};
        std::snprintf(reinterpret_cast<char*>(entry), 21, "Player%u", i);
        entry[21] = uint8_t(i % 3);
        entry[23] = 1;
        m.insert(m.end(), entry, entry + 24);
    }
    return m;
}

// A race status: bits, then per car a lap byte and a crossing time.
inline Bytes raceStatus(uint8_t bits, const std::vector<std::pair<uint8_t, uint32_t>>& cars)
{
    Bytes m(97, 0);
    m[0] = 13;
    m[1] = bits;
    for (size_t i = 0; i < cars.size() && i < 19; ++i) {
        m[2 + i] = cars[i].first;
        const uint32_t t = cars[i].second;
        for (uint32_t k = 0; k < 4; ++k)
            m[21 + i * 4 + k] = uint8_t(t >> (8 * k));
    }
    return m;
}

class NetGameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = RaceSetup;
        RaceSetup.Tracks = tracks;
        RaceSetup.TrackCount = 3;
        RaceSetup.CarData = nullptr;
        RaceSetup.CarDataCount = 0;
        RaceSetup.State = STATE_NETWORK;
        RaceSetup.NetRaceWord = 0;
        multi_Reset();
        race_End(); // an empty car list
        hud_Init();
        sent().clear();
        multi_SetSendHook(record);
    }
    void TearDown() override
    {
        multi_SetSendHook(nullptr);
        multi_Reset();
        race_End();
        RaceSetup = saved;
    }
    // A race of n players set up with this machine at own.
    void setUpRace(uint32_t own, uint32_t players, uint32_t laps = 3)
    {
        const Bytes m = raceSetup(own, 160, players, laps);
        ASSERT_TRUE(multi_ReceiveRaceSetup(m.data(), uint32_t(m.size())));
    }
    RaceSetupBlock saved;
    TrackEntry tracks[3] = {};
};

} // namespace net_test
