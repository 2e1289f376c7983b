// Sampling the recorded lap at a lap distance: the channels in the mask
// (TM_* bits) go into the sample record in the drivers' units (speed in
// m/s), looked up from the index the record kept of its last call.
// Returns the channels served: the mask and the channels the lap has.
#pragma once
#include "physics/car.h"
#include "physics/telemetry.h"

#include <cstdint>

uint32_t ai_MotionSample(const TM_DATA* data, PHY_TELEMETRY_SAMPLE* sample, float distance, uint32_t mask);
