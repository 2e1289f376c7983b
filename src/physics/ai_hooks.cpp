/*
 * Keeps one shared set of hooks, which each install replaces as a whole.
 */
#include "physics/ai_hooks.h"

namespace {

struct State {
    PHY_AI_HOOKS hooks;
};
State s_state;

} // namespace

void phy_SetAiHooks(const PHY_AI_HOOKS& hooks) { s_state.hooks = hooks; }

const PHY_AI_HOOKS& phy_GetAiHooks() { return s_state.hooks; }
