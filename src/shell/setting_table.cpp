/*
 * Describes the game's settings as one constant table in which a row ties a place in
 * ConfigSettings to its name and default in the settings file and, for some, to a menu variable
 * and its rows on the options pages. Small constexpr builders make a row from the inside out: one
 * gives the file's side, edited adds the variable and its range, and page and race add the places
 * on screen. The functions at the end search a table handed to them from its first row on.
 * setting_Table tells which table is in force: the built-in one, or another set through
 * setting_UseTable.
 */
#include "shell/setting_table.h"

#include "shell/config_values.h"

#include <cstring>

namespace {

// Rows hold byte offsets instead of pointers, so the table can be constant and isn't tied to one
// ConfigSettings object.
#define FIELD(member) offsetof(ConfigSettings, member)

using S = SettingStore;
// Short names that keep the rows readable; they are local to this file.
constexpr SettingGroup D = SettingGroup::Devices;
constexpr SettingGroup G = SettingGroup::Game;
constexpr SettingPage GRAPHICS = SettingPage::Graphics;
constexpr SettingPage SOUND = SettingPage::Sound;
constexpr SettingPage PLAYER = SettingPage::Player;
// Both menu bits together, the default for a row that edited binds.
constexpr uint8_t BOTH = SETTING_MENU_MAIN | SETTING_MENU_RACE;

// The file's side of a row.
constexpr SettingDecl stored(const char* name, SettingStore store, SettingGroup group, size_t offset,
                             uint32_t defaultValue, const char* choices = nullptr, size_t size = 0,
                             const char* defaultText = nullptr, bool writeBack = true)
{
    // Starts from the defaults of SettingDecl, so the menu side of a row stays as declared there
    // until edited, page or race fills it in.
    SettingDecl d;
    d.fileName = name;
    d.store = store;
    d.group = group;
    // True unless the builder says otherwise; the device choices and a few texts, such as
    // "PathRecordings", pass false.
    d.writeBack = writeBack;
    d.offset = offset;
    d.defaultValue = defaultValue;
    d.defaultText = defaultText;
    d.choices = choices;
    // Its meaning depends on the store: the capacity of the field for a text, the mask of bits for
    // a unit, and the offset of the list of names for a device choice. Code that reads it must
    // look at the store first.
    d.size = size;
    return d;
}
// A plain number with no list of choices; any limits have to come from elsewhere, as the row
// carries none unless edited adds them.
constexpr SettingDecl dword(const char* name, SettingGroup group, size_t offset, uint32_t defaultValue)
{
    return stored(name, S::Dword, group, offset, defaultValue);
}
// Takes its default in percent, so 100 stands for the unscaled value and the brake balance starts
// at 150.
constexpr SettingDecl percent(const char* name, SettingGroup group, size_t offset, uint32_t defaultValue)
{
    return stored(name, S::Percent, group, offset, defaultValue);
}
// The list of choices and the default travel together, so a change to a list means looking at the
// defaults of the rows that use it.
constexpr SettingDecl choice(const char* name, SettingGroup group, size_t offset, const char* list,
                             uint32_t defaultValue)
{
    return stored(name, S::Choice, group, offset, defaultValue, list);
}
// Every unit row points at the same word, units, and differs only in the bits it covers. The mask
// goes in through the size parameter.
constexpr SettingDecl unit(const char* name, const char* list, uint32_t mask)
{
    return stored(name, S::Unit, G, FIELD(units), 0, list, mask);
}
// The numeric default is 0 and has no say here; defaultText carries the default. The size must be
// that of the field at the offset, since nothing here ties the two together.
constexpr SettingDecl text(const char* name, SettingGroup group, size_t offset, size_t size, const char* defaultText,
                           bool writeBack = true)
{
    return stored(name, S::Text, group, offset, 0, nullptr, size, defaultText, writeBack);
}
// The index into a list that device enumeration leaves in the settings.
constexpr SettingDecl device(const char* name, size_t offset, size_t listOffset)
{
    // The default is 4294967295, which can't be a real index, and the offset of the name list goes
    // in through the size parameter.
    return stored(name, S::DeviceChoice, D, offset, uint32_t(-1), nullptr, listOffset, nullptr, false);
}
// A bit of the graphics choices, which the file keeps in "GfxAdvanced".
constexpr SettingDecl graphicsFlag(uint32_t bit)
{
    // Sets no file name, because the flag has no entry of its own in the file: its state is read
    // and written with the whole word.
    SettingDecl d;
    d.offset = FIELD(gfxAdvanced);
    // A mask, not a bit number. The eight flags run from 0x1 to 0x80 and add up to 255, the
    // default of "GfxAdvanced", so they all start switched on.
    d.bit = bit;
    return d;
}

// The menus' side: the variable, how the menus bind it, its place among the
// settings they bind (the order their screens were made with), its range and
// how its value is named.
constexpr SettingDecl edited(SettingDecl d, const char* variable, SettingBind bind, uint8_t bindOrder, float minimum,
                             float maximum, SettingNames names = SettingNames::Number, uint8_t menus = BOTH)
{
    // The row comes in by value and goes back changed, which is what allows the calls to be nested
    // and keeps the file's side as it was.
    d.variable = variable;
    d.bind = bind;
    // The rows that aren't bound as Own use 0 to 18, each once, starting with "FOV" at 0. A new
    // one needs a number of its own. Own rows pass 0 as a filler.
    d.bindOrder = bindOrder;
    // An Own row belongs to no menu's shared binding, whatever the menus argument says.
    d.menus = bind == SettingBind::Own ? 0 : menus;
    // The range is in the unit the menu shows: the field of view runs from 60 to 90 and the view
    // distance from 50 to 250 percent. Text rows pass 0 for both ends.
    d.minimum = minimum;
    d.maximum = maximum;
    d.names = names;
    return d;
}
// A graphics flag ready for the menus: off or on as 0 or 1, and bound in both menus through the
// default of edited.
constexpr SettingDecl flag(uint32_t bit, const char* variable, uint8_t bindOrder)
{
    SettingDecl d = edited(graphicsFlag(bit), variable, SettingBind::GraphicsFlag, bindOrder, 0.0f, 1.0f,
                           SettingNames::Switch);
    return d;
}
// Its row on a main menu's options page.
constexpr SettingDecl page(SettingDecl d, SettingPage on, uint8_t row, const char* caption)
{
    // Rows count from 0 on each page. setting_AtRow returns the first match, so two settings given
    // the same page and row would hide the later one.
    d.options = {on, row, caption};
    return d;
}
// Its row on the in-race menu's options page.
constexpr SettingDecl race(SettingDecl d, SettingPage on, uint8_t row, const char* caption)
{
    // Independent of the place that page sets, so a setting may have another row and caption here:
    // "Skidmarks" is row 7 of the options page and row 5 in the race, and "Reflections" becomes
    // "Env. map". Without this call a setting has no row in the race.
    d.race = {on, row, caption};
    return d;
}

using B = SettingBind;
using N = SettingNames;

// In the order of reading. The three device choices come first, over the
// lists device enumeration left; the track names are read before the chosen
// track is resolved from them, after the group. A graphics flag's row
// follows the word that keeps it. The view and the detail take effect when a
// race sets up its display; the in-race menu offers what a race can change
// under way (the lens and view distance, which the next session's cameras
// take, and the switches the race reads as it draws).
const SettingDecl kSettings[] = {
    device("GfxDevice", FIELD(gfxDevice), FIELD(gfxDeviceNames)),
    page(edited(device("SoundDevice", FIELD(soundDevice), FIELD(soundDeviceNames)), "SoundDevice", B::Own, 0, 0.0f,
                float(SETTING_SOUND_DEVICE_STEPS), N::Device),
         SOUND, 5, "Device"),
    device("Language", FIELD(language), FIELD(languageNames)),
    dword("GfxFlags", D, FIELD(gfxFlags), 21503),
    dword("GfxDisplayWidth", D, FIELD(displayWidth), 640),
    dword("GfxDisplayHeight", D, FIELD(displayHeight), 480),
    choice("GfxRenderDepth", D, FIELD(renderDepth), CHOICES_RENDER_DEPTH, 0),
    percent("GfxTextureScaleObject", D, FIELD(textureScaleObject), 100),
    percent("GfxTextureScaleWorld", D, FIELD(textureScaleWorld), 100),
    dword("GfxRasterThreads", D, FIELD(rasterThreads), 0),
    dword("GfxFrameLimit", D, FIELD(frameLimit), 60),
    // And the output the driver plays on, of those the machine lists.
    page(edited(text("SoundOutput", D, FIELD(soundOutput), SETTINGS_PATH_SIZE, ""), "SoundOutput", B::Own, 0, 0.0f,
                float(SETTING_SOUND_DEVICE_STEPS), N::Device),
         SOUND, 6, "Output"),

    text("GameLocation", G, FIELD(gameLocation), SETTINGS_NAME_SIZE, ""),
    text("GameTrack", G, FIELD(gameTrack), SETTINGS_NAME_SIZE, ""),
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
    percent("GameGearRatio1", G, FIELD(carSetup.gearRatio[0]), 100),
    percent("GameGearRatio2", G, FIELD(carSetup.gearRatio[1]), 100),
    percent("GameGearRatio3", G, FIELD(carSetup.gearRatio[2]), 100),
    percent("GameGearRatio4", G, FIELD(carSetup.gearRatio[3]), 100),
    percent("GameGearRatio5", G, FIELD(carSetup.gearRatio[4]), 100),
    percent("GameGearRatio6", G, FIELD(carSetup.gearRatio[5]), 100),
    percent("GameBrakeBalance", G, FIELD(carSetup.brakeBalance), 150),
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
    race(page(flag(0x1, "BestLine", 6), GRAPHICS, 6, "Best line"), GRAPHICS, 6, "Best line"),
    race(page(flag(0x2, "Skidmarks", 7), GRAPHICS, 7, "Skidmarks"), GRAPHICS, 5, "Skidmarks"),
    race(page(flag(0x4, "Envmap", 8), GRAPHICS, 8, "Reflections"), GRAPHICS, 7, "Env. map"),
    page(flag(0x8, "Demomap", 9), GRAPHICS, 9, "Demo map"),
    race(page(flag(0x10, "Lensref", 10), GRAPHICS, 10, "Lens flares"), GRAPHICS, 8, "Flares"),
    race(page(flag(0x20, "HUD", 11), GRAPHICS, 11, "HUD"), GRAPHICS, 4, "HUD"),
    race(page(flag(0x40, "Sky", 12), GRAPHICS, 12, "Sky"), GRAPHICS, 9, "Sky"),
    page(flag(0x80, "VSync", 13), GRAPHICS, 13, "VSync"),
    race(page(edited(percent("GfxViewdistance", G, FIELD(viewDistance), 100), "ViewDistance", B::Percent, 1, 50.0f,
                     250.0f),
              GRAPHICS, 1, "View distance"),
         GRAPHICS, 1, "Distance"),
    race(page(edited(stored("GfxFieldOfView", S::Degrees, G, FIELD(fieldOfView), 80), "FOV", B::Round, 0, 60.0f, 90.0f),
              GRAPHICS, 0, "Field of view"),
         GRAPHICS, 0, "Lens"),
    page(edited(choice("GfxCarDetail", G, FIELD(carDetail), CHOICES_DETAIL, 2), "CarDetail", B::Signed, 2, 0.0f, 3.0f,
                N::Detail),
         GRAPHICS, 2, "Car detail"),
    page(edited(choice("GfxTrackDetail", G, FIELD(trackDetail), CHOICES_DETAIL, 2), "TrackDetail", B::Signed, 3, 0.0f,
                3.0f, N::Detail),
         GRAPHICS, 3, "Track detail"),
    race(page(edited(dword("GfxRearMirror", G, FIELD(rearMirror), 0), "RearMirror", B::Word, 4, 0.0f, 1.0f, N::Switch),
              GRAPHICS, 4, "Rear mirror"),
         GRAPHICS, 2, "Mirror"),
    race(page(edited(dword("GfxNameTags", G, FIELD(nameTags), 1), "NameTags", B::Word, 5, 0.0f, 1.0f, N::Switch),
              GRAPHICS, 5, "Name tags"),
         GRAPHICS, 3, "Name tags"),
    dword("SoundFlags", G, FIELD(soundFlags), 3),
    // The volumes are set in percent, and take effect at once.
    race(page(edited(stored("SoundVolumeMusic", S::PercentPref, G, FIELD(volumeMusic), 0), "MusicVolume", B::RaceMusic,
                     17, 0.0f, 100.0f),
              SOUND, 0, "Music"),
         SOUND, 3, "Music"),
    race(page(edited(stored("SoundVolumeCars", S::PercentPref, G, FIELD(volumeCars), 0), "CarVolume", B::Percent, 14,
                     0.0f, 100.0f),
              SOUND, 1, "Cars"),
         SOUND, 0, "Cars"),
    race(page(edited(stored("SoundVolumeEnv", S::PercentPref, G, FIELD(volumeEnv), 0), "EnvironmentVolume",
                     B::Percent, 16, 0.0f, 100.0f),
              SOUND, 3, "Surroundings"),
         SOUND, 2, "Surroundings"),
    race(page(edited(stored("SoundVolumeSpeech", S::PercentPref, G, FIELD(volumeSpeech), 0), "SpeechVolume",
                     B::Percent, 15, 0.0f, 100.0f),
              SOUND, 2, "Speech"),
         SOUND, 1, "Speech"),
    page(edited(stored("SoundVolumeMenu", S::PercentPref, G, FIELD(volumeMenu), 0), "MenuVolume", B::Percent, 18, 0.0f,
                100.0f),
         SOUND, 4, "Menu"),
    stored("SoundBalance", S::PercentPref, G, FIELD(balance), 0),
    page(edited(unit("UnitSpeed", CHOICES_UNIT_SPEED, UNITS_SPEED_MASK), "Speedometer", B::Own, 0, 0.0f, 1.0f,
                N::SpeedUnits),
         PLAYER, 1, "Speed units"),
    unit("UnitLength", CHOICES_UNIT_METRIC, UNITS_LENGTH_BIT),
    unit("UnitMass", CHOICES_UNIT_METRIC, UNITS_MASS_BIT),
    unit("UnitVolume", CHOICES_UNIT_METRIC, UNITS_VOLUME_BIT),
    unit("UnitPower", CHOICES_UNIT_POWER, UNITS_POWER_BIT),
    // The name other players see in a network game: a neutral word until
    // the player types one, never the account's login name told unasked.
    page(edited(stored("PlayerName", S::Text, G, FIELD(playerName), 0, nullptr, SETTINGS_NAME_SIZE, CONFIG_DEFAULT_PLAYER_NAME), "PlayerName",
                B::Own, 0, 0.0f, 0.0f, N::Text),
         PLAYER, 0, "Your name"),
    text("GameControlLayout", G, FIELD(controlLayout), SETTINGS_NAME_SIZE, ""),
    text("PathControlLayouts", G, FIELD(pathControlLayouts), SETTINGS_PATH_SIZE, "ControlLayouts"),
    text("FileHighscores", G, FIELD(fileHighscores), SETTINGS_PATH_SIZE, CONFIG_DEFAULT_HIGHSCORES, false),
    text("PathSavedGames", G, FIELD(pathSavedGames), SETTINGS_PATH_SIZE, "SavedGames"),
    text("PathRecordings", G, FIELD(pathRecordings), SETTINGS_PATH_SIZE, "Recordings", false),
};

#undef FIELD

// The replacement table. Its rows pointer is null until setting_UseTable sets one, and null means
// that the built-in table is in force.
SettingTable g_settingTable;

} // namespace

// The count is worked out from the array, so adding or removing a row needs no second change.
SettingTable setting_GameTable() { return {kSettings, uint32_t(sizeof kSettings / sizeof kSettings[0])}; }

// Decided anew on each call, so a table fetched earlier doesn't follow a later setting_UseTable.
SettingTable setting_Table() { return g_settingTable.rows ? g_settingTable : setting_GameTable(); }

// A table with no rows or a count of 0 brings the built-in one back. Only the pointer and the
// count are kept, so the caller's rows must stay alive as long as the table is in use.
void setting_UseTable(SettingTable table) { g_settingTable = table.rows && table.count ? table : SettingTable{}; }

// Finds a row by its menu variable, which may differ from its name in the file: "FOV" is found
// here, "GfxFieldOfView" is not. The match is exact, including case, and the result points into
// the table's own rows.
const SettingDecl* setting_FindVariable(SettingTable table, const char* variable)
{
    // A null name ends the loop before its first step. Rows without a variable are passed over
    // before strcmp could see a null.
    for (uint32_t i = 0; variable && i < table.count; ++i)
        if (table.rows[i].variable && std::strcmp(table.rows[i].variable, variable) == 0)
            return &table.rows[i];
    return nullptr;
}

// The counterpart for names in the settings file. The graphics flags can't be found this way, only
// the "GfxAdvanced" word that holds them.
const SettingDecl* setting_FindFileName(SettingTable table, const char* fileName)
{
    for (uint32_t i = 0; fileName && i < table.count; ++i)
        if (table.rows[i].fileName && std::strcmp(table.rows[i].fileName, fileName) == 0)
            return &table.rows[i];
    return nullptr;
}

// The same page and row can mean different settings in the two menus: row 2 of Graphics is
// "CarDetail" on the options page and "RearMirror" in the race. Null means that the row is free.
const SettingDecl* setting_AtRow(SettingTable table, SettingPage page, uint32_t row, bool inRace)
{
    // None is no page to search, so asking for it finds nothing instead of matching a setting that
    // has no place.
    for (uint32_t i = 0; page != SettingPage::None && i < table.count; ++i) {
        const SettingPlace& at = inRace ? table.rows[i].race : table.rows[i].options;
        if (at.page == page && at.row == row)
            return &table.rows[i];
    }
    return nullptr;
}

// Gives the highest row used plus one, not the number of settings found, so a gap in the numbering
// still counts as a row. In the built-in table Graphics has 14 rows on the options page and 10 in
// the race.
uint32_t setting_PageRows(SettingTable table, SettingPage page, bool inRace)
{
    uint32_t rows = 0;
    for (uint32_t i = 0; page != SettingPage::None && i < table.count; ++i) {
        const SettingPlace& at = inRace ? table.rows[i].race : table.rows[i].options;
        // Keeps the largest value seen, because the table isn't sorted by row: for Sound, the
        // device at row 5 comes before the music at row 0.
        if (at.page == page && uint32_t(at.row) + 1 > rows)
            rows = uint32_t(at.row) + 1;
    }
    // Still 0 when nothing lies on the page, as for Player in the race.
    return rows;
}
