#include "race/race_loop.h"

#include "race/camera.h"

namespace {

struct LoopState {
    float fadeTarget = 1.0f;
    float fadeLevel = 1.0f;
    uint32_t finishCountdown = 0;
};

LoopState g;

} // namespace

void game_SetFadeTarget(float target) { g.fadeTarget = target; }

float game_FadeTarget() { return g.fadeTarget; }

float game_FadeLevel() { return g.fadeLevel; }

void game_FadeReset()
{
    g.fadeTarget = 1.0f;
    g.fadeLevel = 1.0f;
}

float game_FadeStep(double seconds)
{
    const float b = seconds > 0.0 ? float(seconds) : 0.001f;
    const float step = 4.0f * b;
    float level = g.fadeLevel;
    const float target = g.fadeTarget;
    float next = level < target ? (target - level < step ? target : level + step)
                                : (level - target < step ? target : level - step);
    // A step too small to change the level still moves it.
    if (next == level && level != target)
        next = level < target ? level + 0.0001f : level - 0.0001f;
    g.fadeLevel = next < 0.0f ? 0.0f : next > 1.0f ? 1.0f : next;
    const float camera = cam_GetFade();
    return g.fadeLevel < camera ? g.fadeLevel : camera;
}

uint32_t race_FinishCountdown() { return g.finishCountdown; }
