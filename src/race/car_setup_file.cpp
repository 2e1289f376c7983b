#include "race/car_setup_file.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"

#include <cmath>

namespace {

void keepIn(float& value, float low, float high)
{
    if (!(value >= low)) // NaN too
        value = low;
    if (value > high)
        value = high;
}

template <typename T>
void atMost(T& value, T limit)
{
    if (value > limit)
        value = limit;
}

} // namespace

void carsetup_Clamp(CarSetup* s)
{
    if (!s)
        return;
    atMost(s->tyreType, 2u);
    if (s->transmission < 0)
        s->transmission = 0;
    atMost(s->transmission, 1);
    for (float& ratio : s->gearRatio)
        keepIn(ratio, 0.8f, 1.2f);
    keepIn(s->brakeBalance, 0.0f, 2.0f);
    atMost(s->antiSpin, 1u);
    atMost(s->antiRollBarFront, 2u);
    atMost(s->antiRollBarRear, 2u);
    atMost(s->dampersFront, 2u);
    atMost(s->dampersRear, 2u);
    atMost(s->toeFront, 16u);
    atMost(s->toeRear, 10u);
    atMost(s->camberFront, 6u);
    atMost(s->camberRear, 6u);
    atMost(s->rideHeightFront, 2u);
    atMost(s->rideHeightRear, 2u);
}

namespace {

// The fields a car's set-up and the set-up record share (the record adds the
// tyre and the transmission).
CarSetup fromCar(const PHY_CARSETUP& c)
{
    CarSetup s{};
    for (int i = 0; i < 6; ++i)
        s.gearRatio[i] = c.gearRatio[i];
    s.brakeBalance = c.brakeBalance;
    s.antiSpin = c.antiSpinSystem;
    s.antiRollBarFront = c.antiRollBarFront;
    s.antiRollBarRear = c.antiRollBarRear;
    s.dampersFront = c.dampersFront;
    s.dampersRear = c.dampersRear;
    s.toeFront = c.toeFront;
    s.toeRear = c.toeRear;
    s.camberFront = c.camberFront;
    s.camberRear = c.camberRear;
    s.rideHeightFront = c.rideheightFront;
    s.rideHeightRear = c.rideheightRear;
    return s;
}

void toCar(const CarSetup& s, PHY_CARSETUP* c)
{
    for (int i = 0; i < 6; ++i)
        c->gearRatio[i] = s.gearRatio[i];
    c->brakeBalance = s.brakeBalance;
    c->antiSpinSystem = s.antiSpin;
    c->antiRollBarFront = s.antiRollBarFront;
    c->antiRollBarRear = s.antiRollBarRear;
    c->dampersFront = s.dampersFront;
    c->dampersRear = s.dampersRear;
    c->toeFront = s.toeFront;
    c->toeRear = s.toeRear;
    c->camberFront = s.camberFront;
    c->camberRear = s.camberRear;
    c->rideheightFront = s.rideHeightFront;
    c->rideheightRear = s.rideHeightRear;
}

} // namespace

void carsetup_ClampCar(PHY_CARSETUP* c)
{
    if (!c)
        return;
    CarSetup s = fromCar(*c);
    carsetup_Clamp(&s);
    toCar(s, c);
    if (!std::isfinite(c->editorWord20))
        c->editorWord20 = 0.0f;
}

CarSetup carsetup_Get()
{
    CarSetup s = fromCar(RaceSetup.CarSetup);
    s.tyreType = RaceSetup.GameTyre;
    s.transmission = int32_t(RaceSetup.GameTransmission);
    return s;
}

void carsetup_Put(const CarSetup& setup)
{
    CarSetup s = setup;
    carsetup_Clamp(&s);
    RaceSetup.GameTyre = s.tyreType;
    RaceSetup.GameTransmission = uint32_t(s.transmission);
    toCar(s, &RaceSetup.CarSetup);
}

void carsetup_Encode(const CarSetup& s, ByteWriter& out)
{
    out.u8(uint8_t(s.transmission));
    out.f32le(s.brakeBalance);
    out.u32le(s.rideHeightFront);
    out.u32le(s.rideHeightRear);
    out.u32le(s.antiSpin);
    out.u32le(s.tyreType);
    out.u32le(s.toeFront);
    out.u32le(s.toeRear);
    out.u32le(s.camberFront);
    out.u32le(s.camberRear);
    for (float ratio : s.gearRatio)
        out.f32le(ratio);
    out.u32le(s.antiRollBarFront);
    out.u32le(s.antiRollBarRear);
    out.u32le(s.dampersFront);
    out.u32le(s.dampersRear);
}

bool carsetup_Decode(ByteReader& in, CarSetup* setup)
{
    CarSetup s{};
    s.transmission = int32_t(in.u8());
    s.brakeBalance = in.f32le();
    s.rideHeightFront = in.u32le();
    s.rideHeightRear = in.u32le();
    s.antiSpin = in.u32le();
    s.tyreType = in.u32le();
    s.toeFront = in.u32le();
    s.toeRear = in.u32le();
    s.camberFront = in.u32le();
    s.camberRear = in.u32le();
    for (float& ratio : s.gearRatio)
        ratio = in.f32le();
    s.antiRollBarFront = in.u32le();
    s.antiRollBarRear = in.u32le();
    s.dampersFront = in.u32le();
    s.dampersRear = in.u32le();
    if (!in.ok())
        return false;
    carsetup_Clamp(&s);
    if (setup)
        *setup = s;
    return true;
}

bool carsetup_Write(ByteWriter& out)
{
    carsetup_Encode(carsetup_Get(), out);
    return out.ok();
}

bool carsetup_Read(ByteReader& in)
{
    CarSetup s{};
    if (!carsetup_Decode(in, &s)) {
        LOG_ERROR("carsetup_Read: Car setup cut short");
        return false;
    }
    carsetup_Put(s);
    return true;
}
