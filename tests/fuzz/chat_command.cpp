// A line typed into the in-race chat: run as a command when it is one, with
// its numbers parsed within bounds.
#include "multiplayer/game_messages.h"
#include "multiplayer/multi_loop.h"
#include "race/hud.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

uint32_t discard(const uint8_t*, uint32_t, uint32_t) { return 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    multi_Reset();
    multi_SetSendHook(discard);
    hud_Init();
    if (size > 0)
        multi_Messages().serverMaxRate = data[0];
    const std::string text(reinterpret_cast<const char*>(data), size);
    multi_ChatCommand(text.c_str());
    const MultiMessages& m = multi_Messages();
    if (m.predict < 1 || m.predict > 6 || !msg_RateAllowed(m.rate))
        __builtin_trap();
    multi_SetSendHook(nullptr);
    multi_Reset();
    return 0;
}
