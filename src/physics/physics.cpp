/*
 * Keeps one file-local state block behind plain getters and setters. Setting a race or hooks
 * copies the whole structure in, while their getters return references into the block, so a
 * reference held across a later set, init or exit shows the new contents.
 */
#include "physics/physics.h"

namespace {

struct PhysicsState {
    PHY_RACE race;
    PHY_HOOKS hooks;
    float fadeLevel = 1.0f;
    uint32_t pitAutoDrive = 0;
    uint32_t frameParity = 0;
};
PhysicsState s_physics;

} // namespace

void phy_ModuleInit()
{
    s_physics = PhysicsState{};
}

// The hooks stay: they belong to the program, not to a race.
void phy_ModuleExit()
{
    // Reset field by field, because assigning a fresh PhysicsState as init does would clear the
    // hooks too.
    s_physics.race = PHY_RACE{};
    s_physics.fadeLevel = 1.0f;
    s_physics.pitAutoDrive = 0;
    s_physics.frameParity = 0;
}

void phy_SetRace(const PHY_RACE& race) { s_physics.race = race; }
const PHY_RACE& phy_GetRace() { return s_physics.race; }
void phy_SetHooks(const PHY_HOOKS& hooks) { s_physics.hooks = hooks; }
const PHY_HOOKS& phy_GetHooks() { return s_physics.hooks; }
float phy_GetFadeLevel() { return s_physics.fadeLevel; }
void phy_SetFadeLevel(float level) { s_physics.fadeLevel = level; }
uint32_t phy_GetPitAutoDrive() { return s_physics.pitAutoDrive; }
void phy_SetPitAutoDrive(uint32_t on) { s_physics.pitAutoDrive = on; }
uint32_t phy_GetFrameParity() { return s_physics.frameParity; }
void phy_SetFrameParity(uint32_t parity) { s_physics.frameParity = parity; }
