// Force feedback for a human player whose layout has it switched on and whose
// driving controls lie on a force-feedback wheel or joystick: a constant
// force that pushes the wheel with the car's steering load and kicks on
// collisions, a periodic effect made but left silent, and a condition effect
// that holds the wheel stiff. Made at race start, updated each frame from the
// car's values, stopped and freed at race end (the race logic walks its cars).
#pragma once
#include "platform_media/haptics.h"

#include <cstdint>

struct ControlLayout;

enum : uint32_t {
    FF_SLOTS = 3,
    FF_SLOT_CONSTANT = 0,
    FF_SLOT_PERIODIC = 1,
    FF_SLOT_CONDITION = 2,
    FF_KICK_DURATION_US = 150000,
};

struct ForceFeedbackSlot {
    uint32_t created;
    uint32_t wantedType; // platform::HAPTIC_*
    int32_t effect;      // the back end's effect id, -1 when none
    platform::HapticEffect description;
};

struct ForceFeedback {
    ForceFeedbackSlot slots[FF_SLOTS];
    uint32_t handle; // the bound control that lies on the force-feedback device
};

// What the physics hands over each frame.
struct ForceFeedbackInput {
    float collisionForce; // N, the largest impact of the latest collision
    float collisionSide;  // its sign picks the push direction
    float steeringLoad;   // sign and size drive the steady wheel force
    float speedKmh;
};

// The block for a layout whose actions 0-3 have a control on a force-feedback
// device, with its effects made; *block stays null when none does. False when the
// block cannot be had (reported).
bool ff_Create(const ControlLayout* layout, ForceFeedback** block);
// Stops and releases every created effect and frees the block.
void ff_Free(ForceFeedback* block);
bool ff_StopEffects(ForceFeedback* block);
// The per-frame update of a block whose constant force was made.
bool ff_UpdateCar(ForceFeedback* block, const ForceFeedbackInput& input);

// Switches the device's actuators on and its auto-centre off, full gain.
bool ff_DeviceInit(uint32_t handle);
// Auto-centre back on (a handle of 0xFFFFFFFF does nothing).
bool ff_AutoCenterOn(uint32_t handle);
// Makes each slot's effect from the types the device lists; 0 for a device
// without force feedback or when its effects cannot be listed.
bool ff_CreateEffects(uint32_t handle, ForceFeedbackSlot* slots, uint32_t count);
// Sends the slot's description and starts it unless it already plays.
bool ff_EffectSet(uint32_t handle, ForceFeedbackSlot* slot);
// Closes the force-feedback devices opened for the race.
void ff_CloseDevices();
