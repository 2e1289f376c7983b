/*
 * Keeps the tuning constants behind a table of names, pointers and defaults, and the simulation's
 * random number state. phy_InitTweak points each row at its float, in phy_Tune or in the given
 * car, writes the default there and then works out phy_TwScaled. The random state shares the same
 * static record but is left alone by that reset, so seeding is a separate call.
 */
#include "physics/tuning.h"

#include "foundation/error_reporter.h"

#include <bit>
#include <cstring>

PHY_TUNING phy_Tune;
PHY_TW_SCALED phy_TwScaled;

namespace {

struct TweakDef {
    const char* name;
    uint32_t bits;             // the default's exact single-precision value
    float PHY_TUNING::*global; // null: the car's own AirKZY or AirKZZ
};

// Row order matters: valuePointer picks rows 4, 5, 8, 9 and 10 by number, and these are the rows
// with a null member pointer. The vDummy1 rows are null because a member pointer cannot name one
// array element. A row inserted higher up means changing those cases too.
const TweakDef kTweaks[PHY_TWEAK_COUNT] = {
    {"WheelScale", 0x3e800000, &PHY_TUNING::wheelScale},
    {"Dummy3", 0x461d305a, &PHY_TUNING::dummy3},
    {"WheelInertia", 0x3d4ce91d, &PHY_TUNING::wheelInertia},
    {"ExpK", 0x418a2e4a, &PHY_TUNING::expK},
    {"AirKZY", 0x3fa00000, nullptr},
    {"AirKZZ", 0x40000000, nullptr},
    {"RollK", 0x3f80c333, &PHY_TUNING::rollK},
    {"EngineF", 0x44437cde, &PHY_TUNING::engineF},
    {"vDummy1x", 0x44c0f101, nullptr},
    {"vDummy1y", 0x44dfd870, nullptr},
    {"vDummy1z", 0x441d180e, nullptr},
    {"Dummy4", 0x40600000, &PHY_TUNING::dummy4},
    {"Dummy5", 0x3fe00000, &PHY_TUNING::dummy5},
    {"Dummy6", 0x45831194, &PHY_TUNING::dummy6},
    {"Dummy7", 0x45610000, &PHY_TUNING::dummy7},
    {"MomentXDist", 0x3d765a9b, &PHY_TUNING::momentXDist},
    {"MomentZDist", 0x3da3da30, &PHY_TUNING::momentZDist},
    {"TWStaSteer", 0x400f8a09, &PHY_TUNING::twStaSteer},
    {"TWKinSteer", 0x3fda2d0e, &PHY_TUNING::twKinSteer},
    {"TWStaMY", 0x3ed60419, &PHY_TUNING::twStaMY},
    {"TWMaxMom", 0x40b68659, &PHY_TUNING::twMaxMom},
    {"TWMomLimStart", 0x3f8fe5c9, &PHY_TUNING::twMomLimStart},
    {"TWMomLimScale", 0x3fc1e1b1, &PHY_TUNING::twMomLimScale},
    {"StaticSlipAngF", 0x3d428f5c, &PHY_TUNING::staticSlipAngF},
    {"StaticSlipAngR", 0x3d428f5c, &PHY_TUNING::staticSlipAngR},
    {"Dummy1", 0x3f4e3eaf, &PHY_TUNING::dummy1},
    {"Dummy2", 0x3f4f9f77, &PHY_TUNING::dummy2},
    {"NSteps", 0x40ae3418, &PHY_TUNING::nSteps},
    {"SteerTweak", 0x3dcccccd, &PHY_TUNING::steerTweak},
    {"TireRelaxK", 0x3fcdb995, &PHY_TUNING::tireRelaxK},
    {"AlignMomScale", 0x3e0196d9, &PHY_TUNING::alignMomScale},
    {"LatPosK", 0x40a01381, &PHY_TUNING::latPosK},
    {"LongPosK", 0x40acb00c, &PHY_TUNING::longPosK},
    {"LatNegK", 0x3d5b91f7, &PHY_TUNING::latNegK},
    {"LongNegK", 0x3e34c511, &PHY_TUNING::longNegK},
};

struct TuningState {
    PHY_TWEAK table[PHY_TWEAK_COUNT];
    uint32_t seed;
};
TuningState s_tuning;

float* valuePointer(uint32_t index, PHY_DYNAMICS* dyn)
{
    switch (index) {
    case 4: return &dyn->airKZY;
    case 5: return &dyn->airKZZ;
    case 8:
    case 9:
    case 10: return &phy_Tune.vDummy1[index - 8];
    default: return &(phy_Tune.*kTweaks[index].global);
    }
}

} // namespace

// Rows 4 and 5 point into dyn, so the car must outlive the use of the table, and each call moves
// them to the latest car. A null dyn returns 0 and leaves the table and constants untouched.
uint32_t phy_InitTweak(PHY_DYNAMICS* dyn)
{
    if (!dyn) {
        LOG_NULL_ARG();
        return 0;
    }
    for (uint32_t i = 0; i < PHY_TWEAK_COUNT; ++i) {
        PHY_TWEAK& t = s_tuning.table[i];
        std::memset(t.name, 0, sizeof t.name);
        std::strncpy(t.name, kTweaks[i].name, sizeof t.name - 1);
        t.value = valuePointer(i, dyn);
        // Copying the bits avoids any rounding of a decimal literal: 0x3e800000 is exactly 0.25.
        t.defaultValue = std::bit_cast<float>(kTweaks[i].bits);
        *t.value = t.defaultValue;
    }
    // This has to follow the loop, since the products read the defaults just written. A later edit
    // of a TW row does not reach them.
    const float yaw = dyn->inertia[1];
    phy_TwScaled = {phy_Tune.twStaSteer * yaw, phy_Tune.twKinSteer * yaw,    phy_Tune.twStaMY * yaw,
                    phy_Tune.twMaxMom * yaw,   phy_Tune.twMomLimStart * yaw, phy_Tune.twMomLimScale * yaw};
    return 1;
}

// The rows are const but their value pointers are not, so a caller can still write a constant
// through them.
const PHY_TWEAK* phy_TweakTable() { return s_tuning.table; }

void phy_SeedRand(uint32_t seed) { s_tuning.seed = seed; }

// The product wraps modulo 2^32 by unsigned arithmetic, and bits 16 to 30 are the result. From
// seed 0 the state becomes 2531011 and the draw is 38; the next draw is 7719.
uint32_t phy_Rand()
{
    s_tuning.seed = s_tuning.seed * 214013u + 2531011u;
    return (s_tuning.seed >> 16) & 0x7fff;
}
