// A track's recorded lap ("Track.tmd"): comma-separated text turned into
// channels sampled ten times a second, and the six forward gear ratios it
// implies, which class 0 cars take for their gearbox.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum : uint32_t {
    TM_LAP_DISTANCE = 0,
    TM_RPM = 1,
    TM_THROTTLE = 2,
    TM_LATERAL_ACCEL = 3,
    TM_SPEED = 4,
    TM_FRONT_BRAKE = 5,
    TM_BACK_BRAKE = 6,
    TM_GEAR_POS = 7,
    TM_STEER = 8,
    TM_INLINE_ACCEL = 9,
    TM_CHANNELS = 10,
    TM_MAX_FIELDS = 32,
    TM_MAX_SAMPLES = 36000, // an hour's lap
    TM_GEARS = 6,
};

// km/h and rpm to a gearbox ratio, for a final drive of 5.0 and wheels of 0.33 m.
inline constexpr float TM_SPEED_TO_RPM = 40.19064f;

// Channel names as the name line gives them, blanks written as '_'.
extern const char* const tm_ChannelNames[TM_CHANNELS];

// One memory block; the channel arrays hang under it and go with it.
struct TM_DATA {
    uint32_t channelMask; // bit n: channel n present
    uint32_t sampleCount; // lap time x 10
    uint32_t reserved0;
    float lapTime; // s
    uint32_t reserved1;
    float lapLength;              // m, the last lap-distance sample
    float* channels[TM_CHANNELS]; // sampleCount + 1 values, the last repeating the first
};

// The gear ratios of gears 1-6 from the track's telemetry.
extern float tm_GearTable[TM_GEARS];

// Rewrites the text in place while reading it; the record (free with
// mem_Free) or null with the reason reported.
TM_DATA* tm_Parse(char* text, uint32_t length);
uint32_t tm_CalcGearRatios(const TM_DATA* data, float* ratios);

// Writes a record as telemetry text that tm_Parse reads back.
std::string tm_Format(const TM_DATA* data);
