// The sample game folder: everything the game reads at start-up, made with
// our own writers so that the game always starts on data we generate. The
// same folder comes out byte for byte on every run.
#pragma once
#include <cstdint>
#include <string>

// Names of what the folder holds, relative to it.
extern const char SAMPLE_MAIN_PACKAGE[];    // "Data/Main.dta"
extern const char SAMPLE_LANGUAGE[];        // "Data/Languages/English.ZQLanguage"
extern const char SAMPLE_PUBLISHER[];       // "Data/Publishers/Primary.ZQPublisher"
extern const char SAMPLE_HIGHSCORES[];      // "Highscores/Default_Highscores.dta"
extern const char SAMPLE_SETTINGS[];        // "settings.txt": copy to $XDG_CONFIG_HOME/vrax2/
extern const char SAMPLE_DEBUG_FONT[];      // "Data\Fonts\FontMono16x12.TGA" in the main package
extern const char SAMPLE_JOYSTICK_LAYOUT[]; // "ControlLayouts/Joystick.RCL"
extern const char SAMPLE_JOYSTICK_NAME[];   // "Joystick", the layout's name
enum : uint32_t {
    SAMPLE_CARS = 2,
    SAMPLE_TRACKS = 2,
    SAMPLE_DRIVERS = 18, // with the player, a full grid of 19
    SAMPLE_TEXTS = 827,
};

// The 3D device name the settings file chooses: what the video service reports.
std::string sample_DeviceName();

// Writes the whole folder (made when missing); 1, or 0 with the reason reported.
uint32_t sample_WriteGameFolder(const char* folder);
