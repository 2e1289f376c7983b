#include "frontend/show_sample.h"

#include "effects/podium.h"
#include "frontend/podium_loop.h"
#include "physics/trackside_objects_sample.h"
#include "scene/image_writer.h"
#include "scene/scene_anim.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

const uint8_t kSilver[4] = {170, 175, 185, 255};
const uint8_t kDarkGrey[4] = {60, 62, 70, 255};
const uint8_t kGold[4] = {225, 180, 40, 255};
const uint8_t kShowSampleWhite[4] = {230, 230, 230, 255};
const uint8_t kBronze[4] = {170, 105, 50, 255};
const uint8_t kGreen[4] = {20, 110, 40, 255};

// The bounding sphere round the origin, which the models stand on.
ObjectImage finished(ObjectImage o)
{
    float r2 = 0;
    for (const GE_VECTOR& v : o.vertices)
        r2 = std::max(r2, v.x * v.x + v.y * v.y + v.z * v.z);
    o.sphereRadius = std::sqrt(r2);
    return o;
}

// A flat disc of 3 m radius, its top at y = 0, with a dark rim.
ObjectImage turntable()
{
    ObjectImage o;
    constexpr uint32_t kSides = 24;
    constexpr float kRadius = 3.0f, kDepth = 0.15f, kPi = 3.14159265f;
    for (uint32_t i = 0; i < kSides; ++i) {
        const float a = 2.0f * kPi * float(i) / float(kSides);
        o.vertices.push_back({kRadius * std::cos(a), 0.0f, kRadius * std::sin(a)});
        o.normals.push_back({0, 1, 0});
    }
    for (uint32_t i = 0; i < kSides; ++i) {
        const float a = 2.0f * kPi * float(i) / float(kSides);
        o.vertices.push_back({kRadius * std::cos(a), -kDepth, kRadius * std::sin(a)});
        o.normals.push_back({std::cos(a), 0, std::sin(a)});
    }
    for (uint32_t i = 1; i + 1 < kSides; ++i)
        ge_ImageAddTriangle(o, 0, i, i + 1, {0, 1, 0}, i % 2 ? kSilver : kShowSampleWhite);
    for (uint32_t i = 0; i < kSides; ++i) {
        const uint32_t j = (i + 1) % kSides;
        const float a = 2.0f * kPi * (float(i) + 0.5f) / float(kSides);
        const GE_VECTOR out{std::cos(a), 0, std::sin(a)};
        ge_ImageAddTriangle(o, i, j, kSides + j, out, kDarkGrey);
        ge_ImageAddTriangle(o, i, kSides + j, kSides + i, out, kDarkGrey);
    }
    return finished(o);
}

// Three steps along x, the winner's in the middle with its top at y = 0,
// the second's on the left as the camera looks on from +z.
ObjectImage podium()
{
    ObjectImage o;
    ge_ImageAddBox(o, {-1.6f, -1.2f, -2.6f}, {1.6f, 0.0f, 2.6f}, kGold);
    ge_ImageAddBox(o, {1.6f, -1.2f, -2.6f}, {4.8f, -0.5f, 2.6f}, kShowSampleWhite);
    ge_ImageAddBox(o, {-4.8f, -1.2f, -2.6f}, {-1.6f, -0.7f, 2.6f}, kBronze);
    return finished(o);
}

// A bottle along its z axis, the way its spray leaves it: body and neck.
ObjectImage bottle()
{
    ObjectImage o;
    ge_ImageAddBox(o, {-0.06f, -0.06f, -0.3f}, {0.06f, 0.06f, 0.0f}, kGreen);
    ge_ImageAddBox(o, {-0.025f, -0.025f, 0.0f}, {0.025f, 0.025f, 0.1f}, kGold);
    return finished(o);
}

SceneKeyDesc key(float time, float x, float y, float z, float heading, float pitch)
{
    SceneKeyDesc k;
    k.time = time;
    k.channels[0] = x;
    k.channels[1] = y;
    k.channels[2] = z;
    k.channels[3] = heading;
    k.channels[4] = pitch;
    return k;
}

} // namespace

std::vector<uint8_t> fe_SampleMenuScene()
{
    SceneDesc d;
    d.length = FE_SAMPLE_TURNTABLE_SECONDS;
    SceneObjectDesc table;
    table.number = FE_SAMPLE_TURNTABLE_OBJECT;
    table.motion.flags = SPLINE_FLAG_TIME | SPLINE_FLAG_LINEAR;
    for (int i = 0; i <= 4; ++i)
        table.motion.keys.push_back(key(FE_SAMPLE_TURNTABLE_SECONDS * float(i) / 4.0f, 0, 0.15f, 0, 90.0f * float(i), 0));
    d.objects = {table};
    return scene_Write(d);
}

std::vector<uint8_t> fe_SamplePodiumScene()
{
    SceneDesc d;
    d.length = FE_PODIUM_SECONDS;
    SceneObjectDesc steps;
    steps.number = FE_SAMPLE_PODIUM_OBJECT;
    steps.motion.keys.push_back(key(0, 0, 1.2f, 0, 0, 0));
    d.objects = {steps};
    // The bottles stand at the car's flanks, raised and tipped over it,
    // swinging a little as the sprays run.
    for (float side : {-1.0f, 1.0f}) {
        SceneObjectDesc b;
        b.number = GFX_CHAMPAGNE_OBJECT;
        b.motion.flags = SPLINE_FLAG_TIME;
        for (int i = 0; i <= 3; ++i) {
            const float swing = i % 2 ? 15.0f : -15.0f;
            b.motion.keys.push_back(
                key(FE_PODIUM_SECONDS * float(i) / 3.0f, 2.2f * side, 2.6f, 0.8f, -90.0f * side + swing, -40.0f));
        }
        d.objects.push_back(b);
    }
    return scene_Write(d);
}

std::vector<SamplePackage> fe_SampleShowPackages()
{
    auto path = [](uint32_t number) { return "Data/Objects/" + std::to_string(number) + ".PDO"; };
    return {
        {path(FE_SAMPLE_TURNTABLE_OBJECT), extraobj_ModelPackage(turntable())},
        {path(FE_SAMPLE_PODIUM_OBJECT), extraobj_ModelPackage(podium())},
        {path(GFX_CHAMPAGNE_OBJECT), extraobj_ModelPackage(bottle())},
    };
}
