// Keyframed motion paths in the LightWave motion text form ("LWMO"): a reader
// for any number of channels and one for nine-channel motions, evaluation at a
// time with looping and linear or tension/continuity/bias keys, the nearest
// key, projection of a point onto the path and the path's direction.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint32_t {
    LW_MOTION_LOOP = 1,
    LW_MOTION_KEY_HEAD = 5, // frame, linear, tension, continuity, bias
    LW_MOTION_VALUES = 9,   // channels kept in the record's last values
};

struct LW_MOTION {
    uint32_t line;     // the reader's line counter while reading, then 0
    float* keys;       // keyCount keys of LW_MOTION_KEY_HEAD + channelCount floats
    float currentTime; // frames, as last evaluated
    float startTime;   // the first key's frame
    float loopLength;  // last frame - first frame
    uint32_t flags;    // LW_MOTION_LOOP
    uint32_t keyCount;
    uint32_t channelCount;
    int32_t cachedKey;              // the last nearest key
    float speed;                    // given to the loader, 1 for 0
    uint32_t userValue;             // the loader's caller's value
    float values[LW_MOTION_VALUES]; // of the last evaluation
};

struct LW_SPLINEKEY {
    float position[3];
    float rotation[3];
    float scale[3];
    float frame;
    float linear;
    float tension;
    float continuity;
    float bias;
};

struct LW_SPLINE9 {
    uint32_t keyCount;
    LW_SPLINEKEY* keys;
};

// The record (one memory block with its keys) or null with the reason reported.
LW_MOTION* lw_MotionLoad(const char* name, uint32_t userValue, float speed);
LW_MOTION* lw_MotionParse(const char* text, size_t size, uint32_t userValue, float speed);
void lw_MotionFree(LW_MOTION*& motion);
// One line of the text reader: 1 to go on, 2 to stop with an error.
uint32_t lw_MotionParseLine(LW_MOTION* motion, int32_t tokenCount, char** tokens);

// Nine-channel motions (position, rotation, scale); 1 or 0.
uint32_t lw_SplineLoad(LW_SPLINE9* spline, const char* name);
bool lw_SplineParse(LW_SPLINE9* spline, const char* text, size_t size);
void lw_SplineFree(LW_SPLINE9* spline);

// Writes channelCount values for a time in frames.
void lw_MotionEvaluate(LW_MOTION* motion, float* out, float time);
void lw_HermiteBasis(float t, float* h1, float* h2, float* h3, float* h4);
// The last key whose frame is not above the time, or -1.
int32_t lw_MotionFindKey(const LW_MOTION* motion, float time);
// Forces straight interpolation everywhere; returns the previous setting.
uint32_t lw_MotionSetLinear(uint32_t on);
// The key nearest to a point (channels 0..2), climbing from a valid hint.
int32_t lw_MotionNearestKey(const LW_MOTION* motion, const float* point, int32_t* hint);
// Moves the point onto the path.
void lw_MotionProject(LW_MOTION* motion, float* point, float unused, int32_t* hint);
// The same with the last key left out.
void lw_MotionProjectOpen(LW_MOTION* motion, float* point, float unused, int32_t* hint);
// The unit direction of the path at a time.
void lw_MotionTangent(LW_MOTION* motion, float* out, float time);
