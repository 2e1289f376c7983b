#include "frontend/setup_variables.h"

#include "frontend/response_variables.h"
#include "physics/wheel_pose.h"
#include "race/race_setup.h"
#include "shell/config_values.h"
#include "shell_media/control_layout.h"
#include "shell/languages.h"
#include "shell/prefs.h"
#include "shell/setting_table.h"
#include "shell/track_table.h"
#include "widgets/data_string.h"
#include "widgets/system.h"
#include "widgets/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

static_assert(uint32_t(FE_LATER_TEXT) == uint32_t(PREFS_TEXT_COUNT), "the later texts follow the table");

namespace {

// A choice shown by its name: the text id of the value (the screens' text
// drawing puts the language's word in its place), or the number when the
// value has no name. Read-only: the number is edited through its own variable.
class DaNameOf : public DaString {
public:
    DaNameOf(MeSystem* owner, const uint32_t* value, FeNameOf nameOf, const char* name)
        : DaString(owner, m_text, sizeof m_text - 1, name), m_value(value), m_nameOf(nameOf)
    {
    }
    // A value with no place of its own, read when shown.
    DaNameOf(MeSystem* owner, uint32_t (*read)(), FeNameOf nameOf, const char* name)
        : DaString(owner, m_text, sizeof m_text - 1, name), m_read(read), m_nameOf(nameOf)
    {
    }
    // A bit of the word: 1 while it is set.
    DaNameOf(MeSystem* owner, const uint32_t* word, uint32_t bit, FeNameOf nameOf, const char* name)
        : DaString(owner, m_text, sizeof m_text - 1, name), m_value(word), m_bit(bit), m_nameOf(nameOf)
    {
    }
    const char* GetText() override
    {
        uint32_t value = m_value ? *m_value : m_read();
        if (m_bit)
            value = value & m_bit ? 1 : 0;
        const int32_t id = m_nameOf(value);
        if (id >= int32_t(FE_LATER_TEXT) && fe_WordOf(id, m_text, sizeof m_text))
            return m_text;
        if (id >= 0 && id < int32_t(FE_LATER_TEXT))
            std::snprintf(m_text, sizeof m_text, "SID_%03d", int(id));
        else
            std::snprintf(m_text, sizeof m_text, "%u", value);
        return m_text;
    }
    void SetFromText(const char*) override {}

private:
    const uint32_t* m_value = nullptr;
    uint32_t (*m_read)() = nullptr;
    uint32_t m_bit = 0;
    FeNameOf m_nameOf;
    char m_text[FE_NAME_TEXT_CAPACITY + 1] = {};
};

// A toe or camber step shown as the angle it sets, in degrees to a tenth
// ("2.9 deg"). Read-only, as a name.
class DaAngleOf : public DaString {
public:
    DaAngleOf(MeSystem* owner, const uint32_t* step, float (*radians)(uint32_t), const char* name)
        : DaString(owner, m_text, sizeof m_text - 1, name), m_step(step), m_radians(radians)
    {
    }
    const char* GetText() override
    {
        const float degrees = m_radians(*m_step) * 57.2957795f;
        // A step of no angle reads 0, never "-0".
        std::snprintf(m_text, sizeof m_text, "%.1f deg", std::fabs(degrees) < 0.05f ? 0.0 : double(degrees));
        return m_text;
    }
    void SetFromText(const char*) override {}

private:
    const uint32_t* m_step;
    float (*m_radians)(uint32_t);
    char m_text[FE_ANGLE_TEXT_CAPACITY + 1] = {};
};

int32_t carName(uint32_t car) { return language_CarNameText(car); }
int32_t trackName(uint32_t track)
{
    return track < race_Setup().TrackCount && track < FE_NAMED_TRACKS ? int32_t(FE_TRACK_NAME_TEXT + track) : -1;
}
int32_t tyreName(uint32_t tyre) { return tyre < 3 ? int32_t(FE_TYRE_NAME_TEXT + tyre) : -1; }
int32_t transmissionName(uint32_t manual) { return manual < 2 ? int32_t(FE_TRANSMISSION_NAME_TEXT + manual) : -1; }
int32_t directionName(uint32_t mode) { return mode < 2 ? int32_t(FE_DIRECTION_NAME_TEXT + mode) : -1; }
int32_t startName(uint32_t rolling) { return rolling < 2 ? int32_t(FE_START_NAME_TEXT + rolling) : -1; }
int32_t conditionName(uint32_t rain) { return rain < 2 ? int32_t(FE_CONDITION_NAME_TEXT + rain) : -1; }
int32_t switchName(uint32_t on) { return on < 2 ? int32_t(FE_SWITCH_NAME_TEXT + on) : -1; }
int32_t stiffnessName(uint32_t step) { return step < 3 ? int32_t(FE_STIFFNESS_NAME_TEXT + step) : -1; }
int32_t heightName(uint32_t step) { return step < 3 ? int32_t(FE_HEIGHT_NAME_TEXT + step) : -1; }
// The detail levels are signed words: a negative one has no name.
int32_t detailName(uint32_t level) { return level < 4 ? int32_t(FE_DETAIL_NAME_TEXT + level) : -1; }

// The settings a menu binds, in the order the menus bind them.
std::vector<const SettingDecl*> settingsBound(SettingTable table, uint8_t menus)
{
    std::vector<const SettingDecl*> bound;
    for (uint32_t i = 0; i < table.count; ++i)
        if (table.rows[i].variable && (table.rows[i].menus & menus))
            bound.push_back(&table.rows[i]);
    std::stable_sort(bound.begin(), bound.end(),
                     [](const SettingDecl* a, const SettingDecl* b) { return a->bindOrder < b->bindOrder; });
    return bound;
}

template <typename T> T* settingField(const SettingDecl& d)
{
    return reinterpret_cast<T*>(reinterpret_cast<char*>(&main_Settings) + d.offset);
}

} // namespace

bool fe_WordOf(int32_t id, char* out, size_t size)
{
    if (!out || size == 0)
        return false;
    out[0] = 0;
    if (id < 0)
        return false;
    const char16_t* word = id < int32_t(FE_LATER_TEXT) ? prefs_Text(uint32_t(id))
                                                       : prefs_LaterText(uint32_t(id) - FE_LATER_TEXT);
    size_t n = 0;
    // The screens draw 8-bit characters: a letter beyond them shows as '?'.
    for (; word && word[n] && n + 1 < size; ++n)
        out[n] = word[n] <= 0xFF ? char(word[n]) : '?';
    out[n] = 0;
    return n > 0;
}

std::string fe_TrackName(uint32_t track)
{
    const RaceSetupBlock& r = race_Setup();
    if (r.Tracks && track < r.TrackCount) {
        char word[64];
        if (fe_WordOf(trackName(track), word, sizeof word))
            return word;
        const TrackEntry& entry = r.Tracks[track];
        const char* location = track_LocationName(track_LocationIndex(entry));
        const char* variant = track_VariantName(track_VariantIndex(entry));
        if (location && variant)
            return std::string(location) + " " + variant;
    }
    return std::to_string(track);
}

std::string fe_CarName(uint32_t car)
{
    char word[64];
    return fe_WordOf(carName(car), word, sizeof word) ? std::string(word) : std::to_string(car);
}

void fe_AddNameOf(MeSystem* screen, const char* name, const uint32_t* value, FeNameOf nameOf)
{
    if (screen && value && nameOf)
        screen->Objects().AddVariable(DaObjectRef(new DaNameOf(screen, value, nameOf, name)));
}

ME_DEFINE_CLASS(DaBreakBalance)
ME_DEFINE_CLASS(DaCamber)
ME_DEFINE_CLASS(DaToeFront)
ME_DEFINE_CLASS(DaToeRear)

DaBreakBalance::DaBreakBalance(MeSystem* owner, float* storage, const char* name) : DaFloat(owner, storage, name)
{
    // The base's start text "0" is no split: the first GetText formats.
    m_lastValue = std::numeric_limits<float>::quiet_NaN();
}

void DaBreakBalance::SetFloat(float value)
{
    if (std::isnan(value))
        return;
    // In floats: a set 3.3 is 33 tenths, where the double of 3.3f gives 32.
    // A value a float's hair under a tenth (0.7 less a slider's 0.1 is
    // 0.59999996) is that tenth: truncated, a key press would skip one.
    const float tenths = value * 10.0f;
    const float nearest = std::nearbyint(tenths);
    DaFloat::SetFloat(std::trunc(std::fabs(tenths - nearest) < 1e-3f ? nearest : tenths) * 0.1f);
}

const char* DaBreakBalance::GetText()
{
    const float value = *m_storage;
    if (value == m_lastValue)
        return m_text;
    m_lastValue = value;
    // In floats, as the stored steps were made: 3.3 gives 165, not 164.
    const float rear = value * 0.5f * 100.0f;
    if (!(rear > -100.0f && rear < 200.0f)) {
        std::strcpy(m_text, "-- / --");
        return m_text;
    }
    const int64_t n = me_Truncate(rear);
    char front[ME_NUMBER_TEXT_SIZE];
    char back[ME_NUMBER_TEXT_SIZE];
    me_FormatInt(front, 100 - n);
    me_FormatInt(back, n);
    std::strcpy(m_text, front);
    std::strcat(m_text, " / ");
    std::strcat(m_text, back);
    return m_text;
}

DaCamber::DaCamber(MeSystem* owner, uint32_t* storage, const char* name) : DaUL(owner, storage, name) {}

void DaCamber::SetFloat(float value)
{
    if (!(value >= 0.0f))
        value = 0.0f;
    else if (value > 6.0f)
        value = 6.0f;
    DaUL::SetFloat(value);
}

DaToe::DaToe(MeSystem* owner, uint32_t* storage, const char* name, uint32_t centre)
    : DaUL(owner, storage, name), m_centre(centre)
{
    // The start text "0" is that of the default set-up.
    m_lastValue = centre;
}

void DaToe::SetFloat(float value)
{
    if (std::isnan(value))
        return;
    const double top = 2.0 * m_centre;
    double steps = double(value) + m_centre + 0.5;
    steps = steps < 0.0 ? 0.0 : steps > top ? top : steps;
    *m_storage = uint32_t(me_Truncate(steps));
}

const char* DaToe::GetText()
{
    if (*m_storage != m_lastValue) {
        m_lastValue = *m_storage;
        me_FormatInt(m_text, int64_t(m_lastValue) - m_centre);
    }
    return m_text;
}

float DaToe::GetFloat() { return float(int64_t(*m_storage) - m_centre); }

FeGraphicsFlag::FeGraphicsFlag(MeSystem* owner, uint32_t flag, const char* name)
    : DaULFlag(owner, nullptr, flag, name), m_flag(flag)
{
}

void FeGraphicsFlag::SetFloat(float value)
{
    const uint32_t flags = race_Setup().GfxAdvanced;
    race_SetGraphicsChoices(value != 0.0f ? flags | m_flag : flags & ~m_flag);
}

float FeGraphicsFlag::GetFloat() { return race_Setup().GfxAdvanced & m_flag ? 1.0f : 0.0f; }

DaToeFront::DaToeFront(MeSystem* owner) : DaToe(owner, &race_PlayerChoices().carSetup->toeFront, "ToeFront", 8) {}

DaToeRear::DaToeRear(MeSystem* owner) : DaToe(owner, &race_PlayerChoices().carSetup->toeRear, "ToeRear", 5) {}

void fe_AddRaceVariables(MeSystem* screen)
{
    if (!screen)
        return;
    const RacePlayerChoices c = race_PlayerChoices();
    screen->Objects().AddVariableUL("Direction", c.trackMode);
    screen->Objects().AddVariableUL("StartType", c.startMode);
    screen->Objects().AddVariableUL("NLaps", c.laps);
    screen->Objects().AddVariableUL("NOpponents", c.opponents);
    screen->Objects().AddVariableUL("Condition", c.atmosphere);
    screen->Objects().AddVariableUL("Track", c.trackId);
    screen->Objects().AddVariableUL("Car", c.car);
    fe_AddNameOf(screen, "DirectionName", c.trackMode, directionName);
    fe_AddNameOf(screen, "StartTypeName", c.startMode, startName);
    fe_AddNameOf(screen, "ConditionName", c.atmosphere, conditionName);
    fe_AddNameOf(screen, "TrackName", c.trackId, trackName);
    fe_AddNameOf(screen, "CarName", c.car, carName);
    // The race's switches by their words: the black-flag rules, the
    // catch-up, the computer drivers' full physics.
    fe_AddNameOf(screen, "RulesName", c.rules, switchName);
    fe_AddNameOf(screen, "CatchUpName", c.catchup, switchName);
    fe_AddNameOf(screen, "AiPhysicsName", c.aiPhysics, switchName);
}

void fe_AddSetupNames(MeSystem* screen)
{
    const RaceSetupBlock& r = race_Setup();
    fe_AddNameOf(screen, "TyreTypeName", &r.GameTyre, tyreName);
    fe_AddNameOf(screen, "TransmissionName", &r.GameTransmission, transmissionName);
    fe_AddNameOf(screen, "AntiSpinName", &r.CarSetup.antiSpinSystem, switchName);
    fe_AddNameOf(screen, "AntiRollBarFrontName", &r.CarSetup.antiRollBarFront, stiffnessName);
    fe_AddNameOf(screen, "AntiRollBarRearName", &r.CarSetup.antiRollBarRear, stiffnessName);
    fe_AddNameOf(screen, "DampersFrontName", &r.CarSetup.dampersFront, stiffnessName);
    fe_AddNameOf(screen, "DampersRearName", &r.CarSetup.dampersRear, stiffnessName);
    fe_AddNameOf(screen, "RideHeightFrontName", &r.CarSetup.rideheightFront, heightName);
    fe_AddNameOf(screen, "RideHeightRearName", &r.CarSetup.rideheightRear, heightName);
    const PHY_CARSETUP& s = r.CarSetup;
    const struct {
        const char* name;
        const uint32_t* step;
        float (*radians)(uint32_t);
    } angles[] = {{"ToeFrontAngle", &s.toeFront, phy_ToeFrontAngle},
                  {"ToeRearAngle", &s.toeRear, phy_ToeRearAngle},
                  {"CamberFrontAngle", &s.camberFront, phy_CamberAngle},
                  {"CamberRearAngle", &s.camberRear, phy_CamberAngle}};
    for (const auto& a : angles)
        screen->Objects().AddVariable(DaObjectRef(new DaAngleOf(screen, a.step, a.radians, a.name)));
}

DaObjectRef fe_SampleShownText(MeSystem* system, const char* name)
{
    // Saved with no text of its own: the screen's variable fills it when shown.
    static char empty[1] = "";
    const size_t length = std::strlen(name);
    const bool angle = length >= 5 && std::strcmp(name + length - 5, "Angle") == 0;
    return DaObjectRef(new DaString(system, empty, angle ? FE_ANGLE_TEXT_CAPACITY : FE_NAME_TEXT_CAPACITY, name));
}

void fe_AddOptionNames(MeSystem* screen)
{
    if (!screen)
        return;
    for (const SettingDecl* d : settingsBound(setting_Table(), SETTING_MENU_MAIN | SETTING_MENU_RACE)) {
        if (d->names != SettingNames::Switch && d->names != SettingNames::Detail)
            continue;
        const std::string name = std::string(d->variable) + "Name";
        const FeNameOf nameOf = d->names == SettingNames::Switch ? switchName : detailName;
        if (d->bind == SettingBind::GraphicsFlag)
            screen->Objects().AddVariable(
                DaObjectRef(new DaNameOf(screen, &race_Setup().GfxAdvanced, d->bit, nameOf, name.c_str())));
        else
            fe_AddNameOf(screen, name.c_str(), settingField<uint32_t>(*d), nameOf);
    }
    // Force feedback is the current layout's, whichever that is.
    screen->Objects().AddVariable(DaObjectRef(new DaNameOf(
        screen,
        [] {
            const ControlLayout* layout = fe_CurrentLayout();
            return uint32_t(layout && (layout->flags & CTRLLAYOUT_FLAG_FORCE_FEEDBACK) ? 1 : 0);
        },
        switchName, "ForceFeedbackName")));
}

void fe_AddSettingVariables(MeSystem* screen, uint8_t menu)
{
    if (!screen)
        return;
    MeObjects& objects = screen->Objects();
    for (const SettingDecl* d : settingsBound(setting_Table(), menu)) {
        switch (d->bind) {
        case SettingBind::Round:
            objects.AddVariable(DaObjectRef(new DaFloatRound(screen, settingField<float>(*d), 1.0f, d->variable)));
            break;
        case SettingBind::Percent:
            objects.AddVariable(DaObjectRef(new DaFloatPercent(screen, settingField<float>(*d), d->variable)));
            break;
        case SettingBind::Signed: objects.AddVariableINT(d->variable, settingField<int32_t>(*d)); break;
        case SettingBind::Word: objects.AddVariableUL(d->variable, settingField<uint32_t>(*d)); break;
        case SettingBind::GraphicsFlag:
            objects.AddVariable(DaObjectRef(new FeGraphicsFlag(screen, d->bit, d->variable)));
            break;
        case SettingBind::RaceMusic:
            objects.AddVariable(
                DaObjectRef(new DaFloatPercent(screen, race_PlayerChoices().musicVolume, d->variable)));
            break;
        case SettingBind::None:
        case SettingBind::Own: break;
        }
    }
}

void fe_AddCarSetupVariables(MeSystem* screen)
{
    if (!screen)
        return;
    const RacePlayerChoices c = race_PlayerChoices();
    PHY_CARSETUP& s = *c.carSetup;
    // Each made by its class is added, and the making reference let go.
    auto add = [screen](DaObject* variable) { screen->Objects().AddVariable(DaObjectRef(variable)); };
    add(new DaForceFeedback(screen, "ForceFeedback"));
    // The transmission is 0 or 1: the same bits as an int.
    screen->Objects().AddVariableINT("Transmission", reinterpret_cast<int32_t*>(c.transmission));
    add(new DaBreakBalance(screen, &s.brakeBalance, "BrakeBalance"));
    screen->Objects().AddVariableUL("RideHeightFront", &s.rideheightFront);
    screen->Objects().AddVariableUL("RideHeightRear", &s.rideheightRear);
    screen->Objects().AddVariableUL("AntiSpin", &s.antiSpinSystem);
    screen->Objects().AddVariableUL("TyreType", c.tyre);
    fe_AddSetupNames(screen);
    add(new DaToeFront(screen));
    add(new DaToeRear(screen));
    add(new DaCamber(screen, &s.camberFront, "CamberFront"));
    add(new DaCamber(screen, &s.camberRear, "CamberRear"));
    for (uint32_t gear = 0; gear < 6; ++gear) {
        char name[8];
        std::snprintf(name, sizeof name, "Gear%u", gear + 1);
        add(new DaFloatRound(screen, &s.gearRatio[gear], 0.01f, name));
    }
    screen->Objects().AddVariableUL("AntiRollBarFront", &s.antiRollBarFront);
    screen->Objects().AddVariableUL("AntiRollBarRear", &s.antiRollBarRear);
    screen->Objects().AddVariableUL("DampersFront", &s.dampersFront);
    screen->Objects().AddVariableUL("DampersRear", &s.dampersRear);
}
