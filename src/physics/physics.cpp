#include "physics/physics.h"

namespace {

struct PhysicsState {
    PHY_RACE race;
    PHY_HOOKS hooks;
    float fadeLevel = 1.0f;
    uint32_t pitAutoDrive = 0;
    uint32_t frameParity = 0;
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
    s_state.pitAutoDrive = 0;
    s_state.frameParity = 0;
    return 1;
}

void phy_SetRace(const PHY_RACE& race) { s_state.race = race; }
const PHY_RACE& phy_GetRace() { return s_state.race; }
void phy_SetHooks(const PHY_HOOKS& hooks) { s_state.hooks = hooks; }
const PHY_HOOKS& phy_GetHooks() { return s_state.hooks; }
float phy_GetFadeLevel() { return s_state.fadeLevel; }
void phy_SetFadeLevel(float level) { s_state.fadeLevel = level; }
uint32_t phy_GetPitAutoDrive() { return s_state.pitAutoDrive; }
void phy_SetPitAutoDrive(uint32_t on) { s_state.pitAutoDrive = on; }
uint32_t phy_GetFrameParity() { return s_state.frameParity; }
void phy_SetFrameParity(uint32_t parity) { s_state.frameParity = parity; }
