/*
 * Moves the player's set-up between the game-state block, a car's own set-up and the file image,
 * keeping each field in range on the way. Saving goes from carsetup_Get to carsetup_Encode;
 * loading goes from carsetup_Decode, which checks and reports, to carsetup_Put, which clamps and
 * stores. There are two ways of clamping: keepTold warns about each change and can refuse a value,
 * while carsetup_Clamp works silently. Both work on CarSetup, so a car's set-up is converted by
 * fromCar and toCar around them.
 */
#include "race/car_setup_file.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"

#include <cmath>
#include <cstdio>
#include <string>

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

// The fields as the set-up screens name them, with the most each may hold.
struct StepField {
    const char* name;
    uint32_t CarSetup::*field;
    uint32_t most;
};
// carsetup_Clamp holds the same limits a second time, so change both together: were one higher
// here, carsetup_ClampCar would lower the value afterwards without a warning. The transmission is
// signed and handled apart.
const StepField kStepFields[] = {
    {"TyreType", &CarSetup::tyreType, 2},
    {"AntiSpin", &CarSetup::antiSpin, 1},
    {"AntiRollBarFront", &CarSetup::antiRollBarFront, 2},
    {"AntiRollBarRear", &CarSetup::antiRollBarRear, 2},
    {"DampersFront", &CarSetup::dampersFront, 2},
    {"DampersRear", &CarSetup::dampersRear, 2},
    {"ToeFront", &CarSetup::toeFront, 16},
    {"ToeRear", &CarSetup::toeRear, 10},
    {"CamberFront", &CarSetup::camberFront, 6},
    {"CamberRear", &CarSetup::camberRear, 6},
    {"RideHeightFront", &CarSetup::rideHeightFront, 2},
    {"RideHeightRear", &CarSetup::rideHeightRear, 2},
};

std::string setupNumber(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

void tellClamped(const char* file, const char* field, const std::string& was, const std::string& taken)
{
    LOG_WARNING(("Car set-up " + std::string(file) + ": " + field + " " + was + " is out of range, taken as " + taken)
                    .c_str());
}

// A float the file gives: not a number or an infinity is no value at all.
// Refused (false), or, where the caller takes what it can, the low end with
// a warning; a number beyond its range is brought into it.
bool takeFloat(const char* file, const char* field, float& value, float low, float high, bool refuseNotNumbers)
{
    if (!std::isfinite(value) && refuseNotNumbers) {
        LOG_ERROR(("Car set-up " + std::string(file) + " refused: " + field + " is not a number").c_str());
        return false;
    }
    // NaN fails the first test and takes low; a positive infinity, where not refused, takes high.
    // A gear factor of 1.5 becomes 1.2 with a warning, while 1.2 itself passes quietly.
    const float kept = !(value >= low) ? low : value > high ? high : value;
    if (kept != value) // NaN too
        tellClamped(file, field, setupNumber(value), setupNumber(kept));
    value = kept;
    return true;
}

// Every field of s into its range, each one brought in named in a warning.
bool keepTold(CarSetup& s, const char* file, bool refuseNotNumbers)
{
    // Fields are changed one by one up to the first refusal, so on false s may be partly changed;
    // callers pass a local copy. The file name must not be null, since the messages build a
    // std::string from it.
    static const char* const kGears[] = {"Gear1", "Gear2", "Gear3", "Gear4", "Gear5", "Gear6"};
    for (size_t i = 0; i < 6; ++i)
        if (!takeFloat(file, kGears[i], s.gearRatio[i], 0.8f, 1.2f, refuseNotNumbers))
            return false;
    if (!takeFloat(file, "BrakeBalance", s.brakeBalance, 0.0f, 2.0f, refuseNotNumbers))
        return false;
    if (s.transmission < 0 || s.transmission > 1) {
        const int32_t kept = s.transmission < 0 ? 0 : 1;
        tellClamped(file, "Transmission", std::to_string(s.transmission), std::to_string(kept));
        s.transmission = kept;
    }
    for (const StepField& f : kStepFields)
        if (s.*f.field > f.most) {
            tellClamped(file, f.name, std::to_string(s.*f.field), std::to_string(f.most));
            s.*f.field = f.most;
        }
    return true;
}

} // namespace

void carsetup_Clamp(CarSetup* s)
{
    if (!s)
        return;
    atMost(s->tyreType, 2u);
    // carsetup_Get converts an unsigned word to this signed field, so 0xFFFFFFFF can arrive as -1;
    // it ends as 0.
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
    // Tyre and transmission stay 0, which is in range, so keepTold gives no warning about fields a
    // car does not have.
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

// Leaves editorWord20 as it is, and the tyre and transmission for the caller to store.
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

void carsetup_ClampCar(PHY_CARSETUP* c, const char* file)
{
    if (!c)
        return;
    CarSetup s = fromCar(*c);
    // Has to come before carsetup_Clamp, which would bring the values in silently and leave
    // nothing to report. Passing false means nothing is refused, so the result can be ignored.
    if (file)
        keepTold(s, file, false);
    carsetup_Clamp(&s);
    toCar(s, c);
    // A finite value is kept whatever its size.
    if (!std::isfinite(c->editorWord20)) {
        if (file)
            tellClamped(file, "the editor's value", setupNumber(c->editorWord20), "0");
        c->editorWord20 = 0.0f;
    }
}

// Gives the values as stored, without clamping them.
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

// The order is the file format, not the order of the struct, and carsetup_Decode must read the
// same one. One byte and 19 four-byte values make 1 + 19 * 4 = 77 bytes. Nothing is clamped here.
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

bool carsetup_Decode(ByteReader& in, CarSetup* setup, const char* file)
{
    if (!file)
        file = "(no name)";
    // Everything is read into a local first, which is how *setup stays untouched on a refusal.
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
    // One check after the last read stands for all of them, so no value may be used before it.
    if (!in.ok()) {
        LOG_ERROR(("Car set-up " + std::string(file) + " refused: cut short, " + std::to_string(in.size()) +
                   " bytes of " + std::to_string(CARSETUP_IMAGE_SIZE))
                      .c_str());
        return false;
    }
    if (!keepTold(s, file, true))
        return false;
    // A null setup turns the call into a check alone. Bytes after the image are not looked at, so
    // other data may follow it.
    if (setup)
        *setup = s;
    return true;
}

bool carsetup_Write(ByteWriter& out)
{
    carsetup_Encode(carsetup_Get(), out);
    return out.ok();
}

bool carsetup_Read(ByteReader& in, const char* file)
{
    CarSetup s{};
    if (!carsetup_Decode(in, &s, file))
        return false;
    // The clamping in carsetup_Put changes nothing here, as carsetup_Decode has already brought
    // each field into range.
    carsetup_Put(s);
    return true;
}
