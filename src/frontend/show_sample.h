// The sample scenes of the menus' 3D showings that mkdata writes: the main
// menu's turntable and the podium of a season's end, with their models.
#pragma once
#include "scene_draw/package_index_sample.h"

#include <cstdint>
#include <vector>

enum : uint32_t {
    FE_SAMPLE_TURNTABLE_OBJECT = 900, // "Data\Objects\900.PDO": the disc the car stands on
    FE_SAMPLE_PODIUM_OBJECT = 910,    // the three steps, the winner's on top
};
// The turntable: one object turning once in FE_SAMPLE_TURNTABLE_SECONDS.
constexpr float FE_SAMPLE_TURNTABLE_SECONDS = 20.0f;
std::vector<uint8_t> fe_SampleMenuScene();
// The podium, the winner's step carrying the car, and two champagne bottles
// (object 912) beside it, waving as the scene plays; the scene runs as long
// as the podium is shown.
std::vector<uint8_t> fe_SamplePodiumScene();
// "Data/Objects/900.PDO", "910.PDO" and "912.PDO".
std::vector<SamplePackage> fe_SampleShowPackages();
