/*
 * Turns a car's crash record into lasting damage, once for each new record. phy_CarDamageStep
 * compares the record with the copy in damageKnock, brings its point into body axes and picks one
 * dent: a sphere for a strength above 3000, else a plane push for a second strength above 3000.
 * Both hand a rule to dentLevels, which moves the vertices and writes their damage words. Unless
 * the race allows body damage only, a new strength above 6000 also draws a mechanical fault. The
 * step has to run before phy_CrashRecordAge, which can clear the record.
 */
#include "physics/car_damage.h"

#include "foundation/error_reporter.h"
#include "physics/car_detail.h"
#include "physics/drivetrain.h"
#include "physics/physics.h"
#include "physics/tuning.h"
#include "scene/objects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr float kDentFrom = 3000.0f;  // impulse (N s) below which the body holds
constexpr float kFaultFrom = 6000.0f; // impulse above which a fault is drawn
constexpr uint32_t kLevels = 4;

struct CarDamageV3 {
    float x, y, z;
};
CarDamageV3 carDamageSub(CarDamageV3 a, CarDamageV3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float carDamageDot(CarDamageV3 a, CarDamageV3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
CarDamageV3 carDamageVec(const GE_VECTOR& g) { return {g.x, g.y, g.z}; }
CarDamageV3 word3(const CarDataRecord& data, uint32_t at) { return {data.word[at].f, data.word[at + 1].f, data.word[at + 2].f}; }

// The knock's point in the car's own axes.
CarDamageV3 impactPoint(const PHY_CAR& car)
{
    const CarDamageV3 p{car.crash.point[0], car.crash.point[1], car.crash.point[2]};
    const TMAT3* m = phy_BodyMatrix(car);
    // Without a transform the recorded point goes back unchanged, not in body axes.
    if (!m)
        return p;
    const CarDamageV3 r = carDamageSub(p, carDamageVec(m->position));
    return {carDamageDot(r, carDamageVec(m->xAxis)), carDamageDot(r, carDamageVec(m->yAxis)), carDamageDot(r, carDamageVec(m->zAxis))};
}

// All four levels must have dented positions: dentLevels reads them without a null check, so both
// dents ask this first.
bool hasDamagedModel(const PHY_CAR& car)
{
    for (uint32_t level = 0; level < kLevels; ++level)
        if (!car.damagedVertices[level])
            return false;
    return true;
}

// Moves each vertex of every level by the weight the rule gives it toward its
// dented place and writes its damage word; true when a word above 0 was written.
template <typename Rule>
bool dentLevels(PHY_CAR& car, Rule rule)
{
    const uint32_t body = car.dyn.bodyObject;
    bool marked = false;
    for (uint32_t level = 0; level < kLevels; ++level) {
        GE_VECTOR* vertices = nullptr;
        float* words = nullptr;
        uint32_t count = 0, wordCount = 0;
        // A level whose damage words don't match its vertices one to one is skipped, since k
        // indexes both arrays; the other levels are still dented.
        if (!ge_ObjectGetLODVertices(&vertices, &count, body, level) || !vertices ||
            !ge_ObjectGetLODVertexWords(&words, &wordCount, body, level) || !words || count != wordCount)
            continue;
        const GE_VECTOR* dented = car.damagedVertices[level];
        const uint32_t n = std::min(count, car.damagedVertexCount[level]);
        for (uint32_t k = 0; k < n; ++k) {
            float weight = 0.0f, word = 0.0f;
            if (!rule(carDamageVec(vertices[k]), carDamageVec(dented[k]), &weight, &word))
                continue;
            // The move starts from where earlier dents left the vertex, so repeated knocks close
            // the remaining gap step by step. A weight up to 1 cannot overshoot the dented place.
            vertices[k].x += weight * (dented[k].x - vertices[k].x);
            vertices[k].y += weight * (dented[k].y - vertices[k].y);
            vertices[k].z += weight * (dented[k].z - vertices[k].z);
            words[k] = std::min(word, 1.0f);
            marked = marked || words[k] > 0.0f;
        }
    }
    return marked;
}

void markParts(PHY_CAR& car, CarDamageV3 c, float r2)
{
    const CarDataRecord& data = *car.carData;
    auto inside = [&](CarDamageV3 p) {
        const CarDamageV3 d = carDamageSub(p, c);
        return carDamageDot(d, d) < r2;
    };
    static const uint8_t kCornerBits[4] = {0x90, 0x30, 0x60, 0xC0};
    for (uint32_t k = 0; k < 4; ++k) {
        if (inside(word3(data, CARDATA_POINTS_C + 3 * k)))
            car.damageBits |= uint8_t(1u << k);
        // Points 8 to 11 form a ring, with % 4 pairing 11 with 8. Midpoints are tested too, so a
        // knock between two corners can set a bit when it reaches neither.
        const CarDamageV3 a = word3(data, CARDATA_BODY_POINTS + 3 * (8 + k));
        const CarDamageV3 b = word3(data, CARDATA_BODY_POINTS + 3 * (8 + (k + 1) % 4));
        if (inside(a))
            car.damageBits |= kCornerBits[k];
        if (inside({(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f}))
            car.damageBits |= uint8_t(0x10u << k);
    }
}

// Index into cornerDamage, counted round the car from +x +z; a coordinate of exactly 0 falls on
// the negative side.
uint32_t quarter(CarDamageV3 c)
{
    if (c.z > 0.0f)
        return c.x > 0.0f ? 0 : 1;
    return c.x > 0.0f ? 3 : 2;
}

// The sphere dent of a knock above 3000; false when the model has no dented
// positions (and the knock then does nothing at all).
bool sphereDent(PHY_CAR& car, float strength, CarDamageV3 c)
{
    if (!hasDamagedModel(car))
        return false;
    // The factors make 0.00015 m per unit of strength: 3000 gives 0.45 m, 4000 gives 0.6 m, and
    // from about 6667 the radius stays at 1 m.
    const float r = std::min(1.0f, strength * 0.00048828125f * 0.3072f);
    const float r2 = r * r;
    if (car.playerType != PHY_PLAYER_NETWORK)
        markParts(car, c, r2);
    car.faultFlags |= PHY_FAULT_ENGINE;
    // Adds at most 0.0625 per knock and has no upper limit here.
    car.cornerDamage[quarter(c)] += r * 0.0625f;
    // With r = 0.6, a vertex 0.3 m from the knock moves by 0.36 - 0.09 = 0.27 of its gap, and its
    // word is 4 x 0.09 / 0.36 = 1.
    const bool marked = dentLevels(car, [&](CarDamageV3 v, CarDamageV3, float* weight, float* word) {
        const CarDamageV3 d = carDamageSub(v, c);
        const float d2 = carDamageDot(d, d);
        if (!(d2 < r2))
            return false;
        *weight = r2 - d2;
        *word = 4.0f * d2 / r2;
        return true;
    });
    // The 1 is a mark stored in the pointer, not an address, so it must not be dereferenced.
    if (marked)
        ge_ObjectSetUserPointer(car.dyn.bodyObject, reinterpret_cast<void*>(uintptr_t(1)));
    return true;
}

// NoModel ends the whole damage step, while NoPlane only means no dent and lets the step go on.
enum class Push { NoModel, NoPlane, Dented };

// The plane push of a second knock above 3000.
Push planePush(PHY_CAR& car, float second, CarDamageV3 c)
{
    const CarDataRecord& data = *car.carData;
    int32_t best = -1;
    float bestValue = 0.0f;
    for (uint32_t j = 0; j < PHY_HULL_PLANES; ++j) {
        const uint32_t at = CARDATA_HULL_PLANES + 4 * j;
        const float value = data.word[at].f * c.x + data.word[at + 1].f * c.y;
        if (value > 0.0f && (best < 0 || value > bestValue)) {
            best = int32_t(j);
            bestValue = value;
        }
    }
    if (best < 0)
        return Push::NoPlane;
    // Falls by 0.0002 per unit above 3000 and stops at 0.75, reached at 4250. A second knock of
    // 4000 gives t = 0.8 and so a weight w of 0.4.
    const float t = std::max(0.75f, 1.0f - (second - kDentFrom) * 0.0009765625f * 0.2048f);
    const float w = 2.0f * (1.0f - t);
    if (!hasDamagedModel(car))
        return Push::NoModel;
    const uint32_t at = CARDATA_HULL_PLANES + 4 * uint32_t(best);
    const CarDamageV3 n = word3(data, at);
    const float d = data.word[at + 3].f;
    const bool marked = dentLevels(car, [&](CarDamageV3 v, CarDamageV3 p, float* weight, float* word) {
        // Scaling a negative d by t draws the plane in toward the body's origin; vertices beyond
        // the drawn-in plane are the ones moved.
        if (!(carDamageDot(n, v) + d * t > 0.0f))
            return false;
        const CarDamageV3 gap = carDamageSub(p, v);
        *weight = w;
        *word = 4.0f * carDamageDot(gap, gap);
        return true;
    });
    if (marked)
        ge_ObjectSetUserPointer(car.dyn.bodyObject, reinterpret_cast<void*>(uintptr_t(1)));
    return Push::Dented;
}

// The first pull on a wheel is a small negative value; later ones multiply it by 1.3 + 0.5 s,
// keeping its sign.
void steeringPull(PHY_CAR& car, uint32_t wheel, float s)
{
    car.faultFlags |= PHY_FAULT_STEERING;
    car.eventFlags |= PHY_FAULT_STEERING;
    float& p = car.steeringPull[wheel];
    const float other = car.steeringPull[wheel ^ 1];
    if (p == 0.0f) {
        p = -0.005f - s * 0.005f;
        return;
    }
    p *= s * 0.5f + 1.3f;
    // Limits the pair's sum to 0.15 either way: with the other wheel at -0.1, a pull of -0.08 is
    // cut back to -0.05.
    if (std::fabs(p + other) > 0.15f)
        p = p > 0.0f ? 0.15f - other : -0.15f - other;
    p = p > 0.0f ? std::min(p, 0.2f) : std::max(p, -0.2f);
}

void mechanicalFault(PHY_CAR& car, float strength, CarDamageV3 c)
{
    const float e = std::min(strength - kFaultFrom, 19000.0f);
    // The severity s runs from 0.2 just above 6000 to 1 from about 17700; a strength of 15500
    // gives 2 x (0.325 + 0.1) = 0.85.
    const float s = std::min(1.0f, 2.0f * (e * 0.65f / 19000.0f + 0.1f));
    const uint32_t kind = phy_Rand() % 3;
    int32_t picked = -1;
    float farthest = 0.0f;
    for (uint32_t k = 0; k < 4; ++k) {
        const float dx = car.dyn.bodyPoint[k][0] - c.x, dz = car.dyn.bodyPoint[k][2] - c.z;
        const float d2 = dx * dx + dz * dz;
        // Of the first four body points less than 0.3 m from the knock, measured in x and z only,
        // the farthest wins. With none that near, faultWheel keeps its earlier value.
        if (d2 < 0.09f && (picked < 0 || d2 >= farthest)) {
            picked = int32_t(k);
            farthest = d2;
        }
    }
    if (picked >= 0)
        car.faultWheel = uint32_t(picked);
    if (kind == 0) {
        // A steering draw does nothing unless point 0 or 1 was picked; steeringPull pairs those
        // two through wheel ^ 1.
        if (picked == 0 || picked == 1)
            steeringPull(car, uint32_t(picked), s);
    } else if (kind == 1) {
        car.faultFlags |= PHY_FAULT_ENGINE;
        car.eventFlags |= PHY_FAULT_ENGINE;
        car.engineDamage =
            car.engineDamage == 0.0f ? s * 0.05f + 0.025f : std::min(car.engineDamage * (s * 0.2f + 1.2f), 0.55f);
    } else {
        float& g = car.gearboxDamage;
        // Starts at 0.05 + 0.1 s, then grows by a factor of 1.3 + 0.4 s up to 1.
        g = g == 0.0f ? s * 0.1f + 0.05f : std::min(g * (s * 0.4f + 1.3f), 1.0f);
        // Each quarter of gearbox damage raises its own bit once, and the flags are set only with
        // a new bit. Growth from 0.15 to 0.255 at s = 1 crosses the first quarter.
        for (uint32_t k = 0; k < 4; ++k)
            if (g >= 0.25f * float(k + 1) && !(car.gearboxFaults & (1u << k))) {
                car.gearboxFaults |= uint16_t(1u << k);
                car.faultFlags |= PHY_FAULT_GEARBOX;
                car.eventFlags |= PHY_FAULT_GEARBOX;
            }
    }
}

} // namespace

void phy_CarDamageStep(PHY_CAR* car, uint32_t index)
{
    (void)index; // the car's loaded model hangs off the car itself
    if (!car) {
        LOG_NULL_ARG();
        return;
    }
    const uint32_t damage = phy_GetRace().gameDamage;
    if (damage == PHY_DAMAGE_NONE || (car->carFlags & PHY_CARFLAG_COMPUTER) || !car->carData)
        return;
    const float strength = car->crash.strength, second = car->crashSecond;
    const float knock[5] = {strength, second, car->crash.point[0], car->crash.point[1], car->crash.point[2]};
    // A record outlives the step that made it while contact lasts, so without this comparison one
    // knock would dent the body again every step. A harder knock changes the strength and counts
    // as new.
    const bool fresh = std::memcmp(knock, car->damageKnock, sizeof knock) != 0;
    std::memcpy(car->damageKnock, knock, sizeof knock);
    const CarDamageV3 c = impactPoint(*car);
    bool dented = false;
    if (!fresh) {
        // The same record as last step: taken already.
    } else if (strength > kDentFrom) {
        // Returning here also skips the clearing of eventFlags and the fault draw.
        if (!sphereDent(*car, strength, c))
            return;
        dented = true;
    } else if (second > kDentFrom) {
        const Push push = planePush(*car, second, c);
        if (push == Push::NoModel)
            return;
        dented = push == Push::Dented;
    }
    if (dented)
        ge_ObjectComputePlanes(car->dyn.bodyObject);
    if (damage == PHY_DAMAGE_BODY_ONLY)
        return;
    // Cleared before the draw, so the flags hold only the events of this step.
    car->eventFlags = 0;
    if (fresh && strength > kFaultFrom)
        mechanicalFault(*car, strength, c);
}
