// The run-time settings, read from the settings file at start-up and written
// back at shut-down in two groups (devices, game), as the settings table
// (shell/setting_table.h) says: which value each field is kept under, its
// type, default, choices and scale.
#pragma once
#include "shell/track_table.h"

#include <cstdint>

struct SettingDecl; // shell/setting_table.h

// Choice lists of the table (see shell/config.h for the form).
extern const char CHOICES_RENDER_DEPTH[]; // "HighColour", "TrueColour"
extern const char CHOICES_TRANSMISSION[]; // "Automatic", "Manual"
extern const char CHOICES_ATMOSPHERE[];   // "Day", "Rain"
extern const char CHOICES_VIEWMODE[];     // "Cockpit" .. "Nothing"
extern const char CHOICES_DETAIL[];       // "Very low", "Low", "Normal", "High"
extern const char CHOICES_UNIT_SPEED[];   // "KMH", "MPH", "M/S", "KNOT"
extern const char CHOICES_UNIT_METRIC[];  // "Metric", "Imperial"
extern const char CHOICES_UNIT_POWER[];   // "HP", "W"
extern const char CHOICES_TIMER[];        // "timeGetTime", "QueryPerformanceCounter"
extern const char CONFIG_DEFAULT_HIGHSCORES[]; // "Highscores\\Default_Highscores.dta"
extern const char CONFIG_DEFAULT_PLAYER_NAME[]; // "Player"

enum : uint32_t {
    UNITS_SPEED_MASK = 0x3,
    UNITS_LENGTH_BIT = 0x4,
    UNITS_MASS_BIT = 0x8,
    UNITS_VOLUME_BIT = 0x10,
    UNITS_POWER_BIT = 0x20,
    SETTINGS_NAME_SIZE = 32,
    SETTINGS_PATH_SIZE = 256,
};

struct CarSetupValues {
    float gearRatio[6] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}; // scale 1.0 = 100 %
    float brakeBalance = 1.5f;
    uint32_t antiSpinSystem = 0;
    uint32_t antiRollBarFront = 1;
    uint32_t antiRollBarRear = 1;
    uint32_t dampersFront = 1;
    uint32_t dampersRear = 1;
    uint32_t toeFront = 8;
    uint32_t toeRear = 5;
    uint32_t camberFront = 3;
    uint32_t camberRear = 4;
    uint32_t rideheightFront = 1;
    uint32_t rideheightRear = 1;
};

struct ConfigSettings {
    // Device group. The three device choices index the lists that device
    // enumeration leaves here; -1 (not found) makes start-up offer the
    // device-setup dialog.
    const char* gfxDeviceNames = nullptr;
    const char* soundDeviceNames = nullptr;
    const char* languageNames = nullptr;
    int32_t gfxDevice = -1;
    int32_t soundDevice = -1;
    int32_t language = -1;
    uint32_t gfxFlags = 21503;
    uint32_t displayWidth = 640;  // pixels
    uint32_t displayHeight = 480; // pixels
    int32_t renderDepth = 0;
    float textureScaleObject = 1.0f;
    float textureScaleWorld = 1.0f;
    uint32_t rasterThreads = 0; // threads the software 3D device draws with; 0: by the frame's size and the free cores
    uint32_t frameLimit = 60;   // frames a second shown without the retrace to pace them; 0: no limit

    // Game group. The track table comes from "Data\Location\Tracks.Bin".
    const TrackEntry* tracks = nullptr;
    uint32_t trackCount = 0;
    uint32_t trackIndex = 0; // chosen entry of the track table
    uint32_t trackMode = 0;
    uint32_t startMode = 0;
    uint32_t opponents = 18;
    uint32_t laps = 3;
    uint32_t car = 0;
    uint32_t tyre = 0;
    int32_t transmission = 0;
    uint32_t humanFlags = 0;
    int32_t atmosphere = 0;
    uint32_t difficulty = 2;
    uint32_t catchup = 0;
    uint32_t damage = 2;
    uint32_t rules = 1;
    int32_t viewMode = 2;
    uint32_t aiPhysics = 0;
    uint32_t cameras = 65503;
    uint32_t winnerVRAX = 0;
    int32_t winnerZID = 0;
    CarSetupValues carSetup;
    uint32_t gfxAdvanced = 255;
    float viewDistance = 1.0f;
    float fieldOfView = 80.0f; // degrees
    int32_t carDetail = 2;
    int32_t trackDetail = 2;
    uint32_t rearMirror = 0;
    uint32_t nameTags = 1;
    uint32_t soundFlags = 3;
    // The volumes and the balance take their defaults from the preferences
    // held here, not from the table.
    float volumeMusic = 0.7f;
    float volumeCars = 0.6f;
    float volumeEnv = 0.7f;
    float volumeSpeech = 1.0f;
    float volumeMenu = 0.7f;
    float balance = 0.0f; // -1 left .. 1 right
    uint32_t units = 0;   // UNITS_* bits; set = the non-metric choice
    // The sound output the drivers play on, by the name the sound service
    // lists it under; "" the machine's default.
    char soundOutput[SETTINGS_PATH_SIZE] = {};
    char playerName[SETTINGS_NAME_SIZE] = {};
    char controlLayout[SETTINGS_NAME_SIZE] = {};
    char pathControlLayouts[SETTINGS_PATH_SIZE] = {};
    char fileHighscores[SETTINGS_PATH_SIZE] = {};
    char pathSavedGames[SETTINGS_PATH_SIZE] = {};
    char pathRecordings[SETTINGS_PATH_SIZE] = {};
    // The stored track names, kept for writing back when no table is loaded.
    char gameLocation[SETTINGS_NAME_SIZE] = {};
    char gameTrack[SETTINGS_NAME_SIZE] = {};

    int32_t timer = 1; // CHOICES_TIMER index

    // Set when the group was read in this run; cleared when written back.
    uint32_t devicesLoaded = 0;
    uint32_t gameLoaded = 0;
};

extern ConfigSettings main_Settings;

// Percent values are kept as whole numbers and held as a scale (70 <-> 0.7).
// Rounded, and stored as a signed word, so that negative values (the balance)
// and any value survive every save and load unchanged.
uint32_t config_PercentToStored(float scale);
float config_StoredToPercent(uint32_t stored);

// Reads the device choices over the lists in main_Settings and the display
// values; sets the group's loaded mark. The configuration must be open.
void main_ConfigReadDevices();
// Reads the game values, the track choice against main_Settings.tracks and
// the packed units; sets the group's loaded mark.
void main_ConfigReadGame();
// Writes back each group read in this run and clears its mark.
uint32_t main_ConfigWrite();
// The same, the marks kept: the settings as they stand in the run, saved
// while it goes on.
uint32_t main_ConfigSave();
// Reads the clock choice and writes it back at once.
int32_t config_ReadTimer();

// A setting back to the default its row of the settings table gives, the
// value a settings file without it reads as. False, and the field as it
// was, for a row that holds no default of its own: a preference's percent,
// a device choice, a bit of another row's word.
bool config_ResetValue(ConfigSettings& s, const SettingDecl& row);
// The same for the row the settings file keeps under fileName in the table
// in use; false when there is none.
bool config_ResetNamed(ConfigSettings& s, const char* fileName);

// The name a player goes by: the one given, or CONFIG_DEFAULT_PLAYER_NAME
// when it shows nothing (null, empty, or blanks and control characters
// alone), as the game's join and the lobby take "PlayerName".
const char* config_PlayerName(const char* name);

// The track whose location and variant names, joined by a blank, equal the
// two texts ignoring case; 0 when none does.
uint32_t config_FindTrack(const TrackEntry* tracks, uint32_t count, const char* location, const char* variant);
