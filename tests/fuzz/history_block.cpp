// A replay's block of the 19 car histories, as a replay file may hold it:
// read, played back for a few seconds of network cars, written again. A
// block that was read comes out the same when read again.
#include "multiplayer/playback.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const RaceSetupBlock saved = RaceSetup;
    multi_ClearHistories();
    if (multi_HistoriesRead(data, size)) {
        // Written and read again, the block comes back alike (the entries'
        // spare bytes written as 0).
        std::vector<uint8_t> again(PLAYBACK_BLOCK_SIZE), third(PLAYBACK_BLOCK_SIZE);
        multi_HistoriesWrite(again.data());
        if (!multi_HistoriesRead(again.data(), again.size()))
            std::abort();
        multi_HistoriesWrite(third.data());
        if (third != again)
            std::abort();
        RaceSetup.NumPlayers = PLAYBACK_CARS;
        for (PHY_CAR& car : RaceSetup.Cars) {
            car = PHY_CAR{};
            car.playerType = PHY_PLAYER_NETWORK;
        }
        const uint32_t start = size >= 12 ? uint32_t(data[8] | data[9] << 8) : 0;
        for (uint32_t t = 0; t < 3000; t += 7)
            multi_PlaybackStep(start + t, 1 + t % 6);
    }
    multi_ClearHistories();
    RaceSetup = saved;
    return 0;
}
