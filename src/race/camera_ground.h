// Per-car ground light and ground shadow. The ground quad holds the track's
// light at a car's four wheels, taken from the track's light map, for the
// car's drawing and effects; the outline is the shadow polygon the renderer
// lays on the ground under the car.
#pragma once
#include <cstdint>

struct WCOL_MAP;
struct CarDataRecord;
struct PHY_CAR;

enum : uint32_t {
    CAM_OUTLINE_POINTS = 64, // the outline buffer of a car, with its centre and closing point
};

// One light-map entry per collision-map segment: the light at the segment's
// corner A and at its corner B (1.0 = full light).
struct CAM_LIGHT {
    float first[3];
    float second[3];
};

// Makes a car's quad current; the previous current index back.
uint32_t cam_GroundQuadSelect(uint32_t carIndex);
// Fills the current quad. Without a light map (null, or a count other than
// the map's segment count) the car is fully lit.
void cam_GroundQuadBuild(const CAM_LIGHT* lightMap, uint32_t lightCount, const WCOL_MAP* map,
                         const CarDataRecord* carData, const PHY_CAR* car);
// The light of the current quad at (x, z) in the car's axes; a static result.
const float* cam_GroundQuadPoint(float x, float z);
// The mean of the quad's four wheels; a static result.
const float* cam_GroundQuadCentre();

// Writes the centre, the hull points and the first hull point again; the
// count of points before the repeated one, 0 for no shadow, -1 when the car
// has no outline points.
int32_t cam_GroundOutlineBuild(const WCOL_MAP* map, const CarDataRecord* carData, const PHY_CAR* car,
                               float outline[CAM_OUTLINE_POINTS][3]);

// A random point on the ground ahead of the car, in the car's axes, into
// out; 1 when ground was found below it.
uint32_t cam_GroundPointAhead(const WCOL_MAP* map, const PHY_CAR* car, float out[3]);
