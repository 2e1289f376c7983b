#include "ai/motion_sample.h"

#include "foundation/error_reporter.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr uint32_t kWrapSteps = 64; // beyond this many laps a position is wrapped in one go

// Into 0..period; exactly the period stays.
float wrap(float x, float period)
{
    if (!std::isfinite(x))
        return 0.0f;
    if (!(period > 0.0f))
        return x; // no lap to wrap into
    // Far positions in one exact step (one on a lap boundary lands on 0, not
    // on the period as stepping would leave it).
    if (x > period * float(kWrapSteps) || x < -period * float(kWrapSteps))
        x = std::fmod(x, period);
    while (x > period)
        x -= period;
    while (x < 0.0f)
        x += period;
    return x;
}

// The segment [i, i + 1] holding x, searched from the cached index.
uint32_t findSegment(const float* d, uint32_t n, float x, uint32_t i)
{
    if (i >= n)
        i = 0;
    while (x > d[i]) {
        ++i;
        if (i >= n) {
            if (x > d[n - 2])
                break;
            i = 0;
        }
    }
    while (i > 0 && i < n && x < d[i])
        --i;
    return i > n - 2 ? n - 2 : i;
}

// Where position t falls among the lap's samples: the sample before it, the
// one after it and how far along between them.
struct Place {
    uint32_t i, next;
    float u;
};

Place placeOf(const float* d, uint32_t n, float t, float scale, float offset, float period, uint32_t index)
{
    const float x = wrap(t * scale + offset, period);
    Place p{0, 0, 0.0f};
    if (n >= 2) {
        p.i = findSegment(d, n, x, index);
        p.next = p.i + 1;
        const float span = d[p.next] - d[p.i];
        // Two samples at one distance leave nothing to blend: the first counts.
        float u = span != 0.0f ? (x - d[p.i]) / span : 0.0f;
        p.u = u > 0.0f ? (u < 1.0f ? u : 1.0f) : 0.0f;
    }
    return p;
}

float blend(const float* c, const Place& p) { return c[p.i] + (c[p.next] - c[p.i]) * p.u; }
float speedUnits(float v) { return v * 0.2777778f; }

} // namespace

AI_MOTION_SET ai_MotionSet(const TM_DATA* data, float scale)
{
    AI_MOTION_SET set{};
    if (!data)
        return set;
    set.channelMask = data->channelMask;
    set.sampleCount = data->sampleCount;
    set.scale = scale;
    set.period = data->lapLength;
    for (uint32_t k = 0; k < TM_CHANNELS; ++k)
        set.channels[k] = data->channels[k];
    return set;
}

uint32_t ai_MotionSample(const AI_MOTION_SET& set, AI_MOTION_SAMPLE* sample, float t, uint32_t wanted)
{
    if (!sample) {
        LOG_NULL_ARG();
        return 0;
    }
    const float* d = set.channels[TM_LAP_DISTANCE];
    const uint32_t n = set.sampleCount;
    if (!d || n == 0)
        return 0;
    const Place p = placeOf(d, n, t, set.scale, set.offset, set.period, sample->index);
    const uint32_t i = p.i;
    sample->index = i;
    uint32_t served = 0;
    for (uint32_t k = 0; k < TM_CHANNELS; ++k) {
        const float* c = set.channels[k];
        if (!((wanted & set.channelMask) & (1u << k)) || !c)
            continue;
        served |= 1u << k;
        const float v = blend(c, p);
        PhyWord& out = sample->value[k];
        switch (k) {
        case TM_THROTTLE: out.f = v * 0.2f; break;
        case TM_SPEED: out.f = speedUnits(v); break;
        case TM_FRONT_BRAKE:
        case TM_BACK_BRAKE: out.f = v * 0.002f < 1.0f ? v * 0.002f : 1.0f; break;
        case TM_GEAR_POS: {
            const float g = c[i];
            out.i = g > -1000.0f && g < 1000.0f ? int32_t(g) : 0;
            break;
        }
        case TM_STEER: out.f = -(v * 0.017452778f); break;
        default: out.f = v; break;
        }
    }
    return served;
}

bool ai_MotionSpeed(const TM_DATA* lap, float scale, float t, uint32_t* index, float* speed)
{
    const float* d = lap ? lap->channels[TM_LAP_DISTANCE] : nullptr;
    const float* c = lap ? lap->channels[TM_SPEED] : nullptr;
    const uint32_t n = lap ? lap->sampleCount : 0;
    if (!d || n == 0 || !c || !(lap->channelMask & (1u << TM_SPEED)))
        return false;
    // As ai_MotionSample on ai_MotionSet's set: offset 0, period the lap length.
    const Place p = placeOf(d, n, t, scale, 0.0f, lap->lapLength, *index);
    *index = p.i;
    *speed = speedUnits(blend(c, p));
    return true;
}
