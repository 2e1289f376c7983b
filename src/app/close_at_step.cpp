/*
 * Closes the program once its race has made a step named by an environment variable. Install
 * parses the text into one shared record, each poll holds that record against the race's phase,
 * replay bit and step count, and remove clears it. Polls before a successful install do nothing.
 */
#include "app/close_at_step.h"

#include "foundation/error_reporter.h"
#include "platform_media/window.h"
#include "race/race_loop.h"
#include "race/race_setup.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

const char kCloseAtStepVariable[] = "VRAX2_CLOSE_AT_STEP";

struct CloseAtStep {
    bool set = false;
    bool asked = false;
    CloseStep at;
};

CloseAtStep g_closeAtStep;

} // namespace

bool closeat_Parse(const std::string& text, CloseStep* step)
{
    std::istringstream fields(text);
    std::string kind, phase, rest;
    long long number = -1;
    // The fourth read has to fail: "L r 12" passes, while "L r 12 x" is refused for its extra
    // word.
    if (!(fields >> kind >> phase >> number) || fields >> rest)
        return false;
    if ((kind != "L" && kind != "R") || (phase != "c" && phase != "r") || number < 0 || number > 0x7FFFFFFF)
        return false;
    step->replay = kind == "R";
    step->race = phase == "r";
    step->step = uint32_t(number);
    return true;
}

bool closeat_Install()
{
    g_closeAtStep = CloseAtStep{};
    const char* text = std::getenv(kCloseAtStepVariable);
    if (!text || !text[0])
        return true;
    if (!closeat_Parse(text, &g_closeAtStep.at)) {
        LOG_ERROR("Close at a step (VRAX2_CLOSE_AT_STEP): no step (L|R c|r N)", text);
        std::fprintf(stderr, "vrax2: VRAX2_CLOSE_AT_STEP '%s' names no step (L|R c|r N)\n", text);
        return false;
    }
    g_closeAtStep.set = true;
    return true;
}

void closeat_Poll()
{
    if (!g_closeAtStep.set || g_closeAtStep.asked)
        return;
    // A race polls at the start of each step, and the count has moved past
    // a step once its hash line is written.
    const CloseStep& at = g_closeAtStep.at;
    const uint32_t phase = at.race ? GAME_PHASE_RACE : GAME_PHASE_COUNTDOWN;
    const bool replay = (race_Setup().State & STATE_REPLAY) != 0;
    // With step 4160 named, a count of 4160 still returns here and 4161 is the first to go on.
    if (game_RunPhase() != phase || replay != at.replay || race_Setup().StepCount <= at.step)
        return;
    // Later polls return early on this, so the close is asked once.
    g_closeAtStep.asked = true;
    platform::window_AskClose();
}

void closeat_Remove() { g_closeAtStep = CloseAtStep{}; }
