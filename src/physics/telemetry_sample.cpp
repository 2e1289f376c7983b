#include "physics/telemetry_sample.h"

#include "foundation/sim_math.h"

#include <vector>

const float tm_SampleRatios[TM_GEARS] = {3.2f, 2.3f, 1.7f, 1.3f, 1.05f, 0.88f};

std::string tm_SampleText()
{
    constexpr uint32_t kSamples = 250; // 25.0 s
    std::vector<float> distance(kSamples + 1), rpm(kSamples + 1), throttle(kSamples + 1), speed(kSamples + 1),
        gear(kSamples + 1);
    float travelled = 0.0f;
    for (uint32_t i = 0; i < kSamples; ++i) {
        // Slow in the bends, fast on the straights: 30.75 to 110.75 km/h, so
        // every gear of the box is used.
        const float phase = 2.0f * 3.14159265f * float(i) / float(kSamples);
        const float v = 70.75f - 40.0f * sim_Cos(phase);
        uint32_t g = uint32_t((v - 30.0f) / 14.0f);
        if (g > TM_GEARS - 1)
            g = TM_GEARS - 1;
        distance[i] = travelled;
        speed[i] = v;
        gear[i] = float(g + 1);
        rpm[i] = v * TM_SPEED_TO_RPM * tm_SampleRatios[g];
        throttle[i] = sim_Sin(phase) > 0.0f ? 100.0f : 20.0f;
        travelled += v / 3.6f * 0.1f;
    }
    TM_DATA data{};
    data.sampleCount = kSamples;
    data.lapTime = 25.0f;
    data.channels[TM_LAP_DISTANCE] = distance.data();
    data.channels[TM_RPM] = rpm.data();
    data.channels[TM_THROTTLE] = throttle.data();
    data.channels[TM_SPEED] = speed.data();
    data.channels[TM_GEAR_POS] = gear.data();
    return tm_Format(&data);
}
