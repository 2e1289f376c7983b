// What the plain back end's tests look at: its chains and its engine loop.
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
