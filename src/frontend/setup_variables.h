// Variables over the player's car set-up (RaceSetup.CarSetup) that show and
// edit its values in the game's own units: the brake balance as a front/rear
// percentage split, camber capped where a slider may set it, toe as signed
// steps around the straight-ahead setting.
#pragma once
#include "shell/languages.h"
#include "widgets/data_numeric.h"

#include <cstdint>
#include <string>

// The brake balance in steps of 0.1, shown "front / rear" in percent.
class DaBreakBalance : public DaFloat {
public:
    explicit DaBreakBalance(MeSystem* owner, float* storage = nullptr, const char* name = nullptr);

    ME_DECLARE_CLASS();

    // Truncated to tenths; within a float's error of a tenth, that tenth.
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

// One of the player's graphics choices (a bit of the race set-up's graphics
// flags) as a menu variable. It changes them through the race module, which
// tells the frame function at once ("VSync" takes effect on the next frame).
class FeGraphicsFlag : public DaULFlag {
public:
    FeGraphicsFlag(MeSystem* owner, uint32_t flag, const char* name);
    void SetFloat(float value) override;
    float GetFloat() override;

private:
    uint32_t m_flag;
};

class MeSystem;

// The car set-up's variables by name, for every screen that edits the
// set-up (main menu, in-game, multiplayer): "ForceFeedback", "Transmission",
// "BrakeBalance", ride heights, "AntiSpin", "TyreType", the toes, cambers,
// "Gear1".."Gear6", anti-roll bars and dampers, over RaceSetup's set-up.
void fe_AddCarSetupVariables(MeSystem* screen);
// The race's choices by name for the screens that show them (main menu,
// multiplayer): "Direction", "StartType", "NLaps", "NOpponents",
// "Condition", "Track" and "Car" over RaceSetup, and the names of the
// choices that are names, not numbers: "DirectionName", "StartTypeName",
// "ConditionName", "TrackName", "CarName" (the set-up's "TyreTypeName" and
// "TransmissionName" come with the set-up's variables).
void fe_AddRaceVariables(MeSystem* screen);

// The language texts naming the choices: a value's name is its text id,
// the base plus the value (a car's: language_CarNameText, as the best-time
// table's).
enum : uint32_t {
    FE_TRACK_NAME_TEXT = LANGUAGE_TRACK_NAME_TEXT,
    FE_NAMED_TRACKS = LANGUAGE_NAMED_TRACKS,
    FE_TYRE_NAME_TEXT = 790,         // soft, hard, rain
    FE_TRANSMISSION_NAME_TEXT = 793, // automatic, manual
    FE_DIRECTION_NAME_TEXT = 795,    // forward, reversed
    FE_START_NAME_TEXT = 797,        // standing, rolling
    FE_CONDITION_NAME_TEXT = 799,    // dry, rain
    FE_SWITCH_NAME_TEXT = 780,       // off, on
    FE_DETAIL_NAME_TEXT = 782,       // very low, low, normal, high
    FE_LAP_OR_RACE_NAME_TEXT = 139,  // best laps, best race times
    // Ids from here on name the language's texts after its table
    // (prefs_LaterText): a name variable shows such a text itself, as the
    // text drawers read codes only within the table.
    FE_LATER_TEXT = 827,
    FE_DIFFICULTY_NAME_TEXT = FE_LATER_TEXT, // very easy .. very hard
    FE_DAMAGE_NAME_TEXT = FE_LATER_TEXT + 5, // off, bodywork, full
    FE_STIFFNESS_NAME_TEXT = FE_LATER_TEXT + 8, // soft, medium, stiff
    FE_HEIGHT_NAME_TEXT = FE_LATER_TEXT + 11,   // low, medium, high
    FE_LATER_TEXTS = 14,
};
// The settings of the table (shell/setting_table.h) that the menu binds
// (SETTING_MENU_MAIN or SETTING_MENU_RACE), in the table's binding order:
// "FOV" .. "MenuVolume" over main_Settings, the graphics flags through the
// race module, "MusicVolume" over the race set-up's copy. The settings a
// screen binds its own way (sound device and output, speed units, the
// player's name) are its own.
void fe_AddSettingVariables(MeSystem* screen, uint8_t menu);
// The names of the option pages' choices, for the screens that edit the
// options (main menu, in-race): each setting of the table named as a switch
// ("RearMirrorName", "NameTagsName", each graphics flag's "BestLineName" ..
// "VSyncName") as off or on, named as a detail ("CarDetailName",
// "TrackDetailName") as the detail's word, and "ForceFeedbackName" (the
// current control layout's); the main menu adds "LapOrRaceName" for the
// highscore page's switch.
void fe_AddOptionNames(MeSystem* screen);
// "TyreTypeName", "TransmissionName", "AntiSpinName" and the steps'
// "AntiRollBarFrontName", "AntiRollBarRearName", "DampersFrontName",
// "DampersRearName" (soft .. stiff), "RideHeightFrontName" and
// "RideHeightRearName" (low .. high), and the toe and camber steps' angles
// in degrees "ToeFrontAngle", "ToeRearAngle", "CamberFrontAngle" and
// "CamberRearAngle" alone (the set-up's variables bring
// them), for a screen that binds the set-up its own way.
void fe_AddSetupNames(MeSystem* screen);
enum : uint32_t { FE_OPTION_NAMES = 13, FE_SETUP_NAMES = 13 };
// The room of a name's and of an angle's text: a screen file's record that
// loads as one of them saves it, so a sample screen writes it the same.
enum : int32_t { FE_NAME_TEXT_CAPACITY = 31, FE_ANGLE_TEXT_CAPACITY = 15 };
// A record of a screen file that loads as the screen's name or angle
// variable of that name ("...Name", "...Angle"), with its room.
DaObjectRef fe_SampleShownText(MeSystem* system, const char* name);

// The text id naming a value, -1 when it has none (the number is shown).
using FeNameOf = int32_t (*)(uint32_t value);
// A read-only variable whose text is the name of the value (its text id
// code, "SID_" and three digits; a later text's word itself), or the number
// when it has no name.
void fe_AddNameOf(MeSystem* screen, const char* name, const uint32_t* value, FeNameOf nameOf);
// The language's word of a text id (a table's or a later one) in the
// screens' 8-bit characters; false, with out empty, when it has none.
bool fe_WordOf(int32_t id, char* out, size_t size);
// A track of RaceSetup's table as the menus name it (the language's name of
// the entry), else by the entry's location and variant, else its number: the
// name shown is the one raced.
std::string fe_TrackName(uint32_t track);
// A car as the car page names it, else its number.
std::string fe_CarName(uint32_t car);
