// Reading the recorded lap at a lap position: the computer drivers' wanted
// channels, blended between the two samples around the position and turned
// into the units the drivers use.
#pragma once
#include "physics/car.h"
#include "physics/telemetry.h"

#include <cstdint>

// The recorded lap as the sampling sees it.
struct AI_MOTION_SET {
    uint32_t channelMask; // bit k: channel k present
    uint32_t sampleCount; // samples per channel (the arrays may hold one more)
    float offset;         // added to the scaled position
    float scale;          // lap-distance units per unit of the position asked for
    float period;         // the lap length: positions wrap into 0..period
    const float* channels[TM_CHANNELS];
};

// The caller's sample: the ten channels in order (Gear_Pos as an integer in
// .i, the others in .f) and the index the next search starts from.
struct AI_MOTION_SAMPLE {
    PhyWord value[TM_CHANNELS];
    uint32_t index;
};

// A parsed lap with its distance scale; offset 0, period the lap length.
AI_MOTION_SET ai_MotionSet(const TM_DATA* data, float scale);
// The channels of `wanted` that the lap has, at position t; the mask of those
// written. Speed in m/s, throttle x 0.2, brakes x 0.002 (at most 1), steering
// in radians with its sign reversed.
uint32_t ai_MotionSample(const AI_MOTION_SET& set, AI_MOTION_SAMPLE* sample, float t, uint32_t wanted);
// ai_MotionSample of the speed channel alone on ai_MotionSet(lap, scale), for
// the drivers every step: the speed in m/s at position t, the search started
// from *index and the sample found left there; false, with nothing written,
// where the lap has no speed.
bool ai_MotionSpeed(const TM_DATA* lap, float scale, float t, uint32_t* index, float* speed);
