/*
 * Turns a wheel's slip and load into tyre forces, and steps the wheel's spin under brake and drive
 * torque. A slip is first normalised by load-dependent parameters and reduced to an equivalent
 * slip ratio and angle; the two curves are then read there, blended and split back into
 * directions. The work exists twice, for one tyre and for four lanes. Both forms are meant to give
 * the same bits, so a change to a formula, or even to the order of its operations, belongs in
 * both. tyre_Slip4 must run before tyre_CombinedForce4, with the same loads.
 */
#include "physics/tyre.h"

#include "foundation/sim_math.h"
#include "physics/lanes.h"
#include "physics/tuning.h"

#include <algorithm>
#include <cmath>
#include <xmmintrin.h>

// Row k belongs to a load of k x 500 N, and the columns are P0 to P3 of TYRE_PARAMS.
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
    // With posK 5 and 4000 N this is 8.75 - 2 + 5 = 11.75. The floor of 1 would take over above
    // 25500 N.
    const float c = posK * 1.75f - load * 0.0001f * posK + 5.0f;
    return c < 1.0f ? 1.0f : c;
}

} // namespace

TYRE_PARAMS tyre_LoadParams(float load)
{
    TYRE_PARAMS out;
    // Written as a negation so that a NaN load also takes the last row instead of reaching the
    // integer conversion. It also keeps k at 18 or less, so that row k + 1 exists.
    if (!(load < 9500.0f)) {
        std::copy(tyre_LoadTable[TYRE_LOAD_ROWS - 1], tyre_LoadTable[TYRE_LOAD_ROWS - 1] + 4, out.p);
        return out;
    }
    // 1250 N gives x = 2.5, so row 2 and f = 0.5, and p[0] lies halfway between 0.415768 and
    // 0.4223, at 0.419034. A negative load reads row 0.
    const float x = std::max(load, 0.0f) * 0.002f;
    const int k = int(x);
    const float f = x - float(k);
    for (int i = 0; i < 4; ++i)
        out.p[i] = tyre_LoadTable[k][i] + f * (tyre_LoadTable[k + 1][i] - tyre_LoadTable[k][i]);
    return out;
}

namespace {

// The curves' shapes once their exponentials are known: exponential is
// exp(-|stiffness x slip|) as curveExponent gives it.
float longCurve(const TYRE_PARAMS& p, float load, float slip, float exponential)
{
    if (!(load > 0.0f))
        return 0.0f;
    // The curve rises as 1 - exponential and loses LongNegK per unit of slip. The clamp stops that
    // loss from turning the force round at large slips.
    float f = (1.0f - exponential - std::fabs(slip) * phy_Tune.longNegK) * p.p[3];
    if (f < 0.0f)
        f = 0.0f;
    return slip <= 0.0f ? -f : f;
}

float latCurve(const TYRE_PARAMS& p, float load, float angle, float exponential)
{
    if (!(load > 0.0f))
        return 0.0f;
    // Unlike longCurve this carries no sign: left and right angles give the same value, and the
    // combined force takes its side from sa / r.
    return (1.0f - exponential - std::fabs(angle) * phy_Tune.latNegK) * p.p[2];
}

float curveExponent(float posK, float load, float slip) { return -std::fabs(curveStiffness(posK, load) * slip); }

// A wheel's combined slip and its curves' exponentials, what the forces are
// worked from.
struct TYRE_SLIP {
    TYRE_PARAMS params;
    float sa, sl;    // slip angle's tangent and slip ratio, combined
    float sx, sy;    // the same, normalised
    float r, rho;    // their lengths
    float slipRatio; // equivalent slip ratio (of the positive slip)
    float slipAngle; // rad, equivalent slip angle
    // Between exponentsOf and the sim_Exp calls, this and longExp hold the exponents, not yet the
    // exponentials.
    float latExp;    // the lateral curve's exponential
    float longExp;   // the longitudinal curve's exponential
    bool negated;    // the slip ratio was negative
};

// The combined slip up to its angle's arc tangent (e, left in slipAngle).
TYRE_SLIP slipOf(float slipRatio, float slipTan, float load)
{
    TYRE_SLIP out{};
    float s = slipRatio;
    out.negated = s < 0.0f;
    if (out.negated)
        s = -s;
    if (1.0f + s <= 0.0f) {
        out.sa = slipTan * 100.0f;
        out.sl = 100.0f;
    } else {
        // The slip ratio's sign is already set aside in negated, so sl lies between -1 and 0 and
        // drive and brake share one path. A slip ratio of 1 with slipTan 0.3 gives sa = 0.15 and
        // sl = -0.5.
        out.sa = slipTan / (1.0f + s);
        out.sl = -s / (1.0f + s);
    }
    out.params = tyre_LoadParams(load);
    const TYRE_PARAMS& p = out.params;
    const float a = p.p[0] / (p.p[1] + 1.0f);
    const float b = -p.p[1] / (p.p[1] + 1.0f);
    out.sx = b != 0.0f ? out.sl / b : 0.0f;
    out.sy = a != 0.0f ? out.sa / a : 0.0f;
    out.r = std::sqrt(out.sa * out.sa + out.sl * out.sl);
    out.rho = std::sqrt(out.sx * out.sx + out.sy * out.sy);

    // Along the pure longitudinal direction rho x b gives back sl, and the flip makes q positive:
    // slip ratio 1 with no side slip gives q = 0.5 and an equivalent ratio of 1/3.
    float q = out.rho * b;
    if (out.sl <= 0.0f)
        q = -q;
    out.slipRatio = q + 1.0f != 0.0f ? q / (q + 1.0f) : -100.0f;
    // The same on the lateral side, signed like sa. With a slip ratio of 0, e comes back as
    // slipTan itself, so its arc tangent is the wheel's own slip angle.
    float e = out.rho * a;
    if (out.sa <= 0.0f)
        e = -e;
    out.slipAngle = e;
    return out;
}

// With the slip angle known: the arguments of both curves' exponentials.
void exponentsOf(TYRE_SLIP* s, float load)
{
    s->latExp = curveExponent(phy_Tune.latPosK, load, s->slipAngle);
    s->longExp = curveExponent(phy_Tune.longPosK, load, s->slipRatio);
}

} // namespace

float tyre_LongCurve(float load, float slip)
{
    return longCurve(tyre_LoadParams(load), load, slip, sim_Exp(curveExponent(phy_Tune.longPosK, load, slip)));
}

float tyre_LatCurve(float load, float angle)
{
    return latCurve(tyre_LoadParams(load), load, angle, sim_Exp(curveExponent(phy_Tune.latPosK, load, angle)));
}

// Takes the angle doubled and leaves out both the peak scale and the fall-off, so the value levels
// off at 1.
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
    // The moment grows with the square of the angle and opposes it. With a scale of 0.125, 4000 N
    // and 0.1 rad give -2.5, and -0.1 rad gives 2.5.
    const float m = load * 0.5f * phy_Tune.alignMomScale * angle * angle;
    return angle > 0.0f ? -m : m;
}

namespace {

TYRE_SLIP slipWithCurves(float slipRatio, float slipTan, float load)
{
    TYRE_SLIP s = slipOf(slipRatio, slipTan, load);
    s.slipAngle = sim_Atan(s.slipAngle);
    exponentsOf(&s, load);
    s.latExp = sim_Exp(s.latExp);
    s.longExp = sim_Exp(s.longExp);
    return s;
}

} // namespace

void tyre_Slip4(const float slipRatio[4], const float slipTan[4], const float load[4], TYRE_SLIP4* out,
                float slipAngle[4])
{
    // slipOf lane by lane.
    TYRE_PARAMS params[4];
    for (int i = 0; i < 4; ++i)
        params[i] = tyre_LoadParams(load[i]);
    // Each register starts as one tyre's four parameters; the transpose turns them into one
    // parameter for four tyres, so p2 and p3 become the lateral and longitudinal peaks.
    __m128 p0 = _mm_loadu_ps(params[0].p), p1 = _mm_loadu_ps(params[1].p), p2 = _mm_loadu_ps(params[2].p),
           p3 = _mm_loadu_ps(params[3].p);
    _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
    const F4 P0{p0}, P1{p1}, zero = f4(0.0f), one = f4(1.0f);
    store4(out->latPeak, F4{p2});
    store4(out->longPeak, F4{p3});
    F4 s = load4(slipRatio);
    const M4 negated = s < zero;
    out->negated = bits4(negated);
    s = select(negated, -s, s);
    const F4 tangent = load4(slipTan), onePlus = one + s;
    const M4 stuck = onePlus <= zero;
    const F4 sa = select(stuck, tangent * f4(100.0f), tangent / onePlus);
    const F4 sl = select(stuck, f4(100.0f), -s / onePlus);
    const F4 a = P0 / (P1 + one);
    const F4 b = -P1 / (P1 + one);
    // Both arguments of select are worked out in every lane, so a division by zero can occur here;
    // the mask then puts zero in that lane.
    const F4 sx = select(b != zero, sl / b, zero);
    const F4 sy = select(a != zero, sa / a, zero);
    const F4 rho = sqrt4(sx * sx + sy * sy);
    store4(out->sa, sa);
    store4(out->sl, sl);
    store4(out->sx, sx);
    store4(out->sy, sy);
    store4(out->r, sqrt4(sa * sa + sl * sl));
    store4(out->rho, rho);
    F4 q = rho * b;
    q = select(sl <= zero, -q, q);
    const F4 equivalent = select(q + one != zero, q / (q + one), f4(-100.0f));
    store4(out->slipRatio, equivalent);
    F4 e = rho * a;
    e = select(sa <= zero, -e, e);

    // The second four come from the raw tangents, not the combined slip, and go to the caller's
    // slipAngle rather than to out->slipAngle.
    float v[8]; // the equivalent slip angles' arc tangents, then the slip tangents'
    store4(v, e);
    store4(v + 4, tangent);
    sim_Atan8(v);
    const F4 angle = load4(v);
    store4(out->slipAngle, angle);
    store4(slipAngle, load4(v + 4));

    // exponentsOf lane by lane: the lateral curves' exponents, then the longitudinal ones'.
    const F4 L = load4(load);
    // The terms stand in the order curveStiffness has them, since regrouping them could change the
    // last bits.
    auto exponent = [&](float posK, F4 slip) {
        const F4 k = f4(posK);
        const F4 c = k * f4(1.75f) - L * f4(0.0001f) * k + f4(5.0f);
        return -abs4(select(c < one, one, c) * slip);
    };
    float x[8];
    store4(x, exponent(phy_Tune.latPosK, angle));
    store4(x + 4, exponent(phy_Tune.longPosK, equivalent));
    sim_Exp8(x);
    store4(out->latExp, load4(x));
    store4(out->longExp, load4(x + 4));
}

// gripLoad scales the forces, while load decides whether a tyre carries anything and sets the
// aligning moment.
void tyre_CombinedForce4(const TYRE_SLIP4& s, const float load[4], const float gripLoad[4], TYRE_FORCES4* out)
{
    const F4 zero = f4(0.0f), one = f4(1.0f);
    const F4 L = load4(load), G = load4(gripLoad);
    const M4 loaded = L > zero;
    const F4 slipRatio = load4(s.slipRatio), angle = load4(s.slipAngle);
    // latCurve and longCurve.
    const F4 lat =
        select(loaded, (one - load4(s.latExp) - abs4(angle) * f4(phy_Tune.latNegK)) * load4(s.latPeak), zero);
    F4 f = (one - load4(s.longExp) - abs4(slipRatio) * f4(phy_Tune.longNegK)) * load4(s.longPeak);
    f = select(f < zero, zero, f);
    const F4 lon = select(loaded, select(slipRatio <= zero, -f, f), zero);
    const F4 fyP = lat * G;
    const F4 fxP = lon * G;
    const F4 rho = load4(s.rho);
    const F4 w = min4(rho, one);
    // rho is zero only when sx and sy are too, so the small divisor makes both shares 0 instead of
    // 0 / 0.
    const F4 rhoD = select(rho != zero, rho, f4(0.0001f));
    const F4 u = load4(s.sy) / rhoD, v = load4(s.sx) / rhoD;
    // u and v squared add up to 1, and w grows with slip up to 1. Small slips keep each
    // direction's own curve; from rho = 1 both meet at one value. With u x u = 0.36, fxP = 4000
    // and fyP = 3000, fxM and fyM are both 3640.
    const F4 fxM = fxP - u * u * w * (fxP - fyP);
    const F4 fyM = fyP - v * v * w * (fyP - fxP);
    const F4 r = load4(s.r);
    const F4 rD = select(r != zero, r, f4(0.0001f));
    F4 fx = fxM * (-load4(s.sl) / rD);
    const F4 fy = fyM * (load4(s.sa) / rD);
    const M4 negated = m4(s.negated);
    fx = select(negated, -fx, fx);
    store4(out->slipRatio, select(negated, -slipRatio, slipRatio));
    store4(out->slipAngle, angle);
    store4(out->fx, fx);
    store4(out->fy, fy);
    // tyre_AlignMoment, then its share by the lateral force.
    const F4 m = L * f4(0.5f) * f4(phy_Tune.alignMomScale) * angle * angle;
    F4 mz = select(L < zero, zero, select(angle > zero, -m, m));
    // The moment shrinks with the lateral force that combined slip leaves: if fy is half of fyP,
    // so is mz. A zero fyP skips the division.
    mz = select(fyP != zero, abs4(fy) / fyP * mz, mz);
    store4(out->mz, mz);
}

namespace {

// The one-tyre form of tyre_CombinedForce4. The sign of the slip ratio goes back on only after the
// blend, which works with positive values.
TYRE_FORCES forcesOf(const TYRE_SLIP& s, float load, float gripLoad)
{
    TYRE_FORCES out{};
    out.slipRatio = s.slipRatio;
    out.slipAngle = s.slipAngle;
    const float fyP = latCurve(s.params, load, out.slipAngle, s.latExp) * gripLoad;
    const float fxP = longCurve(s.params, load, out.slipRatio, s.longExp) * gripLoad;
    const float w = std::min(s.rho, 1.0f);
    const float rhoD = s.rho != 0.0f ? s.rho : 0.0001f;
    const float fxM = fxP - (s.sy / rhoD) * (s.sy / rhoD) * w * (fxP - fyP);
    const float fyM = fyP - (s.sx / rhoD) * (s.sx / rhoD) * w * (fyP - fxP);
    const float rD = s.r != 0.0f ? s.r : 0.0001f;
    out.fx = fxM * (-s.sl / rD);
    out.fy = fyM * (s.sa / rD);
    if (s.negated) {
        out.fx = -out.fx;
        out.slipRatio = -out.slipRatio;
    }
    out.mz = tyre_AlignMoment(load, out.slipAngle);
    if (fyP != 0.0f)
        out.mz = std::fabs(out.fy) / fyP * out.mz;
    return out;
}

} // namespace

TYRE_FORCES tyre_CombinedForce(float slipRatio, float slipTan, float load, float gripLoad)
{
    return forcesOf(slipWithCurves(slipRatio, slipTan, load), load, gripLoad);
}

void phy_WheelSpinStep(PHY_CAR* car, uint32_t wheel, float dt)
{
    PHY_WHEEL& wh = car->wheel[wheel];
    const PHY_DYNAMICS& d = car->dyn;
    const float k = phy_Tune.wheelInertia;
    float w = wh.spin;
    // Braking stops at zero, so it can halt the wheel but not reverse it: spin 0.5 less 1000 x
    // 0.05 x 0.02 = 1.0 becomes 0. A wheel at rest is left to the drive torque below.
    if (w > 0.0f) {
        w -= wh.brakeTorque * k * dt;
        if (w < 0.0f)
            w = 0.0f;
    } else if (w < 0.0f) {
        w += wh.brakeTorque * k * dt;
        if (w > 0.0f)
            w = 0.0f;
    }
    // In these gears drive torque is multiplied by a factor that fades as the braked spin rises
    // and is held at 1 or more. For drive types 0 and 1 at spin 1, wheels 0 and 1 get 3 and the
    // others 3.8; the gain ends at spins 3 and 15. Type 2 reaches 1 at spin 20.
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

void phy_WheelSpinStep4(PHY_CAR* car, float dt)
{
    const PHY_WHEEL* wh = car->wheel;
    const PHY_DYNAMICS& d = car->dyn;
    const F4 zero = f4(0.0f), k = f4(phy_Tune.wheelInertia), step = f4(dt);
    F4 w = lanes4(wh, [](const PHY_WHEEL& x) { return x.spin; });
    const F4 brake = lanes4(wh, [](const PHY_WHEEL& x) { return x.brakeTorque; }) * k * step;
    const F4 slower = w - brake, faster = w + brake;
    // Both directions are worked out for each lane and the sign of w picks one; a lane at exactly
    // zero keeps its value, as in the one-wheel step.
    w = select(w > zero, select(slower < zero, zero, slower), select(w < zero, select(faster > zero, zero, faster), w));
    const F4 drive = lanes4(wh, [](const PHY_WHEEL& x) { return x.driveTorque; });
    if (d.gear <= 1 && d.throttle > 0.1f) {
        const F4 size = abs4(w);
        F4 m;
        // The mask 3 marks lanes 0 and 1, the wheel < 2 case of phy_WheelSpinStep.
        if (d.driveType == 0 || d.driveType == 1)
            m = select(m4(3u), f4(4.0f) - size, (f4(20.0f) - size) * f4(0.2f));
        else if (d.driveType == 2)
            m = (f4(25.0f) - size) * f4(0.2f);
        else
            m = f4(1.0f);
        w = w + max4(m, f4(1.0f)) * k * drive * step;
    } else {
        w = w + drive * k * step;
    }
    // The spins sit in separate wheel records, so the lanes go through an array to be written back
    // one by one.
    float spins[PHY_WHEELS];
    store4(spins, w);
    for (uint32_t i = 0; i < PHY_WHEELS; ++i)
        car->wheel[i].spin = spins[i];
}
