// What the plain back end's tests look at (its chains and its engine loop),
// and what the 3-D back ends share of it.
#pragma once
#include "sound/sounder_ds.h"

// The first record of a sample id's chain, or null.
DsSampleRecord* ds_Chain(uint32_t id);
// The record bound to an instance, or null.
DsSampleRecord* ds_BoundRecord(const SoundInstance* sound);
// The engine loop's record of one side (0 left, 1 right).
DsSampleRecord* ds_EngineLoop(uint32_t side);
// The gain that every positional sound gets while the engine loop plays.
float ds_DuckFactor();

// The back ends built on this one share its chains, records and engine loop.
DsSampleRecord** ds_ChainSlot(uint32_t id);
// A zeroed record (reported when out of memory).
DsSampleRecord* ds_NewRecord(float minDistance, float maxDistance, bool positional);
// Reports a null instance or a sample id out of range.
bool ds_ValidId(const SoundInstance* sound);
// The same, and reports a count of no copies.
bool ds_ValidCreate(const SoundInstance* sound, uint8_t copies);
// Clears the back end's state and opens the output; with the engine loops
// loads them. 0 with "DirectSoundCreate failed." reported.
int32_t ds_StartDevice(uint32_t rate, const platform::SoundOpenOptions& options, bool engineLoops);
// The engine loop's part of a frame.
void ds_UpdateEngineLoop(const float* listener, float dt, float engineLevel, int32_t engineSpeed,
                         const float* enginePosition);
// The listener's velocity since the last frame (units/s; zero after a jump
// of more than 200 units/s on an axis); the listener is remembered.
void ds_ListenerVelocity(const float* listener, float dt, float velocity[3]);
// Whether a velocity (units/s) is a jump, not motion: a camera cut, a car
// placed on its slot. Such a velocity is sent as 0, or the device would
// bend the pitch to nothing (or to its highest) for the whole frame.
bool ds_IsJump(const float velocity[3]);
