// Variables over the player's car set-up (RaceSetup.CarSetup) that show and
// edit its values in the game's own units: the brake balance as a front/rear
// percentage split, camber capped where a slider may set it, toe as signed
// steps around the straight-ahead setting.
#pragma once
#include "widgets/data_numeric.h"

#include <cstdint>

// The brake balance in steps of 0.1, shown "front / rear" in percent.
class DaBreakBalance : public DaFloat {
public:
    explicit DaBreakBalance(MeSystem* owner, float* storage = nullptr, const char* name = nullptr);

    ME_DECLARE_CLASS();

    // NaN keeps the value.
    void SetFloat(float value) override;
    // Outside -2..4 (exclusive) or NaN the split would not fit its text: "-- / --".
    const char* GetText() override;
};

// A camber step, 0..6.
class DaCamber : public DaUL {
public:
    explicit DaCamber(MeSystem* owner, uint32_t* storage = nullptr, const char* name = nullptr);

    ME_DECLARE_CLASS();

    // Above 6 gives 6; below 0 or NaN gives 0.
    void SetFloat(float value) override;
};

// Toe stored as 0..2 x centre steps and shown centred on zero; NaN keeps
// the value.
class DaToe : public DaUL {
public:
    DaToe(MeSystem* owner, uint32_t* storage, const char* name, uint32_t centre);

    void SetFloat(float value) override;
    const char* GetText() override;
    float GetFloat() override;

private:
    uint32_t m_centre;
};

// "ToeFront" over the set-up's front toe, 0..16 shown -8..8.
class DaToeFront : public DaToe {
public:
    explicit DaToeFront(MeSystem* owner);
    ME_DECLARE_CLASS();
};

// "ToeRear" over the set-up's rear toe, 0..10 shown -5..5.
class DaToeRear : public DaToe {
public:
    explicit DaToeRear(MeSystem* owner);
    ME_DECLARE_CLASS();
};

class MeSystem;

// The car set-up's variables by name, for every screen that edits the
// set-up (main menu, in-game, multiplayer): "ForceFeedback", "Transmission",
// "BrakeBalance", ride heights, "AntiSpin", "TyreType", the toes, cambers,
// "Gear1".."Gear6", anti-roll bars and dampers, over RaceSetup's set-up.
void fe_AddCarSetupVariables(MeSystem* screen);
// The race's choices by name for the screens that show them (main menu,
// multiplayer): "Direction", "StartType", "NLaps", "NOpponents",
// "Condition", "Track" and "Car" over RaceSetup.
void fe_AddRaceVariables(MeSystem* screen);
