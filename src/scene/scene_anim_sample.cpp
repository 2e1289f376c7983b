/*
 * Describes two objects and one light in a SceneDesc and returns the bytes that scene_Write makes
 * from it.
 */
#include "scene/scene_anim_sample.h"

#include "scene/scene_anim.h"

const char SCENE_SAMPLE_FILE[] = "Data\\Scenes\\001.ZQS";

std::vector<uint8_t> scene_SampleScene()
{
    SceneDesc d;
    d.length = 4.0f; // the closed motion's four segments, one a second
    SceneObjectDesc carrier;
    carrier.number = 1;
    // Without SPLINE_FLAG_TIME the knot index serves as the time, so the corners fall at 0, 1, 2
    // and 3.
    carrier.motion.flags = SPLINE_FLAG_CLOSED | SPLINE_FLAG_WRAP;
    const float corners[4][2] = {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}};
    for (int i = 0; i < 4; ++i) {
        SceneKeyDesc k;
        k.channels[0] = corners[i][0];
        k.channels[2] = corners[i][1];
        k.channels[3] = 90.0f * float(i); // heading, degrees
        carrier.motion.keys.push_back(k);
    }
    SceneObjectDesc rider;
    rider.number = 2;
    // An index into d.objects, so the carrier must stay ahead of the rider in that list.
    rider.parent = 0;
    SceneKeyDesc above;
    above.channels[1] = 1.5f;
    rider.motion.keys.push_back(above);
    SceneLightDesc light;
    light.value = 1.0f;
    light.number = 1;
    SceneKeyDesc high;
    high.channels[1] = 20.0f;
    high.channels[4] = -45.0f;
    light.motion.keys.push_back(high);
    d.objects = {carrier, rider};
    d.lights = {light};
    return scene_Write(d);
}
