#include "physics/physics.h"

namespace {

struct PhysicsState {
    PHY_RACE race;
    PHY_HOOKS hooks;
    float fadeLevel = 1.0f;
};
PhysicsState s_state;

} // namespace

uint32_t phy_ModuleInit()
{
    s_state = PhysicsState{};
    return 1;
}

// The hooks stay: they belong to the program, not to a race.
uint32_t phy_ModuleExit()
{
    s_state.race = PHY_RACE{};
    s_state.fadeLevel = 1.0f;
    return 1;
}

void phy_SetRace(const PHY_RACE& race) { s_state.race = race; }
const PHY_RACE& phy_GetRace() { return s_state.race; }
void phy_SetHooks(const PHY_HOOKS& hooks) { s_state.hooks = hooks; }
const PHY_HOOKS& phy_GetHooks() { return s_state.hooks; }
float phy_GetFadeLevel() { return s_state.fadeLevel; }
void phy_SetFadeLevel(float level) { s_state.fadeLevel = level; }
