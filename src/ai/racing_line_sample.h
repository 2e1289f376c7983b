// The racing-line motion texts: the writer every test and the sample-data
// builder use, and the sample oval's two lines.
#pragma once
#include <cstdint>
#include <string>

// A LightWave motion text of nine channels (position, then rotation 0 and
// scale 1) that ai_MotionRead reads back: keys of {x, y, z, frame}.
std::string ai_MotionWrite(const float* keys, uint32_t keyCount);

enum : uint32_t {
    AI_SAMPLE_KEYS = 100, // keys of each sample line before the closing key
};

// "Track.mot": the oval's centre line (its collision map's path), one lap of
// 240 + 80 pi m from the start of the straight at x = +40, the last key
// repeating the first.
std::string ai_SampleMainMotion();
// "Trackpit.mot": the same loop, but along the start straight it runs down
// the pit lane (scene/sample_oval.h), 10 m further out at x = 50, through the
// pit lane's zones, leaving the track in the last bend and rejoining it
// before the first.
std::string ai_SamplePitMotion();
