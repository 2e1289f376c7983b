#include "shell/config_values.h"

#include "foundation/error_reporter.h"
#include "foundation/strings.h"
#include "shell/config.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

const char CONFIG_DEFAULT_HIGHSCORES[] = "Highscores\\Default_Highscores.dta";
const char CONFIG_DEFAULT_PLAYER_NAME[] = "Player";
const char CHOICES_RENDER_DEPTH[] = "HighColour\0TrueColour\0";
const char CHOICES_TRANSMISSION[] = "Automatic\0Manual\0";
const char CHOICES_ATMOSPHERE[] = "Day\0Rain\0";
const char CHOICES_VIEWMODE[] =
    "Cockpit\0Inside\0Near\0Far\0Follow\0Free\0Spectate\0Hood\0Target\0Segpos\0Car\0Action\0Nothing\0";
const char CHOICES_DETAIL[] = "Very low\0Low\0Normal\0High\0";
const char CHOICES_UNIT_SPEED[] = "KMH\0MPH\0M/S\0KNOT\0";
const char CHOICES_UNIT_METRIC[] = "Metric\0Imperial\0";
const char CHOICES_UNIT_POWER[] = "HP\0W\0";
const char CHOICES_TIMER[] = "timeGetTime\0QueryPerformanceCounter\0";

ConfigSettings main_Settings;

namespace {

enum class Kind : uint8_t {
    Dword,       // u32 field
    Low16,       // u32 field keeping the low 16 bits
    Percent,     // float field, stored x 100
    PercentPref, // the same, its default from the field's current value
    Degrees,     // float field, stored unscaled
    Choice,      // i32 field, stored as a name of the list
    Unit,        // bits of the units word, stored as a name of the list
    Text,        // char field of `size` bytes
};

enum class Group : uint8_t { Devices, Game };

struct ValueSpec {
    const char* name;
    Kind kind;
    Group group;
    bool writeBack;
    size_t offset;
    uint32_t defaultValue;   // Dword, Low16, Percent, Degrees, Choice
    const char* defaultText; // Text
    const char* choices;     // Choice, Unit
    uint32_t size;           // Text: field size; Unit: bit mask (shift from the mask)
};

#define FIELD(member) offsetof(ConfigSettings, member)

constexpr ValueSpec dword(const char* name, Group g, size_t offset, uint32_t def, bool writeBack = true)
{
    return {name, Kind::Dword, g, writeBack, offset, def, nullptr, nullptr, 0};
}
constexpr ValueSpec scaled(const char* name, Kind kind, Group g, size_t offset, uint32_t def)
{
    return {name, kind, g, true, offset, def, nullptr, nullptr, 0};
}
constexpr ValueSpec choice(const char* name, Group g, size_t offset, const char* list, uint32_t def)
{
    return {name, Kind::Choice, g, true, offset, def, nullptr, list, 0};
}
constexpr ValueSpec unit(const char* name, const char* list, uint32_t mask)
{
    return {name, Kind::Unit, Group::Game, true, FIELD(units), 0, nullptr, list, mask};
}
constexpr ValueSpec text(const char* name, size_t offset, uint32_t size, const char* def, bool writeBack = true)
{
    return {name, Kind::Text, Group::Game, writeBack, offset, 0, def, nullptr, size};
}

constexpr Group D = Group::Devices;
constexpr Group G = Group::Game;

// In the order of reading. The track names are read first; the chosen track
// is resolved from them after the group.
const ValueSpec kValues[] = {
    dword("GfxFlags", D, FIELD(gfxFlags), 21503),
    {"GfxDisplayWidth", Kind::Low16, D, true, FIELD(displayWidth), 640, nullptr, nullptr, 0},
    {"GfxDisplayHeight", Kind::Low16, D, true, FIELD(displayHeight), 480, nullptr, nullptr, 0},
    choice("GfxRenderDepth", D, FIELD(renderDepth), CHOICES_RENDER_DEPTH, 0),
    scaled("GfxTextureScaleObject", Kind::Percent, D, FIELD(textureScaleObject), 100),
    scaled("GfxTextureScaleWorld", Kind::Percent, D, FIELD(textureScaleWorld), 100),
    dword("GfxRasterThreads", D, FIELD(rasterThreads), 0),
    dword("GfxFrameLimit", D, FIELD(frameLimit), 60),
    {"SoundOutput", Kind::Text, D, true, FIELD(soundOutput), 0, "", nullptr, SETTINGS_PATH_SIZE},

    text("GameLocation", FIELD(gameLocation), SETTINGS_NAME_SIZE, ""),
    text("GameTrack", FIELD(gameTrack), SETTINGS_NAME_SIZE, ""),
    dword("GameTrackMode", G, FIELD(trackMode), 0),
    dword("GameStartMode", G, FIELD(startMode), 0),
    dword("GameNOpponents", G, FIELD(opponents), 18),
    dword("GameNLaps", G, FIELD(laps), 3),
    dword("GameCar", G, FIELD(car), 0),
    dword("GameTyre", G, FIELD(tyre), 0),
    choice("GameTransmission", G, FIELD(transmission), CHOICES_TRANSMISSION, 0),
    dword("GameHumanFlags", G, FIELD(humanFlags), 0),
    choice("GameAtmosphere", G, FIELD(atmosphere), CHOICES_ATMOSPHERE, 0),
    dword("GameDifficulty", G, FIELD(difficulty), 2),
    dword("GameCatchup", G, FIELD(catchup), 0),
    dword("GameDamage", G, FIELD(damage), 2),
    dword("GameRules", G, FIELD(rules), 1),
    choice("GameViewmode", G, FIELD(viewMode), CHOICES_VIEWMODE, 2),
    dword("GameAIPhysics", G, FIELD(aiPhysics), 0),
    dword("GameCameras", G, FIELD(cameras), 65503),
    dword("GameWinnerVRAX", G, FIELD(winnerVRAX), 0),
    dword("GameWinnerZID", G, FIELD(winnerZID), 0),
    scaled("GameGearRatio1", Kind::Percent, G, FIELD(carSetup.gearRatio[0]), 100),
    scaled("GameGearRatio2", Kind::Percent, G, FIELD(carSetup.gearRatio[1]), 100),
    scaled("GameGearRatio3", Kind::Percent, G, FIELD(carSetup.gearRatio[2]), 100),
    scaled("GameGearRatio4", Kind::Percent, G, FIELD(carSetup.gearRatio[3]), 100),
    scaled("GameGearRatio5", Kind::Percent, G, FIELD(carSetup.gearRatio[4]), 100),
    scaled("GameGearRatio6", Kind::Percent, G, FIELD(carSetup.gearRatio[5]), 100),
    scaled("GameBrakeBalance", Kind::Percent, G, FIELD(carSetup.brakeBalance), 150),
    dword("GameAntiSpinSystem", G, FIELD(carSetup.antiSpinSystem), 0),
    dword("GameAntiRollBarFront", G, FIELD(carSetup.antiRollBarFront), 1),
    dword("GameAntiRollBarRear", G, FIELD(carSetup.antiRollBarRear), 1),
    dword("GameDampersFront", G, FIELD(carSetup.dampersFront), 1),
    dword("GameDampersRear", G, FIELD(carSetup.dampersRear), 1),
    dword("GameToeFront", G, FIELD(carSetup.toeFront), 8),
    dword("GameToeRear", G, FIELD(carSetup.toeRear), 5),
    dword("GameCamberFront", G, FIELD(carSetup.camberFront), 3),
    dword("GameCamberRear", G, FIELD(carSetup.camberRear), 4),
    dword("GameRideheightFront", G, FIELD(carSetup.rideheightFront), 1),
    dword("GameRideheightRear", G, FIELD(carSetup.rideheightRear), 1),
    dword("GfxAdvanced", G, FIELD(gfxAdvanced), 255),
    scaled("GfxViewdistance", Kind::Percent, G, FIELD(viewDistance), 100),
    scaled("GfxFieldOfView", Kind::Degrees, G, FIELD(fieldOfView), 80),
    choice("GfxCarDetail", G, FIELD(carDetail), CHOICES_DETAIL, 2),
    choice("GfxTrackDetail", G, FIELD(trackDetail), CHOICES_DETAIL, 2),
    dword("GfxRearMirror", G, FIELD(rearMirror), 0),
    dword("GfxNameTags", G, FIELD(nameTags), 1),
    dword("SoundFlags", G, FIELD(soundFlags), 3),
    scaled("SoundVolumeMusic", Kind::PercentPref, G, FIELD(volumeMusic), 0),
    scaled("SoundVolumeCars", Kind::PercentPref, G, FIELD(volumeCars), 0),
    scaled("SoundVolumeEnv", Kind::PercentPref, G, FIELD(volumeEnv), 0),
    scaled("SoundVolumeSpeech", Kind::PercentPref, G, FIELD(volumeSpeech), 0),
    scaled("SoundVolumeMenu", Kind::PercentPref, G, FIELD(volumeMenu), 0),
    scaled("SoundBalance", Kind::PercentPref, G, FIELD(balance), 0),
    unit("UnitSpeed", CHOICES_UNIT_SPEED, UNITS_SPEED_MASK),
    unit("UnitLength", CHOICES_UNIT_METRIC, UNITS_LENGTH_BIT),
    unit("UnitMass", CHOICES_UNIT_METRIC, UNITS_MASS_BIT),
    unit("UnitVolume", CHOICES_UNIT_METRIC, UNITS_VOLUME_BIT),
    unit("UnitPower", CHOICES_UNIT_POWER, UNITS_POWER_BIT),
    // The name other players see in a network game: a neutral word until
    // the player types one, never the account's login name told unasked.
    text("PlayerName", FIELD(playerName), SETTINGS_NAME_SIZE, CONFIG_DEFAULT_PLAYER_NAME),
    text("GameControlLayout", FIELD(controlLayout), SETTINGS_NAME_SIZE, ""),
    text("PathControlLayouts", FIELD(pathControlLayouts), SETTINGS_PATH_SIZE, "ControlLayouts"),
    text("FileHighscores", FIELD(fileHighscores), SETTINGS_PATH_SIZE, CONFIG_DEFAULT_HIGHSCORES, false),
    text("PathSavedGames", FIELD(pathSavedGames), SETTINGS_PATH_SIZE, "SavedGames"),
    text("PathRecordings", FIELD(pathRecordings), SETTINGS_PATH_SIZE, "Recordings", false),
};

#undef FIELD

template <typename T>
T& field(ConfigSettings& s, size_t offset)
{
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(&s) + offset);
}

uint32_t shiftOf(uint32_t mask)
{
    uint32_t shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Settings texts keep at most size - 2 characters, as the game always cut them.
void copyText(char* destination, const char* source, uint32_t size)
{
    str_CopyN(destination, source ? source : "", int32_t(size));
}

void readValue(ConfigSettings& s, const ValueSpec& v)
{
    switch (v.kind) {
    case Kind::Dword: field<uint32_t>(s, v.offset) = config_GetDword(v.name, v.defaultValue); break;
    case Kind::Low16: field<uint32_t>(s, v.offset) = config_GetDword(v.name, v.defaultValue) & 0xFFFF; break;
    case Kind::Percent:
        field<float>(s, v.offset) = config_StoredToPercent(config_GetDword(v.name, v.defaultValue));
        break;
    case Kind::PercentPref: {
        float& value = field<float>(s, v.offset);
        value = config_StoredToPercent(config_GetDword(v.name, config_PercentToStored(value)));
        break;
    }
    case Kind::Degrees: field<float>(s, v.offset) = float(config_GetDword(v.name, v.defaultValue)); break;
    case Kind::Choice:
        field<int32_t>(s, v.offset) = config_GetChoice(v.name, v.choices, int32_t(v.defaultValue));
        break;
    case Kind::Unit: {
        uint32_t& units = field<uint32_t>(s, v.offset);
        uint32_t index = uint32_t(config_GetChoice(v.name, v.choices, 0));
        units = (units & ~v.size) | ((index << shiftOf(v.size)) & v.size);
        break;
    }
    case Kind::Text: copyText(&field<char>(s, v.offset), config_GetString(v.name, v.defaultText), v.size); break;
    }
}

uint32_t writeValue(ConfigSettings& s, const ValueSpec& v)
{
    switch (v.kind) {
    case Kind::Dword: return config_SetDword(v.name, field<uint32_t>(s, v.offset));
    case Kind::Low16: return config_SetDword(v.name, field<uint32_t>(s, v.offset) & 0xFFFF);
    case Kind::Percent:
    case Kind::PercentPref: return config_SetDword(v.name, config_PercentToStored(field<float>(s, v.offset)));
    case Kind::Degrees: {
        float degrees = field<float>(s, v.offset);
        return config_SetDword(v.name,
                               std::isfinite(degrees) && degrees > 0.0f && degrees < 4.0e9f ? uint32_t(degrees) : 0u);
    }
    case Kind::Choice: return config_SetChoice(v.name, v.choices, field<int32_t>(s, v.offset));
    case Kind::Unit: {
        uint32_t units = field<uint32_t>(s, v.offset);
        return config_SetChoice(v.name, v.choices, int32_t((units & v.size) >> shiftOf(v.size)));
    }
    case Kind::Text: return config_SetString(v.name, &field<char>(s, v.offset));
    }
    return 0;
}

// The track names of the chosen entry; false when the entry or its names are
// unknown, and the stored names then stay as they are.
bool chosenTrackNames(const ConfigSettings& s, const char*& location, const char*& variant)
{
    if (!s.tracks || s.trackIndex >= s.trackCount)
        return false;
    const TrackEntry& entry = s.tracks[s.trackIndex];
    location = track_LocationName(track_LocationIndex(entry));
    variant = track_VariantName(track_VariantIndex(entry));
    return location && variant;
}

void readGroup(ConfigSettings& s, Group group)
{
    for (const ValueSpec& v : kValues)
        if (v.group == group)
            readValue(s, v);
}

uint32_t writeGroup(ConfigSettings& s, Group group)
{
    uint32_t ok = 1;
    for (const ValueSpec& v : kValues)
        if (v.group == group && v.writeBack)
            ok &= writeValue(s, v);
    return ok;
}

} // namespace

uint32_t config_PercentToStored(float scale)
{
    if (!std::isfinite(scale))
        return 0;
    float stored = std::nearbyint(scale * 100.0f);
    if (stored >= 2147483647.0f)
        return 0x7FFFFFFF;
    if (stored <= -2147483648.0f)
        return 0x80000000u;
    return uint32_t(int32_t(stored));
}

float config_StoredToPercent(uint32_t stored) { return float(int32_t(stored)) * 0.01f; }

uint32_t config_FindTrack(const TrackEntry* tracks, uint32_t count, const char* location, const char* variant)
{
    if (!tracks || !location || !variant)
        return 0;
    std::string wanted = std::string(location) + " " + variant;
    for (uint32_t i = 0; i < count; ++i) {
        const char* l = track_LocationName(track_LocationIndex(tracks[i]));
        const char* v = track_VariantName(track_VariantIndex(tracks[i]));
        if (l && v && str_EqualNoCase(wanted.c_str(), (std::string(l) + " " + v).c_str()))
            return i;
    }
    return 0;
}

void main_ConfigReadDevices()
{
    ConfigSettings& s = main_Settings;
    // The lists come from device enumeration (3D devices, sound drivers,
    // installed languages), which runs before this read.
    s.gfxDevice = config_GetChoice("GfxDevice", s.gfxDeviceNames, -1);
    s.soundDevice = config_GetChoice("SoundDevice", s.soundDeviceNames, -1);
    s.language = config_GetChoice("Language", s.languageNames, -1);
    readGroup(s, Group::Devices);
    s.devicesLoaded = 1;
}

void main_ConfigReadGame()
{
    ConfigSettings& s = main_Settings;
    s.trackIndex = 0;
    readGroup(s, Group::Game);
    s.trackIndex = config_FindTrack(s.tracks, s.trackCount, s.gameLocation, s.gameTrack);
    // The best-time records file named by FileHighscores belongs to the race
    // logic above this layer: whoever runs start-up and shut-down hands
    // fileHighscores to records_LoadFile and records_SaveFile.
    s.gameLoaded = 1;
}

uint32_t main_ConfigWrite()
{
    ConfigSettings& s = main_Settings;
    uint32_t ok = 1;
    if (s.devicesLoaded) {
        ok &= writeGroup(s, Group::Devices);
        s.devicesLoaded = 0;
    }
    if (s.gameLoaded) {
        const char* location = nullptr;
        const char* variant = nullptr;
        if (chosenTrackNames(s, location, variant)) {
            copyText(s.gameLocation, location, SETTINGS_NAME_SIZE);
            copyText(s.gameTrack, variant, SETTINGS_NAME_SIZE);
        }
        ok &= writeGroup(s, Group::Game);
        s.gameLoaded = 0;
    }
    if (!ok)
        LOG_TRACE();
    return ok;
}

int32_t config_ReadTimer()
{
    main_Settings.timer = config_GetChoice("Timer", CHOICES_TIMER, 1);
    config_SetChoice("Timer", CHOICES_TIMER, main_Settings.timer);
    return main_Settings.timer;
}
