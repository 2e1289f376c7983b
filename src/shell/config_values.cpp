/*
 * Moves the run-time settings between main_Settings and the configuration store, driven by the
 * rows of the settings table. Each row gives a storage kind, a file name and a byte offset into
 * ConfigSettings, and one switch per direction turns the kind into a typed read or write. The
 * device lists and the track table have to be in main_Settings before their group is read, because
 * choices and the track are looked up in them. Reading a group sets its loaded mark, and a save
 * writes only marked groups, so values that were not read do not replace stored ones.
 */
#include "shell/config_values.h"

#include "foundation/error_reporter.h"
#include "foundation/strings.h"
#include "shell/config.h"
#include "shell/setting_table.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

const char CONFIG_DEFAULT_HIGHSCORES[] = "Highscores\\Default_Highscores.dta";
const char CONFIG_DEFAULT_PLAYER_NAME[] = "Player";
// In these lists the position of a name is the number held at run time, while the file keeps the
// name. Reordering a list therefore changes what the numeric defaults mean, though not what stored
// files mean.
const char CHOICES_RENDER_DEPTH[] = "HighColour\0TrueColour\0";
const char CHOICES_TRANSMISSION[] = "Automatic\0Manual\0";
const char CHOICES_ATMOSPHERE[] = "Day\0Rain\0";
// The default viewMode of 2 in ConfigSettings counts from 0 here and means "Near".
const char CHOICES_VIEWMODE[] =
    "Cockpit\0Inside\0Near\0Far\0Follow\0Free\0Spectate\0Hood\0Target\0Segpos\0Car\0Action\0Nothing\0";
const char CHOICES_DETAIL[] = "Very low\0Low\0Normal\0High\0";
// Four names fill the two bits of UNITS_SPEED_MASK (0 to 3); a fifth would need a wider mask.
const char CHOICES_UNIT_SPEED[] = "KMH\0MPH\0M/S\0KNOT\0";
const char CHOICES_UNIT_METRIC[] = "Metric\0Imperial\0";
const char CHOICES_UNIT_POWER[] = "HP\0W\0";
const char CHOICES_TIMER[] = "timeGetTime\0QueryPerformanceCounter\0";

// Its member initialisers matter beyond start-up: the volumes and the balance use the value
// already held here as the default of their read.
ConfigSettings main_Settings;

namespace {

// T must be the exact type of the member at that offset. Nothing checks this, so a table row's
// storage kind and its offset have to agree.
template <typename T>
T& field(ConfigSettings& s, size_t offset)
{
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(&s) + offset);
}

// Number of zero bits below the lowest set bit: 0x20 gives 5 and 0x3 gives 0. The test for a zero
// mask ends the loop, which would otherwise not stop.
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
    // A null source is copied as an empty text.
    str_CopyN(destination, source ? source : "", int32_t(size));
}

// The size member of a row changes meaning with the kind: the byte size of the buffer for Text, a
// bit mask for Unit, and for DeviceChoice the offset of the member that points to the choice list.
void readValue(ConfigSettings& s, const SettingDecl& v)
{
    switch (v.store) {
    case SettingStore::Dword: field<uint32_t>(s, v.offset) = config_GetDword(v.fileName, v.defaultValue); break;
    case SettingStore::Percent:
        field<float>(s, v.offset) = config_StoredToPercent(config_GetDword(v.fileName, v.defaultValue));
        break;
    case SettingStore::PercentPref: {
        float& value = field<float>(s, v.offset);
        // The present value, turned into its stored form, serves as the default, so a file without
        // the name leaves the preference as it was, to the nearest percent.
        value = config_StoredToPercent(config_GetDword(v.fileName, config_PercentToStored(value)));
        break;
    }
    case SettingStore::Degrees: field<float>(s, v.offset) = float(config_GetDword(v.fileName, v.defaultValue)); break;
    case SettingStore::Choice:
        field<int32_t>(s, v.offset) = config_GetChoice(v.fileName, v.choices, int32_t(v.defaultValue));
        break;
    case SettingStore::DeviceChoice:
        field<int32_t>(s, v.offset) =
            config_GetChoice(v.fileName, field<const char*>(s, v.size), int32_t(v.defaultValue));
        break;
    case SettingStore::Unit: {
        const uint32_t mask = uint32_t(v.size);
        uint32_t& units = field<uint32_t>(s, v.offset);
        uint32_t index = uint32_t(config_GetChoice(v.fileName, v.choices, 0));
        // Only the bits under the mask change, since several rows share this word. With mask 0x20
        // and index 1 the shift is 5, so 0x20 is set and the speed bits below stay.
        units = (units & ~mask) | ((index << shiftOf(mask)) & mask);
        break;
    }
    case SettingStore::Text:
        copyText(&field<char>(s, v.offset), config_GetString(v.fileName, v.defaultText), uint32_t(v.size));
        break;
    case SettingStore::None: break;
    }
}

// The reverse of readValue, kind by kind; a change to the form of one needs the same change in the
// other.
bool writeValue(ConfigSettings& s, const SettingDecl& v)
{
    switch (v.store) {
    case SettingStore::Dword: return config_SetDword(v.fileName, field<uint32_t>(s, v.offset));
    case SettingStore::Percent:
    case SettingStore::PercentPref: return config_SetDword(v.fileName, config_PercentToStored(field<float>(s, v.offset)));
    case SettingStore::Degrees: {
        float degrees = field<float>(s, v.offset);
        // Converting a negative, non-finite or too large float to an unsigned integer is undefined
        // in C++, so such angles are stored as 0. A fraction is dropped: 80.9 is kept as 80.
        return config_SetDword(v.fileName,
                               std::isfinite(degrees) && degrees > 0.0f && degrees < 4.0e9f ? uint32_t(degrees) : 0u);
    }
    case SettingStore::Choice: return config_SetChoice(v.fileName, v.choices, field<int32_t>(s, v.offset));
    case SettingStore::DeviceChoice:
        return config_SetChoice(v.fileName, field<const char*>(s, v.size), field<int32_t>(s, v.offset));
    case SettingStore::Unit: {
        const uint32_t mask = uint32_t(v.size);
        uint32_t units = field<uint32_t>(s, v.offset);
        return config_SetChoice(v.fileName, v.choices, int32_t((units & mask) >> shiftOf(mask)));
    }
    case SettingStore::Text: return config_SetString(v.fileName, &field<char>(s, v.offset));
    // A row that stores nothing counts as written, so it does not make its group fail.
    case SettingStore::None: return true;
    }
    return false;
}

// The track names of the chosen entry; false when the entry or its names are
// unknown, and the stored names then stay as they are.
bool chosenTrackNames(const ConfigSettings& s, const char*& location, const char*& variant)
{
    // The index is checked against the table in use, as the table may be absent or shorter than
    // the index expects.
    if (!s.tracks || s.trackIndex >= s.trackCount)
        return false;
    const TrackEntry& entry = s.tracks[s.trackIndex];
    location = track_LocationName(track_LocationIndex(entry));
    variant = track_VariantName(track_VariantIndex(entry));
    return location && variant;
}

// A row without a name of its own is kept in another row's value.
void readGroup(ConfigSettings& s, SettingGroup group)
{
    const SettingTable table = setting_Table();
    for (uint32_t i = 0; i < table.count; ++i)
        if (table.rows[i].fileName && table.rows[i].group == group)
            readValue(s, table.rows[i]);
}

// Rows not marked writeBack are read but left out here.
bool writeGroup(ConfigSettings& s, SettingGroup group)
{
    bool ok = true;
    const SettingTable table = setting_Table();
    for (uint32_t i = 0; i < table.count; ++i) {
        const SettingDecl& v = table.rows[i];
        if (v.fileName && v.group == group && v.writeBack)
            ok = writeValue(s, v) && ok;
    }
    return ok;
}

} // namespace

// Not-a-number and infinities become 0, and values beyond a signed 32-bit word are held at its
// ends.
uint32_t config_PercentToStored(float scale)
{
    if (!std::isfinite(scale))
        return 0;
    // Rounding is needed because a scale such as 0.29 may multiply to slightly under 29, and plain
    // truncation would lose a percent on a save.
    float stored = std::nearbyint(scale * 100.0f);
    // As a float this limit is 2147483648, so the comparison catches every value too large for the
    // cast below.
    if (stored >= 2147483647.0f)
        return 0x7FFFFFFF;
    if (stored <= -2147483648.0f)
        return 0x80000000u;
    // Going through the signed type keeps negatives: -1.0 becomes -100, stored as 0xFFFFFF9C, and
    // config_StoredToPercent reads it back as -1.0.
    return uint32_t(int32_t(stored));
}

float config_StoredToPercent(uint32_t stored) { return float(int32_t(stored)) * 0.01f; }

// A result of 0 can mean the first entry matched or nothing did; callers cannot tell these apart.
// Entries whose names are unknown are passed over, and the first match wins.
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
    // The device choices' lists come from device enumeration (3D devices,
    // sound drivers, installed languages), which runs before this read.
    readGroup(s, SettingGroup::Devices);
    s.devicesLoaded = 1;
}

void main_ConfigReadGame()
{
    ConfigSettings& s = main_Settings;
    s.trackIndex = 0;
    readGroup(s, SettingGroup::Game);
    // The file keeps names instead of an index, so the index is worked out again from the texts
    // just read and follows the track if the table's order changes.
    s.trackIndex = config_FindTrack(s.tracks, s.trackCount, s.gameLocation, s.gameTrack);
    // The best-time records file named by FileHighscores belongs to the race
    // logic above this layer: whoever runs start-up and shut-down hands
    // fileHighscores to records_LoadFile and records_SaveFile.
    s.gameLoaded = 1;
}

// The marks are cleared even when the save failed, so a second call writes nothing until a group
// is read again.
uint32_t main_ConfigWrite()
{
    const uint32_t ok = main_ConfigSave();
    main_Settings.devicesLoaded = main_Settings.gameLoaded = 0;
    return ok;
}

// With neither group marked this writes nothing and reports success.
uint32_t main_ConfigSave()
{
    ConfigSettings& s = main_Settings;
    bool ok = true;
    if (s.devicesLoaded)
        ok = writeGroup(s, SettingGroup::Devices);
    if (s.gameLoaded) {
        const char* location = nullptr;
        const char* variant = nullptr;
        // The names must be refreshed before the group is written, since they are what the file
        // keeps of the track choice.
        if (chosenTrackNames(s, location, variant)) {
            copyText(s.gameLocation, location, SETTINGS_NAME_SIZE);
            copyText(s.gameTrack, variant, SETTINGS_NAME_SIZE);
        }
        ok = writeGroup(s, SettingGroup::Game) && ok;
    }
    if (!ok)
        LOG_TRACE();
    return ok;
}

// Stands apart from the two groups and their marks. The default index 1 is
// "QueryPerformanceCounter".
int32_t config_ReadTimer()
{
    main_Settings.timer = config_GetChoice("Timer", CHOICES_TIMER, 1);
    config_SetChoice("Timer", CHOICES_TIMER, main_Settings.timer);
    return main_Settings.timer;
}

bool config_ResetValue(ConfigSettings& s, const SettingDecl& v)
{
    // The values a settings file without the name gives (readValue).
    switch (v.store) {
    case SettingStore::Dword: field<uint32_t>(s, v.offset) = v.defaultValue; return true;
    case SettingStore::Percent: field<float>(s, v.offset) = config_StoredToPercent(v.defaultValue); return true;
    case SettingStore::Degrees: field<float>(s, v.offset) = float(v.defaultValue); return true;
    case SettingStore::Choice: field<int32_t>(s, v.offset) = int32_t(v.defaultValue); return true;
    // Clearing the masked bits selects the first choice, the same default 0 that readValue passes,
    // and leaves the other units in the word alone.
    case SettingStore::Unit: field<uint32_t>(s, v.offset) &= ~uint32_t(v.size); return true;
    case SettingStore::Text: copyText(&field<char>(s, v.offset), v.defaultText, uint32_t(v.size)); return true;
    // A preference's percent is its own default; a device is the machine's
    // choice; a bit of another row's word goes back with that word.
    case SettingStore::PercentPref:
    case SettingStore::DeviceChoice:
    case SettingStore::None: return false;
    }
    return false;
}

// Changes the settings in memory only; the file follows at the next save of the group.
bool config_ResetNamed(ConfigSettings& s, const char* fileName)
{
    const SettingDecl* row = setting_FindFileName(setting_Table(), fileName);
    return row && config_ResetValue(s, *row);
}

// Returns the caller's own pointer when the name is usable, so the result lives only as long as
// that text.
const char* config_PlayerName(const char* name)
{
    // Bytes are compared unsigned, so those from 0x80 up, as in UTF-8 letters, count as visible.
    for (const char* c = name; c && *c; ++c)
        if (uint8_t(*c) > ' ' && uint8_t(*c) != 0x7F)
            return name;
    return CONFIG_DEFAULT_PLAYER_NAME;
}
