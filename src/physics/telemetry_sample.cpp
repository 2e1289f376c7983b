#include "physics/telemetry_sample.h"

#include <algorithm>
#include <cmath>
#include <vector>

const float tm_SampleRatios[TM_GEARS] = {3.2f, 2.3f, 1.7f, 1.3f, 1.05f, 0.88f};

namespace {

// The sample oval (its collision map and racing line): two straights of
// 120 m joined by half circles of 40 m, measured from the start of the first
// straight; the start line lies an eighth of the lap along it (the track
// table's start sector, 5 of the map's 40).
constexpr float kTelemetrySamplePi = 3.14159265f;
constexpr float kRadius = 40.0f, kStraight = 120.0f;
constexpr float kArc = kTelemetrySamplePi * kRadius;
constexpr float kLap = 2.0f * kStraight + 2.0f * kArc;
constexpr float kStartLine = kLap / 8.0f;

// How the lap was driven (km/h, m/s^2): round the bends at a lateral pull of
// about 5 m/s^2, out of them on the throttle, braking hard enough for the
// bend ahead. The sample car does all of it with grip to spare.
constexpr float kBendKmh = 50.0f, kTopKmh = 90.0f;
constexpr float kAccelerate = 2.5f, kBrake = 4.0f;

float squareRoot(float v) { return v > 0.0f ? std::sqrt(v) : 0.0f; }

// Speed (km/h) at a distance s (m) along the oval from the first straight's start.
float speedAt(float s)
{
    while (s >= kLap)
        s -= kLap;
    while (s < 0.0f)
        s += kLap;
    // Each straight starts where a bend ends.
    const float along = s < kStraight ? s : s - kStraight - kArc;
    if (along < 0.0f || along >= kStraight)
        return kBendKmh;
    const float bend = kBendKmh / 3.6f;
    const float out = squareRoot(bend * bend + 2.0f * kAccelerate * along);
    const float in = squareRoot(bend * bend + 2.0f * kBrake * (kStraight - along));
    return std::min(std::min(out, in) * 3.6f, kTopKmh);
}

} // namespace

std::string tm_SampleText()
{
    // Ten samples a second from the start line, each at the speed of where
    // the car then is, until the lap closes; the last sample is the line again.
    std::vector<float> distance, rpm, throttle, speed, gear;
    float travelled = 0.0f;
    for (;;) {
        const float at = std::min(travelled, kLap);
        const float v = at < kLap ? speedAt(kStartLine + at) : speedAt(kStartLine);
        // The gearbox steps up every 6 km/h above the bends' speed.
        const int32_t g = std::clamp(int32_t((v - kBendKmh) / 6.0f), 0, int32_t(TM_GEARS) - 1);
        const float ahead = speedAt(kStartLine + at + 5.0f);
        distance.push_back(at);
        speed.push_back(v);
        gear.push_back(float(g + 1));
        rpm.push_back(v * TM_SPEED_TO_RPM * tm_SampleRatios[g]);
        throttle.push_back(ahead >= v ? 100.0f : 20.0f);
        if (at >= kLap)
            break;
        travelled += v / 3.6f * 0.1f;
    }
    TM_DATA data{};
    data.sampleCount = uint32_t(distance.size());
    // A lap of N samples lasts N tenths (the reader takes its sample count
    // from the lap time, rounding down: a hundredth more keeps the last one).
    data.lapTime = (float(distance.size()) + 0.01f) * 0.1f;
    data.channels[TM_LAP_DISTANCE] = distance.data();
    data.channels[TM_RPM] = rpm.data();
    data.channels[TM_THROTTLE] = throttle.data();
    data.channels[TM_SPEED] = speed.data();
    data.channels[TM_GEAR_POS] = gear.data();
    return tm_Format(&data);
}
