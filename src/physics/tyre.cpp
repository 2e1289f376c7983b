#include "physics/tyre.h"

#include "foundation/sim_math.h"
#include "physics/tuning.h"

#include <algorithm>
#include <cmath>

const float tyre_LoadTable[TYRE_LOAD_ROWS][4] = {
    {0.40334f, 0.304949f, 1.02619f, 1.07073f},  {0.409451f, 0.309424f, 1.02661f, 1.0719f},
    {0.415768f, 0.314047f, 1.02705f, 1.07312f}, {0.4223f, 0.318824f, 1.0275f, 1.07438f},
    {0.429059f, 0.323766f, 1.02796f, 1.07569f}, {0.436058f, 0.32888f, 1.02845f, 1.07705f},
    {0.44331f, 0.334176f, 1.02895f, 1.07847f},  {0.45083f, 0.339664f, 1.02948f, 1.07994f},
    {0.458633f, 0.345356f, 1.03002f, 1.08148f}, {0.466735f, 0.351263f, 1.03059f, 1.08307f},
    {0.475156f, 0.357399f, 1.03118f, 1.08474f}, {0.483915f, 0.363778f, 1.03179f, 1.08649f},
    {0.493033f, 0.370414f, 1.03243f, 1.08831f}, {0.502534f, 0.377325f, 1.0331f, 1.09022f},
    {0.512443f, 0.384528f, 1.0338f, 1.09222f},  {0.522788f, 0.392043f, 1.03454f, 1.09432f},
    {0.5336f, 0.399893f, 1.03531f, 1.09652f},   {0.544912f, 0.4081f, 1.03611f, 1.09885f},
    {0.55676f, 0.416691f, 1.03696f, 1.10129f},  {0.569186f, 0.425695f, 1.03785f, 1.10387f},
};

namespace {

// Stiffness of a curve: softer under more load, never below 1.
float curveStiffness(float posK, float load)
{
    const float c = posK * 1.75f - load * 0.0001f * posK + 5.0f;
    return c < 1.0f ? 1.0f : c;
}

} // namespace

TYRE_PARAMS tyre_LoadParams(float load)
{
    TYRE_PARAMS out;
    if (!(load < 9500.0f)) {
        std::copy(tyre_LoadTable[TYRE_LOAD_ROWS - 1], tyre_LoadTable[TYRE_LOAD_ROWS - 1] + 4, out.p);
        return out;
    }
    const float x = std::max(load, 0.0f) * 0.002f;
    const int k = int(x);
    const float f = x - float(k);
    for (int i = 0; i < 4; ++i)
        out.p[i] = tyre_LoadTable[k][i] + f * (tyre_LoadTable[k + 1][i] - tyre_LoadTable[k][i]);
    return out;
}

float tyre_LongCurve(float load, float slip)
{
    if (!(load > 0.0f))
        return 0.0f;
    const float c = curveStiffness(phy_Tune.longPosK, load);
    float f = (1.0f - sim_Exp(-std::fabs(c * slip)) - std::fabs(slip) * phy_Tune.longNegK) * tyre_LoadParams(load).p[3];
    if (f < 0.0f)
        f = 0.0f;
    return slip <= 0.0f ? -f : f;
}

float tyre_LatCurve(float load, float angle)
{
    if (!(load > 0.0f))
        return 0.0f;
    const float c = curveStiffness(phy_Tune.latPosK, load);
    return (1.0f - sim_Exp(-std::fabs(c * angle)) - std::fabs(angle) * phy_Tune.latNegK) * tyre_LoadParams(load).p[2];
}

float tyre_LatCurveDouble(float load, float angle)
{
    if (!(load > 0.0f))
        return 0.0f;
    const float c = curveStiffness(phy_Tune.latPosK, load);
    return 1.0f - sim_Exp(-std::fabs(2.0f * angle * c));
}

float tyre_AlignMoment(float load, float angle)
{
    if (load < 0.0f)
        return 0.0f;
    const float m = load * 0.5f * phy_Tune.alignMomScale * angle * angle;
    return angle > 0.0f ? -m : m;
}

TYRE_FORCES tyre_CombinedForce(float slipRatio, float slipTan, float load, float gripLoad)
{
    TYRE_FORCES out{};
    float s = slipRatio;
    const bool negated = s < 0.0f;
    if (negated)
        s = -s;
    float sa, sl;
    if (1.0f + s <= 0.0f) {
        sa = slipTan * 100.0f;
        sl = 100.0f;
    } else {
        sa = slipTan / (1.0f + s);
        sl = -s / (1.0f + s);
    }
    const TYRE_PARAMS p = tyre_LoadParams(load);
    const float a = p.p[0] / (p.p[1] + 1.0f);
    const float b = -p.p[1] / (p.p[1] + 1.0f);
    const float sx = b != 0.0f ? sl / b : 0.0f;
    const float sy = a != 0.0f ? sa / a : 0.0f;
    const float r = std::sqrt(sa * sa + sl * sl);
    const float rho = std::sqrt(sx * sx + sy * sy);

    float q = rho * b;
    if (sl <= 0.0f)
        q = -q;
    out.slipRatio = q + 1.0f != 0.0f ? q / (q + 1.0f) : -100.0f;
    float e = rho * a;
    if (sa <= 0.0f)
        e = -e;
    out.slipAngle = sim_Atan(e);

    const float fyP = tyre_LatCurve(load, out.slipAngle) * gripLoad;
    const float fxP = tyre_LongCurve(load, out.slipRatio) * gripLoad;
    const float w = std::min(rho, 1.0f);
    const float rhoD = rho != 0.0f ? rho : 0.0001f;
    const float fxM = fxP - (sy / rhoD) * (sy / rhoD) * w * (fxP - fyP);
    const float fyM = fyP - (sx / rhoD) * (sx / rhoD) * w * (fyP - fxP);
    const float rD = r != 0.0f ? r : 0.0001f;
    out.fx = fxM * (-sl / rD);
    out.fy = fyM * (sa / rD);
    if (negated) {
        out.fx = -out.fx;
        out.slipRatio = -out.slipRatio;
    }
    out.mz = tyre_AlignMoment(load, out.slipAngle);
    if (fyP != 0.0f)
        out.mz = std::fabs(out.fy) / fyP * out.mz;
    return out;
}

void phy_WheelSpinStep(PHY_CAR* car, uint32_t wheel, float dt)
{
    PHY_WHEEL& wh = car->wheel[wheel];
    const PHY_DYNAMICS& d = car->dyn;
    const float k = phy_Tune.wheelInertia;
    float w = wh.spin;
    if (w > 0.0f) {
        w -= wh.brakeTorque * k * dt;
        if (w < 0.0f)
            w = 0.0f;
    } else if (w < 0.0f) {
        w += wh.brakeTorque * k * dt;
        if (w > 0.0f)
            w = 0.0f;
    }
    if (d.gear <= 1 && d.throttle > 0.1f) {
        float m;
        if (d.driveType == 0 || d.driveType == 1)
            m = wheel < 2 ? 4.0f - std::fabs(w) : (20.0f - std::fabs(w)) * 0.2f;
        else if (d.driveType == 2)
            m = (25.0f - std::fabs(w)) * 0.2f;
        else
            m = 1.0f;
        w += std::max(m, 1.0f) * k * wh.driveTorque * dt;
    } else {
        w += wh.driveTorque * k * dt;
    }
    wh.spin = w;
}
