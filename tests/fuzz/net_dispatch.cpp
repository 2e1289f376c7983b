// Any server message in each phase of the client: the first byte picks the
// phase (between races, in a race, replaying a race), then a run of records,
// a u16 length and that many bytes, each one message the client dispatches.
// A race is set up first so the per-car receivers have cars to change.
#include "multiplayer/game_messages.h"
#include "multiplayer/multi_loop.h"
#include "multiplayer/playback.h"
#include "race/hud.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

uint32_t discard(const uint8_t*, uint32_t, uint32_t) { return 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TrackEntry tracks[3] = {};
    if (size < 1)
        return 0;
    const RaceSetupBlock saved = RaceSetup;
    RaceSetup.Tracks = tracks;
    RaceSetup.TrackCount = 3;
    RaceSetup.CarData = nullptr;
    RaceSetup.State = STATE_NETWORK;
    multi_Reset();
    multi_SetSendHook(discard);
    race_End();
    hud_Init();
    std::vector<uint8_t> setup = {5, 0xFF, 0xFF, 1, 40, 4, 3, 1};
    for (uint32_t i = 0; i < 4; ++i) {
        setup.insert(setup.end(), 21, uint8_t('a' + i));
        setup.insert(setup.end(), {uint8_t(i), 0, 0});
    }
    multi_ReceiveRaceSetup(setup.data(), uint32_t(setup.size()));
    const uint32_t phase = data[0] % 3;
    size_t at = 1;
    uint32_t time = 0;
    while (size - at >= 2) {
        size_t length = size_t(data[at] | data[at + 1] << 8);
        at += 2;
        if (length > size - at)
            length = size - at;
        const std::vector<uint8_t> message(data + at, data + at + length);
        at += length;
        if (phase == 0) {
            if (multi_DispatchBetween(message.data(), uint32_t(message.size())) == 2)
                race_End();
        } else {
            multi_DispatchInRace(message.data(), uint32_t(message.size()), phase == 2);
            time += 100;
            RaceSetup.RaceTime = time * 10;
            multi_PlaybackStep(time, 2);
        }
    }
    multi_RunDeferred();
    multi_SetSendHook(nullptr);
    multi_Reset();
    race_End();
    RaceSetup = saved;
    return 0;
}
