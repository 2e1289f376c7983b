// What the camera modules read of the car record and the track entry, in one
// place, and the small vector helpers they share.
#pragma once
#include "physics/car.h"
#include "race/camera.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "scene/records.h"

#include <cstdint>

namespace cam_detail {

inline PHY_CAR* car(const CameraRecord* record)
{
    if (!record || !record->target || record->target->carIndex >= PHY_MAX_CARS)
        return nullptr;
    return &RaceSetup.Cars[record->target->carIndex];
}
inline const TMAT3* transform(const PHY_CAR& car) { return car.dyn.bodyTransform; }
inline float longSpeed(const PHY_CAR& car) { return car.dyn.bodyVelocity[2]; } // m/s
inline int32_t segment(const PHY_CAR& car) { return car.query.query.segment; }
inline uint32_t controlFlags(const PHY_CAR& car) { return car.dyn.controlFlags; }
inline const PHY_QUERY& wheelQuery(const PHY_CAR& car, uint32_t wheel) { return car.wheel[wheel].ground; }

// The race's track entry, null without a track table.
inline const TrackEntry* track()
{
    if (!RaceSetup.Tracks || RaceSetup.TrackId >= RaceSetup.TrackCount)
        return nullptr;
    return &RaceSetup.Tracks[RaceSetup.TrackId];
}
inline uint32_t drawDistance()
{
    const TrackEntry* t = track();
    return t ? t->drawDistance[RaceSetup.GameAtmosphere & 1] : 0;
}
inline const uint8_t* modeBlock()
{
    const TrackEntry* t = track();
    return t ? t->modeBlock[RaceSetup.GameTrackMode & 1] : nullptr;
}
// The segment the race starts on, before the count is applied.
inline uint32_t startSegment()
{
    const uint8_t* b = modeBlock();
    return b ? uint32_t(b[8] | (b[9] << 8)) : 0;
}
// Driven against the racing line's direction.
inline bool reversed()
{
    const uint8_t* b = modeBlock();
    return b && int16_t(uint16_t(b[2] | (b[3] << 8))) > 0;
}

inline GE_VECTOR sub(GE_VECTOR a, GE_VECTOR b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline GE_VECTOR add(GE_VECTOR a, GE_VECTOR b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline GE_VECTOR scale(GE_VECTOR a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline GE_VECTOR vec(const float* p) { return {p[0], p[1], p[2]}; }
// A point in the transform's own axes taken into the world.
inline GE_VECTOR apply(const TMAT3& m, GE_VECTOR p)
{
    return {m.position.x + p.x * m.xAxis.x + p.y * m.yAxis.x + p.z * m.zAxis.x,
            m.position.y + p.x * m.xAxis.y + p.y * m.yAxis.y + p.z * m.zAxis.y,
            m.position.z + p.x * m.xAxis.z + p.y * m.yAxis.z + p.z * m.zAxis.z};
}

} // namespace cam_detail
