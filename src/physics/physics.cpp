#include "physics/physics.h"

namespace {

struct PhysicsState {
    PHY_RACE race;
    PHY_HOOKS hooks;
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
    return 1;
}

void phy_SetRace(const PHY_RACE& race) { s_state.race = race; }
const PHY_RACE& phy_GetRace() { return s_state.race; }
void phy_SetHooks(const PHY_HOOKS& hooks) { s_state.hooks = hooks; }
const PHY_HOOKS& phy_GetHooks() { return s_state.hooks; }
