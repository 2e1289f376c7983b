// The race's frame clock: frames of any length measured in ticks of 1/10000 s,
// from which the race loop runs its fixed steps of 0.00625 s (62.5 ticks).
// A frame longer than 0.625 s is dropped, not caught up.
#pragma once
#include <cstdint>

enum : uint32_t {
    GAME_TICKS_PER_SECOND = 10000,
    GAME_MAX_FRAME_TICKS = 6250, // 0.625 s: a longer frame is dropped
    GAME_STEPS_PER_SECOND = 160,
};

constexpr double GAME_STEP_SECONDS = 0.00625;

// The clock read as ticks; 1.
uint32_t game_ClockTicks(uint32_t* ticks);
// One frame's length: 1 with seconds and ticks, 0 when the clock cannot be
// read. With a fixed frame time the clock moves on here, once a game frame.
uint32_t game_FrameTimeGet(double* seconds, uint32_t* ticks);
// Starts the frame clock from now: the next frame measures from this read.
void game_FrameClockReset();
// a x b / c with a 64-bit intermediate, truncated (0 for c = 0).
uint32_t game_MulDiv(uint32_t a, uint32_t b, uint32_t c);
// Steps due for a step clock of ticks: ticks x 16 / 1000.
inline uint32_t game_StepsFor(uint32_t ticks) { return game_MulDiv(ticks, 16, 1000); }

// 0: real time; positive s: every frame lasts 1/s; negative s: time runs -s
// times as fast.
void game_SetTimeScale(float scale);
float game_GetTimeScale();
// The game speed factor, 1.0 between races.
void game_SetSpeedFactor(double factor);
double game_GetSpeedFactor();
